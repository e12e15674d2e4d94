// DLT and single-photo resection recover known poses, interior orientation and distortion, and
// refuse too few points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "calib/core/dlt.h"
#include "calib/core/resection.h"
#include "calib/core/tests/orientation_fixture.h"

namespace lensfit {
namespace {

using testing::Pose;
using testing::Project;
using testing::TargetField;

constexpr double kC = 25.0;
// Positions are some 2500 mm from the field: 1e-9 of that distance, and 1e-9 rad.
constexpr double kPositionTol = 2.5e-6;
constexpr double kAngleTol = 1e-9;

// Each pose is a camera centre in millimetres and its angles in radians. The zero angles and the
// near half turn are values where a decomposition into angles can pick a wrong sign or branch.
const Pose kPoses[] = {
    {CXYZ(100, -50, 2500), CWPK(0.1, -0.15, 0.7)},
    {CXYZ(-300, 200, 3000), CWPK(0.0, 0.2, -2.0)},  // omega exactly 0
    {CXYZ(0, 0, 2000), CWPK(0.0, 0.0, 0.0)},        // straight down
    {CXYZ(0, 0, 2500), CWPK(0.2, 0.0, 1.0)},        // phi exactly 0
    {CXYZ(800, 0, 2200), CWPK(-0.05, 0.3, 3.0)},    // oblique, kappa near a half turn
};

void ExpectPose(const Pose& truth, const CXYZ& centre, const CWPK& angles) {
    EXPECT_NEAR(centre.x, truth.centre.x, kPositionTol);
    EXPECT_NEAR(centre.y, truth.centre.y, kPositionTol);
    EXPECT_NEAR(centre.z, truth.centre.z, kPositionTol);
    // Angles are compared through AngleDifference, so an angle found one full turn above the truth
    // still counts as equal.
    EXPECT_NEAR(AngleDifference(angles.omega, truth.angles.omega), 0.0, kAngleTol);
    EXPECT_NEAR(AngleDifference(angles.phi, truth.angles.phi), 0.0, kAngleTol);
    EXPECT_NEAR(AngleDifference(angles.kappa, truth.angles.kappa), 0.0, kAngleTol);
}

std::string Describe(const Pose& p) {
    return "pose at " + std::to_string(p.centre.x) + ", " + std::to_string(p.centre.y) + ", " +
           std::to_string(p.centre.z) + " angles " + std::to_string(p.angles.omega) + ", " +
           std::to_string(p.angles.phi) + ", " + std::to_string(p.angles.kappa);
}

// All targets lie in one plane, which leaves eight parameters. The principal distance cannot be
// checked as a result here: the one passed to SetPoints is used and must remain exactly kC.
TEST(DltTest, PlanarSolutionRecoversThePoseOfAFlatField) {
    const std::vector<CXYZ> field = TargetField(0.0, 150.0);
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(Describe(pose));
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(field, Project(pose, kC, field), kC));
        ASSERT_TRUE(dlt.SolvePlanar());
        EXPECT_EQ(dlt.params.size(), 8u);
        ExpectPose(pose, dlt.projectionCentre, dlt.angles);
        EXPECT_LT(dlt.rms.Length(), 1e-12);
        EXPECT_EQ(dlt.principalDistance, kC);
    }
}

// With depth in the field the eleven parameters also give the interior orientation. The principal
// distance and principal point are therefore results, compared within 1e-9, unlike the planar case
// where kC is only an input.
TEST(DltTest, LinearSolutionRecoversPoseAndInteriorOrientation) {
    const std::vector<CXYZ> field = TargetField(300.0);
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(Describe(pose));
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(field, Project(pose, kC, field), kC));
        ASSERT_TRUE(dlt.SolveLinear());
        ASSERT_EQ(dlt.params.size(), 11u);
        ExpectPose(pose, dlt.projectionCentre, dlt.angles);
        EXPECT_NEAR(dlt.principalDistance, kC, 1e-9);
        EXPECT_NEAR(dlt.principalPoint.x, 0.0, 1e-9);
        EXPECT_NEAR(dlt.principalPoint.y, 0.0, 1e-9);
        EXPECT_LT(dlt.rms.Length(), 1e-12);
        // The field lies in front of the camera.
        const CXYZ centroid = dlt.rot.MultiplyPoint(field[24] - dlt.projectionCentre);
        // The camera looks along its negative z axis, so a target in front has a negative z in the
        // camera frame. A solution with the sign reversed would pass the residual check, since the
        // projective equations do not tell front from back, but would fail here.
        EXPECT_LT(centroid.z, -kC);

        // Solve keeps the spatial solution for a field in space; the constrained variant
        // reaches the same pose.
        ASSERT_TRUE(dlt.Solve());
        // Eleven parameters show that Solve did not go on to replace the spatial solution with the
        // planar one.
        EXPECT_EQ(dlt.params.size(), 11u);
        CDlt constrained;
        constrained.SetPoints(field, Project(pose, kC, field), kC);
        ASSERT_TRUE(constrained.SolveConstrained());
        ExpectPose(pose, constrained.projectionCentre, constrained.angles);
        EXPECT_LT(constrained.rms.Length(), 1e-9);
    }
}

