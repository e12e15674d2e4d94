#include "platform/ui/framework_strings.h"

#include "platform/base/strings.h"

namespace platform {

std::string FrameworkString(unsigned id) {
    static const bool registered = [] {
        const std::vector<StringEntry> defaults = {
            {ids::kAskToSave, "Save changes to %s?"},
            {ids::kUntitled, "Untitled"},
            {ids::kFailedToOpen, "Failed to open document.\n'%s'"},
            {ids::kFailedToSave, "Failed to save document.\n'%s'"},
            {ids::kNewTitle, "New"},
            {ids::kOpenTitle, "Open"},
            {ids::kSaveAsTitle, "Save As"},
            {ids::kAllFilter, "All Files (*.*)"},
            {ids::kRecentFile, "Recent File"},
        };
        std::vector<StringEntry> missing;
        for (const auto& e : defaults)
            if (LoadResourceString(e.id).empty()) missing.push_back(e);
        RegisterStrings(missing);
        return true;
    }();
    (void)registered;
    return LoadTranslatedString(id);
}

namespace {
std::function<std::string(const std::string&)>& Translator() {
    static std::function<std::string(const std::string&)> translator;
    return translator;
}
}  // namespace

void InstallTranslator(std::function<std::string(const std::string&)> translator) {
    Translator() = translator;
    SetStringTranslator(std::move(translator));
}

std::string TranslateUiText(const std::string& text) {
    return Translator() ? Translator()(text) : text;
}

std::string FormatOne(const std::string& format, const std::string& arg) {
    return FillMessage(format, arg);
}

}  // namespace platform
