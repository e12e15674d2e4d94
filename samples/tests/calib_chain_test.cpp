// The Lensfit chain without windows over the generated calibration sample: each photograph
// (as the JPEG file the sample writes, EXIF focal length included) is recognised from its
// side marks, all targets are measured and its coordinate file is written; then the
// calculation runs over those files as the project does and must recover the camera that
// took the photographs. The photographs are the sample's own renderer at half the pixel
// count (the same camera in millimetres), so the test stays quick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calib/calc/calculation.h"
#include "calib/calc/tests/calc_fixture.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_data.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "samples/calib_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"

namespace lensfit::sample {
namespace {

class SampleProject : public CMeasureProject {
public:
    const std::vector<CPoint3D>& GetControlPoints() const override { return points_; }
    int GetImageCount() const override { return 6; }
    void SetResultState(int state) override { result = state; }
    int result = 0;

private:
    std::vector<CPoint3D> points_ = SampleControlPoints();
};

CalibSampleSpec TestSpec() {
    CalibSampleSpec spec;
    spec.width = 1200;
    spec.height = 800;
    spec.pixelSize = 0.012;
    return spec;
}

struct MeasuredPhoto {
    std::string jpeg;
    std::string swc;
    CalibPhoto photo;
    int recognised = -1;
    MeasureOutcome outcome = MeasureOutcome::NoProject;
    std::vector<CPoint2D> points;
};

// Renders photograph `index` (0-based) into the folder as its JPEG, recognises the sheet
// and measures the targets as Full Auto Calibration does; the coordinate file is written
// when the photograph was measured.
MeasuredPhoto MeasurePhoto(const CalibSampleSpec& spec, const CCamera& camera,
                           const CalibPose& pose, int index,
                           const platform::ScopedTempFolder& folder) {
    MeasuredPhoto m;
    char name[16];
    std::snprintf(name, sizeof name, "IMG_%02d", index + 1);
    m.jpeg = folder / (std::string(name) + ".JPG");
    m.swc = folder / (std::string(name) + ".swc");
    m.photo = RenderPhoto(spec, camera, pose, index);
    EXPECT_TRUE(WriteSampleJpeg(m.jpeg, m.photo, camera.focalLength));

    SampleProject project;
    CMeasureState state;
    state.projectFolder = folder.path();
    state.fullAuto = true;
    state.fullAutoImage = index + 1;
    CAuto2DData d;
    d.SetProject(&project);
    d.SetMeasureState(&state);
    EXPECT_TRUE(d.OpenImage(m.jpeg));
    m.recognised = d.RecognizeSheet();
    if (m.recognised == 0)
        m.outcome = d.MeasureTargets();
    if (m.outcome == MeasureOutcome::Measured) {
        EXPECT_TRUE(d.WriteImageCoordinates(d.coordinatePath_));
    }
    m.points = d.Points();
    return m;
}

// The valid points of a measured photograph against the true projections (pixels).
struct TruthErrors {
    int valid = 0;
    double rms = 0.0;
    double worst = 0.0;
    int worstNumber = 0;
};

TruthErrors ErrorsAgainstTruth(const MeasuredPhoto& m) {
    TruthErrors e;
    double sum = 0.0;
    for (const CPoint2D& p : m.points) {
        if (p.flag != kFlagValid)
            continue;
        const auto it = m.photo.truth.find(p.number);
        EXPECT_NE(it, m.photo.truth.end()) << p.number;
        if (it == m.photo.truth.end())
            continue;
        ++e.valid;
        const double d = std::hypot(p.x - it->second.first, p.y - it->second.second);
        if (d > e.worst) {
            e.worst = d;
            e.worstNumber = p.number;
        }
        sum += d * d;
    }
    e.rms = std::sqrt(sum / std::max(e.valid, 1));
    return e;
}

// The sample measured once for all tests of the suite.
class CalibChain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new platform::ScopedTempFolder("lfsample");
        photos_ = new std::vector<MeasuredPhoto>();
        const CalibSampleSpec spec = TestSpec();
        const CCamera camera = SampleCamera(spec);
        const std::vector<CalibPose> poses = SamplePoses();
        platform::RecordingPrompts prompts;
        for (size_t i = 0; i < poses.size(); ++i)
            photos_->push_back(MeasurePhoto(spec, camera, poses[i], int(i), *folder_));
        for (const auto& p : prompts.shown())
            ADD_FAILURE() << p.text;
    }
    static void TearDownTestSuite() {
        delete photos_;
        delete folder_;
    }
    // The project over the measured photographs: the sheet's control points and accuracy
    // (the A1 sheet's), the image size and the distortion model; the start values are the
    // test's.
    static void SetUpProject(testing::FakeDoc& doc) {
        const CalibSampleSpec spec = TestSpec();
        doc.m_strProjectFolder = folder_->path();
        doc.m_strProjectName = "LensfitSheet";
        for (const MeasuredPhoto& m : *photos_)
            doc.m_lstImageNames.push_back(m.jpeg);
        doc.m_nImageCount = static_cast<int>(photos_->size());
        for (const CPoint3D& p : SampleControlPoints())
            doc.m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
        doc.m_dCtrlAccuracy[0] = doc.m_dCtrlAccuracy[1] = doc.m_dCtrlAccuracy[2] = 0.004;
        doc.imageWidth = spec.width;
        doc.imageHeight = spec.height;
        doc.m_nDistortionModel = kDistRadial2Decentring;
    }
    static platform::ScopedTempFolder* folder_;
    static std::vector<MeasuredPhoto>* photos_;
};
platform::ScopedTempFolder* CalibChain::folder_ = nullptr;
std::vector<MeasuredPhoto>* CalibChain::photos_ = nullptr;

