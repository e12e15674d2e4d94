/*
 * Finds edges in 8-bit images and the strongest straight line in an edge mask, writing the result
 * over the caller's buffer. Both edge detectors take gradients, keep the maxima across the edge,
 * split them by two thresholds into edges and weak pixels, and let weak pixels join edges in
 * repeated passes before optional thinning. One holds float planes of the whole image, the other
 * only three rows of integer Sobel terms at a time. Parameters have to be set before a run, and
 * the line search counts exactly the value 255 that the detectors write.
 */
#include "image/features/edge_detectors.h"
#include "image/features/gradient_direction.h"
#include "image/features/pixel_index.h"
#include "image/features/sparse_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Zero counts as positive, so the result is never 0 and a step by it always leaves the current
// pixel.
inline int Sign(float v) {
    return v < 0.0f ? -1 : 1;
}

// Clears edge pixels that have an edge neighbour above or below and one left or right;
// with isolated set, also edge pixels without any edge neighbour. onlyWeak restricts the
// first rule to pixels that were weak (weak may be null otherwise). One raster pass in
// place; only the few edge pixels are visited.
void ThinEdges(uint8_t* edge, const uint8_t* weak, int width, int height, bool isolated,
               bool onlyWeak) {
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        uint8_t* row = edge + PixelIndex(0, y, width);
        // The callback clears only the pixel it stands on, and later pixels see that. With edges
        // at (1,1), (2,1) and (2,2), the corner (2,1) goes; (2,2) then has no direct neighbour
        // left but survives through its diagonal one, so the line stays connected.
        ForEachSetByte(row, 1, width - 1, [&](int x) {
            uint8_t* e = row + x;
            bool vertical = e[-w] != 0 || e[w] != 0;
            bool horizontal = e[-1] != 0 || e[1] != 0;
            bool diagonal = e[-w - 1] != 0 || e[-w + 1] != 0 || e[w - 1] != 0 || e[w + 1] != 0;
            if (vertical && horizontal && (!onlyWeak || weak[PixelIndex(x, y, width)] != 0))
                *e = 0;
            else if (isolated && !vertical && !horizontal && !diagonal)
                *e = 0;
        });
    }
}

}  // namespace

// ---- CEdgeDetector

void CEdgeDetector::SetParams(int halfSize, float sigma, float low, float high, int passes) {
    // Stored unchecked; Run rejects a negative half size or a sigma that is not positive. Whether
    // low and high are absolute or multiples of the measured noise depends on thresholdMode_.
    halfSize_ = halfSize;
    sigma_ = sigma;
    low_ = low;
    high_ = high;
    passes_ = passes;
}

