/*
 * Converts between clip coordinates and whole slider steps, and tests points against the volumes.
 * The lower end is measured from the minimum and the upper end from the maximum, in both
 * directions of the conversion.
 */
#include "dialogs/clip_volume.h"

#include <algorithm>
#include <utility>

#include "core/geometry/tolerance.h"

namespace clip {

// Needs minimum <= maximum. An interval wholly outside collapses onto the nearer face: 120 to 150
// within 0 to 100 becomes 100 to 100.
void ClampInterval(double& lower, double& upper, double minimum, double maximum) {
    lower = std::min(std::max(lower, minimum), maximum);
    upper = std::max(std::min(upper, maximum), minimum);
    if (upper < lower)
        std::swap(lower, upper);
}

SliderAxis BoxSliders(double lower, double upper, double minimum, double maximum,
                      double stepsPerUnit) {
    SliderAxis s;
    s.range = static_cast<int>((maximum - minimum) * stepsPerUnit);
    s.lower = static_cast<int>((lower - minimum) * stepsPerUnit);
    // Truncating from the far end rounds the upper slider outwards: for 2.7 to 7.3 in 0 to 10 at
    // one step per unit, the sliders stand at 2 and 8.
    s.upper = s.range - static_cast<int>((maximum - upper) * stepsPerUnit);
    return s;
}

double LowerAt(int p, int r0, int r1, double minimum, double maximum) {
    // A flat axis has an empty range, which would divide by zero below.
    if (r0 == r1)
        return minimum;
    return minimum + static_cast<double>(p) / (r1 - r0) * (maximum - minimum);
}

double UpperAt(int p, int r0, int r1, double minimum, double maximum) {
    if (r0 == r1)
        return maximum;
    return maximum - (maximum - minimum) * (r1 - r0 - p) / (r1 - r0);
}

bool IsInsideBox(const CXYZ0& lower, const CXYZ0& upper, double x, double y, double z) {
    return lower.x - kInsideTol <= x && lower.y - kInsideTol <= y && lower.z - kInsideTol <= z &&
           IsLessEqualTol(x, upper.x, kInsideTol) && IsLessEqualTol(y, upper.y, kInsideTol) &&
           IsLessEqualTol(z, upper.z, kInsideTol);
}

bool IsInsideSlice(const CXYZ0& lower, const CXYZ0& upper, int axis, double x, double y, double z) {
    if (axis < 0 || axis > 2)
        return false;
    const double c = axis == 0 ? x : axis == 1 ? y : z;
    return c + kInsideTol >= Coordinate(lower, axis) && Coordinate(upper, axis) + kInsideTol >= c;
}

double Coordinate(const CXYZ0& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : axis == 2 ? p.z : 0.0;
}

// Any axis other than 0 or 1 yields z, so callers must check the axis first.
double& CoordinateRef(CXYZ0& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

}  // namespace clip
