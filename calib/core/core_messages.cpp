#include "calib/core/core_messages.h"

#include "platform/base/strings.h"

namespace lensfit {

namespace {

const char* DefaultText(unsigned id) {
    switch (id) {
        case kMsgFailedToReadFile:
            return "[%s] Failed to read file.";
        case kMsgFileAccessError:
            return "[%s] \nFile access error.";
        case kMsgCalculationError:
            return "Calculation Error.";
        case kMsgPassPointsNeeded:
            return "6 or more pass points are necessary.\nAuto focus mode is finished.";
        default:
            return "";
    }
}

}  // namespace

std::string CoreMessageText(unsigned id) {
    std::string text = platform::LoadTranslatedString(id);
    return text.empty() ? std::string(DefaultText(id)) : text;
}

std::string FormatMessageText(const std::string& text, const std::string& argument) {
    return platform::FillMessage(text, argument);
}

void ShowCoreMessage(unsigned id, platform::PromptIcon icon) {
    platform::ShowMessage(CoreMessageText(id), {}, platform::PromptButtons::Ok, icon);
}

void ShowCoreMessage(unsigned id, const std::string& argument, platform::PromptIcon icon) {
    platform::ShowMessage(FormatMessageText(CoreMessageText(id), argument), {},
                          platform::PromptButtons::Ok, icon);
}

}  // namespace lensfit
