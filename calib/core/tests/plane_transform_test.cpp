// Plane transformations: rigid and affine fits of known parameters, noise, pairing by name,
// and refusals that leave the output alone.
#include "calib/core/plane_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace lensfit {
namespace {

// A grid of named measured points over about +-50 mm, the frame of fiducial marks.
std::vector<CXYZ> SourceGrid(int side) {
    std::vector<CXYZ> points;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // The small terms in j and i shear the grid so that its rows and columns are not
            // parallel to the axes. For side 5, i = 1 and j = 2 this gives x = -50 + 25 + 0.74 =
            // -24.26. The division by side - 1 requires a side of at least 2.
            const double x = -50.0 + 100.0 * i / (side - 1) + 0.37 * j;
            const double y = -50.0 + 100.0 * j / (side - 1) - 0.21 * i;
            // The name is built from the running index, so it is unique within the grid and can be
            // used for pairing.
            points.emplace_back("P" + std::to_string(i * side + j), x, y, 0.0);
        }
    }
    return points;
}

// A rotation with one scale and a shift: x' = a x - b y + c and y' = b x + a y + d. The fitted
// record stores a, b, c, d in this order, so its coefficients can be compared directly.
struct Similarity {
    double scale, angle, c, d;
    double a() const { return scale * std::cos(angle); }
    double b() const { return scale * std::sin(angle); }
    CXYZ Map(const CXYZ& p) const {
        return CXYZ(p.name, a() * p.x - b() * p.y + c, b() * p.x + a() * p.y + d, 0.0);
    }
};

// The first four values are the linear part, row by row, and the last two are the shifts in x and
// y. This is the same order as in the fitted coefficients.
struct Affine {
    double k[6];
    CXYZ Map(const CXYZ& p) const {
        return CXYZ(p.name, k[0] * p.x + k[1] * p.y + k[4], k[2] * p.x + k[3] * p.y + k[5], 0.0);
    }
};

// The cases cover the identity, a strong reduction, a large shift and a quarter turn, where a is
// practically zero and b carries the whole scale.
const Similarity kSimilarities[] = {
    {1.0, 0.0, 0.0, 0.0},
    {0.0254, 0.3, 12.5, -7.25},   // pixels to millimetres with a small rotation
    {3.5, -2.9, -1000.0, 250.0},  // near a half turn
    {0.999, kPi / 2, 0.01, 0.02},
};

const Affine kAffines[] = {
    {{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}},
    {{0.0064, 0.00001, -0.00002, -0.0065, 10.0, 6.5}},  // pixels (y down) to mm, slight shear
    {{1.2, 0.3, -0.4, 0.9, -5.0, 3.0}},
};

// Either transformation can be passed, since only its Map function is used. Map keeps the point
// names, which the pairing depends on.
template <typename Map>
std::vector<CXYZ> Mapped(const std::vector<CXYZ>& source, const Map& map) {
    std::vector<CXYZ> out;
    for (const CXYZ& p : source)
        out.push_back(map.Map(p));
    return out;
}

TEST(LensfitRigid2D, RecoversKnownParametersExactly) {
    for (int side : {2, 5}) {
        for (const Similarity& s : kSimilarities) {
            std::vector<CXYZ> source = SourceGrid(side);
            if (side == 2)
                source.resize(2);  // two pairs determine the similarity
            CRigid2D rigid;
            // The reference points come first and the measured points second. The fit leads from
            // measured to reference, so the mapped points stand in the first place.
            ASSERT_EQ(rigid.MatchPoints(Mapped(source, s), source),
                      static_cast<int>(source.size()));
            ASSERT_TRUE(rigid.Fit());
            ASSERT_EQ(rigid.coef.size(), 4u);
            // The tolerances grow with the size of the shift, because rounding errors do. For the
            // third case the factor is 1000 + 250 = 1250.
            const double scale = std::max(1.0, std::fabs(s.c) + std::fabs(s.d));
            EXPECT_NEAR(rigid.coef[0], s.a(), 1e-12 * scale);
            EXPECT_NEAR(rigid.coef[1], s.b(), 1e-12 * scale);
            EXPECT_NEAR(rigid.coef[2], s.c, 1e-10 * scale);
            EXPECT_NEAR(rigid.coef[3], s.d, 1e-10 * scale);
            EXPECT_NEAR(rigid.rms.x, 0.0, 1e-9 * scale);
            EXPECT_NEAR(rigid.rms.y, 0.0, 1e-9 * scale);
            ASSERT_EQ(rigid.residuals.size(), source.size());
            EXPECT_EQ(rigid.residuals[1].name, source[1].name);

            // Back and forth through the closed-form inverse.
            CXYZ p("Q", 3.0, -4.0, 9.0);
            const CXYZ start = p;
            // Input and output are the same object, so the function must not overwrite x before it
            // has computed y. Direction 1 goes from measured to reference, 0 goes back, and z and
            // the name pass through unchanged.
            ASSERT_TRUE(rigid.Apply(p, p, 1));
            EXPECT_EQ(p.z, 9.0);
            EXPECT_EQ(p.name, "Q");
            ASSERT_TRUE(rigid.Apply(p, p, 0));
            EXPECT_NEAR(p.x, start.x, 1e-9 * scale);
            EXPECT_NEAR(p.y, start.y, 1e-9 * scale);
        }
    }
}

