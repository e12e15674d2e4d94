// One surface over several stereo pairs of a rendered strip: the nearest pair first, the
// join radius, the merged TIN against the known surface, and the pairs that miss the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/tin/tin.h"
#include "image/matching/area_matcher.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stereotest;

CPolyline StripArea(double x0, double y0, double x1, double y1) {
    CPolyline p;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k)
        p.AddVertex(CVertex(xs[k], ys[k], SurfaceHeight(xs[k], ys[k])));
    p.SetClosed();
    return p;
}

class MultiPairTest : public ::testing::Test {
protected:
    void Make(int cameras, const CPolyline& area) {
        folder_ = dir_.path() + "/model/";
        platform::CreateDirectories(folder_);
        strip_ = std::make_unique<Strip>(folder_, cameras);
        model().m_polylines.push_back(area);
        model().m_polylines.back().selected = 1;
        ASSERT_TRUE(pair_.OpenPair(&model(), 0, false, false, false, false));
    }
    CModelData& model() { return strip_->model(); }

    testsupport::TempDir dir_;
    std::string folder_;
    std::unique_ptr<Strip> strip_;
    CStereoPair pair_;
};

TEST_F(MultiPairTest, TheNearestFlaggedPairComesFirst) {
    Make(4, StripArea(2.6, -0.3, 3.0, 0.3));
    // Centres at x = 0, 1.6, 3.2, 4.8: the pair (2, 3) scores 0.6 + 2.0, (1, 2) 1.2 + 0.6.
    EXPECT_EQ(pair_.FindNearestPair({1, 1, 1}, {0, 0, 0}, 0), 1);
    EXPECT_EQ(pair_.FindNearestPair({1, 1, 1}, {0, 1, 0}, 0), 2);
    EXPECT_EQ(pair_.FindNearestPair({1, 0, 0}, {0, 0, 0}, 0), 0);
    EXPECT_EQ(pair_.FindNearestPair({1, 1, 1}, {1, 1, 1}, 0), -1);
    EXPECT_EQ(pair_.FindNearestPair({1, 1}, {0, 0}, 0), -1);  // not one flag per pair
    EXPECT_EQ(pair_.FindNearestPair({1, 1, 1}, {0, 0, 0}, 3), -1);
}

TEST_F(MultiPairTest, AVertexExactlyAtTheJoinRadiusIsInserted) {
    Make(2, StripArea(0.2, -0.3, 0.6, 0.3));
    CTin merged;
    for (const auto& [x, y] :
         {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}, {5.0, 5.0}})
        merged.AddPoint(x, y, 1.0);
    ASSERT_TRUE(merged.Build(0.0));
    CTin pairTin;
    pairTin.AddPoint(5.5, 5.0, 2.0);    // exactly r = 0.5 from (5, 5): inserted
    pairTin.AddPoint(5.0, 5.49, 2.0);   // inside r: skipped
    pairTin.AddPoint(20.0, 20.0, 2.0);  // outside the merged triangles: not inserted
    pairTin.AddPoint(5.7, 5.0, 2.0);    // 0.2 from the one just inserted: inserted all the same
    pairTin.AddPoint(7.0, 9.0, 2.0);    // used by no triangle of the pair: not inserted
    for (const auto& [a, b, c] : {std::tuple{0, 1, 2}, {1, 3, 2}})
        pairTin.AddTriangle(a, b, c);
    platform::RecordingProgress progress;
    pair_.m_progress = &progress;
    ASSERT_TRUE(pair_.JoinPairSurface(pairTin, 0.5, merged));
    ASSERT_EQ(merged.points.GetSize(), 7);
    EXPECT_EQ(merged.points[5].x, 5.5);
    EXPECT_EQ(merged.points[6].x, 5.7);
    ASSERT_FALSE(progress.statuses.empty());
    EXPECT_EQ(progress.statuses.back(), "Connecting Surfaces...");
    EXPECT_EQ(progress.upper(), 5);
    // A cancel asks first; No goes on, Yes stops.
    platform::RecordingPrompts prompts;
    prompts.Answer(platform::PromptAnswer::No);
    prompts.Answer(platform::PromptAnswer::Yes);
    progress.checks = 0;
    progress.CancelAtCheck(1);
    CTin again = merged;
    EXPECT_TRUE(pair_.JoinPairSurface(pairTin, 0.5, again));
    progress.checks = 0;
    EXPECT_FALSE(pair_.JoinPairSurface(pairTin, 0.5, again));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, "Cancel processing?");
}

