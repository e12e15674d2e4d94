// Building a TIN, checked triangle by triangle against an independent index-order insertion and
// for the Delaunay property: grids, random and degenerate sets, duplicates, break lines,
// progress and cancel, and stripped border triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/tin/tests/tin_checks.h"
#include "core/tin/tests/tin_reference_build.h"
#include "core/tin/tin.h"
#include "core/tin/tin_predicates.h"
#include "platform/base/progress.h"

using namespace tin_test;

namespace {

// Vertices keep the order of pts, so index i of a test's list is vertex i of the TIN. The tests on
// diagonals, duplicates and break lines name vertices by these numbers.
CTin TinOf(const std::vector<CXYZ0>& pts) {
    CTin tin;
    tin.SetPointCount(static_cast<int>(pts.size()));
    for (const CXYZ0& p : pts)
        tin.AddPoint(p.x, p.y, p.z);
    tin.TrimPoints();
    return tin;
}

int UsedCount(CTin& tin) {
    return tin.CountUsedPoints();
}

// Triangle by triangle, corners and neighbours in their slots, as the rule builds them.
void ExpectTrianglesOfTheRule(const std::vector<CXYZ0>& pts, const char* what) {
    SCOPED_TRACE(what);
    ReferenceBuild rule(pts);
    ASSERT_TRUE(rule.Run());
    CTin tin = TinOf(pts);
    ASSERT_TRUE(tin.Build(0.0));
    const auto& expected = rule.Triangles();
    // Fatal on a mismatch, because the loop below indexes expected by the TIN's triangle numbers.
    ASSERT_EQ(tin.triangles.GetSize(), static_cast<int>(expected.size()));
    // Mismatches are counted rather than reported one by one: a single shift in the numbering
    // would otherwise give a message for nearly each triangle after it.
    int differing = 0;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        const CTriInfo& got = tin.triangles[t];
        const auto& want = expected[static_cast<size_t>(t)];
        bool same = true;
        // Slot k is compared with slot k, so a triangle with the right corners stored in rotated
        // order counts as differing.
        for (int k = 0; k < 3; ++k)
            same = same && got.corner[k] == want.c[k] && got.neighbour[k] == want.n[k];
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

// byColumns changes the order of the points, not their coordinates: it decides whether i or j runs
// in the inner loop. Point (i, j) gets index j * nx + i by rows and i * ny + j by columns; with nx
// = 7 and ny = 4, point (3, 1) is number 10 or 13.
std::vector<CXYZ0> Grid(int nx, int ny, double x0, double y0, double step, bool byColumns) {
    std::vector<CXYZ0> pts;
    for (int a = 0; a < (byColumns ? nx : ny); ++a)
        for (int b = 0; b < (byColumns ? ny : nx); ++b) {
            const int i = byColumns ? a : b, j = byColumns ? b : a;
            pts.push_back({x0 + i * step, y0 + j * step, std::sin(0.3 * i) + 0.1 * j});
        }
    return pts;
}

}  // namespace

TEST(TinBuild, GridsGiveTheTrianglesOfIndexOrderInsertion) {
    ExpectTrianglesOfTheRule(Grid(3, 3, 0, 0, 1, false), "3 x 3");
    ExpectTrianglesOfTheRule(Grid(7, 4, 0, 0, 1, false), "7 x 4");
    ExpectTrianglesOfTheRule(Grid(12, 15, 0, 0, 2, true), "12 x 15 by columns");
    ExpectTrianglesOfTheRule(Grid(40, 40, 0, 0, 1, false), "40 x 40");
    // Multiples of 0.5 are exact in double even at these offsets, so the cells stay exactly
    // co-circular and the ties are real ones.
    ExpectTrianglesOfTheRule(Grid(60, 25, 6e5, 4e6, 0.5, false), "60 x 25 at survey coordinates");
    // Rows given from the top down, and a grid with every point given twice.
    std::vector<CXYZ0> down = Grid(30, 30, 0, 0, 1, false);
    // Row r trades places with row 29 - r, so fifteen swaps reverse the thirty rows; the last one
    // exchanges rows 14 and 15. Going on to r = 29 would undo them.
    for (size_t r = 0; r < 15; ++r)
        std::swap_ranges(down.begin() + r * 30, down.begin() + r * 30 + 30,
                         down.end() - (r + 1) * 30);
    ExpectTrianglesOfTheRule(down, "30 x 30 top down");
    std::vector<CXYZ0> twice = Grid(20, 20, 0, 0, 1, false);
    twice.insert(twice.end(), twice.begin(), twice.end());
    ExpectTrianglesOfTheRule(twice, "20 x 20 twice");
}

TEST(TinBuild, RandomSetsGiveTheTrianglesOfIndexOrderInsertion) {
    for (unsigned seed : {5u, 6u}) {
        std::mt19937_64 rng(seed);
        // The distribution's values may differ between standard libraries. That does no harm here,
        // because both builds are given the same pts and no stored result is compared.
        std::uniform_real_distribution<double> u(0.0, 100.0);
        std::vector<CXYZ0> pts;
        for (int i = 0; i < 3000; ++i)
            pts.push_back({u(rng), u(rng), u(rng)});
        // Some points on a lattice, which puts them on edges and circles.
        for (int i = 0; i < 300; ++i)
            pts.push_back({std::floor(u(rng)), std::floor(u(rng)), 1.0});
        ExpectTrianglesOfTheRule(pts, "random with lattice points");
    }
    // Points in general position have one Delaunay triangulation, whatever the order of
    // insertion: the same triangles, numbered as the build makes them.
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<CXYZ0> pts;
    for (int i = 0; i < 5000; ++i)
        pts.push_back({6e5 + u(rng), 4e6 + u(rng), u(rng)});
    ReferenceBuild rule(pts);
    ASSERT_TRUE(rule.Run());
    std::set<std::array<int, 3>> expected;
    for (const auto& t : rule.Triangles()) {
        std::array<int, 3> c = t.c;
        // Sorting the corners drops their slot order and the set drops the numbering, so this part
        // compares which triangles exist, not how they are stored.
        std::sort(c.begin(), c.end());
        expected.insert(c);
    }
    CTin tin = TinOf(pts);
    ASSERT_TRUE(tin.Build(0.0));
    EXPECT_EQ(TriangleSet(tin), expected);
    ExpectConsistentTopology(tin);
}

// The four corners lie on one circle, so either diagonal would satisfy the Delaunay condition. The
// test pins the tie to the diagonal from vertex 1 at (1, 0) to vertex 3 at (0, 1).
TEST(TinBuild, UnitSquareSplitsAlongTheFlippedDiagonal) {
    CTin tin = TinOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ASSERT_TRUE(tin.Build(0.0));
    ASSERT_EQ(tin.triangles.GetSize(), 2);
    EXPECT_TRUE(EdgeSet(tin).count({1, 3}));
    EXPECT_FALSE(EdgeSet(tin).count({0, 2}));
    ExpectConsistentTopology(tin);
}

TEST(TinBuild, DegenerateInputFailsAndClears) {
    struct Case {
        const char* what;
        std::vector<CXYZ0> pts;
    };
    const Case cases[] = {
        {"two points", {{0, 0, 0}, {1, 1, 0}}},
        {"coincident", {{2, 2, 0}, {2, 2, 1}, {2, 2 + 1e-7, 2}, {2, 2, 3}}},
        {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {5, 5, 1}}},
        {"three collinear through the centre", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
    };
    for (const Case& c : cases) {
        CTin tin = TinOf(c.pts);
        // Set to something other than "0", so that the check after the failed build proves a
        // reset.
        tin.layer = "L";
        EXPECT_FALSE(tin.Build(0.0)) << c.what;
        EXPECT_EQ(tin.points.GetSize(), 0) << c.what;
        EXPECT_EQ(tin.triangles.GetSize(), 0) << c.what;
        EXPECT_EQ(tin.layer, "0") << c.what;
    }
}

TEST(TinBuild, DegenerateSetsGiveValidTriangulations) {
    struct Case {
        const char* what;
        std::vector<CXYZ0> pts;
        int triangles;
        int used;
    };
    std::vector<CXYZ0> grid;
    for (int j = 0; j < 15; ++j)
        for (int i = 0; i < 12; ++i)
            grid.push_back({i * 2.0, j * 2.0, std::sin(i + j)});
    std::vector<CXYZ0> collinearHull{{0, 0, 0}, {1, 0, 0}, {2, 0, 0},    {3, 0, 0},
                                     {3, 3, 0}, {0, 3, 0}, {1.5, 1.5, 0}};
    // Nine points but six places: points 5 and 7 repeat point 4 at (2, 2), and point 8 repeats
    // point 6 at (1, 3). Offsets of 1e-7 and 5e-7 must count as the same place, while differing
    // heights do not make a new one.
    std::vector<CXYZ0> duplicates{{0, 0, 0}, {4, 0, 0},        {4, 4, 0},
                                  {0, 4, 0}, {2, 2, 7},        {2, 2, 9},
                                  {1, 3, 0}, {2 + 1e-7, 2, 8}, {1, 3 - 5e-7, 0}};
    std::vector<CXYZ0> lineAndApex;
    for (int i = 0; i <= 10; ++i)
        lineAndApex.push_back({double(i), 0, 0});
    lineAndApex.push_back({5, 3, 1});
    // The triangle counts follow from 2 * used - 2 - border edges. The grid has 180 points and 50
    // border edges, giving 308 = 2 * 11 * 14; the row with an apex has all 12 points on the
    // border, giving 24 - 2 - 12 = 10.
    const Case cases[] = {
        {"regular grid", grid, 2 * 11 * 14, 180},
        {"collinear points on the hull", collinearHull, 6, 7},
        {"duplicates within the tolerance", duplicates, 6, 6},
        {"collinear row and one apex", lineAndApex, 10, 12},
    };
    for (const Case& c : cases) {
        CTin tin = TinOf(c.pts);
        ASSERT_TRUE(tin.Build(0.0)) << c.what;
        EXPECT_EQ(tin.triangles.GetSize(), c.triangles) << c.what;
        ExpectConsistentTopology(tin);
        EXPECT_EQ(CountNonDelaunayEdges(tin), 0) << c.what;
        EXPECT_EQ(UsedCount(tin), c.used) << c.what;
        std::vector<std::pair<double, double>> plan;
        for (const CXYZ0& p : c.pts)
            plan.push_back({p.x, p.y});
        // The triangles must cover the whole convex hull, so a pocket left open along the border
        // shows up here as missing area.
        EXPECT_NEAR(tin.GetPlanArea(), HullArea(plan), 1e-9) << c.what;
    }
}

TEST(TinBuild, EarliestDuplicateIsTheTriangulatedVertex) {
    // Later copies of a point stay unused whatever order the build inserts in.
    CTin tin = TinOf({{0, 0, 0},
                      {10, 0, 0},
                      {10, 10, 0},
                      {0, 10, 0},
                      {9, 9, 1},
                      {1, 1, 2},
                      {9, 9, 3},
                      {1, 1, 4},
                      {5, 5, 5}});
    ASSERT_TRUE(tin.Build(0.0));
    EXPECT_TRUE(tin.IsVertexUsed(4));
    EXPECT_TRUE(tin.IsVertexUsed(5));
    EXPECT_FALSE(tin.IsVertexUsed(6));
    EXPECT_FALSE(tin.IsVertexUsed(7));
    double z;
    int t;
    // Point 4 gave (9, 9) a height of 1 and point 6 a height of 3, so reading back 1.0 shows that
    // the first copy's height is kept, not the last one's or a mean.
    ASSERT_TRUE(tin.GetHeightAt(0, 9, 9, z, t));
    EXPECT_EQ(z, 1.0);
}

TEST(TinBuild, RandomSetsAreDelaunayAndUseEveryPoint) {
    for (unsigned seed : {1u, 2u, 3u}) {
        for (int n : {10, 300, 5000}) {
            CTin tin;
            AddRandomPoints(tin, n, seed);
            ASSERT_TRUE(tin.Build(0.0));
            const int borderEdges = ExpectConsistentTopology(tin);
            // Euler's formula for a triangulation without holes that uses all n points: ten points
            // with six border edges give 20 - 2 - 6 = 12 triangles. It would not hold if a point
            // were dropped as a duplicate.
            EXPECT_EQ(tin.triangles.GetSize(), 2 * n - 2 - borderEdges);
            EXPECT_EQ(CountNonDelaunayEdges(tin), 0);
            EXPECT_EQ(UsedCount(tin), n);
        }
    }
}

// Circles through lattice points, each point moved a few units in the last place and the
// circles empty: the points of a circle are co-circular to within the in-circle test's
// rounding, so the floating-point filter cannot decide their edges and the exact test does,
// in the test a flip's new triangles take as in the first test of an edge. The result must
// be Delaunay by the exact test alone.
TEST(TinBuild, PointsJustOffCirclesAreDelaunayByTheExactTest) {
    // The 60 lattice points of x^2 + y^2 = 325^2 (325 = 5^2 13).
    const long long r = 325;
    std::vector<std::pair<double, double>> onCircle;
    for (long long x = -r; x <= r; ++x) {
        // The rounded root is only a candidate; the integer test below decides. For x = 36 it
        // gives 323 and 36^2 + 323^2 = 105625 = 325^2, so the point is taken. For x = 37 it also
        // gives 323, but the sum is 105698 and the point is refused.
        const auto y = static_cast<long long>(std::llround(std::sqrt(double(r * r - x * x))));
        if (x * x + y * y == r * r) {
            onCircle.push_back({double(x), double(y)});
            // At x = -325 and x = 325 y is 0, and mirroring it would add the same point twice.
            if (y != 0)
                onCircle.push_back({double(x), double(-y)});
        }
    }
    ASSERT_EQ(onCircle.size(), 60u);
    // One to three units in the last place either way, from the raw generator (the
    // distributions' output differs between standard libraries).
    std::mt19937_64 rng(12);
    // The lowest bit picks the direction and the rest, modulo 3, the number of steps; the <= makes
    // that one to three. For bits = 5 the value goes up, and (5 >> 1) % 3 = 2 gives three steps. A
    // coordinate of exactly 0 moves by the smallest subnormals, so it hardly leaves 0.
    auto off = [&](double v) {
        const uint64_t bits = rng();
        const double towards = (bits & 1) ? HUGE_VAL : -HUGE_VAL;
        for (uint64_t n = 0; n <= (bits >> 1) % 3; ++n)
            v = std::nextafter(v, towards);
        return v;
    };
    CTin tin;
    int count = 0;
    // Centres 700 apart with a radius of 325 leave a gap of 50 between neighbouring circles, so no
    // circle holds points of another.
    for (const double cx : {0.0, 700.0, 1400.0}) {
        for (const double cy : {0.0, 700.0}) {
            for (const auto& [x, y] : onCircle) {
                // One coordinate a line: the order of a call's arguments differs between
                // compilers.
                const double px = off(cx + x);
                const double py = off(cy + y);
                tin.AddPoint(px, py, 0.0);
                ++count;
            }
        }
    }
    tin.TrimPoints();
    ASSERT_TRUE(tin.Build(0.0));
    ExpectConsistentTopology(tin);
    EXPECT_EQ(UsedCount(tin), count);
    int undecided = 0, inside = 0;
    ForEachOppositeVertex(tin, [&](const CXYZTin& a, const CXYZTin& b, const CXYZTin& c,
                                   const CXYZTin& d) {
        undecided +=
            tin_predicates::EstimateInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y).Sign() == 0;
        // Counted with the exact predicate alone, so an edge that the estimate had decided wrongly
        // during the build would be found here.
        inside += tin_predicates::ExactInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y) > 0;
    });
    EXPECT_EQ(inside, 0);
    // Most edges inside the circles (57 a circle, seen from both sides) are beyond the filter.
    EXPECT_GT(undecided, 6 * 57);
}

