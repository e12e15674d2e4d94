// The correlation matcher on generated textures with known shifts: integer shifts along a row and
// over an area, the parabola's sub-pixel refinement, window limits, flat windows and back matching.
#include "image/matching/corr_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/matching/tests/synthetic_pair.h"

namespace {

using synth::Grey;

// Checks the correlation search in two ways: against shifts known from rendering, and against a
// plain recomputation of the similarity surface. Shifted moves a texture by (dx, dy), so content
// at a point of the unshifted image lies at that point plus the shift. A matcher needs SetImages,
// then SetWindows, then a match call, whose point argument is the start on entry and the result on
// return. Refinement then reads the profile that the search stored for the searched image. The
// last test runs one matcher over many cases in both directions and compares its profile with
// direct::Run bit by bit.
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
    // Direction 0 takes its reference window from image 0 and searches image 1, so similarity and
    // profile are read with index 1. A search size of 24 reaches 12 pixels to each side, enough
    // for the shift of (7, -3).
    ASSERT_EQ(m.MatchArea(0, CPoint{100, 80}, other), 1);
    EXPECT_EQ(other, (CPoint{107, 77}));
    // A whole-pixel shift reproduces the same grey values, so all three windows correlate
    // perfectly and their product stays 1.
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
        // lround gives 0 for all four shifts, so the whole-pixel peak is column 106 each time and
        // the fraction has to come from RefineRow.
        EXPECT_EQ(p1.x, 106 + static_cast<int>(std::lround(shift)));
        double offset = 0.0;
        ASSERT_EQ(m.RefineRow(1, p1.x, offset), 1);
        // The formula of the fit itself on the stored profile.
        const std::vector<double>& prof = m.Profile(1);
        // The profile is indexed by column of the searched image. The vertex of the parabola lies
        // towards the higher neighbour: with 0.8, 1.0 and 0.9 the offset is -0.1 / (2 * -0.3),
        // about +0.17.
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
    // No search has run yet, so these calls show the margin rule alone. With 40 columns the
    // accepted ones run from 2 to 36, which leaves one column more on the right than on the left.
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
    // The true position is (63.25, 57.7). The row rounds up to 58, so the refinement below has to
    // return a negative dy of about -0.3.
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
    // Windows double in size, so eleven of them starting at 1 pixel would end at 1024 in an image
    // of 120.
    EXPECT_EQ(m.SetWindows(11, CPoint{1, 1}, CPoint{6, 6}), 0);
    // Here only the width is too large: 31 becomes 124 in the third window, while 9 becomes 36 and
    // would fit.
    EXPECT_EQ(m.SetWindows(3, CPoint{31, 9}, CPoint{6, 6}), 0);
    EXPECT_EQ(m.SetImages(nullptr, 10, 10, a.data(), 10, 10), 0);
}

TEST(CorrMatcher, FlatWindowsAreLeftOutAndInvertedWindowsScoreZero) {
    // The point sits on a flat patch of 11 x 11 inside texture: the first window (9 x 9) is
    // flat and left out, the second (18 x 18) decides.
    synth::Texture t(2);
    Grey a = Shifted(t, 120, 120, 0, 0);
    // The patch covers columns and rows 55 to 65. Around (60, 60) the first window spans 56 to 64
    // and sees only grey 128, while the second spans 51 to 68 and reaches the texture.
    for (int y = 55; y < 66; ++y)
        for (int x = 55; x < 66; ++x)
            a.at(x, y) = 128;
    Grey b = a;
    CCorrMatcher m;
    m.SetImages(a.data(), 120, 120, b.data(), 120, 120);
    m.SetMinVariance(4);
    m.SetWindows(2, CPoint{9, 9}, CPoint{10, 0});
    // The start is two columns off, so returning it unchanged would not pass.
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
    // A search size of 0 leaves the start as the single candidate. Its score is (-1 + 1) / 2 = 0,
    // and a match needs a score above 0.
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
        // Columns 40 to 40 + period - 1 are the source and map to themselves, so copying in place
        // is sound. The second modulo is there because % keeps the sign in C++: for x = 35 and
        // period 3, -5 % 3 is -2, which becomes 1 and reads column 41. The range starts at 36 -
        // period so that the whole window around 40 - period equals the one around 40.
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
        // The forward match is reported even when matching back rejects it, as it does for period
        // 3.
        EXPECT_EQ(p1.x, 70) << period;
        EXPECT_EQ(accepted, period <= 2 ? 1 : 0) << period;
        EXPECT_NEAR(m.ForwardSimilarity(), 1.0, 1e-9);
    }
}

}  // namespace

