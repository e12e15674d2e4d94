// Drawing images on memory device contexts: exact pixels at 1:1, stretched and in
// parts, in the text mapping and a y-up mapping, for in-memory and mapped images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "platform/base/temp.h"
#include "platform/ui/device_context.h"
#include "platform/ui/testing/harness.h"

namespace {

using platform::ColorRef;
using platform::Rgb;

// Differs from black and from the painted colours, so an untouched pixel can be told from one
// drawn black.
constexpr ColorRef kBackground = Rgb(1, 2, 3);

// The colour of picture pixel (x, y from the top), read through the pixel interface.
ColorRef PictureColor(const CDib& dib, int x, int y) {
    uint8_t px[3] = {};
    EXPECT_TRUE(dib.GetPixel(px, x, y, kChannelBgr));
    // For 8-bit images the pixel interface yields a palette index in px[0], which has to be looked
    // up to compare with what the screen shows.
    if (dib.GetBitCount() == 8) {
        const RgbQuad& q = dib.GetColorTable()[px[0]];
        return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return Rgb(px[2], px[1], px[0]);
}

// Every pixel a colour of its own, so a misplaced row or column shows.
void Paint(CDib& dib) {
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            // Numbering starts at 1, so entry 0 stays unused and a pixel left at zero is noticed:
            // a 5 x 3 image takes indices 1 to 15. Beyond 255 pixels the cast would wrap and
            // colours would repeat.
            if (dib.GetBitCount() == 8) {
                const uint8_t index = static_cast<uint8_t>(1 + y * dib.Width() + x);
                ASSERT_TRUE(dib.SetPixel(&index, x, y, kChannelBgr));
            } else {
                // Red encodes the column, blue and green the row. The values fit a byte for x up
                // to 6 and y up to 4; larger images would wrap.
                const uint8_t bgr[3] = {uint8_t(200 - 30 * y), uint8_t(20 + 50 * y),
                                        uint8_t(10 + 40 * x)};
                ASSERT_TRUE(dib.SetPixel(bgr, x, y, kChannelBgr));
            }
        }
}

void FillTable(CDib& dib) {
    RgbQuad* table = dib.GetColorTable();
    // The casts wrap modulo 256, yet the entries stay distinct because 11 is odd. Entry 1 is blue
    // 11, green 250, red 7, the Rgb(7, 250, 11) expected further down.
    for (int i = 0; i < dib.GetColorEntries(); ++i)
        table[i] = RgbQuad{uint8_t(i * 11), uint8_t(255 - i * 5), uint8_t(i * 7), 0};
}

void MakeImage(CDib& dib, int width, int height, int bits) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // with whatever image it has.
    ASSERT_TRUE(dib.CreateImage(width, height, bits, 256, false, 0));
    if (bits == 8)
        FillTable(dib);
    Paint(dib);
}

class DibDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::testing::EnsureQtApplication(); }

    DibDrawTest() : target_(24, 20, kBackground) { dc_.SelectObject(&target_); }
    // Takes the bitmap out of the context while both still exist, so the context is not left
    // pointing at it during destruction.
    ~DibDrawTest() override { dc_.SelectObject(static_cast<platform::Bitmap*>(nullptr)); }

    // Device pixels, whatever the mapping.
    ColorRef At(int x, int y) { return platform::FromQColor(target_.image().pixelColor(x, y)); }

    // Device pixel (x0 + dx, y0 + dy) shows picture pixel (sx0 + dx * sw / w, ...).
    void ExpectStretched(const CDib& dib, int x0, int y0, int w, int h, int sx0, int sy0, int sw,
                         int sh) {
        // Integer division picks the source pixel: with w = 6 and sw = 3, offsets 0 and 1 show
        // column 0, and 2 and 3 show column 1. This counts from the top while DrawRows counts from
        // the bottom; the two agree for whole enlargement factors, so use it only for those.
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx)
                ASSERT_EQ(At(x0 + dx, y0 + dy),
                          PictureColor(dib, sx0 + dx * sw / w, sy0 + dy * sh / h))
                    << "device pixel " << x0 + dx << "," << y0 + dy;
        // Probes one pixel beyond each side to catch overdrawing. The rectangle therefore needs a
        // margin of at least one pixel inside the 24 x 20 target.
        EXPECT_EQ(At(x0 - 1, y0), kBackground);
        EXPECT_EQ(At(x0 + w, y0), kBackground);
        EXPECT_EQ(At(x0, y0 - 1), kBackground);
        EXPECT_EQ(At(x0, y0 + h), kBackground);
    }

    // Logical y grows upward: device y = 20 - logical y.
    void UseYUpMapping() {
        // The mode is set before the extents because, by the Windows mapping rules, the fixed
        // modes ignore them. Extents of opposite y sign are what YAxesOpposite looks for.
        dc_.SetMapMode(platform::MM_ANISOTROPIC);
        dc_.SetWindowExt(1, 1);
        dc_.SetViewportExt(1, -1);
        dc_.SetViewportOrg(0, 20);
    }

    // Declared before the context, so it is built first and destroyed last.
    platform::Bitmap target_;
    platform::DC dc_;
};

