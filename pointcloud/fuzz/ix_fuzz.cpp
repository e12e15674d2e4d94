// Feeds arbitrary bytes to the .ix sub-block reader: open (which walks the sub-blocks),
// every value, and the point-to-sub-block table for the cloud size the file counts.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pointcloud/ix_file.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.ix");
    std::int64_t total = 0;
    {
        CPtCldIXFile file;
        if (!file.Open(path))
            return 0;
        total = file.GetTotalValues();
        const auto& blocks = file.sub_blocks();
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(blocks.size()); ++k) {
            std::int32_t value = 0;
            for (std::int32_t i = 0; i < blocks[k].count; ++i) {
                if (!file.GetValue(k, i, value))
                    break;
            }
        }
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> table;
    if (total <= (1 << 20))
        ReadIXMapping(path, total, table);
    return 0;
}
