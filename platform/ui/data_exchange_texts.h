// The English texts of the data-exchange checks' messages, by the numbers dialog.h gives
// them; the program's tables and the language file replace them (platform::LoadString).
#pragma once

#include "platform/base/strings.h"
#include "platform/ui/dialog.h"

namespace platform {

inline constexpr StringEntry kDataExchangeTexts[] = {
    {ids::kParseInt, "Please enter an integer."},
    {ids::kParseReal, "Please enter a number."},
    {ids::kParseIntRange, "Please enter an integer between %1 and %2."},
    {ids::kParseRealRange, "Please enter a number between %1 and %2."},
    {ids::kStringSize, "Please enter no more than %1 characters."},
};

}  // namespace platform
