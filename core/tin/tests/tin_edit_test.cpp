// Editing a built TIN: removing and inserting vertices without holes or broken topology, points
// refused within the tolerance, walls, reflex holes, linking and closing against a level, and
// the boundaries of face imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/geometry/polyline.h"
#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"

using namespace tin_test;

namespace {

// An n x n grid of unit cells with heights from f, triangulated by the build.
template <class F>
CTin Grid(int n, F f) {
    CTin tin;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            tin.AddPoint(i, j, f(i, j));
    tin.TrimPoints();
    EXPECT_TRUE(tin.Build(0.0));
    return tin;
}

CTin FlatGrid(int n) {
    return Grid(n, [](double, double) { return 5.0; });
}

bool IsBorderVertex(const CTin& tin, int v) {
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        for (int k = 0; k < 3; ++k)
            if (tin.triangles[t].neighbour[k] == -1 &&
                (tin.triangles[t].corner[k] == v || tin.triangles[t].corner[(k + 2) % 3] == v))
                return true;
    return false;
}

std::vector<std::pair<double, double>> PlanPoints(const CTin& tin) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < tin.points.GetSize(); ++i)
        p.emplace_back(tin.points[i].x, tin.points[i].y);
    return p;
}

// A valid triangulation of its points' hull: consistent links, every point used, and the
// triangles' plan areas adding up to the hull's, which with consistent links leaves no
// room for overlaps.
void ExpectValidHullTriangulation(CTin& tin, const std::string& what) {
    SCOPED_TRACE(what);
    ExpectConsistentTopology(tin);
    EXPECT_EQ(tin.CountUsedPoints(), tin.points.GetSize());
    const double hull = HullArea(PlanPoints(tin));
    EXPECT_NEAR(tin.GetPlanArea(), hull, 1e-9 * hull);
}

// No triangle overlaps another: with consistent links the triangles' plan areas add up to
// the signed areas enclosed by the boundary loops (outer loops counter-clockwise, holes
// clockwise) only when nothing is covered twice.
void ExpectNoOverlap(CTin& tin, const std::string& what) {
    SCOPED_TRACE(what);
    ExpectConsistentTopology(tin);
    tin.BuildBoundaryLines();
    double enclosed = 0.0;
    for (const CBreakLine& line : tin.boundaryLines) {
        EXPECT_EQ(line.closed, 1);
        const size_t n = line.indices.size();
        for (size_t i = 0; i < n; ++i) {
            const CXYZTin& a = tin.points[line.indices[i]];
            const CXYZTin& b = tin.points[line.indices[(i + 1) % n]];
            enclosed += 0.5 * (a.x * b.y - b.x * a.y);
        }
    }
    // Boundary lines run against the triangles' sense (see the join rule), so the loops
    // enclose the area with the opposite sign.
    EXPECT_NEAR(tin.GetPlanArea(), std::fabs(enclosed), 1e-9 * tin.GetPlanArea());
}

// Six times the signed volume enclosed by the triangles, outward normals positive.
double EnclosedVolume(const CTin& tin) {
    double six = 0.0;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        const CXYZ0 a = *tin.GetTriangleCorner(t, 0), b = *tin.GetTriangleCorner(t, 1),
                    c = *tin.GetTriangleCorner(t, 2);
        six += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
               a.z * (b.x * c.y - b.y * c.x);
    }
    return six / 6.0;
}

CPolyline Face(std::initializer_list<CXYZ0> corners) {
    CPolyline face;
    for (const CXYZ0& p : corners)
        face.AddVertex(CVertex(p.x, p.y, p.z));
    return face;
}

}  // namespace

TEST(TinEdit, RemovingInnerVerticesOfAGridLeavesNoHole) {
    CTin tin = FlatGrid(6);
    const double area = tin.GetPlanArea();
    std::mt19937 rng(3);
    for (int round = 0; round < 15; ++round) {
        std::vector<int> inner;
        for (int v = 0; v < tin.points.GetSize(); ++v)
            if (!IsBorderVertex(tin, v))
                inner.push_back(v);
        ASSERT_FALSE(inner.empty());
        const int v = inner[rng() % inner.size()];
        const CXYZTin removed = tin.points[v];
        const int np = tin.points.GetSize(), nt = tin.triangles.GetSize();
        ASSERT_TRUE(tin.RemoveVertex(v)) << "round " << round;
        EXPECT_EQ(tin.points.GetSize(), np - 1);
        EXPECT_EQ(tin.triangles.GetSize(), nt - 2);
        for (int i = 0; i < tin.points.GetSize(); ++i)
            EXPECT_FALSE(tin.points[i].x == removed.x && tin.points[i].y == removed.y);
        ExpectValidHullTriangulation(tin, "grid round " + std::to_string(round));
        EXPECT_NEAR(tin.GetPlanArea(), area, 1e-12);
        EXPECT_EQ(CountNonDelaunayEdges(tin), 0);
        for (int t = 0; t < tin.triangles.GetSize(); ++t)
            ASSERT_EQ(tin.triangles[t].mark, 0);
    }
}

