// Feeds arbitrary bytes to the .cl3 reader: open, walk every block header and point the
// header announces (one by one and in runs), and convert to colour records, as loading a
// cloud into a model does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pointcloud/cl3_file.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.cl3");
    {
        CPtCldFile file;
        if (!file.Open(path))
            return 0;
        std::uint64_t at = CL3_HEADER::kSize;
        for (std::int32_t b = 0; b < file.header().block_count; ++b) {
            PTCLD_BLOCK_STATE state;
            if (!file.ReadBlockHeader(at, state))
                break;
            PTCLD_POINT point;
            for (std::uint32_t i = 0; i < state.count; ++i)
                file.ReadPoint(at, i, point, 0);
            // The same records in runs, into a buffer of a fixed size whatever the count.
            std::vector<PTCLD_POINT> run(4096);
            for (std::uint64_t first = 0; first < state.count; first += run.size()) {
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(run.size(), state.count - first));
                if (!file.ReadPoints(at, first, run.data(), n, 0))
                    break;
            }
            at += PTCLD_BLOCK_STATE::kSize + std::uint64_t{state.count} * file.RecordSize();
        }
    }
    std::string target = fuzzsupport::Folder() + "colour.cl3";
    CPtCldFile::ConvertToColorRecords(path, target, true);
    return 0;
}
