/*
 * Shows the image library's messages in prompts with an OK button, taking numbered texts from the
 * string table with kTexts as defaults. Failed file operations go through ReportFileException,
 * which first looks at a per-thread pointer to the innermost live HeldFileReports and, when there
 * is one, counts there instead of prompting.
 */
#include "image/raster/image_messages.h"

#include "platform/base/error_texts.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace image_text {

const char* const kInvalidBitmapFile = "Invalid bitmap file";
const char* const kJpegFatalError = "JPEG Fatal Error";
const char* const kWrongFileFormat = "読み込んだファイルの形式が正しくありません。";

void ShowWithPath(unsigned id, const std::string& path, bool error_icon) {
    platform::ShowMessage(platform::FillMessage(platform::LoadString(id, kTexts), path), {},
                          platform::PromptButtons::Ok,
                          error_icon ? platform::PromptIcon::Error : platform::PromptIcon::None);
}

void Show(unsigned id, bool error_icon) {
    platform::ShowMessage(platform::LoadString(id, kTexts), {}, platform::PromptButtons::Ok,
                          error_icon ? platform::PromptIcon::Error : platform::PromptIcon::None);
}

void ReportOutOfMemory() {
    platform::ShowMessage(
        platform::LoadString(platform::ids::kErrOutOfMemory, platform::kErrorTexts), {},
        platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

namespace {
thread_local HeldFileReports* gHeldFileReports = nullptr;
}  // namespace

// Holders nest: each keeps the one it replaces, so on a thread they must be destroyed in reverse
// order of construction, as scoped locals are.
HeldFileReports::HeldFileReports() : previous_(gHeldFileReports) {
    gHeldFileReports = this;
}

HeldFileReports::~HeldFileReports() {
    gHeldFileReports = previous_;
}

void ReportFileException(const platform::FileException& e) {
    if (gHeldFileReports != nullptr) {
        // Just the innermost holder counts: with two nested, one failure leaves 1 in the inner and
        // 0 in the outer.
        ++gHeldFileReports->count_;
        return;
    }
    platform::ShowMessage("'" + e.file_name() + "'\n" + platform::ShownCauseText(e.cause()), {},
                          platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

}  // namespace image_text
