// The model folder's ".orthothumbnail" tile archive on arbitrary bytes: it must read or
// refuse, and whatever it read must write and read back.
#include "image/raster/dib_list.h"
#include "model/data/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    SetImagePixelLimit(1u << 20);
    const std::string path = fuzzsupport::AsFile(data, size, "model.orthothumbnail");
    CDibListOrtho tiles;
    if (!tiles.LoadFromFile(path))
        return 0;
    tiles.ClearSelection();
    const std::string copy = fuzzsupport::Folder() + "copy.orthothumbnail";
    if (tiles.SaveToFile(copy)) {
        CDibListOrtho back;
        if (!back.LoadFromFile(copy) || back.GetCount() != tiles.GetCount())
            __builtin_trap();
    }
    return 0;
}
