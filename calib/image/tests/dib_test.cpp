// Lensfit's bitmap record: headers, strides, tables, pixels from the top, rectangles and copies.
#include "calib/image/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "calib/image/tests/test_images.h"

namespace lensfit {
namespace {

using test::MakeGrey;
using test::MakePalette;
using test::MakeRgb;

// Pins down the memory layout of CDib and who owns its blocks. Images are built by constructor, by
// CreateImage, by copying or by attaching existing memory, then read back through the header, the
// colour table and the raw pixel pointer. Pixel and rectangle access is tested one against the
// other: what GetRect and SetRect do in bulk has to match GetPixel and SetPixel one by one.
// Coordinates count rows from the top although memory holds the bottom row first, and rectangles
// leave out their right and bottom edges.
TEST(Dib, SizedConstructorMakesAHeaderWithoutPixels) {
    const CDib image(5, 3, 8);
    const BitmapInfoHeader* h = image.GetHeader();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 5);
    EXPECT_EQ(h->biHeight, 3);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biClrUsed, 256u);
    EXPECT_EQ(h->biClrImportant, 256u);
    EXPECT_EQ(image.GetPixels(), nullptr);
    // Five bytes are padded to a row of 8, and three rows make 24. The size follows from the
    // header alone, since no pixels have been allocated.
    EXPECT_EQ(image.GetImageSize(), 24);
    EXPECT_EQ(image.GetColorCount(), 256);
    EXPECT_EQ(image.GetColorTable()[255].rgbRed, 0);
    // The colour table begins right after the 40-byte header, in the same block, so a fixed offset
    // from the header pointer reaches it.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(image.GetColorTable()),
              reinterpret_cast<const uint8_t*>(h) + 40);
    const CDibEx colour(7, 2, 24);
    EXPECT_EQ(colour.GetColorCount(), 0);
    EXPECT_EQ(colour.GetHeader()->biClrUsed, 0u);
    EXPECT_EQ(colour.GetRuntimeClass(), &CDib::kClassInfo);
}

TEST(Dib, StridePaddingAndDimensions) {
    struct Case {
        int width, bits, stride, padding;
    };
    // A row is rounded up to whole 32-bit words, and the padding is the stride less width x bits /
    // 8 in whole bytes. For 33 pixels of 1 bit that is a stride of 8 and a padding of 8 - 4 = 4.
    // Below 8 bits the bytes per pixel come out as 0.
    const Case cases[] = {{1, 24, 4, 1}, {0, 24, 0, 0},  {5, 8, 8, 3},  {4, 8, 4, 0},
                          {33, 1, 8, 4}, {3, 24, 12, 3}, {2, 32, 8, 0}, {3, 4, 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bits);
        const CDib image(c.width, 2, c.bits);
        EXPECT_EQ(image.GetRowBytes(), c.stride);
        EXPECT_EQ(image.GetRowPadding(), c.padding);
        EXPECT_EQ(image.GetImageSize(), 2 * c.stride);
        EXPECT_EQ(image.GetBytesPerPixel(), c.bits / 8);
    }
    const CDib empty;
    EXPECT_EQ(empty.GetDimensions(), (DibPoint{0, 0}));
    EXPECT_EQ(empty.GetBytesPerPixel(), 0);
    EXPECT_FALSE(empty.IsGray256());
    // A stated image size wins over the computed one.
    CDib stated(4, 4, 24);
    stated.GetHeader()->biSizeImage = 1000;
    stated.ComputeMetrics();
    EXPECT_EQ(stated.GetImageSize(), 1000);
    // Sides no memory holds saturate instead of wrapping to a small size.
    BitmapInfoHeader huge;
    huge.biWidth = huge.biHeight = 0x7FFFFFFF;
    huge.biBitCount = 0xFFFF;
    EXPECT_EQ(CDib::ImageSizeFor(huge), INT64_MAX);
    CDib none;
    EXPECT_FALSE(none.CreateImage(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, false, 0));
    EXPECT_EQ(none.GetHeader(), nullptr);
}

