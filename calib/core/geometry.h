// Value types of Lensfit's photogrammetry: angle arithmetic in radians, the angle triple,
// the rotation matrix with its five rotation types, the named point and the polyline vertex.
#pragma once

#include <array>
#include <string>

namespace lensfit {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kDegToRad = kPi / 180.0;

// Brings an angle (radians) into [-pi, pi]; +pi stays +pi for a non-negative input and
// -pi stays -pi for a negative one.
void NormalizeAngle(double& angle);

// a - b after normalising both, taken the short way round only when 2*pi - (a - b) is
// strictly shorter; callers compare magnitudes.
double AngleDifference(double a, double b);

// Rotation angles omega (about X), phi (about Y), kappa (about Z), radians.
class CWPK {
public:
    CWPK() = default;
    CWPK(double omega, double phi, double kappa) : omega(omega), phi(phi), kappa(kappa) {}

    void Set(double o, double p, double k) {
        omega = o;
        phi = p;
        kappa = k;
    }
    void NormalizeAngles();

    // Component-wise; the results are normalised.
    CWPK operator+(const CWPK& other) const;
    CWPK operator-(const CWPK& other) const;
    CWPK& operator+=(const CWPK& other);
    CWPK& operator-=(const CWPK& other);
    // Negated copy, not normalised.
    CWPK operator-() const { return CWPK(-omega, -phi, -kappa); }

    // result = AngleDifference(other's component, this component), per component.
    void Difference(const CWPK& other, CWPK& result) const;

    double omega = 0.0;
    double phi = 0.0;
    double kappa = 0.0;
};

// Lensfit's named point: layer, name, coordinates and five integer attributes. The
// orientation keeps a point's state in the fourth attribute (kStateAttr): below 1 no
// usable coordinates, 1 known, 2 adjusted by the bundle adjustment.
class CXYZ {
public:
    static constexpr int kStateAttr = 3;

    CXYZ() = default;
    CXYZ(double x, double y, double z) : x(x), y(y), z(z) {}
    CXYZ(const std::string& name, double x, double y, double z) : name(name), x(x), y(y), z(z) {}

    // Empty strings, zero coordinates, zero attributes.
    void Clear();

    double Dot(const CXYZ& other) const { return x * other.x + y * other.y + z * other.z; }
    double Length() const;
    double Distance(const CXYZ& other) const;
    bool IsNear(const CXYZ& other, double tolerance) const { return Distance(other) <= tolerance; }

    // In place on the coordinates; strings and attributes stay.
    CXYZ& operator+=(const CXYZ& other);
    CXYZ& operator-=(const CXYZ& other);
    CXYZ& operator*=(double factor);
    // A zero factor leaves the point unchanged.
    CXYZ& operator/=(double factor);
    CXYZ& MultiplyByPoint(const CXYZ& other);
    // A zero component of the divisor leaves that component unchanged.
    CXYZ& DivideByPoint(const CXYZ& other);

    // New points that keep this point's strings and attributes.
    CXYZ operator+(const CXYZ& other) const;
    CXYZ operator-(const CXYZ& other) const;
    CXYZ MultiplyComponents(const CXYZ& other) const;
    CXYZ operator*(double factor) const;
    CXYZ operator-() const;

    // New points with cleared strings and attributes.
    CXYZ Cross(const CXYZ& other) const;
    // A zero divisor component gives 0 in that component.
    CXYZ DivideComponents(const CXYZ& other) const;
    // A zero factor gives the cleared point.
    CXYZ operator/(double factor) const;

    int State() const { return attr[kStateAttr]; }
    void SetState(int state) { attr[kStateAttr] = state; }

    std::string layer;
    std::string name;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::array<int, 5> attr{};
};

// 3 x 3 rotation matrix, row-major r11 .. r33; the identity when constructed.
// Types: 0 Rx(omega), 1 Ry(phi), 2 Rz(kappa), 3 Rz*Ry*Rx, 4 Rx*Ry*Rz (every image's type).
class CRot {
public:
    CRot() { SetIdentity(); }

    void SetIdentity();
    void SetRotX(double omega);
    void SetRotY(double phi);
    void SetRotZ(double kappa);
    void SetRotZYX(const CWPK& angles);
    void SetRotXYZ(const CWPK& angles);

    // Builds the rotation of the type; false (matrix unchanged) for a type outside 0-4.
    bool FromAngles(int type, const CWPK& angles);
    // Angles in degrees, type 4; the second form transposes the result.
    void FromAnglesDeg(const CWPK& degrees);
    void FromAnglesDegTransposed(const CWPK& degrees);

    // Decomposes the matrix into the type's angles. For types 3 and 4 the incoming triple
    // is the reference that picks one of the two solutions (and omega at gimbal lock), so
    // pass the previous angles. False (triple unchanged) for a type outside 0-4.
    bool ToAngles(int type, CWPK& angles) const;
    void ToAnglesZYX(CWPK& angles) const;
    void ToAnglesXYZ(CWPK& angles) const;
    // The single angle of a type-0, type-1 and type-2 matrix.
    double AngleX() const;
    double AngleY() const;
    double AngleZ() const;

    // (ox, oy, oz) = R (x, y, z).
    void Transform(double x, double y, double z, double& ox, double& oy, double& oz) const;
    // out = in with R applied to its coordinates; strings and attributes copied.
    void RotatePoint(const CXYZ& in, CXYZ& out) const;
    CXYZ MultiplyPoint(const CXYZ& in) const;

    void Transpose();
    // result = this * other.
    void Multiply(const CRot& other, CRot& result) const;
    // this = this * other.
    CRot& operator*=(const CRot& other);
    // this = other * this.
    void PreMultiply(const CRot& other);
    // this = R(type, angles) * this; false (unchanged) for a type outside 0-4.
    bool PreMultiplyByAngles(int type, const CWPK& angles);

    double& at(int row, int col) { return r[row * 3 + col]; }
    double at(int row, int col) const { return r[row * 3 + col]; }

    std::array<double, 9> r{};
};

// A polyline vertex: a point on layer "0" with flag bits.
class CVertex : public CXYZ {
public:
    explicit CVertex(int flags = 0) : flags(flags) { layer = "0"; }
    CVertex(double x, double y, double z, int flags) : CXYZ(x, y, z), flags(flags) { layer = "0"; }
    ~CVertex() = default;

    // True when every bit of the mask is set (so a zero mask always holds).
    bool HasFlags(int mask) const { return (mask & flags) == mask; }

    int flags = 0;
};

}  // namespace lensfit