TEST(LensfitAffine2D, RecoversKnownParametersExactly) {
    for (int side : {2, 6}) {
        for (const Affine& t : kAffines) {
            std::vector<CXYZ> source = SourceGrid(side);
            // The first three grid points do not lie on one line, which an affine fit from three
            // pairs requires.
            if (side == 2)
                source.resize(3);  // three pairs determine the affine map
            CAffine2D affine;
            ASSERT_EQ(affine.MatchPoints(Mapped(source, t), source),
                      static_cast<int>(source.size()));
            ASSERT_TRUE(affine.Fit());
            ASSERT_EQ(affine.coef.size(), 6u);
            ASSERT_EQ(affine.invCoef.size(), 6u);
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(affine.coef[i], t.k[i], 1e-10) << i;
            EXPECT_NEAR(affine.rms.x, 0.0, 1e-9);
            EXPECT_NEAR(affine.rms.y, 0.0, 1e-9);

            // The inverse set is its own fit, and without noise it inverts exactly.
            const double det = t.k[0] * t.k[3] - t.k[1] * t.k[2];
            // The first element of an inverted 2 x 2 matrix is k[3] / det. In the second case det
            // is about -4.16e-5 and the element about 156, so the tolerance is scaled with 1 /
            // det.
            EXPECT_NEAR(affine.invCoef[0], t.k[3] / det, 1e-8 * std::fabs(1 / det));
            CXYZ p("Q", 7.0, 2.0, 0.0);
            ASSERT_TRUE(affine.Apply(p, p, 1));
            ASSERT_TRUE(affine.Apply(p, p, 0));
            EXPECT_NEAR(p.x, 7.0, 1e-8);
            EXPECT_NEAR(p.y, 2.0, 1e-8);
        }
    }
}

TEST(LensfitPlaneTransforms, NoisyPointsGiveParametersToTheirExpectedPrecision) {
    // 400 points over +-50 with noise sigma on the reference side: shifts are known to about
    // sigma / sqrt(n), the linear terms to about sigma / (sqrt(n) * 50 / sqrt(3)).
    const double sigma = 0.005;
    const std::vector<CXYZ> source = SourceGrid(20);
    const double n = static_cast<double>(source.size());
    // Five standard deviations are allowed: 5 * 0.005 / 20 = 0.00125 for the shifts, and about
    // 4.3e-5 for the linear terms.
    const double shiftTol = 5.0 * sigma / std::sqrt(n);
    const double linearTol = 5.0 * sigma / (std::sqrt(n) * 50.0 / std::sqrt(3.0));
    // The fixed seed makes the run repeatable. The standard fixes the number sequence of the
    // engine but not the method of the normal distribution, so the noise can differ between
    // standard libraries.
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, sigma);
    // The points are taken by value and returned changed. The generator is captured by reference
    // and runs on, so the rigid and the affine fit get different noise.
    auto noisy = [&](std::vector<CXYZ> points) {
        for (CXYZ& p : points) {
            p.x += noise(rng);
            p.y += noise(rng);
        }
        return points;
    };

    const Similarity s{1.02, 0.4, 3.0, -2.0};
    CRigid2D rigid;
    rigid.MatchPoints(noisy(Mapped(source, s)), source);
    ASSERT_TRUE(rigid.Fit());
    EXPECT_NEAR(rigid.coef[0], s.a(), linearTol);
    EXPECT_NEAR(rigid.coef[1], s.b(), linearTol);
    EXPECT_NEAR(rigid.coef[2], s.c, shiftTol);
    EXPECT_NEAR(rigid.coef[3], s.d, shiftTol);
    // With 400 points and only a few parameters the rms of the residuals comes close to the noise
    // itself.
    EXPECT_NEAR(rigid.rms.x, sigma, 0.15 * sigma);
    EXPECT_NEAR(rigid.rms.y, sigma, 0.15 * sigma);
    // The largest of 400 normal residuals is typically about three sigma, so it is expected
    // between 2 and 5. The absolute value is taken because the largest residual keeps its sign.
    EXPECT_GT(std::fabs(rigid.maxResidual.x), 2.0 * sigma);
    EXPECT_LT(std::fabs(rigid.maxResidual.x), 5.0 * sigma);

    const Affine t{{1.01, 0.02, -0.03, 0.98, 4.0, -1.0}};
    CAffine2D affine;
    affine.MatchPoints(noisy(Mapped(source, t)), source);
    ASSERT_TRUE(affine.Fit());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(affine.coef[i], t.k[i], linearTol) << i;
    EXPECT_NEAR(affine.coef[4], t.k[4], shiftTol);
    EXPECT_NEAR(affine.coef[5], t.k[5], shiftTol);
    EXPECT_NEAR(affine.rms.x, sigma, 0.15 * sigma);
    EXPECT_NEAR(affine.rms.y, sigma, 0.15 * sigma);
    // Forward then back returns a point only up to the noise of the two fits.
    CXYZ p("Q", 10.0, 20.0, 0.0);
    affine.Apply(p, p, 1);
    affine.Apply(p, p, 0);
    EXPECT_NEAR(p.x, 10.0, 10 * shiftTol);
    EXPECT_NEAR(p.y, 20.0, 10 * shiftTol);
}

