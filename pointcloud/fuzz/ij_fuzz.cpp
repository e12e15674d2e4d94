// Feeds arbitrary bytes to the .ij grid index reader: open, then every block record and
// every cell of every block through both planes, as the grid readers of a cloud do.
#include <cstddef>
#include <cstdint>

#include "pointcloud/ij_file.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.ij");
    CPtCldIJFile file;
    if (!file.Open(path))
        return 0;
    const PTCLD_IJ_HEADER& h = file.header();
    std::int64_t sum = 0;
    for (std::int32_t a = 0; a < h.block_count; ++a) {
        PTCLD_IJ_BLOCK record;
        if (!file.ReadBlockRecord(a, record))
            break;
        const std::int32_t rows = file.BlockRows(record.I);
        const std::int32_t columns = file.BlockColumns(record.J);
        for (std::int32_t r = 0; r < rows && r < h.block_size; ++r) {
            for (std::int32_t c = 0; c < columns && c < h.block_size; ++c) {
                if (const std::int32_t* cell = file.GetCellAt(a, r, c, (r + c) & 1))
                    sum += *cell;
            }
        }
    }
    return sum == 42 ? 0 : 0;
}
