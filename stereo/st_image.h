// The definition of the epipolar (normal-case) image pair of a stereo model: both source
// image records, the pair's relative orientation, the size and normal-case origin of each
// epipolar image and their common pixel size; its .ste text file; and the resampling of a
// source photograph into its epipolar image.
//
// Normal-case coordinates are photo millimetres on the common image plane, x right, y up.
// Epipolar pixel (column j, row i from the top) of side s lies at
//   x = j * XRES + X0(s),  y = Y0(s) - i * YRES.
#pragma once

#include <cstdint>
#include <string>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "orientation/camera/image.h"
#include "orientation/elements/relative_orientation.h"

class CDib;
namespace platform {
class ProgressSink;
}

class CStImage {
public:
    CStImage() { Clear(); }
    CStImage(const CStImage&) = default;
    CStImage& operator=(const CStImage&) = default;
    virtual ~CStImage() = default;

    // Everything back to an empty record: reset images and relative orientation, sizes 0,
    // origins and resolution 0, empty outlines, range mode 0.
    void Clear();
    // Clears, then stores the images, the relative orientation, the resolution and the range
    // mode (0 full range of the images, anything else the range of the tie points) and
    // computes the range. False for a resolution that is not positive or a failed range.
    bool Setup(const CImage& left, const CImage& right, const CRelOri& relOri, double xRes,
               double yRes, int rangeMode);
    // The outlines, sizes and origins from the images' corners (the band both sides share),
    // or from the tie points widened by a fifth on every side. An empty common band shows
    // 10265 and fails.
    bool ComputeRangeFromImages();
    bool ComputeRangeFromTiePoints();

    // The .ste text: seven lines per side (image file, width, height, X0, Y0, XRES, YRES).
    bool WriteSteFile(const std::string& path) const;
    // Reads it into this record: the image file line is kept whole (trimmed) for comparison;
    // side 1's resolution is the one kept. False when the file cannot be opened, a line is
    // missing or a number line is blank; a number line that starts with no number leaves its
    // value as it was.
    bool ReadSteFile(const std::string& path);

    // Loads a source photograph (a TIFF or JPEG through its decoded copy at cachePath);
    // a failure is shown (10085 for a kind of file that is not read, else 10028).
    static bool LoadSourceImage(const std::string& path, CDib& image, const std::string& cachePath);
    // Writes the epipolar image of one side as a new mapped BMP at outputPath: 8-bit grey
    // for a grey source, 24-bit for a colour one; pixels whose source position falls
    // outside the source (or onto its last row or column) stay 0. False for a bad side or
    // resolution, a source that does not match its image record or is neither grey nor
    // 24-bit, an image record whose fiducial transformation cannot be fitted, or when
    // cancelled (the partial file stays for the caller to delete).
    bool ResampleEpipolar(int side, const CDib& source, const std::string& outputPath,
                          platform::ProgressSink* progress = nullptr) const;
    // Loads the side's source file and resamples it.
    bool MakeEpipolarImage(int side, const std::string& outputPath, const std::string& cachePath,
                           platform::ProgressSink* progress = nullptr) const;

    // The source pixel positions of epipolar row i of a side (x, y per column; NaN where the
    // point has no position), for an image record whose transformation is fitted.
    void MapRow(int side, const CImage& image, int row, double* mapX, double* mapY) const;

    // The pair label of the progress texts: the file titles of both image files.
    std::string PairLabel() const;

    CImage m_image[2];
    CRelOri m_relOri;
    int32_t m_width[2] = {0, 0};
    int32_t m_height[2] = {0, 0};
    CXYZ m_origin[2];   // x = X0, y = Y0
    CXYZ m_resolution;  // x = XRES, y = YRES
    int32_t m_rangeMode = 0;
    CPolyline m_outline[2];  // the source corners in the normal-case plane

private:
    // Converts the four corners of each side into the outlines; false when a corner fails.
    bool ComputeOutlines();
};

// Bilinear resampling of a source whose stored rows lie one after another (bottom row first,
// `stride` bytes apart) at the given source positions: each output pixel takes the weights
// of GetPixelBilinear; where that has no value the output keeps its bytes.
void SampleBilinearRow(const uint8_t* bottomRow, int64_t stride, int width, int height, int bpp,
                       const double* mapX, const double* mapY, int count, uint8_t* out);
