// Small geometric tests and the index sort that the TIN code calls.
#pragma once

#include <vector>

#include "core/geometry/xyz.h"

// -tolerance <= a - b <= tolerance.
bool IsWithinTolerance(double a, double b, double tolerance);

// Foot f of the perpendicular from p onto the 3D line through a and b, and |p - f|;
// false when a and b coincide exactly.
bool ProjectPointOnLine3D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& p, CXYZ0& f,
                          double& distance);

// Intersection in plan of the lines ab and cd, z interpolated along a->b (by x, or by y
// when a and b have the same x). False when the lines are parallel (determinant below
// 1e-12 in magnitude) or, unless skipped, when the point lies outside the x or y range of
// ab, or of cd, widened by margin.
bool IntersectSegments2D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c, const CXYZ0& d,
                         bool skipFirstRange, bool skipSecondRange, double margin, CXYZ0& out);

// indices := 0..n-1 ordered by values, ascending or descending; values are sorted along.
void SortIndexByValue(std::vector<double>& values, std::vector<int>& indices, bool ascending);

// (r.y - p.y)(q.x - p.x) - (q.y - p.y)(r.x - p.x): positive when p, q, r turn
// counter-clockwise in plan.
inline double PlanTurn(const CXYZ0& p, const CXYZ0& q, const CXYZ0& r) {
    return (r.y - p.y) * (q.x - p.x) - (q.y - p.y) * (r.x - p.x);
}
