// Image statistics and conversions: mean grey, ranges and histograms, inversion, lookup tables
// and resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "calib/image/dib.h"
#include "calib/image/tests/test_images.h"
#include "platform/base/prompt.h"

namespace lensfit {
namespace {

using test::MakeGrey;
using test::MakePalette;
using test::MakeRgb;

// Checks CDib's statistics and conversions against values worked out by hand, or against the same
// figures rebuilt one pixel at a time through GetPixel. The images are made in memory: flat
// colours from the helper here, patterns from the test namespace, or pixels set in a loop. The
// calls report success as a bool and hand results back through references, arrays or a destination
// image, so success is asserted before the results are compared. Refusals are checked beside the
// successes, many with a 16-bit or an empty image.
CDib Uniform24(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    CDib image;
    image.CreateImage(w, h, 24, 0, false, 0);
    const uint8_t bgr[3] = {b, g, r};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(bgr, x, y, kModeBgr);
    return image;
}

TEST(DibStats, MeanGreyOfRectangles) {
    // A colour pixel counts with its untruncated grey value; the pixel mode truncates.
    CDib colour = Uniform24(3, 2, 10, 20, 30);
    // Weights of 0.11, 0.59 and 0.30 for blue, green and red give 1.1 + 11.8 + 9 = 21.9, while a
    // mean of the truncated greys would be 21.
    double mean = 0;
    ASSERT_TRUE(colour.GetMeanInRect({0, 0, 3, 2}, mean));
    EXPECT_NEAR(mean, 21.9, 1e-12);
    uint8_t grey;
    colour.GetPixel(&grey, 0, 0, kModeGrey);
    EXPECT_EQ(grey, 21);

    // A palette image averages its indices, not its colours.
    CDib palette = MakePalette(5, 4);
    ASSERT_TRUE(palette.GetMeanInRect({2, 0, 3, 4}, mean));  // one column: x = 2
    double want = 0;
    // The indices in this column are 2, 13, 24 and 35, so the mean is 74 / 4 = 18.5.
    for (int y = 0; y < 4; ++y)
        want += (2 + y * 11) % 97;
    EXPECT_NEAR(mean, want / 4, 1e-12);
    ASSERT_TRUE(palette.GetMeanInRect({0, 0, 5, 4}, mean));

    EXPECT_FALSE(palette.GetMeanInRect({2, 0, 2, 4}, mean));  // empty
    EXPECT_FALSE(palette.GetMeanInRect({0, 0, 6, 4}, mean));  // outside
    CDib sixteen;
    sixteen.CreateImage(4, 4, 16, 0, false, 0);
    EXPECT_FALSE(sixteen.GetMeanInRect({0, 0, 2, 2}, mean));
    EXPECT_FALSE(CDib().GetMeanInRect({0, 0, 1, 1}, mean));
}

TEST(DibStats, ValueRangeAndHistogram) {
    CDib image = MakeRgb(6, 5);
    CDib::ChannelRange min, max;
    ASSERT_TRUE(image.GetValueRange(min, max));
    const std::vector<uint8_t> rgb = test::TopDownRgb(image);
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = 0; i < rgb.size(); ++i)
        lo[i % 3] = std::min<int>(lo[i % 3], rgb[i]), hi[i % 3] = std::max<int>(hi[i % 3], rgb[i]);
    EXPECT_EQ(min.red, lo[0]);
    EXPECT_EQ(max.blue, hi[2]);
    EXPECT_EQ(min.all, std::min({lo[0], lo[1], lo[2]}));
    EXPECT_EQ(max.all, std::max({hi[0], hi[1], hi[2]}));

    // The arrays start uninitialised, so GetHistogram has to clear them itself before it counts; a
    // total of exactly 30 depends on it.
    uint32_t r[256], g[256], b[256];
    ASSERT_TRUE(image.GetHistogram(r, g, b));
    uint32_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += g[i];
    EXPECT_EQ(total, 30u);  // the pixels, not the padding
    EXPECT_EQ(r[rgb[0]] >= 1, true);

    // Palette images count the colours of their entries.
    CDib palette = MakePalette(3, 1);  // indices 0, 1, 2
    ASSERT_TRUE(palette.GetHistogram(r, g, b));
    // Index 0 stands for a colour with blue 255 and index 2 for one with green 6. Counting the
    // indices instead would fill b[0] to b[2] and give a greatest green of 2.
    EXPECT_EQ(b[255], 1u);
    EXPECT_EQ(g[6], 1u);
    ASSERT_TRUE(palette.GetValueRange(min, max));
    EXPECT_EQ(min.blue, 253);
    EXPECT_EQ(max.green, 6);

