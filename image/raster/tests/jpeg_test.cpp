// JPEG through libjpeg: round trips at the programs' quality settings, scaled decoding,
// the in-memory source, the error handler on damaged files, and ImageMagick's reading.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/jpeg_io.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

// A smooth picture (JPEG's kind of content), so quality shows in the error.
CDibEx Smooth(int width, int height, int bits) {
    // The sine and cosine stay between 28 and 228 and never wrap. An 8-bit image takes one byte a
    // pixel, the first, so it varies only from left to right.
    CDibEx image;
    image.CreateImage(width, height, bits, 256, true, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t p[3] = {static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05)),
                            static_cast<uint8_t>(128 + 100 * std::cos(y * 0.07)),
                            static_cast<uint8_t>((x + y) % 256)};
            image.SetPixel(p, x, y, bits == 24 ? kChannelBgr : 0);
        }
    }
    return image;
}

double MeanAbsoluteError(const CDib& a, const CDib& b) {
    std::vector<uint8_t> pa = image_test::TopDownRgb(a), pb = image_test::TopDownRgb(b);
    // EXPECT_EQ does not stop on a mismatch, so the loop below is bounded by both lengths.
    EXPECT_EQ(pa.size(), pb.size());
    double sum = 0;
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i)
        sum += std::abs(pa[i] - pb[i]);
    // The mean is taken over all colour bytes and not over pixels, so an error in one channel
    // counts for a third.
    return sum / pa.size();
}