TEST(TinQueries, LocationAndHeightOnRandomAndGridSets) {
    std::vector<CXYZ0> grid;
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i)
            grid.push_back({double(i), double(j), 3.0 * i - 2.0 * j + 1.0});
    CTin gridTin = TinOf(grid);
    CTin randomTin;
    AddRandomPoints(randomTin, 2000, 7, 20.0);
    ASSERT_TRUE(gridTin.Build(0.0));
    ASSERT_TRUE(randomTin.Build(0.0));
    // The two sets are told apart by their size: the grid has 21 * 21 = 441 points, the random set
    // 2000. Each set's heights lie on a plane, so the interpolated height is known without knowing
    // which triangle holds the point.
    auto plane = [](const CTin& tin, double x, double y) {
        return tin.points.GetSize() == 441 ? 3.0 * x - 2.0 * y + 1.0 : 0.01 * x + 0.02 * y + 5.0;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 20.0);
    for (CTin* tin : {&gridTin, &randomTin}) {
        int start = 0;
        for (int i = 0; i < 500; ++i) {
            const double x = u(rng), y = u(rng);
            double z;
            int t;
            if (!tin->GetHeightAt(start, x, y, z, t))
                continue;  // outside the random set's hull
            EXPECT_NEAR(z, plane(*tin, x, y), 1e-9);
            EXPECT_TRUE(tin->IsInsideTriangle(t, x, y));
            // Carrying the triangle over makes the searches begin all over the TIN instead of from
            // triangle 0 each time.
            start = t;
        }
    }
    int kind, corner;
    // On a grid vertex, on a grid edge, outside, from a start past the end.
    int t = gridTin.LocateTriangle(0, 7.0, 4.0, kind, corner);
    ASSERT_GE(t, 0);
    EXPECT_EQ(kind, CTin::kOnVertex);
    EXPECT_EQ(gridTin.GetTriangleCorner(t, corner)->x, 7.0);
    // Off by 4e-7 in both x and y, about 5.7e-7 in distance, which must still count as being on
    // the vertex.
    t = gridTin.LocateTriangle(0, 7.0 + 4e-7, 4.0 - 4e-7, kind, corner);
    EXPECT_EQ(kind, CTin::kOnVertex);
    t = gridTin.LocateTriangle(0, 7.5, 4.0, kind, corner);
    ASSERT_GE(t, 0);
    EXPECT_EQ(kind, CTin::kOnEdge);
    // This case and the next both return -1, so kind alone tells them apart: x = 25 lies beyond
    // the grid's 20, while a start equal to the triangle count names no triangle.
    EXPECT_EQ(gridTin.LocateTriangle(0, 25.0, 4.0, kind, corner), -1);
    EXPECT_EQ(kind, CTin::kOutside);
    EXPECT_EQ(gridTin.LocateTriangle(gridTin.triangles.GetSize(), 5, 5, kind, corner), -1);
    EXPECT_EQ(kind, CTin::kNotFound);
}

