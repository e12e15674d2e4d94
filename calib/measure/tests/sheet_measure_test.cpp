// A generated photograph of the calibration sheet, measured as the user does (four
// standard marks, projection, matching and centring) and without a click (recognition of
// the side marks): every target must land on its true position.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "calib/core/image_record.h"
#include "calib/core/swc_file.h"
#include "calib/measure/auto2d_data.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/tests/sheet_marks.h"
#include "calib/measure/tests/sheet_photo.h"
#include "platform/base/prompt.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using testing::MakeSheetPhoto;
using testing::SheetPhoto;
using testing::SheetPhotoSpec;
using testing::SheetProject;

// The largest distance of a measured valid point from its true position, and the root
// mean square of those distances; every point of the list must be valid and known.
double WorstError(const CAuto2DData& d, const SheetPhoto& photo, double* rms = nullptr) {
    double worst = 0.0, sum = 0.0;
    for (const CPoint2D& p : d.Points()) {
        EXPECT_EQ(p.flag, kFlagValid) << p.number;
        const auto it = photo.truth.find(p.number);
        if (it == photo.truth.end()) {
            ADD_FAILURE() << "unknown point " << p.number;
            continue;
        }
        const double e = std::hypot(p.x - it->second.first, p.y - it->second.second);
        worst = std::max(worst, e);
        sum += e * e;
    }
    if (rms)
        *rms = d.GetPointCount() > 0 ? std::sqrt(sum / d.GetPointCount()) : 0.0;
    return worst;
}

// Clicks the four marks at their true positions as the view does with Auto Adjust.
void ClickMarks(CAuto2DData& d, const SheetPhoto& photo) {
    for (int k = 1; k <= 4; ++k) {
        const auto [x, y] = photo.truth.at(k);
        double cx = 0, cy = 0;
        ASSERT_TRUE(d.FindTargetCentre(x, y, cx, cy)) << k;
        ASSERT_TRUE(d.AddPoint(k, cx, cy, kFlagValid, 0));
        d.SetMarkTemplateSize(k);
    }
}

class SheetMeasure : public ::testing::Test {
protected:
    static void SetUpTestSuite() { photo_ = new SheetPhoto(MakeSheetPhoto(SheetPhotoSpec{})); }
    static void TearDownTestSuite() { delete photo_; }
    static SheetPhoto* photo_;
    SheetProject project_;
    platform::RecordingPrompts prompts_;
};
SheetPhoto* SheetMeasure::photo_ = nullptr;

// A sharp photograph as a 6000 x 4000 camera takes it of the sheet filling the frame:
// targets of radius 25 px, blur sigma 0.8 px, noise sigma 2.5 grey values. The sheet is
// drawn at 3200 px/m instead of the filled frame's 7000 so that the photograph stays
// 2700 x 1900; the centring sees only the targets, whose size in pixels is the real one.
SheetPhotoSpec SharpPhotoSpec() {
    SheetPhotoSpec spec;
    spec.width = 2700;
    spec.height = 1900;
    spec.pixelsPerMetre = 3200.0;
    spec.originX = 250.0;
    spec.originY = 200.0;
    spec.discRadius = 25.0;
    spec.sideMarkSize = 27.0;
    spec.blurSigma = 0.8;
    spec.noiseSigma = 2.5;
    return spec;
}

