// Small geometric tests and the index sort that the TIN code calls.
#pragma once

#include <vector>

#include "core/geometry/line_helpers.h"
#include "core/geometry/xyz.h"

// indices := 0..n-1 ordered by values, ascending or descending; values are sorted along.
void SortIndexByValue(std::vector<double>& values, std::vector<int>& indices, bool ascending);

// (r.y - p.y)(q.x - p.x) - (q.y - p.y)(r.x - p.x): positive when p, q, r turn
// counter-clockwise in plan.
inline double PlanTurn(const CXYZ0& p, const CXYZ0& q, const CXYZ0& r) {
    return (r.y - p.y) * (q.x - p.x) - (q.y - p.y) * (r.x - p.x);
}