namespace {

// True when the segment from a to b is covered by edges through vertices on it.
bool SegmentIsEdgeChain(const CTin& tin, int a, int b) {
    const auto edges = EdgeSet(tin);
    const CXYZTin pa = tin.points[a], pb = tin.points[b];
    // If two different vertices coincide in plan, len is 0 and the divisions below give NaN. No
    // edge then passes the comparisons, and the answer is false.
    const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
    int at = a;
    // A chain through n vertices has fewer than n edges, so the point count bounds the walk even
    // if the geometry misleads it.
    for (int guard = 0; guard < tin.points.GetSize() && at != b; ++guard) {
        // Among the edges leaving `at`, the one that heads toward b along the segment.
        int best = -1;
        double bestAlong = -1.0;
        // Distance of the current vertex from a, measured along the segment; a candidate has to
        // lie beyond it.
        const double atAlong = ((tin.points[at].x - pa.x) * (pb.x - pa.x) +
                                (tin.points[at].y - pa.y) * (pb.y - pa.y)) /
                               len;
        for (const auto& e : edges) {
            if (e.first != at && e.second != at)
                continue;
            const int o = e.first == at ? e.second : e.first;
            const CXYZTin& q = tin.points[o];
            // The cross product over len is the distance from the segment's line, the dot product
            // over len the position along it. For a segment from (0, 0) to (10, 5), vertex (2, 1)
            // has off = 0 and along = 2.24, while (3, 1) has off = 0.45 and is rejected.
            const double off =
                std::fabs((q.x - pa.x) * (pb.y - pa.y) - (q.y - pa.y) * (pb.x - pa.x)) / len;
            const double along =
                ((q.x - pa.x) * (pb.x - pa.x) + (q.y - pa.y) * (pb.y - pa.y)) / len;
            // The 1e-9 margin keeps the walk from standing still or turning back, and the upper
            // limit keeps it from passing b. The nearest vertex wins. bestAlong is not read until
            // best is set, so its starting value has no effect.
            if (off < 1e-6 && along > atAlong + 1e-9 && along <= len + 1e-9 &&
                (best < 0 || along < bestAlong)) {
                best = o;
                bestAlong = along;
            }
        }
        if (best < 0)
            return false;
        at = best;
    }
    return at == b;
}

}  // namespace

