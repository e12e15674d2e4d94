/*
 * Keeps a triangulated surface and answers geometric questions about it: areas, angles, normals,
 * extents, heights and the triangle under a plan position. Triangles refer to points by index, and
 * neighbour k lies across the edge from corner (k + 2) % 3 to corner k, a numbering that the walk,
 * the border collection and the edge tests share. A triangle is found either by walking over
 * neighbour links from a start triangle or by scanning heightList, which SortTrianglesByHeight
 * must have filled after the last change. In the same way NearestBorderPoint reads the border that
 * CollectBorder stores. The marking and counting methods overwrite the mark fields of triangles or
 * points, so an earlier selection does not survive them.
 */
#include "core/tin/tin.h"

#include "core/tin/tin_predicates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/tin/tin_geometry.h"
#include "core/tin/tin_predicates.h"
#include "orientation/rot/rotation.h"

void CBreakLine::Reverse() {
    std::reverse(indices.begin(), indices.end());
}

CTin::CTin() {
    Clear();
}

// Delegates to the default constructor so that every member has a defined value before the
// assignment, which itself starts with Clear, touches it.
CTin::CTin(const CTin& other) : CTin() {
    *this = other;
}

// Closes the index's temporary file if this object has one open. A copy keeps no open file, so
// destroying a copy leaves the source's index working.
CTin::~CTin() {
    search.CloseFile();
}

void CTin::Clear() {
    layer.assign(1, '0');  // = "0" trips a false -Wrestrict in GCC 12
    walkDirection = 1;
    points.SetSize(0);
    pointCounter = 0;
    flipDepth = 0;
    border.clear();
    triangles.SetSize(0);
    heightList.clear();
    breakLines.clear();
    extentMin = CXYZTin(0.0, 0.0, 0.0);
    extentMax = CXYZTin(0.0, 0.0, 0.0);
    selected = 0;
    tolerance = 1e-6;
    // The square of the tolerance above, the same relation that SetTolerance keeps.
    areaTolerance = 1e-12;
    fileHistorySlot = -1;
    textureHistorySlot = -1;
    viewSetting2 = -1;
    viewSetting = 1;
    stateCode = 2;
    viewSetting3 = 0;
    rebuildDisplay = 1;
    indexOnFile = 0;
    listTag = 0;
    search.Reset();
    // The index adds its vertices to the point array it is given, so it has to be tied to this
    // object's own array again after the reset.
    search.SetPoints(&points);
}

void CTin::CopyFrom(const CTin& other) {
    name = other.name;
    layer = other.layer;
    points.Copy(other.points);
    extentMin = other.extentMin;
    extentMax = other.extentMax;
    border = other.border;
    triangles.Copy(other.triangles);
    heightList = other.heightList;
    flipDepth = other.flipDepth;
    boundaryLines = other.boundaryLines;
    selected = other.selected;
    viewSetting = other.viewSetting;
    triangleNormals.Copy(other.triangleNormals);
    vertexNormals.Copy(other.vertexNormals);
    listTag = other.listTag;
}

CTin& CTin::operator=(const CTin& other) {
    // Without this test, assigning a TIN to itself would clear the very data it is about to copy.
    if (this == &other)
        return *this;
    // Clearing first means that a member that is not copied afterwards holds its default and not a
    // leftover of this object's former contents.
    Clear();
    CopyFrom(other);
    stateCode = other.stateCode;
    fileHistorySlot = other.fileHistorySlot;
    textureHistorySlot = other.textureHistorySlot;
    viewSetting2 = other.viewSetting2;
    viewSetting3 = other.viewSetting3;
    rebuildDisplay = other.rebuildDisplay;
    textureChanged = other.textureChanged;
    indexOnFile = other.indexOnFile;
    search = other.search;
    // The assigned index must work on this object's points; left on the source's array, a later
    // flush would add vertices to the other TIN.
    search.SetPoints(&points);
    return *this;
}

// The tolerance is a distance in plan, while the turn tests compare a cross product, which is an
// area; squaring gives a band of the right dimension. A tolerance of 0.001 gives an area band of
// 0.000001.
void CTin::SetTolerance(double t) {
    tolerance = t;
    areaTolerance = t * t;
}

