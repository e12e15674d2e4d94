// SceneWeaver's camera file (.cmr) reader on arbitrary bytes: it must read or refuse, and a
// camera it read must write and read back.
#include "orientation/camera/camera.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "camera.cmr");
    CCamera camera;
    if (!camera.Read(path))
        return 0;
    const std::string copy = fuzzsupport::Folder() + "copy.cmr";
    if (camera.Write(copy)) {
        CCamera back;
        if (!back.Read(copy))
            __builtin_trap();
    }
    return 0;
}
