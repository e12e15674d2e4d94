// Run-length encoding of Lensfit's 4-bit and 8-bit images: the bytes of small images worked
// out by hand, round trips of a table of images back to the same pixels, ImageMagick as an
// independent reader of the encoded files, streams the decoder must refuse, and the images
// and operations that refuse encoded data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calib/image/dib.h"
#include "calib/image/image_messages.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<int>>;  // pixel values, top row first

// Only for plain rows, since it computes an address from the row size. Rows are stored bottom up,
// so y is flipped. With 4 bits the even column is the high nibble: x = 3 is the low nibble of byte
// 1.
int PixelOf(const CDib& image, int x, int y) {
    const int bits = image.GetHeader()->biBitCount;
    const uint8_t* row =
        image.GetPixels() + int64_t{image.GetDimensions().y - 1 - y} * image.GetRowBytes();
    return bits == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
}

// An indexed image of the rows with a colour table of distinct colours; the padding of
// every row is filled with 0xAB, which no encoding keeps.
CDibEx MakeIndexed(int bits, const Rows& rows) {
    // The sides come from the data, so there must be at least one row, and each row must be as
    // long as the first.
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows[0].size());
    CDibEx image;
    EXPECT_TRUE(image.CreateImage(width, height, bits, 256, false, 0xAB));
    RgbQuad* table = image.GetColorTable();
    for (int i = 0; i < image.GetColorCount(); ++i)
        table[i] = {uint8_t(i * 9 + 1), uint8_t(255 - i * 5), uint8_t(i * 17 + 3), 0};
    // The palette is made here so that the round trip can check that it still has one entry per
    // table colour.
    image.MakePalette();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.GetPixels() + int64_t{height - 1 - y} * image.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            // A 4-bit write replaces one nibble and keeps the other. With an odd width the last
            // low nibble therefore keeps the B of the fill, and counts as padding.
            const int v = rows[y][x];
            if (bits == 8)
                row[x] = uint8_t(v);
            else if (x % 2 == 0)
                row[x / 2] = uint8_t((row[x / 2] & 0x0F) | v << 4);
            else
                row[x / 2] = uint8_t((row[x / 2] & 0xF0) | v);
        }
    }
    return image;
}

// Reverses MakeIndexed, so the two together must give back the rows they started from.
Rows PixelsOf(const CDib& image) {
    const DibPoint size = image.GetDimensions();
    Rows rows(size.y, std::vector<int>(size.x));
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            rows[y][x] = PixelOf(image, x, y);
    return rows;
}

