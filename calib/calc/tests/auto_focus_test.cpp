// The auto-focus calibration of a stereo pair: the pass-point readers, the judgements, the
// projective transformation, the search schedules and a whole run on a synthetic pair
// photographed through a known lens.
#include "calib/calc/auto_focus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "calib/calc/calc_messages.h"
#include "calib/core/camera.h"
#include "calib/core/swc_file.h"
#include "calib/core/tests/orientation_fixture.h"
#include "calib/measure/auto2d_data.h"
#include "platform/base/prompt.h"
#include "samples/stereo_scene.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit::autofocus {
namespace {

// The program as the runs see it: the last progress position and the reports shown.
struct RecordingHost : Host {
    bool Progress(int position) override {
        last = position;
        return true;
    }
    void Report(const CRelOri&, double, double, double) override { ++reports; }
    int last = 0;
    int reports = 0;
};

TEST(AutoFocusSchedules, TrialCounts) {
    EXPECT_EQ(FocalTrials(12.5, 10.0, 0.02).size(), 1001u);
    EXPECT_EQ(FocalTrials(12.5, 10.0, 0.02).front(), 3.0);  // F = 13: a half rounds up
    EXPECT_NEAR(FocalTrials(12.5, 10.0, 0.02).back(), 23.0, 1e-9);
    EXPECT_EQ(FocalTrials(24.3, 5.0, 0.01).size(), 1001u);
    // 8.4 mm: F = 8, the trials from -2 on include f <= 0, which the search skips.
    const std::vector<double> low = FocalTrials(8.4, 10.0, 0.02);
    EXPECT_EQ(low.front(), -2.0);
    size_t positive = 0;
    for (double f : low)
        positive += f > 0.0;
    EXPECT_LT(positive, low.size());
    // Distortion passes: 21 values each, six passes of 126 trials in all.
    EXPECT_EQ(DistortionPass(-0.01, 0.001, 0.0100001).size(), 21u);
    EXPECT_EQ(DistortionPass(-0.001, 0.0001, 0.00100001).size(), 21u);
    const std::vector<double> second =
        DistortionPass(0.004 - 0.001, 0.0001, 0.004 + 1.000001 * 0.001);
    ASSERT_EQ(second.size(), 21u);
    EXPECT_NEAR(second[1], 0.0031, 1e-12);
    EXPECT_NEAR(second.back(), 0.005, 1e-12);
    for (double step = 1e-4; step > 1e-9; step /= 10.0)
        EXPECT_EQ(DistortionPass(0.002 - step, step / 10.0, 0.002 + 1.000001 * step).size(), 21u)
            << step;
}

TEST(AutoFocusReading, PixelsToImageCoordinatesPlainAndTurned) {
    Interior io;
    io.pixelX = 0.005;
    io.pixelY = 0.005;
    io.xp = 2.0;
    io.yp = 1.5;
    testsupport::TempDir dir;
    SwcContents swc;
    swc.imagePath = "L.jpg";
    swc.width = 800;
    swc.height = 600;
    swc.points = {{1, 100.0, 50.0, 0}, {2, 10.0, 20.0, 0}, {3, 30.0, 40.0, 6}, {4, 1.0, 2.0, 0},
                  {5, 3.0, 4.0, 0},    {6, 5.0, 6.0, 0},   {7, 7.0, 8.0, 0}};
    const std::string path = dir.File("L.swc");
    ASSERT_EQ(WriteCalibrationSwc(path, swc), SwcWriteStatus::Ok);
    std::vector<CXYZ> points;
    ASSERT_TRUE(ReadPassPoints(points, path, io, false));
    ASSERT_EQ(points.size(), 6u);  // point 3 is flagged
    EXPECT_EQ(points[0].name, "1");
    EXPECT_NEAR(points[0].x, 0.005 * 100 - 2.0, 1e-15);
    EXPECT_NEAR(points[0].y, 1.5 - 0.005 * 50, 1e-15);
    points.clear();
    ASSERT_TRUE(ReadPassPoints(points, path, io, false, true));
    EXPECT_DOUBLE_EQ(points[0].x, -1.75);
    EXPECT_DOUBLE_EQ(points[0].y, 2.0);

    // With a correction, there and back is a single step, so not exact.
    io.k1 = 1e-3;
    double x = 100.0;
    double y = 50.0;
    PixelToImage(io, x, y, true);
    ImageToPixel(io, x, y, true);
    EXPECT_NE(x, 100.0);
    EXPECT_NEAR(x, 100.0, 0.5);
    io.k1 = 0.0;
    x = 100.0;
    y = 50.0;
    PixelToImage(io, x, y, false);
    ImageToPixel(io, x, y, false);
    EXPECT_NEAR(x, 100.0, 1e-9);
    EXPECT_NEAR(y, 50.0, 1e-9);
}

TEST(AutoFocusReading, ShortAndBrokenFilesAreRefusedWithTheirMessages) {
    platform::RecordingPrompts prompts;
    testsupport::TempDir dir;
    Interior io;
    io.pixelX = io.pixelY = 0.005;
    std::vector<CXYZ> points;
    const std::string five = dir.File("five.swc");
    testsupport::WriteFileBytes(five,
                                "a.jpg\n10 10\n5\n1 1 1 0\n2 2 2 0\n3 3 3 0\n4 4 4 0\n5 5 5 0\n");
    EXPECT_FALSE(ReadPassPoints(points, five, io, false));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.shown()[0].text.find("6 or more pass points are necessary ["),
              std::string::npos);
    const std::string blank = dir.File("blank.swc");
    testsupport::WriteFileBytes(blank, "a.jpg\n\n7\n");
    EXPECT_FALSE(ReadPassPoints(points, blank, io, false));
    EXPECT_NE(prompts.shown().back().text.find("Failed to read file"), std::string::npos);
    prompts.Clear();
    EXPECT_FALSE(ReadPassPoints(points, blank, io, false, true));  // the turned reader is quiet
    EXPECT_TRUE(prompts.shown().empty());
    const std::string cut = dir.File("cut.swc");
    testsupport::WriteFileBytes(cut, "a.jpg\n10 10\n7\n1 1 1 0\n");
    EXPECT_FALSE(ReadPassPoints(points, cut, io, false, true));
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_FALSE(ReadPassPoints(points, dir.File("none.swc"), io, false));
    EXPECT_NE(prompts.shown().back().text.find("Cannot open file"), std::string::npos);
    EXPECT_TRUE(points.empty());
}