TEST_F(SheetMeasure, FromTheFourMarksEveryTargetLandsOnItsTruePosition) {
    static const SheetPhoto sharp = MakeSheetPhoto(SharpPhotoSpec());
    CAuto2DData d;
    d.SetProject(&project_);
    d.image_ = sharp.image;
    ClickMarks(d, sharp);
    ASSERT_TRUE(d.CheckMarkTemplates());
    ASSERT_EQ(d.ProjectFromStandardMarks(), 1);
    EXPECT_EQ(d.GetPointCount(), 145);  // marks 1-5 and the 140 targets, no side mark
    EXPECT_EQ(d.searchFrame_, 1);
    ASSERT_EQ(d.MeasureTargets(), MeasureOutcome::Measured);
    EXPECT_EQ(d.GetPointCount(), 145);
    EXPECT_EQ(d.CountValidPoints(), 145);
    // The centroid weighs only the pixels beyond the half-way threshold, each by its
    // darkness: a rim pixel counts about 130 or nothing, so the lattice of pixel centres
    // along the rim leaves a few hundredths in each target (0.041 px worst, 0.019 RMS in a
    // window clear of the disc). The window stops growing half a pixel to a pixel beyond
    // the rim, inside the blur, where the circle's brightest pixel and so the threshold
    // still follow the window; that brings the worst of the 145 to 0.048-0.058 px and the
    // RMS to 0.021-0.023 px over seeds.
    double rms = 0.0;
    EXPECT_LT(WorstError(d, sharp, &rms), 0.07);
    EXPECT_LT(rms, 0.027);
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(SheetMeasure, TheTruthIsTheDiscCentreAsTheCentringCountsPixels) {
    // Without noise the plain centroid of the darkness over the whole disc, pixel centres
    // half a pixel inside, finds every true centre: what the centring leaves beyond this
    // is its own, not the drawing's or a half-pixel convention's.
    SheetPhotoSpec spec;
    spec.noiseSigma = 0.0;
    const SheetPhoto clean = MakeSheetPhoto(spec);
    const int side = 2 * int(spec.discRadius + 3 * spec.blurSigma + 3);
    std::vector<uint8_t> window(size_t(side) * side);
    CAuto2DData d;
    d.image_ = clean.image;
    double worst = 0.0, sum = 0.0;
    int n = 0;
    for (const auto& [number, truth] : clean.truth) {
        if (number <= 0)
            continue;
        const int left = int(truth.first) - side / 2, top = int(truth.second) - side / 2;
        ASSERT_TRUE(
            clean.image.GetRect(window.data(), {left, top, left + side, top + side}, kModeGrey));
        double w = 0.0, wx = 0.0, wy = 0.0;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const double g = spec.background - window[size_t(i) * side + j];
                w += g;
                wx += g * (j + 0.5);
                wy += g * (i + 0.5);
            }
        EXPECT_NEAR(left + wx / w, truth.first, 0.005) << number;
        EXPECT_NEAR(top + wy / w, truth.second, 0.005) << number;
        // The centring of the same clean photograph: the lattice alone.
        double cx = 0.0, cy = 0.0;
        ASSERT_TRUE(d.FindTargetCentre(int(truth.first), int(truth.second), cx, cy)) << number;
        const double e = std::hypot(cx - truth.first, cy - truth.second);
        worst = std::max(worst, e);
        sum += e * e;
        ++n;
    }
    ASSERT_EQ(n, 145);
    EXPECT_LT(worst, 0.07);  // 0.061 for radius 11 px
    EXPECT_LT(std::sqrt(sum / n), 0.03);
}

TEST_F(SheetMeasure, RecognitionFindsTheSheetUnaidedAndGivesTheSameTargets) {
    CAuto2DData byMarks;
    byMarks.SetProject(&project_);
    byMarks.image_ = photo_->image;
    ClickMarks(byMarks, *photo_);
    ASSERT_EQ(byMarks.ProjectFromStandardMarks(), 1);
    ASSERT_EQ(byMarks.MeasureTargets(), MeasureOutcome::Measured);

    CAuto2DData d;
    d.SetProject(&project_);
    d.image_ = photo_->image;
    platform::RecordingProgress progress;
    d.SetProgress(&progress);
    ASSERT_EQ(d.RecognizeSheet(), 0);
    EXPECT_EQ(progress.ranges.front().second, 12 * 1000 - 168);
    EXPECT_EQ(d.GetPointCount(), 145);
    // The recognised marks are centred and carry templates for the matching.
    for (int k = 1; k <= 4; ++k)
        EXPECT_GT(d.markTemplateSize_[k], 1) << k;
    ASSERT_EQ(d.MeasureTargets(), MeasureOutcome::Measured);
    ASSERT_EQ(d.GetPointCount(), byMarks.GetPointCount());
    for (int i = 0; i < d.GetPointCount(); ++i) {
        const CPoint2D& a = d.Points()[i];
        const CPoint2D* b = byMarks.FindPoint(a.number);
        ASSERT_NE(b, nullptr) << a.number;
        // The recognition stretches the contrast first, so the centres differ by noise.
        EXPECT_NEAR(a.x, b->x, 0.1) << a.number;
        EXPECT_NEAR(a.y, b->y, 0.1) << a.number;
    }
    double rms = 0.0;
    EXPECT_LT(WorstError(d, *photo_, &rms), 0.09);  // 0.075 and 0.026 here
    EXPECT_LT(rms, 0.03);
}

