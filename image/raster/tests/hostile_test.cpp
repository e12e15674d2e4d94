// Faults that hostile files and failing disks showed: headers that understate their
// pixels, declared sizes far beyond the bytes, thumbnail rows, and writers that must keep
// the old file when a save fails.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

using image_test::MakeGreyImage;
using image_test::MakeRgbImage;

using testsupport::PutLe32;

using image_test::BmpBytes;
// Restores the process-wide pixel limit when a test ends.
class PixelLimit {
public:
    explicit PixelLimit(uint64_t pixels) : saved_(GetImagePixelLimit()) {
        SetImagePixelLimit(pixels);
    }
    ~PixelLimit() { SetImagePixelLimit(saved_); }

private:
    uint64_t saved_;
};

TEST(HostileHeaders, AnUnderstatedImageSizeIsRefusedOnEveryPath) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    std::vector<uint8_t> bytes = BmpBytes(MakeRgbImage(33, 17));
    PutLe32(bytes, 14 + 20, 10);  // biSizeImage: 10 bytes for 17 rows of 100
    const std::string path = dir.File("short.bmp");
    testsupport::WriteFileBytes(path, bytes);

    // Mapped: the copy would have allocated 10 bytes and copied 1700.
    CDibEx mapped;
    EXPECT_FALSE(mapped.OpenMappedBmp(path));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + path + "'\nFailed to read file.");
    EXPECT_TRUE(mapped.IsEmpty());

    // Stream.
    MemoryImageStream stream(bytes);
    CDibEx streamed;
    EXPECT_FALSE(streamed.Read(stream));

    // Attached memory: the packed image without its file header.
    std::vector<uint8_t> packed(bytes.begin() + 14, bytes.end());
    CDibEx attached;
    EXPECT_FALSE(attached.AttachMemory(packed.data(), false, false));
    EXPECT_TRUE(attached.IsEmpty());
    // The same block with an honest size attaches.
    PutLe32(packed, 20, 0);
    EXPECT_TRUE(attached.AttachMemory(packed.data(), false, false));
    EXPECT_EQ(attached.GetImageSize(), 1700);

    // Sides whose stride times height would overflow are refused, not wrapped.
    BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = 0x7FFFFFFF;
    h.biHeight = 0x7FFFFFFF;
    h.biPlanes = 1;
    h.biBitCount = 32;
    EXPECT_EQ(CheckedImageSize(h, UINT64_MAX), -1);
}

TEST(HostileHeaders, AMappedImageSizeBeyondTheFileIsRefused) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    std::vector<uint8_t> bytes = BmpBytes(MakeRgbImage(33, 17));
    PutLe32(bytes, 14 + 20, 1u << 30);  // biSizeImage: a gigabyte in a file of 1.8 KB
    const std::string path = dir.File("overstated.bmp");
    testsupport::WriteFileBytes(path, bytes);
    CDibEx mapped;
    EXPECT_FALSE(mapped.OpenMappedBmp(path));
    EXPECT_TRUE(mapped.IsEmpty());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + path + "'\nFailed to read file.");
}

TEST(HostileHeaders, MappedCopiesStayInsideTheirBuffers) {
    // A sound mapped image copies, assigns and resamples in place through its rows.
    testsupport::TempDir dir;
    const std::string path = dir.File("sound.bmp");
    testsupport::WriteFileBytes(path, BmpBytes(MakeRgbImage(33, 17)));
    CDibEx mapped;
    ASSERT_TRUE(mapped.OpenMappedBmp(path));
    CDibEx copy(mapped);
    EXPECT_EQ(image_test::TopDownRgb(copy), image_test::TopDownRgb(MakeRgbImage(33, 17)));
    CDibEx assigned;
    assigned = copy;
    ASSERT_TRUE(assigned.ShrinkByInteger(&assigned, 2));
    EXPECT_EQ(assigned.Width(), 16);
    EXPECT_EQ(assigned.Height(), 8);
}

