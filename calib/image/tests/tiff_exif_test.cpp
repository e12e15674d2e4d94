// Lensfit's TIFF and EXIF readers: grey, colour, planar and palette layouts, refused kinds,
// thumbnails and rows read in chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "calib/image/dib.h"
#include "calib/image/tests/test_images.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using platform::File;
namespace flags = platform::open_flags;
using testsupport::ReadFileByteVector;
using testsupport::WriteFileBytes;
using Texts = std::vector<std::string>;

// Writes TIFF and JPEG files into a temporary directory, with command-line tools or byte by byte,
// and checks what the readers make of them. Pattern links both ends: Samples fills files with it,
// and decoded pixels are compared with the same formula. The TiffFiles fixture holds the directory
// and a recorder of the messages shown, and ExifFiles adds helpers for focal lengths. Recorded
// messages pile up, so a test that checks them case by case clears the recorder first.
uint8_t Pattern(int x, int y, int band = 0) {
    // The remainder fits in a byte, and the band offset tells channels apart: Pattern(7, 5) is 21
    // + 35 = 56, and band 2 of the same pixel is 156.
    return static_cast<uint8_t>((x * 3 + y * 7 + band * 50) % 251);
}

// Samples of a width x height picture, `bands` per pixel, pixel-interleaved.
std::vector<uint8_t> Samples(int width, int height, int bands) {
    std::vector<uint8_t> out;
    // Widening the first factor makes the whole product a size_t, so a large picture cannot
    // overflow int.
    out.reserve(size_t(width) * height * bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                out.push_back(Pattern(x, y, b));
    return out;
}

// A hand-made little-endian TIFF: entries placed at 8, data appended behind them.
class TiffBytes {
public:
    // Byte order mark, the number 42 and the offset 8 of the IFD, which follows straight behind
    // this header.
    TiffBytes() : bytes_{'I', 'I', 42, 0, 8, 0, 0, 0} {}
    void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        // Entries are written in the order they are added, without sorting. The value goes out as
        // four little-endian bytes, so a 16-bit value lands in the first two, where a reader of
        // type 3 looks for it.
        entries_.push_back({tag, type, count, value});
    }
    // The offset the next data will have, given the entry count of the one IFD at 8.
    uint32_t Next(int entryCount) const {
        // The IFD takes a 2-byte count, 12 bytes an entry and a 4-byte link to the next IFD; with
        // 6 entries the data starts at 8 + 2 + 72 + 4 = 86. The count passed in must match the
        // number of Entry calls made before Build, or the offsets handed out are wrong.
        return 8 + 2 + 12 * entryCount + 4 + uint32_t(data_.size());
    }
    // Appends data and returns its offset.
    uint32_t Data(const std::vector<uint8_t>& data, int entryCount) {
        // Taken before the insert, because Next depends on how much data is already there.
        const uint32_t at = Next(entryCount);
        data_.insert(data_.end(), data.begin(), data.end());
        return at;
    }
    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out = bytes_;
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(uint32_t(entries_.size()), 2);
        for (const TiffEntry& e : entries_) {
            put(e.tag, 2);
            put(e.type, 2);
            put(e.count, 4);
            put(e.value, 4);
        }
        // A link of 0 ends the chain of IFDs.
        put(0, 4);
        out.insert(out.end(), data_.begin(), data_.end());
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    std::vector<TiffEntry> entries_;
    std::vector<uint8_t> data_;
};

// A grey 8-bit picture of 8 x 2 in one strip, built by hand; `extra` entries come first.
std::vector<uint8_t> HandGrey(const std::vector<TiffEntry>& extra = {}) {
    TiffBytes t;
    // The data is placed before the entries exist, so their final number has to be known here.
    const int n = 6 + int(extra.size());
    const uint32_t pixels = t.Data(Samples(8, 2, 1), n);
    for (const TiffEntry& e : extra)
        t.Entry(e.tag, e.type, e.count, e.value);
    t.Entry(256, 3, 1, 8);
    t.Entry(257, 3, 1, 2);
    t.Entry(258, 3, 1, 8);
    t.Entry(262, 3, 1, 1);
    // Without extra entries this is the fifth one, with its value field at 8 + 2 + 12 * 4 + 8 =
    // 66; tests patch it by that offset, so the order of entries must stay. No entry gives the
    // strip's byte count, so a reader has to work it out from the picture's size.
    t.Entry(273, 4, 1, pixels);
    t.Entry(278, 3, 1, 2);
    return t.Build();
}

