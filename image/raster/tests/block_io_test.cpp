// The writers and the TIFF reader move pixels in blocks of several rows or strips: their
// files are byte for byte the picture as a row-by-row pass lays it out, for in-memory and
// mapped images (whose views a block may straddle), and odd widths and strips that point
// at the same bytes read as they always did.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"
#include "image/raster/tests/test_pictures.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using image_test::MakeGreyImage;
using image_test::MakePaletteImage;
using image_test::MakeRgbImage;
using image_test::TopDownRgb;

using image_test::BmpBytes;
using image_test::TiffBytes;
using testsupport::Le32;
// The strip data of a file of ours: everything after the strip byte counts.
std::vector<uint8_t> StripData(const std::vector<uint8_t>& tiff, uint64_t pixelBytes) {
    EXPECT_GE(tiff.size(), pixelBytes);
    return std::vector<uint8_t>(tiff.end() - static_cast<std::ptrdiff_t>(pixelBytes), tiff.end());
}

// The picture's grey bytes (8-bit images), top row first.
std::vector<uint8_t> TopDownIndices(const CDib& image) {
    std::vector<uint8_t> out;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.GetStoredRow(image.Height() - 1 - y);
        out.insert(out.end(), row, row + image.Width());
    }
    return out;
}

// The image as a mapped BMP file whose views hold only a few rows, so that blocks of rows
// straddle them.
bool Mapped(const CDib& image, const std::string& path, CDibEx& mapped) {
    if (!image.WriteBmp(path) || !mapped.OpenMappedBmp(path))
        return false;
    mapped.GetMapFile().SetViewSize(1 << 16);
    mapped.GetMapFile().ReleaseView(0);
    mapped.GetMapFile().UpdateRowCounts();
    return mapped.IsMapped();
}

TEST(BlockWriters, TiffStripsAreThePictureRowByRow) {
    testsupport::TempDir dir;
    struct Case {
        int width, height;
    };
    // 1001 x 1500 RGB is 4.5 MB of strips: more than one write block, and an odd width.
    const Case sizes[] = {{1, 1}, {3, 40}, {5, 7}, {1001, 1500}, {4096, 600}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CDibEx rgb = MakeRgbImage(c.width, c.height);
        const std::vector<uint8_t> b = TiffBytes(rgb);
        EXPECT_EQ(StripData(b, 3ull * c.width * c.height), TopDownRgb(rgb));
        CDibEx mapped;
        ASSERT_TRUE(Mapped(rgb, dir.File("rgb.bmp"), mapped));
        EXPECT_EQ(TiffBytes(mapped), b);

        CDibEx grey = MakeGreyImage(c.width, c.height);
        const std::vector<uint8_t> g = TiffBytes(grey);
        EXPECT_EQ(StripData(g, 1ull * c.width * c.height), TopDownIndices(grey));
        CDibEx palette = MakePaletteImage(c.width, c.height);
        const std::vector<uint8_t> p = TiffBytes(palette);
        EXPECT_EQ(StripData(p, 1ull * c.width * c.height), TopDownIndices(palette));
        CDibEx mappedPalette;
        ASSERT_TRUE(Mapped(palette, dir.File("palette.bmp"), mappedPalette));
        EXPECT_EQ(TiffBytes(mappedPalette), p);
    }
}

TEST(BlockWriters, TiffReadInBlocksGivesThePicture) {
    testsupport::TempDir dir;
    // 1600 x 1200 RGB: 2 rows a strip, 5.8 MB of strips, read ahead in several blocks.
    CDibEx rgb = MakeRgbImage(1600, 1200);
    const std::vector<uint8_t> b = TiffBytes(rgb);
    CDib back;
    MemoryImageStream stream(b);
    ASSERT_TRUE(back.ReadTiffFile(stream, "big.tif"));
    ASSERT_EQ(back.GetImageSize(), rgb.GetImageSize());
    EXPECT_EQ(0, std::memcmp(back.GetPixels(), rgb.GetPixels(), rgb.GetImageSize()));

    // An odd width into a mapped cache: every row, padding apart, as the picture has it.
    CDibEx odd = MakeRgbImage(1001, 1500);
    const std::string path = dir.File("odd.tif");
    ASSERT_TRUE(odd.WriteTiff(path));
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary));
    CDibEx cached;
    ASSERT_TRUE(cached.ReadTiff(file, dir.File("odd.bmp")));
    EXPECT_EQ(TopDownRgb(cached), TopDownRgb(odd));
}

TEST(BlockWriters, StripsSharingTheirBytesReadAsTheyAlwaysDid) {
    // 8000 pixels a row: two rows a strip. Every strip is pointed at the first one's bytes:
    // each is read and converted afresh, not taken from bytes already converted.
    CDibEx rgb = MakeRgbImage(8000, 6);
    std::vector<uint8_t> b = TiffBytes(rgb);
    const uint32_t strips = 3;
    const uint32_t first = Le32(b, 150);
    for (uint32_t s = 1; s < strips; ++s)
        std::memcpy(&b[150 + 4 * s], &first, 4);
    CDib back;
    MemoryImageStream stream(b);
    ASSERT_TRUE(back.ReadTiffFile(stream, "shared.tif"));
    const std::vector<uint8_t> picture = TopDownRgb(rgb);
    const std::vector<uint8_t> got = TopDownRgb(back);
    const size_t stripBytes = 2 * 8000 * 3;
    ASSERT_EQ(got.size(), 3 * stripBytes);
    for (uint32_t s = 0; s < strips; ++s) {
        EXPECT_TRUE(std::equal(got.begin() + s * stripBytes, got.begin() + (s + 1) * stripBytes,
                               picture.begin()))
            << s;
    }
}

