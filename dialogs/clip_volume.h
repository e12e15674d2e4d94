// The arithmetic of the two clip volumes of the 3D view, without windows: a box between two
// corners and a slab along one axis, their inside tests, and the mapping between model
// coordinates and the slider positions that edit them.
#pragma once

#include "core/geometry/xyz.h"

namespace clip {

// The tolerance of the inside tests: a point on a face is inside.
inline constexpr double kInsideTol = 0x1p-52;

// One axis of the box as its two sliders show it.
struct SliderAxis {
    int range = 0;  // both sliders run 0 .. range
    int lower = 0;
    int upper = 0;
};

// Keeps [lower, upper] inside [minimum, maximum], exchanging the ends when they cross.
void ClampInterval(double& lower, double& upper, double minimum, double maximum);

// The sliders of one box axis for `stepsPerUnit` slider steps per model unit.
SliderAxis BoxSliders(double lower, double upper, double minimum, double maximum,
                      double stepsPerUnit);

// Model coordinate of slider position p on a slider running r0 .. r1: from the lower end for
// a lower slider, from the upper end for an upper one.
double LowerAt(int p, int r0, int r1, double minimum, double maximum);
double UpperAt(int p, int r0, int r1, double minimum, double maximum);

bool IsInsideBox(const CXYZ0& lower, const CXYZ0& upper, double x, double y, double z);
// Along `axis` (0 x, 1 y, 2 z) only; false for any other axis.
bool IsInsideSlice(const CXYZ0& lower, const CXYZ0& upper, int axis, double x, double y, double z);

// The coordinate `axis` of a point; 0 for an axis outside 0 .. 2.
double Coordinate(const CXYZ0& p, int axis);
double& CoordinateRef(CXYZ0& p, int axis);

}  // namespace clip
