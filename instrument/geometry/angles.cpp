#include "instrument/geometry/angles.h"

#include <cmath>

namespace {

// Folds by repeated steps, as the stored results expect; a value many turns away is
// brought near the range first so that the loop stays short.
double Fold(double angle, double turn) {
    if (!std::isfinite(angle))
        return angle;
    if (std::fabs(angle) > 1024.0 * turn)
        angle = std::fmod(angle, turn);
    while (angle >= turn)
        angle -= turn;
    while (angle < 0.0)
        angle += turn;
    // Adding a turn to a tiny negative value can round up to the turn itself.
    return angle >= turn ? 0.0 : angle;
}

}  // namespace

double NormalizeAngle2Pi(double angle) {
    return Fold(angle, kInstrumentTwoPi);
}

void NormalizeAngle360(double& angle) {
    angle = Fold(angle, 360.0);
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

int CalcAzimuthElevationRad(const CXYZ& from, const CXYZ& to, double height, double* elevation,
                            double* azimuth) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    if (dx == 0.0)
        *azimuth = dy >= 0.0 ? 0.0 : kInstrumentPi;
    else if (dy == 0.0)
        *azimuth = dx > 0.0 ? kInstrumentPi / 2.0 : -kInstrumentPi / 2.0;
    else
        *azimuth = std::atan2(dx, dy);
    const double hd = std::sqrt(dx * dx + dy * dy);
    if (hd == 0.0)
        return -1;
    *elevation = std::atan((to.z - height - from.z) / hd);
    return 1;
}
