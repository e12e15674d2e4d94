// Lensfit's BMP and JPEG files: sizes and offsets, round trips, ImageMagick and djpeg as
// independent readers, and damaged streams refused.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <cstring>

#include "calib/image/dib.h"
#include "calib/image/tests/test_images.h"
#include "platform/base/archive.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using platform::File;
namespace flags = platform::open_flags;
using test::MakeGrey;
using test::MakePalette;
using test::MakeRgb;
using test::TopDownRgb;
using testsupport::Le32;
using testsupport::ReadFileByteVector;
using testsupport::WriteFileBytes;

// Gives each test its own temporary folder and a recorder for the messages that the image code
// shows. No image call is handed prompts_, yet the messages arrive there, so it has to live as
// long as the calls under test. A test that provokes several failures clears it in between, since
// Shown returns everything recorded so far.
class ImageFiles : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // The File ends with the helper, so a test can open the same path for reading straight
    // afterwards.
    bool WriteBmp(const CDib& image, const std::string& path) {
        File file(path, flags::kWrite | flags::kCreate | flags::kBinary);
        return image.Write(file);
    }
    bool ReadBmp(CDib& image, const std::string& path) {
        File file(path, flags::kRead | flags::kBinary);
        return image.ReadBmp(file);
    }
    // Keeps only the texts, in the order shown, so that a test can compare the whole list at once:
    // a missing, extra or repeated message fails it.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& r : prompts_.shown())
            texts.push_back(r.text);
        return texts;
    }

    testsupport::TempDir dir_;
    platform::RecordingPrompts prompts_;
};

using Texts = std::vector<std::string>;

// Checks the written bytes at fixed offsets instead of reading them back with ReadBmp, so an error
// made alike in writer and reader cannot hide. Offset 2 holds the file size, 10 the start of the
// pixels and 14 the size of the info header.
TEST_F(ImageFiles, BmpStreamSizesAndOffsets) {
    ASSERT_TRUE(WriteBmp(MakeRgb(3, 2), Path("rgb.bmp")));
    std::vector<uint8_t> bytes = ReadFileByteVector(Path("rgb.bmp"));
    // A row of 3 pixels has 9 bytes and is padded to 12, the next multiple of four.
    ASSERT_EQ(bytes.size(), 78u);  // 14 + 40 + 2 rows of 12
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le32(bytes, 2), 78u);
    EXPECT_EQ(Le32(bytes, 6), 0u);
    EXPECT_EQ(Le32(bytes, 10), 54u);
    EXPECT_EQ(Le32(bytes, 14), 40u);

    ASSERT_TRUE(WriteBmp(MakeGrey(5, 2), Path("grey.bmp")));
    bytes = ReadFileByteVector(Path("grey.bmp"));
    EXPECT_EQ(Le32(bytes, 10), 1078u);  // 54 + 1024
    // Grey rows of 5 bytes are padded to 8, and two of them make the 16.
    EXPECT_EQ(Le32(bytes, 2), 1078u + 16u);
    EXPECT_EQ(bytes.size(), 1094u);
    // An image that was never given any pixels has nothing to write, so Write must return false
    // even though the file is open for writing.
    EXPECT_FALSE(
        CDib().Write(*std::make_unique<File>(Path("none.bmp"), flags::kWrite | flags::kCreate)));
}

