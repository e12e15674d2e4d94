// The DLT on generated photographs: the 3D and plane solutions recover the camera that took
// them, level images included, and the failure paths say why.
#include "orientation/elements/dlt.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/support/scene.h"

namespace {

using testsupport::Scene;

// The true exterior orientation of a generated photograph, with the angles in radians. The label
// also becomes the name of the image in the scene.
struct Pose {
    const char* label;
    CXYZ centre;
    CWPK angles;
};

// Photographs the ground points with one camera of the pose; with `wholeFormat` false every
// point in front is seen, however far outside a real picture it falls.
Scene Photograph(const std::vector<CXYZ>& ground, const Pose& pose, bool wholeFormat = false) {
    Scene scene;
    // Has to agree with the 50.0 that the tests hand to SetPoints, since the plane solution takes
    // its principal distance from there.
    scene.focalLength = 50.0;
    if (!wholeFormat)
        scene.halfWidth = scene.halfHeight = 1e9;
    scene.ground = ground;
    scene.AddImage(pose.label, pose.centre, pose.angles);
    scene.Photograph();
    return scene;
}

// The box is 6 units deep. The 3D solution depends on this relief, because points in one plane
// leave its equations singular.
std::vector<CXYZ> Box(int n = 20) {
    return testsupport::BoxPoints(n, {-10, -10, 0}, {10, 10, 6}, 11);
}

// A grid of 5 x 4 = 20 points. The height 2 is deliberately not 0 in effect: a solution that
// forgot the height of the plane would put the projection centre 2 units too low.
std::vector<CXYZ> Plane(double z = 2.0) {
    return testsupport::GridPoints(5, 4, -10, 10, -8, 8, z);
}

void ExpectPose(const CDlt& dlt, const Pose& pose, double centreTol, double angleTol) {
    EXPECT_LE(dlt.projectionCentre.Distance(pose.centre), centreTol) << pose.label;
    EXPECT_LE(testsupport::MaxAngleDifference(dlt.angles, pose.angles), angleTol) << pose.label;
    // One sum covers six values, because a NaN or an infinity in any term makes the sum non-finite
    // as well.
    EXPECT_TRUE(std::isfinite(dlt.projectionCentre.x + dlt.projectionCentre.y +
                              dlt.projectionCentre.z + dlt.angles.omega + dlt.angles.phi +
                              dlt.angles.kappa))
        << pose.label;
}

// Other tests pick "tilted" by its index 1, so the order of the entries matters. The oblique
// camera looks at (0, 0, 3), the middle of the box.
const Pose kBoxPoses[] = {
    {"vertical", {0.5, -0.3, 60}, {0, 0, 0}},
    {"tilted", {12, -20, 45}, {0.35, 0.2, 0.4}},
    {"turned", {-15, 10, 50}, {-0.2, -0.3, 2.5}},
    {"oblique", {0, -45, 20}, testsupport::LookAtAngles({0, -45, 20}, {0, 0, 3}, -0.1)},
};

TEST(DltTest, Solve3DRecoversTheCameraExactly) {
    for (const Pose& pose : kBoxPoses) {
        Scene scene = Photograph(Box(), pose);
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(scene.ground, scene.images[0].photo, 50.0));
        ASSERT_TRUE(dlt.Solve3D()) << pose.label;
        // Eleven parameters hold the six elements of the exterior orientation and five of the
        // interior one, which is why principal point and distance can be compared with the truth
        // below.
        ASSERT_EQ(dlt.parameters.size(), 11u);
        EXPECT_NEAR(dlt.principalPoint.x, 0.0, 1e-7) << pose.label;
        EXPECT_NEAR(dlt.principalPoint.y, 0.0, 1e-7) << pose.label;
        EXPECT_NEAR(dlt.principalDistance, 50.0, 1e-6) << pose.label;
        ExpectPose(dlt, pose, 1e-7, 1e-9);
        EXPECT_LT(dlt.rms.x, 1e-9);
        EXPECT_LT(dlt.rms.y, 1e-9);
        ASSERT_EQ(dlt.residuals.size(), scene.ground.size());
        // Residuals carry the point names and keep the order of the pairs.
        EXPECT_EQ(dlt.residuals[3].name, scene.ground[3].name);
    }
}

