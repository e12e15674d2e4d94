// The TIFF reader and writer: the file layout written, round trips, the refusals of the
// readers on damaged and unsupported files, sub-directories, the reduced reader, and files
// read and written by libtiff's tools and ImageMagick.
#include <cstring>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"
#include "image/raster/tests/test_pictures.h"
#include "image/raster/tiff_io.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using image_test::MakeGreyImage;
using image_test::MakePaletteImage;
using image_test::MakeRgbImage;

using image_test::TiffBytes;
using testsupport::Le16;
using testsupport::Le32;
// The value of a tag in the first directory of a little-endian file (0xFFFFFFFF if absent).
uint32_t TagValue(const std::vector<uint8_t>& b, uint16_t tag) {
    // Bytes 4 to 7 of the header hold the directory's offset. The directory starts with a two-byte
    // entry count, and entries of 12 bytes follow: tag, type, count and value.
    const uint32_t ifd = Le32(b, 4);
    for (int i = 0; i < Le16(b, ifd); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        // A SHORT (type 3) fills just the low two bytes of the value field, so two bytes are read
        // for it. The count is ignored: for an entry with several values, the result is the offset
        // of their array, not a value.
        if (Le16(b, e) == tag)
            return Le16(b, e + 2) == 3 ? Le16(b, e + 8) : Le32(b, e + 8);
    }
    return 0xFFFFFFFF;
}

// The name passed here is the one the refusal messages quote, so the expected texts below begin
// with 'test.tif'. The reader empties the image first, so one CDib can be used for several reads.
bool ReadBack(const std::vector<uint8_t>& bytes, CDib& out) {
    MemoryImageStream stream(bytes);
    return out.ReadTiffFile(stream, "test.tif");
}

TEST(TiffWriter, GreyFileLayout) {
    CDibEx grey = MakeGreyImage(12, 10);
    std::vector<uint8_t> b = TiffBytes(grey);
    // The pixels start at 158: 8 bytes of header, 2 of entry count, 10 entries of 12 bytes, 4 for
    // the next directory's offset (134 so far), 16 of software text and 8 for one strip offset and
    // one byte count. The 12 x 10 pixels add 120.
    ASSERT_EQ(b.size(), 158u + 120);
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(Le16(b, 2), 42);
    EXPECT_EQ(Le32(b, 4), 8u);
    EXPECT_EQ(Le16(b, 8), 10);
    EXPECT_EQ(TagValue(b, 262), 1u);
    EXPECT_EQ(TagValue(b, 273), 158u);  // one strip: its offset in the entry
    EXPECT_EQ(TagValue(b, 279), 120u);  // and its byte count
    // The writer stores its strip height of 16 even though the picture has 10 rows; the reader
    // limits it to the picture's height.
    EXPECT_EQ(TagValue(b, 278), 16u);
    EXPECT_EQ(TagValue(b, 277), 1u);
    EXPECT_EQ(TagValue(b, 305), 134u);
    EXPECT_EQ(0, std::memcmp(&b[134], "Q.V.W.\0\0\0\0\0\0\0\0\0\0", 16));
    // The next directory's offset follows the ten entries, at 10 + 10 * 12 = 130. Zero ends the
    // chain.
    EXPECT_EQ(Le32(b, 130), 0u);
    // Top picture row first.
    uint8_t v;
    grey.GetPixel(&v, 5, 0, 0);
    EXPECT_EQ(b[158 + 5], v);

    CDib back;
    // A width of 12 is a multiple of four, so the read drops no column and the whole pictures can
    // be compared.
    ASSERT_TRUE(ReadBack(b, back));
    EXPECT_TRUE(back.IsGray256());
    EXPECT_EQ(image_test::TopDownRgb(back), image_test::TopDownRgb(grey));
}

