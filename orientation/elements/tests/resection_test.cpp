// Single-photo resection on generated photographs: the attitude search finds the camera from
// any attitude, with and without noise, and refuses what it cannot solve.
#include "orientation/elements/resection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/near.h"
#include "tests/support/scene.h"

namespace {

using testsupport::LookAtAngles;
using testsupport::Scene;

// The label names the case in failure messages and also becomes the name of the single image in
// the scene.
struct ResectionPose {
    const char* label;
    CXYZ centre;
    CWPK angles;
};

// The scene keeps the whole ground list even where the photo holds fewer points, so ground and
// photo have to be paired by name, not by index.
Scene PhotographForResection(const std::vector<CXYZ>& ground, const ResectionPose& pose) {
    Scene scene;
    scene.focalLength = 35.0;
    scene.ground = ground;
    scene.AddImage(pose.label, pose.centre, pose.angles);
    scene.Photograph();
    return scene;
}

std::vector<CXYZ> ResectionBox(int n) {
    return testsupport::BoxPoints(n, {-10, -10, 0}, {10, 10, 8}, 3);
}

// The aimed poses look at (0, 0, 4), the middle of the box from ResectionBox. Each aimed row
// repeats its centre inside LookAtAngles, so the two must change together. The failure test picks
// index 2, so the order matters too.
const ResectionPose kPoses[] = {
    {"vertical", {0.5, -0.3, 50}, {0, 0, 0}},
    {"vertical turned", {2, 1, 45}, {0, 0, std::numbers::pi}},
    {"tilted", {15, -20, 40}, LookAtAngles({15, -20, 40}, {0, 0, 4}, 0.7)},
    {"oblique", {-5, -40, 12}, LookAtAngles({-5, -40, 12}, {0, 0, 4}, -2.0)},
    {"horizontal", {45, 3, 4}, LookAtAngles({45, 3, 4}, {0, 0, 4}, 1.5)},
    {"from below", {2, 1, -40}, LookAtAngles({2, 1, -40}, {0, 0, 4}, 0.2)},
};

TEST(ResectionTest, RunRecoversTheCameraExactly) {
    for (const ResectionPose& pose : kPoses) {
        Scene scene = PhotographForResection(ResectionBox(12), pose);
        // Eight points give 16 image coordinates for the six unknowns of centre and angles, so the
        // exact recovery below rests on a well overdetermined solution.
        ASSERT_GE(scene.images[0].photo.size(), 8u) << pose.label;
        CSinOri ori;
        ASSERT_TRUE(ori.Init(scene.ground, scene.images[0].photo, 35.0));
        ASSERT_TRUE(ori.Run()) << pose.label;
        EXPECT_EQ(ori.state, 1);
        EXPECT_LE(ori.centre.Distance(pose.centre), 1e-6) << pose.label;
        EXPECT_LE(testsupport::MaxAngleDifference(ori.angles, pose.angles), 1e-9) << pose.label;
        EXPECT_LT(ori.residualRms.x + ori.residualRms.y, 1e-9) << pose.label;
        EXPECT_EQ(ori.residualRms.z, 0.0);
        // The record keeps the ground points as given, not the turned copies of the search.
        for (size_t i = 0; i < ori.groundPoints.size(); ++i) {
            const CXYZ* g = scene.FindGround(ori.groundPoints[i].name);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(ori.groundPoints[i].x, g->x);
            EXPECT_EQ(ori.groundPoints[i].z, g->z);
        }
        // Angles and matrix are stored separately, so one element of the matrix is checked against
        // a rotation rebuilt from the angles.
        const CRot expected = testsupport::RotationOf(ori.angles);
        EXPECT_NEAR(ori.rotation.r23, expected.r23, 1e-12);
    }
}

TEST(ResectionTest, RunOnAPlaneOfControl) {
    const auto plane = testsupport::GridPoints(4, 3, -10, 10, -8, 8, 1.0);
    for (const ResectionPose& pose : kPoses) {
        // The label is a const char*, and without the std::string the comparison would be of
        // pointers, not of text.
        if (std::string(pose.label) == "horizontal")
            continue;  // the plane is seen edge-on
        Scene scene = PhotographForResection(plane, pose);
        CSinOri ori;
        ASSERT_TRUE(ori.Init(scene.ground, scene.images[0].photo, 35.0));
        ASSERT_TRUE(ori.Run()) << pose.label;
        EXPECT_LE(ori.centre.Distance(pose.centre), 1e-6) << pose.label;
        EXPECT_LE(testsupport::MaxAngleDifference(ori.angles, pose.angles), 1e-9) << pose.label;
    }
}

TEST(ResectionTest, RunWithNoiseStaysWithinItsPrecision) {
    const double sigma = 0.003;  // mm
    for (const ResectionPose& pose : kPoses) {
        Scene scene = PhotographForResection(ResectionBox(30), pose);
        CSinOri ori;
        // Only the photo coordinates are disturbed and the control stays exact, so the residuals
        // reflect sigma alone.
        ASSERT_TRUE(
            ori.Init(scene.ground, testsupport::Disturbed(scene.images[0].photo, sigma, 4), 35.0));
        ASSERT_TRUE(ori.Run()) << pose.label;
        // With 30 points, 60 coordinates less 6 unknowns leave an rms near sigma * sqrt(54 / 60),
        // about 0.95 sigma. The lower bound catches residuals that are reported far too small.
        EXPECT_GT(ori.residualRms.x, 0.5 * sigma) << pose.label;
        EXPECT_LT(ori.residualRms.x, 1.3 * sigma) << pose.label;
        EXPECT_LT(ori.residualRms.y, 1.3 * sigma) << pose.label;
        // An image error of 0.003 at focal length 35 and distance 50 is about 0.004 on the ground,
        // so 0.1 leaves ample room for weaker geometry.
        EXPECT_LE(ori.centre.Distance(pose.centre), 0.1) << pose.label;
        EXPECT_LE(testsupport::MaxAngleDifference(ori.angles, pose.angles), 0.003) << pose.label;
    }
}

TEST(ResectionTest, FailurePathsReportFailureAndNoSolution) {
    const ResectionPose pose = kPoses[2];
    Scene scene = PhotographForResection(ResectionBox(12), pose);
    const std::vector<CXYZ>& photo = scene.images[0].photo;

    // Three pairs are enough to initialise, not to run.
    CSinOri three;
    // Three pairs give six equations for six unknowns, which leaves no redundancy to judge a
    // solution by.
    ASSERT_TRUE(three.Init(scene.ground, std::vector<CXYZ>(photo.begin(), photo.begin() + 3), 35));
    EXPECT_FALSE(three.Run());
    EXPECT_EQ(three.state, 0);
    CSinOri two;
    EXPECT_FALSE(two.Init(scene.ground, std::vector<CXYZ>(photo.begin(), photo.begin() + 2), 35));
    CSinOri noFocal;
    EXPECT_FALSE(noFocal.Init(scene.ground, photo, 0.0));

    // No convergence within the iteration limit.
    CSinOri limited;
    ASSERT_TRUE(limited.Init(scene.ground, testsupport::Disturbed(photo, 0.003, 2), 35.0));
    limited.maxIterations = 1;
    EXPECT_FALSE(limited.Run());
    EXPECT_EQ(limited.state, 0);
    // An rms cannot be negative, so -1 marks a result that was never reached.
    EXPECT_EQ(limited.residualRms.x, -1.0);
    // The given ground coordinates must also be back in place after a failed search.
    EXPECT_EQ(limited.groundPoints[0].x, scene.FindGround(limited.groundPoints[0].name)->x);

    // Control on one line leaves the camera undetermined.
    std::vector<CXYZ> line;
    // The points run from (-8, 0, 1) to (6, 3.5, 1). Turning the camera about this line leaves
    // every image point where it was, so a whole family of poses fits equally well.
    for (int i = 0; i < 8; ++i)
        line.emplace_back("L" + std::to_string(i), -8.0 + 2 * i, 0.5 * i, 1.0);
    Scene lineScene = PhotographForResection(line, pose);
    CSinOri degenerate;
    ASSERT_TRUE(degenerate.Init(lineScene.ground, lineScene.images[0].photo, 35.0));
    EXPECT_FALSE(degenerate.Run());
    EXPECT_EQ(degenerate.state, 0);
}

TEST(ResectionTest, RotationDerivativesMatchFiniteDifferences) {
    // None of the angles is zero or a multiple of a right angle, so no sine or cosine term drops
    // out and hides a wrong derivative.
    const CWPK a(0.3, -0.7, 2.1);
    for (int type : {kRotZYX, kRotXYZ}) {
        CRot d[3];
        ASSERT_TRUE(CSinOri::RotationDerivatives(type, a, d[0], d[1], d[2]));
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(testsupport::RotationNear(
                d[k], testsupport::RotationCentralDifference(type, a, k), 1e-8))
                << type << " " << k;
    }
    CRot x, y, z;
    EXPECT_FALSE(CSinOri::RotationDerivatives(kRotZXY, a, x, y, z));
}

TEST(ResectionTest, MatchPointsAndProjection) {
    CSinOri ori;
    const std::vector<CXYZ> ground = {{"A", 0, 0, 0}, {"B", 1, 0, 0}, {"A", 5, 5, 5}};
    const std::vector<CXYZ> photo = {{"B", 2, 2, 0}, {"A", 1, 1, 0}, {"A", 9, 9, 0}};
    // The pairs follow the order of the ground list, and each ground point takes the first photo
    // point of its name, so the photo's second A at (9, 9) is never used.
    ASSERT_EQ(ori.MatchPoints(ground, photo), 3);
    EXPECT_EQ(ori.photoPoints[0].x, 1.0);  // first A of the photo
    EXPECT_EQ(ori.photoPoints[1].x, 2.0);
    EXPECT_EQ(ori.photoPoints[2].x, 1.0);  // the second ground A pairs with it too

    // Projection needs no Init, only the camera fields. From height 10 the point (1, 2, 0) lies 10
    // below the centre, which gives 50 * 1 / 10 = 5 and 50 * 2 / 10 = 10.
    ori.principalDistance = 50.0;
    ori.centre.Set(0, 0, 10);
    CXYZ q;
    ASSERT_TRUE(ori.Project(CXYZ("P", 1, 2, 0), q));
    EXPECT_EQ(q.name, "P");
    EXPECT_DOUBLE_EQ(q.x, 5.0);
    EXPECT_DOUBLE_EQ(q.y, 10.0);
    // A point level with the projection centre has no image.
    EXPECT_FALSE(ori.Project(CXYZ("Q", 1, 2, 10), q));
}

}  // namespace