TEST(TinEdit, RemovalAndInsertionKeepRandomTriangulationsValid) {
    for (unsigned seed : {1u, 2u, 3u}) {
        CTin tin;
        AddRandomPoints(tin, 300, seed, 100.0);
        for (int i = 0; i < tin.points.GetSize(); ++i)  // a curved surface
            tin.points[i].z = 20.0 * std::sin(tin.points[i].x / 30.0) + 0.1 * tin.points[i].y;
        ASSERT_TRUE(tin.Build(0.0));
        ExpectValidHullTriangulation(tin, "built");
        const CXYZTin keep = tin.points[0];
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(5.0, 95.0);
        int start = 0;
        for (int round = 0; round < 60; ++round) {
            const std::string what =
                "seed " + std::to_string(seed) + " round " + std::to_string(round);
            if (round % 3 == 2) {
                const double x = u(rng), y = u(rng);
                ASSERT_TRUE(tin.InsertPointAt(start, x, y, 1.0)) << what;
            } else {
                // Border vertices too: their hole is closed or their triangles go.
                const int v = 1 + static_cast<int>(rng() % (tin.points.GetSize() - 1));
                const bool border = IsBorderVertex(tin, v);
                const double before = tin.GetPlanArea();
                ASSERT_TRUE(tin.RemoveVertex(v)) << what;
                if (!border)
                    EXPECT_NEAR(tin.GetPlanArea(), before, 1e-9 * before) << what;
                else
                    EXPECT_LE(tin.GetPlanArea(), before * (1 + 1e-12)) << what;
                tin.RemoveUnusedPoints();
                ExpectNoOverlap(tin, what);
                EXPECT_EQ(tin.CountUsedPoints(), tin.points.GetSize());
            }
            if (HasFailure())
                return;
        }
        // Untouched points keep their coordinates to the last bit.
        EXPECT_EQ(tin.points[0].x, keep.x);
        EXPECT_EQ(tin.points[0].z, keep.z);
    }
}

TEST(TinEdit, APointOnAVertexWithinTheToleranceIsRefusedOnEveryPath) {
    // Inserts and removals on a flat random TIN, with start triangles that are good, stale
    // (past the end after removals, or elsewhere) or none; every third insertion lands
    // 2e-7 from a vertex, well inside the tolerance of 1e-6.
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        CTin tin;
        AddRandomPoints(tin, 400, seed, 100.0);
        for (int i = 0; i < tin.points.GetSize(); ++i)
            tin.points[i].z = 0.0;
        ASSERT_TRUE(tin.Build(0.0));
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(5.0, 95.0), turn(0.0, 6.283185307179586);
        int start = 0;
        for (int round = 0; round < 400; ++round) {
            const std::string what =
                "seed " + std::to_string(seed) + " round " + std::to_string(round);
            switch (rng() % 4) {
                case 0:
                    start = -1;
                    break;
                case 1:
                    start = tin.triangles.GetSize() + static_cast<int>(rng() % 50);
                    break;
                case 2:
                    start = static_cast<int>(rng() % tin.triangles.GetSize());
                    break;
                default:
                    break;  // the last triangle found
            }
            if (round % 3 == 0) {
                const int v = static_cast<int>(rng() % tin.points.GetSize());
                const double a = turn(rng);
                const double x = tin.points[v].x + 2e-7 * std::cos(a);
                const double y = tin.points[v].y + 2e-7 * std::sin(a);
                const int before = tin.points.GetSize();
                EXPECT_FALSE(tin.InsertPointAt(start, x, y, 1.0)) << what << " vertex " << v;
                EXPECT_EQ(tin.points.GetSize(), before) << what;
            } else if (round % 3 == 1) {
                const double x = u(rng), y = u(rng);
                tin.InsertPointAt(start, x, y, 0.0);
            } else {
                const int v = static_cast<int>(rng() % tin.points.GetSize());
                tin.RemoveVertex(v);
                tin.RemoveUnusedPoints();
            }
            if (HasFailure())
                return;
        }
        // No two vertices closer than the tolerance.
        std::vector<std::pair<double, double>> plan = PlanPoints(tin);
        std::sort(plan.begin(), plan.end());
        for (size_t i = 0; i + 1 < plan.size(); ++i)
            for (size_t j = i + 1; j < plan.size() && plan[j].first - plan[i].first <= 1e-6; ++j)
                EXPECT_GT(std::fabs(plan[j].second - plan[i].second), 1e-6) << seed;
    }
}