TEST(TinBuild, BreakLineSegmentsBecomeEdges) {
    CTin tin;
    AddRandomPoints(tin, 3000, 11, 100.0);
    const int before = tin.points.GetSize();
    // The break lines' vertices are to follow the random points: the checks below count on the two
    // lines' eight vertices taking the indices from before to before + 7.
    tin.pointCounter = before;
    CPolyline open;
    for (CXYZ0 p : {CXYZ0(5, 5, 50), CXYZ0(95, 40, 60), CXYZ0(20, 90, 40), CXYZ0(80, 85, 45)})
        open.AddVertex(CVertex(p.x, p.y, p.z));
    CPolyline closed;
    for (CXYZ0 p : {CXYZ0(30, 30, 10), CXYZ0(70, 30, 10), CXYZ0(70, 70, 10), CXYZ0(30, 70, 10),
                    CXYZ0(30, 30, 10)})
        closed.AddVertex(CVertex(p.x, p.y, p.z));
    // With the polyline marked open, closure can come only from the repeated first vertex. Five
    // vertices go in, and the checks below expect four indices and the closed flag.
    closed.SetOpen();
    EXPECT_EQ(tin.AddBreakLine(open, false), 0);
    EXPECT_EQ(tin.AddBreakLine(closed, false), 1);
    tin.TrimPoints();
    ASSERT_EQ(tin.breakLines[1].indices.size(), 4u);  // the repeated vertex dropped
    EXPECT_EQ(tin.breakLines[1].closed, 1);
    ASSERT_TRUE(tin.Build(0.0));
    ExpectConsistentTopology(tin);
    EXPECT_GT(tin.points.GetSize(), before + 8);  // crossings added vertices
    for (const CBreakLine& line : tin.breakLines) {
        const int n = static_cast<int>(line.indices.size());
        // An open line of four vertices has segments 0 to 2. A closed one has segment 3 as well,
        // which the modulus leads back from the last vertex to the first.
        for (int s = 0; s + 1 < n + (line.closed ? 1 : 0); ++s)
            EXPECT_TRUE(SegmentIsEdgeChain(tin, line.indices[s], line.indices[(s + 1) % n]))
                << "segment " << s;
    }
    // Added vertices take their heights from the break line.
    for (int v = before + 8; v < tin.points.GetSize(); ++v) {
        const CXYZTin& p = tin.points[v];
        // The square's sides at 30 and 70 lie inside this box and its height is 10 throughout, so
        // such vertices are passed over. The open line's heights run from 40 to 60, so a vertex
        // interpolated on it stays above 39.
        if (p.x > 29 && p.x < 71 && p.y > 29 && p.y < 71 && p.z == 10.0)
            continue;
        EXPECT_GT(p.z, 39.0) << v;
    }
}

