// OpenCV as the independent reference of the distortion-free copy (tests and benchmarks
// only): the same camera in OpenCV's terms, and the pixel maps of our correction.
#pragma once

#include <opencv2/core.hpp>

#include "calib/measure/calibrated_image.h"

namespace lensfit::testing {

// OpenCV's camera matrix and distortion (k1, k2, p1, p2, k3) that send an ideal pixel to
// where our camera's correction finds its photograph pixel, fitted over the whole image of
// `width` x `height` pixels with the focal length `focal` (mm). `worst` receives the
// largest distance (pixels) between the two over the fitting grid.
struct OpenCvCamera {
    cv::Mat matrix;
    cv::Mat distortion;
    double worst = 0.0;
};
OpenCvCamera FitOpenCvCamera(const CalibrationCamera& camera, int width, int height, double focal);

// For every pixel of the new image the photograph position our correction takes it from
// (column, row), as cv::remap takes its maps; -1 where the correction finds none.
void CorrectionMaps(const CalibrationCamera& camera, int width, int height, cv::Mat& mapX,
                    cv::Mat& mapY);

}  // namespace lensfit::testing