TEST_F(SheetMeasure, TheProjectionStopsWhereThePhotographHoldsTooLittle) {
    // Marks too near the border for a template: message 2170 (2196 in full auto).
    CAuto2DData d;
    d.SetProject(&project_);
    d.image_ = photo_->image;
    for (int k = 1; k <= 4; ++k)
        d.AddPoint(k, 2.0 * k, 3.0, kFlagValid, 0);
    d.markTemplateSize_ = {0, 13, 13, 13, 13};
    EXPECT_FALSE(d.CheckMarkTemplates());
    d.MeasureState().fullAuto = true;
    EXPECT_FALSE(d.CheckMarkTemplates());
    ASSERT_EQ(prompts_.shown().size(), 2u);
    EXPECT_EQ(prompts_.shown()[0].text, MeasureText(kMsgMeasureWithAutoAdjust));
    EXPECT_EQ(prompts_.shown()[1].text, MeasureText(kMsgNoTemplateImage));
    EXPECT_EQ(prompts_.shown()[1].icon, platform::PromptIcon::Error);

    // Marks placed so that most of the sheet falls outside: the share gives the image up.
    prompts_.Clear();
    CAuto2DData outside;
    outside.SetProject(&project_);
    outside.image_ = photo_->image;
    const auto shift = [&](int k) { return photo_->truth.at(k); };
    outside.AddPoint(1, shift(1).first + 600, shift(1).second, kFlagValid, 0);
    outside.AddPoint(2, shift(2).first + 600, shift(2).second, kFlagValid, 0);
    outside.AddPoint(3, shift(3).first + 600, shift(3).second, kFlagValid, 0);
    outside.AddPoint(4, shift(4).first + 600, shift(4).second, kFlagValid, 0);
    outside.MeasureState().continuousCounter = 2;
    EXPECT_EQ(outside.ProjectFromStandardMarks(), -1);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, MeasureText(kMsgContinuousInsufficient));

    // Fewer than four marks.
    prompts_.Clear();
    CAuto2DData three;
    three.SetProject(&project_);
    three.image_ = photo_->image;
    for (int k = 1; k <= 3; ++k)
        three.AddPoint(k, shift(k).first, shift(k).second, kFlagValid, 0);
    EXPECT_EQ(three.ProjectFromStandardMarks(), 0);
    EXPECT_EQ(prompts_.shown().back().text, MeasureText(kMsgFourPointsNeeded));
}

TEST_F(SheetMeasure, TargetsOnTheBorderAreAddedAndBeyondItNot) {
    CAuto2DData d;
    d.SetProject(&project_);
    const int w = 200, h = 100;
    auto plane = [&](int number, double x, double y) {
        return CPoint2D(number, (x - w / 2) * CAuto2DData::kFitScale,
                        (h - y - h / 2) * CAuto2DData::kFitScale, 0, 0);
    };
    const std::vector<CPoint2D> projected = {plane(101, 200.0, 50.0), plane(102, 200.01, 50.0),
                                             plane(103, 0.0, 100.0),  plane(104, 10, -0.01),
                                             plane(-11, 50, 50),      plane(6, 50, 50),
                                             plane(99, 50, 50),       plane(5, 50, 50)};
    EXPECT_EQ(d.AddProjectedTargets(w, h, projected), 3);
    std::vector<int> numbers;
    for (const CPoint2D& p : d.Points())
        numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int>{101, 103, 5}));
}