TEST(TinEdit, VerticesOfAWallAreRemovedAcrossItsOwnPlane) {
    // A grid stood up as the wall y = 5: flat in plan, so its holes are closed in the
    // wall's plane. Laid back down, the result is a valid triangulation again.
    CTin tin = FlatGrid(4);
    for (int i = 0; i < tin.points.GetSize(); ++i)
        tin.points[i].Set(tin.points[i].x, 5.0, tin.points[i].y);
    std::mt19937 rng(5);
    for (int round = 0; round < 5; ++round) {
        std::vector<int> inner;
        for (int v = 0; v < tin.points.GetSize(); ++v)
            if (!IsBorderVertex(tin, v))
                inner.push_back(v);
        const int nt = tin.triangles.GetSize();
        ASSERT_TRUE(tin.RemoveVertex(inner[rng() % inner.size()]));
        EXPECT_EQ(tin.triangles.GetSize(), nt - 2);
    }
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        EXPECT_EQ(tin.points[i].y, 5.0);  // no coordinate moved in the rotations
        tin.points[i].Set(tin.points[i].x, tin.points[i].z, 0.0);
    }
    ExpectValidHullTriangulation(tin, "wall laid down");
    EXPECT_NEAR(tin.GetPlanArea(), 16.0, 1e-9);
}

TEST(TinEdit, BorderVertexWhoseHoleCannotCloseLosesItsTriangles) {
    // Vertex 0 at a corner with ring vertex 2 close to it: the hole's polygon (1, 2, 3) runs
    // clockwise, so its two triangles go and the border is indented.
    CTin tin;
    for (CXYZ0 p :
         {CXYZ0(0, 0, 0), CXYZ0(2, 0, 0), CXYZ0(0.1, 0.1, 0), CXYZ0(0, 2, 0), CXYZ0(2, 2, 0)})
        tin.AddPoint(p.x, p.y, p.z);
    tin.AddTriangle(0, 1, 2);
    tin.AddTriangle(0, 2, 3);
    tin.AddTriangle(1, 4, 2);
    tin.AddTriangle(2, 4, 3);
    tin.LinkNeighbours();
    ExpectConsistentTopology(tin);
    ASSERT_TRUE(tin.RemoveVertex(0));
    EXPECT_EQ(tin.points.GetSize(), 4);
    EXPECT_EQ(TriangleSet(tin), (std::set<std::array<int, 3>>{{0, 1, 3}, {1, 2, 3}}));
    ExpectConsistentTopology(tin);
    EXPECT_NEAR(tin.GetPlanArea(), 4.0 - 0.2, 1e-12);

    // The corner of a grid: its one triangle's hole closes with the triangle left beside.
    CTin grid = FlatGrid(2);
    const int nt = grid.triangles.GetSize();
    ASSERT_TRUE(grid.RemoveVertex(0));
    EXPECT_EQ(grid.triangles.GetSize(), nt - 1);
    ExpectNoOverlap(grid, "grid corner");
    EXPECT_FALSE(grid.RemoveVertex(grid.points.GetSize()));
}

TEST(TinEdit, HoleWithAReflexCornerIsClosed) {
    // The hole around vertex 4 is the counter-clockwise quadrilateral (0, 0), (10, 0),
    // (1, 1), (0, 10), whose reflex corner at (1, 1) turns more than the other three.
    CTin tin;
    for (const auto& xy : {std::pair{0.0, 0.0}, {10.0, 0.0}, {1.0, 1.0}, {0.0, 10.0}, {0.3, 0.3}})
        tin.AddPoint(xy.first, xy.second, 0.0);
    tin.TrimPoints();
    tin.AddTriangle(4, 0, 1);
    tin.AddTriangle(4, 1, 2);
    tin.AddTriangle(4, 2, 3);
    tin.AddTriangle(4, 3, 0);
    tin.LinkNeighbours();
    ASSERT_TRUE(tin.RemoveVertex(4));
    EXPECT_EQ(tin.points.GetSize(), 4);
    EXPECT_EQ(tin.triangles.GetSize(), 2);
    EXPECT_DOUBLE_EQ(tin.GetPlanArea(), 10.0);
    ExpectConsistentTopology(tin);
}

