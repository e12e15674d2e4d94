// The correlation of the right mark on rendered epipolar pairs of known parallax: window
// sizes, sub-pixel landing of both methods, texture-less areas and marks near the top.
#include "stereo/mark_correlation.h"

#include <gtest/gtest.h>

#include "image/matching/tests/synthetic_pair.h"

namespace {

CMarkMatchSetup MatchSetup(int method) {
    CMarkMatchSetup s;
    s.method = method;
    s.templateSize = 15;
    s.searchSize = 101;
    s.varianceThreshold = 1.0;
    return s;
}

constexpr int kCC = CMarkMatchSetup::kCrossCorrelation;
constexpr int kLsm = CMarkMatchSetup::kLeastSquares;

TEST(MarkCorrelation, WindowSizesOfBothMethods) {
    int hw = 0, hh = 0;
    ASSERT_TRUE(MarkWindowHalfSize(MatchSetup(kCC), hw, hh));
    EXPECT_EQ(2 * hw + 1, 131);
    EXPECT_EQ(2 * hh + 1, 61);
    ASSERT_TRUE(MarkWindowHalfSize(MatchSetup(kLsm), hw, hh));
    EXPECT_EQ(2 * hw + 1, 131);
    EXPECT_EQ(2 * hh + 1, 17);
    EXPECT_FALSE(MarkWindowHalfSize(MatchSetup(2), hw, hh));
    // Another method runs nothing.
    synth::Texture texture(5);
    synth::Grey l, r;
    synth::RenderEpipolarPair(
        320, 200, texture, [](double, double) { return 6.0; }, l, r);
    const CMarkCorrelation c = CorrelateMarkPair(
        synth::ToDib(l), synth::ToDib(r), CXYZ(160, 100, 0), CXYZ(160, 100, 0), MatchSetup(5));
    EXPECT_FALSE(c.ran);
    EXPECT_FALSE(c.found);
}

// The right image sees the left column x at x - parallax.
TEST(MarkCorrelation, RightMarkLandsWithinATenthOfAPixel) {
    synth::Texture texture(11);
    synth::Grey l, r;
    const double parallax = 17.35;
    synth::RenderEpipolarPair(
        360, 220, texture, [&](double, double) { return parallax; }, l, r);
    const CDibEx left = synth::ToDib(l), right = synth::ToDib(r);
    struct Case {
        int method;
        double column, row, start;
    };
    for (const Case c : {Case{kCC, 180.0, 110.0, 170.0},
                         {kCC, 171.4, 96.6, 150.0},
                         {kLsm, 180.0, 110.0, 170.0},
                         {kLsm, 171.4, 96.6, 150.0},
                         {kLsm, 200.75, 40.25, 190.0}}) {
        const CMarkCorrelation m = CorrelateMarkPair(left, right, CXYZ(c.column, c.row, 0),
                                                     CXYZ(c.start, c.row, 0), MatchSetup(c.method));
        SCOPED_TRACE(testing::Message() << "method " << c.method << " at " << c.column);
        ASSERT_TRUE(m.ran);
        ASSERT_TRUE(m.found);
        EXPECT_NEAR(m.rightColumn, c.column - parallax, 0.1);
    }
}

TEST(MarkCorrelation, FlatImageGivesNoMatch) {
    synth::Grey flat(360, 220, 128);
    const CDibEx image = synth::ToDib(flat);
    for (int method : {kCC, kLsm}) {
        const CMarkCorrelation m = CorrelateMarkPair(image, image, CXYZ(180.5, 110, 0),
                                                     CXYZ(170, 110, 0), MatchSetup(method));
        EXPECT_TRUE(m.ran) << method;
        EXPECT_FALSE(m.found) << method;
    }
}

TEST(MarkCorrelation, MarkTwentyRowsFromTheTop) {
    synth::Texture texture(3);
    synth::Grey l, r;
    synth::RenderEpipolarPair(
        360, 220, texture, [](double, double) { return 9.0; }, l, r);
    const CDibEx left = synth::ToDib(l), right = synth::ToDib(r);
    const CXYZ mark(180.0, 20.0, 0), start(175.0, 20.0, 0);
    // Cross-correlation needs 30 rows above the mark.
    const CMarkCorrelation cc = CorrelateMarkPair(left, right, mark, start, MatchSetup(kCC));
    EXPECT_FALSE(cc.ran);
    EXPECT_FALSE(cc.found);
    // Least-squares matching needs 8.
    const CMarkCorrelation lsm = CorrelateMarkPair(left, right, mark, start, MatchSetup(kLsm));
    EXPECT_TRUE(lsm.ran);
    ASSERT_TRUE(lsm.found);
    EXPECT_NEAR(lsm.rightColumn, 171.0, 0.1);
    // And the bottom: the window may not reach the last row.
    const CXYZ low(180.0, 219 - 8, 0);
    EXPECT_FALSE(CorrelateMarkPair(left, right, low, low, MatchSetup(kLsm)).ran);
    // Sideways the window is clipped, not refused.
    const CXYZ edge(20.0, 110.0, 0), edgeStart(12.0, 110.0, 0);
    EXPECT_TRUE(CorrelateMarkPair(left, right, edge, edgeStart, MatchSetup(kLsm)).ran);
}

}  // namespace
