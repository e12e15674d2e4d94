// Free helpers of plain double arithmetic on lines and segments, shared by the TIN code,
// the views' picking and editing tools, contours and the stereo measuring: a tolerance
// comparison, the shading cosine of a triangle, crossings of lines and segments, the foot
// of a perpendicular and the point of a line at a height. None keeps state; degenerate
// input gives false.
#pragma once

#include "core/geometry/xyz.h"

// -tolerance <= a - b <= tolerance, both bounds inclusive; false when a - b is NaN.
bool IsWithinTolerance(double a, double b, double tolerance);

// |cos| of the angle between the normal of the triangle p1 p2 p3 and v: |v . n| / |n| / |v|
// with n = (p2 - p1) x (p3 - p1); 0 when n or v has length 0.
double ShadeFactor(const CXYZ0& p1, const CXYZ0& p2, const CXYZ0& p3, const CXYZ0& v);

// The crossing of y = a1 x + b1 and y = a2 x + b2. False, outputs untouched, when the
// slopes are exactly equal.
bool IntersectLinesSlopeIntercept(double a1, double b1, double a2, double b2, double& x, double& y);

// Foot f of the perpendicular from p onto the 3D line through a and b, and |p - f|. The foot
// may lie outside the segment a-b: callers that need a segment test it. False, nothing
// written, when a and b coincide exactly.
bool ProjectPointOnLine3D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& p, CXYZ0& f,
                          double& distance);

// The point of the line through p1 and p2 at height z, measured from p2, not limited to the
// segment. False, nothing written, when the line is horizontal (p1.z == p2.z).
bool PointOnLineAtZ(const CXYZ0& p1, const CXYZ0& p2, double z, CXYZ0& out);

// Crossing in plan of the lines ab and cd, z interpolated along ab (by x, or by y when a and
// b share x). False, nothing written, for parallel lines (|determinant| < 1e-12). The
// crossing is written before the range tests: unless skipped, it must lie in the box of ab
// (then of cd) widened by margin on every axis along which the two ends differ; a failed
// test gives false with the crossing written.
bool IntersectSegments2D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c, const CXYZ0& d,
                         bool skipFirstRange, bool skipSecondRange, double margin, CXYZ0& out);