TEST(TiffWriter, StripHeightKeepsStripsWithin64KiB) {
    struct Case {
        int width;
        int height;
        uint32_t rowsPerStrip;
    };
    // The writer starts at 16 rows and halves while a strip exceeds 65535 bytes. Rows of 3000
    // bytes fit at once (48000); rows of 6000 give 96000, then 48000 with 8 rows; a row of 90000
    // is too long even alone, so halving stops at 1.
    const Case cases[] = {{1000, 40, 16}, {2000, 20, 8}, {30000, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CDib rgb;
        ASSERT_TRUE(rgb.CreateImage(c.width, c.height, 24, 0, false, 0x33));
        std::vector<uint8_t> b = TiffBytes(rgb);
        EXPECT_EQ(TagValue(b, 278), c.rowsPerStrip);
        const uint32_t strips = (c.height + c.rowsPerStrip - 1) / c.rowsPerStrip;
        // The checks below hold for several strips only: with a single strip the two entries would
        // contain the offset and byte count themselves instead of pointing to arrays.
        ASSERT_GT(strips, 1u);
        // The array of strip offsets follows the software text at 150, the byte counts come 4 *
        // strips later, and the pixels after both. Each case here has 3 strips, which gives 150,
        // 162 and 174.
        EXPECT_EQ(TagValue(b, 273), 150u);
        EXPECT_EQ(TagValue(b, 279), 150u + 4 * strips);
        EXPECT_EQ(Le32(b, 150), 150u + 8 * strips);
        // The first strip is a full one. The last may be shorter: 40 rows are split into 16, 16
        // and 8.
        EXPECT_EQ(Le32(b, 150 + 4 * strips), c.rowsPerStrip * c.width * 3);
        EXPECT_EQ(b.size(), 150u + 8 * strips + 3ull * c.width * c.height);
    }
}

TEST(TiffWriter, PaletteAndRgbRoundTrip) {
    CDibEx palette = MakePaletteImage(20, 35);
    std::vector<uint8_t> b = TiffBytes(palette);
    // In a palette file the colour map stands between header and directory: 8 + 768 * 2 = 1544.
    // The directory has 11 entries, as it leaves out the samples per pixel and adds planar
    // configuration and colour map.
    EXPECT_EQ(Le32(b, 4), 1544u);
    EXPECT_EQ(Le16(b, 1544), 11);
    EXPECT_EQ(TagValue(b, 262), 3u);
    // The map holds 256 reds, then the greens, then the blues, 16 bits each, so red 7 is at 8 +
    // 14. Multiplying by 257 repeats the byte in both halves (0xAB becomes 0xABAB), and the reader
    // gets it back from the high byte.
    EXPECT_EQ(Le16(b, 8 + 2 * 7), palette.GetColorTable()[7].rgbRed * 257);
    CDib back;
    ASSERT_TRUE(ReadBack(b, back));
    EXPECT_EQ(back.GetBitCount(), 8);
    EXPECT_EQ(0, std::memcmp(back.GetColorTable(), palette.GetColorTable(), 1024));
    // Stored pixels can be compared directly because 20 columns are neither cut nor padded. The
    // height of 35 makes strips of 16, 16 and 3 rows, so a short last strip is covered too.
    EXPECT_EQ(0, std::memcmp(back.GetPixels(), palette.GetPixels(), palette.GetImageSize()));

    CDibEx rgb = MakeRgbImage(16, 33);
    ASSERT_TRUE(ReadBack(TiffBytes(rgb), back));
    EXPECT_EQ(back.GetBitCount(), 24);
    EXPECT_EQ(0, std::memcmp(back.GetPixels(), rgb.GetPixels(), rgb.GetImageSize()));
}

TEST(TiffReader, MemoryImagesAreCutToAMultipleOfFourColumns) {
    CDibEx grey = MakeGreyImage(1001, 3);
    CDib back;
    ASSERT_TRUE(ReadBack(TiffBytes(grey), back));
    // In memory the width is rounded down to a multiple of four, so that 8-bit rows need no
    // padding: 1001 becomes 1000.
    EXPECT_EQ(back.Width(), 1000);
    // Row 2 shows that the reader still steps through the file by the full 1001 bytes per row.
    // Stepping by the cut width would shift this row by two columns.
    for (int x : {0, 500, 999}) {
        uint8_t a, b;
        grey.GetPixel(&a, x, 2, 0);
        back.GetPixel(&b, x, 2, 0);
        EXPECT_EQ(a, b);
    }
}

TEST(TiffReader, RefusesDamagedFilesWithoutReadingPastThem) {
    platform::RecordingPrompts prompts;
    const std::vector<uint8_t> good = TiffBytes(MakeRgbImage(24, 40));
    // Every shorter length is tried. The whole file has 174 + 24 * 40 * 3 = 3054 bytes. From 2880
    // bytes on, the directory's check of the picture size against the file length passes, and it
    // is the read of the last strip that comes up short.
    for (size_t length = 0; length < good.size(); ++length) {
        CDib dib;
        ASSERT_FALSE(ReadBack(std::vector<uint8_t>(good.begin(), good.begin() + length), dib))
            << length;
        EXPECT_TRUE(dib.IsEmpty());
    }
    struct Case {
        const char* what;
        size_t at;  // byte offset in the file
        uint32_t value;
        int width;  // bytes written
        // Null where the reader must refuse without showing anything.
        const char* message;
    };
    // Entries start at 10: width 10, height 22, bits 34, compression 46, photometric 58,
    // strip offsets 70, samples 82, rows per strip 94, byte counts 106.
    const Case cases[] = {
        {"IFD past the end", 4, 0x7FFFFFF0, 4, "'test.tif'\nInvalid tiff file."},
        {"no entries", 8, 0, 2, "'test.tif'\nInvalid tiff file."},
        {"LZW", 46 + 8, 5, 2, "'test.tif'\nUnsupported tiff format."},
        {"16 bits", 34 + 8, 16, 2, "'test.tif'\nUnsupported color mode."},
        {"photometric 5", 58 + 8, 5, 2, "'test.tif'\nUnsupported color mode."},
        {"huge height", 22 + 8, 60000, 2, "'test.tif'\nInvalid tiff file."},
        {"strip offsets past the end", 70 + 8, 0x7FFFFFF0, 4, "'test.tif'\nInvalid tiff file."},
        {"four samples", 82 + 8, 4, 2, "'test.tif'\nUnsupported tiff format."},
        {"too few strips", 70 + 4, 1, 4, "'test.tif'\nInvalid tiff file."},
        {"no width", 10, 999, 2, nullptr},
    };
    // Each case changes one field of an otherwise good file. With the height at 60000, 3750 strips
    // of 16 rows are needed but 3 are listed. With the strip count at 1, the value 150 is taken as
    // the offset of a single strip, again fewer than the 3 needed. Overwriting the width's tag
    // with 999 makes the width missing, which is refused without a message.
    for (const Case& c : cases) {
        prompts.Clear();
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < c.width; ++i)
            bad[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        CDib dib;
        EXPECT_FALSE(ReadBack(bad, dib)) << c.what;
        if (c.message) {
            // This must stop the test on failure, since the next line reads the first message.
            ASSERT_EQ(prompts.shown().size(), 1u) << c.what;
            EXPECT_EQ(prompts.shown()[0].text, c.message) << c.what;
        } else {
            EXPECT_TRUE(prompts.shown().empty()) << c.what;
        }
    }
    // A strip that points past the end of the file fails the read, silently.
    prompts.Clear();
    std::vector<uint8_t> bad = good;
    // The count of the strip offsets entry is at 70 + 4. With 3 strips the last offset is at 150 +
    // 4 * 2 = 158. The directory still parses, as the offset array itself can be read, and the
    // failure comes when the rows are read.
    const uint32_t lastStrip = 150 + 4 * (Le32(good, 70 + 4) - 1);
    for (int i = 0; i < 4; ++i)
        bad[lastStrip + i] = 0xF0;
    CDib dib;
    EXPECT_FALSE(ReadBack(bad, dib));
}

// A file whose main directory holds a 4 x 4 grey preview and whose sub-directory holds the
// 8 x 4 picture, as some cameras write them; the model text is "ABCD6".
std::vector<uint8_t> FileWithSubDirectory(bool previewModel) {
    std::vector<uint8_t> b(8, 0);
    b[0] = b[1] = 'I';
    b[2] = 42;
    // The helpers append at the end of the buffer, so the order of the calls is the layout of the
    // file.
    auto put16 = [&](uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag), put16(type), put32(count), put32(value);
    };
    // Each block must end before the next offset, because the resize calls that pad up to it would
    // otherwise cut bytes off. The main directory takes 2 + 8 * 12 + 4 = 102 bytes from 100 and so
    // ends at 202, before the model text at 250.
    const uint32_t model = 250, preview = 300, full = 400, sub = 500;
    b[4] = 100;  // main directory at 100
    b.resize(100, 0);
    put16(8);
    entry(256, 3, 1, 4);
    entry(257, 3, 1, 4);
    entry(258, 3, 1, 8);
    entry(262, 3, 1, 1);
    // Six bytes do not fit the four-byte value field, so the entry holds the text's offset.
    entry(272, 2, 6, model);
    entry(273, 4, 1, preview);
    entry(278, 4, 1, 4);
    // With a count of one, the value is the sub-directory's offset itself, not that of an array.
    entry(330, 4, 1, sub);
    put32(0);
    b.resize(model, 0);
    const char* text = previewModel ? "ABCD6" : "ABCD1";
    // Six characters are copied so that the terminating zero is included, matching the entry's
    // count.
    b.insert(b.end(), text, text + 6);
    b.resize(preview, 0);
    // The preview is a uniform 200 and the full picture counts from 0 to 31, so a single pixel
    // tells which of them was read.
    for (int i = 0; i < 16; ++i)
        b.push_back(200);
    b.resize(full, 0);
    for (int i = 0; i < 32; ++i)
        b.push_back(static_cast<uint8_t>(i));
    b.resize(sub, 0);
    put16(6);
    entry(256, 3, 1, 8);
    entry(257, 3, 1, 4);
    entry(258, 3, 1, 8);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, full);
    entry(278, 4, 1, 4);
    put32(0);
    return b;
}

