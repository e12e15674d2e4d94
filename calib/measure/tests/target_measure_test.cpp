// The pieces of target measurement: the limits that decide about a point and an image
// (template sizes, the score limit, the flag limits, the share rule), correlation and its
// search, moment centring, and contrast.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calib/measure/auto2d_data.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/tests/sheet_marks.h"
#include "calib/measure/tests/sheet_photo.h"
#include "platform/base/prompt.h"

namespace lensfit {
namespace {

using testing::SheetProject;

TEST(TargetLimits, TemplateSizesFollowTheLastTargetSize) {
    const struct {
        int lastTargetSize, templateSize, searchSize;
    } cases[] = {{10, 13, 38}, {15, 19, 56}, {0, 1, 2}, {11, 13, 38}, {20, 25, 74}};
    for (const auto& c : cases) {
        CAuto2DData d;
        d.lastTargetSize_ = c.lastTargetSize;
        EXPECT_TRUE(d.SetMarkTemplateSize(3));
        EXPECT_EQ(d.markTemplateSize_[3], c.templateSize) << c.lastTargetSize;
        EXPECT_EQ(d.markSearchSize_[3], c.searchSize) << c.lastTargetSize;
    }
    CAuto2DData d;
    EXPECT_FALSE(d.SetMarkTemplateSize(0));
    EXPECT_FALSE(d.SetMarkTemplateSize(5));
}

TEST(TargetLimits, TheScoreAndTheImageBorderDecideTheMatchFlag) {
    const struct {
        double score;
        int x, y;
        int flag;
    } cases[] = {
        {0.2, 10, 10, kFlagValid},         {0.1999, 10, 10, kFlagWeakMatch},
        {-10.0, 10, 10, kFlagWeakMatch},   {0.9, -1, 10, kFlagMatchOutside},
        {0.9, 100, 10, kFlagMatchOutside}, {0.9, 99, 79, kFlagValid},
        {0.9, 10, 80, kFlagMatchOutside},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAuto2DData::MatchFlag(c.score, c.x, c.y, 100, 80), c.flag)
            << c.score << " at " << c.x << ", " << c.y;
}

TEST(TargetLimits, PointsCloserThanThreePixelsAreDoubled) {
    const struct {
        double distance;
        int flag;
    } cases[] = {{2.9, kFlagDoubled}, {3.0, kFlagValid}, {0.0, kFlagDoubled}};
    for (const auto& c : cases) {
        CAuto2DData d;
        d.AddPoint(101, 50.0, 50.0, kFlagValid, 0);
        d.AddPoint(102, 50.0 + c.distance, 50.0, kFlagDoubled, 0);  // an old flag 1 is reset
        d.AddPoint(0, 50.0, 51.0, kFlagValid, 0);                   // number 0 takes no part
        d.FlagClosePoints();
        EXPECT_EQ(d.Points()[0].flag, c.flag) << c.distance;
        EXPECT_EQ(d.Points()[1].flag, c.flag) << c.distance;
        EXPECT_EQ(d.Points()[2].flag, kFlagValid);
    }
}

TEST(TargetLimits, TheShareRuleCountsTheSheetWithoutItsSideMarks) {
    SheetProject project;  // 165 control points: the divisor is 145
    ASSERT_EQ(project.GetControlPoints().size(), 165u);
    const struct {
        int valid;
        bool usable;
    } cases[] = {{108, false}, {109, true}, {145, true}, {0, false}};
    for (const auto& c : cases) {
        CAuto2DData d;
        d.SetProject(&project);
        for (int i = 0; i < c.valid; ++i)
            d.AddPoint(101 + i, 10.0 * i, 0, kFlagValid, 0);
        d.AddPoint(999, 0, 0, kFlagWeakMatch, 0);  // only valid points count
        EXPECT_EQ(d.ValidShare() >= kMinValidShare, c.usable) << c.valid;
    }
}

TEST(TargetLimits, ThePointBetweenTwoMarksTakesTheHigherMark) {
    CAuto2DData d;
    d.markTemplateSize_ = {0, 13, 13, 13, 13};
    const std::array<DibPoint, 5> marks{DibPoint{}, {0, 0}, {100, 0}, {0, 100}, {100, 100}};
    EXPECT_EQ(d.NearestMarkTemplate(50, 50, marks), 4);  // all four equally far
    EXPECT_EQ(d.NearestMarkTemplate(50, 0, marks), 2);
    EXPECT_EQ(d.NearestMarkTemplate(49.9, 0, marks), 1);
    EXPECT_EQ(d.NearestMarkTemplate(50, 50 - 1e-9, marks), 2);  // marks 1 and 2 strictly nearer
    d.markTemplateSize_[4] = 0;
    EXPECT_EQ(d.NearestMarkTemplate(99, 99, marks), 3);  // a mark without template is far
    d.markTemplateSize_ = {};
    EXPECT_EQ(d.NearestMarkTemplate(1, 1, marks), 4);
}

TEST(Correlation, ScoresAndSearchFindThePlacedTemplate) {
    const int t = 7, w = 40;
    std::vector<uint8_t> tpl(t * t), window(w * w, 100);
    for (int i = 0; i < t * t; ++i)
        tpl[i] = static_cast<uint8_t>((i * 37) % 200 + 20);
    std::vector<uint8_t> inverse(tpl.size());
    for (size_t i = 0; i < tpl.size(); ++i)
        inverse[i] = static_cast<uint8_t>(255 - tpl[i]);
    double s = 0, q = 0, dd = 0;
    CAuto2DData::TemplateStatistics(tpl, t, s, q, dd);
    EXPECT_NEAR(CAuto2DData::CorrelateAt(tpl.data(), t, s, dd, tpl.data(), t, 0, 0), 1.0, 1e-12);
    EXPECT_NEAR(CAuto2DData::CorrelateAt(tpl.data(), t, s, dd, inverse.data(), t, 0, 0), -1.0,
                1e-12);
    // A flat window has no variance: the clamp keeps the score finite.
    EXPECT_TRUE(
        std::isfinite(CAuto2DData::CorrelateAt(tpl.data(), t, s, dd, window.data(), w, 0, 0)));

    // Placed at an offset off the coarse grid of 3, the fine pass finds it.
    for (const auto& [ox, oy] : {std::pair{13, 22}, std::pair{0, 0}, std::pair{33, 33}}) {
        std::fill(window.begin(), window.end(), 100);
        for (int i = 0; i < t; ++i)
            for (int j = 0; j < t; ++j)
                window[(oy + i) * w + ox + j] = tpl[i * t + j];
        CAuto2DData d;
        int bx = -1, by = -1;
        const double best = d.SearchBestMatch(0, t, tpl, window, w, bx, by);
        EXPECT_NEAR(best, 1.0, 1e-9);
        EXPECT_EQ(bx, ox);
        EXPECT_EQ(by, oy);
    }
}

// Large templates in large windows (the densification's: t = 120 in 600 pixels) are
// searched on several threads; the result is the single pass's: the planted copy found at
// its offset with the score CorrelateAt gives, and of two equal copies the first in row
// order, wherever the rows are split.
TEST(Correlation, ALargeSearchFindsWhatTheSinglePassFinds) {
    const struct Case {
        int t;
        int w;
        std::vector<std::pair<int, int>> copies;  // the first is the one to be found
    } cases[] = {
        {30, 150, {{61, 44}}},                // one thread
        {120, 600, {{250, 331}}},             // several, off the coarse grid
        {120, 600, {{30, 30}, {450, 450}}},   // equal copies far apart: the first row's
        {120, 600, {{300, 420}, {33, 447}}},  // the same row band: the earlier row's
        {61, 400, {{0, 0}, {339, 339}}},      // the window's corners
    };
    for (const Case& c : cases) {
        // Smooth patterns, as photographs are: the coarse grid of 3 sees them.
        std::vector<uint8_t> tpl(size_t(c.t) * c.t), window(size_t(c.w) * c.w);
        for (int i = 0; i < c.t; ++i)
            for (int j = 0; j < c.t; ++j)
                tpl[size_t(i) * c.t + j] =
                    static_cast<uint8_t>(128 + 60 * std::sin(0.21 * i + 0.5) * std::cos(0.17 * j) +
                                         40 * std::sin(0.05 * (i + 2 * j)));
        for (int y = 0; y < c.w; ++y)
            for (int x = 0; x < c.w; ++x)
                window[size_t(y) * c.w + x] = static_cast<uint8_t>(
                    100 + 30 * std::sin(0.13 * x) * std::sin(0.11 * y) + (x * 7 + y * 3) % 5);
        for (const auto& [ox, oy] : c.copies)
            for (int i = 0; i < c.t; ++i)
                for (int j = 0; j < c.t; ++j)
                    window[size_t(oy + i) * c.w + ox + j] = tpl[size_t(i) * c.t + j];
        CAuto2DData d;
        int bx = -1, by = -1;
        const double best = d.SearchBestMatch(0, c.t, tpl, window, c.w, bx, by);
        const std::string what = std::to_string(c.t) + " in " + std::to_string(c.w);
        EXPECT_EQ(bx, c.copies[0].first) << what;
        EXPECT_EQ(by, c.copies[0].second) << what;
        double ts = 0, tq = 0, td = 0;
        CAuto2DData::TemplateStatistics(tpl, c.t, ts, tq, td);
        EXPECT_NEAR(best,
                    CAuto2DData::CorrelateAt(tpl.data(), c.t, ts, td, window.data(), c.w, bx, by),
                    1e-12)
            << what;
        EXPECT_NEAR(best, 1.0, 1e-9) << what;
    }
}

// An 8-bit image of a dark disc on a bright background.
CDibEx Disc(int w, int h, double cx, double cy, double r) {
    std::vector<uint8_t> px(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int in = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - cx, dy = y + (sy + 0.5) / 4 - cy;
                    in += dx * dx + dy * dy <= r * r;
                }
            px[y * w + x] = static_cast<uint8_t>(220 - 190 * in / 16);
        }
    CDibEx image;
    image.CreateImage(w, h, 8, 256, true, 0);
    image.SetRect(px.data(), {0, 0, w, h}, kModeGrey);
    return image;
}

TEST(Centring, FindsADiscAndRefusesFlatAreasAndTheBorder) {
    CAuto2DData d;
    d.image_ = Disc(120, 100, 60.37, 41.82, 7.0);
    double cx = 0, cy = 0;
    ASSERT_TRUE(d.FindTargetCentre(61, 43, cx, cy));
    EXPECT_NEAR(cx, 60.37, 0.03);
    EXPECT_NEAR(cy, 41.82, 0.03);
    EXPECT_GT(d.lastTargetSize_, 14);
    EXPECT_LT(d.lastTargetSize_, 30);
    EXPECT_EQ(cx, CAuto2DData::RoundToDecimals(cx, 2));

    // A flat area: the grey range inside the circle stays below 64 for every size.
    CAuto2DData flat;
    flat.image_.CreateImage(200, 200, 8, 256, true, 0);
    std::vector<uint8_t> ramp(200 * 200);
    for (int i = 0; i < 200 * 200; ++i)
        ramp[i] = static_cast<uint8_t>(100 + (i % 200) / 8);  // a gentle ramp, range 24
    flat.image_.SetRect(ramp.data(), {0, 0, 200, 200}, kModeGrey);
    EXPECT_FALSE(flat.FindTargetCentre(100, 100, cx, cy));
    EXPECT_EQ(flat.lastTargetSize_, 0);

    // At the border not even the 3-pixel window fits.
    EXPECT_FALSE(d.FindTargetCentre(0, 50, cx, cy));
    EXPECT_FALSE(d.CentreInWindow(119, 50, 3, cx, cy));
}

TEST(Centring, CentreAllPointsFlagsWhatItCannotCentre) {
    SheetProject project;
    CAuto2DData d;
    d.SetProject(&project);
    d.image_ = Disc(120, 100, 60.5, 40.5, 7.0);
    d.AddPoint(101, 60, 41, kFlagValid, 0);
    d.AddPoint(102, 0, 0, kFlagValid, 0);        // the border: no centre
    d.AddPoint(103, 30, 30, kFlagWeakMatch, 0);  // not valid: left alone
    EXPECT_EQ(d.CentreAllPoints(), 1);
    EXPECT_NEAR(d.Points()[0].x, 60.5, 0.02);
    EXPECT_EQ(d.Points()[0].flag, kFlagValid);
    EXPECT_EQ(d.Points()[1].flag, kFlagNoCentre);
    EXPECT_EQ(d.Points()[1].x, 0.0);
    EXPECT_EQ(d.Points()[2].flag, kFlagWeakMatch);
}

TEST(Contrast, StretchesToTheFullRange) {
    CAuto2DData d;
    d.image_.CreateImage(4, 1, 8, 256, true, 0);
    const uint8_t px[4] = {50, 100, 150, 150};
    d.image_.SetRect(px, {0, 0, 4, 1}, kModeGrey);
    d.StretchContrast();
    uint8_t out[4] = {};
    d.image_.GetRect(out, {0, 0, 4, 1}, kModeGrey);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 127);  // trunc(255 / 100 * 50)
    EXPECT_EQ(out[2], 254);  // 255 / 100 * 100 falls just short of 255 in doubles

