/*
 * Folds instrument angles into one turn, takes signed differences, finds the direction between two
 * points, converts units and turns times and packed angles into their written form. Folding is the
 * base: the difference functions, the complement, the elevation check and, on request, the packed
 * conversions pass their input through it first. Rounding and packed reading both go through a
 * four-decimal text, so decimal digits rather than binary fractions decide the result.
 */
#include "instrument/geometry/angles.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Folds by repeated steps, as the stored results expect; a value many turns away is
// brought near the range first so that the loop stays short.
double Fold(double angle, double turn) {
    // Infinity minus a turn is still infinity, so the first loop below would never end.
    if (!std::isfinite(angle))
        return angle;
    // fmod keeps the sign of its argument, so a negative remainder still needs the second loop.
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
    return Fold(angle, kTwoPi);
}

void NormalizeAngle360(double& angle) {
    angle = Fold(angle, 360.0);
}

// Both angles are copies, so folding them leaves the caller's values alone. From 350 to 10 the gap
// of 340 becomes 20, and 10 <= 350 - 180 gives +20; from 10 to 350 the last line gives -20.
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
    // A zenith angle of 100 becomes 350 here, which IsElevationInRange accepts as -10.
    NormalizeAngle360(a);
    return a;
}

int CalcAzimuthElevationRad(const CXYZ& from, const CXYZ& to, double height, double* elevation,
                            double* azimuth) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    // Coinciding points also land here and get azimuth 0 before the -1 return.
    if (dx == 0.0)
        *azimuth = dy >= 0.0 ? 0.0 : kPi;
    else if (dy == 0.0)
        *azimuth = dx > 0.0 ? kPi / 2.0 : -kPi / 2.0;
    else
        *azimuth = std::atan2(dx, dy);
    const double hd = std::sqrt(dx * dx + dy * dy);
    if (hd == 0.0)
        return -1;
    *elevation = std::atan((to.z - height - from.z) / hd);
    return 1;
}

int IsElevationInRange(double elevation) {
    NormalizeAngle360(elevation);
    return (elevation >= 0.0 && elevation <= 90.0) || elevation >= 310.0 ? 1 : 0;
}

double DegToGon(double degrees) {
    return degrees * 400.0 / 360.0;
}

double DegToMil(double degrees) {
    return degrees * 6400.0 / 360.0;
}

double GonToDeg(double gon) {
    return gon * 360.0 / 400.0;
}

double MilToDeg(double mil) {
    return mil * 360.0 / 6400.0;
}

double DegToPackedDMS(double degrees, int fold) {
    if (fold == 1)
        NormalizeAngle360(degrees);
    double d = std::trunc(degrees);
    const double f = (degrees - d) * 60.0;
    double m = std::trunc(f);
    double s = std::trunc((f - m) * 60.0 + 0.5);
    // Seconds must carry before minutes, since their carry can bring the minutes to 60: 10.99999
    // gives 59 minutes and 60 seconds, then 60 minutes, then 11.0.
    if (s >= 60.0) {
        s -= 60.0;
        m += 1.0;
    }
    if (m >= 60.0) {
        m -= 60.0;
        d += 1.0;
    }
    return d + m / 100.0 + s / 10000.0;
}

namespace {

// The value with four decimals as "%.4f" writes it in the C locale, whatever the locale.
std::string FourDecimals(double value) {
    // Room for the largest double, which has 309 digits before the point; to_chars writes no
    // terminator, hence the end pointer.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

}  // namespace

double RoundTo4Decimals(double value) {
    if (!std::isfinite(value))
        return value;
    const std::string text = FourDecimals(value);
    // Stays the result if the text cannot be parsed.
    double out = value;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

double PackedDMSToDeg(double packed, int fold) {
    if (fold == 1)
        NormalizeAngle360(packed);
    if (!std::isfinite(packed))
        return packed;
    // The fields are read from the text so that 45.3015 gives 30' 15" exactly, as the
    // instrument's own text does; the binary value lies a hair below or above it.
    std::string text = FourDecimals(std::fabs(packed));
    const std::size_t point = text.find('.');
    if (point == std::string::npos || text.size() != point + 5)
        return 0.0;
    double degrees = 0.0;
    // Summed as a double so that long degree fields cannot overflow an integer.
    for (std::size_t i = 0; i < point; ++i)
        degrees = degrees * 10.0 + (text[i] - '0');
    const int minutes = (text[point + 1] - '0') * 10 + (text[point + 2] - '0');
    const int seconds = (text[point + 3] - '0') * 10 + (text[point + 4] - '0');
    const double value = degrees + (minutes * 60.0 + seconds) / 3600.0;
    // The zero test avoids returning -0.0 for an input such as -0.00001, whose text is 0.0000.
    return packed < 0.0 && value != 0.0 ? -value : value;
}

std::string FormatSecondsHMS(int seconds) {
    // 3725 splits into 1 hour and a rest of 125, giving 01:02:05.
    const int hours = seconds >= 3600 ? seconds / 3600 : 0;
    const int rest = seconds >= 3600 ? seconds % 3600 : seconds;
    const int minutes = rest >= 60 ? rest / 60 : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, rest % 60);
    return text;
}

int SwapXYByMode(int mode, CXYZ& point) {
    if (mode == 1)
        point.SwapXY();
    return mode;
}
