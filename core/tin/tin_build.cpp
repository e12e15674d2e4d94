// Triangulation: hull from an angular sort, a fan over it, incremental insertion with
// Lawson flips, forced break lines, and stripping of sharp border triangles.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "core/tin/tin_geometry.h"
#include "core/tin/tin_predicates.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"

namespace {

constexpr unsigned kCreatingTin = 17054;          // "Creating TIN..."
constexpr unsigned kBreaklineProcessing = 17055;  // "Breakline processing..."
constexpr unsigned kUpdatingOutline = 17056;      // "Updating outline..."

constexpr platform::StringEntry kTexts[] = {
    {kCreatingTin, "Creating TIN..."},
    {kBreaklineProcessing, "Breakline processing..."},
    {kUpdatingOutline, "Updating outline..."},
};

// Position along the Hilbert curve of the given order (bits per axis) through the cell
// (x, y), both below 2^order.
uint32_t HilbertIndex(uint32_t x, uint32_t y, int order) {
    const uint32_t top = (1u << order) - 1;
    uint32_t d = 0;
    for (uint32_t s = 1u << (order - 1); s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = top - x;
                y = top - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// Sorts (key, index) pairs by key, equal keys keeping their order (LSD radix sort).
void SortByKey(std::vector<uint32_t>& keys, std::vector<int>& indices, int keyBits) {
    std::vector<uint32_t> k2(keys.size());
    std::vector<int> i2(indices.size());
    for (int shift = 0; shift < keyBits; shift += 11) {
        size_t count[2049] = {};
        for (uint32_t k : keys)
            ++count[((k >> shift) & 2047) + 1];
        for (int b = 0; b < 2048; ++b)
            count[b + 1] += count[b];
        for (size_t j = 0; j < keys.size(); ++j) {
            const size_t at = count[(keys[j] >> shift) & 2047]++;
            k2[at] = keys[j];
            i2[at] = indices[j];
        }
        keys.swap(k2);
        indices.swap(i2);
    }
}

// The first slot of tri holding neighbour t, 3 when none does: chosen without branches,
// as the slot is as good as random in the flip loop.
[[gnu::always_inline]] inline int SlotOf(const CTriInfo& tri, int t) {
    const int k = tri.neighbour[1] == t ? 1 : tri.neighbour[2] == t ? 2 : 3;
    return tri.neighbour[0] == t ? 0 : k;
}

// How many points or triangles ahead a loop asks for memory it will read.
constexpr int kPrefetchAhead = 8;

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

}  // namespace

// ---- Input

void CTin::SetPointCount(int n) {
    points.SetSize(n);
    pointCounter = 0;
}

int CTin::AddPoint(double x, double y, double z) {
    const int i = pointCounter;
    if (!points.SetAtGrow(i, CXYZTin(x, y, z)))
        return -1;
    ++pointCounter;
    return i;
}

void CTin::TrimPoints() {
    points.SetSize(pointCounter);
    pointCounter = 0;
}

int CTin::FindOrAddPoint(double x, double y, double z) {
    for (int i = 0; i < points.GetSize(); ++i) {
        const CXYZTin& p = Pt(i);
        if (IsWithinTolerance(p.x, x, tolerance) && IsWithinTolerance(p.y, y, tolerance))
            return i;
    }
    return points.Add(CXYZTin(x, y, z));
}

namespace {

// The vertices a break line takes from a polyline: all but a last one repeating the
// first within the tolerance in plan, which closes the line instead.
int UsableVertexCount(const CPolyline& polyline, double tolerance, bool& closed) {
    int n = polyline.GetCount();
    closed = polyline.IsClosed();
    if (n >= 2) {
        const CVertex &first = polyline.vertices.front(), &last = polyline.vertices.back();
        if (IsWithinTolerance(first.x, last.x, tolerance) &&
            IsWithinTolerance(first.y, last.y, tolerance)) {
            --n;
            closed = true;
        }
    }
    return n;
}

}  // namespace

int CTin::AddBreakLine(const CPolyline& polyline, bool onlyShown) {
    const int count = polyline.GetCount();
    if (count == 0)
        return -1;
    if (count == 1) {
        const CVertex& v = polyline.vertices[0];
        if (!onlyShown || v.shown)
            AddPoint(v.x, v.y, v.z);
        return -1;
    }
    bool closed;
    const int n = UsableVertexCount(polyline, tolerance, closed);
    if (!onlyShown) {
        CBreakLine line;
        line.closed = closed ? 1 : 0;
        for (int i = 0; i < n; ++i) {
            const CVertex& v = polyline.vertices[static_cast<size_t>(i)];
            line.indices.push_back(AddPoint(v.x, v.y, v.z));
        }
        breakLines.push_back(std::move(line));
        return static_cast<int>(breakLines.size()) - 1;
    }
    int last = -1;
    CBreakLine run;
    auto endRun = [&] {
        if (run.indices.size() >= 2) {
            run.closed = closed ? 1 : 0;
            breakLines.push_back(run);
            last = static_cast<int>(breakLines.size()) - 1;
        } else {
            last = -1;
        }
        run.indices.clear();
    };
    bool inRun = false;
    for (int i = 0; i < n; ++i) {
        const CVertex& v = polyline.vertices[static_cast<size_t>(i)];
        if (v.shown) {
            run.indices.push_back(AddPoint(v.x, v.y, v.z));
            inRun = true;
        } else if (inRun) {
            endRun();
            inRun = false;
        }
    }
    if (inRun)
        endRun();
    else
        last = -1;
    return last;
}

int CTin::AddBreakLineOnPoints(const CPolyline& polyline) {
    const int count = polyline.GetCount();
    if (count == 0)
        return -1;
    if (count == 1) {
        const CVertex& v = polyline.vertices[0];
        FindOrAddPoint(v.x, v.y, v.z);
        return -1;
    }
    bool closed;
    const int n = UsableVertexCount(polyline, tolerance, closed);
    CBreakLine line;
    line.closed = closed ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const CVertex& v = polyline.vertices[static_cast<size_t>(i)];
        line.indices.push_back(FindOrAddPoint(v.x, v.y, v.z));
    }
    breakLines.push_back(std::move(line));
    return static_cast<int>(breakLines.size()) - 1;
}

int CTin::AddTriangle(int a, int b, int c) {
    CTriInfo tri;
    tri.corner[0] = a;
    tri.corner[1] = b;
    tri.corner[2] = c;
    return AddTri(tri);
}

int CTin::AddTriangleChecked(int a, int b, int c) {
    const int n = points.GetSize();
    if (a < 0 || a >= n || b < 0 || b >= n || c < 0 || c >= n)
        return -1;
    return AddTriangle(a, b, c);
}

// ---- Build

bool CTin::Build(double angle, platform::ProgressSink* progress) {
    triangles.SetSize(0);
    if (points.GetSize() <= 2 || !CollectHullCandidates() || !ComputeConvexHull()) {
        Clear();
        return false;
    }
    MakeHullFan();
    if (!InsertInteriorPoints(progress) || TriCount() == 0) {
        Clear();
        return false;
    }
    if (!breakLines.empty())
        EnforceBreakLines(progress);
    if (angle > 0.0)
        RemoveSharpBorderTriangles(angle, true, progress);
    return true;
}

namespace {

// Indices of the points that can lie on the hull: those not strictly inside the polygon
// of the extreme points in x, y, x + y and x - y, which lies inside the hull.
std::vector<int> PossibleHullPoints(const TinArray<CXYZTin>& points, double areaTolerance) {
    const int n = points.GetSize();
    // Counter-clockwise: min y, max x - y, max x, max x + y, max y, max y - x, min x,
    // min x + y; the first point of equal ones.
    int ext[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double best[8];
    auto keys = [](const CXYZTin& p, double* k) {
        k[0] = -p.y, k[1] = p.x - p.y, k[2] = p.x, k[3] = p.x + p.y;
        k[4] = p.y, k[5] = p.y - p.x, k[6] = -p.x, k[7] = -(p.x + p.y);
    };
    keys(points.At(0), best);
    for (int i = 1; i < n; ++i) {
        double k[8];
        keys(points.At(i), k);
        for (int e = 0; e < 8; ++e)
            if (k[e] > best[e])
                best[e] = k[e], ext[e] = i;
    }
    std::vector<int> poly;
    for (int e = 0; e < 8; ++e)
        if (poly.empty() || (ext[e] != poly.back() && ext[e] != poly.front()))
            poly.push_back(ext[e]);
    std::vector<int> out;
    out.reserve(static_cast<size_t>(std::min(n, 1024)));
    const size_t m = poly.size();
    if (m < 3) {
        for (int i = 0; i < n; ++i)
            out.push_back(i);
        return out;
    }
    // Each polygon edge as a line a x + b y + c > tolerance for the points inside; the
    // inside test is the orientation rule with the polygon corner first.
    struct Edge {
        double ax, ay, bx, by;
    };
    std::vector<Edge> edges;
    for (size_t e = 0; e < m; ++e) {
        const CXYZTin &a = points.At(poly[e]), &b = points.At(poly[(e + 1) % m]);
        edges.push_back({a.x, a.y, b.x, b.y});
    }
    for (int i = 0; i < n; ++i) {
        const CXYZTin& p = points.At(i);
        bool inside = true;
        for (size_t e = 0; e < m && inside; ++e) {
            const Edge& g = edges[e];
            inside = (g.bx - g.ax) * (p.y - g.ay) - (g.by - g.ay) * (p.x - g.ax) > areaTolerance;
        }
        if (!inside)
            out.push_back(i);
    }
    return out;
}

}  // namespace

bool CTin::CollectHullCandidates() {
    if (!ComputePointExtent())
        return false;
    if (extentMax.x - extentMin.x <= tolerance && extentMax.y - extentMin.y <= tolerance)
        return false;
    const double cx = (extentMin.x + extentMax.x) / 2.0;
    const double cy = (extentMin.y + extentMax.y) / 2.0;
    // Points strictly inside the hull would only be dropped by the hull scan; leaving
    // them out keeps the angular sort small.
    struct Entry {
        double angle;
        int index;
    };
    std::vector<Entry> sorted;
    for (int i : PossibleHullPoints(points, areaTolerance))
        sorted.push_back({std::atan2(Pt(i).y - cy, Pt(i).x - cx), i});
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        return a.angle < b.angle || (a.angle == b.angle && a.index < b.index);
    });
    auto dist2 = [&](int i) {
        const double dx = Pt(i).x - cx, dy = Pt(i).y - cy;
        return dx * dx + dy * dy;
    };
    // Runs of exactly equal angles keep their farthest point (the first of equally far
    // ones); a run may wrap from the end of the list to its start.
    std::vector<int> kept;
    std::vector<double> keptAngle;
    size_t i = 0;
    while (i < sorted.size()) {
        size_t j = i + 1;
        int best = sorted[i].index;
        while (j < sorted.size() && sorted[j].angle == sorted[i].angle) {
            if (dist2(sorted[j].index) > dist2(best))
                best = sorted[j].index;
            ++j;
        }
        kept.push_back(best);
        keptAngle.push_back(sorted[i].angle);
        i = j;
    }
    if (kept.size() > 1 && keptAngle.front() == keptAngle.back()) {
        if (dist2(kept.back()) > dist2(kept.front()))
            kept.front() = kept.back();
        kept.pop_back();
    }
    border = std::move(kept);
    return border.size() >= 3;
}