TEST(AutoFocusJudgement, OneMeanPixelIsOkAndAnAddedPointOfSevenTenthsIsRefused) {
    EXPECT_TRUE(JudgedOk(0.005, 0.004, 0.006));
    EXPECT_FALSE(JudgedOk(0.0050001, 0.004, 0.006));
    EXPECT_FALSE(JudgedOk(0.0, 0.0, 0.0));
    CRelOri r;
    r.yParallaxSd = 0.001;
    r.yParallaxes = {0.001, -0.002, 0.007 * 0.5};
    r.maxYParallax = -0.002;
    // The last pair's y-parallax of 0.7 pixel (pixel 0.005 mm).
    r.yParallaxes.back() = 0.0035;
    EXPECT_EQ(JudgeAddedPoint(r, 0.005, 0.005, 1.0), 1);
    r.yParallaxes.back() = 0.0034995;
    EXPECT_EQ(JudgeAddedPoint(r, 0.005, 0.005, 1.0), 0);
    // Three times the reference error, and any y-parallax of a whole pixel.
    EXPECT_EQ(JudgeAddedPoint(r, 0.005, 0.005, 0.0), 1);
    r.maxYParallax = 0.005;
    EXPECT_EQ(JudgeAddedPoint(r, 0.005, 0.005, 1.0), 1);
}

TEST(AutoFocusDensification, NewPointsTakeTheFirstFreeNumber) {
    const std::vector<CXYZ> left = {CXYZ("10000", 0, 0, 0), CXYZ("7", 0, 0, 0)};
    const std::vector<CXYZ> right = {CXYZ("10001", 0, 0, 0)};
    EXPECT_EQ(NextFreeNumber(10000, left, right), 10002);
    EXPECT_EQ(NextFreeNumber(20000, left, right), 20000);
}

