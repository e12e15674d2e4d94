/*
 * Turns two open polylines so that their meeting ends touch, appends the second to the first
 * without the shared vertex, and closes the result when its own two ends meet as well.
 */
#include "core/geometry/polyline_join.h"

#include <cmath>

bool EndsMeet(const CXYZ0& a, const CXYZ0& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// Both lines come by value, so the reversals work on copies and out may be one of the caller's own
// arguments.
bool JoinPolylineEnds(CPolyline a, CPolyline b, CPolyline& out, double tolerance) {
    if (a.GetCount() <= 1 || b.GetCount() <= 1 || a.IsClosed() || b.IsClosed())
        return false;
    // These references name slots of the vectors, so the ends must be compared before a Reverse
    // changes what the slots hold.
    const CVertex& aStart = a.vertices.front();
    const CVertex& aEnd = a.vertices.back();
    const CVertex& bStart = b.vertices.front();
    const CVertex& bEnd = b.vertices.back();
    if (EndsMeet(aStart, bStart, tolerance)) {
        a.Reverse();
    } else if (EndsMeet(aStart, bEnd, tolerance)) {
        a.Reverse();
        b.Reverse();
    } else if (EndsMeet(aEnd, bStart, tolerance)) {
        // already end to start
    } else if (EndsMeet(aEnd, bEnd, tolerance)) {
        b.Reverse();
    } else {
        return false;
    }
    CPolyline joined;
    joined.Assign(a, false);
    for (size_t i = 1; i < b.vertices.size(); ++i)
        joined.AddVertex(b.vertices[i]);
    if (joined.GetCount() < 3) {
        joined.SetOpen();
    } else if (EndsMeet(joined.vertices.front(), joined.vertices.back(), tolerance)) {
        joined.RemoveVertex(joined.GetCount() - 1);
        joined.SetClosed();
    } else {
        joined.SetOpen();
    }
    out = std::move(joined);
    return true;
}