TEST_F(MultiPairTest, TwoPairsMeasureOneSurfaceThatNeitherCoversAlone) {
    // Pair (0, 1) sees x from -0.8 to 2.4, pair (1, 2) from 0.8 to 4.0.
    Make(3, StripArea(-0.4, -0.5, 3.4, 0.5));
    CSurfaceSettings settings;
    settings.meshInterval = 0.08;  // the median filter on, as the dialog proposes
    std::vector<int> flags{1, 1};
    CTin merged;
    ASSERT_EQ(pair_.MeasureSurfaceOverPairs(0, settings, flags, merged),
              CStereoPair::MultiPairResult::kDone);
    EXPECT_EQ(flags, (std::vector<int>{1, 1}));
    // Covered: the rectangle of 3.8 m2 less a border of at most 10 cm that the matcher's
    // template (15 pixels of 1 cm) and the grid step keep free.
    const double plan = merged.GetPlanArea();
    RecordProperty("merged_plan_area_m2", std::to_string(plan));
    RecordProperty("merged_vertices", std::to_string(merged.points.GetSize()));
    EXPECT_GT(plan, 3.6 * 0.8);
    EXPECT_LT(plan, 3.8 + 1e-6);
    // Both sides of the join are measured: vertices on either side of x = 1.6.
    int west = 0, east = 0;
    // Heights: one pixel of parallax is (H / B) ground pixels = 6.25 cm. All but a few
    // vertices hold a fifth of it, seams included; the few are false matches at the area's
    // edge, where the filters have no full window, and stay under two pixels.
    const double pixelHeight = kFlyingHeight / kBase * (kFlyingHeight * kPixel / kFocal);
    double sum = 0.0, worst = 0.0;
    int n = 0, off = 0;
    for (int i = 0; i < merged.points.GetSize(); ++i) {
        const CXYZTin& p = merged.points[i];
        if (!merged.IsVertexUsed(i))
            continue;
        EXPECT_TRUE(p.x > -0.4 - 1e-9 && p.x < 3.4 + 1e-9 && p.y > -0.5 - 1e-9 && p.y < 0.5 + 1e-9)
            << p.x << " " << p.y;
        (p.x < 1.4 ? west : east) += p.x < 1.4 || p.x > 1.8 ? 1 : 0;
        const double e = p.z - SurfaceHeight(p.x, p.y);
        sum += e * e;
        worst = std::max(worst, std::fabs(e));
        off += std::fabs(e) > 0.2 * pixelHeight ? 1 : 0;
        ++n;
    }
    ASSERT_GT(n, 300);
    EXPECT_GT(west, 100);
    EXPECT_GT(east, 100);
    const double rms = std::sqrt(sum / n);
    RecordProperty("height_rms_mm", std::to_string(rms * 1000.0));
    RecordProperty("height_worst_mm", std::to_string(worst * 1000.0));
    EXPECT_LE(off, n / 100);
    EXPECT_LT(rms, 0.15 * pixelHeight);
    EXPECT_LT(worst, 2.0 * pixelHeight);
    // The area's own corners keep their exact ground coordinates.
    for (const CVertex& v : model().m_polylines[0].vertices) {
        bool kept = false;
        for (int i = 0; i < merged.points.GetSize() && !kept; ++i)
            kept =
                merged.points[i].x == v.x && merged.points[i].y == v.y && merged.points[i].z == v.z;
        EXPECT_TRUE(kept);
    }
}

TEST_F(MultiPairTest, APairThatMissesTheAreaIsUnflagged) {
    // Pair (2, 3) sees x from 2.4 on only.
    Make(4, StripArea(-0.3, -0.4, 2.1, 0.4));
    CSurfaceSettings settings;
    settings.meshInterval = 0.1;
    settings.median = 0;
    std::vector<int> flags{1, 1, 1};
    CTin merged;
    ASSERT_EQ(pair_.MeasureSurfaceOverPairs(0, settings, flags, merged),
              CStereoPair::MultiPairResult::kDone);
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 0}));
    // Only that pair flagged: nothing can be measured.
    std::vector<int> only{0, 0, 1};
    EXPECT_EQ(pair_.MeasureSurfaceOverPairs(0, settings, only, merged),
              CStereoPair::MultiPairResult::kNoPair);
    EXPECT_EQ(only, (std::vector<int>{0, 0, 0}));
}

