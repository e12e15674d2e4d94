/*
 * Finds feature points in a grey image: it reduces the image, corrects its brightness, smooths it,
 * thins the gradient maxima to chains, and reads branch points, corners, chain ends and polygon
 * vertices from them. MainEFP drives the steps over shared working buffers and one labeller. The
 * edge buffer holds the live pixels, the mark buffer holds 1 at branch points and 2 at corners,
 * and a chain whose pixel count was set to 0 is dead to the later steps. The saved maxima and
 * magnitudes let a reuse run or a second pass start again at the threshold without the image. The
 * drawing methods paint the edge buffer and point lists of an earlier run.
 */
#include "image/features/feature_extractor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/features/pixel_index.h"
#include "image/features/sobel_edges.h"
#include "image/features/sparse_scan.h"

namespace {

// The value plus 0.5 truncated toward zero.
inline int Rounded(double v) {
    // Halves go up, so 2.5 gives 3, but negative values do not go to the nearest integer: -2.0
    // gives -1.
    return static_cast<int>(v + 0.5);
}

}  // namespace

// ---- pixel buffers

template <class T>
int CImageBuffer<T>::Alloc(int w, int h) {
    // A size of zero or less is refused before Free, so the old pixels stay; the later failures
    // leave the buffer empty.
    if (w <= 0 || h <= 0)
        return 0;
    Free();
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The element count is kept as an int, so a larger product could not be stored in it.
    if (n > static_cast<size_t>(INT32_MAX))
        return 0;
    // Zeroed by the allocator: a large block comes as fresh zero pages, not cleared twice.
    pixels = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (pixels == nullptr)
        return 0;
    width = w;
    height = h;
    count = static_cast<int>(n);
    return 1;
}

template <class T>
void CImageBuffer<T>::Free() {
    std::free(pixels);
    pixels = nullptr;
    width = height = count = 0;
}

// The member templates are defined in this source file, so a further pixel type needs its own line
// here to link.
template class CImageBuffer<uint8_t>;
template class CImageBuffer<uint16_t>;

// ---- construction

CExtractFP::CExtractFP() {
    // Entry i is the cosine of i degrees in millionths, rounded down. The entries fall from
    // 1000000 to -1000000, and acos2 relies on that order.
    for (int i = 0; i <= 180; ++i)
        acosTable_[i] =
            static_cast<int>(std::floor(std::cos(i * std::numbers::pi / 180.0) * 1000000.0));
}

CExtractFP::~CExtractFP() = default;

// After this the saved maxima and magnitudes are null, so a reuse run fails in ReExtFP until a
// full run has filled them again.
void CExtractFP::Empty() {
    DeleteIntgData();
    edge_.Free();
    mark_.Free();
    saved_.Free();
    magnitude_.Free();
}

// ---- the run

int CExtractFP::MainEFP(const uint8_t* image, int width, int height, int reuse, int minEdge,
                        int reduce, int integerMode) {
    minEdge_ = minEdge;
    integer_ = integerMode;
    reduce_ = reduce;
    retryEnabled_ = 1;
    // A chain must gather this many times the largest gradient magnitude to stay: minEdge 15 gives
    // 1.5.
    edgeFactor_ = minEdge / 10.0;
    retryRatio_ = 2.5;

    // The saved magnitudes depend on the reduction and on the integer mode, so a change in either
    // forces a full run even if reuse was asked for. On a reuse run the image is not read at all;
    // minEdge may differ, because it acts only after the threshold.
    reuse_ = (reuse != 0 && reduce == prevReduce_ && integerMode == prevInteger_) ? 1 : 0;
    const uint8_t* source = nullptr;
    if (reuse_ == 0) {
        source = MakeProcImg(image, width, height);
        if (source == nullptr || !AllocImgMem())
            return 1;
    }
    prevReduce_ = reduce;
    prevMinEdge_ = minEdge;
    prevInteger_ = integerMode;

    bool ok;
    if (reuse_ != 0) {
        ok = ReExtFP();
    } else {
        // The brightness table is applied while PseudoGauss fetches its rows, so the caller's
        // image is never written, even at full size where source is that image.
        uint8_t table[256];
        const bool mapped = AutoCorrectBrit(source, table);
        PseudoGauss(source, work_.pixels, workWidth_, workHeight_, mapped ? table : nullptr);
        ok = ExtFP();
    }
    // On failure the point lists are not touched and still hold what they held before the call.
    if (!ok)
        return 1;
    // The order matters: SetFeaturePoint empties FeaturePoints, and SetVecPoint may then append
    // its vertices to that same list.
    SetFeaturePoint();
    SetVecPoint(5.0);
    return 0;
}

const uint8_t* CExtractFP::MakeProcImg(const uint8_t* image, int width, int height) {
    if (reduce_ == 0 || image == nullptr)
        return nullptr;
    // The division drops the remainder: a width of 101 reduced by 2 gives 50, and the last input
    // column is not used. A reduction larger than a side gives 0, which Alloc refuses.
    workWidth_ = width / reduce_;
    workHeight_ = height / reduce_;
    if (!work_.Alloc(workWidth_, workHeight_))
        return nullptr;
    // At full size the smoothing reads the input itself.
    if (reduce_ == 1)
        return image;
    // Here the result is both source and target of the smoothing that follows, which PseudoGauss
    // allows for.
    MakeReSizeImg(image, width, height, work_.pixels, workWidth_, workHeight_, reduce_);
    return work_.pixels;
}

void CExtractFP::MakeReSizeImg(const uint8_t* source, int sourceRow, int /*sourceHeight*/,
                               uint8_t* target, int targetWidth, int targetHeight, int block) {
    // For a block of 2, n is 4: a sum of 10, mean 2.5, gives (20 + 4) / 8 = 3, so halves round up.
    const int n = block * block;
    for (int i = 0; i < targetHeight; ++i) {
        for (int j = 0; j < targetWidth; ++j) {
            int sum = 0;
            for (int bi = 0; bi < block; ++bi) {
                const uint8_t* row = source + PixelIndex(block * j, block * i + bi, sourceRow);
                for (int bj = 0; bj < block; ++bj)
                    sum += row[bj];
            }
            // Rounded mean, exactly in integers.
            target[PixelIndex(j, i, targetWidth)] = static_cast<uint8_t>((2 * sum + n) / (2 * n));
        }
    }
}

