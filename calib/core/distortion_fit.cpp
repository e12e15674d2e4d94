#include "calib/core/distortion.h"

#include "lsq/least_squares.h"

namespace lensfit {

bool CDistortion::FitInverse() {
    const size_t n = radius.size();
    if (n != value.size() || n < 4)
        return false;
    CLeastSq lsq(static_cast<int>(n), 4);
    // A sample's value is the correction at (radius, 0), x times the radial polynomial, as
    // BuildSampleTable makes it; so each row carries the radius factor that model 1 applies.
    for (size_t i = 0; i < n; ++i) {
        const double r = radius[i];
        const double r2 = r * r;
        lsq.SetCoef(0, r * r2);
        lsq.SetCoef(1, r * r2 * r2);
        lsq.SetCoef(2, r * r2 * r2 * r2);
        lsq.SetCoef(3, r * r2 * r2 * r2 * r2);
        lsq.SetCoef(4, value[i]);
    }
    if (!lsq.SolveWithTiming())
        return false;
    for (int i = 0; i < 4; ++i)
        k[i] = lsq.GetSolution(i);
    // The model becomes 1 but the count stays as it was.
    model_ = kDistRadial4;
    return true;
}

}  // namespace lensfit
