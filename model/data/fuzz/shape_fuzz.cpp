// The layer data file reader on arbitrary bytes, then the writer on what it merged: control
// vertices, smoothing kinds and layers of any shape must write and read back.
#include "core/tin/tin.h"
#include "model/data/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    // The TINs reserve their search indexes in the temporary folder: a few thousand vertices
    // each, growing by as many, so that they live in memory (a full-size index would have a
    // memory file system zero 52 MB a TIN) and their growth is fuzzed too.
    SetTinSearchIndexRows(4096);
    fuzzsupport::TempInMemory();
    const std::string path = fuzzsupport::AsFile(data, size, "model.shape");
    CModelSettings settings;
    settings.tempFolder = fuzzsupport::Folder() + "kestra/";
    CModelData model(settings);
    if (!model.ReadLayerDataFile(path, false, true, false))
        return 0;
    const std::string copy = fuzzsupport::Folder() + "copy.shape";
    if (model.WriteLayerDataFile(copy, true, true, true, true, false, false, true)) {
        CModelData back(settings);
        back.ReadLayerDataFile(copy, true, true, false);
    }
    return 0;
}
