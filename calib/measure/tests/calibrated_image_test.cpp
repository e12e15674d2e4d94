// The distortion-free copy of a photograph: a camera without distortion gives the photograph
// back, and a photograph made through a known distortion comes back as the ideal image.
#include "calib/measure/calibrated_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "calib/core/distortion.h"

namespace lensfit {
namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr double kPixel = 0.0625;  // mm: a power of two, so that the arithmetic is exact

// A smooth test pattern, its value at a real pixel position.
double Pattern(double x, double y) {
    return 128.0 + 90.0 * std::sin(x / 9.0) * std::cos(y / 7.0);
}

CalibrationCamera Camera(double k1 = 0.0, double k2 = 0.0, double p1 = 0.0, double p2 = 0.0) {
    CalibrationCamera c;
    c.px = c.py = kPixel;
    c.x0 = kWidth / 2 * kPixel;
    c.y0 = kHeight / 2 * kPixel;
    c.c[0] = k1, c.c[1] = k2, c.c[2] = p1, c.c[3] = p2;
    c.model = 2;
    return c;
}

CDib Grey(const std::function<int(int x, int y)>& value) {
    CDib dib;
    EXPECT_TRUE(dib.CreateImage(kWidth, kHeight, 8, 256, true, 0));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t v = uint8_t(value(x, y));
            dib.SetPixel(&v, x, y, kModeGrey);
        }
    return dib;
}

int At(const CDib& dib, int x, int y) {
    uint8_t v = 0;
    EXPECT_TRUE(dib.GetPixel(&v, x, y, kModeGrey));
    return v;
}

TEST(CalibratedImage, WithoutDistortionThePhotographComesBackWhole) {
    const CDib photo = Grey([](int x, int y) { return int(Pattern(x, y)); });
    CDib out;
    ASSERT_EQ(MakeCalibratedImage(photo, Camera(), out), CalibratedImageStatus::Ok);
    // Every pixel, the last column and row included: the half-pixel shift that averaged
    // each pixel with its neighbours and left the far edges black is not taken over.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(At(out, x, y), At(photo, x, y)) << x << " " << y;
}

TEST(CalibratedImage, APhotographThroughAKnownDistortionBecomesTheIdealImage) {
    const CalibrationCamera camera = Camera(4e-3, -2e-5, 3e-4, -2e-4);
    CDistortion d;
    d.SetModel(2);
    for (int k = 0; k < 4; ++k)
        d.k[size_t(k)] = camera.c[k];
    // The photograph: pixel (j, i) is photo point u; its ideal point is u + correction(u),
    // and the photograph shows the pattern there.
    double largest = 0.0;
    const CDib photo = Grey([&](int j, int i) {
        const double x = j * kPixel - camera.x0, y = camera.y0 - i * kPixel;
        double cx, cy;
        d.Compute(x, y, cx, cy);
        largest = std::max(largest, std::hypot(cx, cy) / kPixel);
        return int(
            std::lround(Pattern((x + cx + camera.x0) / kPixel, (camera.y0 - y - cy) / kPixel)));
    });
    EXPECT_GT(largest, 3.0);  // pixels at the corners: a distortion worth removing
    int rows = 0;
    CDib out;
    ASSERT_EQ(MakeCalibratedImage(photo, camera, out, [&](int) { return ++rows > 0; }),
              CalibratedImageStatus::Ok);
    EXPECT_EQ(rows, kHeight);
    // Within interpolation (and the truncation of the result): inside a margin the
    // distortion moves no pixel out of.
    double sum = 0.0;
    int n = 0, worst = 0;
    for (int y = 8; y < kHeight - 8; ++y)
        for (int x = 8; x < kWidth - 8; ++x) {
            const int diff = std::abs(At(out, x, y) - int(std::lround(Pattern(x, y))));
            worst = std::max(worst, diff);
            sum += diff;
            ++n;
        }
    EXPECT_LT(sum / n, 1.5);
    EXPECT_LE(worst, 6);
    // Without the correction the photograph is much further from the ideal image.
    double before = 0.0;
    for (int y = 8; y < kHeight - 8; ++y)
        for (int x = 8; x < kWidth - 8; ++x)
            before += std::abs(At(photo, x, y) - int(std::lround(Pattern(x, y))));
    EXPECT_GT(before / n, 4 * (sum / n));
}

TEST(CalibratedImage, RefusesModelsItCannotUseAndStopsWhenCancelled) {
    const CDib photo = Grey([](int x, int) { return x; });
    CDib out;
    for (int model : {0, 3, 4}) {
        CalibrationCamera c = Camera();
        c.model = model;
        EXPECT_EQ(MakeCalibratedImage(photo, c, out), CalibratedImageStatus::BadModel) << model;
    }
    CalibrationCamera flat = Camera();
    flat.px = 0.0;
    EXPECT_EQ(MakeCalibratedImage(photo, flat, out), CalibratedImageStatus::BadPixelSize);
    EXPECT_EQ(MakeCalibratedImage(photo, Camera(), out, [](int) { return false; }),
              CalibratedImageStatus::Cancelled);
    CDib empty;
    EXPECT_EQ(MakeCalibratedImage(empty, Camera(), out), CalibratedImageStatus::UnsupportedImage);
}

}  // namespace
}  // namespace lensfit