// A baseline JPEG whose frame header declares the sides: a tiny file of a huge picture.
std::vector<uint8_t> JpegDeclaring(int width, int height) {
    testsupport::TempDir dir;
    const std::string path = dir.File("small.jpg");
    EXPECT_TRUE(MakeGreyImage(8, 8).SaveJpeg(path, 75));
    std::vector<uint8_t> bytes = testsupport::ReadFileByteVector(path);
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

TEST(PixelCap, EveryDecoderRefusesADeclaredSizeAboveTheCap) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    // The default cap refuses what a 65500 x 65500 frame of a few hundred bytes declares.
    const std::string huge = dir.File("huge.jpg");
    testsupport::WriteFileBytes(huge, JpegDeclaring(65500, 65500));
    CDibEx image;
    EXPECT_FALSE(image.LoadJpeg(huge));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Cannot allocate memory.");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Error);

    // A caller's cap holds for JPEG (also through a cache), BMP streams and TIFF.
    PixelLimit limit(500);
    const std::string jpeg = dir.File("12000.jpg");
    testsupport::WriteFileBytes(jpeg, JpegDeclaring(12000, 12000));
    prompts.Clear();
    EXPECT_FALSE(image.LoadJpeg(jpeg));
    EXPECT_FALSE(image.LoadJpegCached(jpeg, dir.File("cache.bmp")));
    EXPECT_FALSE(platform::PathExists(dir.File("cache.bmp")));
    MemoryImageStream bmp(BmpBytes(MakeRgbImage(33, 17)));
    EXPECT_FALSE(image.Read(bmp));
    MemoryImageStream tiff;
    ASSERT_TRUE(MakeRgbImage(33, 17).WriteTiff(tiff));
    MemoryImageStream tiffIn(tiff.data());
    EXPECT_FALSE(image.ReadTiffFile(tiffIn, "big.tif"));
    ASSERT_EQ(prompts.shown().size(), 4u);
    for (const auto& shown : prompts.shown())
        EXPECT_EQ(shown.text, "Cannot allocate memory.");

    // A frame within the cap whose few hundred bytes cannot hold its blocks (at least a bit
    // for every 8 x 8 block) is refused before anything is allocated for it.
    SetImagePixelLimit(kDefaultImagePixelLimit);
    const std::string declares = dir.File("declares.jpg");
    testsupport::WriteFileBytes(declares, JpegDeclaring(4000, 4000));
    prompts.Clear();
    EXPECT_FALSE(image.LoadJpeg(declares));
    EXPECT_FALSE(image.LoadJpegCached(declares, dir.File("cache2.bmp")));
    EXPECT_FALSE(platform::PathExists(dir.File("cache2.bmp")));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + declares + "'\nFailed to read file.");
    // The default cap holds a 150-megapixel back, not a 20000 x 20000 frame.
    EXPECT_EQ(kDefaultImagePixelLimit, uint64_t{1} << 28);
    EXPECT_TRUE(AcceptImagePixels(14204, 10652));
    prompts.Clear();
    EXPECT_FALSE(AcceptImagePixels(20000, 20000));

    // Within the cap everything decodes as before.
    SetImagePixelLimit(33 * 17);
    MemoryImageStream again(BmpBytes(MakeRgbImage(33, 17)));
    EXPECT_TRUE(image.Read(again));
}

TEST(TiffThumbnail, RowsArePaddedForEveryWidth) {
    CDibEx rgb = MakeRgbImage(40, 30);
    MemoryImageStream stream;
    ASSERT_TRUE(rgb.WriteTiff(stream));
    for (int width : {5, 6, 7, 8}) {  // 15, 18 and 21 bytes are no multiple of four
        MemoryImageStream in(stream.data());
        CDib thumb;
        ASSERT_TRUE(thumb.ReadTiffToMemory(in, width, 6)) << width;
        EXPECT_EQ(thumb.GetRowBytes() * 6, thumb.GetImageSize()) << width;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t a[3], b[3];
                ASSERT_TRUE(thumb.GetPixel(a, x, y, kChannelBgr));
                rgb.GetPixel(b, x * 40 / width, y * 5, kChannelBgr);
                EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3))
                    << width << " at " << x << ", " << y;
            }
        }
    }
}