TEST(AutoFocusDensification, MatchWindowAndAcceptanceRadiusFollowTheImageDiagonal) {
    const struct {
        int w, h, window;
        double radius;
    } cases[] = {
        {3000, 2000, 60, 90.1388},  // 3605.55 / 60 truncated
        {6000, 4000, 120, 180.2776},
        {100, 100, 2, 3.5355},
        {59, 10, 3, 1.4960},  // a window of 0 becomes 3
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchWindowSize(c.w, c.h), c.window) << c.w << " x " << c.h;
        EXPECT_NEAR(AcceptanceRadius(c.w, c.h), c.radius, 1e-4) << c.w << " x " << c.h;
    }
}

// The pair's two measurements as the densification works on them: the picture, the
// measured targets, the .swc the checks read back.
struct ScenePair {
    sample::StereoScene scene;
    testsupport::TempDir dir;
    CAuto2DData doc[2];
    State state;

    explicit ScenePair(const sample::StereoScene& s = {}) : scene(s) {
        for (int i = 0; i < 2; ++i) {
            const std::string path = dir.File(i == 0 ? "L.swc" : "R.swc");
            EXPECT_EQ(WriteCalibrationSwc(path, scene.Measured(i)), SwcWriteStatus::Ok);
            CDibEx& image = doc[i].image_;
            EXPECT_TRUE(image.CreateImage(scene.width, scene.height, 8, 256, true, 0));
            EXPECT_TRUE(image.SetRect(scene.Render(i).data(),
                                      DibRect{0, 0, scene.width, scene.height}, kModeGrey));
            doc[i].coordinatePath_ = path;
            EXPECT_TRUE(doc[i].ReadImageCoordinates(path, false));
        }
        state.pixel = scene.Interior();
        state.initialFocal = 25.0;
        state.leftFile = doc[0].coordinatePath_;
        state.rightFile = doc[1].coordinatePath_;
    }

    std::vector<int> Added(int image, int first) const {
        std::vector<int> numbers;
        for (const CPoint2D& p : doc[image].Points())
            if (p.number >= first && p.number < first + 10000)
                numbers.push_back(p.number);
        return numbers;
    }
};

TEST(AutoFocusDensification, MatchedCornersJoinThePairUnderTheirOwnNumbers) {
    platform::RecordingPrompts prompts;
    ScenePair pair;
    std::vector<double> transform;
    ASSERT_TRUE(OrientStereoPair(pair.state, 1, transform));
    // 10000 and 10001 are taken in the right image already.
    ASSERT_TRUE(pair.doc[1].AddPoint(10000, 5.0, 5.0, 0, 0.0));
    ASSERT_TRUE(pair.doc[1].AddPoint(10001, 6.0, 9.0, 0, 0.0));
    RecordingHost host;
    const int& last = host.last;
    ASSERT_TRUE(DensifyPassPoints(pair.state, 1, transform, pair.doc[0], pair.doc[1], host));
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
    const std::vector<int> left = pair.Added(0, 10000);
    ASSERT_GE(left.size(), 20u) << "of " << last << " feature points";
    EXPECT_EQ(left.front(), 10002);
    // Numbers run on without gaps: a refused pair leaves its number to the next one.
    for (size_t i = 1; i < left.size(); ++i)
        EXPECT_EQ(left[i], left[i - 1] + 1);
    std::printf("densification: %zu pass points added of %d feature points\n", left.size(), last);
    // Every added pair lies where the scene puts it: the pair's y-parallaxes stay small.
    CRelOri r;
    ASSERT_TRUE(OrientStereoPair(pair.state, 1, transform, &r));
    EXPECT_LT(std::fabs(r.maxYParallax) / 0.012, 1.0);
    // The files the checks read hold the same points as the measurements.
    std::vector<PassPixel> read;
    ASSERT_TRUE(ReadPassPixels(pair.state.leftFile, false, read));
    EXPECT_EQ(read.size(), pair.doc[0].Points().size());
}

