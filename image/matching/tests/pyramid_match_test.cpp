// Pyramid matching: levels from the smaller side, the finer image reduced, and an image matched
// with its two-fold reduction.
#include "image/matching/pyramid_match.h"

#include <cmath>

#include <gtest/gtest.h>

#include "image/matching/tests/synthetic_pair.h"

namespace {

using synth::Grey;

CDibEx GreyDib(int w, int h) {
    CDibEx d;
    d.CreateImage(w, h, 8, 256, true, 100);
    return d;
}

TEST(TMatch2, PyramidLevelsFollowTheSmallerSide) {
    struct Case {
        int w, h, levels;
    } cases[] = {{29, 40, 1}, {40, 30, 2}, {2000, 1500, 7}, {60, 60, 3}};
    for (const Case& c : cases) {
        CImagePyramid p(1);
        p[0] = GreyDib(c.w, c.h);
        CTMatch2::BuildPyramid(p);
        EXPECT_EQ(static_cast<int>(p.size()), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(p.back().Width(), c.w >> (c.levels - 1));
    }
}

TEST(TMatch2, SetImagesReducesTheFinerImage) {
    CDibEx a = GreyDib(200, 100);
    CDibEx b = GreyDib(100, 50);
    CTMatch2 m;
    EXPECT_EQ(m.SetImages(&a, nullptr, 1, 1, 0), 0);
    EXPECT_EQ(m.SetImages(&a, &b, 0, 1, 0), 0);
    ASSERT_EQ(m.SetImages(&a, &b, 1, 1, 0), 1);
    EXPECT_EQ(m.Factor(0), 1.0);
    EXPECT_EQ(m.Factor(1), 1.0);
    EXPECT_EQ(m.Pyramid(0)[0].Width(), 200);
    ASSERT_EQ(m.SetImages(&a, &b, 4, 2, 1), 1);
    EXPECT_EQ(m.Factor(0), 2.0);
    EXPECT_EQ(m.Pyramid(0)[0].Width(), 100);
    EXPECT_EQ(m.Pyramid(0).size(), 2u);  // 50 / 2 = 25 >= 15, 12 < 15
    double x = 0.0;
    double y = 0.0;
    EXPECT_EQ(m.Match(0, 1, 11, 11, 20, 20, 0, 20, 10, 10, x, y), 0);  // column 0
}

TEST(TMatch2, MatchesAnImageWithItsTwoFoldReduction) {
    // Image 1 sees the scene at half the scale of image 0, offset by (0.6, -0.4) pixels of
    // image 0: image 1's pixel (c, r) shows image 0's (2c + 0.6, 2r - 0.4), box-averaged
    // over the 2 x 2 pixels it covers.
    synth::Texture texture(17);
    Grey fine = synth::Render(480, 400, texture, [](int x, int y, double& tx, double& ty) {
        tx = x;
        ty = y;
    });
    Grey coarse(240, 200);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 240; ++c) {
            double sum = 0.0;
            for (double dy : {-0.5, 0.0, 0.5})
                for (double dx : {-0.5, 0.0, 0.5})
                    sum += texture(2 * c + 0.6 + dx, 2 * r - 0.4 + dy);
            coarse.at(c, r) = synth::ToGrey(sum / 9);
        }
    CDibEx d0 = synth::ToDib(fine);
    CDibEx d1 = synth::ToDib(coarse);
    CTMatch2 m;
    ASSERT_EQ(m.SetImages(&d0, &d1, 2.0, 1.0, 1), 1);
    ASSERT_GE(m.Pyramid(0).size(), 3u);
    struct Case {
        double x, y;
    } points[] = {{240, 200}, {180, 150}, {300, 260}, {130, 240}};
    for (const Case& c : points) {
        const double ex = (c.x - 0.6) / 2;
        const double ey = (c.y + 0.4) / 2;
        double x = 0.0;
        double y = 0.0;
        ASSERT_EQ(m.Match(0, 1, 13, 13, 16, 16, c.x, c.y, ex + 3, ey - 2, x, y), 1) << c.x;
        EXPECT_NEAR(x, ex, 0.1) << c.x;
        EXPECT_NEAR(y, ey, 0.1) << c.y;
    }
    // The window shape carries over from one call to the next.
    EXPECT_NEAR(m.ForwardShape().a11, 1.0, 0.05);
}

}  // namespace
