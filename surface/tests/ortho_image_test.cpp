// The ortho-image record: pixel conventions, the geo-reference text and world file (read
// back by GDAL and libtiff), the image formats by extension, and clearing by a polygon.
#include "surface/ortho_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/geometry/polyline.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Splits at line feeds and strips one carriage return from each line, so CRLF files can be
// compared with plain strings. A line end at the very end of the bytes adds no empty entry, so the
// line count can be checked exactly.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The 100 x 50 colour image at (1000, 2000) with 0.1 m pixels; xmax and ymax deliberately off.
void Example(COrthoImage& ortho) {
    // A fatal gtest assertion can stand only in a function that returns void, so the image is
    // handed out through the reference.
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 100, 50, 1, 128));
    ortho.xmin = 1000;
    ortho.ymin = 2000;
    // These agree with the size: 100 pixels of 0.1 m make 10 m from xmin, and 50 make 5 m from
    // ymin.
    ortho.xmax = 1010;
    ortho.ymax = 2005;
    ortho.xres = ortho.yres = 0.1;
    ortho.rot0 = 12.5;
}

// Gives four corners without repeating the first one at the end; clearing has to close the ring
// itself.
CPolyline Square(double x0, double y0, double x1, double y1) {
    CPolyline p;
    // Clockwise on purpose: clearing makes it counter-clockwise first.
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})
        p.AddVertex(CVertex(x, y, 0));
    return p;
}

TEST(OrthoImageRecord, SizesAndPixelConventions) {
    COrthoImage ortho;
    // The clearing tests below expect this value in the cleared pixels without setting it.
    EXPECT_EQ(ortho.backgroundValue, 255);
    struct Case {
        double extentX, extentY, res;
        int w, h;
    };
    // Half up, and one more when the extent is not a whole number of pixels.
    for (const Case& c : std::vector<Case>{{10, 5, 0.1, 100, 50},
                                           {10.02, 5, 0.1, 101, 50},
                                           {10.06, 5, 0.1, 101, 50},
                                           {10, 5, 0, 0, 0},
                                           {-1, 5, 0.1, 0, 0}}) {
        ortho.xmin = ortho.ymin = 0;
        ortho.xmax = c.extentX;
        ortho.ymax = c.extentY;
        ortho.xres = ortho.yres = c.res;
        // Starting at -1 makes the zero cases fail if the call leaves its outputs untouched.
        int w = -1, h = -1;
        ortho.GetSizeFromExtent(w, h);
        EXPECT_EQ(w, c.w) << c.extentX << " " << c.res;
        EXPECT_EQ(h, c.h) << c.extentX << " " << c.res;
    }
    ortho.xmin = 1000;
    ortho.ymax = 2005;
    ortho.xres = ortho.yres = 0.1;
    double x = 0, y = 0;
    // Whole pixel coordinates lie on pixel corners, so (0.5, 0.5) is the centre of the upper left
    // pixel: 1000 + 0.05 and, as rows run downwards, 2005 - 0.05.
    ortho.PixelToGround(0.5, 0.5, x, y);
    EXPECT_DOUBLE_EQ(x, 1000.05);
    EXPECT_DOUBLE_EQ(y, 2004.95);
    int c = -1, r = -1;
    // Both offsets are 0.16 m, or 1.6 pixels, and the expected index is 2; cutting off the
    // fraction would give 1.
    ortho.GroundToPixel(1000.16, 2004.84, c, r);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 2);
}