TEST(AutoFocusDensification, CancelKeepsThePairsAcceptedBefore) {
    platform::RecordingPrompts prompts;
    ScenePair pair;
    std::vector<double> transform;
    ASSERT_TRUE(OrientStereoPair(pair.state, 1, transform));
    // Cancel at the first point after one was accepted.
    struct CancellingHost : Host {
        explicit CancellingHost(ScenePair& pair) : pair(pair) {}
        bool Progress(int) override {
            beforeCancel = pair.Added(0, 10000);
            return beforeCancel.empty();
        }
        ScenePair& pair;
        std::vector<int> beforeCancel;
    } host(pair);
    const std::vector<int>& beforeCancel = host.beforeCancel;
    EXPECT_FALSE(DensifyPassPoints(pair.state, 1, transform, pair.doc[0], pair.doc[1], host));
    EXPECT_FALSE(beforeCancel.empty());
    EXPECT_EQ(pair.Added(0, 10000), beforeCancel);
    EXPECT_EQ(pair.Added(1, 10000), beforeCancel);
    std::vector<PassPixel> read;
    ASSERT_TRUE(ReadPassPixels(pair.state.rightFile, false, read));
    EXPECT_EQ(read.size(), pair.doc[1].Points().size());
}

// The whole run with the densification on the rendered pair, P1 and P2 written as 0.
// The matching places an added point to the whole pixel, so at the lens and orientation
// that took the pair its y-parallax is the rounding of the match, some 0.3 pixel, against
// the targets' 0.05 pixel of measurement. The y-parallax error of exact points grows by
// only 0.004 pixel per 0.01 mm of focal length on this pair, so that noise moves the
// smallest error a tenth of a millimetre away from the truth (the run prints how far):
// the grid step of 0.01 mm is finer than the pair can tell. The searches are not at
// fault: the values they find give a smaller error than the truth does.
double YParallaxError(const State& s, double f, double k1, double k2,
                      std::vector<double>* addedYParallaxes = nullptr) {
    Interior io = s.pixel;
    io.k1 = k1;
    io.k2 = k2;
    std::vector<CXYZ> left;
    std::vector<CXYZ> right;
    CRelOri r;
    if (!ReadPassPoints(left, s.leftFile, io, true) ||
        !ReadPassPoints(right, s.rightFile, io, true) ||
        !r.SetStereoPair("LeftImage", "RightImage", f, f, left, right) || !r.FindStartAngles())
        return -1.0;
    for (size_t i = 0; addedYParallaxes && i < r.yParallaxes.size(); ++i)
        if (std::stoi(r.leftPoints[i].name) >= 10000)
            addedYParallaxes->push_back(r.yParallaxes[i] / io.pixelY);
    return std::fabs(r.yParallaxSd) / io.pixelY;
}

TEST(AutoFocusRenderedPair, TheRunWithDensificationGivesBackTheLens) {
    platform::RecordingPrompts prompts;
    ScenePair pair;
    State& s = pair.state;
    Host host;
    auto densify = [&](int stage, std::vector<double>& transform) {
        return DensifyPassPoints(s, stage, transform, pair.doc[0], pair.doc[1], host);
    };
    const bool ran = autofocus::Run(s, host, densify);
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
    ASSERT_TRUE(ran);
    EXPECT_FALSE(pair.Added(0, 10000).empty());
    EXPECT_FALSE(pair.Added(0, 20000).empty());
    std::printf(
        "rendered pair: f %.4f (error %.4f mm), K1 %.4g (error %.3g), K2 %.4g (error "
        "%.3g); %zu + %zu pass points added\n",
        s.focal, s.focal - pair.scene.f, s.bestK1, s.bestK1 - pair.scene.k1, s.bestK2,
        s.bestK2 - pair.scene.k2, pair.Added(0, 10000).size(), pair.Added(0, 20000).size());
    EXPECT_NEAR(s.focal, pair.scene.f, 0.2);
    EXPECT_NEAR(s.bestK1, pair.scene.k1, 6e-7);
    EXPECT_NEAR(s.bestK2, pair.scene.k2, 3e-9);
    // Added points sit on whole pixels in both images.
    for (const CAuto2DData& doc : pair.doc)
        for (const CPoint2D& p : doc.Points())
            if (p.number >= 10000) {
                EXPECT_EQ(p.x, std::round(p.x)) << p.number;
                EXPECT_EQ(p.y, std::round(p.y)) << p.number;
            }
    std::vector<double> added;
    const double truth = YParallaxError(s, pair.scene.f, pair.scene.k1, pair.scene.k2, &added);
    const double found = YParallaxError(s, s.focal, s.bestK1, s.bestK2);
    double squares = 0.0;
    for (double v : added)
        squares += v * v;
    const double addedRms = std::sqrt(squares / std::max<size_t>(added.size(), 1));
    std::printf(
        "y-parallax error: %.4f pixel with the truth, %.4f with the values found; "
        "added points %.3f pixel rms at the truth\n",
        truth, found, addedRms);
    EXPECT_LE(found, truth);
    EXPECT_GT(addedRms, 0.15);  // whole-pixel rounding: 1/sqrt(12) = 0.29 pixel a coordinate
    EXPECT_LT(addedRms, 0.5);
    const std::string cmr = pair.dir.File("Pair.cmr");
    ASSERT_TRUE(WriteAutoFocusCameraFile(s, 2, cmr));
    CCamera camera;
    ASSERT_TRUE(camera.Read(cmr));
    EXPECT_EQ(camera.distortion.k[2], 0.0);
    EXPECT_EQ(camera.distortion.k[3], 0.0);
}

