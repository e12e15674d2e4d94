// The projection pipeline: a fresh one maps to the window origin, the frustum projects and clips,
// unproject inverts project through an oriented camera, and points at infinity are refused.
#include "orientation/rot/projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Projected {
    int result;
    double wx, wy, depth;
    int inside;
};

Projected ProjectPoint(const CProjection& p, double x, double y, double z, int clipMode) {
    Projected r{0, -99.0, -99.0, -99.0, -99};
    r.result = p.Project(x, y, z, r.wx, r.wy, r.depth, r.inside, clipMode);
    return r;
}

// The camera frustum of the edge cases: window (-5, 5) x (-4, 4) at near 10, far 1,000,000.
CProjection Frustum() {
    CProjection p;
    p.SetFrustum(-5, 5, 4, -4, 10, 1000000);
    EXPECT_EQ(p.UpdateCombined(true), 1);
    return p;
}

TEST(Projection, FreshPipelineMapsEverythingToTheWindowOrigin) {
    CProjection p;
    for (double z : {-1.0, 0.0, 1.0}) {
        const Projected r = ProjectPoint(p, 3.0, -7.0, z, 1 - static_cast<int>(z));
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.wx, 0.0);
        EXPECT_EQ(r.wy, 0.0);
        EXPECT_EQ(r.depth, z);
    }
    double K[16];
    p.GetCombinedMatrix(K);
    EXPECT_EQ(K[0], 1.0);
    EXPECT_EQ(K[1], 0.0);
}

TEST(Projection, FrustumProjectsOntoTheWindowAndClips) {
    const CProjection p = Frustum();
    double K[16];
    p.GetCombinedMatrix(K);
    EXPECT_EQ(K[0], 2.0);  // 2n / (r - l)
    EXPECT_EQ(K[5], 2.5);  // 2n / (t - b)
    EXPECT_EQ(K[14], -1.0);

    struct Case {
        double x, y, z;
        double wx, wy, depth;
        int insideAll, insideDepth;
    };
    const Case cases[] = {
        {1, 2, -10, 1, 2, -1, 1, 1},       // on the near plane
        {5, 4, -10, 5, 4, -1, 1, 1},       // a window corner on it
        {12, 0, -20, 6, 0, 1e-5, 0, 1},    // beside the window: only clip mode 1 sees it
        {1, 2, -5, 2, 4, -3.00002, 0, 0},  // in front of the near plane
        {0, 0, 10, 0, 0, 3.00004, 0, 0},   // behind the camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        const Projected all = ProjectPoint(p, c.x, c.y, c.z, 1);
        const Projected depth = ProjectPoint(p, c.x, c.y, c.z, 0);
        ASSERT_EQ(all.result, 1);
        EXPECT_NEAR(all.wx, c.wx, 1e-12);
        EXPECT_NEAR(all.wy, c.wy, 1e-12);
        EXPECT_NEAR(all.depth, c.depth, 1e-5);
        EXPECT_EQ(all.inside, c.insideAll);
        EXPECT_EQ(depth.inside, c.insideDepth);
    }
    // The camera centre has w = 0: nothing is written but the inside flag.
    const Projected centre = ProjectPoint(p, 0, 0, 0, 1);
    EXPECT_EQ(centre.result, 0);
    EXPECT_EQ(centre.wx, -99.0);
    EXPECT_EQ(centre.depth, -99.0);
    EXPECT_EQ(centre.inside, 0);
}

TEST(Projection, UnprojectInvertsProjectThroughAnOrientedCamera) {
    CProjection p;
    // Exterior orientation as the model document loads it: move the centre to the origin, then
    // rotate into the camera frame.
    p.Translate(-100.0, -50.0, -30.0);
    p.RotateZ(0.4);
    p.RotateY(-0.2);
    p.RotateX(0.1);
    p.SetFrustum(-18.0, 17.5, 12.0, -11.8, 35.0, 1000000);
    ASSERT_EQ(p.UpdateCombined(true), 1);
    const double points[][3] = {{101.0, 52.0, -10.0}, {90.0, 60.0, -80.0}, {100.0, 50.0, -300.0}};
    for (const auto& q : points) {
        const Projected r = ProjectPoint(p, q[0], q[1], q[2], 1);
        ASSERT_EQ(r.result, 1);
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(p.Unproject(r.wx, r.wy, r.depth, x, y, z), 1);
        EXPECT_NEAR(x, q[0], 1e-6);
        EXPECT_NEAR(y, q[1], 1e-6);
        EXPECT_NEAR(z, q[2], 1e-6);
    }
}

TEST(Projection, ModelviewOrderAndSingularity) {
    // RotateX then Translate: a point is rotated first and then translated.
    CProjection p;
    p.RotateZ(M_PI / 2);
    p.Translate(10.0, 0.0, 0.0);
    p.Scale(2.0, 1.0, 1.0);
    ASSERT_EQ(p.UpdateCombined(false), 1);
    double K[16];
    p.GetCombinedMatrix(K);
    // (1, 0, 0) -> rotated (0, 1, 0) -> translated (10, 1, 0) -> scaled (20, 1, 0).
    EXPECT_NEAR(K[0] * 1 + K[3], 20.0, 1e-14);
    EXPECT_NEAR(K[4] * 1 + K[7], 1.0, 1e-14);

    p.LoadIdentity(2);  // neither matrix
    p.UpdateCombined(false);
    double same[16];
    p.GetCombinedMatrix(same);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(same[i], K[i]);
    }
    p.LoadIdentity(0);
    p.Scale(0.0, 1.0, 1.0);
    EXPECT_EQ(p.UpdateCombined(true), 0);
}

// A point at infinity of the inverse mapping (w = 0) is refused instead of divided by zero.
TEST(Projection, UnprojectRefusesPointsAtInfinity) {
    const CProjection p = Frustum();
    // The depth that points at infinity approach, (f + n) / (f - n), gives w = 0.
    double x = 7, y = 7, z = 7;
    const double farDepth = (1000000.0 + 10.0) / (1000000.0 - 10.0);
    EXPECT_EQ(p.Unproject(0.0, 0.0, farDepth, x, y, z), 0);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(z, 7.0);
}

}  // namespace