bool CTin::ComputeConvexHull() {
    const int n = static_cast<int>(border.size());
    if (n < 3)
        return false;
    if (n == 3)  // three points in a line make no hull
        return Orientation(Pt(border[0]), Pt(border[1]), Pt(border[2])) == -1;
    // Removed entries are unlinked; prev stops at the list's start, next wraps.
    std::vector<int> prev(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        prev[static_cast<size_t>(i)] = i - 1;
        next[static_cast<size_t>(i)] = i + 1 < n ? i + 1 : -1;
    }
    int first = 0, remaining = n;
    auto after = [&](int e) {
        const int x = next[static_cast<size_t>(e)];
        return x >= 0 ? x : first;
    };
    auto remove = [&](int e) {
        const int p = prev[static_cast<size_t>(e)], x = next[static_cast<size_t>(e)];
        if (p >= 0)
            next[static_cast<size_t>(p)] = x;
        else
            first = x;
        if (x >= 0)
            prev[static_cast<size_t>(x)] = p;
        --remaining;
    };
    int a = 0, b = 1, c = 2;
    const long long limit = 4LL * n + 16;
    for (long long step = 0; step < limit && remaining >= 3; ++step) {
        const int o = Orientation(Pt(border[a]), Pt(border[b]), Pt(border[c]));
        if (o == -1) {
            if (a > b) {
                std::vector<int> hull;
                for (int e = first; e >= 0; e = next[static_cast<size_t>(e)])
                    hull.push_back(border[static_cast<size_t>(e)]);
                border = std::move(hull);
                return border.size() > 2;
            }
            a = b;
            b = c;
            c = after(c);
        } else {
            remove(b);
            const int before = prev[static_cast<size_t>(a)];
            if (before < 0) {
                b = c;
                c = after(c);
            } else {
                b = a;
                a = before;
            }
        }
    }
    return false;
}