TEST(TiffReader, SubDirectoriesReplaceTheMainDirectory) {
    CDib full;
    ASSERT_TRUE(ReadBack(FileWithSubDirectory(true), full));
    EXPECT_EQ(full.Width(), 8);
    EXPECT_EQ(full.Height(), 4);
    uint8_t v;
    full.GetPixel(&v, 3, 1, 0);
    // Pixel (3, 1) of the 8-column picture is byte 1 * 8 + 3 = 11.
    EXPECT_EQ(v, 11);

    // The size probe follows the sub-directory whatever the model text says.
    MemoryImageStream probe(FileWithSubDirectory(true));
    int w, h;
    ProbeTiffStream(probe, "x.tif", w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);

    // The reduced reader keeps the main directory when the model's fifth character is 6.
    struct Case {
        bool previewModel;
        int width;
        uint8_t firstByte;
    };
    for (const Case& c : {Case{true, 4, 200}, Case{false, 8, 0}}) {
        MemoryImageStream stream(FileWithSubDirectory(c.previewModel));
        CDib thumb;
        // Both limits exceed either picture, so nothing is scaled and the width shows which
        // directory was used.
        ASSERT_TRUE(thumb.ReadTiffToMemory(stream, 100, 100));
        EXPECT_EQ(thumb.Width(), c.width);
        EXPECT_EQ(thumb.GetBitCount(), 24);
        uint8_t p[3];
        thumb.GetPixel(p, 0, 0, kChannelBgr);
        EXPECT_EQ(p[0], c.firstByte);
    }
}

