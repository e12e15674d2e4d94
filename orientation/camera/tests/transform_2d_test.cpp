// The 2D transformations: pairs matched by name, affine fits exact on three pairs and with
// residuals beyond, similarity and rigid fits that recover the motion, and degenerate refusals.
#include "orientation/camera/transform_2d.h"
#include "core/geometry/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Names follow the position, F1, F2 and so on, so two lists built here pair up index by index when
// matched by name.
std::vector<CXYZ> Marks(const std::vector<std::pair<double, double>>& xy) {
    std::vector<CXYZ> out;
    for (size_t i = 0; i < xy.size(); ++i)
        out.emplace_back("F" + std::to_string(i + 1), xy[i].first, xy[i].second, 0.0);
    return out;
}

// Points mapped by X = a x - b y + tx, Y = b x + a y + ty, names kept.
std::vector<CXYZ> MapSimilarity(const std::vector<CXYZ>& in, double a, double b, double tx,
                                double ty) {
    std::vector<CXYZ> out = in;
    // The arguments of Set are evaluated before it writes, so both formulas still see the old x
    // and y.
    for (CXYZ& p : out)
        p.Set(a * p.x - b * p.y + tx, b * p.x + a * p.y + ty, 0.0);
    return out;
}

// Five marks give ten equations, more than the six unknowns of an affine fit, so disturbed marks
// leave residuals. The corners are slightly off a square so that no symmetry hides a mistake.
const std::vector<CXYZ> kMeasured =
    Marks({{-50.0, 50.0}, {50.0, 50.5}, {49.5, -50.0}, {-50.5, -49.5}, {0.0, 52.0}});

TEST(PointPairsTest, MatchesEachReferenceWithTheFirstPointOfItsName) {
    CRigid2D t;
    // F9 has no measured partner and is dropped. In the measured list "f1" does not match because
    // case counts, and of the two F1 points the first one, with x = 11, is taken.
    const std::vector<CXYZ> reference = {CXYZ("F1", 1, 1, 0), CXYZ("F2", 2, 2, 0),
                                         CXYZ("F9", 9, 9, 0)};
    const std::vector<CXYZ> measured = {CXYZ("f1", 10, 0, 0), CXYZ("F1", 11, 0, 0),
                                        CXYZ("F1", 12, 0, 0), CXYZ("F2", 13, 0, 0)};
    EXPECT_EQ(t.MatchPoints(reference, measured), 2);
    ASSERT_EQ(t.refPoints.size(), 2u);
    ASSERT_EQ(t.measPoints.size(), 2u);
    EXPECT_EQ(t.refPoints[0].name, "F1");
    EXPECT_EQ(t.measPoints[0].x, 11.0);
    EXPECT_EQ(t.refPoints[1].name, "F2");
    EXPECT_EQ(t.measPoints[1].x, 13.0);
    // Each call replaces the pairs of the previous one; matching against nothing leaves none
    // behind.
    EXPECT_EQ(t.MatchPoints({}, measured), 0);
    EXPECT_TRUE(t.refPoints.empty());
}

