/*
 * Rounds by sign, so halves mirror around zero; zeros and NaN pass unchanged.
 */
#include "core/geometry/tolerance.h"

#include <cmath>

double RoundTo(double x, int n) {
    const double p = std::pow(10.0, n);
    if (x > 0.0)
        return std::floor(x * p + 0.5) / p;
    if (x < 0.0)
        return std::ceil(x * p - 0.5) / p;
    return x;
}
