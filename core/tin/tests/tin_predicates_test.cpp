// The orientation and in-circle decisions on inputs where floating point alone decides by
// rounding: points a few units in the last place off a line or a circle, whose exact answer
// is known in closed form.
#include "core/tin/tin_predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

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

// Lattice points, where ties are common: the in-circle sign of whole numbers, then of the
// same points scaled by a power of two and moved to survey coordinates (which keeps every
// difference exact), against the determinant in 128-bit integers. Spans below and above
// 4096 lattice units go both ways through the exact test.
TEST(TinPredicates, InCircleOfLatticePointsMatchesWholeNumberArithmetic) {
    std::vector<std::pair<long long, long long>> onCircle;
    const long long r = 15625;
    for (long long x = -r; x <= r; ++x) {
        const auto y = static_cast<long long>(std::llround(std::sqrt(double(r * r - x * x))));
        if (x * x + y * y == r * r) {
            onCircle.push_back({x, y});
            if (y != 0)
                onCircle.push_back({x, -y});
        }
    }
    ASSERT_GT(onCircle.size(), 40u);
    std::mt19937_64 rng(11);
    int ties = 0;
    for (const int span : {3, 40, 5000, 100000}) {
        std::uniform_int_distribution<int> u(-span, span);
        for (int n = 0; n < 4000; ++n) {
            long long v[8];
            for (long long& c : v)
                c = u(rng);
            // Often four lattice points on one circle: a square's corners, or four of the
            // points on the circle of radius 5^6 (a span of 31250, where products of the
            // differences round).
            if (n % 2 == 0 && span < 5000) {
                v[2] = v[0] + 1, v[3] = v[1], v[4] = v[0] + 1, v[5] = v[1] + 1;
                v[6] = v[0], v[7] = v[1] + 1;
            } else if (n % 2 == 0) {
                std::uniform_int_distribution<size_t> pick(0, onCircle.size() - 1);
                const long long x0 = v[0], y0 = v[1];
                for (int k = 0; k < 4; ++k) {
                    const auto& [cx, cy] = onCircle[pick(rng)];
                    v[2 * k] = x0 + cx, v[2 * k + 1] = y0 + cy;
                }
            }
            const __int128 adx = v[0] - v[6], ady = v[1] - v[7], bdx = v[2] - v[6];
            const __int128 bdy = v[3] - v[7], cdx = v[4] - v[6], cdy = v[5] - v[7];
            const __int128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                                 (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                                 (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
            const int expected = det > 0 ? 1 : (det < 0 ? -1 : 0);
            ties += expected == 0;
            struct Placing {
                double scale, x0, y0;
            };
            for (const Placing& at :
                 {Placing{1.0, 0.0, 0.0}, Placing{0.125, 6e5, 4e6}, Placing{0x1p-20, 4.0, 2.0}}) {
                auto x = [&](int i) { return at.x0 + at.scale * static_cast<double>(v[i]); };
                auto y = [&](int i) { return at.y0 + at.scale * static_cast<double>(v[i]); };
                EXPECT_EQ(
                    tin_predicates::ExactInCircle(x(0), y(1), x(2), y(3), x(4), y(5), x(6), y(7)),
                    expected)
                    << span << " " << n << " " << at.scale;
            }
        }
    }
    EXPECT_GT(ties, 1000);
}

}  // namespace