class TiffFiles : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // raw2tiff of pixel-interleaved samples with its further options: uncompressed, and in
    // the usual fill order (the other one makes libtiff store every byte bit-reversed).
    std::string Raw2Tiff(const std::string& name, int width, int height, int bands,
                         const std::vector<uint8_t>& samples, std::vector<std::string> options) {
        const std::string raw = Path(name + ".raw");
        WriteFileBytes(raw, samples);
        std::vector<std::string> args = {"-w", std::to_string(width), "-l", std::to_string(height),
                                         "-b", std::to_string(bands), "-c", "none",
                                         "-M"};
        // The caller's options follow the fixed ones, and the input and output names have to come
        // last.
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(raw);
        args.push_back(Path(name));
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_EQ(testsupport::RunTool("raw2tiff", args), 0);
        return Path(name);
    }

    bool Full(CDib& image, const std::string& path) {
        // The file is opened anew for each read, so no read depends on where an earlier one
        // stopped.
        File file(path, flags::kRead | flags::kBinary);
        return image.ReadTiff(file);
    }
    GlobalBlock Thumb(const std::string& path, int w, int h, TiffSizeReport* report = nullptr) {
        File file(path, flags::kRead | flags::kBinary);
        return ReadTiffThumbnailToGlobal(file, w, h, report);
    }
    Texts Shown() const {
        Texts texts;
        for (const auto& r : prompts_.shown())
            texts.push_back(r.text);
        return texts;
    }

    testsupport::TempDir dir_;
    // Collects the messages shown while a test runs; they stay until Clear is called.
    platform::RecordingPrompts prompts_;
};

