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

// The in-circle determinant's sign (see ExactInCircle), decided in floating point where
// Shewchuk's bound allows.
inline int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                    double dy) {
    const double adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy;
    const double cdx = cx - dx, cdy = cy - dy;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det =
        alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double bound = kCircleBound * permanent;
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return ExactInCircle(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace tin_predicates
