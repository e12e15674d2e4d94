// Resampling: nearest neighbour by factors and to a size, box reduction by an integer
// factor and box resampling by real factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/tests/test_pictures.h"

namespace {

// An 8-bit image whose pixel (x, y) is 10 * y + x.
CDibEx Ramp(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, true, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v = static_cast<uint8_t>(10 * y + x);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

uint8_t At(const CDib& image, int x, int y) {
    uint8_t v = 0;
    EXPECT_TRUE(image.GetPixel(&v, x, y, 0));
    return v;
}

TEST(Resample, NearestNeighbourByFactorsAndToSize) {
    CDibEx source = Ramp(3, 2);
    CDibEx doubled;
    ASSERT_TRUE(doubled.Resample(&source, 0.5, 0.5));
    ASSERT_EQ(doubled.Width(), 6);
    ASSERT_EQ(doubled.Height(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(doubled, x, y), At(source, x / 2, y / 2));
    }
    EXPECT_EQ(doubled.GetColorEntries(), 256);
    EXPECT_TRUE(doubled.IsGray256());

    CDibEx big = image_test::MakeRgbImage(10, 9);
    CDibEx small;
    ASSERT_TRUE(small.ResampleToSize(&big, 4, 3));
    ASSERT_EQ(small.Width(), 4);
    ASSERT_EQ(small.Height(), 3);
    uint8_t a[3], b[3];
    ASSERT_TRUE(small.GetPixel(a, 3, 2, kChannelBgr));
    ASSERT_TRUE(big.GetPixel(b, static_cast<int>(3 * 2.5), 2 * 3, kChannelBgr));
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));

    // The size asked is the size made, also where the factor is no binary fraction.
    const CDibEx tall = Ramp(20, 4000);
    for (const int rows : {120, 7, 3999, 4000, 4001}) {
        ASSERT_TRUE(small.ResampleToSize(&tall, 9, rows)) << rows;
        EXPECT_EQ(small.Width(), 9);
        EXPECT_EQ(small.Height(), rows);
    }

    EXPECT_FALSE(small.Resample(&big, 0, 1));
    EXPECT_FALSE(small.Resample(&big, 1, -2));
    EXPECT_FALSE(small.ResampleToSize(&big, 0, 3));
    EXPECT_FALSE(small.Resample(nullptr, 1, 1));
}

// Every target pixel is the source pixel at the truncated position, for grey and colour,
// enlarging and reducing, with factors that do not divide the sides.
TEST(Resample, EveryPixelIsTheSourcePixelAtTheTruncatedPosition) {
    const CDibEx grey = Ramp(13, 11);
    const CDibEx colour = image_test::MakeRgbImage(13, 11);
    const double factors[][2] = {{0.5, 0.5}, {0.7, 1.3}, {2.0, 2.0}, {3.0, 1.0}, {1.75, 0.4}};
    for (const CDibEx* source : {&grey, &colour}) {
        const int channel = source->GetBitCount() == 8 ? kChannelGrey : kChannelBgr;
        for (const auto& f : factors) {
            CDibEx target;
            ASSERT_TRUE(target.Resample(source, f[0], f[1]));
            ASSERT_EQ(target.Width(), static_cast<int>(13 / f[0]));
            ASSERT_EQ(target.Height(), static_cast<int>(11 / f[1]));
            for (int y = 0; y < target.Height(); ++y) {
                for (int x = 0; x < target.Width(); ++x) {
                    uint8_t got[3] = {}, want[3] = {};
                    ASSERT_TRUE(target.GetPixel(got, x, y, channel));
                    ASSERT_TRUE(source->GetPixel(want, std::min(static_cast<int>(x * f[0]), 12),
                                                 std::min(static_cast<int>(y * f[1]), 10),
                                                 channel));
                    ASSERT_EQ(std::vector<uint8_t>(got, got + 3),
                              std::vector<uint8_t>(want, want + 3))
                        << source->GetBitCount() << " bits, " << f[0] << " x " << f[1] << " at "
                        << x << ", " << y;
                }
            }
        }
    }
}