TEST_F(TiffFiles, GreyWidthIsRoundedDownToFour) {
    SW_REQUIRE_IMAGE_TOOL("raw2tiff");
    // Two rows a strip split five rows into three strips, the last with a single row.
    const std::string path = Raw2Tiff("g.tif", 1001, 5, 1, Samples(1001, 5, 1), {"-r", "2"});
    CDib image;
    ASSERT_TRUE(Full(image, path));
    // The column at x = 1000 is dropped. The pixel loop below also shows that its byte is skipped
    // in the file, since otherwise the second row would start one sample early.
    EXPECT_EQ(image.GetDimensions(), (DibPoint{1000, 5}));
    EXPECT_EQ(image.GetHeaderKind(), kHeaderGlobal);
    EXPECT_TRUE(image.IsGray256());
    EXPECT_EQ(image.GetHeader()->biClrUsed, 0u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 1000; ++x) {
            uint8_t v;
            image.GetPixel(&v, x, y, 0);
            ASSERT_EQ(v, Pattern(x, y)) << x << "," << y;
        }
    }
    // The size query gives the width as stored in the file, without the rounding.
    EXPECT_EQ(GetTiffImageSize(path), (DibPoint{1001, 5}));
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(TiffFiles, ColourPlanarWhiteIsZeroAndPalette) {
    SW_REQUIRE_IMAGE_TOOL("raw2tiff");
    SW_REQUIRE_IMAGE_TOOL("tiffcp");
    const std::string rgb = Raw2Tiff("rgb.tif", 9, 6, 3, Samples(9, 6, 3), {"-p", "rgb"});
    CDib image;
    ASSERT_TRUE(Full(image, rgb));
    // The stored width of 9 is rounded down to 8 for colour too.
    EXPECT_EQ(image.GetDimensions(), (DibPoint{8, 6}));
    EXPECT_EQ(image.GetHeader()->biBitCount, 24);
    uint8_t bgr[3];
    image.GetPixel(bgr, 7, 5, kModeBgr);
    // The file stores red first and the image blue first. For (7, 5) the bands are 56, 106 and
    // 156, so a missing swap would show.
    EXPECT_EQ(bgr[2], Pattern(7, 5, 0));
    EXPECT_EQ(bgr[1], Pattern(7, 5, 1));
    EXPECT_EQ(bgr[0], Pattern(7, 5, 2));

    // Separate planes: the red plane as a grey image.
    ASSERT_EQ(testsupport::RunTool("tiffcp", {"-p", "separate", rgb, Path("planar.tif")}), 0);
    ASSERT_TRUE(Full(image, Path("planar.tif")));
    EXPECT_EQ(image.GetHeader()->biBitCount, 8);
    EXPECT_TRUE(image.IsGray256());
    uint8_t v;
    image.GetPixel(&v, 3, 4, 0);
    // Red at (3, 4) is 9 + 28 = 37, while the green plane would give 87.
    EXPECT_EQ(v, Pattern(3, 4, 0));

    // White is zero: the table runs from white to black, so the picture shows as stored.
    Raw2Tiff("white.tif", 4, 2, 1, Samples(4, 2, 1), {"-p", "miniswhite"});
    ASSERT_TRUE(Full(image, Path("white.tif")));
    EXPECT_EQ(image.GetColorTable()[0].rgbRed, 255);
    EXPECT_EQ(image.GetColorTable()[255].rgbBlue, 0);
    EXPECT_TRUE(prompts_.shown().empty());

    // Asked for only here, so the checks above have run before this tool is needed.
    SW_REQUIRE_IMAGE_TOOL("convert");
    // A width of 12 is a multiple of four, so no column is dropped and whole pictures can be
    // compared.
    const std::vector<uint8_t> picture = test::TopDownRgb(test::MakePalette(12, 3));
    ASSERT_TRUE(testsupport::MagickWrite(picture, 12, 3, 3,
                                         {"-type", "Palette", "-depth", "8", "-compress", "None"},
                                         Path("pal.tif")));
    ASSERT_TRUE(Full(image, Path("pal.tif")));
    // A picture with its own colour table states the count, while the grey ramp above left it at
    // 0.
    EXPECT_EQ(image.GetHeader()->biClrUsed, 256u);
    EXPECT_EQ(image.GetColorCount(), 256);
    int w = 0, h = 0;
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(testsupport::MagickRgb(Path("pal.tif"), w, h, theirs));
    // Compared as colours, not as indices, because the tool that writes the file may order the
    // colour table differently.
    EXPECT_EQ(test::TopDownRgb(image), theirs);
}

