/*
 * Keeps a chain of vertices with its attributes and samples smooth curves from it. Sample steps a
 * parameter t along control coordinates held in separate arrays; each evaluation finds four
 * neighbouring control points and blends them by Catmull-Rom, which passes through the points, or
 * by a cubic B-spline, which is only drawn towards them. A polyline can own one smoothed copy,
 * which UpdateSmoothed rebuilds from the polyline's own vertices, carrying over what was hidden
 * where it can. The vertex editing methods do not refresh that copy, so UpdateSmoothed has to
 * follow them.
 */
#include "core/geometry/polyline.h"

#include <algorithm>
#include <cmath>

#include "platform/base/exceptions.h"

namespace {

// Ends closer than this in each coordinate make a polyline closed before smoothing;
// z changing less than this over a segment's control points counts as flat.
constexpr double kSameTol = 1e-12;

// The four control-point indices and local parameter of the segment holding t.
struct Segment {
    // Control points k - 1 to k + 2 in that order, already wrapped or clamped into the arrays.
    int index[4];
    double u;
};

// count must be at least 1, or the modulo divides by zero and the clamp has an empty range.
Segment SegmentAt(double t, int count, bool closed) {
    int k = static_cast<int>(t);  // truncates towards zero
    // Truncation moves negative t up, so the segment is one further left. t = -0.25 gives k = -1
    // and u = 0.75; t = -1 gives k = -2 and u = 1, the end of the segment before.
    if (t < 0.0)
        --k;
    Segment s;
    s.u = t - k;
    for (int i = 0; i < 4; ++i) {
        const int j = k - 1 + i;
        if (closed) {
            // A full modulo: the same as wrapping once for the parameters the samplers
            // use, and still inside the arrays for curves of one or two points.
            s.index[i] = ((j % count) + count) % count;
        } else {
            // End points are repeated in place of missing neighbours: at t = 0 an open curve of
            // four points uses 0, 0, 1, 2.
            s.index[i] = std::clamp(j, 0, count - 1);
        }
    }
    return s;
}

// At u = 0 only c3 is left, giving p1; at u = 1 the coefficients add up to 2 p2, giving p2.
// Neighbouring segments therefore meet at the control points.
double CatmullRom(const double* p, const Segment& s) {
    const double p0 = p[s.index[0]], p1 = p[s.index[1]], p2 = p[s.index[2]], p3 = p[s.index[3]];
    const double c0 = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const double c1 = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
    const double c2 = -p0 + p2;
    const double c3 = 2.0 * p1;
    const double u = s.u, u2 = u * u, u3 = u2 * u;
    return 0.5 * (c0 * u3 + c1 * u2 + c2 * u + c3);
}

double BSpline(const double* p, const Segment& s) {
    double sum = 0.0;
    // Control point i sits at k - 1 + i, so t is 1 - i + u away from it. At u = 0 the four weights
    // are 1/6, 4/6, 1/6 and 0.
    for (int i = 0; i < 4; ++i)
        sum += CubicBSplineBasis(1.0 - i + s.u) * p[s.index[i]];
    return sum;
}

// z of a segment whose control points do not change height is their z exactly, so
// smoothing a level line keeps it level.
double SegmentZ(const double* zs, const Segment& s, double weighted) {
    const double change = std::fabs(zs[s.index[1]] - zs[s.index[0]]) +
                          std::fabs(zs[s.index[2]] - zs[s.index[1]]) +
                          std::fabs(zs[s.index[3]] - zs[s.index[2]]);
    return change < kSameTol ? zs[s.index[3]] : weighted;
}

CXYZ0 EvalCatmullRom(double t, int count, const double* xs, const double* ys, const double* zs,
                     bool closed) {
    const Segment s = SegmentAt(t, count, closed);
    return {CatmullRom(xs, s), CatmullRom(ys, s), SegmentZ(zs, s, CatmullRom(zs, s))};
}

CXYZ0 EvalBSpline(double t, int count, const double* xs, const double* ys, const double* zs,
                  bool closed) {
    const Segment s = SegmentAt(t, count, closed);
    return {BSpline(xs, s), BSpline(ys, s), SegmentZ(zs, s, BSpline(zs, s))};
}

using Evaluator = CXYZ0 (*)(double, int, const double*, const double*, const double*);

// Replaces out with n samples per segment; no control points give an empty result, and n below 1
// counts as 1. An open Catmull-Rom curve of 3 points with n = 2 is sampled at 0, 0.5, 1, 1.5 and
// 2.
void Sample(std::vector<CVertex>& out, int count, const double* xs, const double* ys,
            const double* zs, bool closed, int n, bool bSpline) {
    out.clear();
    if (count <= 0)
        return;
    if (n <= 0)
        n = 1;
    const double step = 1.0 / n;
    Evaluator eval;
    if (bSpline) {
        eval = closed ? CPolyline::EvalBSplineClosed : CPolyline::EvalBSplineOpen;
    } else {
        eval = closed ? CPolyline::EvalCatmullRomClosed : CPolyline::EvalCatmullRomOpen;
    }
    // Room for every sample in one allocation, the open B-spline's two end samples too.
    out.reserve(static_cast<size_t>(n) * (static_cast<size_t>(count) + 1) + 3);
    auto add = [&](double t) {
        const CXYZ0 p = eval(t, count, xs, ys, zs);
        out.emplace_back(p.x, p.y, p.z, CVertex::k3DPolylineVertex);
    };

    if (closed) {
        // t = count wraps round to the start, so the closing sample repeats the first: 4 points
        // with n = 2 give nine samples from t = 0 to 4.
        for (double t = 0.0; t <= count; t += step)
            add(t);
        return;
    }
    // At t = 0 the open spline is already at 5/6 of the first point plus 1/6 of the second. At t =
    // -1 all four indices clamp to 0, so this sample starts the curve on the first point.
    if (bSpline)
        add(-1.0);
    const double last = count - 1;
    for (double t = 0.0;; t += step) {
        // The final step is cut back so that the curve ends on the last parameter whatever
        // rounding t has gathered.
        if (t > last)
            t = last;
        add(t);
        if (t >= last)
            break;
    }
    // The counterpart of t = -1: here all four indices clamp to the last point.
    if (bSpline)
        add(count);
}

}  // namespace

