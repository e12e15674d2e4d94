// Central differences of rotations for the tests' derivative checks (near.h).
#include "tests/support/near.h"

namespace testsupport {

CRot RotationCentralDifference(int order, const CWPK& angles, int angle, double h) {
    CWPK plus = angles, minus = angles;
    // Any `angle` other than 0 or 1 selects kappa.
    double& p = angle == 0 ? plus.omega : angle == 1 ? plus.phi : plus.kappa;
    double& m = angle == 0 ? minus.omega : angle == 1 ? minus.phi : minus.kappa;
    p += h;
    m -= h;
    CRot a, b, d;
    a.FromAngles(order, plus);
    b.FromAngles(order, minus);
    // Walking on from r11 relies on the nine elements being doubles stored next to each other, in
    // the same order in all three rotations.
    const double* x = &a.r11;
    const double* y = &b.r11;
    double* out = &d.r11;
    for (int i = 0; i < 9; ++i)
        out[i] = (x[i] - y[i]) / (2 * h);
    return d;
}

}  // namespace testsupport
