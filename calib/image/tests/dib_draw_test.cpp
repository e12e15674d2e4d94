// Drawing Lensfit's images and tile lists on memory device contexts: exact pixels at 1:1
// and stretched, parts of images and row-by-row drawing against images computed here,
// 8-bit images through their colour table, and the tile list's frames and labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "calib/image/dib.h"
#include "calib/image/dib_list.h"
#include "calib/image/tests/test_images.h"
#include "platform/base/prompt.h"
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

// A device bitmap holds the image's colours row for row, top row first; a section gives a
// header without pixels a zeroed block that Empty takes back; the palette members answer
// for a context that draws 32-bit colour.
TEST_F(DibDrawTest, DeviceBitmapsSectionsAndPalettes) {
    Select(4, 4);
    const struct {
        const char* name;
        CDibEx image;
    } cases[] = {{"rgb", test::MakeRgb(7, 5)},
                 {"grey", test::MakeGrey(7, 5)},
                 {"palette", test::MakePalette(7, 5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> rgb = test::TopDownRgb(c.image);
        const platform::Bitmap bitmap = c.image.CreateBitmap(&dc());
        ASSERT_FALSE(bitmap.IsNull());
        ASSERT_EQ(bitmap.width(), 7);
        ASSERT_EQ(bitmap.height(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const QRgb p = bitmap.image().pixel(x, y);
                ASSERT_EQ(Rgb(uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))),
                          Expected(rgb, 7, x, y))
                    << x << "," << y;
            }
    }
    // Only an image whose palette was made shows it: all 256 entries of a grey image.
    CDibEx grey = test::MakeGrey(7, 5);
    EXPECT_EQ(grey.UsePalette(&dc(), false), 0);
    ASSERT_TRUE(grey.MakePalette());
    EXPECT_EQ(grey.UsePalette(&dc(), false), 256);
    EXPECT_EQ(grey.UsePalette(nullptr, false), 0);
    EXPECT_TRUE(CDibEx().CreateBitmap(&dc()).IsNull());
    EXPECT_TRUE(CDibEx(7, 5, 8).CreateBitmap(&dc()).IsNull());  // no pixels
    EXPECT_EQ(CDibEx().UsePalette(&dc(), true), 0);

    CDibEx header(7, 5, 8);
    ASSERT_EQ(header.GetPixels(), nullptr);
    ASSERT_TRUE(header.CreateSection(&dc()));
    ASSERT_NE(header.GetPixels(), nullptr);
    EXPECT_TRUE(header.HasSection());
    EXPECT_EQ(header.GetImageSize(), 8 * 5);
    EXPECT_TRUE(std::all_of(header.GetPixels(), header.GetPixels() + header.GetImageSize(),
                            [](uint8_t b) { return b == 0; }));
    const uint8_t value = 200;
    EXPECT_TRUE(header.SetPixel(&value, 6, 4, 0));
    EXPECT_FALSE(header.CreateSection(&dc()));  // the pixels exist
    header.Empty();
    EXPECT_FALSE(header.HasSection());
    EXPECT_FALSE(CDibEx().CreateSection(&dc()));  // no header
    CDibEx rgbImage = test::MakeRgb(3, 2);
    EXPECT_FALSE(rgbImage.CreateSection(&dc()));
    EXPECT_FALSE(rgbImage.HasSection());

    // No context here is a palette device, so an image without a colour table borrows none.
    EXPECT_FALSE(rgbImage.UseSystemPalette(&dc()));
    EXPECT_TRUE(rgbImage.GetPalette().empty());
}

// The device pixels of the context's rectangle, top row first, as colours.
std::vector<ColorRef> Pixels(const platform::DC& dc, int left, int top, int width, int height) {
    std::vector<ColorRef> out;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            out.push_back(dc.GetPixel(x, y));
    return out;
}

// The expected picture of source rows and columns mapped to the destination: destination
// row y shows source row rowOf(y) (top-down), column x source column x * columns / width.
template <class RowOf>
std::vector<ColorRef> Mapped(const std::vector<uint8_t>& rgb, int imageWidth, int firstColumn,
                             int columns, int width, int height, RowOf rowOf) {
    std::vector<ColorRef> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(Expected(rgb, imageWidth, firstColumn + x * columns / width, rowOf(y)));
    return out;
}

TEST_F(DibDrawTest, PartsOfImagesDrawTheirSourceRectangleCountedFromTheBottomRow) {
    const CDibEx image = test::MakeRgb(7, 5);
    const std::vector<uint8_t> rgb = test::TopDownRgb(image);
    // Columns 2-4 of the two rows above the bottom one: DIB rows 1 and 2, so top-down rows
    // 3 and 2, drawn twice as large.
    Select(30, 20);
    ASSERT_TRUE(image.DrawPart(&dc(), 4, 5, 6, 4, 2, 1, 3, 2));
    EXPECT_EQ(Pixels(dc(), 4, 5, 6, 4),
              Mapped(rgb, 7, 2, 3, 6, 4, [](int y) { return 2 + y / 2; }));
    EXPECT_EQ(dc().GetPixel(3, 5), kBackground);
    EXPECT_EQ(dc().GetPixel(10, 5), kBackground);

    // A width or height of 0 is the whole image, as Draw gives it.
    Select(30, 20);
    ASSERT_TRUE(image.DrawPart(&dc(), 1, 1, 7, 5, 3, 2, 0, 0));
    const std::vector<ColorRef> part = Pixels(dc(), 0, 0, 30, 20);
    Select(30, 20);
    ASSERT_TRUE(image.Draw(&dc(), 1, 1, 7, 5));
    EXPECT_EQ(part, Pixels(dc(), 0, 0, 30, 20));

    const struct {
        int xs, ys, ws, hs;
    } refused[] = {{7, 0, 0, 0}, {0, 5, 1, 1}, {-1, 0, 1, 1}, {5, 0, 3, 1}, {0, 4, 1, 2}};
    for (const auto& r : refused) {
        Select(30, 20);
        EXPECT_FALSE(image.DrawPart(&dc(), 0, 0, 7, 5, r.xs, r.ys, r.ws, r.hs))
            << r.xs << "," << r.ys << "," << r.ws << "," << r.hs;
        EXPECT_FALSE(image.DrawPartByRows(&dc(), 0, 0, 7, 5, r.xs, r.ys, r.ws, r.hs));
        EXPECT_EQ(dc().GetPixel(0, 0), kBackground);
    }
}

TEST_F(DibDrawTest, RowByRowDrawingGivesEachStoredRowItsBand) {
    const CDibEx image = test::MakeRgb(7, 5);
    const std::vector<uint8_t> rgb = test::TopDownRgb(image);
    // Whole bands (15 rows for 5) are the plain stretch.
    Select(30, 30);
    ASSERT_TRUE(image.DrawStretchedRows(&dc(), 2, 3, 14, 15));
    const std::vector<ColorRef> rows = Pixels(dc(), 0, 0, 30, 30);
    Select(30, 30);
    ASSERT_TRUE(image.Draw(&dc(), 2, 3, 14, 15));
    EXPECT_EQ(rows, Pixels(dc(), 0, 0, 30, 30));

    // 12 rows for 5: bands of 2.4 rows, each drawn 3 high from trunc(2.4 x (4 - r)), the
    // lowest stored row first, so each band's lowest row is overdrawn by the one below it.
    Select(30, 30);
    ASSERT_TRUE(image.DrawStretchedRows(&dc(), 0, 0, 7, 12));
    std::vector<int> shown(12, -1);
    for (int r = 0; r < 5; ++r)
        for (int t = static_cast<int>(2.4 * (4 - r)), y = t; y < t + 3; ++y)
            shown[static_cast<size_t>(y)] = 4 - r;  // top-down row of stored row r
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4}));
    EXPECT_EQ(Pixels(dc(), 0, 0, 7, 12),
              Mapped(rgb, 7, 0, 7, 7, 12, [&](int y) { return shown[static_cast<size_t>(y)]; }));
    EXPECT_EQ(dc().GetPixel(0, 12), kBackground);

    // A part by rows: stored rows 1-3 (top-down 3, 2, 1) of columns 1-2, one row each.
    Select(30, 30);
    ASSERT_TRUE(image.DrawPartByRows(&dc(), 5, 6, 2, 3, 1, 1, 2, 3));
    EXPECT_EQ(Pixels(dc(), 5, 6, 2, 3), Mapped(rgb, 7, 1, 2, 2, 3, [](int y) { return 1 + y; }));

    const BitmapInfoHeader header = *image.GetHeader();
    EXPECT_EQ(StretchDibByRows(&dc(), 0, 0, 7, 5, 0, 0, 7, 5, nullptr, &header, nullptr), 0);
    EXPECT_EQ(StretchDibByRows(&dc(), 0, 0, 7, 5, 0, 0, 7, 5, image.GetPixels(), nullptr, nullptr),
              0);
    EXPECT_EQ(StretchDibByRows(&dc(), 0, 0, 7, 5, 0, 0, 7, 5, image.GetPixels(), &header, nullptr),
              5);
    EXPECT_EQ(image.GetHeader()->biHeight, 5);  // the image's own header is untouched
    EXPECT_FALSE(CDibEx().DrawStretchedRows(&dc(), 0, 0, 5, 5));
}

