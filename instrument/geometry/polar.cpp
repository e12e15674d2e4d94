/*
 * Converts polar readings taken at a station to coordinates and back, and instrument angles to a
 * camera pose and back. Horizontal angles here run from +x towards +y, so the cosine goes to x and
 * the sine to y. PolarHDToXYZ and PolarSDToXYZ first bring their input to a zenith angle and a
 * horizontal distance in radians and then share PolarFromHorizontal. Both direction functions take
 * their angles from InstrumentAngles and undo the π − h and 2π − v that
 * InstrumentAnglesToCameraPose applies.
 */
#include <cmath>

#include "core/geometry/angles.h"
#include "instrument/geometry/angles.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;

constexpr unsigned kIdsInvalidValue = 9006;
constexpr platform::StringEntry kPolarTexts[] = {{kIdsInvalidValue, "Invalid value is set up."}};

// x, y, z from the horizontal angle (radians), horizontal distance and zenith angle
// (radians); the z of a level sight is not written.
int PolarFromHorizontal(CXYZ& out, double h, double hd, double z, const CXYZ& station,
                        double height) {
    out.x = RoundTo4Decimals(std::cos(h) * hd + station.x);
    out.y = RoundTo4Decimals(std::sin(h) * hd + station.y);
    const double s = std::sin(z);
    // The sine is 0 at zenith angle 0, a vertical sight, where the division below has no result.
    // By then x and y are written, z keeps its old value, and the 0 tells the caller so.
    if (s == 0.0)
        return 0;
    // With zenith 45, distance 10, station z 100 and height 1.5 this gives 10 + 100 + 1.5 = 111.5.
    out.z = RoundTo4Decimals(std::cos(z) * hd / s + station.z + height);
    return 1;
}

// Kind 1 marks an elevation angle, so 30 becomes zenith 60; with another kind the value is taken
// as a zenith angle already.
double ZenithOf(double vertical, int kind) {
    return kind == 1 ? ComplementAngle90(vertical) : vertical;
}

}  // namespace

void PolarToXYZ(const CXYZ& station, double height, double zenith, double horizontal, double slope,
                CXYZ& out) {
    const double z = zenith * kDegToRad;
    const double h = horizontal * kDegToRad;
    const double hd = std::sin(z) * slope;
    out.x = RoundTo4Decimals(std::cos(h) * hd + station.x);
    out.y = RoundTo4Decimals(std::sin(h) * hd + station.y);
    // The sine in hd cancels, leaving cos(z) * slope, and z is not rounded as x and y are. At
    // zenith 0 it stays as the caller set it.
    if (std::sin(z) != 0.0)
        out.z = std::cos(z) * hd / std::sin(z) + station.z + height;
}

int PolarHDToXYZ(CXYZ& out, double horizontal, double horizontalDistance, double vertical,
                 const CXYZ& station, double height, double offset, int kind) {
    // The offset is added to the horizontal angle in degrees before the conversion; the sum needs
    // no folding because only its sine and cosine are used.
    const double v = ZenithOf(vertical, kind);
    return PolarFromHorizontal(out, (horizontal + offset) / kRadToDeg, horizontalDistance,
                               v / kRadToDeg, station, height);
}

int PolarSDToXYZ(CXYZ& out, double horizontal, double slope, double vertical, const CXYZ& station,
                 double height, double offset, int kind) {
    const double z = ZenithOf(vertical, kind) / kRadToDeg;
    return PolarFromHorizontal(out, (horizontal + offset) / kRadToDeg, std::sin(z) * slope, z,
                               station, height);
}