TEST(TiffMemory, APictureNarrowerThanFourColumnsIsNoImage) {
    // In memory the width is cut to a multiple of four: nothing is left of three columns,
    // and the packed block the reader made must not leak.
    MemoryImageStream stream;
    ASSERT_TRUE(MakeRgbImage(3, 5).WriteTiff(stream));
    MemoryImageStream in(stream.data());
    CDib image;
    EXPECT_FALSE(image.ReadTiffFile(in, "narrow.tif"));
    EXPECT_TRUE(image.IsEmpty());
}

// ---------------------------------------------------------------- writers

struct Writer {
    const char* name;
    std::function<bool(const std::string& path)> write;
};

TEST(ImageWriters, AFailedSaveKeepsTheOldFile) {
    testsupport::TempDir dir;
    const std::string mappedSource = dir.File("mapped.bmp");
    testsupport::WriteFileBytes(mappedSource, BmpBytes(MakeRgbImage(64, 64)));
    const Writer writers[] = {
        {"WriteBmp", [](const std::string& p) { return MakeRgbImage(64, 64).WriteBmp(p); }},
        {"SaveJpeg", [](const std::string& p) { return MakeRgbImage(64, 64).SaveJpeg(p, 100); }},
        {"WriteTiff", [](const std::string& p) { return MakeRgbImage(64, 64).WriteTiff(p); }},
        {"WriteMappedBmp",
         [&](const std::string& p) {
             CDibEx mapped;
             return mapped.OpenMappedBmp(mappedSource) && mapped.WriteMappedBmp(p);
         }},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Writer& w : writers) {
        const std::string target = dir.File(std::string(w.name) + ".img");
        testsupport::WriteFileBytes(target, old);
        ::chmod(target.c_str(), 0640);
        // The limit stands in for a full disk: every image here is larger than 4 KiB.
        const auto result = testsupport::RunWithFileSizeLimit(4096, [&] {
            platform::RecordingPrompts quiet;
            return w.write(target) ? 1 : 0;
        });
        ASSERT_TRUE(result.ran) << w.name;
        EXPECT_EQ(result.signal, 0) << w.name;
        EXPECT_EQ(result.exit_code, 0) << w.name << " reported success";
        EXPECT_EQ(testsupport::ReadFileByteVector(target), old) << w.name;
        // Without the limit the save replaces the file and keeps its permissions.
        platform::RecordingPrompts quiet;
        ASSERT_TRUE(w.write(target)) << w.name;
        EXPECT_GT(testsupport::ReadFileByteVector(target).size(), 4096u) << w.name;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << w.name;
    }
    // No side file is left behind.
    platform::FileFind find;
    ASSERT_TRUE(find.FindFile(dir.path() + "/*"));
    int files = 0;
    while (find.FindNextFile())
        ++files;
    EXPECT_EQ(files, 5);
}

TEST(ImageWriters, SameFileMeansTheSameFileOnDisk) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    const std::string path = dir.File("photo.bmp");
    testsupport::WriteFileBytes(path, BmpBytes(MakeRgbImage(9, 5)));
    CDibEx mapped;
    ASSERT_TRUE(mapped.OpenMappedBmp(path));
    // Another name of the same file: nothing to write.
    EXPECT_TRUE(mapped.WriteMappedBmp(dir.path() + "/./photo.bmp"));
    // A name that differs only in case is another file, and it gets the picture.
    ASSERT_TRUE(mapped.WriteMappedBmp(dir.File("PHOTO.bmp")));
    CDibEx other;
    ASSERT_TRUE(other.OpenMappedBmp(dir.File("PHOTO.bmp")));
    EXPECT_EQ(image_test::TopDownRgb(other), image_test::TopDownRgb(mapped));
    EXPECT_TRUE(prompts.shown().empty());
}

}  // namespace