// Alloc also zeroes each buffer, which ExtFP counts on for the marks.
bool CExtractFP::AllocImgMem() {
    return edge_.Alloc(workWidth_, workHeight_) && mark_.Alloc(workWidth_, workHeight_) &&
           saved_.Alloc(workWidth_, workHeight_) && magnitude_.Alloc(workWidth_, workHeight_);
}

// ---- brightness

void CExtractFP::StretchTable(int lo, int hi, uint8_t table[256]) {
    // Needs hi > lo. It maps lo to 0 and hi to 255: with 50 and 101 the scale is 5, and 60 becomes
    // 50. Entries outside lo to hi can wrap in the cast, so they must belong to values that the
    // image does not hold.
    const double s = 255.0 / (hi - lo);
    for (int v = 0; v < 256; ++v) {
        double value = v == 0 ? 0.01 : v;
        table[v] = static_cast<uint8_t>(Rounded(s * (value - lo)));
    }
}

void CExtractFP::GammaTable(double gamma, uint8_t table[256]) {
    for (int v = 0; v < 256; ++v) {
        // Zero is taken as 0.01, so a gamma below 1 lifts black a little too: with 0.5, value 0
        // becomes 2 and value 64 becomes 128.
        double x = v == 0 ? 0.01 / 255.0 : v / 255.0;
        int g = Rounded(255.0 * std::pow(x, gamma));
        table[v] = static_cast<uint8_t>(std::clamp(g, 0, 255));
    }
}

// Returns the truncated mean of the image as it leaves it, stretched or not, and 0 for an empty
// image. The table is written only when a stretch takes place.
int CExtractFP::StretchHist(uint8_t* image, int width, int height, uint8_t table[256]) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (n == 0)
        return 0;
    uint8_t lo = 255, hi = 0;
    int64_t sum = 0;
    for (size_t p = 0; p < n; ++p) {
        lo = std::min(lo, image[p]);
        hi = std::max(hi, image[p]);
        sum += image[p];
    }
    // A flat image has no range to stretch (the scale would divide by zero).
    if ((lo == 0 && hi == 255) || lo == hi)
        return static_cast<int>(sum / static_cast<int64_t>(n));
    StretchTable(lo, hi, table);
    sum = 0;
    for (size_t p = 0; p < n; ++p) {
        image[p] = table[image[p]];
        sum += image[p];
    }
    return static_cast<int>(sum / static_cast<int64_t>(n));
}

void CExtractFP::ConvGamma(uint8_t* image, int width, int height, uint8_t table[256],
                           double gamma) {
    GammaTable(gamma, table);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t p = 0; p < n; ++p)
        image[p] = table[image[p]];
}

// StretchHist and then, by the mean it gives, ConvGamma, made from one histogram as a
// single table; false when the table would change no value.
bool CExtractFP::AutoCorrectBrit(const uint8_t* image, uint8_t table[256]) const {
    const size_t n = static_cast<size_t>(workWidth_) * static_cast<size_t>(workHeight_);
    // Four histograms, so that runs of equal bytes do not wait on one counter.
    std::vector<uint32_t> counts(4 * 256, 0);
    size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        ++counts[image[p]];
        ++counts[256 + image[p + 1]];
        ++counts[512 + image[p + 2]];
        ++counts[768 + image[p + 3]];
    }
    for (; p < n; ++p)
        ++counts[image[p]];
    int64_t histogram[256];
    // These start values survive only when there are no pixels; v rises through the loop, so the
    // last value seen is the highest.
    int lo = 256, hi = -1;
    int64_t sum = 0;
    for (int v = 0; v < 256; ++v) {
        histogram[v] = int64_t{counts[v]} + counts[256 + v] + counts[512 + v] + counts[768 + v];
        if (histogram[v] != 0) {
            lo = std::min(lo, v);
            hi = v;
        }
        sum += v * histogram[v];
    }
    uint8_t stretch[256];
    const bool stretched = n > 0 && !((lo == 0 && hi == 255) || lo == hi);
    if (stretched) {
        StretchTable(lo, hi, stretch);
        // The mean after the stretch comes from the histogram by sending each value through the
        // table, which saves a second pass over the pixels.
        sum = 0;
        for (int v = 0; v < 256; ++v)
            sum += stretch[v] * histogram[v];
    }
    const int mean = n == 0 ? 0 : static_cast<int>(sum / static_cast<int64_t>(n));
    double gamma = 0.0;
    // Means from 60 to 99 get 0.5, and those from 100 to 230 get no curve. It is the mean after
    // the stretch that decides, so a dark image with a wide enough stretch may need none.
    if (mean < 60)
        gamma = 0.4;
    else if (mean < 100)
        gamma = 0.5;
    else if (mean > 230)
        gamma = 1.6;
    uint8_t curve[256];
    if (gamma != 0.0)
        GammaTable(gamma, curve);
    // The stretch comes first and the curve is looked up with its result, the order in which the
    // two separate steps would run.
    for (int v = 0; v < 256; ++v) {
        const uint8_t s = stretched ? stretch[v] : static_cast<uint8_t>(v);
        table[v] = gamma != 0.0 ? curve[s] : s;
    }
    return stretched || gamma != 0.0;
}

