// The edge detectors on generated steps with known positions: no edges in uniform images, a step
// found one pixel wide, Canny's estimated threshold, tiny images, and Hough lines at known angles.
#include "image/features/edge_detectors.h"

#include <algorithm>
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
    // The noise goes on after the blur; put on before it, the blur would average most of it away.
    // The fixed seed gives the same image in every run, so the counts expected below are
    // repeatable.
    synth::AddNoise(img, 2.0, 7);
    return img;
}

// Runs both detectors on a constant grey, where the gradient is 0 everywhere, so anything drawn is
// a false edge.
TEST(EdgeDetector, UniformImageHasNoEdges) {
    for (int overlay : {0, 1}) {
        Image img(30, 20, 120);
        CEdgeDetector d;
        ASSERT_EQ(d.Run(img.data(), 30, 20, 2, overlay), 1);
        // 600 is 30 x 20, so the border is compared too: without overlay the whole image becomes
        // 0, with overlay the input grey of 120 stays.
        EXPECT_EQ(img.pixels, std::vector<uint8_t>(600, overlay ? 120 : 0));
    }
    Image img(30, 20, 120);
    CCannyEdge c;
    // The arguments are the low and high threshold, the number of hysteresis passes, thinning and
    // the output mode, the order PlainCanny takes them in.
    c.SetParams(10, 20, 15, 1, 0);
    ASSERT_EQ(c.Detect(img.data(), 30, 20), 1);
    // The loops leave out the border because output mode 0 clears interior pixels only; the border
    // keeps its input grey of 120.
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 29; ++x) {
            ASSERT_EQ(img.at(x, y), 0);
        }
}

// Runs the noisy step through both threshold modes. Counting the set pixels row by row catches
// gaps (0) as well as double responses (2), which a check of positions alone would miss.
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
                // Columns 19, 20 and 21 pass: the step lies at 20.4, and blur and noise may move
                // the strongest response to a neighbouring column.
                EXPECT_NEAR(x, 20, 1) << "row " << y;
                EXPECT_TRUE(y >= 2 && y < img.height - 2) << "edge at the border, row " << y;
            }
            // In this image of 40 rows, rows 2 to 37 must hold exactly one edge pixel. Rows 0, 1,
            // 38 and 39 must hold none, which the check inside the loop above covers.
            if (y >= 2 && y < img.height - 2) {
                EXPECT_EQ(count, 1) << "row " << y << ", mode " << mode;
            }
        }
    }
}

// Checks that the estimate can serve directly as the low threshold with its double as the high
// one, then that a jump from 0 is not taken for an edge.
TEST(CannyEdge, EstimatedThresholdFindsTheStepAndBlackAreasMakeNoEdges) {
    Image img = NoisyStep();
    CCannyEdge c;
    int t = c.EstimateThreshold(img.data(), img.width, img.height);
    ASSERT_GT(t, 0);
    EXPECT_EQ(c.LastEstimate(), t);
    c.SetParams(t, 2 * t, 15, 1, 0);
    ASSERT_EQ(c.Detect(img.data(), img.width, img.height), 1);
    // Counting starts at column 1 because the border columns still hold input grey and say nothing
    // about edges.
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
    // Columns 0 to 14 are black, the rest 200. The neighbourhood of column 15 touches black, so
    // its gradient counts as 0; that of column 16 is uniformly 200, so its gradient is 0 anyway.
    // Blurring this image would put grey values between the two and spoil the case.
    CCannyEdge b;
    // Output mode 1 draws edges over the input, so an unchanged image means that no edge was
    // drawn.
    b.SetParams(5, 10, 15, 1, 1);
    Image before = black;
    ASSERT_EQ(b.Detect(black.data(), 30, 20), 1);
    EXPECT_EQ(black.pixels, before.pixels);
}