TEST(DltTest, Solve3DWithNoiseStaysWithinItsPrecision) {
    const double sigma = 0.002;  // mm, a few tenths of a pixel
    for (const Pose& pose : kBoxPoses) {
        Scene scene = Photograph(Box(40), pose);
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(scene.ground,
                                  testsupport::Disturbed(scene.images[0].photo, sigma, 5), 50.0));
        ASSERT_TRUE(dlt.Solve3D()) << pose.label;
        // Eleven of 80 observations are absorbed by the fit.
        EXPECT_GT(dlt.rms.x, 0.5 * sigma) << pose.label;
        // With 40 points, 69 of the 80 observations remain after 11 parameters, so the rms should
        // be near sigma * sqrt(69 / 80), about 0.0019. The limits are 0.001 and 0.003.
        EXPECT_LT(dlt.rms.x, 1.5 * sigma) << pose.label;
        EXPECT_LT(dlt.rms.y, 1.5 * sigma) << pose.label;
        // Much wider than the noise itself, which is 0.002 / 50 = 4e-5 as an angle: a shift of the
        // camera along its axis and a change of the principal distance look nearly alike in the
        // picture, so their errors grow together.
        ExpectPose(dlt, pose, 0.1, 0.005);
        EXPECT_NEAR(dlt.principalDistance, 50.0, 0.5) << pose.label;
    }
}

// Attitudes of the plane solution; the level ones divide by sin(omega) in the textbook formula.
const Pose kPlanePoses[] = {
    {"level", {0.5, -0.3, 60}, {0, 0, 0}},
    {"level turned", {1, 2, 40}, {0, 0, 1.2}},
    {"omega zero", {-5, 3, 50}, {0, 0.3, 0.4}},
    {"phi zero", {4, -8, 50}, {0.25, 0, -0.6}},
    {"tiny omega", {4, -8, 50}, {1e-14, 0.2, 0.1}},
    {"general", {12, -20, 45}, {0.35, 0.2, 0.4}},
    {"oblique", {0, -45, 25}, testsupport::LookAtAngles({0, -45, 25}, {1, 0, 2}, 3.0)},
};

TEST(DltTest, Solve2DRecoversTheCameraForEveryAttitude) {
    for (const Pose& pose : kPlanePoses) {
        Scene scene = Photograph(Plane(), pose);
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(scene.ground, scene.images[0].photo, 50.0));
        ASSERT_TRUE(dlt.Solve2D()) << pose.label;
        // A plane yields just eight parameters, too few for the full interior orientation, so the
        // principal distance has to be the given one. The next comparison is exact for that
        // reason.
        ASSERT_EQ(dlt.parameters.size(), 8u);
        EXPECT_EQ(dlt.principalDistance, 50.0);
        ExpectPose(dlt, pose, 1e-7, 1e-9);
        EXPECT_LT(dlt.rms.x + dlt.rms.y, 1e-9) << pose.label;
        // The rotation belongs to the angles.
        const CRot expected = testsupport::RotationOf(dlt.angles);
        // Allows a few units in the last place, so the matrix must be built from the reported
        // angles and not be a separate estimate that merely lies close to them.
        EXPECT_DOUBLE_EQ(dlt.rotation.r12, expected.r12);
        EXPECT_DOUBLE_EQ(dlt.rotation.r33, expected.r33);
    }
}

TEST(DltTest, Solve2DWithNoiseStaysWithinItsPrecision) {
    const double sigma = 0.002;
    for (const Pose& pose : kPlanePoses) {
        // 7 x 6 = 42 points give 84 observations for 8 parameters, enough redundancy for the rms
        // limits to mean something.
        Scene scene = Photograph(testsupport::GridPoints(7, 6, -10, 10, -8, 8, 2.0), pose);
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(scene.ground,
                                  testsupport::Disturbed(scene.images[0].photo, sigma, 9), 50.0));
        ASSERT_TRUE(dlt.Solve2D()) << pose.label;
        EXPECT_LT(dlt.rms.x, 1.5 * sigma) << pose.label;
        EXPECT_LT(dlt.rms.y, 1.5 * sigma) << pose.label;
        // Twice the tolerances of the 3D test, as the points lie in one plane and offer no depth
        // to fix the camera.
        ExpectPose(dlt, pose, 0.2, 0.01);
    }
}

