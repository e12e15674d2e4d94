/*
 * Describes the space between a TIN and a reference plane as prism records, and sums the volume
 * between a TIN and a plane, or between two TINs, over a grid of square cells. BuildPlanePrisms
 * classifies each triangle against the plane and stores one prism for it, or up to three where the
 * plane cuts it; ComputeGridVolume samples both surfaces at the cell centres instead. Both leave
 * their records in a CVolumeState, and a finished run has those of kind 1 first, counted by
 * belowCount, and the others after them, last made first. Both sort the triangles of the TINs they
 * work on before they use triangle indices.
 */
#include "surface/volume.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/tin/tin.h"
#include "model/data/model_data.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"

namespace volume_text {
namespace {
constexpr platform::StringEntry kTexts[] = {
    {kInvalidValue, "Invalid value is set up."},
    {kInvalidTin, "Invalid TIN is Selected."},
    {kIntervalTooSmall, "\"Grid Interval\" is too Small.\nPlease set it again. "},
    {kIntervalTooLarge, "\"Grid Interval\" is too large.\nPlease set it again. "},
};
}  // namespace

std::string Load(unsigned id) {
    return platform::LoadString(id, kTexts);
}
}  // namespace volume_text

namespace {

// A double truncated toward zero into 32 bits, keeping the low bits of values beyond the
// range (NaN gives 0).
int TruncateTo32(double v) {
    const double t = std::trunc(v);
    if (!std::isfinite(t))
        return 0;
    // fmod keeps the sign of its argument, so a negative remainder is moved up by 2^32: -1.0
    // becomes 4294967295, which the casts turn back into -1. A value beyond the range wraps:
    // 4294967297.0 gives 1.
    double m = std::fmod(t, 4294967296.0);
    if (m < 0.0)
        m += 4294967296.0;
    return static_cast<int>(static_cast<uint32_t>(m));
}

}  // namespace

// Euclid's algorithm on signed values. The result can be negative, as in (4, -2), which gives -2;
// with one argument 0 it is the other argument, and with both 0 it is 0.
int IntegerGcd(int a, int b) {
    while (b != 0) {
        // INT_MIN % -1 overflows; the remainder is 0 all the same.
        const int r = b == -1 ? 0 : a % b;
        a = b;
        b = r;
    }
    return a;
}

// Finds the largest step that all values share when counted in units of 1e-6. For 0.5, 1.5 and 0
// the counts are 500000, 1500000 and 0, their divisor is 500000 and the result is 0.5. It is 0
// when every count is 0, so callers must test it before dividing, and it can be negative because
// IntegerGcd keeps signs.
double CommonMicroDivisor(const double* values, int n) {
    const double scale = std::pow(10.0, 6.0);
    if (n <= 0)
        return 0.0;
    int g = TruncateTo32(values[0] * scale);
    // Once the divisor is 1 no further value can lower it, so the loop stops early.
    for (int i = 1; i < n && g != 1; ++i)
        g = IntegerGcd(TruncateTo32(values[i] * scale), g);
    return g / scale;
}

// ---------------------------------------------------------------- CReferencePlane

CReferencePlane::CReferencePlane() {
    // These points span the horizontal plane z = 0: Compute gets the edges (1, 0, 0) and (0, 1, 0)
    // and so a = 0, b = 0, c = 1, d = 0.
    points[0] = CXYZ0(0.0, 0.0, 0.0);
    points[1] = CXYZ0(1.0, 0.0, 0.0);
    points[2] = CXYZ0(0.0, 1.0, 0.0);
    Compute();
}

int CReferencePlane::SetPoints(const CXYZ0 p[3]) {
    for (int k = 0; k < 3; ++k)
        points[k] = CXYZ0(p[k].x, p[k].y, p[k].z);
    // The coefficients are derived from the points and are not refreshed on their own, so every
    // change of the points has to be followed by Compute.
    Compute();
    return 0;
}

