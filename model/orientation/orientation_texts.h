// Texts that the orientation runs of a model show: string-table numbers with the library's
// default texts, which the program's tables and the language file may replace.
#pragma once

#include "platform/base/strings.h"

namespace model_orientation_text {

// Gives the orientation code its numbered messages, prompts and file filters. A caller hands a
// number and kTexts to platform::LoadString, as WriteReportFile does with kFailedToSave, and then
// fills in the placeholders, so their kind and order are part of each text's contract. A
// replacement text has to keep them.
inline constexpr unsigned kFailedToReadFile = 10028;  // "'%s'\nFailed to read file."
inline constexpr unsigned kFileNotFound = 10042;
inline constexpr unsigned kPointExistsInLayer = 10050;
inline constexpr unsigned kLayerNotSet = 10065;
inline constexpr unsigned kNoControlPointInLayer = 10066;
inline constexpr unsigned kOrientationNotCompleted = 10067;
inline constexpr unsigned kImageCannotBeUsed = 10075;
// Number and default text are the same as in report_points_text, so a change here has to be made
// there too.
inline constexpr unsigned kFailedToSave = 10080;  // "'%s'\nFailed to save file."
// Takes the camera name and then one double.
inline constexpr unsigned kFocalLengthIncorrect = 10087;
// Takes the camera name, then the x and y resolutions as doubles in that order.
inline constexpr unsigned kResolutionIncorrect = 10088;
inline constexpr unsigned kCannotExecute = 10140;
inline constexpr unsigned kRegisterCalculatedAsControl = 10341;
inline constexpr unsigned kCannotExecuteLater = 10342;
// Reports the same condition as kLayerNotSet, without asking the user to set the layer up.
inline constexpr unsigned kCheckLayerNotSet = 10375;
inline constexpr unsigned kCheckNoControlPoint = 10376;
inline constexpr unsigned kMethodChanged = 10377;
inline constexpr unsigned kResultsInitialized = 10373;
inline constexpr unsigned kSpecifyPlace = 17001;
// A filter is a description and a pattern, each closed by a bar, so that several can be joined end
// to end.
inline constexpr unsigned kAllFilesFilter = 17359;
inline constexpr unsigned kSwcFilesFilter = 17362;

// Each number above has exactly one entry here; a new constant needs its own, or a lookup finds no
// default text.
inline constexpr platform::StringEntry kTexts[] = {
    {kFailedToReadFile, "'%s'\nFailed to read file."},
    {kFileNotFound, "'%s'\nFile not found. Please specify place of the file."},
    {kPointExistsInLayer,
     "Point '%s' already exists in layer '%s'. Please change layer or point name."},
    {kLayerNotSet,
     "The layer of control points has not been set.\nPlease set up the layer of control "
     "points."},
    {kNoControlPointInLayer,
     "There is no control point in layer '%s'.\nPlease set up the layer of control points."},
    {kOrientationNotCompleted, "There is image which orientation has not completed."},
    {kImageCannotBeUsed, "Image '%s' can not be used.\nDo you continue processing?"},
    {kFailedToSave, "'%s'\nFailed to save file."},
    {kFocalLengthIncorrect, "Camera '%s'\nFocal length is incorrect.\nfocal length = %lf"},
    {kResolutionIncorrect,
     "Camera '%s'\nResolution is incorrect.\nx resolution = %lf y resolution = %lf"},
    {kCannotExecute,
     "Cannot execute orientation calculation.\n\nPlease check positions of control points, "
     "tie points, or point names."},
    {kRegisterCalculatedAsControl,
     "In order to continue using the orientation results, it is necessary to register the "
     "calculated coordinates as the control points. \n\nDo you register the control points?"},
    {kCannotExecuteLater, "Cannot execute orientation calculation. Do the orientation work later."},
    {kCheckLayerNotSet, "The layer of control points has not been set."},
    {kCheckNoControlPoint, "No control point exists in the layer '%s'."},
    {kMethodChanged,
     "Orientation method has been changed. \nPlease retry [Calculate Orientation] function."},
    {kResultsInitialized, "Orientation results will be initialized."},
    {kSpecifyPlace, "Specify Place - [ %s ]"},
    {kAllFilesFilter, "All Files(*.*)|*.*|"},
    {kSwcFilesFilter, "Image Coordinate Files(*.swc)|*.swc|"},
};

}  // namespace model_orientation_text