int CEdgeDetector::Run(uint8_t* image, int width, int height, int thinning, int overlay) {
    // Written as a negated comparison so that a NaN sigma is refused too.
    if (image == nullptr || width <= 0 || height <= 0 || halfSize_ < 0 || !(sigma_ > 0.0f))
        return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> gx, gy, mag;
    std::vector<uint8_t> edge, weak;
    std::vector<double> kernel;
    const int r = halfSize_;
    const int side = 2 * r + 1;
    // The large buffers are obtained before the first write to the image, so a return of 0 leaves
    // it untouched.
    try {
        gx.assign(n, 0.0f);
        gy.assign(n, 0.0f);
        mag.assign(n, 0.0f);
        edge.assign(n, 0);
        weak.assign(n, 0);
        kernel.resize(static_cast<size_t>(side) * side);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // K[j][k] = -k exp(-(j^2 + k^2) / (2 sigma^2)) / (2 pi sigma^4), j row and k column
    // offset; the vertical gradient uses the transposed kernel.
    const double s2 = static_cast<double>(sigma_) * sigma_;
    // The sign makes gx positive where the left side is brighter. With r = 1 and sigma = 1 the
    // weight at j = 0, k = -1 is exp(-0.5) / 6.283, about 0.097, and the one at k = 1 is its
    // negative.
    for (int j = -r; j <= r; ++j)
        for (int k = -r; k <= r; ++k)
            kernel[PixelIndex(k + r, j + r, side)] =
                -k * std::exp(-(j * j + k * k) / (2.0 * s2)) / (6.28318530718 * s2 * s2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sx = 0.0, sy = 0.0;
            // Clips the kernel to the image, which amounts to taking pixels outside as 0. At x = 0
            // only offsets from 0 to r remain.
            const int j0 = std::max(-r, -y), j1 = std::min(r, height - 1 - y);
            const int k0 = std::max(-r, -x), k1 = std::min(r, width - 1 - x);
            for (int j = j0; j <= j1; ++j) {
                const uint8_t* row = image + PixelIndex(x, y + j, width);
                for (int k = k0; k <= k1; ++k) {
                    double v = row[k];
                    sx += v * kernel[PixelIndex(k + r, j + r, side)];
                    sy += v * kernel[PixelIndex(j + r, k + r, side)];
                }
            }
            size_t p = PixelIndex(x, y, width);
            gx[p] = static_cast<float>(sx);
            gy[p] = static_cast<float>(sy);
            mag[p] = std::sqrt(gx[p] * gx[p] + gy[p] * gy[p]);
        }
    }

    // Non-maximum suppression with the neighbours' gradients projected on the pixel's
    // own and interpolated across the gradient direction.
    auto projected = [&](size_t p, int x, int y) {
        size_t q = PixelIndex(x, y, width);
        return gx[p] * gx[q] + gy[p] * gy[q];
    };
    double noiseSum = 0.0;
    // The two outermost rows and columns are never marked, here or in the hysteresis below, which
    // keeps their neighbour reads inside the image.
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            size_t p = PixelIndex(x, y, width);
            const float m = mag[p];
            // A zero gradient has no direction, and m is a divisor below.
            if (!(m > 0.0f))
                continue;
            const int sx = Sign(gx[p]), sy = Sign(gy[p]);
            const float ax = std::fabs(gx[p]), ay = std::fabs(gy[p]);
            float u, t, v;
            // The gradient line passes between a straight and a diagonal neighbour. For gx = 1 and
            // gy = 4 it crosses the next row a quarter of the way to the diagonal, so the weights
            // are 1 and 3. They sum to ay, which is why the pixel's own value is scaled by ay
            // instead of dividing both sides.
            if (ax < ay) {
                u = (ax * projected(p, x - sx, y - sy) + (ay - ax) * projected(p, x, y - sy)) / m;
                t = (ax * projected(p, x + sx, y + sy) + (ay - ax) * projected(p, x, y + sy)) / m;
                v = ay * m;
            } else {
                u = (ay * projected(p, x - sx, y - sy) + (ax - ay) * projected(p, x - sx, y)) / m;
                t = (ay * projected(p, x + sx, y + sy) + (ax - ay) * projected(p, x + sx, y)) / m;
                v = ax * m;
            }
            // A tie with one neighbour passes but a tie with both does not, so the inside of a
            // flat ridge yields no edge.
            if ((t <= v && u < v) || (t < v && u <= v))
                edge[p] = 1;
            // Second differences vanish where the gradient changes evenly, so mainly irregular
            // variation adds to the noise sum.
            double dx = 2.0 * gx[p] - gx[p - 1] - gx[p + 1];
            double dy = 2.0 * gy[p] - gy[p - width] - gy[p + width];
            noiseSum += dx * dx + dy * dy;
        }
    }
    // In mode 1 the limits are used as given; otherwise they are factors, so noise 4 with low 2
    // and high 5 gives bounds of 8 and 20.
    if (thresholdMode_ == 1) {
        noise_ = 0.0f;
        effectiveLow_ = low_;
        effectiveHigh_ = high_;
    } else {
        noise_ = static_cast<float>(std::sqrt(noiseSum / static_cast<double>(n)));
        effectiveLow_ = noise_ * low_;
        effectiveHigh_ = noise_ * high_;
    }
    // With bounds 8 and 20, a maximum of 5 is dropped, 12 turns weak, and 20 stays an edge.
    for (size_t p = 0; p < n; ++p) {
        if (edge[p] == 0)
            continue;
        if (mag[p] < effectiveLow_) {
            edge[p] = 0;
        } else if (mag[p] < effectiveHigh_) {
            edge[p] = 0;
            weak[p] = 1;
        }
    }

    // Hysteresis: weak pixels join an edge that runs on beside them.
    for (int pass = 0; pass < passes_; ++pass) {
        bool changed = false;
        for (int y = 2; y < height - 2; ++y) {
            for (int x = 2; x < width - 2; ++x) {
                size_t p = PixelIndex(x, y, width);
                if (weak[p] == 0 || edge[p] != 0)
                    continue;
                const int sx = Sign(gx[p]), sy = Sign(gy[p]);
                bool joined;
                // Looks only along the edge, at right angles to the gradient. For a steep gradient
                // with both signs positive these are left, right, lower left and upper right; the
                // other two diagonals lie across the edge and do not count.
                if (std::fabs(gx[p]) < std::fabs(gy[p]))
                    joined = edge[PixelIndex(x - sx, y, width)] ||
                             edge[PixelIndex(x + sx, y, width)] ||
                             edge[PixelIndex(x - sx, y + sy, width)] ||
                             edge[PixelIndex(x + sx, y - sy, width)];
                else
                    joined = edge[PixelIndex(x, y + sy, width)] ||
                             edge[PixelIndex(x - sx, y + sy, width)] ||
                             edge[PixelIndex(x, y - sy, width)] ||
                             edge[PixelIndex(x + sx, y - sy, width)];
                if (joined) {
                    // The weak mark stays set on a joined pixel, because the thinning with
                    // onlyWeak relies on it to tell joined pixels from strong ones.
                    edge[p] = 1;
                    changed = true;
                }
            }
        }
        // A pass without a change would repeat itself, so further ones are pointless.
        if (!changed)
            break;
    }

    if (thinning == 2)
        ThinEdges(edge.data(), weak.data(), width, height, true, false);
    else if (thinning == 1)
        ThinEdges(edge.data(), weak.data(), width, height, false, true);

    // Edges become 255 either way; a nonzero overlay keeps the picture around them, while 0 blacks
    // out the rest.
    for (size_t p = 0; p < n; ++p) {
        if (edge[p] != 0)
            image[p] = 255;
        else if (overlay == 0)
            image[p] = 0;
    }
    return 1;
}

