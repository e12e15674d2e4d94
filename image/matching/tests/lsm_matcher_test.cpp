// The least-squares matcher on generated pairs with a known affine mapping: sub-pixel shift and
// shape recovered, the epipolar row match, refused templates and cancel by the progress callback.
#include "image/matching/lsm_matcher.h"

#include <cmath>

#include <gtest/gtest.h>

#include "image/matching/tests/synthetic_pair.h"

namespace {

using synth::Grey;

struct Pair {
    Grey reference;
    Grey search;
};

// The search image sees the texture through the affine mapping a (texture -> image).
Pair AffinePair(const synth::Affine& a, int width = 160, int height = 140) {
    synth::Texture texture(11);
    Pair p;
    p.reference = synth::Render(width, height, texture, [](int x, int y, double& tx, double& ty) {
        tx = x;
        ty = y;
    });
    p.search = synth::Render(width, height, texture,
                             [&](int x, int y, double& tx, double& ty) { a.Invert(x, y, tx, ty); });
    return p;
}

TEST(LsmMatcher, WindowSizes) {
    Grey img(100, 100, 100);
    struct Case {
        int size;
        int ok;
        int half;
    } cases[] = {{61, 1, 30}, {63, 0, 0}, {62, 0, 0}, {20, 1, 10}, {9, 1, 4}, {-1, 0, 0}};
    for (const Case& c : cases) {
        CLsmMatcher m;
        m.SetImages(img.data(), 100, 100, img.data(), 100, 100);
        EXPECT_EQ(m.SetWindows(CPoint{c.size, c.size}, 5, 5), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(m.HalfWidth(), c.half);
            EXPECT_EQ(m.SearchHalfWidth(), 2);
        }
    }
    // An image lower than the window refuses it.
    CLsmMatcher m;
    m.SetImages(img.data(), 100, 8, img.data(), 100, 100);
    EXPECT_EQ(m.SetWindows(CPoint{9, 9}, 1, 1), 0);
}

TEST(LsmMatcher, RecoversSubPixelShiftAndAffineShape) {
    synth::Affine a{1.03, 0.02, -0.015, 0.98, 3.37, -1.62};
    Pair p = AffinePair(a);
    struct Case {
        int x, y;
    } points[] = {{60, 60}, {80, 70}, {95, 50}, {70, 90}};
    for (const Case& c : points) {
        double ex = 0.0;
        double ey = 0.0;
        a.Apply(c.x, c.y, ex, ey);
        CLsmMatcher m;
        m.SetImages(p.reference.data(), p.reference.width, p.reference.height, p.search.data(),
                    p.search.width, p.search.height);
        ASSERT_EQ(m.SetWindows(CPoint{21, 21}, 3, 3), 1);
        double x = 0.0;
        double y = 0.0;
        // Start a pixel or two off the true position.
        CPoint start{static_cast<int>(std::lround(ex)) + 1, static_cast<int>(std::lround(ey)) - 1};
        ASSERT_EQ(m.SearchAffine(CPoint{c.x, c.y}, start, x, y), 1) << c.x << "," << c.y;
        EXPECT_NEAR(x, ex, 0.05);
        EXPECT_NEAR(y, ey, 0.05);
        EXPECT_NEAR(m.Affine().a11, a.a11, 0.01);
        EXPECT_NEAR(m.Affine().a12, a.a12, 0.01);
        EXPECT_NEAR(m.Affine().a21, a.a21, 0.01);
        EXPECT_NEAR(m.Affine().a22, a.a22, 0.01);
        EXPECT_EQ(m.Cancelled(), 0);
    }
}

TEST(LsmMatcher, RowMatchAndDifferenceSearchAlongEpipolarRow) {
    // A pure column shift of 4.3 pixels: the row matcher finds it to sub-pixel precision,
    // the difference search to the nearest whole pixel.
    synth::Affine a{1.0, 0.0, 0.0, 1.0, 4.3, 0.0};
    Pair p = AffinePair(a);
    CLsmMatcher m;
    m.SetImages(p.reference.data(), p.reference.width, p.reference.height, p.search.data(),
                p.search.width, p.search.height);
    ASSERT_EQ(m.SetWindows(CPoint{15, 15}, 3, 0), 1);
    double x = 0.0;
    double y = 0.0;
    ASSERT_EQ(m.SearchAlongRow(CPoint{70, 66}, CPoint{75, 66}, x, y), 1);
    EXPECT_NEAR(x, 74.3, 0.05);
    EXPECT_EQ(y, 66.0);
    ASSERT_EQ(m.SetWindows(CPoint{15, 15}, 13, 0), 1);
    ASSERT_EQ(m.SearchDifferenceRow(CPoint{70, 66}, CPoint{70, 66}, x, y), 1);
    EXPECT_EQ(x, 74.0);
    EXPECT_EQ(y, 66.0);
    EXPECT_GT(m.Residual(), 0.0);
}

TEST(LsmMatcher, IdenticalWindowsConvergeAtOnce) {
    Pair p = AffinePair(synth::Affine{});
    CLsmMatcher m;
    m.SetImages(p.reference.data(), p.reference.width, p.reference.height, p.reference.data(),
                p.reference.width, p.reference.height);
    ASSERT_EQ(m.SetWindows(CPoint{11, 11}, 0, 0), 1);
    double x = 0.0;
    double y = 0.0;
    ASSERT_EQ(m.SearchAffine(CPoint{50, 40}, CPoint{50, 40}, x, y), 1);
    EXPECT_DOUBLE_EQ(x, 50.0);
    EXPECT_DOUBLE_EQ(y, 40.0);
    EXPECT_LT(m.Residual(), 1e-6);
}

TEST(LsmMatcher, RefusesSaturatedFlatAndUntexturedTemplates) {
    Pair p = AffinePair(synth::Affine{});
    Grey ref = p.reference;
    double x = 0.0;
    double y = 0.0;
    auto search = [&](const Grey& r, int contrast) {
        CLsmMatcher m;
        m.SetImages(r.data(), r.width, r.height, p.search.data(), p.search.width, p.search.height);
        m.SetMinContrast(contrast);
        m.SetWindows(CPoint{11, 11}, 0, 0);
        return m.SearchAffine(CPoint{50, 40}, CPoint{50, 40}, x, y);
    };
    EXPECT_EQ(search(ref, 0), 1);
    // One pixel of 0 or 255 in the template refuses it (default range 1..254).
    for (uint8_t bad : {uint8_t{0}, uint8_t{255}}) {
        Grey r = ref;
        r.at(47, 43) = bad;
        EXPECT_EQ(search(r, 0), 0) << int(bad);
    }
    // A flat window has deviation 0, which does not exceed a minimum contrast of 0.
    Grey flat(160, 140, 120);
    EXPECT_EQ(search(flat, 0), 0);
    // Contrast in one corner block only fails the texture test.
    Grey corner(160, 140, 120);
    for (int yy = 35; yy <= 39; ++yy)
        for (int xx = 45; xx <= 49; ++xx)
            corner.at(xx, yy) = static_cast<uint8_t>(60 + 20 * ((xx + yy) % 3));
    EXPECT_EQ(search(corner, 2), 0);
    // A window touching the border is refused.
    CLsmMatcher m;
    m.SetImages(ref.data(), ref.width, ref.height, p.search.data(), p.search.width,
                p.search.height);
    m.SetWindows(CPoint{11, 11}, 0, 0);
    EXPECT_EQ(m.SearchAffine(CPoint{4, 40}, CPoint{50, 40}, x, y), 0);
}

TEST(LsmMatcher, ProgressCallbackCancels) {
    Pair p = AffinePair(synth::Affine{});
    CLsmMatcher m;
    m.SetImages(p.reference.data(), p.reference.width, p.reference.height, p.search.data(),
                p.search.width, p.search.height);
    m.SetWindows(CPoint{11, 11}, 3, 5);
    struct Seen {
        std::vector<int> percents;
    } seen;
    m.SetProgressCallback(
        [](void* user, int percent) {
            auto* s = static_cast<Seen*>(user);
            s->percents.push_back(percent);
            return s->percents.size() < 3 ? 1 : 0;
        },
        &seen);
    double x = 0.0;
    double y = 0.0;
    EXPECT_EQ(m.SearchAffine(CPoint{50, 40}, CPoint{50, 40}, x, y), 0);
    EXPECT_EQ(m.Cancelled(), 1);
    EXPECT_EQ(seen.percents, (std::vector<int>{0, 25, 50}));
}

}  // namespace
