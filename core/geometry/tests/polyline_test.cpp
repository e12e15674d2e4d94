// Polylines: vertex edits and index errors, flags, lengths, extent, orientation and point
// containment, copies, and the densified and smoothed forms (Catmull-Rom through the control
// points, B-spline basis, flat lines kept flat).
#include "core/geometry/polyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/base/exceptions.h"

namespace {

CPolyline Line(const std::vector<CXYZ0>& points, bool closed = false) {
    CPolyline p;
    for (const CXYZ0& q : points)
        p.AddVertex(CVertex(q.x, q.y, q.z));
    if (closed)
        p.SetClosed();
    return p;
}

// The vertices run counter-clockwise. Left open, the square has three edges; the closed flag adds
// the fourth without adding a vertex.
CPolyline UnitSquare(bool closed = false) {
    return Line({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, closed);
}

// An open, gently curving line in 3D.
CPolyline Curve(int count) {
    std::vector<CXYZ0> pts;
    for (int i = 0; i < count; ++i)
        pts.push_back({i * 1.0, std::sin(i * 0.7), 0.3 * i});
    return Line(pts);
}

// The null check has to be an ASSERT because the lines after it dereference v. It leaves only this
// helper, so the calling test carries on after a failure.
void ExpectAt(const CVertex* v, const CXYZ0& p) {
    ASSERT_NE(v, nullptr);
    EXPECT_DOUBLE_EQ(v->x, p.x);
    EXPECT_DOUBLE_EQ(v->y, p.y);
    EXPECT_DOUBLE_EQ(v->z, p.z);
}

TEST(Polyline, DefaultsAndVertexDefaults) {
    CPolyline p;
    EXPECT_EQ(p.layer, "0");
    EXPECT_EQ(p.flags, 8);
    EXPECT_EQ(p.smoothKind, 0);
    EXPECT_EQ(p.shown, 1);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetSmoothed(), nullptr);

    const CVertex v(1, 2, 3, 16);
    EXPECT_EQ(v.layer, "0");
    EXPECT_TRUE(v.name.empty());
    EXPECT_EQ(v.shown, 1);
    EXPECT_TRUE(v.IsFlag16());
    CVertex w(0);
    w.SetFlag16(true);
    w.SetFlag8(true);
    // 24 is 16 + 8: each setter touches its own bit, so clearing 16 below leaves the 8 in place.
    EXPECT_EQ(w.flags, 24);
    w.SetFlag16(false);
    EXPECT_EQ(w.flags, 8);
    EXPECT_FALSE(w.IsFlag16());
}

TEST(Polyline, VertexListEditsAndIndexErrors) {
    CPolyline p = Line({{0, 0, 0}, {1, 0, 0}});
    // AddVertex returns the index of the new vertex, here 2. The x values then go from 0, 1, 2 to
    // -1, 0, 1, 2 after the insertion at 0, and to -1, 1, 2 once index 1 is removed.
    EXPECT_EQ(p.AddVertex(CVertex(2, 0, 0)), 2);
    EXPECT_TRUE(p.InsertVertex(0, CVertex(-1, 0, 0)));
    EXPECT_FALSE(p.InsertVertex(4, CVertex(9, 0, 0)));  // appending is AddVertex's job
    ASSERT_EQ(p.GetCount(), 4);
    EXPECT_EQ(p.GetVertex(0)->x, -1);
    EXPECT_EQ(p.GetVertex(4), nullptr);
    EXPECT_TRUE(p.RemoveVertex(1));
    EXPECT_FALSE(p.RemoveVertex(3));
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetVertex(1)->x, 1);

    p.Reverse();
    EXPECT_EQ(p.GetVertex(0)->x, 2);
    EXPECT_EQ(p.GetVertex(2)->x, -1);