TEST(Dib, CreateImageTablesAndFill) {
    struct Case {
        int bits, colours;
        bool grey;
        int entries;
        bool gray256;
    };
    // A palette depth asked for 0 colours gets its full table, here 2 or 16 entries, and 300 is
    // cut to 256. Grey forces 256 entries even when 16 are asked for. The depths from 16 bits up
    // have no table, whatever the count and the grey flag say.
    const Case cases[] = {
        {8, 300, false, 256, false}, {8, 300, true, 256, true}, {8, 16, false, 16, false},
        {8, 16, true, 256, true},    {1, 0, false, 2, false},   {4, 0, false, 16, false},
        {16, 256, true, 0, false},   {24, 256, true, 0, false}, {32, 9, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " colours " << c.colours);
        CDib image;
        // The fill keeps the low byte of 0x1C3, which is 0xC3, and it covers the row padding too,
        // as the loop below runs over the whole image size.
        ASSERT_TRUE(image.CreateImage(6, 3, c.bits, c.colours, c.grey, 0x1C3));
        EXPECT_EQ(image.GetColorCount(), c.entries);
        EXPECT_EQ(image.GetHeader()->biClrUsed, uint32_t(c.entries));
        EXPECT_EQ(image.IsGray256(), c.gray256);
        if (c.entries == 256 && !c.grey) {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(image.GetColorTable()[i].rgbGreen, 0);
        }
        EXPECT_EQ(image.GetHeaderKind(), kHeaderHeap);
        EXPECT_EQ(image.GetPixelKind(), kPixelsHeap);
        for (int64_t i = 0; i < image.GetImageSize(); ++i)
            ASSERT_EQ(image.GetPixels()[i], 0xC3);
    }
    CDib image;
    EXPECT_FALSE(image.CreateImage(-1, 3, 24, 0, false, 0));
}

TEST(Dib, PixelsCountRowsFromTheTop) {
    CDib image = MakeRgb(4, 3);
    const uint8_t bgr[3] = {10, 20, 30};
    ASSERT_TRUE(image.SetPixel(bgr, 1, 0, kModeBgr));
    // Row y = 0 is the last row in memory.
    const uint8_t* top = image.GetPixels() + 2 * image.GetRowBytes() + 3;
    EXPECT_EQ(top[0], 10);
    EXPECT_EQ(top[2], 30);
    uint8_t out[3] = {};
    const int want[] = {30, 20, 10, 21};  // red, green, blue, truncated grey of 21.9
    for (int mode = 0; mode < 4; ++mode) {
        ASSERT_TRUE(image.GetPixel(out, 1, 0, mode));
        EXPECT_EQ(out[0], want[mode]) << mode;
    }
    EXPECT_FALSE(image.GetPixel(out, 1, 0, 5));
    const uint8_t v = 99;
    // One grey value does not say what the three channels should be, so a 24-bit image refuses to
    // store it.
    EXPECT_FALSE(image.SetPixel(&v, 1, 0, kModeGrey));
    ASSERT_TRUE(image.SetPixel(&v, 1, 0, kModeGreen));
    image.GetPixel(out, 1, 0, kModeBgr);
    EXPECT_EQ(out[1], 99);
    // Outside the picture.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}})
        EXPECT_FALSE(image.GetPixel(out, x, y, kModeBgr)) << x << "," << y;

    // 8 bits: the stored index whatever the mode, also the grey mode.
    CDib palette = MakePalette(3, 2);
    const uint8_t index = 200;
    ASSERT_TRUE(palette.SetPixel(&index, 2, 1, kModeGrey));
    for (int mode = 0; mode < 6; ++mode) {
        ASSERT_TRUE(palette.GetPixel(out, 2, 1, mode));
        EXPECT_EQ(out[0], 200);
    }
    CDib sixteen;
    sixteen.CreateImage(2, 2, 16, 0, false, 0);
    EXPECT_FALSE(sixteen.GetPixel(out, 0, 0, 0));
    CDib headerOnly(2, 2, 24);
    EXPECT_FALSE(headerOnly.GetPixel(out, 0, 0, 0));
}

