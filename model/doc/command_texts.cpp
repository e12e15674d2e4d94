/*
 * Supplies the wording for messages, column headings and dialog titles that are looked up by
 * number. A caller passes one of the model_text numbers, and the lookup runs over a constant table
 * private to this file, which holds the English wording. The text comes back as a string of the
 * caller's own, with its placeholders still in it, since no values are passed in. No state is kept
 * between calls.
 */
#include "model/doc/command_texts.h"

#include "platform/base/strings.h"

namespace {

using namespace model_text;

// Rows pair a number with its text and are not in numeric order. Placeholders are a contract with
// the code that fills them: kPointExistsUpdate takes the point name first and the layer second,
// and kOpenManyImages takes an integer, so a reworded text must keep their kind, count and order.
// Adjacent literals join without a separator, hence the space that ends the first half of
// kOrientationWillBeInitialised.
constexpr platform::StringEntry kCommandTexts[] = {
    {kLayerIsControlPoints, "Layer '%s' is used for control points. Please change layer."},
    {kSamePointInLayer, "There is same point in layer '%s'. Please rename point or change layer."},
    {kImageCannotBeOpened, "There was image which cannot be opened."},
    {kFailedToOpenFile, "Failed to open file."},
    {kSelectPairAndRetry, "Please select a pair on the tree-view and retry this command."},
    {kNoImageSelected, "No image is selected."},
    {kImageWillBeDeleted, "Image '%s' will be deleted."},
    {kReservedLayers, "The following layers are reserved for system. Please change layer.\n\n"},
    {kFileFailedToSave, "There was file which failed to save."},
    {kPointExistsUpdate,
     "Point '%s' already exists in layer '%s'. Do you wish to update this point?"},
    {kNoStereoPair, "No stereo pair registered."},
    {kSameLayer, "There is same layer. Please rename layer."},
    {kSelectDataAndRetry, "Please select data, and retry this command."},
    {kPointOverlapped, "Point '%s' is overlapped.\n\nCannot change layers."},
    {kFailedToCreateStereo, "Failed to create stereo image."},
    {kNoPointSelected, "No point is selected."},
    {kMultiplePointsSelected, "Multiple points are selected."},
    {kThereIsNoStereoPair, "There is no stereo pair."},
    {kOpenManyImages, "Are you sure you want to open %d images at a time?"},
    {kStationDataReadOnly, "Cannot change point data which read as Kestra Format."},
    {kUpdating, "Updating..."},
    {kColumnIndex, "Index"},
    {kColumnPointName, "Point Name"},
    {kColumnLayerName, "Layer Name"},
    {kCategory3D, "3D Coordinates"},
    {kCreatingList, "Creating coordinate list..."},
    {kInputTitleEnh, "Input Coordinate (XYZ:ENH)"},
    {kInputTitleNeh, "Input Coordinate (XYZ:NEH)"},
    {kMathematical, "Mathematical ( XYZ : ENH )"},
    {kSurveying, "Surveying ( XYZ : NEH )"},
    {kCreateFrameFailed, "Failed to create empty document."},
    {kOrientationWillBeInitialised,
     "Orientation information and ortho-image will be initialized.  Do you continue "
     "processing?"},
    {kOrthoWillBeInitialised, "Ortho-image will be initialized. Do you continue processing?"},
    {kSelectThreeOrMore, "Select 3 or more points and retry this command."},
    {kSelectTwo, "Select 2 points and retry this command."},
    {kCannotComputeTransformation, "Cannot compute coordinate transformation."},
};

}  // namespace

std::string CommandText(unsigned id) {
    // The table goes along with the number so that the English row can serve when the program has
    // no text of its own for it.
    return platform::LoadString(id, kCommandTexts);
}
