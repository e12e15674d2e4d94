// OpenCV's calibrateCamera on a generated sheet project: the independent reference of the
// calibration's tests and benchmark (never linked by a program).
#pragma once

#include <opencv2/core.hpp>

#include "calib/core/tests/calib_project.h"

namespace lensfit::testing {

struct ReferenceCamera {
    cv::Mat matrix;      // fx, fy, cx, cy in pixels
    cv::Mat distortion;  // k1, k2, p1, p2, k3
    double rms = 0.0;    // pixels
};

// The project's pixel points and targets, one view per image; fx = fy, no skew.
ReferenceCamera CalibrateWithOpenCv(const SheetProject& project);

}  // namespace lensfit::testing