TEST(TinBuild, BreakLineAlongExistingEdgesAndThroughVertices) {
    std::vector<CXYZ0> grid;
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i)
            grid.push_back({double(i), double(j), 0.0});
    CTin tin = TinOf(grid);
    tin.pointCounter = tin.points.GetSize();
    CPolyline diagonal;  // through grid vertices, partly along edges
    diagonal.AddVertex(CVertex(0, 0, 1));
    diagonal.AddVertex(CVertex(10, 5, 1));
    diagonal.AddVertex(CVertex(10, 10, 1));
    diagonal.AddVertex(CVertex(0, 10, 1));
    diagonal.SetOpen();
    tin.AddBreakLine(diagonal, false);
    tin.TrimPoints();
    ASSERT_TRUE(tin.Build(0.0));
    ExpectConsistentTopology(tin);
    const CBreakLine& line = tin.breakLines[0];
    // Snapped onto the grid's own vertices.
    EXPECT_EQ(line.indices[0], 0);
    // The grid goes in row by row with eleven points to a row, so (10, 5) is vertex 65. The line
    // must refer to that vertex and not to its own later copy of the place.
    EXPECT_EQ(line.indices[1], 5 * 11 + 10);
    // The first segment, from (0, 0) to (10, 5), passes through (2, 1), (4, 2), (6, 3) and (8, 4),
    // so it has to be a chain of edges rather than a single one.
    for (size_t s = 0; s + 1 < line.indices.size(); ++s)
        EXPECT_TRUE(SegmentIsEdgeChain(tin, line.indices[s], line.indices[s + 1])) << s;
}