TEST(TiffReader, ReducedReaderSamplesRowsAndColumns) {
    CDibEx rgb = MakeRgbImage(40, 30);
    MemoryImageStream stream(TiffBytes(rgb));
    CDib thumb;
    // The columns advance by 40 / 8 = 5 and the rows by 30 / 6 = 5, so output pixel (3, 4) is
    // source pixel (15, 20).
    ASSERT_TRUE(thumb.ReadTiffToMemory(stream, 8, 6));
    ASSERT_EQ(thumb.Width(), 8);
    ASSERT_EQ(thumb.Height(), 6);
    // Output (i, j) is source (int)(i * 40 / 8), j * (30 / 6).
    uint8_t a[3], b[3];
    thumb.GetPixel(a, 3, 4, kChannelBgr);
    rgb.GetPixel(b, 15, 20, kChannelBgr);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));

    CDibEx palette = MakePaletteImage(12, 9);
    MemoryImageStream pstream(TiffBytes(palette));
    ASSERT_TRUE(thumb.ReadTiffToMemory(pstream, 100, 100));
    EXPECT_EQ(thumb.Width(), 12);
    // When both limits exceed the picture, its own size is used with each side rounded down to a
    // multiple of four, so 9 rows become 8.
    EXPECT_EQ(thumb.Height(), 8);
    uint8_t index;
    palette.GetPixel(&index, 5, 0, 0);
    thumb.GetPixel(a, 5, 0, kChannelBgr);
    // The reduced picture has 24 bits whatever the source, so palette indices arrive as colours;
    // red is the third byte.
    EXPECT_EQ(a[2], palette.GetColorTable()[index].rgbRed);
}

