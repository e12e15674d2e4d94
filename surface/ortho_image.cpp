/*
 * Holds an ortho image's pixels together with the ground rectangle and resolution that place them,
 * and moves both between memory and disk. The extent and the two resolutions are the shared state:
 * they give the pixel counts, both coordinate conversions, the geo-reference text and the world
 * file. Saving writes the image first and its two side files after it; loading reads the text
 * first, then the image, and corrects the extent to the image's real size. Temporary files go into
 * a work folder, which is made on demand and removed by the destructor when the object made it
 * itself.
 */
#include "surface/ortho_image.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/geometry/polyline.h"
#include "orientation/camera/transform_2d.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "surface/ortho_texts.h"
#include "workspace/paths.h"

namespace {

bool SameFileName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The result is the quotient rounded up, so a partly covered last pixel still counts: 10.3 rounds
// to 10, is larger than that and gives 11, while 10.6 rounds straight to 11 and 10.0 stays 10. The
// upper bound keeps the rounded-up value inside an int, and 0 stands for an unusable extent or
// resolution.
int PixelCount(double extent, double resolution) {
    const double a = extent / resolution;
    if (!std::isfinite(a) || a <= 0 || a > 2147483646.0)
        return 0;
    const double rounded = std::floor(a + 0.5);
    return static_cast<int>(a > rounded ? rounded + 1 : rounded);
}

// Geo-reference lines are read up to 255 characters; the rest of a longer line is dropped.
std::string Line255(const std::string& line) {
    return line.size() > 255 ? line.substr(0, 255) : line;
}

bool SetPixelWhite(CDib& image, int column, int row) {
    static const uint8_t kWhite[3] = {255, 255, 255};
    return image.SetPixel(kWhite, column, row, image.GetBitCount() == 24 ? kChannelBgr : 0);
}

}  // namespace

uint64_t AvailablePhysicalMemory() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot give, which is reported here as 0 bytes.
    if (pages <= 0 || size <= 0)
        return 0;
    // Both factors are widened before the product, as 2,000,000 pages of 4096 bytes already exceed
    // 32 bits.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

COrthoImage::COrthoImage() {
    Clear();
}

// Clear comes first because it deletes the listed temporary files one by one; the folder tree goes
// after them. Only the folder made by WorkFolder is deleted, a folder set by the caller stays.
COrthoImage::~COrthoImage() {
    Clear();
    if (!privateWork_.empty())
        platform::DeleteFolderTree(privateWork_);
}

// The work and cache folders, the progress sink and the memory limit are not reset, so a cleared
// object keeps its caller's settings for the next run.
void COrthoImage::Clear() {
    orientation = nullptr;
    tin = nullptr;
    area = nullptr;
    distanceMode = 0;
    Empty();
    xmin = xmax = ymin = ymax = 0;
    xres = yres = 0;
    rot0 = rot1 = rot2 = 0;
    imageCentroids.clear();
    windowMin.clear();
    windowMax.clear();
    photoFiles.clear();
    backgroundValue = 255;
    ResetTables();
    DeleteTempFiles();
}

void COrthoImage::ResetTables() {
    imageOrder.clear();
    tileDem.clear();
    bestDistance.clear();
    candidateDistance.clear();
    tileWidth = tileHeight = tileColumns = tileRows = tilePixels = tileCount = 0;
    // The photographs are mapped only while a run needs them.
    tileImage.Empty();
    source_.Empty();
    sourcePath_.clear();
}

// The result of each removal is ignored, so a listed file that was never written does no harm. The
// lists are emptied afterwards, which makes a second call do nothing.
void COrthoImage::DeleteTempFiles() {
    for (auto* names : {&overlapFiles, &demFiles, &tileImageFiles, &bestFiles, &candidateFiles}) {
        for (const std::string& name : *names)
            if (!name.empty())
                std::remove(name.c_str());
        names->clear();
    }
}

