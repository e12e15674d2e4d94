// The bitmap in memory: header helpers, creation, pixel and rectangle access, histogram,
// copying and the BMP stream, including hostile streams and files of ImageMagick.
#include <cstring>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/dib_header.h"
#include "image/raster/image_stream.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using image_test::MakeGreyImage;
using image_test::MakePaletteImage;
using image_test::MakeRgbImage;

using testsupport::Le32;
using testsupport::PutLe32;

using image_test::BmpBytes;
// Each case puts a header at the start of a zeroed block and hands the helpers nothing but the
// block pointer, so they must tell the two header kinds apart by the leading size, 12 or 40. Table
// entries take 3 bytes behind a core header and 4 behind an info header: 256 colours make 768 or
// 1024 bytes.
TEST(DibHeader, HelpersReadInfoAndCoreHeaders) {
    struct Case {
        bool core;
        int bits;
        uint32_t clrUsed;
        uint32_t colors;
        uint32_t paletteBytes;
    };
    // A clrUsed of 0 stands for the full table of the depth, 256, 16 or 2 entries, and for no
    // table at 24 bits. A nonzero count wins even at 24 bits, where 5 entries still take 20 bytes
    // that the pixel address has to skip.
    const Case cases[] = {
        {false, 8, 0, 256, 1024}, {false, 8, 17, 17, 68}, {false, 4, 0, 16, 64},
        {false, 1, 0, 2, 8},      {false, 24, 0, 0, 0},   {false, 24, 5, 5, 20},
        {true, 8, 0, 256, 768},   {true, 1, 0, 2, 6},     {true, 24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "core " << c.core << " bits " << c.bits);
        alignas(4) uint8_t block[2048] = {};
        if (c.core) {
            BitmapCoreHeader h = {12, 300, 200, 1, static_cast<uint16_t>(c.bits)};
            std::memcpy(block, &h, sizeof h);
        } else {
            BitmapInfoHeader h = {40, 300, 200,       1, static_cast<uint16_t>(c.bits), 0, 0,
                                  0,  0,   c.clrUsed, 0};
            std::memcpy(block, &h, sizeof h);
        }
        EXPECT_EQ(DibWidth(block), 300);
        EXPECT_EQ(DibHeight(block), 200);
        EXPECT_EQ(DibNumColors(block), c.colors);
        EXPECT_EQ(DibPaletteSize(block), c.paletteBytes);
        // The pixels follow the table directly. The 8-bit info header with 17 colours puts them at
        // 40 + 68 = 108, the 8-bit core header at 12 + 768 = 780.
        EXPECT_EQ(FindDibBits(block), block + (c.core ? 12 : 40) + c.paletteBytes);
    }
}

TEST(Dib, CreateImageSetsHeaderTableAndFill) {
    struct Case {
        int bits;
        int colors;
        bool grey;
        int entries;
        bool gray256;
    };
    // The colour count asked for is not always the count stored: 300 is cut to 256, a grey 8-bit
    // image gets 256 entries even when 16 are asked for, 0 means the full table of the depth, and
    // 24 and 32 bits get no table whatever is passed.
    const Case cases[] = {
        {8, 300, false, 256, false}, {8, 300, true, 256, true}, {8, 16, false, 16, false},
        {8, 16, true, 256, true},    {1, 0, false, 2, false},   {4, 0, false, 16, false},
        {24, 256, true, 0, false},   {32, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " colors " << c.colors);
        CDib dib;
        // The fill 0x1A7 does not fit a byte on purpose: the pixels must receive its low byte,
        // 0xA7.
        ASSERT_TRUE(dib.CreateImage(5, 3, c.bits, c.colors, c.grey, 0x1A7));
        EXPECT_EQ(dib.GetColorEntries(), c.entries);
        EXPECT_EQ(dib.IsGray256(), c.gray256);
        EXPECT_EQ(dib.HasPalette(), c.entries > 0);
        const BitmapInfoHeader& h = *dib.GetHeader();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biClrUsed, static_cast<uint32_t>(c.entries));
        // The header field stays 0, which BMP allows for uncompressed pixels, so code that needs
        // the size has to take it from GetImageSize and not from the header.
        EXPECT_EQ(h.biSizeImage, 0u);
        // Rows are rounded up to whole 32-bit words. Five pixels at 24 bits are 120 bits, (120 +
        // 31) / 32 = 4 words, so 16 bytes for 15 bytes of pixels; at 1 bit the row is still 4
        // bytes.
        EXPECT_EQ(dib.GetRowBytes(), ((c.bits * 5 + 31) / 32) * 4);
        EXPECT_EQ(dib.GetImageSize(), dib.GetRowBytes() * 3);
        // The loop covers the padding at the row ends too, so the fill has to reach every stored
        // byte and not just the pixels.
        for (int64_t i = 0; i < dib.GetImageSize(); ++i)
            ASSERT_EQ(dib.GetPixels()[i], 0xA7);
    }
}

