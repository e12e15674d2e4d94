// Packed images in memory blocks: header measures, creation, copies, lying headers refused and
// pasting grey into colour.
#include "calib/image/packed_dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lensfit {
namespace {

using platform::BitmapInfoHeader;

// Checks the packed-image functions by building small blocks with known pixel values, calling a
// function and comparing header fields and bytes read back from the block. HeaderOf copies the
// header out by memcpy, so a changed copy has no effect until a test writes it back. At finds a
// pixel through that header, turning rows counted from the top into the bottom-up rows in memory.
// The tests share no blocks, so their order does not matter.
BitmapInfoHeader HeaderOf(const GlobalBlock& block) {
    BitmapInfoHeader h;
    std::memcpy(&h, block.Lock(), sizeof h);
    return h;
}

// Pixel (x, y from the top) of a packed block made here.
uint8_t* At(GlobalBlock& block, int x, int y, int channel = 0) {
    const BitmapInfoHeader h = HeaderOf(block);
    // A block with a colour table has one byte a pixel here, one without has three. Rows follow
    // each other without padding, so in a 4 x 4 grey block pixel (1, 0) lies (4 - 1 - 0) * 4 + 1 =
    // 13 bytes behind the first pixel byte. The range of x, y and channel is not checked.
    const int e = DibNumColors(block.Lock()) ? 1 : 3;
    return FindDibBits(block.Lock()) + size_t(h.biHeight - 1 - y) * h.biWidth * e + x * e + channel;
}

TEST(PackedDib, MeasuresInfoAndCoreHeaders) {
    struct Case {
        uint32_t size;
        int bits;
        uint32_t clrUsed;
        uint32_t colours;
        uint32_t tableBytes;
    };
    // Info headers take four bytes a table entry and core headers three, so 256 entries make 1024
    // or 768 bytes. Of a colours-used count of 0x10010 only the low 16 bits matter, which gives 16
    // entries and 64 bytes.
    const Case cases[] = {
        {40, 24, 0, 0, 0}, {40, 8, 16, 16, 64},      {40, 8, 0, 256, 1024}, {40, 4, 0, 16, 64},
        {40, 1, 0, 2, 8},  {40, 8, 0x10010, 16, 64}, {12, 8, 0, 256, 768},  {12, 24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " bits " << c.bits);
        alignas(4) uint8_t block[64] = {};
        if (c.size == 40) {
            BitmapInfoHeader h;
            h.biWidth = 300;
            h.biHeight = 200;
            h.biBitCount = static_cast<uint16_t>(c.bits);
            h.biClrUsed = c.clrUsed;
            std::memcpy(block, &h, sizeof h);
        } else {
            platform::BitmapCoreHeader h;
            h.bcWidth = 300;
            h.bcHeight = 200;
            h.bcBitCount = static_cast<uint16_t>(c.bits);
            std::memcpy(block, &h, sizeof h);
        }
        EXPECT_EQ(DibWidth(block), 300);
        EXPECT_EQ(DibHeight(block), 200);
        EXPECT_EQ(DibNumColors(block), c.colours);
        EXPECT_EQ(DibPaletteSize(block), c.tableBytes);
        EXPECT_EQ(FindDibBits(block), block + c.size + c.tableBytes);
    }
}

TEST(PackedDib, CreateDibHandleMakesGreyOrColourBlocks) {
    GlobalBlock grey = CreateDibHandle(1, 8, 2, 0);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey.size(), 1080u);  // 40 + 1024 + 16
    const BitmapInfoHeader h = HeaderOf(grey);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, 8);
    // A zero count with 8 bits a pixel stands for the full 256 entries, so the table still takes
    // 1024 bytes.
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biPlanes, 1);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = grey.Lock() + 40 + 4 * i;
        ASSERT_EQ(q[0], i);
        ASSERT_EQ(q[1], i);
        ASSERT_EQ(q[2], i);
    }
    // Pixels begin at 40 + 1024 = 1064.
    for (size_t i = 1064; i < grey.size(); ++i)
        ASSERT_EQ(grey.Lock()[i], 0);
    EXPECT_EQ(GetDibSize(grey).width, 8);
    EXPECT_EQ(GetDibSize(grey).height, 2);

    GlobalBlock colour = CreateDibHandle(3, 5, 3, 0x1A7);
    ASSERT_TRUE(colour);
    // A row of 5 colour pixels takes 15 bytes and is not padded to 16, hence 3 * 15 = 45.
    EXPECT_EQ(colour.size(), 40u + 45u);
    EXPECT_EQ(HeaderOf(colour).biBitCount, 24);
    // The fill value 0x1A7 is cut to its low byte; offset 44 is the last pixel byte.
    EXPECT_EQ(colour.Lock()[40 + 44], 0xA7);

    GlobalBlock unfilled = CreateDibHandle(3, 2, 2, -1);
    EXPECT_EQ(unfilled.Lock()[40], 0);
    EXPECT_FALSE(CreateDibHandle(1, -1, 4, 0));
    // Three bytes for each of 0x7FFFFFFF squared pixels come to about 1.4e19, more than a signed
    // 64-bit number holds, so the size has to be refused rather than wrapped.
    EXPECT_FALSE(CreateDibHandle(3, 0x7FFFFFFF, 0x7FFFFFFF, 0));
}

