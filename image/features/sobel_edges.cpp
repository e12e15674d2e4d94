/*
 * Finds edges by Sobel gradients: each interior pixel gets a magnitude and one of four direction
 * classes, and is marked as a maximum if it stands out against its two neighbours in that
 * direction. SobelEdges runs SobelRow down the image and SuppressRow one row behind, since a row's
 * maxima need the magnitudes of the row below. Where SSE2 is available, both work on eight pixels
 * at a time and leave the rest of the row to a scalar loop; the two paths must agree, so a change
 * to one belongs in the other.
 */
#include "image/features/sobel_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Direction classes: 0 (neighbours above and below), 1 (45 degrees: below left and above
// right), 2 (90: left and right), 3 (135: above left and below right).
//
// CalcDeg4d compares |gy / gx| with 0.4142 and 2.4142 in doubles; no quotient of integers
// up to 1020 lies within 1e-7 of either, so the comparisons are exactly those of
// 10000 |gy| with 4142 |gx| and 24142 |gx|. CalcDeg4dIs truncates 10000 gy / gx first,
// which moves each bound by one. Class 2 when 10000 |gy| - k90 |gx| < e90, class 0 when
// 10000 |gy| - k0 |gx| >= e0.
struct SobelAngleBounds {
    int k90, e90, k0, e0;
};
// The two sets differ for slopes between the bounds. For gx 140 and gy 58, 580000 - 4142 * 140 =
// 120 is not below 1, so this set gives an oblique class, whereas kIntegerAngles gets 580000 -
// 4143 * 140 = -20, below 0, and class 2.
constexpr SobelAngleBounds kDoubleAngles = {4142, 1, 24142, 1};
constexpr SobelAngleBounds kIntegerAngles = {4143, 0, 24143, 0};

inline int SobelClass(int gx, int gy, const SobelAngleBounds& k) {
    // Covers flat areas as well, where both gradients are 0.
    if (gx == 0)
        return 0;
    const int ax = std::abs(gx), ay = std::abs(gy);
    if (10000 * ay - k.k90 * ax < k.e90)
        return 2;
    if (10000 * ay - k.k0 * ax >= k.e0)
        return 0;
    // The sign bit of the xor is clear when both signs agree. gx is left minus right and gy above
    // minus below, so a bright corner above left makes both positive and gives class 3.
    return (gx ^ gy) >= 0 ? 3 : 1;
}

// sqrt(n) + 0.5 truncated: for n below 2^21 the same as rounding the exact root half up.
inline uint16_t SobelMagnitude(int n) {
    // n is at most 2 * 1020 * 1020 = 2080800, within that range. For example, 2 gives 1.91 and so
    // 1, and 3 gives 2.23 and so 2.
    return static_cast<uint16_t>(static_cast<int>(std::sqrt(static_cast<double>(n)) + 0.5));
}