// A model oriented from instrument field data matches each pair coarse to fine: the coarse
// pass finds the rows, the fine one the surface, as true as the ordinary matching.
TEST_F(MultiPairTest, AFieldOrientedModelMeasuresTheSurfaceCoarseToFine) {
    Make(3, StripArea(-0.4, -0.5, 3.4, 0.5));
    model().m_orientationMethod = 5;
    const double pixelHeight = kFlyingHeight / kBase * (kFlyingHeight * kPixel / kFocal);
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "correlation" : "least squares");
        model().m_matchingMethod = method;
        CSurfaceSettings settings;
        settings.meshInterval = 0.08;
        std::vector<int> flags{1, 1};
        CTin merged;
        ASSERT_EQ(pair_.MeasureSurfaceOverPairs(0, settings, flags, merged),
                  CStereoPair::MultiPairResult::kDone);
        EXPECT_EQ(flags, (std::vector<int>{1, 1}));
        double sum = 0.0;
        int n = 0;
        for (int i = 0; i < merged.points.GetSize(); ++i) {
            if (!merged.IsVertexUsed(i))
                continue;
            const CXYZTin& p = merged.points[i];
            const double e = p.z - SurfaceHeight(p.x, p.y);
            sum += e * e;
            ++n;
        }
        ASSERT_GT(n, 300);
        const double rms = std::sqrt(sum / n);
        RecordProperty(method == 0 ? "field_corr_rms_mm" : "field_lsm_rms_mm",
                       std::to_string(rms * 1000.0));
        EXPECT_LT(rms, 0.15 * pixelHeight);
    }
}

// A pair that cannot be matched is skipped in an ordinary model; in a field-oriented one it
// ends the run on that pair, which stays flagged.
TEST_F(MultiPairTest, AFieldOrientedPairThatCannotBeMatchedEndsTheRun) {
    Make(3, StripArea(-0.4, -0.5, 3.4, 0.5));
    model().m_matchingMethod = 7;  // no matcher answers to it
    struct Case {
        int method;
        CStereoPair::MultiPairResult result;
        std::vector<int> flags;
    };
    for (const Case& c : {Case{2, CStereoPair::MultiPairResult::kNoPair, {0, 0}},
                          Case{5, CStereoPair::MultiPairResult::kUnmatched, {1, 1}}}) {
        SCOPED_TRACE(c.method);
        model().m_orientationMethod = c.method;
        CSurfaceSettings settings;
        settings.meshInterval = 0.08;
        std::vector<int> flags{1, 1};
        CTin merged;
        EXPECT_EQ(pair_.MeasureSurfaceOverPairs(0, settings, flags, merged), c.result);
        EXPECT_EQ(flags, c.flags);
    }
}

// A field-oriented pair whose right image sits two rows lower than the epipolar geometry
// says: the coarse pass finds the rows, and the fine pass puts every grid point on the right
// column that the true pair gives.
TEST_F(MultiPairTest, CoarseToFineFollowsARowOffsetOfTheRightImage) {
    Make(2, StripArea(0.2, -0.4, 1.4, 0.4));
    ASSERT_TRUE(pair_.OpenPair(&model(), 0, true, false, true, false));
    model().m_matchingMethod = 1;
    std::vector<CXYZ> truth;
    ASSERT_NE(pair_.MatchSurfaceGrid(0, 0.08, false, 0, 0, false, true, false, truth), 0);
    ASSERT_GT(truth.size(), 50u);

    constexpr int kRows = 2;
    const CDibEx original = pair_.m_rightPyramid[0];
    CDibEx shifted;
    ASSERT_TRUE(shifted.CopyFrom(&original, true, 0));
    const int channels = original.GetBitCount() / 8;
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x)
            for (int k = 0; k < channels; ++k) {
                uint8_t value = 0;
                ASSERT_TRUE(original.GetPixel(&value, x, std::max(0, y - kRows), k));
                ASSERT_TRUE(shifted.SetPixel(&value, x, y, k));
            }
    pair_.m_rightPyramid.clear();
    ASSERT_TRUE(BuildImagePyramid(shifted, pair_.m_rightPyramid));

    std::vector<CXYZ> matched;
    ASSERT_NE(pair_.MatchAreaCoarseToFine(0, 0.08, false, 0, 0, false, true, false, matched), 0);
    int same = 0, off = 0;
    for (const CXYZ& p : matched)
        for (const CXYZ& t : truth) {
            if (std::fabs(p.x - t.x) > 1e-6 || std::fabs(p.y - t.y) > 1e-6)
                continue;
            ++(std::fabs(p.z - t.z) < 0.3 ? same : off);
            break;
        }
    RecordProperty("grid_points_true", std::to_string(truth.size()));
    RecordProperty("grid_points_on_true_column", std::to_string(same));
    RecordProperty("grid_points_off", std::to_string(off));
    EXPECT_GT(same, static_cast<int>(truth.size()) * 7 / 10);
    EXPECT_LE(off, same / 20);
}

}  // namespace