// The grey of a rectangle is each pixel's GreyOf, however long its rows (the runs are
// converted in blocks of pixels), wherever they start and end, up to the picture's right
// edge. The first row is grey (blue, green and red of one value, whose weighted sum falls
// a hair to either side of the value itself), the others random, so that every rounding
// of the sum comes up.
TEST(Dib, GreyRectanglesOfEveryWidthAreEachPixelsGrey) {
    CDibEx image;
    ASSERT_TRUE(image.CreateImage(256, 3, 24, 0, false, 0));
    uint32_t state = 99;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t p[3];
            for (uint8_t& b : p) {
                // The unsigned state wraps modulo 2^32, and the fixed seed gives the same picture
                // in each run. The top byte is used because the low bits of such a generator
                // repeat after short cycles.
                state = state * 1103515245u + 12345u;
                b = y == 0 ? static_cast<uint8_t>(x) : static_cast<uint8_t>(state >> 24);
            }
            ASSERT_TRUE(image.SetPixel(p, x, y, kModeBgr));
        }
    std::vector<uint8_t> grey(256 * 3);
    std::vector<int> rights;
    for (int right = 1; right <= 24; ++right)
        rights.push_back(right);
    rights.insert(rights.end(), {200, 251, 252, 253, 254, 255, 256});
    for (int left = 0; left <= 5; ++left)
        for (const int right : rights) {
            if (right <= left)
                continue;
            ASSERT_TRUE(image.GetRect(grey.data(), DibRect{left, 0, right, 3}, kModeGrey));
            for (int y = 0; y < 3; ++y)
                for (int x = left; x < right; ++x) {
                    uint8_t p[3];
                    ASSERT_TRUE(image.GetPixel(p, x, y, kModeBgr));
                    // Output rows are packed without padding, so the row length is right - left.
                    // With left = 2 and right = 5, pixel (3, 1) sits at 1 x 3 + 3 - 2 = 4.
                    ASSERT_EQ(grey[size_t(y * (right - left) + x - left)], GreyOf(p[0], p[1], p[2]))
                        << left << ".." << right << " at " << x << ", " << y;
                }
        }
}