TEST(CalibSample, TheJpegCarriesTheFocalLengthAndThePhotographForOurReaderAndOthers) {
    platform::ScopedTempFolder dir("lfsamplejpeg");
    const CalibSampleSpec spec = TestSpec();
    const CalibPhoto photo = RenderPhoto(spec, SampleCamera(spec), SamplePoses().front(), 0);
    const std::string path = dir / "IMG_01.JPG";
    ASSERT_TRUE(WriteSampleJpeg(path, photo, 16.0));
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kRead));
    EXPECT_DOUBLE_EQ(GetExifFocalLength(file), 16.0);  // what New Project reads
    CDibEx image;
    ASSERT_TRUE(image.CreateFromJpeg(path));
    ASSERT_EQ(image.GetDimensions().x, photo.width);
    ASSERT_EQ(image.GetDimensions().y, photo.height);
    std::vector<uint8_t> grey(photo.grey.size());
    ASSERT_TRUE(image.GetRect(grey.data(), {0, 0, photo.width, photo.height}, kModeGrey));
    int worst = 0;
    for (size_t i = 0; i < grey.size(); ++i)
        worst = std::max(worst, std::abs(int(grey[i]) - int(photo.grey[i])));
    EXPECT_LE(worst, 2);  // quality 100

    // A second rendering writes the same bytes.
    const std::string again = dir / "again.JPG";
    ASSERT_TRUE(WriteSampleJpeg(
        again, RenderPhoto(spec, SampleCamera(spec), SamplePoses().front(), 0), 16.0));
    EXPECT_EQ(testsupport::ReadFileBytes(again), testsupport::ReadFileBytes(path));

    SW_REQUIRE_IMAGE_TOOL("exiftool");
    std::string out;
    ASSERT_EQ(testsupport::RunTool("exiftool", {"-s3", "-FocalLength", path}, &out), 0);
    EXPECT_EQ(out.substr(0, 7), "16.0 mm") << out;
    SW_REQUIRE_IMAGE_TOOL("convert");
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::MagickRgb(path, w, h, rgb));
    ASSERT_EQ(w, photo.width);
    ASSERT_EQ(h, photo.height);
    for (size_t i = 0; i < grey.size(); i += 997)
        ASSERT_EQ(rgb[3 * i], grey[i]) << i;
}

TEST_F(CalibChain, EveryPhotographIsRecognisedAndItsTargetsLieOnTheTrueProjections) {
    for (const MeasuredPhoto& m : *photos_) {
        SCOPED_TRACE(m.jpeg);
        ASSERT_EQ(m.recognised, 0);
        ASSERT_EQ(m.outcome, MeasureOutcome::Measured);
        const TruthErrors e = ErrorsAgainstTruth(m);
        EXPECT_GE(e.valid, 140) << m.jpeg;
        std::printf("%s: %d valid, rms %.3f, worst %.3f px\n", m.jpeg.c_str(), e.valid, e.rms,
                    e.worst);
        EXPECT_LT(e.rms, 0.1);
        EXPECT_LT(e.worst, 0.3);
    }
}

// Larger discs take a larger template and with it a search window (about four templates
// wide) that in the steep views from below and above holds the next rows of targets too; the
// search's coarse grid then finds a neighbour's target as often as the point's own. Such a
// match is no measurement of the point: it must not stay valid, nor make the neighbour a
// doubled point. In the view from below, 239 and 240 lie too near the bottom edge for their
// template and their search finds 224 and 225 above them, which keep their own measurement.
TEST(CalibChainLargeDiscs, InTheSteepViewsNoTargetIsTakenForItsNeighbour) {
    platform::ScopedTempFolder folder("lfsample9");
    platform::RecordingPrompts prompts;
    CalibSampleSpec spec = TestSpec();
    spec.discRadius = 9.0;
    const CCamera camera = SampleCamera(spec);
    const std::vector<CalibPose> poses = SamplePoses();
    for (const int index : {3, 4}) {
        const MeasuredPhoto m = MeasurePhoto(spec, camera, poses[size_t(index)], index, folder);
        SCOPED_TRACE(m.jpeg);
        ASSERT_EQ(m.recognised, 0);
        ASSERT_EQ(m.outcome, MeasureOutcome::Measured);
        const TruthErrors e = ErrorsAgainstTruth(m);
        std::printf("%s (discs of 9 mm): %d valid, rms %.3f, worst %.3f px (point %d)\n",
                    m.jpeg.c_str(), e.valid, e.rms, e.worst, e.worstNumber);
        EXPECT_LT(e.worst, 1.0) << "point " << e.worstNumber;
        for (const CPoint2D& p : m.points)
            EXPECT_NE(p.flag, kFlagDoubled) << p.number;
        if (index == 3) {
            auto flagOf = [&](int number) {
                const auto it = std::find_if(m.points.begin(), m.points.end(),
                                             [&](const CPoint2D& p) { return p.number == number; });
                return it == m.points.end() ? -1 : it->flag;
            };
            EXPECT_EQ(flagOf(224), kFlagValid);
            EXPECT_EQ(flagOf(225), kFlagValid);
            EXPECT_EQ(flagOf(239), kFlagWeakMatch);
            EXPECT_EQ(flagOf(240), kFlagWeakMatch);
        }
    }
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
}

