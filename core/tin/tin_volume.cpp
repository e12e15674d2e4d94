#include "core/tin/tin_volume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/tin/tin.h"

namespace {

constexpr int kMaxFaceIndices = 40;

// Face lists of one prism, each face ended by -1 and the list by a second -1. Points 0-2
// are the triangle's corners, 3-5 their projections onto the plane, 6 and 7 where two
// edges meet the plane.
constexpr int kWholePrism[] = {0,  1, 2, -1, 3, 5,  4, -1, 0, 3, 4,  1,
                               -1, 1, 4, 5,  2, -1, 2, 5,  3, 0, -1, -1};
// By lone corner: the piece at the lone corner, then the other piece.
constexpr int kLonePiece[3][17] = {
    {0, 7, 3, -1, 0, 6, 7, -1, 0, 3, 6, -1, 3, 7, 6, -1, -1},
    {1, 6, 4, -1, 1, 7, 6, -1, 1, 4, 7, -1, 4, 6, 7, -1, -1},
    {2, 6, 5, -1, 2, 7, 6, -1, 2, 5, 7, -1, 5, 6, 7, -1, -1},
};
constexpr int kOtherPiece[3][24] = {
    {1, 2, 7, 6, -1, 1, 4, 5, 2, -1, 1, 6, 4, -1, 4, 6, 7, 5, -1, 2, 5, 7, -1, -1},
    {2, 0, 6, 7, -1, 2, 5, 3, 0, -1, 2, 7, 5, -1, 5, 7, 6, 3, -1, 0, 3, 6, -1, -1},
    {0, 1, 6, 7, -1, 0, 3, 4, 1, -1, 0, 7, 3, -1, 3, 7, 6, 4, -1, 1, 4, 6, -1, -1},
};

double SolidVolume(const CXYZ0* points, const int* faces) {
    double sum = 0.0;
    for (const int* f = faces; *f >= 0;) {
        sum += PolyhedronFaceTerm(points, f);
        while (*f >= 0)
            ++f;
        ++f;
    }
    return sum / 6.0;
}

double Value(const CRefPlane& p, const CXYZ0& q) {
    return p.a * q.x + p.b * q.y + p.c * q.z - p.d;
}

// Where an edge whose ends lie on different sides (or one on the plane) meets it. Unlike
// PlaneIntersect this has no cut-off for edges nearly parallel to the plane: their ends
// straddle it, so the point is well defined and a flat surface near the plane keeps its
// volume.
CXYZ0 CrossingPoint(const CRefPlane& p, const CXYZ0& A, const CXYZ0& B) {
    const double va = Value(p, A), vb = Value(p, B);
    const double t = va == vb ? 0.0 : std::clamp(va / (va - vb), 0.0, 1.0);
    return {A.x + t * (B.x - A.x), A.y + t * (B.y - A.y), A.z + t * (B.z - A.z)};
}

}  // namespace

int PlaneSide(const CRefPlane& plane, double x, double y, double z) {
    const double v = plane.a * x + plane.b * y + plane.c * z - plane.d;
    return v > 0.0 ? 1 : v < 0.0 ? -1 : 0;
}

double PlaneHeight(const CRefPlane& plane, double x, double y) {
    return (plane.d - plane.a * x - plane.b * y) / plane.c;
}

CXYZ0 PlaneIntersect(const CRefPlane& plane, const CXYZ0& A, const CXYZ0& B) {
    const double denominator =
        plane.a * (B.x - A.x) + plane.b * (B.y - A.y) + plane.c * (B.z - A.z);
    if (denominator == 0.0)
        return A;
    if (std::fabs(denominator) < 0.0001)
        return {DBL_MAX, DBL_MAX, DBL_MAX};
    const double t = (plane.d - plane.a * A.x - plane.b * A.y - plane.c * A.z) / denominator;
    return {A.x + t * (B.x - A.x), A.y + t * (B.y - A.y), A.z + t * (B.z - A.z)};
}