// Row y (1 .. height - 2) of magnitudes and direction classes.
void SobelRow(const uint8_t* image, int width, int y, const SobelAngleBounds& k,
              uint16_t* magnitude, uint8_t* classes) {
    const uint8_t* a = image + static_cast<size_t>(y - 1) * width;
    const uint8_t* b = a + width;
    const uint8_t* c = b + width;
    uint16_t* m = magnitude + static_cast<size_t>(y) * width;
    // The side columns count as 0, which SuppressRow reads as neighbours of columns 1 and width -
    // 2.
    m[0] = 0;
    m[width - 1] = 0;
    int x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128d half = _mm_set1_pd(0.5);
    // Packs scale and -bound into the two 16-bit halves of each lane, so that a multiply-add with
    // (ay, ax) yields scale * ay - bound * ax in 32 bits. The largest bound, 24143, still fits a
    // signed half.
    auto pairs = [](int scale, int bound) {
        return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(scale & 0xffff) |
                                               (static_cast<uint32_t>(-bound & 0xffff) << 16)));
    };
    const __m128i k90 = pairs(10000, k.k90), k0 = pairs(10000, k.k0);
    // The vector test for class 0 is a strict greater-than, so >= e0 is written as > e0 - 1.
    const __m128i e90 = _mm_set1_epi32(k.e90), e0 = _mm_set1_epi32(k.e0 - 1);
    const __m128i two = _mm_set1_epi16(2), one = _mm_set1_epi16(1);
    auto load = [&](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    // Takes the roots in doubles, two at a time, to round exactly as SobelMagnitude does; the
    // shuffle brings the upper two integers down for the second pair.
    auto root = [&](__m128i n) {
        const __m128d lo = _mm_add_pd(_mm_sqrt_pd(_mm_cvtepi32_pd(n)), half);
        const __m128d hi =
            _mm_add_pd(_mm_sqrt_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(n, 0xee))), half);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    };
    // Pixels x .. x + 7 read columns x - 1 .. x + 8.
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i a0 = load(a + x - 1), a1 = load(a + x), a2 = load(a + x + 1);
        const __m128i b0 = load(b + x - 1), b2 = load(b + x + 1);
        const __m128i c0 = load(c + x - 1), c1 = load(c + x), c2 = load(c + x + 1);
        const __m128i gy =
            _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(a0, a2), _mm_slli_epi16(a1, 1)),
                          _mm_add_epi16(_mm_add_epi16(c0, c2), _mm_slli_epi16(c1, 1)));
        const __m128i gx =
            _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(a0, c0), _mm_slli_epi16(b0, 1)),
                          _mm_add_epi16(_mm_add_epi16(a2, c2), _mm_slli_epi16(b2, 1)));
        // With gx and gy interleaved, multiplying a register by itself and adding pairs gives gx *
        // gx + gy * gy per pixel.
        const __m128i lo = _mm_unpacklo_epi16(gx, gy), hi = _mm_unpackhi_epi16(gx, gy);
        const __m128i mag =
            _mm_packs_epi32(root(_mm_madd_epi16(lo, lo)), root(_mm_madd_epi16(hi, hi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + x), mag);

        const __m128i ax = _mm_max_epi16(gx, _mm_sub_epi16(zero, gx));
        const __m128i ay = _mm_max_epi16(gy, _mm_sub_epi16(zero, gy));
        const __m128i plo = _mm_unpacklo_epi16(ay, ax), phi = _mm_unpackhi_epi16(ay, ax);
        const __m128i flat = _mm_packs_epi32(_mm_cmplt_epi32(_mm_madd_epi16(plo, k90), e90),
                                             _mm_cmplt_epi32(_mm_madd_epi16(phi, k90), e90));
        const __m128i steep = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_madd_epi16(plo, k0), e0),
                                              _mm_cmpgt_epi32(_mm_madd_epi16(phi, k0), e0));
        // Mirrors the early return for gx == 0. Without this mask, a flat pixel under
        // kDoubleAngles would pass the test 0 < 1 and come out as class 2 instead of 0.
        const __m128i some = _mm_andnot_si128(_mm_cmpeq_epi16(gx, zero), _mm_set1_epi16(-1));
        const __m128i across = _mm_and_si128(some, flat);
        const __m128i oblique = _mm_andnot_si128(_mm_or_si128(flat, steep), some);
        // Same signs: 135 degrees (3), else 45 (1).
        const __m128i same = _mm_andnot_si128(_mm_srai_epi16(_mm_xor_si128(gx, gy), 15), two);
        // Across gives 2, oblique gives 1 or, with the same-sign bit, 1 | 2 = 3, and the remaining
        // pixels stay 0.
        const __m128i code = _mm_or_si128(_mm_and_si128(across, two),
                                          _mm_and_si128(oblique, _mm_or_si128(one, same)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(classes + x), _mm_packus_epi16(code, code));
    }
#endif
    // Handles what the blocks leave over. At width 10 one block covers columns 1 to 8 and nothing
    // remains; at width 9 no block fits and all seven interior pixels are done here.
    for (; x < width - 1; ++x) {
        const int gy = (a[x - 1] + 2 * a[x] + a[x + 1]) - (c[x - 1] + 2 * c[x] + c[x + 1]);
        const int gx = (a[x - 1] + 2 * b[x - 1] + c[x - 1]) - (a[x + 1] + 2 * b[x + 1] + c[x + 1]);
        m[x] = SobelMagnitude(gx * gx + gy * gy);
        classes[x] = static_cast<uint8_t>(SobelClass(gx, gy, k));
    }
}