TEST(Jpeg, RoundTripAtQualitySettings) {
    testsupport::TempDir dir;
    struct Case {
        int bits;
        int quality;
        double maxError;
    };
    // The permitted error grows as the quality falls: for 24 bits from 1.0 at quality 100 to 4.0
    // at quality 50.
    const Case cases[] = {
        {24, 100, 1.0}, {24, 75, 3.0}, {24, 50, 4.0}, {8, 100, 0.8}, {8, 75, 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, quality " << c.quality);
        CDibEx image = Smooth(97, 61, c.bits);
        std::string path = dir.File("q.jpg");
        ASSERT_TRUE(image.SaveJpeg(path, c.quality));
        int w = 0, h = 0;
        ASSERT_TRUE(GetJpegImageSize(path, w, h));
        EXPECT_EQ(w, 97);
        EXPECT_EQ(h, 61);
        CDibEx back;
        ASSERT_TRUE(back.LoadJpeg(path));
        EXPECT_EQ(back.GetBitCount(), c.bits);
        // A grey image must come back as 8 bits with a grey ramp, not widened to 24 bits.
        EXPECT_EQ(back.IsGray256(), c.bits == 8);
        EXPECT_EQ(back.GetPixelOwnership(), kDibOwned);
        EXPECT_LT(MeanAbsoluteError(image, back), c.maxError);
    }
}

TEST(Jpeg, SavingRefusesImagesWithoutAGreyRampOrPixels) {
    testsupport::TempDir dir;
    // This image has 8 bits like a grey one, but its colour table is no grey ramp. That alone must
    // be enough for a refusal.
    CDibEx palette = image_test::MakePaletteImage(8, 8);
    EXPECT_FALSE(palette.SaveJpeg(dir.File("p.jpg"), 90));
    CDibEx empty;
    EXPECT_FALSE(empty.SaveJpeg(dir.File("e.jpg"), 90));
    CDib nibble;
    nibble.CreateImage(8, 8, 4, 0, false, 0);
    EXPECT_FALSE(nibble.SaveJpeg(dir.File("n.jpg"), 90));
    // The image here can be saved, so the failure comes from the folder that does not exist.
    EXPECT_FALSE(Smooth(8, 8, 24).SaveJpeg(dir.File("no/such/folder.jpg"), 90));
}

TEST(Jpeg, ScaledDecodingPicksThePowerOfTwo) {
    testsupport::TempDir dir;
    struct Case {
        int width, height, maxW, maxH;
        int outW, outH;
    };
    // The picture is halved up to three times while it still covers the box. 4000x3000 stops at an
    // eighth, 500x375, though that is still far larger than 160x120. 300x200 stays whole, as half
    // of it, 150x100, would be too small. 1000x1000 may go down to exactly 250, but for a box of
    // 300 it stops at 500.
    const Case cases[] = {{4000, 3000, 160, 120, 500, 375},
                          {300, 200, 160, 120, 300, 200},
                          {100, 80, 160, 120, 100, 80},
                          {1000, 1000, 250, 250, 250, 250},
                          {1000, 1000, 300, 300, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CDibEx image;
        // A plain fill will do, since only the resulting sizes are checked.
        image.CreateImage(c.width, c.height, 24, 0, false, 90);
        std::string path = dir.File("big.jpg");
        ASSERT_TRUE(image.SaveJpeg(path, 75));
        CDibEx thumb;
        ASSERT_TRUE(thumb.LoadJpegScaled(path, c.maxW, c.maxH));
        EXPECT_EQ(thumb.Width(), c.outW);
        EXPECT_EQ(thumb.Height(), c.outH);
    }
}

TEST(Jpeg, DamagedFilesShowTheLibraryErrorOnce) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    CDibEx image = Smooth(64, 48, 24);
    std::string path = dir.File("good.jpg");
    ASSERT_TRUE(image.SaveJpeg(path, 90));
    const std::vector<uint8_t> good = testsupport::ReadFileByteVector(path);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noMarker = good;
    // A JPEG file begins with 0xFF 0xD8, so clearing the first byte destroys the start marker and
    // leaves everything else whole.
    noMarker[0] = 0;
    // Cut inside the headers: the library cannot finish them.
    const Case cases[] = {
        {"not a JPEG", noMarker},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"empty", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompts are cleared for each case and again before the size probe, so each of the
        // two calls must show exactly one message by itself.
        prompts.Clear();
        std::string bad = dir.File("bad.jpg");
        testsupport::WriteFileBytes(bad, c.bytes);
        CDibEx dib;
        EXPECT_FALSE(dib.LoadJpeg(bad));
        EXPECT_TRUE(dib.IsEmpty());
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].caption, "JPEG Fatal Error");
        EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Error);
        int w, h;
        prompts.Clear();
        EXPECT_FALSE(GetJpegImageSize(bad, w, h));
        EXPECT_EQ(prompts.shown().size(), 1u);
    }
    // A cut in the scan data is completed by the library with a warning, not an error.
    size_t scan = 0;
    // Looks for the start-of-scan marker, 0xFF 0xDA. Zero can stand for not found, because a
    // file's first two bytes are the start-of-image marker.
    for (size_t i = 0; i + 1 < good.size() && !scan; ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xDA)
            scan = i;
    }
    ASSERT_GT(scan, 0u);
    // The cuts fall shortly after the marker, halfway through the rest, and just before the last
    // two bytes, which hold the end-of-image marker.
    for (size_t keep : {scan + 20, (scan + good.size()) / 2, good.size() - 2}) {
        std::string cut = dir.File("cut.jpg");
        testsupport::WriteFileBytes(cut, std::vector<uint8_t>(good.begin(), good.begin() + keep));
        CDibEx dib;
        ASSERT_TRUE(dib.LoadJpeg(cut)) << keep;
        // The full size must be reported even when most of the scan is missing.
        EXPECT_EQ(dib.Width(), 64);
        EXPECT_EQ(dib.Height(), 48);
    }
    int w, h;
    EXPECT_FALSE(GetJpegImageSize(dir.File("missing.jpg"), w, h));
    CDibEx dib;
    // Clearing here means that only LoadJpeg is checked for silence on a missing file. The size
    // probe above is checked for its result alone.
    prompts.Clear();
    EXPECT_FALSE(dib.LoadJpeg(dir.File("missing.jpg")));
    EXPECT_TRUE(prompts.shown().empty());
}

