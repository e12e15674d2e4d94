// Joining two open polylines that meet at an end point: the measured pieces of one line
// and the contour pieces of one height become a single polyline.
#pragma once

#include "core/geometry/polyline.h"

// Two points meet when they differ by at most `tolerance` in each of x, y and z.
bool EndsMeet(const CXYZ0& a, const CXYZ0& b, double tolerance);

// Joins open polylines a and b (each of at least 2 vertices) at the first pair of ends
// that meet, tried start-start, start-end, end-start, end-end. `out` takes a's
// attributes, turned so that the meeting ends touch, and then b's vertices after the
// shared one. When the joined line's first and last vertices meet (and it has at least
// 3 vertices) the duplicate last one is dropped and it is closed; otherwise it is open.
// False, with `out` untouched, when they do not join.
bool JoinPolylineEnds(CPolyline a, CPolyline b, CPolyline& out, double tolerance);