TEST(PackedDib, CopiesAreIndependent) {
    GlobalBlock a = CreateDibHandle(1, 4, 4, 9);
    GlobalBlock copy = CopyDib(a);
    GlobalBlock raw = CopyGlobalHandle(a);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(raw);
    EXPECT_EQ(copy.size(), a.size());
    *At(a, 0, 0) = 1;
    // Changing the source after copying tells a real copy from a second handle to the same bytes.
    EXPECT_EQ(*At(copy, 0, 0), 9);
    EXPECT_EQ(*At(raw, 0, 0), 9);
    EXPECT_FALSE(CopyGlobalHandle(GlobalBlock{}));
    EXPECT_FALSE(CopyDib(GlobalBlock{}));
}

TEST(PackedDib, LyingHeadersAreRefused) {
    // A header that claims more rows than the block holds.
    GlobalBlock block = CreateDibHandle(3, 4, 4, 0);
    BitmapInfoHeader h = HeaderOf(block);
    // 4 x 1000 pixels of three bytes need 12000 bytes, while the block has 48 behind its header.
    h.biHeight = 1000;
    std::memcpy(block.Lock(), &h, sizeof h);
    EXPECT_EQ(GetDibSize(block).width, 0);
    EXPECT_FALSE(CopyDib(block));
    EXPECT_FALSE(ResizeDib(block, 2, 2));
    GlobalBlock dst = CreateDibHandle(3, 8, 8, 0);
    EXPECT_FALSE(PasteDib(block, dst, 0, 0));
    EXPECT_FALSE(FillDibRect(block, 0, 0, 1, 1, 0));
    // Four rows would fit in the block, but a negative height is refused as well.
    h.biHeight = -4;
    std::memcpy(block.Lock(), &h, sizeof h);
    EXPECT_FALSE(CopyDib(block));
    // A block shorter than its header.
    GlobalBlock tiny = GlobalBlock::Allocate(20);
    // Only the size field is filled in. It promises 40 bytes where 20 exist, so reading a whole
    // header would run past the block.
    uint32_t size = 40;
    std::memcpy(tiny.Lock(), &size, 4);
    EXPECT_FALSE(CopyDib(tiny));
}

TEST(PackedDib, CreateDibLikeKeepsTheRowsBehindTheTable) {
    BitmapInfoHeader h;
    h.biWidth = 6;
    h.biHeight = 3;
    h.biBitCount = 8;
    h.biClrUsed = 16;
    GlobalBlock sixteen = CreateDibLike(h, 200);
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen.size(), 40u + 64u + 18u);
    // The short table holds plain indices, not a ramp spread up to 255.
    EXPECT_EQ(sixteen.Lock()[40 + 4 * 15], 15);
    // At steps over 16 entries here, so the fill value shows up only if the pixels begin right
    // behind the short table.
    EXPECT_EQ(*At(sixteen, 5, 2), 200);

    // Without a colours-used count the header calls for 256 entries, and gets them.
    h.biClrUsed = 0;
    GlobalBlock full = CreateDibLike(h, 7);
    ASSERT_TRUE(full);
    EXPECT_EQ(full.size(), 40u + 1024u + 18u);
    EXPECT_EQ(GetDibSize(full).width, 6);
    EXPECT_EQ(*At(full, 5, 2), 7);

    h.biBitCount = 24;
    GlobalBlock colour = CreateDibLike(h, -1);
    EXPECT_EQ(colour.size(), 40u + 54u);
    h.biBitCount = 16;
    EXPECT_FALSE(CreateDibLike(h, 0));
}

TEST(PackedDib, PasteExpandsGreyIntoColour) {
    GlobalBlock grey = CreateDibHandle(1, 4, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            *At(grey, x, y) = static_cast<uint8_t>(10 * y + x + 1);
    GlobalBlock colour = CreateDibHandle(3, 8, 8, 0);
    ASSERT_TRUE(PasteDib(grey, colour, 0, 0));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t want = y < 2 && x < 4 ? static_cast<uint8_t>(10 * y + x + 1) : 0;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(*At(colour, x, y, c), want) << x << "," << y;
        }
    }
    ASSERT_TRUE(PasteDib(grey, colour, 4, 6));
    // The 4 x 2 picture now covers the bottom right corner, so (7, 7) shows its pixel (3, 1): 10 *
    // 1 + 3 + 1 = 14.
    EXPECT_EQ(*At(colour, 7, 7, 2), 14);
    // Colour into grey, too large, or reaching outside: refused.
    EXPECT_FALSE(PasteDib(colour, grey, 0, 0));
    EXPECT_FALSE(PasteDib(colour, colour, 1, 0));
    // 5 + 4 columns would end at 9 in a picture 8 wide.
    EXPECT_FALSE(PasteDib(grey, colour, 5, 0));
    EXPECT_FALSE(PasteDib(grey, colour, 0, -1));
}