TEST(TinBuild, ProgressAndCancel) {
    CTin tin;
    AddRandomPoints(tin, 70000, 3);
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);
    tin.name = "kept";
    EXPECT_FALSE(tin.Build(0.0, &progress));
    EXPECT_EQ(tin.points.GetSize(), 0);
    // A cancelled build drops the points but leaves the name as it was.
    EXPECT_EQ(tin.name, "kept");
    ASSERT_FALSE(progress.statuses.empty());
    EXPECT_EQ(progress.statuses[0], "Creating TIN...");
    EXPECT_EQ(progress.upper(), 7000);  // 70000 points scaled by 10 to fit 16 bits

    CTin again;
    AddRandomPoints(again, 1000, 3);
    platform::RecordingProgress quiet;
    EXPECT_TRUE(again.Build(0.0, &quiet));
    // A thousand points need no scaling, so the upper limit is the point count itself.
    EXPECT_EQ(quiet.upper(), 1000);
    EXPECT_GT(quiet.checks, 0);
}

TEST(TinBuild, InsertPointAtAndRemoveTriangle) {
    CTin tin = TinOf({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    ASSERT_TRUE(tin.Build(0.0));
    // Set back to 0 before each call, so that no case depends on what the previous one left in
    // start.
    int start = 0;
    EXPECT_TRUE(tin.InsertPointAt(start, 1, 1, 5));  // inside
    // A point inside a triangle replaces it with three, taking two triangles to four. The point on
    // the border edge below has a triangle on one side only and splits it in two, which makes
    // five.
    EXPECT_EQ(tin.triangles.GetSize(), 4);
    start = 0;
    EXPECT_TRUE(tin.InsertPointAt(start, 2, 0, 1));  // on a border edge
    EXPECT_EQ(tin.triangles.GetSize(), 5);
    start = 0;
    EXPECT_FALSE(tin.InsertPointAt(start, 1, 1 + 1e-7, 9));  // on a vertex
    start = 0;
    EXPECT_FALSE(tin.InsertPointAt(start, 9, 9, 9));  // outside
    ExpectConsistentTopology(tin);
    EXPECT_EQ(CountNonDelaunayEdges(tin), 0);

    // Five triangles have indices 0 to 4, so 5 is just past the end and must be refused.
    EXPECT_FALSE(tin.RemoveTriangle(5));
    // The normals are computed first so that the removal can be seen to shorten their array along
    // with the triangles.
    ASSERT_TRUE(tin.ComputeNormals());
    EXPECT_TRUE(tin.RemoveTriangle(0));
    EXPECT_EQ(tin.triangles.GetSize(), 4);
    EXPECT_EQ(tin.triangleNormals.GetSize(), 4);
    ExpectConsistentTopology(tin);
    while (tin.triangles.GetSize() > 1)
        tin.RemoveTriangle(0);
    EXPECT_GT(tin.points.GetSize(), 0);
    // Removing the last triangle empties the TIN, points included; the check before it shows that
    // they were still there until then.
    EXPECT_TRUE(tin.RemoveTriangle(0));
    EXPECT_EQ(tin.points.GetSize(), 0);
}

TEST(TinBuild, SharpBorderTrianglesAreStripped) {
    // A fan of slivers along the bottom edge.
    std::vector<CXYZ0> pts{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // A triangle on the bottom edge with one of these points as apex is nearly flat: its smaller
    // base angle is at most atan(0.05 / 5), about 0.01 radians. Taking it away turns its other two
    // edges into border, so the triangles behind it come up for the same test.
    for (int i = 1; i < 10; ++i)
        pts.push_back({double(i), 0.05, 0});
    CTin tin = TinOf(pts);
    ASSERT_TRUE(tin.Build(0.0));
    const int all = tin.triangles.GetSize();
    CTin copy = tin;
    // A limit of 0 must strip nothing. It is tried on a copy so that tin stays whole for the real
    // run.
    EXPECT_TRUE(copy.RemoveSharpBorderTriangles(0.0, true));
    EXPECT_EQ(copy.triangles.GetSize(), all);

    platform::RecordingProgress progress;
    EXPECT_TRUE(tin.RemoveSharpBorderTriangles(0.1, true, &progress));
    EXPECT_LT(tin.triangles.GetSize(), all);
    ExpectConsistentTopology(tin);
    EXPECT_EQ(progress.statuses.at(0), "Updating outline...");
    // Checks the end state and not the steps, so triangles bared by an earlier removal must meet
    // the limit too. Those with more than one border edge are passed over.
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        for (int k = 0; k < 3; ++k) {
            if (tin.triangles[t].neighbour[k] != -1)
                continue;
            double a0, a1;
            int borders = 0;
            for (int nb : tin.triangles[t].neighbour)
                borders += nb == -1;
            if (borders != 1)
                continue;
            ASSERT_TRUE(tin.GetCornerAngle(t, k, a0, false));
            // Border slot k pairs corner k with corner (k + 2) % 3, so 0 goes with 2 and 1 with 0;
            // the smaller of the two angles must exceed the limit.
            ASSERT_TRUE(tin.GetCornerAngle(t, (k + 2) % 3, a1, false));
            EXPECT_GT(std::min(a0, a1), 0.1);
        }
    }
}

TEST(TinInput, BreakLinesFromPolylines) {
    CPolyline line;
    for (int i = 0; i < 6; ++i)
        line.AddVertex(CVertex(i, 0, 0));
    line.vertices[2].shown = 0;
    line.vertices[4].shown = 0;
    CTin tin;
    // Runs 0-1 and 3 and 5: one line, two lone points; ends with a lone point.
    EXPECT_EQ(tin.AddBreakLine(line, true), -1);
    EXPECT_EQ(tin.breakLines.size(), 1u);
    // Two vertices of the line and two lone points: the hidden vertices 2 and 4 add nothing.
    EXPECT_EQ(tin.pointCounter, 4);
    line.vertices[4].shown = 1;
    EXPECT_EQ(tin.AddBreakLine(line, true), 2);
    CPolyline single;
    single.AddVertex(CVertex(7, 7, 7));
    EXPECT_EQ(tin.AddBreakLine(single, false), -1);
    EXPECT_EQ(tin.AddBreakLine(CPolyline(), false), -1);

    CTin shared;
    shared.AddPoint(0, 0, 0);
    shared.TrimPoints();
    CPolyline onPoints;
    // Lies 5e-7 from the existing point, so the line must reuse index 0; its second vertex is new
    // and gets index 1.
    onPoints.AddVertex(CVertex(5e-7, 0, 3));
    onPoints.AddVertex(CVertex(1, 0, 3));
    EXPECT_EQ(shared.AddBreakLineOnPoints(onPoints), 0);
    EXPECT_EQ(shared.breakLines[0].indices, (std::vector<int>{0, 1}));
    // There are two points, so corner 2 is out of range and refused. The next call repeats a
    // corner but stays in range, and is accepted as triangle 0.
    EXPECT_EQ(shared.AddTriangleChecked(0, 1, 2), -1);
    EXPECT_EQ(shared.AddTriangleChecked(0, 1, 0), 0);
}
