// TIN volumes against analytic solids (pyramids cut by level and tilted planes): the
// classes and splits above and below, pieces that add up to the signed prism, and survey
// coordinates kept exact.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"
#include "core/tin/tin_volume.h"

namespace {

// Triangles given as corner coordinates, one point per corner.
CTin Surface(const std::vector<std::array<CXYZ0, 3>>& triangles) {
    CTin tin;
    for (const auto& t : triangles) {
        const int a = tin.AddPoint(t[0].x, t[0].y, t[0].z);
        const int b = tin.AddPoint(t[1].x, t[1].y, t[1].z);
        const int c = tin.AddPoint(t[2].x, t[2].y, t[2].z);
        tin.AddTriangle(a, b, c);
    }
    return tin;
}

// Four counter-clockwise faces of a pyramid of height h over the square (0,0)-(2,2).
CTin Pyramid(double h) {
    const CXYZ0 apex(1, 1, h), p0(0, 0, 0), p1(2, 0, 0), p2(2, 2, 0), p3(0, 2, 0);
    return Surface({{p0, p1, apex}, {p1, p2, apex}, {p2, p3, apex}, {p3, p0, apex}});
}

// The plane z = f(x, y) over the square (0,0)-(2,2) as two counter-clockwise triangles
// split along (2,0)-(0,2).
template <class F>
CTin PlanarSquare(F f) {
    const CXYZ0 p0(0, 0, f(0, 0)), p1(2, 0, f(2, 0)), p2(2, 2, f(2, 2)), p3(0, 2, f(0, 2));
    return Surface({{p0, p1, p3}, {p1, p2, p3}});
}

CRefPlane Horizontal(double z) {
    return {0.0, 0.0, 1.0, z};
}

}  // namespace