TEST_F(DibDrawTest, OutsideTheTextMappingModeTheHeightIsNegatedSoYUpDrawsUpright) {
    const CDibEx image = test::MakeRgb(7, 5);
    const std::vector<uint8_t> rgb = test::TopDownRgb(image);
    // Logical y grows upward from the device's bottom row.
    Select(20, 20);
    dc().SetMapMode(platform::MM_ANISOTROPIC);
    dc().SetWindowExt(1, 1);
    dc().SetViewportExt(1, -1);
    dc().SetViewportOrg(0, 20);
    ASSERT_TRUE(image.Draw(&dc(), 3, 10, 7, 5));
    // The rectangle runs from logical y 10 down to 5 (the context reads logical points):
    // the image's top row at y 10, its bottom row at y 6, upright on the device.
    for (int k = 0; k < 5; ++k)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(dc().GetPixel(3 + x, 10 - k), Expected(rgb, 7, x, k)) << x << "," << k;
    EXPECT_EQ(dc().GetPixel(3, 11), kBackground);
    EXPECT_EQ(dc().GetPixel(3, 5), kBackground);
}

// An encoded image is drawn as the picture it encodes, by every drawing member and in a
// device bitmap, never as if its stream were rows; one whose stream does not decode is not
// drawn at all. A section is not re-encoded.
TEST_F(DibDrawTest, EncodedImagesDrawThePictureTheyEncode) {
    Select(40, 30);
    const CDibEx plain = test::MakePalette(9, 6);
    CDibEx encoded = plain;
    ASSERT_TRUE(encoded.Compress(&dc(), true));
    ASSERT_TRUE(encoded.IsCompressed());
    ASSERT_EQ(encoded.GetHeader()->biCompression, kBiRle8);
    const std::vector<uint8_t> rgb = test::TopDownRgb(plain);
    const auto draw = [&](const CDib& image, int how) {
        Select(40, 30);
        switch (how) {
            case 0:
                EXPECT_TRUE(image.Draw(&dc(), 2, 3, 18, 12));
                break;
            case 1:
                EXPECT_TRUE(image.DrawPart(&dc(), 4, 5, 6, 4, 2, 1, 3, 2));
                break;
            case 2:
                EXPECT_TRUE(image.DrawStretchedRows(&dc(), 0, 0, 9, 14));
                break;
            default:
                EXPECT_TRUE(image.DrawPartByRows(&dc(), 5, 6, 2, 3, 1, 1, 2, 3));
        }
        return Pixels(dc(), 0, 0, 40, 30);
    };
    for (int how = 0; how < 4; ++how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(draw(encoded, how), draw(plain, how));
    }
    Select(40, 30);
    ASSERT_TRUE(encoded.Draw(&dc(), 0, 0, 9, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(dc().GetPixel(x, y), Expected(rgb, 9, x, y)) << x << "," << y;
    const platform::Bitmap bitmap = encoded.CreateBitmap(&dc());
    ASSERT_FALSE(bitmap.IsNull());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const QRgb p = bitmap.image().pixel(x, y);
            ASSERT_EQ(Rgb(uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))),
                      Expected(rgb, 9, x, y));
        }

    // A run of 200 in a row of 9.
    encoded.GetPixels()[0] = 200;
    Select(40, 30);
    EXPECT_FALSE(encoded.Draw(&dc(), 0, 0, 9, 6));
    EXPECT_FALSE(encoded.DrawPart(&dc(), 0, 0, 9, 6, 0, 0, 0, 0));
    EXPECT_FALSE(encoded.DrawStretchedRows(&dc(), 0, 0, 9, 6));
    EXPECT_FALSE(encoded.DrawPartByRows(&dc(), 0, 0, 9, 6, 0, 0, 0, 0));
    EXPECT_TRUE(encoded.CreateBitmap(&dc()).IsNull());
    EXPECT_EQ(Pixels(dc(), 0, 0, 40, 30), std::vector<ColorRef>(40 * 30, kBackground));

    platform::RecordingPrompts prompts;
    CDibEx section(9, 6, 8);
    ASSERT_TRUE(section.CreateSection(&dc()));
    uint8_t* pixels = section.GetPixels();
    EXPECT_FALSE(section.Compress(&dc(), true));
    EXPECT_FALSE(section.Compress(&dc(), false));
    EXPECT_TRUE(section.HasSection());
    EXPECT_EQ(section.GetPixels(), pixels);
    EXPECT_EQ(section.GetHeader()->biCompression, kBiRgb);
    EXPECT_TRUE(prompts.shown().empty());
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
    constexpr ColorRef kLabelBand = Rgb(250, 240, 200);
    dc().SetBkColor(kLabelBand);
    list.Draw(&dc(), 1.0);

    // One row from the left, 10 apart: tiles at x 10, 40 and 70, y 10.
    EXPECT_EQ(dc().GetPixel(15, 15), Rgb(255, 255, 255));
    EXPECT_EQ(dc().GetPixel(45, 15), Rgb(255, 255, 255));
    EXPECT_EQ(dc().GetPixel(75, 15), Rgb(255, 255, 255));
    // The frames are the tiles' outlines: none, blue, red.
    EXPECT_EQ(dc().GetPixel(10, 15), Rgb(255, 255, 255));
    EXPECT_EQ(dc().GetPixel(40, 15), Rgb(0, 0, 255));
    EXPECT_EQ(dc().GetPixel(70, 15), Rgb(255, 0, 0));
    // The label band under each tile is filled with the context's background colour, the
    // gap a third of the label height in from each side.
    const int band = 10 + 12 + 1;
    EXPECT_EQ(dc().GetPixel(10 + list.GetGap(), band), kLabelBand);
    EXPECT_EQ(dc().GetPixel(29 - list.GetGap(), band), kLabelBand);
    EXPECT_EQ(dc().GetPixel(10 + list.GetGap() - 1, band), Rgb(128, 128, 128));
    EXPECT_EQ(dc().GetPixel(30 - list.GetGap(), band), Rgb(128, 128, 128));
    EXPECT_EQ(list.GetGap(), list.GetLabelHeight() / 3);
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
    EXPECT_EQ(dc().GetPixel(3 * 70, 3 * 10 + 18), Rgb(255, 0, 0));
    EXPECT_DOUBLE_EQ(list.GetScale(), 3.0);
}

}  // namespace
}  // namespace lensfit
