// Feeds arbitrary bytes to the import of an image coordinate file and uses what it took:
// the imported lists replace the document's, are written back and read again.
#include <cstddef>
#include <cstdint>

#include "tests/support/fuzz_support.h"
#include "views/image/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "import.swc");
    CImage target;
    target.fileName = "kept.bmp";
    target.width = 640;
    target.height = 480;
    if (!ImportImageCoordinateFile(path, target))
        return 0;
    if (target.fileName != "kept.bmp" || target.width != 640)
        __builtin_trap();
    const std::string back = fuzzsupport::Folder() + "back.swc";
    if (target.WritePointFile(back)) {
        CImage again;
        again.ReadPointFile(back);
    }
    return 0;
}
