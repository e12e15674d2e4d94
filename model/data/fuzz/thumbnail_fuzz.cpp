// The model folder's ".thumbnail" tile archive on arbitrary bytes: it must read or refuse,
// and whatever it read must write and read back.
#include "image/raster/dib_list.h"
#include "model/data/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    SetImagePixelLimit(1u << 20);
    const std::string path = fuzzsupport::AsFile(data, size, "model.thumbnail");
    CDibList tiles;
    if (!tiles.LoadFromFile(path))
        return 0;
    for (int i = 0; i < tiles.GetCount(); ++i)
        tiles.GetLabel(i);
    const std::string copy = fuzzsupport::Folder() + "copy.thumbnail";
    if (tiles.SaveToFile(copy)) {
        CDibList back;
        if (!back.LoadFromFile(copy) || back.GetCount() != tiles.GetCount())
            __builtin_trap();
    }
    return 0;
}
