// Messages of the calibration core: texts fetched by number through the translated string
// table, with the core's own English text when the table has none, so a message is never
// blank in a program or test that has not loaded the resources.
#pragma once

#include <string>

#include "platform/base/prompt.h"

namespace lensfit {

inline constexpr unsigned kMsgFailedToReadFile = 2037;  // "[%s] Failed to read file."
inline constexpr unsigned kMsgFileAccessError = 2097;   // "[%s] \nFile access error."
inline constexpr unsigned kMsgCalculationError = 2100;  // "Calculation Error."
// "6 or more pass points are necessary.\nAuto focus mode is finished."
inline constexpr unsigned kMsgPassPointsNeeded = 2234;

// The translated text of a message number.
std::string CoreMessageText(unsigned id);

// The text with its "%s" replaced by the argument. The text comes from a language file,
// so it is never used as a printf format; "%%" becomes "%".
std::string FormatMessageText(const std::string& text, const std::string& argument);

// Shows the message (formatted with the argument when given) in a message box.
void ShowCoreMessage(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None);
void ShowCoreMessage(unsigned id, const std::string& argument,
                     platform::PromptIcon icon = platform::PromptIcon::None);

}  // namespace lensfit
