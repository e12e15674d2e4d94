// The zoom-lens fit: camera files made from known cubic polynomials in the focal length
// are fitted back, the camera at fo is the polynomials' value there, and each refusal of
// the series comes with its own status.
#include "calib/distortion/zoom_fit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calib/core/text_io.h"
#include "calib/distortion/tests/zoom_cameras.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using namespace zoom_test;

class ZoomFitTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_.path() + "/" + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    // The four camera files of the zoom lens, read back through the camera-file reader.
    std::vector<std::string> WriteCameras() {
        std::vector<std::string> paths;
        for (double f : kFocalLengths)
            paths.push_back(Write(FormatText("zoom%02d.cmr", int(f)), CameraFileText(CameraAt(f))));
        return paths;
    }
    static ZoomStatus Load(const std::vector<std::string>& paths, int degree, ZoomSeries& s) {
        return LoadZoomSeries(
            int(paths.size()), degree,
            [&](int i, DistortionCamera& c) {
                return ReadDistortionCamera(paths[size_t(i)], c) == CameraFileStatus::Ok;
            },
            s);
    }
    testsupport::TempDir dir_;
};

TEST_F(ZoomFitTest, MaxDegreeOfFourCamerasReproducesTheCubicsAndTheCameraAtFo) {
    const std::vector<std::string> paths = WriteCameras();
    const int degree = ZoomDegreeOf("Max Degree", int(paths.size()));
    EXPECT_EQ(degree, 3);
    ZoomSeries s;
    ASSERT_EQ(Load(paths, degree, s), ZoomStatus::Ok);
    EXPECT_EQ(s.fmin, 10.0);
    EXPECT_EQ(s.fmax, 50.0);

    const double fo = 24.0;
    DistortionCamera atFo;
    ASSERT_EQ(CalculateZoom(s, fo, atFo), ZoomStatus::Ok);
    for (int p = 0; p < kZoomParameters; ++p) {
        const double scale = std::fabs(kTruth[p](fo));
        // The cubic passes through all four cameras ...
        for (double f : kFocalLengths)
            EXPECT_NEAR(s.Value(ZoomParameter(p), f), kTruth[p](f), 1e-9 * scale) << p << " " << f;
        // ... and is the true cubic between them.
        EXPECT_NEAR(ZoomParameterOf(atFo, ZoomParameter(p)), kTruth[p](fo), 1e-9 * scale) << p;
        // Its coefficients in f: d / 1000 for f³ down to a for the constant.
        const Cubic& t = kTruth[p];
        const std::vector<double>& c = s.coefficients[size_t(p)];
        ASSERT_EQ(c.size(), 4u);
        EXPECT_NEAR(c[0], t.d / 1000.0, 1e-7 * std::fabs(t.d / 1000.0)) << p;
        EXPECT_NEAR(c[3], t.a, 1e-7 * std::fabs(t.a)) << p;
        // The range over [fmin, fmax] holds every camera's value.
        for (double f : kFocalLengths) {
            EXPECT_LE(kTruth[p](f), s.maximum[size_t(p)] + 1e-12 * scale);
            EXPECT_GE(kTruth[p](f), s.minimum[size_t(p)] - 1e-12 * scale);
        }
    }
    EXPECT_EQ(atFo.focalLength, fo);
    EXPECT_NEAR(atFo.pixelSizeX, 3.45, 1e-12);

    // The saved camera file reads back as the camera at fo, to the digits it keeps.
    const std::string saved = Write("OutPut.cmr", FormatZoomCameraFile(atFo));
    DistortionCamera back;
    ASSERT_EQ(ReadDistortionCamera(saved, back), CameraFileStatus::Ok);
    EXPECT_NEAR(back.focalLength, fo, 1e-6);
    EXPECT_NEAR(back.principalX, atFo.principalX, 1e-6);
    EXPECT_NEAR(back.principalY, atFo.principalY, 1e-6);
    for (ZoomParameter p : {kZoomK1, kZoomK2, kZoomP1, kZoomP2})
        EXPECT_NEAR(ZoomParameterOf(back, p), ZoomParameterOf(atFo, p),
                    1e-6 * std::fabs(ZoomParameterOf(atFo, p)))
            << p;
    EXPECT_NEAR(back.pixelSizeX, 3.45, 1e-9);
    const std::vector<std::string> lines = testsupport::ReadFileLines(saved);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "24.000000 // Focal Length");
    EXPECT_EQ(lines[3], "2 // Distortion Model");

    // fo = 0 computes, yet leaves a camera of zeros but its pixel sizes.
    ASSERT_EQ(CalculateZoom(s, 0.0, atFo), ZoomStatus::Ok);
    EXPECT_EQ(atFo.k1, 0.0);
    EXPECT_EQ(atFo.principalY, 0.0);
    EXPECT_NEAR(atFo.pixelSizeY, 3.45, 1e-12);
}

