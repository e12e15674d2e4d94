// Lens distortion: every model's inverse returns every point of the frame, each formula computed as
// written, and the tolerance rules of the inverse's grid search.
#include "orientation/camera/distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace {

struct ModelCase {
    const char* label;
    int type;
    std::vector<double> coef;
};

CDistortion MakeDistortion(const ModelCase& m) {
    CDistortion d;
    d.SetType(m.type);
    for (size_t i = 0; i < m.coef.size(); ++i)
        d.coef[i] = m.coef[i];
    return d;
}

// Coefficients of the size a calibration gives a 36 x 24 mm frame: corrections up to a few
// tenths of a millimetre in the corners.
const ModelCase kModels[] = {
    {"radial_r2_to_r8", 1, {-2.345678e-4, 4.5e-7, -1.0e-10, 1.0e-13}},
    {"radial_and_decentring", 2, {1.5e-4, -2.5e-7, 3.25e-5, -1.75e-5}},
    {"radial_r6_and_decentring", 3, {1.5e-4, -2.25e-7, 3.0e-10, 1.2e-5, -3.4e-6}},
    {"radial_affine_quadratic",
     4,
     {-1.0e-4, 1.0e-7, 2.0e-4, -1.0e-4, 3.0e-6, -2.0e-6, 1.5e-6, 2.5e-6}},
};

void PrintTo(const ModelCase& m, std::ostream* os) {
    *os << m.label;
}

class DistortionModelTest : public ::testing::TestWithParam<ModelCase> {};

// Every measured point of the frame is corrected, and the inverse of its ideal position
// must lead back to it, within the tolerance the inverse promises.
TEST_P(DistortionModelTest, InverseReturnsEveryPointOfTheFrame) {
    const CDistortion d = MakeDistortion(GetParam());
    ASSERT_EQ(d.GetType(), GetParam().type);
    const double tol = 1e-6;
    double largest = 0.0;
    for (double x = -18.0; x <= 18.0; x += 1.5) {
        for (double y = -12.0; y <= 12.0; y += 1.5) {
            double dx, dy;
            d.Compute(x, y, dx, dy);
            largest = std::max(largest, std::hypot(dx, dy));
            const double qx = x + dx, qy = y + dy;
            double ox, oy;
            ASSERT_TRUE(d.Invert(qx, qy, tol, ox, oy)) << x << ", " << y;
            double cx, cy;
            d.Compute(qx + ox, qy + oy, cx, cy);
            EXPECT_LE(std::hypot(qx + ox + cx - qx, qy + oy + cy - qy), tol) << x << ", " << y;
            EXPECT_NEAR(qx + ox, x, 2 * tol) << x << ", " << y;
            EXPECT_NEAR(qy + oy, y, 2 * tol) << x << ", " << y;
        }
    }
    // The frame must really be distorted for the test to mean something.
    EXPECT_GT(largest, 0.05);
}

INSTANTIATE_TEST_SUITE_P(AllModels, DistortionModelTest, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DistortionTest, TypesSetTheirCountsAndLeaveTheCoefficients) {
    const struct {
        int type, wantType, wantCount;
    } cases[] = {{0, 0, 0}, {1, 1, 4}, {2, 2, 4},  {3, 3, 5},
                 {4, 4, 8}, {5, 0, 0}, {-1, 0, 0}, {7, 0, 0}};
    for (const auto& c : cases) {
        CDistortion d;
        d.coef[9] = 1.25;
        d.SetType(c.type);
        EXPECT_EQ(*d.GetTypePtr(), c.wantType) << c.type;
        EXPECT_EQ(d.GetCoefCount(), c.wantCount) << c.type;
        EXPECT_EQ(d.coef[9], 1.25);
    }
}

TEST(DistortionTest, ResetAndCopyCoverEveryMember) {
    CDistortion d = MakeDistortion(kModels[3]);
    d.radii = {0.0, 5.0};
    d.values = {0.0, 0.01};
    CDistortion copy(d);
    EXPECT_EQ(copy.GetType(), 4);
    EXPECT_EQ(copy.GetCoefCount(), 8);
    EXPECT_EQ(copy.coef, d.coef);
    EXPECT_EQ(copy.radii, d.radii);
    EXPECT_EQ(copy.values, d.values);
    CDistortion& self = copy;
    copy = self;  // self-assignment keeps the values
    EXPECT_EQ(copy.coef, d.coef);
    d.Reset();
    EXPECT_EQ(d.GetType(), 0);
    EXPECT_EQ(d.GetCoefCount(), 0);
    EXPECT_TRUE(d.radii.empty());
    EXPECT_TRUE(d.values.empty());
    for (double c : d.coef)
        EXPECT_EQ(c, 0.0);
}

