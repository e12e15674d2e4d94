// Absolute orientation on generated model and control points: every variant recovers the
// transformation it can express, with and without noise, and the failure paths leave the
// record unoriented with its control points intact.
#include "orientation/elements/absolute_orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/geometry/angles.h"
#include "tests/support/near.h"
#include "tests/support/scene.h"

namespace {

// A similarity of the form ground = scale * R(angles) * model + shift, with the angles in radians.
// ModelOf applies its inverse to make the input and ExpectTransform compares the result with it,
// so both must keep to this same form.
struct Transform {
    const char* label;
    double scale;
    CWPK angles;
    CXYZ shift;
};

// The box lies roughly 220 to 300 units from the origin in plan, so a small error in a rotation
// turns into a much larger one in the shift.
std::vector<CXYZ> Control(int n = 12) {
    return testsupport::BoxPoints(n, {100, 200, 10}, {140, 260, 30}, 17, "C");
}

// Model points whose transformation by t gives the control points.
std::vector<CXYZ> ModelOf(const std::vector<CXYZ>& control, const Transform& t) {
    // Solves ground = scale * R * model + shift for the model point. The transpose of a rotation
    // is its inverse, so model = R^T * (ground - shift) / scale. With "turn 45 scale 2", the
    // ground point (100, 200, 10) equals the shift and becomes the model point (0, 0, 0).
    CRot r = testsupport::RotationOf(t.angles);
    r.Transpose();
    std::vector<CXYZ> model;
    for (const CXYZ& g : control) {
        // The control point's name has to survive the subtraction and the product, because
        // MatchPointsByName later pairs the two lists by name alone.
        CXYZ m = r.MultiplyPoint(g - t.shift);
        m *= 1.0 / t.scale;
        model.push_back(m);
    }
    return model;
}

using testsupport::MaxElementDifference;

// Compares scale and rotation with the truth, then tests that the record agrees with itself:
// angles with matrix, matrix with inverse, and stored points with ModelToGround. The shift is not
// compared here, so a caller that cares about it has to test it separately.
void ExpectTransform(const CAbsOri& abs, const Transform& t, double tol) {
    EXPECT_EQ(abs.oriented, 1) << t.label;
    // The tolerance is relative to the scale: with tol 1e-7 a scale of 1000 may be off by 1e-4, a
    // scale of 0.5 by 5e-8.
    EXPECT_NEAR(abs.scale, t.scale, tol * t.scale) << t.label;
    EXPECT_LT(MaxElementDifference(abs.rotation, testsupport::RotationOf(t.angles)), tol)
        << t.label;
    // The angles describe the rotation (either of the two angle triples of a matrix).
    EXPECT_LT(MaxElementDifference(testsupport::RotationOf(abs.angles), abs.rotation), 1e-12)
        << t.label;
    // A default CRot serves as the identity in the comparison below, so the product of the
    // rotation and its inverse must reproduce it.
    CRot product;
    abs.rotation.Multiply(abs.inverseRotation, product);
    EXPECT_LT(MaxElementDifference(product, CRot()), 1e-12);
    // The transformed points kept by the orientation must equal what ModelToGround gives now,
    // which ties the stored points to the final parameters and not to those of an earlier
    // iteration.
    for (size_t i = 0; i < abs.modelPoints.size(); ++i) {
        CXYZ g;
        abs.ModelToGround(abs.modelPoints[i], g);
        EXPECT_EQ(g.name, abs.modelPoints[i].name);
        EXPECT_LT(g.Distance(abs.transformedPoints[i]), 1e-9);
    }
}

// Scales from 0.5 to 1000 and turns up to 170 degrees, far from any zero start. The failure test
// picks "tilted" by its index 2, so a new entry belongs at the end.
const Transform kSimilarities[] = {
    {"identity", 1.0, {0, 0, 0}, {0, 0, 0}},
    {"turn 45 scale 2", 2.0, {0, 0, 45 * kDegToRad}, {100, 200, 10}},
    {"tilted", 0.5, {20 * kDegToRad, -10 * kDegToRad, 170 * kDegToRad}, {120, 230, -5}},
    {"steep", 1000.0, {75 * kDegToRad, 5 * kDegToRad, -100 * kDegToRad}, {130, 210, 20}},
    {"on its side", 3.0, {-95 * kDegToRad, 40 * kDegToRad, 10 * kDegToRad}, {0, 0, 0}},
};

TEST(AbsoluteOrientationTest, SimilarityMultiStartRecoversTheTransformation) {
    for (const Transform& t : kSimilarities) {
        const auto control = Control();
        CAbsOri abs;
        // ASSERT leaves the whole test function, so a failure here also skips the transformations
        // that follow in the table.
        ASSERT_EQ(abs.MatchPointsByName(control, ModelOf(control, t)), 12);
        ASSERT_EQ(abs.OrientSimilarityMultiStart(), 1) << t.label;
        ExpectTransform(abs, t, 1e-7);
        EXPECT_LT(abs.residualRms.Length(), 1e-6) << t.label;
        EXPECT_EQ(abs.residuals.size(), 12u);
        // The residuals come in the order of the control points, which lets a caller look them up
        // by index.
        EXPECT_EQ(abs.residuals[4].name, control[4].name);
        // The control points are the given ones again.
        EXPECT_EQ(abs.controlPoints[3].x, control[3].x);
    }
}

// The scale of each motion is 1.0 because a rigid variant cannot express another one;
// ExpectTransform then also confirms that the record reports 1.
TEST(AbsoluteOrientationTest, Rigid3DMultiStartRecoversTheMotion) {
    const Transform motions[] = {
        {"identity", 1.0, {0, 0, 0}, {0, 0, 0}},
        {"general", 1.0, {0.3, -0.4, 2.0}, {5, -7, 3}},
        {"half turn", 1.0, {0, 0, std::numbers::pi}, {100, 200, 10}},
        {"upside down", 1.0, {170 * kDegToRad, 10 * kDegToRad, -60 * kDegToRad}, {1, 2, 3}},
    };
    for (const Transform& t : motions) {
        const auto control = Control();
        CAbsOri abs;
        abs.MatchPointsByName(control, ModelOf(control, t));
        ASSERT_EQ(abs.OrientRigid3DMultiStart(), 1) << t.label;
        ExpectTransform(abs, t, 1e-7);
        // The shift absorbs the rotation error multiplied by the distance of the model points from
        // their origin, more than 200 units for the identity, so it gets 1e-5 where the rotation
        // gets 1e-7.
        EXPECT_LT(abs.shift.Distance(t.shift), 1e-5) << t.label;
    }
}

TEST(AbsoluteOrientationTest, RestrictedVariantsRecoverWhatTheyExpress) {
    // Model points about their own origin, as a relative orientation gives them: the levelling
    // observes heights only, so far from the origin its tilts would converge slowly.
    const auto control = testsupport::BoxPoints(12, {-20, -30, -5}, {20, 30, 5}, 19, "C");
    // Pairs a transformation with the member function that should recover it, so that one loop can
    // run the different variants.
    struct Case {
        const char* label;
        Transform t;
        int (CAbsOri::*orient)();
    };
    // Each transformation stays within what its variant can express: small tilts and a height for
    // the levelling, a turn about the vertical and a shift for the planar ones, and a scale other
    // than 1 for the planar similarity alone.
    const Case cases[] = {
        {"level", {"", 1.0, {0.02, -0.03, 0}, {0, 0, 4}}, &CAbsOri::OrientLevel},
        {"planar rigid", {"", 1.0, {0, 0, 2.5}, {10, -20, 3}}, &CAbsOri::OrientPlanarRigid},
        {"planar similarity",
         {"", 1.7, {0, 0, -0.7}, {10, -20, 3}},
         &CAbsOri::OrientPlanarSimilarity},
        {"rigid 3D", {"", 1.0, {0.1, 0.2, 0.3}, {1, 2, 3}}, &CAbsOri::OrientRigid3D},
    };
    for (const Case& c : cases) {
        CAbsOri abs;
        abs.MatchPointsByName(control, ModelOf(control, c.t));
        ASSERT_EQ((abs.*c.orient)(), 1) << c.label;
        if (c.orient == &CAbsOri::OrientLevel) {
            // Levelling observes heights only: the tilt (the third row of R) and the heights
            // are fixed, a turn about the vertical is not.
            const CRot truth = testsupport::RotationOf(c.t.angles);
            EXPECT_NEAR(abs.rotation.r31, truth.r31, 1e-7);
            EXPECT_NEAR(abs.rotation.r32, truth.r32, 1e-7);
            EXPECT_LT(abs.residualRms.z, 1e-6);
            EXPECT_EQ(abs.scale, 1.0);
            // The full comparison would fail for the levelling, because the heading it leaves open
            // enters the whole matrix.
            continue;
        }
        // The transformations in the table have empty labels, so the copy takes over the label of
        // the case for the failure messages.
        Transform expected = c.t;
        expected.label = c.label;
        ExpectTransform(abs, expected, 1e-7);
        EXPECT_LT(abs.residualRms.Length(), 1e-6) << c.label;
    }
}

TEST(AbsoluteOrientationTest, NoisyControlStaysWithinItsPrecision) {
    const double sigma = 0.01;
    for (const Transform& t : kSimilarities) {
        const auto truth = Control(30);
        const auto model = ModelOf(truth, t);
        // The model is made from the undisturbed points and the noise goes into the control
        // afterwards, so t remains the true answer.
        const auto control = testsupport::Disturbed(truth, sigma, 3, true);
        CAbsOri abs;
        abs.MatchPointsByName(control, model);
        ASSERT_EQ(abs.OrientSimilarityMultiStart(), 1) << t.label;
        // Noise of 0.01 across the shortest side of the box, 20 units, amounts to 0.01 / 20 =
        // 0.0005, so the limit of 0.002 leaves a factor of four.
        EXPECT_NEAR(abs.scale, t.scale, 0.002 * t.scale) << t.label;
        EXPECT_LT(MaxElementDifference(abs.rotation, testsupport::RotationOf(t.angles)), 0.002)
            << t.label;
        for (double rms : {abs.residualRms.x, abs.residualRms.y, abs.residualRms.z}) {
            // Thirty points give 90 coordinates for 7 unknowns, so the fit absorbs little of the
            // noise and the rms should lie near sigma. The lower bound catches residuals that come
            // out too small, the upper one a poor fit.
            EXPECT_GT(rms, 0.5 * sigma) << t.label;
            EXPECT_LT(rms, 1.3 * sigma) << t.label;
        }
    }
}

TEST(AbsoluteOrientationTest, FailurePathsLeaveTheRecordUnoriented) {
    const Transform t = kSimilarities[2];
    const auto control = Control();
    const auto model = ModelOf(control, t);

    // Two control points: only the planar variants can work.
    {
        CAbsOri abs;
        // Two points leave a turn about the line joining them free, so no variant that estimates
        // tilts can succeed, while a planar similarity needs just their four plan coordinates.
        const std::vector<CXYZ> two(control.begin(), control.begin() + 2);
        ASSERT_EQ(abs.MatchPointsByName(two, model), 2);
        EXPECT_EQ(abs.OrientLevel(), 0);
        EXPECT_EQ(abs.OrientRigid3D(), 0);
        EXPECT_EQ(abs.OrientRigid3DMultiStart(), 0);
        EXPECT_EQ(abs.OrientSimilarityMultiStart(), 0);
        EXPECT_EQ(abs.oriented, 0);
        // Runs on the same record after four failures, so those must have left the matched points
        // usable. The true transformation is tilted, which a planar variant can only approximate,
        // so just the return value is tested.
        EXPECT_EQ(abs.OrientPlanarSimilarity(), 1);
        EXPECT_EQ(abs.OrientPlanarRigid(), 1);
    }
    // Control on one line cannot fix the tilts.
    {
        // The points are multiples of (10, 5, 2). Their number is sufficient, but a turn about
        // their common line changes nothing, so the failure has to come from the geometry and not
        // from a count.
        std::vector<CXYZ> line;
        for (int i = 0; i < 6; ++i)
            line.emplace_back("L" + std::to_string(i), 10.0 * i, 5.0 * i, 2.0 * i);
        CAbsOri abs;
        abs.MatchPointsByName(line, ModelOf(line, t));
        const std::vector<CXYZ> before = abs.controlPoints;
        EXPECT_EQ(abs.OrientSimilarityMultiStart(), 0);
        EXPECT_EQ(abs.oriented, 0);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(abs.controlPoints[i].y, before[i].y);
        EXPECT_EQ(abs.OrientLevel(), 0);
    }
    // No convergence within the iteration limit.
    {
        CAbsOri abs;
        abs.MatchPointsByName(testsupport::Disturbed(control, 0.01, 5, true),
                              ModelOf(control, {"", 1.0, {0.3, -0.4, 2.0}, {5, -7, 3}}));
        // With a limit of 0 no iteration can reach convergence, and this must be reported as a
        // failure instead of passing off the start values as a result.
        abs.maxIterations = 0;
        EXPECT_EQ(abs.OrientRigid3D(), 0);
        EXPECT_EQ(abs.OrientSimilarityMultiStart(), 0);
        EXPECT_EQ(abs.oriented, 0);
    }
    // No names in common.
    {
        CAbsOri abs;
        EXPECT_EQ(abs.MatchPointsByName(control, testsupport::BoxPoints(5, {}, {1, 1, 1}, 1, "M")),
                  0);
        EXPECT_EQ(abs.OrientPlanarRigid(), 0);
        // ComputeResiduals returns the number of residuals, so a record without pairs gives 0.
        EXPECT_EQ(abs.ComputeResiduals(), 0);
    }
}

TEST(AbsoluteOrientationTest, MatchingCopyingAndDuplicateNames) {
    const std::vector<CXYZ> ground = {{"A", 1, 0, 0}, {"B", 2, 0, 0}, {"A", 3, 0, 0}};
    std::vector<CXYZ> model = {{"B", 0, 0, 0}, {"X", 0, 0, 0}, {"A", 0, 0, 0}, {"B", 1, 1, 1}};
    CAbsOri abs;
    // The matched list follows the model order: B, then X without a partner, then A, then B again,
    // which makes three control points B, A, B. The unmatched X stays in the model points, hence
    // four of them below.
    ASSERT_EQ(abs.MatchPointsByName(ground, model), 3);
    EXPECT_EQ(abs.controlPoints[0].name, "B");
    EXPECT_EQ(abs.controlPoints[1].x, 1.0);  // the first A
    EXPECT_EQ(abs.modelPoints.size(), 4u);
    // Model B twice: every control B pairs with both, one residual per pair.
    abs.transformedPoints = abs.modelPoints;
    // Two control B times two model B give 4 pairs and the single A gives 1, so 5 in all. The
    // transformed points were filled in by hand, so no orientation is needed first.
    EXPECT_EQ(abs.ComputeResiduals(), 5);
    EXPECT_EQ(abs.residuals.size(), 5u);

    CAbsOri a, b;
    a.startAngles = CWPK(1, 2, 3);
    a.scale = 4.0;
    // A copy takes over the scale but not the start angles: a has omega 1, yet b stays at 0. The
    // copy constructor below behaves the same way, with kappa 3 in a and 0 in c.
    b = a;
    EXPECT_EQ(b.scale, 4.0);
    EXPECT_EQ(b.startAngles.omega, 0.0);
    CAbsOri c(a);
    EXPECT_EQ(c.startAngles.kappa, 0.0);
    // Returns 1 for equal strings, the reverse of the strcmp convention, and upper and lower case
    // differ.
    EXPECT_EQ(CompareStringsEqual("P1", "P1"), 1);
    EXPECT_EQ(CompareStringsEqual("P1", "p1"), 0);
}

}  // namespace