namespace {

// One row of the 3 x 3 binomial filter [1 2 1] x [1 2 1] / 16 (truncated) of rows a, b, c
// into out, columns 1 .. width - 2; the border columns take b's.
void SmoothRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, int width, uint8_t* out) {
    // Needs a width of at least 3, and out must not overlap the three input rows.
    out[0] = b[0];
    out[width - 1] = b[width - 1];
    int x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Gives a + 2b + c for eight neighbouring columns as 16-bit values. The full weighted sum is
    // at most 16 * 255 = 4080, so it cannot overflow.
    auto column = [&](int at) {
        auto load = [&](const uint8_t* row) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at)),
                                     zero);
        };
        return _mm_add_epi16(_mm_add_epi16(load(a), load(c)), _mm_slli_epi16(load(b), 1));
    };
    // The load at x + 1 reads bytes up to x + 8, which must stay within the row. At width 10 a
    // single step covers columns 1 to 8, and nothing is left for the scalar loop.
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(column(x - 1), column(x + 1)),
                                          _mm_slli_epi16(column(x), 1));
        const __m128i mean = _mm_srli_epi16(sum, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(mean, mean));
    }
#endif
    for (; x < width - 1; ++x) {
        int s = a[x - 1] + 2 * a[x] + a[x + 1] + 2 * (b[x - 1] + 2 * b[x] + b[x + 1]) + c[x - 1] +
                2 * c[x] + c[x + 1];
        out[x] = static_cast<uint8_t>(s >> 4);
    }
}

}  // namespace

// The source's rows, each through the table where there is one, smoothed into image; the
// border rows and columns keep their (mapped) values. Source and image may be one block:
// each row is read before it is written.
void CExtractFP::PseudoGauss(const uint8_t* source, uint8_t* image, int width, int height,
                             const uint8_t* table) {
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> ring(3 * w);
    auto fetch = [&](int y, uint8_t* to) {
        const uint8_t* from = source + PixelIndex(0, y, width);
        if (table == nullptr) {
            std::memcpy(to, from, w);
            return;
        }
        for (size_t x = 0; x < w; ++x)
            to[x] = table[from[x]];
    };
    // Without an interior there is nothing to smooth, so the rows are only sent through the table.
    if (width < 3 || height < 3) {
        for (int y = 0; y < height; ++y) {
            fetch(y, ring.data());
            std::memcpy(image + PixelIndex(0, y, width), ring.data(), w);
        }
        return;
    }
    // Three rows are held at a time, row y in slot y % 3. When source and image are one block, row
    // y - 1 has already been overwritten there, and the ring still has its unsmoothed values.
    auto row = [&](int y) { return ring.data() + static_cast<size_t>(y % 3) * w; };
    fetch(0, row(0));
    fetch(1, row(1));
    std::memcpy(image, row(0), w);
    for (int y = 1; y < height - 1; ++y) {
        // This takes the slot of row y - 2, which is no longer needed.
        fetch(y + 1, row(y + 1));
        SmoothRow(row(y - 1), row(y), row(y + 1), width, image + PixelIndex(0, y, width));
    }
    // The last turn of the loop fetched this row, so it is still in the ring.
    std::memcpy(image + PixelIndex(0, height - 1, width), row(height - 1), w);
}

// ---- edge detection

bool CExtractFP::ExtFP() {
    const int w = workWidth_, h = workHeight_;
    // The marks are fresh, all zero.
    DetectEdge(work_.pixels, w, h, edge_.pixels, mark_.pixels);
    if (!DetectCorner(edge_.pixels, w, h, mark_.pixels))
        return false;
    if (RemoveShortEdge(edge_.pixels, w, h, edgeFactor_))
        return true;
    // RemoveShortEdge gives false both when memory runs out and when it asks for a second pass. It
    // sets retryDone_ before asking, and that flag is what leads on to the second pass.
    if (retryDone_ == 0)
        return false;
    // Second pass at the lower gradient threshold. The marks are cleared before the
    // branch points are found again, as in the first pass, so that they are reported.
    std::memset(mark_.pixels, 0, static_cast<size_t>(mark_.count));
    if (!DetectEdgeRC(w, h, edge_.pixels, mark_.pixels))
        return false;
    if (!DetectCorner(edge_.pixels, w, h, mark_.pixels))
        return false;
    return RemoveShortEdge(edge_.pixels, w, h, edgeFactor_);
}

// Repeats everything after the gradient step from the saved maxima, so the buffers and
// gradThreshold_ must still be as the last run left them. The marks are cleared because the old
// corners and branch points would otherwise be reported again.
bool CExtractFP::ReExtFP() {
    if (saved_.pixels == nullptr || mark_.pixels == nullptr || magnitude_.pixels == nullptr)
        return false;
    const int w = workWidth_, h = workHeight_;
    std::memset(mark_.pixels, 0, static_cast<size_t>(mark_.count));
    DetectEdgeRC(w, h, edge_.pixels, mark_.pixels);
    if (!DetectCorner(edge_.pixels, w, h, mark_.pixels))
        return false;
    return RemoveShortEdge(edge_.pixels, w, h, edgeFactor_);
}

// The maxima go to saved_ as they are, for the second pass and reuse runs, and to edge
// above the gradient threshold.
void CExtractFP::DetectEdge(const uint8_t* image, int width, int height, uint8_t* edge,
                            uint8_t* mark) {
    SobelEdges(image, width, height, integer_ != 0, gradThreshold_, magnitude_.pixels,
               saved_.pixels, edge);
    ThinAndMarkBranches(width, height, edge, mark);
}

// The saved maxima above the gradient threshold become the edge again.
bool CExtractFP::DetectEdgeRC(int width, int height, uint8_t* edge, uint8_t* mark) {
    if (magnitude_.pixels == nullptr || saved_.pixels == nullptr || width < 1 || height < 1)
        return false;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint8_t* maxima = saved_.pixels;
    const uint16_t* mag = magnitude_.pixels;
    size_t p = 0;
#if defined(__SSE2__)
    // Magnitudes are at most 1443: signed 16-bit comparisons with a clamped threshold.
    const __m128i limit =
        _mm_set1_epi16(static_cast<int16_t>(std::clamp(gradThreshold_, -1, 32767)));
    for (; p + 16 <= n; p += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mag + p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mag + p + 8));
        // Each comparison gives all ones or zero in 16 bits, and the signed pack keeps that as
        // 0xff or 0 per byte, so the AND below keeps a maximum or clears it. A limit of -1 lets
        // every magnitude through, as the scalar loop does for any negative threshold.
        const __m128i above =
            _mm_packs_epi16(_mm_cmpgt_epi16(lo, limit), _mm_cmpgt_epi16(hi, limit));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(maxima + p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(edge + p), _mm_and_si128(m, above));
    }