// If z is the same for all targets, the columns of the Z coefficients are multiples of those of
// the constant terms, and the eleven unknowns cannot be separated.
TEST(DltTest, SolvePrefersThePlanarSolutionForAFlatField) {
    const std::vector<CXYZ> field = TargetField(0.0);
    const Pose& pose = kPoses[0];
    CDlt dlt;
    ASSERT_TRUE(dlt.SetPoints(field, Project(pose, kC, field), kC));
    // A flat field makes the 11-parameter system singular.
    EXPECT_FALSE(dlt.SolveLinear());
    // Called on the object whose SolveLinear has just failed, so Solve must get from that state to
    // the planar solution by itself.
    ASSERT_TRUE(dlt.Solve());
    EXPECT_EQ(dlt.params.size(), 8u);
    ExpectPose(pose, dlt.projectionCentre, dlt.angles);
}

// SetPoints pairs ground and photo points by name and needs at least four pairs; ground points
// without a partner are dropped.
TEST(DltTest, TooFewPointsAndFailedSolutionsRefuseToProject) {
    const std::vector<CXYZ> field = TargetField(300.0);
    const std::vector<CXYZ> photo = Project(kPoses[0], kC, field);
    CDlt dlt;
    // Three common names: the others are renamed.
    std::vector<CXYZ> few(photo.begin(), photo.begin() + 3);
    EXPECT_FALSE(dlt.SetPoints(field, few, kC));
    few.push_back(photo[3]);
    ASSERT_TRUE(dlt.SetPoints(field, few, kC));
    EXPECT_EQ(dlt.groundPoints.size(), 4u);
    // Both lists must stay in step after the pairing, since the solutions rely on equal positions.
    EXPECT_EQ(dlt.imagePoints[3].name, photo[3].name);
    // Four points are enough for the plane, not for space.
    EXPECT_FALSE(dlt.SolveLinear());
    EXPECT_TRUE(dlt.params.empty());
    // Recognisable contents, to prove that a refused projection leaves its output alone. Empty
    // params are how a failed solution shows to a caller.
    CXYZ out("untouched", 1, 2, 3);
    EXPECT_FALSE(dlt.GroundToImage(field[0], out, false, 1e-12));
    EXPECT_EQ(out.name, "untouched");
    EXPECT_FALSE(dlt.ComputeResiduals());

    // Four collinear points give no plane projective solution either.
    std::vector<CXYZ> line;
    // The names are taken from the photo points so that the pairs are formed and the refusal comes
    // from the geometry, not from SetPoints.
    for (int i = 0; i < 4; ++i)
        line.emplace_back(photo[static_cast<size_t>(i)].name, 100.0 * i, 0.0, 0.0);
    CDlt collinear;
    ASSERT_TRUE(collinear.SetPoints(line, photo, kC));
    EXPECT_FALSE(collinear.Solve());
    EXPECT_FALSE(collinear.GroundToImage(field[0], out, false, 1e-12));
}

