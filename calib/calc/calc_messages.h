// Messages of the calculation of camera parameters: texts by number through the translated
// string table, with the calculation's own English text when the table has none.
#pragma once

#include <string>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace lensfit {

// Names its file in the text itself, so it is shown without an argument.
inline constexpr unsigned kMsgWriteBundleDatFailed = 2011;  // "Failed to write file. [Bundle.dat]"
// Filled with the path of the file: the project file after the pixel-size search, or the kept copy
// of the camera file in auto focus.
inline constexpr unsigned kMsgSaveFailed = 2015;            // "[%s] Failed to save file."
// Shown for a coordinate file that opens but lacks a line or has an empty size or count.
inline constexpr unsigned kMsgReadFailed = 2037;            // "[%s] Failed to read file."
// Shown by ClearImageCoordinates for an empty path, where there is no name to fill in.
inline constexpr unsigned kMsgSwcReadFailed = 2039;
inline constexpr unsigned kMsgCannotOpen = 2042;  // "[%s] Cannot open file."
// Covers three cases: no worst point is known, its file cannot be found, or flagging it did not
// raise the number of excluded points by exactly one.
inline constexpr unsigned kMsgCannotRemoveBadPoints = 2055;
// Appears after the file has been rewritten with the worst point flagged.
inline constexpr unsigned kMsgTooFewPointsLeft = 2056;
// Ends a stage of the pixel-size search in which no trial succeeded or no best size was found.
inline constexpr unsigned kMsgCannotCalculatePixelSize = 2058;
// Auto focus shows this when the image width or height is 0, before the principal point is
// computed from them.
inline constexpr unsigned kMsgInvalidImageSize = 2064;
inline constexpr unsigned kMsgWriteFileFailed = 2184;  // "Failed to write file. [%s]"
inline constexpr unsigned kMsgWriteCameraFileFailed = 2069;
inline constexpr unsigned kMsgBundleFailed = 2092;
inline constexpr unsigned kMsgFileAccessError = 2097;
inline constexpr unsigned kIdsJudgeOk = 2142;
inline constexpr unsigned kMsgCalibrationSucceeded = 2143;
inline constexpr unsigned kIdsJudgeNg = 2144;
inline constexpr unsigned kMsgTakePicturesAgain = 2145;
// This text and the one for the pixel size are status lines of the progress window, not message
// boxes.
inline constexpr unsigned kIdsCalculatingCamera = 2159;
inline constexpr unsigned kIdsCalculatingPixelSize = 2160;
// Belongs to the full calculation, which needs five images; auto focus needs two and has its own
// text for that.
inline constexpr unsigned kMsgTooFewImages = 2168;
inline constexpr unsigned kMsgInitialValuesFailed = 2176;
// Filled with the path of the first file whose valid points fall short of the required share.
inline constexpr unsigned kMsgValidPointsInsufficient = 2185;
inline constexpr unsigned kIdsNotCompleted = 2187;
// The file was read but holds no valid point; a file that cannot be read gets
// kMsgImageWithoutPoints instead.
inline constexpr unsigned kMsgNoMeasuredPoint = 2188;
inline constexpr unsigned kMsgImageWithoutPoints = 2189;
// The blank before the dash is part of the text.
inline constexpr unsigned kIdsNoValue = 2197;  // " -"
inline constexpr unsigned kMsgPixelSizeIncorrect = 2083;
inline constexpr unsigned kMsgPassPointsInFile = 2229;
inline constexpr unsigned kMsgRelOriFailed = 2235;
inline constexpr unsigned kMsgRelOriNotAccurate = 2236;
inline constexpr unsigned kMsgFeaturePointsFailed = 2238;
// A number handed to BeginStage is looked up with CalcText, so each stage text needs its entry in
// kCalcTexts.
inline constexpr unsigned kIdsIncreasingPassPoints = 2239;
inline constexpr unsigned kIdsCalculatingFocal = 2240;
inline constexpr unsigned kMsgFocalUndetermined = 2255;
inline constexpr unsigned kMsgDistortionUndetermined = 2256;
// Needs three values in this order: focal length, file to replace, kept copy. ShowCalcMessage
// fills in just one, so this text goes through FillMessage with a list.
inline constexpr unsigned kMsgReplaceCamera = 2257;
inline constexpr unsigned kMsgTransformFailed = 2241;
inline constexpr unsigned kIdsCalculatingK1 = 2242;
inline constexpr unsigned kIdsCalculatingK2 = 2243;

