/*
 * Keeps the translation function for shown texts in one function-local static and gives the string
 * table a copy, so both lookups use what was installed here last.
 */
#include "platform/ui/framework_strings.h"

#include "platform/base/strings.h"

namespace platform {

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

}  // namespace platform