TEST(DltTest, SolveChoosesTheModelAndNamesIt) {
    const Pose pose = kBoxPoses[1];
    // The method text tells the caller which model was used and why, so it is compared literally
    // along with the number of parameters.
    struct Case {
        const char* label;
        std::vector<CXYZ> ground;
        bool ok;
        const char* text;
        size_t parameters;
    };
    const std::vector<CXYZ> plane = Plane();
    // Height and count both steer the choice. Five box points go to the plane model for their
    // number although they are not level, and four level points report the number too, so the
    // count takes precedence over the constant height.
    const Case cases[] = {
        {"box", Box(), true, "3D DLT", 11},
        {"plane", plane, true, "2D DLT (Z=const)", 8},
        {"five points", Box(5), true, "2D DLT (pts<6)", 8},
        {"four plane points",
         {plane[0], plane[4], plane[15], plane[19]},
         true,
         "2D DLT (pts<6)",
         8},
    };
    for (const Case& c : cases) {
        Scene scene = Photograph(c.ground, pose);
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(scene.ground, scene.images[0].photo, 50.0)) << c.label;
        // Tests the choice and not the fit: the plane model cannot reproduce points of different
        // heights exactly, so the rms is left out of the comparison.
        EXPECT_EQ(dlt.Solve(), c.ok) << c.label;
        EXPECT_EQ(dlt.methodText, c.text) << c.label;
        EXPECT_EQ(dlt.parameters.size(), c.parameters) << c.label;
    }
}

TEST(DltTest, TooFewPointsAreRefusedWithTheirMessage) {
    const Pose pose = kBoxPoses[1];
    Scene scene = Photograph(Box(8), pose);
    const std::vector<CXYZ>& photo = scene.images[0].photo;
    struct Case {
        size_t count;
        const char* text;
    };
    // Three pairs are refused where four are accepted, and no pairs at all have a message of their
    // own. The line break at the end of the other message is part of the text.
    const Case cases[] = {
        {0, "Tie points have not been measured."},
        {1, "Points are insufficient\n"},
        {3, "Points are insufficient\n"},
    };
    for (const Case& c : cases) {
        CDlt dlt;
        const std::vector<CXYZ> some(photo.begin(), photo.begin() + c.count);
        EXPECT_FALSE(dlt.SetPoints(scene.ground, some, 50.0));
        EXPECT_EQ(dlt.methodText, c.text);
        // Solving after a refusal must fail without replacing the message, so that the user still
        // sees the original reason.
        EXPECT_FALSE(dlt.Solve());
        EXPECT_EQ(dlt.methodText, c.text);
        EXPECT_FALSE(dlt.Solve2D());
        EXPECT_TRUE(dlt.parameters.empty());
        CXYZ out;
        // Without parameters there is nothing to project with, so the call must return false.
        EXPECT_FALSE(dlt.GroundToImage(scene.ground[0], out, false, 1e-9));
    }
    // Five points are too few for the 3D DLT itself, and a failed solution projects nothing.
    CDlt dlt;
    // SetPoints accepts five pairs because the plane model needs only four. The limit of six
    // belongs to Solve3D, which therefore has to refuse by itself.
    ASSERT_TRUE(
        dlt.SetPoints(scene.ground, std::vector<CXYZ>(photo.begin(), photo.begin() + 5), 50.0));
    EXPECT_FALSE(dlt.Solve3D());
    EXPECT_TRUE(dlt.parameters.empty());
    CXYZ out;
    EXPECT_FALSE(dlt.GroundToImage(scene.ground[0], out, true, 1e-9));
    EXPECT_FALSE(dlt.ComputeResiduals());
}