TEST(AutoFocusTransform, TheProjectiveFitRecoversAKnownTransformation) {
    const std::vector<double> truth = {1.02, 0.03, -0.8, -0.025, 0.98, 0.4, 0.0012, -0.0008};
    CRelOri pair;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-15.0, 15.0);
    for (int i = 0; i < 40; ++i) {
        const double x = u(rng);
        const double y = u(rng);
        double X = 0.0;
        double Y = 0.0;
        ApplyPairTransform(truth, x, y, X, Y);
        pair.leftPoints.emplace_back(std::to_string(i), x, y, 0.0);
        pair.rightPoints.emplace_back(std::to_string(i), X, Y, 0.0);
    }
    std::vector<double> fitted;
    ASSERT_TRUE(FitPairTransform(pair, fitted));
    ASSERT_EQ(fitted.size(), 9u);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_NEAR(fitted[k], truth[k], 1e-10) << k;
    double X = 0.0;
    double Y = 0.0;
    // A denominator of exactly 0 does not divide by zero.
    ApplyPairTransform({1, 0, 0, 0, 1, 0, 0, 0}, 0.0, 0.0, X, Y);
    EXPECT_EQ(X, 0.0);

    // Pairs all on one point leave the equations singular: the last fit stays.
    platform::RecordingPrompts prompts;
    CRelOri degenerate;
    for (int i = 0; i < 6; ++i) {
        degenerate.leftPoints.emplace_back(std::to_string(i), 1.0, 2.0, 0.0);
        degenerate.rightPoints.emplace_back(std::to_string(i), 1.5, 2.5, 0.0);
    }
    std::vector<double> kept = fitted;
    EXPECT_FALSE(FitPairTransform(degenerate, kept));
    EXPECT_EQ(kept, fitted);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Calculation Error.");
}

// A stereo pair of a relief field through a lens of known f, K1 and K2: the pixel
// positions are where the corrected image coordinates land on the true image.
struct SyntheticPair {
    double f = 24.35;
    double k1 = 5.0e-6;
    double k2 = -5.0e-9;
    Interior io;
    std::vector<testing::Pose> poses{{CXYZ(-700.0, 0.0, 2000.0), CWPK(0.02, 0.3, 0.01)},
                                     {CXYZ(720.0, 40.0, 1950.0), CWPK(-0.03, -0.29, -0.02)}};

    SyntheticPair() {
        io.pixelX = io.pixelY = 0.006;
        io.xp = 3000 * 0.006;
        io.yp = 2000 * 0.006;
    }

    // Image coordinates of the ideal ray back to the distorted position: the measured
    // (x, y) is such that (x, y) plus its correction gives the ideal point.
    void Distort(double ix, double iy, double& x, double& y) const {
        x = ix;
        y = iy;
        for (int i = 0; i < pointCount; ++i) {
            const double r2 = x * x + y * y;
            const double dr = k1 * r2 + k2 * r2 * r2;
            x = ix - x * dr;
            y = iy - y * dr;
        }
    }