TEST_F(ZoomFitTest, LowerDegreesFitInTheLeastSquaresSense) {
    // A straight line through four points of a line is the line; a quadratic fit of the
    // cubics leaves residuals but stays between them.
    const std::vector<std::string> paths = WriteCameras();
    ZoomSeries s;
    ASSERT_EQ(Load(paths, ZoomDegreeOf("2", 4), s), ZoomStatus::Ok);
    EXPECT_EQ(s.degree, 2);
    DistortionCamera atFo;
    ASSERT_EQ(CalculateZoom(s, 30.0, atFo), ZoomStatus::Ok);
    EXPECT_EQ(s.coefficients[kZoomXp].size(), 3u);
    EXPECT_NEAR(atFo.principalX, kTruth[kZoomXp](30.0), 0.01);

    // By hand: Xp = 3 + 0.01 f at every camera gives the line back.
    std::vector<std::string> line;
    for (double f : kFocalLengths) {
        DistortionCamera c = CameraAt(f);
        c.principalX = 3.0 + 0.01 * f;
        line.push_back(Write(FormatText("line%02d.cmr", int(f)), CameraFileText(c)));
    }
    ASSERT_EQ(Load(line, ZoomDegreeOf("1(Straight Line)", 4), s), ZoomStatus::Ok);
    ASSERT_EQ(CalculateZoom(s, 40.0, atFo), ZoomStatus::Ok);
    EXPECT_NEAR(atFo.principalX, 3.4, 1e-12);
    EXPECT_NEAR(s.coefficients[kZoomXp][0], 0.01, 1e-12);
    EXPECT_NEAR(s.maximum[kZoomXp], 3.5, 1e-12);
    EXPECT_NEAR(s.minimum[kZoomXp], 3.1, 1e-12);
}

TEST_F(ZoomFitTest, DegreeTexts) {
    struct Case {
        const char* text;
        int cameras;
        int degree;
    } cases[] = {
        {"1(Straight Line)", 4, 1},
        {"Max Degree", 4, 3},
        {"Max Degree", 9, 8},
        {"3", 4, 3},
        {"8", 4, 8},
        {"12abc", 4, 12},
        {"abc", 4, 0},
        {"", 4, 0},
        {"99999999999", 4, 1000000},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ZoomDegreeOf(k.text, k.cameras), k.degree) << k.text;
}

TEST_F(ZoomFitTest, EachRefusalOfTheSeriesHasItsStatusAndMessage) {
    const std::vector<std::string> four = WriteCameras();
    ZoomSeries s;
    // Three cameras are too few; a degree of 4 for four cameras, or one the fit cannot
    // hold, is too high, found before any file is read.
    EXPECT_EQ(Load({four[0], four[1], four[2]}, 2, s), ZoomStatus::TooFewCameras);
    int reads = 0;
    for (int degree : {4, 0, -1, 29}) {
        EXPECT_EQ(LoadZoomSeries(
                      degree == 29 ? 30 : 4, degree,
                      [&](int, DistortionCamera&) { return ++reads > 0; }, s),
                  ZoomStatus::DegreeTooHigh)
            << degree;
    }
    EXPECT_EQ(reads, 0);

    // A pixel size differing in the last digit.
    {
        std::vector<std::string> paths = four;
        DistortionCamera c = CameraAt(kFocalLengths[2]);
        c.pixelSizeY = 3.450000000001;  // 0.003450000000001 mm in the file
        paths[2] = Write("odd.cmr", CameraFileText(c));
        EXPECT_EQ(Load(paths, 3, s), ZoomStatus::PixelSizesDiffer);
        EXPECT_TRUE(s.cameras.empty());
    }
    // All at one focal length.
    {
        std::vector<std::string> paths;
        for (int i = 0; i < 4; ++i)
            paths.push_back(Write(FormatText("same%d.cmr", i), CameraFileText(CameraAt(20.0))));
        EXPECT_EQ(Load(paths, 3, s), ZoomStatus::BadFocalRange);
    }
    // A flat P2.
    {
        std::vector<std::string> paths;
        for (double f : kFocalLengths) {
            DistortionCamera c = CameraAt(f);
            c.p2 = 0.0;
            paths.push_back(Write(FormatText("flat%02d.cmr", int(f)), CameraFileText(c)));
        }
        ASSERT_EQ(Load(paths, 3, s), ZoomStatus::Ok);
        DistortionCamera atFo;
        EXPECT_EQ(CalculateZoom(s, 20.0, atFo), ZoomStatus::BadParameterRange);
        // K1 to P1 were fitted before P2 stopped it.
        EXPECT_EQ(s.coefficients[kZoomP1].size(), 4u);
        EXPECT_TRUE(s.coefficients[kZoomXp].empty());
    }
    // A file that does not read ends the load.
    {
        std::vector<std::string> paths = four;
        paths[1] = Write("three.cmr", CameraFileText(CameraAt(18.0), 3));
        EXPECT_EQ(Load(paths, 3, s), ZoomStatus::ReadFailed);
    }
    EXPECT_EQ(ZoomStatusMessage(ZoomStatus::TooFewCameras), 2203u);
    EXPECT_EQ(ZoomStatusMessage(ZoomStatus::DegreeTooHigh), 2204u);
    EXPECT_EQ(ZoomStatusMessage(ZoomStatus::PixelSizesDiffer), 2205u);
    EXPECT_EQ(ZoomStatusMessage(ZoomStatus::BadFocalRange), 2206u);
    EXPECT_EQ(ZoomStatusMessage(ZoomStatus::BadParameterRange), 2207u);
    EXPECT_EQ(ZoomStatusMessage(ZoomStatus::ReadFailed), 0u);
}

}  // namespace
}  // namespace lensfit
