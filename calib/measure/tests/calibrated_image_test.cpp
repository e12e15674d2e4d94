// The distortion-free copy of a photograph: a camera without distortion gives the photograph
// back, and a photograph made through a known distortion comes back as the ideal image.
#include "calib/measure/calibrated_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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
    // Sources are held in 1/1024 pixel in 32 bits: a side of two million pixels, which no
    // photograph has, is refused rather than wrapped.
    CDib line;
    ASSERT_TRUE(line.CreateImage(1 << 21, 1, 8, 256, true, 0));
    EXPECT_EQ(MakeCalibratedImage(line, Camera(), out), CalibratedImageStatus::UnsupportedImage);
}

// The sources are searched far inside the search's tolerance (a tenth of a pixel), so that
// neighbours' sources do not jump against each other; and the image takes them, between
// the searched nodes too, within a grey value of an image made from every pixel's own.
TEST(CalibratedImage, TheSourcesSettleFarInsideTheToleranceAndEveryPixelTakesItsOwn) {
    const CalibrationCamera camera = Camera(4e-3, -2e-5, 3e-4, -2e-4);
    CDistortion d;
    d.SetModel(2);
    for (int k = 0; k < 4; ++k)
        d.k[size_t(k)] = camera.c[k];
    std::vector<std::vector<double>> sx(kHeight, std::vector<double>(kWidth)), sy = sx;
    double worst = 0.0;
    for (int i = 0; i < kHeight; ++i) {
        CalibratedSourceRow(camera, kWidth, i, sx[size_t(i)].data(), sy[size_t(i)].data());
        for (int j = 0; j < kWidth; ++j) {
            // The photo point settled to the last bit by many plain steps.
            const double x = j * kPixel - camera.x0, y = camera.y0 - i * kPixel;
            double ux = x, uy = y;
            for (int round = 0; round < 200; ++round) {
                double cx, cy;
                d.Compute(ux, uy, cx, cy);
                ux = x - cx;
                uy = y - cy;
            }
            worst =
                std::max(worst, std::hypot(sx[size_t(i)][size_t(j)] - (ux + camera.x0) / kPixel,
                                           sy[size_t(i)][size_t(j)] - (camera.y0 - uy) / kPixel));
        }
    }
    EXPECT_LT(worst, 0.002);

    const CDib photo = Grey([](int x, int y) { return int(Pattern(3 * x, 3 * y)); });
    CDib out;
    ASSERT_EQ(MakeCalibratedImage(photo, camera, out), CalibratedImageStatus::Ok);
    int differ = 0, far = 0;
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j) {
            const double x = sx[size_t(i)][size_t(j)], y = sy[size_t(i)][size_t(j)];
            int own = 0;
            if (x >= 0 && y >= 0 && x <= kWidth - 1 && y <= kHeight - 1) {
                const int ix = int(x), iy = int(y);
                const int ix1 = std::min(ix + 1, kWidth - 1), iy1 = std::min(iy + 1, kHeight - 1);
                const double fx = x - ix, fy = y - iy;
                own = int((1 - fy) * ((1 - fx) * At(photo, ix, iy) + fx * At(photo, ix1, iy)) +
                          fy * ((1 - fx) * At(photo, ix, iy1) + fx * At(photo, ix1, iy1)) + 1e-7);
            }
            const int diff = std::abs(At(out, j, i) - own);
            differ += diff > 0;
            far += diff > 1;
        }
    EXPECT_EQ(far, 0);
    EXPECT_LT(differ, kWidth * kHeight / 20);  // a truncation a hair either side
}

