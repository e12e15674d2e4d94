/*
 * Turns a TIN into contour polylines by walking from triangle to triangle along each level.
 * Generate checks its arguments, merges the interval classes into one ascending level list, copies
 * the TIN into plain arrays and lists the triangles that each level touches; then, level by level,
 * it traces, thins and joins. A walk is driven by Crossing values: classify a triangle, take its
 * entry or exit point, step to the neighbour. These helpers share traceLevel_ and the visited
 * stamps, which TraceLevel sets first, so they give meaningful answers only during a trace.
 * Generate appends to m_result, and Init empties it.
 */
#include "surface/contour.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "core/geometry/line_helpers.h"
#include "core/geometry/polyline_join.h"
#include "core/tin/tin.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"

namespace {

constexpr platform::StringEntry kTexts[] = {
    {contour_text::kCreatingContourLines, "Creating contour lines..."},
};

constexpr int kVertexFlag = CVertex::k3DPolylineVertex;

// Brings a corner or slot index back into 0..2: 4 gives 1, and -1 gives 2 where a plain % would
// give -1.
inline int Mod3(int i) {
    return ((i % 3) + 3) % 3;
}

inline int Sign(double z, double level) {
    return z > level ? 1 : (z < level ? -1 : 0);
}

// A box test on x and y, not a distance: with t = 0.5, points 0.4 apart on both axes are close
// although they lie 0.57 apart. Height is left out because the vertices of one level share it.
inline bool Close2D(const CVertex& a, const CVertex& b, double t) {
    return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t;
}

// Cheap test before the copying join: both lines must be open with at least two vertices, and one
// of the four pairings of their ends must meet.
bool MayJoin(const CPolyline& a, const CPolyline& b) {
    if (a.IsClosed() || b.IsClosed() || a.GetCount() < 2 || b.GetCount() < 2)
        return false;
    const CVertex* ends[2][2] = {{a.GetVertex(0), a.GetVertex(a.GetCount() - 1)},
                                 {b.GetVertex(0), b.GetVertex(b.GetCount() - 1)}};
    for (const CVertex* p : ends[0])
        for (const CVertex* q : ends[1])
            if (EndsMeet(*p, *q, CContour::kJoinTolerance))
                return true;
    return false;
}

}  // namespace

CContour::CContour() {
    Init();
}

CContour::~CContour() = default;

// Empties the results and puts the default layers back, so it has to run before SetLayers, not
// after it. The working copy of the TIN is left alone; LoadGeometry overwrites it.
void CContour::Init() {
    m_result.clear();
    m_levels.clear();
    m_levelClasses.clear();
    static constexpr const char* kNames[kClassCount] = {"CONTOUR0", "CONTOUR1", "CONTOUR2",
                                                        "CONTOUR3"};
    static constexpr int kColours[kClassCount] = {3, 1, 7, 14};
    for (int k = 0; k < kClassCount; ++k) {
        CLayer& layer = m_layers[static_cast<size_t>(k)];
        layer.SetDefault();
        layer.name = kNames[k];
        layer.lineType = "CONTINUOUS";
        layer.colour = kColours[k];
    }
    m_intervals.fill(0.0);
    m_lowest = m_highest = 0.0;
    m_tolerance = kMinTolerance;
}

// Generate reads the layer names while it traces, so layers set later do not reach polylines
// already in m_result.
void CContour::SetLayers(const CLayer* class0, const CLayer* class1, const CLayer* class2,
                         const CLayer* class3) {
    const CLayer* given[kClassCount] = {class0, class1, class2, class3};
    for (int k = 0; k < kClassCount; ++k)
        if (given[k])
            m_layers[static_cast<size_t>(k)] = *given[k];
}

