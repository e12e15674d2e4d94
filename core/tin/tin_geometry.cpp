#include "core/tin/tin_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

bool IsWithinTolerance(double a, double b, double tolerance) {
    const double d = a - b;
    return -tolerance <= d && d <= tolerance;
}

bool ProjectPointOnLine3D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& p, CXYZ0& f,
                          double& distance) {
    const CXYZ0 ab = b - a;
    const double len2 = ab.Dot(ab);
    if (len2 == 0.0)
        return false;
    const double s = (p - a).Dot(ab) / len2;
    f.Set(a.x + s * ab.x, a.y + s * ab.y, a.z + s * ab.z);
    distance = p.Distance(f);
    return true;
}

namespace {

bool InRange(double v, double e1, double e2, double margin) {
    const double lo = std::min(e1, e2) - margin, hi = std::max(e1, e2) + margin;
    return v >= lo && v <= hi;
}

}  // namespace

bool IntersectSegments2D(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c, const CXYZ0& d,
                         bool skipFirstRange, bool skipSecondRange, double margin, CXYZ0& out) {
    const double rx = b.x - a.x, ry = b.y - a.y;
    const double sx = d.x - c.x, sy = d.y - c.y;
    const double det = rx * sy - ry * sx;
    if (std::fabs(det) < 1e-12)
        return false;
    const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / det;
    const double x = a.x + t * rx, y = a.y + t * ry;
    if (!skipFirstRange && (!InRange(x, a.x, b.x, margin) || !InRange(y, a.y, b.y, margin)))
        return false;
    if (!skipSecondRange && (!InRange(x, c.x, d.x, margin) || !InRange(y, c.y, d.y, margin)))
        return false;
    double z;
    if (a.x != b.x)
        z = a.z + (x - a.x) / (b.x - a.x) * (b.z - a.z);
    else if (a.y != b.y)
        z = a.z + (y - a.y) / (b.y - a.y) * (b.z - a.z);
    else
        z = a.z;
    out.Set(x, y, z);
    return true;
}

void SortIndexByValue(std::vector<double>& values, std::vector<int>& indices, bool ascending) {
    const size_t n = values.size();
    indices.resize(n);
    std::iota(indices.begin(), indices.end(), 0);
    // Ties go by index, so repeated runs give the same order.
    if (ascending) {
        std::sort(indices.begin(), indices.end(), [&](int i, int j) {
            return values[i] < values[j] || (values[i] == values[j] && i < j);
        });
    } else {
        std::sort(indices.begin(), indices.end(), [&](int i, int j) {
            return values[i] > values[j] || (values[i] == values[j] && i < j);
        });
    }
    std::vector<double> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = values[static_cast<size_t>(indices[i])];
    values.swap(sorted);
}