// Top-down RGB through the colour table, as an image reader shows the picture.
Bytes RgbOf(const CDib& image, const Rows& rows) {
    // Takes the pixel values from the caller and only the colours from the image, so it needs no
    // readable rows in the image.
    Bytes rgb;
    for (const auto& row : rows)
        for (int v : row) {
            const RgbQuad& q = image.GetColorTable()[v];
            rgb.insert(rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
    return rgb;
}

Bytes TableOf(const CDib& image) {
    const auto* t = reinterpret_cast<const uint8_t*>(image.GetColorTable());
    return Bytes(t, t + 4 * size_t(image.GetColorCount()));
}

// The size follows the image's state: plain rows with their padding before encoding, just the
// stream afterwards.
Bytes PixelBlock(const CDib& image) {
    return Bytes(image.GetPixels(), image.GetPixels() + image.GetImageSize());
}

// A table of images for the round trips: odd widths, runs longer than 255, absolute runs
// of odd length, rows of one colour, and noise that gives long absolute runs.
struct Picture {
    std::string name;
    int bits;
    Rows rows;
};

std::vector<Picture> Pictures() {
    std::vector<Picture> out;
    // The fixed seed gives the same noise on each run, so a failure can be repeated. The sequence
    // goes on from the 4-bit pictures to the 8-bit ones.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps without harm, and the shift leaves 0 to 65535, so the
        // remainder taken in add is never negative.
        seed = seed * 1103515245u + 12345u;
        return int(seed >> 16);
    };
    for (int bits : {4, 8}) {
        const int colours = bits == 4 ? 16 : 256;
        const std::string b = std::to_string(bits) + "-bit ";
        // Values are reduced to the colours of the depth, so one formula serves both: 600 / 2
        // style counters and noise wrap at 16 for 4 bits and at 256 for 8.
        auto add = [&](const std::string& name, int width, int height, auto value) {
            Rows rows(height, std::vector<int>(width));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    rows[y][x] = value(x, y) % colours;
            out.push_back({b + name, bits, rows});
        };
        add("one pixel", 1, 1, [](int, int) { return 5; });
        add("rows of one colour each", 7, 4, [](int, int y) { return 3 + y; });
        add("one colour, 301 wide", 301, 2, [](int, int) { return 9; });
        // A run's count is one byte, so 255 is the longest run. The rows begin with 255, 256 and
        // 257 equal pixels: one that just fits, one that leaves 1 over and one that leaves 2.
        add("runs of 255, 256 and 257", 300, 3, [](int x, int y) { return x < 255 + y ? 1 : 2; });
        add("two pixels, two colours", 2, 3, [](int x, int y) { return x + 2 * y; });
        add("alternating colours, odd width", 9, 3, [](int x, int y) { return (x + y) % 2; });
        add("absolute runs of 3, 5 and 7 between runs", 31, 2, [](int x, int y) {
            // 3 distinct, run of 4, 5 distinct, run of 6, 7 distinct, run of 6
            const int pattern[] = {1, 2, 3, 7, 7, 7, 7, 1, 2, 3, 4, 5, 8, 8, 8, 8,
                                   8, 8, 1, 2, 3, 4, 5, 6, 1, 9, 9, 9, 9, 9, 9};
            // The pattern has exactly 31 entries, 3 + 4 + 5 + 6 + 7 + 6, and the width given to
            // add must not exceed that. Adding y changes the colours of the second row but keeps
            // its runs.
            return pattern[x] + y;
        });
        // The length of an absolute run is one byte too, so a long stretch without repeats has to
        // be split after at most 255 pixels.
        add("noise, 600 wide", 600, 3, [&](int, int) { return next(); });
        add("noise, 17 by 5", 17, 5, [&](int, int) { return next(); });
        add("pairs in noise", 33, 2, [](int x, int) { return (x / 2) * 3 + x % 7; });
    }
    return out;
}

class DibRle : public testing::Test {
protected:
    // Lets a test assert that an operation told its caller through the return value alone, without
    // showing the user a message.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& r : prompts_.shown())
            texts.push_back(r.text);
        return texts;
    }
    platform::RecordingPrompts prompts_;
    testsupport::TempDir dir_;
};