// The comparisons are written negated so that a NaN argument fails them and is refused. A TIN
// without triangles, without area or with a single height is refused too.
bool CContour::CheckParameters(CTin& tin, double lowest, double highest,
                               const std::array<double, kClassCount>& intervals) const {
    if (tin.triangles.GetSize() < 1)
        return false;
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!tin.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return false;
    if (!(xmax > xmin) || !(ymax > ymin) || !(zmin < zmax) || !(lowest < highest))
        return false;
    // The requested range has to touch the TIN's heights, but may reach beyond them at either end.
    if (!(zmax >= lowest) || !(highest >= zmin))
        return false;
    // An interval of 0 is accepted and switches its class off; one larger than the TIN's height
    // range is refused.
    for (double interval : intervals)
        if (!(interval >= 0.0) || !(interval <= zmax - zmin))
            return false;
    return true;
}

// Merges the classes' level series, all of which start at m_lowest, into one ascending list
// without repeats. From 100 to 110 with intervals 1 and 5, the capacity is 11 + 3 = 14 but 11
// levels result; 100, 105 and 110 get class 1 and the others class 0.
bool CContour::BuildLevels() {
    long long capacity = 0;
    for (double interval : m_intervals)
        if (interval > 0.0)
            capacity += static_cast<long long>((m_highest - m_lowest) / interval + 1.0);
    if (capacity <= 0)
        return false;
    m_levels.clear();
    m_levelClasses.clear();
    m_levels.reserve(static_cast<size_t>(capacity));
    m_levelClasses.reserve(static_cast<size_t>(capacity));
    std::array<long long, kClassCount> counter{};
    for (;;) {
        int best = -1;
        double smallest = 0.0;
        for (int k = 0; k < kClassCount; ++k) {
            const double interval = m_intervals[static_cast<size_t>(k)];
            if (!(interval > 0.0))
                continue;
            // Multiplying by a counter, instead of adding the interval again and again, keeps
            // rounding errors from piling up along the series.
            const double candidate =
                m_lowest + static_cast<double>(counter[static_cast<size_t>(k)]) * interval;
            // On equal candidates the higher class wins: a level that is both minor and
            // major belongs to the major layer.
            if (best < 0 || candidate <= smallest) {
                best = k;
                smallest = candidate;
            }
        }
        if (best < 0 || smallest > m_highest || static_cast<long long>(m_levels.size()) >= capacity)
            break;
        m_levels.push_back(smallest);
        m_levelClasses.push_back(best);
        // Each class standing on the chosen level moves on, so a shared level is listed once. The
        // comparison repeats the expression that produced the candidate, which makes exact
        // equality hold at least for the winner and guarantees progress.
        for (int k = 0; k < kClassCount; ++k) {
            const double interval = m_intervals[static_cast<size_t>(k)];
            if (interval > 0.0 &&
                m_lowest + static_cast<double>(counter[static_cast<size_t>(k)]) * interval ==
                    smallest)
                ++counter[static_cast<size_t>(k)];
        }
    }
    return !m_levels.empty();
}

// Copies points, corners and neighbours into arrays indexed by triangle, and notes each triangle's
// lowest and highest corner. It must run before CollectLevelTriangles and TraceLevel, which read
// these arrays.
void CContour::LoadGeometry(const CTin& tin) {
    const int np = tin.points.GetSize();
    const int nt = tin.triangles.GetSize();
    points_.resize(static_cast<size_t>(np));
    for (int p = 0; p < np; ++p) {
        const CXYZTin& q = tin.points[p];
        points_[static_cast<size_t>(p)] = CXYZ0(q.x, q.y, q.z);
    }
    corners_.resize(static_cast<size_t>(nt));
    neighbours_.resize(static_cast<size_t>(nt));
    zmin_.resize(static_cast<size_t>(nt));
    zmax_.resize(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        const CTriInfo& tri = tin.triangles[t];
        auto& c = corners_[static_cast<size_t>(t)];
        auto& n = neighbours_[static_cast<size_t>(t)];
        double lo = 0.0, hi = 0.0;
        for (int k = 0; k < 3; ++k) {
            // A corner outside the points is read as the first point, so a damaged TIN
            // cannot index past the array.
            c[static_cast<size_t>(k)] =
                tri.corner[k] >= 0 && tri.corner[k] < np ? tri.corner[k] : 0;
            // A neighbour outside the triangle range becomes -1, which the stepping code takes as
            // the border of the TIN.
            n[static_cast<size_t>(k)] =
                tri.neighbour[k] >= 0 && tri.neighbour[k] < nt ? tri.neighbour[k] : -1;
            const double z =
                np > 0 ? points_[static_cast<size_t>(c[static_cast<size_t>(k)])].z : 0.0;
            lo = k == 0 ? z : std::min(lo, z);
            hi = k == 0 ? z : std::max(hi, z);
        }
        zmin_[static_cast<size_t>(t)] = lo;
        zmax_[static_cast<size_t>(t)] = hi;
    }
    // Stamp 0 means never visited; TraceLevel raises stamp_ before it marks anything.
    visited_.assign(static_cast<size_t>(nt), 0u);
    stamp_ = 0;
}