TEST_F(ImageFiles, BmpRoundTripsThroughFilesAndArchives) {
    // None of the three widths fills a multiple of four bytes: the rows have 21, 5 and 9 bytes and
    // are stored as 24, 8 and 12. Padding that leaked into the pixels would show up in the
    // comparison.
    for (const CDibEx& image : {MakeRgb(7, 5), MakeGrey(5, 3), MakePalette(9, 4)}) {
        ASSERT_TRUE(WriteBmp(image, Path("a.bmp")));
        CDib back;
        ASSERT_TRUE(ReadBmp(back, Path("a.bmp")));
        EXPECT_EQ(back.GetDimensions(), image.GetDimensions());
        EXPECT_EQ(back.GetColorCount(), image.GetColorCount());
        EXPECT_EQ(back.IsGray256(), image.IsGray256());
        EXPECT_EQ(TopDownRgb(back), TopDownRgb(image));
        EXPECT_EQ(back.GetPalette().size(), size_t(image.GetColorCount()));
    }

    // The stream lies unframed in the archive; what follows it reads back in place.
    {
        // The inner scope ends the storing archive and its file before the same path is opened for
        // loading.
        File file(Path("images.arc"), flags::kWrite | flags::kCreate | flags::kBinary);
        platform::Archive ar(file, platform::Archive::Mode::Store);
        CDibEx a = MakeRgb(3, 3);
        CDibEx b = MakePalette(4, 2);
        a.Serialize(ar);
        // The marker sits directly behind the first image. If loading a took one byte too many or
        // too few, between would not be 77 and b would start in the wrong place.
        ar << int32_t{77};
        b.Serialize(ar);
        ar.Close();
    }
    File file(Path("images.arc"), flags::kRead | flags::kBinary);
    platform::Archive ar(file, platform::Archive::Mode::Load);
    CDibEx a, b;
    int32_t between = 0;
    a.Serialize(ar);
    ar >> between;
    b.Serialize(ar);
    EXPECT_EQ(between, 77);
    EXPECT_EQ(TopDownRgb(a), TopDownRgb(MakeRgb(3, 3)));
    EXPECT_EQ(TopDownRgb(b), TopDownRgb(MakePalette(4, 2)));
    // Both images and the marker have been consumed, so a third load meets the end of the archive
    // and must throw instead of returning an empty image.
    EXPECT_THROW(a.Serialize(ar), platform::ArchiveException);
}

// Reading with a foreign program shows that the files follow the format and not just this
// library's own idea of it. The test goes both ways: our files through ImageMagick, then its files
// through ReadBmp.
TEST_F(ImageFiles, ImageMagickReadsOurBmpAndWeReadItsBmp) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    for (const CDibEx& image : {MakeRgb(7, 5), MakeGrey(6, 3), MakePalette(5, 4)}) {
        ASSERT_TRUE(WriteBmp(image, Path("ours.bmp")));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(testsupport::MagickRgb(Path("ours.bmp"), w, h, rgb));
        EXPECT_EQ(w, image.GetDimensions().x);
        EXPECT_EQ(h, image.GetDimensions().y);
        EXPECT_EQ(rgb, TopDownRgb(image));
    }
    const std::vector<uint8_t> rgb = TopDownRgb(MakeRgb(9, 4));
    // The BMP3 prefix asks ImageMagick for the older format with the 40-byte header. A header of
    // 108 bytes is refused, as DamagedBmpStreamsAreRefused checks.
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 9, 4, 3, {}, "BMP3:" + Path("theirs.bmp")));
    CDib back;
    ASSERT_TRUE(ReadBmp(back, Path("theirs.bmp")));
    EXPECT_EQ(back.GetHeader()->biBitCount, 24);
    EXPECT_EQ(TopDownRgb(back), rgb);
    ASSERT_TRUE(testsupport::MagickWrite(TopDownRgb(MakePalette(6, 3)), 6, 3, 3,
                                         {"-type", "Palette", "-compress", "None"},
                                         "BMP3:" + Path("pal.bmp")));
    ASSERT_TRUE(ReadBmp(back, Path("pal.bmp")));
    EXPECT_EQ(back.GetHeader()->biBitCount, 8);
    // Its quantiser may merge near colours: compare with what it reads back itself.
    int w = 0, h = 0;
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(testsupport::MagickRgb(Path("pal.bmp"), w, h, theirs));
    EXPECT_EQ(TopDownRgb(back), theirs);
    // Run-length encoded rows are no rows the pixel operations can read: refused.
    ASSERT_TRUE(testsupport::MagickWrite(TopDownRgb(MakePalette(6, 3)), 6, 3, 3,
                                         {"-type", "Palette", "-compress", "RLE"},
                                         "BMP3:" + Path("rle.bmp")));
    // Offset 30 is the compression field, and 1 means run-length encoded 8-bit rows. Without this
    // check the refusal below could pass for another reason, or the tool might have written plain
    // rows.
    ASSERT_EQ(Le32(ReadFileByteVector(Path("rle.bmp")), 30), 1u);
    EXPECT_FALSE(ReadBmp(back, Path("rle.bmp")));
}

