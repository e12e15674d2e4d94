// Messages of the calibration core: texts fetched by number through the translated string
// table, with the core's own English text when the table has none, so a message is never
// blank in a program or test that has not loaded the resources.
#pragma once

#include <string>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace lensfit {

inline constexpr unsigned kMsgFailedToReadFile = 2037;  // "[%s] Failed to read file."
inline constexpr unsigned kMsgFileAccessError = 2097;   // "[%s] \nFile access error."
inline constexpr unsigned kMsgCalculationError = 2100;  // "Calculation Error."
// "6 or more pass points are necessary.\nAuto focus mode is finished."
inline constexpr unsigned kMsgPassPointsNeeded = 2234;

// The core's own texts for those numbers (platform::LoadString).
inline constexpr platform::StringEntry kCoreTexts[] = {
    {kMsgFailedToReadFile, "[%s] Failed to read file."},
    {kMsgFileAccessError, "[%s] \nFile access error."},
    {kMsgCalculationError, "Calculation Error."},
    {kMsgPassPointsNeeded, "6 or more pass points are necessary.\nAuto focus mode is finished."},
};

// Shows the message (filled with the argument when given) in a message box.
void ShowCoreMessage(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None);
void ShowCoreMessage(unsigned id, const std::string& argument,
                     platform::PromptIcon icon = platform::PromptIcon::None);

}  // namespace lensfit