// Gives each level the triangles whose height range contains it, both ends included, in the order
// the sort delivered. With levels 100, 101, ... 110, a triangle from 101.5 to 104 goes into the
// lists of 102, 103 and 104. The binary search needs m_levels ascending.
void CContour::CollectLevelTriangles(const CTin& tin, std::vector<std::vector<int>>& lists) const {
    std::vector<int> order;
    tin.SortTrianglesByZ(0, order, true);
    lists.assign(m_levels.size(), {});
    for (int t : order) {
        const double lo = zmin_[static_cast<size_t>(t)], hi = zmax_[static_cast<size_t>(t)];
        auto j = static_cast<size_t>(std::lower_bound(m_levels.begin(), m_levels.end(), lo) -
                                     m_levels.begin());
        for (; j < m_levels.size() && m_levels[j] <= hi; ++j)
            lists[j].push_back(t);
    }
}

int CContour::Generate(CTin& tin, double tolerance, double lowest, double highest, double interval0,
                       double interval1, double interval2, double interval3,
                       platform::ProgressSink* progress) {
    const std::array<double, kClassCount> intervals{interval0, interval1, interval2, interval3};
    if (!CheckParameters(tin, lowest, highest, intervals))
        return 0;
    m_lowest = lowest;
    m_highest = highest;
    m_intervals = intervals;
    // The floor keeps the tolerance above zero, so the early return for zero in ThinVertices is
    // not taken from here.
    m_tolerance = tolerance > kMinTolerance ? tolerance : kMinTolerance;
    if (!BuildLevels())
        return 0;

    LoadGeometry(tin);
    std::vector<std::vector<int>> lists;
    CollectLevelTriangles(tin, lists);

    const int count = static_cast<int>(m_levels.size());
    if (progress) {
        progress->SetRange(0, count);
        progress->SetStatus(platform::LoadString(contour_text::kCreatingContourLines, kTexts));
    }
    for (int j = 0; j < count; ++j) {
        if (progress) {
            // Cancel is looked at between levels, so m_result never holds a half-traced level.
            if (progress->CheckCancelButton())
                return 0;
            progress->SetPos(j);
        }
        std::vector<CPolyline> level;
        TraceLevel(m_levels[static_cast<size_t>(j)], m_levelClasses[static_cast<size_t>(j)],
                   lists[static_cast<size_t>(j)], level);
        // Joining follows the thinning done in TraceLevel and works on this level alone, so lines
        // of different heights are not connected.
        JoinLevelPolylines(level);
        for (CPolyline& p : level)
            m_result.push_back(std::move(p));
        // Swapping with an empty vector releases the finished level's list, which clear() need not
        // do.
        std::vector<int>().swap(lists[static_cast<size_t>(j)]);
    }
    return 1;
}

// Signs are taken against traceLevel_, which may be nudged, not against the nominal level.
void CContour::ComputeSigns(int t, int s[3]) const {
    const auto& c = corners_[static_cast<size_t>(t)];
    for (int k = 0; k < 3; ++k)
        s[k] = Sign(points_[static_cast<size_t>(c[static_cast<size_t>(k)])].z, traceLevel_);
}

