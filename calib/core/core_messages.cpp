/*
 * Fetches a core message by number, with kCoreTexts as the fallback table, and shows it in an Ok
 * box, filling in an argument first when given.
 */
#include "calib/core/core_messages.h"

namespace lensfit {

void ShowCoreMessage(unsigned id, platform::PromptIcon icon) {
    platform::ShowMessage(platform::LoadString(id, kCoreTexts), {}, platform::PromptButtons::Ok,
                          icon);
}

void ShowCoreMessage(unsigned id, const std::string& argument, platform::PromptIcon icon) {
    platform::ShowMessage(platform::FillMessage(platform::LoadString(id, kCoreTexts), argument), {},
                          platform::PromptButtons::Ok, icon);
}

}  // namespace lensfit
