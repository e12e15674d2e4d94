/*
 * Solves small line, segment and triangle problems in plain double arithmetic, with results that
 * depend on the arguments alone. Divisors are checked before use, so degenerate input leaves
 * early. The checks compare with exactly zero except in the segment crossing, which uses a small
 * threshold, so nearly degenerate input elsewhere can still give very large results.
 */
#include "core/geometry/line_helpers.h"

#include <algorithm>
#include <cmath>

bool IsWithinTolerance(double a, double b, double tolerance) {
    const double d = a - b;
    return d >= -tolerance && d <= tolerance;
}

double ShadeFactor(const CXYZ0& p1, const CXYZ0& p2, const CXYZ0& p3, const CXYZ0& v) {
    const CXYZ0 u = p2 - p1, w = p3 - p1;
    const CXYZ0 n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
    const double nLength = n.Length();
    const double vLength = v.Length();
    if (nLength == 0.0 || vLength == 0.0)
        return 0.0;
    // The absolute value makes the winding of the triangle irrelevant: a normal pointing against v
    // shades like one along it.
    return std::fabs(v.Dot(n)) / nLength / vLength;
}

bool IntersectLinesSlopeIntercept(double a1, double b1, double a2, double b2, double& x,
                                  double& y) {
    if (a1 - a2 == 0.0)
        return false;
    x = (b2 - b1) / (a1 - a2);
    y = b1 + a1 * x;
    return true;
}

bool ProjectPointOnLine3D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& p, CXYZ0& f,
                          double& distance) {
    const CXYZ0 ab = b - a;
    const double len2 = ab.Dot(ab);
    if (len2 == 0.0)
        return false;
    // Position along ab, 0 at a and 1 at b. For a (0,0,0), b (10,0,0), p (3,4,0): s = 30 / 100 =
    // 0.3, foot (3,0,0), distance 4.
    const double s = (p - a).Dot(ab) / len2;
    f.Set(a.x + s * ab.x, a.y + s * ab.y, a.z + s * ab.z);
    distance = p.Distance(f);
    return true;
}

bool PointOnLineAtZ(const CXYZ0& p1, const CXYZ0& p2, double z, CXYZ0& out) {
    const double dz = p2.z - p1.z;
    if (dz == 0.0)
        return false;
    out.Set(p2.x + (z - p2.z) * (p2.x - p1.x) / dz, p2.y + (z - p2.z) * (p2.y - p1.y) / dz, z);
    return true;
}

namespace {

// Inside [min - margin, max + margin] of the two ends; an axis along which the ends
// coincide is not tested.
bool InBox(double v, double e1, double e2, double margin) {
    // On an axis-parallel segment, rounding alone could push the crossing out of a box of zero
    // width.
    if (e1 == e2)
        return true;
    return v >= std::min(e1, e2) - margin && v <= std::max(e1, e2) + margin;
}

}  // namespace

bool IntersectSegments2D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c, const CXYZ0& d,
                         bool skipFirstRange, bool skipSecondRange, double margin, CXYZ0& out) {
    const double a1 = b.y - a.y, b1 = a.x - b.x, c1 = a1 * a.x + b1 * a.y;
    const double a2 = d.y - c.y, b2 = c.x - d.x, c2 = a2 * c.x + b2 * c.y;
    const double det = a1 * b2 - a2 * b1;
    if (std::fabs(det) < 1e-12)
        return false;
    const double x = (b2 * c1 - b1 * c2) / det;
    const double y = (a1 * c2 - a2 * c1) / det;
    double z;
    // If a and b shared both x and y, det would have been zero, so the second branch has a nonzero
    // divisor.
    if (b.x != a.x)
        z = b.z + (x - b.x) * (b.z - a.z) / (b.x - a.x);
    else
        z = b.z + (y - b.y) * (b.z - a.z) / (b.y - a.y);
    out.Set(x, y, z);
    if (!skipFirstRange && (!InBox(x, a.x, b.x, margin) || !InBox(y, a.y, b.y, margin)))
        return false;
    if (!skipSecondRange && (!InBox(x, c.x, d.x, margin) || !InBox(y, c.y, d.y, margin)))
        return false;
    return true;
}