// Finds the first corner i from which the crossing can be described. A corner on the level gives
// kinds 3 to 6; otherwise a sign change along edge (i, i+1) gives 7 to 9. When the triangle lies
// wholly on one side, or touches the level with one corner only, there is nothing to trace.
bool CContour::FindStartCrossing(int t, Crossing& c) const {
    int s[3];
    ComputeSigns(t, s);
    if (s[0] == s[1] && s[1] == s[2] && s[0] != 0)
        return false;
    for (int i = 0; i < 3; ++i) {
        const int a = s[Mod3(i + 1)], b = s[Mod3(i + 2)];
        if (s[i] == 0) {
            int kind = 0;
            if (a * b < 0)
                kind = 6;
            else if (a != 0 && b == 0)
                kind = 5;
            else if (a == 0 && b != 0)
                kind = 4;
            else if (a == 0 && b == 0)
                kind = 3;
            else
                return false;
            c = {t, i, kind};
            return true;
        }
        if (s[i] * a < 0) {
            // The third corner decides the exit. Signs (1, -1, 1) give 8, leaving through edge
            // (i+1, i+2); (1, -1, -1) give 9, leaving through edge (i+2, i); (1, -1, 0) give 7,
            // leaving at corner i+2.
            const int kind = a * b < 0 ? 8 : (b * s[i] < 0 ? 9 : 7);
            c = {t, i, kind};
            return true;
        }
    }
    return false;
}

// Neighbour slot m belongs to the edge from corner m-1 to corner m. On success c describes the
// neighbour; on failure it is left unchanged.
bool CContour::StepAcrossEdge(Crossing& c, int neighbourSlot) const {
    const int next =
        neighbours_[static_cast<size_t>(c.triangle)][static_cast<size_t>(neighbourSlot)];
    if (next < 0)
        return false;
    const auto& n = neighbours_[static_cast<size_t>(next)];
    int k = -1;
    // Looks up the way back: if slot m+1 of the neighbour leads to the old triangle, the walk
    // enters through edge (m, m+1), the entry edge that kinds 7 to 9 expect.
    for (int m = 0; m < 3 && k < 0; ++m)
        if (n[static_cast<size_t>(Mod3(m + 1))] == c.triangle)
            k = m;
    if (k < 0)
        return false;
    const int kind = ClassifyFromEdge(next, k);
    if (kind == 0)
        return false;
    c = {next, k, kind};
    return true;
}

// Relies on the entry edge (k, k+1) being crossed and tests only where the line goes on. If
// neither other edge changes sign, the exit is taken to be corner k+2.
int CContour::ClassifyFromEdge(int t, int k) const {
    int s[3];
    ComputeSigns(t, s);
    if (s[0] == s[1] && s[1] == s[2] && s[0] != 0)
        return 0;
    if (s[Mod3(k + 1)] * s[Mod3(k + 2)] < 0)
        return 8;
    if (s[k] * s[Mod3(k + 2)] < 0)
        return 9;
    return 7;
}

// Assumes that corner p is on the level and looks at the other two. If both are on the same side,
// the line only touches this triangle at p, and the turn has to go on.
int CContour::ClassifyAtVertex(int t, int p) const {
    int s[3];
    ComputeSigns(t, s);
    const int a = s[Mod3(p + 1)], b = s[Mod3(p + 2)];
    if (a * b < 0)
        return 6;
    if (a != 0 && b == 0)
        return 5;
    if (a == 0 && b != 0)
        return 4;
    if (a == 0 && b == 0)
        return 3;
    return 0;
}

// Used when a line leaves through a corner: turns around that corner until a triangle is found
// that the level continues into. It turns one way first and, on reaching the border or the start
// again, begins once more from the start the other way.
bool CContour::StepAroundVertex(Crossing& c, int pivot) const {
    const int start = c.triangle;
    // Bounds the turn, so neighbour links that loop without returning to the start cannot hang it.
    const size_t limit = corners_.size() + 1;
    for (int direction = 0; direction < 2; ++direction) {
        int current = start, p = pivot;
        for (size_t guard = 0; guard < limit; ++guard) {
            const auto& n = neighbours_[static_cast<size_t>(current)];
            // Crosses one of the two edges that meet at the pivot: (p-1, p) in the first
            // direction, (p, p+1) in the second. Neighbouring triangles run along their shared
            // edge in opposite directions, so the matching slot below also yields the pivot's
            // index in the next triangle.
            const int next = n[static_cast<size_t>(direction == 0 ? p : Mod3(p + 1))];
            if (next < 0 || next == start)
                break;
            const auto& nn = neighbours_[static_cast<size_t>(next)];
            int k = -1;
            for (int m = 0; m < 3 && k < 0; ++m)
                if (nn[static_cast<size_t>(direction == 0 ? Mod3(m + 1) : m)] == current)
                    k = m;
            if (k < 0)
                break;
            current = next;
            p = k;
            if (const int kind = ClassifyAtVertex(current, p)) {
                c = {current, p, kind};
                return true;
            }
        }
    }
    return false;
}