// The private folder is made at most once while its name is non-empty, and privateWork_ is mutable
// so that const methods can trigger this. Callers append file names directly, so a folder set by
// the caller must end in '/'.
const std::string& COrthoImage::WorkFolder() const {
    if (!workFolder.empty())
        return workFolder;
    if (privateWork_.empty())
        privateWork_ = platform::MakeTempFolder("kestra");
    return privateWork_;
}

void COrthoImage::GetSizeFromExtent(int& width, int& height) const {
    width = height = 0;
    // Written as a negated comparison so that a resolution that is not a number is refused too.
    if (!(xres > 0) || !(yres > 0))
        return;
    const int w = PixelCount(xmax - xmin, xres);
    const int h = PixelCount(ymax - ymin, yres);
    if (w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
}

void COrthoImage::GroundToPixel(double x, double y, int& column, int& row) const {
    // The added half turns the later truncation into rounding for positions from 0 up. With xmin
    // 100 and xres 0.5, x = 101 gives 2 + 0.5 = 2.5 and column 2, which PixelToGround takes back
    // to 101.
    const double c = (x - xmin) / xres + 0.5;
    const double r = (ymax - y) / yres + 0.5;
    // Truncated towards zero, as the integer conversion does; clamped so that far points
    // stay representable, and a point without a place (not a number) lies far outside.
    auto pixel = [](double v) {
        return std::isnan(v) ? -2147483000
                             : static_cast<int>(std::clamp(v, -2147483000.0, 2147483000.0));
    };
    column = pixel(c);
    row = pixel(r);
}

void COrthoImage::PixelToGround(double column, double row, double& x, double& y) const {
    x = xmin + column * xres;
    y = ymax - row * yres;
}

bool COrthoImage::CreateImage(CDib& image, int width, int height, int colourMode, int fill) {
    const bool colour = colourMode == 1;
    return image.CreateImage(width, height, colour ? 24 : 8, colour ? 0 : 256, !colour,
                             fill & 0xFF);
}

bool COrthoImage::CreateMappedImage(const std::string& path, int width, int height,
                                    int colourMode) {
    // The old pixels and any old mapping are released before a new file is made, since the path
    // may be the one still mapped.
    Empty();
    const bool colour = colourMode == 1;
    // A file that could not be made was reported; success here would generate into nothing.
    return CDib::CreateMappedImage(path, width, height, colour ? 24 : 8, colour ? 0 : 256, !colour,
                                   backgroundValue & 0xFF);
}

std::string COrthoImage::MakeSourceCacheName(const std::string& sourcePath) const {
    const std::string title = SplitPath(sourcePath, 1);
    if (!cacheFolder_.empty()) {
        std::string folder = cacheFolder_;
        if (folder.back() != '/')
            folder += '/';
        return folder + "~" + title + ".0.tmp";
    }
    // Decoded copies never go beside the photograph (its folder may be read-only or shared):
    // without a cache folder they go into the private work folder.
    const std::string& folder = WorkFolder();
    // Names already on disk are skipped, so a decoded copy that another image may still use is not
    // taken over.
    for (int n = 0; n < 100000; ++n) {
        const std::string name = folder + "~" + title + "." + std::to_string(n) + ".tmp";
        if (!platform::PathExists(name))
            return name;
    }
    return folder + "~" + title + ".0.tmp";
}

bool COrthoImage::LoadSourceImage(CDib& image, const std::string& path, const std::string& cache) {
    // An image already mapped from this path is kept as it is, which spares a reload when the same
    // photograph is asked for repeatedly. The comparison ignores case.
    if (image.IsMapped() && SameFileName(image.GetMapFile().GetFilePath(), path))
        return true;
    if (!image.Load(path, cache)) {
        ortho_text::Show(ortho_text::kFailedToReadFile, path);
        return false;
    }
    return true;
}

bool COrthoImage::WriteImageFile(const std::string& path) const {
    // Writing here would replace the very file the pixels are mapped from, so the call succeeds
    // without touching it.
    if (IsMapped() && SameFileName(GetMapFile().GetFilePath(), path))
        return true;
    const std::string extension = platform::MakeLower(SplitPath(path, 2));
    bool written = false;
    if (extension == "jpg") {
        written = SaveJpeg(path, 100);
    } else if (extension == "tif") {
        // The TIFF is written beside the target and renamed over it, so a folder that
        // takes no new file is the file that cannot be opened.
        const std::string folder = SplitPath(path, 5);
        // An empty folder part means the path is relative to the current directory, hence the test
        // on ".".
        if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
            ortho_text::Show(ortho_text::kCannotOpenFile, path);
            return false;
        }
        written = WriteTiff(path);
    } else {
        written = WriteBmp(path);
    }
    if (!written) {
        ortho_text::Show(ortho_text::kFailedToSaveFile, path);
        return false;
    }
    return true;
}