    const uint8_t same[4] = {90, 90, 90, 90};
    d.image_.SetRect(same, {0, 0, 4, 1}, kModeGrey);
    d.StretchContrast();
    d.image_.GetRect(out, {0, 0, 4, 1}, kModeGrey);
    EXPECT_EQ(out[3], 0);  // a uniform image maps to 0
}

TEST(MatchAllPoints, WithoutAnyTemplateEveryPointIsWeak) {
    SheetProject project;
    CAuto2DData d;
    d.SetProject(&project);
    d.image_ = Disc(120, 100, 60.5, 40.5, 7.0);
    d.AddPoint(101, 60.7, 41.2, kFlagValid, 0);
    d.AddPoint(102, 130.5, 10.0, kFlagValid, 0);
    d.AddPoint(103, 20.0, 20.0, kFlagNoCentre, 0);
    EXPECT_EQ(d.MatchAllPoints(), 0);
    EXPECT_EQ(d.Points()[0].flag, kFlagWeakMatch);
    EXPECT_EQ(d.Points()[0].x, 60.0);  // at its truncated position
    EXPECT_EQ(d.Points()[1].flag, kFlagMatchOutside);
    EXPECT_EQ(d.Points()[2].flag, kFlagNoCentre);

    platform::RecordingPrompts prompts;
    CAuto2DData empty;
    EXPECT_EQ(empty.MatchAllPoints(), 1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, MeasureText(kMsgNoImageProcessing));
}