// ---- CCannyEdge

void CCannyEdge::Init() {
    // With both thresholds at 0 nothing turns weak: any maximum with a magnitude of at least 1 is
    // an edge at once, and the passes have no work until SetParams is called.
    low_ = 0;
    high_ = 0;
    passes_ = 15;
    thinning_ = 1;
    outputMode_ = 0;
}

int CCannyEdge::SetParams(int low, int high, int passes, int thinning, int outputMode) {
    low_ = low;
    high_ = high;
    passes_ = passes;
    thinning_ = thinning;
    outputMode_ = outputMode;
    return 1;
}

namespace {

// Sobel terms at the interior pixels; 0 where the 3x3 neighbourhood touches a black pixel,
// so that empty image areas make no edges.
void CannyGradient(const uint8_t* image, int width, int height, std::vector<int>& gx,
                   std::vector<int>& gy) {
    // Skipped pixels are not written, so the caller must hand in vectors already filled with
    // zeros.
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            size_t p = PixelIndex(x, y, width);
            const uint8_t* c = image + p;
            const uint8_t a0 = c[-w - 1], a1 = c[-w], a2 = c[-w + 1];
            const uint8_t b0 = c[-1], b1 = c[0], b2 = c[1];
            const uint8_t d0 = c[w - 1], d1 = c[w], d2 = c[w + 1];
            if (a0 == 0 || a1 == 0 || a2 == 0 || b0 == 0 || b1 == 0 || b2 == 0 || d0 == 0 ||
                d1 == 0 || d2 == 0)
                continue;
            gx[p] = (a0 + 2 * b0 + d0) - (a2 + 2 * b2 + d2);
            gy[p] = (a0 + 2 * a1 + a2) - (d0 + 2 * d1 + d2);
        }
    }
}

}  // namespace