// Canny's edges as plainly defined, pixel by pixel over whole buffers: Sobel terms (0 where
// the 3 x 3 neighbourhood holds a black pixel), rounded magnitudes, directions from atan2
// quantised at odd multiples of 22.5 degrees, non-maximum suppression, the two thresholds,
// hysteresis as raster passes that update in place, and the thinning.
std::vector<uint8_t> PlainCanny(std::vector<uint8_t> image, int w, int h, int low, int high,
                                int passes, int thinning, int outputMode) {
    const size_t n = static_cast<size_t>(w) * h;
    // The direction 200 stands for "none". It stays on the border, beside black pixels and where
    // both gradient terms are 0, and sends those pixels to the default branch of the suppression,
    // so they cannot become edges even with a low threshold of 0 or less.
    std::vector<int> gx(n, 0), gy(n, 0), mag(n, 0), dir(n, 200);
    std::vector<uint8_t> edge(n, 0), weak(n, 0);
    auto at = [&](int x, int y) { return static_cast<int>(image[static_cast<size_t>(y) * w + x]); };
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            bool black = false;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    black = black || at(x + i, y + j) == 0;
            if (black)
                continue;
            const size_t p = static_cast<size_t>(y) * w + x;
            // The signs are left minus right and top minus bottom, so an image that brightens to
            // the right has a negative gx.
            gx[p] = at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1) - at(x + 1, y - 1) -
                    2 * at(x + 1, y) - at(x + 1, y + 1);
            gy[p] = at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1) - at(x - 1, y + 1) -
                    2 * at(x, y + 1) - at(x + 1, y + 1);
            if (gx[p] == 0 && gy[p] == 0)
                continue;
            // Adding 0.5 before the cast rounds half up. Each term is at most 4 * 255 = 1020 in
            // size, so the sum of squares stays near two million and fits an int.
            mag[p] = static_cast<int>(std::sqrt(double(gx[p] * gx[p] + gy[p] * gy[p])) + 0.5);
            // Opposite gradients describe the same edge direction, so negative angles are turned
            // by 180 degrees into the upper half. The angle can be exactly pi, when gy is 0 and gx
            // negative.
            double a = std::atan2(double(gy[p]), double(gx[p]));
            if (a < 0.0)
                a += M_PI;
            // The class names the direction of the edge, not of the gradient. With gx = -400 and
            // gy = 0 the angle is pi, the sector 8 and the class 90, a vertical edge, just as for
            // gx = 400 in sector 0.
            const int sector = static_cast<int>(std::floor(a / (M_PI / 8)));  // 0 .. 8
            dir[p] = sector == 1 || sector == 2   ? 135
                     : sector == 3 || sector == 4 ? 0
                     : sector == 5 || sector == 6 ? 45
                                                  : 90;
        }
    // A separate pass, because the comparison needs the finished magnitudes of pixels further
    // right and in the row below.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + x;
            int bx = 0, by = 0;
            // (bx, by) leads to the neighbour before the pixel across the edge; the one after it
            // is the mirror image. For class 90 these are the left and right pixels.
            switch (dir[p]) {
                case 0:
                    by = -1;
                    break;
                case 45:
                    bx = -1, by = 1;
                    break;
                case 90:
                    bx = -1;
                    break;
                case 135:
                    bx = -1, by = -1;
                    break;
                default:
                    continue;
            }
            const int a = mag[p], b = mag[(y + by) * w + x + bx], c = mag[(y - by) * w + x - bx];
            // A plateau keeps both of its ends: 0, 50, 50, 0 gives two maxima, and 0, 50, 50, 50,
            // 0 gives the outer two but not the middle one. A magnitude equal to low still counts
            // as weak, and one equal to high as strong.
            if (!((a > c && a >= b) || (a == c && a > b)) || a < low)
                continue;
            (a < high ? weak : edge)[p] = 1;
        }
    // Reads the live buffer, so the passes and the thinning below see the changes already made to
    // earlier pixels. There is no bounds check; callers stay one pixel inside the border.
    auto e = [&](int x, int y) { return edge[static_cast<size_t>(y) * w + x] != 0; };
    // Within one pass a joined pixel can join the next one to its right or below, so a weak run
    // leading right is taken at once, while one leading left grows by a pixel a pass. With 0
    // passes only the strong pixels remain.
    for (int pass = 0; pass < passes; ++pass) {
        bool changed = false;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const size_t p = static_cast<size_t>(y) * w + x;
                if (weak[p] == 0 || edge[p] != 0)
                    continue;
                if (e(x - 1, y - 1) || e(x, y - 1) || e(x + 1, y - 1) || e(x - 1, y) ||
                    e(x + 1, y) || e(x - 1, y + 1) || e(x, y + 1) || e(x + 1, y + 1))
                    edge[p] = 1, changed = true;
            }
        if (!changed)
            break;
    }
    if (thinning != 0)
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                if (!e(x, y))
                    continue;
                const bool vertical = e(x, y - 1) || e(x, y + 1);
                const bool horizontal = e(x - 1, y) || e(x + 1, y);
                const bool diagonal =
                    e(x - 1, y - 1) || e(x + 1, y - 1) || e(x - 1, y + 1) || e(x + 1, y + 1);
                // Drops corner pixels and isolated ones. In a lone 2 x 2 block the top left pixel
                // goes first, the other two on the diagonal then see neighbours along one axis
                // only and stay, and the bottom right one goes, which leaves a diagonal pair.
                if ((vertical && horizontal) || (!vertical && !horizontal && !diagonal))
                    edge[static_cast<size_t>(y) * w + x] = 0;
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t p = static_cast<size_t>(y) * w + x;
            // Edge pixels become 255 in both output modes. Mode 0 also clears the other interior
            // pixels, while border pixels keep their input value.
            if (edge[p] != 0)
                image[p] = 255;
            else if (outputMode == 0 && x > 0 && y > 0 && x < w - 1 && y < h - 1)
                image[p] = 0;
        }
    return image;
}