TEST(OrthoGeoReference, TheExampleWritesTheWorldFileAndGeoReferenceLines) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    COrthoImage ortho;
    Example(ortho);
    const std::string path = dir.File("ortho01.bm$");
    ASSERT_TRUE(ortho.SaveWithGeoReference(path, "or$"));

    // The world file's name is the whole image name with "w" appended, here ortho01.bm$w.
    const std::string worldBytes = testsupport::ReadFileBytes(path + "w");
    EXPECT_NE(worldBytes.find("\r\n"), std::string::npos);
    const auto world = Lines(worldBytes);
    // The last two lines are the centre of the upper left pixel, half a pixel in from xmin and
    // ymax. The rotation terms stay zero although rot0 is 12.5, and the y size is negative because
    // rows run downwards.
    EXPECT_EQ(world, (std::vector<std::string>{"0.100000", "0.000000", "0.000000", "-0.100000",
                                               "1000.050000", "2004.950000"}));
    // Here the given extension replaces the image's own instead of being appended.
    const auto geo = Lines(testsupport::ReadFileBytes(dir.File("ortho01.or$")));
    ASSERT_EQ(geo.size(), 10u);
    // The first line holds the bare file name without its folder; nine values follow, each
    // right-aligned in 20 characters with ten decimals.
    EXPECT_EQ(geo[0], "ortho01.bm$");
    EXPECT_EQ(geo[1], "     1000.0000000000 // xmin[m]");
    EXPECT_EQ(geo[2], "     1010.0000000000 // xmax[m]");
    EXPECT_EQ(geo[4], "     2005.0000000000 // ymax[m]");
    EXPECT_EQ(geo[5], "       12.5000000000 // rot0[deg]");
    EXPECT_EQ(geo[9], "        0.1000000000 // y-resolution[m/pixel]");
    EXPECT_TRUE(prompts.shown().empty());

    // The pair renamed as a BMP and its world file: GDAL finds the same transform.
    SW_REQUIRE_IMAGE_TOOL("gdalinfo");
    fs::copy_file(path, dir.File("renamed.bmp"));
    fs::copy_file(path + "w", dir.File("renamed.bpw"));
    std::string info;
    ASSERT_EQ(
        testsupport::RunCapture({testsupport::FindTool("gdalinfo"), dir.File("renamed.bmp")}, info),
        0);
    EXPECT_NE(info.find("Size is 100, 50"), std::string::npos) << info;
    // GDAL reports the outer corner of the image, not the pixel centre of the world file: 1000.05
    // - 0.05 and 2004.95 + 0.05.
    EXPECT_NE(info.find("Origin = (1000.000000000000000,2005.000000000000000)"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Pixel Size = (0.100000000000000,-0.100000000000000)"), std::string::npos)
        << info;
}

TEST(OrthoGeoReference, LoadTakesTheValuesAndTheSizeGivesXmaxAndYmax) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    COrthoImage ortho;
    Example(ortho);
    ortho.xmax = 5000;  // written as it is, corrected from the size on loading
    const std::string path = dir.File("ortho01.bm$");
    ASSERT_TRUE(ortho.SaveWithGeoReference(path, "or$"));

    COrthoImage loaded;
    loaded.SetLoadCacheFolder(dir.path());
    ASSERT_TRUE(loaded.LoadWithGeoReference(path, "or$"));
    EXPECT_TRUE(loaded.IsMapped());
    EXPECT_EQ(loaded.Width(), 100);
    EXPECT_DOUBLE_EQ(loaded.xmin, 1000);
    EXPECT_DOUBLE_EQ(loaded.rot0, 12.5);
    // The file says 5000, but 1000 + 100 * 0.1 wins.
    EXPECT_DOUBLE_EQ(loaded.xmax, 1010);
    EXPECT_DOUBLE_EQ(loaded.ymax, 2005);

    // Saving the mapped image onto its own file writes only the two text files.
    const auto before = fs::last_write_time(path);
    // With the world file gone, finding it again proves that the save ran, while the unchanged
    // time of the image shows that its pixels were not rewritten.
    fs::remove(path + "w");
    ASSERT_TRUE(loaded.SaveWithGeoReference(path, "or$"));
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_TRUE(fs::exists(path + "w"));

    // Nine lines: a silent failure that keeps the values read so far.
    const auto geo = Lines(testsupport::ReadFileBytes(dir.File("ortho01.or$")));
    std::string nine;
    // Leaves out the tenth line, the y-resolution. The line ends are put back because Lines
    // removed them.
    for (int i = 0; i < 9; ++i)
        nine += geo[i] + "\r\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("short.or$"), nine));
    // The image is there under the matching name, so only the short text can make the load fail.
    fs::copy_file(path, dir.File("short.bm$"));
    COrthoImage partial;
    EXPECT_FALSE(partial.LoadWithGeoReference(dir.File("short.bm$"), "or$"));
    EXPECT_DOUBLE_EQ(partial.rot2, 0);
    // The x-resolution stands in the ninth line, the last one present, so it has been taken
    // although the load fails and no image is opened.
    EXPECT_DOUBLE_EQ(partial.xres, 0.1);
    EXPECT_TRUE(partial.IsEmpty());
    EXPECT_TRUE(prompts.shown().empty());

    // A missing geo-reference file is named.
    EXPECT_FALSE(partial.LoadWithGeoReference(dir.File("none.bm$"), "or$"));
    // A count of one also shows that the failed load of the short file added no message of its
    // own.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + dir.File("none.or$") + "'\nCannot open file.");
}