TEST_F(SheetMeasure, TriangleTemplatesAndPeakZones) {
    std::vector<uint8_t> t;
    CAuto2DData::DrawTriangleTemplate(5, 0, t);
    const char* want0 =
        "X...."
        "XX..."
        "XXX.."
        "XX..."
        "X....";
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(t[i] == 255, want0[i] == 'X') << i;
    CAuto2DData::DrawTriangleTemplate(5, 3, t);
    const char* want3 =
        "XXXXX"
        ".XXX."
        "..X.."
        "....."
        ".....";
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(t[i] == 255, want3[i] == 'X') << i;
    CAuto2DData::DrawTriangleTemplate(5, 2, t);
    EXPECT_EQ(t[2 * 5 + 2], 255);
    EXPECT_EQ(t[4 * 5 + 0], 255);
    EXPECT_EQ(t[1 * 5 + 2], 0);

    std::array<CAuto2DData::Peak, 5> peaks{};
    EXPECT_EQ(CAuto2DData::FindPeakZone(0, 0, peaks), -1);  // unfilled zones hold nothing
    peaks[1].zone = {10, 10, 20, 20};
    EXPECT_EQ(CAuto2DData::FindPeakZone(10, 19, peaks), 1);
    EXPECT_EQ(CAuto2DData::FindPeakZone(20, 15, peaks), -1);
}

TEST_F(SheetMeasure, LabelsAGroupByPositionOrInListOrder) {
    CAuto2DData d;
    // Orientation 1: top left, top right, bottom left, bottom right, centre, shuffled.
    const double pos[5][2] = {{90, 10}, {50, 50}, {10, 90}, {10, 10}, {90, 90}};
    for (int i = 0; i < 5; ++i)
        d.AddPoint(-(21 + i), pos[i][0], pos[i][1], 0, 0);
    // Orientation 0 before it, so that the group of 1 stands at indexes 5 to 9.
    CAuto2DData g;
    for (int i = 0; i < 5; ++i)
        g.AddPoint(-(11 + i), 0, 0, 0, 0);
    for (const CPoint2D& p : d.Points())
        g.AddPoint(p.number, p.x, p.y, 0, 0);
    g.LabelGroup(1);
    std::vector<int> numbers;
    for (int i = 5; i < 10; ++i)
        numbers.push_back(g.Points()[i].number);
    EXPECT_EQ(numbers, (std::vector<int>{-22, -25, -23, -21, -24}));

    // Two candidates both in the top-left place: sequential numbers in list order.
    CAuto2DData s;
    const double bad[5][2] = {{10, 10}, {11, 11}, {12, 90}, {90, 12}, {90, 90}};
    for (int i = 0; i < 5; ++i)
        s.AddPoint(-(15 - i), bad[i][0], bad[i][1], 0, 0);
    s.LabelGroup(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.Points()[i].number, -(11 + i));
}

