// The image operators on small generated images: Gauss kernel sizes and smoothing, region labels
// in raster order with eight-connectivity and running out of labels, flood fill and morphology.
#include "image/features/image_operators.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "image/features/tests/synthetic_images.h"

namespace {

using synth::Image;

TEST(GaussFilter, KernelSizeAndSmoothing) {
    struct Case {
        double sigma;
        int size;
    } cases[] = {{2.0, 11}, {1.0, 7}, {0.4, 3}, {1.3, 9}};
    for (const Case& c : cases) {
        Image img(31, 29, 0);
        img.at(15, 14) = 255;
        Image before = img;
        CGaussFilter g;
        ASSERT_EQ(g.Smooth(img.data(), img.width, img.height, c.sigma), 1);
        EXPECT_EQ(g.KernelSize(), c.size) << "sigma " << c.sigma;
        // The unnormalised kernel's centre weight is 1 / (2 pi sigma^2).
        EXPECT_EQ(img.at(15, 14), static_cast<int>(255 / (6.2831852 * c.sigma * c.sigma) + 0.5));
        EXPECT_EQ(img.at(14, 14), img.at(16, 14));
        EXPECT_EQ(img.at(15, 13), img.at(15, 15));
        EXPECT_LT(img.at(14, 14), img.at(15, 14));
        // Pixels nearer the border than half the kernel keep their values.
        const int half = c.size / 2;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (x < half || y < half || x >= img.width - half || y >= img.height - half) {
                    ASSERT_EQ(img.at(x, y), before.at(x, y));
                }
    }
}

TEST(GaussFilter, ImagesTooSmallAndBadSigma) {
    Image img(5, 40, 0);
    img.at(2, 20) = 255;
    Image before = img;
    CGaussFilter g;
    EXPECT_EQ(g.Smooth(img.data(), 5, 40, 1.0), 1) << "7 x 7 kernel wider than the image";
    EXPECT_EQ(img.pixels, before.pixels);
    for (double bad : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(g.Smooth(img.data(), 5, 40, bad), 0);
        EXPECT_EQ(img.pixels, before.pixels);
    }
    uint8_t one = 7;
    EXPECT_EQ(g.Smooth(&one, 1, 1, 1.0), 1);
    EXPECT_EQ(one, 7);
}

TEST(Regions, LabelsInRasterOrderWithEightConnectivity) {
    Image mask(12, 8, 0);
    mask.at(5, 1) = 255;  // region A, first in raster order
    mask.at(6, 2) = 255;  // diagonal neighbour: still A
    mask.at(1, 3) = 255;  // region B
    // Region C: a U shape whose left arm is met first from below only.
    for (int y = 3; y < 7; ++y) {
        mask.at(8, y) = 255;
        mask.at(10, y) = 255;
    }
    mask.at(9, 6) = 255;
    Image target(12, 8, 0);
    int count = -1;
    ASSERT_EQ(LabelRegions(mask.data(), target.data(), 12, 8, count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(target.at(5, 1), 100);
    EXPECT_EQ(target.at(6, 2), 100);
    EXPECT_EQ(target.at(1, 3), 101);
    EXPECT_EQ(target.at(8, 3), 102);
    EXPECT_EQ(target.at(10, 3), 102) << "filled through the bottom of the U";
    EXPECT_EQ(target.at(0, 0), 0);

    int minX, maxX, minY, maxY;
    EXPECT_EQ(FindValueBoundingBox(target.data(), 12, 8, 102, minX, maxX, minY, maxY), 9);
    EXPECT_EQ((std::vector<int>{minX, maxX, minY, maxY}), (std::vector<int>{8, 10, 3, 6}));
    EXPECT_EQ(FindValueBoundingBox(target.data(), 12, 8, 77, minX, maxX, minY, maxY), 0);
    EXPECT_EQ((std::vector<int>{minX, maxX, minY, maxY}), (std::vector<int>{12, 0, 8, 0}));
}

TEST(Regions, MoreThan155RegionsRunOutOfLabels) {
    for (int regions : {155, 156}) {
        Image mask(2 * 20, 2 * 8, 0);
        for (int r = 0; r < regions; ++r)
            mask.at(2 * (r % 20), 2 * (r / 20)) = 255;
        Image target(mask.width, mask.height, 0);
        int count = 0;
        int result = LabelRegions(mask.data(), target.data(), mask.width, mask.height, count);
        EXPECT_EQ(result, regions == 155 ? 0 : -1);
        EXPECT_EQ(count, 155);
        EXPECT_EQ(target.at(2 * (154 % 20), 2 * (154 / 20)), 254);
        if (regions == 156) {
            EXPECT_EQ(target.at(2 * (155 % 20), 2 * (155 / 20)), 255) << "left unlabelled";
        }
    }
}

TEST(Regions, FloodFillAtTheBorderAndOutside) {
    Image img(6, 4, 255);
    img.at(2, 0) = 0;
    img.at(2, 1) = 0;
    img.at(2, 2) = 0;
    Image before = img;
    FloodFillValue(img.data(), 6, 4, -1, 0, 9);
    FloodFillValue(img.data(), 6, 4, 6, 3, 9);
    EXPECT_EQ(img.pixels, before.pixels);
    FloodFillValue(img.data(), 6, 4, 0, 0, 9);  // corner seed; spreads round the wall
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(img.at(x, y), before.at(x, y) == 0 ? 0 : 9) << x << "," << y;
        }
}

TEST(Morphology, ErodeAndDilateLeaveTheOuterFrame) {
    Image src(9, 9, 0);
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 7; ++x)
            src.at(x, y) = 255;
    Image eroded(9, 9, 77), dilated(9, 9, 77);
    Erode8(src.data(), eroded.data(), 9, 9);
    Dilate8(src.data(), dilated.data(), 9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            bool frame = x == 0 || y == 0 || x == 8 || y == 8;
            bool in3 = x >= 3 && x < 6 && y >= 3 && y < 6;
            bool in7 = x >= 1 && x < 8 && y >= 1 && y < 8;
            EXPECT_EQ(eroded.at(x, y), frame ? 77 : (in3 ? 255 : 0)) << x << "," << y;
            EXPECT_EQ(dilated.at(x, y), frame ? 77 : (in7 ? 255 : 0)) << x << "," << y;
        }
    // Images without interior are left alone.
    for (auto [w, h] : {std::pair{1, 9}, {9, 2}}) {
        std::vector<uint8_t> s(static_cast<size_t>(w) * h, 255), t(s.size(), 3);
        Erode8(s.data(), t.data(), w, h);
        Dilate8(s.data(), t.data(), w, h);
        EXPECT_EQ(t, std::vector<uint8_t>(s.size(), 3));
    }
}

// A plus-shaped mask: the 4-neighbour erosion keeps its centre, which sees set pixels on
// all four edges, while the 8-neighbour erosion clears it for its empty corners.
TEST(Morphology, FourNeighbourErosionIgnoresTheCorners) {
    Image src(7, 7, 0);
    for (int i = 1; i < 6; ++i)
        src.at(3, i) = src.at(i, 3) = 255;
    Image four(7, 7, 77), eight(7, 7, 77);
    Erode4(src.data(), four.data(), 7, 7);
    Erode8(src.data(), eight.data(), 7, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool frame = x == 0 || y == 0 || x == 6 || y == 6;
            EXPECT_EQ(four.at(x, y), frame ? 77 : (x == 3 && y == 3 ? 255 : 0)) << x << "," << y;
            EXPECT_EQ(eight.at(x, y), frame ? 77 : 0) << x << "," << y;
        }
}

}  // namespace
