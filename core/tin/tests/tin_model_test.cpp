// The TIN's queries on a small hand-made square: copies, triangle and height queries, normals
// and angles, the border and its nearest point, and marking of sharp and long triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"
#include "core/tin/tin_geometry.h"
#include "orientation/rot/rotation.h"

using namespace tin_test;

namespace {

// Two counter-clockwise triangles over the square (0,0)-(2,2), split along (2,0)-(0,2),
// with heights z = x + 2y + 1.
CTin Square() {
    CTin tin;
    for (CXYZ0 p : {CXYZ0(0, 0, 1), CXYZ0(2, 0, 3), CXYZ0(2, 2, 7), CXYZ0(0, 2, 5)})
        tin.AddPoint(p.x, p.y, p.z);
    tin.TrimPoints();
    tin.AddTriangle(0, 1, 3);
    tin.AddTriangle(1, 2, 3);
    // neighbour[k] crosses the edge from the corner before k to corner k, wrapping round. In
    // triangle 0, slot 2 lies between corner 1 (point 1) and corner 2 (point 3), the diagonal. The
    // link has to be set from both sides; the four outer edges keep -1, which marks them as
    // border.
    tin.triangles[0].neighbour[2] = 1;  // across 1-3
    tin.triangles[1].neighbour[0] = 0;  // across 3-1
    tin_test::ExpectConsistentTopology(tin);
    return tin;
}

}  // namespace

TEST(TinModel, DefaultsClearAndCopy) {
    CTin tin = Square();
    tin.name = "surface";
    tin.layer = "ground";
    tin.SetTolerance(0.01);
    tin.listTag = 7;
    tin.stateCode = 4;
    tin.breakLines.push_back({{0, 1}, 0, 0});
    // The copy starts as a default TIN and is then assigned to, so a field that assignment leaves
    // out shows its default: the tolerance of 0.01 set above reads 1e-6 here, and the break line
    // is absent.
    CTin copy;
    copy = tin;
    EXPECT_EQ(copy.name, "surface");
    EXPECT_EQ(copy.layer, "ground");
    EXPECT_EQ(copy.listTag, 7);
    EXPECT_EQ(copy.stateCode, 4);
    EXPECT_EQ(copy.tolerance, 1e-6);  // tolerances are not copied
    EXPECT_EQ(copy.areaTolerance, 1e-12);
    EXPECT_TRUE(copy.breakLines.empty());
    EXPECT_EQ(copy.triangles.GetSize(), 2);
    EXPECT_EQ(copy.points.GetSize(), 4);

    // Clear is not the same as a fresh start: the name survives, while the layer returns to "0",
    // the state code goes from 4 to 2 and the tolerance loses the value set above.
    tin.Clear();
    EXPECT_EQ(tin.name, "surface");
    EXPECT_EQ(tin.layer, "0");
    EXPECT_EQ(tin.points.GetSize(), 0);
    EXPECT_EQ(tin.stateCode, 2);
    EXPECT_EQ(tin.fileHistorySlot, -1);
    EXPECT_EQ(tin.viewSetting2, -1);
    EXPECT_EQ(tin.tolerance, 1e-6);

    const CTriInfo tri;
    EXPECT_EQ(tri.corner[0], -1);
    EXPECT_EQ(tri.neighbour[2], -1);
    EXPECT_EQ(tri.mark, 0);
    EXPECT_EQ(tri.shown, 1);
}

