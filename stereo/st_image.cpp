/*
 * Lays out a pair of epipolar images over two oriented photographs, keeps that layout in a .ste
 * text record and resamples the photographs into the images. Setup projects the image corners into
 * the normalised plane and derives the origin, width and height of both sides from the common y
 * band, so equal rows of the two images share one normal y. ResampleEpipolar then needs that
 * layout together with the orientation and image data: row by row, MapRow turns output pixels into
 * source positions and the bilinear samplers fetch the values. Stored rows run bottom up, while
 * picture rows count from the top.
 */
#include "stereo/st_image.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/raster/dib.h"
#include "orientation/camera/text_files.h"
#include "orientation/elements/image_rectifier.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "stereo/stereo_texts.h"
#include "workspace/paths.h"

namespace {

constexpr int kOutlineVertexFlag = 32;

// One side's extent of its corner quadrilateral inside the band [low, high].
struct Extent {
    // Starts inverted, so the first Add sets both ends, and an extent without points fails a max -
    // min > 0 test.
    double min = DBL_MAX;
    double max = -DBL_MAX;
    // Counts calls, not distinct points: a vertex lying exactly on a band edge is added by the
    // vertex loop and again by the edges that meet there.
    int count = 0;
    void Add(double x) {
        min = std::min(min, x);
        max = std::max(max, x);
        ++count;
    }
};

// The part of a polygon inside a horizontal band has its x extremes at vertices within the band or
// where edges cross the band's limits, so those two kinds of point are enough. The vertices must
// follow one another round the outline.
Extent BandExtent(const CPolyline& outline, double low, double high) {
    Extent e;
    const int n = outline.GetCount();
    for (int k = 0; k < n; ++k) {
        const CVertex& v = outline.vertices[k];
        if (v.y >= low && v.y <= high)
            e.Add(v.x);
    }
    // The index wraps with % n, so the last vertex is joined to the first and the outline is
    // closed.
    for (int k = 0; k < n; ++k) {
        const CVertex* a = &outline.vertices[k];
        const CVertex* b = &outline.vertices[(k + 1) % n];
        // A horizontal edge would divide by zero below; its end points were already added by the
        // first loop if they lie in the band.
        if (a->y == b->y)
            continue;
        // Swaps the pointers, not the vertices, so that a is the lower end and one range test
        // serves both edge directions.
        if (a->y > b->y)
            std::swap(a, b);
        // Linear interpolation along the edge: from (0, 0) to (10, 20), the line y = 5 is crossed
        // at x = 0 + 5 * 10 / 20 = 2.5.
        for (double line : {low, high}) {
            if (line >= a->y && line <= b->y)
                e.Add(a->x + (line - a->y) * (b->x - a->x) / (b->y - a->y));
        }
    }
    return e;
}

// A bounding box that starts inverted; while nothing has been added, its low sides exceed its high
// sides and an intersection with it stays empty.
struct Box {
    double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
    void Add(double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

// Truncation towards zero of a pixel count; a count that no int holds gives 0.
int32_t PixelCount(double extent, double resolution) {
    // The test is written as !(n >= 0.0) so that NaN is caught as well. A part pixel is dropped:
    // an extent of 10.7 at 0.5 gives 21.4 and so 21.
    const double n = extent / resolution;
    if (!(n >= 0.0) || n >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(n);
}

}  // namespace

void CStImage::Clear() {
    m_relOri.Reset();
    m_resolution = CXYZ();
    for (int s = 0; s < 2; ++s) {
        m_image[s].Reset();
        m_width[s] = 0;
        m_height[s] = 0;
        m_origin[s] = CXYZ();
        m_outline[s].RemoveAll();
    }
    m_rangeMode = 0;
}

// The record is cleared before the arguments are copied, so they must not refer to this object's
// own members. The range methods store widths and heights after their last check; a failed Setup
// therefore leaves both sizes 0, which ResampleEpipolar refuses, though the images and orientation
// may already be stored.
bool CStImage::Setup(const CImage& left, const CImage& right, const CRelOri& relOri, double xRes,
                     double yRes, int rangeMode) {
    Clear();
    // Negated comparisons refuse NaN along with zero and negative resolutions.
    if (!(xRes > 0.0) || !(yRes > 0.0))
        return false;
    m_resolution = CXYZ(xRes, yRes, 0.0);
    m_rangeMode = rangeMode;
    m_image[0] = left;
    m_image[1] = right;
    m_relOri = relOri;
    return rangeMode == 0 ? ComputeRangeFromImages() : ComputeRangeFromTiePoints();
}

// Projects the four corner pixels of both images through photo coordinates into the normalised
// plane. One corner that can't be projected fails the whole call, and the outlines may then be
// partly filled.
bool CStImage::ComputeOutlines() {
    for (int s = 0; s < 2; ++s) {
        const CImage& image = m_image[s];
        if (image.width < 1 || image.height < 1)
            return false;
        // The last pixel's index, not the size: an image 6000 pixels wide has its right corners at
        // x = 5999.
        const double w = image.width - 1, h = image.height - 1;
        // Listed in order round the image, because BandExtent takes consecutive vertices as the
        // ends of an edge.
        const CXYZ corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
        m_outline[s].RemoveAll();
        for (const CXYZ& corner : corners) {
            CXYZ photo, normal;
            if (!image.PixelToPhoto(corner, photo, true) ||
                !m_relOri.PhotoToNormal(s, photo, normal))
                return false;
            CVertex v(kOutlineVertexFlag);
            v.Set(normal.x, normal.y, 0.0);
            m_outline[s].AddVertex(v);
        }
    }
    return true;
}

// Uses the largest area the photographs allow: the y band common to both outlines, and for each
// side its own x extent within that band.
bool CStImage::ComputeRangeFromImages() {
    if (!ComputeOutlines())
        return false;
    double lowest[2], highest[2];
    for (int s = 0; s < 2; ++s) {
        lowest[s] = DBL_MAX;
        highest[s] = -DBL_MAX;
        for (const CVertex& v : m_outline[s].vertices) {
            lowest[s] = std::min(lowest[s], v.y);
            highest[s] = std::max(highest[s], v.y);
        }
    }
    // The overlap runs from the higher of the two bottoms to the lower of the two tops: -10 to 10
    // and -8 to 12 give -8 to 10.
    const double yLow = std::max(lowest[0], lowest[1]);
    const double yHigh = std::min(highest[0], highest[1]);
    if (!(yHigh - yLow > 0.0)) {
        stereo_text::Show(stereo_text::kStereoAreaIncorrect);
        return false;
    }
    Extent e[2];
    for (int s = 0; s < 2; ++s) {
        e[s] = BandExtent(m_outline[s], yLow, yHigh);
        // Since count can include one point several times, the width test is what proves that the
        // extent is not a single point.
        if (e[s].count < 2 || !(e[s].max - e[s].min > 0.0))
            return false;
    }
    // One height serves both sides, so that row i means the same normal y in the left and right
    // image. A count of 0 does not fail here; resampling refuses it later.
    const int32_t height = PixelCount(yHigh - yLow, m_resolution.y);
    for (int s = 0; s < 2; ++s) {
        m_width[s] = PixelCount(e[s].max - e[s].min, m_resolution.x);
        m_height[s] = height;
        // The origin is the top left corner: MapRow goes down from yHigh and right from the
        // smallest x.
        m_origin[s] = CXYZ(e[s].min, yHigh, 0.0);
    }
    return true;
}

// Limits the range to the surroundings of the tie points. The limit on the outline side is its
// bounding box, not the quadrilateral itself, so the range can hold places off the photograph;
// output pixels without a source value stay 0.
bool CStImage::ComputeRangeFromTiePoints() {
    if (!ComputeOutlines())
        return false;
    Box range[2];
    for (int s = 0; s < 2; ++s) {
        Box corners;
        for (const CVertex& v : m_outline[s].vertices)
            corners.Add(v.x, v.y);
        Box ties;
        for (const CXYZ& photo : m_relOri.photoPoints[s]) {
            CXYZ normal;
            // A single tie point that can't be projected gives up the whole range.
            if (!m_relOri.PhotoToNormal(s, photo, normal))
                return false;
            ties.Add(normal.x, normal.y);
        }
        // Widens the box by a fifth of its size on each side: ties from 0 to 100 become -20 to
        // 120, and an outline starting at -10 then cuts that to -10 to 120. Without tie points the
        // box stays inverted, so the band test below fails and the message is shown.
        if (!m_relOri.photoPoints[s].empty()) {
            const double w = ties.x1 - ties.x0, h = ties.y1 - ties.y0;
            ties.x0 -= 0.2 * w;
            ties.x1 += 0.2 * w;
            ties.y0 -= 0.2 * h;
            ties.y1 += 0.2 * h;
        }
        range[s].x0 = std::max(ties.x0, corners.x0);
        range[s].x1 = std::min(ties.x1, corners.x1);
        range[s].y0 = std::max(ties.y0, corners.y0);
        range[s].y1 = std::min(ties.y1, corners.y1);
    }
    const double yLow = std::max(range[0].y0, range[1].y0);
    const double yHigh = std::min(range[0].y1, range[1].y1);
    if (!(yHigh - yLow > 0.0)) {
        stereo_text::Show(stereo_text::kStereoAreaIncorrect);
        return false;
    }
    // The x ranges are tested per side, as the two images need not share any x; only y has to
    // overlap.
    for (int s = 0; s < 2; ++s) {
        if (!(range[s].x1 - range[s].x0 > 0.0))
            return false;
    }
    const int32_t height = PixelCount(yHigh - yLow, m_resolution.y);
    for (int s = 0; s < 2; ++s) {
        m_width[s] = PixelCount(range[s].x1 - range[s].x0, m_resolution.x);
        m_height[s] = height;
        m_origin[s] = CXYZ(range[s].x0, yHigh, 0.0);
    }
    return true;
}

// ---------------------------------------------------------------- the .ste file

bool CStImage::WriteSteFile(const std::string& path) const {
    using platform::Format;
    // Seven lines a side, which ReadSteFile finds by position, so a change of order or number must
    // be made in both. %lf keeps six decimals: 0.0123456789 is written as 0.012346. The shared
    // resolution is written once for each side.
    std::string text;
    for (int s = 0; s < 2; ++s) {
        text += Format("%s\t// IMAGE FILE %d\n", m_image[s].fileName.c_str(), s);
        text += Format("%d\t\t// WIDTH %d\n", m_width[s], s);
        text += Format("%d\t\t// HEIGHT %d\n", m_height[s], s);
        text += Format("%lf\t// X0 %d\n", m_origin[s].x, s);
        text += Format("%lf\t// Y0 %d\n", m_origin[s].y, s);
        text += Format("%lf\t// X RES %d\n", m_resolution.x, s);
        text += Format("%lf\t// Y RES %d\n", m_resolution.y, s);
    }
    return orientation::WriteTextFile(path, text);
}

// Restores names, sizes, origins and the resolution. The orientation, the outlines and the source
// image sizes are not in the record and keep what they held, so resampling needs them from
// elsewhere.
bool CStImage::ReadSteFile(const std::string& path) {
    platform::StdioFile file;
    if (!orientation::OpenTextFile(file, path))
        return false;
    std::vector<std::string> lines;
    if (!orientation::ReadAllLines(file, lines) || lines.size() < 14)
        return false;
    // Checked for both sides before a member is changed, so a record that is too short or has a
    // blank value line leaves the object as it was. The name line, k = 0, is not part of the
    // check.
    for (int s = 0; s < 2; ++s) {
        const std::string* line = &lines[static_cast<size_t>(s) * 7];
        for (int k = 1; k < 7; ++k) {
            if (orientation::IsBlankLine(line[k]))
                return false;
        }
    }
    for (int s = 0; s < 2; ++s) {
        const std::string* line = &lines[static_cast<size_t>(s) * 7];
        m_image[s].fileName = platform::Trim(line[0]);
        std::sscanf(line[1].c_str(), "%d", &m_width[s]);
        std::sscanf(line[2].c_str(), "%d", &m_height[s]);
        std::sscanf(line[3].c_str(), "%lf", &m_origin[s].x);
        std::sscanf(line[4].c_str(), "%lf", &m_origin[s].y);
        // Both sides write into the same member, so the second side's resolution is the one that
        // remains.
        std::sscanf(line[5].c_str(), "%lf", &m_resolution.x);
        std::sscanf(line[6].c_str(), "%lf", &m_resolution.y);
        // "nan" and "inf" scan as numbers; such a record would never equal itself.
        if (!std::isfinite(m_origin[s].x) || !std::isfinite(m_origin[s].y) ||
            !std::isfinite(m_resolution.x) || !std::isfinite(m_resolution.y))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- epipolar images

bool CStImage::LoadSourceImage(const std::string& path, CDib& image, const std::string& cachePath) {
    if (image.Load(path, cachePath))
        return true;
    // The file type is looked up only after loading has failed, to choose which message the user
    // gets.
    const unsigned id = GetImageFileType(path) == 3 ? stereo_text::kFormatNotSupported
                                                    : stereo_text::kFailedToReadFile;
    platform::ShowMessage(platform::FillMessage(stereo_text::Load(id), path));
    return false;
}

std::string CStImage::PairLabel() const {
    return SplitPath(m_image[0].fileName, 1) + " - " + SplitPath(m_image[1].fileName, 1);
}

// Fills m_width[side] entries of both arrays, which the caller must have sized. The image is a
// parameter because ResampleEpipolar passes its own copy with a freshly fitted fiducial transform,
// not the member.
void CStImage::MapRow(int side, const CImage& image, int row, double* mapX, double* mapY) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tolerance = image.pixelSize.x / 10.0;
    // Rows count downwards while y grows upwards: with the origin at y = 10 and a resolution of
    // 0.5, row 4 lies at y = 8.
    const double y = m_origin[side].y - row * m_resolution.y;
    for (int j = 0; j < m_width[side]; ++j) {
        const CXYZ normal(j * m_resolution.x + m_origin[side].x, y, 0.0);
        CXYZ photo, pixel;
        if (m_relOri.NormalToPhoto(side, normal, photo) &&
            image.PhotoToPixel(photo, pixel, true, tolerance)) {
            mapX[j] = pixel.x;
            mapY[j] = pixel.y;
        } else {
            // NaN fails the samplers' range comparisons, so it marks a pixel without a source
            // position and needs no separate flag.
            mapX[j] = nan;
            mapY[j] = nan;
        }
    }
}

namespace {

// The positions one at a time: the weights and sums of GetPixelBilinear in the same order, so
// that the bytes agree; a position is refused as there: off the image, on its last row or
// column, or NaN.
void SampleBilinearEach(const uint8_t* bottomRow, int64_t stride, int width, int height, int bpp,
                        const double* mapX, const double* mapY, int count, uint8_t* out) {
    const double lastX = width - 1, lastY = height - 1;
    for (int k = 0; k < count; ++k, out += bpp) {
        const double x = mapX[k], y = mapY[k];
        // The strict upper limits keep column ix + 1 and row iy + 1 inside the image: at width
        // 100, x stays below 99 and ix + 1 is at most 99. A refused position leaves its output
        // bytes untouched, so the caller must have set them beforehand.
        if (!(x >= 0.0 && y >= 0.0 && x < lastX && y < lastY))
            continue;
        const int64_t ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
        // Row iy is stored at height - 1 - iy; the row below it in the picture one stride lower.
        const uint8_t* top = bottomRow + (height - 1 - iy) * stride + ix * bpp;
        const uint8_t* bottom = top - stride;
        const double dx = x - static_cast<double>(ix), dy = y - static_cast<double>(iy);
        // The four weights sum to 1: dx = 0.25 and dy = 0.5 give 0.375, 0.125, 0.375 and 0.125.
        const double w00 = (1 - dx) * (1 - dy), w10 = dx * (1 - dy), w01 = (1 - dx) * dy,
                     w11 = dx * dy;
        if (bpp == 1) {
            const double v = w00 * top[0] + w10 * top[1] + w01 * bottom[0] + w11 * bottom[1];
            // No lower limit is needed, since neither the weights nor the bytes are negative.
            // Adding 0.5 before truncation rounds to nearest.
            out[0] = static_cast<uint8_t>(std::min(v + 0.5, 255.0));
            continue;
        }
        for (int c = 0; c < bpp; ++c) {
            const double v =
                w00 * top[c] + w10 * top[bpp + c] + w01 * bottom[c] + w11 * bottom[bpp + c];
            out[c] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
        }
    }
}

}  // namespace

// Expects bottomRow at the lowest picture row, with the rows above it at steps of stride. The
// vector loop takes grey pairs; colour, an odd last position and builds without SSE2 go through
// SampleBilinearEach, and both ways must give the same bytes.
void SampleBilinearRow(const uint8_t* bottomRow, int64_t stride, int width, int height, int bpp,
                       const double* mapX, const double* mapY, int count, uint8_t* out) {
    int k = 0;
#if defined(__SSE2__)
    // Grey, two positions at a time where both have a value: the same products and sums per
    // position as one at a time, in lanes.
    if (bpp == 1) {
        const double lastX = width - 1, lastY = height - 1;
        const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5),
                      top255 = _mm_set1_pd(255.0), maxX = _mm_set1_pd(lastX),
                      maxY = _mm_set1_pd(lastY);
        // The top picture row is stored last, so moving down the picture subtracts the stride.
        const uint8_t* rowOfZero = bottomRow + static_cast<int64_t>(height - 1) * stride;
        for (; k + 2 <= count; k += 2) {
            const __m128d x = _mm_loadu_pd(mapX + k), y = _mm_loadu_pd(mapY + k);
            const __m128d inside =
                _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(x, zero), _mm_cmpge_pd(y, zero)),
                           _mm_and_pd(_mm_cmplt_pd(x, maxX), _mm_cmplt_pd(y, maxY)));
            // A mask of 3 means both lanes are inside. Otherwise the pair goes to the scalar code,
            // which tests each position by itself; this has to happen before the pixel reads
            // below, which have no check of their own.
            if (_mm_movemask_pd(inside) != 3) {
                SampleBilinearEach(bottomRow, stride, width, height, 1, mapX + k, mapY + k, 2,
                                   out + k);
                continue;
            }
            const __m128i ix = _mm_cvttpd_epi32(x), iy = _mm_cvttpd_epi32(y);
            const __m128d dx = _mm_sub_pd(x, _mm_cvtepi32_pd(ix));
            const __m128d dy = _mm_sub_pd(y, _mm_cvtepi32_pd(iy));
            const __m128d ex = _mm_sub_pd(one, dx), ey = _mm_sub_pd(one, dy);
            const __m128d w00 = _mm_mul_pd(ex, ey), w10 = _mm_mul_pd(dx, ey),
                          w01 = _mm_mul_pd(ex, dy), w11 = _mm_mul_pd(dx, dy);
            const uint8_t* t0 = rowOfZero - static_cast<int64_t>(_mm_cvtsi128_si32(iy)) * stride +
                                _mm_cvtsi128_si32(ix);
            const uint8_t* t1 =
                rowOfZero -
                static_cast<int64_t>(_mm_cvtsi128_si32(_mm_srli_si128(iy, 4))) * stride +
                _mm_cvtsi128_si32(_mm_srli_si128(ix, 4));
            // a and b hold the upper left and upper right neighbours, c and d the lower ones, with
            // the first position in the low lane and the second in the high lane.
            const __m128d a = _mm_cvtepi32_pd(_mm_setr_epi32(t0[0], t1[0], 0, 0));
            const __m128d b = _mm_cvtepi32_pd(_mm_setr_epi32(t0[1], t1[1], 0, 0));
            const __m128d c = _mm_cvtepi32_pd(_mm_setr_epi32(t0[-stride], t1[-stride], 0, 0));
            const __m128d d = _mm_cvtepi32_pd(_mm_setr_epi32(t0[1 - stride], t1[1 - stride], 0, 0));
            // The terms are added in the scalar code's order; another order could round
            // differently and change a byte.
            __m128d v = _mm_add_pd(_mm_mul_pd(w00, a), _mm_mul_pd(w10, b));
            v = _mm_add_pd(v, _mm_mul_pd(w01, c));
            v = _mm_add_pd(v, _mm_mul_pd(w11, d));
            const __m128i bytes = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(v, half), top255));
            out[k] = static_cast<uint8_t>(_mm_cvtsi128_si32(bytes));
            out[k + 1] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
        }
        // The call below offsets the maps by k itself but writes from out, so out has to be moved
        // on to match.
        out += k;
    }