#endif
    for (; p < n; ++p)
        edge[p] = mag[p] > gradThreshold_ ? maxima[p] : 0;
    ThinAndMarkBranches(width, height, edge, mark);
    return true;
}

// Thinning must come first. In the staircase (5,5), (6,5), (6,6), (7,6) the pixel (6,5) touches
// the three others, and DetectBP would take it for a branch point.
void CExtractFP::ThinAndMarkBranches(int width, int height, uint8_t* edge, uint8_t* mark) {
    Thinning8c(edge, width, height);
    DetectBP(edge, width, height, mark);
}

// Sorts a gradient into four classes, 0, 45, 90 and 135. The bounds are the tangents of 22.5 and
// 67.5 degrees: gx 10, gy 3 gives 0.3 and so 90. A zero gx is caught first because it would be the
// divisor.
int CExtractFP::CalcDeg4d(int gx, int gy) {
    if (gx == 0)
        return 0;
    double t = static_cast<double>(gy) / gx;
    double a = std::fabs(t);
    if (a <= 0.4142)
        return 90;
    if (a > 2.4142)
        return 0;
    return t > 0 ? 135 : 45;
}

// The same classes from integers, with the ratio in ten-thousandths. The quotient is truncated, so
// a ratio of 0.41425 becomes 4142 and still gives 90, where CalcDeg4d gives 135. The product gy *
// 10000 must fit an int.
int CExtractFP::CalcDeg4dIs(int gx, int gy) {
    if (gx == 0)
        return 0;
    int t = gy * 10000 / gx;
    int a = t < 0 ? -t : t;
    if (a <= 4142)
        return 90;
    if (a > 24142)
        return 0;
    return t > 0 ? 135 : 45;
}

// The integer square root rounded down, 0 for n of zero or less. The double root can be off by one
// for large n, and the two loops correct it in either direction.
int CExtractFP::sqrt3(int64_t n) {
    if (n <= 0)
        return 0;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return static_cast<int>(r);
}

int CExtractFP::sqrt2(int64_t n) {
    // For 12 the root is 3 and the rest 3, so it stays 3; for 13 the rest is 4 and the result is
    // 4.
    int64_t r = sqrt3(n);
    // (r + 0.5)^2 = r^2 + r + 0.25: round up when n passes r^2 + r.
    return static_cast<int>(n - r * r > r ? r + 1 : r);
}

void CExtractFP::Thinning8c(uint8_t* image, int width, int height) {
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        uint8_t* row = image + PixelIndex(0, y, width);
        // In place, in raster order: a pixel sees the pixels before it as already thinned.
        ForEachSetByte(row, 1, width - 1, [&](int x) {
            uint8_t* p = row + x;
            // A pixel with both a vertical and a horizontal neighbour can go, because those two
            // touch each other diagonally and the chain stays joined. Of (5,5), (6,5), (6,6) the
            // middle one is cleared. A pixel with no neighbour at all goes too.
            bool vertical = p[-w] != 0 || p[w] != 0;
            bool horizontal = p[-1] != 0 || p[1] != 0;
            bool diagonal = p[-w - 1] != 0 || p[-w + 1] != 0 || p[w - 1] != 0 || p[w + 1] != 0;
            if ((vertical && horizontal) || (!vertical && !horizontal && !diagonal))
                *p = 0;
        });
    }
}

void CExtractFP::DetectBP(uint8_t* edge, int width, int height, uint8_t* mark) {
    // Every pixel is judged on the edge as it came: the branch points leave it only after
    // the whole image is judged.
    std::vector<size_t> branches;
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        const uint8_t* row = edge + PixelIndex(0, y, width);
        ForEachSetByte(row, 1, width - 1, [&](int x) {
            const uint8_t* c = row + x;
            // An inner pixel of a thin chain has two set neighbours and an end has one; three or
            // more mean that several arms meet. Taking such pixels out cuts the edge into simple
            // chains that can be walked from end to end.
            int set = (c[-w - 1] != 0) + (c[-w] != 0) + (c[-w + 1] != 0) + (c[-1] != 0) +
                      (c[1] != 0) + (c[w - 1] != 0) + (c[w] != 0) + (c[w + 1] != 0);
            if (set > 2)
                branches.push_back(PixelIndex(x, y, width));
        });
    }
    for (size_t p : branches) {
        edge[p] = 0;
        mark[p] = 1;
    }
}

// ---- corners

bool CExtractFP::DetectCorner(uint8_t* edge, int width, int height, uint8_t* mark) {
    if (!labeller_.Label(edge, width, height, cornerMinLength_) ||
        !labeller_.CollectStats(labelLimit_))
        return false;
    // Only edge pixels carry labels: the dropped chains' pixels leave the edge.
    const int32_t* map = labeller_.LabelMap();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = edge + PixelIndex(0, y, width);
        const int32_t* labels = map + PixelIndex(0, y, width);
        ForEachSetByte(row, 0, width, [&](int x) {
            if (labels[x] < CLabelingEdge::kFirstLabel)
                row[x] = 0;
        });
    }
    MarkCorner(mark, width, height, cornerK_, cornerAngle_);
    return true;
}