int CCannyEdge::EstimateThreshold(const uint8_t* image, int width, int height) {
    // Returns 0 for unusable arguments and -1 when memory runs out, leaving the stored estimate as
    // it was. The detection thresholds are not changed; applying the result is up to the caller.
    if (image == nullptr || width <= 0 || height <= 0)
        return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> gx, gy;
    try {
        gx.assign(n, 0);
        gy.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    CannyGradient(image, width, height, gx, gy);
    double sum = 0.0;
    int64_t used = 0;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            size_t p = PixelIndex(x, y, width);
            // Also rules out positions beside the image border, where the terms are 0, and those
            // next to areas masked by black pixels, whose artificial zeros would look like strong
            // noise.
            if (gx[p - 1] == 0 || gx[p] == 0 || gx[p + 1] == 0 || gy[p - width] == 0 ||
                gy[p] == 0 || gy[p + width] == 0)
                continue;
            double dy = 2.0 * gy[p] - gy[p - width] - gy[p + width];
            double dx = 2.0 * gx[p] - gx[p - 1] - gx[p + 1];
            // The estimate is the rounded root of the mean: if the two differences were 4 and 3 at
            // each position used, the result would be 5.
            sum += dy * dy + dx * dx;
            ++used;
        }
    }
    // No position with a full gradient neighbourhood: no noise to measure.
    estimate_ = used == 0 ? 0 : static_cast<int>(std::sqrt(sum / used) + 0.5);
    return estimate_;
}