TEST(TinModel, TriangleQueries) {
    CTin tin = Square();
    double z;
    // The corners have heights 1, 3 and 5, so the plane through them is z = x + 2y + 1, and at
    // (0.5, 0.5) it gives 2.5.
    ASSERT_TRUE(tin.GetPlaneHeight(0, 0.5, 0.5, z));
    EXPECT_DOUBLE_EQ(z, 0.5 + 1.0 + 1.0);
    // -1 stands for counter-clockwise. The valid indices are 0 and 1, so index 2 yields -2, a
    // value kept apart from the three orientations.
    EXPECT_EQ(tin.GetTriangleOrientation(0), -1);
    EXPECT_EQ(tin.GetTriangleOrientation(2), -2);
    EXPECT_TRUE(tin.IsInsideTriangle(0, 1.0, 1.0));  // on the shared edge
    EXPECT_TRUE(tin.IsInsideTriangle(1, 1.0, 1.0));
    EXPECT_FALSE(tin.IsInsideTriangle(0, 1.5, 1.5));
    EXPECT_DOUBLE_EQ(tin.GetTrianglePlanArea(0), 2.0);
    EXPECT_NEAR(tin.GetSurfaceArea(), 4.0 * std::sqrt(6.0), 1e-12);  // |(1, 2, -1)| * 4
    double len;
    ASSERT_TRUE(tin.GetEdgeLength(0, 0, len));  // corner 2 (point 3) to corner 0 (point 0)
    EXPECT_DOUBLE_EQ(len, std::sqrt(4.0 + 16.0));
    double angle;
    // With the last argument false the angle is taken in plan, where the corner at (0, 0) is
    // square. In 3D the sides (2, 0, 2) and (0, 2, 4) would meet at acos(8 / sqrt(160)), about
    // 0.89 rad.
    ASSERT_TRUE(tin.GetCornerAngle(0, 0, angle, false));
    EXPECT_DOUBLE_EQ(angle, M_PI / 2);
    CXYZ0F n;
    ASSERT_TRUE(tin.GetTriangleNormal(0, n));
    // For z = x + 2y + 1 the upward normal is (-1, -2, 1) divided by its length sqrt(6). The
    // components are floats, hence the wider margin than for the area.
    EXPECT_NEAR(n.x, -1.0 / std::sqrt(6.0), 1e-7);
    EXPECT_NEAR(n.y, -2.0 / std::sqrt(6.0), 1e-7);
    EXPECT_NEAR(n.z, 1.0 / std::sqrt(6.0), 1e-7);
    EXPECT_EQ(tin.GetTriangleCorner(0, 3), nullptr);
    EXPECT_EQ(tin.GetTriangleCorner(-1, 0), nullptr);

    // A copy by value, because flipping changes the corner order and the neighbour slots in place.
    // Flipping twice must bring both back together; if the links did not move with the corners,
    // they would name the wrong edges.
    const CTriInfo before = tin.triangles[1];
    ASSERT_TRUE(tin.FlipTriangle(1));
    EXPECT_EQ(tin.GetTriangleOrientation(1), 1);
    // (1.5, 1.5) lies within triangle 1, but the flipped triangle runs clockwise. The plain inside
    // test relies on counter-clockwise corners and rejects the point, while the either-way test
    // accepts both directions.
    EXPECT_TRUE(tin.IsInsideTriangleEitherWay(1, 1.5, 1.5));
    EXPECT_FALSE(tin.IsInsideTriangle(1, 1.5, 1.5));
    tin.FlipTriangle(1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tin.triangles[1].corner[k], before.corner[k]);
        EXPECT_EQ(tin.triangles[1].neighbour[k], before.neighbour[k]);
    }
}