// Weight of a control point at parameter distance d: 4/6 at 0, 1/6 at 1, where both formulas meet,
// and 0 from 2 onwards. The weights of the four neighbours add up to 1.
double CubicBSplineBasis(double d) {
    const double a = std::fabs(d);
    if (a >= 2.0)
        return 0.0;
    if (a > 1.0) {
        const double r = 2.0 - a;
        return r * r * r / 6.0;
    }
    return (3.0 * a * a * a - 6.0 * a * a + 4.0) / 6.0;
}

// A deep copy: the smoothed copy is duplicated, so each polyline owns its own.
CPolyline::CPolyline(const CPolyline& other) {
    Assign(other, true);
}

CPolyline& CPolyline::operator=(const CPolyline& other) {
    Assign(other, true);
    return *this;
}

// Puts the attributes back to their defaults and drops the smoothed copy, but leaves the vertices;
// Assign replaces those itself.
void CPolyline::Reset() {
    layer = "0";
    flags = k3DPolyline;
    smoothKind = kSmoothNone;
    elevation = 0.0;
    extra = 0;
    selected = 0;
    shown = 1;
    station = 0;
    scanArea = 0;
    smoothed_.reset();
}

// Without withSmoothed the result has no smoothed copy. The nested call passes false, so copying
// stops after one level.
void CPolyline::Assign(const CPolyline& other, bool withSmoothed) {
    if (&other == this)
        return;
    // other may be our own smoothed copy: keep it alive until everything is copied.
    std::unique_ptr<CPolyline> previous = std::move(smoothed_);
    Reset();
    layer = other.layer;
    flags = other.flags;
    smoothKind = other.smoothKind;
    elevation = other.elevation;
    vertices = other.vertices;
    extra = other.extra;
    selected = other.selected;
    shown = other.shown;
    station = other.station;
    scanArea = other.scanArea;
    if (withSmoothed && other.smoothed_) {
        if (!previous)
            previous = std::make_unique<CPolyline>();
        previous->Assign(*other.smoothed_, false);
        smoothed_ = std::move(previous);
    }
}

CVertex* CPolyline::GetVertex(int i) {
    return const_cast<CVertex*>(static_cast<const CPolyline*>(this)->GetVertex(i));
}

// An index past the end gives null, a negative one throws. The pointer refers into vertices, so
// adding, inserting or removing vertices can invalidate it.
const CVertex* CPolyline::GetVertex(int i) const {
    if (i < 0)
        throw platform::InvalidArgumentException("negative vertex index");
    return i < GetCount() ? &vertices[i] : nullptr;
}

CVertex* CPolyline::GetSmoothedVertex(int i) {
    return smoothed_ ? smoothed_->GetVertex(i) : nullptr;
}

const CVertex* CPolyline::GetSmoothedVertex(int i) const {
    return smoothed_ ? static_cast<const CPolyline&>(*smoothed_).GetVertex(i) : nullptr;
}

int CPolyline::AddVertex(const CVertex& v) {
    vertices.push_back(v);
    return GetCount() - 1;
}

bool CPolyline::InsertVertex(int i, const CVertex& v) {
    if (i < 0)
        throw platform::InvalidArgumentException("negative vertex index");
    // The position just past the end is refused as well; appending goes through AddVertex.
    if (i >= GetCount())
        return false;
    vertices.insert(vertices.begin() + i, v);
    return true;
}