void CTin::MakeHullFan() {
    const int n = static_cast<int>(border.size());
    // The insertion that follows makes about two triangles per point: reserving for them
    // now puts every triangle in one reservation, where access is a plain indexed load.
    triangles.SetSize(0, std::max(n, 2 * points.GetSize()));
    for (int a = 0; a + 2 < n; ++a) {
        CTriInfo tri;
        tri.corner[0] = border[0];
        tri.corner[1] = border[static_cast<size_t>(a + 1)];
        tri.corner[2] = border[static_cast<size_t>(a + 2)];
        tri.neighbour[0] = a + 3 < n ? a + 1 : -1;
        tri.neighbour[1] = a - 1;
        tri.neighbour[2] = -1;
        AddTri(tri);
        LegalizeEdge(a, 2);
    }
}

namespace {

// Triangles met by earlier insertions, by cell of a coarse grid over the extent, so that a
// point far from the previous one starts its walk nearby. Coarser grids above the finest
// one (each cell covering four of the level below) answer where no point has fallen yet.
class WalkStarts {
public:
    WalkStarts(const CXYZTin& lo, const CXYZTin& hi, int points) : x0_(lo.x), y0_(lo.y) {
        const double sx = hi.x - lo.x, sy = hi.y - lo.y;
        // About eight points per cell, at most 2^11 cells a side.
        const double cells = std::max(points / 8.0, 1.0);
        double h = std::sqrt(std::max(sx, 1e-300) * std::max(sy, 1e-300) / cells);
        h = std::max({h, sx / 2048.0, sy / 2048.0, 1e-300});
        scale_ = 1.0 / h;
        int nx = std::clamp(static_cast<int>(sx * scale_) + 1, 1, 2048);
        int ny = std::clamp(static_cast<int>(sy * scale_) + 1, 1, 2048);
        for (;;) {
            levels_.push_back({nx, ny, std::vector<int>(static_cast<size_t>(nx) * ny, -1)});
            if (nx == 1 && ny == 1)
                break;
            nx = (nx + 1) / 2, ny = (ny + 1) / 2;
        }
    }