    // Other bit counts visit nothing and still succeed.
    CDib sixteen;
    sixteen.CreateImage(2, 2, 16, 0, false, 0);
    ASSERT_TRUE(sixteen.GetValueRange(min, max));
    // With no pixel to narrow them, the limits keep their starting values and min ends up above
    // max. The return value does not tell this case apart, so a caller has to look at the bit
    // count or the limits.
    EXPECT_EQ(min.all, INT_MAX);
    EXPECT_EQ(max.all, INT_MIN);
    ASSERT_TRUE(sixteen.GetHistogram(r, g, b));
    EXPECT_EQ(r[0], 0u);
    EXPECT_FALSE(CDib().GetValueRange(min, max));
}

// The range and mean of an 8-bit grey image are those of its pixels one by one.
TEST(DibStats, GreyRangeAndMeanAreThoseOfThePixels) {
    // Rows of 9, 1 and 13 bytes are padded to 12, 4 and 16, so padding read as pixels could change
    // the results.
    for (const auto& [w, h] : {std::pair{9, 4}, std::pair{1, 1}, std::pair{13, 7}}) {
        CDib image = MakeGrey(w, h);
        int lo = 255, hi = 0;
        double sum = 0;
        for (int y = 0; y < h; ++y) {
            double row = 0;
            for (int x = 0; x < w; ++x) {
                uint8_t v = 0;
                ASSERT_TRUE(image.GetPixel(&v, x, y, kModeGrey));
                lo = std::min<int>(lo, v);
                hi = std::max<int>(hi, v);
                row += v;
            }
            // The reference is the mean of the row means, because the comparison with
            // GetMeanInRect is exact. One sum over the picture with a single division can round
            // differently in the last bit.
            sum += row / w;
        }
        CDib::ChannelRange min, max;
        ASSERT_TRUE(image.GetValueRange(min, max));
        EXPECT_EQ(min.all, lo);
        EXPECT_EQ(max.all, hi);
        double mean = -1;
        ASSERT_TRUE(image.GetMeanInRect({0, 0, w, h}, mean));
        EXPECT_EQ(mean, sum / h);
    }
}

TEST(DibStats, Conversions) {
    CDib colour = MakeRgb(5, 3);
    CDib grey;
    ASSERT_TRUE(colour.ToGray8(grey));
    EXPECT_TRUE(grey.IsGray256());
    uint8_t a, b;
    colour.GetPixel(&a, 4, 2, kModeGrey);
    grey.GetPixel(&b, 4, 2, 0);
    EXPECT_EQ(a, b);

    // A grey image is refused, and the destination stays as it was.
    CDib untouched = MakeRgb(2, 2);
    EXPECT_FALSE(grey.ToGray8(untouched));
    EXPECT_EQ(untouched.GetHeader()->biBitCount, 24);
    EXPECT_FALSE(grey.ToRgb24(untouched));
    EXPECT_EQ(untouched.GetDimensions(), (DibPoint{2, 2}));

    CDib palette = MakePalette(4, 2);
    CDib viaTable;
    ASSERT_TRUE(palette.ToGray8(viaTable));
    palette.GetPixel(&a, 3, 1, 0);
    const RgbQuad q = palette.GetColorTable()[a];
    viaTable.GetPixel(&b, 3, 1, 0);
    EXPECT_EQ(b, GreyOf(q.rgbBlue, q.rgbGreen, q.rgbRed));
    CDib rgb;
    ASSERT_TRUE(palette.ToRgb24(rgb));
    EXPECT_EQ(test::TopDownRgb(rgb), test::TopDownRgb(palette));
    EXPECT_FALSE(colour.ToRgb24(rgb));
}

TEST(DibStats, InvertAndLookupTables) {
    CDib colour = Uniform24(3, 2, 10, 20, 30);
    ASSERT_TRUE(colour.Invert());
    uint8_t p[3];
    colour.GetPixel(p, 2, 1, kModeBgr);
    EXPECT_EQ(p[0], 245);
    EXPECT_EQ(p[2], 225);
    CDib grey = MakeGrey(3, 2);
    ASSERT_TRUE(grey.Invert());
    // For an 8-bit image the inversion shows in the colour table, and the palette repeats those
    // colours, so it has to change along with the table.
    EXPECT_EQ(grey.GetColorTable()[0].rgbRed, 255);
    EXPECT_EQ(grey.GetPalette()[0].red, 255);
    EXPECT_FALSE(CDib().Invert());

    uint8_t red[256], green[256], blue[256];
    // Three different tables bring a swapped channel to light: blue 10 gives 7, green 20 gives 235
    // and red 30 gives 15.
    for (int i = 0; i < 256; ++i)
        red[i] = uint8_t(i / 2), green[i] = uint8_t(255 - i), blue[i] = 7;
    // Five pixels fill bytes 0 to 14 of a 16-byte row. Byte 15 is padding, 0 from the creation
    // fill; looked up as a blue it would turn into 7.
    CDib c = Uniform24(5, 1, 10, 20, 30);
    ASSERT_TRUE(c.ApplyLut(red, green, blue));
    c.GetPixel(p, 4, 0, kModeBgr);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], 235);
    EXPECT_EQ(p[2], 15);
    // Row padding is left as it was.
    EXPECT_EQ(c.GetPixels()[15], 0);
    CDib g = MakeGrey(2, 2);
    ASSERT_TRUE(g.ApplyLut(red, green, blue));
    // An 8-bit image takes the tables through its colour entries: grey 100 becomes red 50 and blue
    // 7.
    EXPECT_EQ(g.GetColorTable()[100].rgbRed, 50);
    EXPECT_EQ(g.GetColorTable()[100].rgbBlue, 7);
    CDib sixteen;
    sixteen.CreateImage(2, 2, 16, 0, false, 0);
    EXPECT_FALSE(sixteen.ApplyLut(red, green, blue));
}

