// Lens distortion models: coefficient counts, corrections at known points, and the inverse
// within its tolerance or reported when missed.
#include "calib/core/distortion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lensfit {
namespace {

// The list fills k from index 0 and must fit in it. A list shorter than the model's count leaves
// the remaining coefficients as a new CDistortion has them, so Make(1, {1e-3}) has only the r2
// term.
CDistortion Make(int model, std::initializer_list<double> coefficients) {
    CDistortion d;
    d.SetModel(model);
    int i = 0;
    for (double c : coefficients)
        d.k[i++] = c;
    return d;
}

// Models 0 to 4 are accepted. Numbers outside that range, here 7 and -1, fall back to model 0 with
// a count of 0.
TEST(LensfitDistortion, ModelsAndCoefficientCounts) {
    struct Case {
        int model, expectedModel, count;
    } cases[] = {{0, 0, 0}, {1, 1, 4}, {2, 2, 4}, {3, 3, 5}, {4, 4, 8}, {7, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        CDistortion d;
        // Set before SetModel, so that a model change that cleared or overwrote k would show in
        // the last check of the loop.
        d.k[0] = 0.5;
        d.SetModel(c.model);
        EXPECT_EQ(d.GetModel(), c.expectedModel) << c.model;
        EXPECT_EQ(d.GetCount(), c.count) << c.model;
        EXPECT_EQ(d.k[0], 0.5) << "SetModel leaves the coefficients";
    }
    // Model 3 uses five coefficients, which makes k[4] the last one in use and a good probe for a
    // Reset that stops short.
    CDistortion d = Make(3, {1, 2, 3, 4, 5});
    d.AddSample(1.0, 2.0);
    d.Reset();
    EXPECT_EQ(d.GetModel(), 0);
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_EQ(d.k[4], 0.0);
    EXPECT_TRUE(d.radius.empty());
}

TEST(LensfitDistortion, CorrectionOfEveryModelAtAKnownPoint) {
    // Hand-evaluated at (x, y) = (2, 1): r2 = 5, r4 = 25, r6 = 125, r8 = 625.
    struct Case {
        CDistortion d;
        // Expected corrections, which are added to the point. For model 1 the radial factor is
        // 0.005 + 0.0025 + 0.00125 + 0.000625 = 0.009375, so dx = 0.01875 and dy = 0.009375. In
        // models 2 and 3 the last two coefficients multiply r2 + 2x² = 13, r2 + 2y² = 7 and 2xy =
        // 4.
        double dx, dy;
    } cases[] = {
        {Make(0, {1, 1, 1, 1}), 0.0, 0.0},
        {Make(1, {1e-3, 1e-4, 1e-5, 1e-6}), 2 * (5e-3 + 25e-4 + 125e-5 + 625e-6),
         1 * (5e-3 + 25e-4 + 125e-5 + 625e-6)},
        {Make(2, {1e-3, 1e-4, 2e-3, 3e-3}), 2 * 7.5e-3 + 2e-3 * (5 + 8) + 2 * 3e-3 * 2,
         1 * 7.5e-3 + 2 * 2e-3 * 2 + 3e-3 * (5 + 2)},
        {Make(3, {1e-3, 1e-4, 1e-5, 2e-3, 3e-3}), 2 * 8.75e-3 + 2e-3 * 13 + 2 * 3e-3 * 2,
         1 * 8.75e-3 + 2 * 2e-3 * 2 + 3e-3 * 7},
        {Make(4, {1e-3, 1e-4, 1e-2, 2e-2, 3e-2, 4e-2, 5e-2, 6e-2}),
         2 * 7.5e-3 + 1e-2 * 2 + 2e-2 * 1 + 3e-2 * 2 + 4e-2 * 1, 1 * 7.5e-3 + 5e-2 * 2 + 6e-2 * 4},
    };
    for (const auto& c : cases) {
        double dx, dy;
        c.d.Compute(2.0, 1.0, dx, dy);
        EXPECT_NEAR(dx, c.dx, 1e-15) << "model " << c.d.GetModel();
        EXPECT_NEAR(dy, c.dy, 1e-15) << "model " << c.d.GetModel();
    }
    double dx, dy;
    // With r2 = 100 the factor is 0.1, and 10 * 0.1 gives a shift of 1 mm. On the x axis the
    // radial correction has no y part at all.
    Make(1, {1e-3}).Compute(10.0, 0.0, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 1.0);
    EXPECT_EQ(dy, 0.0);
    // Each term of model 2 carries a factor x or y, so even large coefficients give exactly zero
    // at the origin.
    Make(2, {1, 2, 3, 4}).Compute(0.0, 0.0, dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

// Coefficients of the size a calibrated lens gives, photo coordinates in millimetres.
const CDistortion kRealistic[] = {
    Make(1, {-3e-4, 2e-6, -1e-8, 1e-11}),
    Make(2, {-3e-4, 2e-6, 2e-5, -1e-5}),
    Make(3, {2e-4, -1e-6, 5e-9, -2e-5, 3e-5}),
    Make(4, {-3e-4, 2e-6, 1e-4, -2e-4, 3e-6, -1e-6, 2e-6, 4e-6}),
    Make(1, {-2e-3, 1e-5, 0, 0}),  // strong barrel distortion
};

// Undistort returns the shift from (x, y) to the point u for which u + Compute(u) = (x, y). The
// test puts u back through Compute and measures how far it lands from the start, which is the same
// distance the tolerance limits.
TEST(LensfitDistortion, UndistortInvertsEveryModelToTheTolerance) {
    for (const CDistortion& d : kRealistic) {
        for (double tolerance : {1e-6, 1e-9}) {
            // Steps of 3 and 2.25 are exact in binary, so both loops reach their end values: 9 x 9
            // points out to the corners at radius 15.
            for (double x = -12.0; x <= 12.0; x += 3.0) {
                for (double y = -9.0; y <= 9.0; y += 2.25) {
                    double dx, dy;
                    ASSERT_TRUE(d.Undistort(x, y, tolerance, dx, dy))
                        << "model " << d.GetModel() << " at " << x << ", " << y;
                    const double ux = x + dx;
                    const double uy = y + dy;
                    double cx, cy;
                    d.Compute(ux, uy, cx, cy);
                    EXPECT_LE(std::hypot(ux + cx - x, uy + cy - y), tolerance)
                        << "model " << d.GetModel() << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(LensfitDistortion, UndistortKnownInverseAndModelZero) {
    double dx, dy;
    // The inverse is known here: at x = 10 the correction is 1e-3 * 100 * 10 = 1, so 10 maps to 11
    // and the way back from 11 is -1.
    ASSERT_TRUE(Make(1, {1e-3}).Undistort(11.0, 0.0, 1e-9, dx, dy));
    EXPECT_NEAR(dx, -1.0, 1e-9);
    EXPECT_EQ(dy, 0.0);

    // Model 0 corrects nothing, so the starting point already solves the equation with a miss of
    // exactly 0, and even a tolerance of 0 is met.
    ASSERT_TRUE(CDistortion().Undistort(3.0, -4.0, 0.0, dx, dy));
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

TEST(LensfitDistortion, UndistortReportsAMissedToleranceWithTheBestPoint) {
    // x + dx = 0 for every x: no point maps to x = 5, the best reachable is y alone.
    const CDistortion flat = Make(4, {0, 0, -1, 0, 0, 0, 0, 0});
    // Whatever x is tried, the miss in x stays 5. Thus dx need only be finite, while y has no
    // correction and must still come out at 2.
    double dx, dy;
    EXPECT_FALSE(flat.Undistort(5.0, 2.0, 1e-9, dx, dy));
    EXPECT_TRUE(std::isfinite(dx));
    EXPECT_NEAR(2.0 + dy, 2.0, 1e-6);
}

// The table holds radii 0, 0.5, 1, 1.5 and 2 with the radial correction at each; the last is 2 *
// 1e-3 * 4 = 0.008. AddSample appends a pair and returns the new number of samples.
TEST(LensfitDistortion, SampleTableOfRadialModel) {
    CDistortion radial = Make(1, {1e-3, 0, 0, 0});
    ASSERT_TRUE(radial.BuildSampleTable(0.5, 5));
    ASSERT_EQ(radial.radius.size(), 5u);
    ASSERT_EQ(radial.value.size(), 5u);
    EXPECT_EQ(radial.radius[4], 2.0);
    EXPECT_DOUBLE_EQ(radial.value[4], 2.0 * 1e-3 * 4.0);
    EXPECT_EQ(radial.AddSample(3.0, 0.1), 6);

    // Refused because of the model, not the values: the decentring coefficients are zero here, yet
    // the correction of model 2 in general depends on direction and cannot be tabulated over
    // radius alone.
    CDistortion decentring = Make(2, {1e-3, 0, 0, 0});
    EXPECT_FALSE(decentring.BuildSampleTable(0.5, 5));
    EXPECT_TRUE(decentring.radius.empty());
}

TEST(LensfitDistortion, FitInverseRecoversRadialCoefficients) {
    const CDistortion truth = Make(1, {-3e-4, 2e-6, -1e-8, 1e-11});
    CDistortion sampled = truth;
    ASSERT_TRUE(sampled.BuildSampleTable(0.5, 25));
    // Only the table is handed over, without SetModel. FitInverse sets the model to 1 and writes
    // k, but the count stays at the 0 of a new object, so a caller that needs the count must set
    // the model first.
    CDistortion fitted;
    fitted.radius = sampled.radius;
    fitted.value = sampled.value;
    ASSERT_TRUE(fitted.FitInverse());
    EXPECT_EQ(fitted.GetModel(), 1);
    EXPECT_EQ(fitted.GetCount(), 0) << "the count is left as it was";
    for (int i = 0; i < 4; ++i) {
        // The tolerance is relative because the coefficients run from 3e-4 down to 1e-11; one
        // absolute limit would not test the small ones.
        EXPECT_NEAR(fitted.k[i], truth.k[i], 1e-6 * std::fabs(truth.k[i])) << i;
    }

    // The fit of an inverse table: corrections that undo the lens's own.
    CDistortion inverse;
    inverse.SetModel(1);
    for (double r = 0.0; r <= 12.0; r += 0.5) {
        double dx, dy;
        ASSERT_TRUE(truth.Undistort(r, 0.0, 1e-12, dx, dy));
        // Each sample pairs a radius with the shift Undistort finds there, so the fitted
        // polynomial approximates the inverse directly.
        inverse.AddSample(r, dx);
    }
    ASSERT_TRUE(inverse.FitInverse());
    EXPECT_EQ(inverse.GetCount(), 4);
    for (double r : {3.0, 7.5, 11.0}) {
        double dx, dy, back, unused;
        inverse.Compute(r, 0.0, dx, dy);
        // Applying the inverse and then the lens must return to r. The limit is looser than above
        // because four radial terms only approximate the inverse of a polynomial.
        truth.Compute(r + dx, 0.0, back, unused);
        EXPECT_NEAR(r + dx + back, r, 5e-5) << r;  // well below a pixel
    }
}

TEST(LensfitDistortion, FitInverseRefusesShortOrUnequalTables) {
    CDistortion d = Make(2, {1, 2, 3, 4});
    // Three samples cannot fix the four radial coefficients. The next steps make the table unequal
    // (four radii, three values) and then equal in length but degenerate.
    for (int i = 0; i < 3; ++i)
        d.AddSample(i, 0.1 * i);
    EXPECT_FALSE(d.FitInverse());
    d.radius.push_back(4.0);
    EXPECT_FALSE(d.FitInverse());
    d.value.push_back(0.4);
    d.radius.assign(4, 1.0);  // four samples at one radius: singular
    EXPECT_FALSE(d.FitInverse());
    // None of the three refusals may touch the model or the coefficients that were there before.
    EXPECT_EQ(d.GetModel(), 2);
    EXPECT_EQ(d.k[0], 1.0);
}

}  // namespace
}  // namespace lensfit
