// The two small serialisable point classes of Lensfit: the measured image point of a
// measurement document and the target point of the calibration sheet.
#pragma once

#include "platform/base/archive.h"

namespace lensfit {

// A numbered image point with a flag and a value. Declared serialisable (schema 0) but it
// stores nothing of its own in an archive.
class CPoint2D : public platform::Object {
    SW_DECLARE_SERIAL(CPoint2D)
public:
    CPoint2D() = default;
    CPoint2D(int number, double x, double y, int flag, double value)
        : number(number), x(x), y(y), flag(flag), value(value) {}
    CPoint2D(const CPoint2D&) = default;
    CPoint2D& operator=(const CPoint2D&) = default;

    // Planar distance from (this x, this y) to (px, py).
    double Distance(double px, double py) const;

    int number = 0;
    double x = 0.0;
    double y = 0.0;
    int flag = 0;
    double value = 0.0;
};

// A numbered 3D point, stored as int32 number and doubles x, y, z (28 bytes, schema 0).
class CPoint3D : public platform::Object {
    SW_DECLARE_SERIAL(CPoint3D)
public:
    CPoint3D() = default;
    CPoint3D(int number, double x, double y, double z) : number(number), x(x), y(y), z(z) {}
    CPoint3D(const CPoint3D&) = default;
    CPoint3D& operator=(const CPoint3D&) = default;

    void Serialize(platform::Archive& ar) override;

    int number = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

}  // namespace lensfit
