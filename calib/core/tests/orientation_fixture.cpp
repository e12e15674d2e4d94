// Synthetic target fields and camera poses for the orientation tests.
#include "calib/core/tests/orientation_fixture.h"

#include <cmath>
#include <cstdio>

namespace lensfit::testing {

// Builds repeatable target fields and projects them through a pose to give error-free photo
// points. The rotation is derived from the angles on each call, so it cannot drift from them, and
// point names carry through the projection to link images.
CRot Pose::Rotation() const {
    CRot r;
    r.FromAngles(4, angles);
    return r;
}

std::vector<CXYZ> TargetField(double relief, double height) {
    std::vector<CXYZ> points;
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j) {
            char name[8];
            std::snprintf(name, sizeof name, "T%02d", i * 7 + j);
            const double x = -600.0 + 200.0 * i + 13.0 * j;
            const double y = -600.0 + 200.0 * j - 7.0 * i;
            const double z = height + relief * std::sin(0.9 * i + 0.3) * std::cos(1.3 * j - 0.2);
            points.emplace_back(name, x, y, z);
        }
    }
    return points;
}

std::vector<CXYZ> Project(const Pose& pose, double c, const std::vector<CXYZ>& points) {
    const CRot r = pose.Rotation();
    std::vector<CXYZ> photo;
    for (const CXYZ& p : points) {
        const CXYZ q = r.MultiplyPoint(p - pose.centre);
        // The camera looks along negative z, and z = 0 would divide by zero. With c = 24, q =
        // (100, 0, -2000) gives x = 1.2.
        if (q.z >= 0.0)
            continue;
        photo.emplace_back(p.name, -c * q.x / q.z, -c * q.y / q.z, 0.0);
    }
    return photo;
}

}  // namespace lensfit::testing
