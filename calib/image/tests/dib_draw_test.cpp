// Drawing Lensfit's images and tile lists on memory device contexts: exact pixels at 1:1
// and stretched, 8-bit images through their colour table, and the tile list's frames and
// labels.
#include <gtest/gtest.h>

#include <memory>

#include "calib/image/dib.h"
#include "calib/image/dib_list.h"
#include "calib/image/tests/test_images.h"
#include "platform/ui/device_context.h"
#include "platform/ui/testing/harness.h"

namespace lensfit {
namespace {

using platform::ColorRef;
using platform::Rgb;

constexpr ColorRef kBackground = Rgb(1, 2, 3);

ColorRef Expected(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const size_t at = 3 * (static_cast<size_t>(y) * width + x);
    return Rgb(rgb[at], rgb[at + 1], rgb[at + 2]);
}

class DibDrawTest : public platform::testing::UiTest {
protected:
    // A fresh memory context on a fresh bitmap of the background colour.
    void Select(int width, int height) {
        context_.reset();
        bitmap_ = std::make_unique<platform::Bitmap>(width, height, kBackground);
        context_ = std::make_unique<platform::DC>();
        context_->SelectObject(bitmap_.get());
    }
    platform::DC& dc() { return *context_; }
    std::unique_ptr<platform::Bitmap> bitmap_;
    std::unique_ptr<platform::DC> context_;
};

TEST_F(DibDrawTest, ImagesDrawTheirPixelsAtOneToOneAndStretched) {
    const struct {
        const char* name;
        CDibEx image;
    } cases[] = {{"rgb", test::MakeRgb(7, 5)},
                 {"grey", test::MakeGrey(7, 5)},
                 {"palette", test::MakePalette(7, 5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> rgb = test::TopDownRgb(c.image);
        Select(40, 30);
        ASSERT_TRUE(c.image.Draw(&dc(), 2, 3, 7, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(dc().GetPixel(2 + x, 3 + y), Expected(rgb, 7, x, y)) << x << "," << y;
        EXPECT_EQ(dc().GetPixel(1, 3), kBackground);
        EXPECT_EQ(dc().GetPixel(9, 3), kBackground);
        EXPECT_EQ(dc().GetPixel(2, 8), kBackground);

        // Twice the size: each picture pixel covers two by two.
        Select(40, 30);
        ASSERT_TRUE(c.image.Draw(&dc(), 0, 0, 14, 10));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(dc().GetPixel(x, y), Expected(rgb, 7, x / 2, y / 2)) << x << "," << y;
        EXPECT_EQ(dc().GetPixel(14, 0), kBackground);
    }
    Select(10, 10);
    EXPECT_FALSE(CDibEx().Draw(&dc(), 0, 0, 5, 5));
    EXPECT_FALSE(test::MakeGrey(3, 3).Draw(nullptr, 0, 0, 5, 5));
}

TEST_F(DibDrawTest, TileListDrawsTilesFramesAndFileNames) {
    CDibList list;
    CDibEx white;
    ASSERT_TRUE(white.CreateImage(20, 12, 8, 256, true, 255));
    list.AddTile(white, "/photos/A.JPG");
    list.AddTile(white, "/photos/B.JPG");
    list.AddTile(white, "/photos/C.JPG");
    list.SetSelectFlag(1, 1);
    list.SetTileFlag(2, 1);
    Select(160, 60);
    dc().FillSolidRect({0, 0, 160, 60}, Rgb(128, 128, 128));
    list.Draw(&dc(), 1.0);

    // One row from the left, 10 apart: tiles at x 10, 40 and 70, y 10.
    EXPECT_EQ(dc().GetPixel(15, 15), Rgb(255, 255, 255));
    EXPECT_EQ(dc().GetPixel(45, 15), Rgb(255, 255, 255));
    EXPECT_EQ(dc().GetPixel(75, 15), Rgb(255, 255, 255));
    // The frames lie just outside the tile: none, blue, red.
    EXPECT_EQ(dc().GetPixel(8, 15), Rgb(128, 128, 128));
    EXPECT_EQ(dc().GetPixel(38, 15), Rgb(0, 0, 255));
    EXPECT_EQ(dc().GetPixel(68, 15), Rgb(255, 0, 0));
    // Each file name stands under its tile in dark text.
    for (const int left : {10, 40, 70}) {
        int dark = 0;
        for (int y = 23; y < 45; ++y)
            for (int x = left; x < left + 20; ++x) {
                const ColorRef c = dc().GetPixel(x, y);
                dark +=
                    platform::GetRValue(c) + platform::GetGValue(c) + platform::GetBValue(c) < 200;
            }
        EXPECT_GT(dark, 5) << left;
    }
    EXPECT_GT(list.GetLabelHeight(), 0);

    // Three times as large when printing.
    Select(400, 160);
    list.Draw(&dc(), 3.0);
    EXPECT_EQ(dc().GetPixel(3 * 70 + 30, 3 * 10 + 18), Rgb(255, 255, 255));
    EXPECT_EQ(dc().GetPixel(3 * 70 - 2, 3 * 10 + 18), Rgb(255, 0, 0));
}

}  // namespace
}  // namespace lensfit