    int pointCount = 50;
    double relief = 600.0;  // mm, the depth range of the field
    double noise = 0.0;     // pixels, of the measured positions

    std::vector<CXYZ> Field() const {
        std::vector<CXYZ> field;
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < pointCount; ++i) {
            const double x = 1100.0 * u(rng);
            const double y = 800.0 * u(rng);
            field.emplace_back(std::to_string(i + 1), x, y, relief * u(rng));
        }
        return field;
    }

    std::string Write(const testsupport::TempDir& dir, int image) const {
        SwcContents swc;
        swc.imagePath = image == 0 ? "L.jpg" : "R.jpg";
        swc.width = 6000;
        swc.height = 4000;
        std::mt19937 rng(static_cast<unsigned>(17 + image));
        std::normal_distribution<double> jitter(0.0, 1.0);
        for (const CXYZ& p : testing::Project(poses[static_cast<size_t>(image)], f, Field())) {
            double x = 0.0;
            double y = 0.0;
            Distort(p.x, p.y, x, y);
            double column = x;
            double row = y;
            ImageToPixel(io, column, row, false);
            column += noise * jitter(rng);
            row += noise * jitter(rng);
            if (column < 0 || row < 0 || column >= 6000 || row >= 4000)
                continue;
            swc.points.push_back(SwcPoint{std::stoi(p.name), column, row, 0});
        }
        const std::string path = dir.File(image == 0 ? "L.swc" : "R.swc");
        EXPECT_EQ(WriteCalibrationSwc(path, swc), SwcWriteStatus::Ok);
        return path;
    }
};

// A search whose smallest error lies at an end of its grid, or whose grid ends are not
// clearly worse than its winner, leaves the value open.
TEST(AutoFocusSchedules, AGridWithoutAClearInnerMinimumLeavesTheValueOpen) {
    const double nan = std::nan("");
    const struct {
        std::vector<double> errors;
        bool open;
    } cases[] = {
        {{1.0, 2.0, 3.0, 4.0}, true},        // smallest at the first trial
        {{4.0, 3.0, 2.0, 1.0}, true},        // at the last
        {{nan, nan, 1.0, 2.0, 3.0}, false},  // the first trials' orientations failed
        {{nan, nan, 0.4, 1.0, 3.0}, false}, {{5.0, 1.0, 0.4, 1.0, 5.0}, false},
        {{5.0, 1.0, 0.4, 0.5, 0.7}, true},   // one end hardly worse
        {{nan, 1.0, 0.4, 1.0, nan}, false},  // the ends' orientations failed
        {{0.8, 0.81, 0.799, 0.8}, true},     // flat
        {{nan, nan, nan}, false},            // nothing oriented: the final orientation decides
    };
    for (const auto& c : cases) {
        std::string shown;
        for (double e : c.errors)
            shown += std::to_string(e) + " ";
        EXPECT_EQ(GridLeavesValueOpen(c.errors), c.open) << shown;
    }
}

// A flat field cannot fix the focal length: any f orients the pair as well, up to the
// measurement noise. The search says so and keeps the initial value; the same pair with
// relief finds f.
TEST(AutoFocusRun, AFlatPairIsRefusedAndAPairWithReliefFindsTheFocalLength) {
    for (const double relief : {0.0, 600.0}) {
        SCOPED_TRACE(relief);
        platform::RecordingPrompts prompts;
        testsupport::TempDir dir;
        SyntheticPair pair;
        pair.k1 = pair.k2 = 0.0;
        pair.relief = relief;
        pair.noise = 0.3;
        pair.pointCount = 40;
        State s;
        s.pixel = pair.io;
        s.initialFocal = 25.0;
        s.focal = 25.0;
        s.leftFile = pair.Write(dir, 0);
        s.rightFile = pair.Write(dir, 1);
        RecordingHost host;
        const bool found = SearchFocalLength(s, 1, host);
        std::printf("relief %.0f mm: focal search %s, f %.3f (truth %.3f)\n", relief,
                    found ? "found" : "refused", s.focal, pair.f);
        if (relief == 0.0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(s.focal, 25.0);
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown()[0].text, CalcText(kMsgFocalUndetermined));
        } else {
            EXPECT_TRUE(found);
            EXPECT_NEAR(s.focal, pair.f, 0.3);
            EXPECT_TRUE(prompts.shown().empty());
        }
    }
}

