// Instrument angles: folding into one turn and the direction from a station to a target.
// Angles are in degrees unless the name says radians (Rad). The functions keep no state and
// read and write only x, y and z of the points they are given.
#pragma once

#include "core/geometry/xyz.h"

inline constexpr double kInstrumentPi = 3.141592653589793;
inline constexpr double kInstrumentTwoPi = 6.283185307179586;

// The angle in radians folded into [0, 2π) by adding or subtracting 2π as often as needed.
// A value that is not finite is returned as it is.
double NormalizeAngle2Pi(double angle);
// Folds an angle in degrees in place into [0, 360) the same way.
void NormalizeAngle360(double& angle);
// 90 − angle, folded into [0, 360): a zenith angle to an elevation angle and back.
double ComplementAngle90(double angle);

// The direction from `from` to `to` clockwise from the +y axis in radians (exactly ±π/2 when
// the y difference is 0, 0 or π when the x difference is 0), always written; the elevation
// atan((to.z − height − from.z) / horizontal distance), written only when that distance is
// not 0. Returns 1, or -1 when the horizontal distance is 0.
int CalcAzimuthElevationRad(const CXYZ& from, const CXYZ& to, double height, double* elevation,
                            double* azimuth);