// Texture enough for edges in every direction and of every strength: discs, a ramp, noise,
// and black specks and a black corner (empty image areas).
Image CannyTexture(int w, int h, unsigned seed) {
    Image img = synth::Render(
        w, h,
        [](double x, double y) {
            const double a = (x - 30) * (x - 30) + (y - 25) * (y - 25);
            const double b = (x - 70) * (x - 70) + (y - 40) * (y - 40);
            // A disc of radius about 17, a ring between radii of about 11 and 22, and slanting
            // stripes, which together supply edges at many angles.
            return a < 300 || (b < 500 && b > 120) || std::sin(0.3 * x + 0.2 * y) > 0.6;
        },
        70, 180, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = static_cast<uint8_t>(std::min(255, img.at(x, y) + x / 3));
    synth::AddNoise(img, 9.0, seed);
    // The black pixels are set last, so that neither the ramp nor the noise can lift them off 0,
    // the value that suppresses the gradient around them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x < 12 && y < 9) || (x * 7 + y * 13) % 97 == 0)
                img.at(x, y) = 0;
    return img;
}

TEST(CannyEdge, SameEdgesAsThePlainDefinition) {
    // A weak line running left from a strong seed joins one pixel a pass (the passes run
    // left to right), so the number of passes shows in the result.
    Image line(41, 9, 100);
    // The line is one row high and 10 above the ground, so the rows above and below it get a
    // magnitude of 4 * 10 = 40, between the thresholds 20 and 100 used with it. The stretch at 250
    // gives 4 * 150 = 600 and is the seed.
    for (int x = 5; x < 30; ++x)
        line.at(x, 4) = 110;
    for (int x = 30; x < 36; ++x)
        line.at(x, 4) = 250;
    // Cases with seed 0 must state the line image's own size, 41 x 9, because PlainCanny indexes
    // by w and h. Thresholds of -3 and 5000 make every maximum weak with no seed to join, since a
    // magnitude stays below 1443.
    struct Case {
        int w, h;
        unsigned seed;  // 0: the line image
        int low, high, passes, thinning, mode;
    } cases[] = {
        {133, 71, 3, 40, 80, 15, 1, 0}, {133, 71, 3, 40, 80, 15, 1, 1},
        {131, 67, 5, 20, 90, 2, 0, 0},  {131, 67, 5, 20, 90, 40, 1, 1},
        {97, 53, 8, 0, 30, 15, 1, 0},   {97, 53, 8, -3, 5000, 15, 0, 1},
        {17, 19, 2, 10, 20, 15, 1, 0},  {29, 7, 4, 10, 20, 15, 1, 0},
        {41, 9, 0, 20, 100, 3, 1, 0},   {41, 9, 0, 20, 100, 15, 0, 0},
        {41, 9, 0, 20, 100, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const Image img = c.seed == 0 ? line : CannyTexture(c.w, c.h, c.seed);
        const std::vector<uint8_t> expected =
            PlainCanny(img.pixels, c.w, c.h, c.low, c.high, c.passes, c.thinning, c.mode);
        Image got = img;
        CCannyEdge canny;
        canny.SetParams(c.low, c.high, c.passes, c.thinning, c.mode);
        ASSERT_EQ(canny.Detect(got.data(), c.w, c.h), 1);
        // Differences are counted instead of asserted pixel by pixel, so a failing case gives one
        // message with its settings. The edge count serves that message only and leaves out pixels
        // that were 255 before.
        size_t differ = 0, edges = 0;
        for (size_t p = 0; p < expected.size(); ++p) {
            differ += got.pixels[p] != expected[p];
            edges += expected[p] == 255 && img.pixels[p] != 255;
        }
        EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << " seed " << c.seed << " low " << c.low
                              << " passes " << c.passes << " thinning " << c.thinning << " mode "
                              << c.mode << ", " << edges << " edge pixels";
    }
    // The line fixture does reach the limit: three passes join less of it than fifteen.
    auto lineEdges = [&](int passes) {
        // The line image holds nothing brighter than 250, so every 255 in the output is an edge
        // pixel.
        Image got = line;
        CCannyEdge canny;
        canny.SetParams(20, 100, passes, 0, 0);
        EXPECT_EQ(canny.Detect(got.data(), line.width, line.height), 1);
        return std::count(got.pixels.begin(), got.pixels.end(), uint8_t{255});
    };
    // Guards the fixture itself: if the weak run were joined within three passes, the cases above
    // could not tell a wrong pass limit from a right one.
    EXPECT_LT(lineEdges(3), lineEdges(15));
}

// The first four sizes have no interior pixel at all and 3 x 3 has a single one, which is where
// loops from 1 to w - 1 are most easily wrong.
TEST(EdgeDetectors, TinyImagesStayInside) {
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 30}, {30, 1}, {2, 2}, {3, 3}, {5, 4}};
    for (const Size& s : sizes) {
        Image img = synth::Render(
            s.w, s.h,
            [](double x, double y) { return (static_cast<int>(x) + static_cast<int>(y)) % 2; }, 10,
            250, 1);
        // Each detector gets its own copy because they write their result into the image they are
        // given.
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
    // The tolerance is half a pixel measured along the steeper axis, which gives a line one pixel
    // thick. At 45 degrees and rho 150 it admits x + y within 0.5 of 212.13, that is x + y = 212,
    // one pixel in each column it crosses.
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
        // From x cos + y sin = rho follow slope = -cos / sin and intercept = rho / sin. For 45
        // degrees and rho 150 these are -1 and 212.13, and multiplying by the sine gives 150 back.
        // The angle found this way lies between 0 and 180 degrees, so rho may be negative.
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
        // Keeps an empty or broken line from passing the distance check. The shortest of these
        // lines, at 120 degrees, crosses about 200 columns.
        EXPECT_GE(on, 150) << c.thetaDeg;
    }
}