// Each case spoils one thing in a good file of 4 x 4 colour pixels, which has 54 header bytes and
// 4 rows of 12, 102 bytes in all. For a cut, at is the new length; otherwise it is the offset of
// the overwritten field.
TEST_F(ImageFiles, DamagedBmpStreamsAreRefused) {
    ASSERT_TRUE(WriteBmp(MakeRgb(4, 4), Path("good.bmp")));
    const std::vector<uint8_t> good = ReadFileByteVector(Path("good.bmp"));
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;  // written little-endian (4 bytes) unless `cut`
        bool cut;
        bool message;
    };
    // The type case writes 0x4142 little-endian, which gives the bytes B and A, and puts back
    // bytes 2 and 3 because four bytes are written. Cutting to 70 leaves 16 of the 48 pixel bytes.
    // A colour count of 200 needs 800 table bytes, but the pixels begin right after the header.
    // Streams that end too early and the absurd width fail without a message; the other cases show
    // one.
    const Case cases[] = {
        {"type BA", 0, 0x4142 | uint32_t(good[2]) << 16 | uint32_t(good[3]) << 24, false, true},
        {"short file header", 10, 0, true, false},
        {"header block past the end", 10, 0x7FFFFFF0, false, true},
        {"offset inside the file header", 10, 20, false, true},
        {"header of 108 bytes", 14, 108, false, true},
        {"absurd width", 18, 0x7FFFFFFF, false, false},
        {"run-length encoded", 30, 1, false, true},
        {"negative height", 22, 0xFFFFFFFC, false, true},
        {"no columns", 18, 0, false, true},
        {"bit count 7", 28, 7 | 1u << 16, false, true},
        {"stated size below the rows", 34, 10, false, true},
        {"colour table past the header block", 46, 200, false, true},
        {"pixels cut", 70, 0, true, false},
        {"stated size past the end", 34, 1000000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.cut) {
            bytes.resize(c.at);
        } else if (c.at == 28) {
            // The bit count has two bytes, with the compression field right behind it. A four-byte
            // write would put the 1 from the upper half of the value there and spoil two fields at
            // once.
            testsupport::PutLe16(bytes, 28, static_cast<uint16_t>(c.value));
        } else {
            testsupport::PutLe32(bytes, c.at, c.value);
        }
        WriteFileBytes(Path("bad.bmp"), bytes);
        prompts_.Clear();
        // The image starts out filled, so the null header below proves that a failed read empties
        // it and does not leave the old picture.
        CDib image = MakeRgb(2, 2);
        EXPECT_FALSE(ReadBmp(image, Path("bad.bmp")));
        EXPECT_EQ(image.GetHeader(), nullptr);
        EXPECT_EQ(Shown(), c.message ? Texts{"Invalid BITMAP File."} : Texts{});
    }
}

