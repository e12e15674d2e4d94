/*
 * Returns the text for a message number, preferring a translation from the platform and falling
 * back to the built-in English, or to an empty string for an unknown number.
 */
#include "orientation/elements/element_messages.h"

#include "platform/base/strings.h"

namespace elements_text {

namespace {

// These texts repeat kTexts in the header, so a changed wording must be changed in both.
const char* DefaultText(unsigned id) {
    switch (id) {
        case kTiePointsNotMeasured:
            return "Tie points have not been measured.";
        case kPointsInsufficient:
            return "Points are insufficient\n";
        case kOrientationIncomplete:
            return "Could not complete orientation.";
        case kDlt2DFewPoints:
            return "2D DLT (pts<6)";
        case kDlt2DPlane:
            return "2D DLT (Z=const)";
        case kDlt3D:
            return "3D DLT";
        default:
            return "";
    }
}

}  // namespace

std::string Load(unsigned id) {
    std::string text = platform::LoadTranslatedString(id);
    return text.empty() ? std::string(DefaultText(id)) : text;
}

}  // namespace elements_text