namespace {

// tan(22.5 degrees), the bound between the quantised gradient directions. No quotient of
// Sobel terms (each at most 1020 in size) comes within 3e-4 of it, so these comparisons in
// doubles classify every gradient as its angle does.
constexpr double kCannyTan22 = 0.41421356237309503;

// The direction NeighboursAcrossEdge takes for the gradient (gx, gy), not both 0: 90 within
// 22.5 degrees of the x axis, 0 within 22.5 degrees of the y axis, 135 where gx and gy have
// the same sign between them, else 45.
inline int CannyDirection(int gx, int gy) {
    // Turning both signs gives the opposite direction on the same line, so only gy >= 0 needs
    // classifying.
    if (gy < 0) {
        gx = -gx;
        gy = -gy;
    }
    const int ax = gx < 0 ? -gx : gx;
    // For (100, 30) the bound is 41.4, so the direction is 90; (30, 100) gives 0, (80, 60) gives
    // 135 and (-80, 60) gives 45.
    if (gy <= kCannyTan22 * ax)
        return 90;
    if (ax <= kCannyTan22 * gy)
        return 0;
    return gx > 0 ? 135 : 45;
}

// sqrt(n) + 0.5 truncated; n is at most 2 * 1020^2, so no root lies near a half and the
// double sum rounds as the exact one.
inline uint16_t CannyMagnitude(int n) {
    // A root of 1.41 gives 1 and one of 1.73 gives 2. The smallest nonzero n, 1, gives 1, so a
    // magnitude of 0 always means no gradient.
    return static_cast<uint16_t>(static_cast<int>(std::sqrt(static_cast<double>(n)) + 0.5));
}

// Row y (1 .. height - 2) of the Sobel terms and their rounded magnitudes, as CannyGradient
// gives them: 0 in the first and last column and where the 3 x 3 neighbourhood holds a black
// pixel.
void CannyRow(const uint8_t* image, int width, int y, int16_t* gx, int16_t* gy, uint16_t* mag) {
    // Reads the rows above and below, so y must not be the first or last row.
    const uint8_t* a = image + PixelIndex(0, y - 1, width);
    const uint8_t* b = a + width;
    const uint8_t* c = b + width;
    gx[0] = gy[0] = gx[width - 1] = gy[width - 1] = 0;
    mag[0] = mag[width - 1] = 0;
    // Shared by both loops: the vector loop advances it by eights and the scalar loop finishes
    // from wherever it stopped.
    int x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128d half = _mm_set1_pd(0.5);
    // Loads exactly eight bytes, so the last block does not read past the row's final column.
    auto bytes = [](const uint8_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    // Takes roots of four 32-bit sums, two at a time in doubles; the shuffle brings the upper pair
    // down. Adding a half and truncating matches CannyMagnitude, so both loops round alike.
    auto root = [&](__m128i n) {
        const __m128d lo = _mm_add_pd(_mm_sqrt_pd(_mm_cvtepi32_pd(n)), half);
        const __m128d hi =
            _mm_add_pd(_mm_sqrt_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(n, 0xee))), half);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    };
    // Pixels x .. x + 7 read columns x - 1 .. x + 8.
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i a0 = bytes(a + x - 1), a1 = bytes(a + x), a2 = bytes(a + x + 1);
        const __m128i b0 = bytes(b + x - 1), b1 = bytes(b + x), b2 = bytes(b + x + 1);
        const __m128i c0 = bytes(c + x - 1), c1 = bytes(c + x), c2 = bytes(c + x + 1);
        // The smallest of the nine bytes is 0 exactly when one of them is black, so a single
        // comparison covers the neighbourhood.
        const __m128i least = _mm_min_epu8(
            _mm_min_epu8(_mm_min_epu8(a0, a1), _mm_min_epu8(a2, b0)),
            _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(b1, b2), _mm_min_epu8(c0, c1)), c2));
        const __m128i black8 = _mm_cmpeq_epi8(least, zero);
        // Doubling each mask byte widens it to the 16-bit lanes of the Sobel terms, which the
        // and-not below then clears.
        const __m128i black = _mm_unpacklo_epi8(black8, black8);
        auto wide = [&](__m128i v) { return _mm_unpacklo_epi8(v, zero); };
        const __m128i wa0 = wide(a0), wa2 = wide(a2), wc0 = wide(c0), wc2 = wide(c2);
        const __m128i vy = _mm_andnot_si128(
            black,
            _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(wa0, wa2), _mm_slli_epi16(wide(a1), 1)),
                          _mm_add_epi16(_mm_add_epi16(wc0, wc2), _mm_slli_epi16(wide(c1), 1))));
        const __m128i vx = _mm_andnot_si128(
            black,
            _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(wa0, wc0), _mm_slli_epi16(wide(b0), 1)),
                          _mm_add_epi16(_mm_add_epi16(wa2, wc2), _mm_slli_epi16(wide(b2), 1))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gx + x), vx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gy + x), vy);
        // Pairing vx with vy lets the multiply-add of a vector with itself deliver vx * vx + vy *
        // vy as 32-bit sums. Packing back to 16 bits keeps the column order and does not saturate
        // at these sizes.
        const __m128i lo = _mm_unpacklo_epi16(vx, vy), hi = _mm_unpackhi_epi16(vx, vy);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(mag + x),
            _mm_packs_epi32(root(_mm_madd_epi16(lo, lo)), root(_mm_madd_epi16(hi, hi))));
    }
