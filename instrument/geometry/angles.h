// Instrument angles: folding into one turn, differences taken the short way, unit
// conversions (degrees, gon, mil, packed degrees-minutes-seconds), polar measurements to
// coordinates, the direction from a station to a target, the camera pose of an imaging
// station and scan areas given as polygons in angle space, as the instrument links, the scan
// pages, the views, the job import and the orientation code exchange them. Angles are in
// degrees unless the name says radians (Rad); the horizontal angle H counts from +X toward
// +Y, a zenith angle from straight up, an elevation from the horizon. The functions keep no
// state, do not depend on the locale and read and write only x, y and z of the points they
// get.
#pragma once

#include <string>

#include "core/geometry/angles.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"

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

// 1 when the elevation folded into [0, 360) lies in [0, 90] or in [310, 360), so that
// elevations from -50 to +90 degrees pass; else 0.
int IsElevationInRange(double elevation);

// Unit conversions; each multiplies first and divides second.
double DegToGon(double degrees);
double DegToMil(double degrees);
double GonToDeg(double gon);
double MilToDeg(double mil);

// Decimal degrees as packed D.MMSS (degrees, two digits of minutes, two of whole seconds,
// the seconds rounded half up); with fold 1 the angle is folded into [0, 360) first. A
// rounding that reaches 60 seconds or minutes carries, so 359.99999 gives 360.0.
double DegToPackedDMS(double degrees, int fold);
// Packed D.MMSS back into decimal degrees, read from its four-decimal text; with fold 1 the
// value is folded into [0, 360) first. A negative value reads as the negative of its
// magnitude; values of 1000 and more keep all their degree digits.
double PackedDMSToDeg(double packed, int fold);

// Whole seconds as "hh:mm:ss" (hours keep more digits when they need them).
std::string FormatSecondsHMS(int seconds);

// The value rounded to four decimals as its "%10.4lf" text would show it.
double RoundTo4Decimals(double value);

// A zenith angle, horizontal angle and slope distance from the station to `out`: x and y
// rounded to four decimals, z = station z + height (not rounded), left as it was when the
// zenith angle has a zero sine.
void PolarToXYZ(const CXYZ& station, double height, double zenith, double horizontal, double slope,
                CXYZ& out);
// A horizontal angle (plus `offset`), a horizontal distance and a vertical angle (an
// elevation when kind is 1, else a zenith angle) to `out`, all three rounded; x and y are
// always written. Returns 1, or 0 with z untouched when the zenith angle has a zero sine.
int PolarHDToXYZ(CXYZ& out, double horizontal, double horizontalDistance, double vertical,
                 const CXYZ& station, double height, double offset, int kind);
// The same with the slope distance.
int PolarSDToXYZ(CXYZ& out, double horizontal, double slope, double vertical, const CXYZ& station,
                 double height, double offset, int kind);

// The zenith and horizontal angle (counter-clockwise from +X, in [0, 360)) from the station
// to the target. Returns 1; 0 after the message "Invalid value is set up." when both share x
// and y (then `zenith` is not written).
int CalcHVAnglesToTarget(const CXYZ& station, const CXYZ& target, double height, double* zenith,
                         double* horizontal);

// The first and second instrument angle (radians) of an image direction: the image's
// rotation angles `image` (order 4) against the direction angles `direction` (order 3).
// The point is not used. Returns 1.
int DirectionToInstrumentAnglesRad(const CWPK& image, const CXYZ& point, const CWPK& direction,
                                   double* first, double* second);
// The same with the results in degrees.
void DirectionToInstrumentAnglesDeg(const CWPK& image, const CXYZ& point, const CWPK& direction,
                                    double* first, double* second);
// The camera pose of an imaging station turned to H, V (radians): `offset` is the camera's
// position on the instrument in millimetres, `camera` its rotation angles; a non-zero face
// turns the camera by half a turn about its axis. Writes the camera position in metres (the
// offset's other fields copied), the rotation (order 4 angles) and its matrix. Returns 1.
int InstrumentAnglesToCameraPose(double h, double v, const CXYZ& offset, const CWPK& camera,
                                 int face, CXYZ& position, CWPK& angles, CRot& rotation);

// Exchanges x and y of the point when the mode is 1; returns the mode.
int SwapXYByMode(int mode, CXYZ& point);

// Scan areas: a polygon whose vertex x is the horizontal angle and y the vertical angle in
// degrees, closed implicitly. The bounds of the area walked edge by edge the short way, so an
// area across the 0/360 seam has hMin above hMax (350 .. 10). Returns 1, or 0 with all four
// at 0 when the area has fewer than 3 vertices, spans a full turn in H or half a turn in V.
int GetScanAreaAngleRange(const CPolyline& area, double* hMin, double* hMax, double* vMin,
                          double* vMax);
// 1 when the direction (h, v) lies inside the area (crossings counted along H from the
// area's lower H bound), else 0; 0 for an area that is not usable.
int IsAngleInsideScanArea(const CPolyline& area, double h, double v);