// Divides the edge by its common divisor: (10, 20, 0) has the divisor 10 and becomes (1, 2, 0). A
// negative divisor turns the edge round; that only flips the sign of the normal, which Compute
// settles afterwards.
void CReferencePlane::GetReducedEdge(CXYZ0& out, const CXYZ0& from, const CXYZ0& to) const {
    const double v[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    const double divisor = CommonMicroDivisor(v, 3);
    // Ends that agree on the 1e-6 grid have no direction left.
    if (divisor == 0.0) {
        out = CXYZ0(0.0, 0.0, 0.0);
        return;
    }
    out = CXYZ0(v[0] / divisor, v[1] / divisor, v[2] / divisor);
}

// Takes the cross product of the two reduced edges as the normal (a, b, c) and picks d so that a*x
// + b*y + c*z = d holds at points[0]. Coincident points leave a zero edge and so all coefficients
// 0; the return value is 0 in that case too.
int CReferencePlane::Compute() {
    CXYZ0 u, v;
    GetReducedEdge(u, points[0], points[1]);
    GetReducedEdge(v, points[0], points[2]);
    const double c0 = u.x * v.y - u.y * v.x;
    // The second branch is the same normal negated, so c ends up positive whichever way round the
    // points were given. A vertical plane has c = 0 and keeps the sign its edges produced.
    if (c0 >= 0.0) {
        a = u.y * v.z - u.z * v.y;
        b = u.z * v.x - u.x * v.z;
        c = c0;
    } else {
        a = u.z * v.y - u.y * v.z;
        b = u.x * v.z - u.z * v.x;
        c = u.y * v.x - u.x * v.y;
    }
    d = a * points[0].x + b * points[0].y + c * points[0].z;
    return 0;
}

double CReferencePlane::GetZ(double x, double y) const {
    return PlaneHeight(Coefficients(), x, y);
}

int CReferencePlane::GetSide(const double* x, const double* y, const double* z) const {
    return PlaneSide(Coefficients(), *x, *y, *z);
}

CXYZ0& CReferencePlane::Intersect(CXYZ0& out, const CXYZ0& p1, const CXYZ0& p2) const {
    out = PlaneIntersect(Coefficients(), p1, p2);
    return out;
}

// ---------------------------------------------------------------- prisms

namespace surface {

void ResetVolumeParameters(CVolumeState& state) {
    state.records.clear();
    state.belowCount = 0;
}

// Replaces all records with default ones rather than extending the list; a negative count is taken
// as 0. belowCount is left as it is.
void SetVolumeParameterCount(CVolumeState& state, int n) {
    state.records.assign(static_cast<size_t>(std::max(0, n)), CVolumePara{});
}

// Returns 1 when no corner is below the plane and at least one is above, -1 when none is above,
// and 0 when the plane has corners on both sides. Sides 0, 0, 1 give 1, while a triangle lying
// wholly in the plane gives -1. The corners and heights[0..2] are filled in every case, and the
// prism functions rely on them.
int ClassifyTriangle(const CReferencePlane& plane, const CTin& tin, int t, CXYZ0 corners[3],
                     double heights[3]) {
    bool above = false, below = false;
    for (int k = 0; k < 3; ++k) {
        const CXYZTin* p = tin.GetTriangleCorner(t, k);
        corners[k] = p ? CXYZ0(p->x, p->y, p->z) : CXYZ0();
        heights[k] = corners[k].z;
        const int s = plane.GetSide(&corners[k].x, &corners[k].y, &corners[k].z);
        above = above || s > 0;
        below = below || s < 0;
    }
    if (!below && above)
        return 1;
    if (!above)
        return -1;
    return 0;
}

namespace {

// Expects heights[0..2] from ClassifyTriangle and fills heights[3..5] with the plane's height
// under each corner, so the caller's array must hold six values. Kind 0 stands for above the
// plane, kind 1 for below.
CVolumePara MakeTrianglePrism(const CReferencePlane& plane, const CXYZ0 corners[3],
                              double heights[6], int kind) {
    CVolumePara r;
    r.kind = kind;
    for (int k = 0; k < 3; ++k) {
        heights[3 + k] = plane.GetZ(corners[k].x, corners[k].y);
        r.x[k] = corners[k].x;
        r.y[k] = corners[k].y;
        r.z[k] = heights[k];
        r.zRef[k] = heights[3 + k];
    }
    return r;
}

// Takes the top heights from the points themselves. At a point where an edge crosses the plane, z
// and zRef meet, so the prism tapers to nothing there.
CVolumePara MakePrism(const CReferencePlane& plane, const CXYZ0& p0, const CXYZ0& p1,
                      const CXYZ0& p2, int kind) {
    CVolumePara r;
    r.kind = kind;
    const CXYZ0* p[3] = {&p0, &p1, &p2};
    for (int k = 0; k < 3; ++k) {
        r.x[k] = p[k]->x;
        r.y[k] = p[k]->y;
        r.z[k] = p[k]->z;
        r.zRef[k] = plane.GetZ(p[k]->x, p[k]->y);
    }
    return r;
}

}  // namespace

// Appends in call order and leaves belowCount alone; a list built this way gets its drawing order
// from RelayVolumeRecords.
void AddTrianglePrism(CVolumeState& state, const CReferencePlane& plane, const CXYZ0 corners[3],
                      double heights[6], int kind) {
    state.records.push_back(MakeTrianglePrism(plane, corners, heights, kind));
}

void AddPrism(CVolumeState& state, const CReferencePlane& plane, CXYZ0 p0, CXYZ0 p1, CXYZ0 p2,
              int kind) {
    state.records.push_back(MakePrism(plane, p0, p1, p2, kind));
}

// Names the triangle edge the plane does not cut: 0 for T0T1, 1 for T0T2, 2 for T1T2. cut[] uses
// the same numbering, and SplitTriangle depends on it. The first test that disqualifies an edge's
// intersection decides, so the order of the tests matters where several would apply.
int FindUncutEdge(CXYZ0 cut[3], const CReferencePlane& plane, const CXYZ0 corners[3],
                  const CTin& tin, int t, CXYZ0 lower, CXYZ0 upper) {
    for (int k = 0; k < 3; ++k)
        cut[k] = CXYZ0(0.0, 0.0, 0.0);
    // The plane is intersected with all three edges, including the one it misses; the tests below
    // then look for the point that is not a real crossing. An x of DBL_MAX, or a position outside
    // the TIN's bounds in x or y, settles it at once.
    plane.Intersect(cut[0], corners[0], corners[1]);
    plane.Intersect(cut[1], corners[0], corners[2]);
    plane.Intersect(cut[2], corners[1], corners[2]);
    for (int k = 0; k < 3; ++k)
        if (cut[k].x == DBL_MAX || cut[k].x < lower.x || cut[k].x > upper.x || cut[k].y < lower.y ||
            cut[k].y > upper.y)
            return k;
    int codes[3] = {0, 0, 0};
    bool secondMarked = false;
    for (int k = 0; k < 3; ++k) {
        int code = 0, corner = 0;
        int found = tin.LocateTriangle(t, cut[k].x, cut[k].y, code, corner);
        if (found < 0)
            found = tin.FindTriangleInList(cut[k].x, cut[k].y);
        if (found < 0)
            return k;
        codes[k] = code;
        // A point in a triangle's interior cannot lie on an edge, so its edge is the uncut one.
        // Edge 1 is only noted here, which lets edge 2 win when its point fails as well.
        if (code == CTin::kInside) {
            if (k == 1)
                secondMarked = true;
            else
                return k;
        }
    }
    if (secondMarked)
        return 1;
    // When the plane passes through a corner, the two edges meeting there both report it, and one
    // of them has to count as uncut. With the plane through T0, edges 0 and 1 are on a vertex, so
    // 1 is returned and T1 is split from T2 along the line from T0 to the cut on T1T2. Through T1
    // or T2, edge 2 is on a vertex and is chosen.
    if (codes[2] == CTin::kOnVertex)
        return 2;
    if (codes[1] == CTin::kOnVertex)
        return 1;
    return 0;
}

void SetReferenceCorners(CVolumeState& state, const CReferencePlane& plane, const CXYZ0& lower,
                         const CXYZ0& upper) {
    // The corners run counterclockwise from largest x and smallest y. Their z comes from the
    // plane, so the z of lower and upper plays no part.
    const double xy[4][2] = {
        {upper.x, lower.y}, {upper.x, upper.y}, {lower.x, upper.y}, {lower.x, lower.y}};
    for (int k = 0; k < 4; ++k)
        state.referenceCorners[k] = CXYZ0(xy[k][0], xy[k][1], plane.GetZ(xy[k][0], xy[k][1]));
}

// Puts the kind 1 records first in their order and the rest behind them reversed. Records 1 to 4
// of kinds 1, 0, 1, 0 end up as 1, 3, 4, 2 with belowCount 2. BuildPlanePrisms reaches the same
// layout in place.
void RelayVolumeRecords(CVolumeState& state) {
    std::vector<CVolumePara> laid;
    laid.reserve(state.records.size());
    for (const CVolumePara& r : state.records)
        if (r.kind == 1)
            laid.push_back(r);
    state.belowCount = static_cast<int>(laid.size());
    for (auto it = state.records.rbegin(); it != state.records.rend(); ++it)
        if (it->kind != 1)
            laid.push_back(*it);
    state.records = std::move(laid);
}

namespace {

// The three records of a triangle the plane cuts, by the edge it does not cut.
template <typename Sink>
void SplitTriangle(Sink& sink, const CReferencePlane& plane, const CXYZ0 T[3], const CXYZ0 X[3],
                   int k) {
    // X[0] on T0T1, X[1] on T0T2, X[2] on T1T2.
    const CXYZ0* pieces[3][3];
    // The corner opposite the uncut edge, alone on its side of the plane. pieces[0] is the
    // triangle at that corner; pieces[1] and pieces[2] divide the remaining quadrilateral along a
    // diagonal.
    int lone;
    switch (k) {
        case 0:
            lone = 2;
            pieces[0][0] = &T[2], pieces[0][1] = &X[2], pieces[0][2] = &X[1];
            pieces[1][0] = &T[0], pieces[1][1] = &T[1], pieces[1][2] = &X[1];
            pieces[2][0] = &X[2], pieces[2][1] = &T[1], pieces[2][2] = &X[1];
            break;
        case 1:
            lone = 1;
            pieces[0][0] = &T[1], pieces[0][1] = &X[0], pieces[0][2] = &X[2];
            pieces[1][0] = &T[0], pieces[1][1] = &T[2], pieces[1][2] = &X[0];
            pieces[2][0] = &X[0], pieces[2][1] = &T[2], pieces[2][2] = &X[2];
            break;
        default:
            lone = 0;
            pieces[0][0] = &T[0], pieces[0][1] = &X[0], pieces[0][2] = &X[1];
            pieces[1][0] = &T[1], pieces[1][1] = &T[2], pieces[1][2] = &X[1];
            pieces[2][0] = &X[0], pieces[2][1] = &T[1], pieces[2][2] = &X[1];
            break;
    }
    const double planeZ = plane.GetZ(T[lone].x, T[lone].y);
    // With the lone corner exactly on the plane its side cannot be told, and the triangle yields
    // no record. The count made beforehand is therefore an upper bound.
    if (planeZ == T[lone].z)
        return;
    // A lone corner above the plane gives its piece kind 0 and the other two kind 1; below the
    // plane it is the reverse.
    const int loneKind = planeZ < T[lone].z ? 0 : 1;
    for (int r = 0; r < 3; ++r)
        sink(MakePrism(plane, *pieces[r][0], *pieces[r][1], *pieces[r][2],
                       r == 0 ? loneKind : 1 - loneKind));
}

}  // namespace

bool BuildPlanePrisms(CVolumeState& state, const CReferencePlane& plane, CTin& tin,
                      const CXYZ0& lower, const CXYZ0& upper,
                      const VolumeProgressFactory& progress) {
    ResetVolumeParameters(state);
    state.displayStep = 1;
    const int n = tin.triangles.GetSize();
    // The records are made in triangle order, so this sort decides their drawing order and has to
    // come before the loops.
    tin.SortTrianglesByHeight();
    std::unique_ptr<platform::ProgressSink> dlg;
    int step = 1;
    // Small TINs run without a progress window, and the factory may also be empty or return none.
    // With 25000 triangles step is 250, so the bar moves 100 times, while cancelling is checked at
    // every triangle.
    if (n > 5000 && progress) {
        dlg = progress();
        if (dlg) {
            dlg->SetRange(0, n);
            dlg->SetStatus(volume_text::kCalculating);
            step = std::max(1, n / 100);
        }
    }
    // One record per triangle, three where the plane cuts it: counted first, so the
    // records are made in place, those below the plane from the front in their order and
    // the others from the back, which is the drawing order with no second copy of them
    // (10 million triangles make about a gigabyte of records).
    std::size_t most = 0;
    for (int i = 0; i < n; ++i) {
        CXYZ0 corners[3];
        double heights[6];
        most += ClassifyTriangle(plane, tin, i, corners, heights) == 0 ? 3 : 1;
    }
    std::vector<CVolumePara>& records = state.records;
    records.resize(most);
    std::size_t front = 0, back = most;
    // Whether each record in the order made went to the front, for a cancelled run.
    std::vector<bool> below;
    below.reserve(most);
    auto sink = [&](const CVolumePara& r) {
        below.push_back(r.kind == 1);
        if (r.kind == 1)
            records[front++] = r;
        else
            records[--back] = r;
    };
    for (int i = 0; i < n; ++i) {
        if (dlg) {
            if (i % step == 0)
                dlg->SetPos(i);
            if (dlg->CheckCancelButton()) {
                // The records made so far, in the order they were made.
                std::vector<CVolumePara> made;
                // Replays the below flags to merge both ends of the buffer: kind 1 records are
                // read from the front upward, the others from the end downward. belowCount is
                // still 0 from the reset, so after a cancel it does not describe this list.
                made.reserve(below.size());
                std::size_t f = 0, b = most;
                for (bool isBelow : below)
                    made.push_back(isBelow ? records[f++] : records[--b]);
                records = std::move(made);
                return false;
            }
        }
        CXYZ0 corners[3];
        double heights[6];
        switch (ClassifyTriangle(plane, tin, i, corners, heights)) {
            case 1:
                sink(MakeTrianglePrism(plane, corners, heights, 0));
                break;
            case -1:
                sink(MakeTrianglePrism(plane, corners, heights, 1));
                break;
            default: {
                CXYZ0 cut[3];
                const int k = FindUncutEdge(cut, plane, corners, tin, i, lower, upper);
                SplitTriangle(sink, plane, corners, cut, k);
            }
        }
    }
    // The others were made from the back, so from there on they stand last made first.
    std::move(records.begin() + static_cast<std::ptrdiff_t>(back), records.end(),
              records.begin() + static_cast<std::ptrdiff_t>(front));
    // Cuts off the tail left after closing the gap between the two ends. With most 10, front 4 and
    // back 7, records 7 to 9 have moved to 4 to 6 and the list shrinks to 7.
    records.resize(front + (most - back));
    state.belowCount = static_cast<int>(front);
    return true;
}

// ---------------------------------------------------------------- the grid

bool ParseGridInterval(const std::string& text, double& interval) {
    const char* begin = text.c_str();
    char* end = nullptr;
    interval = std::strtod(begin, &end);
    // Anything after the number makes the parse fail: "2.5m" stops at the m, though interval
    // already holds 2.5. Empty text passes with interval 0, which ComputeGridVolume answers with
    // its interval-too-small message.
    return end && *end == '\0';
}

void OrderExtentPairs(double* xmin, double* ymin, double* xmax, double* ymax) {
    // After ordering, element 1 of the minima and element 0 of the maxima bound the overlap of the
    // two extents. Values closer to zero than 0.001 become exactly 0.
    for (double* pair : {xmin, ymin, xmax, ymax}) {
        if (pair[0] > pair[1])
            std::swap(pair[0], pair[1]);
        for (int k = 0; k < 2; ++k)
            if (std::fabs(pair[k]) < 0.001)
                pair[k] = 0.0;
    }
}

int GridDisplayStep(int nx, int ny) {
    int64_t m = 1;
    // Dividing first keeps the product in floating point, where nx * ny cannot overflow an int. A
    // grid of 1000 by 1000 gives 14.28, cut to 14, whose root 3.74 gives step 3; grids of up to
    // 70000 cells give 1.
    const double v = (nx / 70000.0) * ny;
    if (v > 1.0)
        m = static_cast<int64_t>(std::min(v, 9.0e18));
    return static_cast<int>(std::sqrt(static_cast<double>(m)));
}

namespace {

// Names may repeat: last chooses between the first and the last match. Empty entries of the list
// are passed over, and -1 means no match.
int FindTinByName(const CModelData& model, const std::string& name, bool last) {
    int found = -1;
    for (size_t i = 0; i < model.m_tins.size(); ++i)
        if (model.m_tins[i] && model.m_tins[i]->name == name) {
            found = static_cast<int>(i);
            if (!last)
                break;
        }
    return found;
}

// A layer missing from the list gives -1: the views then draw no columns for it.
int LayerIndex(const CModelData& model, const std::string& layer) {
    for (size_t i = 0; i < model.m_layers.size(); ++i)
        if (model.m_layers[i].name == layer)
            return static_cast<int>(i);
    return -1;
}

// What happens to a height beyond a limit: kClamp moves it to the limit, kSkip drops the whole
// cell from the volume. With a top of 10, a height of 12 counts as 10 or not at all.
enum class Limit { kClamp, kSkip };

// The clip box's limits in z: false when the height drops the cell.
bool ApplyLimits(double& z, bool on, double floor, double top, Limit below, Limit above) {
    if (!on)
        return true;
    if (z < floor) {
        if (below == Limit::kSkip)
            return false;
        z = floor;
    }
    if (z > top) {
        if (above == Limit::kSkip)
            return false;
        z = top;
    }
    return true;
}

}  // namespace

CGridVolumeResult ComputeGridVolume(CModelData& model, CVolumeState& state,
                                    const CGridVolumeRun& run,
                                    const VolumeProgressFactory& progress) {
    // done is set only at the very end. A TIN that is not found, an extent that cannot be had and
    // a cancel return without setting a message; the other early returns set one.
    CGridVolumeResult result;
    const bool tinCase = run.kind != CGridVolumeRun::kPlaneInClip;
    const bool limited = run.kind != CGridVolumeRun::kTinToTin;
    const double g = run.interval;
    CTin* first = nullptr;
    CTin* second = nullptr;
    double xmin, xmax, ymin, ymax;
    if (tinCase) {
        state.gridMode = 1;
        ResetVolumeParameters(state);
        const int ref = FindTinByName(model, state.referenceTinName, false);
        const int obj = FindTinByName(model, state.objectTinName, false);
        if (ref < 0 || obj < 0)
            return result;
        CTin& reference = *model.m_tins[ref];
        CTin& object = *model.m_tins[obj];
        double e[2][6];
        if (!reference.ComputeExtent() ||
            !reference.GetExtent(e[0][0], e[0][1], e[0][2], e[0][3], e[0][4], e[0][5]) ||
            !object.ComputeExtent() ||
            !object.GetExtent(e[1][0], e[1][1], e[1][2], e[1][3], e[1][4], e[1][5]))
            return result;
        double xmins[2] = {e[0][0], e[1][0]}, ymins[2] = {e[0][2], e[1][2]};
        double xmaxs[2] = {e[0][1], e[1][1]}, ymaxs[2] = {e[0][3], e[1][3]};
        OrderExtentPairs(xmins, ymins, xmaxs, ymaxs);
        // The overlap runs from the larger minimum to the smaller maximum: x extents 0 to 50 and
        // 10 to 80 leave 10 to 50. A negative width means the TINs do not meet; a width of 0
        // passes here and fails the cell count below.
        xmin = xmins[1];
        xmax = xmaxs[0];
        ymin = ymins[1];
        ymax = ymaxs[0];
        if (xmax - xmin < 0.0 || ymax - ymin < 0.0) {
            result.message = volume_text::kInvalidTin;
            return result;
        }
        first = &reference;
        second = &object;
    } else {
        xmin = run.extentMin.x;
        xmax = run.extentMax.x;
        ymin = run.extentMin.y;
        ymax = run.extentMax.y;
    }
    const bool clipBox = run.useClip && (run.clipMode == 1 || run.clipMode == 2);
    if (run.useClip) {
        // The model's box is the starting point; mode 1 replaces it with the clip box, and mode 2
        // replaces only the limits along the slice axis. The grid is then narrowed to what both
        // boxes share.
        CXYZ0 A = run.modelMax, B = run.modelMin;
        if (run.clipMode == 1) {
            A = run.clipMax;
            B = run.clipMin;
        } else if (run.clipMode == 2 && run.sliceAxis >= 0 && run.sliceAxis <= 2) {
            double* a[3] = {&A.x, &A.y, &A.z};
            double* b[3] = {&B.x, &B.y, &B.z};
            const double hi[3] = {run.clipMax.x, run.clipMax.y, run.clipMax.z};
            const double lo[3] = {run.clipMin.x, run.clipMin.y, run.clipMin.z};
            *a[run.sliceAxis] = hi[run.sliceAxis];
            *b[run.sliceAxis] = lo[run.sliceAxis];
        }
        xmax = std::min(xmax, A.x);
        ymax = std::min(ymax, A.y);
        xmin = std::max(xmin, B.x);
        ymin = std::max(ymin, B.y);
        if (tinCase && (xmax - xmin < 0.0 || ymax - ymin < 0.0)) {
            result.message = volume_text::kInvalidTin;
            return result;
        }
    }
    const double W = xmax - xmin, H = ymax - ymin;
    // Cell counts beyond 32 bits (or no number at all) cannot be walked; every case takes
    // that as an interval too small.
    const double cellsX = W / g, cellsY = H / g;
    if (!(cellsX <= INT_MAX && cellsY <= INT_MAX && cellsX >= INT_MIN && cellsY >= INT_MIN)) {
        result.message = volume_text::kIntervalTooSmall;
        return result;
    }
    // Truncation leaves out a partial cell at the far edges: a width of 10.5 with interval 1 gives
    // 10 cells, centred at 0.5 to 9.5 from xmin.
    const int nx = static_cast<int>(cellsX), ny = static_cast<int>(cellsY);
    const int s = std::max(1, GridDisplayStep(nx, ny));
    state.displayStep = s;
    // One record for each s-th column of each s-th row: with nx = 10 and s = 3 the columns 0, 3, 6
    // and 9 are stored, and 10 / 3 + 1 = 4. The product is taken in 64 bits and capped to int
    // afterwards.
    const int64_t presize =
        nx >= 0 && ny >= 0 ? int64_t(ny / s + 1) * int64_t(nx / s + 1) : int64_t(0);
    SetVolumeParameterCount(state, static_cast<int>(std::min<int64_t>(presize, INT_MAX)));
    const int minCells = tinCase ? 3 : 2;
    if (nx < minCells || ny < minCells) {
        result.message = volume_text::kIntervalTooLarge;
        return result;
    }

    bool swapped = false;
    if (tinCase) {
        // Set before the possible swap, so the first index belongs to the reference TIN and the
        // second to the object TIN in either case.
        state.firstLayerIndex = LayerIndex(model, first->layer);
        state.secondLayerIndex = LayerIndex(model, second->layer);
        // The TIN with fewer triangles is searched first, and a cell it misses costs no search in
        // the larger one. From here on first may be the object TIN; swapped has to be honoured in
        // the limits, the record kinds and the final sums.
        if (first->triangles.GetSize() > second->triangles.GetSize()) {
            std::swap(first, second);
            swapped = true;
        }
        first->SortTrianglesByHeight();
        second->SortTrianglesByHeight();
    } else {
        const int t = FindTinByName(model, run.tinName, true);
        if (t < 0)
            return result;
        first = model.m_tins[t].get();
        state.firstLayerIndex = LayerIndex(model, first->layer);
        first->SortTrianglesByHeight();
    }

    state.halfCellX = state.halfCellY = g / 2.0;
    state.gridOriginX = xmin;
    state.gridOriginY = ymin;
    double positive = 0.0, nonPositive = 0.0;
    std::unique_ptr<platform::ProgressSink> dlg;
    int p = 1;
    if (double(nx) * double(ny) > 5000.0 && progress) {
        dlg = progress();
        if (dlg) {
            dlg->SetRange(0, ny);
            dlg->SetStatus(volume_text::kCalculating);
            p = std::max(1, ny / 100);
        }
    }
    const bool zLimits = run.useClip && run.clipMode != 0;
    const double floor = run.clipMin.z, top = run.clipMax.z;
    // The clamp and skip rules of each surface: the reference TIN searched first (or the
    // plane) is clamped both ways; the surface measured drops cells below the floor.
    Limit firstBelow, firstAbove, secondBelow = Limit::kSkip, secondAbove = Limit::kClamp;
    if (!tinCase) {
        firstBelow = Limit::kSkip;
        firstAbove = Limit::kClamp;
    } else if (!swapped) {
        firstBelow = firstAbove = Limit::kClamp;
    } else {
        firstBelow = Limit::kClamp;
        firstAbove = Limit::kSkip;
    }
    const bool clipMarks = run.useClip && run.clipSwitch;
    // Looks up the surface height at a point, starting from the triangle found last and falling
    // back on a search of the list. False means the cell is skipped: no triangle there, a triangle
    // marked not shown while clip marks apply, or no height from its plane. Each TIN needs a hint
    // of its own, since it is a triangle index.
    auto height = [&](const CTin& tin, int& hint, double x, double y, double& z) {
        int code = 0, corner = 0;
        int t = tin.LocateTriangle(hint, x, y, code, corner);
        if (t < 0)
            t = tin.FindTriangleInList(x, y);
        if (t < 0)
            return false;
        hint = t;
        if (clipMarks && tin.triangles.At(t).shown == 0)
            return false;
        return tin.GetPlaneHeight(t, x, y, z);
    };
    int hint1 = 0, hint2 = 0;
    size_t written = 0;
    for (int j = 0; j < ny; ++j) {
        if (dlg) {
            if (tinCase)
                dlg->SetStatus(volume_text::kCalculating);
            if (j % p == 0)
                dlg->SetPos(j);
            // A cancel leaves the records at their preset length and unordered, and the volumes
            // gathered so far are not passed on.
            if (dlg->CheckCancelButton())
                return result;
        }
        // Heights are sampled at cell centres: with ymin 100, interval 2 and j = 3 the row lies at
        // y = 107.
        const double y = (j * g + ymin) + g / 2.0;
        if (y < ymin || y > ymax || (clipBox && (y < run.clipMin.y || y > run.clipMax.y)))
            continue;
        if (tinCase) {
            hint1 /= 2;
            hint2 /= 2;
        }
        for (int i = 0; i < nx; ++i) {
            if (dlg && limited && dlg->CheckCancelButton())
                return result;
            const double x = (i * g + xmin) + g / 2.0;
            if (x < xmin || x > xmax || (clipBox && (x < run.clipMin.x || x > run.clipMax.x)))
                continue;
            double z1 = 0.0, z2 = 0.0;
            if (!height(*first, hint1, x, y, z1))
                continue;
            if (tinCase) {
                if (!height(*second, hint2, x, y, z2))
                    continue;
            } else {
                z2 = run.plane.GetZ(x, y);
            }
            if (!ApplyLimits(z1, zLimits, floor, top, firstBelow, firstAbove))
                continue;
            if (tinCase ? !ApplyLimits(z2, zLimits, floor, top, secondBelow, secondAbove)
                        : !ApplyLimits(z2, zLimits, floor, top, Limit::kClamp, Limit::kClamp))
                continue;
            // Positive means the TIN is above the plane, or the second TIN above the first. With
            // reference 10, object 12 and interval 2, an unswapped run adds 8 to positive; a
            // swapped one adds -8 to nonPositive, and the exchange at the end reports 8 as upper
            // either way.
            const double dz = tinCase ? z2 - z1 : z1 - z2;
            if (dz > 0.0)
                positive += dz * g * g;
            else
                nonPositive += dz * g * g;
            // Every cell that gets this far counts in the sums; only the display records are
            // thinned out.
            if (i % s == 0 && j % s == 0 && written < state.records.size()) {
                CVolumePara& r = state.records[written++];
                // The comparison with swapped keeps kind 0 for the object TIN above the reference.
                // Equal heights fall to kind 1, or to kind 0 after a swap.
                r.kind = (dz > 0.0) != swapped ? 0 : 1;
                // x and y hold cell indices, not coordinates; a position follows from the grid
                // origin and the half cell size set above. z is the height of the TIN searched
                // first, so after a swap it is the object's and zRef the reference's.
                r.x[0] = i;
                r.y[0] = j;
                r.z[0] = z1;
                r.zRef[0] = z2;
            }
        }
    }
    // Skipped cells leave unused records at the end. They have to go before the relaying, which
    // would otherwise sort them in with the real ones.
    state.records.resize(written);
    RelayVolumeRecords(state);
    if (swapped) {
        result.upper = std::fabs(nonPositive);
        result.lower = std::fabs(positive);
    } else {
        result.upper = std::fabs(positive);
        result.lower = std::fabs(nonPositive);
    }
    // Both sums are 0 when no cell had a height on both surfaces, and also when the surfaces
    // coincide in every cell measured; either way the run does not count as done.
    if (result.upper == 0.0 && result.lower == 0.0) {
        result.message = volume_text::kIntervalTooLarge;
        return result;
    }
    result.done = true;
    return result;
}

}  // namespace surface