#endif
    for (; x < width - 1; ++x) {
        const uint8_t a0 = a[x - 1], a1 = a[x], a2 = a[x + 1];
        const uint8_t b0 = b[x - 1], b1 = b[x], b2 = b[x + 1];
        const uint8_t c0 = c[x - 1], c1 = c[x], c2 = c[x + 1];
        if (a0 == 0 || a1 == 0 || a2 == 0 || b0 == 0 || b1 == 0 || b2 == 0 || c0 == 0 || c1 == 0 ||
            c2 == 0) {
            // Zeros have to be written here, because the row buffers still hold values of an
            // earlier row.
            gx[x] = gy[x] = 0;
            mag[x] = 0;
            continue;
        }
        const int vx = (a0 + 2 * b0 + c0) - (a2 + 2 * b2 + c2);
        const int vy = (a0 + 2 * a1 + a2) - (c0 + 2 * c1 + c2);
        gx[x] = static_cast<int16_t>(vx);
        gy[x] = static_cast<int16_t>(vy);
        mag[x] = CannyMagnitude(vx * vx + vy * vy);
    }
}

// Row y's maxima across the edge, from the magnitudes of rows y - 1 (up), y (mid) and y + 1
// (dn) and row y's Sobel terms: those from high up are edges (255 in edge, the rest of the
// row 0), those from low up weak, their columns appended to weak. A magnitude is 0 exactly
// where there is no gradient, which has no direction and is never a maximum.
void CannySuppressRow(const uint16_t* up, const uint16_t* mid, const uint16_t* dn,
                      const int16_t* gx, const int16_t* gy, int width, int low, int high,
                      uint8_t* edge, std::vector<uint32_t>& weak) {
    // The edge map is allocated without being initialised, so this is where an interior row gets
    // its zeros.
    std::memset(edge, 0, static_cast<size_t>(width));
    // A floor of 1 keeps out pixels without a gradient even when low is 0 or negative.
    const int least = std::max(low, 1);
    auto visit = [&](int x) {
        const int a = mid[x];
        int b, c;
        // Picks the two neighbours along the gradient: 90 compares left and right, 0 above and
        // below, and the diagonal cases opposite corners.
        switch (CannyDirection(gx[x], gy[x])) {
            case 0:
                b = up[x];
                c = dn[x];
                break;
            case 45:
                b = dn[x - 1];
                c = up[x + 1];
                break;
            case 90:
                b = mid[x - 1];
                c = mid[x + 1];
                break;
            default:
                b = up[x - 1];
                c = dn[x + 1];
                break;
        }
        // A tie on one side is allowed, so in 3, 5, 5, 3 both fives are kept; a value equal to
        // both neighbours is dropped.
        if (!((a > c && a >= b) || (a == c && a > b)))
            return;
        if (a < high)
            weak.push_back(static_cast<uint32_t>(x));
        else
            edge[x] = 255;
    };
    int x = 1;
#if defined(__SSE2__)
    // Magnitudes are at most 1443: signed 16-bit comparisons serve, a larger bound clamped.
    const __m128i below = _mm_set1_epi16(static_cast<int16_t>(std::min(least, 32767) - 1));
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + x));
        // The byte mask has two bits per 16-bit lane and 0x5555 keeps the lower. Lane 3 leaves bit
        // 6, and 6 / 2 gives back 3.
        unsigned set =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(m, below))) & 0x5555u;
        while (set != 0) {
            visit(x + __builtin_ctz(set) / 2);
            // Drops the lowest set bit, so columns are visited from left to right and the weak
            // list stays in ascending order, as the raster passes expect.
            set &= set - 1;
        }
    }
#endif
    for (; x < width - 1; ++x)
        if (mid[x] >= least)
            visit(x);
}

}  // namespace