// The search by its definition, every score from CorrelateAt: the coarse pass over every
// third offset (strictly better wins), then the fine pass about the best as it moves
// (later ties win).
double SearchByDefinition(const std::vector<uint8_t>& tpl, int t,
                          const std::vector<uint8_t>& window, int w, int& bx, int& by) {
    double s = 0, q = 0, d = 0;
    CAuto2DData::TemplateStatistics(tpl, t, s, q, d);
    const int range = w - t;
    double best = -10.0;
    bx = by = 0;
    for (int oy = 0; oy <= range; oy += 3)
        for (int ox = 0; ox <= range; ox += 3) {
            const double r =
                CAuto2DData::CorrelateAt(tpl.data(), t, s, d, window.data(), w, ox, oy);
            if (r > best) {
                best = r;
                bx = ox;
                by = oy;
            }
        }
    for (int oy = by - 5; oy <= by + 5; ++oy)
        for (int ox = bx - 5; ox <= bx + 5; ++ox) {
            if (ox < 0 || ox > range || oy < 0 || oy > range)
                continue;
            const double r =
                CAuto2DData::CorrelateAt(tpl.data(), t, s, d, window.data(), w, ox, oy);
            if (r >= best) {
                best = r;
                bx = ox;
                by = oy;
            }
        }
    return best;
}