TEST(Dib, GreyValueTruncatesInDoublePrecision) {
    // Expected values from an independent double-precision evaluation (Python floats).
    struct Case {
        uint8_t b, g, r, grey;
    };
    // Equal channels do not always give the same grey back: 128 becomes 127 and 1 becomes 0, while
    // 3, 50 and 255 survive. Rounding, or arithmetic of another precision, could shift such values
    // by one and break these expectations.
    const Case cases[] = {{10, 20, 30, 21},     {1, 1, 1, 0},         {2, 2, 2, 1},
                          {3, 3, 3, 3},         {10, 10, 10, 9},      {50, 50, 50, 50},
                          {128, 128, 128, 127}, {255, 255, 255, 255}, {0, 0, 255, 76}};
    for (const Case& c : cases) {
        EXPECT_EQ(GreyValue(c.b, c.g, c.r), c.grey)
            << int(c.b) << "," << int(c.g) << "," << int(c.r);
    }
}

TEST(Dib, PixelAccessByChannel) {
    CDib rgb;
    ASSERT_TRUE(rgb.CreateImage(4, 3, 24, 0, false, 0));
    const uint8_t bgr[3] = {10, 20, 30};
    // Column 2 of a 24-bit row starts at byte 2 * 3 = 6, and blue is stored first, so the 10 must
    // land there.
    ASSERT_TRUE(rgb.SetPixel(bgr, 2, 0, kChannelBgr));
    // Picture line 0 is the last stored row.
    EXPECT_EQ(rgb.GetStoredRow(2)[6], 10);
    struct Case {
        int channel;
        bool ok;
        uint8_t value;
    };
    // Channels 0, 1 and 2 are red, green and blue, the reverse of the stored byte order, so
    // channel 0 reads the third byte, 30. Channel 3 is computed, the grey 21 of (10, 20, 30), and
    // 5 is no channel.
    const Case reads[] = {
        {0, true, 30}, {1, true, 20}, {2, true, 10}, {3, true, 21}, {5, false, 0}};
    for (const Case& c : reads) {
        uint8_t out[3] = {};
        EXPECT_EQ(rgb.GetPixel(out, 2, 0, c.channel), c.ok) << c.channel;
        if (c.ok) {
            EXPECT_EQ(out[0], c.value) << c.channel;
        }
    }
    uint8_t three[3];
    ASSERT_TRUE(rgb.GetPixel(three, 2, 0, kChannelBgr));
    EXPECT_EQ(std::vector<uint8_t>(three, three + 3), std::vector<uint8_t>({10, 20, 30}));
    const uint8_t v = 99;
    // Grey can be read from a 24-bit pixel but not written to one by SetPixel. SetRect differs: it
    // accepts the same channel and stores the value into all three colours.
    EXPECT_FALSE(rgb.SetPixel(&v, 2, 0, kChannelGrey));
    ASSERT_TRUE(rgb.SetPixel(&v, 2, 0, kChannelGreen));
    ASSERT_TRUE(rgb.GetPixel(three, 2, 0, kChannelBgr));
    EXPECT_EQ(three[1], 99);

    CDib grey;
    ASSERT_TRUE(grey.CreateImage(4, 3, 8, 256, true, 0));
    const uint8_t index = 77;
    ASSERT_TRUE(grey.SetPixel(&index, 1, 2, kChannelRed));
    // In an 8-bit image the channel does not matter to GetPixel. Even channel 4, the BGR triple,
    // must write a single byte here, since out has room for no more; GetRect writes three bytes
    // per pixel for that channel.
    for (int channel = 0; channel <= 4; ++channel) {
        uint8_t out = 0;
        ASSERT_TRUE(grey.GetPixel(&out, 1, 2, channel));
        EXPECT_EQ(out, 77);
    }
    EXPECT_EQ(grey.GetStoredRow(0)[1], 77);

    // Outside the image and unsupported depths are refused.
    uint8_t out[3];
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
        EXPECT_FALSE(rgb.GetPixel(out, x, y, 0));
        EXPECT_FALSE(rgb.SetPixel(out, x, y, 0));
    }
    CDib nibble;
    ASSERT_TRUE(nibble.CreateImage(4, 3, 4, 0, false, 0));
    EXPECT_FALSE(nibble.GetPixel(out, 0, 0, 0));
    EXPECT_FALSE(nibble.SetPixel(out, 0, 0, 0));
}

