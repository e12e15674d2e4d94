// The line helpers against hand-worked cases: tolerance bounds and NaN, shading factors, line
// and segment intersections, feet of perpendiculars and points at a height.
#include "core/geometry/line_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both orders of a and b are tried because the difference may have either sign. The step
// 2.220446049250313e-16 is the gap from 1.0 to the next double, so that difference is exact and
// tests the bound itself.
TEST(IsWithinTolerance, BoundsAreInclusiveAndNaNFails) {
    struct Case {
        double a, b, tol;
        bool expected;
    };
    const Case cases[] = {
        {1.0, 1.5, 0.5, true},     {1.5, 1.0, 0.5, true},
        {1.0, 1.5, 0.4999, false}, {1.5, 1.0, 0.4999, false},
        {2.0, 2.0, 0.0, true},     {1.0, 1.0 + 2.220446049250313e-16, 2.220446049250313e-16, true},
        {kNaN, 1.0, 1e9, false},   {1.0, kNaN, 1e9, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWithinTolerance(c.a, c.b, c.tol), c.expected)
            << c.a << " " << c.b << " " << c.tol;
}

// The factor is the cosine without its sign: reversing the corners turns the normal from +z to -z,
// yet the result stays 1. Collinear corners or a zero vector have no angle and must give 0 instead
// of NaN.
TEST(ShadeFactor, CosineOfNormalAndVector) {
    struct Case {
        CXYZ0 p1, p2, p3, v;
        double expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 1}, 0.0},  // collinear corners
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0.0},  // no light vector
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, 1.0},  // horizontal triangle
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 5}, 1.0},  // corners reversed
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.0},  // seen edge-on
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, std::sqrt(0.5)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ShadeFactor(c.p1, c.p2, c.p3, c.v), c.expected, 1e-15);
    // Every order of the corners gives the same factor.
    const CXYZ0 a(0, 0, 0), b(3, 1, 2), c(-1, 4, 1), v(0.3, -0.2, 1);
    // The normal of a, b, c is (-7, -5, 13) and its product with v is 11.9, so the view is
    // oblique. The order c, b, a negates the normal, while b, c, a keeps it.
    const double f = ShadeFactor(a, b, c, v);
    EXPECT_GT(f, 0.0);
    EXPECT_NEAR(ShadeFactor(b, c, a, v), f, 1e-15);
    EXPECT_NEAR(ShadeFactor(c, b, a, v), f, 1e-15);
}

TEST(IntersectLinesSlopeIntercept, CrossingAndEqualSlopes) {
    // The value -7 is no result of these cases, so it shows later whether a refused call wrote
    // anything.
    double x = -7, y = -7;
    // The arguments are slope and intercept of each line: 2x + 1 = -x + 4 gives x = 1 and y = 3.
    ASSERT_TRUE(IntersectLinesSlopeIntercept(2, 1, -1, 4, x, y));
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 3.0);
    x = y = -7;
    EXPECT_FALSE(IntersectLinesSlopeIntercept(0.5, 1, 0.5, 1e6, x, y));
    // Equal slopes are refused even when the intercepts agree, since coincident lines have no
    // single crossing.
    EXPECT_FALSE(IntersectLinesSlopeIntercept(0.5, 1, 0.5, 1, x, y));
    EXPECT_EQ(x, -7);  // outputs untouched
    EXPECT_EQ(y, -7);
}

TEST(ProjectPointOnLine3D, FootIsNotClampedToTheSegment) {
    struct Case {
        CXYZ0 p1, p2, q, foot;
        double distance;
    };
    // In the first case the foot lies at 1.5 times the segment's length and the distance is sqrt(3
    // * 3 + 4 * 4) = 5. The last line is parallel to z, so a foot worked out in plan alone would
    // fail there.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {15, 3, 4}, {15, 0, 0}, 5.0},  // beyond the end
        {{0, 0, 0}, {10, 0, 0}, {-2, 0, 0}, {-2, 0, 0}, 0.0},  // before the start, on the line
        {{0, 0, 0}, {10, 0, 0}, {4, 0, 3}, {4, 0, 0}, 3.0},
        {{1, 1, 1}, {1, 1, 5}, {4, 5, 2}, {1, 1, 2}, 5.0},
    };
    for (const Case& c : cases) {
        CXYZ0 foot;
        double distance = -1;
        ASSERT_TRUE(ProjectPointOnLine3D(c.p1, c.p2, c.q, foot, distance));
        EXPECT_NEAR(foot.x, c.foot.x, 1e-12);
        EXPECT_NEAR(foot.y, c.foot.y, 1e-12);
        EXPECT_NEAR(foot.z, c.foot.z, 1e-12);
        EXPECT_NEAR(distance, c.distance, 1e-12);
    }
    CXYZ0 foot(9, 9, 9);
    double distance = 9;
    // Equal end points give no direction to project on, so the call fails and must leave both
    // outputs as they were.
    EXPECT_FALSE(ProjectPointOnLine3D({2, 3, 4}, {2, 3, 4}, {0, 0, 0}, foot, distance));
    EXPECT_EQ(foot.x, 9);
    EXPECT_EQ(distance, 9);
}

