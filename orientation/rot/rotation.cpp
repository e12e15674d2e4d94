/*
 * Builds 3x3 rotations from angles or an axis, combines them, applies them to points and recovers
 * the angles. FromAngles and ToAngles share the same order codes, so a matrix must be taken apart
 * with the order it was built with. For the three-axis orders ToAngles computes two solutions with
 * Candidate, compares them through Score and AngleDifference, and normalizes the better one.
 * Angles are in radians except in the calls that take degrees, which convert first.
 */
#include "orientation/rot/rotation.h"
#include "core/geometry/angles.h"

#include <cmath>

namespace {

// |cos| of the middle angle at or below which the outer angles are no longer separable.
constexpr double kGimbalLimit = 1e-12;

// The values arrive as copies, so a caller may pass elements of r itself, as Transpose does.
void SetRows(CRot& r, double a11, double a12, double a13, double a21, double a22, double a23,
             double a31, double a32, double a33) {
    r.r11 = a11;
    r.r12 = a12;
    r.r13 = a13;
    r.r21 = a21;
    r.r22 = a22;
    r.r23 = a23;
    r.r31 = a31;
    r.r32 = a32;
    r.r33 = a33;
}

// One decomposition candidate for the middle angle m of orders 3-5.
CWPK Candidate(const CRot& r, int order, double m, const CWPK& ref) {
    CWPK a;
    const double c = std::cos(m);
    // When the cosine of the middle angle vanishes, the outer two turn about the same line and
    // only their sum or difference is fixed. The first is then taken from ref and kappa is solved
    // to match it.
    const bool locked = std::fabs(c) <= kGimbalLimit;
    switch (order) {
        case kRotZYX:
            a.phi = m;
            if (!locked) {
                // Dividing by c matters for its sign: the second candidate has a negative cosine,
                // and without the division atan2 would land in the opposite quadrant.
                a.omega = std::atan2(r.r32 / c, r.r33 / c);
                a.kappa = std::atan2(r.r21 / c, r.r11 / c);
            } else {
                a.omega = ref.omega;
                // At phi = +90 degrees r12 = sin(omega - kappa) and r13 = cos(omega - kappa), so
                // atan2 gives kappa - omega and adding omega leaves kappa. At -90 degrees atan2
                // gives the sum instead, hence the subtraction.
                a.kappa = m >= 0 ? std::atan2(-r.r12, r.r13) + ref.omega
                                 : std::atan2(-r.r12, -r.r13) - ref.omega;
            }
            break;
        case kRotXYZ:
            a.phi = m;
            if (!locked) {
                a.omega = std::atan2(-r.r23 / c, r.r33 / c);
                a.kappa = std::atan2(-r.r12 / c, r.r11 / c);
            } else {
                a.omega = ref.omega;
                // Here the upper case holds the sum omega + kappa in r21 and r22, and the lower
                // one holds kappa - omega, so the signs are the reverse of the ZYX order.
                a.kappa = m >= 0 ? std::atan2(r.r21, r.r22) - ref.omega
                                 : std::atan2(r.r21, r.r22) + ref.omega;
            }
            break;
        default:
            // kRotZXY
            a.omega = m;
            if (!locked) {
                a.phi = std::atan2(-r.r31 / c, r.r33 / c);
                a.kappa = std::atan2(-r.r12 / c, r.r22 / c);
            } else {
                a.phi = ref.phi;
                // The same as for XYZ, with phi in the place of omega and r11 in the place of r22.
                a.kappa = m >= 0 ? std::atan2(r.r21, r.r11) - ref.phi
                                 : std::atan2(r.r21, r.r11) + ref.phi;
            }
            break;
    }
    return a;
}

// Sums the absolute differences of the three angles, each taken the short way round, so 359 and -1
// degrees count as equal.
double Score(const CWPK& a, const CWPK& ref) {
    return std::fabs(AngleDifference(a.omega, ref.omega)) +
           std::fabs(AngleDifference(a.phi, ref.phi)) +
           std::fabs(AngleDifference(a.kappa, ref.kappa));
}

}  // namespace

void CWPK::NormalizeAngles() {
    NormalizeAngle(omega);
    NormalizeAngle(phi);
    NormalizeAngle(kappa);
}

void CRot::SetIdentity() {
    SetRows(*this, 1, 0, 0, 0, 1, 0, 0, 0, 1);
}

void CRot::SetRotX(double omega) {
    const double c = std::cos(omega), s = std::sin(omega);
    SetRows(*this, 1, 0, 0, 0, c, -s, 0, s, c);
}

void CRot::SetRotY(double phi) {
    const double c = std::cos(phi), s = std::sin(phi);
    SetRows(*this, c, 0, s, 0, 1, 0, -s, 0, c);
}

void CRot::SetRotZ(double kappa) {
    const double c = std::cos(kappa), s = std::sin(kappa);
    SetRows(*this, c, -s, 0, s, c, 0, 0, 0, 1);
}