// Each lens is simulated by moving the ideal projections with Undistort, then its coefficients
// must come back from the matching solver together with an unchanged pose.
TEST(DltTest, DistortionVariantsRecoverTheCoefficients) {
    const std::vector<CXYZ> field = TargetField(300.0);
    const Pose& pose = kPoses[0];
    const struct {
        int model;
        // Five places because model 3 needs them; models 1 and 2 use four and the last one stays
        // 0.
        std::array<double, 5> k;
    } lenses[] = {
        {1, {2e-4, -3e-6, 2e-8, -1e-10, 0.0}},
        {2, {2e-4, -3e-6, 1e-5, -2e-5, 0.0}},
        {3, {-1e-4, 2e-6, -1e-8, 2e-5, 1e-5}},
    };
    for (const auto& l : lenses) {
        SCOPED_TRACE(l.model);
        CDistortion lens;
        lens.SetModel(l.model);
        std::copy(l.k.begin(), l.k.end(), lens.k.begin());
        // Measured points are those whose correction gives the ideal projection.
        std::vector<CXYZ> photo = Project(pose, kC, field);
        for (CXYZ& p : photo) {
            double dx, dy;
            // The tolerance is kept far below the limits checked later, so that errors of the
            // simulated photo do not appear as errors of the solution.
            ASSERT_TRUE(lens.Undistort(p.x, p.y, 1e-14, dx, dy));
            p.x += dx;
            p.y += dy;
        }
        CDlt dlt;
        ASSERT_TRUE(dlt.SetPoints(field, photo, kC));
        const bool solved = l.model == 1   ? dlt.SolveDistortionModel1()
                            : l.model == 2 ? dlt.SolveDistortionModel2()
                                           : dlt.SolveDistortionModel3();
        ASSERT_TRUE(solved);
        EXPECT_EQ(dlt.distortion.GetModel(), l.model);
        // Runs only to the model's own count. This also skips the zero padding, for which a
        // relative tolerance would be 0.
        for (int i = 0; i < lens.GetCount(); ++i) {
            const size_t k = static_cast<size_t>(i);
            // The limit is one part in 10000 of each coefficient, since they differ by many powers
            // of ten: 2e-4 may be off by 2e-8, but -1e-10 only by 1e-14.
            EXPECT_NEAR(dlt.distortion.k[k], lens.k[k], std::fabs(lens.k[k]) * 1e-4) << i;
        }
        EXPECT_LT(dlt.rms.Length(), 1e-9);
        ExpectPose(pose, dlt.projectionCentre, dlt.angles);
    }
}

// No start values are given: Run finds its own and then refines them. The residuals come out one
// per control point, in the same order and under the same names.
TEST(SinOriTest, RunRecoversThePoseOfAFieldInSpace) {
    const std::vector<CXYZ> field = TargetField(300.0);
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(Describe(pose));
        CSinOri resection;
        ASSERT_TRUE(resection.SetPoints(field, Project(pose, kC, field), kC));
        ASSERT_TRUE(resection.Run());
        EXPECT_EQ(resection.solved, 1);
        ExpectPose(pose, resection.projectionCentre, resection.angles);
        EXPECT_LT(resection.rms.Length(), 1e-9);
        ASSERT_EQ(resection.residuals.size(), field.size());
        EXPECT_EQ(resection.residuals[5].name, field[5].name);
    }
}

// Run alone must not reach this pose, while RunWithStartRotations must. The first half proves that
// the case is hard enough for the second half to mean something.
TEST(SinOriTest, StartTiltSearchFindsACameraLookingUp) {
    // A ceiling field above a camera that looks up: the untilted planar start cannot turn
    // the camera over and puts the points behind it.
    const std::vector<CXYZ> ceiling = TargetField(300.0, 2500.0);
    const Pose pose{CXYZ(60, -40, 0), CWPK(0.05, kPi - 0.1, 0.4)};
    const std::vector<CXYZ> photo = Project(pose, kC, ceiling);
    // Every target needs its photo point before the two runs are compared.
    ASSERT_EQ(photo.size(), ceiling.size());

    CSinOri plain;
    ASSERT_TRUE(plain.SetPoints(ceiling, photo, kC));
    // Run may return false or may settle on a wrong pose with large residuals. Either counts as
    // not found, so the return value alone would not do.
    const bool plainFound = plain.Run() && plain.rms.Length() < 1e-6;
    EXPECT_FALSE(plainFound);

    CSinOri search;
    ASSERT_TRUE(search.SetPoints(ceiling, photo, kC));
    ASSERT_TRUE(search.RunWithStartRotations());
    EXPECT_EQ(search.solved, 1);
    EXPECT_NEAR(search.projectionCentre.Distance(pose.centre), 0.0, kPositionTol);
    // Matrices are compared instead of angles because phi = pi - 0.1 lies beyond a quarter turn.
    // The same rotation can also be written with phi = 0.1 and omega and kappa each half a turn
    // further, and either set is a correct answer.
    const CRot truth = pose.Rotation();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(search.rot.r[static_cast<size_t>(i)], truth.r[static_cast<size_t>(i)],
                    kAngleTol);
    // The reported angles must describe the same rotation as the reported matrix, built as type 4.
    CRot fromAngles;
    fromAngles.FromAngles(4, search.angles);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fromAngles.r[static_cast<size_t>(i)], truth.r[static_cast<size_t>(i)],
                    kAngleTol);
    EXPECT_LT(search.rms.Length(), 1e-9);
    // The control points are given back untilted.
    EXPECT_EQ(search.groundPoints[7].z, ceiling[7].z);
}

