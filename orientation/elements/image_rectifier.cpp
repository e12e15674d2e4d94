/*
 * Resamples an oriented image onto a regular grid in photo coordinates and keeps the grid's
 * description in a small text file. SetImage comes first: it maps the image corners to photo
 * coordinates and derives the origin and size of the grid. Rectify then walks the output pixels,
 * maps each back into the source and interpolates there. WriteInfo and ReadInfo carry the file
 * name and the grid values, not the pixels.
 */
#include "orientation/elements/image_rectifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/raster/dib.h"
#include "orientation/camera/text_files.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

std::string Trimmed(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

}  // namespace

// Here y counts downwards from the top row. The right and lower neighbours must exist, so the last
// column and row are refused: at width 100, x = 98.5 is accepted and x = 99 is not. The output
// must have room for one pixel, up to 4 bytes.
bool GetPixelBilinear(const CDib& image, double x, double y, unsigned char* out) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const double fx = std::floor(x), fy = std::floor(y);
    const int w = image.Width(), h = image.Height();
    if (fx < 0 || fy < 0 || fx + 1 >= w || fy + 1 >= h)
        return false;
    // Converted only after the range check, because casting a double that does not fit an int is
    // undefined.
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const int bpp = image.GetBytesPerPixel();
    if (bpp < 1 || bpp > 4)
        return false;
    // Rows are stored bottom-up; a row address is good until the next request, so the two
    // neighbours of each row are copied out first.
    unsigned char top[8], bottom[8];
    const uint8_t* row = image.GetStoredRow(h - 1 - iy);
    if (row == nullptr)
        return false;
    std::memcpy(top, row + static_cast<size_t>(ix) * bpp, 2 * bpp);
    // The next image row down is one stored row lower: at height 100 and iy = 0 the two rows are
    // 99 and 98.
    row = image.GetStoredRow(h - 2 - iy);
    if (row == nullptr)
        return false;
    std::memcpy(bottom, row + static_cast<size_t>(ix) * bpp, 2 * bpp);
    const double dx = x - fx, dy = y - fy;
    for (int c = 0; c < bpp; ++c) {
        const double v = (1 - dx) * (1 - dy) * top[c] + dx * (1 - dy) * top[bpp + c] +
                         (1 - dx) * dy * bottom[c] + dx * dy * bottom[bpp + c];
        // Adding 0.5 before the cast rounds to nearest, and the clamp keeps 255.5 at 255. Values
        // 100 and 200 with dx = 0.25 and dy = 0 give 125.
        out[c] = static_cast<unsigned char>(std::clamp(v + 0.5, 0.0, 255.0));
    }
    return true;
}

// The image and pixel size are stored even when the call returns false.
bool CImageRectifier::SetImage(const CImage& source, double pixelSizeX, double pixelSizeY) {
    image = source;
    pixelSize = CXYZ(pixelSizeX, pixelSizeY, 0.0);
    if (image.oriented <= 0 || !(pixelSizeX > 0.0) || !(pixelSizeY > 0.0) || image.width <= 0 ||
        image.height <= 0)
        return false;
    const double w = image.width, h = image.height;
    const CXYZ corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        CXYZ p;
        if (!image.PixelToPhoto(corners[k], p, true))
            return false;
        // The first corner sets all four limits; starting from the zeros would wrongly stretch the
        // box to include the photo origin.
        if (k == 0 || p.x < minX)
            minX = p.x;
        if (k == 0 || p.x > maxX)
            maxX = p.x;
        if (k == 0 || p.y < minY)
            minY = p.y;
        if (k == 0 || p.y > maxY)
            maxY = p.y;
    }
    // Photo y points up, so the upper left corner takes the largest y.
    origin = CXYZ(minX, maxY, 0.0);
    // Rounded to the nearest whole pixel: an extent of 10 at a pixel size of 0.03 gives 333.
    width = static_cast<int>((maxX - minX) / pixelSizeX + 0.5);
    height = static_cast<int>((maxY - minY) / pixelSizeY + 0.5);
    return width > 0 && height > 0;
}