    // A negative index throws, while one past the end is answered with null or false, as the
    // checks above show. Callers that probe beyond the last vertex need no exception handling, but
    // those counting downwards do.
    EXPECT_THROW(p.GetVertex(-1), platform::InvalidArgumentException);
    EXPECT_THROW(p.InsertVertex(-1, CVertex()), platform::InvalidArgumentException);
    EXPECT_THROW(p.RemoveVertex(-1), platform::InvalidArgumentException);
    EXPECT_EQ(p.GetSmoothedVertex(0), nullptr);

    p.SetCount(5);
    EXPECT_EQ(p.GetVertex(4)->layer, "0");
    p.RemoveAll();
    EXPECT_EQ(p.GetCount(), 0);
}

TEST(Polyline, FlagsAndSmoothKind) {
    CPolyline p;
    p.SetClosed();
    EXPECT_TRUE(p.IsClosed());
    // The default 8 plus the closed bit 1 makes 9. A mask counts as set only if all its bits are
    // present: 5 is 4 + 1, and the 4 is missing although the 1 is there.
    EXPECT_TRUE(p.IsFlagSet(9));
    EXPECT_FALSE(p.IsFlagSet(5));
    p.SetOpen();
    EXPECT_FALSE(p.IsClosed());
    EXPECT_EQ(p.flags, 8);

    struct Case {
        int stored;
        bool accepted;
        int kept;
    };
    const Case setCases[] = {
        {6, true, 6}, {1000, true, 1000}, {5, false, 0}, {0, false, 0}, {7, false, 0}};
    for (const Case& c : setCases) {
        SCOPED_TRACE(c.stored);
        // Starting from 42, which is no accepted kind, shows that a refused value resets the field
        // to 0 and does not merely leave the old one standing.
        p.smoothKind = 42;
        EXPECT_EQ(p.SetSmoothKind(c.stored), c.accepted);
        EXPECT_EQ(p.smoothKind, c.kept);
        EXPECT_EQ(p.GetSmoothKind(), c.kept);
    }

    // The kind read back tests bits, so raw values from files still classify.
    const int raw[][2] = {{7, 6}, {1006, 6}, {1001, 1000}, {1000, 1000}, {4, 0}, {996, 0}};
    // A kind matches when all its bits are present, and 6 is preferred over 1000. So 7 (4+2+1)
    // reads as 6, and 1006 holds the bits of both and still reads as 6. 4 lacks the 2 of 6, and
    // 996 lacks the 8 of 1000 as well as that 2, so both read as 0.
    for (const auto& r : raw) {
        p.smoothKind = r[0];
        EXPECT_EQ(p.GetSmoothKind(), r[1]) << r[0];
    }
}

TEST(Polyline, LengthsOpenAndClosed) {
    CPolyline square = UnitSquare();
    EXPECT_EQ(square.GetLength2D(), 3.0);
    EXPECT_EQ(square.GetLength3D(), 3.0);
    square.SetClosed();
    EXPECT_EQ(square.GetLength2D(), 4.0);
    EXPECT_EQ(square.GetLength3D(), 4.0);

    // The sides 3 and 4 give 5 in plan, and 5 with the rise of 12 gives 13 in space. Closing a
    // two-vertex line counts that one edge twice, hence 10 and 26.
    CPolyline slope = Line({{0, 0, 0}, {3, 4, 12}}, true);
    EXPECT_EQ(slope.GetLength2D(), 10.0);  // there and back
    EXPECT_EQ(slope.GetLength3D(), 26.0);
    EXPECT_EQ(slope.Length2D(0, 1), 5.0);
    EXPECT_EQ(slope.Length3D(1, 0), 13.0);
    // Index 2 is past the last vertex and -1 is before the first. The segment lengths answer 0 for
    // both, unlike GetVertex, which throws on a negative index.
    EXPECT_EQ(slope.Length3D(0, 2), 0.0);
    EXPECT_EQ(slope.Length2D(-1, 0), 0.0);

    // The closing edge of a single vertex runs from the vertex to itself and adds nothing.
    CPolyline single = Line({{1, 1, 1}}, true);
    EXPECT_EQ(single.GetLength3D(), 0.0);
}

