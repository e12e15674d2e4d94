// Instrument angles: folding into one turn, differences taken the short way, and the
// direction from a station to a target, as the scan pages, the views, the job import and the
// orientation code exchange them. Angles are in degrees unless the name says radians (Rad).
// The functions keep no state and read and write only x, y and z of the points they get.
#pragma once

#include "core/geometry/xyz.h"

inline constexpr double kInstrumentPi = 3.141592653589793;
inline constexpr double kInstrumentTwoPi = 6.283185307179586;

// The angle in radians folded into [0, 2 pi) by adding or subtracting 2 pi as often as
// needed. A value that is not finite is returned as it is.
double NormalizeAngle2Pi(double angle);
// Folds the angle in place into [0, 360) the same way.
void NormalizeAngle360(double& angle);

// b - a taken the shorter way round, in [-180, 180], after folding both into [0, 360); 0 when
// the two lie within 2^-52 of each other. A difference of exactly 180 gives -180 when b > a
// and +180 when b < a.
double SignedAngleDiff(double a, double b);
// SignedAngleDiff (a, b) plus 360 when negative: [0, 360).
double AngleDiff360(double a, double b);
// SignedAngleDiff (a, b) minus 360 when positive: (-360, 0].
double AngleDiffNeg360(double a, double b);

// 90 - angle folded into [0, 360): zenith angle and elevation angle into each other.
double ComplementAngle90(double angle);

// The direction from `from` to `to` clockwise from the +y axis in radians (exactly +-pi/2 when
// the y difference is 0, 0 or pi when the x difference is 0), always written; the elevation
// atan((to.z - height - from.z) / horizontal distance), written only when that distance is
// not 0. Returns 1, or -1 when the horizontal distance is 0.
int CalcAzimuthElevationRad(const CXYZ& from, const CXYZ& to, double height, double* elevation,
                            double* azimuth);