int CRot::FromAngles(int order, const CWPK& angles) {
    // An unknown order returns 0 and leaves the matrix as it was.
    if (order < kRotX || order > kRotZXY) {
        return 0;
    }
    if (order == kRotX) {
        SetRotX(angles.omega);
        return 1;
    }
    if (order == kRotY) {
        SetRotY(angles.phi);
        return 1;
    }
    if (order == kRotZ) {
        SetRotZ(angles.kappa);
        return 1;
    }
    const double cO = std::cos(angles.omega), sO = std::sin(angles.omega);
    const double cP = std::cos(angles.phi), sP = std::sin(angles.phi);
    const double cK = std::cos(angles.kappa), sK = std::sin(angles.kappa);
    // The order's name reads as the matrix product from left to right: kRotXYZ is RotX * RotY *
    // RotZ. On a column vector the rightmost factor acts first, here kappa.
    switch (order) {
        case kRotZYX:
            SetRows(*this, cK * cP, cK * sP * sO - sK * cO, cK * sP * cO + sK * sO,  //
                    sK * cP, sK * sP * sO + cK * cO, sK * sP * cO - cK * sO,         //
                    -sP, cP * sO, cP * cO);
            break;
        case kRotXYZ:
            SetRows(*this, cP * cK, -cP * sK, sP,                              //
                    cO * sK + sO * sP * cK, cO * cK - sO * sP * sK, -sO * cP,  //
                    sO * sK - cO * sP * cK, sO * cK + cO * sP * sK, cO * cP);
            break;
        default:
            // kRotZXY
            SetRows(*this, cK * cP - sK * sO * sP, -sK * cO, cK * sP + sK * sO * cP,  //
                    sK * cP + cK * sO * sP, cK * cO, sK * sP - cK * sO * cP,          //
                    -cO * sP, sO, cO * cP);
            break;
    }
    return 1;
}

int CRot::FromAnglesDeg(const CWPK& degrees) {
    const CWPK radians(degrees.omega * kPi / 180, degrees.phi * kPi / 180,
                       degrees.kappa * kPi / 180);
    return FromAngles(kRotXYZ, radians);
}

int CRot::FromAnglesDegTransposed(const CWPK& degrees) {
    const int result = FromAnglesDeg(degrees);
    // For a rotation the transpose is the inverse, so this gives the opposite direction of
    // FromAnglesDeg.
    Transpose();
    return result;
}

int CRot::ToAngles(int order, CWPK& angles) const {
    if (order < kRotX || order > kRotZXY) {
        return 0;
    }
    if (order <= kRotZ) {
        // For the single-axis orders the incoming angles are ignored and the two unused ones come
        // back as zero.
        angles = CWPK();
        if (order == kRotX) {
            ExtractOmega(angles.omega);
        } else if (order == kRotY) {
            ExtractPhi(angles.phi);
        } else {
            ExtractKappa(angles.kappa);
        }
        return 1;
    }
    // For the three-axis orders angles is input as well as output: its values on entry are the
    // reference that decides between the solutions, so the caller must set them first.
    const CWPK ref = angles;
    // Each order has one element that is the plain sine of the middle angle, up to sign: -r31, r13
    // or r32. The clamp below keeps asin from returning NaN.
    double x = order == kRotZYX ? -r31 : order == kRotXYZ ? r13 : r32;
    // Rounding can push a sine a hair past 1.
    x = x > 1.0 ? 1.0 : x < -1.0 ? -1.0 : x;
    const double m0 = std::asin(x);
    // The other angle with the same sine: 30 degrees gives 150, and -30 gives -150.
    const double m1 = m0 >= 0 ? kPi - m0 : -kPi - m0;
    const CWPK a0 = Candidate(*this, order, m0, ref);
    const CWPK a1 = Candidate(*this, order, m1, ref);
    // Both candidates describe the same matrix. In XYZ order (0, 30, 0) and (180, 150, 180)
    // degrees are equal; against a zero reference they score 30 and 510, so the first is taken. A
    // tie keeps a0, whose middle angle lies within 90 degrees of zero.
    angles = Score(a1, ref) < Score(a0, ref) ? a1 : a0;
    angles.NormalizeAngles();
    return 1;
}

void CRot::ExtractOmega(double& omega) const {
    // This and the two methods below read the sine and cosine from where SetRotX, SetRotY and
    // SetRotZ put them, so they give the exact angle for a turn about that one axis.
    omega = std::atan2(r32, r22);
}
void CRot::ExtractPhi(double& phi) const {
    phi = std::atan2(r13, r11);
}
void CRot::ExtractKappa(double& kappa) const {
    kappa = std::atan2(r21, r11);
}

void CRot::Transpose() {
    SetRows(*this, r11, r21, r31, r12, r22, r32, r13, r23, r33);
}