struct DrawCase {
    const char* name;
    int bits;
    bool rows;  // DrawStretchedRows instead of Draw
};

// Runs the same expectations through both drawing paths, which must give the same picture for
// whole enlargement factors.
class DibDrawCases : public DibDrawTest, public ::testing::WithParamInterface<DrawCase> {
protected:
    bool DrawIt(const CDib& dib, int x, int y, int w, int h) {
        return GetParam().rows ? dib.DrawStretchedRows(&dc_, x, y, w, h)
                               : dib.Draw(&dc_, x, y, w, h);
    }
};

TEST_P(DibDrawCases, OneToOneKeepsThePictureUpright) {
    CDib dib;
    MakeImage(dib, 5, 3, GetParam().bits);  // width 5: padded rows for both depths
    ASSERT_TRUE(DrawIt(dib, 2, 3, 5, 3));
    ExpectStretched(dib, 2, 3, 5, 3, 0, 0, 5, 3);
    // The picture's top line is stored last.
    EXPECT_EQ(At(2, 3), PictureColor(dib, 0, 0));
    // Guards the check above: if the first and last lines shared a colour, an upside-down picture
    // would pass.
    EXPECT_NE(At(2, 3), PictureColor(dib, 0, 2));
}

TEST_P(DibDrawCases, StretchRepeatsSourcePixels) {
    CDib dib;
    MakeImage(dib, 3, 2, GetParam().bits);
    ASSERT_TRUE(DrawIt(dib, 1, 1, 6, 6));
    ExpectStretched(dib, 1, 1, 6, 6, 0, 0, 3, 2);
    // Offsets (0, 0) and (1, 2) both fall on source pixel (0, 0), since 1 * 3 / 6 and 2 * 2 / 6
    // are 0.
    EXPECT_EQ(At(1, 1), At(2, 3));
    EXPECT_EQ(At(3, 1), PictureColor(dib, 1, 0));
    EXPECT_EQ(At(6, 6), PictureColor(dib, 2, 1));
}

