/*
 * Registers the two point classes for serialisation and implements their distance and archive
 * code.
 */
#include "calib/core/serial_points.h"

#include <cmath>
#include <cstdint>

namespace lensfit {

SW_IMPLEMENT_SERIAL(CPoint2D, platform::Object, 0)
SW_IMPLEMENT_SERIAL(CPoint3D, platform::Object, 0)

double CPoint2D::Distance(double px, double py) const {
    return std::hypot(x - px, y - py);
}

void CPoint3D::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(number) << x << y << z;
    } else {
        // Reading through int32_t keeps the stored width independent of int.
        int32_t n = 0;
        ar >> n >> x >> y >> z;
        number = n;
    }
}

}  // namespace lensfit