// The direction offsets must be set before any chain is walked. CalcCorner tends to mark a run of
// pixels around one bend, RmvEPc then shrinks the runs, and RmvCornMark judges closed chains by
// the marks that are left.
void CExtractFP::MarkCorner(uint8_t* mark, int width, int height, int k, int angle) {
    SetDirectCode(width);
    for (int l = CLabelingEdge::kFirstLabel; l <= labeller_.HighestLabel(); ++l)
        if (labeller_.PixelCount(l) > 0)
            CalcCorner(l, k, angle, mark, 2);
    RmvEPc(mark, width, height, 10);
    RmvCornMark(2, 0.85);
}

// Codes 0 to 7 go round from lower left over down, right and up to left, so opposite directions
// differ by 4. The labeller's kDx and kDy must keep the same order, since SchNextPos tests a pixel
// by offset and moves by them.
void CExtractFP::SetDirectCode(int w) {
    const int codes[8] = {w - 1, w, w + 1, 1, 1 - w, -w, -w - 1, -1};
    std::copy(codes, codes + 8, offsets_);
}

// The first step out of a chain end: the code of the first neighbour with the same label, or 7 if
// it has none.
int CExtractFP::SchInitCode(CPoint p, int label) const {
    const int32_t* map = labeller_.LabelMap();
    const size_t c = PixelIndex(p.x, p.y, workWidth_);
    for (int d = 0; d < 8; ++d)
        if (map[c + offsets_[d]] == label)
            return d;
    return 7;
}

// Finds the first pixel of a chain in raster order within its bounding box, as a starting point
// for closed chains, which have no end to start from.
bool CExtractFP::SchStartPos(int label, CPoint& start) const {
    for (int y = labeller_.MinY(label); y <= labeller_.MaxY(label); ++y)
        for (int x = labeller_.MinX(label); x <= labeller_.MaxX(label); ++x)
            if (labeller_.LabelAt(x, y) == label) {
                start = CPoint{x, y};
                return true;
            }
    return false;
}

bool CExtractFP::SchNextPos(CPoint& p, int& dir, int label) const {
    const int32_t* map = labeller_.LabelMap();
    const size_t c = PixelIndex(p.x, p.y, workWidth_);
    // Every direction but the way back, starting three steps clockwise of it.
    for (int k = 5; k < 12; ++k) {
        int e = (dir + k) & 7;
        if (map[c + offsets_[e]] == label) {
            p.x += CLabelingEdge::kDx[e];
            p.y += CLabelingEdge::kDy[e];
            dir = e;
            return true;
        }
    }
    return false;
}

// The turn in degrees at the middle point x[k], between the chord that arrives from x[0] and the
// one that leaves for x[2k]. A straight run gives 0 and a reversal 180; with k = 1, (0,0), (1,0),
// (1,1) gives 90. If either chord has no length the result is 0.
int CExtractFP::CalcDegV2(const CPoint* x, int k) const {
    int ux = x[k].x - x[0].x, uy = x[k].y - x[0].y;
    int vx = x[2 * k].x - x[k].x, vy = x[2 * k].y - x[k].y;
    double dot = ux * vx + uy * vy;
    double norm = std::sqrt(static_cast<double>(ux * ux + uy * uy) * (vx * vx + vy * vy));
    if (norm <= 0.0)
        return 0;
    double c = std::clamp(dot / norm, -1.0, 1.0);
    return static_cast<int>(std::round(std::acos(c) * 180.0 / std::numbers::pi));
}

int CExtractFP::CalcDegV3(const CPoint* x, int k) const {
    int ux = x[k].x - x[0].x, uy = x[k].y - x[0].y;
    int vx = x[2 * k].x - x[k].x, vy = x[2 * k].y - x[k].y;
    int64_t dot = ux * vx + uy * vy;
    int64_t nn = static_cast<int64_t>(ux * ux + uy * uy) * (vx * vx + vy * vy);
    return acos2(dot, sqrt3(nn));
}

// Scales the cosine to millionths and returns the first whole degree whose table entry lies below
// it, which rounds upwards: 990000, about 8.1 degrees, lies between the entries for 8 and 9 and
// gives 9.
int CExtractFP::acos2(int64_t dot, int64_t norm) const {
    if (norm <= 0)
        return 0;
    int64_t q = dot * 1000000 / norm;
    for (int i = 0; i <= 180; ++i)
        if (acosTable_[i] < q)
            return i;
    return 180;
}

// Walks one chain with a window of 2k + 1 points and marks the middle point wherever the turn is
// greater than angle. A chain with fewer points than the window gets no mark if it is open.
void CExtractFP::CalcCorner(int label, int k, int angle, uint8_t* mark, int value) {
    const bool open = labeller_.HasEnds(label);
    CPoint start;
    int dir = 0;
    if (open) {
        start = labeller_.FirstEnd(label);
        dir = SchInitCode(start, label);
    } else if (!SchStartPos(label, start)) {
        return;
    }
    const int span = 2 * k + 1;
    // A window of the last span points, kept twice over so that it reads contiguously.
    std::vector<CPoint> ring(static_cast<size_t>(2 * span));
    int filled = 0, head = 0;
    // With span 3, pushing A, B, C, D leaves D, B, C in both halves and head at 1, and the three
    // points read from there are B, C, D. Once the window is full, head is always its oldest
    // point.
    auto push = [&](CPoint q) {
        ring[head] = q;
        ring[head + span] = q;
        head = (head + 1) % span;
        if (filled < span)
            ++filled;
    };
    push(start);
    // A closed chain is walked past its start by a whole window, so that the points near the start
    // also come to lie in the middle of one.
    const int steps = labeller_.PixelCount(label) + (open ? 0 : span);
    CPoint p = start;
    for (int s = 0; s < steps; ++s) {
        if (!SchNextPos(p, dir, label))
            break;
        if (open && p == start)
            break;
        push(p);
        if (filled < span)
            continue;
        const CPoint* window = &ring[head];  // oldest first
        int deg = integer_ != 0 ? CalcDegV3(window, k) : CalcDegV2(window, k);
        if (deg > angle)
            mark[PixelIndex(window[k].x, window[k].y, workWidth_)] = static_cast<uint8_t>(value);
    }
}