TEST(Dib, RectangleAccessByChannel) {
    CDibEx rgb = MakeRgbImage(6, 5);
    const DibRect rect{1, 2, 4, 5};
    std::vector<uint8_t> bgr(rect.Width() * rect.Height() * 3);
    ASSERT_TRUE(rgb.GetRect(bgr.data(), rect, kChannelBgr));
    // The buffer runs from the top line down, without padding between rows, so one running index i
    // covers it: pixel (1, 3) is i = 3 and its triple starts at byte 9.
    for (int y = rect.top, i = 0; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x, ++i) {
            uint8_t p[3];
            rgb.GetPixel(p, x, y, kChannelBgr);
            ASSERT_EQ(0, std::memcmp(p, &bgr[3 * i], 3));
            for (int channel = 0; channel < 4; ++channel) {
                std::vector<uint8_t> one(rect.Width() * rect.Height());
                ASSERT_TRUE(rgb.GetRect(one.data(), rect, channel));
                uint8_t expected;
                rgb.GetPixel(&expected, x, y, channel);
                ASSERT_EQ(one[i], expected);
            }
        }
    }
    // Channel 3 stores into all three colours, channel 1 into green alone.
    std::vector<uint8_t> ones(9, 200);
    ASSERT_TRUE(rgb.SetRect(ones.data(), {0, 0, 3, 3}, kChannelGrey));
    uint8_t p[3];
    rgb.GetPixel(p, 2, 2, kChannelBgr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>({200, 200, 200}));
    std::vector<uint8_t> fives(9, 5);
    ASSERT_TRUE(rgb.SetRect(fives.data(), {0, 0, 3, 3}, kChannelGreen));
    rgb.GetPixel(p, 1, 1, kChannelBgr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>({200, 5, 200}));

    // An 8-bit image: channel 4 reads each index three times and stores grey of triples.
    CDibEx grey = MakeGreyImage(5, 4);
    std::vector<uint8_t> triple(2 * 2 * 3);
    ASSERT_TRUE(grey.GetRect(triple.data(), {1, 1, 3, 3}, kChannelBgr));
    uint8_t index;
    grey.GetPixel(&index, 1, 1, 0);
    EXPECT_EQ(triple[0], index);
    EXPECT_EQ(triple[1], index);
    EXPECT_EQ(triple[2], index);
    const uint8_t in[6] = {10, 20, 30, 0, 0, 255};
    // Two triples go into two 8-bit pixels: (10, 20, 30) is stored as 21 and (0, 0, 255), pure
    // red, as 76. These are the results GreyValue gives for the same bytes.
    ASSERT_TRUE(grey.SetRect(in, {3, 0, 5, 1}, kChannelBgr));
    grey.GetPixel(&index, 3, 0, 0);
    EXPECT_EQ(index, 21);
    grey.GetPixel(&index, 4, 0, 0);
    EXPECT_EQ(index, 76);

    // Empty and outside rectangles are refused.
    EXPECT_FALSE(grey.GetRect(triple.data(), {2, 2, 2, 3}, 0));
    // A rectangle that is partly outside is refused as a whole and not clipped: the right edge 6
    // is past the width of 5, though columns 3 and 4 exist.
    EXPECT_FALSE(grey.GetRect(triple.data(), {3, 3, 6, 4}, 0));
    EXPECT_FALSE(grey.SetRect(triple.data(), {-1, 0, 1, 1}, 0));
}