TEST(LensfitPlaneTransforms, PairsByExactNameFirstNamesakeWins) {
    const std::vector<CXYZ> reference = {CXYZ("P1", 0, 0, 0), CXYZ("p1", 1, 1, 0),
                                         CXYZ("P2", 2, 2, 0), CXYZ("P3", 3, 3, 0),
                                         CXYZ("P1", 4, 4, 0)};
    const std::vector<CXYZ> measured = {CXYZ("P2", 20, 0, 0), CXYZ("P1", 10, 0, 0),
                                        CXYZ("P1", 99, 0, 0), CXYZ("P4", 40, 0, 0)};
    CAffine2D affine;
    // The pairs follow the reference list: P1, P2 and the second P1 find a partner. p1 differs in
    // case, and P3 is not measured.
    ASSERT_EQ(affine.MatchPoints(reference, measured), 3);
    EXPECT_EQ(affine.refPoints[0].x, 0.0);
    // The search takes the first measured P1, with x = 10; the later one with x = 99 is never
    // used.
    EXPECT_EQ(affine.srcPoints[0].x, 10.0);
    EXPECT_EQ(affine.refPoints[1].name, "P2");
    EXPECT_EQ(affine.srcPoints[1].x, 20.0);
    EXPECT_EQ(affine.refPoints[2].x, 4.0);  // the measured P1 serves two reference points
    EXPECT_EQ(affine.srcPoints[2].x, 10.0);

    CRigid2D rigid;
    // Upper and lower case are different names, so nothing is paired. The fit then refuses and
    // leaves the coefficients empty.
    EXPECT_EQ(rigid.MatchPoints({CXYZ("A", 0, 0, 0)}, {CXYZ("a", 0, 0, 0)}), 0);
    EXPECT_FALSE(rigid.Fit());
    EXPECT_TRUE(rigid.coef.empty());
}

TEST(LensfitPlaneTransforms, RefusalsLeaveTheOutputAlone) {
    CXYZ out("O", 5.0, 6.0, 7.0);
    CRigid2D rigid;
    CAffine2D affine;
    // Without coefficients both directions are refused, and the checks below show that x and y of
    // the output were not touched.
    EXPECT_FALSE(rigid.Apply(CXYZ(1, 2, 3), out, 1));
    EXPECT_FALSE(affine.Apply(CXYZ(1, 2, 3), out, 1));
    EXPECT_FALSE(affine.Apply(CXYZ(1, 2, 3), out, 0));
    EXPECT_FALSE(rigid.ComputeResiduals());
    EXPECT_EQ(out.x, 5.0);
    EXPECT_EQ(out.y, 6.0);
    // An rms of -1 means that it has not been computed, as 0 would look like a perfect fit.
    EXPECT_EQ(rigid.rms.x, -1.0);
    EXPECT_EQ(rigid.rms.y, -1.0);

    // A similarity of scale 0 maps forward but has no way back.
    rigid.coef = {0.0, 0.0, 1.0, 2.0};
    // With a and b zero every point goes to the shift (1, 2). The way back would divide by a * a +
    // b * b = 0 and is refused.
    ASSERT_TRUE(rigid.Apply(CXYZ(8, 9, 0), out, 1));
    EXPECT_EQ(out.x, 1.0);
    EXPECT_EQ(out.y, 2.0);
    EXPECT_FALSE(rigid.Apply(CXYZ(8, 9, 0), out, 0));

    // Too few pairs for either record.
    const std::vector<CXYZ> two = {CXYZ("A", 0, 0, 0), CXYZ("B", 1, 0, 0)};
    EXPECT_EQ(affine.MatchPoints(two, two), 2);
    // An affine map has six unknowns and each pair gives two equations, so two pairs are too few.
    // The pairing itself still succeeds.
    EXPECT_FALSE(affine.Fit());
    EXPECT_TRUE(affine.coef.empty());
    // The reset removes the coefficients set by hand above before the fit with a single pair is
    // tried.
    rigid.Reset();
    rigid.MatchPoints({two[0]}, {two[0]});
    EXPECT_FALSE(rigid.Fit());
}

