// Rotations and attitude angles of every orientation in the program: image exterior
// orientation, relative and absolute orientation, resection, bundle adjustment, model spaces,
// instrument stations and the 3D views.
//
// Matrices act on column vectors (v' = R v). Angles are in radians unless a name says Deg.
// An image's rotation uses axis order 4 (omega-phi-kappa) and maps ground difference vectors
// into the camera frame.
#pragma once

#include "core/geometry/xyz.h"

// Axis orders in which a matrix is built from three angles.
enum RotationOrder : int {
    kRotX = 0,    // about X by omega alone
    kRotY = 1,    // about Y by phi alone
    kRotZ = 2,    // about Z by kappa alone
    kRotZYX = 3,  // Rz(kappa) Ry(phi) Rx(omega)
    kRotXYZ = 4,  // Rx(omega) Ry(phi) Rz(kappa): the photogrammetric omega-phi-kappa, r13 = sin phi
    kRotZXY = 5,  // Rz(kappa) Rx(omega) Ry(phi)
};

// The angle triple omega, phi, kappa (radians unless an operation says otherwise).
struct CWPK {
    double omega = 0.0;
    double phi = 0.0;
    double kappa = 0.0;

    constexpr CWPK() = default;
    constexpr CWPK(double o, double p, double k) : omega(o), phi(p), kappa(k) {}

    CWPK& CopyFrom(const CWPK& other) {
        *this = other;
        return *this;
    }
    void Set(double o, double p, double k) {
        omega = o;
        phi = p;
        kappa = k;
    }
    // Each angle into [-pi, pi] by NormalizeAngle, omega first.
    void NormalizeAngles();
};

// A 3x3 matrix stored row by row (first index = row); default-constructed as the identity.
class CRot {
public:
    double r11 = 1.0, r12 = 0.0, r13 = 0.0;
    double r21 = 0.0, r22 = 1.0, r23 = 0.0;
    double r31 = 0.0, r32 = 0.0, r33 = 1.0;

    CRot() = default;

    void SetIdentity();
    CRot& CopyFrom(const CRot& other) {
        *this = other;
        return *this;
    }

    // Elementary rotations: X (1, 0, 0; 0, c, -s; 0, s, c), Y (c, 0, s; 0, 1, 0; -s, 0, c),
    // Z (c, -s, 0; s, c, 0; 0, 0, 1).
    void SetRotX(double omega);
    void SetRotY(double phi);
    void SetRotZ(double kappa);

    // Builds the matrix of the given axis order from the angles (orders 0, 1 and 2 read only
    // omega, phi or kappa). Returns 1, or 0 with the matrix unchanged for an order outside 0-5.
    int FromAngles(int order, const CWPK& angles);
    // Order 4 from angles in degrees (each converted as angle * pi / 180).
    int FromAnglesDeg(const CWPK& degrees);
    // FromAnglesDeg followed by Transpose: the inverse rotation.
    int FromAnglesDegTransposed(const CWPK& degrees);

    // Decomposes the matrix into angles of the given order. For orders 3-5 the angles passed in
    // are the reference (the previous solution, or zeros): of the two solutions the one nearer
    // to it wins, the principal one on a tie, and in gimbal lock the first outer angle is taken
    // from it while kappa absorbs the rest. For orders 0-2 the other two angles become 0. The
    // result is normalised to [-pi, pi]. Returns 1, or 0 with the angles untouched for an order
    // outside 0-5.
    int ToAngles(int order, CWPK& angles) const;

    // atan2(r32, r22), atan2(r13, r11) and atan2(r21, r11).
    void ExtractOmega(double& omega) const;
    void ExtractPhi(double& phi) const;
    void ExtractKappa(double& kappa) const;

    void Transpose();
    // result = this * other, returned. result may be either operand.
    CRot& Multiply(const CRot& other, CRot& result) const;
    // this = other * this.
    void PreMultiply(const CRot& other);
    // this = R * this with R built from the angles; 0 (matrix unchanged) for an order outside
    // 0-5, else 1.
    int PreMultiplyByAngles(int order, const CWPK& angles);

    // (ox, oy, oz) = R (x, y, z).
    void Transform(double x, double y, double z, double& ox, double& oy, double& oz) const;
    // out becomes a copy of in (names, flags and all) with its coordinates rotated.
    void RotateVector(const CXYZ& in, CXYZ& out) const;
    CXYZ MultiplyPoint(const CXYZ& p) const;

    // Rotation by angle about the axis (a, b, c) in Rodrigues' form. The axis is not normalised:
    // a non-unit axis gives a matrix that is not orthonormal.
    void AxisAngle(double a, double b, double c, double angle);
    void SetAxisAngle(const CXYZ0& axis, double angle);
};

// Angle into [-pi, pi]; an exact half turn keeps its sign.
void NormalizeAngle(double& angle);
// a - b, both normalised first, brought into [-pi, pi].
double AngleDifference(double a, double b);
// Partial derivatives of the order-4 matrix by omega, phi and kappa at the given angles.
void RotationDerivatives(const CWPK& angles, CRot& dOmega, CRot& dPhi, CRot& dKappa);