// Row y (1 .. height - 2) of maxima and thresholded maxima, from the magnitudes of rows
// y - 1 .. y + 1 and the classes of row y.
void SuppressRow(const uint16_t* magnitude, const uint8_t* classes, int width, int y, int threshold,
                 uint8_t* maxima, uint8_t* edge) {
    const uint16_t* up = magnitude + static_cast<size_t>(y - 1) * width;
    const uint16_t* mid = up + width;
    const uint16_t* dn = mid + width;
    uint8_t* mx = maxima + static_cast<size_t>(y) * width;
    uint8_t* e = edge + static_cast<size_t>(y) * width;
    mx[0] = mx[width - 1] = e[0] = e[width - 1] = 0;
    int x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    // Magnitudes are at most 1443, so signed 16-bit comparisons serve; a threshold beyond
    // that range is clamped to it, which changes no comparison.
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(std::clamp(threshold, -1, 32767)));
    auto load = [](const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i codes =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(classes + x)), zero);
        const __m128i c0 = _mm_cmpeq_epi16(codes, zero);
        const __m128i c1 = _mm_cmpeq_epi16(codes, one);
        const __m128i c2 = _mm_cmpeq_epi16(codes, _mm_set1_epi16(2));
        const __m128i c3 = _mm_cmpeq_epi16(codes, _mm_set1_epi16(3));
        // Each lane matches one of the four class masks, so the ors pick out a single neighbour on
        // this side; after does the same for the opposite side.
        const __m128i before = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(c0, load(up + x)), _mm_and_si128(c1, load(dn + x - 1))),
            _mm_or_si128(_mm_and_si128(c2, load(mid + x - 1)),
                         _mm_and_si128(c3, load(up + x - 1))));
        const __m128i after = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(c0, load(dn + x)), _mm_and_si128(c1, load(up + x + 1))),
            _mm_or_si128(_mm_and_si128(c2, load(mid + x + 1)),
                         _mm_and_si128(c3, load(dn + x + 1))));
        const __m128i a = load(mid + x);
        // Not below either neighbour and above at least one, the same rule as in the scalar loop.
        const __m128i isMax = _mm_andnot_si128(_mm_cmpgt_epi16(_mm_max_epi16(before, after), a),
                                               _mm_cmpgt_epi16(a, _mm_min_epi16(before, after)));
        const __m128i kept = _mm_and_si128(isMax, _mm_cmpgt_epi16(a, limit));
        const __m128i m8 = _mm_and_si128(isMax, one), e8 = _mm_and_si128(kept, one);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mx + x), _mm_packus_epi16(m8, m8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(e + x), _mm_packus_epi16(e8, e8));
    }
#endif
    for (; x < width - 1; ++x) {
        int b = 0, c = 0;
        switch (classes[x]) {
            case 0:
                b = up[x];
                c = dn[x];
                break;
            case 1:
                b = dn[x - 1];
                c = up[x + 1];
                break;
            case 2:
                b = mid[x - 1];
                c = mid[x + 1];
                break;
            default:
                b = up[x - 1];
                c = dn[x + 1];
                break;
        }
        const int a = mid[x];
        // One tie is allowed, two are not. In the profile 5, 9, 9, 5 both nines are maxima, but in
        // 9, 9, 9 the middle one is not, so flat stretches leave no marks inside.
        const bool isMax = (a > c && a >= b) || (a == c && a > b);
        mx[x] = isMax ? 1 : 0;
        // The threshold itself does not pass: with 100, a maximum needs a magnitude of 101.
        e[x] = isMax && a > threshold ? 1 : 0;
    }
}

}  // namespace

void SobelEdges(const uint8_t* image, int width, int height, bool integerAngles, int threshold,
                uint16_t* magnitude, uint8_t* maxima, uint8_t* edge, uint8_t* classes) {
    if (width <= 0 || height <= 0)
        return;
    const size_t w = static_cast<size_t>(width);
    const size_t n = w * static_cast<size_t>(height);
    // Without an interior pixel there is nothing to compute, and the outputs are cleared whole.
    if (width < 3 || height < 3) {
        std::memset(magnitude, 0, n * sizeof(uint16_t));
        std::memset(maxima, 0, n);
        std::memset(edge, 0, n);
        if (classes != nullptr)
            std::memset(classes, 0, n);
        return;
    }
    const SobelAngleBounds& k = integerAngles ? kIntegerAngles : kDoubleAngles;
    // The outer rows must be zero before the loop, because SuppressRow reads row 0 for row 1 and
    // the last row for row height - 2.
    std::memset(magnitude, 0, w * sizeof(uint16_t));
    std::memset(magnitude + (n - w), 0, w * sizeof(uint16_t));
    std::memset(maxima, 0, w);
    std::memset(maxima + (n - w), 0, w);
    std::memset(edge, 0, w);
    std::memset(edge + (n - w), 0, w);
    // Each row's maxima follow one row behind its magnitudes, while the three rows they
    // read are still in the cache.
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(w, 0), std::vector<uint8_t>(w, 0)};
    // Two class rows suffice, chosen by the lowest bit of y: while row y is written, the other
    // still holds row y - 1 for SuppressRow.
    for (int y = 1; y < height - 1; ++y) {
        SobelRow(image, width, y, k, magnitude, rows[y & 1].data());
        if (classes != nullptr)
            std::memcpy(classes + static_cast<size_t>(y) * w, rows[y & 1].data(), w);
        if (y >= 2)
            SuppressRow(magnitude, rows[(y - 1) & 1].data(), width, y - 1, threshold, maxima, edge);
    }
    // The loop stops one row short of this one. At height 3 it computes only the magnitudes of row
    // 1, and the maxima of that row come from this call.
    SuppressRow(magnitude, rows[(height - 2) & 1].data(), width, height - 2, threshold, maxima,
                edge);
    // The loop copied only the interior rows; their side columns are 0 because SobelRow leaves
    // those bytes of the zero-filled rows alone.
    if (classes != nullptr) {
        std::memset(classes, 0, w);
        std::memset(classes + (n - w), 0, w);
    }
}