#endif
    SampleBilinearEach(bottomRow, stride, width, height, bpp, mapX + k, mapY + k, count - k, out);
}

// Writes one side's epipolar image from an already loaded source. False covers unusable input, a
// cancelled run and a failed write; progress may be null.
bool CStImage::ResampleEpipolar(int side, const CDib& source, const std::string& outputPath,
                                platform::ProgressSink* progress) const {
    if (side < 0 || side > 1 || !(m_resolution.x > 0.0) || !(m_resolution.y > 0.0))
        return false;
    // A copy, because fitting the fiducial transform changes the image and this method is const.
    CImage image = m_image[side];
    int sw = 0, sh = 0;
    source.GetDimensions(sw, sh);
    // The orientation and fiducials refer to pixels of the recorded image, so a source of another
    // size would be sampled at the wrong places.
    if (sw != image.width || sh != image.height)
        return false;
    if (!(image.pixelSize.x > 0.0) || !(image.pixelSize.y > 0.0))
        return false;
    // The similarity transform is tried only when the affine fit fails.
    if (!image.FitFiducialTransform(CImage::kAffineTransform) &&
        !image.FitFiducialTransform(CImage::kSimilarityTransform))
        return false;
    if (source.IsEmpty())
        return false;
    const int width = m_width[side], height = m_height[side];
    if (width <= 0 || height <= 0)
        return false;
    // Only grey and 24-bit sources have an epipolar form; any other kind is refused rather
    // than left as an empty image beside a .ste that claims it.
    const bool grey = source.GetBitCount() == 8 && source.IsGray256();
    const int bpp = grey ? 1 : 3;
    if (!grey && source.GetBitCount() != 24)
        return false;
    // Made beside the output and renamed over it once whole: a failed or cancelled run keeps
    // the file it was to replace instead of leaving a partial one in its place.
    CDib output;
    if (!output.CreateMappedImage(outputPath, width, height, grey ? 8 : 24, grey ? 256 : 0, grey,
                                  0))
        return false;
    if (progress) {
        progress->SetRange(0, height);
        std::string status = stereo_text::Load(side == 0 ? stereo_text::kTransformingLeft
                                                         : stereo_text::kTransformingRight);
        status = stereo_text::FillInt(
            stereo_text::FillInt(platform::FillMessage(status, PairLabel()), width), height);
        progress->SetStatus(status);
    }
    // A source whose rows lie one after another in one piece is sampled straight from them.
    const uint8_t* bottomRow = nullptr;
    // Holds only if the run starting at stored row 0 covers all sh rows; otherwise the pixels are
    // fetched one by one through GetPixelBilinear.
    const bool contiguous = source.GetStoredRun(0, sh, &bottomRow) == sh && bottomRow != nullptr;
    const int64_t stride = source.GetRowBytes();
    std::vector<double> mapX(width), mapY(width);
    std::vector<uint8_t> line(static_cast<size_t>(width) * bpp);
    for (int i = 0; i < height; ++i) {
        if (progress) {
            if (progress->CheckCancelButton())
                return false;
            progress->SetPos(i);
        }
        MapRow(side, image, i, mapX.data(), mapY.data());
        // Both samplers skip positions without a value, so without this clearing the previous
        // row's pixels would show through there.
        std::fill(line.begin(), line.end(), 0);
        if (contiguous) {
            SampleBilinearRow(bottomRow, stride, sw, sh, bpp, mapX.data(), mapY.data(), width,
                              line.data());
        } else {
            for (int j = 0; j < width; ++j) {
                unsigned char sample[4];
                if (GetPixelBilinear(source, mapX[j], mapY[j], sample))
                    std::memcpy(&line[static_cast<size_t>(j) * bpp], sample, bpp);
            }
        }
        // Picture row i goes to stored row height - 1 - i: with 100 rows, the top one is stored as
        // row 99.
        uint8_t* stored = output.GetStoredRow(height - 1 - i);
        if (stored == nullptr)
            return false;
        std::memcpy(stored, line.data(), line.size());
    }
    // The result is kept so that the mapping is closed whether or not the commit succeeded.
    const bool written = output.CommitMappedImage();
    output.CloseMapFile();
    return written;
}

bool CStImage::MakeEpipolarImage(int side, const std::string& outputPath,
                                 const std::string& cachePath,
                                 platform::ProgressSink* progress) const {
    // Tested here as well as in ResampleEpipolar, because side indexes m_image before that call.
    if (side < 0 || side > 1)
        return false;
    CDib source;
    if (!LoadSourceImage(m_image[side].fileName, source, cachePath))
        return false;
    return ResampleEpipolar(side, source, outputPath, progress);
}