// A mapped image has its header on the heap while its pixels stay in the file's mapping, which the
// image reports as not owned. The second half feeds damaged files to the same object.
TEST_F(ImageFiles, MappedBmpKeepsItsPixelsInTheFile) {
    const CDibEx source = MakePalette(9, 5);
    ASSERT_TRUE(WriteBmp(source, Path("map.bmp")));
    CDib image;
    ASSERT_TRUE(image.OpenMappedBmp(Path("map.bmp")));
    EXPECT_TRUE(image.IsMapped());
    EXPECT_EQ(image.GetHeaderKind(), kHeaderHeap);
    EXPECT_EQ(image.GetPixelKind(), kPixelsNotOwned);
    EXPECT_EQ(TopDownRgb(image), TopDownRgb(source));
    image.Empty();
    EXPECT_FALSE(image.IsMapped());
    EXPECT_TRUE(prompts_.shown().empty());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> cut = ReadFileByteVector(Path("map.bmp"));
    // Rows of 9 pixels are padded to 12 bytes, so the byte cut off is only padding of the last
    // row. The file must be refused all the same.
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> notBm = ReadFileByteVector(Path("map.bmp"));
    notBm[1] = 'A';
    const Case cases[] = {
        {"empty", {}, "Error: Empty BITMAP File."},
        {"not BM", notBm, "Invalid BITMAP File."},
        {"rows cut", cut, "Invalid BITMAP File."},
        {"only a file header", {'B', 'M', 0, 0}, "Invalid BITMAP File."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Path("bad.bmp"), c.bytes);
        prompts_.Clear();
        EXPECT_FALSE(image.OpenMappedBmp(Path("bad.bmp")));
        EXPECT_EQ(image.GetHeader(), nullptr);
        EXPECT_EQ(Shown(), Texts{c.message});
    }
    prompts_.Clear();
    // A file that does not exist gives the same message as an empty one.
    EXPECT_FALSE(image.OpenMappedBmp(Path("missing.bmp")));
    EXPECT_EQ(Shown(), Texts{"Error: Empty BITMAP File."});
}

// ---------------------------------------------------------------- JPEG

// Pixels of a PPM or PGM file as djpeg writes it: the header, then the samples.
bool ReadNetpbm(const std::string& path, int& w, int& h, int& channels,
                std::vector<uint8_t>& samples) {
    // Returns false unless the samples fill exactly w x h x channels bytes, so a truncated file
    // cannot pass for a picture.
    const std::vector<uint8_t> bytes = ReadFileByteVector(path);
    std::string text(bytes.begin(), bytes.end());
    char magic[3] = {};
    int max = 0, used = 0;
    // %n stores how many characters were read but does not count as a conversion, hence 4 and not
    // 5. For the header of a 17 x 9 picture, P6, 17 9 and 255 on lines of their own, used is 11.
    if (std::sscanf(text.c_str(), "%2s %d %d %d%n", magic, &w, &h, &max, &used) != 4)
        return false;
    channels = std::strcmp(magic, "P6") == 0 ? 3 : 1;
    // One whitespace byte separates the header from the samples, hence the + 1.
    samples.assign(bytes.begin() + used + 1, bytes.end());
    return samples.size() == size_t(w) * h * channels;
}

