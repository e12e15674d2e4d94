#include "image/raster/image_messages.h"

#include <mutex>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace image_text {

const char* const kInvalidBitmapFile = "Invalid bitmap file";
const char* const kJpegFatalError = "JPEG Fatal Error";
const char* const kWrongFileFormat = "読み込んだファイルの形式が正しくありません。";

namespace {

// Registers the library's defaults for the numbers no table has given a text yet.
void EnsureDefaults() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const platform::StringEntry defaults[] = {
            {kFailedToReadFile, "'%s'\nFailed to read file."},
            {kFileAccessRefused,
             "FileName:%s\n\nFile access was refused.\t\nThere is possibility that the "
             "picture is opening.\nPlease work after closing a file."},
            {kInvalidTiff, "'%s'\nInvalid tiff file."},
            {kUnsupportedTiff, "'%s'\nUnsupported tiff format."},
            {kUnsupportedPhotometric, "'%s'\nUnsupported color mode."},
            {kUnsupportedBitsPerSample, "'%s'\nUnsupported color mode."},
            {kCannotAllocate, "Cannot allocate memory."},
            {kFailedToSaveImage, "Failed to save image."},
            {kIntermediateFile, "Intermediate file creating..."},
        };
        std::vector<platform::StringEntry> missing;
        for (const auto& e : defaults) {
            if (platform::LoadResourceString(e.id).empty())
                missing.push_back(e);
        }
        platform::RegisterStrings(missing);
    });
}

}  // namespace

std::string Load(unsigned id) {
    EnsureDefaults();
    return platform::LoadTranslatedString(id);
}

std::string Format(unsigned id, const std::string& argument) {
    std::string text = Load(id);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

void ShowWithPath(unsigned id, const std::string& path, bool error_icon) {
    platform::ShowMessage(Format(id, path), {}, platform::PromptButtons::Ok,
                          error_icon ? platform::PromptIcon::Error : platform::PromptIcon::None);
}

void Show(unsigned id, bool error_icon) {
    platform::ShowMessage(Load(id), {}, platform::PromptButtons::Ok,
                          error_icon ? platform::PromptIcon::Error : platform::PromptIcon::None);
}

void ReportOutOfMemory() {
    platform::ShowMessage("Out of memory.", {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Error);
}

void ReportFileException(const platform::FileException& e) {
    platform::ShowMessage(
        "'" + e.file_name() + "'\n" + platform::FileException::CauseText(e.cause()), {},
        platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

}  // namespace image_text
