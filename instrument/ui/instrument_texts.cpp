/*
 * Looks up texts by number with kTexts as the English forms, and shows them in an OK-only message
 * box.
 */
#include "instrument/ui/instrument_texts.h"

#include "platform/base/prompt.h"

namespace instrument_text {

// Returns the text as stored, with placeholders such as %s still in it.
std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

void Show(unsigned id, bool information) {
    platform::ShowMessage(
        Text(id), {}, platform::PromptButtons::Ok,
        information ? platform::PromptIcon::Information : platform::PromptIcon::None);
}

}  // namespace instrument_text