TEST_F(TiffFiles, RefusedKindsAndTheirMessages) {
    SW_REQUIRE_IMAGE_TOOL("raw2tiff");
    SW_REQUIRE_IMAGE_TOOL("tiffcp");
    const std::string grey = Raw2Tiff("grey.tif", 8, 4, 1, Samples(8, 4, 1), {});
    ASSERT_EQ(testsupport::RunTool("tiffcp", {"-c", "lzw", grey, Path("lzw.tif")}), 0);
    // Two bytes a sample for 8 x 4 samples.
    std::vector<uint8_t> wide(8 * 4 * 2, 7);
    Raw2Tiff("16.tif", 8, 4, 1, wide, {"-d", "short"});
    Raw2Tiff("cmyk.tif", 8, 4, 4, Samples(8, 4, 4), {"-p", "cmyk"});
    struct Case {
        const char* file;
        const char* full;
        // Null where the thumbnail reader has to refuse the file without showing a message.
        const char* thumbnail;
    };
    const Case cases[] = {
        {"lzw.tif", "[lzw.tif] Failed to read TIFF file.", nullptr},
        {"16.tif", "[16.tif] Failed to read TIFF file.\nUnsupported bit mode.",
         "[16.tif] Failed to read TIFF file.\nUnsupported bit mode."},
        {"cmyk.tif", "[cmyk.tif] Failed to read TIFF file.\nUnsupported color mode.",
         "[cmyk.tif] Failed to read TIFF file.\nUnsupported color mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Gives the image some content first, so the test can tell whether a refused file disturbs
        // it.
        CDib image = test::MakeRgb(2, 2);
        prompts_.Clear();
        EXPECT_FALSE(Full(image, Path(c.file)));
        EXPECT_EQ(Shown(), Texts{c.full});
        EXPECT_EQ(image.GetDimensions(), (DibPoint{2, 2}));  // left as it was
        // The full reader's message has to go before the thumbnail reader is checked.
        prompts_.Clear();
        TiffSizeReport report;
        EXPECT_FALSE(Thumb(Path(c.file), 96, 64, &report));
        EXPECT_EQ(Shown(), c.thumbnail ? Texts{c.thumbnail} : Texts{});
        // The size is reported whatever happens after the size tags.
        if (c.thumbnail) {
            EXPECT_EQ(report.width, 8);
            EXPECT_EQ(report.height, 4);
        }
    }
}

TEST_F(TiffFiles, ThumbnailSamplesRowsAndColumns) {
    SW_REQUIRE_IMAGE_TOOL("raw2tiff");
    const std::string big = Raw2Tiff("big.tif", 3000, 2000, 1, Samples(3000, 2000, 1), {});
    TiffSizeReport report;
    GlobalBlock block = Thumb(big, 96, 64, &report);
    ASSERT_TRUE(block);
    EXPECT_EQ(report.width, 3000);
    EXPECT_EQ(report.height, 2000);
    // 96 pixels of three bytes make 288 bytes a row, for 64 rows behind a 40-byte header without a
    // colour table.
    EXPECT_EQ(block.size(), 40u + 288u * 64u);
    CDib thumb;
    // Fetched before the block is moved from: within one call the order in which arguments are
    // evaluated is not fixed, so Lock might otherwise run on an emptied block.
    uint8_t* header = block.Lock();
    ASSERT_TRUE(thumb.AttachMemory(header, true, std::move(block)));
    EXPECT_EQ(thumb.GetHeader()->biBitCount, 24);
    EXPECT_EQ(thumb.GetDimensions(), (DibPoint{96, 64}));
    // Rows 0, 31, 62 ... 1953; columns floor(i x 31.25).
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 96; ++i) {
            uint8_t bgr[3];
            thumb.GetPixel(bgr, i, j, kModeBgr);
            // Rows step by the whole number 2000 / 64 = 31, columns by the fraction 3000 / 96 =
            // 31.25. The last column thus reads floor(95 * 31.25) = 2968 and the last row 63 * 31
            // = 1953.
            const uint8_t want = Pattern(int(std::floor(i * 31.25)), j * 31);
            ASSERT_EQ(bgr[0], want) << i << "," << j;
            // A grey source comes out as colour with equal channels, so red must match blue.
            ASSERT_EQ(bgr[2], want);
        }
    }

    // Fewer rows than the thumbnail: every row repeats the first.
    const std::string flat = Raw2Tiff("flat.tif", 40, 10, 3, Samples(40, 10, 3), {"-p", "rgb"});
    CDib small;
    File file(flat, flags::kRead | flags::kBinary);
    // The row step is 10 / 64, which is 0 in whole numbers, so the reader never leaves row 0.
    ASSERT_TRUE(small.ReadTiffThumbnail(file, 5, 64));
    for (int j = 0; j < 64; ++j) {
        uint8_t bgr[3];
        small.GetPixel(bgr, 4, j, kModeBgr);
        // Column 4 reads source column 32: red is 96 and blue 96 + 100 = 196.
        ASSERT_EQ(bgr[2], Pattern(4 * 8, 0, 0)) << j;  // f = 40 / 5
        ASSERT_EQ(bgr[0], Pattern(4 * 8, 0, 2)) << j;
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(TiffFiles, LongRowsAreReadInChunksOfWholeRows) {
    SW_REQUIRE_IMAGE_TOOL("raw2tiff");
    // 3 x 10000 bytes a row, 10 rows a strip: read a row at a time; 13 rows end mid-strip.
    const std::string path =
        Raw2Tiff("long.tif", 10000, 13, 3, Samples(10000, 13, 3), {"-p", "rgb", "-r", "10"});
    CDib image;
    ASSERT_TRUE(Full(image, path));
    // Rows 0 and 9 bound the first strip, 10 starts the second, and 12 is the last row, where the
    // second strip ends after 3 of its 10 rows.
    for (int y : {0, 9, 10, 12}) {
        for (int x : {0, 4999, 9999}) {
            uint8_t bgr[3];
            image.GetPixel(bgr, x, y, kModeBgr);
            ASSERT_EQ(bgr[2], Pattern(x, y, 0)) << x << "," << y;
            ASSERT_EQ(bgr[0], Pattern(x, y, 2)) << x << "," << y;
        }
    }
}

TEST_F(TiffFiles, HandMadeLayouts) {
    // Sub-IFD: one offset in the value field itself.
    TiffBytes withSub;
    // This complete file serves as the source of the sub-IFD; its first 8 bytes are the file
    // header, which must not be copied.
    const std::vector<uint8_t> sub = HandGrey();
    // The sub-IFD file's bytes from 8 on, placed behind a main IFD of two entries.
    std::vector<uint8_t> tail(sub.begin() + 8, sub.end());
    // With two main entries the copy lands at 8 + 2 + 24 + 4 = 38 instead of 8, so its offsets are
    // 30 too small.
    const uint32_t at = withSub.Data(tail, 2);
    // Offsets inside the copied IFD point into the original layout: shift its strip offset.
    const uint32_t shift = at - 8;
    std::vector<uint8_t> bytes;
    {
        // A width that differs from the sub-IFD's 8, so reading the wrong IFD would show in the
        // size.
        withSub.Entry(256, 3, 1, 999);
        withSub.Entry(330, 4, 1, at);
        bytes = withSub.Build();
        // The strip offset entry of the copied IFD is its fifth entry.
        const size_t strip = at + 2 + 12 * 4 + 8;
        // The strip offset was 86 and becomes 116, where the copied pixels now lie.
        testsupport::PutLe32(bytes, strip, testsupport::Le32(bytes, strip) + shift);
    }
    WriteFileBytes(Path("sub.tif"), bytes);
    CDib image;
    ASSERT_TRUE(Full(image, Path("sub.tif")));
    EXPECT_EQ(image.GetDimensions(), (DibPoint{8, 2}));
    uint8_t v;
    image.GetPixel(&v, 7, 1, 0);
    EXPECT_EQ(v, Pattern(7, 1));
    EXPECT_EQ(GetTiffImageSize(Path("sub.tif")), (DibPoint{8, 2}));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* full;  // message of the full reader, if any
    };
    // The entry count is 0 and the file ends right behind it.
    std::vector<uint8_t> emptyIfd = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    std::vector<uint8_t> lyingStrip = HandGrey();
    testsupport::PutLe32(lyingStrip, 8 + 2 + 12 * 4 + 8, 0x7FFFFF00);
    // 768 values are three channels of 256. The picture itself is grey, yet a colour map that
    // cannot be read still makes it fail.
    std::vector<uint8_t> lyingMap = HandGrey({{320, 3, 768, 0x7FFFFF00}});
    std::vector<uint8_t> manyEntries = HandGrey();
    // 65535 entries would need 786420 bytes.
    testsupport::PutLe16(manyEntries, 8, 0xFFFF);
    std::vector<uint8_t> cutPixels = HandGrey();
    // Leaves 15 of the 16 pixel bytes.
    cutPixels.resize(cutPixels.size() - 1);
    std::vector<uint8_t> noWidth = HandGrey();
    // Offset 10 is the tag of the first entry, behind the 8-byte header and the 2-byte count.
    testsupport::PutLe16(noWidth, 10, 999);  // the width tag becomes an unknown tag
    std::vector<uint8_t> lyingStrips = HandGrey();
    testsupport::PutLe32(lyingStrips, 8 + 2 + 12 * 4 + 4, 0x40000000);  // strip count
    const Case cases[] = {
        {"header cut", {'I', 'I', 42, 0, 8}, nullptr},
        {"empty IFD", emptyIfd, "[bad.tif] Failed to read TIFF file."},
        {"IFD past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, nullptr},
        {"entries past the end", manyEntries, nullptr},
        {"strip past the end", lyingStrip, nullptr},
        {"colour map past the end", lyingMap, nullptr},
        {"pixels cut", cutPixels, nullptr},
        {"no width", noWidth, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Path("bad.tif"), c.bytes);
        prompts_.Clear();
        CDib bad;
        EXPECT_FALSE(Full(bad, Path("bad.tif")));
        // Of these cases only the empty IFD brings up a message; the others fail in silence.
        EXPECT_EQ(Shown(), c.full ? Texts{c.full} : Texts{});
        prompts_.Clear();
        // The thumbnail reader stays silent in all of these cases, even for the empty IFD.
        EXPECT_FALSE(Thumb(Path("bad.tif"), 4, 2));
        EXPECT_TRUE(prompts_.shown().empty());
    }
    // A strip count beyond the rows reads the rows there are, and no more.
    {
        TiffBytes t;
        const uint32_t pixels = t.Data(Samples(8, 2, 1), 6);
        // Room for 1000 offsets of four bytes, of which only the first is filled in. The second
        // row's pixels lie straight behind the first row's.
        std::vector<uint8_t> offsets(4 * 1000, 0);
        testsupport::PutLe32(offsets, 0, pixels);
        const uint32_t array = t.Data(offsets, 6);
        for (auto [tag, value] : {std::pair{256, 8}, {257, 2}, {258, 8}, {262, 1}, {278, 1}})
            t.Entry(uint16_t(tag), 3, 1, uint32_t(value));
        // An array of 1000 does not fit in the value field, so the field holds the array's file
        // offset.
        t.Entry(273, 4, 1000, array);
        WriteFileBytes(Path("strips.tif"), t.Build());
        ASSERT_TRUE(Full(image, Path("strips.tif")));
        image.GetPixel(&v, 7, 1, 0);
        // The last pixel of the second row, 21 + 7 = 28, shows that both rows were read.
        EXPECT_EQ(v, Pattern(7, 1));
    }

    // A picture without columns has nothing to sample for a thumbnail.
    std::vector<uint8_t> noColumns = HandGrey();
    // The first entry starts at 10 and its value field 8 bytes later, so this sets the width to 0.
    testsupport::PutLe32(noColumns, 10 + 8, 0);
    WriteFileBytes(Path("zero.tif"), noColumns);
    EXPECT_FALSE(Thumb(Path("zero.tif"), 4, 2));

    // Model text: a fifth character '6' or '2' keeps the thumbnail reader in the main IFD;
    // the full reader follows the sub-IFD whatever the model.
    for (char fifth : {'6', '2', 'X'}) {
        SCOPED_TRACE(fifth);
        TiffBytes t;
        const int n = 8;
        const uint32_t mainPixels = t.Data(Samples(8, 2, 1), n);
        // Five characters and the closing zero make the six bytes that the model entry counts.
        const uint32_t model = t.Data({'A', 'B', 'C', 'D', uint8_t(fifth), 0}, n);
        // Next only looks ahead. Its result stays right because nothing is appended until the
        // sub-IFD itself goes in below.
        const uint32_t subAt = t.Next(n);
        // The sub-IFD's pixels follow its count, six entries and link. With the main IFD's 8
        // entries, 16 pixels and 6 text bytes, subAt is 132 and this is 132 + 2 + 72 + 4 = 210.
        const uint32_t subPixels = subAt + 2 + 6 * 12 + 4;
        std::vector<uint8_t> ifd = {6, 0};
        auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                ifd.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        for (auto [tag, value] : {std::pair{256u, 4u},
                                  {257u, 1u},
                                  {258u, 8u},
                                  {262u, 1u},
                                  {273u, subPixels},
                                  {278u, 1u}})
            put(tag, 2), put(tag == 273 ? 4 : 3, 2), put(1, 4), put(value, 4);
        put(0, 4);
        // Four pixels for the 4 x 1 picture of the sub-IFD.
        for (uint8_t b : {200, 201, 202, 203})
            ifd.push_back(b);
        t.Data(ifd, n);
        for (auto [tag, value] : {std::pair{256u, 8u},
                                  {257u, 2u},
                                  {258u, 8u},
                                  {262u, 1u},
                                  {272u, model},
                                  {273u, mainPixels},
                                  {278u, 2u},
                                  {330u, subAt}})
            t.Entry(uint16_t(tag), tag == 272 ? 2 : tag >= 273 ? 4 : 3, tag == 272 ? 6 : 1, value);
        WriteFileBytes(Path("model.tif"), t.Build());
        ASSERT_TRUE(Full(image, Path("model.tif")));
        // 4 x 1 is the sub-IFD's size; the main IFD says 8 x 2.
        EXPECT_EQ(image.GetDimensions(), (DibPoint{4, 1}));
        TiffSizeReport report;
        EXPECT_TRUE(Thumb(Path("model.tif"), 4, 1, &report));
        // The reported width shows which IFD the thumbnail reader used: 8 is the main one, 4 the
        // sub-IFD.
        EXPECT_EQ(report.width, fifth == 'X' ? 4 : 8);
    }

    EXPECT_EQ(GetTiffImageSize(Path("missing.tif")), (DibPoint{0, 0}));
    WriteFileBytes(Path("empty.tif"), emptyIfd);
    prompts_.Clear();
    EXPECT_EQ(GetTiffImageSize(Path("empty.tif")), (DibPoint{0, 0}));
    EXPECT_EQ(Shown(), Texts{"[empty.tif] Failed to read TIFF file."});
}

TEST_F(TiffFiles, WritesAndFindsEntries) {
    {
        // The inner block closes the file before it is read back.
        File file(Path("e.bin"), flags::kWrite | flags::kCreate | flags::kBinary);
        WriteTiffEntry(file, 256, 3, 1, 0x01020304);
    }
    EXPECT_EQ(ReadFileByteVector(Path("e.bin")),
              (std::vector<uint8_t>{0, 1, 3, 0, 1, 0, 0, 0, 4, 3, 2, 1}));
    // Tag 256 occurs twice, and the search has to return the first index, 0, rather than 2.
    const TiffEntry entries[] = {{256, 3, 1, 1}, {257, 3, 1, 2}, {256, 3, 1, 3}};
    EXPECT_EQ(FindTiffTag(256, 3, entries), 0);
    EXPECT_EQ(FindTiffTag(257, 3, entries), 1);
    EXPECT_EQ(FindTiffTag(258, 3, entries), -1);
}

// ---------------------------------------------------------------- EXIF

class ExifFiles : public TiffFiles {
protected:
    double Focal(const std::string& path, bool get = false) {
        File file(path, flags::kRead | flags::kBinary);
        // The two readers differ for a stored focal length of 0: ReadExifFocalLength returns 0,
        // GetExifFocalLength returns -1.
        return get ? GetExifFocalLength(file) : ReadExifFocalLength(file);
    }
    // A JPEG of some size, so the EXIF block lies well inside its first tenth.
    std::string Jpeg(const std::string& name) {
        EXPECT_TRUE(test::MakeRgb(64, 64).SaveJpeg(Path(name)));
        return Path(name);
    }
    void SetExif(const std::string& path, std::vector<std::string> args) {
        // Without the overwrite option exiftool would leave a backup copy beside the file.
        args.insert(args.begin(), {"-q", "-overwrite_original"});
        args.push_back(path);
        // A failure here ends only this helper; the calling test goes on.
        ASSERT_EQ(testsupport::RunTool("exiftool", args), 0);
    }
};

TEST_F(ExifFiles, FocalLengthsWrittenByExiftool) {
    SW_REQUIRE_IMAGE_TOOL("exiftool");
    struct Case {
        const char* focal;
        const char* order;
        double read;
        double get;
    };
    const Case cases[] = {
        {"50", "big-endian", 50.0, 50.0},
        {"50", "little-endian", 50.0, 50.0},
        {"4.3", "little-endian", 4.3, 4.3},
        {"0", "big-endian", 0.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focal) + " " + c.order);
        // The picture is saved anew under the same name, so tags from the previous case are gone.
        const std::string path = Jpeg("f.jpg");
        SetExif(path, {std::string("-ExifByteOrder=") + c.order,
                       std::string("-FocalLength=") + c.focal, "-Make=Kestra"});
        EXPECT_NEAR(Focal(path), c.read, 1e-9);
        EXPECT_NEAR(Focal(path, true), c.get, 1e-9);
    }
    // An EXIF block without a focal length.
    const std::string none = Jpeg("none.jpg");
    // Writing some other tag creates the EXIF block, so what is missing here is just the focal
    // length.
    SetExif(none, {"-ExposureTime=1/100"});
    EXPECT_EQ(Focal(none), -1);
    // No EXIF block at all.
    EXPECT_EQ(Focal(Jpeg("plain.jpg")), -1);
}