TEST(Affine2DTest, ThreePairsAreReproducedExactly) {
    CAffine2D t;
    const std::vector<CXYZ> measured = Marks({{0, 0}, {10, 0}, {0, 10}});
    const std::vector<CXYZ> reference = Marks({{1, 2}, {21, 5}, {-2, 32}});
    // Two pairs give four equations for six unknowns. The fit refuses and leaves no coefficients.
    t.MatchPoints(reference, std::vector<CXYZ>(measured.begin(), measured.begin() + 2));
    EXPECT_FALSE(t.Fit());
    EXPECT_TRUE(t.forwardCoef.empty());

    ASSERT_EQ(t.MatchPoints(reference, measured), 3);
    ASSERT_TRUE(t.Fit());
    ASSERT_EQ(t.residuals.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(t.residuals[i].x, 0.0, 1e-12);
        EXPECT_NEAR(t.residuals[i].y, 0.0, 1e-12);
        EXPECT_EQ(t.residuals[i].name, reference[i].name);
        CXYZ p = reference[i];
        // The flag false runs the inverse, from reference back to measured. Source and target are
        // the same object, so Apply must not overwrite x before it has computed y.
        ASSERT_TRUE(t.Apply(p, p, false));
        EXPECT_NEAR(p.x, measured[i].x, 1e-12);
        EXPECT_NEAR(p.y, measured[i].y, 1e-12);
        EXPECT_EQ(p.name, reference[i].name);  // only x and y are written
    }
    // X = 2 x - 0.3 y + 1, Y = 0.3 x + 3 y + 2.
    const double want[] = {2.0, -0.3, 0.3, 3.0, 1.0, 2.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(t.forwardCoef[i], want[i], 1e-12) << i;
}

TEST(Affine2DTest, OverdeterminedFitReportsItsResiduals) {
    CAffine2D t;
    std::vector<CXYZ> reference = MapSimilarity(kMeasured, 1.01, 0.02, 3.0, -4.0);
    // Displacements of two marks that no affine transformation of the five can absorb completely,
    // so the residuals stay above zero.
    reference[2].x += 0.004;  // one disturbed mark
    reference[4].y -= 0.003;
    t.MatchPoints(reference, kMeasured);
    ASSERT_TRUE(t.Fit());
    double sx = 0, sy = 0;
    CXYZ largest;
    for (size_t i = 0; i < t.residuals.size(); ++i) {
        CXYZ p;
        ASSERT_TRUE(t.Apply(kMeasured[i], p, true));
        // This fixes the sign: a residual is the transformed measured point minus the reference.
        EXPECT_NEAR(t.residuals[i].x, p.x - reference[i].x, 1e-15);
        EXPECT_NEAR(t.residuals[i].y, p.y - reference[i].y, 1e-15);
        sx += t.residuals[i].x * t.residuals[i].x;
        sy += t.residuals[i].y * t.residuals[i].y;
        // The magnitudes are compared but the signed value is kept, as maxResidual is expected to
        // carry its sign. The largest x and y may come from different marks.
        if (std::fabs(t.residuals[i].x) > std::fabs(largest.x))
            largest.x = t.residuals[i].x;
        if (std::fabs(t.residuals[i].y) > std::fabs(largest.y))
            largest.y = t.residuals[i].y;
    }
    // The mean is taken over the number of pairs, 5, and not over the redundancy of the fit.
    EXPECT_DOUBLE_EQ(t.rms.x, std::sqrt(sx / 5));
    EXPECT_DOUBLE_EQ(t.rms.y, std::sqrt(sy / 5));
    EXPECT_EQ(t.maxResidual.x, largest.x);
    EXPECT_EQ(t.maxResidual.y, largest.y);
    EXPECT_GT(t.rms.x, 0.0);

    t.Reset();
    // -1 stands for "no fit", which a real rms cannot be. Without coefficients both directions and
    // the residuals refuse.
    EXPECT_EQ(t.rms.x, -1.0);
    EXPECT_EQ(t.rms.y, -1.0);
    CXYZ p;
    EXPECT_FALSE(t.Apply(p, p, true));
    EXPECT_FALSE(t.Apply(p, p, false));
    EXPECT_FALSE(t.ComputeResiduals());
}

TEST(Rigid2DTest, SimilarityRecoversRotationAndScale) {
    // With scale 2 and 30 degrees a is about 1.732 and b is 1.0, and a * a + b * b gives the
    // squared scale, 4.
    const double a = 2 * std::cos(30 * kPi / 180), b = 2 * std::sin(30 * kPi / 180);
    CRigid2D t;
    // The moved points are passed as the reference, so the fit from measured to reference must
    // return just the motion they were made with.
    t.MatchPoints(MapSimilarity(kMeasured, a, b, 12.5, -7.25), kMeasured);
    ASSERT_TRUE(t.FitSimilarity());
    EXPECT_NEAR(t.coef[0], a, 1e-12);
    EXPECT_NEAR(t.coef[1], b, 1e-12);
    EXPECT_NEAR(t.coef[2], 12.5, 1e-11);
    EXPECT_NEAR(t.coef[3], -7.25, 1e-11);
    EXPECT_NEAR(t.rms.x, 0.0, 1e-11);
    for (size_t i = 0; i < kMeasured.size(); ++i) {
        CXYZ p;
        ASSERT_TRUE(t.Apply(t.refPoints[i], p, false));
        EXPECT_NEAR(p.x, kMeasured[i].x, 1e-11);
        EXPECT_NEAR(p.y, kMeasured[i].y, 1e-11);
    }

    // A single pair fixes a shift but no rotation, so both fits refuse.
    CRigid2D one;
    one.MatchPoints(Marks({{1, 1}}), Marks({{2, 2}}));
    EXPECT_FALSE(one.FitSimilarity());
    EXPECT_FALSE(one.FitRigid());
}

TEST(Rigid2DTest, RigidFitsFindTheMotion) {
    // FitRigid starts from one rotation, 0 by default, and is tried only where the flag is true.
    // The large turns of 150 and -170 degrees are left to FitRigidMultiStart, which must solve all
    // five cases.
    const struct {
        double degrees;
        bool singleStartConverges;
    } cases[] = {{0.0, true}, {35.0, true}, {-80.0, true}, {150.0, false}, {-170.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double t0 = c.degrees * kPi / 180;
        std::vector<CXYZ> reference =
            MapSimilarity(kMeasured, std::cos(t0), std::sin(t0), 4.0, 9.0);
        reference[1].x += 0.002;
        CRigid2D t;
        t.MatchPoints(reference, kMeasured);
        if (c.singleStartConverges) {
            ASSERT_TRUE(t.FitRigid());
            EXPECT_NEAR(std::atan2(t.coef[1], t.coef[0]), t0, 1e-4);
        }
        ASSERT_TRUE(t.FitRigidMultiStart());
        EXPECT_NEAR(std::atan2(t.coef[1], t.coef[0]), t0, 1e-4);
        // A rigid motion has no scale, so the coefficients must stay on the unit circle much more
        // closely than the angle is recovered.
        EXPECT_NEAR(t.coef[0] * t.coef[0] + t.coef[1] * t.coef[1], 1.0, 1e-12);
        EXPECT_NEAR(t.coef[2], 4.0, 1e-2);
        EXPECT_NEAR(t.coef[3], 9.0, 1e-2);
        // The disturbance of 0.002 limits the rms: the true motion already leaves sqrt(0.002 *
        // 0.002 / 5), about 0.0009, and a least squares fit cannot do worse.
        EXPECT_LT(t.rms.x, 1e-3);
    }
}

TEST(Rigid2DTest, ApplyRefusesMissingOrDegenerateCoefficients) {
    CRigid2D t;
    CXYZ p(1, 2, 3);
    EXPECT_FALSE(t.Apply(p, p, true));
    EXPECT_FALSE(t.ComputeResiduals());
    // With a = b = 0 the forward direction still works and sends each point to the shift (1, 2),
    // leaving z alone. The inverse would divide by a * a + b * b = 0 and must refuse.
    t.coef = {0.0, 0.0, 1.0, 2.0};
    EXPECT_TRUE(t.Apply(p, p, true));
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(p.z, 3.0);
    EXPECT_FALSE(t.Apply(p, p, false));
}

// Assignment and copy construction take over the coefficients but reset the start values to 0.
// Code that copies a transformation and fits again has to set its start values anew.
TEST(Rigid2DTest, CopiesLeaveTheStartValues) {
    CRigid2D a;
    a.coef = {1, 0, 2, 3};
    a.startRotation = 1.5;
    a.startShiftX = 2.0;
    CRigid2D b;
    b = a;
    EXPECT_EQ(b.coef, a.coef);
    EXPECT_EQ(b.startRotation, 0.0);
    EXPECT_EQ(b.startShiftX, 0.0);
    const CRigid2D c(a);
    EXPECT_EQ(c.coef, a.coef);
    EXPECT_EQ(c.startRotation, 0.0);
}

}  // namespace