// The steps run in the order image, geo-reference text, world file, and the first failure ends the
// call. Files written before that point stay on disk.
bool COrthoImage::SaveWithGeoReference(const std::string& imagePath,
                                       const std::string& extension) const {
    const std::string geoPath = SplitPath(imagePath, 5) + SplitPath(imagePath, 1) + "." + extension;
    if (!WriteImageFile(imagePath))
        return false;
    std::string geo = SplitPath(imagePath, 0) + "\n";
    // LoadWithGeoReference reads these nine values by position, so their order must match its
    // list. The text after each number is for readers only, as the parser stops at the end of the
    // number.
    geo += platform::Format("%20.10lf // xmin[m]\n", xmin);
    geo += platform::Format("%20.10lf // xmax[m]\n", xmax);
    geo += platform::Format("%20.10lf // ymin[m]\n", ymin);
    geo += platform::Format("%20.10lf // ymax[m]\n", ymax);
    geo += platform::Format("%20.10lf // rot0[deg]\n", rot0);
    geo += platform::Format("%20.10lf // rot1[deg]\n", rot1);
    geo += platform::Format("%20.10lf // rot2[deg]\n", rot2);
    geo += platform::Format("%20.10lf // x-resolution[m/pixel]\n", xres);
    geo += platform::Format("%20.10lf // y-resolution[m/pixel]\n", yres);
    try {
        platform::ReplaceFileContents(geoPath, geo, true);
    } catch (const platform::FileException& e) {
        using Cause = platform::FileException::Cause;
        if (e.cause() == Cause::AccessDenied || e.cause() == Cause::SharingViolation)
            ortho_text::Show(ortho_text::kCannotOpenFile, geoPath);
        else
            platform::ReportError(e);
        return false;
    }

    // World file: the affine transform from pixel (column, row) to the ground centre of the
    // pixel, fitted on the four corner pixels.
    const int w = Width(), h = Height();
    CAffine2D affine;
    auto named = [](const char* name, double x, double y) {
        CXYZ p(name, x, y, 0.0);
        return p;
    };
    // Rows count down while y grows up, so pixel row 0 is paired with the highest y. The corners
    // are measured from xmin and ymin, the same corner from which LoadWithGeoReference rebuilds
    // the extent.
    const std::vector<CXYZ> ground = {
        named("0", xmin + xres / 2, ymin + (h - 0.5) * yres),
        named("1", xmin + (w - 0.5) * xres, ymin + (h - 0.5) * yres),
        named("2", xmin + (w - 0.5) * xres, ymin + yres / 2),
        named("3", xmin + xres / 2, ymin + yres / 2),
    };
    const std::vector<CXYZ> pixels = {
        named("0", 0, 0),
        named("1", w - 1, 0),
        named("2", w - 1, h - 1),
        named("3", 0, h - 1),
    };
    affine.MatchPoints(ground, pixels);
    // With a width or height of 1 the corner points coincide and determine no transform. The image
    // and its text are already saved, so the call still succeeds, without a world file.
    if (w <= 1 || h <= 1 || !affine.Fit() || affine.forwardCoef.size() < 6)
        return true;
    const std::vector<double>& c = affine.forwardCoef;
    // Coefficients: X = c0 col + c1 row + c4, Y = c2 col + c3 row + c5; the world file's
    // order is a, b, d, e, c, f.
    std::string world;
    // For xmin 100 and xres 0.5 the fit gives c0 = 0.5 and c4 = 100.25, the centre of the first
    // column. c3 is negative because y falls as the row grows.
    for (const double v : {c[0], c[1], c[2], c[3], c[4], c[5]})
        world += platform::Format("%.6lf\n", v);
    const std::string worldPath = imagePath + "w";
    try {
        platform::ReplaceFileContents(worldPath, world, true);
    } catch (const platform::FileException& e) {
        using Cause = platform::FileException::Cause;
        if (e.cause() == Cause::AccessDenied || e.cause() == Cause::SharingViolation)
            ortho_text::Show(ortho_text::kCannotOpenFile, worldPath);
        else
            platform::ReportError(e);
        return false;  // a world file that was not written is no success
    }
    return true;
}