// ---------------------------------------------------------------- independent tools

class TiffInterop : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so tests do not share this directory.
    testsupport::TempDir dir_;
};

TEST_F(TiffInterop, LibtiffAndImageMagickReadOurFiles) {
    SW_REQUIRE_IMAGE_TOOL("tiffinfo");
    SW_REQUIRE_IMAGE_TOOL("tiffdump");
    SW_REQUIRE_IMAGE_TOOL("convert");
    SW_REQUIRE_IMAGE_TOOL("identify");
    struct Case {
        const char* what;
        CDibEx image;
        const char* photometric;
    };
    // The heights leave a short last strip in each file: 41 = 16 + 16 + 9, 19 = 16 + 3, 70 = 4 *
    // 16 + 6. The RGB picture has strips of 57600 bytes, of which four fit one 256 KiB write
    // block, so it also covers a second write.
    const Case cases[] = {{"grey", MakeGreyImage(33, 41), "min-is-black"},
                          {"palette", MakePaletteImage(17, 19), "palette color"},
                          {"rgb", MakeRgbImage(1200, 70), "RGB color"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir_.File("ours.tif");
        testsupport::WriteFileBytes(path, TiffBytes(c.image));
        std::string info;
        ASSERT_EQ(testsupport::RunTool("tiffinfo", {path}, &info), 0);
        EXPECT_NE(info.find("Image Width: " + std::to_string(c.image.Width())), std::string::npos)
            << info;
        EXPECT_NE(info.find(c.photometric), std::string::npos) << info;
        std::string dump;
        ASSERT_EQ(testsupport::RunTool("tiffdump", {path}, &dump), 0);
        // The count of 16 includes the zero bytes that pad the text, so just the start of the
        // value is matched.
        EXPECT_NE(dump.find("Software (305) ASCII (2) 16<Q.V.W."), std::string::npos) << dump;
        int w, h;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(testsupport::MagickRgb(path, w, h, rgb));
        EXPECT_EQ(w, c.image.Width());
        EXPECT_EQ(h, c.image.Height());
        EXPECT_EQ(rgb, image_test::TopDownRgb(c.image));
    }
}

TEST_F(TiffInterop, WeReadFilesOfImageMagickAndTiffcp) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    SW_REQUIRE_IMAGE_TOOL("tiffcp");
    CDibEx rgbImage = MakeRgbImage(36, 23);
    CDibEx greyImage = MakeGreyImage(28, 17);
    CDibEx paletteImage = MakePaletteImage(20, 14);
    const std::vector<uint8_t> rgb = image_test::TopDownRgb(rgbImage);
    const std::vector<uint8_t> grey = image_test::TopDownRgb(greyImage);
    const std::vector<uint8_t> palette = image_test::TopDownRgb(paletteImage);
    std::string base = dir_.File("base.tif");

    struct Case {
        const char* what;
        const std::vector<uint8_t>* pixels;
        int width, height;
        const char* magick;  // ImageMagick options making the base file
        const char* tiffcp;  // then tiffcp options, or null
        int bits;
        bool firstPlaneOnly;  // planar files are read as the grey of their first plane
    };
    // The widths are multiples of four, so no column is lost. The tiffcp cases set strip heights
    // the library's own writer does not produce, and separate planes, where the strip list holds
    // three planes and the reader uses the first third.
    const Case cases[] = {
        {"8-bit grey", &grey, 28, 17, "-type Grayscale -compress None", nullptr, 8, false},
        {"24-bit RGB", &rgb, 36, 23, "-type TrueColor -compress None", nullptr, 24, false},
        {"palette", &palette, 20, 14, "+dither -type Palette -compress None", nullptr, 8, false},
        {"RGB in strips of 3 rows", &rgb, 36, 23, "-type TrueColor -compress None", "-r 3", 24,
         false},
        {"grey in strips of 5 rows", &grey, 28, 17, "-type Grayscale -compress None", "-r 5", 8,
         false},
        {"RGB in separate planes", &rgb, 36, 23, "-type TrueColor -compress None", "-p separate", 8,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::MagickWrite(*c.pixels, c.width, c.height, 3,
                                             testsupport::Words(c.magick), "TIFF:" + base));
        std::string path = base;
        if (c.tiffcp) {
            path = dir_.File("copied.tif");
            // The copy has to stay uncompressed, because the reader refuses any other compression.
            std::vector<std::string> args = testsupport::Words(std::string("-c none ") + c.tiffcp);
            args.insert(args.end(), {base, path});
            ASSERT_EQ(testsupport::RunTool("tiffcp", args), 0);
        }
        platform::File file(path, platform::open_flags::kRead | platform::open_flags::kBinary);
        CDib dib;
        ASSERT_TRUE(dib.ReadTiffFile(file));
        ASSERT_EQ(dib.GetBitCount(), c.bits);
        ASSERT_EQ(dib.Width(), c.width & ~3);
        std::vector<uint8_t> expected;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < (c.width & ~3); ++x) {
                const uint8_t* p = &(*c.pixels)[3 * (y * c.width + x)];
                if (c.firstPlaneOnly) {
                    // The first plane holds the reds. Read as grey, each value appears in all
                    // three channels.
                    expected.insert(expected.end(), {p[0], p[0], p[0]});
                } else {
                    expected.insert(expected.end(), p, p + 3);
                }
            }
        }
        // Colours are compared, not indices, so the order in which ImageMagick stores the palette
        // does not matter.
        EXPECT_EQ(image_test::TopDownRgb(dib), expected);
    }
}