// With Z = 2 at each point, the coefficients of Z are twice those of the constant terms, so the 3D
// equations are singular however many points there are. Solve avoids this by turning to the plane
// model.
TEST(DltTest, CoplanarControlFailsTheThreeDimensionalSolution) {
    Scene scene = Photograph(Plane(), kBoxPoses[1]);
    CDlt dlt;
    ASSERT_TRUE(dlt.SetPoints(scene.ground, scene.images[0].photo, 50.0));
    EXPECT_FALSE(dlt.Solve3D());
    EXPECT_TRUE(dlt.parameters.empty());
}

TEST(DltTest, SetPointsPairsByNameWithTheFirstImagePoint) {
    std::vector<CXYZ> ground = {
        {"A", 0, 0, 0}, {"B", 1, 0, 0}, {"C", 0, 1, 0}, {"D", 1, 1, 0}, {"E", 2, 2, 0}};
    // The x coordinates encode the expected order: A is 1, B is 2, C is 3 and D is 4. The second
    // A, with 7, must lose to the first, x has no ground point and E has no image point.
    std::vector<CXYZ> image = {{"D", 4, 4, 0}, {"x", 9, 9, 0}, {"A", 1, 1, 0},
                               {"A", 7, 7, 0}, {"C", 3, 3, 0}, {"B", 2, 2, 0}};
    CDlt dlt;
    ASSERT_TRUE(dlt.SetPoints(ground, image, 35.0));
    ASSERT_EQ(dlt.groundPoints.size(), 4u);
    ASSERT_EQ(dlt.imagePoints.size(), 4u);
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlt.groundPoints[i].name, names[i]);
        EXPECT_EQ(dlt.imagePoints[i].name, names[i]);
        // The pairs follow the order of the ground points and not that of the image points, which
        // begin with D.
        EXPECT_EQ(dlt.imagePoints[i].x, i + 1.0);
    }
    EXPECT_EQ(dlt.givenPrincipalDistance, 35.0);
}

// Photo points as the lens records them: the measured point u with u + correction(u) = ideal,
// found by fixed-point iteration to the last bit.
std::vector<CXYZ> Distorted(const std::vector<CXYZ>& ideal, const CDistortion& d) {
    std::vector<CXYZ> out = ideal;
    for (CXYZ& p : out) {
        // The ideal position is kept aside because p is overwritten in the loop, and each step has
        // to start from the ideal point again.
        const double x = p.x, y = p.y;
        for (int i = 0; i < 100; ++i) {
            double dx, dy;
            // The correction is taken at the current estimate of the measured point. The iteration
            // converges as long as the correction changes slowly with the position, which holds
            // for the small coefficients and moderate image coordinates used here.
            d.Compute(p.x, p.y, dx, dy);
            p.x = x - dx;
            p.y = y - dy;
        }
    }
    return out;
}

TEST(DltTest, SolveWithDistortionRecoversTheLens) {
    struct Case {
        int type;
        std::array<double, 5> coef;
    };
    // The three types put their terms at different places of the array, and type 3 leaves the
    // third one at 0. Places without a value stay 0.
    const Case cases[] = {
        {1, {-2e-5, 3e-9, 0, 0, 0}},
        {2, {-2e-5, 3e-9, 1e-5, -2e-5, 0}},
        {3, {-2e-5, 3e-9, 0, 1e-5, -2e-5}},
    };
    // A real lens is only known inside the picture format.
    const Pose pose = {
        "looking", {12, -20, 45}, testsupport::LookAtAngles({12, -20, 45}, {0, 0, 3}, 0.4)};
    for (const Case& c : cases) {
        CDistortion lens;
        lens.SetType(c.type);
        for (int j = 0; j < 5; ++j)
            lens.coef[j] = c.coef[j];
        // Points that fall outside the format are not photographed, so 60 are offered to leave
        // enough of them. SetPoints pairs by name, so the gaps do no harm.
        Scene scene = Photograph(Box(60), pose, true);
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(scene.ground, Distorted(scene.images[0].photo, lens), 50.0));
        ASSERT_TRUE(dlt.SolveWithDistortion(c.type)) << c.type;
        EXPECT_EQ(dlt.distortion.GetType(), c.type);
        // The tolerance is tied to the first coefficient, 1e-4 * 2e-5 = 2e-9, because one relative
        // to the coefficient itself would vanish where that is 0.
        for (int j = 0; j < lens.GetCoefCount(); ++j)
            EXPECT_NEAR(dlt.distortion.coef[j], c.coef[j], 1e-4 * std::fabs(c.coef[0]) + 1e-12)
                << c.type << " " << j;
        ExpectPose(dlt, pose, 1e-4, 1e-6);
        EXPECT_LT(dlt.rms.x + dlt.rms.y, 1e-7) << c.type;
    }
}

