/*
 * Looks texts up by number and shows them as messages. Both forms of Show take their wording from
 * Text, which hands kTexts to the platform's lookup; the one with an argument fills it in before
 * showing.
 */
#include "calib/project/project_texts.h"

namespace lensfit::project_text {

std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

platform::PromptAnswer Show(unsigned id, platform::PromptIcon icon,
                            platform::PromptButtons buttons) {
    return platform::ShowMessage(Text(id), {}, buttons, icon);
}

platform::PromptAnswer Show(unsigned id, const std::string& argument, platform::PromptIcon icon,
                            platform::PromptButtons buttons) {
    return platform::ShowMessage(platform::FillMessage(Text(id), argument), {}, buttons, icon);
}

}  // namespace lensfit::project_text
