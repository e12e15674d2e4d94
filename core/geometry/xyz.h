// Point and vector types passed around the whole program: the bare double point,
// the full point record of the model, the float vector of TIN normals and the
// compact TIN vertex. All are plain values; units are the caller's (model metres,
// photo millimetres, pixels).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

// Three doubles; the common part of CXYZ, CXYZTin and CVertex.
struct CXYZ0 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr CXYZ0() = default;
    constexpr CXYZ0(double px, double py, double pz) : x(px), y(py), z(pz) {}

    // Back to the zero point.
    constexpr void Construct() { x = y = z = 0.0; }
    constexpr void Set(double px, double py, double pz) {
        x = px;
        y = py;
        z = pz;
    }

    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    double Distance(const CXYZ0& p) const {
        const double dx = x - p.x, dy = y - p.y, dz = z - p.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    bool IsWithin(const CXYZ0& p, double tol) const { return Distance(p) <= tol; }
    constexpr double Dot(const CXYZ0& p) const { return x * p.x + y * p.y + z * p.z; }

    constexpr CXYZ0 operator-(const CXYZ0& p) const { return {x - p.x, y - p.y, z - p.z}; }
    constexpr CXYZ0& operator+=(const CXYZ0& p) {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    constexpr CXYZ0& operator-=(const CXYZ0& p) {
        x -= p.x;
        y -= p.y;
        z -= p.z;
        return *this;
    }
    constexpr CXYZ0& operator*=(double k) {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }
    // Division by 0 leaves the point as it is.
    constexpr CXYZ0& operator/=(double k) {
        if (k != 0.0) {
            x /= k;
            y /= k;
            z /= k;
        }
        return *this;
    }
    // Divides each coordinate by the matching one of p; a zero divisor keeps the coordinate.
    constexpr void DivideComponentsInPlace(const CXYZ0& p) {
        if (p.x != 0.0)
            x /= p.x;
        if (p.y != 0.0)
            y /= p.y;
        if (p.z != 0.0)
            z /= p.z;
    }
    // False only when all three coordinates lie strictly inside (-DBL_EPSILON, DBL_EPSILON).
    constexpr bool IsNonZero() const {
        return x >= DBL_EPSILON || x <= -DBL_EPSILON || y >= DBL_EPSILON || y <= -DBL_EPSILON ||
               z >= DBL_EPSILON || z <= -DBL_EPSILON;
    }
    constexpr void SwapXY() {
        const double t = x;
        x = y;
        y = t;
    }
};

// The point record of a model: coordinates plus the attributes views, lists and
// exchange formats carry along.
struct CXYZ : CXYZ0 {
    std::string layer;  // layer name; polyline vertices use "0"
    std::string name;   // key that matches points between images, models and control lists
    float u = 0.0f;     // texture coordinates
    float v = 0.0f;
    int off = 0;       // 1: switched off
    int mark = 0;      // general-purpose mark; first flag byte of a CXYZTin
    int selected = 0;  // 1 while selected in the views
    int shown = 1;     // 0: skipped by views that filter on it
    int station = 0;   // index of the instrument station
    std::string note;

    CXYZ() = default;
    CXYZ(double px, double py, double pz) : CXYZ0(px, py, pz) {}
    CXYZ(std::string pointName, double px, double py, double pz)
        : CXYZ0(px, py, pz), name(std::move(pointName)) {}

    // Copies every field; assigning a point to itself does nothing.
    void Assign(const CXYZ& p) {
        if (this != &p)
            *this = p;
    }
    // All fields back to their defaults.
    void Clear() { *this = CXYZ(); }

    // Copies of the left operand, attributes included, with the new coordinates.
    CXYZ operator+(const CXYZ0& p) const {
        CXYZ r(*this);
        r += p;
        return r;
    }
    CXYZ operator-(const CXYZ0& p) const {
        CXYZ r(*this);
        r -= p;
        return r;
    }
    CXYZ operator*(double k) const {
        CXYZ r(*this);
        r *= k;
        return r;
    }
    CXYZ Negated() const {
        CXYZ r(*this);
        r.Set(-x, -y, -z);
        return r;
    }

    // These three give points with default attributes: no name, layer or flags.
    CXYZ Cross(const CXYZ0& p) const {
        return {y * p.z - z * p.y, z * p.x - x * p.z, x * p.y - y * p.x};
    }
    // The zero point when k is 0.
    CXYZ operator/(double k) const {
        if (k == 0.0)
            return {};
        return {x / k, y / k, z / k};
    }
    // Each coordinate divided by the matching one of p; 0 where that divisor is 0.
    CXYZ DivideComponents(const CXYZ0& p) const {
        return {p.x != 0.0 ? x / p.x : 0.0, p.y != 0.0 ? y / p.y : 0.0, p.z != 0.0 ? z / p.z : 0.0};
    }
};

// Single-precision vector: triangle and vertex normals of a TIN.
struct CXYZ0F {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr CXYZ0F() = default;
    constexpr CXYZ0F(float px, float py, float pz) : x(px), y(py), z(pz) {}

    constexpr void Set(float px, float py, float pz) {
        x = px;
        y = py;
        z = pz;
    }
    constexpr CXYZ0F& operator+=(const CXYZ0F& p) {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    // Division by 0 leaves the vector as it is.
    constexpr CXYZ0F& operator/=(float k) {
        if (k != 0.0f) {
            x /= k;
            y /= k;
            z /= k;
        }
        return *this;
    }
    // Products and sum in double.
    constexpr double Dot(const CXYZ0F& p) const {
        return double(x) * p.x + double(y) * p.y + double(z) * p.z;
    }
    // Sum of squares rounded to float, then its float square root.
    float Length() const {
        const float sq = static_cast<float>(double(x) * x + double(y) * y + double(z) * z);
        return std::sqrt(sq);
    }
};

// Compact TIN vertex: coordinates, texture coordinates and the three point flags
// narrowed to signed bytes.
struct CXYZTin : CXYZ0 {
    float u = 0.0f;
    float v = 0.0f;
    std::int8_t mark = 0;
    std::int8_t selected = 0;
    std::int8_t shown = 1;

    CXYZTin() = default;
    CXYZTin(double px, double py, double pz) : CXYZ0(px, py, pz) {}
    // Keeps the low byte of each flag (a mark of 200 is stored as -56).
    explicit CXYZTin(const CXYZ& p)
        : CXYZ0(p.x, p.y, p.z),
          u(p.u),
          v(p.v),
          mark(static_cast<std::int8_t>(p.mark)),
          selected(static_cast<std::int8_t>(p.selected)),
          shown(static_cast<std::int8_t>(p.shown)) {}

    void Clear() { *this = CXYZTin(); }

    // Writes coordinates, texture coordinates and the sign-extended flags into p;
    // p's layer, name, off, station and note stay.
    void ToCXYZ(CXYZ& p) const {
        p.Set(x, y, z);
        p.u = u;
        p.v = v;
        p.mark = mark;
        p.selected = selected;
        p.shown = shown;
    }

    // Copies of the left vertex (texture coordinates and flags kept).
    CXYZTin operator+(const CXYZ0& p) const {
        CXYZTin r(*this);
        r += p;
        return r;
    }
    CXYZTin operator-(const CXYZ0& p) const {
        CXYZTin r(*this);
        r -= p;
        return r;
    }
    // Default vertices with the computed coordinates.
    CXYZTin Cross(const CXYZ0& p) const {
        return {y * p.z - z * p.y, z * p.x - x * p.z, x * p.y - y * p.x};
    }
    // The zero vertex when k is 0.
    CXYZTin operator/(double k) const {
        if (k == 0.0)
            return {};
        return {x / k, y / k, z / k};
    }
};