void CExtractFP::RmvEPc(uint8_t* mark, int width, int height, int passes) {
    // The corner marks are few: each pass visits only those still set, in raster order. A
    // pass judges each against the marks as the pass found them (cleared ones count, as
    // kGone, until the pass ends) and as they are now.
    constexpr uint8_t kGone = 0xff;
    std::vector<size_t> corners;
    for (int y = 1; y < height - 1; ++y)
        ForEachByteOf(mark + PixelIndex(0, y, width), 1, width - 1, 2,
                      [&](int x) { corners.push_back(PixelIndex(x, y, width)); });
    const ptrdiff_t w = width;
    const ptrdiff_t around[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
    std::vector<size_t> gone;
    for (int pass = 0; pass < passes; ++pass) {
        gone.clear();
        for (size_t p : corners) {
            int inCopy = 0, live = 0;
            for (ptrdiff_t o : around) {
                const uint8_t m = mark[p + o];
                inCopy += m == 2 || m == kGone;
                live += m == 2;
            }
            // Only the end of a run has exactly one marked neighbour. A run of five loses both
            // ends in each pass and leaves its middle mark after two. Of a pair, the first goes,
            // and the second then finds no live neighbour and stays, so a run never vanishes
            // altogether.
            if (inCopy == 1 && live >= 1) {
                mark[p] = kGone;
                gone.push_back(p);
            }
        }
        if (gone.empty())
            break;
        for (size_t p : gone)
            mark[p] = 0;
        std::erase_if(corners, [&](size_t p) { return mark[p] != 2; });
    }
}

void CExtractFP::RmvCornMark(int value, double ratio) {
    for (int l = CLabelingEdge::kFirstLabel; l <= labeller_.HighestLabel(); ++l) {
        if (labeller_.HasEnds(l) || labeller_.PixelCount(l) <= 0 || !labeller_.TraceChain(l))
            continue;
        const auto& points = labeller_.Points();
        int marked = 0;
        for (const CPoint& q : points)
            marked += mark_.pixels[PixelIndex(q.x, q.y, workWidth_)] == value;
        // A closed chain that bends nearly everywhere, such as a small ring, has no true corner,
        // so all its marks go: with 100 pixels and a ratio of 0.85, from 86 marks on. RmvEPc
        // cannot thin a ring marked all round, because no mark there has just one marked
        // neighbour.
        if (marked > ratio * labeller_.PixelCount(l))
            for (const CPoint& q : points)
                mark_.pixels[PixelIndex(q.x, q.y, workWidth_)] = 0;
    }
}

// ---- weak and jagged chains

bool CExtractFP::AllocIntgData(int count) {
    DeleteIntgData();
    if (count <= 0)
        return false;
    // The sums are indexed by label, so the count must be the highest label plus one; the trailing
    // parentheses start them at zero.
    labelSums_.reset(new (std::nothrow) int64_t[static_cast<size_t>(count)]());
    return labelSums_ != nullptr;
}

void CExtractFP::DeleteIntgData() {
    labelSums_.reset();
}

// Labels the edge afresh, since DetectCorner has cleared pixels, and then removes chains whose
// magnitudes add up to too little. False means either that memory ran out or that a second pass is
// wanted.
bool CExtractFP::RemoveShortEdge(uint8_t* edge, int width, int height, double factor) {
    if (!labeller_.Label(edge, width, height, 2) || !labeller_.CollectStats(labelLimit_))
        return false;
    if (!AllocIntgData(labeller_.HighestLabel() + 1))
        return false;
    // The labels lie on the edge pixels alone, so both passes visit only those.
    int32_t* map = labeller_.LabelMap();
    const uint16_t* mag = magnitude_.pixels;
    int maxMag = 0;
    for (int y = 0; y < height; ++y) {
        const size_t row = PixelIndex(0, y, width);
        ForEachSetByte(edge + row, 0, width, [&](int x) {
            const size_t p = row + static_cast<size_t>(x);
            int l = map[p];
            if (l < CLabelingEdge::kFirstLabel) {
                edge[p] = 0;
                return;
            }
            labelSums_[l] += mag[p];
            maxMag = std::max(maxMag, static_cast<int>(mag[p]));
        });
    }
    maxMagnitude_ = maxMag;

    // With a largest magnitude of 400 and a factor of 1.5 the limit is 600: five pixels of 100 go
    // and seven stay, so length and strength can make up for each other.
    const double threshold = Rounded(maxMag * factor);
    int64_t edgePixels = 0, removed = 0;
    for (int y = 0; y < height; ++y) {
        const size_t row = PixelIndex(0, y, width);
        ForEachSetByte(edge + row, 0, width, [&](int x) {
            const size_t p = row + static_cast<size_t>(x);
            int l = map[p];
            ++edgePixels;
            if (static_cast<double>(labelSums_[l]) < threshold) {
                ++removed;
                map[p] = CLabelingEdge::kDropped;
                edge[p] = 0;
                // The zero count is what tells the later steps that this chain is gone.
                labeller_.SetPixelCount(l, 0);
            }
        });
    }
    RemoveEdgeDirV3();
    if (reuse_ != 0)
        return true;
    // Kept pixels per removed one: 300 kept and 100 removed give 3, which is above a retryRatio_
    // of 2.5 and asks for the second pass. If nothing was removed, the ratio counts as 0 and there
    // is no retry. Chains dropped by RemoveEdgeDirV3 do not enter the count.
    double ratio = removed == 0 ? 0.0 : static_cast<double>(edgePixels - removed) / removed;
    if (retryEnabled_ != 0 && gradThreshold_ == initialThreshold_ && ratio > retryRatio_) {
        gradThreshold_ = retryThreshold_;
        retryDone_ = 1;
        return false;
    }
    return true;
}

// The turn between two successive steps in units of 45 degrees, counted only when both steps are
// diagonal. The points must be direct neighbours, as the differences index the table. Its -1 entry
// is never read, because a step that does not move returns 0 first.
int CExtractFP::SubDirCode(CPoint a, CPoint b, CPoint c) {
    static constexpr int kCode[3][3] = {{0, 7, 6}, {1, -1, 5}, {2, 3, 4}};  // [dx+1][dy+1]
    int dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - b.x, dy2 = c.y - b.y;
    if (dx1 == 0 || dy1 == 0 || dx2 == 0 || dy2 == 0)
        return 0;
    int d = std::abs(kCode[dx1 + 1][dy1 + 1] - kCode[dx2 + 1][dy2 + 1]);
    // The codes form a ring: 0 and 6 differ by 6 one way round and by 2 the other, and the shorter
    // way counts.
    return d <= 4 ? d : 8 - d;
}

void CExtractFP::RemoveEdgeDirV3() {
    uint8_t* edge = edge_.pixels;
    for (int l = CLabelingEdge::kFirstLabel; l <= labeller_.HighestLabel(); ++l) {
        if (labeller_.PixelCount(l) <= 3 || !labeller_.TraceChain(l))
            continue;
        const auto& pts = labeller_.Points();
        const int n = static_cast<int>(pts.size());
        if (n < 3)
            continue;
        int sum = 0;
        for (int i = 0; i + 2 < n; ++i)
            sum += SubDirCode(pts[i], pts[i + 1], pts[i + 2]);
        // The mean turn per triple of points, in percent. Twelve points make ten triples; three
        // right-angle turns between diagonals give a sum of 6 and 60, so the chain is dropped,
        // while one gives 20 and it stays.
        if (static_cast<double>(sum) / (n - 2) * 100.0 > 40.0) {
            for (const CPoint& q : pts) {
                labeller_.SetLabelAt(q.x, q.y, CLabelingEdge::kDropped);
                edge[PixelIndex(q.x, q.y, workWidth_)] = 0;
            }
            labeller_.SetPixelCount(l, 0);
        }
    }
}

// ---- result collection

bool CExtractFP::CheckAroundLab(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int l = labeller_.LabelAt(x + dx, y + dy);
            if (l >= CLabelingEdge::kFirstLabel && labeller_.PixelCount(l) > 0)
                return true;
        }
    return false;
}