TEST(TinEdit, SplitOnAnEdgeWithAStaleNeighbourChangesNothing) {
    // Two triangles over a square whose second does not link back to the first: a point
    // on the shared diagonal cannot be split in, and the TIN stays as it was.
    CTin tin;
    for (const auto& xy : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}})
        tin.AddPoint(xy.first, xy.second, 0.0);
    tin.TrimPoints();
    tin.AddTriangle(0, 1, 3);
    tin.AddTriangle(1, 2, 3);
    tin.LinkNeighbours();
    for (int& nb : tin.triangles[1].neighbour)
        if (nb == 0)
            nb = -1;
    const CTriInfo before[2] = {tin.triangles[0], tin.triangles[1]};
    int start = 0;
    EXPECT_FALSE(tin.InsertPointAt(start, 1.0, 1.0, 5.0));
    EXPECT_EQ(tin.points.GetSize(), 4);
    ASSERT_EQ(tin.triangles.GetSize(), 2);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tin.triangles[t].corner[k], before[t].corner[k]);
            EXPECT_EQ(tin.triangles[t].neighbour[k], before[t].neighbour[k]);
        }
}

TEST(TinEdit, LinkingAppendingAndCleaningUp) {
    CTin tin = Grid(4, [](double x, double y) { return x * y; });
    std::vector<CTriInfo> links;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        links.push_back(tin.triangles[t]);
        for (int& nb : tin.triangles[t].neighbour)
            nb = 7;
    }
    EXPECT_EQ(tin.LinkNeighbours(), tin.triangles.GetSize() - 1);
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(tin.triangles[t].neighbour[k], links[static_cast<size_t>(t)].neighbour[k]);

    CTin other = FlatGrid(2);
    const int np = tin.points.GetSize(), nt = tin.triangles.GetSize();
    other.triangles[0].mark = 4;
    other.triangles[0].shown = 0;
    ASSERT_TRUE(tin.Append(other));
    ASSERT_EQ(tin.points.GetSize(), np + other.points.GetSize());
    ASSERT_EQ(tin.triangles.GetSize(), nt + other.triangles.GetSize());
    for (int t = 0; t < other.triangles.GetSize(); ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tin.triangles[nt + t].corner[k], other.triangles[t].corner[k] + np);
            const int nb = other.triangles[t].neighbour[k];
            EXPECT_EQ(tin.triangles[nt + t].neighbour[k], nb < 0 ? -1 : nb + nt);
        }
        EXPECT_EQ(tin.triangles[nt + t].mark, 0);
        EXPECT_EQ(tin.triangles[nt + t].shown, 1);
    }

    // Unused points go; the triangles keep their coordinates.
    CTin sparse;
    for (int i = 0; i < 7; ++i)
        sparse.AddPoint(i, i * i % 5, i);
    sparse.AddTriangle(1, 3, 6);
    sparse.AddTriangle(6, 3, 4);
    sparse.heightList = {0, 1};
    sparse.border = {1, 3};
    EXPECT_EQ(sparse.RemoveUnusedPoints(), 3);
    ASSERT_EQ(sparse.points.GetSize(), 4);
    EXPECT_EQ(sparse.GetTriangleCorner(0, 2)->z, 6.0);
    EXPECT_EQ(sparse.GetTriangleCorner(1, 2)->z, 4.0);
    EXPECT_TRUE(sparse.heightList.empty());
    EXPECT_TRUE(sparse.border.empty());

    // Invalid triangles: corners outside the points, neighbours at or past the count.
    struct Case {
        CTriInfo tri;
        bool kept;
    };
    const Case cases[] = {
        {{{0, 1, 2}, {-1, -1, -1}}, true},   {{{0, 1, 4}, {-1, -1, -1}}, false},
        {{{-1, 1, 2}, {-1, -1, -1}}, false}, {{{0, 1, 2}, {9, -1, -1}}, false},
        {{{0, 1, 2}, {2, -5, -1}}, false},   {{{0, 1, 3}, {3, 5, 0}}, true},
    };
    CTin bad;
    for (int i = 0; i < 4; ++i)
        bad.AddPoint(i, 0, 0);
    for (const Case& c : cases)
        bad.triangles.Add(c.tri);
    EXPECT_EQ(bad.RemoveInvalidTriangles(), 4);
    ASSERT_EQ(bad.triangles.GetSize(), 2);
    // Renumbered: the link to old 5 becomes 1, the link to the dropped 3 a border edge.
    EXPECT_EQ(bad.triangles[1].neighbour[0], -1);
    EXPECT_EQ(bad.triangles[1].neighbour[1], 1);
    EXPECT_EQ(bad.triangles[1].neighbour[2], 0);
}