TEST(Polyline, Extent) {
    // The nines show that an empty polyline overwrites all six outputs with zeros as well as
    // returning false.
    double v[6] = {9, 9, 9, 9, 9, 9};
    CPolyline empty;
    EXPECT_FALSE(empty.GetExtent(v[0], v[1], v[2], v[3], v[4], v[5]));
    for (double d : v)
        EXPECT_EQ(d, 0.0);

    CPolyline p = Line({{1, -2, 5}, {-3, 4, 0}, {2, 0, -1}});
    ASSERT_TRUE(p.GetExtent(v[0], v[1], v[2], v[3], v[4], v[5]));
    // The outputs come in pairs per axis, minimum before maximum: x from -3 to 2, y from -2 to 4,
    // z from -1 to 5.
    const double expected[6] = {-3, 2, -2, 4, -1, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;
}

TEST(Polyline, OrientationAndCounterClockwise) {
    struct Case {
        const char* what;
        CPolyline line;
        int orientation;
        bool reversed;
    };
    // Orientation is -1 for counter-clockwise, 1 for clockwise and 0 where there is no turn; the
    // zero rows are reversed too, so MakeCounterClockwise spares only -1. In the last row twice
    // the area is about 1e-6, while a product such as 6e5 * 4e6 is 2.4e12, where neighbouring
    // doubles lie about 5e-4 apart. Summing raw coordinate products would lose the sign there.
    const Case cases[] = {
        {"counter-clockwise square", UnitSquare(), -1, false},
        {"clockwise square", Line({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}), 1, true},
        {"two vertices", Line({{0, 0, 0}, {1, 0, 0}}), 0, true},
        {"collinear", Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0, true},
        // One deep reflex corner: its turn outweighs the three convex ones.
        {"counter-clockwise with a reflex corner",
         Line({{0, 0, 0}, {10, 0, 0}, {1, 1, 0}, {0, 10, 0}}), -1, false},
        {"clockwise with a reflex corner", Line({{0, 10, 0}, {1, 1, 0}, {10, 0, 0}, {0, 0, 0}}), 1,
         true},
        {"counter-clockwise at survey coordinates",
         Line({{6e5, 4e6, 0}, {6e5 + 1e-3, 4e6, 0}, {6e5 + 1e-3, 4e6 + 1e-3, 0}}), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line.GetOrientation(), c.orientation);
        CPolyline p = c.line;
        p.MakeCounterClockwise();
        // The first vertex tells whether the order was turned: after a reversal it is the old last
        // one, otherwise the old first one.
        EXPECT_EQ(p.GetVertex(0)->x, c.line.GetVertex(c.reversed ? c.line.GetCount() - 1 : 0)->x);
        EXPECT_EQ(p.GetVertex(0)->y, c.line.GetVertex(c.reversed ? c.line.GetCount() - 1 : 0)->y);
    }
}

TEST(Polyline, ContainsPointEvenOdd) {
    // An L shape, left open: the closing edge counts all the same.
    const CPolyline ell = Line({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
    struct Case {
        const CPolyline* line;
        double x, y;
        bool inside;
    };
    const CPolyline square = UnitSquare();
    // Right and bottom edges count as inside, left and top edges as outside. With this split, a
    // point midway along the edge between two neighbouring squares falls in one of them, not in
    // both or neither. The point (1.5, 1.5) lies in the notch of the L, within its extent but
    // outside its outline.
    const Case cases[] = {
        {&square, 0.5, 0.5, true},  {&square, 1.0, 0.5, true},  // right edge: inside
        {&square, 0.0, 0.5, false},                             // left edge: outside
        {&square, 1.5, 0.5, false}, {&square, 0.5, 1.5, false},
        {&square, 0.5, 0.0, true},   // bottom edge
        {&square, 0.5, 1.0, false},  // top edge
        {&ell, 0.5, 1.5, true},     {&ell, 1.5, 0.5, true},
        {&ell, 1.5, 1.5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line->ContainsPoint(c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
    EXPECT_FALSE(CPolyline().ContainsPoint(0, 0));
}

TEST(Polyline, CopyCarriesEveryFieldAndOneSmoothedCopy) {
    CPolyline source = Curve(4);
    // The fields set from here on get values other than those of a fresh polyline, so that a field
    // forgotten in the copy would show up below.
    source.layer = "breaks";
    source.elevation = 12.5;
    source.SetClosed();
    source.extra = 3;
    source.selected = 1;
    source.shown = 0;
    source.station = 2;
    source.SetSmoothKind(CPolyline::kSmoothCatmullRom);
    source.UpdateSmoothed(4);
    ASSERT_NE(source.GetSmoothed(), nullptr);

    // The target gets a smoothed copy of its own first, with another kind and size, so that the
    // assignment has an existing object to refill.
    CPolyline target = Curve(6);
    target.SetSmoothKind(CPolyline::kSmoothBSpline);
    target.UpdateSmoothed(2);
    CPolyline* reused = target.GetSmoothed();
    ASSERT_NE(reused, nullptr);

    target = source;
    EXPECT_EQ(target.layer, "breaks");
    EXPECT_EQ(target.elevation, 12.5);
    EXPECT_EQ(target.flags, source.flags);
    EXPECT_EQ(target.smoothKind, 1000);
    EXPECT_EQ(target.extra, 3);
    EXPECT_EQ(target.selected, 1);
    EXPECT_EQ(target.shown, 0);
    EXPECT_EQ(target.station, 2);
    EXPECT_EQ(target.GetCount(), 4);
    ASSERT_NE(target.GetSmoothed(), nullptr);
    // The assignment refills the target's existing smoothed object, so a pointer taken from
    // GetSmoothed before it still points at the current copy. The checks below add that this
    // object is not shared with the source and has no smoothed copy of its own.
    EXPECT_EQ(target.GetSmoothed(), reused);
    EXPECT_EQ(target.GetSmoothedCount(), source.GetSmoothedCount());
    EXPECT_EQ(target.GetSmoothed()->GetSmoothed(), nullptr);
    EXPECT_NE(target.GetSmoothed(), source.GetSmoothed());

    CPolyline plain;
    plain.Assign(source, false);
    EXPECT_EQ(plain.GetSmoothed(), nullptr);
    target.Assign(Curve(3), true);  // a source without a copy leaves none
    EXPECT_EQ(target.GetSmoothed(), nullptr);
    EXPECT_EQ(target.layer, "0");

    CPolyline self = source;
    // Assigning to itself must not clear the vertices or the smoothed copy before reading them.
    self = *&self;
    EXPECT_EQ(self.GetSmoothedCount(), source.GetSmoothedCount());
}

TEST(Polyline, AssignFromItsOwnSmoothedCopy) {
    CPolyline p = Curve(5);
    p.SetSmoothKind(CPolyline::kSmoothCatmullRom);
    p.UpdateSmoothed(3);
    const int samples = p.GetSmoothedCount();
    // The vertex is taken by value because the assignment below replaces the polyline that holds
    // it.
    const CVertex last = *p.GetSmoothedVertex(samples - 1);
    // The source of this assignment belongs to the target. Dropping or refilling the smoothed copy
    // before its vertices have been taken over would destroy the data being read. The smoothed
    // copy has none of its own, so p ends up without one.
    p = *p.GetSmoothed();
    EXPECT_EQ(p.GetCount(), samples);
    EXPECT_EQ(p.GetSmoothed(), nullptr);
    ExpectAt(p.GetVertex(samples - 1), last);
}

// Without rounding, an open Catmull-Rom curve has (count - 1) * n + 1 samples, an open B-spline
// two more, and a closed curve count * n + 1, with n below 1 taken as 1. For count 4 and n 2 that
// is 7, 9 and 9. Rounding in the summed step can add a sample to an open curve (30 instead of 29
// for 5 and 7) or cost a closed one its last (35 instead of 36).
struct SampleCase {
    const char* what;
    bool bSpline;
    bool closed;
    int count;
    int n;
    int samples;
};

// Expected counts were worked out by accumulating 1/n in doubles outside this code.
const SampleCase kSampleCases[] = {
    {"catmull-rom open n=1", false, false, 4, 1, 4},
    {"catmull-rom open n=2", false, false, 4, 2, 7},
    {"catmull-rom open drift gains one", false, false, 5, 7, 30},
    {"catmull-rom open 10x10 drift", false, false, 10, 10, 92},
    {"catmull-rom open n=0 as 1", false, false, 3, 0, 3},
    {"catmull-rom open n<0 as 1", false, false, 3, -4, 3},
    {"b-spline open n=1", true, false, 4, 1, 6},
    {"b-spline open n=2", true, false, 4, 2, 9},
    {"b-spline open drift gains one", true, false, 5, 7, 32},
    {"catmull-rom closed lands on count", false, true, 4, 2, 9},
    {"catmull-rom closed overshoot loses one", false, true, 5, 7, 35},
    {"catmull-rom closed 4x5 overshoot", false, true, 4, 5, 20},
    {"b-spline closed n=1", true, true, 3, 1, 4},
    {"b-spline closed overshoot", true, true, 5, 7, 35},
    {"one control point open", false, false, 1, 4, 1},
    {"one control point b-spline", true, false, 1, 4, 3},
    {"two control points closed", false, true, 2, 2, 5},
    {"no control points", true, true, 0, 3, 0},
};

TEST(PolylineDensify, SampleCountsAndEnds) {
    const double xs[] = {0, 1, 3, 4, 6, 7, 9, 8, 6, 5};
    const double ys[] = {0, 2, 2, -1, 0, 1, 3, 5, 4, 6};
    const double zs[] = {0, 1, 1, 2, 5, 5, 4, 3, 3, 1};
    for (const SampleCase& c : kSampleCases) {
        SCOPED_TRACE(c.what);
        CPolyline p;
        if (c.bSpline) {
            p.DensifyBSpline(c.count, xs, ys, zs, c.closed, c.n);
        } else {
            p.Densify(c.count, xs, ys, zs, c.closed, c.n);
        }
        ASSERT_EQ(p.GetCount(), c.samples);
        // With no control points there is no first or last one, and xs[c.count - 1] below would
        // read before the array.
        if (c.count == 0)
            continue;
        for (const CVertex& v : p.vertices) {
            EXPECT_EQ(v.flags, 32);
            EXPECT_EQ(v.layer, "0");
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
        const CXYZ0 first(xs[0], ys[0], zs[0]);
        const CXYZ0 last(xs[c.count - 1], ys[c.count - 1], zs[c.count - 1]);
        // The closed B-spline approximates its control points; the others start on them.
        if (!(c.bSpline && c.closed))
            ExpectAt(p.GetVertex(0), first);
        const CVertex start = *p.GetVertex(0);
        // An open curve has to end on its last control point whatever the drift. A closed one ends
        // on a repeat of its start only when the full count was reached: 4 points with n = 2 give
        // 9 samples and the repeat, while 5 with n = 7 give 35, not 36, and the last sample must
        // lie clear of the start.
        if (!c.closed) {
            ExpectAt(p.GetVertex(c.samples - 1), last);
        } else if (c.samples == c.count * std::max(c.n, 1) + 1) {
            ExpectAt(p.GetVertex(c.samples - 1), start);  // the closing repeat
        } else {
            EXPECT_GT(p.GetVertex(c.samples - 1)->Distance(start), 1e-6);
        }
    }
}

TEST(PolylineDensify, CatmullRomPassesThroughControlPoints) {
    const double xs[] = {0, 1, 3, 4, 6}, ys[] = {0, 2, 2, -1, 0}, zs[] = {0, 1, 1, 2, 5};
    for (int i = 0; i < 5; ++i) {
        // At a whole-number parameter the other control points must drop out completely, which is
        // why these comparisons are exact.
        const CXYZ0 open = CPolyline::EvalCatmullRomOpen(i, 5, xs, ys, zs);
        const CXYZ0 closed = CPolyline::EvalCatmullRomClosed(i, 5, xs, ys, zs);
        EXPECT_EQ(open.x, xs[i]);
        EXPECT_EQ(open.y, ys[i]);
        EXPECT_EQ(closed.x, xs[i]);
        EXPECT_EQ(closed.z, zs[i]);
    }
    // Closed at t = count is back at the first point; open ends clamp.
    EXPECT_EQ(CPolyline::EvalCatmullRomClosed(5, 5, xs, ys, zs).y, ys[0]);
    // Parameters outside the range are clamped: -1 gives the first control point, and 5, beyond
    // the last index 4, gives the last one, (6, 0, 5).
    const CXYZ0 start = CPolyline::EvalBSplineOpen(-1, 5, xs, ys, zs);
    EXPECT_EQ(start.x, 0.0);
    const CXYZ0 end = CPolyline::EvalBSplineOpen(5, 5, xs, ys, zs);
    EXPECT_DOUBLE_EQ(end.x, 6.0);
    EXPECT_DOUBLE_EQ(end.z, 5.0);

    // Halfway along segment 0 the open curve uses control x (0, 0, 1, 3), the closed one
    // wraps round to the last point, (6, 0, 1, 3).
    EXPECT_EQ(CPolyline::EvalCatmullRomOpen(0.5, 5, xs, ys, zs).x, 0.375);
    // At the halfway point the four weights are -1/16, 9/16, 9/16 and -1/16. The open curve gets
    // 9/16 - 3/16 = 0.375; the closed one also takes -6/16 from the last point, which brings it to
    // 0.
    EXPECT_EQ(CPolyline::EvalCatmullRomClosed(0.5, 5, xs, ys, zs).x, 0.0);
}

TEST(PolylineDensify, BSplineBasis) {
    struct Case {
        double d, w;
    };
    // Inside a distance of 1 the weight is 2/3 - d² + |d|³/2, so -0.5 gives 23/48. From 1 to 2 it
    // is (2 - |d|)³/6, so 1.5 gives 1/48, and beyond 2 it is zero. The sign of d makes no
    // difference.
    const Case cases[] = {{0, 4.0 / 6}, {1, 1.0 / 6},    {-1, 1.0 / 6},    {2, 0},
                          {-2.5, 0},    {1.5, 1.0 / 48}, {-0.5, 23.0 / 48}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CubicBSplineBasis(c.d), c.w) << c.d;
    // The four control points around a sample must have weights that add up to 1, or the curve
    // would be pulled towards or away from the origin. Steps of 0.125 are exact in binary, so the
    // loop does reach u = 1.
    for (double u = 0; u <= 1.0; u += 0.125) {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += CubicBSplineBasis(1 - i + u);
        EXPECT_NEAR(sum, 1.0, 1e-15) << u;
    }
}

TEST(PolylineSmooth, InPlaceEndsAndClosingRule) {
    struct Case {
        const char* what;
        bool bSpline;
        double lastDz;  // the last vertex repeats the first but for this height
        bool closed;
        int samples;
    };
    // A last vertex within 1e-12 of the first is dropped and the curve closed, leaving 4 control
    // points and 4 * 2 + 1 = 9 samples. Left open, 5 points give 4 * 2 + 1 = 9 for Catmull-Rom
    // too, so there only IsClosed tells the outcomes apart; the B-spline gives 11.
    const Case cases[] = {
        {"catmull-rom exact repeat", false, 0.0, true, 9},
        {"catmull-rom repeat at the tolerance", false, 1e-12, true, 9},
        {"catmull-rom 2e-12 apart stays open", false, 2e-12, false, 9},
        {"b-spline exact repeat", true, 0.0, true, 9},
        {"b-spline 2e-12 apart stays open", true, 2e-12, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPolyline p = Line({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, c.lastDz}});
        // A name on a control vertex must not be carried over to the samples that replace it.
        p.GetVertex(1)->name = "corner";
        if (c.bSpline) {
            EXPECT_TRUE(p.SmoothBSpline(2));
        } else {
            EXPECT_TRUE(p.SmoothCatmullRom(2));
        }
        EXPECT_EQ(p.IsClosed(), c.closed);
        ASSERT_EQ(p.GetCount(), c.samples);
        for (const CVertex& v : p.vertices)
            EXPECT_TRUE(v.name.empty());
        if (c.bSpline && c.closed) {
            // The closed B-spline approximates its control points and ends where it began.
            ExpectAt(p.GetVertex(c.samples - 1), *p.GetVertex(0));
        } else {
            ExpectAt(p.GetVertex(0), {0, 0, 0});
            // When the curve is closed it returns to the first vertex, at height 0, and not to the
            // dropped repeat at 1e-12.
            ExpectAt(p.GetVertex(c.samples - 1), {0, 0, c.closed ? 0.0 : c.lastDz});
        }
    }
}

TEST(PolylineSmooth, FourVerticesWithOneSamplePerSegment) {
    // Smoothing works in place, so the control vertices are kept here for comparison.
    const CPolyline control = Curve(4);
    CPolyline cr = control;
    cr.SmoothCatmullRom(1);
    ASSERT_EQ(cr.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        ExpectAt(cr.GetVertex(i), *control.GetVertex(i));

    CPolyline bs = control;
    bs.SmoothBSpline(1);
    ASSERT_EQ(bs.GetCount(), 6);
    ExpectAt(bs.GetVertex(0), *control.GetVertex(0));
    ExpectAt(bs.GetVertex(5), *control.GetVertex(3));
    EXPECT_EQ(bs.GetVertex(0)->flags, 32);
}

TEST(PolylineSmooth, FlatLinesStayExactlyFlat) {
    // A weighted sum of four equal heights can differ from that height in its last bits,
    // especially with steps of 1/7. The heights are therefore compared exactly, for both curve
    // kinds, open and closed.
    const double z = 123.456789;
    for (bool closed : {false, true}) {
        for (bool bSpline : {false, true}) {
            CPolyline p = Line({{0, 0, z}, {1.3, 0.2, z}, {2.1, 1.7, z}, {0.4, 2.9, z}}, closed);
            if (bSpline) {
                p.SmoothBSpline(7);
            } else {
                p.SmoothCatmullRom(7);
            }
            for (const CVertex& v : p.vertices)
                ASSERT_EQ(v.z, z);
        }
    }
}

TEST(PolylineSmooth, TriangleClosedByARepeatSmoothsSafely) {
    // Three vertices, the last repeating the first, leave two control points on a
    // closed curve: every neighbour index must still fall inside them.
    CPolyline p = Line({{0, 0, 0}, {4, 2, 1}, {0, 0, 0}});
    p.SmoothCatmullRom(2);
    EXPECT_TRUE(p.IsClosed());
    ASSERT_EQ(p.GetCount(), 5);
    ExpectAt(p.GetVertex(2), {4, 2, 1});
    ExpectAt(p.GetVertex(4), {0, 0, 0});
    // The bounds leave room for a curve that swings a little past 0 and 4, but not for a
    // coordinate read from outside the two control points.
    for (const CVertex& v : p.vertices) {
        EXPECT_GE(v.x, -1.0);
        EXPECT_LE(v.x, 5.0);
    }

    // Two vertices are left as they are, where smoothing would have given 1 * 5 + 3 = 8 samples.
    // The closed triangle above is also down to two control points but was smoothed, so the
    // minimum applies to the vertices before the repeat is dropped.
    CPolyline two = Line({{0, 0, 0}, {1, 1, 1}});
    two.SmoothBSpline(5);
    EXPECT_EQ(two.GetCount(), 2);  // too short to smooth
}

TEST(PolylineSmooth, SmoothedCopyFollowsControlVertices) {
    CPolyline p = Curve(5);
    p.UpdateSmoothed(4);
    EXPECT_EQ(p.GetSmoothed(), nullptr);  // kind 0: nothing to build

    p.SetSmoothKind(CPolyline::kSmoothBSpline);
    p.layer = "contours";
    ASSERT_TRUE(p.UpdateSmoothed(4));
    ASSERT_NE(p.GetSmoothed(), nullptr);
    EXPECT_EQ(p.GetCount(), 5);  // control vertices untouched
    EXPECT_EQ(p.GetSmoothedCount(), 4 * 4 + 3);
    EXPECT_EQ(p.GetSmoothed()->layer, "contours");
    EXPECT_EQ(p.GetSmoothed()->GetSmoothed(), nullptr);

    // Switching the kind off keeps the last copy as it is.
    p.smoothKind = 0;
    // With the kind at 0 an update does nothing, so the copy no longer matches the control
    // vertices: it keeps its 19 samples although a sixth vertex was added.
    p.AddVertex(CVertex(9, 9, 9));
    p.UpdateSmoothed(4);
    EXPECT_EQ(p.GetSmoothedCount(), 4 * 4 + 3);

    p.SetSmoothKind(CPolyline::kSmoothCatmullRom);
    p.UpdateSmoothed(2);
    // The vertex added while smoothing was off counts now: six vertices make five segments, so
    // sample 10 is the last and lies on (9, 9, 9).
    EXPECT_EQ(p.GetSmoothedCount(), 5 * 2 + 1);
    ExpectAt(p.GetSmoothedVertex(10), {9, 9, 9});
}

TEST(PolylineSmooth, HiddenSamplesSurviveAnEditThatKeepsTheirNumber) {
    CPolyline p = Curve(4);
    p.SetSmoothKind(CPolyline::kSmoothCatmullRom);
    p.UpdateSmoothed(3);
    ASSERT_EQ(p.GetSmoothedCount(), 10);
    p.GetSmoothedVertex(4)->shown = 0;

    // The hidden mark belongs to a sample's index, not its position. Three segments of three steps
    // still give 10 samples after the move, so index 4 stays hidden; index 6 is control vertex 2,
    // at 2 * 3, and follows the new height.
    p.GetVertex(2)->z += 1.0;  // moving a vertex keeps the sample count
    p.UpdateSmoothed(3);
    ASSERT_EQ(p.GetSmoothedCount(), 10);
    EXPECT_EQ(p.GetSmoothedVertex(4)->shown, 0);
    EXPECT_EQ(p.GetSmoothedVertex(5)->shown, 1);
    EXPECT_EQ(p.GetSmoothed()->shown, 1);
    EXPECT_DOUBLE_EQ(p.GetSmoothedVertex(6)->z, p.GetVertex(2)->z);

    // The copy's own shown flag outlives a rebuild even when the sample count changes, from 10 to
    // 13 here. The flags of the single samples do not, since an old index would then mean another
    // place on the curve.
    p.GetSmoothed()->shown = 0;
    p.AddVertex(CVertex(5, 0, 0));  // a new vertex changes the count
    p.UpdateSmoothed(3);
    ASSERT_EQ(p.GetSmoothedCount(), 13);
    EXPECT_EQ(p.GetSmoothed()->shown, 0);
    for (const CVertex& v : p.GetSmoothed()->vertices)
        EXPECT_EQ(v.shown, 1);
}

}  // namespace
