// The correlation of the right mark on rendered epipolar pairs of known parallax: window
// sizes, sub-pixel landing of both methods, texture-less areas and marks near the top; and
// on a slice of the demonstration pair, from near and far starts.
#include "stereo/mark_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/matching/tests/synthetic_pair.h"
#include "stereo/tests/mark_correlation_sample.h"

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

// One side of the demonstration slice as an 8-bit bitmap.
CDibEx SampleSide(const char* const (&rows)[mark_sample::kHeight]) {
    synth::Grey g(mark_sample::kWidth, mark_sample::kHeight);
    for (int y = 0; y < mark_sample::kHeight; ++y)
        for (int x = 0; x < mark_sample::kWidth; ++x)
            g.at(x, y) = uint8_t(std::stoi(std::string(rows[y] + 2 * x, 2), nullptr, 16));
    return synth::ToDib(g);
}

// The mark on P8 of the demonstration pair, wherever the mouse put it within the pixel and
// wherever the right mark started within the search (a small move or a large jump): the
// least-squares correlation lands on P8 in the right image, within a pixel. A back match
// refused as diverging while it closed in, and one started away from the left mark, left
// the mark on the wrong paving tile.
TEST(MarkCorrelation, LeastSquaresFindsThePavingsTargetFromNearAndFarStarts) {
    const CDibEx left = SampleSide(mark_sample::kLeft), right = SampleSide(mark_sample::kRight);
    constexpr double kRow = 148 - mark_sample::kFirstRow, kRightP8 = 61.4;
    for (const double column : {37.0, 37.3, 37.6})
        for (const double row : {kRow, kRow + 0.5})
            for (const int start : {-40, -20, -5, 0, 5, 20, 40}) {
                SCOPED_TRACE(testing::Message() << "mark at " << column << ", " << row
                                                << ", right mark started " << start);
                const CMarkCorrelation m =
                    CorrelateMarkPair(left, right, CXYZ(column, row, 0),
                                      CXYZ(kRightP8 + start + 0.37, row, 0), MatchSetup(kLsm));
                ASSERT_TRUE(m.ran);
                EXPECT_TRUE(m.found);
                if (m.found) {
                    EXPECT_NEAR(m.rightColumn, kRightP8 + (column - 37.0), 1.0);
                }
            }
}

}  // namespace
