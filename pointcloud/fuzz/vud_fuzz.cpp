// Feeds arbitrary text to the named point-list import with X and Y exchanged and a unit
// factor, then opens and walks the cloud it made.
#include <cstddef>
#include <cstdint>

#include "pointcloud/fuzz/import_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.vud");
    std::vector<std::string> cl3;
    {
        CPtCldEx work;
        if (work.ImportPointListA(1, 0.3048, path, importfuzz::Scratch() + "list.cl3"))
            cl3.push_back(importfuzz::Scratch() + "list.cl3");
    }
    importfuzz::OpenWalkAndClear(cl3);
    return 0;
}