int CCannyEdge::Detect(uint8_t* image, int width, int height) {
    // Returns 0 for bad arguments or lack of memory, in both cases before the image is written;
    // the gradients need the original pixels until the last row is done.
    if (image == nullptr || width <= 0 || height <= 0)
        return 0;
    width_ = width;
    height_ = height;
    const size_t w = static_cast<size_t>(width);
    const size_t n = w * static_cast<size_t>(height);
    // The gradients of three rows in turn, the edge map of the whole image, and the weak
    // pixels' columns row by row (few against the pixels): hysteresis visits only them.
    std::unique_ptr<uint8_t[]> map;
    std::vector<int16_t> gx, gy;
    std::vector<uint16_t> mag;
    std::vector<uint32_t> weak;
    std::vector<size_t> weakBegin, weakCount;
    try {
        map.reset(new uint8_t[n]);
        gx.assign(3 * w, 0);
        gy.assign(3 * w, 0);
        mag.assign(3 * w, 0);
        weakBegin.assign(static_cast<size_t>(height), 0);
        weakCount.assign(static_cast<size_t>(height), 0);
        uint8_t* edge = map.get();
        // The first and last rows get no suppression pass, yet hysteresis reads them as
        // neighbours, so they are cleared here.
        std::memset(edge, 0, w);
        std::memset(edge + (n - w), 0, w);
        // Three consecutive rows fall into three different slots; row 4 overwrites row 1, which is
        // no longer needed by then.
        auto slot = [&](int y) { return static_cast<size_t>(y % 3) * w; };
        // The loop computes only the row ahead, so row 1 must be ready beforehand. Row 0 keeps the
        // zeros from the assignment above.
        if (height >= 3)
            CannyRow(image, width, 1, gx.data() + slot(1), gy.data() + slot(1),
                     mag.data() + slot(1));
        for (int y = 1; y < height - 1; ++y) {
            if (y + 1 < height - 1)
                CannyRow(image, width, y + 1, gx.data() + slot(y + 1), gy.data() + slot(y + 1),
                         mag.data() + slot(y + 1));
            else
                std::memset(mag.data() + slot(y + 1), 0, w * sizeof(uint16_t));
            // Rows append to one shared list, so a start and a count describe a row's part. Starts
            // are indices, not pointers, because the list may move while it grows.
            weakBegin[y] = weak.size();
            CannySuppressRow(mag.data() + slot(y - 1), mag.data() + slot(y),
                             mag.data() + slot(y + 1), gx.data() + slot(y), gy.data() + slot(y),
                             width, low_, high_, edge + PixelIndex(0, y, width), weak);
            weakCount[y] = weak.size() - weakBegin[y];
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint8_t* edge = map.get();

    // Raster passes updating in place, as a scan of every pixel would: a weak pixel with an
    // edge among its eight neighbours becomes one and leaves its row's list.
    for (int pass = 0; pass < passes_; ++pass) {
        bool changed = false;
        for (int y = 1; y < height - 1; ++y) {
            uint32_t* xs = weak.data() + weakBegin[y];
            uint8_t* e = edge + PixelIndex(0, y, width);
            const uint8_t* above = e - w;
            const uint8_t* below = e + w;
            size_t kept = 0;
            for (size_t i = 0; i < weakCount[y]; ++i) {
                const uint32_t x = xs[i];
                // Any of the eight neighbours will do, whatever the gradient direction. Weak
                // columns run from 1 to width - 2, so these reads stay within the rows.
                if (above[x - 1] | above[x] | above[x + 1] | e[x - 1] | e[x + 1] | below[x - 1] |
                    below[x] | below[x + 1]) {
                    e[x] = 255;
                    changed = true;
                } else {
                    // The write position never passes the read position, so compacting in place
                    // loses no unread column.
                    xs[kept++] = x;
                }
            }
            weakCount[y] = kept;
        }
        if (!changed)
            break;
    }
    if (thinning_ != 0)
        ThinEdges(edge, nullptr, width, height, true, false);
    if (outputMode_ == 1) {
        for (int y = 0; y < height; ++y) {
            uint8_t* out = image + PixelIndex(0, y, width);
            ForEachSetByte(edge + PixelIndex(0, y, width), 0, width, [&](int x) { out[x] = 255; });
        }
    } else if (width > 2) {
        // The outermost pixels of the image keep their input values. The width check above also
        // stops w - 2 from wrapping round in unsigned arithmetic.
        for (int y = 1; y < height - 1; ++y)
            std::memcpy(image + PixelIndex(1, y, width), edge + PixelIndex(1, y, width), w - 2);
    }
    return 1;
}

// ---- CHoughLine

int CHoughLine::Detect(uint8_t* mask, int width, int height) {
    // On success the mask holds only the line found. If no peak is strong enough the result is 0
    // and the mask is blank; bad arguments or a failed accumulator allocation leave it as it was.
    if (mask == nullptr || width <= 0 || height <= 0)
        return 0;
    constexpr int kAngles = 1800;
    const int d = static_cast<int>(
        std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height));
    // Distances from the origin can be negative, so they are shifted by d to become row numbers.
    const int rows = 2 * d;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> acc;
    std::vector<double> cosines(kAngles), sines(kAngles);
    try {
        acc.assign(static_cast<size_t>(rows) * kAngles, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int k = 0; k < kAngles; ++k) {
        // Angles advance in steps of a tenth of a degree, from 0 up to 179.9.
        double theta = k * 3.1415926535 / kAngles;
        cosines[k] = std::cos(theta);
        sines[k] = std::sin(theta);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (mask[PixelIndex(x, y, width)] != 255)
                continue;
            for (int k = 0; k < kAngles; ++k) {
                // In a 3 x 4 mask d is 5: pixel (2, 1) votes for row 7 at angle 0 and for row 6 at
                // 90 degrees.
                int row = static_cast<int>(std::round(cosines[k] * x + sines[k] * y)) + d;
                if (row >= 0 && row < rows)
                    ++acc[static_cast<size_t>(row) * kAngles + k];
            }
        }
    std::memset(mask, 0, n);

    int best = 0, bestRow = 0, bestCol = 0;
    // Leaving out the outer rows and columns keeps the eight neighbour reads inside the table. It
    // also excludes angle 0, whose sine of 0 would be a divisor below.
    for (int row = 1; row < rows - 1; ++row) {
        for (int col = 1; col < kAngles - 1; ++col) {
            const int* c = &acc[static_cast<size_t>(row) * kAngles + col];
            const int v = *c;
            // Only a strictly higher count replaces the best, so among equal peaks the first in
            // row order wins.
            if (v <= best)
                continue;
            if (v < c[-kAngles - 1] || v < c[-kAngles] || v < c[-kAngles + 1] || v < c[-1] ||
                v < c[1] || v < c[kAngles - 1] || v < c[kAngles] || v < c[kAngles + 1])
                continue;
            best = v;
            bestRow = row;
            bestCol = col;
        }
    }
    // A line needs at least 10 votes.
    if (best <= 9 || bestCol <= 0 || bestRow <= 0)
        return 0;

    const double theta = bestCol * 3.141592653589793 / kAngles;
    // Solves x cos + y sin = distance for y. A peak at column 900 and row d + 5 gives a slope of
    // practically 0 and an intercept of 5.
    slope_ = -std::cos(theta) / std::sin(theta);
    intercept_ = (bestRow - d) / std::sin(theta);

    for (int x = 0; x < width; ++x) {
        double y = std::round(intercept_ + slope_ * x);
        // The range is tested while y is still a double, since a steep line produces values no int
        // could hold.
        if (y >= 0.0 && y < height)
            mask[PixelIndex(x, static_cast<int>(y), width)] = 255;
    }
    // The column loop leaves gaps where the line rises by more than one row per column; going
    // through the rows as well fills them. An exactly level line is skipped, as the slope is a
    // divisor.
    if (slope_ != 0.0) {
        for (int y = 0; y < height; ++y) {
            double x = std::round((y - intercept_) / slope_);
            if (x >= 0.0 && x < width)
                mask[PixelIndex(static_cast<int>(x), y, width)] = 255;
        }
    }
    return 1;
}

bool HoughDominantLine(uint8_t* mask, int width, int height, double& slope, double& intercept) {
    CHoughLine hough;
    // On failure slope and intercept keep the caller's values, although the mask may already have
    // been cleared.
    if (!hough.Detect(mask, width, height))
        return false;
    slope = hough.Slope();
    intercept = hough.Intercept();
    return true;
}
