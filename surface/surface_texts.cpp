/*
 * Pairs message numbers with English texts and turns a number into a displayed message: Show gets
 * its text through Load, which hands the platform the number together with the table here.
 */
#include "surface/surface_texts.h"

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace surface_text {
namespace {

// No text has more than two "%s" places, which is as many strings as Show can pass; a text with a
// third would need a wider Show.
constexpr platform::StringEntry kTexts[] = {
    {kLayerIsControlPoints, "Layer '%s' is used for control points. Please change layer."},
    {kDeleteSelectedTriangles, "Selected triangles will be deleted."},
    {kTriangleNotDeleted, "There was triangle which cannot be deleted."},
    {kNoImageSelected,
     "No image is selected. Please select one or more images, and retry this command."},
    {kNoTinCreated, "TIN have not been created. Please create TIN and retry this command."},
    {kCreateTinFromShown, "Create TIN with points and polylines currently displayed."},
    {kTinExistsInLayer, "A TIN already exists in layer '%s'. The TIN will be updated."},
    {kPointsInsufficient, "Points are insufficient to create TIN."},
    {kDeleteAllTins, "All TINs will be deleted."},
    {kSelectTwoTins, "Please select 2 or more TINs and retry this command."},
    {kTinsWillBeMerged, "Selected TINs will be merged."},
    {kNoTriangleToDelete, "There was no triangle to delete."},
    {kSelectTinVertices, "Please select TIN vertices, and retry this command."},
    {kTinAlreadyExists, "TIN '%s' already exists. Do you wish to update?"},
    {kSelectTriangles, "Please select triangles and retry this command."},
    {kDeleteAllTextures, "All textures will be deleted."},
    {kDrawCutLine,
     "Please draw the line intersecting with triangles which has to be deleted. \nRight click "
     "to end drawing and delete them."},
    {kAnalyzingOverlap, "Analyzing overlap... '%s' - '%s'"},
    {kMappingRgb, "Mapping RGB from image..."},
    {kMappingRgbFrom, "Mapping RGB from image...  : %s"},
};

}  // namespace

// The "%s" places are still unfilled in the result, so a caller that doesn't go through Show has
// to fill them itself.
std::string Load(unsigned id) {
    return platform::LoadString(id, kTexts);
}

// Filling comes after the lookup, so names land in the translated wording, and a translation must
// keep the places in the same order. With kAnalyzingOverlap, "A" and "B", the English text becomes
// "Analyzing overlap... 'A' - 'B'".
void Show(unsigned id, const std::string& first, const std::string& second) {
    platform::ShowMessage(platform::FillMessage(Load(id), {first, second}));
}

}  // namespace surface_text