TEST_F(TiffInterop, CompressedAndDeepFilesOfImageMagickAreRefused) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    platform::RecordingPrompts prompts;
    const std::vector<uint8_t> rgb = image_test::TopDownRgb(MakeRgbImage(16, 8));
    struct Case {
        const char* options;
        const char* message;
    };
    // Compression is checked before the sample depth, so LZW and Zip give the format message. The
    // 16-bit file is uncompressed, passes that check and is refused for its bits per sample.
    const Case cases[] = {{"-compress LZW", "'x.tif'\nUnsupported tiff format."},
                          {"-compress Zip", "'x.tif'\nUnsupported tiff format."},
                          {"-compress None -depth 16", "'x.tif'\nUnsupported color mode."}};
    for (const Case& c : cases) {
        // Messages of the previous case must go, as exactly one is expected per file.
        prompts.Clear();
        std::string path = dir_.File("x.tif");
        ASSERT_TRUE(
            testsupport::MagickWrite(rgb, 16, 8, 3, testsupport::Words(c.options), "TIFF:" + path));
        platform::File file(path, platform::open_flags::kRead | platform::open_flags::kBinary);
        CDib dib;
        EXPECT_FALSE(dib.ReadTiffFile(file)) << c.options;
        ASSERT_EQ(prompts.shown().size(), 1u) << c.options;
        EXPECT_EQ(prompts.shown()[0].text, c.message);
    }
}

}  // namespace
