/*
 * Does the angle, point and rotation arithmetic in radians on plain value types. Angle triples
 * pass through NormalizeAngle after a sum or difference, and matrices are built from a triple by
 * type and split back into one. The two splits that recover three angles share Decompose, which
 * weighs two equivalent solutions against the triple the caller passes in, so that argument is
 * input as well as output. Matrix products and point rotations go through Multiply and Transform,
 * whose results are held apart from the operands, so in-place calls work.
 */
#include "calib/core/geometry.h"

#include <algorithm>
#include <cmath>

namespace lensfit {

void NormalizeAngle(double& angle) {
    double f;
    double alternative;
    if (angle >= 0.0) {
        // fmod keeps the sign of the dividend, so f lies in [0, 2*pi) here and in (-2*pi, 0] in
        // the other branch; the alternative is the same direction reached from the other side.
        f = std::fmod(angle, kTwoPi);
        alternative = f - kTwoPi;
    } else {
        f = std::fmod(angle, -kTwoPi);
        alternative = f + kTwoPi;
    }
    // The smaller magnitude wins and a tie keeps f. For 3.5*pi, f is 1.5*pi and the alternative
    // -0.5*pi, so the result is -0.5*pi.
    angle = std::fabs(alternative) < std::fabs(f) ? alternative : f;
}

double AngleDifference(double a, double b) {
    // Both parameters are copies, so the caller's angles keep their values.
    NormalizeAngle(a);
    NormalizeAngle(b);
    const double d = a - b;
    const double e = kTwoPi - d;
    // Squares compare magnitudes without regard to sign. For a = 3.0 and b = -3.0, d is 6.0 and e
    // about 0.283, so e is returned.
    return e * e < d * d ? e : d;
}

// ---- CWPK

void CWPK::NormalizeAngles() {
    NormalizeAngle(omega);
    NormalizeAngle(phi);
    NormalizeAngle(kappa);
}

CWPK CWPK::operator+(const CWPK& other) const {
    CWPK result(omega + other.omega, phi + other.phi, kappa + other.kappa);
    // Two normalised angles can add up to more than pi: 3.0 + 3.0 gives 6.0, which becomes about
    // -0.283.
    result.NormalizeAngles();
    return result;
}

CWPK CWPK::operator-(const CWPK& other) const {
    CWPK result(omega - other.omega, phi - other.phi, kappa - other.kappa);
    result.NormalizeAngles();
    return result;
}

CWPK& CWPK::operator+=(const CWPK& other) {
    *this = *this + other;
    return *this;
}

CWPK& CWPK::operator-=(const CWPK& other) {
    *this = *this - other;
    return *this;
}

void CWPK::Difference(const CWPK& other, CWPK& result) const {
    result.Set(AngleDifference(other.omega, omega), AngleDifference(other.phi, phi),
               AngleDifference(other.kappa, kappa));
}

// ---- CXYZ

void CXYZ::Clear() {
    layer.clear();
    name.clear();
    x = y = z = 0.0;
    attr.fill(0);
}

double CXYZ::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

double CXYZ::Distance(const CXYZ& other) const {
    const double dx = x - other.x;
    const double dy = y - other.y;
    const double dz = z - other.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

CXYZ& CXYZ::operator+=(const CXYZ& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
}

CXYZ& CXYZ::operator-=(const CXYZ& other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
}

CXYZ& CXYZ::operator*=(double factor) {
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
}

CXYZ& CXYZ::operator/=(double factor) {
    // The test covers the whole divisor, so the point is either scaled in full or left as it was;
    // operator/ instead returns a cleared point for zero.
    if (factor != 0.0) {
        x /= factor;
        y /= factor;
        z /= factor;
    }
    return *this;
}

CXYZ& CXYZ::MultiplyByPoint(const CXYZ& other) {
    x *= other.x;
    y *= other.y;
    z *= other.z;
    return *this;
}

CXYZ& CXYZ::DivideByPoint(const CXYZ& other) {
    // Each component is guarded by itself: (6, 6, 6) by (2, 0, 3) gives (3, 6, 2), where
    // DivideComponents would give (3, 0, 2).
    if (other.x != 0.0)
        x /= other.x;
    if (other.y != 0.0)
        y /= other.y;
    if (other.z != 0.0)
        z /= other.z;
    return *this;
}

CXYZ CXYZ::operator+(const CXYZ& other) const {
    // Starting from a copy of the left operand carries its name, layer and attributes into the
    // sum, so swapping the operands changes those but not the coordinates.
    CXYZ result(*this);
    return result += other;
}

CXYZ CXYZ::operator-(const CXYZ& other) const {
    CXYZ result(*this);
    return result -= other;
}

CXYZ CXYZ::MultiplyComponents(const CXYZ& other) const {
    CXYZ result(*this);
    return result.MultiplyByPoint(other);
}

CXYZ CXYZ::operator*(double factor) const {
    CXYZ result(*this);
    return result *= factor;
}

CXYZ CXYZ::operator-() const {
    CXYZ result(*this);
    result.x = -x;
    result.y = -y;
    result.z = -z;
    return result;
}

CXYZ CXYZ::Cross(const CXYZ& o) const {
    // Right-handed: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the
    // sign.
    return CXYZ(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}

CXYZ CXYZ::DivideComponents(const CXYZ& o) const {
    return CXYZ(o.x != 0.0 ? x / o.x : 0.0, o.y != 0.0 ? y / o.y : 0.0, o.z != 0.0 ? z / o.z : 0.0);
}

CXYZ CXYZ::operator/(double factor) const {
    if (factor == 0.0)
        return CXYZ();
    return CXYZ(x / factor, y / factor, z / factor);
}

// ---- CRot

void CRot::SetIdentity() {
    r = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
}

// A positive angle turns Y towards Z: omega = pi/2 takes (0, 1, 0) to (0, 0, 1). SetRotY likewise
// turns Z towards X, and SetRotZ X towards Y.
void CRot::SetRotX(double omega) {
    const double c = std::cos(omega);
    const double s = std::sin(omega);
    r = {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c};
}

void CRot::SetRotY(double phi) {
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    r = {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c};
}

void CRot::SetRotZ(double kappa) {
    const double c = std::cos(kappa);
    const double s = std::sin(kappa);
    r = {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
}

// The product is written out, with the X rotation acting on a point first. Element r31 is
// -sin(phi) alone, which is where ToAnglesZYX starts; changing a sign here means changing it
// there.
void CRot::SetRotZYX(const CWPK& a) {
    const double co = std::cos(a.omega), so = std::sin(a.omega);
    const double cp = std::cos(a.phi), sp = std::sin(a.phi);
    const double ck = std::cos(a.kappa), sk = std::sin(a.kappa);
    // clang-format off
    r = {ck * cp, ck * sp * so - sk * co, ck * sp * co + sk * so,
         sk * cp, sk * sp * so + ck * co, sk * sp * co - ck * so,
         -sp,     cp * so,                cp * co};
    // clang-format on
}

// The Z rotation acts on a point first. Here r13 is sin(phi) alone, and ToAnglesXYZ depends on
// that layout.
void CRot::SetRotXYZ(const CWPK& a) {
    const double co = std::cos(a.omega), so = std::sin(a.omega);
    const double cp = std::cos(a.phi), sp = std::sin(a.phi);
    const double ck = std::cos(a.kappa), sk = std::sin(a.kappa);
    // clang-format off
    r = {cp * ck,                -cp * sk,               sp,
         co * sk + so * sp * ck, co * ck - so * sp * sk, -so * cp,
         so * sk - co * sp * ck, so * ck + co * sp * sk, co * cp};
    // clang-format on
}

bool CRot::FromAngles(int type, const CWPK& angles) {
    switch (type) {
        case 0:
            SetRotX(angles.omega);
            return true;
        case 1:
            SetRotY(angles.phi);
            return true;
        case 2:
            SetRotZ(angles.kappa);
            return true;
        case 3:
            SetRotZYX(angles);
            return true;
        case 4:
            SetRotXYZ(angles);
            return true;
        default:
            return false;
    }
}

void CRot::FromAnglesDeg(const CWPK& degrees) {
    SetRotXYZ(CWPK(degrees.omega * kDegToRad, degrees.phi * kDegToRad, degrees.kappa * kDegToRad));
}

void CRot::FromAnglesDegTransposed(const CWPK& degrees) {
    FromAnglesDeg(degrees);
    // The transpose of a rotation is its inverse, so this matrix undoes the one FromAnglesDeg
    // builds.
    Transpose();
}

bool CRot::ToAngles(int type, CWPK& angles) const {
    switch (type) {
        case 0:
            // Single-axis types ignore the incoming triple and zero the two angles they don't
            // compute.
            angles = CWPK();
            angles.omega = AngleX();
            return true;
        case 1:
            angles = CWPK();
            angles.phi = AngleY();
            return true;
        case 2:
            angles = CWPK();
            angles.kappa = AngleZ();
            return true;
        case 3:
            ToAnglesZYX(angles);
            return true;
        case 4:
            ToAnglesXYZ(angles);
            return true;
        default:
            return false;
    }
}

namespace {

// Sums the three absolute differences, so a smaller score means closer to the reference overall.
double Score(const CWPK& a, const CWPK& ref) {
    return std::fabs(AngleDifference(a.omega, ref.omega)) +
           std::fabs(AngleDifference(a.phi, ref.phi)) +
           std::fabs(AngleDifference(a.kappa, ref.kappa));
}

// The two phi candidates of s = sin(phi); the caller fills omega and kappa for each and
// keeps the second only when it lies strictly closer to the reference.
template <typename Solve>
void Decompose(double s, CWPK& angles, Solve solve) {
    // Rounding can leave a matrix element slightly beyond 1, for which asin would return NaN.
    s = std::clamp(s, -1.0, 1.0);
    // Copied before angles is overwritten, since both candidates are scored against the caller's
    // values.
    const CWPK ref = angles;
    const double phi1 = std::asin(s);
    // Both candidates have the same sine but cosines of opposite sign: s = 0.5 gives pi/6 and
    // 5*pi/6.
    const double phi2 = phi1 >= 0.0 ? kPi - phi1 : -kPi - phi1;
    CWPK first = solve(phi1, ref);
    CWPK second = solve(phi2, ref);
    angles = Score(second, ref) < Score(first, ref) ? second : first;
    // At gimbal lock kappa is an atan2 result plus or minus omega, which can leave [-pi, pi].
    angles.NormalizeAngles();
}

}  // namespace

void CRot::ToAnglesZYX(CWPK& angles) const {
    const double r11 = r[0], r12 = r[1], r13 = r[2], r21 = r[3], r31 = r[6], r32 = r[7], r33 = r[8];
    Decompose(-r31, angles, [&](double phi, const CWPK& ref) {
        const double c = std::cos(phi);
        CWPK a;
        a.phi = phi;
        // The cosine of a rounded pi/2 is about 6e-17 rather than zero, hence a threshold instead
        // of a test for equality.
        if (std::fabs(c) > 1e-12) {
            // Dividing by c matters for its sign: the second candidate has a negative cosine, and
            // without the division atan2 would land in the opposite quadrant.
            a.omega = std::atan2(r32 / c, r33 / c);
            a.kappa = std::atan2(r21 / c, r11 / c);
        } else {
            // Gimbal lock: only omega - kappa (or their sum) is defined; keep omega.
            a.omega = ref.omega;
            // At phi = pi/2, r12 is -sin(kappa - omega) and r13 is cos(kappa - omega); at -pi/2
            // they are -sin(kappa + omega) and -cos(kappa + omega). Adding or subtracting the kept
            // omega leaves kappa.
            a.kappa =
                phi >= 0.0 ? std::atan2(-r12, r13) + ref.omega : std::atan2(-r12, -r13) - ref.omega;
        }
        return a;
    });
}

void CRot::ToAnglesXYZ(CWPK& angles) const {
    const double r11 = r[0], r12 = r[1], r13 = r[2], r21 = r[3], r22 = r[4], r23 = r[5], r33 = r[8];
    Decompose(r13, angles, [&](double phi, const CWPK& ref) {
        const double c = std::cos(phi);
        CWPK a;
        a.phi = phi;
        if (std::fabs(c) > 1e-12) {
            a.omega = std::atan2(-r23 / c, r33 / c);
            a.kappa = std::atan2(-r12 / c, r11 / c);
        } else {
            a.omega = ref.omega;
            // At phi = pi/2, r21 and r22 are the sine and cosine of omega + kappa, at -pi/2 those
            // of kappa - omega, so only the handling of omega differs.
            a.kappa =
                phi >= 0.0 ? std::atan2(r21, r22) - ref.omega : std::atan2(r21, r22) + ref.omega;
        }
        return a;
    });
}

double CRot::AngleX() const {
    // The elements are sin(omega) and cos(omega) only in a pure X rotation; AngleY and AngleZ rely
    // on their own axis in the same way.
    return std::atan2(r[7], r[4]);
}
double CRot::AngleY() const {
    return std::atan2(r[2], r[0]);
}
double CRot::AngleZ() const {
    return std::atan2(r[3], r[0]);
}

void CRot::Transform(double x, double y, double z, double& ox, double& oy, double& oz) const {
    ox = r[0] * x + r[1] * y + r[2] * z;
    oy = r[3] * x + r[4] * y + r[5] * z;
    oz = r[6] * x + r[7] * y + r[8] * z;
}

void CRot::RotatePoint(const CXYZ& in, CXYZ& out) const {
    double x, y, z;
    Transform(in.x, in.y, in.z, x, y, z);
    // Copies the strings and attributes, and must come before the new coordinates are stored. The
    // locals also let in and out be the same point.
    out = in;
    out.x = x;
    out.y = y;
    out.z = z;
}

CXYZ CRot::MultiplyPoint(const CXYZ& in) const {
    CXYZ out;
    RotatePoint(in, out);
    return out;
}

void CRot::Transpose() {
    std::swap(r[1], r[3]);
    std::swap(r[2], r[6]);
    std::swap(r[5], r[7]);
}

void CRot::Multiply(const CRot& other, CRot& result) const {
    // Collected in a temporary because result may be either operand, as in operator*= and
    // PreMultiply; writing directly would overwrite elements still to be read.
    std::array<double, 9> m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i * 3 + j] =
                at(i, 0) * other.at(0, j) + at(i, 1) * other.at(1, j) + at(i, 2) * other.at(2, j);
        }
    }
    result.r = m;
}

CRot& CRot::operator*=(const CRot& other) {
    Multiply(other, *this);
    return *this;
}

void CRot::PreMultiply(const CRot& other) {
    other.Multiply(*this, *this);
}

bool CRot::PreMultiplyByAngles(int type, const CWPK& angles) {
    CRot rot;
    if (!rot.FromAngles(type, angles))
        return false;
    PreMultiply(rot);
    return true;
}

}  // namespace lensfit
