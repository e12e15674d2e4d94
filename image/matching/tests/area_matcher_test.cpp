// The area matcher through image pyramids of a generated pair with a known affine mapping:
// search ranges per level, back matching, least-squares and correlation point matches, flat
// images, cancel and failed levels.
#include "image/matching/area_matcher.h"

#include <cmath>

#include <gtest/gtest.h>

#include "image/matching/tests/synthetic_pair.h"
#include "platform/base/progress.h"

namespace {

using synth::Grey;

// Matches points between two rendered images whose geometric relation is known, so a result is
// checked against a computed position. AffinePyramids draws one texture twice, the second time
// through the inverse mapping, and builds a pyramid from each image. The tests pass both to a
// matcher with SetPyramids, which has to come before matching, and compare x and y with the mapped
// point. These two variables carry the start estimate in and the match out. Smaller tests check
// the range, resampling and tolerance arithmetic without running a match.
struct PyramidPair {
    CImagePyramid p0;
    CImagePyramid p1;
};

// Pixel (x, y) of image 1 takes the texture at a.Invert(x, y), so what image 0 shows at a point
// appears in image 1 at a.Apply of that point. That is the position a test expects. ASSERT macros
// need a function returning void, hence the EXPECT_TRUE in here.
PyramidPair AffinePyramids(const synth::Affine& a, int width, int height, unsigned seed = 21) {
    synth::Texture texture(seed);
    Grey g0 = synth::Render(width, height, texture, [](int x, int y, double& tx, double& ty) {
        tx = x;
        ty = y;
    });
    Grey g1 = synth::Render(width, height, texture,
                            [&](int x, int y, double& tx, double& ty) { a.Invert(x, y, tx, ty); });
    PyramidPair p;
    EXPECT_TRUE(BuildImagePyramid(synth::ToDib(g0), p.p0, 40));
    EXPECT_TRUE(BuildImagePyramid(synth::ToDib(g1), p.p1, 40));
    return p;
}

TEST(AreaMatcher, DefaultsLevelCountAndCopies) {
    CAreaMatcher m;
    EXPECT_EQ(m.TemplateSize(0), (CPoint{9, 9}));
    EXPECT_EQ(m.TemplateSize(2), (CPoint{11, 11}));
    EXPECT_EQ(m.TemplateSize(3), (CPoint{15, 15}));
    EXPECT_EQ(m.TemplateSize(10), (CPoint{0, 0}));
    EXPECT_EQ(m.SearchSize(1), (CPoint{32, 32}));
    EXPECT_EQ(m.SearchSize(2), (CPoint{64, 64}));
    EXPECT_DOUBLE_EQ(m.MinSimilarity(0), 0.001);
    EXPECT_DOUBLE_EQ(m.MinSimilarity(9), 0.01);

    // Pyramids of 5 and 7 levels give 5.
    CImagePyramid five(5);
    CImagePyramid seven(7);
    // Each level is filled with its own index, so a grey value read back tells which level it came
    // from: level 2 is 64 >> 2 by 48 >> 2 pixels of grey 2.
    for (CImagePyramid* p : {&five, &seven})
        for (size_t k = 0; k < p->size(); ++k)
            (*p)[k].CreateImage(64 >> k, 48 >> k, 8, 256, true, static_cast<int>(k));
    m.SetPyramids(&five, &seven, 0);
    EXPECT_EQ(m.LevelCount(), 5);
    EXPECT_EQ(m.HasLevelCopies(), 0);
    m.SetPyramids(&five, &seven, 1);
    ASSERT_EQ(m.HasLevelCopies(), 1);
    EXPECT_EQ(m.LevelSize(1, 2), (CPoint{16, 12}));
    EXPECT_EQ(m.LevelCopy(1, 2)[0], GreyValue(2, 2, 2));
}

TEST(AreaMatcher, SearchRangeHalvesPerLevelButNotBelowFive) {
    CAreaMatcher m;
    CImagePyramid p(4);
    for (size_t k = 0; k < p.size(); ++k)
        p[k].CreateImage(256 >> k, 256 >> k, 8, 256, true, 0);
    m.SetPyramids(&p, &p, 0);
    m.SetSearchRange(-30, 50);  // 80: level 3 gets 80/8, then b = 40, 20, 10
    EXPECT_EQ(m.ParallaxRange(), 80);
    // Each size is the range b divided by two to the power of the level: 80 / 8, 40 / 4, 20 / 2
    // and 10 / 1 all give 10.
    EXPECT_EQ(m.SearchSize(3).x, 10);
    EXPECT_EQ(m.SearchSize(2).x, 10);
    EXPECT_EQ(m.SearchSize(1).x, 10);
    EXPECT_EQ(m.SearchSize(0).x, 10);
    m.SetSearchRange(0, 12);  // 12 / 8, then b = 6, 5, 5
    // The floor of five applies to b and not to the size in level pixels, so integer division
    // still goes below it: 12 / 8 = 1, 6 / 4 = 1, 5 / 2 = 2 and 5 / 1 = 5.
    EXPECT_EQ(m.SearchSize(3).x, 1);
    EXPECT_EQ(m.SearchSize(2).x, 1);
    EXPECT_EQ(m.SearchSize(1).x, 2);
    EXPECT_EQ(m.SearchSize(0).x, 5);
}

TEST(AreaMatcher, ShiftResampleMovesByTheFractionAndLeavesTheLastRowAndColumn) {
    Grey s(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            s.at(x, y) = static_cast<uint8_t>(10 * x + 100 * y);
    Grey t(4, 3, 7);
    // On a linear ramp the interpolated value is exact: (2, 1) gives 120 + 2.5 + 50 = 172.5, and
    // 0.5 more before truncation makes 173. The last row and column lack a neighbour to
    // interpolate with, so the prefilled 7 must survive there.
    ShiftResample(0.25, 0.5, 4, 3, s.pixels.data(), t.pixels.data());
    EXPECT_EQ(t.at(0, 0), 53);  // 2.5 + 50 + 0.5, truncated
    EXPECT_EQ(t.at(2, 1), 173);
    EXPECT_EQ(t.at(3, 0), 7);
    EXPECT_EQ(t.at(0, 2), 7);
}

TEST(AreaMatcher, BackMatchToleranceIsTwoPixels) {
    // The limit is inclusive and holds per axis: (-2, 2) passes although it is about 2.8 pixels
    // away, while 2.0000001 fails, so nothing is rounded before the comparison.
    struct Case {
        double dx, dy;
        bool accepted;
    } cases[] = {{0, 0, true},     {2, 0, true},  {-2, 2, true},        {2.5, 0, false},
                 {0, -2.5, false}, {3, 0, false}, {2.0000001, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(BackMatchAccepted(c.dx, c.dy), c.accepted) << c.dx << "," << c.dy;
}

TEST(AreaMatcher, LsmPointMatchThroughPyramidsWithBackMatching) {
    synth::Affine a{1.02, 0.015, -0.01, 0.99, 13.4, -8.7};
    PyramidPair p = AffinePyramids(a, 400, 320);
    ASSERT_GE(p.p0.size(), 3u);
    struct Case {
        double x, y;
    } points[] = {{200, 160}, {150.5, 120.25}, {260, 200}};
    for (const Case& c : points) {
        CAreaMatcher m;
        m.SetPyramids(&p.p0, &p.p1, 0);
        double ex = 0.0;
        double ey = 0.0;
        a.Apply(c.x, c.y, ex, ey);
        // Start at the reference position: 13 and 9 pixels off.
        double x = c.x;
        double y = c.y;
        ASSERT_EQ(m.MatchPointLsm(15, 15, 48, 48, c.x, c.y, x, y, 1), 1) << m.LastMessage();
        EXPECT_NEAR(x, ex, 0.05) << c.x;
        EXPECT_NEAR(y, ey, 0.05) << c.y;
        EXPECT_NEAR(m.ForwardShape().a11, a.a11, 0.01);
        EXPECT_NEAR(m.BackwardShape().a11, 1 / a.a11, 0.01);
    }
}

TEST(AreaMatcher, LsmPointMatchFailsOnFlatImagesAndWhenCancelled) {
    CImagePyramid flat;
    Grey g(200, 200, 128);
    BuildImagePyramid(synth::ToDib(g), flat, 40);
    CAreaMatcher m;
    m.SetPyramids(&flat, &flat, 0);
    double x = 100;
    double y = 100;
    // Without grey gradients the least-squares system has nothing to solve for. The failure must
    // also leave the caller's start position alone.
    EXPECT_EQ(m.MatchPointLsm(11, 11, 20, 20, 100, 100, x, y, 1), 0);
    EXPECT_EQ(x, 100);

    PyramidPair p = AffinePyramids(synth::Affine{1, 0, 0, 1, 2, 1}, 200, 200);
    platform::RecordingProgress progress;
    progress.CancelAtCheck(1);
    m.SetPyramids(&p.p0, &p.p1, 0);
    m.SetProgress(&progress);
    EXPECT_EQ(m.MatchPointLsm(11, 11, 20, 20, 100, 100, x, y, 1), 0);
    // This pair has texture and a shift of only (2, 1), so the flag is what tells a cancelled
    // match from one that found nothing.
    EXPECT_EQ(m.Cancelled(), 1);
    EXPECT_EQ(progress.statuses.at(0), "Matching...");
}

TEST(AreaMatcher, AFailedCoarseLevelKeepsTheEstimateAndAFailedFinestLevelFailsTheMatch) {
    synth::Affine a{1, 0, 0, 1, 3.3, -2.2};
    PyramidPair p = AffinePyramids(a, 400, 320, 12);
    // A flat coarsest level cannot match; the finer ones still find the point.
    CImagePyramid flat0 = p.p0;
    CImagePyramid flat1 = p.p1;
    // The two halves of this test differ only if top is above 0; with a single level the coarsest
    // would also be the finest.
    const int top = static_cast<int>(flat0.size()) - 1;
    for (CImagePyramid* q : {&flat0, &flat1})
        (*q)[top].CreateImage((*q)[top].Width(), (*q)[top].Height(), 8, 256, true, 128);
    CAreaMatcher m;
    m.SetPyramids(&flat0, &flat1, 0);
    double x = 200;
    double y = 160;
    ASSERT_EQ(m.MatchPointLsm(15, 15, 24, 24, 200, 160, x, y, 1), 1);
    EXPECT_NEAR(x, 203.3, 0.05);
    EXPECT_NEAR(y, 157.8, 0.05);
    // A flat full-resolution level fails the match however well the coarse ones did.
    CImagePyramid bottom0 = p.p0;
    CImagePyramid bottom1 = p.p1;
    for (CImagePyramid* q : {&bottom0, &bottom1})
        (*q)[0].CreateImage(400, 320, 8, 256, true, 128);
    CAreaMatcher n;
    n.SetPyramids(&bottom0, &bottom1, 0);
    x = 200;
    y = 160;
    EXPECT_EQ(n.MatchPointLsm(15, 15, 24, 24, 200, 160, x, y, 1), 0);
    // The textured coarse levels may have moved the estimate, but none of that may reach the
    // caller when the finest level fails.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(n.Cancelled(), 0);
}

TEST(AreaMatcher, CorrelationPointMatchThroughPyramids) {
    synth::Affine a{1, 0, 0, 1, 17.3, -6.6};
    PyramidPair p = AffinePyramids(a, 400, 320, 5);
    CAreaMatcher m;
    m.SetPyramids(&p.p0, &p.p1, 0);
    double x = 200;
    double y = 160;
    ASSERT_EQ(m.MatchPointCorr(9, 9, 64, 64, 200, 160, x, y), 1);
    // The tolerance of 0.2 shuts out the unrefined answer (217, 153), which is 0.3 and 0.4 away,
    // so this passes only with refinement at work.
    EXPECT_NEAR(x, 217.3, 0.2);
    EXPECT_NEAR(y, 153.4, 0.2);
    // Without refinement the whole-pixel position.
    m.SetRefine(0);
    x = 200;
    y = 160;
    ASSERT_EQ(m.MatchPointCorr(9, 9, 64, 64, 200, 160, x, y), 1);
    EXPECT_EQ(x, 217);
    EXPECT_EQ(y, 153);
}

}  // namespace