bool CExtractFP::CheckAroundBP(const uint8_t* mark, int x, int y, int value) const {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (mark[PixelIndex(x + dx, y + dy, workWidth_)] == value)
                return true;
    return false;
}

void CExtractFP::SetFeaturePoint() {
    FeaturePoints.RemoveAll();
    CornerPoints.RemoveAll();
    EndPoints.RemoveAll();
    const int w = workWidth_, h = workHeight_;
    const uint8_t* mark = mark_.pixels;
    for (int y = 1; y < h - 1; ++y) {
        const uint8_t* row = mark + PixelIndex(0, y, w);
        ForEachSetByte(row, 1, w - 1, [&](int x) {
            uint8_t m = row[x];
            // Marks outlive the chains removed after them, so a mark counts only if a living chain
            // still touches it. Branch points were taken out of the edge themselves, which is why
            // the neighbours are searched as well.
            if ((m != 1 && m != 2) || !CheckAroundLab(x, y))
                return;
            CPoint q = ToInput(CPoint{x, y});
            if (colorResult_ != 0 && m == 2)
                CornerPoints.Add(q);
            else
                FeaturePoints.Add(q);
        });
    }
    for (int l = CLabelingEdge::kFirstLabel; l <= labeller_.HighestLabel(); ++l) {
        if (labeller_.PixelCount(l) <= 0 || !labeller_.HasEnds(l))
            continue;
        // An end beside a branch point is only the place where DetectBP cut the chain, and the
        // branch point already stands for it.
        for (CPoint end : {labeller_.FirstEnd(l), labeller_.SecondEnd(l)}) {
            // An empty slot (a chain with one end only) is no point.
            if (end.x == 0 || CheckAroundBP(mark, end.x, end.y, 1))
                continue;
            (colorResult_ != 0 ? EndPoints : FeaturePoints).Add(ToInput(end));
        }
    }
}

namespace {

struct Line {
    double slope;
    double intercept;
};

Line CalcLine(CPoint a, CPoint b) {
    // A vertical line gets a very steep slope instead of a division by zero. The error is small:
    // for x = 10, the point (13,5) comes out at 2.99995 instead of 3.
    double slope = a.x == b.x ? 100000.0 : static_cast<double>(a.y - b.y) / (a.x - b.x);
    return Line{slope, a.y - slope * a.x};
}

double CalcDistPtoL(const Line& line, CPoint p) {
    return std::fabs(line.slope * p.x - p.y + line.intercept) /
           std::sqrt(line.slope * line.slope + 1.0);
}

}  // namespace