TEST(TinVolume, MatchesAnalyticVolumes) {
    const double h = 3.0;
    struct Case {
        const char* what;
        CTin tin;
        CRefPlane plane;
        double above, below;
    };
    // Through three points: z = 0.1 x + 0.2 y, written as -0.1 x - 0.2 y + z = 0.
    const CRefPlane tilted{-0.1, -0.2, 1.0, 0.0};
    const Case cases[] = {
        {"pyramid on its base plane", Pyramid(h), Horizontal(0.0), 4.0 * h / 3.0, 0.0},
        // Above half height a pyramid of an eighth of the volume; below, the space
        // between the plane and the four faces: 2h - 4h/3 + h/6.
        {"pyramid cut at half height", Pyramid(h), Horizontal(h / 2), h / 6.0, -5.0 * h / 6.0},
        {"pyramid under a plane above it", Pyramid(h), Horizontal(h + 1), 0.0,
         -(4.0 * (h + 1) - 4.0 * h / 3.0)},
        {"flat prism", PlanarSquare([](double, double) { return 3.0; }), Horizontal(1.0), 8.0, 0.0},
        {"flat surface over a tilted plane", PlanarSquare([](double, double) { return 5.0; }),
         tilted, 20.0 - 0.4 - 0.8, 0.0},
        {"same plane scaled",
         PlanarSquare([](double, double) { return 5.0; }),
         {-0.001, -0.002, 0.01, 0.0},
         20.0 - 0.4 - 0.8,
         0.0},
        // z = x - 1 crosses z = 0 along x = 1, cutting the diagonal at (1, 1).
        {"surface crossing the plane", PlanarSquare([](double x, double) { return x - 1.0; }),
         Horizontal(0.0), 1.0, -1.0},
        {"crossing surface of tiny relief",
         PlanarSquare([](double x, double) { return 1e-6 * (x - 1.0); }), Horizontal(0.0), 1e-6,
         -1e-6},
        // 0.5 x + 0.25 y - 1 against z = 0.25 x - 0.5 differs by 0.25 (x + y - 2): over the
        // half square x + y > 2 that is 0.25 times area 2 times 2/3 at the centroid.
        {"crossing surface, tilted plane",
         PlanarSquare([](double x, double y) { return 0.5 * x + 0.25 * y - 1.0; }),
         {-0.25, 0.0, 1.0, -0.5},
         1.0 / 3.0,
         -1.0 / 3.0},
        {"surface lying on the plane", PlanarSquare([](double, double) { return 2.0; }),
         Horizontal(2.0), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        double above = -1.0, below = -1.0;
        ASSERT_TRUE(c.tin.ComputePlaneVolumes(above, below, c.plane)) << c.what;
        const double scale = std::max(1.0, std::fabs(c.above) + std::fabs(c.below));
        EXPECT_NEAR(above, c.above, 1e-12 * scale) << c.what;
        EXPECT_NEAR(below, c.below, 1e-12 * scale) << c.what;
    }
}

TEST(TinVolume, ClassesSplitsAndSigns) {
    // One triangle cut through its corner 0 (on the plane) and the opposite edge.
    CTin tin = Surface({{CXYZ0(0, 0, 0), CXYZ0(2, 0, -1), CXYZ0(0, 2, 1)}});
    const CRefPlane plane = Horizontal(0.0);
    EXPECT_EQ(tin.ClassifyTriangleByPlane(0, plane), 0);
    double up = 0.0, down = 0.0;
    ASSERT_TRUE(tin.SplitPrismVolume(0, up, down, plane));
    EXPECT_GT(up, 0.0);
    EXPECT_LT(down, 0.0);
    EXPECT_NEAR(up + down, tin.PrismVolume(0, plane), 1e-14);
    EXPECT_NEAR(up, 1.0 / 3.0, 1e-14);  // the piece over (0,0), (1,1), (0,2) up to z = 1

    struct Class {
        double z0, z1, z2;
        int expected;
    };
    for (const Class& c : {Class{1, 2, 3, 1}, Class{0, 0, 0, 1}, Class{0, 1, 0, 1},
                           Class{-1, -2, 0, -1}, Class{-1, 1, 1, 0}, Class{1, 1, -1e-300, 0}}) {
        CTin one = Surface({{CXYZ0(0, 0, c.z0), CXYZ0(1, 0, c.z1), CXYZ0(0, 1, c.z2)}});
        EXPECT_EQ(one.ClassifyTriangleByPlane(0, plane), c.expected) << c.z0 << c.z1 << c.z2;
    }

    // A clockwise triangle counts with the opposite sign.
    CTin cw = Surface({{CXYZ0(0, 0, 2), CXYZ0(0, 2, 2), CXYZ0(2, 0, 2)}});
    double above, below;
    cw.ComputePlaneVolumes(above, below, plane);
    EXPECT_NEAR(above, -4.0, 1e-14);

    // No projection onto a vertical plane.
    EXPECT_FALSE(cw.ComputePlaneVolumes(above, below, {1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(above, 0.0);
    EXPECT_EQ(below, 0.0);
}

TEST(TinVolume, PiecesOfEveryCutAddUpToTheSignedPrism) {
    // Random triangulated surfaces against random tilted planes: above + below is the
    // signed volume between surface and plane, which the whole prisms give directly.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int run = 0; run < 5; ++run) {
        CTin tin;
        tin.SetPointCount(300);
        for (int i = 0; i < 300; ++i) {
            const double x = 50 + 50 * u(rng), y = 50 + 50 * u(rng);
            tin.AddPoint(x, y, 10.0 + 3.0 * std::sin(x / 9.0) * std::cos(y / 7.0));
        }
        tin.TrimPoints();
        ASSERT_TRUE(tin.Build(0.0));
        const CRefPlane plane{0.02 * u(rng), 0.02 * u(rng), 1.0, 10.0 + u(rng)};
        double above, below, signed_total = 0.0;
        ASSERT_TRUE(tin.ComputePlaneVolumes(above, below, plane));
        int cut = 0;
        for (int t = 0; t < tin.triangles.GetSize(); ++t) {
            signed_total += tin.PrismVolume(t, plane);
            cut += tin.ClassifyTriangleByPlane(t, plane) == 0;
        }
        EXPECT_GT(cut, 10);
        EXPECT_GT(above, 0.0);
        EXPECT_LT(below, 0.0);
        EXPECT_NEAR(above + below, signed_total, 1e-9 * (above - below));
    }
}

TEST(TinVolume, PlaneServices) {
    const CRefPlane plane{1.0, 2.0, 4.0, 8.0};
    EXPECT_EQ(PlaneSide(plane, 0, 0, 2), 0);
    EXPECT_EQ(PlaneSide(plane, 0, 0, 3), 1);
    EXPECT_EQ(PlaneSide(plane, 0, 0, 1), -1);
    EXPECT_DOUBLE_EQ(PlaneHeight(plane, 4, 2), (8.0 - 4.0 - 4.0) / 4.0);
    const CXYZ0 hit = PlaneIntersect(plane, CXYZ0(0, 0, 0), CXYZ0(0, 0, 4));
    EXPECT_DOUBLE_EQ(hit.z, 2.0);
    const CXYZ0 same = PlaneIntersect(plane, CXYZ0(1, 1, 1), CXYZ0(3, 0, 1));  // parallel
    EXPECT_EQ(same.x, 1.0);
    const CXYZ0 far = PlaneIntersect(plane, CXYZ0(0, 0, 0), CXYZ0(0, 0, 1e-5));
    EXPECT_EQ(far.x, DBL_MAX);

    const CXYZ0 cube[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const int face[] = {0, 1, 2, 3, -1};
    EXPECT_DOUBLE_EQ(PolyhedronFaceTerm(cube, face), 0.0);  // a face through the origin
    std::vector<int> tooLong(40, 0);
    tooLong.push_back(-1);
    EXPECT_EQ(PolyhedronFaceTerm(cube, tooLong.data()), -1.0);
}

TEST(TinVolume, SurveyCoordinatesKeepTheDigitsOfTheOrigin) {
    // A stockpile of about 49 cubic units on a 1-unit grid, then the same TIN moved to
    // survey coordinates; the planes are moved with it.
    CTin heap;
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i) {
            const double r = std::hypot(i - 5.0, j - 5.0);
            heap.AddPoint(i, j, std::max(0.0, 2.5 * (1.0 - r / 5.0)) + 0.3 * std::sin(i * j));
        }
    ASSERT_TRUE(heap.Build(0.0));
    CTin moved(heap);
    const double ox = 612345.678, oy = 4012345.678, oz = 123.25;
    for (int i = 0; i < moved.points.GetSize(); ++i) {
        moved.points[i].x += ox;
        moved.points[i].y += oy;
        moved.points[i].z += oz;
    }
    struct Case {
        const char* what;
        CRefPlane plane;
        CRefPlane movedPlane;
    };
    // The inclined plane 0.02 x - 0.01 y + z = 0.4, moved by (ox, oy, oz).
    const CRefPlane inclined{0.02, -0.01, 1.0, 0.4};
    const CRefPlane inclinedMoved{0.02, -0.01, 1.0, 0.4 + 0.02 * ox - 0.01 * oy + oz};
    const Case cases[] = {
        {"horizontal", Horizontal(0.5), Horizontal(0.5 + oz)},
        {"inclined", inclined, inclinedMoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double above = 0, below = 0, movedAbove = 0, movedBelow = 0;
        ASSERT_TRUE(heap.ComputePlaneVolumes(above, below, c.plane));
        ASSERT_TRUE(moved.ComputePlaneVolumes(movedAbove, movedBelow, c.movedPlane));
        EXPECT_GT(above, 10.0);
        // The moved plane's constant carries rounding of its own, of the order of
        // 4e6 * 1e-16 in height; times the plan area of 100 that bounds the change.
        EXPECT_NEAR(movedAbove, above, 1e-7);
        EXPECT_NEAR(movedBelow, below, 1e-7);
    }
}