TEST(Dib, HistogramCountsColoursOfPixels) {
    CDibEx palette = MakePaletteImage(10, 10);
    uint32_t r[256], g[256], b[256];
    ASSERT_TRUE(palette.GetHistogram(r, g, b));
    uint8_t index;
    palette.GetPixel(&index, 3, 4, 0);
    const RgbQuad q = palette.GetColorTable()[index];
    // The histogram counts colours, not indices. Several palette entries may share a red value, so
    // the expected count is gathered through the table over all 100 pixels.
    uint32_t sameRed = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            uint8_t i;
            palette.GetPixel(&i, x, y, 0);
            sameRed += palette.GetColorTable()[i].rgbRed == q.rgbRed;
        }
    }
    EXPECT_EQ(r[q.rgbRed], sameRed);
    uint32_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += b[i];
    // Each pixel adds exactly one count to a channel, so the blue counts add up to 10 * 10.
    EXPECT_EQ(total, 100u);

    CDib rgb;
    rgb.CreateImage(3, 2, 24, 0, false, 0);
    const uint8_t bgr[3] = {1, 2, 3};
    rgb.SetPixel(bgr, 0, 0, kChannelBgr);
    // The arrays still hold the counts of the palette image, so these exact values also require
    // that they are cleared first. Of six pixels one is set, which leaves five in r[0]; the 3
    // padding bytes of each 12-byte row must not be counted.
    ASSERT_TRUE(rgb.GetHistogram(r, g, b));
    EXPECT_EQ(b[1], 1u);
    EXPECT_EQ(g[2], 1u);
    EXPECT_EQ(r[3], 1u);
    EXPECT_EQ(r[0], 5u);

    CDib nibble;
    nibble.CreateImage(3, 2, 4, 0, false, 0);
    // The planted 7 shows that a refused call still clears the array, so a caller finds no old
    // counts in it.
    r[0] = 7;
    EXPECT_FALSE(nibble.GetHistogram(r, g, b));
    EXPECT_EQ(r[0], 0u);
}