// Template sides about the widths the sums are formed in (multiples of 8 and either side
// of them) and windows from the template's own size up: offset and score are to the last
// bit those of the definition, on noise and on a planted copy.
TEST(Correlation, EveryTemplateSideScoresAsTheDefinition) {
    const struct Case {
        int t, w;
    } cases[] = {{1, 6},   {5, 5},   {7, 12},  {8, 40},  {9, 37},  {15, 64},
                 {16, 16}, {17, 70}, {23, 95}, {24, 30}, {33, 140}};
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    for (const Case& c : cases)
        for (bool planted : {false, true}) {
            std::vector<uint8_t> tpl(size_t(c.t) * c.t), window(size_t(c.w) * c.w);
            for (uint8_t& v : tpl)
                v = next();
            for (uint8_t& v : window)
                v = next();
            if (planted) {
                const int ox = (c.w - c.t) / 2 + 1 > c.w - c.t ? 0 : (c.w - c.t) / 2 + 1;
                const int oy = (c.w - c.t) / 3;
                for (int i = 0; i < c.t; ++i)
                    for (int j = 0; j < c.t; ++j)
                        window[size_t(oy + i) * c.w + ox + j] = tpl[size_t(i) * c.t + j];
            }
            CAuto2DData d;
            int bx = -1, by = -1, ex = -1, ey = -1;
            const double best = d.SearchBestMatch(0, c.t, tpl, window, c.w, bx, by);
            const double expected = SearchByDefinition(tpl, c.t, window, c.w, ex, ey);
            const std::string what = std::to_string(c.t) + " in " + std::to_string(c.w) +
                                     (planted ? " planted" : " noise");
            EXPECT_EQ(best, expected) << what;
            EXPECT_EQ(bx, ex) << what;
            EXPECT_EQ(by, ey) << what;
        }
}

