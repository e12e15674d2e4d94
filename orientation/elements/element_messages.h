// Texts of the orientation elements: string-table numbers with their English defaults, which
// the program's tables and the language file may replace.
#pragma once

#include "platform/base/strings.h"

namespace elements_text {

constexpr unsigned kTiePointsNotMeasured = 10239;   // "Tie points have not been measured."
constexpr unsigned kPointsInsufficient = 10240;     // "Points are insufficient\n"
constexpr unsigned kOrientationIncomplete = 10241;  // "Could not complete orientation."
constexpr unsigned kDlt2DFewPoints = 10242;         // "2D DLT (pts<6)"
constexpr unsigned kDlt2DPlane = 10243;             // "2D DLT (Z=const)"
constexpr unsigned kDlt3D = 10244;                  // "3D DLT"

// The English texts of those numbers (platform::LoadString).
inline constexpr platform::StringEntry kTexts[] = {
    {kTiePointsNotMeasured, "Tie points have not been measured."},
    {kPointsInsufficient, "Points are insufficient\n"},
    {kOrientationIncomplete, "Could not complete orientation."},
    {kDlt2DFewPoints, "2D DLT (pts<6)"},
    {kDlt2DPlane, "2D DLT (Z=const)"},
    {kDlt3D, "3D DLT"},
};

}  // namespace elements_text
