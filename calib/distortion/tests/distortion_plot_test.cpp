// The distortion plot's arithmetic: the formula at a point, scale-free maxima, the grids'
// placement and faulty values.
#include "calib/distortion/distortion_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

// A 6.4 x 4.8 mm sensor of 3 µm pixels with only K1: the distortion grows with the radius,
// so the grid's corners, at r = 4 mm, hold the maximum: 4 · 1e-3 · 16 mm = 64 µm.
DistortionCamera RadialCamera() {
    DistortionCamera c;
    c.focalLength = 8.5;
    c.principalX = 3.2;
    c.principalY = 2.4;
    c.pixelSizeX = 3.0;
    c.pixelSizeY = 3.0;
    c.k1 = 1e-3;
    return c;
}

TEST(DistortionPlot, ComputesTheRadialTangentialFormulaAtAPoint) {
    DistortionCamera c = RadialCamera();
    c.k2 = -2e-5;
    c.p1 = 1e-4;
    c.p2 = -5e-5;
    // At the corner (6.4, 4.8): xr = 3.2, yr = 2.4, r² = 16, radial = 0.016 - 0.00512.
    // dx = 3.2 · 0.01088 + 1e-4 · (16 + 20.48) - 1e-4 · 7.68 = 0.037696
    // dy = 2.4 · 0.01088 - 5e-5 · (16 + 11.52) + 2e-4 · 7.68 = 0.026272
    PlotPoint corrected, displayed;
    DistortionMaxima maxima;
    DistortPoint(c, 4.0, 6.4, 4.8, corrected, displayed, maxima);
    EXPECT_NEAR(corrected.x, 6.4 - 0.037696, 1e-12);
    EXPECT_NEAR(corrected.y, 4.8 - 0.026272, 1e-12);
    EXPECT_NEAR(displayed.x, 6.4 - 4 * 0.037696, 1e-12);
    EXPECT_NEAR(displayed.y, 4.8 - 4 * 0.026272, 1e-12);
    EXPECT_NEAR(maxima.micrometres, 45.947866, 1e-6);
    EXPECT_NEAR(maxima.pixels, 45.947866 / std::sqrt(18.0), 1e-6);

    // A smaller distortion leaves the maximum; the principal point has none.
    DistortPoint(c, 4.0, 3.2, 2.4, corrected, displayed, maxima);
    EXPECT_EQ(corrected.x, 3.2);
    EXPECT_EQ(displayed.y, 2.4);
    EXPECT_NEAR(maxima.micrometres, 45.947866, 1e-6);
}

TEST(DistortionPlot, TheMaximaOfAKnownCameraDoNotDependOnTheScale) {
    const DistortionCamera c = RadialCamera();
    PlotSize size;
    ASSERT_TRUE(PlotSizeOf(c, 600, size));
    for (double scale : {4.0, 0.0, -4.0, 20.0}) {
        DistortionMaxima maxima;
        ASSERT_EQ(SampleDistortedGrid(c, scale, size, maxima), SampleStatus::Ok);
        EXPECT_NEAR(maxima.micrometres, 64.0, 1e-9) << scale;
        // Over the pixel diagonal sqrt(3² + 3²), not over one side.
        EXPECT_NEAR(maxima.pixels, 15.084945, 1e-6) << scale;
        // Of the half-diagonal of the image area, 4 mm.
        EXPECT_NEAR(maxima.percent, 1.6, 1e-9) << scale;
    }
}

TEST(DistortionPlot, WithoutDistortionOrScaleTheRedGridLiesOnTheWhiteOne) {
    DistortionCamera none = RadialCamera();
    none.k1 = 0.0;
    struct Case {
        DistortionCamera camera;
        double scale;
        double maximum;
    };
    for (const Case& k : {Case{none, 4.0, 0.0}, Case{RadialCamera(), 0.0, 64.0}}) {
        PlotSize size;
        ASSERT_TRUE(PlotSizeOf(k.camera, 600, size));
        DistortionMaxima maxima;
        std::vector<PlotPixel> pixels;
        ASSERT_EQ(SampleDistortedGrid(k.camera, k.scale, size, maxima, &pixels), SampleStatus::Ok);
        ASSERT_EQ(pixels.size(), size_t(9 * (size.w + 1) + 9 * (size.h + 1)));
        EXPECT_NEAR(maxima.micrometres, k.maximum, 1e-9);
        const std::array<int, 9> xs = GridLinePositions(size.w);
        const std::array<int, 9> ys = GridLinePositions(size.h);
        // A half-unit tie of the sample (3.6 mm is no binary fraction) may round one unit
        // off the line's own rounding: still inside the five-unit-wide white line.
        const size_t rows = size_t(9 * (size.w + 1));
        for (size_t n = 0; n < pixels.size(); ++n) {
            const PlotPixel p = pixels[n];
            if (n < rows) {
                EXPECT_LE(std::abs(p.y - ys[n / size_t(size.w + 1)]), 1) << n;
                EXPECT_EQ(p.x, int(n % size_t(size.w + 1))) << n;
            } else {
                const size_t m = n - rows;
                EXPECT_LE(std::abs(p.x - xs[m / size_t(size.h + 1)]), 1) << n;
                EXPECT_EQ(p.y, int(m % size_t(size.h + 1))) << n;
            }
        }
    }
}