// The targets are searched and centred side by side but taken in list order: a Cancel
// after point k leaves the points before it as a whole run leaves them and every later
// point as it was, and the progress has counted exactly the points taken.
TEST(MeasureCancel, PointsAfterTheCancelKeepTheirPlaces) {
    const testing::SheetPhoto photo = testing::MakeSheetPhoto(testing::SheetPhotoSpec{});
    SheetProject project;
    CAuto2DData whole;
    testing::ProjectFromClickedMarks(whole, photo, project);
    const std::vector<CPoint2D> projected = whole.Points();
    ASSERT_EQ(whole.MatchAllPoints(), 0);
    const std::vector<CPoint2D> matched = whole.Points();
    ASSERT_EQ(whole.CentreAllPoints(), 1);
    const std::vector<CPoint2D> centred = whole.Points();
    const int n = whole.GetPointCount();
    ASSERT_GT(n, 100);

    auto same = [](const CPoint2D& a, const CPoint2D& b) {
        return a.number == b.number && a.x == b.x && a.y == b.y && a.flag == b.flag;
    };
    for (const int k : {1, 40, n}) {
        platform::RecordingProgress progress;
        progress.CancelAtCheck(k);
        CAuto2DData d;
        testing::ProjectFromClickedMarks(d, photo, project);
        d.SetProgress(&progress);
        EXPECT_EQ(d.MatchAllPoints(), 2) << k;
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(same(d.Points()[i], i < k ? matched[i] : projected[i])) << k << " " << i;
        ASSERT_EQ(static_cast<int>(progress.positions.size()), k) << "0, then 1 .. k - 1";
        EXPECT_EQ(progress.positions.back(), k - 1);

        platform::RecordingProgress centring;
        centring.CancelAtCheck(k);
        CAuto2DData c;
        testing::ProjectFromClickedMarks(c, photo, project);
        ASSERT_EQ(c.MatchAllPoints(), 0);
        c.SetProgress(&centring);
        EXPECT_EQ(c.CentreAllPoints(), 0) << k;
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(same(c.Points()[i], i < k ? centred[i] : matched[i])) << k << " " << i;
        // The last target size is the one of the last point centred.
        CAuto2DData alone;
        alone.image_ = photo.image;
        double x = 0, y = 0;
        alone.FindTargetCentre(static_cast<int>(matched[k - 1].x),
                               static_cast<int>(matched[k - 1].y), x, y);
        EXPECT_EQ(c.lastTargetSize_, alone.lastTargetSize_) << k;
    }
}
}  // namespace
}  // namespace lensfit
