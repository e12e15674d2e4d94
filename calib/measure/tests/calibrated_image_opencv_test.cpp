// The distortion-free copy against OpenCV's undistort on the same camera: a photograph
// made through a known distortion, corrected by both, must give the same image within
// interpolation error, and the ideal image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calib/core/distortion.h"
#include "calib/measure/calibrated_image.h"
#include "calib/measure/tests/opencv_undistort.h"

namespace lensfit {
namespace {

constexpr int kWidth = 1200, kHeight = 800;
constexpr double kPixel = 0.012;  // mm: a 14.4 x 9.6 mm sensor
constexpr double kFocal = 16.0;   // mm

double Pattern(double x, double y) {
    return 128.0 + 90.0 * std::sin(x / 11.0) * std::cos(y / 8.0);
}

CalibrationCamera Camera(const double (&k)[4]) {
    CalibrationCamera c;
    c.px = c.py = kPixel;
    c.x0 = 7.25;  // the principal point off the centre
    c.y0 = 4.76;
    for (int i = 0; i < 4; ++i)
        c.c[i] = k[i];
    c.model = 2;
    return c;
}

// The photograph the camera takes of the pattern: photo point u shows the pattern at its
// ideal point u + correction(u).
cv::Mat Photograph(const CalibrationCamera& camera, double* largest) {
    CDistortion d;
    d.SetModel(2);
    for (int k = 0; k < 4; ++k)
        d.k[size_t(k)] = camera.c[k];
    cv::Mat photo(kHeight, kWidth, CV_8U);
    *largest = 0.0;
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j) {
            const double x = j * kPixel - camera.x0, y = camera.y0 - i * kPixel;
            double cx = 0.0, cy = 0.0;
            d.Compute(x, y, cx, cy);
            *largest = std::max(*largest, std::hypot(cx, cy) / kPixel);
            photo.at<uint8_t>(i, j) = uint8_t(
                std::lround(Pattern((x + cx + camera.x0) / kPixel, (camera.y0 - y - cy) / kPixel)));
        }
    return photo;
}

cv::Mat Ours(const cv::Mat& photo, const CalibrationCamera& camera) {
    CDib dib, out;
    EXPECT_TRUE(dib.CreateImage(kWidth, kHeight, 8, 256, true, 0));
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j)
            dib.SetPixel(photo.ptr<uint8_t>(i) + j, j, i, kModeGrey);
    EXPECT_EQ(MakeCalibratedImage(dib, camera, out), CalibratedImageStatus::Ok);
    cv::Mat result(kHeight, kWidth, CV_8U);
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j)
            out.GetPixel(result.ptr<uint8_t>(i) + j, j, i, kModeGrey);
    return result;
}

struct Difference {
    double mean = 0.0;
    int worst = 0;
};
// Over the pixels two or more away from any whose source left the photograph (black in
// either image: the pattern is never black), where OpenCV blends its border in.
Difference Compare(const cv::Mat& inside, const cv::Mat& a,
                   const std::function<double(int, int)>& b) {
    Difference d;
    long n = 0;
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j) {
            if (!inside.at<uint8_t>(i, j))
                continue;
            const int e = int(std::lround(std::abs(a.at<uint8_t>(i, j) - b(j, i))));
            d.worst = std::max(d.worst, e);
            d.mean += e;
            ++n;
        }
    d.mean /= double(std::max(n, 1L));
    return d;
}

TEST(CalibratedImageAgainstOpenCv, BothUndistortTheSamePhotographAlike) {
    struct Case {
        const char* what;
        double k[4];
        double atLeastPixels;  // the distortion in the corners
        double fitPixels;      // how closely OpenCV's model holds our camera
    } cases[] = {
        {"no distortion", {0, 0, 0, 0}, 0.0, 1e-9},
        {"the sample camera", {1e-4, -3e-7, 1.5e-5, -1e-5}, 4.0, 0.05},
        {"a stronger barrel", {-2e-4, 2e-7, -2e-5, 3e-5}, 8.0, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CalibrationCamera camera = Camera(c.k);
        double largest = 0.0;
        const cv::Mat photo = Photograph(camera, &largest);
        EXPECT_GE(largest, c.atLeastPixels);
        const testing::OpenCvCamera reference =
            testing::FitOpenCvCamera(camera, kWidth, kHeight, kFocal);
        EXPECT_LT(reference.worst, c.fitPixels);
        cv::Mat opencv;
        cv::undistort(photo, opencv, reference.matrix, reference.distortion);
        const cv::Mat ours = Ours(photo, camera);
        cv::Mat inside;
        cv::erode((ours > 0) & (opencv > 0), inside, cv::Mat::ones(5, 5, CV_8U));
        EXPECT_GT(cv::countNonZero(inside), kWidth * kHeight * 9 / 10);

        const Difference toOpenCv =
            Compare(inside, ours, [&](int j, int i) { return opencv.at<uint8_t>(i, j); });
        const Difference toIdeal =
            Compare(inside, ours, [](int j, int i) { return Pattern(j, i); });
        const Difference openCvToIdeal =
            Compare(inside, opencv, [](int j, int i) { return Pattern(j, i); });
        // Ours truncates where OpenCV rounds: half a grey value on average, one at most,
        // besides interpolation.
        EXPECT_LT(toOpenCv.mean, 1.0);
        EXPECT_LE(toOpenCv.worst, 3);
        std::printf(
            "%s: %.1f px in the corners, OpenCV's fit %.4f px; ours to OpenCV mean %.3f "
            "worst %d, ours to the ideal %.3f/%d, OpenCV to the ideal %.3f/%d\n",
            c.what, largest, reference.worst, toOpenCv.mean, toOpenCv.worst, toIdeal.mean,
            toIdeal.worst, openCvToIdeal.mean, openCvToIdeal.worst);
        EXPECT_LT(toIdeal.mean, openCvToIdeal.mean + 0.6);
        EXPECT_LE(toIdeal.worst, openCvToIdeal.worst + 1);
        if (c.atLeastPixels == 0.0) {
            // Without distortion both give the photograph back, edges included.
            EXPECT_EQ(cv::countNonZero(ours != photo), 0);
            EXPECT_EQ(cv::countNonZero(opencv != photo), 0);
        }
    }
}

}  // namespace
}  // namespace lensfit
