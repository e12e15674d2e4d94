// Folding and differences of instrument angles in degrees: horizontal angles, zenith angles
// and elevation angles as the scan pages, the views and the orientation code exchange them.
#pragma once

// Folds the angle into [0, 360) by repeated additions or subtractions of 360.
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
