// The orientation and in-circle decisions on inputs where floating point alone decides by
// rounding: points a few units in the last place off a line or a circle, whose exact answer
// is known in closed form.
#include "core/tin/tin_predicates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/tin/tin.h"

namespace {

int Sign(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

TEST(TinPredicates, TurnsOfPointsNearALineAreExact) {
    // The turn of (12, 12), (24, 24) seen from p is 12 (p.y - p.x), exactly.
    CTin tin;
    tin.SetTolerance(0.0);
    int wrongBefore = 0;
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            const double px = 0.5 + i * 0x1p-53, py = 0.5 + j * 0x1p-53;
            const int exact = Sign(py - px);  // exact: the two lie within a factor 2
            EXPECT_EQ(tin_predicates::TurnSign(px, py, 12, 12, 24, 24), exact) << i << " " << j;
            // Orientation says 1 for clockwise, -1 for counter-clockwise.
            EXPECT_EQ(tin.Orientation(CXYZ0(px, py, 0), CXYZ0(12, 12, 0), CXYZ0(24, 24, 0)), -exact)
                << i << " " << j;
            const double fp = (24 - py) * (12 - px) - (12 - py) * (24 - px);
            wrongBefore += Sign(fp) != exact;
        }
    }
    EXPECT_GT(wrongBefore, 0);  // the plain formula does err here
    // Against a threshold: the exact turn 12 (p.y - p.x) compared with 12 ulps of 0.5.
    const double px = 0.5, py = 0.5 + 0x1p-53;
    const double turn = 12 * 0x1p-53;
    EXPECT_EQ(tin_predicates::TurnAgainst(px, py, 12, 12, 24, 24, turn), 0);
    EXPECT_EQ(tin_predicates::TurnAgainst(px, py, 12, 12, 24, 24, std::nextafter(turn, 1.0)), -1);
    EXPECT_EQ(tin_predicates::TurnAgainst(px, py, 12, 12, 24, 24, std::nextafter(turn, 0.0)), 1);
}

TEST(TinPredicates, InCircleOfPointsNearACircleIsExact) {
    // The unit circle through (1, 0), (0, 1), (-1, 0) at survey coordinates, and points a
    // few units in the last place beside its top (0, 1): the sign is that of 1 - |d|.
    const double x0 = 6e5, y0 = 4e6;
    for (int k = -8; k <= 8; ++k) {
        const double dx = x0 + std::ldexp(static_cast<double>(k), -33);
        // d = (x0 + e, y0 + 1): on the circle at e = 0, outside for any other e.
        const int expected = k == 0 ? 0 : -1;
        EXPECT_EQ(tin_predicates::InCircle(x0 + 1, y0, x0, y0 + 1, x0 - 1, y0, dx, y0 + 1),
                  expected)
            << k;
        // d = (x0 + e, y0 + 1 - 2^-20) lies inside for small e.
        EXPECT_EQ(
            tin_predicates::InCircle(x0 + 1, y0, x0, y0 + 1, x0 - 1, y0, dx, y0 + 1 - 0x1p-20), 1)
            << k;
    }
    // Clockwise a, b, c turn the sign.
    EXPECT_EQ(tin_predicates::InCircle(x0 - 1, y0, x0, y0 + 1, x0 + 1, y0, x0, y0), -1);
}

}  // namespace