TEST(Resample, ShrinkByIntegerAveragesClippedWindows) {
    CDibEx source = Ramp(7, 7);
    CDibEx shrunk;
    ASSERT_TRUE(shrunk.ShrinkByInteger(&source, 3));
    ASSERT_EQ(shrunk.Width(), 2);
    ASSERT_EQ(shrunk.Height(), 2);
    // (0, 0): columns and rows -1..1 clipped to 0..1: (0 + 1 + 10 + 11) / 4 = 5.
    EXPECT_EQ(At(shrunk, 0, 0), 5);
    // (1, 1): window 2..4 around source pixel (3, 3): mean 33.
    EXPECT_EQ(At(shrunk, 1, 1), 33);

    // n = 2: a 3 x 3 window around source pixel (2j, 2i); truncated integer means.
    CDibEx four = Ramp(6, 4);
    ASSERT_TRUE(shrunk.ShrinkByInteger(&four, 2));
    ASSERT_EQ(shrunk.Width(), 3);
    ASSERT_EQ(shrunk.Height(), 2);
    EXPECT_EQ(At(shrunk, 0, 0), (0 + 1 + 10 + 11) / 4);
    EXPECT_EQ(At(shrunk, 2, 1), (13 + 14 + 15 + 23 + 24 + 25 + 33 + 34 + 35) / 9);

    CDibEx thin = Ramp(3, 100);
    EXPECT_FALSE(shrunk.ShrinkByInteger(&thin, 2));
    EXPECT_TRUE(shrunk.IsEmpty());
    EXPECT_FALSE(shrunk.ShrinkByInteger(&source, 0));

    // 24-bit: every byte averaged on its own.
    CDibEx rgb = image_test::MakeRgbImage(4, 4);
    ASSERT_TRUE(shrunk.ShrinkByInteger(&rgb, 2));
    for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                uint8_t p[3];
                rgb.GetPixel(p, x, y, kChannelBgr);
                sum += p[c];
            }
        }
        uint8_t p[3];
        shrunk.GetPixel(p, 0, 0, kChannelBgr);
        EXPECT_EQ(p[c], sum / 4) << c;
    }
}

TEST(Resample, BoxFilterByRealFactors) {
    CDibEx source = Ramp(3, 3);
    CDibEx target;
    ASSERT_TRUE(target.ResampleBoxFilter(&source, 2, 2));
    ASSERT_EQ(target.Width(), 2);
    ASSERT_EQ(target.Height(), 2);
    // Half-width (int)(1 + 0.5) = 1; pixel (1, 1) is centred on source (2, 2), clipped.
    EXPECT_EQ(At(target, 0, 0), (0 + 1 + 10 + 11) / 4);
    EXPECT_EQ(At(target, 1, 1), (11 + 12 + 21 + 22) / 4);
    EXPECT_FALSE(target.ResampleBoxFilter(&source, 3, 3));

    CDibEx wide = Ramp(10, 10);
    ASSERT_TRUE(target.ResampleBoxFilter(&wide, 2.5, 1.0));
    EXPECT_EQ(target.Width(), 4);
    EXPECT_EQ(target.Height(), 10);
    // (1, 4): cx = (int)(0.5 + 2.5) = 3, hx = (int)(1.25 + 0.5) = 1, hy = 1.
    int sum = 0;
    for (int y = 3; y <= 5; ++y) {
        for (int x = 2; x <= 4; ++x)
            sum += 10 * y + x;
    }
    EXPECT_EQ(At(target, 1, 4), sum / 9);
}

// A noisy picture of the given depth: every byte value occurs, so a wrong sum or quotient
// shows.
CDibEx Noise(int width, int height, int bits) {
    CDibEx image;
    image.CreateImage(width, height, bits, bits == 8 ? 256 : 0, bits == 8, 0);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v[3];
            for (uint8_t& b : v) {
                state = state * 1103515245u + 12345u;
                b = static_cast<uint8_t>(state >> 24);
            }
            image.SetPixel(v, x, y, bits == 8 ? kChannelGrey : kChannelBgr);
        }
    }
    return image;
}

// The box rule pixel by pixel through the accessors: the mean of the pixels of columns
// cx - hx .. cx + hx and rows cy - hy .. cy + hy inside the image, per byte, truncated.
void ExpectBoxAverage(const CDib& source, const CDib& target, int hx, int hy,
                      const std::function<int(int)>& cx, const std::function<int(int)>& cy,
                      const std::string& what) {
    const int channel = source.GetBitCount() == 8 ? kChannelGrey : kChannelBgr;
    const int bytes = source.GetBitCount() / 8;
    for (int i = 0; i < target.Height(); ++i) {
        for (int j = 0; j < target.Width(); ++j) {
            int64_t sum[3] = {};
            int64_t count = 0;
            for (int y = cy(i) - hy; y <= cy(i) + hy; ++y) {
                for (int x = cx(j) - hx; x <= cx(j) + hx; ++x) {
                    if (x < 0 || y < 0 || x >= source.Width() || y >= source.Height())
                        continue;
                    uint8_t p[3] = {};
                    ASSERT_TRUE(source.GetPixel(p, x, y, channel));
                    for (int b = 0; b < bytes; ++b)
                        sum[b] += p[b];
                    ++count;
                }
            }
            uint8_t got[3] = {};
            ASSERT_TRUE(target.GetPixel(got, j, i, channel));
            for (int b = 0; b < bytes; ++b)
                ASSERT_EQ(got[b], count > 0 ? sum[b] / count : 0)
                    << what << " at " << j << ", " << i << " byte " << b;
        }
    }
}