TEST(Dib, CopyAssignAndAttach) {
    CDibEx source = MakePaletteImage(7, 3);
    CDibEx copy;
    copy = source;
    ASSERT_FALSE(copy.IsEmpty());
    // Assignment makes a deep copy: the pixels are equal but lie at another address, and the copy
    // owns its block.
    EXPECT_NE(copy.GetPixels(), source.GetPixels());
    EXPECT_EQ(0, std::memcmp(copy.GetPixels(), source.GetPixels(), source.GetImageSize()));
    EXPECT_EQ(0, std::memcmp(copy.GetColorTable(), source.GetColorTable(), 1024));
    EXPECT_EQ(copy.GetHeaderOwnership(), kDibOwned);

    CDib blank;
    // With false the pixels are not taken from the source; the fill value 9 is stored instead.
    ASSERT_TRUE(blank.CopyFrom(&source, false, 9));
    EXPECT_EQ(blank.GetPixels()[0], 9);
    EXPECT_FALSE(blank.CopyFrom(nullptr, true, -1));

    CDibEx empty;
    // Assigning an empty image empties the target, which held a picture until now, and leaves its
    // header pointer null.
    copy = empty;
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetHeader(), nullptr);
    CDibEx& self = copy;
    copy = self;  // self-assignment keeps nothing broken
    EXPECT_TRUE(copy.IsEmpty());

    // A packed image: header, table and pixels in one block; the pixels follow the table.
    const size_t bytes = 40 + 1024 + 8 * 2;
    // The test does not free this block: attaching it with true and false makes the image its
    // owner. The size is header, 256 entries of 4 bytes and two rows of 8 pixels, which need no
    // padding.
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    BitmapInfoHeader h = {40, 8, 2, 1, 8, 0, 0, 0, 0, 0, 0};
    std::memcpy(block, &h, sizeof h);
    block[40 + 1024] = 42;
    CDib attached;
    ASSERT_TRUE(attached.AttachMemory(block, true, false));
    EXPECT_EQ(attached.GetColorEntries(), 256);
    EXPECT_EQ(attached.GetPixels(), block + 40 + 1024);
    EXPECT_EQ(attached.GetHeaderOwnership(), kDibOwned);
    uint8_t v;
    ASSERT_TRUE(attached.GetPixel(&v, 0, 1, 0));
    EXPECT_EQ(v, 42);

    // One 24-bit pixel takes 3 bytes, padded to 4, and there are four rows. The block lies on the
    // stack, so neither attachment below may ever free it.
    uint8_t borrowed[40 + 4 * 4];
    BitmapInfoHeader h24 = {40, 1, 4, 1, 24, 0, 0, 0, 0, 0, 0};
    std::memcpy(borrowed, &h24, sizeof h24);
    CDib view;
    ASSERT_TRUE(view.AttachMemory(borrowed, false, false));
    EXPECT_EQ(view.GetHeaderOwnership(), kDibBorrowed);
    // The same block is attached again over the borrowed view. The two flags together select the
    // third kind of ownership.
    ASSERT_TRUE(view.AttachMemory(borrowed, true, true));
    EXPECT_EQ(view.GetHeaderOwnership(), kDibCallers);
    view.Empty();  // a caller's block is not freed
}

TEST(BmpStream, WritesTheFileLayout) {
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(3, 2, 8, 256, true, 5));
    std::vector<uint8_t> bytes = BmpBytes(dib);
    // The parts are 14 bytes of file header, 40 of info header, 256 entries of 4 bytes and two
    // rows of 3 pixels padded to 4: 1086 in all, with the pixels at 54 + 1024 = 1078.
    ASSERT_EQ(bytes.size(), 54u + 1024 + 8);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le32(bytes, 2), 1086u);
    EXPECT_EQ(Le32(bytes, 6), 0u);
    EXPECT_EQ(Le32(bytes, 10), 1078u);
    EXPECT_EQ(0, std::memcmp(&bytes[14], dib.GetHeader(), 40));
    // Entry 200 of the grey table starts at 54 + 800, and its first byte, blue, equals its index.
    EXPECT_EQ(bytes[54 + 4 * 200], 200);
    EXPECT_EQ(bytes[1078], 5);
}

TEST(BmpStream, RoundTripsEveryDepth) {
    CDibEx images[] = {MakeRgbImage(13, 7), MakeGreyImage(9, 4), MakePaletteImage(5, 5)};
    CDib nibble;
    nibble.CreateImage(11, 3, 4, 0, false, 0x5A);
    // The casts give the list one element type, since the array holds CDibEx and the 4-bit image
    // is a plain CDib.
    for (CDib* image : {static_cast<CDib*>(&images[0]), static_cast<CDib*>(&images[1]),
                        static_cast<CDib*>(&images[2]), &nibble}) {
        MemoryImageStream stream(BmpBytes(*image));
        CDib back;
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back.Width(), image->Width());
        EXPECT_EQ(back.Height(), image->Height());
        EXPECT_EQ(back.GetColorEntries(), image->GetColorEntries());
        ASSERT_EQ(back.GetImageSize(), image->GetImageSize());
        // The comparison includes the row padding, so writer and reader must carry it over: 13
        // pixels of 24 bits are 39 bytes in a row of 40.
        EXPECT_EQ(0, std::memcmp(back.GetPixels(), image->GetPixels(), image->GetImageSize()));
        EXPECT_EQ(0, std::memcmp(back.GetColorTable(), image->GetColorTable(),
                                 4 * image->GetColorEntries()));
    }
}