TEST(OrthoGeoReference, TheExtensionChoosesTheFormat) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    COrthoImage ortho;
    Example(ortho);
    struct Case {
        const char* name;
        std::string magic;
    };
    // The first two bytes tell the formats apart. The upper-case ".JPG" still gives a JPEG, while
    // ".jpeg" and ".tiff" get a BMP just as ".bm$" does.
    for (const Case& c : std::vector<Case>{{"a.JPG", "\xFF\xD8"},
                                           {"b.jpeg", "BM"},
                                           {"c.tif", "II"},
                                           {"d.tiff", "BM"},
                                           {"e.bm$", "BM"}}) {
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(ortho.SaveWithGeoReference(path, "or$")) << c.name;
        EXPECT_EQ(testsupport::ReadFileBytes(path).substr(0, 2), c.magic) << c.name;
        EXPECT_TRUE(fs::exists(path + "w")) << c.name;
    }
    EXPECT_TRUE(prompts.shown().empty());

    // The TIFF reads back in libtiff and GDAL with its ".tifw" world file.
    SW_REQUIRE_IMAGE_TOOL("tiffinfo");
    std::string info;
    ASSERT_EQ(testsupport::RunTool("tiffinfo", {dir.File("c.tif")}, &info), 0);
    EXPECT_NE(info.find("Image Width: 100 Image Length: 50"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    SW_REQUIRE_IMAGE_TOOL("gdalinfo");
    ASSERT_EQ(testsupport::RunTool("gdalinfo", {dir.File("c.tif")}, &info), 0);
    EXPECT_NE(info.find("Origin = (1000.000000000000000,2005.000000000000000)"), std::string::npos)
        << info;
}

TEST(OrthoGeoReference, AnImageOnePixelHighHasNoWorldFile) {
    testsupport::TempDir dir;
    COrthoImage ortho;
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 10, 1, 0, 255));
    ortho.xres = ortho.yres = 1;
    const std::string path = dir.File("line.bm$");
    // Leaving out the world file is no failure: the save returns true and the geo-reference text
    // is still written.
    ASSERT_TRUE(ortho.SaveWithGeoReference(path, "or$"));
    EXPECT_TRUE(fs::exists(dir.File("line.or$")));
    EXPECT_FALSE(fs::exists(path + "w"));
}

TEST(OrthoClear, InsideAndOutsideAPolygonByPixelCentres) {
    // The same polygon and fill are tried on a grey and on a colour image, so both pixel layouts
    // are covered.
    for (const int colour : {0, 1}) {
        COrthoImage ortho;
        ASSERT_TRUE(COrthoImage::CreateImage(ortho, 10, 10, colour, 7));
        ortho.xmin = ortho.ymin = 0;
        ortho.xmax = ortho.ymax = 10;
        ortho.xres = ortho.yres = 1;
        // Centres 2.5 .. 5.5 in x and y lie inside.
        ASSERT_TRUE(ortho.ClearInside(Square(2, 2, 6, 6)));
        uint8_t v[3];
        // Rows count from the top, so row r has its centre at y = 10 - (r + 0.5). Pixel (3, 5)
        // lies at (3.5, 4.5), inside the square.
        ASSERT_TRUE(ortho.GetPixel(v, 3, 5, kChannelBlue));
        EXPECT_EQ(v[0], 255);
        ASSERT_TRUE(ortho.GetPixel(v, 2, 4, kChannelRed));  // centre (2.5, 5.5)
        EXPECT_EQ(v[0], 255);
        // Column 1 has its centre at x = 1.5, left of the square, so the fill value 7 stays.
        ASSERT_TRUE(ortho.GetPixel(v, 1, 5, kChannelBlue));
        EXPECT_EQ(v[0], 7);
        ASSERT_TRUE(ortho.GetPixel(v, 3, 3, kChannelBlue));  // centre y 6.5
        EXPECT_EQ(v[0], 7);

        COrthoImage other;
        ASSERT_TRUE(COrthoImage::CreateImage(other, 10, 10, colour, 7));
        other.xmax = other.ymax = 10;
        other.xres = other.yres = 1;
        ASSERT_TRUE(other.ClearOutside(Square(2, 2, 6, 6)));
        // The centre (0.5, 9.5) lies outside and is cleared, while (3.5, 4.5) inside keeps its 7.
        ASSERT_TRUE(other.GetPixel(v, 0, 0, kChannelGreen));
        EXPECT_EQ(v[0], 255);
        ASSERT_TRUE(other.GetPixel(v, 3, 5, kChannelGreen));
        EXPECT_EQ(v[0], 7);

        CPolyline two;
        two.AddVertex(CVertex(0, 0, 0));
        two.AddVertex(CVertex(5, 5, 0));
        // Two vertices enclose no area; the call is refused and the pixels stay as they were.
        EXPECT_FALSE(other.ClearInside(two));
        ASSERT_TRUE(other.GetPixel(v, 3, 5, kChannelGreen));
        EXPECT_EQ(v[0], 7);
    }
    COrthoImage empty;
    // An image without pixels has nothing to clear, and that counts as success.
    EXPECT_TRUE(empty.ClearInside(Square(0, 0, 1, 1)));
}

TEST(OrthoSourceCache, NamesInTheCacheFolderAreReusedOthersCountUp) {
    testsupport::TempDir dir;
    COrthoImage ortho;
    ortho.SetCacheFolder(dir.path());
    // The name is "~", the photograph's name without folder and extension, a counter and ".tmp".
    EXPECT_EQ(ortho.MakeSourceCacheName("/photos/IMG_1.jpg"), dir.File("~IMG_1.0.tmp"));
    ortho.SetCacheFolder("");
    ortho.workFolder = dir.path() + "/";
    // With no cache folder set, the name is made in workFolder. Number 0 is taken by this file
    // there, so the counter goes on to 1.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("~IMG_1.0.tmp"), "x"));
    EXPECT_EQ(ortho.MakeSourceCacheName("/photos/IMG_1.jpg"), dir.File("~IMG_1.1.tmp"));
}

}  // namespace