// Every box size the kernels treat differently (3 x 3 pyramids, other small boxes, wide
// boxes, boxes taller than 16-bit column sums hold), grey and colour, sides that the factor
// does not divide: each pixel is the clipped window's truncated mean.
TEST(Resample, BoxAveragesEqualThePixelByPixelRule) {
    for (const int bits : {8, 24}) {
        const CDibEx source = Noise(47, 31, bits);
        for (const int n : {1, 2, 3, 4, 5, 8, 9, 10, 15}) {
            CDibEx target;
            ASSERT_TRUE(target.ShrinkByInteger(&source, n)) << n;
            ASSERT_EQ(target.Width(), 47 / n);
            ASSERT_EQ(target.Height(), 31 / n);
            const int h = std::max(n / 2, 1);
            ExpectBoxAverage(
                source, target, h, h, [n](int j) { return j * n; }, [n](int j) { return j * n; },
                std::to_string(bits) + " bits, shrink by " + std::to_string(n));
        }
        const double factors[][2] = {{1.0, 1.0}, {1.5, 1.5}, {2.5, 2.5},  {3.3, 1.2},
                                     {7.9, 2.0}, {9.0, 9.0}, {12.5, 4.0}, {2.0, 14.0}};
        for (const auto& f : factors) {
            CDibEx target;
            ASSERT_TRUE(target.ResampleBoxFilter(&source, f[0], f[1])) << f[0] << " x " << f[1];
            const int hx = std::max(static_cast<int>(f[0] * 0.5 + 0.5), 1);
            const int hy = std::max(static_cast<int>(f[1] * 0.5 + 0.5), 1);
            const double fx = f[0], fy = f[1];
            ExpectBoxAverage(
                source, target, hx, hy, [fx](int j) { return static_cast<int>(0.5 + j * fx); },
                [fy](int i) { return static_cast<int>(0.5 + i * fy); },
                std::to_string(bits) + " bits, box " + std::to_string(fx) + " x " +
                    std::to_string(fy));
        }
        // Windows of more rows than 16-bit column sums hold.
        const CDibEx tall = Noise(9, 700, bits);
        CDibEx target;
        ASSERT_TRUE(target.ResampleBoxFilter(&tall, 1.0, 300.0));
        ExpectBoxAverage(
            tall, target, 1, 150, [](int j) { return j; },
            [](int i) { return static_cast<int>(0.5 + i * 300.0); },
            std::to_string(bits) + " bits, tall box");
    }
}

// The halving (shrink by 2, 3 x 3 windows round every second pixel) works in blocks of
// pixels and long rows in stretches of blocks: every width from the smallest to past
// several blocks, odd and even, and rows of several stretches, the last one short, each
// row read while the next rows are fetched ahead.
TEST(Resample, HalvingOfEveryWidthEqualsThePixelByPixelRule) {
    std::vector<int> widths;
    for (int width = 4; width <= 61; ++width)
        widths.push_back(width);
    widths.insert(widths.end(), {257, 258, 515, 1100});
    for (const int bits : {8, 24})
        for (const int width : widths) {
            const CDibEx source = Noise(width, 9 + width % 4, bits);
            CDibEx target;
            ASSERT_TRUE(target.ShrinkByInteger(&source, 2)) << width;
            ExpectBoxAverage(
                source, target, 1, 1, [](int j) { return 2 * j; }, [](int i) { return 2 * i; },
                std::to_string(bits) + " bits, width " + std::to_string(width));
        }
}

TEST(Resample, OtherDepthsAndMissingSourcesFail) {
    CDib nibble;
    ASSERT_TRUE(nibble.CreateImage(8, 8, 4, 0, false, 0));
    CDib target;
    EXPECT_FALSE(target.Resample(&nibble, 1, 1));
    EXPECT_FALSE(target.ResampleToSize(&nibble, 4, 4));
    EXPECT_FALSE(target.ShrinkByInteger(&nibble, 2));
    EXPECT_FALSE(target.ResampleBoxFilter(&nibble, 2, 2));
    EXPECT_FALSE(target.ShrinkByInteger(nullptr, 2));
}

TEST(Resample, InPlaceUsesTheOldPicture) {
    CDibEx image = Ramp(8, 6);
    ASSERT_TRUE(image.ShrinkByInteger(&image, 2));
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(At(image, 0, 0), (0 + 1 + 10 + 11) / 4);
}

}  // namespace
