// Feeds arbitrary bytes to the .alg reader for clouds of a few block counts, as opening a
// cloud does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pointcloud/alg_file.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.alg");
    for (std::size_t blocks : {0, 1, 3}) {
        PTCLD_ALIGNMENT alignment;
        std::vector<CPtCldBlock> cloud(blocks);
        ReadAlgFile(path, alignment, cloud);
    }
    return 0;
}