TEST(TinModel, EmptyTinQueries) {
    CTin tin;
    // Filled with ones so that the zeros expected afterwards must have been written by the failing
    // call.
    double v[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(tin.GetExtent(v[0], v[1], v[2], v[3], v[4], v[5]));
    for (double x : v)
        EXPECT_EQ(x, 0.0);
    // With no triangles to sort, a height list that is already there has to stay as it is, not be
    // emptied.
    tin.heightList = {4, 2};
    tin.SortTrianglesByHeight();
    EXPECT_EQ(tin.heightList, (std::vector<int>{4, 2}));
    // A failing mean normal still overwrites its output, with straight up (0, 0, 1), so a caller
    // that ignores the result gets a unit vector.
    CXYZ0F n(5, 5, 5);
    EXPECT_FALSE(tin.GetMeanNormal(n));
    EXPECT_EQ(n.z, 1.0f);
    EXPECT_EQ(n.x, 0.0f);
    double px, py, pz, d;
    EXPECT_FALSE(tin.NearestBorderPoint(0, 0, px, py, pz, d));
}

TEST(TinModel, NormalsAnglesAndTextures) {
    CTin tin = Square();
    // Added straight to the array and used by no triangle. It still takes a slot in the vertex
    // normals, which run parallel to the points, but its normal stays zero.
    tin.points.Add(CXYZTin(9, 9, 9));  // unused
    ASSERT_TRUE(tin.ComputeNormals());
    ASSERT_EQ(tin.vertexNormals.GetSize(), 5);
    EXPECT_EQ(tin.vertexNormals[4].z, 0.0f);
    EXPECT_NEAR(tin.vertexNormals[0].z, 1.0 / std::sqrt(6.0), 1e-6);

    CXYZ0F mean;
    ASSERT_TRUE(tin.GetMeanNormal(mean));
    EXPECT_NEAR(mean.Length(), 1.0f, 1e-6);
    CRot rot;
    // The rotation has to carry the given normal onto the +z axis, which the transformed vector
    // below confirms.
    EXPECT_EQ(tin.GetTriangleAngles(mean, rot), 1);
    double x, y, z;
    rot.Transform(mean.x, mean.y, mean.z, x, y, z);
    EXPECT_NEAR(x, 0.0, 1e-6);
    EXPECT_NEAR(y, 0.0, 1e-6);
    EXPECT_NEAR(z, 1.0, 1e-6);

    tin.MakeTextureCoords();
    // The texture range comes from the points that triangles use, x and y from 0 to 2. Point 2 at
    // x = 2 therefore gets u = 1; if point 4 at x = 9 counted, it would get 2/9. Point 4 itself
    // would come to 4.5 and is held at 1.
    EXPECT_EQ(tin.points[2].u, 1.0f);
    EXPECT_EQ(tin.points[1].v, 0.0f);
    EXPECT_EQ(tin.points[4].u, 1.0f);  // clamped
    EXPECT_EQ(tin.CountUsedPoints(), 4);
    EXPECT_EQ(tin.points[4].mark, 0);
}

TEST(TinModel, HeightListFindsTheTopTriangle) {
    // Two overlapping triangles over the same plan area at heights 1 and 5.
    CTin tin;
    // Triangle 0 gets height 1 and triangle 1 height 5, so index order and height order agree in
    // the list below.
    for (double h : {1.0, 5.0}) {
        const int a = tin.AddPoint(0, 0, h), b = tin.AddPoint(4, 0, h), c = tin.AddPoint(0, 4, h);
        tin.AddTriangle(a, b, c);
    }
    tin.TrimPoints();
    tin.SortTrianglesByHeight();
    EXPECT_EQ(tin.heightList, (std::vector<int>{0, 1}));
    double z;
    int t;
    // Both triangles contain (1, 1); the higher one must win, so the answer is triangle 1 at
    // height 5. The point (5, 5) lies beyond the slanted side x + y = 4 and finds none.
    ASSERT_TRUE(tin.GetHeightFromList(1, 1, z, t));
    EXPECT_EQ(t, 1);
    EXPECT_EQ(z, 5.0);
    EXPECT_EQ(tin.FindTriangleInList(5, 5), -1);
    std::vector<int> list;
    // The last argument chooses the direction: false puts the highest first. A first argument of 3
    // is refused with false.
    EXPECT_TRUE(tin.SortTrianglesByZ(1, list, false));
    EXPECT_EQ(list, (std::vector<int>{1, 0}));
    EXPECT_FALSE(tin.SortTrianglesByZ(3, list, true));
}

TEST(TinModel, BorderAndNearestBorderPoint) {
    CTin tin = Square();
    // Flat, so that the foot on the 3D edge line is the foot in plan.
    for (int i = 0; i < tin.points.GetSize(); ++i)
        tin.points[i].z = 0.0;
    tin.CollectBorder();
    // Four outer edges with two entries each. The diagonal has a triangle on both sides and is
    // left out.
    EXPECT_EQ(tin.border.size(), 8u);
    struct Case {
        double x, y, px, py, distance;
    };
    // The first and third points project onto the inside of an edge. The second projects beyond
    // the ends of its edges, so the corner (0, 0) is nearest, at sqrt(9 + 16) = 5.
    for (const Case& c : {Case{1, -1, 1, 0, 1}, Case{-3, -4, 0, 0, 5}, Case{3, 1, 2, 1, 1}}) {
        double px, py, pz, d;
        ASSERT_TRUE(tin.NearestBorderPoint(c.x, c.y, px, py, pz, d));
        EXPECT_NEAR(px, c.px, 1e-12);
        EXPECT_NEAR(py, c.py, 1e-12);
        EXPECT_NEAR(d, c.distance, 1e-12);
    }
}

TEST(TinModel, NearestBorderPointIsNearestInPlanOnSlopedEdges) {
    // A steep border edge from (0, 0, 0) to (10, 0, 100): the nearest point in plan to
    // (5, 3) is (5, 0) at height 50, 3 away; the foot of the perpendicular in 3D would
    // slide towards the low end.
    CTin tin;
    tin.AddPoint(0, 0, 0);
    tin.AddPoint(10, 0, 100);
    // The third corner is far enough off that the two slanted sides pass about 4.6 from (5, 3) in
    // plan, leaving the bottom edge nearest at 3. No neighbours are linked, so all three edges are
    // border.
    tin.AddPoint(5, 40, 0);
    tin.AddTriangle(0, 1, 2);
    tin.CollectBorder();
    double px, py, pz, d;
    ASSERT_TRUE(tin.NearestBorderPoint(5, 3, px, py, pz, d));
    EXPECT_DOUBLE_EQ(px, 5.0);
    EXPECT_DOUBLE_EQ(py, 0.0);
    EXPECT_DOUBLE_EQ(pz, 50.0);
    EXPECT_DOUBLE_EQ(d, 3.0);
    // Beyond the end of every edge the nearest point is a vertex.
    ASSERT_TRUE(tin.NearestBorderPoint(12, -1, px, py, pz, d));
    EXPECT_EQ(px, 10.0);
    EXPECT_EQ(pz, 100.0);
}

TEST(TinModel, MarkingSharpAndLongTriangles) {
    CTin tin;
    AddRandomPoints(tin, 400, 21, 100.0);
    ASSERT_TRUE(tin.Build(0.0));
    // Radians, about 20 degrees.
    const double sharp = 0.35;
    for (int kind : {0, 1, 2}) {
        // Kind 0 takes triangles without a border edge, kind 1 those with exactly one, and kind 2
        // is not held to a border count here. The second argument, on for kind 1, keeps two
        // adjacent triangles from both being marked. Each pass reuses the same marks, so leftovers
        // from the pass before would break the counts.
        const int marked = tin.MarkSharpTriangles(sharp, kind == 1, kind, false);
        int count = 0;
        for (int t = 0; t < tin.triangles.GetSize(); ++t) {
            const CTriInfo& tri = tin.triangles[t];
            if (tri.mark != 1)
                continue;
            ++count;
            int borders = 0;
            for (int nb : tri.neighbour)
                borders += nb == -1;
            if (kind == 0) {
                EXPECT_EQ(borders, 0);
            }
            if (kind == 1) {
                EXPECT_EQ(borders, 1);
                for (int nb : tri.neighbour) {
                    if (nb >= 0) {
                        EXPECT_NE(tin.triangles[nb].mark, 1) << "neighbours both marked";
                    }
                }
            }
        }
        EXPECT_EQ(count, marked);
        EXPECT_GT(marked, 0) << kind;
    }
    // An unknown kind marks nothing.
    EXPECT_EQ(tin.MarkSharpTriangles(sharp, false, 5, false), 0);
    const int longOnes = tin.MarkLongTriangles(15.0, false, 2);
    EXPECT_GT(longOnes, 0);
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        double longest = 0.0, l;
        for (int k = 0; k < 3; ++k) {
            if (tin.GetEdgeLength(t, k, l))
                longest = std::max(longest, l);
        }
        // Checked in both directions: a triangle is marked exactly when its longest edge exceeds
        // 15, so neither missed triangles nor stale marks pass.
        EXPECT_EQ(tin.triangles[t].mark == 1, longest > 15.0);
    }
}