// Grey and colour photographs, rows with padding among them, made over an image that held
// white before: every byte of the new rows is written, black pixels and padding included,
// and each pixel and channel takes its own source's value within a grey value.
TEST(CalibratedImage, EveryByteOfGreyAndColourRowsIsWrittenFromItsOwnSource) {
    // A barrel whose correction takes the corners' sources out of the photograph (sources
    // taken between the grid's nodes); one so strong that it folds, where the outer pixels
    // have no source at all and every pixel is searched on its own.
    constexpr double kBarrel = -1e-3, kFolding = -3e-2;
    struct Case {
        int bits, width, height;
        double k1;
    } cases[] = {
        {8, 160, 120, kBarrel},  {8, 157, 97, kBarrel},   {24, 157, 97, kBarrel},
        {24, 160, 120, kBarrel}, {8, 160, 120, kFolding}, {24, 157, 97, kFolding},
        {8, 1, 97, kBarrel},    // each pixel its own right neighbour
        {24, 157, 1, kBarrel},  // and its own lower one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.bits << " bits, " << c.width << " x " << c.height << ", K1 " << c.k1);
        const int channels = c.bits / 8;
        CalibrationCamera camera = Camera(c.k1, 2e-5, 3e-4, -2e-4);
        camera.x0 = c.width / 2 * kPixel;
        camera.y0 = c.height / 2 * kPixel;
        CDib photo;
        ASSERT_TRUE(photo.CreateImage(c.width, c.height, c.bits, 256, c.bits == 8, 0));
        auto value = [](int x, int y, int k) { return int(Pattern(3 * x + 5 * k, 3 * y - 7 * k)); };
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t v[3];
                for (int k = 0; k < channels; ++k)
                    v[k] = uint8_t(value(x, y, k));
                ASSERT_TRUE(photo.SetPixel(v, x, y, channels == 1 ? kModeGrey : kModeBgr));
            }
        CDib out;
        ASSERT_TRUE(out.CreateImage(c.width, c.height, c.bits, 256, c.bits == 8, 255));
        ASSERT_EQ(MakeCalibratedImage(photo, camera, out), CalibratedImageStatus::Ok);
        const int rowBytes = out.GetRowBytes();
        const int used = c.width * channels;
        std::vector<double> sx(size_t(c.width)), sy(size_t(c.width));
        int differ = 0, far = 0, black = 0, failed = 0;
        for (int i = 0; i < c.height; ++i) {
            const uint8_t* row = out.GetPixels() + int64_t{c.height - 1 - i} * rowBytes;
            for (int b = used; b < rowBytes; ++b)
                ASSERT_EQ(row[b], 0) << "padding of row " << i;
            CalibratedSourceRow(camera, c.width, i, sx.data(), sy.data());
            for (int j = 0; j < c.width; ++j) {
                double x = sx[size_t(j)], y = sy[size_t(j)];
                const bool inside = x >= 0 && y >= 0 && x <= c.width - 1 && y <= c.height - 1;
                failed += std::isnan(x);
                // A source less than a thousandth of a pixel past an edge may be on it.
                constexpr double kEdge = 1e-3;
                const bool near = !inside && x >= -kEdge && y >= -kEdge &&
                                  x <= c.width - 1 + kEdge && y <= c.height - 1 + kEdge;
                if (near)
                    continue;
                black += !inside;
                for (int k = 0; k < channels; ++k) {
                    int own = 0;
                    if (inside) {
                        const int ix = int(x), iy = int(y);
                        const int ix1 = std::min(ix + 1, c.width - 1);
                        const int iy1 = std::min(iy + 1, c.height - 1);
                        const double fx = x - ix, fy = y - iy;
                        // The photograph's own values, as it was made.
                        own = int(
                            (1 - fy) * ((1 - fx) * value(ix, iy, k) + fx * value(ix1, iy, k)) +
                            fy * ((1 - fx) * value(ix, iy1, k) + fx * value(ix1, iy1, k)) + 1e-7);
                    }
                    const int diff = std::abs(row[j * channels + k] - own);
                    differ += diff > 0;
                    far += diff > 1;
                }
            }
        }
        EXPECT_GT(black, 0);  // the corners' sources lie outside: they must be black
        EXPECT_EQ(failed > 0, c.k1 == kFolding) << failed;
        EXPECT_EQ(far, 0);
        EXPECT_LT(differ, c.width * c.height * channels / 20);
    }
}

}  // namespace
}  // namespace lensfit
