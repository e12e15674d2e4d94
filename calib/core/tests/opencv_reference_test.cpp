// Calibration accuracy against an independent implementation: the same generated, noisy
// target-sheet observations are calibrated by the bundle adjustment and by OpenCV's
// calibrateCamera, and both cameras must agree with the truth and with each other within the
// noise. OpenCV is a reference of the tests only.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "calib/core/orientation.h"
#include "calib/core/tests/calib_project.h"
#include "calib/core/tests/opencv_calibration.h"

namespace lensfit {
namespace {

constexpr double kNoisePixels = 0.3;

// The ideal ray of a pixel as normalised image coordinates (x right, y down, per unit
// distance) through an adjusted camera of the data set.
cv::Point2d RayOf(const CImage& image, const CCamera& camera, double u, double v) {
    CImage im = image;
    im.camera = camera;
    CXYZ photo;
    im.PixelToPhoto(CXYZ(u, v, 0.0), photo, true);
    return {photo.x / camera.focalLength, -photo.y / camera.focalLength};
}

cv::Point2d RayOf(const testing::ReferenceCamera& r, double u, double v) {
    std::vector<cv::Point2d> in = {{u, v}}, out;
    cv::undistortPoints(
        in, out, r.matrix, r.distortion, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-14));
    return out[0];
}

TEST(OpenCvReferenceTest, SameObservationsGiveTheSameCameraWithinTheNoise) {
    const testing::SheetProject project =
        testing::MakeProject(kDistRadial2Decentring, 7, kNoisePixels);
    const CImage& first = project.images[0];
    const double px = project.truth.resolution.x;

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    COrientation o;
    testing::LoadProject(project, testing::StartCamera(kDistRadial2Decentring), o);
    ASSERT_TRUE(o.InitSingleOrientations());
    ASSERT_TRUE(o.AllImagesOriented());
    CPointAccuracy accuracy;
    ASSERT_TRUE(o.RunBundle(2, &accuracy));
    const auto t1 = Clock::now();
    const testing::ReferenceCamera ref = testing::CalibrateWithOpenCv(project);
    const auto t2 = Clock::now();

    const CCamera& ours = o.images[0].camera;
    const double fRef = ref.matrix.at<double>(0, 0) * px;
    const double cxRef = ref.matrix.at<double>(0, 2) * px;
    const double cyRef = ref.matrix.at<double>(1, 2) * px;

    // Ray differences over the inner 80 % of the sensor, in pixels at the true focal length.
    double oursErr = 0.0, refErr = 0.0, between = 0.0;
    const double toPixels = project.truth.focalLength / px;
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j) {
            const double u = first.width * (0.1 + 0.8 * (i - 1) / 8.0);
            const double v = first.height * (0.1 + 0.8 * (j - 1) / 8.0);
            const cv::Point2d truth = RayOf(first, project.truth, u, v);
            const cv::Point2d a = RayOf(first, ours, u, v);
            const cv::Point2d b = RayOf(ref, u, v);
            oursErr = std::max(oursErr, cv::norm(a - truth) * toPixels);
            refErr = std::max(refErr, cv::norm(b - truth) * toPixels);
            between = std::max(between, cv::norm(a - b) * toPixels);
        }

    const double msOurs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double msRef = std::chrono::duration<double, std::milli>(t2 - t1).count();
    std::printf("truth:   f %.5f  x0 %.5f  y0 %.5f mm\n", project.truth.focalLength,
                project.truth.principalPoint.x, project.truth.principalPoint.y);
    std::printf("lensfit: f %.5f  x0 %.5f  y0 %.5f mm  ray error %.3f px  %.1f ms\n",
                ours.focalLength, ours.principalPoint.x, ours.principalPoint.y, oursErr, msOurs);
    std::printf("opencv:  f %.5f  x0 %.5f  y0 %.5f mm  ray error %.3f px  %.1f ms (rms %.3f px)\n",
                fRef, cxRef, cyRef, refErr, msRef, ref.rms);
    std::printf("between: %.3f px\n", between);
    RecordProperty("lensfit_ms", std::to_string(msOurs));
    RecordProperty("opencv_ms", std::to_string(msRef));

    // Both near the truth and near each other: the noise is 0.3 px a coordinate.
    const double tol = 0.01;  // mm, 1.7 pixels of principal distance or point
    EXPECT_NEAR(ours.focalLength, project.truth.focalLength, tol);
    EXPECT_NEAR(fRef, project.truth.focalLength, tol);
    EXPECT_NEAR(ours.focalLength, fRef, tol);
    EXPECT_NEAR(ours.principalPoint.x, cxRef, tol);
    EXPECT_NEAR(ours.principalPoint.y, cyRef, tol);
    // Against the truth a ray may be off by a few noise levels at the edge (the camera's
    // errors trade against the poses); the two calibrations must agree far more closely, as
    // they saw the same noise.
    EXPECT_LT(oursErr, 4 * kNoisePixels);
    EXPECT_LT(refErr, 4 * kNoisePixels);
    EXPECT_LT(between, 0.5 * kNoisePixels);
}

}  // namespace
}  // namespace lensfit
