// A tile list drawn on a memory context: tiles in their frames (red and thick when
// selected), marker dots in their colours, file names under the tiles and selection order
// numbers, compared with an expected picture, and pixel probes of what each part promises.
#include <gtest/gtest.h>

#include <cstdint>

#include "image/draw/dib_list_draw.h"
#include "image/raster/dib_list.h"
#include "platform/ui/device_context.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"

namespace {

using platform::ColorRef;
using platform::Rgb;

CDibEx SolidTile(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    CDibEx dib;
    EXPECT_TRUE(dib.CreateImage(width, height, 24, 0, false, 0));
    const uint8_t bgr[3] = {b, g, r};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_TRUE(dib.SetPixel(bgr, x, y, kChannelBgr));
    return dib;
}

class DibListDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::testing::EnsureQtApplication(); }

    DibListDrawTest() : target_(250, 90, Rgb(255, 255, 255)) { dc_.SelectObject(&target_); }
    ~DibListDrawTest() override { dc_.SelectObject(static_cast<platform::Bitmap*>(nullptr)); }

    ColorRef At(int x, int y) { return platform::FromQColor(target_.image().pixelColor(x, y)); }

    platform::Bitmap target_;
    platform::DC dc_;
};

TEST_F(DibListDrawTest, FramesMarkersLabelsAndOrderNumbers) {
    CDibList list;
    list.AddTile(SolidTile(60, 40, 40, 90, 160), "C:\\img\\IMG_0001.JPG");
    list.AddTile(SolidTile(60, 40, 200, 200, 200), "C:\\img\\IMG_0002.JPG");
    list.AddTile(SolidTile(60, 40, 60, 140, 60), "/data/model/IMG_0003.JPG");
    list.SetTileFlag(0, 1);
    list.SetTileFlag(1, 2);
    list.SetTileFlag(2, 5);
    list.Select(2, 1);
    list.Select(0, 1);
    DrawDibList(dc_, list, 1.0);
    platform::testing::ExpectImageIn("image/draw/tests/expected/", target_.image(), "dib_list.png");

    // The label band follows the 8-point font at 96 pixels per inch.
    EXPECT_EQ(list.GetLabelHeight(), 10);
    // Tile 0 at (10, 10)-(70, 50): selected, so its frame is red and three pixels wide.
    EXPECT_EQ(At(10, 30), Rgb(255, 0, 0));
    EXPECT_EQ(At(11, 30), Rgb(255, 0, 0));
    EXPECT_EQ(At(40, 30), Rgb(40, 90, 160));
    // Tile 1 at (80, 10)-(140, 50): not selected, a thin black frame.
    EXPECT_EQ(At(80, 30), Rgb(0, 0, 0));
    EXPECT_EQ(At(82, 30), Rgb(200, 200, 200));
    // The marker dots in the top-right corners: green, yellow, red.
    EXPECT_EQ(At(63, 7 + 10), Rgb(0, 255, 0));
    EXPECT_EQ(At(133, 17), Rgb(255, 255, 0));
    EXPECT_EQ(At(203, 17), Rgb(255, 0, 0));
    // Order numbers: tile 2 was selected first. Each is drawn on an opaque white ground at
    // the tile's top-left corner, so some pixel there is no longer the tile's colour.
    auto inkIn = [&](int x0, int y0, int w, int h, ColorRef tile) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += At(x, y) != tile ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkIn(153, 13, 6, 8, Rgb(60, 140, 60)), 0);
    EXPECT_EQ(inkIn(83, 13, 6, 8, Rgb(200, 200, 200)), 0);  // tile 1 carries no number
    // A label's file name under each tile: dark pixels in the band below it.
    auto darkIn = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += platform::GetRValue(At(x, y)) < 128 ? 1 : 0;
        return n;
    };
    for (int left : {10, 80, 150})
        EXPECT_GT(darkIn(left + 3, 52, 54, 10), 5) << left;
}

TEST_F(DibListDrawTest, ScaleShrinksTheSheetAndHitTestsStayInListUnits) {
    CDibList list;
    list.AddTile(SolidTile(60, 40, 40, 90, 160), "a.bmp");
    list.AddTile(SolidTile(60, 40, 200, 200, 200), "b.bmp");
    DrawDibList(dc_, list, 0.5);
    EXPECT_EQ(list.GetScale(), 0.5);
    // Tile 1 at (80, 10)-(140, 50) in the list shows at (40, 5)-(70, 25).
    EXPECT_EQ(At(55, 15), Rgb(200, 200, 200));
    EXPECT_EQ(At(100, 30), Rgb(255, 255, 255));
    EXPECT_EQ(list.HitTest(100, 30), 1);
}

}  // namespace