// Picks the step from where the kind leaves the triangle: through an edge for 6, 8 and 9, through
// a corner for 4, 5 and 7.
bool CContour::StepToNextTriangle(Crossing& c) const {
    switch (c.kind) {
        case 6:
        case 8:
            return StepAcrossEdge(c, Mod3(c.i + 2));
        case 9:
            return StepAcrossEdge(c, c.i);
        case 4:
            return StepAroundVertex(c, Mod3(c.i + 1));
        case 5:
        case 7:
            return StepAroundVertex(c, Mod3(c.i + 2));
        // A flat triangle has no exit, so c stays as it is; a caller that has marked the triangle
        // then sees it as visited and stops.
        case 3:
            return true;
        default:
            return false;
    }
}

// Describes the same crossing with entry and exit swapped, so that the stepping code can walk
// backwards. Kind 6 at i = 0 runs from corner 0 to edge (1, 2); reversed it enters edge (1, 2) and
// ends at corner 0, which is kind 7 at i = 1.
CContour::Crossing CContour::ReverseCrossing(const Crossing& c) {
    switch (c.kind) {
        case 3:
            return {c.triangle, Mod3(c.i + 1), 3};
        case 4:
            return {c.triangle, Mod3(c.i + 1), 5};
        case 5:
            return {c.triangle, Mod3(c.i + 2), 4};
        case 6:
            return {c.triangle, Mod3(c.i + 1), 7};
        case 7:
            return {c.triangle, Mod3(c.i + 2), 6};
        case 8:
            return {c.triangle, Mod3(c.i + 1), 9};
        case 9:
            return {c.triangle, Mod3(c.i + 2), 8};
        default:
            return c;
    }
}

bool CContour::EdgePoint(int t, int a, int b, CXYZ0& out) const {
    const auto& c = corners_[static_cast<size_t>(t)];
    return PointOnLineAtZ(points_[static_cast<size_t>(c[static_cast<size_t>(Mod3(a))])],
                          points_[static_cast<size_t>(c[static_cast<size_t>(Mod3(b))])],
                          traceLevel_, out);
}

// Fills out with the entry or the exit point. Its z is a corner's height or the traced level, so
// TraceLevel replaces it. Kind 3 has no such points and returns false, which ends the walk.
bool CContour::GetCrossingPoint(const Crossing& c, bool exit, CXYZ0& out) const {
    const auto& corners = corners_[static_cast<size_t>(c.triangle)];
    auto corner = [&](int k) {
        out = points_[static_cast<size_t>(corners[static_cast<size_t>(Mod3(k))])];
        return true;
    };
    const int i = c.i;
    switch (c.kind) {
        case 4:
            return exit ? corner(i + 1) : corner(i);
        case 5:
            return exit ? corner(i + 2) : corner(i);
        case 6:
            return exit ? EdgePoint(c.triangle, i + 1, i + 2, out) : corner(i);
        case 7:
            return exit ? corner(i + 2) : EdgePoint(c.triangle, i, i + 1, out);
        case 8:
            return exit ? EdgePoint(c.triangle, i + 1, i + 2, out)
                        : EdgePoint(c.triangle, i, i + 1, out);
        case 9:
            return exit ? EdgePoint(c.triangle, i + 2, i, out)
                        : EdgePoint(c.triangle, i, i + 1, out);
        default:
            return false;
    }
}