TEST(PointOnLineAtZ, InsideBeyondAndHorizontal) {
    struct Case {
        double zt;
        CXYZ0 expected;
    };
    // Heights outside the segment extend the line: for 4 the parameter is 4 / 2 = 2, giving (4, 8,
    // 4), and for -1 it is -0.5, giving (-1, -2, -1).
    const Case cases[] = {{1, {1, 2, 1}}, {4, {4, 8, 4}}, {0, {0, 0, 0}}, {-1, {-1, -2, -1}}};
    for (const Case& c : cases) {
        CXYZ0 out;
        ASSERT_TRUE(PointOnLineAtZ({0, 0, 0}, {2, 4, 2}, c.zt, out));
        EXPECT_DOUBLE_EQ(out.x, c.expected.x);
        EXPECT_DOUBLE_EQ(out.y, c.expected.y);
        // The height is compared exactly, so it has to come back as the requested value without
        // interpolation error.
        EXPECT_EQ(out.z, c.zt);
    }
    CXYZ0 out(5, 5, 5);
    // A horizontal line is refused even at its own height, where every point of it would fit.
    EXPECT_FALSE(PointOnLineAtZ({0, 0, 3}, {2, 4, 3}, 3, out));
    EXPECT_EQ(out.x, 5);
}

TEST(IntersectSegments2D, CrossingHeightAndMargins) {
    CXYZ0 out;
    ASSERT_TRUE(
        IntersectSegments2D({0, 0, 0}, {2, 2, 2}, {0, 2, 0}, {2, 0, 0}, false, false, 1e-6, out));
    EXPECT_DOUBLE_EQ(out.x, 1.0);
    EXPECT_DOUBLE_EQ(out.y, 1.0);
    // The height comes from the first segment, which is at z = 1 halfway along; the second one
    // lies at z = 0.
    EXPECT_DOUBLE_EQ(out.z, 1.0);

    // Segment 1 ends at x = 2; segment 2 is the vertical line x = 2 + e, long enough.
    struct Case {
        double e;
        bool skipFirst;
        bool expected;
    };
    const Case cases[] = {
        {1e-7, false, true},   // inside the margin
        {1e-6, false, true},   // exactly at max + margin
        {1e-5, false, false},  // beyond the margin
        {1e-5, true, true},    // segment 1 taken as a line
        {-1e-5, false, true},  // inside the segment
    };
    for (const Case& c : cases) {
        const double x = 2.0 + c.e;
        CXYZ0 p;
        EXPECT_EQ(IntersectSegments2D({0, 0, 0}, {2, 0, 4}, {x, -1, 0}, {x, 1, 0}, c.skipFirst,
                                      false, 1e-6, p),
                  c.expected)
            << c.e;
        // The crossing is written whether or not the range test passes.
        EXPECT_DOUBLE_EQ(p.x, x);
        EXPECT_DOUBLE_EQ(p.y, 0.0);
        // The first segment climbs 4 over a length of 2, so its height is twice x, also where the
        // crossing lies past its end.
        EXPECT_NEAR(p.z, 2.0 * x, 1e-12);
    }
    // The second segment's range is enforced as well, unless skipped.
    EXPECT_FALSE(
        IntersectSegments2D({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 3, 0}, false, false, 1e-6, out));
    // The lines cross at (1, 0), but the second segment covers only y = 1 to 3, so the crossing
    // counts only when its range is skipped.
    EXPECT_TRUE(
        IntersectSegments2D({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 3, 0}, false, true, 1e-6, out));
}

TEST(IntersectSegments2D, VerticalSegmentTakesItsHeightFromY) {
    CXYZ0 out;
    // With no extent in x the height cannot be interpolated over x. Over y the crossing is a
    // quarter of the way along: 10 + 20 * 1 / 4 = 15.
    ASSERT_TRUE(
        IntersectSegments2D({1, 0, 10}, {1, 4, 30}, {0, 1, 0}, {2, 1, 0}, false, false, 1e-6, out));
    EXPECT_DOUBLE_EQ(out.x, 1.0);
    EXPECT_DOUBLE_EQ(out.y, 1.0);
    EXPECT_DOUBLE_EQ(out.z, 15.0);
}

TEST(IntersectSegments2D, ParallelSegmentsWriteNothing) {
    CXYZ0 out(7, 7, 7);
    // Both range tests are skipped and the margin is wide, so only the equal directions can make
    // these calls fail.
    EXPECT_FALSE(
        IntersectSegments2D({0, 0, 0}, {2, 2, 0}, {0, 1, 0}, {2, 3, 0}, true, true, 1, out));
    EXPECT_FALSE(IntersectSegments2D({0, 0, 0}, {2, 2, 0}, {1, 1, 0}, {3, 3, 0}, true, true, 1,
                                     out));  // collinear
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.z, 7);
}

}  // namespace