bool CPolyline::RemoveVertex(int i) {
    if (i < 0)
        throw platform::InvalidArgumentException("negative vertex index");
    if (i >= GetCount())
        return false;
    vertices.erase(vertices.begin() + i);
    return true;
}

void CPolyline::SetCount(int n) {
    if (n < 0)
        throw platform::InvalidArgumentException("negative vertex count");
    vertices.resize(n);
}

void CPolyline::Reverse() {
    std::reverse(vertices.begin(), vertices.end());
}

// Any other kind, kSmoothNone included, switches smoothing off and returns false.
bool CPolyline::SetSmoothKind(int kind) {
    if (kind == kSmoothBSpline || kind == kSmoothCatmullRom) {
        smoothKind = kind;
        return true;
    }
    smoothKind = kSmoothNone;
    return false;
}

// Tests bits instead of equality, B-spline first, so a value carrying the bits of both kinds
// counts as B-spline.
int CPolyline::GetSmoothKind() const {
    if ((smoothKind & kSmoothBSpline) == kSmoothBSpline)
        return kSmoothBSpline;
    if ((smoothKind & kSmoothCatmullRom) == kSmoothCatmullRom)
        return kSmoothCatmullRom;
    return kSmoothNone;
}

double CPolyline::Length3D(int i, int j) const {
    if (i < 0 || j < 0 || i >= GetCount() || j >= GetCount())
        return 0.0;
    return vertices[i].Distance(vertices[j]);
}

double CPolyline::Length2D(int i, int j) const {
    if (i < 0 || j < 0 || i >= GetCount() || j >= GetCount())
        return 0.0;
    const double dx = vertices[i].x - vertices[j].x, dy = vertices[i].y - vertices[j].y;
    return std::sqrt(dx * dx + dy * dy);
}

double CPolyline::GetLength3D() const {
    double sum = 0.0;
    for (int i = 1; i < GetCount(); ++i)
        sum += Length3D(i - 1, i);
    // The closing edge is added even for two vertices: 5 apart and closed, they measure 10, there
    // and back.
    if (IsClosed() && GetCount() > 1)
        sum += Length3D(GetCount() - 1, 0);
    return sum;
}

double CPolyline::GetLength2D() const {
    double sum = 0.0;
    for (int i = 1; i < GetCount(); ++i)
        sum += Length2D(i - 1, i);
    if (IsClosed() && GetCount() > 1)
        sum += Length2D(GetCount() - 1, 0);
    return sum;
}

bool CPolyline::GetExtent(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                          double& zmax) const {
    // Zeroed first so that an empty polyline still leaves defined values beside the false result.
    xmin = xmax = ymin = ymax = zmin = zmax = 0.0;
    if (vertices.empty())
        return false;
    xmin = xmax = vertices[0].x;
    ymin = ymax = vertices[0].y;
    zmin = zmax = vertices[0].z;
    for (const CVertex& v : vertices) {
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
        zmin = std::min(zmin, v.z);
        zmax = std::max(zmax, v.z);
    }
    return true;
}

// Returns 1 for clockwise, -1 for counter-clockwise (x right, y up) and 0 for no area or fewer
// than three vertices. The square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives -1.
int CPolyline::GetOrientation() const {
    const int count = GetCount();
    if (count < 3)
        return 0;
    // The sign of the enclosed area (shoelace sum about the first vertex, which keeps the
    // digits at survey coordinates). A sum of corner turns would not do: one reflex corner
    // can outweigh the others and turn a counter-clockwise polygon clockwise.
    const double x0 = vertices[0].x, y0 = vertices[0].y;
    double twiceArea = 0.0;
    for (int i = 1; i + 1 < count; ++i) {
        const CVertex& a = vertices[i];
        const CVertex& b = vertices[i + 1];
        twiceArea += (a.x - x0) * (b.y - y0) - (b.x - x0) * (a.y - y0);
    }
    if (twiceArea < 0.0)
        return 1;
    if (twiceArea > 0.0)
        return -1;
    return 0;
}

void CPolyline::MakeCounterClockwise() {
    // Whatever is not counter-clockwise gets reversed, polylines without area included.
    if (GetOrientation() != -1)
        Reverse();
}

bool CPolyline::ContainsPoint(double x, double y) const {
    // Counts the edges met by a ray from the point towards larger x; an odd number means inside.
    // The last vertex is joined to the first whether or not the polyline is flagged closed.
    const int count = GetCount();
    bool inside = false;
    for (int j = 0; j < count; ++j) {
        const CVertex& a = vertices[j];
        const CVertex& b = vertices[j + 1 == count ? 0 : j + 1];
        // Each edge includes its lower end and excludes its upper one, so a vertex where the
        // boundary passes through the ray counts once and horizontal edges do not count.
        const bool spans = (a.y <= y && y < b.y) || (b.y <= y && y < a.y);
        if (!spans)
            continue;
        const double edgeX = a.y == b.y ? a.x : a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        // Equality counts as a crossing, so on an upright square a point on the right side is
        // inside and one on the left side outside.
        if (edgeX >= x)
            inside = !inside;
    }
    return inside;
}