// The sides 17 and 9 are no multiples of 8, so the last blocks in each direction are only partly
// used. The decoded pixels must equal those of djpeg exactly, while the original is only
// approached because JPEG is lossy.
TEST_F(ImageFiles, JpegAtQuality100IsReadByDjpegAsWeReadIt) {
    SW_REQUIRE_IMAGE_TOOL("djpeg");
    const CDibEx colour = MakeRgb(17, 9);
    ASSERT_TRUE(colour.SaveJpeg(Path("c.jpg")));
    ASSERT_EQ(testsupport::RunTool("djpeg", {"-outfile", Path("c.ppm"), Path("c.jpg")}), 0);
    int w, h, channels;
    std::vector<uint8_t> samples;
    ASSERT_TRUE(ReadNetpbm(Path("c.ppm"), w, h, channels, samples));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 9);
    CDib back;
    ASSERT_TRUE(back.CreateFromJpeg(Path("c.jpg")));
    EXPECT_EQ(TopDownRgb(back), samples);
    EXPECT_EQ(back.GetHeader()->biBitCount, 24);
    EXPECT_EQ(back.GetHeader()->biClrUsed, 0u);
    // Quality 100 stays within a few levels of the picture.
    const std::vector<uint8_t> want = TopDownRgb(colour);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(samples[i], want[i], 6) << i;

    const CDibEx grey = MakeGrey(10, 6);
    ASSERT_TRUE(grey.SaveJpeg(Path("g.jpg")));
    ASSERT_EQ(testsupport::RunTool("djpeg", {"-outfile", Path("g.pgm"), Path("g.jpg")}), 0);
    ASSERT_TRUE(ReadNetpbm(Path("g.pgm"), w, h, channels, samples));
    EXPECT_EQ(channels, 1);  // one component
    ASSERT_TRUE(back.CreateFromJpeg(Path("g.jpg")));
    EXPECT_TRUE(back.IsGray256());
    EXPECT_EQ(back.GetHeader()->biClrUsed, 256u);
    // Samples run from the top row down, and y in GetPixel does too, so both are walked with the
    // same indices.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t v;
            back.GetPixel(&v, x, y, 0);
            ASSERT_EQ(v, samples[size_t(y) * w + x]);
        }
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

// A single red row on top of blue tells the two row orders apart: if the decoder stored the rows
// upside down, the pixel at y = 0 would be blue. The limits are loose because JPEG shifts the
// colours a little.
TEST_F(ImageFiles, JpegFromOtherWritersAndItsTopRow) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    // Top row red, the rest blue: the first scan line is row 0.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            rgb.insert(rgb.end(), y == 0 ? std::initializer_list<uint8_t>{250, 0, 0}
                                         : std::initializer_list<uint8_t>{0, 0, 250});
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 16, 8, 3, {"-quality", "100"}, Path("m.jpg")));
    CDib image;
    ASSERT_TRUE(image.CreateFromJpeg(Path("m.jpg")));
    uint8_t top[3], bottom[3];
    image.GetPixel(top, 5, 0, kModeBgr);
    image.GetPixel(bottom, 5, 7, kModeBgr);
    // Pixels come back as blue, green, red, so index 2 is red and index 0 is blue.
    EXPECT_GT(top[2], 200);
    EXPECT_LT(top[0], 60);
    EXPECT_GT(bottom[0], 200);

    ASSERT_TRUE(testsupport::MagickWrite(std::vector<uint8_t>(40, 90), 8, 5, 1,
                                         {"-type", "Grayscale"}, Path("mg.jpg")));
    ASSERT_TRUE(image.CreateFromJpeg(Path("mg.jpg")));
    EXPECT_EQ(image.GetHeader()->biBitCount, 8);
    EXPECT_TRUE(image.IsGray256());
}