TEST(TinEdit, ClosingAgainstALevelGivesAClosedShell) {
    for (double level : {-2.0, 7.0}) {
        CTin tin;
        tin.AddPoint(0, 0, 1);
        tin.AddPoint(2, 0, 1);
        tin.AddPoint(0, 2, 1);
        tin.AddTriangle(0, 1, 2);
        ASSERT_TRUE(tin.CloseToLevel(level));
        ASSERT_EQ(tin.triangles.GetSize(), 8);
        ASSERT_EQ(tin.points.GetSize(), 6);
        for (int t = 0; t < 8; ++t) {
            for (int k = 0; k < 3; ++k) {
                const int nb = tin.triangles[t].neighbour[k];
                ASSERT_GE(nb, 0);
                int back = 0;
                while (back < 3 && tin.triangles[nb].neighbour[back] != t)
                    ++back;
                EXPECT_LT(back, 3);
            }
        }
        // Outward faces: the enclosed volume is positive, area times height.
        EXPECT_NEAR(EnclosedVolume(tin), 2.0 * std::fabs(level - 1.0), 1e-12) << level;
    }
    CTin grid = Grid(3, [](double x, double y) { return 2.0 + 0.1 * x * y; });
    grid.CloseToLevel(0.0);
    // Each surface triangle's prism down to the level: plan area times mean corner height.
    double volume = 0.0;
    for (int t = 0; t < 18; ++t)
        volume += grid.GetTrianglePlanArea(t) *
                  (grid.GetTriangleCorner(t, 0)->z + grid.GetTriangleCorner(t, 1)->z +
                   grid.GetTriangleCorner(t, 2)->z) /
                  3.0;
    ASSERT_EQ(grid.triangles.GetSize(), 2 * 18 + 2 * 12);
    EXPECT_NEAR(EnclosedVolume(grid), volume, 1e-12);
}

// An index opened with fewer rows reserves only those and grows by as many, so that faces past
// them still import; 0 restores the full reserve.
TEST(TinEdit, ASmallSearchIndexGrowsByItsRows) {
    SetTinSearchIndexRows(4);
    CTin tin;
    ASSERT_TRUE(tin.OpenSearchIndex());
    EXPECT_EQ(tin.search.GetCapacity(), 4);
    EXPECT_EQ(tin.search.GetFileGrowth(), 4);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(tin.AddFace(Face({{i * 10.0, 0, 0}, {i * 10.0 + 1, 0, 0}, {i * 10.0, 1, 0}})));
    EXPECT_EQ(tin.search.GetCapacity(), 16);  // grown three times by 4
    ASSERT_TRUE(tin.FlushSearchIndex());
    EXPECT_EQ(tin.points.GetSize(), 15);
    EXPECT_EQ(tin.triangles.GetSize(), 5);
    tin.CloseSearchIndex();
    SetTinSearchIndexRows(0);
    CTin full;
    ASSERT_TRUE(full.OpenSearchIndex());
    EXPECT_EQ(full.search.GetCapacity(), 1300000);
    full.CloseSearchIndex();
}

