// The image panel's bitmap loaded from JPEG and Windows bitmap files that ImageMagick wrote.
#include "app/shell/fcimg_bitmap.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FCIMGBitmap, LoadsJpegAndBitmapFilesByTheirEnding) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    testsupport::TempDir dir;
    std::vector<uint8_t> rgb(size_t(8) * 6 * 3, 200);
    const std::string jpeg = dir.path() + "/PHOTO.JPEG";
    const std::string bmp = dir.path() + "/plan.bmp";
    const std::string png = dir.path() + "/plan.png";
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 8, 6, 3, {}, "JPEG:" + jpeg));
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 8, 6, 3, {}, "BMP3:" + bmp));
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 8, 6, 3, {}, png));

    CFCIMGBitmap bitmap;
    std::string path;
    EXPECT_FALSE(bitmap.GetPath(path));
    EXPECT_FALSE(bitmap.Reload());  // no path yet
    ASSERT_TRUE(bitmap.Load(jpeg));
    EXPECT_EQ(bitmap.m_nLoadFailed, 0);
    EXPECT_EQ(bitmap.m_nWidth, 8);
    EXPECT_EQ(bitmap.m_nHeight, 6);
    EXPECT_TRUE(bitmap.GetPath(path));
    EXPECT_EQ(path, jpeg);

    ASSERT_TRUE(bitmap.Load(bmp));
    EXPECT_EQ(bitmap.m_nWidth, 8);
    EXPECT_EQ(bitmap.m_nHeight, 6);

    // A PNG is no kind the panel reads: no bitmap, the flag set.
    EXPECT_FALSE(bitmap.Load(png));
    EXPECT_EQ(bitmap.m_nLoadFailed, 1);
    EXPECT_FALSE(bitmap.HasBitmap());
    // A file that claims to be a JPEG but is not.
    const std::string fake = dir.path() + "/fake.jpg";
    std::ofstream(fake) << "not a picture";
    EXPECT_FALSE(bitmap.Load(fake));
    EXPECT_EQ(bitmap.m_nLoadFailed, 1);
    EXPECT_EQ(bitmap.m_nWidth, 0);
}

}  // namespace
