// The generated scenes that every orientation test stands on: the projection convention, the
// look-at poses and the repeatability of the noise.
#include "tests/support/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using testsupport::Scene;

// The target must come out at photo (0, 0) whatever kappa is, because kappa only turns the photo
// about the camera axis. The cases cover a vertical view, two oblique ones and a horizontal one.
TEST(SceneTest, LookAtPutsTheTargetOnTheCameraAxis) {
    struct Case {
        CXYZ centre;
        CXYZ target;
        double kappa;
    };
    const Case cases[] = {
        {{0, 0, 100}, {0, 0, 0}, 0.0},
        {{-30, -40, 25}, {5, 2, 1}, 0.3},
        {{60, 10, 5}, {0, 0, 0}, -2.0},
        {{0, -50, 0}, {0, 0, 0}, std::numbers::pi / 2},  // looking along +Y
    };
    for (const Case& c : cases) {
        const CWPK angles = testsupport::LookAtAngles(c.centre, c.target, c.kappa);
        CXYZ photo;
        // The projection must succeed before photo is read, since the checks below would otherwise
        // look at a point that was never computed.
        ASSERT_TRUE(testsupport::ProjectToPhoto(testsupport::RotationOf(angles), c.centre, 50.0,
                                                c.target, photo));
        EXPECT_NEAR(photo.x, 0.0, 1e-12);
        EXPECT_NEAR(photo.y, 0.0, 1e-12);
    }
    // A level camera looking down has all angles zero; the turn is kappa.
    const CWPK level = testsupport::LookAtAngles({0, 0, 10}, {0, 0, 0}, 0.25);
    EXPECT_NEAR(level.omega, 0.0, 1e-15);
    EXPECT_NEAR(level.phi, 0.0, 1e-15);
    EXPECT_NEAR(level.kappa, 0.25, 1e-15);
}

TEST(SceneTest, PhotographKeepsPointsInFrontAndInsideTheFormat) {
    Scene scene;
    scene.focalLength = 50.0;
    // With the camera at height 100 and zero angles, "front" has W = 0 - 100 = -100, while
    // "behind" has W = +100. "outside" lies in front but would land at x = -50 * 1000 / -100 =
    // 500.
    scene.ground = {{"front", 1, 2, 0}, {"behind", 0, 0, 200}, {"outside", 1000, 0, 0}};
    scene.AddImage("a", {0, 0, 100}, {});
    scene.Photograph();
    ASSERT_EQ(scene.images[0].photo.size(), 1u);
    const CXYZ& p = scene.images[0].photo[0];
    EXPECT_EQ(p.name, "front");
    // x = -c U / W with U = 1, W = -100.
    EXPECT_DOUBLE_EQ(p.x, 0.5);
    // By the same formula with V = 2, y = -50 * 2 / -100 = 1.
    EXPECT_DOUBLE_EQ(p.y, 1.0);
    EXPECT_EQ(p.z, 0.0);
}

TEST(SceneTest, NoiseRepeatsAndHasTheAskedSpread) {
    const auto points = testsupport::GridPoints(40, 50, 0, 1, 0, 1, 0);
    const auto a = testsupport::Disturbed(points, 0.01, 7);
    // Same points, spread and seed, so the values are compared exactly; only the seed differs for
    // c.
    const auto b = testsupport::Disturbed(points, 0.01, 7);
    const auto c = testsupport::Disturbed(points, 0.01, 8);
    double sum = 0.0, sum2 = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        // The noise leaves z alone.
        EXPECT_EQ(a[i].z, points[i].z);
        const double d = a[i].x - points[i].x;
        sum += d;
        sum2 += d * d;
    }
    EXPECT_NE(a[0].x, c[0].x);
    const double n = static_cast<double>(points.size());
    EXPECT_NEAR(sum / n, 0.0, 0.001);
    // The root mean square about zero stands in for the standard deviation, which holds because
    // the mean has just been shown to be near zero.
    EXPECT_NEAR(std::sqrt(sum2 / n), 0.01, 0.0005);
}

}  // namespace