// A new number needs a row here as well as its constant. Callers fill each %s by position, so a
// changed wording must keep the number and order of the placeholders.
inline constexpr platform::StringEntry kCalcTexts[] = {
    {kMsgWriteBundleDatFailed, "Failed to write file. [Bundle.dat]"},
    {kMsgSaveFailed, "[%s] Failed to save file."},
    {kMsgReadFailed, "[%s] Failed to read file."},
    {kMsgSwcReadFailed, "Failed to read image coordinate file(.swc)."},
    {kMsgCannotOpen, "[%s] Cannot open file."},
    {kMsgCannotRemoveBadPoints, "Error: Cannot remove bad points."},
    {kMsgTooFewPointsLeft,
     "Error: Valid points for computation are insufficient.\nPlease take pictures "
     "again.\nComputation of camera parameters is canceled."},
    {kMsgCannotCalculatePixelSize, "Cannot calculate pixel size."},
    {kMsgInvalidImageSize, "Error: Invalid image size."},
    {kMsgWriteFileFailed, "Failed to write file. [%s]"},
    {kMsgWriteCameraFileFailed, "Failed to write camera file. [.cmr]"},
    {kMsgBundleFailed, "Error: Cannot calculate camera parameters."},
    {kMsgFileAccessError, "[%s] \nFile access error."},
    {kIdsJudgeOk, "OK"},
    {kMsgCalibrationSucceeded, "Camera calibration succeeded."},
    {kIdsJudgeNg, "NG"},
    {kMsgTakePicturesAgain, "Please take pictures again and retry analysis."},
    {kIdsCalculatingCamera, "Calculating camera parameters"},
    {kIdsCalculatingPixelSize, "Calculating pixel size"},
    {kMsgTooFewImages, "Number of images is insufficient.\nPlease register 5 or more images."},
    {kMsgInitialValuesFailed, "Failed to calculate initial values of camera parameters."},
    {kMsgValidPointsInsufficient,
     "Error: Valid points are insufficient.\nCalculation of camera parametes is "
     "canceled.\n[%s]"},
    {kIdsNotCompleted, "Calibration is not completed."},
    {kMsgNoMeasuredPoint,
     "Error: There is no measured point.\nPlease take pictures again.\nCalculation of camera "
     "parameters is canceled.\n[%s]"},
    {kMsgImageWithoutPoints, "An image with no measured point might be included.\nFile Error [%s]"},
    {kIdsNoValue, " -"},
    {kMsgPixelSizeIncorrect, "Error: Pixel size is incorrect."},
    {kMsgPassPointsInFile,
     "6 or more pass points are necessary [%s]\nAuto focus mode is finished."},
    {kMsgRelOriFailed,
     "Error: Cannot calculate relative orientation.\nAuto focus mode is finished."},
    {kMsgRelOriNotAccurate,
     "Error: Accuracy of relative orientation is not enough.\nPlease remeasure pass points."},
    {kMsgFeaturePointsFailed, "Failed to extract feature points in left image."},
    {kIdsIncreasingPassPoints, "Increasing pass points"},
    {kIdsCalculatingFocal, "Calculating focal length"},
    {kMsgFocalUndetermined,
     "Error: This stereo pair cannot determine the focal length: the search ended at the end "
     "of its range.\nPlease photograph a sheet that is not flat (stepped or tilted).\nAuto "
     "focus mode is finished. No camera file is written."},
    {kMsgDistortionUndetermined,
     "Error: This stereo pair cannot determine the lens distortion: the search ended at the "
     "end of its range.\nAuto focus mode is finished. No camera file is written."},
    {kMsgReplaceCamera,
     "The auto focus calibration found f = %s mm.\nReplace the camera file [%s] with this "
     "result?\nThe file it replaces is kept as [%s]."},
    {kMsgTransformFailed,
     "Error: Cannot calculate transformation parameters.\nAuto focus mode is finished."},
    {kIdsCalculatingK1, "Calculating lens distortion parameter K1"},
    {kIdsCalculatingK2, "Calculating lens distortion parameter K2"},
};

// The translated text of the number.
std::string CalcText(unsigned id);
// Shows the message (filled with the argument when given) in an OK box.
void ShowCalcMessage(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None);
// For texts with a single %s; the argument is usually the path the message is about.
void ShowCalcMessage(unsigned id, const std::string& argument,
                     platform::PromptIcon icon = platform::PromptIcon::None);

}  // namespace lensfit
