// The whole model-folder open on a folder made from arbitrary bytes: the input is a series
// of files, each a kind byte (which file of the folder), a two-byte length and the bytes.
// Every list and data file of the folder, the camera and image files they name, and the
// TIN files are read as the model document opens them; then the model is saved again.
#include <cstring>

#include "model/data/fuzz/model_fuzz.h"
#include "platform/base/temp.h"

namespace {

// The files a model folder "m" holds; the list names the camera "c" and the image "i".
const char* const kNames[] = {
    "m.cameralist", "m.imagelist", "m.pairlist",  "m.thumbnail",   "m.orthothumbnail",
    "m.shape",      "m.point",     "m.elevation", "m.tinlist",     "m.ti$",
    "m.le$",        "m.length",    "c.cmr",       "i.swc",         "i.ext",
    "i.rel",        "i.bmp",       "t.t1$",       "m.stationlist", "m.cloudlist",
};
constexpr size_t kKinds = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    // The TINs of the layer data file reserve their search indexes in the temporary folder.
    fuzzsupport::TempOnDisk();
    SetImagePixelLimit(1u << 20);
    const std::string folder = fuzzsupport::Folder() + "m/";
    // The folder stays from input to input and is emptied of what the previous one left:
    // emptying costs a fraction of making it and its parent's entry again.
    if (!fuzzsupport::EmptyFolder(folder))
        return 0;
    // The pieces of one file are gathered first and each file written once.
    std::string contents[kKinds];
    bool named[kKinds] = {};
    for (size_t at = 0; at + 3 <= size;) {
        const size_t kind = data[at] % kKinds;
        const size_t length = std::min<size_t>(size - at - 3, data[at + 1] | data[at + 2] << 8);
        contents[kind].append(reinterpret_cast<const char*>(data + at + 3), length);
        named[kind] = true;
        at += 3 + length;
    }
    for (size_t kind = 0; kind < kKinds; ++kind)
        if (named[kind])
            fuzzsupport::AsFile(reinterpret_cast<const uint8_t*>(contents[kind].data()),
                                contents[kind].size(), std::string("m/") + kNames[kind]);
    CModelSettings settings;
    settings.tempFolder = fuzzsupport::Folder() + "kestra/";
    CModelData model(settings);
    model.m_modelFolder = folder;
    model.m_modelName = std::string(1, 'm');  // (assigning "m" trips a false -Wrestrict of gcc 12)
    model.m_undoOff = 1;
    model.OpenModelFolder();
    model.SaveModel();
    return 0;
}