void CContour::MarkVisited(const Crossing& c) {
    visited_[static_cast<size_t>(c.triangle)] = stamp_;
    // The triangle across an edge that lies on the level would trace the same edge again.
    int slot = -1;
    if (c.kind == 4)
        slot = Mod3(c.i + 1);
    else if (c.kind == 5)
        slot = c.i;
    if (slot >= 0) {
        const int n = neighbours_[static_cast<size_t>(c.triangle)][static_cast<size_t>(slot)];
        if (n >= 0)
            visited_[static_cast<size_t>(n)] = stamp_;
    }
}

int CContour::TraceLevel(double level, int levelClass, const std::vector<int>& candidates,
                         std::vector<CPolyline>& out) {
    // Raising the stamp makes the marks of earlier levels stale without touching the array. When
    // the counter wraps to 0, old stamps could match again, so the array is cleared and counting
    // restarts at 1.
    if (++stamp_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0u);
        stamp_ = 1;
    }
    auto isVisited = [this](int t) { return visited_[static_cast<size_t>(t)] == stamp_; };
    out.clear();
    out.reserve(candidates.size() / 4 + 1);

    int atLowest = 0, atHighest = 0;
    for (int t : candidates) {
        const double lo = zmin_[static_cast<size_t>(t)], hi = zmax_[static_cast<size_t>(t)];
        // Flat triangles have no say in the nudge: the level does not cross them, it covers them.
        if (lo == hi)
            continue;
        if (level == lo)
            ++atLowest;
        else if (level == hi)
            ++atHighest;
    }
    // A sloping triangle with its lowest corner on the level moves the trace up, and this wins
    // over one with its highest corner there, which moves it down. At level 100 with such a lowest
    // corner, traceLevel_ becomes 100.00000001 and that corner counts as below.
    traceLevel_ = atLowest > 0 ? level + kNudge : (atHighest > 0 ? level - kNudge : level);

    const std::string& layerName = m_layers[static_cast<size_t>(levelClass)].name;
    CVertex vertex(kVertexFlag);
    vertex.layer = layerName;
    auto point = [&](const CXYZ0& p) {
        vertex.Set(p.x, p.y, level);
        return vertex;
    };

    for (int t0 : candidates) {
        if (isVisited(t0))
            continue;
        Crossing start;
        if (!FindStartCrossing(t0, start)) {
            visited_[static_cast<size_t>(t0)] = stamp_;
            continue;
        }
        CPolyline polyline;
        polyline.layer = layerName;

        Crossing c = start;
        CXYZ0 p;
        // Each triangle adds its entry point and the last one its exit point as well, so three
        // triangles give four vertices.
        for (;;) {
            MarkVisited(c);
            if (!GetCrossingPoint(c, false, p))
                break;
            polyline.AddVertex(point(p));
            Crossing next = c;
            // A ring ends here too, on reaching its marked start triangle. Its exit point then
            // repeats the first vertex, which is how ThinVertices recognises it.
            if (!StepToNextTriangle(next) || isVisited(next.triangle)) {
                polyline.SetOpen();
                if (GetCrossingPoint(c, true, p))
                    polyline.AddVertex(point(p));
                break;
            }
            c = next;
        }

        // The backward walk's points, nearest first; they go in front of the line at the
        // end, which keeps a long walk linear.
        std::vector<CVertex> before;
        // Rings also pass through here, since they are closed only later; their first backward
        // step meets a visited triangle and adds nothing.
        if (!polyline.IsClosed()) {
            Crossing back = ReverseCrossing(start);
            if (StepToNextTriangle(back)) {
                for (;;) {
                    if (isVisited(back.triangle)) {
                        polyline.SetOpen();
                        break;
                    }
                    MarkVisited(back);
                    // Going backwards the exit point is taken, because the entry point is shared
                    // with the triangle before and is already in the line.
                    if (!GetCrossingPoint(back, true, p))
                        break;
                    before.push_back(point(p));
                    Crossing next = back;
                    if (!StepToNextTriangle(next) || isVisited(next.triangle)) {
                        polyline.SetOpen();
                        break;
                    }
                    back = next;
                }
            }
        }

        if (!before.empty()) {
            std::reverse(before.begin(), before.end());
            polyline.vertices.insert(polyline.vertices.begin(),
                                     std::make_move_iterator(before.begin()),
                                     std::make_move_iterator(before.end()));
        }
        if (ThinVertices(polyline, m_tolerance))
            out.push_back(std::move(polyline));
    }
    return 1;
}