// Returns 1 for a clockwise turn, -1 for a counter-clockwise one and 0 when the turn lies within
// areaTolerance of zero. Testing against both ends of the band makes nearly collinear points count
// as straight. The result is opposite in sign to the usual cross product, which callers have to
// allow for.
int CTin::Orientation(const CXYZ0& p, const CXYZ0& q, const CXYZ0& r) const {
    using tin_predicates::TurnAgainst;
    if (TurnAgainst(p.x, p.y, q.x, q.y, r.x, r.y, -areaTolerance) < 0)
        return 1;
    if (TurnAgainst(p.x, p.y, q.x, q.y, r.x, r.y, areaTolerance) > 0)
        return -1;
    return 0;
}

// ---- One triangle

bool CTin::GetTriangleCorners(int t, double& x0, double& y0, double& z0, double& x1, double& y1,
                              double& z1, double& x2, double& y2, double& z2) const {
    if (!IsValidTriangle(t))
        return false;
    const CXYZTin &a = Corner(t, 0), &b = Corner(t, 1), &c = Corner(t, 2);
    x0 = a.x, y0 = a.y, z0 = a.z;
    x1 = b.x, y1 = b.y, z1 = b.z;
    x2 = c.x, y2 = c.y, z2 = c.z;
    return true;
}

// The pointer leads into the point array itself, so it must not be kept across a change of that
// array. A bad triangle or a corner outside 0 to 2 gives null.
const CXYZTin* CTin::GetTriangleCorner(int t, int k) const {
    if (!IsValidTriangle(t) || k < 0 || k > 2)
        return nullptr;
    return &Corner(t, k);
}

bool CTin::GetNeighbours(int t, int& first, int& second, int& third) const {
    if (!IsValidTriangle(t))
        return false;
    const CTriInfo& tri = triangles[t];
    first = tri.neighbour[0];
    second = tri.neighbour[1];
    third = tri.neighbour[2];
    return true;
}

int CTin::GetTriangleOrientation(int t) const {
    // -2 stands for a bad index, since -1, 0 and 1 are all real orientations.
    if (!IsValidTriangle(t))
        return -2;
    return Orientation(Corner(t, 0), Corner(t, 1), Corner(t, 2));
}

namespace {

// Signed test of (x, y) against the edge from a to b: outside when the turn is negative, or
// zero with the point on the line beyond the edge's length. The sign is exact.
int EdgeCross(const CXYZ0& a, const CXYZ0& b, double x, double y, double& s2, double& e2) {
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double sx = x - a.x, sy = y - a.y;
    // Squared distances from a to the point and to b; comparing them tells whether the point lies
    // farther out than the edge is long, without a square root.
    s2 = sx * sx + sy * sy;
    e2 = ex * ex + ey * ey;
    return tin_predicates::TurnSign(a.x, a.y, b.x, b.y, x, y);
}

}  // namespace

// Tests the point against the three edges in corner order and expects a counter-clockwise
// triangle; in a clockwise one, inner points fall on the negative side and are refused. Points on
// an edge or a corner count as inside.
bool CTin::IsInsideTriangle(int t, double x, double y) const {
    if (!IsValidTriangle(t))
        return false;
    for (int b = 0; b < 3; ++b) {
        double s2, e2;
        const int c = EdgeCross(Corner(t, b), Corner(t, (b + 1) % 3), x, y, s2, e2);
        if (c < 0 || (c == 0 && s2 > e2))
            return false;
    }
    return true;
}

bool CTin::IsInsideTriangleEitherWay(int t, double x, double y) const {
    if (!IsValidTriangle(t))
        return false;
    // A clockwise triangle has its inner points on the negative side of each edge, so its signs
    // are turned round and one test serves both windings. Orientation 0 is handled as
    // counter-clockwise.
    const int sign = GetTriangleOrientation(t) == 1 ? -1 : 1;
    for (int b = 0; b < 3; ++b) {
        double s2, e2;
        const int c = sign * EdgeCross(Corner(t, b), Corner(t, (b + 1) % 3), x, y, s2, e2);
        if (c < 0)
            return false;
    }
    return true;
}