CRot& CRot::Multiply(const CRot& o, CRot& result) const {
    // The product is collected in p, so result may be the same object as either factor.
    // PreMultiply depends on this.
    CRot p;
    SetRows(p,  //
            r11 * o.r11 + r12 * o.r21 + r13 * o.r31, r11 * o.r12 + r12 * o.r22 + r13 * o.r32,
            r11 * o.r13 + r12 * o.r23 + r13 * o.r33,  //
            r21 * o.r11 + r22 * o.r21 + r23 * o.r31, r21 * o.r12 + r22 * o.r22 + r23 * o.r32,
            r21 * o.r13 + r22 * o.r23 + r23 * o.r33,  //
            r31 * o.r11 + r32 * o.r21 + r33 * o.r31, r31 * o.r12 + r32 * o.r22 + r33 * o.r32,
            r31 * o.r13 + r32 * o.r23 + r33 * o.r33);
    result = p;
    return result;
}

void CRot::PreMultiply(const CRot& other) {
    // The new matrix is other * this, so other acts on a point after the rotation already held.
    other.Multiply(*this, *this);
}

int CRot::PreMultiplyByAngles(int order, const CWPK& angles) {
    CRot r;
    // The angles are checked through a temporary, so a bad order leaves this matrix untouched.
    if (!r.FromAngles(order, angles)) {
        return 0;
    }
    PreMultiply(r);
    return 1;
}

void CRot::Transform(double x, double y, double z, double& ox, double& oy, double& oz) const {
    const double tx = r11 * x + r12 * y + r13 * z;
    const double ty = r21 * x + r22 * y + r23 * z;
    const double tz = r31 * x + r32 * y + r33 * z;
    ox = tx;
    oy = ty;
    oz = tz;
}

void CRot::RotateVector(const CXYZ& in, CXYZ& out) const {
    const double x = in.x, y = in.y, z = in.z;
    // Copying the whole point first carries over what is not a coordinate, such as the name; the
    // coordinates are then replaced.
    out = in;
    Transform(x, y, z, out.x, out.y, out.z);
}

CXYZ CRot::MultiplyPoint(const CXYZ& p) const {
    CXYZ out;
    RotateVector(p, out);
    return out;
}

// Rodrigues' formula. (a, b, c) must have unit length, which is not checked here; otherwise the
// result is not a rotation. The axis (0, 0, 1) gives the same matrix as SetRotZ.
void CRot::AxisAngle(double a, double b, double c, double angle) {
    const double ct = std::cos(angle), st = std::sin(angle), vt = 1 - ct;
    SetRows(*this, ct + vt * a * a, vt * a * b - st * c, vt * a * c + st * b,  //
            vt * a * b + st * c, ct + vt * b * b, vt * b * c - st * a,         //
            vt * a * c - st * b, vt * b * c + st * a, ct + vt * c * c);
}

void CRot::SetAxisAngle(const CXYZ0& axis, double angle) {
    AxisAngle(axis.x, axis.y, axis.z, angle);
}

void NormalizeAngle(double& angle) {
    // Brings the angle into -pi..pi. fmod keeps the sign of its input, so r is within one turn of
    // zero, and the value one turn further may be closer: 270 degrees becomes -90. On a tie r
    // stays, so pi and -pi each keep their sign.
    double r, alternative;
    if (angle >= 0) {
        r = std::fmod(angle, kTwoPi);
        alternative = r - kTwoPi;
    } else {
        r = std::fmod(angle, -kTwoPi);
        alternative = r + kTwoPi;
    }
    if (std::fabs(alternative) < std::fabs(r)) {
        r = alternative;
    }
    angle = r;
}

double AngleDifference(double a, double b) {
    NormalizeAngle(a);
    NormalizeAngle(b);
    // Both angles are now within half a turn of zero, so their difference is at most one full turn
    // and a single correction is enough: 170 - (-170) = 340 becomes -20 degrees.
    const double d = a - b;
    if (d > kPi) {
        return d - kTwoPi;
    }
    if (d < -kPi) {
        return d + kTwoPi;
    }
    return d;
}

// Element-by-element derivatives of the kRotXYZ matrix from FromAngles; a change to that formula
// must be repeated here. The results are not rotations themselves. The first row of dOmega is zero
// because omega does not occur in the first row of the matrix, and the last column of dKappa is
// zero because kappa does not occur in the last column.
void RotationDerivatives(const CWPK& angles, CRot& dOmega, CRot& dPhi, CRot& dKappa) {
    const double cO = std::cos(angles.omega), sO = std::sin(angles.omega);
    const double cP = std::cos(angles.phi), sP = std::sin(angles.phi);
    const double cK = std::cos(angles.kappa), sK = std::sin(angles.kappa);
    SetRows(dOmega, 0, 0, 0,                                            //
            cK * sP * cO - sK * sO, -cK * sO - sK * sP * cO, -cO * cP,  //
            cK * sP * sO + sK * cO, cK * cO - sK * sP * sO, -sO * cP);
    SetRows(dPhi, -cK * sP, sK * sP, cP,           //
            cK * sO * cP, -sK * sO * cP, sO * sP,  //
            -cK * cO * cP, sK * cO * cP, -cO * sP);
    SetRows(dKappa, -sK * cP, -cK * cP, 0,                       //
            cK * cO - sK * sP * sO, -sK * cO - cK * sP * sO, 0,  //
            cK * sO + sK * sP * cO, cK * sP * cO - sK * sO, 0);
}
