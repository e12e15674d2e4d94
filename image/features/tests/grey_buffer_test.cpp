// The grey buffer of an image: top row first, through the palette or the grey weighting.
#include "image/features/grey_buffer.h"

#include <gtest/gtest.h>

#include "image/raster/dib.h"

namespace {

TEST(GreyBuffer, TopRowFirstThroughThePaletteOrTheGreyWeighting) {
    CDib colour;
    ASSERT_TRUE(colour.CreateImage(3, 2, 24, 0, false, 0));
    const uint8_t bgr[3] = {10, 200, 40};
    ASSERT_TRUE(colour.SetPixel(bgr, 2, 0, kChannelBgr));  // top right
    std::vector<uint8_t> grey;
    ASSERT_TRUE(MakeGreyBuffer(colour, grey));
    ASSERT_EQ(grey.size(), 6u);
    EXPECT_EQ(grey[2], GreyValue(10, 200, 40));
    EXPECT_EQ(grey[5], 0);

    CDib indexed;
    ASSERT_TRUE(indexed.CreateImage(2, 2, 8, 4, false, 0));
    RgbQuad* table = indexed.GetColorTable();
    table[3] = RgbQuad{0, 0, 255, 0};  // pure red
    const uint8_t index = 3;
    ASSERT_TRUE(indexed.SetPixel(&index, 0, 1, kChannelGrey));  // bottom left
    ASSERT_TRUE(MakeGreyBuffer(indexed, grey));
    EXPECT_EQ(grey[2], GreyValue(0, 0, 255));
    EXPECT_EQ(grey[0], GreyValue(table[0].rgbBlue, table[0].rgbGreen, table[0].rgbRed));

    CDib empty;
    EXPECT_FALSE(MakeGreyBuffer(empty, grey));
    EXPECT_TRUE(grey.empty());
}

}  // namespace
