// The message numbers of the stereo window and their English texts (platform::LoadString).
#pragma once

#include "platform/base/strings.h"

namespace stereo_view_text {

inline constexpr unsigned kStereoFrameTitle = 16002;     // "Stereo ( %s )"
inline constexpr unsigned kReadoutAccuracy = 15015;      // "RES: dXY=..."
inline constexpr unsigned kScale = 15017;                // "SCALE: %g"
inline constexpr unsigned kPlaceCursor = 10181;          // "Please place cursor ..."
inline constexpr unsigned kElevationWillChange = 10379;  // "Elevation will be changed."
inline constexpr unsigned kStereoListTitle = 142;        // the pane's title
inline constexpr unsigned kCannotSnap = 10018;           // "Cannot snap."
inline constexpr unsigned kCannotCalculate = 10182;      // "Cannot calculate 3D coordinates."
inline constexpr unsigned kCannotAddVertex = 10183;      // "Cannot add vertex."

inline constexpr platform::StringEntry kTexts[] = {
    {kStereoFrameTitle, "Stereo ( %s )"},
    {kReadoutAccuracy, "RES: dXY=%.4lf[%s] dZ=%.4lf[%s]"},
    {kScale, "SCALE: %g"},
    {kPlaceCursor, "Please place cursor onto destination, and press 'S' key."},
    {kElevationWillChange, "Elevation will be changed."},
    {kStereoListTitle, "Stereo List"},
    {kCannotSnap, "Cannot snap."},
    {kCannotCalculate, "Cannot calculate 3D coordinates."},
    {kCannotAddVertex, "Cannot add vertex."},
};

inline std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

}  // namespace stereo_view_text