TEST_F(DibRle, SmallImagesEncodeToTheBytesWorkedOutByHand) {
    const struct {
        const char* name;
        int bits;
        Rows rows;
        Bytes expected;
    } cases[] = {
        // Bottom row first: a run of 4, an absolute run of 3 padded to a word, end of line;
        // then two single pixels (an absolute run needs 3), a run of 5, end of bitmap.
        {"8-bit 7 x 2",
         8,
         {{5, 6, 8, 8, 8, 8, 8}, {3, 3, 3, 3, 1, 2, 3}},
         {4, 3, 0, 3, 1, 2, 3, 0, 0, 0, 1, 5, 1, 6, 5, 8, 0, 1}},
        // Nine pixels of one colour; an absolute run of five pixels in three bytes, padded.
        {"4-bit 9 x 2",
         4,
         {{2, 3, 4, 5, 6, 9, 9, 9, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
         {9, 0x11, 0, 0, 0, 5, 0x23, 0x45, 0x60, 0, 4, 0x99, 0, 1}},
        {"8-bit 300 of one colour", 8, {std::vector<int>(300, 7)}, {255, 7, 45, 7, 0, 1}},
        {"4-bit 300 of one colour", 4, {std::vector<int>(300, 7)}, {255, 0x77, 45, 0x77, 0, 1}},
        {"8-bit absolute run of 5", 8, {{1, 2, 1, 2, 1}}, {0, 5, 1, 2, 1, 2, 1, 0, 0, 1}},
        {"4-bit absolute run of 3 in two bytes", 4, {{1, 2, 3}}, {0, 3, 0x12, 0x30, 0, 1}},
        {"8-bit two single pixels", 8, {{4, 9}}, {1, 4, 1, 9, 0, 1}},
    };
    // In these streams a nonzero byte is a run length with its colour after it. A 0 is followed by
    // 0 for end of line, 1 for end of bitmap, or the length of an absolute run. The last row goes
    // straight to the end of bitmap, with no end of line before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDibEx image = MakeIndexed(c.bits, c.rows);
        ASSERT_TRUE(image.Compress(nullptr, true));
        // The encoded form is kept even where it is larger: the 7 x 2 image takes 18 bytes as a
        // stream but 2 x 8 = 16 as plain rows.
        EXPECT_EQ(PixelBlock(image), c.expected);
        EXPECT_EQ(image.GetHeader()->biCompression, c.bits == 8 ? kBiRle8 : kBiRle4);
        EXPECT_EQ(image.GetHeader()->biSizeImage, c.expected.size());
        EXPECT_EQ(image.GetImageSize(), int64_t(c.expected.size()));
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(DibRle, ImagesDecodeBackToTheirPixelsKeepingTableAndSides) {
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        CDibEx image = MakeIndexed(p.bits, p.rows);
        // Checks the helpers before the encoder is involved, so a later difference comes from the
        // encoding or decoding.
        ASSERT_EQ(PixelsOf(image), p.rows);
        const DibPoint size = image.GetDimensions();
        const Bytes table = TableOf(image);
        // Taken while the rows are still plain, as the size that decoding must restore.
        const int64_t plainSize = int64_t{image.GetRowBytes()} * size.y;

        ASSERT_TRUE(image.Compress(nullptr, true));
        EXPECT_TRUE(image.IsCompressed());
        EXPECT_EQ(image.GetHeader()->biCompression, p.bits == 8 ? kBiRle8 : kBiRle4);
        EXPECT_EQ(int64_t{image.GetHeader()->biSizeImage}, image.GetImageSize());
        EXPECT_EQ(image.GetDimensions(), size);
        EXPECT_EQ(image.GetHeader()->biBitCount, p.bits);
        EXPECT_EQ(TableOf(image), table);
        EXPECT_EQ(image.GetPalette().size(), table.size() / 4);
        EXPECT_EQ(image.GetHeaderKind(), kHeaderHeap);
        EXPECT_EQ(image.GetPixelKind(), kPixelsHeap);
        // The stream itself, read by the decoder: the same pixels.
        Bytes rows(static_cast<size_t>(plainSize));
        // Decoding straight from the stream gives an independent copy of the rows, which the
        // image's own decoding has to match byte for byte at the end.
        ASSERT_TRUE(DecodeRle(image.GetPixels(), size_t(image.GetImageSize()), size.x, size.y,
                              p.bits, rows.data()));

        // Encoding an encoded image again gives the same stream.
        const Bytes encoded = PixelBlock(image);
        // Asking for the state an image is already in succeeds and changes nothing.
        ASSERT_TRUE(image.Compress(nullptr, true));
        EXPECT_EQ(PixelBlock(image), encoded);

        ASSERT_TRUE(image.Compress(nullptr, false));
        EXPECT_FALSE(image.IsCompressed());
        EXPECT_EQ(image.GetHeader()->biCompression, kBiRgb);
        EXPECT_EQ(int64_t{image.GetHeader()->biSizeImage}, plainSize);
        EXPECT_EQ(image.GetImageSize(), plainSize);
        EXPECT_EQ(TableOf(image), table);
        EXPECT_EQ(PixelsOf(image), p.rows);
        // This compares the padding as well: the 0xAB bytes are not restored, and the padding is
        // what DecodeRle left there.
        EXPECT_EQ(PixelBlock(image), rows);
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(DibRle, RowsOfOneColourTakeFarLessThanPlainRows) {
    // 640 is a multiple of 4, so the plain rows have no padding and take 50 x 640 = 32000 bytes
    // against 400 encoded.
    CDibEx image = MakeIndexed(8, Rows(50, std::vector<int>(640, 17)));
    ASSERT_TRUE(image.Compress(nullptr, true));
    // Per row three runs (255, 255, 130) and an end mark.
    EXPECT_EQ(image.GetImageSize(), 50 * 8);
    CDibEx plain = MakeIndexed(8, Rows(50, std::vector<int>(640, 17)));
    ASSERT_TRUE(plain.Compress(nullptr, false));
    EXPECT_EQ(plain.GetImageSize(), 50 * 640);
}

TEST_F(DibRle, ImageMagickReadsTheEncodedFilesAsThePictures) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    SW_REQUIRE_IMAGE_TOOL("identify");
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        CDibEx image = MakeIndexed(p.bits, p.rows);
        // Computed from the source values before encoding, so the expected picture doesn't depend
        // on the encoder or decoder under test.
        const Bytes rgb = RgbOf(image, p.rows);
        ASSERT_TRUE(image.Compress(nullptr, true));
        const std::string path = dir_.File("rle.bmp");
        {
            // The inner scope closes the file before it is read back and handed to the tools.
            platform::File file(path, platform::open_flags::kWrite | platform::open_flags::kCreate |
                                          platform::open_flags::kBinary);
            ASSERT_TRUE(image.Write(file));
        }
        const Bytes file = testsupport::ReadFileByteVector(path);
        // 14 bytes of file header and 40 of info header; the reads at fixed offsets below rely on
        // them being there.
        ASSERT_GE(file.size(), 54u);
        // The compression field lies 16 bytes into the info header, 14 + 16 = 30. Offset 2 holds
        // the size of the whole file.
        EXPECT_EQ(testsupport::Le32(file, 30), p.bits == 8 ? kBiRle8 : kBiRle4);
        EXPECT_EQ(testsupport::Le32(file, 2), file.size());
        // ImageMagick takes the file for what it is: run-length rows.
        std::string seen;
        ASSERT_EQ(testsupport::RunTool("identify", {"-format", "%C", path}, &seen), 0);
        EXPECT_EQ(seen, "RLE");
        int w = 0, h = 0;
        Bytes theirs;
        ASSERT_TRUE(testsupport::MagickRgb(path, w, h, theirs));
        EXPECT_EQ(w, image.GetDimensions().x);
        EXPECT_EQ(h, image.GetDimensions().y);
        EXPECT_EQ(theirs, rgb);
    }
}

TEST_F(DibRle, ImagesThatCannotBeEncodedAreRefusedAsTheyAre) {
    CDibEx one;
    ASSERT_TRUE(one.CreateImage(16, 3, 1, 2, false, 0x5A));
    CDibEx sixteen;
    ASSERT_TRUE(sixteen.CreateImage(4, 3, 16, 0, false, 1));
    CDibEx rgb;
    ASSERT_TRUE(rgb.CreateImage(4, 3, 24, 0, false, 1));
    CDibEx noSides;
    ASSERT_TRUE(noSides.CreateImage(0, 0, 8, 256, true, 0));
    // An encoded image whose stream runs past its row: there is no picture to re-encode.
    CDibEx broken = MakeIndexed(8, Rows(2, std::vector<int>(4, 1)));
    ASSERT_TRUE(broken.Compress(nullptr, true));
    // The first byte of the stream is the count of the first run, 4 until now. The header still
    // describes a valid encoded image; only the stream is wrong.
    broken.GetPixels()[0] = 9;  // a run of 9 in a row of 4
    CDibEx empty;
    CDibEx headerOnly(5, 3, 8);
    const struct {
        const char* name;
        CDibEx* image;
    } cases[] = {
        {"empty", &empty},
        {"header without pixels", &headerOnly},
        {"1-bit", &one},
        {"16-bit", &sixteen},
        {"24-bit", &rgb},
        {"no sides", &noSides},
        {"stream past its row", &broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The addresses are kept along with copies of the contents, so a refusal that reallocated
        // the blocks or changed them in place would both show.
        const BitmapInfoHeader* header = c.image->GetHeader();
        const uint8_t* pixels = c.image->GetPixels();
        const Bytes before = pixels ? PixelBlock(*c.image) : Bytes{};
        const BitmapInfoHeader h = header ? *header : BitmapInfoHeader{};
        // Both directions are refused, so asking a 24-bit image for plain rows fails although it
        // has them, while a plain 8-bit image accepts that request.
        for (bool compress : {true, false}) {
            EXPECT_FALSE(c.image->Compress(nullptr, compress));
            EXPECT_EQ(c.image->GetHeader(), header);
            EXPECT_EQ(c.image->GetPixels(), pixels);
            if (header) {
                // 40 bytes is the whole info header.
                EXPECT_EQ(std::memcmp(header, &h, 40), 0);
            }
            if (pixels) {
                EXPECT_EQ(PixelBlock(*c.image), before);
            }
        }
    }
    EXPECT_TRUE(Shown().empty());
    // The texts are looked up by their ids here, because the refusals above show no message.
    EXPECT_EQ(ImageMessageText(kMsgUnableToCompress), "Error: Unable to compress this DIB.");
    EXPECT_EQ(ImageMessageText(kMsgCannotCompress), "Cannot compress this DIB.");
}

TEST_F(DibRle, DecoderRefusesStreamsThatLeaveTheirRowOrTheImage) {
    // 4 x 2 pixels unless stated.
    const struct {
        const char* name;
        int bits;
        int width;
        // The closing 0, 1 is required: {4, 1, 0, 0, 4, 1} sets all eight pixels and is still
        // refused.
        Bytes stream;
    } refused[] = {
        {"run past the row end", 8, 4, {5, 1, 0, 1}},
        {"run past the row end after pixels", 8, 4, {2, 1, 3, 1, 0, 1}},
        {"4-bit run past the row end", 4, 3, {4, 0x11, 0, 1}},
        {"absolute run past the row end", 8, 4, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}},
        {"absolute run cut short", 8, 4, {0, 3, 1, 2}},
        {"absolute run without its padding", 8, 4, {0, 3, 1, 2, 3}},
        {"4-bit absolute run cut short", 4, 8, {0, 7, 0x12, 0x34}},
        {"no end of bitmap", 8, 4, {4, 1, 0, 0, 4, 1}},
        {"a third row", 8, 4, {4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1}},
        {"end of line past the image", 8, 4, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"move past the row end", 8, 4, {0, 2, 5, 0, 0, 1}},
        {"move past the image", 8, 4, {0, 2, 0, 3, 0, 1}},
        {"move cut short", 8, 4, {0, 2, 1}},
        {"one byte", 8, 4, {4}},
        {"nothing", 8, 4, {}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Room for exactly two rows, each padded to 4 bytes: 4 pixels of 8 bits need 4 bytes, and
        // so do 3 pixels of 4 bits.
        Bytes rows(size_t(platform::DibRowStride(c.width, c.bits) * 2), 0xEE);
        EXPECT_FALSE(DecodeRle(c.stream.data(), c.stream.size(), c.width, 2, c.bits, rows.data()));
    }
    // A move skips pixels, which stay 0; rows the stream never reaches stay 0 too.
    Bytes rows(8, 0xEE);
    // The move goes 1 right and 1 up from the start, then a run of two 7s fills columns 1 and 2 of
    // the second stored row. The 0xEE left in the buffer must be gone everywhere.
    const Bytes moved = {0, 2, 1, 1, 2, 7, 0, 1};
    ASSERT_TRUE(DecodeRle(moved.data(), moved.size(), 4, 2, 8, rows.data()));
    EXPECT_EQ(rows, (Bytes{0, 0, 0, 0, 0, 7, 7, 0}));
    // Two-colour runs of 4 bits alternate their nibbles; end of line after the last row.
    Bytes nibbles(8, 0xEE);
    // Five pixels alternate 3, A, 3, A, 3, which packs to 3A 3A 30. One end of line after the last
    // row is accepted; in the refused streams above it is the third one for two rows that fails.
    const Bytes alternating = {5, 0x3A, 0, 0, 0, 1};
    ASSERT_TRUE(DecodeRle(alternating.data(), alternating.size(), 5, 1, 4, nibbles.data()));
    // One row of 5 pixels takes 4 bytes with padding, so only the first half of the buffer belongs
    // to the image.
    EXPECT_EQ(Bytes(nibbles.begin(), nibbles.begin() + 4), (Bytes{0x3A, 0x3A, 0x30, 0}));
}

TEST_F(DibRle, EncodedImagesRefuseTheOperationsThatAddressRows) {
    CDibEx image = MakeIndexed(8, Rows(4, std::vector<int>(6, 2)));
    ASSERT_TRUE(image.Compress(nullptr, true));
    uint8_t p[3] = {};
    // The coordinates here and below lie inside the 6 x 4 image, (5, 3) being its far corner, so
    // it is the encoding that gets the calls refused.
    EXPECT_FALSE(image.GetPixel(p, 0, 0, 0));
    EXPECT_FALSE(image.SetPixel(p, 5, 3, 0));
    uint8_t buffer[24];
    EXPECT_FALSE(image.GetRect(buffer, {0, 0, 6, 4}, 0));
    EXPECT_FALSE(image.SetRect(buffer, {0, 0, 6, 4}, 0));
    double mean = 0;
    EXPECT_FALSE(image.GetMeanInRect({0, 0, 6, 4}, mean));
    uint32_t r[256], g[256], b[256];
    EXPECT_FALSE(image.GetHistogram(r, g, b));
    CDib::ChannelRange lo, hi;
    EXPECT_FALSE(image.GetValueRange(lo, hi));
    CDib other;
    EXPECT_FALSE(image.ToGray8(other));
    EXPECT_FALSE(image.ToRgb24(other));
    // These three are called on the destination, which has to check the state of the source it is
    // given.
    EXPECT_FALSE(other.ResampleToSize(&image, 3, 2));
    EXPECT_FALSE(other.Resample(&image, 2, 2));
    EXPECT_FALSE(other.ShrinkByInteger(&image, 1));
    EXPECT_TRUE(Shown().empty());
    // A grey image would be written as JPEG rows.
    CDibEx grey = MakeIndexed(8, Rows(4, std::vector<int>(6, 2)));
    // Equal red, green and blue rising with the index make the table a 256-step grey one, which
    // the assertion confirms before the image is encoded.
    for (int i = 0; i < 256; ++i)
        grey.GetColorTable()[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    ASSERT_TRUE(grey.IsGray256());
    ASSERT_TRUE(grey.Compress(nullptr, true));
    EXPECT_FALSE(grey.SaveJpeg(dir_.File("rle.jpg")));

    // Decoding lifts the refusals: the same object answers again, with the pixel value it was made
    // with.
    ASSERT_TRUE(image.Compress(nullptr, false));
    EXPECT_TRUE(image.GetPixel(p, 5, 3, 0));
    EXPECT_EQ(p[0], 2);
    EXPECT_TRUE(image.GetHistogram(r, g, b));
}

}  // namespace
}  // namespace lensfit
