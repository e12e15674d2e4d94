#include "instrument/geometry/angles.h"

#include <cmath>

void NormalizeAngle360(double& angle) {
    if (!std::isfinite(angle))
        return;  // repeated steps would never end
    // A far-off angle is brought near first, so the loop below takes a step or two.
    if (angle >= 720.0 || angle < -360.0)
        angle = std::fmod(angle, 360.0);
    while (angle >= 360.0 || angle < 0.0) {
        while (angle >= 360.0)
            angle -= 360.0;
        while (angle < 0.0)
            angle += 360.0;
    }
}

double SignedAngleDiff(double a, double b) {
    NormalizeAngle360(a);
    NormalizeAngle360(b);
    double d = std::fabs(a - b);
    if (d > 180.0)
        d = 360.0 - d;
    else if (d <= 2.220446049250313e-16)
        return 0.0;
    if (b <= a - 180.0)
        return d;
    if (b <= a)
        return -d;
    return b >= a + 180.0 ? -d : d;
}

double AngleDiff360(double a, double b) {
    const double d = SignedAngleDiff(a, b);
    return d < 0.0 ? d + 360.0 : d;
}

double AngleDiffNeg360(double a, double b) {
    const double d = SignedAngleDiff(a, b);
    return d > 0.0 ? d - 360.0 : d;
}

double ComplementAngle90(double angle) {
    double a = 90.0 - angle;
    NormalizeAngle360(a);
    return a;
}
