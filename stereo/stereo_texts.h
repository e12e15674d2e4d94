// The message numbers of the stereo pairs and their English texts (platform::LoadString).
#pragma once

#include <string>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace stereo_text {

// Ties each message number to an English text and offers the calls that fetch, fill and show it.
// Callers name a constant; Load hands it with kTexts to platform::LoadString, Show sends the
// loaded text on to a message box, and FillInt replaces the "%d" marks one per call. Each constant
// has one row in kTexts, so a new number needs both a constant and a row.
inline constexpr unsigned kFailedToReadFile = 10028;         // "'%s'\nFailed to read file."
inline constexpr unsigned kResolutionIncorrect = 10047;      // "The resolution of image ..."
inline constexpr unsigned kOrientationNotCompleted = 10067;  // "There is image which ..."
inline constexpr unsigned kFormatNotSupported = 10085;       // "'%s'\nThis file format ..."
inline constexpr unsigned kTinExistsInLayer = 10071;
inline constexpr unsigned kSelectPolylineRetry = 10153;
inline constexpr unsigned kFailedToInitStereo = 10185;
inline constexpr unsigned kFailedToCreateFolder = 10186;
inline constexpr unsigned kOrientationChanged = 10187;
inline constexpr unsigned kFailedToCreateStereo = 10188;
inline constexpr unsigned kSelectMeasuringArea = 10189;
inline constexpr unsigned kGridIntervalIncorrect = 10191;
inline constexpr unsigned kMeasureGroundElevation = 10196;
inline constexpr unsigned kStereoWillBeRemade = 10197;
inline constexpr unsigned kStereoAreaIncorrect = 10265;
inline constexpr unsigned kDataRangeFailed = 10360;
inline constexpr unsigned kMeasuringAreaIncorrect = 10361;
inline constexpr unsigned kNoStereoPairSelected = 10366;
// The text is a question, as is that of kCancelProcessing. Show returns nothing, so a caller that
// needs the answer has to take the text from Load instead.
inline constexpr unsigned kUseTotalRange = 10370;
inline constexpr unsigned kCannotCalculateRange = 10371;
inline constexpr unsigned kFiltering = 17052;
inline constexpr unsigned kTransformingLeft = 17338;
inline constexpr unsigned kTransformingRight = 17339;
inline constexpr unsigned kFailedToSaveFile = 10080;
inline constexpr unsigned kNoPairIsSelected = 10273;
inline constexpr unsigned kNoUsablePair = 10367;
inline constexpr unsigned kCancelProcessing = 10372;
inline constexpr unsigned kConnectingSurfaces = 17380;
inline constexpr unsigned kCreatingTexture = 17386;

// Rows are tied to the constants by number, not by position. The order of the marks within a text
// matters: in the two "Transforming" texts the first "%d" is the width and the second the height.
inline constexpr platform::StringEntry kTexts[] = {
    {kFailedToReadFile, "'%s'\nFailed to read file."},
    {kResolutionIncorrect, "The resolution of image is incorrect."},
    {kOrientationNotCompleted, "There is image which orientation has not completed."},
    {kFormatNotSupported, "'%s'\nThis file format is not supported."},
    {kTinExistsInLayer, "A TIN already exists in layer '%s'. The TIN will be updated."},
    {kSelectPolylineRetry, "Please select a polyline and retry this command."},
    {kFailedToInitStereo, "Failed to initialize stereo image."},
    {kFailedToCreateFolder, "'%s'\nFailed to create folder."},
    {kOrientationChanged, "The orientation was changed.\nThe stereo image need to be remade."},
    {kFailedToCreateStereo, "Failed to create stereo image."},
    {kSelectMeasuringArea, "Please select a polyline as measuring area, and retry this command."},
    {kGridIntervalIncorrect, "Grid interval is incorrect."},
    {kMeasureGroundElevation, "Please measure the ground elevation with mouse."},
    {kStereoWillBeRemade, "Stereo image will be remade."},
    {kStereoAreaIncorrect, "Stereo image area is incorrect."},
    {kDataRangeFailed, "Failed to calculate data range"},
    {kMeasuringAreaIncorrect, "Measuring area is incorrect."},
    {kNoStereoPairSelected, "No stereo pair selected."},
    {kUseTotalRange,
     "Polyline has not been selected.\nDo you set the total range of data as a measuring range?"},
    {kCannotCalculateRange, "Cannot calculate data range."},
    {kFiltering, "Filtering..."},
    {kTransformingLeft, "Transforming...  Pair '%s' : Left Image  ( Size: %d x %d )"},
    {kTransformingRight, "Transforming...  Pair '%s' : Right Image  ( Size: %d x %d )"},
    {kFailedToSaveFile, "'%s'\nFailed to save file."},
    {kNoPairIsSelected, "No pair is selected."},
    {kNoUsablePair, "There is no stereo pair that can be used for the measurement. "},
    {kCancelProcessing, "Cancel processing?"},
    {kConnectingSurfaces, "Connecting Surfaces..."},
    {kCreatingTexture, "Creating texture...  Suface: %s  Size: %dx%d"},
};

// The text comes back with its "%s" and "%d" marks still in place; filling them is left to the
// caller.
inline std::string Load(unsigned id) {
    return platform::LoadString(id, kTexts);
}

// The first "%d" of text becomes value; message texts never go to printf.
inline std::string FillInt(const std::string& text, int value) {
    // The leftmost mark is taken, so a "%d" inside a name already put in for "%s" would be filled
    // before the sizes that follow it.
    const size_t at = text.find("%d");
    if (at == std::string::npos)
        return text;
    // The 2 skips the mark itself. "Size: %d x %d" with 640 becomes "Size: 640 x %d", and a second
    // call with 480 gives "Size: 640 x 480".
    return text.substr(0, at) + std::to_string(value) + text.substr(at + 2);
}

// Shows the message of the number in a message box.
inline void Show(unsigned id) {
    // Nothing is filled in on the way, so this suits only numbers whose text has no marks.
    platform::ShowMessage(Load(id));
}

}  // namespace stereo_text
