// The independent reference of the undistortion tests: OpenCV's camera fitted to our correction,
// and the correction maps that cv::remap and cv::undistort take.
#include "calib/measure/tests/opencv_undistort.h"

#include <cmath>
#include <vector>

#include "calib/core/distortion.h"

namespace lensfit::testing {

namespace {

// Expresses our camera's correction in forms OpenCV can use. Source finds the photograph position
// of a single new pixel through CDistortion, and FitOpenCvCamera samples it over a grid and solves
// by least squares for the five coefficients that best reproduce those displacements.
// CorrectionMaps goes another way: it has CalibratedSourceRow fill one row at a time and stores
// the positions as float maps.
CDistortion Distortion(const CalibrationCamera& camera) {
    CDistortion d;
    d.SetModel(camera.model);
    for (int k = 0; k < 4; ++k)
        d.k[size_t(k)] = camera.c[k];
    return d;
}

// The photograph position (pixels) of new pixel (j, i), as the correction finds it.
bool Source(const CalibrationCamera& camera, const CDistortion& d, int j, int i, double& sx,
            double& sy) {
    // Rows count downwards while y points up, so the row term is subtracted from y0; the way back
    // to pixels below flips it again.
    const double x = j * camera.px - camera.x0, y = camera.y0 - i * camera.py;
    double dx = 0.0, dy = 0.0;
    // The tolerance is a tenth of the mean pixel side: with px = py = 0.0625 it is 0.00625.
    if (!d.Undistort(x, y, (camera.px + camera.py) / 20.0, dx, dy))
        return false;
    sx = (x + dx + camera.x0) / camera.px;
    sy = (camera.y0 - y - dy) / camera.py;
    return true;
}

}  // namespace

OpenCvCamera FitOpenCvCamera(const CalibrationCamera& camera, int width, int height, double focal) {
    const CDistortion d = Distortion(camera);
    const double fx = focal / camera.px, fy = focal / camera.py;
    const double cx = camera.x0 / camera.px, cy = camera.y0 / camera.py;
    // OpenCV: distorted = ideal + x (k1 r2 + k2 r4 + k3 r6) + decentring, in coordinates
    // normalised by the focal length; linear in the five coefficients.
    std::vector<double> rows, rhs;
    const int step = 8;
    for (int i = 0; i < height; i += step)
        for (int j = 0; j < width; j += step) {
            double sx = 0.0, sy = 0.0;
            if (!Source(camera, d, j, i, sx, sy))
                continue;
            const double x = (j - cx) / fx, y = (i - cy) / fy;
            const double r2 = x * x + y * y;
            const double ex = (sx - cx) / fx - x, ey = (sy - cy) / fy - y;
            // The columns follow OpenCV's coefficient order k1, k2, p1, p2, k3, so the solution
            // serves as its distortion vector without reordering.
            const double rx[5] = {x * r2, x * r2 * r2, 2 * x * y, r2 + 2 * x * x, x * r2 * r2 * r2};
            const double ry[5] = {y * r2, y * r2 * r2, r2 + 2 * y * y, 2 * x * y, y * r2 * r2 * r2};
            rows.insert(rows.end(), rx, rx + 5);
            rhs.push_back(ex);
            rows.insert(rows.end(), ry, ry + 5);
            rhs.push_back(ey);
        }
    const int n = int(rhs.size());
    // a and b only wrap the vectors' memory, so rows and rhs must not grow or go away while they
    // are in use.
    cv::Mat a(n, 5, CV_64F, rows.data()), b(n, 1, CV_64F, rhs.data()), k;
    cv::solve(a, b, k, cv::DECOMP_SVD);
    OpenCvCamera out;
    out.matrix = (cv::Mat_<double>(3, 3) << fx, 0, cx, 0, fy, cy, 0, 0, 1);
    out.distortion = k.reshape(1, 1).clone();
    const cv::Mat fitted = a * k - b;
    // Equations stand in pairs, x then y of one pixel; fx and fy turn the normalised residuals
    // back into pixels.
    for (int r = 0; r + 1 < n; r += 2)
        out.worst = std::max(out.worst,
                             std::hypot(fitted.at<double>(r) * fx, fitted.at<double>(r + 1) * fy));
    return out;
}

void CorrectionMaps(const CalibrationCamera& camera, int width, int height, cv::Mat& mapX,
                    cv::Mat& mapY) {
    mapX.create(height, width, CV_32F);
    mapY.create(height, width, CV_32F);
    std::vector<double> sx(static_cast<size_t>(width)), sy(static_cast<size_t>(width));
    for (int i = 0; i < height; ++i) {
        CalibratedSourceRow(camera, width, i, sx.data(), sy.data());
        float* mx = mapX.ptr<float>(i);
        float* my = mapY.ptr<float>(i);
        for (int j = 0; j < width; ++j) {
            // If either coordinate is not finite, both become -1, so no half-valid position gets
            // into the maps.
            const bool found = std::isfinite(sx[size_t(j)]) && std::isfinite(sy[size_t(j)]);
            mx[j] = found ? float(sx[size_t(j)]) : -1.0f;
            my[j] = found ? float(sy[size_t(j)]) : -1.0f;
        }
    }
}

}  // namespace lensfit::testing
