// What the model file fuzz targets share: the input becomes a file with the extension
// that picks its reader, is opened as the model document opens it, and whatever was read
// is saved again into the scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "model/data/model_data.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "tests/support/fuzz_support.h"

namespace model_fuzz {

inline int OpenModelFile(const uint8_t* data, size_t size, const std::string& extension) {
    static fuzzsupport::QuietPrompts quiet;
    // The TINs of a layer data file reserve their search indexes in the temporary folder.
    fuzzsupport::TempOnDisk();
    SetImagePixelLimit(1u << 20);
    const std::string path = fuzzsupport::AsFile(data, size, "model." + extension);
    CModelSettings settings;
    settings.tempFolder = fuzzsupport::Folder() + "kestra/";
    CModelData model(settings);
    model.m_modelFolder = fuzzsupport::Folder() + "out/";
    model.m_modelName = "model";
    platform::CreateDirectories(model.m_modelFolder);
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        return 0;
    try {
        platform::Archive ar(file, platform::Archive::Mode::Load);
        model.SerializeModel(ar);
    } catch (const std::exception&) {
        return 0;
    }
    model.SaveModelFiles("");
    return 0;
}

}  // namespace model_fuzz