int CContour::ThinVertices(CPolyline& polyline, double tolerance) {
    if (polyline.GetCount() == 0)
        return 0;
    // Drops end vertices that repeat the first one and marks the line closed; the loop removes
    // several repeats in a row. Two vertices or fewer cannot enclose anything and are set open
    // again.
    while (polyline.GetCount() > 1) {
        const CVertex& first = *polyline.GetVertex(0);
        const CVertex& last = *polyline.GetVertex(polyline.GetCount() - 1);
        if (std::fabs(first.x - last.x) > DBL_EPSILON || std::fabs(first.y - last.y) > DBL_EPSILON)
            break;
        polyline.RemoveVertex(polyline.GetCount() - 1);
        polyline.SetClosed();
    }
    if (polyline.GetCount() <= 2)
        polyline.SetOpen();
    if (tolerance == 0.0)
        return 1;

    if (polyline.IsClosed()) {
        int j = 0;
        // Compares each vertex with its successor, including the last with the first, and never
        // thins a ring below five vertices. After a removal j stays, so the same vertex is checked
        // against its new successor.
        while (polyline.GetCount() > 5 && j < polyline.GetCount()) {
            const int n = polyline.GetCount();
            const int next = (j + 1) % n;
            if (Close2D(*polyline.GetVertex(j), *polyline.GetVertex(next), tolerance)) {
                polyline.RemoveVertex(next);
                if (next < j)
                    --j;  // vertex 0 went: every later vertex moved down by one
            } else {
                ++j;
            }
        }
    } else {
        int r = 0;
        // The bound keeps the last vertex out of reach; both ends of an open line must survive, as
        // JoinLevelPolylines matches lines by them.
        while (polyline.GetCount() > 5 && r + 1 < polyline.GetCount() - 1) {
            if (Close2D(*polyline.GetVertex(r), *polyline.GetVertex(r + 1), tolerance))
                polyline.RemoveVertex(r + 1);
            else
                ++r;
        }
        // Near the end it is the last but one vertex that gives way, even in a line of five or
        // fewer.
        const int n = polyline.GetCount();
        if (n >= 3 && Close2D(*polyline.GetVertex(n - 2), *polyline.GetVertex(n - 1), tolerance))
            polyline.RemoveVertex(n - 2);
        return 1;
    }

    // Only closed lines get this far: a ring narrower than the tolerance in x or in y is dropped.
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!polyline.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return 0;
    if (tolerance > xmax - xmin || tolerance > ymax - ymin)
        return 0;
    return 1;
}

// A pending line has yet to look for a partner. Each pass settles one line or merges two into one
// that becomes pending again, so the pending count falls by one per pass and the loop ends.
void CContour::JoinLevelPolylines(std::vector<CPolyline>& polylines) {
    std::vector<char> pending(polylines.size(), 1);
    for (;;) {
        size_t k = 0;
        while (k < polylines.size() && !pending[k])
            ++k;
        if (k == polylines.size())
            return;
        pending[k] = 0;
        // Since k is the first pending line, a partner always lies behind it, and erasing the
        // partner leaves index k valid.
        for (size_t l = 0; l < polylines.size(); ++l) {
            if (!pending[l])
                continue;
            // The join copies both lines: try it only where two ends meet.
            if (!MayJoin(polylines[k], polylines[l]))
                continue;
            CPolyline joined;
            if (JoinPolylineEnds(polylines[k], polylines[l], joined, kJoinTolerance)) {
                polylines[k] = std::move(joined);
                pending[k] = 1;
                polylines.erase(polylines.begin() + static_cast<std::ptrdiff_t>(l));
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(l));
                break;
            }
        }
    }
}