TEST(Dib, RectanglesCopyTopRowFirst) {
    CDib image = MakeRgb(5, 4);
    const DibRect rect{1, 1, 4, 3};
    // Three bytes for each of 3 x 2 pixels make 18. The last pixel, (3, 2), begins at (1 x 3 + 2)
    // x 3 = 15.
    std::vector<uint8_t> bgr(3 * 3 * 2);
    ASSERT_TRUE(image.GetRect(bgr.data(), rect, kModeBgr));
    uint8_t p[3];
    image.GetPixel(p, 1, 1, kModeBgr);
    EXPECT_EQ(std::memcmp(bgr.data(), p, 3), 0);
    image.GetPixel(p, 3, 2, kModeBgr);
    EXPECT_EQ(std::memcmp(bgr.data() + 15, p, 3), 0);
    std::vector<uint8_t> grey(6);
    ASSERT_TRUE(image.GetRect(grey.data(), rect, kModeGrey));
    image.GetPixel(p, 2, 1, kModeGrey);
    EXPECT_EQ(grey[1], p[0]);

    CDib copy = MakeRgb(5, 4);
    // The copy starts out equal to the image, so the rectangle is zeroed first; without that, a
    // SetRect that wrote nothing would pass the comparison.
    std::vector<uint8_t> zero(bgr.size(), 0);
    ASSERT_TRUE(copy.SetRect(zero.data(), rect, kModeBgr));
    ASSERT_TRUE(copy.SetRect(bgr.data(), rect, kModeBgr));
    // Comparing the whole block also catches a write outside the rectangle or into the padding.
    EXPECT_EQ(std::memcmp(copy.GetPixels(), image.GetPixels(), size_t(image.GetImageSize())), 0);
    const uint8_t reds[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(copy.SetRect(reds, rect, kModeRed));
    copy.GetPixel(p, 3, 2, kModeRed);
    EXPECT_EQ(p[0], 6);
    EXPECT_FALSE(copy.SetRect(reds, rect, kModeGrey));
    EXPECT_FALSE(copy.GetRect(grey.data(), rect, 5));
    EXPECT_FALSE(copy.GetRect(grey.data(), DibRect{2, 1, 2, 3}, 0));  // empty
    // A rectangle reaching outside the picture is refused, not read past the rows.
    EXPECT_FALSE(copy.GetRect(grey.data(), DibRect{3, 3, 6, 5}, 0));
    EXPECT_FALSE(copy.SetRect(reds, DibRect{-1, 0, 2, 2}, 0));

    CDib grey8 = MakeGrey(4, 2);
    // An 8-bit image yields one byte a pixel even in the three-channel mode, so four bytes hold
    // the row.
    uint8_t row[4];
    ASSERT_TRUE(grey8.GetRect(row, DibRect{0, 1, 4, 2}, kModeBgr));  // 8 bits: bytes
    EXPECT_EQ(row[3], 3 * 5 + 1 * 3);
}

// Rectangles of one channel, or of grey, of a 24-bit image read and write what the
// pixels one by one do, in every part of the image.
TEST(Dib, ChannelRectanglesAreThePixelsOneByOne) {
    const CDibEx image = MakeRgb(7, 5);
    // The whole picture, an inner part, the single bottom right pixel and one full row. Seven
    // pixels take 21 bytes of a 24-byte row, so a step of 21 would drift from the second row on.
    const DibRect rects[] = {{0, 0, 7, 5}, {2, 1, 5, 4}, {6, 4, 7, 5}, {0, 3, 7, 4}};
    for (const DibRect& r : rects)
        for (int mode : {kModeRed, kModeGreen, kModeBlue, kModeGrey}) {
            const int w = r.right - r.left, h = r.bottom - r.top;
            std::vector<uint8_t> got(size_t(w) * h, 0);
            ASSERT_TRUE(image.GetRect(got.data(), r, mode));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t one = 0;
                    ASSERT_TRUE(image.GetPixel(&one, r.left + x, r.top + y, mode));
                    EXPECT_EQ(got[size_t(y) * w + x], one) << mode << " " << x << "," << y;
                }
            if (mode == kModeGrey)
                continue;
            std::vector<uint8_t> in(got.size());
            // 17 is odd, so up to 35 values remain distinct modulo 256, and a misplaced pixel
            // shows.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<uint8_t>(17 * i + 3);
            CDibEx byRect = image, byPixel = image;
            ASSERT_TRUE(byRect.SetRect(in.data(), r, mode));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_TRUE(
                        byPixel.SetPixel(&in[size_t(y) * w + x], r.left + x, r.top + y, mode));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) {
                    uint8_t a[3], b[3];
                    byRect.GetPixel(a, x, y, kModeBgr);
                    byPixel.GetPixel(b, x, y, kModeBgr);
                    EXPECT_EQ(std::memcmp(a, b, 3), 0) << mode << " " << x << "," << y;
                }
        }
}