TEST(LensfitAffine2D, FailedInverseFitKeepsTheNewForwardSet) {
    // Measured points span the plane, their references lie on one line: the forward fit
    // is regular, the inverse one singular.
    const std::vector<CXYZ> source = {CXYZ("A", 0, 0, 0), CXYZ("B", 10, 0, 0), CXYZ("C", 0, 10, 0),
                                      CXYZ("D", 10, 10, 0)};
    std::vector<CXYZ> reference;
    for (const CXYZ& p : source)
        reference.emplace_back(p.name, p.x + p.y, p.x + p.y, 0.0);
    CAffine2D affine;
    // The nines are a recognisable old inverse, so the test can see whether a failed inverse fit
    // overwrites it.
    affine.invCoef = {9, 9, 9, 9, 9, 9};
    affine.MatchPoints(reference, source);
    // B and C both have the reference (10, 10), and no map can lead from there back to two
    // different points. The fit returns false although the forward coefficients are new, so false
    // does not mean that nothing has changed.
    EXPECT_FALSE(affine.Fit());
    ASSERT_EQ(affine.coef.size(), 6u);
    EXPECT_NEAR(affine.coef[0], 1.0, 1e-12);
    EXPECT_NEAR(affine.coef[1], 1.0, 1e-12);
    EXPECT_EQ(affine.invCoef, (std::vector<double>{9, 9, 9, 9, 9, 9}));

    // Without the inverse set only the forward direction works: it gives 1 + 2 = 3, and the way
    // back is refused.
    affine.invCoef.clear();
    CXYZ out;
    EXPECT_TRUE(affine.Apply(CXYZ(1, 2, 0), out, 1));
    EXPECT_NEAR(out.x, 3.0, 1e-12);
    EXPECT_FALSE(affine.Apply(out, out, 0));
}

TEST(LensfitRigid2D, ResidualStatisticsKeepSignAndFirstOfEqualMagnitude) {
    CRigid2D rigid;
    // With the identity and all measured points at zero, each residual is simply the negative of
    // its reference: mapped minus reference.
    rigid.coef = {1.0, 0.0, 0.0, 0.0};
    rigid.srcPoints = {CXYZ("A", 0, 0, 0), CXYZ("B", 0, 0, 0), CXYZ("C", 0, 0, 0)};
    rigid.refPoints = {CXYZ("A", 0.1, -0.3, 0), CXYZ("B", -0.3, 0.3, 0), CXYZ("C", 0.2, 0.0, 0)};
    ASSERT_TRUE(rigid.ComputeResiduals());
    EXPECT_DOUBLE_EQ(rigid.residuals[1].x, 0.3);
    EXPECT_EQ(rigid.residuals[2].name, "C");
    EXPECT_DOUBLE_EQ(rigid.maxResidual.x, 0.3);
    EXPECT_DOUBLE_EQ(rigid.maxResidual.y, 0.3);  // +0.3 came first, -0.3 does not replace it
    // The sum of squares is divided by the number of points, 3, and not by the redundancy.
    EXPECT_DOUBLE_EQ(rigid.rms.x, std::sqrt((0.01 + 0.09 + 0.04) / 3));
    EXPECT_DOUBLE_EQ(rigid.rms.y, std::sqrt((0.09 + 0.09) / 3));

    // The two lists are parallel, so different lengths are refused.
    rigid.refPoints.pop_back();
    EXPECT_FALSE(rigid.ComputeResiduals());
}

}  // namespace
}  // namespace lensfit
