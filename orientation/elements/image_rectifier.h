// Resampling of an oriented image onto its own distortion-free photo plane, and the text file
// that describes the result.
//
// The rectified image is a mapped BMP whose column j and row i (from the top) sit at photo
// coordinates (X0 + j * X RES, Y0 - i * Y RES), in mm of the photo system; each pixel is
// the bilinear sample of the source at the pixel position of that photo point with the lens
// distortion applied, so straight lines of the scene come out straight.
#pragma once

#include <string>

#include "core/geometry/xyz.h"
#include "orientation/camera/image.h"

class CDib;
namespace platform {
class ProgressSink;
}

// Bilinear sample of every channel of the image at the fractional pixel position (x from the
// left, y from the top): the 2 x 2 neighbourhood from (floor x, floor y). False when one of
// the four pixels lies outside the image. `out` takes as many bytes as a pixel has.
bool GetPixelBilinear(const CDib& image, double x, double y, unsigned char* out);

class CImageRectifier {
public:
    // Copies the image record, stores the pixel size (mm per output pixel) and takes the
    // extent of the four distortion-corrected image corners. False when the image is not
    // oriented, a pixel size or the image size is not positive, a corner cannot be converted
    // or the extent is empty.
    bool SetImage(const CImage& image, double pixelSizeX, double pixelSizeY);

    // Loads the source (a TIFF or JPEG through its BMP cache at the cache path) and writes the
    // rectified image as a new mapped BMP: 8-bit grey for a grey source, 24-bit for a colour
    // one, any other source refused. With `turn` the result is turned by 180 degrees. False
    // before anything is written when the source cannot be loaded or has another size than
    // the record; false when cancelled, leaving the partial file for the caller to delete.
    bool Rectify(const std::string& outputPath, const std::string& cachePath, bool turn,
                 platform::ProgressSink* progress = nullptr);

    // The seven-line info file (CR LF): image file name, width, height, X0, Y0, X RES, Y RES.
    bool WriteInfo(const std::string& path) const;
    // Reads it back (the name without its comment); false when the file cannot be opened or a line
    // is missing or blank. A line that does not start with a number leaves its value as it was.
    bool ReadInfo(const std::string& path);

    int width = 0;
    int height = 0;
    CXYZ origin;     // x: X0, photo x of the left column; y: Y0, photo y of the top row
    CXYZ pixelSize;  // x: X RES, y: Y RES
    CImage image;
};