TEST(Dib, CopiesOwnTheirBlocks) {
    CDibEx source = MakePalette(6, 4);
    CDibEx copy;
    copy = source;
    ASSERT_NE(copy.GetPixels(), nullptr);
    EXPECT_NE(copy.GetPixels(), source.GetPixels());
    EXPECT_NE(copy.GetHeader(), source.GetHeader());
    EXPECT_EQ(test::TopDownRgb(copy), test::TopDownRgb(source));
    // Index 0 is at (0, 0) to begin with. Overwriting it in the source must not reach the copy.
    const uint8_t v = 1;
    source.SetPixel(&v, 0, 0, 0);
    uint8_t out;
    copy.GetPixel(&out, 0, 0, 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(copy.GetPalette().size(), 256u);
    EXPECT_EQ(copy.GetPalette()[1].blue, 254);

    // A header without pixels copies as nothing.
    CDibEx headerOnly(4, 4, 24);
    copy = headerOnly;
    EXPECT_EQ(copy.GetHeader(), nullptr);

    CDib blank;
    // With false the pixels are not taken over but filled with the low byte of 0x107, which is 7.
    ASSERT_TRUE(blank.CopyFrom(&source, false, 0x107));
    EXPECT_EQ(blank.GetPixels()[0], 7);
    EXPECT_FALSE(blank.CopyFrom(nullptr, true, 0));

    // The vector copies both tiles from a temporary that is gone by the next line, so shared
    // blocks would leave them pointing at freed memory.
    std::vector<CDibEx> tiles(2, MakeRgb(3, 3));
    EXPECT_EQ(test::TopDownRgb(tiles[1]), test::TopDownRgb(MakeRgb(3, 3)));
}

TEST(Dib, AttachedBlocksKeepTheirPixelsBehindTheTable) {
    GlobalBlock block = CreateDibHandle(1, 8, 2, 5);
    // The header address is taken while the block is still held here, because the attach below
    // moves the block away.
    uint8_t* header = block.Lock();
    CDib image;
    ASSERT_TRUE(image.AttachMemory(header, true, std::move(block)));
    EXPECT_EQ(image.GetHeaderKind(), kHeaderGlobal);
    // The pixels lie in the header's block, so just the header is marked as owned, and releasing
    // it releases both. They begin after 40 bytes of header and 256 x 4 of table, at 1064.
    EXPECT_EQ(image.GetPixelKind(), kPixelsNotOwned);
    EXPECT_EQ(image.GetPixels(), header + 1064);
    EXPECT_TRUE(image.IsGray256());
    uint8_t v;
    ASSERT_TRUE(image.GetPixel(&v, 7, 1, 0));
    EXPECT_EQ(v, 5);

    // Borrowed memory stays the caller's.
    std::vector<uint8_t> mine(40 + 16 * 3);
    BitmapInfoHeader h;
    h.biWidth = 4;
    h.biHeight = 4;
    std::memcpy(mine.data(), &h, sizeof h);
    CDib borrowed;
    ASSERT_TRUE(borrowed.AttachMemory(mine.data(), false));
    EXPECT_EQ(borrowed.GetHeaderKind(), kHeaderNotOwned);
    borrowed.Empty();
    // Empty lets go of the caller's memory without freeing it; the first byte still holds the
    // header size.
    EXPECT_EQ(mine[0], 40);

    // Ownership goes over with the attach, so the test does not delete the array. Without a global
    // block passed in, owned memory counts as heap memory.
    auto* heap = new uint8_t[40 + 48];
    std::memcpy(heap, &h, sizeof h);
    CDib owned;
    ASSERT_TRUE(owned.AttachMemory(heap, true));
    EXPECT_EQ(owned.GetHeaderKind(), kHeaderHeap);
}

TEST(Dib, GreyTableIsTestedWithoutReservedBytes) {
    CDib grey = MakeGrey(2, 2);
    grey.GetColorTable()[7].rgbReserved = 9;
    EXPECT_TRUE(grey.IsGray256());
    // Entry 7 has to hold 7 in blue, green and red; a green of 8 breaks the ramp, while the
    // reserved byte does not count.
    grey.GetColorTable()[7].rgbGreen = 8;
    EXPECT_FALSE(grey.IsGray256());
    CDib sixteen;
    sixteen.CreateImage(2, 2, 8, 16, false, 0);
    EXPECT_FALSE(sixteen.IsGray256());
}

}  // namespace
}  // namespace lensfit
