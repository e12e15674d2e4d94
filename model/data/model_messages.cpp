#include "model/data/model_messages.h"

#include <mutex>
#include <vector>

#include "model/data/model_data.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "workspace/paths.h"

namespace model_text {

namespace {

void EnsureDefaults() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const platform::StringEntry defaults[] = {
            {kIdsSavingQxwNotSupported, "Saving qxw file is not supported."},
            {kIdsFailedToReadFile, "'%s'\nFailed to read file."},
            {kIdsInvalidCameraFileName, "Invalid camera file name."},
            {kIdsCannotOpenFile, "'%s'\nCannot open file."},
            {kIdsCannotCreateThumbnail, "'%s'\nCannot create thumbnail image."},
        };
        std::vector<platform::StringEntry> missing;
        for (const auto& e : defaults)
            if (platform::LoadResourceString(e.id).empty())
                missing.push_back(e);
        platform::RegisterStrings(missing);
    });
}

}  // namespace

std::string Load(unsigned id) {
    EnsureDefaults();
    return platform::LoadTranslatedString(id);
}

void Show(unsigned id, const std::string& argument) {
    platform::ShowMessage(platform::FillMessage(Load(id), argument));
}

}  // namespace model_text