TEST(PackedDib, FillsRectanglesInside) {
    GlobalBlock block = CreateDibHandle(1, 6, 4, 0);
    // Right and bottom are exclusive: the call fills columns 1 and 2 of rows 1 to 3. The value
    // 0x155 is cut to 0x55.
    ASSERT_TRUE(FillDibRectLTRB(block, 1, 1, 3, 4, 0x155));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(*At(block, x, y), x >= 1 && x < 3 && y >= 1 ? 0x55 : 0) << x << "," << y;
    // Unlike the LTRB form, this one takes a width and a height.
    EXPECT_FALSE(FillDibRect(block, 0, 0, 7, 1, 0));  // wider than the image
    EXPECT_FALSE(FillDibRect(block, 5, 0, 2, 1, 0));  // reaching past the right edge
    EXPECT_FALSE(FillDibRect(block, 0, 3, 1, 2, 0));
}

TEST(PackedDib, ResizeInterpolatesGreyInEighths) {
    EXPECT_EQ(ResizeDib(CreateDibHandle(1, 4, 4, 3), 4, 4).size(), 1064u + 16u);

    // 5 x 3 grey: columns 0, 80, 160, 200, 240; picture rows add 0, 4, 8.
    GlobalBlock src = CreateDibHandle(1, 5, 3, 0);
    const int col[5] = {0, 80, 160, 200, 240};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            *At(src, x, y) = static_cast<uint8_t>(col[x] + 4 * y);
    GlobalBlock out = ResizeDib(src, 4, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(GetDibSize(out).width, 4);
    // Columns at 0, 6/8, 12/8, 18/8 of a pixel; memory rows at 0 and 4/8 (the bottom rows).
    const int want0[4] = {8, 68, 128, 178};  // memory row 0: picture row 2
    const int want1[4] = {6, 66, 126, 176};  // halfway between picture rows 2 and 1
    for (int i = 0; i < 4; ++i) {
        // The result is two rows high, so picture row 1 is memory row 0.
        EXPECT_EQ(*At(out, i, 1), want0[i]) << i;
        EXPECT_EQ(*At(out, i, 0), want1[i]) << i;
    }

    // One-pixel sides hold at the first pixel instead of reading before it.
    GlobalBlock narrow = CreateDibHandle(1, 1, 1, 77);
    GlobalBlock wide = ResizeDib(narrow, 3, 2);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*At(wide, 2, 1), 77);
    EXPECT_FALSE(ResizeDib(narrow, 0, 2));
}

TEST(PackedDib, ResizeTakesTheNearerColourPixelOfTheNextRow) {
    GlobalBlock src = CreateDibHandle(3, 4, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            *At(src, x, y, 0) = static_cast<uint8_t>(10 * y + x);
    // Width 4 to 3: positions 0, 5 and 10 eighths: columns 0, 1 (5 > 3) and 1.
    GlobalBlock out = ResizeDib(src, 3, 1);
    ASSERT_TRUE(out);
    // Memory row 0 reads row B = memory row 1, the picture's top row.
    EXPECT_EQ(*At(out, 0, 0), 0);
    // The top row holds 0 to 3 and the bottom row 10 to 13, so the value also tells which row was
    // read.
    EXPECT_EQ(*At(out, 1, 0), 1);
    // 10 eighths is column 1 with 2 left over, and 2 is not above 3, so the column stays at 1.
    EXPECT_EQ(*At(out, 2, 0), 1);
}

TEST(PackedDib, PaletteFollowsTheColourTable) {
    std::vector<platform::PaletteEntry> palette;
    GlobalBlock grey = CreateDibHandle(1, 2, 2, 0);
    grey.Lock()[40 + 4 * 3 + 2] = 99;  // red of entry 3
    ASSERT_TRUE(CreateDibPalette(grey, palette));
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[3].red, 99);
    EXPECT_EQ(palette[3].green, 3);
    EXPECT_EQ(palette[3].flags, 0);
    EXPECT_FALSE(CreateDibPalette(CreateDibHandle(3, 2, 2, 0), palette));
    // The palette still held 256 entries from the call before, so a refused block has to clear it.
    EXPECT_TRUE(palette.empty());
}

}  // namespace
}  // namespace lensfit