// Decodes a frame from memory as the instrument links do.
bool DecodeFrame(const std::vector<uint8_t>& data, int& width, int& height,
                 std::vector<uint8_t>& rgb) {
    struct State {
        jpeg_decompress_struct cinfo;
        JpegErrorManager err;
    } s;
    // The error manager must be in place before the decompressor is created, because creating it
    // can already report an error.
    s.cinfo.err = JpegStdError(s.err);
    // A fatal library error jumps back to this point, with setjmp now returning nonzero. The
    // decompressor is then destroyed and the caller gets false, so this must stand before the
    // first library call that can fail.
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    JpegMemorySource(&s.cinfo, data.data(), data.size());
    jpeg_read_header(&s.cinfo, TRUE);
    // The output size and the number of components are final only after this call, so the buffer
    // is measured after it.
    jpeg_start_decompress(&s.cinfo);
    width = static_cast<int>(s.cinfo.output_width);
    height = static_cast<int>(s.cinfo.output_height);
    rgb.assign(static_cast<size_t>(width) * height * s.cinfo.output_components, 0);
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        // The library moves output_scanline on as it delivers lines, so each one lands right
        // behind the line before, from the top down and without padding. This is the layout of
        // TopDownRgb, and lets the test compare the two directly.
        JSAMPROW row = rgb.data() + s.cinfo.output_scanline * width * s.cinfo.output_components;
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return true;
}

TEST(Jpeg, MemorySourceDecodesWholeAndTruncatedFrames) {
    testsupport::TempDir dir;
    CDibEx image = Smooth(80, 40, 24);
    std::string path = dir.File("frame.jpg");
    ASSERT_TRUE(image.SaveJpeg(path, 100));
    const std::vector<uint8_t> frame = testsupport::ReadFileByteVector(path);
    CDibEx fromFile;
    ASSERT_TRUE(fromFile.LoadJpeg(path));
    const std::vector<uint8_t> expected = image_test::TopDownRgb(fromFile);

    int w, h;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeFrame(frame, w, h, rgb));
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 40);
    // Both decodes start from the same bytes, so the results must agree exactly, with no tolerance
    // for error.
    EXPECT_EQ(rgb, expected);

    // The frame's last bytes are missing: the image still comes out complete, its top
    // lines as before.
    const std::vector<uint8_t> cut(frame.begin(), frame.begin() + frame.size() * 2 / 3);
    ASSERT_TRUE(DecodeFrame(cut, w, h, rgb));
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 40);
    // Only the first 8 lines are compared, 80 * 3 * 8 = 1920 bytes. They are coded at the start of
    // the scan, well before the cut.
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.begin() + 80 * 3 * 8, expected.begin()));
}

TEST(Jpeg, ImageMagickAgreesWithOurFilesAndWeWithItsFiles) {
    // Both programs are needed, as MagickRgb asks identify for the size and convert for the
    // pixels. Without either one the test is skipped and does not fail.
    SW_REQUIRE_IMAGE_TOOL("convert");
    SW_REQUIRE_IMAGE_TOOL("identify");
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    CDibEx image = Smooth(120, 90, 24);
    std::string ours = dir.File("ours.jpg");
    ASSERT_TRUE(image.SaveJpeg(ours, 95));
    CDibEx back;
    ASSERT_TRUE(back.LoadJpeg(ours));
    int w, h;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::MagickRgb(ours, w, h, rgb));
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 90);
    // Both decode through libjpeg; allow the rounding of a different inverse transform.
    std::vector<uint8_t> ourRgb = image_test::TopDownRgb(back);
    // The sizes must agree before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(rgb.size(), ourRgb.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        ASSERT_LE(std::abs(rgb[i] - ourRgb[i]), 2) << i;

    std::string theirs = dir.File("theirs.jpg");
    const std::vector<uint8_t> source = image_test::TopDownRgb(image);
    ASSERT_TRUE(
        testsupport::MagickWrite(source, 120, 90, 3, {"-quality", "100"}, "JPEG:" + theirs));
    ASSERT_TRUE(back.LoadJpeg(theirs));
    // This compares with the source picture and not with another decode, so the limit has to leave
    // room for the loss of JPEG coding at quality 100.
    EXPECT_LT(MeanAbsoluteError(image, back), 1.5);

    // Four components (CMYK) are refused.
    std::string cmyk = dir.File("cmyk.jpg");
    ASSERT_TRUE(
        testsupport::MagickWrite(source, 120, 90, 3, {"-colorspace", "CMYK"}, "JPEG:" + cmyk));
    EXPECT_FALSE(back.LoadJpeg(cmyk));
    // The image still held the picture loaded just before. A refused load must drop it, so that
    // old pixels are not taken for the new file's.
    EXPECT_TRUE(back.IsEmpty());
}

}  // namespace