TEST(DistortionPlot, ANegativeScaleMirrorsTheDisplayedDistortion) {
    const DistortionCamera c = RadialCamera();
    PlotPoint corrected, plus, minus;
    DistortionMaxima maxima;
    DistortPoint(c, 4.0, 6.4, 4.8, corrected, plus, maxima);
    DistortPoint(c, -4.0, 6.4, 4.8, corrected, minus, maxima);
    EXPECT_NEAR(plus.x - 6.4, 6.4 - minus.x, 1e-12);
    EXPECT_LT(plus.x, 6.4);  // barrel correction pulls the corner in
    EXPECT_GT(minus.x, 6.4);
}

TEST(DistortionPlot, TheLongerSideOfTheImageAreaGetsTheFullLength) {
    struct Case {
        double xp, yp;
        int w, h;
    } cases[] = {
        {3.2, 2.4, 600, 450},  // wider than high
        {2.4, 2.4, 600, 600},  // square
        {2.4, 3.2, 450, 600},  // higher than wide
        {3.2, 2.0, 600, 375},  // 375 exactly
        {3.0, 1.0, 601, 200},  // trunc(200.33 + 0.5)
    };
    for (const Case& k : cases) {
        DistortionCamera c;
        c.principalX = k.xp;
        c.principalY = k.yp;
        PlotSize size;
        ASSERT_TRUE(PlotSizeOf(c, k.w == 601 ? 601 : 600, size));
        EXPECT_EQ(size.w, k.w) << k.xp << " " << k.yp;
        EXPECT_EQ(size.h, k.h) << k.xp << " " << k.yp;
    }
    EXPECT_EQ(MarkerCentre(PlotSize{600, 450}), (PlotPixel{301, 225}));
    EXPECT_EQ(MarkerCentre(PlotSize{601, 375}), (PlotPixel{302, 188}));
    EXPECT_EQ(GridLinePositions(450),
              (std::array<int, 9>{0, 56, 113, 169, 225, 281, 338, 394, 450}));
}

TEST(DistortionPlot, FaultyValuesDrawNothingAndThinPlotsSkipADirection) {
    DistortionCamera c = RadialCamera();
    PlotSize size;
    DistortionMaxima maxima;
    c.principalY = 0.0;
    EXPECT_FALSE(PlotSizeOf(c, 600, size));
    EXPECT_EQ(size, (PlotSize{0, 0}));
    EXPECT_EQ(SampleDistortedGrid(c, 4.0, PlotSize{600, 450}, maxima),
              SampleStatus::BadPrincipalPoint);
    // A principal point below 0 has no image area either: the plot's other side would get
    // any length.
    for (double xp : {-3.2, std::nan(""), HUGE_VAL}) {
        c = RadialCamera();
        c.principalX = xp;
        EXPECT_FALSE(PlotSizeOf(c, 600, size)) << xp;
        EXPECT_EQ(SampleDistortedGrid(c, 4.0, PlotSize{600, 450}, maxima),
                  SampleStatus::BadPrincipalPoint)
            << xp;
    }
    c = RadialCamera();
    c.pixelSizeX = c.pixelSizeY = 0.0;
    EXPECT_EQ(SampleDistortedGrid(c, 4.0, PlotSize{600, 450}, maxima), SampleStatus::BadPixelSize);
    EXPECT_EQ(maxima.micrometres, 0.0);

    // An image area 1e6 times wider than high: the columns have no height to sample.
    c = RadialCamera();
    c.principalX = 1000.0;
    c.principalY = 0.001;
    ASSERT_TRUE(PlotSizeOf(c, 600, size));
    EXPECT_EQ(size, (PlotSize{600, 0}));
    std::vector<PlotPixel> pixels;
    EXPECT_EQ(SampleDistortedGrid(c, 4.0, size, maxima, &pixels), SampleStatus::Ok);
    EXPECT_EQ(pixels.size(), 9u * 601u);

    // A distortion far beyond any window is counted but not plotted.
    c = RadialCamera();
    c.k1 = 1e300;
    pixels.clear();
    maxima = {};
    ASSERT_TRUE(PlotSizeOf(c, 600, size));
    EXPECT_EQ(SampleDistortedGrid(c, 4.0, size, maxima, &pixels), SampleStatus::Ok);
    EXPECT_LT(pixels.size(), 9u * (601u + 451u));
    EXPECT_GT(maxima.micrometres, 1e300);
}

class CameraFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = platform::MakeTempFolder("cmr"); }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder_ + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    std::string folder_;
};

// The twelve lines of a calibration's camera file, with the line ends given.
std::string CameraFile(int model, int count, const char* eol = "\r\n") {
    std::string t;
    auto line = [&](const std::string& s) { t += s + eol; };
    line("8.500000 // Focal Length");
    line("3.210000 // Xp");
    line("2.405000 // Yp");
    line(std::to_string(model) + " // Distortion Model");
    line(std::to_string(count) + " // Number of Distortion Parameters");
    line("1.234500e-03 // k1");
    line("-2.500000e-05 // k2");
    line(model == 1 ? "3.000000e-07 // k3" : "3.000000e-07 // p1");
    line(model == 1 ? "-4.000000e-07 // k4" : "-4.000000e-07 // p2");
    line("0.003450 // X Resolution");
    line("0.003460 // Y Resolution");
    line("0 // Number of Fiducial Marks");
    return t;
}

TEST_F(CameraFileTest, ReadsTheFourCoefficientsWhateverTheModelSays) {
    for (int model : {2, 1}) {
        for (const char* eol : {"\r\n", "\n"}) {
            DistortionCamera c;
            ASSERT_EQ(ReadDistortionCamera(Write("a.cmr", CameraFile(model, 4, eol)), c),
                      CameraFileStatus::Ok);
            EXPECT_EQ(c.focalLength, 8.5);
            EXPECT_EQ(c.principalX, 3.21);
            EXPECT_EQ(c.principalY, 2.405);
            EXPECT_EQ(c.k1, 1.2345e-3);
            EXPECT_EQ(c.k2, -2.5e-5);
            EXPECT_EQ(c.p1, 3e-7);
            EXPECT_EQ(c.p2, -4e-7);
            EXPECT_NEAR(c.pixelSizeX, 3.45, 1e-12);
            EXPECT_NEAR(c.pixelSizeY, 3.46, 1e-12);
            EXPECT_NEAR(c.PixelDiagonal(), std::hypot(3.45, 3.46), 1e-12);
        }
    }
}

TEST_F(CameraFileTest, RefusesMissingShortAndMiscountedFilesAndKeepsTheValues) {
    const std::string twelve = CameraFile(2, 4);
    std::string blank = twelve;
    blank.replace(blank.find("2.405000 // Yp"), 14, "   ");
    const std::string ten = twelve.substr(0, twelve.find("0.003460"));
    struct Case {
        std::string path;
        CameraFileStatus status;
    } cases[] = {
        {folder_ + "none.cmr", CameraFileStatus::CannotOpen},
        {"", CameraFileStatus::CannotOpen},
        {Write("three.cmr", CameraFile(2, 3)), CameraFileStatus::WrongCount},
        {Write("ten.cmr", ten), CameraFileStatus::ReadFailed},
        {Write("blank.cmr", blank), CameraFileStatus::ReadFailed},
        {Write("empty.cmr", ""), CameraFileStatus::ReadFailed},
    };
    for (const Case& k : cases) {
        DistortionCamera c = RadialCamera();
        EXPECT_EQ(ReadDistortionCamera(k.path, c), k.status) << k.path;
        EXPECT_EQ(c.principalX, 3.2) << k.path;
        EXPECT_EQ(c.k1, 1e-3) << k.path;
    }
    EXPECT_FALSE(CameraFileReadable(folder_ + "none.cmr"));
    EXPECT_TRUE(CameraFileReadable(Write("b.cmr", twelve)));
}

}  // namespace
}  // namespace lensfit
