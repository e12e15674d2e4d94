// The whole calculation over a generated project: a known camera, seven views of the
// numbered sheet with small noise and one gross outlier, written as coordinate files.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>

#include "calib/calc/calculation.h"
#include "calib/calc/tests/calc_fixture.h"
#include "orientation/camera/camera.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace lensfit::testing {
namespace {

// Splits at CR LF only, so a bare line feed would stay inside a line and spoil the comparison. A
// closing CR LF adds no empty last line, which lets the line count be checked exactly.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The number at the start of a line and the comment after it.
void SplitLine(const std::string& line, double& value, std::string& comment) {
    // strtod stops at the first character that is not part of the number, so "2 // Distortion
    // Model" gives 2. The comment starts four characters after the blank before the slashes.
    value = std::strtod(line.c_str(), nullptr);
    const size_t at = line.find(" // ");
    comment = at == std::string::npos ? std::string() : line.substr(at + 4);
}

TEST(GeneratedProject, FlagsTheOutlierEndsOkAndWritesTheCamera) {
    platform::ScopedTempFolder dir("lfcalc");
    platform::RecordingPrompts prompts;
    FakeDoc doc;
    GeneratedProject g = MakeGeneratedProject(dir.path(), doc, 7, 0.08, 16.2, true);

    // One gross outlier: point 40 of image 3, 19 pixels off.
    const int outlierImage = 3;
    const int outlierPoint = 40;
    // A reference, so the shifted point also stays in the scene and the scene keeps matching the
    // files when the flags are compared below.
    CImage& bad = g.scene.images[outlierImage];
    ASSERT_GT(bad.imagePoints.size(), static_cast<size_t>(outlierPoint));
    // The shift is the root of 225 + 144, about 19.2 pixels against a noise of 0.08, so this point
    // must come out as the worst.
    bad.imagePoints[outlierPoint].x += 15.0;
    bad.imagePoints[outlierPoint].y -= 12.0;
    const std::string badPath = dir / (bad.name + ".swc");
    // The project was already written without the outlier, and the calculation reads the files, so
    // the changed image has to be written again.
    WriteSwcFile(badPath, bad);

    ASSERT_TRUE(doc.BuildCoordinateFileList());
    ASSERT_TRUE(CheckImageCoordinates(doc.m_aSwcPaths, SheetTargetCountOf(doc)));
    // The run needs at least two passes, one that finds the outlier and one that judges the
    // remaining points.
    doc.m_nMaxRounds = kMaxCalculationPasses;
    platform::RecordingProgress progress;
    ASSERT_TRUE(RunCalculationOf(doc, progress));
    // A prompt in a run that should succeed is a failure, and its text is reported to show the
    // cause.
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;

    EXPECT_EQ(doc.m_nResultState, kStateOk);
    EXPECT_EQ(doc.m_bBadPoint, 0);
    EXPECT_EQ(doc.m_nRound, 1);  // exactly one point removed
    for (size_t i = 0; i < g.scene.images.size(); ++i) {
        const std::vector<int> flags = SwcFlags(dir / (g.scene.images[i].name + ".swc"));
        ASSERT_EQ(flags.size(), g.scene.images[i].imagePoints.size());
        for (size_t k = 0; k < flags.size(); ++k) {
            const bool outlier =
                static_cast<int>(i) == outlierImage && static_cast<int>(k) == outlierPoint;
            // Checking every point of all images shows both that the right one was flagged and
            // that no good point was lost with it.
            EXPECT_EQ(flags[k], outlier ? kFlagRemovedWorst : 0) << "image " << i << " point " << k;
        }
    }
    EXPECT_EQ(progress.ranges.back(), std::make_pair(0, 82));
    // Two passes take positions 1 to 4, then the bar jumps to the end of the range for 40 passes.
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4, 82}));

    // The adjusted camera against the truth.
    const CCamera& truth = g.scene.truth;
    const CCamera& adjusted = doc.m_orientation.images.front().camera;
    EXPECT_NEAR(adjusted.focalLength, truth.focalLength, 0.005);
    EXPECT_NEAR(adjusted.principalPoint.x, truth.principalPoint.x, 0.005);
    EXPECT_NEAR(adjusted.principalPoint.y, truth.principalPoint.y, 0.005);
    EXPECT_LT(MaxCorrectionDifference(adjusted, truth, 0.8), 0.0015);  // a quarter pixel

    // Result values: the image RMS near the noise, the control residuals small.
    EXPECT_GT(doc.results[kResultImageRms], 0.05);
    // The bounds bracket the noise of 0.08 pixels. A much smaller value would mean that the
    // residuals are not really measured, a larger one that the outlier still takes part.
    EXPECT_LT(doc.results[kResultImageRms], 0.2);
    // A negative value stands for a result that was not calculated, so this shows that each of the
    // eight was filled in.
    for (int i = 0; i < 8; ++i)
        EXPECT_GE(doc.results[static_cast<size_t>(i)], 0.0) << i;
    EXPECT_LT(doc.results[7], 0.05);

    // The camera file, line by line as the calibration writes it.
    const std::string cmr = dir / "Sheet.cmr";
    const std::vector<std::string> lines = Lines(testsupport::ReadFileBytes(cmr));
    ASSERT_EQ(lines.size(), 12u);
    const char* comments[] = {"Focal Length",
                              "Xp",
                              "Yp",
                              "Distortion Model",
                              "Number of Distortion Parameters",
                              "k1",
                              "k2",
                              "p1",
                              "p2",
                              "X Resolution",
                              "Y Resolution",
                              "Number of Fiducial Marks"};
    // All four distortion values sit in the one array k; for this model its last two entries are
    // written under the names p1 and p2.
    const double values[] = {adjusted.focalLength,
                             adjusted.principalPoint.x,
                             adjusted.principalPoint.y,
                             2,
                             4,
                             adjusted.distortion.k[0],
                             adjusted.distortion.k[1],
                             adjusted.distortion.k[2],
                             adjusted.distortion.k[3],
                             0.006,
                             0.006,
                             0};
    for (size_t i = 0; i < 12; ++i) {
        double value;
        std::string comment;
        SplitLine(lines[i], value, comment);
        EXPECT_EQ(comment, comments[i]) << lines[i];
        // The file has six decimals, so rounding alone can shift a value by 0.0000005. The fixed
        // part of the tolerance covers that and also keeps zero values comparable, where the
        // relative part vanishes.
        EXPECT_NEAR(value, values[i], std::fabs(values[i]) * 1e-6 + 1e-6) << lines[i];
    }
    EXPECT_EQ(lines[3], "2 // Distortion Model");
    EXPECT_EQ(lines[9], "0.006000 // X Resolution");
    EXPECT_EQ(lines[11], "0 // Number of Fiducial Marks");

    // SceneWeaver's reader takes the same camera from it as Lensfit's own.
    ::CCamera sceneweaver;
    // The leading colons on the declaration pick the global camera class; inside this namespace
    // the plain name would mean Lensfit's own.
    ASSERT_TRUE(sceneweaver.Read(cmr));
    lensfit::CCamera own;
    ASSERT_TRUE(own.Read(cmr));
    EXPECT_EQ(sceneweaver.name, "Sheet");
    EXPECT_EQ(sceneweaver.fiducialFlag, 0);
    // Compared exactly and not within a tolerance, because both readers parse the same text and
    // must arrive at the same number.
    EXPECT_EQ(sceneweaver.focalLength, own.focalLength);
    EXPECT_EQ(sceneweaver.principalPoint.x, own.principalPoint.x);
    EXPECT_EQ(sceneweaver.principalPoint.y, own.principalPoint.y);
    EXPECT_EQ(sceneweaver.resolution.x, own.resolution.x);
    EXPECT_EQ(sceneweaver.resolution.y, own.resolution.y);
    EXPECT_EQ(sceneweaver.distortion.GetType(), 2);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(sceneweaver.distortion.coef[k], own.distortion.k[k]) << k;
    EXPECT_NEAR(sceneweaver.focalLength, truth.focalLength, 0.005);

    // Both reports are in the folder.
    EXPECT_FALSE(testsupport::ReadFileBytes(dir / "BundleResult.txt").empty());
    const std::string dat = testsupport::ReadFileBytes(dir / "Bundle.dat");
    // The one warning point is the outlier that was removed.
    EXPECT_NE(dat.find("1 // Number of Warning Points by Adjustment\r\n"), std::string::npos);
    EXPECT_NE(dat.find("Result of Camera Calibration\r\nOK\r\n"), std::string::npos);
}

TEST(GeneratedProject, PixelSizeSearchFindsTheTrueSize) {
    platform::ScopedTempFolder dir("lfpix");
    platform::RecordingPrompts prompts;
    FakeDoc doc;
    // The last argument leaves the pixel size unknown, so the search can't lean on a start value
    // for it.
    GeneratedProject g = MakeGeneratedProject(dir.path(), doc, 5, 0.05, 16.0, false);
    platform::RecordingProgress progress;
    ASSERT_TRUE(SearchPixelSizeOf(doc, progress));
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
    // The tolerance is one step of the fine stage, the best the search can resolve.
    EXPECT_NEAR(doc.m_dPixelSizeX, g.scene.truth.resolution.x, 0.0001);
    EXPECT_EQ(doc.m_dPixelSizeX, doc.m_dPixelSizeY);
    // 39 coarse and 11 fine trials, here each with a real start adjustment behind it.
    EXPECT_EQ(doc.trials, 39 + 11);
    EXPECT_EQ(doc.savedTo, dir / "Sheet.prj");
    EXPECT_TRUE(doc.modified);
}

}  // namespace
}  // namespace lensfit::testing