TEST(DibStats, ResamplingTakesTruncatedPositions) {
    // 3000 x 2000 to 96 x 64: columns 0, 31, 62 ... (31.25 i), rows 31.25 j.
    CDib big;
    ASSERT_TRUE(big.CreateImage(3000, 2000, 8, 256, true, 0));
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x) {
            const auto v = static_cast<uint8_t>((x + 3 * y) % 256);
            big.SetPixel(&v, x, y, 0);
        }
    CDib thumb;
    ASSERT_TRUE(thumb.ResampleToSize(&big, 96, 64));
    EXPECT_EQ(thumb.GetDimensions(), (DibPoint{96, 64}));
    EXPECT_TRUE(thumb.IsGray256());
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 96; ++i) {
            uint8_t v;
            thumb.GetPixel(&v, i, j, 0);
            // i = 2 gives 62.5 and takes column 62, where rounding up would take 63. The largest
            // positions, 2968 and 1968, stay inside the source.
            const int sx = int(i * 31.25), sy = int(j * 31.25);
            ASSERT_EQ(v, (sx + 3 * sy) % 256) << i << "," << j;
        }

    // The size asked for, also where the factor does not divide evenly.
    CDib colour = MakeRgb(1000, 7);
    ASSERT_TRUE(thumb.ResampleToSize(&colour, 3, 7));
    EXPECT_EQ(thumb.GetDimensions(), (DibPoint{3, 7}));
    uint8_t p[3], q[3];
    thumb.GetPixel(p, 2, 6, kModeBgr);
    colour.GetPixel(q, int(2 * (1000.0 / 3)), 6, kModeBgr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(q, q + 3));

    // The factors are source pixels per result pixel: 1000 / 2.5 = 400 columns and 7 / 0.5 = 14
    // rows, so a factor below 1 enlarges.
    ASSERT_TRUE(thumb.Resample(&colour, 2.5, 0.5));
    EXPECT_EQ(thumb.GetDimensions(), (DibPoint{400, 14}));
    EXPECT_FALSE(thumb.Resample(&colour, 0, 1));
    EXPECT_FALSE(thumb.Resample(nullptr, 1, 1));
    EXPECT_FALSE(thumb.ResampleToSize(&colour, 0, 5));
    EXPECT_FALSE(thumb.Resample(&colour, 1e-12, 1));  // no image that large

    platform::RecordingPrompts prompts;
    CDib sixteen;
    sixteen.CreateImage(20, 20, 16, 0, false, 0);
    EXPECT_FALSE(thumb.ResampleToSize(&sixteen, 5, 5));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Error: Cannot create thumbnail images.");
}

TEST(DibStats, ShrinkAveragesBlocks) {
    CDib grey;
    grey.CreateImage(30, 30, 8, 256, true, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const auto v = static_cast<uint8_t>(x + y);
            grey.SetPixel(&v, x, y, 0);
        }
    CDib small;
    // Two of the three blocks that fit on a side are kept, so the last ten columns and rows do not
    // enter the result.
    ASSERT_TRUE(small.ShrinkByInteger(&grey, 10));
    EXPECT_EQ(small.GetDimensions(), (DibPoint{2, 2}));  // 30 / 10 - 1
    uint8_t v;
    small.GetPixel(&v, 1, 0, 0);
    EXPECT_EQ(v, 19);  // mean of x + y over x 10..19, y 0..9
    grey.Empty();
    grey.CreateImage(29, 29, 8, 256, true, 0);
    // 29 / 10 is 2, and less one leaves a single block a side, which is refused.
    EXPECT_FALSE(small.ShrinkByInteger(&grey, 10));
    EXPECT_FALSE(small.ShrinkByInteger(&grey, 0));

    CDib colour = Uniform24(9, 9, 10, 20, 30);
    ASSERT_TRUE(small.ShrinkByInteger(&colour, 3));
    EXPECT_EQ(small.GetDimensions(), (DibPoint{2, 2}));
    uint8_t p[3];
    small.GetPixel(p, 1, 1, kModeBgr);
    EXPECT_EQ(p[1], 20);
    // Source and destination are the same image here, and 2 / 1 - 1 would also leave a single
    // block a side.
    EXPECT_FALSE(small.ShrinkByInteger(&small, 1));
}

}  // namespace
}  // namespace lensfit
