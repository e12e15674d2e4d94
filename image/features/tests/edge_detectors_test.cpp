// The edge detectors on generated steps with known positions: no edges in uniform images, a step
// found one pixel wide, Canny's estimated threshold, tiny images, and Hough lines at known angles.
#include "image/features/edge_detectors.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "image/features/tests/synthetic_images.h"

namespace {

using synth::Image;

// A blurred vertical step at x = 20.4 with a little noise.
Image NoisyStep(int w = 48, int h = 40) {
    Image img = synth::Render(
        w, h, [](double x, double) { return x >= 20.4; }, 60, 190);
    synth::Blur(img, 1);
    synth::AddNoise(img, 2.0, 7);
    return img;
}

TEST(EdgeDetector, UniformImageHasNoEdges) {
    for (int overlay : {0, 1}) {
        Image img(30, 20, 120);
        CEdgeDetector d;
        ASSERT_EQ(d.Run(img.data(), 30, 20, 2, overlay), 1);
        EXPECT_EQ(img.pixels, std::vector<uint8_t>(600, overlay ? 120 : 0));
    }
    Image img(30, 20, 120);
    CCannyEdge c;
    c.SetParams(10, 20, 15, 1, 0);
    ASSERT_EQ(c.Detect(img.data(), 30, 20), 1);
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 29; ++x) {
            ASSERT_EQ(img.at(x, y), 0);
        }
}

TEST(EdgeDetector, FindsAStepOnePixelWideAndNeverNearTheBorder) {
    for (int mode : {0, 1}) {
        Image img = NoisyStep();
        CEdgeDetector d;
        if (mode == 1) {
            d.SetThresholdMode(1);
            d.SetParams(4, 1.0f, 5.0f, 10.0f, 15);
        }
        ASSERT_EQ(d.Run(img.data(), img.width, img.height, 2, 0), 1);
        if (mode == 0) {
            EXPECT_GT(d.NoiseLevel(), 0.0f);
        }
        for (int y = 0; y < img.height; ++y) {
            int count = 0;
            for (int x = 0; x < img.width; ++x) {
                if (img.at(x, y) == 0)
                    continue;
                ASSERT_EQ(img.at(x, y), 255);
                ++count;
                EXPECT_NEAR(x, 20, 1) << "row " << y;
                EXPECT_TRUE(y >= 2 && y < img.height - 2) << "edge at the border, row " << y;
            }
            if (y >= 2 && y < img.height - 2) {
                EXPECT_EQ(count, 1) << "row " << y << ", mode " << mode;
            }
        }
    }
}

TEST(CannyEdge, EstimatedThresholdFindsTheStepAndBlackAreasMakeNoEdges) {
    Image img = NoisyStep();
    CCannyEdge c;
    int t = c.EstimateThreshold(img.data(), img.width, img.height);
    ASSERT_GT(t, 0);
    EXPECT_EQ(c.LastEstimate(), t);
    c.SetParams(t, 2 * t, 15, 1, 0);
    ASSERT_EQ(c.Detect(img.data(), img.width, img.height), 1);
    for (int y = 2; y < img.height - 2; ++y) {
        int count = 0;
        for (int x = 1; x < img.width - 1; ++x)
            if (img.at(x, y) == 255) {
                ++count;
                EXPECT_NEAR(x, 20, 1) << "row " << y;
            }
        EXPECT_EQ(count, 1) << "row " << y;
    }

    // A step from black (0, an empty image area) to grey gives no edge.
    Image black = synth::Render(
        30, 20, [](double x, double) { return x >= 15; }, 0, 200, 1);
    CCannyEdge b;
    b.SetParams(5, 10, 15, 1, 1);
    Image before = black;
    ASSERT_EQ(b.Detect(black.data(), 30, 20), 1);
    EXPECT_EQ(black.pixels, before.pixels);
}