namespace direct {

// The similarity surface straight from its definition: every window's sums taken afresh
// at every position, the same floating-point steps as the matcher. The matcher's running
// sums and row-wise products must give the same surface bit for bit.
struct Search {
    // ok means a position scored above 0, whereas searched means only that the scan ran. A scan
    // can finish with searched set and ok still 0, and found then keeps the start.
    int ok = 0;
    bool searched = false;
    CPoint found;
    double best = 0.0;
    std::vector<double> profile;
};

// Scores each candidate position in s against the windows around p in r. Window k is the first
// size shifted left by k, and a candidate's score is the product over the windows that have enough
// contrast in r. An early return leaves searched false and the profile all zero. A row search
// fills one entry per column, an area search one per pixel in row order. The order of the
// floating-point operations matters, because the caller compares bits.
Search Run(const Grey& r, const Grey& s, int count, CPoint first, CPoint search, int minVariance,
           CPoint p, CPoint start, bool area) {
    Search out;
    out.found = start;
    out.profile.assign(area ? size_t(s.width) * s.height : size_t(s.width), 0.0);
    std::vector<CPoint> size, half;
    for (int k = 0; k < count; ++k) {
        size.push_back(CPoint{first.x << k, first.y << k});
        // An even window extends one pixel less to the right: size 18 has half 9 and covers -9 to
        // +8, while size 9 covers -4 to +4. The minimum of 1 applies to windows one pixel wide or
        // high.
        half.push_back(CPoint{std::max(1, size[k].x / 2), std::max(1, size[k].y / 2)});
    }
    const CPoint big = half.back();
    const CPoint bigSize = size.back();
    if (p.x < big.x || p.x >= r.width - big.x || p.y < big.y || p.y >= r.height - big.y)
        return out;
    std::vector<int64_t> rSum(count);
    std::vector<double> rDev(count);
    std::vector<bool> used(count);
    bool any = false;
    for (int k = 0; k < count; ++k) {
        int64_t sum = 0, squares = 0;
        for (int i = 0; i < size[k].y; ++i)
            for (int j = 0; j < size[k].x; ++j) {
                const int v = r.at(p.x - half[k].x + j, p.y - half[k].y + i);
                sum += v;
                squares += v * v;
            }
        const int n = size[k].x * size[k].y;
        const double mean = static_cast<double>(sum) / n;
        rSum[k] = sum;
        // Sum of squared deviations from the mean, not divided by n: for pixels 1 and 3 it is 10 -
        // 4 * 2 = 2.
        rDev[k] = static_cast<double>(squares) - static_cast<double>(sum) * mean;
        // The threshold is scaled by n because rDev is a sum. The comparison is strict, so a flat
        // window drops out even with minVariance 0.
        used[k] = rDev[k] > static_cast<double>(n) * minVariance;
        any = any || used[k];
    }
    if (!any)
        return out;
    const CPoint sh{std::max(0, search.x / 2), std::max(0, search.y / 2)};
    const int x0 = std::max(start.x - sh.x, big.x);
    // The range is cut so that the largest window stays inside s. For width 131 and size 36 the
    // last column is min(131 - 18 - 1, 131 - 36 + 18) = 112.
    const int x1 = std::min({start.x + sh.x, s.width - big.x - 1, s.width - bigSize.x + big.x});
    int y0 = start.y, y1 = start.y;
    if (area) {
        y0 = std::max(start.y - sh.y, big.y);
        y1 = std::min({start.y + sh.y, s.height - big.y - 1, s.height - bigSize.y + big.y});
    } else if (start.y < big.y || start.y > s.height - big.y - 1 ||
               start.y > s.height - bigSize.y + big.y) {
        // A row search may not move to another row, so a start row too close to the border ends it
        // instead of being clamped.
        return out;
    }
    if (x0 > x1 || y0 > y1)
        return out;
    out.searched = true;
    // Starting at 0 with a strict comparison means that a zero score never wins and that the first
    // of several equal scores is kept, in row order.
    double best = 0.0;
    CPoint at = start;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double product = 1.0;
            for (int k = 0; k < count; ++k) {
                if (!used[k])
                    continue;
                int64_t sum = 0, squares = 0, cross = 0;
                for (int i = 0; i < size[k].y; ++i)
                    for (int j = 0; j < size[k].x; ++j) {
                        const int v = s.at(x - half[k].x + j, y - half[k].y + i);
                        sum += v;
                        squares += v * v;
                        cross += v * r.at(p.x - half[k].x + j, p.y - half[k].y + i);
                    }
                const int n = size[k].x * size[k].y;
                const double sSum = static_cast<double>(sum);
                const double sMean = sSum / n;
                const double dss = static_cast<double>(squares) - sSum * sMean;
                const double sxy =
                    static_cast<double>(cross) - static_cast<double>(rSum[k]) * sMean;
                const double drs = rDev[k] * dss;
                double value = 0.0;
                // A flat window in s makes drs 0. Its value then stays 0 and clears the whole
                // product, unlike a flat window in r, which is skipped. The test also keeps the
                // square root and division off zero and negative values.
                if (drs > 0.0)
                    value = std::min(1.0, (sxy / std::sqrt(drs) + 1.0) / 2.0);
                product *= value;
            }
            out.profile[area ? size_t(y) * s.width + x : size_t(x)] = product;
            if (product > best) {
                best = product;
                at = CPoint{x, y};
            }
        }
    if (!(best > 0.0))
        return out;
    out.ok = 1;
    // For a row search found.y is left at the start row.
    out.found.x = at.x;
    if (area)
        out.found.y = at.y;
    out.best = best;
    return out;
}

}  // namespace direct