TEST(DltTest, SolveWithDistortionFailurePaths) {
    const Pose pose = kBoxPoses[1];
    Scene scene = Photograph(Box(20), pose);
    CDistortion lens;
    lens.SetType(1);
    lens.coef[0] = -2e-5;
    const auto photo = Distorted(scene.images[0].photo, lens);

    // Seven pairs: refused, the distortion model as it was.
    CDlt few;
    ASSERT_TRUE(
        few.SetPoints(scene.ground, std::vector<CXYZ>(photo.begin(), photo.begin() + 7), 50.0));
    // A distortion type and dummy parameters are planted first, to show that a refusal clears the
    // old solution but leaves the distortion alone.
    few.distortion.SetType(2);
    few.parameters = {1, 2, 3};
    EXPECT_FALSE(few.SolveWithDistortion(1));
    EXPECT_TRUE(few.parameters.empty());
    EXPECT_EQ(few.distortion.GetType(), 2);

    // No convergence within the iteration limit: no solution and no distortion.
    CDlt limited;
    ASSERT_TRUE(limited.SetPoints(scene.ground, photo, 50.0));
    // Unlike the refusal above, this run starts and then gives up, so the distortion it was
    // working on is reset to type 0 and must not remain half estimated.
    limited.maxIterations = 1;
    EXPECT_FALSE(limited.SolveWithDistortion(1));
    EXPECT_TRUE(limited.parameters.empty());
    EXPECT_EQ(limited.distortion.GetType(), 0);
    CXYZ out;
    EXPECT_FALSE(limited.GroundToImage(scene.ground[0], out, false, 1e-9));
}

TEST(DltTest, GroundToImageOfBothModels) {
    Scene scene = Photograph(Plane(), kPlanePoses[5]);
    CDlt dlt;
    ASSERT_TRUE(dlt.SetPoints(scene.ground, scene.images[0].photo, 50.0));
    ASSERT_TRUE(dlt.Solve2D());
    CXYZ q;
    ASSERT_TRUE(dlt.GroundToImage(scene.ground[7], q, true, 1e-9));
    EXPECT_EQ(q.name, scene.ground[7].name);
    EXPECT_NEAR(q.x, scene.images[0].photo[7].x, 1e-9);
    EXPECT_NEAR(q.y, scene.images[0].photo[7].y, 1e-9);
    EXPECT_EQ(q.z, 0.0);

    // A point on the vanishing line (denominator 0) has no image.
    CDlt vanishing;
    // The number of parameters selects the model, so a hand-made set works without SetPoints. With
    // eight, the denominator is 0.5 * X + 0 * Y + 1, which is 0 at X = -2.
    vanishing.parameters = {1, 0, 0, 0, 1, 0, 0.5, 0};
    EXPECT_FALSE(vanishing.GroundToImage(CXYZ(-2, 0, 0), q, false, 1e-9));
    // Eleven parameters for x = X / (Z + 1) and y = Y / (Z + 1). At Z = -1 the denominator is 0
    // and there is no image, while at Z = 1 the x coordinate is 5 / 2 = 2.5.
    vanishing.parameters = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(vanishing.GroundToImage(CXYZ(5, 5, -1), q, false, 1e-9));
    EXPECT_TRUE(vanishing.GroundToImage(CXYZ(5, 5, 1), q, false, 1e-9));
    EXPECT_DOUBLE_EQ(q.x, 2.5);
}

}  // namespace