// One detector object handles all the masks in turn, so the later results must not depend on the
// earlier ones.
TEST(HoughLine, TooFewVotesAndVerticalLines) {
    Image nine(40, 30, 0);
    for (int x = 5; x < 14; ++x)
        nine.at(x, 10) = 255;
    CHoughLine h;
    EXPECT_EQ(h.Detect(nine.data(), 40, 30), 0);
    EXPECT_EQ(nine.pixels, std::vector<uint8_t>(1200, 0)) << "the mask is cleared";

    // The failed run cleared the mask, so the first nine pixels have to be set again along with
    // the tenth.
    nine.at(14, 10) = 255;  // ten pixels
    for (int x = 5; x < 14; ++x)
        nine.at(x, 10) = 255;
    EXPECT_EQ(h.Detect(nine.data(), 40, 30), 1);
    EXPECT_LT(std::fabs(h.Slope()), 0.11) << "ten pixels tell the angle to 1/10 radian";

    // The angle 0 column is left out, so a vertical line is at best reported as a steep
    // line through its pixels.
    Image vertical = LineMask(40, 30, 0.0, 17.0);
    // Either return value is accepted; only a line that is reported gets checked. A slope above 25
    // is within about 2.3 degrees of vertical, and the line is solved for x at row 15, halfway
    // down, where it must pass near column 17.
    if (h.Detect(vertical.data(), 40, 30) == 1) {
        EXPECT_GT(std::fabs(h.Slope()), 25.0);
        EXPECT_NEAR((15 - h.Intercept()) / h.Slope(), 17.0, 1.0);
    }
}

}  // namespace
