// The triangulation's geometric decisions, made the same way on every compiler and
// optimisation level: each test is computed in floating point and, where the result lies
// within that computation's rounding error of the decision, again in exact arithmetic
// (expansions of doubles whose sum is the exact value).
#pragma once

#include <cmath>

namespace tin_predicates {

// Relative error bounds of the floating-point forms below (units of their permanents).
inline constexpr double kEpsilon = 0x1p-53;
inline constexpr double kTurnBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
inline constexpr double kCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// Sign of the exact (q - p) x (r - p) - threshold.
int ExactTurnAgainst(double px, double py, double qx, double qy, double rx, double ry,
                     double threshold);
// Sign of the exact in-circle determinant: > 0 when d lies inside the circle through a, b, c
// taken counter-clockwise, < 0 outside, 0 on it.
int ExactInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy);

// Sign of (q - p) x (r - p) - threshold: 1 above, -1 below, 0 equal. The plane turn is
// formed as the TIN always formed it; only a value too close to the threshold to tell goes
// to the exact computation.
inline int TurnAgainst(double px, double py, double qx, double qy, double rx, double ry,
                       double threshold) {
    const double t1 = (ry - py) * (qx - px);
    const double t2 = (qy - py) * (rx - px);
    const double turn = t1 - t2;
    // The turn's own error, that of the subtraction of the threshold, and a little more.
    const double margin = 2.0 * (kTurnBound * (std::fabs(t1) + std::fabs(t2)) +
                                 kEpsilon * (std::fabs(turn) + std::fabs(threshold)));
    if (turn - threshold > margin)
        return 1;
    if (threshold - turn > margin)
        return -1;
    return ExactTurnAgainst(px, py, qx, qy, rx, ry, threshold);
}

// Sign of (q - p) x (r - p): 1 counter-clockwise, -1 clockwise, 0 collinear.
inline int TurnSign(double px, double py, double qx, double qy, double rx, double ry) {
    return TurnAgainst(px, py, qx, qy, rx, ry, 0.0);
}

// The in-circle determinant about d in floating point, with the bound on its rounding error
// (Shewchuk's) and the parts it is made of, for callers that need more of them: the products
// of the minors, which are the turns of d with each side ((d, b, c) is bdxcdy - cdxbdy,
// (d, c, a) cdxady - adxcdy, (d, a, b) adxbdy - bdxady), and the squared distances to d.
struct InCircleEstimate {
    double bdxcdy, cdxbdy, cdxady, adxcdy, adxbdy, bdxady;
    double alift, blift, clift;
    double det, bound;

    // 1 or -1 where the bound settles the sign, 0 where only the exact test can.
    int Sign() const { return det > bound ? 1 : -det > bound ? -1 : 0; }
};

[[gnu::always_inline]] inline InCircleEstimate EstimateInCircle(double ax, double ay, double bx,
                                                                double by, double cx, double cy,
                                                                double dx, double dy) {
    const double adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy;
    const double cdx = cx - dx, cdy = cy - dy;
    InCircleEstimate e;
    e.bdxcdy = bdx * cdy, e.cdxbdy = cdx * bdy;
    e.cdxady = cdx * ady, e.adxcdy = adx * cdy;
    e.adxbdy = adx * bdy, e.bdxady = bdx * ady;
    e.alift = adx * adx + ady * ady;
    e.blift = bdx * bdx + bdy * bdy;
    e.clift = cdx * cdx + cdy * cdy;
    e.det = e.alift * (e.bdxcdy - e.cdxbdy) + e.blift * (e.cdxady - e.adxcdy) +
            e.clift * (e.adxbdy - e.bdxady);
    const double permanent = (std::fabs(e.bdxcdy) + std::fabs(e.cdxbdy)) * e.alift +
                             (std::fabs(e.cdxady) + std::fabs(e.adxcdy)) * e.blift +
                             (std::fabs(e.adxbdy) + std::fabs(e.bdxady)) * e.clift;
    e.bound = kCircleBound * permanent;
    return e;
}

// The in-circle determinant's sign (see ExactInCircle), decided in floating point where
// the bound allows.
inline int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                    double dy) {
    if (const int sign = EstimateInCircle(ax, ay, bx, by, cx, cy, dx, dy).Sign())
        return sign;
    return ExactInCircle(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace tin_predicates