TEST_F(ImageFiles, RefusedJpegsAndTheirMessages) {
    CDib image;
    EXPECT_FALSE(image.CreateFromJpeg(Path("missing.jpg")));
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(image.GetPixels(), nullptr);

    // A JPEG stream starts with the bytes FF D8, so a run of 0x55 fails at once. Unlike the
    // missing file above, it brings up a message.
    WriteFileBytes(Path("junk.jpg"), std::vector<uint8_t>(100, 0x55));
    EXPECT_FALSE(image.CreateFromJpeg(Path("junk.jpg")));
    EXPECT_EQ(Shown(), Texts{"JPEG Fatal Error."});
    EXPECT_EQ(prompts_.shown()[0].icon, platform::PromptIcon::Error);

    // A picture larger than decoders may make is refused before its rows are allocated.
    ASSERT_TRUE(MakeRgb(40, 30).SaveJpeg(Path("big.jpg")));
    // The picture has 40 x 30 = 1200 pixels, just above this limit. The limit outlasts the call
    // and holds for other images too, so it is put back before anything else is decoded. The same
    // file then loads, which shows that the limit alone was the cause.
    SetDecodePixelLimit(1000);
    prompts_.Clear();
    EXPECT_FALSE(image.CreateFromJpeg(Path("big.jpg")));
    SetDecodePixelLimit(kDefaultDecodePixelLimit);
    EXPECT_EQ(Shown(), Texts{"Cannot allocate memory."});
    EXPECT_TRUE(image.CreateFromJpeg(Path("big.jpg")));

    // A few hundred bytes whose frame declares 4000 x 4000 cannot hold its blocks: refused
    // before the decoder allocates for it, however small the picture is against the cap.
    std::vector<uint8_t> small = testsupport::ReadFileByteVector(Path("big.jpg"));
    bool frame = false;
    for (size_t i = 0; i + 8 < small.size() && !frame; ++i) {
        // FF C0 and FF C2 start a baseline and a progressive frame. Two length bytes and one
        // precision byte follow the marker, so the height is at i + 5 and the width at i + 7, high
        // byte first. 4000 becomes 0F A0.
        if (small[i] == 0xFF && (small[i + 1] == 0xC0 || small[i + 1] == 0xC2)) {
            small[i + 5] = 4000 >> 8;
            small[i + 6] = 4000 & 0xFF;
            small[i + 7] = 4000 >> 8;
            small[i + 8] = 4000 & 0xFF;
            frame = true;
        }
    }
    // Without a patched frame the file would still be the good picture and the refusal below would
    // test nothing.
    ASSERT_TRUE(frame);
    WriteFileBytes(Path("declares.jpg"), small);
    prompts_.Clear();
    EXPECT_FALSE(image.CreateFromJpeg(Path("declares.jpg")));
    // 4000 x 4000 is 16 million pixels, well under the default cap of about 268 million. The
    // message therefore differs from the one for the cap.
    EXPECT_EQ(Shown(), Texts{"JPEG Fatal Error."});
    EXPECT_EQ(image.GetPixels(), nullptr);
    // The default cap is what real sensors need, not a gigapixel.
    EXPECT_EQ(kDefaultDecodePixelLimit, uint64_t{1} << 28);

    SW_REQUIRE_IMAGE_TOOL("convert");
    // CMYK has four components, while the images here hold one or three bytes per pixel from a
    // JPEG.
    ASSERT_TRUE(testsupport::MagickWrite(TopDownRgb(MakeRgb(8, 8)), 8, 8, 3,
                                         {"-colorspace", "CMYK"}, Path("cmyk.jpg")));
    prompts_.Clear();
    EXPECT_FALSE(image.CreateFromJpeg(Path("cmyk.jpg")));
    EXPECT_EQ(Shown(), Texts{"JPEG Fatal Error."});
    EXPECT_EQ(image.GetPixels(), nullptr);
}

TEST_F(ImageFiles, JpegSavesRefuseWhatTheyCannotWrite) {
    // A colour table that is not the grey ramp: refused without a message or a file.
    EXPECT_FALSE(MakePalette(4, 4).SaveJpeg(Path("p.jpg")));
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_FALSE(std::filesystem::exists(Path("p.jpg")));
    EXPECT_FALSE(CDib(4, 4, 24).SaveJpeg(Path("h.jpg")));
    CDib sixteen;
    // Sixteen bits per pixel is neither the 8-bit grey nor the 24-bit colour that the other tests
    // save.
    sixteen.CreateImage(4, 4, 16, 0, false, 0);
    EXPECT_FALSE(sixteen.SaveJpeg(Path("s.jpg")));
    // A failed save keeps the file that was there.
    WriteFileBytes(Path("keep.jpg"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_FALSE(MakeRgb(4, 4).SaveJpeg(Path("no such folder/keep.jpg")));
    // The refusal must come before the target is opened for writing, or the three bytes in it
    // would be lost.
    EXPECT_FALSE(MakePalette(4, 4).SaveJpeg(Path("keep.jpg")));
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(ReadFileByteVector(Path("keep.jpg")), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace lensfit