int CalcHVAnglesToTarget(const CXYZ& station, const CXYZ& target, double height, double* zenith,
                         double* horizontal) {
    // atan covers only -90 to 90 degrees, so the branches add 180 for a negative dx and 360 for
    // the fourth quadrant. For dx = -1 and dy = 1, atan gives -45 and the result is 135. A dx of 0
    // is handled first, as it would divide by zero.
    const double dx = target.x - station.x;
    const double dy = target.y - station.y;
    double h = 0.0;
    if (dx == 0.0 && dy == 0.0)
        h = 0.0;
    else if (dx == 0.0)
        h = dy >= 0.0 ? 90.0 : 270.0;
    else if (dy >= 0.0)
        h = std::atan(dy / dx) * kRadToDeg + (dx > 0.0 ? 0.0 : 180.0);
    else
        h = std::atan(dy / dx) * kRadToDeg + (dx > 0.0 ? 360.0 : 180.0);
    *horizontal = h;
    const double hd = std::sqrt(dx * dx + dy * dy);
    // With the target straight above or below, the horizontal angle has already been written as 0,
    // while the zenith angle is left untouched.
    if (hd == 0.0) {
        platform::ShowMessage(platform::LoadString(kIdsInvalidValue, kPolarTexts));
        return 0;
    }
    *zenith = 90.0 - std::atan((target.z - height - station.z) / hd) * kRadToDeg;
    return 1;
}

namespace {

// The order 3 angles of (image order 4)^T (direction order 3)^T, each of the outer two
// moved from [-pi, 0) into [pi, 2 pi).
CWPK InstrumentAngles(const CWPK& image, const CWPK& direction) {
    CRot a;
    a.FromAngles(kRotXYZ, image);
    a.Transpose();
    CWPK w = direction;
    w.NormalizeAngles();
    CRot b;
    b.FromAngles(kRotZYX, w);
    b.Transpose();
    CRot m;
    a.Multiply(b, m);
    CWPK out;
    m.ToAngles(kRotZYX, out);
    // Only negative angles move, by a full turn: -π/2 becomes 3π/2, while 0 and positive angles
    // stay. The middle angle phi is not folded.
    if (out.omega >= -kPi && out.omega < 0.0)
        out.omega += kTwoPi;
    if (out.kappa >= -kPi && out.kappa < 0.0)
        out.kappa += kTwoPi;
    return out;
}

}  // namespace

int DirectionToInstrumentAnglesRad(const CWPK& image, const CXYZ& /*point*/, const CWPK& direction,
                                   double* first, double* second) {
    const CWPK a = InstrumentAngles(image, direction);
    *first = kPi - a.omega;
    *second = kTwoPi - a.kappa;
    return 1;
}

void DirectionToInstrumentAnglesDeg(const CWPK& image, const CXYZ& /*point*/, const CWPK& direction,
                                    double* first, double* second) {
    const CWPK a = InstrumentAngles(image, direction);
    *first = 180.0 - a.omega * kRadToDeg;
    *second = 360.0 - a.kappa * kRadToDeg;
}

int InstrumentAnglesToCameraPose(double h, double v, const CXYZ& offset, const CWPK& camera,
                                 int face, CXYZ& position, CWPK& angles, CRot& rotation) {
    // At h = π and v = 2π all three angles are 0, so the instrument's rotation is the identity.
    CWPK w(kPi - h, 0.0, kTwoPi - v);
    w.NormalizeAngles();
    CRot r1;
    r1.FromAngles(kRotZYX, w);
    // The offset comes in millimetres and the position leaves in metres. It is the rotated offset
    // alone; no station coordinates are added.
    CXYZ metres = offset;
    metres.x /= 1000.0;
    metres.y /= 1000.0;
    metres.z /= 1000.0;
    r1.RotateVector(metres, position);
    CWPK c = camera;
    c.NormalizeAngles();
    CRot r2;
    r2.FromAngles(kRotZYX, c);
    CRot r;
    r1.Multiply(r2, r);
    // A nonzero face adds a half turn in kappa after the camera's own rotation.
    if (face != 0) {
        CRot turn;
        turn.FromAngles(kRotXYZ, CWPK(0.0, 0.0, kPi));
        r.Multiply(turn, r);
    }
    // The transpose comes before both outputs are filled, so the matrix and the angles describe
    // the same rotation.
    r.Transpose();
    rotation = r;
    CWPK out;
    r.ToAngles(kRotXYZ, out);
    angles = out;
    return 1;
}