bool CImageRectifier::Rectify(const std::string& outputPath, const std::string& cachePath,
                              bool turn, platform::ProgressSink* progress) {
    if (!(pixelSize.x > 0.0) || !(pixelSize.y > 0.0) || width <= 0 || height <= 0)
        return false;
    CDib source;
    if (!source.Load(image.fileName, cachePath))
        return false;
    // The orientation is tied to the recorded pixel dimensions, so a file of another size would be
    // sampled at wrong places.
    if (source.IsEmpty() || source.Width() != image.width || source.Height() != image.height ||
        !(image.pixelSize.x > 0.0) || !(image.pixelSize.y > 0.0))
        return false;
    const int bpp = source.GetBytesPerPixel();
    // An 8-bit image must be a grey scale, because interpolating between palette indices would
    // produce unrelated colours.
    const bool grey = source.GetBitCount() == 8 && source.IsGray256();
    if (!grey && bpp != 3)
        return false;

    // Made beside the output and renamed over it once whole: a failed or cancelled run keeps
    // the file it was to replace instead of leaving a partial one in its place.
    CDib output;
    if (!output.CreateMappedImage(outputPath, width, height, grey ? 8 : 24, grey ? 256 : 0, grey,
                                  0))
        return false;
    if (progress) {
        progress->SetRange(0, height);
        progress->SetStatus(platform::Format("Image:%s (%d x %d)  Transforming...",
                                             SplitPath(image.fileName, 1).c_str(), width, height));
    }
    // A tenth of a source pixel, in photo units: 0.001 for a pixel of 0.01.
    const double tolerance = image.pixelSize.x / 10.0;
    std::vector<unsigned char> line(static_cast<size_t>(width) * bpp, 0);
    for (int i = 0; i < height; ++i) {
        if (progress) {
            if (progress->CheckCancelButton())
                return false;
            progress->SetPos(i);
        }
        // Turning reverses rows here and columns below, which together make a rotation by 180
        // degrees. The sampling itself is the same either way.
        const int outRow = turn ? height - 1 - i : i;
        // Start from the row as created, so unsampled pixels keep their fill.
        uint8_t* stored = output.GetStoredRow(height - 1 - outRow);
        if (stored == nullptr)
            return false;
        std::memcpy(line.data(), stored, line.size());
        for (int j = 0; j < width; ++j) {
            CXYZ photo(origin.x + j * pixelSize.x, origin.y - i * pixelSize.y, 0.0);
            CXYZ pixel;
            unsigned char sample[4];
            if (!image.PhotoToPixel(photo, pixel, true, tolerance) ||
                !GetPixelBilinear(source, pixel.x, pixel.y, sample))
                continue;
            const int col = turn ? width - 1 - j : j;
            std::memcpy(&line[static_cast<size_t>(col) * bpp], sample, bpp);
        }
        // The row is requested again instead of holding its address across the sampling loop.
        stored = output.GetStoredRow(height - 1 - outRow);
        if (stored == nullptr)
            return false;
        std::memcpy(stored, line.data(), line.size());
    }
    // The returns above leave before this step, so only a completely written image is committed.
    const bool written = output.CommitMappedImage();
    output.CloseMapFile();
    return written;
}

// The order of the lines is the format, since ReadInfo goes by position. Numbers keep six
// decimals, so a pixel size of 0.00714285 is written as 0.007143.
bool CImageRectifier::WriteInfo(const std::string& path) const {
    using platform::Format;
    std::string text = Format("%s\t// IMAGE FILE\n", image.fileName.c_str());
    text += Format("%d\t\t// WIDTH\n", width);
    text += Format("%d\t\t// HEIGHT\n", height);
    text += Format("%lf\t// X0\n", origin.x);
    text += Format("%lf\t// Y0\n", origin.y);
    text += Format("%lf\t// X RES\n", pixelSize.x);
    text += Format("%lf\t// Y RES\n", pixelSize.y);
    return orientation::WriteTextFile(path, text);
}

bool CImageRectifier::ReadInfo(const std::string& path) {
    platform::StdioFile file;
    if (!orientation::OpenTextFile(file, path))
        return false;
    std::vector<std::string> lines;
    if (!orientation::ReadAllLines(file, lines) || lines.size() < 7)
        return false;
    // Lines after the seventh are ignored, but a blank one among the first seven refuses the file
    // before a member is changed.
    for (int k = 0; k < 7; ++k) {
        if (orientation::IsBlankLine(lines[k]))
            return false;
    }
    // The writer follows the name with a tab and a comment; a name never holds a tab.
    std::string name = lines[0];
    // The last tab followed by slashes is where the comment starts; without one the whole line is
    // the name.
    const size_t comment = name.rfind("\t//");
    if (comment != std::string::npos)
        name.erase(comment);
    image.fileName = Trimmed(name);
    // Reading stops at the tab after the number, so the trailing comment needs no removal here.
    std::sscanf(lines[1].c_str(), "%d", &width);
    std::sscanf(lines[2].c_str(), "%d", &height);
    std::sscanf(lines[3].c_str(), "%lf", &origin.x);
    std::sscanf(lines[4].c_str(), "%lf", &origin.y);
    std::sscanf(lines[5].c_str(), "%lf", &pixelSize.x);
    std::sscanf(lines[6].c_str(), "%lf", &pixelSize.y);
    return true;
}