// Solves the plane through the three corners for z. It does not ask whether (x, y) lies inside the
// triangle, so the plane is extended beyond it. For corners (0,0,0), (1,0,1) and (0,1,0) the
// normal is (-1, 0, 1) and the height at (0.5, 0) is 0.5.
bool CTin::GetPlaneHeight(int t, double x, double y, double& z) const {
    if (!IsValidTriangle(t))
        return false;
    const CXYZTin &p0 = Corner(t, 0), &p1 = Corner(t, 1), &p2 = Corner(t, 2);
    const CXYZ0 a = p1 - p0, b = p2 - p0;
    const double m = a.x * b.y - a.y * b.x;
    // m is twice the signed plan area. At zero the triangle is a line in plan and has no single
    // height over a position, so z is left untouched.
    if (m == 0.0)
        return false;
    const double nx = a.y * b.z - a.z * b.y;
    const double ny = a.z * b.x - a.x * b.z;
    z = -(nx * x + ny * y - (nx * p1.x + ny * p1.y + m * p1.z)) / m;
    return true;
}

namespace {

// Half the length of p x q + q x r + r x p, the area of a triangle anywhere in space. Reversing
// the corners only reverses the vector, so the area is never negative and says nothing about
// winding.
double CyclicArea(const CXYZ0& p, const CXYZ0& q, const CXYZ0& r) {
    auto cross = [](const CXYZ0& a, const CXYZ0& b) {
        return CXYZ0(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    CXYZ0 s = cross(p, q);
    s += cross(q, r);
    s += cross(r, p);
    return 0.5 * s.Length();
}

}  // namespace

double CTin::GetTriangleArea(int t) const {
    if (!IsValidTriangle(t))
        return 0.0;
    return CyclicArea(Corner(t, 0), Corner(t, 1), Corner(t, 2));
}

double CTin::GetTrianglePlanArea(int t) const {
    if (!IsValidTriangle(t))
        return 0.0;
    const CXYZTin &a = Corner(t, 0), &b = Corner(t, 1), &c = Corner(t, 2);
    return CyclicArea({a.x, a.y, 0.0}, {b.x, b.y, 0.0}, {c.x, c.y, 0.0});
}

// Edge k runs from corner (k + 2) % 3 to corner k, so it is the edge shared with neighbour k. The
// length is taken in space, not in plan.
bool CTin::GetEdgeLength(int t, int k, double& length) const {
    if (!IsValidTriangle(t) || k < 0 || k > 2)
        return false;
    length = Corner(t, (k + 2) % 3).Distance(Corner(t, k));
    return true;
}

// The angle at corner k in radians, between the edges to the two other corners. With in3D false
// both edges are flattened first, which gives the angle seen in plan. A corner that coincides with
// another has no angle and gives false.
bool CTin::GetCornerAngle(int t, int k, double& angle, bool in3D) const {
    if (!IsValidTriangle(t) || k < 0 || k > 2)
        return false;
    CXYZ0 e = Corner(t, (k + 1) % 3) - Corner(t, k);
    CXYZ0 f = Corner(t, (k + 2) % 3) - Corner(t, k);
    if (!in3D)
        e.z = f.z = 0.0;
    const double lengths = e.Length() * f.Length();
    if (lengths == 0.0)
        return false;
    angle = std::acos(e.Dot(f) / lengths);
    return true;
}

bool CTin::GetTriangleExtent(int t, double& xmin, double& xmax, double& ymin, double& ymax,
                             double& zmin, double& zmax) const {
    if (!IsValidTriangle(t))
        return false;
    const CXYZTin &a = Corner(t, 0), &b = Corner(t, 1), &c = Corner(t, 2);
    xmin = std::min({a.x, b.x, c.x});
    xmax = std::max({a.x, b.x, c.x});
    ymin = std::min({a.y, b.y, c.y});
    ymax = std::max({a.y, b.y, c.y});
    zmin = std::min({a.z, b.z, c.z});
    zmax = std::max({a.z, b.z, c.z});
    return true;
}

bool CTin::GetTriangleNormal(int t, CXYZ0F& n) const {
    if (!IsValidTriangle(t))
        return false;
    // The corners are subtracted in double and only the finished unit vector is narrowed to float,
    // so large coordinates do not cost the normal its digits. Counter-clockwise corners give a
    // normal pointing up.
    const CXYZ0 a = Corner(t, 1) - Corner(t, 0), b = Corner(t, 2) - Corner(t, 0);
    CXYZ0 c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    c /= c.Length();
    n.Set(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
    return true;
}

// Reverses the winding and keeps the neighbours on their edges. Swapping corners 1 and 2 exchanges
// the edges 2-0 and 0-1, which belong to neighbours 0 and 1; the edge between corners 1 and 2
// stays the same, so neighbour 2 stays too.
bool CTin::FlipTriangle(int t) {
    if (!IsValidTriangle(t))
        return false;
    CTriInfo& tri = triangles[t];
    std::swap(tri.corner[1], tri.corner[2]);
    std::swap(tri.neighbour[0], tri.neighbour[1]);
    return true;
}

// ---- Whole TIN

int CTin::LocateTriangle(int start, double x, double y, int& kind, int& corner) const {
    kind = kNotFound;
    corner = 0;
    const int count = TriCount();
    if (start < 0 || start >= count)
        return -1;
    int t = start;
    // The triangle count bounds the walk, so one that goes round in circles ends with -1 and kind
    // still kNotFound.
    for (int step = 0; step < count; ++step) {
        const CTriInfo& tri = Tri(t);
        int next = -2;
        for (int j = 0; j < 3; ++j) {
            const CXYZTin& a = Pt(tri.corner[j]);
            const CXYZTin& b = Pt(tri.corner[(j + 1) % 3]);
            // The point's turn from the edge, against the band of the area tolerance.
            if (tin_predicates::TurnAgainst(a.x, a.y, x, y, b.x, b.y, areaTolerance) > 0) {
                // The point lies beyond the edge from corner j to j + 1, so the walk goes on in
                // the neighbour across it. With no neighbour there, the result is kOutside and
                // corner names the start of the border edge that was crossed.
                next = tri.neighbour[(j + 1) % 3];
                if (next < 0) {
                    kind = kOutside;
                    corner = j;
                    return -1;
                }
                break;
            }
            // Together with the test above this means that the turn lies within the area band, so
            // the point is on the edge's line. Both ends are tried before the edge, because a
            // vertex also lies on the line and would otherwise be reported as kOnEdge.
            if (tin_predicates::TurnAgainst(a.x, a.y, x, y, b.x, b.y, -areaTolerance) >= 0) {
                if (std::fabs(x - a.x) <= tolerance && std::fabs(y - a.y) <= tolerance) {
                    kind = kOnVertex;
                    corner = j;
                    return t;
                }
                if (std::fabs(x - b.x) <= tolerance && std::fabs(y - b.y) <= tolerance) {
                    kind = kOnVertex;
                    corner = (j + 1) % 3;
                    return t;
                }
                const double dx = x - a.x, dy = y - a.y;
                const double ex = b.x - a.x, ey = b.y - a.y;
                // The point must lie in the edge's direction from a on both axes and no farther
                // away than b. One on the line but past an end falls through to the remaining
                // edges.
                if (dx * ex >= 0.0 && dy * ey >= 0.0 && dx * dx + dy * dy <= ex * ex + ey * ey) {
                    kind = kOnEdge;
                    corner = j;
                    return t;
                }
            }
        }
        if (next >= 0) {
            t = next;
            continue;
        }
        // Inside. A point within the tolerance of a corner is that vertex even when it
        // lies off the corner's edge lines.
        for (int j = 0; j < 3; ++j) {
            const CXYZTin& a = Pt(tri.corner[j]);
            if (std::fabs(x - a.x) <= tolerance && std::fabs(y - a.y) <= tolerance) {
                kind = kOnVertex;
                corner = j;
                return t;
            }
        }
        kind = kInside;
        return t;
    }
    return -1;
}

// start is only where the walk begins; a triangle close to the position makes it shorter. When
// none is found, t is -1 and z keeps its value.
bool CTin::GetHeightAt(int start, double x, double y, double& z, int& t) const {
    int kind, corner;
    t = LocateTriangle(start, x, y, kind, corner);
    if (t < 0) {
        t = -1;
        return false;
    }
    return GetPlaneHeight(t, x, y, z);
}

// Tries the triangles one by one, so it needs neither a start triangle nor neighbour links, at a
// cost that grows with the size of the TIN.
bool CTin::IsInsideAnyTriangle(double x, double y) const {
    for (int t = 0; t < triangles.GetSize(); ++t)
        if (IsInsideTriangle(t, x, y))
            return true;
    return false;
}

bool CTin::IsInsideAnyTriangleEitherWay(double x, double y) const {
    for (int t = 0; t < triangles.GetSize(); ++t)
        if (IsInsideTriangleEitherWay(t, x, y))
            return true;
    return false;
}

// Takes the box over triangle corners, so points that no triangle uses do not widen it, unlike in
// ComputePointExtent. Both store their result in the same two members, and the last call wins.
// Without triangles the box is set to zero and false returned.
bool CTin::ComputeExtent() {
    const int count = triangles.GetSize();
    if (count == 0) {
        extentMin = CXYZTin(0.0, 0.0, 0.0);
        extentMax = CXYZTin(0.0, 0.0, 0.0);
        return false;
    }
    CXYZ0 lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (int t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            const CXYZTin& p = Corner(t, k);
            lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    extentMin = CXYZTin(lo.x, lo.y, lo.z);
    extentMax = CXYZTin(hi.x, hi.y, hi.z);
    return true;
}

bool CTin::ComputePointExtent() {
    const int count = points.GetSize();
    if (count == 0) {
        extentMin = CXYZTin(0.0, 0.0, 0.0);
        extentMax = CXYZTin(0.0, 0.0, 0.0);
        return false;
    }
    CXYZ0 lo = points.At(0), hi = points.At(0);
    for (int i = 1; i < count; ++i) {
        const CXYZTin& p = points.At(i);
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    extentMin = CXYZTin(lo.x, lo.y, lo.z);
    extentMax = CXYZTin(hi.x, hi.y, hi.z);
    return true;
}

bool CTin::GetExtent(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                     double& zmax) {
    const bool ok = ComputeExtent();
    xmin = extentMin.x, ymin = extentMin.y, zmin = extentMin.z;
    xmax = extentMax.x, ymax = extentMax.y, zmax = extentMax.z;
    return ok;
}

// Counts only triangles whose shown flag is set and leaves the stored extent alone. If none is
// shown, all six values are 0.
bool CTin::ComputeCornerExtent(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                               double& zmax) const {
    bool any = false;
    CXYZ0 lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (int t = 0; t < triangles.GetSize(); ++t) {
        if (!triangles[t].shown)
            continue;
        any = true;
        for (int k = 0; k < 3; ++k) {
            const CXYZTin& p = Corner(t, k);
            lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    if (!any)
        lo = hi = CXYZ0();
    xmin = lo.x, ymin = lo.y, zmin = lo.z;
    xmax = hi.x, ymax = hi.y, zmax = hi.z;
    return any;
}

double CTin::GetSurfaceArea() const {
    double sum = 0.0;
    for (int t = 0; t < triangles.GetSize(); ++t)
        sum += GetTriangleArea(t);
    return sum;
}

double CTin::GetPlanArea() const {
    double sum = 0.0;
    for (int t = 0; t < triangles.GetSize(); ++t)
        sum += GetTrianglePlanArea(t);
    return sum;
}

bool CTin::IsVertexUsed(int v) const {
    for (int t = 0; t < triangles.GetSize(); ++t) {
        const CTriInfo& tri = triangles[t];
        if (tri.corner[0] == v || tri.corner[1] == v || tri.corner[2] == v)
            return true;
    }
    return false;
}

// Marks each point that a triangle uses and then adds up the marks, so a shared point counts once:
// two triangles with a common edge have six corners but give 4. The marks stay set afterwards.
int CTin::CountUsedPoints() {
    const int n = points.GetSize();
    for (int i = 0; i < n; ++i)
        points[i].mark = 0;
    for (int t = 0; t < triangles.GetSize(); ++t) {
        for (int c : triangles[t].corner)
            if (c >= 0 && c < n)
                points[c].mark = 1;
    }
    int used = 0;
    for (int i = 0; i < n; ++i)
        used += points[i].mark;
    return used;
}

// Averages the unit normals, so a small triangle weighs as much as a large one. An empty TIN gives
// false with n pointing straight up.
bool CTin::GetMeanNormal(CXYZ0F& n) const {
    n.Set(0.0f, 0.0f, 1.0f);
    const int count = triangles.GetSize();
    if (count == 0)
        return false;
    for (int t = 0; t < count; ++t) {
        CXYZ0F u;
        GetTriangleNormal(t, u);
        n += u;
    }
    n /= static_cast<float>(count);
    n /= n.Length();
    return true;
}

int CTin::GetTriangleAngles(const CXYZ0F& n, CRot& rot) const {
    // The negated plan direction of n, and below it the negated angle between n and the z axis.
    // For n = (1, 0, 1) the azimuth is 0 and the tilt is -pi/4.
    const double azimuth = static_cast<float>(-std::atan2(double(n.y), double(n.x)));
    const double tilt = static_cast<float>(
        -std::atan2(std::sqrt(double(n.x) * n.x + double(n.y) * n.y), double(n.z)));
    rot.SetIdentity();
    const CWPK angles(0.0, tilt, azimuth);
    // The Z factor goes in first and the Y factor is multiplied in front of it; rotations do not
    // commute, so exchanging the two calls gives another result.
    rot.PreMultiplyByAngles(kRotZ, angles);
    return rot.PreMultiplyByAngles(kRotY, angles);
}

bool CTin::ComputeNormals() {
    const int nt = triangles.GetSize(), np = points.GetSize();
    // The arrays are emptied before they are sized because the loop below adds to the vertex
    // normals, and sums of an earlier call must not remain in them.
    if (!triangleNormals.SetSize(0) || !vertexNormals.SetSize(0) || !triangleNormals.SetSize(nt) ||
        !vertexNormals.SetSize(np))
        return false;
    std::vector<int> uses(static_cast<size_t>(np), 0);
    for (int t = 0; t < nt; ++t) {
        CXYZ0F n;
        GetTriangleNormal(t, n);
        triangleNormals[t] = n;
        for (int c : triangles[t].corner) {
            if (c < 0 || c >= np)
                continue;
            vertexNormals[c] += n;
            ++uses[static_cast<size_t>(c)];
        }
    }
    // The sum becomes a plain mean that is not brought back to unit length: (1,0,0) and (0,0,1)
    // give (0.5,0,0.5), of length about 0.71. Unused points are passed over, which also avoids a
    // division by zero.
    for (int v = 0; v < np; ++v)
        if (uses[static_cast<size_t>(v)] > 1)
            vertexNormals[v] /= static_cast<float>(uses[static_cast<size_t>(v)]);
    return true;
}

// Orders the triangle indices by the sum of their corner heights, three times the mean height,
// lowest first. The list is a snapshot and has to be built again once triangles or heights change.
void CTin::SortTrianglesByHeight() {
    const int count = triangles.GetSize();
    if (count == 0)
        return;
    std::vector<double> values(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        double v = Corner(t, 1).z + Corner(t, 0).z;
        values[static_cast<size_t>(t)] = v + Corner(t, 2).z;
    }
    SortIndexByValue(values, heightList, true);
}

// Reads the ascending list from its end, so where triangles overlap in plan the one with the
// greatest mean height is returned.
int CTin::FindTriangleInList(double x, double y) const {
    for (auto it = heightList.rbegin(); it != heightList.rend(); ++it)
        if (IsInsideTriangle(*it, x, y))
            return *it;
    return -1;
}

int CTin::FindTriangleInListEitherWay(double x, double y) const {
    for (auto it = heightList.rbegin(); it != heightList.rend(); ++it)
        if (IsInsideTriangleEitherWay(*it, x, y))
            return *it;
    return -1;
}

// t can be a valid triangle even when the result is false, namely when that triangle is a line in
// plan and has no height to give.
bool CTin::GetHeightFromList(double x, double y, double& z, int& t) const {
    t = FindTriangleInList(x, y);
    return t >= 0 && GetPlaneHeight(t, x, y, z);
}

bool CTin::GetHeightFromListAlt(double x, double y, double& z, int& t) const {
    t = FindTriangleInListEitherWay(x, y);
    return t >= 0 && GetPlaneHeight(t, x, y, z);
}

// kind 0 sorts by the lowest corner, 1 by the highest and 2 by the sum of the three. Corner
// heights 1, 2 and 6 give the keys 1, 6 and 9. The caller's list is filled and heightList is not
// touched.
bool CTin::SortTrianglesByZ(int kind, std::vector<int>& list, bool ascending) const {
    if (kind < 0 || kind > 2)
        return false;
    const int count = triangles.GetSize();
    std::vector<double> values(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        const double a = Corner(t, 0).z, b = Corner(t, 1).z, c = Corner(t, 2).z;
        values[static_cast<size_t>(t)] = kind == 0   ? std::min({a, b, c})
                                         : kind == 1 ? std::max({a, b, c})
                                                     : a + b + c;
    }
    SortIndexByValue(values, list, ascending);
    return true;
}

// Stores two point indices per border edge, in the direction of the triangle's own winding. The
// pairs follow triangle order and are not joined into rings, so readers must step by two.
void CTin::CollectBorder() {
    border.clear();
    for (int t = 0; t < triangles.GetSize(); ++t) {
        const CTriInfo& tri = triangles[t];
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbour[k] == -1) {
                border.push_back(tri.corner[(k + 2) % 3]);
                border.push_back(tri.corner[k]);
            }
        }
    }
}

// Nearest in plan: the height plays no part in the distance and is only interpolated for the
// result. The outputs stay untouched if no usable border edge exists.
bool CTin::NearestBorderPoint(double x, double y, double& px, double& py, double& pz,
                              double& distance) const {
    double best = DBL_MAX;
    bool improved = false;
    CXYZ0 bestPoint;
    auto offer = [&](const CXYZ0& c) {
        const double d2 = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
        // The strict comparison keeps the first candidate when several are equally near.
        if (d2 < best) {
            best = d2;
            bestPoint = c;
            improved = true;
        }
    };
    const int np = points.GetSize();
    for (size_t i = 0; i + 1 < border.size(); i += 2) {
        const int ia = border[i], ib = border[i + 1];
        if (ia < 0 || ia >= np || ib < 0 || ib >= np)
            continue;
        const CXYZ0 a = points[ia], b = points[ib];
        offer(a);
        offer(b);
        // The foot of the perpendicular in plan, its height on the edge: a foot taken in
        // 3D slides along a sloped edge and misses the nearest point in plan.
        const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        if (len2 > 0.0) {
            // The position of the foot along the edge, 0 at a and 1 at b. For an edge from (0,0,0)
            // to (4,0,8) and the position (1,3), s is 4/16 = 0.25, the foot is (1,0,2) and the
            // distance 3. Outside 0 to 1 an end point is nearer, and both were offered already.
            const double s = ((x - a.x) * ex + (y - a.y) * ey) / len2;
            if (s >= 0.0 && s <= 1.0)
                offer(CXYZ0(a.x + s * ex, a.y + s * ey, a.z + s * (b.z - a.z)));
        }
    }
    if (!improved)
        return false;
    px = bestPoint.x, py = bestPoint.y, pz = bestPoint.z;
    distance = std::sqrt(best);
    return true;
}

void CTin::MakeTextureCoords() {
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return;
    // A TIN flat in one direction would divide by zero; its coordinate is then 0.
    const double sx = xmax - xmin, sy = ymax - ymin;
    for (int i = 0; i < points.GetSize(); ++i) {
        CXYZTin& p = points[i];
        const double u = sx > 0.0 ? (p.x - xmin) / sx : 0.0;
        const double v = sy > 0.0 ? (p.y - ymin) / sy : 0.0;
        // The extent comes from triangle corners, so a point that no triangle uses can lie outside
        // it; clamping keeps its coordinate between 0 and 1.
        p.u = static_cast<float>(std::clamp(u, 0.0, 1.0));
        p.v = static_cast<float>(std::clamp(v, 0.0, 1.0));
    }
}

namespace {

bool NeighbourMarked(const TinArray<CTriInfo>& triangles, const CTriInfo& tri) {
    for (int n : tri.neighbour)
        if (n >= 0 && n < triangles.GetSize() && triangles[n].mark > 0)
            return true;
    return false;
}

// The marking rule shared by the sharp and long triangle selections, with and without
// the clip (see MarkSharpTriangles).
template <class Hit, class BorderHit>
int MarkTriangles(TinArray<CTriInfo>& triangles, bool onlyLoneBorder, int kind,
                  const std::function<bool(int)>& pass, Hit hit, BorderHit borderHit) {
    const int count = triangles.GetSize();
    // Old marks are cleared before kind is checked, so a call with an unknown kind still removes
    // the previous selection.
    for (int t = 0; t < count; ++t)
        triangles[t].mark = 0;
    if (kind < 0 || kind > 2)
        return 0;
    int marked = 0;
    for (int t = 0; t < count; ++t) {
        CTriInfo& tri = triangles[t];
        const int borders = tri.BorderEdgeCount();
        // kind 0 takes triangles without a border edge, kind 1 those with one or more, and kind 2
        // takes both.
        if (kind == 0 && borders != 0)
            continue;
        // With onlyLoneBorder a triangle needs exactly one border edge and no neighbour marked
        // earlier in this pass. Two triangles side by side are thus not both marked, and the lower
        // index takes precedence.
        if (kind == 1 &&
            (borders == 0 || (onlyLoneBorder && (borders > 1 || NeighbourMarked(triangles, tri)))))
            continue;
        // An empty function places no restriction on the triangles.
        if (pass && !pass(t))
            continue;
        bool mark = false;
        if (kind == 1) {
            // Border triangles are judged by their border edges alone; a hit on an inner edge does
            // not mark them.
            for (int k = 0; k < 3 && !mark; ++k)
                mark = tri.neighbour[k] == -1 && borderHit(t, k);
        } else {
            mark = hit(t);
        }
        if (mark) {
            tri.mark = 1;
            ++marked;
        }
    }
    return marked;
}

}  // namespace

// Looks at the angles at the two ends of edge k and accepts if either is at most the given angle,
// in radians. The corner opposite the edge is not considered, so a border triangle that is sharp
// only there is not marked for kind 1.
bool CTin::IsSharpBorderEdge(int t, int k, double angle, bool in3D) const {
    double a0, a1;
    return GetCornerAngle(t, (k + 2) % 3, a0, in3D) && GetCornerAngle(t, k, a1, in3D) &&
           (a0 <= angle || a1 <= angle);
}

int CTin::MarkSharpTriangles(double angle, bool onlyLoneBorder, int kind, bool in3D,
                             const std::function<bool(int)>& pass) {
    auto sharpCorner = [&](int t, int k) {
        double a;
        return GetCornerAngle(t, k, a, in3D) && a <= angle;
    };
    auto anySharp = [&](int t) {
        return sharpCorner(t, 0) || sharpCorner(t, 1) || sharpCorner(t, 2);
    };
    auto sharpBorder = [&](int t, int k) { return IsSharpBorderEdge(t, k, angle, in3D); };
    return MarkTriangles(triangles, onlyLoneBorder, kind, pass, anySharp, sharpBorder);
}

// Lengths are measured in space and must exceed the limit; an edge of exactly that length does not
// count. For kind 1 the same test is applied to the border edges only.
int CTin::MarkLongTriangles(double length, bool onlyLoneBorder, int kind,
                            const std::function<bool(int)>& pass) {
    auto longEdge = [&](int t, int k) {
        double l;
        return GetEdgeLength(t, k, l) && l > length;
    };
    auto anyLong = [&](int t) { return longEdge(t, 0) || longEdge(t, 1) || longEdge(t, 2); };
    return MarkTriangles(triangles, onlyLoneBorder, kind, pass, anyLong, longEdge);
}