void CPolyline::SmoothInPlace(bool bSpline, int n) {
    if (GetCount() <= 2)
        return;
    const CVertex& first = vertices.front();
    const CVertex& last = vertices.back();
    if (std::fabs(last.x - first.x) <= kSameTol && std::fabs(last.y - first.y) <= kSameTol &&
        std::fabs(last.z - first.z) <= kSameTol) {
        // Closed sampling wraps round by itself. A repeated end vertex would act as a doubled
        // control point and distort the curve at the seam.
        vertices.pop_back();
        SetClosed();
    }
    const int count = GetCount();
    // Sample clears vertices before writing, so the control coordinates are copied out first. The
    // samples are new vertices; attributes of the old ones do not survive.
    std::vector<double> xs(count), ys(count), zs(count);
    for (int i = 0; i < count; ++i) {
        xs[i] = vertices[i].x;
        ys[i] = vertices[i].y;
        zs[i] = vertices[i].z;
    }
    Sample(vertices, count, xs.data(), ys.data(), zs.data(), IsClosed(), n, bSpline);
}

bool CPolyline::SmoothCatmullRom(int n) {
    SmoothInPlace(false, n);
    return true;
}

bool CPolyline::SmoothBSpline(int n) {
    SmoothInPlace(true, n);
    return true;
}

bool CPolyline::UpdateSmoothed(int n) {
    const int kind = GetSmoothKind();
    // With smoothing off, an existing smoothed copy stays as it is.
    if (kind == kSmoothNone)
        return true;
    if (!smoothed_)
        smoothed_ = std::make_unique<CPolyline>();

    CPolyline& old = *smoothed_;
    // With nothing hidden there are no flags to carry over, and the copy can be rebuilt in place.
    const bool allShown =
        old.shown != 0 && std::all_of(old.vertices.begin(), old.vertices.end(),
                                      [](const CVertex& v) { return v.shown != 0; });
    if (allShown) {
        old.Assign(*this, false);
        old.SmoothInPlace(kind == kSmoothBSpline, n);
        return true;
    }

    // Built aside because the old copy's flags are still needed after the sampling.
    CPolyline fresh;
    fresh.Assign(*this, false);
    fresh.SmoothInPlace(kind == kSmoothBSpline, n);
    fresh.shown = old.shown;
    // Vertex flags are matched by position, which makes sense only while the number of samples is
    // unchanged. Otherwise just the flag of the whole copy is kept.
    if (fresh.GetCount() == old.GetCount()) {
        for (int i = 0; i < fresh.GetCount(); ++i)
            fresh.vertices[i].shown = old.vertices[i].shown;
    }
    old = std::move(fresh);
    return true;
}

// Samples the caller's control points into vertices, replacing them. The flags are not touched, so
// closed shapes the curve without marking the polyline closed.
void CPolyline::Densify(int count, const double* xs, const double* ys, const double* zs,
                        bool closed, int n) {
    Sample(vertices, count, xs, ys, zs, closed, n, false);
}

// Works like Densify, but the curve generally misses the inner control points; an open one still
// starts and ends on the outer two.
void CPolyline::DensifyBSpline(int count, const double* xs, const double* ys, const double* zs,
                               bool closed, int n) {
    Sample(vertices, count, xs, ys, zs, closed, n, true);
}

// This and the next three functions fix the curve kind and the closed flag, giving Sample one
// signature to choose from through a function pointer. All need count to be at least 1.
CXYZ0 CPolyline::EvalCatmullRomOpen(double t, int count, const double* xs, const double* ys,
                                    const double* zs) {
    return EvalCatmullRom(t, count, xs, ys, zs, false);
}

CXYZ0 CPolyline::EvalCatmullRomClosed(double t, int count, const double* xs, const double* ys,
                                      const double* zs) {
    return EvalCatmullRom(t, count, xs, ys, zs, true);
}

CXYZ0 CPolyline::EvalBSplineOpen(double t, int count, const double* xs, const double* ys,
                                 const double* zs) {
    return EvalBSpline(t, count, xs, ys, zs, false);
}

// Indices wrap, so t and t + count give the same point up to rounding.
CXYZ0 CPolyline::EvalBSplineClosed(double t, int count, const double* xs, const double* ys,
                                   const double* zs) {
    return EvalBSpline(t, count, xs, ys, zs, true);
}