TEST_F(CalibChain, TheCalculationOverTheMeasuredFilesRecoversTheCamera) {
    for (const MeasuredPhoto& m : *photos_)
        ASSERT_TRUE(platform::PathExists(m.swc)) << m.swc;
    platform::RecordingPrompts prompts;
    const CalibSampleSpec spec = TestSpec();
    const CCamera truth = SampleCamera(spec);
    testing::FakeDoc doc;
    SetUpProject(doc);
    // The focal length from the EXIF block, the pixel size entered, the principal point at
    // the centre of the image.
    platform::File file;
    ASSERT_TRUE(file.Open(photos_->front().jpeg, platform::open_flags::kRead));
    doc.m_dInitFocal = GetExifFocalLength(file);
    doc.m_dPixelSizeX = doc.m_dPixelSizeY = spec.pixelSize;
    doc.m_nMaxRounds = kMaxCalculationPasses;

    ASSERT_TRUE(doc.BuildCoordinateFileList());
    ASSERT_TRUE(CheckImageCoordinates(doc.m_aSwcPaths, SheetTargetCountOf(doc)));
    platform::RecordingProgress progress;
    ASSERT_TRUE(RunCalculationOf(doc, progress));
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
    EXPECT_EQ(doc.m_nResultState, kStateOk);
    EXPECT_EQ(doc.m_bBadPoint, 0);

    const CCamera& adjusted = doc.m_orientation.images.front().camera;
    const double rays = RayDifference(truth, adjusted, spec.width, spec.height, 0.7);
    std::printf(
        "passes %d, image rms %.4f px; f %.5f (true %.5f) x0 %.5f (%.5f) y0 %.5f (%.5f) "
        "mm; k %.4e %.4e %.4e %.4e; rays %.4f px apart\n",
        doc.m_nRound, doc.results[kResultImageRms], adjusted.focalLength, truth.focalLength,
        adjusted.principalPoint.x, truth.principalPoint.x, adjusted.principalPoint.y,
        truth.principalPoint.y, adjusted.distortion.k[0], adjusted.distortion.k[1],
        adjusted.distortion.k[2], adjusted.distortion.k[3], rays);
    // The measured centres lie about 0.06 pixel (0.0007 mm) from the true projections, and
    // as much without noise: the moment centroid's pixel-grid error and the centre of a
    // disc's perspective image, which is not the image of its centre (up to 0.03 pixel
    // in the 30-degree views, towards the near side). Errors of that kind are systematic
    // and shift the focal length and the principal point by a few micrometres (0.003 mm
    // here), well inside these limits of under a pixel.
    EXPECT_NEAR(adjusted.focalLength, truth.focalLength, 0.01);
    EXPECT_NEAR(adjusted.principalPoint.x, truth.principalPoint.x, 0.01);
    EXPECT_NEAR(adjusted.principalPoint.y, truth.principalPoint.y, 0.01);
    EXPECT_EQ(adjusted.distortion.GetModel(), kDistRadial2Decentring);
    // The whole interior orientation, distortion included: over the middle seven tenths of
    // the frame, where every view has targets, the rays of both cameras stay within 0.4
    // pixel (0.30 here; the same systematic errors trade decentring against the principal
    // point, and the frame's corners, which few targets reach, differ by 0.54).
    EXPECT_LT(rays, 0.4);
    // The adjustment's image residuals are the centring error.
    EXPECT_LT(doc.results[kResultImageRms], 0.1);
    EXPECT_GT(doc.results[kResultImageRms], 0.0);
}

// Small pixel sizes make the start adjustment fail on these photographs; a failed trial
// must not count as a perfect match, or the search ends at its first size.
TEST_F(CalibChain, TheSearchFindsTheTruePixelSizeFromTheMeasuredFiles) {
    platform::RecordingPrompts prompts;
    const CalibSampleSpec spec = TestSpec();
    testing::FakeDoc doc;
    SetUpProject(doc);
    doc.m_dInitFocal = SampleCamera(spec).focalLength;
    platform::RecordingProgress progress;
    ASSERT_TRUE(SearchPixelSizeOf(doc, progress));
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
    EXPECT_NEAR(doc.m_dPixelSizeX, spec.pixelSize, 0.0001);
    EXPECT_EQ(doc.m_dPixelSizeX, doc.m_dPixelSizeY);
}

}  // namespace
}  // namespace lensfit::sample