TEST_F(ExifFiles, HandMadeBlocks) {
    // "Exif\0\0", then a little-endian TIFF header, IFD0 with the EXIF pointer, the EXIF
    // IFD with the focal length, and its rational.
    auto block = [](uint32_t numerator, uint32_t denominator) {
        // Offsets inside the block count from the 'I' at byte 6, not from the start of the block.
        std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // An IFD with one entry takes 2 + 12 + 4 = 18 bytes, so the second starts at 8 + 18 = 26
        // and the rational at 26 + 18 = 44. The whole block is 6 + 52 = 58 bytes long.
        put(1, 2);  // IFD0 at 8
        put(34665, 2), put(4, 2), put(1, 4), put(26, 4);
        put(0, 4);
        put(1, 2);  // EXIF IFD at 26
        put(37386, 2), put(5, 2), put(1, 4), put(44, 4);
        put(0, 4);
        put(numerator, 4);  // at 44
        put(denominator, 4);
        return b;
    };
    auto withPadding = [&](size_t before, size_t after, std::vector<uint8_t> b) {
        std::vector<uint8_t> out(before, 0x11);
        out.insert(out.end(), b.begin(), b.end());
        // The padding behind also sets the file's length, and with it how far the first tenth
        // reaches.
        out.resize(out.size() + after, 0x22);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        double focal;
    };
    std::vector<uint8_t> badOrder = block(35, 1);
    badOrder[6] = 'X';
    std::vector<uint8_t> lyingPointer = block(35, 1);
    // Only the low byte of the offset changes, from 26 to 240. In a block of 58 bytes that points
    // beyond the block, into the padding behind it.
    lyingPointer[6 + 8 + 2 + 8] = 0xF0;  // the EXIF IFD offset far past the end
    std::vector<uint8_t> cut = block(35, 1);
    // Leaves the numerator whole and one byte of the denominator.
    cut.resize(cut.size() - 3);
    // The first case makes 10 + 58 + 600 = 668 bytes, so a block at 10 lies within the first 66.
    // In the third, 458 bytes put the limit at 45, short of the block at 100, and the focal length
    // is not found.
    const Case cases[] = {
        {"inside the first tenth", withPadding(10, 600, block(35, 1)), 35.0},
        {"a fraction", withPadding(0, 600, block(85, 2)), 42.5},
        {"beyond the first tenth", withPadding(100, 300, block(35, 1)), -1},
        {"denominator 0", withPadding(0, 600, block(35, 0)), -1},
        {"unknown byte order", withPadding(0, 600, badOrder), -1},
        {"pointer past the end", withPadding(0, 600, lyingPointer), -1},
        {"rational cut", cut, -1},
        {"empty file", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Path("x.bin"), c.bytes);
        // An exact comparison works because 35, 42.5 and -1 have exact binary values.
        EXPECT_EQ(Focal(Path("x.bin")), c.focal);
    }
}

}  // namespace
}  // namespace lensfit