TEST(BmpStream, RefusesDamagedStreams) {
    platform::RecordingPrompts prompts;
    const std::vector<uint8_t> good = BmpBytes(MakePaletteImage(6, 4));
    // A short file header is refused silently, everything shorter than the whole file
    // with the message; never a read past the data.
    for (size_t length = 0; length < good.size(); ++length) {
        MemoryImageStream stream(std::vector<uint8_t>(good.begin(), good.begin() + length));
        CDib dib;
        ASSERT_FALSE(dib.Read(stream)) << length;
        EXPECT_TRUE(dib.IsEmpty());
    }
    // Lengths 0 to 13 cannot hold the 14-byte file header and stay silent. Each length from 14 up
    // to one byte short of the whole file gives one message, which makes size - 14.
    EXPECT_EQ(prompts.shown().size(), good.size() - 14);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Offsets count from the start of the file, so a header field at n is found at 14 + n: width
    // 18, height 22, bit count 28, compression 30, image size 34, colour count 46. A 12-byte
    // header, which the helpers do understand, is refused in a stream. The image size 3 is too
    // small for four rows of 8 bytes, and 0xFFFFFFFF reads as a height of -1.
    const Case cases[] = {
        {"not BM", 0, 0x00004D42 + 1},
        {"offset before the header", 10, 20},
        {"offset past the end", 10, 1u << 30},
        {"header size 12", 14, 12},
        {"header larger than block", 14, 5000},
        {"zero width", 18, 0},
        {"negative height", 22, 0xFFFFFFFF},
        {"bit count 7", 28, 7},
        {"RLE compression", 30, 1},
        {"image size too small", 34, 3},
        {"colour count past the block", 46, 100000},
        {"huge width", 18, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        // Clearing the record for each case lets the check below demand exactly one message per
        // bad stream.
        prompts.Clear();
        std::vector<uint8_t> bad = good;
        if (c.at == 0) {
            bad[0] = 'X';
        } else {
            PutLe32(bad, c.at, c.value);
        }
        MemoryImageStream stream(bad);
        CDib dib;
        EXPECT_FALSE(dib.Read(stream)) << c.what;
        EXPECT_TRUE(dib.IsEmpty()) << c.what;
        ASSERT_EQ(prompts.shown().size(), 1u) << c.what;
        EXPECT_EQ(prompts.shown()[0].text, "Invalid bitmap file") << c.what;
    }
}

TEST(BmpStream, LaterHeaderVersionsAreReadAsInfoHeaders) {
    // A 124-byte header (as ImageMagick writes) with a palette behind it.
    CDibEx palette = MakePaletteImage(4, 2);
    std::vector<uint8_t> bytes = BmpBytes(palette);
    std::vector<uint8_t> v5(bytes.begin(), bytes.begin() + 54);
    // The longer header is the 40-byte one with 84 more bytes, 40 + 84 = 124. They go in before
    // the palette, so palette and pixels both move back.
    v5.insert(v5.end(), 84, 0);
    v5.insert(v5.end(), bytes.begin() + 54, bytes.end());
    PutLe32(v5, 14, 124);
    // The pixel offset must follow the move, to 14 + 124 + 1024 = 1162. The file size at offset 2
    // keeps its old value, and the stream has to be read all the same.
    PutLe32(v5, 10, 14 + 124 + 1024);
    MemoryImageStream stream(v5);
    CDib dib;
    ASSERT_TRUE(dib.Read(stream));
    // The header is cut back to 40 bytes in memory, so the rest of the code finds the palette
    // right behind it as in any other image.
    EXPECT_EQ(dib.GetHeader()->biSize, 40u);
    EXPECT_EQ(0, std::memcmp(dib.GetColorTable(), palette.GetColorTable(), 1024));
    EXPECT_EQ(0, std::memcmp(dib.GetPixels(), palette.GetPixels(), palette.GetImageSize()));
}

// ---------------------------------------------------------------- ImageMagick

class BmpInterop : public testing::Test {
protected:
    void SetUp() override {
        SW_REQUIRE_IMAGE_TOOL("convert");
        SW_REQUIRE_IMAGE_TOOL("identify");
    }
    // The test framework builds a new fixture object for each test, so the tests do not see each
    // other's files.
    testsupport::TempDir dir_;
};

TEST_F(BmpInterop, ImageMagickReadsOurFilesWithIdenticalPixels) {
    // The widths all need row padding: 37 * 3 = 111 bytes go into 112, 21 into 24 and 10 into 12.
    // A reader that disagrees about the stride would show slanted pixels.
    CDibEx images[] = {MakeRgbImage(37, 11), MakeGreyImage(21, 8), MakePaletteImage(10, 6)};
    for (const CDibEx& image : images) {
        SCOPED_TRACE(image.GetBitCount());
        std::string path = dir_.File("ours.bmp");
        testsupport::WriteFileBytes(path, BmpBytes(image));
        int w, h;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(testsupport::MagickRgb(path, w, h, rgb));
        EXPECT_EQ(w, image.Width());
        EXPECT_EQ(h, image.Height());
        // Colours are compared and not stored bytes, so the palette and the bottom-up row order
        // are checked by an independent decoder.
        EXPECT_EQ(rgb, image_test::TopDownRgb(image));
    }
}

TEST_F(BmpInterop, WeReadImageMagickFilesWithIdenticalPixels) {
    CDibEx rgbImage = MakeRgbImage(29, 13);
    CDibEx paletteImage = MakePaletteImage(15, 9);
    CDibEx greyImage = MakeGreyImage(19, 5);
    struct Case {
        const char* what;
        const CDibEx* image;
        const char* format;
        int bits;
    };
    // The format prefix selects the header ImageMagick writes, so both 24-bit cases carry the same
    // picture behind different headers. bits is the depth the file must come back with, and it
    // also chooses the options for writing it.
    const Case cases[] = {
        {"24-bit", &rgbImage, "BMP3", 24},
        {"24-bit, version 5 header", &rgbImage, "BMP", 24},
        {"palette", &paletteImage, "BMP3", 8},
        {"grey", &greyImage, "BMP3", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir_.File("theirs.bmp");
        std::vector<uint8_t> rgb = image_test::TopDownRgb(*c.image);
        // Uncompressed: run-length encoded bitmaps are refused (see below).
        std::string type = c.bits == 24 ? "-type TrueColor" : "+dither -type Palette";
        type += " -compress None";
        ASSERT_TRUE(testsupport::MagickWrite(rgb, c.image->Width(), c.image->Height(), 3,
                                             testsupport::Words(type),
                                             std::string(c.format) + ":" + path));
        MemoryImageStream stream(testsupport::ReadFileByteVector(path));
        CDib dib;
        ASSERT_TRUE(dib.Read(stream));
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        // The comparison is made on RGB because the other program may order its palette
        // differently; the indices need not match, the colours must.
        EXPECT_EQ(image_test::TopDownRgb(dib), rgb);
    }
}

TEST_F(BmpInterop, RunLengthEncodedFilesAreRefused) {
    platform::RecordingPrompts prompts;
    std::string path = dir_.File("rle.bmp");
    CDibEx image = MakePaletteImage(15, 9);
    ASSERT_TRUE(testsupport::MagickWrite(image_test::TopDownRgb(image), 15, 9, 3,
                                         {"+dither", "-type", "Palette", "-compress", "RLE"},
                                         "BMP3:" + path));
    // Here the compression field and the run-length data are genuine, unlike the patched field in
    // RefusesDamagedStreams. The runs must not be taken for plain rows of pixels, so the read
    // fails with the same single message.
    MemoryImageStream stream(testsupport::ReadFileByteVector(path));
    CDib dib;
    EXPECT_FALSE(dib.Read(stream));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Invalid bitmap file");
}

}  // namespace