// The searches move one parameter at a time, once each: with a distortion-free lens the
// focal length comes back within the grid step; through a distorting lens the first-stage
// focal length absorbs part of the distortion, and one round of the searches leaves some
// of it there (the errors are printed). A run is some 2,400 relative orientations, so the
// distorting lens is left to the benchmark program in the sanitized build (it has the
// same pair): SW_AUTO_FOCUS_LENSES=all runs both cases here.
struct LensCase {
    double k1;
    double k2;
    double focalTolerance;
    double k1Tolerance;
};

class AutoFocusRun : public ::testing::TestWithParam<LensCase> {};

std::vector<LensCase> Lenses() {
    std::vector<LensCase> cases = {LensCase{0.0, 0.0, 0.01, 2e-7}};
    const char* all = std::getenv("SW_AUTO_FOCUS_LENSES");
    if (all && std::string(all) == "all")
        cases.push_back(LensCase{5.0e-6, -5.0e-9, 0.05, 2.5e-6});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lenses, AutoFocusRun, ::testing::ValuesIn(Lenses()));

TEST_P(AutoFocusRun, ASyntheticPairGivesBackTheLens) {
    platform::RecordingPrompts prompts;
    testsupport::TempDir dir;
    SyntheticPair pair;
    pair.k1 = GetParam().k1;
    pair.k2 = GetParam().k2;
    pair.pointCount = GetParam().k1 == 0.0 ? 12 : 50;
    State s;
    s.pixel = pair.io;
    s.initialFocal = 25.0;
    s.leftFile = pair.Write(dir, 0);
    s.rightFile = pair.Write(dir, 1);
    RecordingHost host;
    const int& reports = host.reports;
    const int& lastProgress = host.last;
    const bool ran = autofocus::Run(s, host);
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
    ASSERT_TRUE(ran);
    EXPECT_EQ(lastProgress, 126);
    EXPECT_GT(reports, 0);
    std::printf("auto focus: f %.4f (truth %.4f), K1 %.4g (truth %.4g), K2 %.4g (truth %.4g)\n",
                s.focal, pair.f, s.bestK1, pair.k1, s.bestK2, pair.k2);
    EXPECT_NEAR(s.focal, pair.f, GetParam().focalTolerance);
    EXPECT_NEAR(s.bestK1, pair.k1, GetParam().k1Tolerance);
    EXPECT_NEAR(s.bestK2, pair.k2, 1e-8);

    // The camera file of the result.
    const std::string cmr = dir.File("project.cmr");
    ASSERT_TRUE(WriteAutoFocusCameraFile(s, 2, cmr));
    CCamera camera;
    ASSERT_TRUE(camera.Read(cmr));
    EXPECT_NEAR(camera.focalLength, s.focal, 1e-6);
    EXPECT_NEAR(camera.principalPoint.x, 18.0, 1e-6);
    EXPECT_NEAR(camera.principalPoint.y, 12.0, 1e-6);
    EXPECT_EQ(camera.distortion.GetModel(), 2);
    EXPECT_NEAR(camera.distortion.k[0], s.bestK1, 1e-12);
    EXPECT_EQ(camera.distortion.k[2], 0.0);
    EXPECT_EQ(camera.distortion.k[3], 0.0);
    EXPECT_NEAR(camera.resolution.x, 0.006, 1e-9);

    // The searches give the same result on one thread as on all.
    Host none;
    State one = s;
    one.threads = 1;
    ASSERT_TRUE(SearchDistortionTerm(one, 1, none));
    State all = s;
    ASSERT_TRUE(SearchDistortionTerm(all, 1, none));
    EXPECT_EQ(one.bestK1, all.bestK1);
}

}  // namespace
}  // namespace lensfit::autofocus
