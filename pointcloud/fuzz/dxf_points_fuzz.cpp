// Feeds arbitrary drawings to the DXF point import: one cloud per layer of POINT entities.
#include <cstddef>
#include <cstdint>

#include "pointcloud/fuzz/import_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.dxf");
    std::vector<std::string> cl3;
    {
        CPtCldEx work;
        if (!work.ImportDxfPoints(path, fuzzsupport::Folder(), importfuzz::Scratch() + "S", cl3))
            cl3.clear();
    }
    importfuzz::OpenWalkAndClear(cl3);
    return 0;
}