TEST(CorrMatcher, SurfaceEqualsTheDirectSumsBitForBit) {
    // Full-range noise (the largest products), texture, and a half-flat image so that some
    // windows drop out; odd, even and oblong windows; searches cut by the border; one
    // matcher for all searches, so each surface must also be free of the one before.
    std::mt19937 rng(11);
    // The output of mt19937 is fixed by the standard, so the seed gives the same noise on every
    // platform.
    Grey noise(150, 110);
    for (uint8_t& v : noise.pixels)
        v = static_cast<uint8_t>(rng() & 255);
    synth::Texture t(6);
    Grey texture = Shifted(t, 150, 110, 0, 0);
    // The differing size, 131 x 97, would expose a mix-up of the two images' widths or heights.
    Grey shifted = Shifted(t, 131, 97, 2.6, -1.4);
    Grey half = texture;
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < 75; ++x)
            half.at(x, y) = 77;
    struct Case {
        const Grey* r;
        const Grey* s;
        int count;
        CPoint first;
        CPoint search;
        int minVariance;
        CPoint p;
        CPoint start;
        bool area;
    };
    // The search of 200 reaches 100 pixels each way from (140, 100) and is cut to columns 40 to
    // 136 and rows 7 to 102 in direction 0. In the first case with half, direction 1 searches the
    // half-flat image from column 62, where the smallest window covers columns 60 to 64 and scores
    // 0.
    const Case cases[] = {
        {&noise, &noise, 1, {21, 21}, {64, 64}, 0, {75, 55}, {70, 60}, true},
        {&texture, &shifted, 3, {9, 9}, {30, 20}, 0, {70, 50}, {72, 49}, true},
        {&texture, &shifted, 2, {8, 5}, {40, 0}, 0, {60, 40}, {61, 40}, false},
        {&shifted, &texture, 1, {2, 2}, {7, 7}, 0, {3, 3}, {2, 2}, true},
        {&texture, &noise, 2, {13, 7}, {200, 200}, 0, {40, 30}, {140, 100}, true},
        {&half, &texture, 3, {5, 5}, {24, 24}, 2, {74, 55}, {74, 55}, true},
        {&half, &half, 2, {6, 6}, {16, 0}, 1, {76, 50}, {76, 50}, false},
        {&noise, &texture, 1, {31, 3}, {50, 4}, 0, {60, 60}, {130, 108}, true},
        {&noise, &shifted, 2, {4, 9}, {33, 0}, 0, {30, 40}, {0, 40}, false},
        {&texture, &texture, 1, {16, 16}, {9, 9}, 0, {75, 55}, {75, 55}, true},
    };
    CCorrMatcher m;
    for (int round = 0; round < 2; ++round) {
        int index = 0;
        for (const Case& c : cases) {
            for (int direction : {0, 1}) {
                const Grey& ref = direction == 0 ? *c.r : *c.s;
                const Grey& sea = direction == 0 ? *c.s : *c.r;
                m.SetImages(c.r->data(), c.r->width, c.r->height, c.s->data(), c.s->width,
                            c.s->height);
                ASSERT_EQ(m.SetWindows(c.count, c.first, c.search), 1) << index;
                // Set anew for each case, since the shared matcher would otherwise go on with the
                // previous threshold.
                m.SetMinVariance(c.minVariance);
                const direct::Search want = direct::Run(ref, sea, c.count, c.first, c.search,
                                                        c.minVariance, c.p, c.start, c.area);
                // Round 1 searches twice first, so a stale surface would show.
                CPoint got = c.start;
                if (round == 1) {
                    // The result of this extra search is ignored; it only fills the profile from
                    // another start before the search that counts.
                    CPoint elsewhere{sea.width / 3, sea.height / 3};
                    c.area ? m.MatchArea(direction, c.p, elsewhere)
                           : m.MatchRow(direction, c.p, elsewhere);
                }
                const int ok =
                    c.area ? m.MatchArea(direction, c.p, got) : m.MatchRow(direction, c.p, got);
                ASSERT_EQ(ok, want.ok) << index << " " << direction;
                EXPECT_EQ(got, want.found) << index << " " << direction;
                // Guards the case table: without a scan the expected profile would be all zeros
                // and the comparison below would prove nothing.
                ASSERT_TRUE(want.searched) << index << " " << direction;
                const std::vector<double>& prof = m.Profile(1 - direction);
                ASSERT_EQ(prof.size(), want.profile.size()) << index;
                size_t differ = 0;
                // memcmp compares the representation, so even the last bit or the sign of a zero
                // counts. Entries outside the search range must be zero in the matcher's profile
                // too. Counting the differences gives one failure message instead of one per
                // pixel.
                for (size_t n = 0; n < prof.size(); ++n)
                    differ += std::memcmp(&prof[n], &want.profile[n], sizeof(double)) != 0;
                EXPECT_EQ(differ, 0u) << index << " " << direction << " round " << round;
                const double best = m.BestSimilarity(1 - direction);
                if (ok) {
                    EXPECT_EQ(std::memcmp(&want.best, &best, sizeof(double)), 0) << index;
                }
            }
            ++index;
        }
    }
}
