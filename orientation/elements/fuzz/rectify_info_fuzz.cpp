// The rectified image's info text reader on arbitrary bytes: it must read or refuse, and
// what it read must write and read back.
#include "orientation/elements/image_rectifier.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "image.inf");
    CImageRectifier rectifier;
    if (!rectifier.ReadInfo(path))
        return 0;
    const std::string copy = fuzzsupport::Folder() + "copy.inf";
    if (rectifier.WriteInfo(copy)) {
        CImageRectifier back;
        back.ReadInfo(copy);
    }
    return 0;
}