TEST(TinEdit, FaceImportRegionsAndBoundaries) {
    CTin tin;
    ASSERT_TRUE(tin.OpenSearchIndex());
    // Group A: two quads sharing an edge (four triangles); group B: one triangle; group C:
    // two triangles sharing an edge that both run the same way, so they are not linked.
    ASSERT_TRUE(tin.AddFace(Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})));
    ASSERT_TRUE(tin.AddFace(Face({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}})));
    ASSERT_TRUE(tin.AddFace(Face({{10, 0, 0}, {11, 0, 0}, {10, 1, 0}})));
    ASSERT_TRUE(tin.AddFace(Face({{20, 0, 0}, {21, 0, 0}, {20, 1, 0}})));
    ASSERT_TRUE(tin.AddFace(Face({{21, 0, 0}, {20, 1, 0}, {21, 1, 0}})));
    EXPECT_FALSE(tin.AddFace(Face({{5, 5, 0}, {5, 5, 0}, {6, 5, 0}, {5, 5, 0}})));
    ASSERT_TRUE(tin.FlushSearchIndex());
    EXPECT_EQ(tin.points.GetSize(), 6 + 3 + 4 + 2);  // the refused face's points stay stored
    EXPECT_EQ(tin.RemoveInvalidTriangles(), 0);
    ASSERT_TRUE(tin.LinkNeighboursFromIndex());
    tin.CloseSearchIndex();
    EXPECT_EQ(tin.indexOnFile, 0);
    EXPECT_FALSE(tin.AddFace(Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})));

    ASSERT_EQ(tin.LabelRegions(), 4);
    tin.InitRegionMaps();
    const int expectedTriangles[] = {4, 1, 1, 1};
    const int expectedPoints[] = {6, 3, 3, 3};
    for (int label = 0; label < 4; ++label) {
        CTin region;
        ASSERT_TRUE(tin.ExtractRegion(label, region));
        EXPECT_EQ(region.triangles.GetSize(), expectedTriangles[label]);
        EXPECT_EQ(region.points.GetSize(), expectedPoints[label]);
        if (label < 3)  // the last face turns the other way
            ExpectConsistentTopology(region);
        if (label == 0) {
            EXPECT_NEAR(region.GetPlanArea(), 2.0, 1e-12);
            ASSERT_EQ(region.BuildBoundaryLines(), 1);
            EXPECT_EQ(region.boundaryLines[0].closed, 1);
            EXPECT_EQ(region.boundaryLines[0].indices.size(), 6u);
            CPolyline longest;
            ASSERT_TRUE(region.FindLongestPolyline(longest));
            EXPECT_TRUE(longest.IsClosed());
            EXPECT_NEAR(longest.GetLength2D(), 6.0, 1e-12);
        }
    }
    CTin none;
    EXPECT_FALSE(tin.ExtractRegion(9, none));
    tin.ClearRegionMaps();
    EXPECT_EQ(tin.regionLabel.GetSize(), 0);

    // Boundaries of the whole import: one closed line per group, the unlinked pair giving
    // two; the longest is the rectangle's.
    EXPECT_EQ(tin.BuildBoundaryLines(), 4);
    std::vector<CPolyline> lines;
    EXPECT_EQ(tin.GetBoundaryPolylines(lines), 4);
    for (const CPolyline& line : lines)
        EXPECT_TRUE(line.IsClosed());
    CPolyline longest;
    ASSERT_TRUE(tin.FindLongestPolyline(longest));
    EXPECT_NEAR(longest.GetLength2D(), 6.0, 1e-12);
}

TEST(TinEdit, BoundaryPiecesJoinIntoOpenAndClosedLines) {
    // A ring of four triangles around a square hole has an outer and an inner boundary.
    CTin tin;
    for (CXYZ0 p : {CXYZ0(0, 0, 0), CXYZ0(3, 0, 0), CXYZ0(3, 3, 0), CXYZ0(0, 3, 0), CXYZ0(1, 1, 0),
                    CXYZ0(2, 1, 0), CXYZ0(2, 2, 0), CXYZ0(1, 2, 0)})
        tin.AddPoint(p.x, p.y, p.z);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        tin.AddTriangle(i, j, 4 + i);
        tin.AddTriangle(j, 4 + j, 4 + i);
    }
    tin.LinkNeighbours();
    ExpectConsistentTopology(tin);
    ASSERT_EQ(tin.BuildBoundaryLines(), 2);
    for (const CBreakLine& line : tin.boundaryLines) {
        EXPECT_EQ(line.closed, 1);
        EXPECT_EQ(line.indices.size(), 4u);
    }
    CPolyline longest;
    ASSERT_TRUE(tin.FindLongestPolyline(longest));
    EXPECT_NEAR(longest.GetLength2D(), 12.0, 1e-12);

    // A lone triangle's edges join into one closed line of three vertices, against the
    // triangle's sense; an empty TIN has no boundary.
    CTin one;
    one.AddPoint(0, 0, 0);
    one.AddPoint(1, 0, 0);
    one.AddPoint(0, 1, 0);
    one.AddTriangle(0, 1, 2);
    ASSERT_EQ(one.BuildBoundaryLines(), 1);
    EXPECT_EQ(one.boundaryLines[0].indices, (std::vector<int>{1, 0, 2}));
    CTin empty;
    EXPECT_EQ(empty.BuildBoundaryLines(), 0);
    EXPECT_FALSE(empty.FindLongestPolyline(longest));
}