TEST(BlockWriters, MappedBmpWritesAreTheInMemoryBytes) {
    testsupport::TempDir dir;
    const int sizes[][2] = {{1, 1}, {7, 3}, {1001, 1500}, {300, 2000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        for (CDibEx image : {MakeRgbImage(size[0], size[1]), MakePaletteImage(size[0], size[1])}) {
            const std::vector<uint8_t> bytes = BmpBytes(image);
            CDibEx mapped;
            ASSERT_TRUE(Mapped(image, dir.File("source.bmp"), mapped));
            EXPECT_EQ(testsupport::ReadFileByteVector(dir.File("source.bmp")), bytes);
            EXPECT_EQ(BmpBytes(mapped), bytes);
            ASSERT_TRUE(mapped.WriteBmp(dir.File("copy.bmp")));
            EXPECT_EQ(testsupport::ReadFileByteVector(dir.File("copy.bmp")), bytes);
        }
    }
}

}  // namespace

namespace {

// The box mean pixel by pixel, as the definition reads: every source byte of the clipped
// window summed, then divided by the number of pixels in it.
std::vector<uint8_t> PixelByPixelMean(const CDib& source, int tw, int th, int hx, int hy,
                                      int (*cx)(int, double), int (*cy)(int, double), double fx,
                                      double fy) {
    const int sw = source.Width();
    const int sh = source.Height();
    const int bpp = source.GetBytesPerPixel();
    std::vector<uint8_t> out;
    for (int i = 0; i < th; ++i) {
        const int top = std::max(cy(i, fy) - hy, 0);
        const int bottom = std::min(cy(i, fy) + hy, sh - 1);
        for (int j = 0; j < tw; ++j) {
            const int left = std::max(cx(j, fx) - hx, 0);
            const int right = std::min(cx(j, fx) + hx, sw - 1);
            for (int b = 0; b < bpp; ++b) {
                int64_t sum = 0;
                for (int y = top; y <= bottom; ++y) {
                    const uint8_t* row = source.GetStoredRow(sh - y - 1);
                    for (int x = left; x <= right; ++x)
                        sum += row[x * bpp + b];
                }
                const int64_t count = int64_t(right - left + 1) * (bottom - top + 1);
                out.push_back(static_cast<uint8_t>(count > 0 ? sum / count : 0));
            }
        }
    }
    return out;
}

// The target's pixel bytes, top row first, without padding.
std::vector<uint8_t> TopDownBytes(const CDib& image) {
    std::vector<uint8_t> out;
    const int rowBytes = image.Width() * image.GetBytesPerPixel();
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.GetStoredRow(image.Height() - 1 - y);
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

int Multiple(int j, double n) {
    return j * static_cast<int>(n);
}
int Rounded(int j, double f) {
    return static_cast<int>(0.5 + j * f);
}

TEST(BlockReduction, PyramidLevelsAndShrinksAreThePixelByPixelMeans) {
    testsupport::TempDir dir;
    struct Case {
        int width, height, n;
    };
    // Odd sides leave a last column and row whose windows are cut by the border.
    const Case cases[] = {{7, 5, 2}, {1001, 333, 2}, {257, 129, 3}, {64, 99, 4}};
    for (const Case& c : cases) {
        for (CDibEx source : {MakeRgbImage(c.width, c.height), MakeGreyImage(c.width, c.height)}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " / " +
                         std::to_string(c.n) + ", " + std::to_string(source.GetBitCount()));
            const int tw = c.width / c.n;
            const int th = c.height / c.n;
            const int h = std::max(c.n / 2, 1);
            const std::vector<uint8_t> expected =
                PixelByPixelMean(source, tw, th, h, h, Multiple, Multiple, c.n, c.n);
            CDibEx level;
            ASSERT_TRUE(level.ShrinkToBmpFile(&source, dir.File("level.bmp"), c.n));
            EXPECT_EQ(TopDownBytes(level), expected);
            // From a mapped level with short views, as the pyramid reduces level by level.
            CDibEx mapped;
            ASSERT_TRUE(Mapped(source, dir.File("source.bmp"), mapped));
            CDibEx fromMapped;
            ASSERT_TRUE(fromMapped.ShrinkToBmpFile(&mapped, dir.File("level2.bmp"), c.n));
            EXPECT_EQ(TopDownBytes(fromMapped), expected);
            CDibEx shrunk;
            ASSERT_TRUE(shrunk.ShrinkByInteger(&source, c.n));
            EXPECT_EQ(TopDownBytes(shrunk), expected);
        }
    }
}

TEST(BlockReduction, BoxFilterIsThePixelByPixelMean) {
    const double factors[][2] = {{1.5, 2.5}, {3.0, 1.0}, {7.25, 0.75}};
    for (const auto& f : factors) {
        CDibEx source = MakeRgbImage(203, 101);
        const int tw = static_cast<int>(203 / f[0] + 0.5);
        const int th = static_cast<int>(101 / f[1] + 0.5);
        const int hx = std::max(static_cast<int>(f[0] * 0.5 + 0.5), 1);
        const int hy = std::max(static_cast<int>(f[1] * 0.5 + 0.5), 1);
        CDibEx box;
        ASSERT_TRUE(box.ResampleBoxFilter(&source, f[0], f[1]));
        EXPECT_EQ(TopDownBytes(box),
                  PixelByPixelMean(source, tw, th, hx, hy, Rounded, Rounded, f[0], f[1]))
            << f[0] << " " << f[1];
    }
}

}  // namespace