TEST(EdgeDetectors, TinyImagesStayInside) {
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 30}, {30, 1}, {2, 2}, {3, 3}, {5, 4}};
    for (const Size& s : sizes) {
        Image img = synth::Render(
            s.w, s.h,
            [](double x, double y) { return (static_cast<int>(x) + static_cast<int>(y)) % 2; }, 10,
            250, 1);
        Image a = img, b = img, m = img;
        CEdgeDetector d;
        EXPECT_EQ(d.Run(a.data(), s.w, s.h, 2, 0), 1);
        CCannyEdge c;
        EXPECT_GE(c.EstimateThreshold(b.data(), s.w, s.h), 0);
        EXPECT_EQ(c.Detect(b.data(), s.w, s.h), 1);
        CHoughLine h;
        EXPECT_EQ(h.Detect(m.data(), s.w, s.h), 0) << s.w << "x" << s.h;
    }
}

// A mask holding the digital line x cos(theta) + y sin(theta) = rho.
Image LineMask(int w, int h, double thetaDeg, double rho) {
    Image mask(w, h, 0);
    const double t = thetaDeg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::fabs(x * c + y * s - rho) <= 0.5 * std::max(std::fabs(c), std::fabs(s)))
                mask.at(x, y) = 255;
    return mask;
}

TEST(HoughLine, LinesAtKnownAnglesAndOffsets) {
    struct Case {
        double thetaDeg, rho;
    } cases[] = {{90.0, 30.0},  {45.0, 150.0}, {120.0, -60.0}, {63.4, 141.3},
                 {150.0, 10.0}, {10.0, 140.0}, {100.7, 112.5}};
    constexpr int kW = 320, kH = 240;
    for (const Case& c : cases) {
        Image mask = LineMask(kW, kH, c.thetaDeg, c.rho);
        CHoughLine h;
        ASSERT_EQ(h.Detect(mask.data(), kW, kH), 1) << c.thetaDeg;
        // Back to the normal form of the reported y = slope x + intercept.
        double theta = std::atan2(1.0, -h.Slope());
        double rho = h.Intercept() * std::sin(theta);
        // Angles within about one accumulator step of what the line's pixels can tell apart.
        EXPECT_NEAR(theta * 180.0 / M_PI, c.thetaDeg, 0.25) << c.thetaDeg;
        EXPECT_NEAR(rho, c.rho, 1.0) << c.thetaDeg;
        // The mask now shows the found line and nothing else.
        const double t = theta, cs = std::cos(t), sn = std::sin(t);
        int on = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (mask.at(x, y) == 255) {
                    ++on;
                    ASSERT_LE(std::fabs(x * cs + y * sn - rho), 1.0) << x << "," << y;
                } else {
                    ASSERT_EQ(mask.at(x, y), 0);
                }
        EXPECT_GE(on, 150) << c.thetaDeg;
    }
}

TEST(HoughLine, TooFewVotesAndVerticalLines) {
    Image nine(40, 30, 0);
    for (int x = 5; x < 14; ++x)
        nine.at(x, 10) = 255;
    CHoughLine h;
    EXPECT_EQ(h.Detect(nine.data(), 40, 30), 0);
    EXPECT_EQ(nine.pixels, std::vector<uint8_t>(1200, 0)) << "the mask is cleared";

    nine.at(14, 10) = 255;  // ten pixels
    for (int x = 5; x < 14; ++x)
        nine.at(x, 10) = 255;
    EXPECT_EQ(h.Detect(nine.data(), 40, 30), 1);
    EXPECT_LT(std::fabs(h.Slope()), 0.11) << "ten pixels tell the angle to 1/10 radian";

    // The angle 0 column is left out, so a vertical line is at best reported as a steep
    // line through its pixels.
    Image vertical = LineMask(40, 30, 0.0, 17.0);
    if (h.Detect(vertical.data(), 40, 30) == 1) {
        EXPECT_GT(std::fabs(h.Slope()), 25.0);
        EXPECT_NEAR((15 - h.Intercept()) / h.Slope(), 17.0, 1.0);
    }
}

}  // namespace