// Approximates each living chain by a polygon and reports the vertices it had to add. The
// tolerance is a distance in working pixels, before ToInput.
void CExtractFP::SetVecPoint(double tolerance) {
    int longest = 0;
    for (int l = CLabelingEdge::kFirstLabel; l <= labeller_.HighestLabel(); ++l)
        longest = std::max(longest, labeller_.PixelCount(l));
    if (longest <= 0)
        return;
    std::unique_ptr<uint8_t[]> vertex(new (std::nothrow) uint8_t[longest]);
    std::unique_ptr<uint8_t[]> fixed(new (std::nothrow) uint8_t[longest]);
    if (vertex == nullptr || fixed == nullptr)
        return;
    VecPoints.RemoveAll();
    // V holds 1 at polygon vertices and 2 at the last point, which ends the scan. F marks the
    // points that were vertices from the start, the corners and both ends, which SetFeaturePoint
    // deals with.
    uint8_t* V = vertex.get();
    uint8_t* F = fixed.get();
    for (int l = CLabelingEdge::kFirstLabel; l <= labeller_.HighestLabel(); ++l) {
        if (labeller_.PixelCount(l) <= 2 || !labeller_.TraceChain(l))
            continue;
        const auto& pts = labeller_.Points();
        const int n = static_cast<int>(pts.size());
        if (n < 2)
            continue;
        std::memset(V, 0, static_cast<size_t>(n));
        std::memset(F, 0, static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            if (mark_.pixels[PixelIndex(pts[i].x, pts[i].y, workWidth_)] == 2)
                V[i] = F[i] = 1;
        V[0] = 1;
        // This must come after the corner marks are copied: a 1 in the last place would let the
        // scan run past the end of the chain.
        V[n - 1] = 2;
        F[0] = F[n - 1] = 1;
        // Split every segment at its farthest point until all points lie within the
        // tolerance of the polygon.
        bool changed = true;
        while (changed) {
            changed = false;
            int j = 0;
            while (V[j] != 2) {
                int k = j + 1;
                while (V[k] == 0)
                    ++k;
                Line line = CalcLine(pts[j], pts[k]);
                int far = -1;
                double best = -1.0;
                for (int i = j + 1; i < k; ++i) {
                    double d = CalcDistPtoL(line, pts[i]);
                    if (d > best) {
                        best = d;
                        far = i;
                    }
                }
                // A segment is split at most once per round, and the halves are judged in the next
                // round. Each split adds a vertex between two others, so the loop must end.
                if (far >= 0 && best > tolerance) {
                    V[far] = 1;
                    changed = true;
                }
                j = k;
            }
        }
        for (int i = 0; i < n; ++i)
            if (V[i] != 0 && F[i] == 0)
                (colorResult_ != 0 ? VecPoints : FeaturePoints).Add(ToInput(pts[i]));
    }
}

// ---- result images

namespace {

// Each edge pixel becomes a block of reduce by reduce image pixels, clipped at the right and lower
// border.
void PaintEdges(const CbImage& edge, int reduce, uint8_t* image, int width, int height, int value) {
    if (edge.pixels == nullptr)
        return;
    for (int y = 0; y < edge.height; ++y)
        for (int x = 0; x < edge.width; ++x) {
            if (edge.pixels[PixelIndex(x, y, edge.width)] == 0)
                continue;
            for (int by = 0; by < reduce; ++by)
                for (int bx = 0; bx < reduce; ++bx) {
                    int px = reduce * x + bx, py = reduce * y + by;
                    if (px < width && py < height)
                        image[PixelIndex(px, py, width)] = static_cast<uint8_t>(value);
                }
        }
}

void RaiseTo(uint8_t* image, int width, int height, uint8_t floor) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t p = 0; p < n; ++p)
        image[p] = std::max(image[p], floor);
}

void DrawPoint(const platform::Array<CPoint>& points, int value, int reduce, uint8_t* image,
               int width, int height) {
    const uint8_t v = static_cast<uint8_t>(value);
    for (int i = 0; i < points.GetSize(); ++i) {
        const int x = points[i].x, y = points[i].y;
        if (reduce == 2 || reduce == 4) {
            // With r = 2 this is a 6 x 6 square with a 2 x 2 hole, so the point itself stays
            // visible. Points whose square would cross the border are skipped whole, not clipped.
            const int r = reduce;
            // Hollow square of 3r x 3r around the r x r block at (x, y).
            if (!(x > r - 1 && x < width - (2 * r - 1) && y > r - 1 && y < height - (2 * r - 1)))
                continue;
            for (int py = y - r; py < y + 2 * r; ++py)
                for (int px = x - r; px < x + 2 * r; ++px)
                    if (px < x || px >= x + r || py < y || py >= y + r)
                        image[PixelIndex(px, py, width)] = v;
        } else {
            if (!(x > 0 && x < width - 1 && y > 0 && y < height - 1))
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        image[PixelIndex(x + dx, y + dy, width)] = v;
        }
    }
}

}  // namespace

bool CExtractFP::MakeResultImg(uint8_t* image, int width, int height, int edgeValue, int pointValue,
                               int drawEdges) const {
    if (image == nullptr || width <= 0 || height <= 0)
        return true;
    // After this no image pixel is below 2, so the values 0 and 1 can stand for edges and points
    // without being confused with the picture.
    RaiseTo(image, width, height, 2);
    if (drawEdges != 0)
        PaintEdges(edge_, reduce_, image, width, height, edgeValue);
    const uint8_t v = static_cast<uint8_t>(pointValue);
    for (int i = 0; i < FeaturePoints.GetSize(); ++i) {
        const int x = FeaturePoints[i].x, y = FeaturePoints[i].y;
        // The four diagonal neighbours are written too, so a point on the border is left out.
        if (!(x > 0 && x < width - 1 && y > 0 && y < height - 1))
            continue;
        image[PixelIndex(x, y, width)] = v;
        image[PixelIndex(x - 1, y - 1, width)] = v;
        image[PixelIndex(x + 1, y - 1, width)] = v;
        image[PixelIndex(x - 1, y + 1, width)] = v;
        image[PixelIndex(x + 1, y + 1, width)] = v;
    }
    return true;
}

bool CExtractFP::MakeResultImgV2(uint8_t* image, int width, int height, int edgeValue,
                                 int featureValue, int cornerValue, int endValue, int vecValue,
                                 int drawEdges) const {
    if (image == nullptr || width <= 0 || height <= 0)
        return true;
    // Here the values 0 to 4 are kept clear, one for each of the five things drawn.
    RaiseTo(image, width, height, 5);
    if (drawEdges != 0)
        PaintEdges(edge_, reduce_, image, width, height, edgeValue);
    // Later drawings cover earlier ones where they overlap: polygon vertices lie on top and edges
    // at the bottom.
    DrawPoint(FeaturePoints, featureValue, reduce_, image, width, height);
    DrawPoint(CornerPoints, cornerValue, reduce_, image, width, height);
    DrawPoint(EndPoints, endValue, reduce_, image, width, height);
    DrawPoint(VecPoints, vecValue, reduce_, image, width, height);
    return true;
}