// The height order of the triangles: values sorted in either direction with their original
// positions, equal values (zero of either sign among them) in the order they came.
TEST(TinModel, SortIndexByValueKeepsEqualValuesInTheirOrder) {
    struct Case {
        std::vector<double> values;
        bool ascending;
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {{3.0, 1.0, 2.0}, true, {1, 2, 0}},
        {{3.0, 1.0, 2.0}, false, {0, 2, 1}},
        {{2.0, 1.0, 2.0, 1.0, 2.0}, true, {1, 3, 0, 2, 4}},
        {{2.0, 1.0, 2.0, 1.0, 2.0}, false, {0, 2, 4, 1, 3}},
        {{0.0, -0.0, -1.0, 0.0}, true, {2, 0, 1, 3}},
        {{0.0, -0.0, -1.0, 0.0}, false, {0, 1, 3, 2}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> values = c.values;
        // Stale entries of the wrong length, to show that the index is rebuilt and not appended
        // to.
        std::vector<int> index = {7, 7};
        SortIndexByValue(values, index, c.ascending);
        EXPECT_EQ(index, c.order);
        ASSERT_EQ(values.size(), c.order.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // The values are sorted in place and index[i] names the original position of
            // values[i]: for 3, 1, 2 ascending the index is 1, 2, 0.
            EXPECT_EQ(values[i], c.values[static_cast<size_t>(c.order[i])]);
            // 0.0 and -0.0 compare equal, so the sign bit is needed to see that each zero kept its
            // own place.
            EXPECT_EQ(std::signbit(values[i]),
                      std::signbit(c.values[static_cast<size_t>(c.order[i])]));
        }
    }
    // Many repeated heights of either sign: the same order as a stable sort of the positions.
    std::vector<double> many(5000);
    // Multiples of one half from -9 to 9, 37 values over 5000 entries, so long runs of equal
    // heights occur. Every 101st entry is -0.0, which must tie with the 0.0 that the formula gives
    // at i = 18.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = i % 101 == 0 ? -0.0 : (static_cast<double>((i * 7919) % 37) - 18.0) * 0.5;
    for (bool ascending : {true, false}) {
        std::vector<int> expected(many.size());
        std::iota(expected.begin(), expected.end(), 0);
        // Descending order uses a strict greater-than. Reversing the ascending result instead
        // would also reverse the runs of equal values.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return ascending ? many[static_cast<size_t>(a)] < many[static_cast<size_t>(b)]
                             : many[static_cast<size_t>(a)] > many[static_cast<size_t>(b)];
        });
        std::vector<double> values = many;
        std::vector<int> index;
        SortIndexByValue(values, index, ascending);
        EXPECT_EQ(index, expected) << ascending;
    }
}