bool COrthoImage::LoadWithGeoReference(const std::string& imagePath, const std::string& extension) {
    const std::string geoPath = SplitPath(imagePath, 5) + SplitPath(imagePath, 1) + "." + extension;
    platform::StdioFile file;
    if (!file.Open(geoPath, platform::open_flags::kRead | platform::open_flags::kText)) {
        ortho_text::Show(ortho_text::kCannotOpenFile, geoPath);
        return false;
    }
    std::string line;
    // The first line holds the image name and is read only to step past it; the image comes from
    // imagePath.
    if (!file.ReadString(line))
        return false;
    double* values[] = {&xmin, &xmax, &ymin, &ymax, &rot0, &rot1, &rot2, &xres, &yres};
    for (double* value : values) {
        if (!file.ReadString(line))
            return false;
        line = Line255(line);
        const char* begin = line.c_str();
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        // A line without a finite number leaves the field at its previous value. A missing line
        // ends the load instead, with the fields read so far already replaced.
        if (end != begin && std::isfinite(v))
            *value = v;
    }
    file.Close();

    std::string cache;
    {
        const std::string title = SplitPath(imagePath, 1);
        std::string folder = loadCacheFolder_.empty() ? WorkFolder() : loadCacheFolder_;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        for (int n = 0; n < 100000; ++n) {
            cache = folder + "~" + title + "." + std::to_string(n) + ".tmp";
            if (!platform::PathExists(cache))
                break;
        }
    }
    if (!LoadSourceImage(*this, imagePath, cache))
        return false;
    // The loaded pixel count decides the far edges, not the values in the text: xmin 100 with 400
    // columns of 0.5 gives xmax 300.
    xmax = xmin + Width() * xres;
    ymax = ymin + Height() * yres;
    return true;
}

namespace {

template <bool kInside>
bool ClearByPolygon(COrthoImage& image, const CPolyline& polygon) {
    if (polygon.GetCount() < 3)
        return false;
    // The orientation is changed on a copy, so the caller's polygon keeps its vertex order.
    CPolyline ccw = polygon;
    ccw.MakeCounterClockwise();
    const int w = image.Width(), h = image.Height();
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            double x = 0, y = 0;
            // The half moves the test from the pixel's corner to its centre, so a pixel that is
            // cut by the outline goes by its centre alone.
            image.PixelToGround(column + 0.5, row + 0.5, x, y);
            if (ccw.ContainsPoint(x, y) == kInside)
                SetPixelWhite(image, column, row);
        }
    return true;
}

}  // namespace

bool COrthoImage::ClearInside(const CPolyline& polygon) {
    return ClearByPolygon<true>(*this, polygon);
}

bool COrthoImage::ClearOutside(const CPolyline& polygon) {
    return ClearByPolygon<false>(*this, polygon);
}
