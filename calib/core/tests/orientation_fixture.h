// Generated cameras and target fields for the orientation tests: a camera of known pose
// projects named points by the collinearity equations, P' = R (P - P0), x = -c P'x / P'z.
#pragma once

#include <vector>

#include "calib/core/geometry.h"

namespace lensfit::testing {

struct Pose {
    CXYZ centre;
    CWPK angles;  // rotation type 4

    CRot Rotation() const;
};

// A 7 x 7 grid of points "T00" .. "T48" over +-600 mm around (0, 0) with relief up to
// `relief` mm (0 for a flat field at height `height`).
std::vector<CXYZ> TargetField(double relief, double height = 0.0);

// The photo points (mm) of a camera with principal distance c; points behind the camera are
// left out.
std::vector<CXYZ> Project(const Pose& pose, double c, const std::vector<CXYZ>& points);

}  // namespace lensfit::testing