TEST(DistortionTest, ComputeFollowsEachFormula) {
    // Values worked by hand at (x, y) = (3, -2), r^2 = 13.
    const double x = 3.0, y = -2.0, r2 = 13.0, r4 = 169.0, r6 = 2197.0, r8 = 28561.0;
    const struct {
        int type;
        std::vector<double> c;
        double dx, dy;
    } cases[] = {
        {1, {1e-4, 0, 0, 0}, x * 1e-4 * r2, y * 1e-4 * r2},
        {1, {0, 0, 0, 1e-9}, x * 1e-9 * r8, y * 1e-9 * r8},
        {2, {0, 0, 1e-5, 0}, 1e-5 * (r2 + 2 * x * x), 2 * 1e-5 * x * y},
        {2, {0, 0, 0, 1e-5}, 2 * 1e-5 * x * y, 1e-5 * (r2 + 2 * y * y)},
        {3, {0, 0, 1e-8, 0, 0}, x * 1e-8 * r6, y * 1e-8 * r6},
        {3, {0, 0, 0, 0, 1e-5}, 2 * 1e-5 * x * y, 1e-5 * (r2 + 2 * y * y)},
        {4, {0, 1e-7, 0, 0, 0, 0, 0, 0}, x * 1e-7 * r4, y * 1e-7 * r4},
        {4,
         {0, 0, 1e-3, 2e-3, 3e-4, 4e-4, 0, 0},
         1e-3 * x + 2e-3 * y + 3e-4 * x * y + 4e-4 * y * y,
         0},
        {4, {0, 0, 0, 0, 0, 0, 5e-4, 6e-4}, 0, 5e-4 * x * y + 6e-4 * x * x},
    };
    for (const auto& c : cases) {
        CDistortion d;
        d.SetType(c.type);
        std::copy(c.c.begin(), c.c.end(), d.coef.begin());
        double dx, dy;
        d.Compute(x, y, dx, dy);
        EXPECT_NEAR(dx, c.dx, 1e-15) << c.type;
        EXPECT_NEAR(dy, c.dy, 1e-15) << c.type;
    }

    CDistortion radial;
    radial.SetType(1);
    radial.coef[0] = 1e-4;
    double dx, dy;
    radial.Compute(10.0, 0.0, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 0.1);
    EXPECT_EQ(dy, 0.0);
}

TEST(DistortionTest, NoDistortionInvertsAtOnce) {
    CDistortion d;
    d.coef[0] = 1.0;  // not used by type 0
    double dx = 1, dy = 1;
    d.Compute(12.0, -7.0, dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
    double ox = 1, oy = 1;
    EXPECT_TRUE(d.Invert(12.0, -7.0, 0.0, ox, oy));
    EXPECT_EQ(ox, 0.0);
    EXPECT_EQ(oy, 0.0);
}

// A tolerance of 0 succeeds only where the search lands on a residual of exactly 0; else it
// fails and still gives the offset of the best point found.
TEST(DistortionTest, ZeroToleranceNeedsAnExactHit) {
    const CDistortion d = MakeDistortion(kModels[0]);
    for (double qx = -18.0; qx <= 18.0; qx += 4.35) {
        for (double qy = -12.0; qy <= 12.0; qy += 3.15) {
            double ox, oy;
            const bool ok = d.Invert(qx, qy, 0.0, ox, oy);
            double cx, cy;
            d.Compute(qx + ox, qy + oy, cx, cy);
            const double ex = (qx + ox) + cx - qx, ey = (qy + oy) + cy - qy;
            EXPECT_LT(std::hypot(ex, ey), 1e-12) << qx << ", " << qy;
            if (ok) {
                EXPECT_EQ(ex * ex + ey * ey, 0.0) << qx << ", " << qy;
            }
        }
    }
}

// Of the first grid of the search, the first point in row order that meets the tolerance
// ends it, though a later point of the same grid would be closer.
TEST(DistortionTest, FirstGridPointMeetingTheToleranceWins) {
    const CDistortion d = MakeDistortion(kModels[1]);
    auto residual2 = [&](double u, double v, double qx, double qy) {
        double dx, dy;
        d.Compute(u, v, dx, dy);
        return (u + dx - qx) * (u + dx - qx) + (v + dy - qy) * (v + dy - qy);
    };
    bool checked = false;
    for (double qx = -18.0; qx <= 18.0 && !checked; qx += 0.75) {
        for (double qy = -12.0; qy <= 12.0 && !checked; qy += 0.75) {
            double dx, dy;
            d.Compute(qx, qy, dx, dy);
            const double cx = qx - dx, cy = qy - dy;
            const double e = residual2(cx, cy, qx, qy);
            if (e == 0.0)
                continue;
            const double r = std::sqrt(e);
            struct GridPoint {
                double u, v, j;
            };
            std::vector<GridPoint> grid;
            for (int j = 0; j < 5; ++j) {
                for (int k = 0; k < 5; ++k) {
                    const double u = (cx - r) + k * (r * 0.5), v = (cy - r) + j * (r * 0.5);
                    grid.push_back({u, v, residual2(u, v, qx, qy)});
                }
            }
            // Tolerance: the second smallest grid residual, when it comes first in row order.
            std::vector<GridPoint> sorted = grid;
            std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.j < b.j; });
            if (sorted[1].j >= e || sorted[0].j == sorted[1].j)
                continue;
            const auto second = std::find_if(grid.begin(), grid.end(), [&](auto& g) {
                return g.u == sorted[1].u && g.v == sorted[1].v;
            });
            const auto first = std::find_if(grid.begin(), grid.end(), [&](auto& g) {
                return g.u == sorted[0].u && g.v == sorted[0].v;
            });
            if (second > first)
                continue;
            double ox, oy;
            // Just above the second residual, so that rounding of the square cannot drop it.
            ASSERT_TRUE(d.Invert(qx, qy, std::sqrt(sorted[1].j) * (1 + 1e-12), ox, oy));
            EXPECT_NEAR(qx + ox, second->u, 1e-13);
            EXPECT_NEAR(qy + oy, second->v, 1e-13);
            checked = true;
        }
    }
    EXPECT_TRUE(checked) << "no frame point gave the grid order this test needs";
}

}  // namespace
