// The model's TIN editing without windows: triangles marked by angle or edge length,
// acute or long border triangles deleted ring by ring, marked triangles deleted, the
// heights of selected vertices shifted or levelled, triangles reversed. Every change is
// preceded by an undo step of the TINs, and the TINs it changes get change state 4 (the
// others 2) just before it; a step that cannot be stored changes nothing.
#pragma once

#include <functional>
#include <string>

#include "model/data/model_data.h"
#include "orientation/rot/rotation.h"

// The methods and kinds of the triangle-selection window.
inline constexpr int kSelectAcuteOnScreen = 0, kSelectAcuteIn3D = 1, kSelectLong = 2;
inline constexpr int kSelectOutside = 0, kSelectInside = 1, kSelectAll = 2;

namespace surface {

// Marks the triangles of every shown TIN by the method (threshold in radians for the
// angles, ground units for the length) among the kind of triangles; the sum of the marks,
// -1 for an unknown method. On screen and by length the TINs are measured in the view's
// frame: their vertices are kept in a temporary file of the model's temporary folder
// meanwhile and put back from it exactly.
int MarkTrianglesForSelection(CModelData& model, int method, double threshold, int kind,
                              const CRot& view);

// Marks, on every shown TIN with a mean normal, the border triangles whose corner angle at a
// border edge is at most the angle (byLength false; in the plane across the mean normal) or
// whose border edge is longer than the length; the sum of the marks.
int MarkBorderTriangles(CModelData& model, bool byLength, double threshold);

// Asks 10014 and deletes every marked triangle behind an undo step; the number of
// triangles that could not be deleted (reported once with 10015), or -1 when nothing was
// done (the answer was No or the step failed).
int DeleteMarkedTriangles(CModelData& model);

// "Delete Triangle by Angle" or "by Length": the undo step of the shown TINs, then, while
// ask gives a value (the dialog's OK; the value starts as the stored one and is stored
// back), one more ring of border triangles deleted after the question, or 10169 when none
// qualifies. False when the first undo step failed.
bool RunDeleteBorderTriangles(CModelData& model, bool byLength,
                              const std::function<bool(double& value)>& ask);

// The selected vertices of all TINs: their number, lowest, highest and mean height.
struct CVertexHeights {
    int count = 0;
    double zmin = 0.0, zmax = 0.0, mean = 0.0;
};
CVertexHeights GetSelectedVertexHeights(const CModelData& model);
// After the dialog's OK: every selected vertex gets z + value (level false) or z = value;
// false when the undo step failed.
bool ApplySelectedVertexHeights(CModelData& model, bool level, double value);

// Reverses every marked triangle and every triangle of a selected TIN; their number, 0
// (with 10352) when there is none, -1 when the undo step failed.
int ReverseTriangles(CModelData& model);

}  // namespace surface
