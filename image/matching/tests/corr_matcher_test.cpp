// The correlation matcher on generated textures with known shifts: integer shifts along a row and
// over an area, the parabola's sub-pixel refinement, window limits, flat windows and back matching.
#include "image/matching/corr_matcher.h"

#include <cmath>

#include <gtest/gtest.h>

#include "image/matching/tests/synthetic_pair.h"

namespace {

using synth::Grey;

Grey Shifted(const synth::Texture& t, int width, int height, double dx, double dy) {
    return synth::Render(width, height, t, [&](int x, int y, double& tx, double& ty) {
        tx = x - dx;
        ty = y - dy;
    });
}

TEST(CorrMatcher, FindsIntegerShiftAlongRowAndOverArea) {
    synth::Texture t(3);
    Grey a = Shifted(t, 200, 160, 0, 0);
    Grey b = Shifted(t, 200, 160, 7, -3);
    CCorrMatcher m;
    ASSERT_EQ(m.SetImages(a.data(), a.width, a.height, b.data(), b.width, b.height), 1);
    ASSERT_EQ(m.SetWindows(3, CPoint{9, 9}, CPoint{24, 24}), 1);
    CPoint other{100, 80};
    ASSERT_EQ(m.MatchArea(0, CPoint{100, 80}, other), 1);
    EXPECT_EQ(other, (CPoint{107, 77}));
    EXPECT_NEAR(m.BestSimilarity(1), 1.0, 1e-9);
    // The row search keeps the row.
    Grey c = Shifted(t, 200, 160, -5, 0);
    m.SetImages(a.data(), a.width, a.height, c.data(), c.width, c.height);
    m.SetWindows(3, CPoint{9, 9}, CPoint{24, 24});
    CPoint row{100, 80};
    ASSERT_EQ(m.MatchRow(0, CPoint{100, 80}, row), 1);
    EXPECT_EQ(row, (CPoint{95, 80}));
}

TEST(CorrMatcher, ParabolaRefinementOfSubPixelShift) {
    synth::Texture t(5);
    Grey a = Shifted(t, 200, 120, 0, 0);
    for (double shift : {0.3, -0.3, 0.45, 0.0}) {
        Grey b = Shifted(t, 200, 120, 6 + shift, 0);
        CCorrMatcher m;
        m.SetImages(a.data(), a.width, a.height, b.data(), b.width, b.height);
        m.SetWindows(2, CPoint{11, 11}, CPoint{20, 0});
        CPoint p1{100, 60};
        ASSERT_EQ(m.MatchRow(0, CPoint{100, 60}, p1), 1);
        EXPECT_EQ(p1.x, 106 + static_cast<int>(std::lround(shift)));
        double offset = 0.0;
        ASSERT_EQ(m.RefineRow(1, p1.x, offset), 1);
        // The formula of the fit itself on the stored profile.
        const std::vector<double>& prof = m.Profile(1);
        const double pa = prof[p1.x - 1], pb = prof[p1.x], pc = prof[p1.x + 1];
        EXPECT_DOUBLE_EQ(offset, (pa - pc) / (2 * (pa + pc - 2 * pb)));
        // A parabola through a correlation peak is biased towards the whole pixel but moves
        // the right way.
        EXPECT_NEAR(p1.x + offset, 106 + shift, 0.15) << shift;
    }
}

TEST(CorrMatcher, RefinementNeedsTwoColumnsOfMarginAndAreaRefinesBothAxes) {
    Grey a(40, 40, 100);
    CCorrMatcher m;
    m.SetImages(a.data(), 40, 40, a.data(), 40, 40);
    m.SetWindows(1, CPoint{3, 3}, CPoint{4, 4});
    double offset = 0.0;
    EXPECT_EQ(m.RefineRow(1, 1, offset), 0);
    EXPECT_EQ(m.RefineRow(1, 2, offset), 1);
    EXPECT_EQ(m.RefineRow(1, 36, offset), 1);
    EXPECT_EQ(m.RefineRow(1, 37, offset), 0);  // the third-last column

    synth::Texture t(9);
    Grey b = Shifted(t, 120, 120, 0, 0);
    Grey c = Shifted(t, 120, 120, 3.25, -2.3);
    m.SetImages(b.data(), 120, 120, c.data(), 120, 120);
    m.SetWindows(2, CPoint{11, 11}, CPoint{12, 12});
    CPoint p{60, 60};
    ASSERT_EQ(m.MatchArea(0, CPoint{60, 60}, p), 1);
    EXPECT_EQ(p, (CPoint{63, 58}));
    double dx = 0.0;
    double dy = 0.0;
    ASSERT_EQ(m.RefineArea(1, p.x, p.y, dx, dy), 1);
    EXPECT_NEAR(p.x + dx, 63.25, 0.15);
    EXPECT_NEAR(p.y + dy, 57.7, 0.15);
}

TEST(CorrMatcher, LargestWindowMustFitAroundThePoint) {
    synth::Texture t(1);
    Grey a = Shifted(t, 120, 120, 0, 0);
    CCorrMatcher m;
    m.SetImages(a.data(), 120, 120, a.data(), 120, 120);
    // 9, 18 and 36 pixels: the largest needs 18 pixels left of the point.
    ASSERT_EQ(m.SetWindows(3, CPoint{9, 9}, CPoint{6, 6}), 1);
    CPoint p{17, 60};
    EXPECT_EQ(m.MatchRow(0, CPoint{17, 60}, p), 0);
    p = CPoint{18, 60};
    EXPECT_EQ(m.MatchRow(0, CPoint{18, 60}, p), 1);
    EXPECT_EQ(p.x, 18);
    // Window count and sizes that an image cannot hold are refused.
    EXPECT_EQ(m.SetWindows(0, CPoint{9, 9}, CPoint{6, 6}), 0);
    EXPECT_EQ(m.SetWindows(11, CPoint{1, 1}, CPoint{6, 6}), 0);
    EXPECT_EQ(m.SetWindows(3, CPoint{31, 9}, CPoint{6, 6}), 0);
    EXPECT_EQ(m.SetImages(nullptr, 10, 10, a.data(), 10, 10), 0);
}

TEST(CorrMatcher, FlatWindowsAreLeftOutAndInvertedWindowsScoreZero) {
    // The point sits on a flat patch of 11 x 11 inside texture: the first window (9 x 9) is
    // flat and left out, the second (18 x 18) decides.
    synth::Texture t(2);
    Grey a = Shifted(t, 120, 120, 0, 0);
    for (int y = 55; y < 66; ++y)
        for (int x = 55; x < 66; ++x)
            a.at(x, y) = 128;
    Grey b = a;
    CCorrMatcher m;
    m.SetImages(a.data(), 120, 120, b.data(), 120, 120);
    m.SetMinVariance(4);
    m.SetWindows(2, CPoint{9, 9}, CPoint{10, 0});
    CPoint p{62, 60};
    ASSERT_EQ(m.MatchRow(0, CPoint{60, 60}, p), 1);
    EXPECT_EQ(p.x, 60);
    // All windows flat: no search.
    Grey flat(120, 120, 90);
    m.SetImages(flat.data(), 120, 120, b.data(), 120, 120);
    m.SetWindows(2, CPoint{9, 9}, CPoint{10, 0});
    p = CPoint{60, 60};
    EXPECT_EQ(m.MatchRow(0, CPoint{60, 60}, p), 0);
    // An inverted copy correlates at -1, which scores 0 everywhere it is exact.
    Grey inv = a;
    for (uint8_t& v : inv.pixels)
        v = static_cast<uint8_t>(255 - v);
    m.SetImages(a.data(), 120, 120, inv.data(), 120, 120);
    m.SetWindows(1, CPoint{9, 9}, CPoint{0, 0});
    p = CPoint{30, 30};
    EXPECT_EQ(m.MatchRow(0, CPoint{30, 30}, p), 0);
}

TEST(CorrMatcher, BackMatchToleranceAcceptsTwoAndRejectsThree) {
    // Image 0 repeats its texture with period t around the point, so matching back from
    // the (unique) match in image 1 lands on the first copy, t columns left of the start.
    synth::Texture texture(4);
    for (int period : {1, 2, 3}) {
        Grey a = Shifted(texture, 120, 80, 0, 0);
        for (int y = 0; y < 80; ++y)
            for (int x = 40 - period - 4; x < 45; ++x)
                a.at(x, y) = a.at(40 + ((x - 40) % period + period) % period, y);
        // Image 1: image 0's window around (40, 40) at column 70, other texture around it.
        Grey b = Shifted(synth::Texture(99), 120, 80, 0, 0);
        for (int y = 36; y <= 44; ++y)
            for (int x = -4; x <= 4; ++x)
                b.at(70 + x, y) = a.at(40 + x, y);
        CCorrMatcher m;
        m.SetImages(a.data(), 120, 80, b.data(), 120, 80);
        m.SetWindows(1, CPoint{9, 9}, CPoint{8, 0});
        CPoint p1{68, 40};
        const int accepted = m.MatchRowBack(CPoint{40, 40}, p1, 2);
        EXPECT_EQ(p1.x, 70) << period;
        EXPECT_EQ(accepted, period <= 2 ? 1 : 0) << period;
        EXPECT_NEAR(m.ForwardSimilarity(), 1.0, 1e-9);
    }
}

}  // namespace