    void Cell(double x, double y, int& cx, int& cy) const {
        const Level& f = levels_.front();
        cx = std::clamp(static_cast<int>((x - x0_) * scale_), 0, f.nx - 1);
        cy = std::clamp(static_cast<int>((y - y0_) * scale_), 0, f.ny - 1);
    }
    // The triangle recorded in the smallest cell around (cx, cy) that has one; -1.
    int Start(int cx, int cy) const {
        for (const Level& l : levels_) {
            const int t = l.cells[static_cast<size_t>(cy) * l.nx + cx];
            if (t >= 0)
                return t;
            cx >>= 1, cy >>= 1;
        }
        return -1;
    }
    void Record(int cx, int cy, int t) {
        for (Level& l : levels_) {
            l.cells[static_cast<size_t>(cy) * l.nx + cx] = t;
            cx >>= 1, cy >>= 1;
        }
    }

private:
    struct Level {
        int nx, ny;
        std::vector<int> cells;
    };
    double x0_, y0_, scale_;
    std::vector<Level> levels_;
};

// Whether one of the first points, off the hull and repeating no earlier point, lies
// exactly on a hull edge. The walk finds such a point on a border edge, never strictly
// inside a triangle, so the attempt along the curve would be dropped at it: a grid given
// row by row or column by column shows one among its first points, and a few exact
// tests spare the curve's sort of every point.
bool HasEarlyPointOnHullEdge(const TinArray<CXYZTin>& points, const std::vector<int>& hull,
                             const std::vector<uint8_t>& onHull) {
    constexpr int kFirstPoints = 64;
    constexpr size_t kMaxHullEdges = 1024;
    const size_t m = hull.size();
    if (m < 3 || m > kMaxHullEdges)
        return false;
    const int count = std::min(points.GetSize(), kFirstPoints);
    for (int p = 0; p < count; ++p) {
        if (onHull[static_cast<size_t>(p)])
            continue;
        const CXYZTin& q = points.At(p);
        bool repeats = false;
        for (int e = 0; e < p && !repeats; ++e)
            repeats = points.At(e).x == q.x && points.At(e).y == q.y;
        if (repeats)
            continue;
        for (size_t e = 0; e < m; ++e) {
            const CXYZTin& a = points.At(hull[e]);
            const CXYZTin& b = points.At(hull[(e + 1) % m]);
            // Strictly between the ends: along x, or along y for an edge parallel to it.
            const bool between = a.x != b.x ? std::min(a.x, b.x) < q.x && q.x < std::max(a.x, b.x)
                                            : std::min(a.y, b.y) < q.y && q.y < std::max(a.y, b.y);
            if (between && tin_predicates::TurnSign(a.x, a.y, b.x, b.y, q.x, q.y) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace

bool CTin::InsertInteriorPoints(platform::ProgressSink* progress) {
    if (TriCount() == 0)
        return false;
    const int n = points.GetSize();
    triangles.SetSize(TriCount(), 2 * n);
    flipDepth = 0;

    std::vector<uint8_t> onHull(static_cast<size_t>(n), 0);
    for (int h : border)
        onHull[static_cast<size_t>(h)] = 1;

    // Where no four points are (nearly) co-circular, no point falls on an edge and no
    // point repeats an earlier-numbered one, the Delaunay triangles are unique and any
    // insertion order gives them; an order along a Hilbert curve keeps memory access
    // local and is much faster. When a point falls on an edge or a vertex, or an edge of
    // the result is co-circular within rounding, that attempt is dropped and the points
    // go in in index order, which decides every tie by the rule.
    if (!HasEarlyPointOnHullEdge(points, border, onHull)) {
        bool cancelled = false;
        if (InsertAlongCurve(onHull, progress, cancelled))
            return true;
        if (cancelled)
            return false;
        triangles.SetSize(0, 2 * n);
        MakeHullFan();
        flipDepth = 0;
    }

    int scaleDown = 1;
    int step = 1;
    if (progress) {
        while (n / scaleDown > 65535)
            scaleDown *= 10;
        const int range = n / scaleDown;
        step = std::max(range / 100, 1);
        progress->SetStatus(platform::LoadString(kCreatingTin, kTexts));
        progress->SetRange(0, range);
    }
    // Points go in in index order, each walk starting from the triangle of the previous
    // insertion, which fixes the triangles wherever the Delaunay rule leaves a choice
    // (the diagonals of a regular grid). A point far from the previous one would walk
    // across the whole TIN; it starts from the triangle recorded near it instead, and the
    // result of that walk is kept only where it cannot differ from the walk from the
    // previous triangle: strictly inside a triangle, on a border edge or on a vertex.
    // A grid given row by row grows faster than n log n here, and that is the order's,
    // not the loop's: each point takes over the fan of long thin triangles its row's
    // previous point has to the row below, a fan as long as their circumcircles keep clear
    // of the far hull corners (about sqrt(2 x rows left) points). Those flips are strict,
    // not ties, and the numbering the rule fixes is the history of the triangles they move.
    WalkStarts starts(extentMin, extentMax, n);
    int start = 0, startCx = -2, startCy = -2;
    for (int i = 0; i < n; ++i) {
        if (progress) {
            const int at = i / scaleDown;
            if (at % step == 0 && i % scaleDown == 0) {
                progress->SetPos(at);
                if (progress->CheckCancelButton())
                    return false;
            }
        }
        if (onHull[static_cast<size_t>(i)])
            continue;
        const double x = Pt(i).x, y = Pt(i).y;
        int cx, cy;
        starts.Cell(x, y, cx, cy);
        int kind = kNotFound, corner = 0, t = -1;
        bool found = false;
        if (std::abs(cx - startCx) > 1 || std::abs(cy - startCy) > 1) {
            const int near = starts.Start(cx, cy);
            if (near >= 0 && near != start) {
                t = LocateTriangle(near, x, y, kind, corner);
                if (t >= 0) {
                    const CTriInfo& tri = Tri(t);
                    const CXYZTin& v = Pt(tri.corner[corner]);
                    found = kind == kInside ||
                            (kind == kOnEdge && tri.neighbour[(corner + 1) % 3] < 0) ||
                            (kind == kOnVertex && v.x == x && v.y == y);
                }
            }
        }
        if (!found)
            t = LocateTriangle(start, x, y, kind, corner);
        // Not found, outside, or on an existing vertex: the point stays unused.
        if (t < 0 || kind == kOnVertex)
            continue;
        start = t;
        startCx = cx, startCy = cy;
        starts.Record(cx, cy, t);
        SplitAt(i, t, kind, corner);
    }
    return true;
}

bool CTin::InsertAlongCurve(const std::vector<uint8_t>& onHull, platform::ProgressSink* progress,
                            bool& cancelled) {
    const int n = points.GetSize();
    const double sx = extentMax.x - extentMin.x, sy = extentMax.y - extentMin.y;
    // About four points per cell of the curve.
    int order = 1;
    while (order < 16 && (1LL << (2 * order)) < n / 4)
        ++order;
    const double cells = double((1u << order) - 1);
    const double scale = cells / std::max(std::max(sx, sy), 1e-300);
    std::vector<uint32_t> keys;
    std::vector<int> sequence;
    keys.reserve(static_cast<size_t>(n));
    sequence.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (onHull[static_cast<size_t>(i)])
            continue;
        const double fx = std::clamp((Pt(i).x - extentMin.x) * scale, 0.0, cells);
        const double fy = std::clamp((Pt(i).y - extentMin.y) * scale, 0.0, cells);
        keys.push_back(HilbertIndex(static_cast<uint32_t>(fx), static_cast<uint32_t>(fy), order));
        sequence.push_back(i);
    }
    SortByKey(keys, sequence, 2 * order);

    int scaleDown = 1, step = 1;
    if (progress) {
        while (n / scaleDown > 65535)
            scaleDown *= 10;
        const int range = n / scaleDown;
        step = std::max(range / 100, 1);
        progress->SetStatus(platform::LoadString(kCreatingTin, kTexts));
        progress->SetRange(0, range);
    }
    tie_ = false;
    int start = 0;
    for (size_t s = 0; s < sequence.size() && !tie_; ++s) {
        if (progress && s % static_cast<size_t>(scaleDown) == 0) {
            const int at = static_cast<int>(s) / scaleDown;
            if (at % step == 0) {
                progress->SetPos(at);
                if (progress->CheckCancelButton()) {
                    cancelled = true;
                    break;
                }
            }
        }
        // The points lie in input order, the curve visits them anywhere: asking for a
        // point some insertions ahead hides the wait for memory behind the work between.
        if (s + kPrefetchAhead < sequence.size())
            __builtin_prefetch(&Pt(sequence[s + static_cast<size_t>(kPrefetchAhead)]));
        const int p = sequence[s];
        const double x = Pt(p).x, y = Pt(p).y;
        int kind, corner;
        const int t = LocateTriangle(start, x, y, kind, corner);
        if (t >= 0 && kind == kOnVertex) {
            // A later copy of a triangulated vertex is skipped either way.
            const int v = Tri(t).corner[corner];
            const CXYZTin& q = Pt(v);
            if (v < p && q.x == x && q.y == y)
                continue;
        }
        if (t < 0 || kind != kInside) {
            tie_ = true;
            break;
        }
        start = t;
        SplitAt(p, t, kind, corner);
    }
    if (cancelled || tie_)
        return false;
    // Every edge of the result must pass the circumcircle test beyond doubt: then these
    // are the only Delaunay triangles of the points, whatever a tie on the way decided.
    const int count = TriCount();
    for (int t = 0; t < count; ++t) {
        // The triangles run along the curve, their corners anywhere in the points.
        if (t + kPrefetchAhead < count) {
            const CTriInfo& ahead = Tri(t + kPrefetchAhead);
            for (int v : ahead.corner)
                __builtin_prefetch(&Pt(v));
        }
        const CTriInfo& tt = Tri(t);
        for (int k = 0; k < 3; ++k) {
            const int u = tt.neighbour[(k + 2) % 3];
            if (u < t)
                continue;
            const CTriInfo& tu = Tri(u);
            int i = 0;
            while (i < 3 && tu.neighbour[i] != t)
                ++i;
            if (i == 3)
                return false;
            const CXYZTin &a = Pt(tt.corner[(k + 2) % 3]), &b = Pt(tt.corner[k]);
            const CXYZTin &c = Pt(tt.corner[(k + 1) % 3]), &d = Pt(tu.corner[(i + 1) % 3]);
            if (!IsClearlyOutsideCircumcircle(a, b, c, d))
                return false;
        }
    }
    return true;
}

bool CTin::InsertPoint(int p, int& start) {
    const double x = Pt(p).x, y = Pt(p).y;
    int kind, corner;
    const int t = LocateTriangle(start, x, y, kind, corner);
    if (t < 0 || kind == kOnVertex)
        return false;
    start = t;
    return SplitAt(p, t, kind, corner);
}

void CTin::ReplaceNeighbour(int t, int from, int to) {
    if (t < 0 || t >= TriCount())
        return;
    CTriInfo& tri = Tri(t);
    const int k = SlotOf(tri, from);
    if (k < 3)
        tri.neighbour[k] = to;
}

bool CTin::SplitAt(int p, int t, int kind, int corner) {
    const int n = TriCount();
    const CTriInfo old = Tri(t);
    if (kind == kInside) {
        CTriInfo tn, tn1;
        tn.corner[0] = p, tn.corner[1] = old.corner[1], tn.corner[2] = old.corner[2];
        tn.neighbour[0] = n + 1, tn.neighbour[1] = t, tn.neighbour[2] = old.neighbour[2];
        tn1.corner[0] = p, tn1.corner[1] = old.corner[2], tn1.corner[2] = old.corner[0];
        tn1.neighbour[0] = t, tn1.neighbour[1] = n, tn1.neighbour[2] = old.neighbour[0];
        tn.mark = tn1.mark = old.mark;
        tn.shown = tn1.shown = old.shown;
        if (AddTri(tn) < 0)
            return false;
        if (AddTri(tn1) < 0) {
            triangles.SetSize(n);
            return false;
        }
        CTriInfo& tt = Tri(t);
        tt.corner[0] = p, tt.corner[1] = old.corner[0], tt.corner[2] = old.corner[1];
        tt.neighbour[0] = n, tt.neighbour[1] = n + 1, tt.neighbour[2] = old.neighbour[1];
        ReplaceNeighbour(old.neighbour[0], t, n + 1);
        ReplaceNeighbour(old.neighbour[2], t, n);
        LegalizeEdge(t, 0);
        LegalizeEdge(n, 0);
        LegalizeEdge(n + 1, 0);
        return true;
    }
    // On the edge from corner j to corner j + 1.
    const int j = corner, j1 = (corner + 1) % 3, j2 = (corner + 2) % 3;
    const int P = old.corner[j], Q = old.corner[j1], R = old.corner[j2];
    const int f = old.neighbour[j1];
    CTriInfo tn;
    tn.mark = old.mark;
    tn.shown = old.shown;
    tn.corner[0] = p, tn.corner[1] = Q, tn.corner[2] = R;
    if (f < 0) {
        tn.neighbour[0] = t, tn.neighbour[1] = -1, tn.neighbour[2] = old.neighbour[j2];
        if (AddTri(tn) < 0)
            return false;
        CTriInfo& tt = Tri(t);
        tt.corner[0] = p, tt.corner[1] = R, tt.corner[2] = P;
        tt.neighbour[0] = -1, tt.neighbour[1] = n, tt.neighbour[2] = old.neighbour[j];
        ReplaceNeighbour(old.neighbour[j2], t, n);
        LegalizeEdge(t, 0);
        LegalizeEdge(n, 0);
        return true;
    }
    // The triangle across the edge must link back with the edge's start at that slot;
    // a TIN with stale links is left as it is.
    if (f >= TriCount())
        return false;
    const CTriInfo oldF = Tri(f);
    int i = 0;
    while (i < 3 && oldF.neighbour[i] != t)
        ++i;
    if (i == 3 || oldF.corner[i] != P)
        return false;
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    const int W = oldF.corner[i1];
    CTriInfo tn1;
    tn1.mark = oldF.mark;
    tn1.shown = oldF.shown;
    tn.neighbour[0] = t, tn.neighbour[1] = n + 1, tn.neighbour[2] = old.neighbour[j2];
    tn1.corner[0] = p, tn1.corner[1] = W, tn1.corner[2] = Q;
    tn1.neighbour[0] = n, tn1.neighbour[1] = f, tn1.neighbour[2] = oldF.neighbour[i2];
    if (AddTri(tn) < 0)
        return false;
    if (AddTri(tn1) < 0) {
        triangles.SetSize(n);
        return false;
    }
    {
        CTriInfo& tt = Tri(t);
        tt.corner[0] = p, tt.corner[1] = R, tt.corner[2] = P;
        tt.neighbour[0] = f, tt.neighbour[1] = n, tt.neighbour[2] = old.neighbour[j];
        CTriInfo& ff = Tri(f);
        ff.corner[0] = p, ff.corner[1] = P, ff.corner[2] = W;
        ff.neighbour[0] = n + 1, ff.neighbour[1] = t, ff.neighbour[2] = oldF.neighbour[i1];
    }
    ReplaceNeighbour(old.neighbour[j2], t, n);
    ReplaceNeighbour(oldF.neighbour[i2], f, n + 1);
    LegalizeEdge(t, 0);
    LegalizeEdge(n, 0);
    LegalizeEdge(f, 0);
    LegalizeEdge(n + 1, 0);
    return true;
}

namespace {

// d lies exactly on the circle through a, b, c (a grid's squares): the circumcentre
// comparison decides as it always has, so grids keep their triangles. It is plain IEEE
// arithmetic without contracted products, the same everywhere.
bool TieIsOutside(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c, const CXYZ0& d) {
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double vx = c.x - a.x, vy = c.y - a.y;
    const double wx = d.x - a.x, wy = d.y - a.y;
    const double t = vx * uy - vy * ux;
    if (t == 0.0)
        return false;
    const double l = ux * ux + uy * uy, m = vx * vx + vy * vy;
    const double cx = -(vy * l - uy * m) * 0.5 / t;
    const double cy = -(ux * m - vx * l) * 0.5 / t;
    return (wx - cx) * (wx - cx) + (wy - cy) * (wy - cy) > cx * cx + cy * cy;
}

}  // namespace

bool CTin::IsOutsideCircumcircle(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c,
                                 const CXYZ0& d) const {
    // Strictly outside the circle through a, b, c, whichever way they run; never for a
    // collinear a, b, c. Decided exactly where rounding could decide it.
    const int turn = tin_predicates::TurnSign(a.x, a.y, b.x, b.y, c.x, c.y);
    if (turn == 0)
        return false;
    if (const int inside = tin_predicates::InCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y))
        return inside * turn < 0;
    return TieIsOutside(a, b, c, d);
}

namespace {

// Sign of the turn (q - p) x (r - p) given as its two products l - r: certain when the
// difference clears its rounding error (the same bound as TurnAgainst), else formed
// exactly from the points.
[[gnu::always_inline]] inline int TurnFromProducts(double l, double r, const CXYZ0& p,
                                                   const CXYZ0& q, const CXYZ0& s) {
    const double turn = l - r;
    const double margin = 2.0 * (tin_predicates::kTurnBound * (std::fabs(l) + std::fabs(r)) +
                                 tin_predicates::kEpsilon * std::fabs(turn));
    if (turn > margin)
        return 1;
    if (-turn > margin)
        return -1;
    return tin_predicates::TurnSign(p.x, p.y, q.x, q.y, s.x, s.y);
}

// For a, b, c known to run counter-clockwise (the triangles a flip makes, which the flip
// has checked strictly convex) and d the far corner across the edge from c to a: whether
// that edge is flipped, that is d not strictly outside the circle through a, b, c
// (IsOutsideCircumcircle) and the quadrilateral strictly convex (FlipEdge's test, with
// P = b, Q = c, R = a, S = d). The minors of the in-circle determinant taken about d are
// the turns (d, b, c) and (d, a, b) that test needs, so they are formed once.
[[gnu::always_inline]] inline bool FlipsCcw(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c,
                                            const CXYZ0& d) {
    const tin_predicates::InCircleEstimate e =
        tin_predicates::EstimateInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
    int inside = e.Sign();
    if (inside == 0)
        inside = tin_predicates::ExactInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
    if (inside < 0 || (inside == 0 && TieIsOutside(a, b, c, d)))
        return false;
    // S - P against Q - P below 0: the turn (b, d, c), which is minus the turn (d, b, c);
    // against R - P above 0: the turn (b, d, a), which is the turn (d, a, b).
    return TurnFromProducts(e.bdxcdy, e.cdxbdy, b, c, d) > 0 &&
           TurnFromProducts(e.adxbdy, e.bdxady, d, a, b) > 0;
}

}  // namespace

// IsOutsideCircumcircle, false also at a near tie: d on the circle through a, b, c within
// rounding, the in-circle determinant within a bound well above its error.
bool CTin::IsClearlyOutsideCircumcircle(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c,
                                        const CXYZ0& d) const {
    const tin_predicates::InCircleEstimate e =
        tin_predicates::EstimateInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
    const double near = e.alift * std::fabs(e.bdxcdy - e.cdxbdy) +
                        e.blift * std::fabs(e.cdxady - e.adxcdy) +
                        e.clift * std::fabs(e.adxbdy - e.bdxady);
    if (std::fabs(e.det) <= 1e-12 * near)
        return false;
    const int turn = tin_predicates::TurnSign(a.x, a.y, b.x, b.y, c.x, c.y);
    if (turn == 0)
        return false;
    int inside = e.Sign();
    if (inside == 0)
        inside = tin_predicates::ExactInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
    if (inside != 0)
        return inside * turn < 0;
    return TieIsOutside(a, b, c, d);
}

namespace {

// The corner after and before corner k, for k in 0..2.
inline int NextCorner(int k) {
    return k == 2 ? 0 : k + 1;
}
inline int PrevCorner(int k) {
    return k == 0 ? 2 : k - 1;
}

}  // namespace

// The innermost loop of the build (a grid takes dozens of tests and flips per point):
// the in-circle test, the flip and the neighbour updates are inlined into it.
void CTin::LegalizeEdge(int t, int k) {
    LegalizeEdgeOf(t, k, false);
}

// ccw: triangle t is known to run counter-clockwise (it comes from a flip), so the
// circumcircle test can leave out the turn of its corners, which is then never 0.
[[gnu::flatten]] void CTin::LegalizeEdgeOf(int t, int k, bool ccw) {
    if (flipDepth >= kMaxFlipDepth)
        return;
    const int u = Tri(t).neighbour[PrevCorner(k)];
    if (u < 0)
        return;
    const CTriInfo& tu = Tri(u);
    const int i = SlotOf(tu, t);
    if (i == 3)
        return;
    const CTriInfo& tt = Tri(t);
    const CXYZTin &a = Pt(tt.corner[PrevCorner(k)]), &b = Pt(tt.corner[k]);
    const CXYZTin &c = Pt(tt.corner[NextCorner(k)]), &d = Pt(tu.corner[NextCorner(i)]);
    if (ccw) {
        if (!FlipsCcw(a, b, c, d))
            return;
        ApplyFlip(t, k, u, i);
    } else if (IsOutsideCircumcircle(a, b, c, d) || !FlipEdge(t, k, u, i)) {
        return;
    }
    ++flipDepth;
    LegalizeEdgeOf(t, k, true);
    LegalizeEdgeOf(u, i, true);
    --flipDepth;
}

bool CTin::FlipEdge(int t, int k, int u, int i) {
    CTriInfo& tt = Tri(t);
    CTriInfo& tu = Tri(u);
    const int k1 = NextCorner(k), k2 = PrevCorner(k), i1 = NextCorner(i);
    const CXYZTin& P = Pt(tt.corner[k]);
    const CXYZTin& Q = Pt(tt.corner[k1]);
    const CXYZTin& R = Pt(tt.corner[k2]);
    const CXYZTin& S = Pt(tu.corner[i1]);
    // The new edge P-S must cross the old one: Q and R on either side of it.
    if (!(tin_predicates::TurnSign(P.x, P.y, S.x, S.y, Q.x, Q.y) < 0 &&
          tin_predicates::TurnSign(P.x, P.y, S.x, S.y, R.x, R.y) > 0))
        return false;
    ApplyFlip(t, k, u, i);
    return true;
}

void CTin::ApplyFlip(int t, int k, int u, int i) {
    CTriInfo& tt = Tri(t);
    CTriInfo& tu = Tri(u);
    const int k2 = PrevCorner(k), i1 = NextCorner(i);
    const int pIndex = tt.corner[k], sIndex = tu.corner[i1];
    const int tOldK = tt.neighbour[k];
    const int uOldI1 = tu.neighbour[i1];
    tt.corner[k2] = sIndex;
    tu.corner[i] = pIndex;
    tt.neighbour[k] = u;
    tt.neighbour[k2] = uOldI1;
    tu.neighbour[i1] = t;
    tu.neighbour[i] = tOldK;
    ReplaceNeighbour(uOldI1, u, t);
    ReplaceNeighbour(tOldK, t, u);
}

// ---- Break lines

bool CTin::EnforceBreakLines(platform::ProgressSink* progress) {
    SnapBreakLines();
    if (points.GetSize() < 3 || TriCount() == 0)
        return false;
    walkDirection = 1;
    const int lines = static_cast<int>(breakLines.size());
    if (progress) {
        progress->SetStatus(platform::LoadString(kBreaklineProcessing, kTexts));
        progress->SetRange(0, lines);
    }
    const int nt = TriCount(), np = points.GetSize();
    triangles.SetSize(nt, 5 * nt);
    points.SetSize(np, np + nt);
    for (int l = 0; l < lines; ++l) {
        if (progress) {
            progress->SetPos(l + 1);
            if (progress->CheckCancelButton())
                return false;
        }
        InsertBreakLineEdges(l);
    }
    return true;
}

void CTin::SnapBreakLines() {
    const int np = points.GetSize();
    std::vector<uint8_t> used(static_cast<size_t>(np), 0);
    for (int t = 0; t < TriCount(); ++t)
        for (int c : Tri(t).corner)
            if (c >= 0 && c < np)
                used[static_cast<size_t>(c)] = 1;
    // Triangulated vertices lie farther apart than the tolerance, so a used vertex is
    // its own match; a skipped duplicate takes the vertex it was found on.
    int start = 0;
    for (CBreakLine& line : breakLines) {
        for (int& v : line.indices) {
            if (v < 0 || v >= np || used[static_cast<size_t>(v)])
                continue;
            int kind, corner;
            const int t = LocateTriangle(start, Pt(v).x, Pt(v).y, kind, corner);
            if (t < 0)
                continue;
            start = t;
            if (kind == kOnVertex)
                v = Tri(t).corner[corner];
        }
    }
}

bool CTin::FindVertexCorner(int v, int& t, int& k) const {
    for (t = 0; t < TriCount(); ++t)
        for (k = 0; k < 3; ++k)
            if (Tri(t).corner[k] == v)
                return true;
    t = -1;
    k = 0;
    return false;
}

bool CTin::StepAroundVertex(int& d, int& k) {
    const int v = Tri(d).corner[k];
    auto neighbourInDirection = [&] {
        return walkDirection == 1 ? Tri(d).neighbour[(k + 1) % 3] : Tri(d).neighbour[k];
    };
    int nb = neighbourInDirection();
    if (nb < 0) {
        walkDirection = walkDirection == 1 ? 0 : 1;
        nb = neighbourInDirection();
        if (nb < 0)
            return false;
    }
    d = nb;
    for (k = 0; k < 3; ++k)
        if (Tri(d).corner[k] == v)
            return true;
    return false;
}

bool CTin::FindSegmentWedge(int& d, int& k, int& s, const CBreakLine& line) {
    const int count = static_cast<int>(line.indices.size());
    const int limit = TriCount() + count;
    for (int steps = 0; steps <= limit; ++steps) {
        if ((!line.closed && s >= count - 1) || s >= count)
            return true;
        const CXYZTin& from = Pt(line.indices[static_cast<size_t>(s)]);
        const int endIndex = line.indices[static_cast<size_t>((s + 1) % count)];
        const CXYZTin& to = Pt(endIndex);
        const double dx = to.x - from.x, dy = to.y - from.y;
        const CTriInfo& tri = Tri(d);
        const CXYZTin& v = Pt(tri.corner[k]);
        const CXYZTin& a = Pt(tri.corner[(k + 1) % 3]);
        const CXYZTin& b = Pt(tri.corner[(k + 2) % 3]);
        const double w = Cross(a.x - v.x, a.y - v.y, dx, dy);
        const double u = Cross(dx, dy, b.x - v.x, b.y - v.y);
        if (w > areaTolerance && u > areaTolerance)
            return true;
        if (std::fabs(w) <= areaTolerance && u > areaTolerance) {
            k = (k + 1) % 3;
            if (Tri(d).corner[k] == endIndex)
                ++s;
            continue;
        }
        if (std::fabs(u) <= areaTolerance && w > areaTolerance) {
            k = (k + 2) % 3;
            if (Tri(d).corner[k] == endIndex)
                ++s;
            continue;
        }
        if (!StepAroundVertex(d, k))
            return false;
    }
    return false;
}

void CTin::InsertBreakLineEdges(int lineIndex) {
    const CBreakLine line = breakLines[static_cast<size_t>(lineIndex)];
    const int count = static_cast<int>(line.indices.size());
    if (count < 2)
        return;
    for (int v : line.indices)
        if (v < 0 || v >= points.GetSize())
            return;
    int d, k;
    if (!FindVertexCorner(line.indices[0], d, k))
        return;
    int s = 0;
    if (!FindSegmentWedge(d, k, s, line))
        return;
    // Each crossing adds a vertex and two triangles; this bounds a walk that floating
    // point could otherwise keep going.
    const long long limit = 4LL * TriCount() + 4LL * count;
    for (long long guard = 0; guard < limit; ++guard) {
        if ((!line.closed && s >= count - 1) || s >= count)
            return;
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const int n = Tri(d).neighbour[k2];
        if (n < 0)
            return;
        int j = 0;
        while (j < 3 && Tri(n).neighbour[j] != d)
            ++j;
        if (j == 3)
            return;
        const CXYZ0 from = Pt(line.indices[static_cast<size_t>(s)]);
        const int endIndex = line.indices[static_cast<size_t>((s + 1) % count)];
        const CXYZ0 to = Pt(endIndex);
        const int V = Tri(d).corner[k], A = Tri(d).corner[k1];
        const int B = Tri(d).corner[k2];
        CXYZ0 x;
        if (!IntersectSegments2D(from, to, Pt(A), Pt(B), false, false, tolerance, x))
            return;
        const int p = AddPt(CXYZTin(x.x, x.y, x.z));
        if (p < 0)
            return;
        const int j1 = (j + 1) % 3;
        const int W = Tri(n).corner[j1];
        const int T1 = TriCount(), T2 = T1 + 1;
        const int dOld = Tri(d).neighbour[k1];  // across V-A
        const int nOld = Tri(n).neighbour[j1];  // across A-W
        CTriInfo t1, t2;
        t1.corner[0] = V, t1.corner[1] = A, t1.corner[2] = p;
        t1.neighbour[0] = d, t1.neighbour[1] = dOld, t1.neighbour[2] = T2;
        t2.corner[0] = p, t2.corner[1] = A, t2.corner[2] = W;
        t2.neighbour[0] = n, t2.neighbour[1] = T1, t2.neighbour[2] = nOld;
        t1.mark = Tri(d).mark, t1.shown = Tri(d).shown;
        t2.mark = Tri(n).mark, t2.shown = Tri(n).shown;
        Tri(d).corner[k1] = p;
        Tri(d).neighbour[k1] = T1;
        Tri(n).corner[j] = p;
        Tri(n).neighbour[j1] = T2;
        if (AddTri(t1) < 0 || AddTri(t2) < 0)
            return;
        ReplaceNeighbour(dOld, d, T1);
        ReplaceNeighbour(nOld, n, T2);

        const int side = Orientation(from, to, Pt(W));
        if (side == -1) {
            d = T2;
            k = 0;
        } else if (side == 1) {
            d = n;
            k = j;
        } else {
            if (W == endIndex)
                ++s;
            d = n;
            k = j1;
            if (!FindSegmentWedge(d, k, s, line))
                return;
        }
    }
}

// ---- Single points and removal

bool CTin::InsertPointAt(int& start, double x, double y, double z) {
    if (TriCount() == 0)
        return false;
    int t = -1, kind = kNotFound, corner = 0;
    if (start >= 0)
        t = LocateTriangle(start, x, y, kind, corner);
    if (t < 0) {
        // In index order: the first triangle holding the point, classified (inside, on an
        // edge or on a vertex) as the walk classifies it.
        for (int i = 0; i < TriCount() && t < 0; ++i)
            if (IsInsideTriangle(i, x, y))
                t = LocateTriangle(i, x, y, kind, corner);
    }
    start = t;
    if (t < 0 || kind == kOnVertex || HasVertexNear(t, x, y))
        return false;
    const int p = AddPt(CXYZTin(x, y, z));
    if (p < 0)
        return false;
    triangles.SetSize(TriCount(), 2);
    flipDepth = 0;
    if (SplitAt(p, t, kind, corner))
        return true;
    points.SetSize(p);
    return false;
}

bool CTin::HasVertexNear(int t, double x, double y) const {
    // A vertex within the tolerance of a point in triangle t is a corner of t or of a
    // neighbour unless the triangles there are thinner than the tolerance.
    auto near = [&](int tri) {
        for (int v : Tri(tri).corner) {
            const CXYZTin& a = Pt(v);
            if (std::fabs(x - a.x) <= tolerance && std::fabs(y - a.y) <= tolerance)
                return true;
        }
        return false;
    };
    if (near(t))
        return true;
    for (int n : Tri(t).neighbour)
        if (n >= 0 && n < TriCount() && near(n))
            return true;
    return false;
}

bool CTin::RemoveTriangle(int t) {
    const int count = TriCount();
    if (t < 0 || t >= count)
        return false;
    if (count == 1) {
        Clear();
        return true;
    }
    const bool withNormal = triangleNormals.GetSize() == count;
    triangles.RemoveAt(t, 1);
    for (int i = 0; i < count - 1; ++i) {
        for (int& nb : Tri(i).neighbour) {
            if (nb == t)
                nb = -1;
            else if (nb > t)
                --nb;
        }
    }
    if (withNormal)
        triangleNormals.RemoveAt(t, 1);
    return true;
}

bool CTin::RemoveSharpBorderTriangles(double angle, bool onlyLoneBorder,
                                      platform::ProgressSink* progress) {
    if (angle == 0.0)
        return true;
    if (progress) {
        progress->SetStatus(platform::LoadString(kUpdatingOutline, kTexts));
        progress->SetRange(0, 100);
    }
    const int maxPasses = TriCount();
    int range = 100;
    for (int pass = 0; pass < maxPasses; ++pass) {
        int removed = 0;
        for (int i = 0; i < TriCount(); ++i) {
            const int borders = Tri(i).BorderEdgeCount();
            if (borders == 0 || (onlyLoneBorder && borders != 1))
                continue;
            for (int k = 0; k < 3 && i < TriCount(); ++k) {
                if (Tri(i).neighbour[k] != -1)
                    continue;
                if (IsSharpBorderEdge(i, k, angle, false)) {
                    RemoveTriangle(i);
                    ++removed;
                }
            }
        }
        if (removed == 0) {
            if (progress)
                progress->SetPos(range);
            break;
        }
        if (progress) {
            if (pass == 0) {
                range = removed;
                progress->SetRange(0, range);
                progress->SetPos(0);
            } else {
                progress->SetPos(std::max(range - removed, 0));
            }
            if (progress->CheckCancelButton())
                break;
        }
    }
    return true;
}