// The principal distance must be positive, and at least three pairs are needed.
TEST(SinOriTest, PointCountsAndPrincipalDistance) {
    const std::vector<CXYZ> field = TargetField(300.0);
    const Pose& pose = kPoses[0];
    const std::vector<CXYZ> photo = Project(pose, kC, field);
    CSinOri resection;
    EXPECT_FALSE(resection.SetPoints(field, photo, 0.0));
    EXPECT_FALSE(resection.SetPoints(field, photo, -kC));
    EXPECT_FALSE(resection.SetPoints(field, {photo[0], photo[1]}, kC));

    // Three pairs: Adjust refines a nearby start, Run needs the fourth for its DLT start.
    const std::vector<CXYZ> three = {photo[0], photo[24], photo[44]};
    ASSERT_TRUE(resection.SetPoints(field, three, kC));
    EXPECT_FALSE(resection.Run());
    // A start about 39 mm and 0.01 rad away from the truth. Centre, angles and matrix are set
    // together so that they describe one and the same start.
    resection.projectionCentre = pose.centre + CXYZ(20, -15, 30);
    resection.angles = CWPK(pose.angles.omega + 0.01, pose.angles.phi - 0.01, pose.angles.kappa);
    resection.rot.FromAngles(4, resection.angles);
    ASSERT_TRUE(resection.Adjust());
    ExpectPose(pose, resection.projectionCentre, resection.angles);
}

TEST(SinOriTest, AdjustGivesUpAfterItsPasses) {
    const std::vector<CXYZ> field = TargetField(300.0);
    std::vector<CXYZ> photo = Project(kPoses[0], kC, field);
    // Alternating shifts of 1e-3 mm in x do not follow a change of pose, so the adjustment cannot
    // absorb them. Run still converges, and the remaining error shows in rms.x.
    for (size_t i = 0; i < photo.size(); ++i)
        photo[i].x += (i % 2 ? 1e-3 : -1e-3);
    CSinOri resection;
    ASSERT_TRUE(resection.SetPoints(field, photo, kC));
    ASSERT_TRUE(resection.Run());
    EXPECT_GT(resection.rms.x, 1e-4);
    // A change limit that nothing meets: every pass runs and the adjustment fails.
    resection.tolerance = -1.0;
    EXPECT_FALSE(resection.Adjust());
}

TEST(SinOriTest, VerticalStartGivesKappaHeightAndNadir) {
    const std::vector<CXYZ> field = TargetField(0.0, 100.0);
    // With omega and phi exactly 0 the assumption of a vertical photo over a flat field holds, so
    // these start values are exact and can be held to the tight limits of ExpectPose.
    const Pose pose{CXYZ(120, -80, 2100), CWPK(0.0, 0.0, 0.9)};
    CSinOri resection;
    ASSERT_TRUE(resection.SetPoints(field, Project(pose, kC, field), kC));
    ASSERT_TRUE(resection.StartValuesVertical());
    ExpectPose(pose, resection.projectionCentre, resection.angles);
}

// Each analytic derivative is compared with the central difference (R(a + h) - R(a - h)) / 2h.
// With h = 1e-6 its truncation error is around 1e-12 and its rounding error around 1e-10, both
// below the limit of 1e-9.
TEST(RotationDerivativesTest, MatchFiniteDifferences) {
    const CWPK at(0.3, -0.7, 2.1);
    const double h = 1e-6;
    for (int type : {3, 4}) {
        SCOPED_TRACE(type);
        CRot d[3];
        ASSERT_TRUE(CSinOri::RotationDerivatives(type, at, d[0], d[1], d[2]));
        for (int k = 0; k < 3; ++k) {
            CWPK plus = at, minus = at;
            // The pointers let k select the angle that is moved, in the order in which the
            // derivatives are returned: omega, phi, kappa.
            double* p[] = {&plus.omega, &plus.phi, &plus.kappa};
            double* m[] = {&minus.omega, &minus.phi, &minus.kappa};
            *p[k] += h;
            *m[k] -= h;
            CRot rp, rm;
            rp.FromAngles(type, plus);
            rm.FromAngles(type, minus);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(d[k].r[static_cast<size_t>(i)],
                            (rp.r[static_cast<size_t>(i)] - rm.r[static_cast<size_t>(i)]) / (2 * h),
                            1e-9);
        }
    }
    CRot a, b, c;
    // Type 0 is a valid rotation type elsewhere, but has no derivatives here and is refused.
    EXPECT_FALSE(CSinOri::RotationDerivatives(0, at, a, b, c));
}

}  // namespace
}  // namespace lensfit