double PolyhedronFaceTerm(const CXYZ0* points, const int* face) {
    int n = 0;
    while (face[n] >= 0)
        if (++n >= kMaxFaceIndices)
            return -1.0;
    if (n == 0)
        return 0.0;
    CXYZ0 q;
    for (int i = 0; i < n; ++i)
        q += points[face[i]];
    q /= n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const CXYZ0& a = points[face[i]];
        const CXYZ0& b = points[face[(i + 1) % n]];
        sum += q.x * (a.y * b.z - a.z * b.y) + q.y * (a.z * b.x - a.x * b.z) +
               q.z * (a.x * b.y - a.y * b.x);
    }
    return sum;
}

int CTin::ClassifyTriangleByPlane(int t, const CRefPlane& plane) const {
    bool positive = false, negative = false;
    for (int k = 0; k < 3; ++k) {
        const int s = PlaneSide(plane, Corner(t, k).x, Corner(t, k).y, Corner(t, k).z);
        positive = positive || s > 0;
        negative = negative || s < 0;
    }
    if (!negative)
        return 1;
    return positive ? 0 : -1;
}

namespace {

void PrismPoints(const CTin& tin, int t, const CRefPlane& plane, CXYZ0 (&p)[8]) {
    for (int k = 0; k < 3; ++k) {
        p[k] = *tin.GetTriangleCorner(t, k);
        p[k + 3] = CXYZ0(p[k].x, p[k].y, PlaneHeight(plane, p[k].x, p[k].y));
    }
}

// The divergence-theorem sum multiplies coordinates together: at survey coordinates
// (hundreds of kilometres) their size swamps the prism's own extent and the volume loses
// most of its digits. Volumes do not change when the solid is moved, so the prism is
// taken about its first corner.
void MoveToLocalOrigin(CXYZ0* p, int n) {
    const CXYZ0 origin = p[0];
    for (int i = 0; i < n; ++i)
        p[i] = CXYZ0(p[i].x - origin.x, p[i].y - origin.y, p[i].z - origin.z);
}

}  // namespace

double CTin::PrismVolume(int t, const CRefPlane& plane) const {
    CXYZ0 p[8];
    PrismPoints(*this, t, plane, p);
    MoveToLocalOrigin(p, 6);
    return SolidVolume(p, kWholePrism);
}

bool CTin::SplitPrismVolume(int t, double& above, double& below, const CRefPlane& plane) const {
    CXYZ0 p[8];
    PrismPoints(*this, t, plane, p);
    int s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = PlaneSide(plane, p[k].x, p[k].y, p[k].z);
    int lone;
    if (s[0] * s[1] < 0) {
        p[6] = CrossingPoint(plane, p[0], p[1]);
        if (s[1] * s[2] < 0) {
            lone = 1;
            p[7] = CrossingPoint(plane, p[1], p[2]);
        } else {
            lone = 0;
            p[7] = CrossingPoint(plane, p[2], p[0]);
        }
    } else {
        p[6] = CrossingPoint(plane, p[1], p[2]);
        lone = 2;
        p[7] = CrossingPoint(plane, p[2], p[0]);
    }
    MoveToLocalOrigin(p, 8);
    const double lonePiece = SolidVolume(p, kLonePiece[lone]);
    const double otherPiece = SolidVolume(p, kOtherPiece[lone]);
    if (s[lone] < 0) {
        below = lonePiece;
        above = otherPiece;
    } else {
        above = lonePiece;
        below = otherPiece;
    }
    return true;
}

bool CTin::ComputePlaneVolumes(double& above, double& below, const CRefPlane& plane) const {
    above = below = 0.0;
    // A vertical plane has no height to project onto.
    if (plane.c == 0.0)
        return false;
    auto add = [](double& total, double v) {
        if (std::fabs(v) < DBL_MAX)
            total += v;
    };
    for (int t = 0; t < triangles.GetSize(); ++t) {
        switch (ClassifyTriangleByPlane(t, plane)) {
            case 1:
                add(above, PrismVolume(t, plane));
                break;
            case -1:
                add(below, PrismVolume(t, plane));
                break;
            default: {
                double up = 0.0, down = 0.0;
                SplitPrismVolume(t, up, down, plane);
                add(above, up);
                add(below, down);
            }
        }
    }
    return true;
}