TEST_F(SheetMeasure, ATransformThatSqueezesTheSheetToALineIsNoFit) {
    CAuto2DData d;
    d.SetProject(&project_);
    const double tilt = std::cos(80.0 * 3.14159265358979 / 180.0);
    struct Case {
        const char* what;
        std::array<double, 9> a;
        bool folds;
    } cases[] = {
        {"square on", {1000, 0, 5, 0, 1000, -3, 0, 0, 0}, false},
        {"rotated and seen at 80 degrees",
         {600, -800 * tilt, 1, 800, 600 * tilt, 2, 0.3, -0.2, 0},
         false},
        {"every point on one row", {1000, 0, 5, 0, 0, 2, 0, 0, 0}, true},
        {"one row in perspective", {1000, 300, 5, 0.6, 0.4, 2, 0.3, 0.2, 0}, true},
        {"all in one point", {0, 0, 5, 0, 0, 2, 0, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.FoldsTheSheet(c.a), c.folds) << c.what;
}

TEST_F(SheetMeasure, RecognitionGivesUpOnAPhotographWithoutTheSheet) {
    CAuto2DData d;
    d.SetProject(&project_);
    d.image_.CreateImage(300, 200, 8, 256, true, 128);
    // A flat photograph correlates equally everywhere: each orientation's peaks line up
    // along the first row, and a transform fitted to them would fold the sheet onto that
    // row and scatter targets along it. No fit is taken; the user is asked for the marks.
    EXPECT_EQ(d.RecognizeSheet(), 1);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown().back().text, MeasureText(kMsgCannotRecognize));
    EXPECT_EQ(d.GetPointCount(), 0);

    // Cancel during the scan deletes all points and returns 2.
    prompts_.Clear();
    platform::RecordingProgress progress;
    progress.cancel_at_check = 3;
    d.SetProgress(&progress);
    EXPECT_EQ(d.RecognizeSheet(), 2);
    EXPECT_EQ(d.GetPointCount(), 0);
}

}  // namespace
}  // namespace lensfit

