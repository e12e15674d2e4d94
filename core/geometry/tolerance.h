// Comparisons of doubles within a tolerance, and rounding to a number of decimals.
// The comparisons are written the way the coordinate search evaluates them, so that
// ties at the tolerance behave the same everywhere; all are false when a value is NaN.
#pragma once

// v < a - tol
constexpr bool IsLessThanTol(double v, double a, double tol) {
    return a - tol > v;
}
// v <= a + tol
constexpr bool IsLessEqualTol(double v, double a, double tol) {
    return a + tol >= v;
}
// v >= a - tol
constexpr bool IsGreaterEqualTol(double v, double a, double tol) {
    return a - tol <= v;
}

// x rounded to n decimals (n may be negative: -2 rounds to hundreds), halves away
// from zero: floor(x * 10^n + 0.5) / 10^n above 0, ceil(x * 10^n - 0.5) / 10^n below.
double RoundTo(double x, int n);