TEST_P(DibDrawCases, YUpMappingShowsThePictureUprightBelowY) {
    CDib dib;
    MakeImage(dib, 4, 3, GetParam().bits);
    UseYUpMapping();
    // Row by row, the first line drawn is the bottom one: its y is 15 - 3 + 1 = 13, covering 13 to
    // 12, which is device row 7.
    ASSERT_TRUE(DrawIt(dib, 2, 15, 4, 3));  // logical 15..12: device rows 5..7
    ExpectStretched(dib, 2, 5, 4, 3, 0, 0, 4, 3);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDrawCases,
                         ::testing::Values(DrawCase{"Palette8", 8, false},
                                           DrawCase{"Colour24", 24, false},
                                           DrawCase{"Palette8Rows", 8, true},
                                           DrawCase{"Colour24Rows", 24, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DibDrawTest, RowsShrinkByTakingRowsFromTheBottomOfTheSource) {
    CDib dib;
    MakeImage(dib, 2, 4, 24);
    ASSERT_TRUE(dib.DrawStretchedRows(&dc_, 0, 0, 2, 2));
    // Bottom line: stored row 0 (picture line 3); top line: stored row 2 (picture line 1).
    EXPECT_EQ(At(0, 1), PictureColor(dib, 0, 3));
    EXPECT_EQ(At(1, 0), PictureColor(dib, 1, 1));
    EXPECT_EQ(At(0, 2), kBackground);
}

TEST_F(DibDrawTest, PartShowsItsRectangleStretched) {
    CDib dib;
    MakeImage(dib, 5, 4, 8);
    ASSERT_TRUE(dib.DrawPart(&dc_, 3, 2, 2, 2, 1, 1, 2, 2));
    ExpectStretched(dib, 3, 2, 2, 2, 1, 1, 2, 2);
    // A single source row fills three lines, because i * 1 / 3 stays 0 for i up to 2.
    ASSERT_TRUE(dib.DrawPart(&dc_, 10, 2, 6, 3, 2, 3, 3, 1));  // the bottom line, widened
    ExpectStretched(dib, 10, 2, 6, 3, 2, 3, 3, 1);
}

TEST_F(DibDrawTest, PartOfZeroSizeIsTheWholeImage) {
    CDib dib;
    MakeImage(dib, 3, 3, 24);
    // One zero extent is enough: the offsets of 1 and the height of 2 are dropped as well.
    ASSERT_TRUE(dib.DrawPart(&dc_, 4, 4, 3, 3, 1, 1, 0, 2));
    ExpectStretched(dib, 4, 4, 3, 3, 0, 0, 3, 3);
}

TEST_F(DibDrawTest, PartOutsideTheImageIsRefusedUndrawn) {
    CDib dib;
    MakeImage(dib, 4, 3, 24);
    struct Source {
        int sx, sy, sw, sh;
    };
    // Covers negative offsets, offsets at the very edge, extents running over and a negative
    // extent. For instance, width 2 from column 3 fails since only 4 - 3 = 1 column is left.
    for (const Source s :
         {Source{-1, 0, 2, 2}, Source{0, -1, 2, 2}, Source{4, 0, 1, 1}, Source{0, 3, 1, 1},
          Source{3, 0, 2, 1}, Source{0, 1, 1, 3}, Source{0, 0, -2, 1}}) {
        EXPECT_FALSE(dib.DrawPart(&dc_, 0, 0, 4, 3, s.sx, s.sy, s.sw, s.sh))
            << s.sx << "," << s.sy << " " << s.sw << "x" << s.sh;
    }
    EXPECT_EQ(At(0, 0), kBackground);
    EXPECT_EQ(At(3, 2), kBackground);
}

TEST_F(DibDrawTest, MappedImageDrawsOnlyRowByRow) {
    // Declared before the image, so the folder outlives the image whose file lies in it.
    platform::ScopedTempFolder folder;
    CDib mapped;
    for (int bits : {8, 24}) {
        ASSERT_TRUE(mapped.CreateMappedImage(folder / ("m" + std::to_string(bits) + ".bmp"), 5, 3,
                                             bits, 256, false, 0));
        ASSERT_TRUE(mapped.IsMapped());
        if (bits == 8) {
            FillTable(mapped);
            ASSERT_TRUE(mapped.MakePalette());
        }
        Paint(mapped);
        // Draw and CreateBitmap need the whole picture in memory, so both refuse a mapped image
        // and leave the target as it was.
        EXPECT_FALSE(mapped.Draw(&dc_, 0, 0, 5, 3));
        EXPECT_TRUE(mapped.CreateBitmap(&dc_).IsNull());
        EXPECT_EQ(At(0, 0), kBackground);
        ASSERT_TRUE(mapped.DrawStretchedRows(&dc_, 1, 2, 10, 6));
        ExpectStretched(mapped, 1, 2, 10, 6, 0, 0, 5, 3);
        ASSERT_TRUE(mapped.DrawPart(&dc_, 14, 2, 2, 2, 3, 1, 2, 2));
        ExpectStretched(mapped, 14, 2, 2, 2, 3, 1, 2, 2);
    }
}

TEST_F(DibDrawTest, CreateBitmapHoldsThePicture) {
    for (int bits : {8, 24}) {
        CDib dib;
        MakeImage(dib, 3, 2, bits);
        const platform::Bitmap bitmap = dib.CreateBitmap(&dc_);
        ASSERT_FALSE(bitmap.IsNull());
        ASSERT_EQ(bitmap.width(), 3);
        ASSERT_EQ(bitmap.height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(platform::FromQColor(bitmap.image().pixelColor(x, y)),
                          PictureColor(dib, x, y));
    }
    EXPECT_TRUE(CDib().CreateBitmap(&dc_).IsNull());
}

TEST_F(DibDrawTest, UsePaletteCountsTheColourTable) {
    CDib palette, colour;
    MakeImage(palette, 2, 2, 8);
    MakeImage(colour, 2, 2, 24);
    EXPECT_EQ(palette.UsePalette(&dc_, false), 256);
    EXPECT_EQ(colour.UsePalette(&dc_, true), 0);
    EXPECT_EQ(palette.UsePalette(nullptr, false), 0);
}

TEST_F(DibDrawTest, NothingIsDrawnWithoutContextOrImage) {
    CDib dib, empty;
    MakeImage(dib, 2, 2, 24);
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0, 2, 2));
    EXPECT_FALSE(dib.DrawStretchedRows(nullptr, 0, 0, 2, 2));
    EXPECT_FALSE(empty.Draw(&dc_, 0, 0, 2, 2));
    EXPECT_FALSE(empty.DrawStretchedRows(&dc_, 0, 0, 2, 2));
    // A height of zero is refused by the row loop itself, after the context and image checks have
    // passed.
    EXPECT_FALSE(dib.DrawStretchedRows(&dc_, 0, 0, 2, 0));
    EXPECT_EQ(At(0, 0), kBackground);
}

// Depths held but not processed draw through their colour table or 5-5-5 colours.
TEST_F(DibDrawTest, NarrowAndSixteenBitRowsDrawInTheirColours) {
    struct Case {
        int bits;
        std::vector<uint8_t> topRow;  // stored last
        std::vector<ColorRef> expected;
    };
    // The bits 1, 0, 1 and the nibbles 2, 1, 5 select palette entries. The 16-bit values are
    // stored low byte first, and a full 5-bit channel widens to 31 << 3 | 31 >> 2 = 255.
    const Case cases[] = {
        {1, {0b10100000}, {Rgb(7, 250, 11), Rgb(0, 255, 0), Rgb(7, 250, 11)}},
        {4, {0x21, 0x50}, {Rgb(14, 245, 22), Rgb(7, 250, 11), Rgb(35, 230, 55)}},
        // 0x7C00 red, 0x03E0 green, 0x001F blue
        {16,
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00},
         {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)}},
    };
    for (const Case& c : cases) {
        CDib dib;
        ASSERT_TRUE(dib.CreateImage(3, 2, c.bits, 0, false, 0));
        if (c.bits < 16) {
            FillTable(dib);
            ASSERT_TRUE(dib.MakePalette());
        }
        std::copy(c.topRow.begin(), c.topRow.end(), dib.GetStoredRow(1));
        // Clears the previous depth's picture, which could otherwise satisfy the checks.
        dc_.FillSolidRect(platform::Rect{0, 0, 24, 20}, kBackground);
        ASSERT_TRUE(dib.Draw(&dc_, 0, 0, 3, 2)) << c.bits;
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(At(x, 0), c.expected[size_t(x)]) << c.bits << " bits, x " << x;
            // The lower line was never written, so it shows index 0, green in this table, or a
            // zero 16-bit value, black.
            EXPECT_EQ(At(x, 1), c.bits < 16 ? Rgb(0, 255, 0) : Rgb(0, 0, 0)) << c.bits;
        }
        ASSERT_TRUE(dib.DrawStretchedRows(&dc_, 5, 0, 3, 2)) << c.bits;
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(5 + x, 0), c.expected[size_t(x)]) << c.bits << " rows, x " << x;
    }
}

// A short colour table never lets an index read past it: such pixels show black.
TEST_F(DibDrawTest, IndicesBeyondAShortColourTableShowBlack) {
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(2, 1, 8, 2, false, 0));
    ASSERT_EQ(dib.GetColorEntries(), 2);
    dib.GetColorTable()[1] = RgbQuad{10, 20, 30, 0};
    // Index 200 lies past the two entries and lands in the zero-filled rest of the 256-entry
    // palette built for drawing.
    const uint8_t one = 1, far = 200;
    ASSERT_TRUE(dib.SetPixel(&one, 0, 0, 0));
    ASSERT_TRUE(dib.SetPixel(&far, 1, 0, 0));
    ASSERT_TRUE(dib.Draw(&dc_, 0, 0, 2, 1));
    EXPECT_EQ(At(0, 0), Rgb(30, 20, 10));
    EXPECT_EQ(At(1, 0), Rgb(0, 0, 0));
}

}  // namespace