namespace lensfit {
namespace {

using testing::SheetProject;

// The points of an image as the calculation reads its coordinate file: only those it takes
// as measured.
int CalculationPoints(const std::string& swc) {
    CImage image;
    int kept = -1;
    EXPECT_TRUE(image.ReadPointFile(swc, kept)) << swc;
    return kept;
}

// Targets where the sheet's projection put them (from the recognition, or from the marks
// of a continuous measurement) are stored for their measurement, never as measured ones;
// read back they are measured as usual, and only then does the calculation take them.
TEST_F(SheetMeasure, ProjectedTargetsAreStoredAsNotMeasuredUntilTheyAreCentred) {
    testsupport::TempDir dir;
    const std::string swc = dir.File("IMG_01.swc");
    CAuto2DData recognised;
    recognised.SetProject(&project_);
    recognised.image_ = photo_->image;
    recognised.imagePath_ = dir.File("IMG_01.bmp");
    ASSERT_EQ(recognised.RecognizeSheet(), 0);
    EXPECT_TRUE(recognised.TargetsProjected());
    ASSERT_EQ(recognised.CountValidPoints(), 145);
    ASSERT_TRUE(recognised.WriteImageCoordinates(swc));
    EXPECT_EQ(CalculationPoints(swc), 0);
    SwcContents stored;
    ASSERT_EQ(ReadCalibrationSwc(swc, stored), SwcReadStatus::Ok);
    ASSERT_EQ(stored.points.size(), 145u);
    for (const SwcPoint& p : stored.points)
        EXPECT_EQ(p.flag, kFlagProjected) << p.number;

    // The stored image opened again: its targets wait for their measurement.
    CAuto2DData reopened;
    reopened.SetProject(&project_);
    reopened.image_ = photo_->image;
    reopened.imagePath_ = recognised.imagePath_;
    for (int k = 1; k <= 4; ++k) {
        reopened.markTemplateSize_[k] = recognised.markTemplateSize_[k];
        reopened.markSearchSize_[k] = recognised.markSearchSize_[k];
    }
    ASSERT_TRUE(reopened.ReadImageCoordinates(swc, false));
    EXPECT_TRUE(reopened.TargetsProjected());
    EXPECT_EQ(reopened.CountValidPoints(), 145);
    ASSERT_EQ(reopened.MeasureTargets(), MeasureOutcome::Measured);
    EXPECT_FALSE(reopened.TargetsProjected());
    ASSERT_TRUE(reopened.WriteImageCoordinates(swc));
    EXPECT_EQ(CalculationPoints(swc), 145);
    EXPECT_LT(WorstError(reopened, *photo_), 0.09);

    // Matched but cancelled before the centring ended: still not measured.
    CAuto2DData cancelled;
    cancelled.SetProject(&project_);
    cancelled.image_ = photo_->image;
    cancelled.imagePath_ = recognised.imagePath_;
    testing::ProjectFromClickedMarks(cancelled, *photo_, project_);
    platform::RecordingProgress progress;
    progress.cancel_at_check = 150;
    cancelled.SetProgress(&progress);
    ASSERT_EQ(cancelled.MeasureTargets(), MeasureOutcome::Cancelled);
    ASSERT_TRUE(cancelled.WriteImageCoordinates(swc));
    EXPECT_EQ(CalculationPoints(swc), 0);

    // Points deleted and marks clicked anew are the user's own measurement.
    cancelled.DeleteAllPoints();
    ASSERT_TRUE(cancelled.AddPoint(1, 100, 100, kFlagValid, 0));
    ASSERT_TRUE(cancelled.WriteImageCoordinates(swc));
    EXPECT_EQ(CalculationPoints(swc), 1);
}

TEST(SheetMeasureOutcome, AnImageWithTooFewTargetsIsGivenUpAndCancelIsRecorded) {
    static const testing::SheetPhoto photo = testing::MakeSheetPhoto(testing::SheetPhotoSpec{});
    platform::RecordingPrompts prompts;
    auto prepare = [&](CAuto2DData& d, SheetProject& project) {
        testing::ProjectFromClickedMarks(d, photo, project);
    };
    // The right half of the photograph blanked: the targets there find no centre.
    SheetProject project;
    CAuto2DData d;
    prepare(d, project);
    const DibPoint size = d.image_.GetDimensions();
    std::vector<uint8_t> flat(size_t(size.x / 2) * size.y, 200);
    d.image_.SetRect(flat.data(), {size.x / 2, 0, size.x / 2 + size.x / 2, size.y}, kModeGrey);
    d.searchFrame_ = 0;
    EXPECT_EQ(d.MeasureTargets(), MeasureOutcome::GiveUp);
    EXPECT_LT(d.ValidShare(), kMinValidShare);
    EXPECT_EQ(d.searchFrame_, 0);  // restored for the stored image

    // Cancel during the centring: the project is marked cancelled.
    SheetProject cancelledProject;
    CAuto2DData c;
    prepare(c, cancelledProject);
    platform::RecordingProgress progress;
    progress.cancel_at_check = 150;  // the matching checks 145 times, then the centring
    c.SetProgress(&progress);
    EXPECT_EQ(c.MeasureTargets(), MeasureOutcome::Cancelled);
    EXPECT_EQ(cancelledProject.result, kResultCancelled);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST(SheetMeasureOutcome, TheMeanGreyChoosesTheContrast) {
    // Two grey levels stretched to 0 and 254; the share of dark pixels sets the mean.
    const struct {
        int darkOf16;
        int position;  // the tone curve applied after the stretch; 50 none
    } cases[] = {{13, 80}, {11, 75}, {9, 70}, {4, 50}, {1, 20}};  // means 48, 79, 111, 191, 238
    for (const auto& c : cases) {
        CAuto2DData d;
        d.image_.CreateImage(16, 1, 8, 256, true, 0);
        uint8_t px[16];
        for (int i = 0; i < 16; ++i)
            px[i] = i < c.darkOf16 ? 20 : 220;
        d.image_.SetRect(px, {0, 0, 16, 1}, kModeGrey);
        d.ChooseContrast();
        CAuto2DData want;
        want.image_.CreateImage(16, 1, 8, 256, true, 0);
        want.image_.SetRect(px, {0, 0, 16, 1}, kModeGrey);
        want.StretchContrast();
        if (c.position != 50)
            want.ApplyContrast(c.position);
        uint8_t got[16], expected[16];
        d.image_.GetRect(got, {0, 0, 16, 1}, kModeGrey);
        want.image_.GetRect(expected, {0, 0, 16, 1}, kModeGrey);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 16),
                  std::vector<uint8_t>(expected, expected + 16))
            << c.darkOf16;
    }
}

}  // namespace
}  // namespace lensfit
