// Resampling of one image into a new in-memory image of another size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "image/raster/dib.h"
#include "image/raster/image_messages.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"

namespace {

// Larger targets than this are refused rather than overflowing the header's 32-bit sides.
constexpr double kMaxSide = 1 << 30;

bool IsResampledDepth(const CDib& image) {
    return image.GetBitCount() == 8 || image.GetBitCount() == 24;
}

using ResampleBytes16 = uint8_t __attribute__((vector_size(16)));
using ResampleSums16 = uint32_t __attribute__((vector_size(64)));
using ResampleBytes8 = uint8_t __attribute__((vector_size(8)));
using ResampleShortSums8 = uint16_t __attribute__((vector_size(16)));

// The vectors of the column sums: eight 16-bit sums (small boxes), sixteen 32-bit ones.
template <class Sum>
struct ColumnSumVectors;
template <>
struct ColumnSumVectors<uint16_t> {
    static constexpr size_t kLanes = 8;
    using Bytes = ResampleBytes8;
    using Sums = ResampleShortSums8;
};
template <>
struct ColumnSumVectors<uint32_t> {
    static constexpr size_t kLanes = 16;
    using Bytes = ResampleBytes16;
    using Sums = ResampleSums16;
};

// Adds n bytes to n column sums, a vector at a time, which the optimiser does not make of
// the plain loop at our optimisation level.
template <class Sum>
void AddToColumnSums(const uint8_t* from, size_t n, Sum* to) {
    using Vectors = ColumnSumVectors<Sum>;
    size_t k = 0;
    for (; k + Vectors::kLanes <= n; k += Vectors::kLanes) {
        typename Vectors::Bytes bytes;
        typename Vectors::Sums sums;
        std::memcpy(&bytes, from + k, sizeof bytes);
        std::memcpy(&sums, to + k, sizeof sums);
        sums += __builtin_convertvector(bytes, typename Vectors::Sums);
        std::memcpy(to + k, &sums, sizeof sums);
    }
    for (; k < n; ++k)
        to[k] = static_cast<Sum>(to[k] + from[k]);
}

// Boxes of up to this many rows keep their column sums in 16 bits (255 x 257 = 65535), and
// boxes of up to this many columns sum their columns one by one.
constexpr int64_t kShortSumRows = 257;
constexpr int kDirectColumns = 9;

// Windows of up to this many pixels divide through a table of quotients.
constexpr int64_t kQuotientCounts = 64;

// The quotients s / count for every sum s of count bytes (0 to 255 x count), made on first
// use: the same integer division, done once per sum instead of once per pixel. Null for
// counts outside 1 to kQuotientCounts.
const uint8_t* QuotientTable(std::vector<std::vector<uint8_t>>& tables, int64_t count) {
    if (count <= 0 || count > kQuotientCounts)
        return nullptr;
    std::vector<uint8_t>& table = tables[static_cast<size_t>(count)];
    if (table.empty()) {
        table.resize(static_cast<size_t>(255 * count + 1));
        for (int64_t sum = 0; sum <= 255 * count; ++sum)
            table[static_cast<size_t>(sum)] = static_cast<uint8_t>(sum / count);
    }
    return table.data();
}

// Box average of the target: pixel (j, i) is the mean, per byte, of the source pixels in
// columns cx(j) - hx .. cx(j) + hx and rows cy(i) - hy .. cy(i) + hy that lie inside the
// source. Source rows are fetched one at a time, so mapped sources work as well. Each
// target row first sums its source rows column by column, then each pixel sums its
// columns: integer sums, so the means are those of a pixel-by-pixel pass.
//
// The target has tw x th pixels; rowOut(i) gives the place of its picture row i (from the
// top), rowDone(i) is told when it is filled, and false from either stops the work.
// The window sums of one target row of a small box: column sums in 16 bits, each window
// summed column by column. W is the full window's width, known to the compiler for the
// common boxes (0: not known); clipped windows at the borders take the general loop.
template <int Bpp, int W>
void SmallBoxRow(const uint16_t* sums, int lo, int tw, const int* first, const int* last,
                 const uint8_t* const* quotients, uint32_t rows, uint8_t* out) {
    for (int j = 0; j < tw; ++j, out += Bpp) {
        const int n = last[j] - first[j] + 1;
        if (n <= 0) {
            for (int b = 0; b < Bpp; ++b)
                out[b] = 0;
            continue;
        }
        const uint16_t* s = sums + static_cast<size_t>(first[j] - lo) * Bpp;
        const uint8_t* quotient = quotients[j];
        const uint32_t count = static_cast<uint32_t>(n) * rows;
        for (int b = 0; b < Bpp; ++b) {
            uint32_t sum = 0;
            if (W > 0 && n == W) {
                for (int x = 0; x < W; ++x)
                    sum += s[x * Bpp + b];
            } else {
                for (int x = 0; x < n; ++x)
                    sum += s[x * Bpp + b];
            }
            out[b] = quotient != nullptr ? quotient[sum] : static_cast<uint8_t>(sum / count);
        }
    }
}

// The full windows a .. z - 1 of a small box's target row, whose sums fit 16 bits: first
// every column's sum across the window's width, as vectors, then each window's sum taken at
// its centre and divided (through the quotient table where there is one). Hx is the
// half-width where the compiler knows it (0: not known).
template <int Bpp, int Hx>
void FullWindowsOf(const uint16_t* sums, int lo, int a, int z, const int* first, int hx,
                   const uint8_t* quotient, uint32_t count, std::vector<uint16_t>& across,
                   uint8_t* out) {
    if (Hx > 0)
        hx = Hx;
    const size_t begin = static_cast<size_t>(first[a] + hx - lo) * Bpp;
    const size_t end = static_cast<size_t>(first[z - 1] + hx - lo) * Bpp + Bpp;
    const size_t reach = static_cast<size_t>(hx) * Bpp;
    uint16_t* to = across.data();
    size_t k = begin;
    for (; k + 8 <= end; k += 8) {
        ResampleShortSums8 acc;
        std::memcpy(&acc, sums + k - reach, sizeof acc);
        for (size_t x = Bpp; x <= 2 * reach; x += Bpp) {
            ResampleShortSums8 next;
            std::memcpy(&next, sums + k - reach + x, sizeof next);
            acc += next;
        }
        std::memcpy(to + k - begin, &acc, sizeof acc);
    }
    for (; k < end; ++k) {
        uint16_t acc = 0;
        for (size_t x = 0; x <= 2 * reach; x += Bpp)
            acc = static_cast<uint16_t>(acc + sums[k - reach + x]);
        to[k - begin] = acc;
    }
    // Each window's sum is the one at its centre column.
    const uint16_t* centre = to - begin + static_cast<size_t>(hx - lo) * Bpp;
    uint8_t* pixel = out + static_cast<size_t>(a) * Bpp;
    if (quotient != nullptr) {
        for (int j = a; j < z; ++j, pixel += Bpp) {
            const uint16_t* sum = centre + static_cast<size_t>(first[j]) * Bpp;
            for (int b = 0; b < Bpp; ++b)
                pixel[b] = quotient[sum[b]];
        }
    } else {
        for (int j = a; j < z; ++j, pixel += Bpp) {
            const uint16_t* sum = centre + static_cast<size_t>(first[j]) * Bpp;
            for (int b = 0; b < Bpp; ++b)
                pixel[b] = static_cast<uint8_t>(sum[b] / count);
        }
    }
}

#if defined(__SSE2__)
// Asks for the line after column byte m of the next target row's two new source rows: the
// halving reads its rows downwards through memory, which the processor's own prefetch
// follows poorly, so each row's successors are fetched while it is worked on.
inline void PrefetchColumns(const uint8_t* next0, const uint8_t* next1, size_t m) {
    _mm_prefetch(reinterpret_cast<const char*>(next0 + m + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(next1 + m + 64), _MM_HINT_T0);
}
#endif

// Full 3 x 3 windows a .. z - 1 (a at least 1) around every second column of one row of
// 8-bit column sums of three rows (sums[x] is the sum of column x): target pixel j is
// (sums[2j - 1] + sums[2j] + sums[2j + 1]) / 9, truncated. Eight pixels at a time; the
// division is a multiplication by 7282 / 65536, exact for every sum up to 9 x 255.
void HalvingWindows(const uint16_t* sums, int a, int z, uint8_t* out) {
    int j = a;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xffff);
    const __m128i ninth = _mm_set1_epi16(7282);
    __m128i before = _mm_slli_si128(_mm_cvtsi32_si128(sums[2 * j - 1]), 14);
    for (; j + 8 <= z; j += 8) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 2 * j));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 2 * j + 8));
        const __m128i even = _mm_packs_epi32(_mm_and_si128(v0, low), _mm_and_si128(v1, low));
        const __m128i odd = _mm_packs_epi32(_mm_srli_epi32(v0, 16), _mm_srli_epi32(v1, 16));
        const __m128i left = _mm_or_si128(_mm_slli_si128(odd, 2), _mm_srli_si128(before, 14));
        before = odd;
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(even, odd), left);
        const __m128i mean = _mm_mulhi_epu16(sum, ninth);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(mean, mean));
    }
#endif
    for (; j < z; ++j)
        out[j] = static_cast<uint8_t>((sums[2 * j - 1] + sums[2 * j] + sums[2 * j + 1]) / 9);
}

// HalvingWindows straight from the three rows (row[x] is column x): the column sums are
// made in the registers.
void HalvingRows(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int a, int z,
                 const uint8_t* next0, const uint8_t* next1, uint8_t* out) {
    int j = a;
    auto column = [&](int x) { return r0[x] + r1[x] + r2[x]; };
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xff);
    const __m128i ninth = _mm_set1_epi16(7282);
    __m128i before = _mm_slli_si128(_mm_cvtsi32_si128(column(2 * j - 1)), 14);
    for (; j + 8 <= z; j += 8) {
        if (next0 != nullptr && ((2 * j) & 48) == 0)
            PrefetchColumns(next0, next1, 2 * static_cast<size_t>(j));
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * j));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * j));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + 2 * j));
        const __m128i even = _mm_add_epi16(
            _mm_add_epi16(_mm_and_si128(v0, low), _mm_and_si128(v1, low)), _mm_and_si128(v2, low));
        const __m128i odd = _mm_add_epi16(
            _mm_add_epi16(_mm_srli_epi16(v0, 8), _mm_srli_epi16(v1, 8)), _mm_srli_epi16(v2, 8));
        const __m128i left = _mm_or_si128(_mm_slli_si128(odd, 2), _mm_srli_si128(before, 14));
        before = odd;
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(even, odd), left);
        const __m128i mean = _mm_mulhi_epu16(sum, ninth);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(mean, mean));
    }
#endif
    for (; j < z; ++j)
        out[j] = static_cast<uint8_t>((column(2 * j - 1) + column(2 * j) + column(2 * j + 1)) / 9);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor has 256-bit integer vectors, the colour halving takes twice the
// bytes a step; the sums and the means are the same integers as the baseline's.
bool HasWideHalving() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// The column sums of bytes m .. end - 1 of three rows, sixteen at a time; the first byte
// not summed.
__attribute__((target("avx2"))) size_t WideColumnSums(const uint8_t* r0, const uint8_t* r1,
                                                      const uint8_t* r2, size_t m, size_t end,
                                                      const uint8_t* next0, const uint8_t* next1,
                                                      uint16_t* sums) {
    for (; m + 16 <= end; m += 16) {
        if (next0 != nullptr && (m & 48) == 0) {
            _mm_prefetch(reinterpret_cast<const char*>(next0 + m + 64), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next1 + m + 64), _MM_HINT_T0);
        }
        const __m256i s0 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + m)));
        const __m256i s1 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + m)));
        const __m256i s2 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + m)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + m),
                            _mm256_add_epi16(_mm256_add_epi16(s0, s1), s2));
    }
    return m;
}

// The colour halving's full windows from pixel a on, eight pixels a step (their 24 bytes
// picked out of the means of 48 byte positions from 6j on); the first pixel not made.
__attribute__((target("avx2"))) int WideColourWindows(const uint16_t* sums, int a, int z,
                                                      uint8_t* out) {
    const __m256i ninth = _mm256_set1_epi16(7282);
    // Bytes 0, 1, 2 of every six: out bytes 0..15 from positions 0..31, 16..23 from 31..47.
    const __m128i fromLow = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromHigh =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, 14);
    const __m128i lastOfHigh =
        _mm_setr_epi8(15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromThird =
        _mm_setr_epi8(-1, 0, 4, 5, 6, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1);
    int j = a;
    // The last step reads sums up to 6j + 50, which pixel j + 8's window covers.
    for (; j + 9 <= z; j += 8) {
        const size_t m = 6 * static_cast<size_t>(j);
        // Bytes of positions 0..31 in order, then 32..47.
        __m256i means[3];
        for (int t = 0; t < 3; ++t) {
            const uint16_t* at = sums + m + 16 * static_cast<size_t>(t);
            const __m256i sum = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 3)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3)));
            means[t] = _mm256_mulhi_epu16(sum, ninth);
        }
        const __m256i first =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(means[0], means[1]), 0xd8);
        const __m256i third = means[2];
        const __m128i low = _mm256_castsi256_si128(first);
        const __m128i high = _mm256_extracti128_si256(first, 1);
        const __m128i rest =
            _mm_packus_epi16(_mm256_castsi256_si128(third), _mm256_extracti128_si256(third, 1));
        const __m128i head =
            _mm_or_si128(_mm_shuffle_epi8(low, fromLow), _mm_shuffle_epi8(high, fromHigh));
        const __m128i tail =
            _mm_or_si128(_mm_shuffle_epi8(high, lastOfHigh), _mm_shuffle_epi8(rest, fromThird));
        uint8_t* to = out + 3 * static_cast<size_t>(j);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), tail);
    }
    return j;
}
#else
bool HasWideHalving() {
    return false;
}
size_t WideColumnSums(const uint8_t*, const uint8_t*, const uint8_t*, size_t m, size_t,
                      const uint8_t*, const uint8_t*, uint16_t*) {
    return m;
}
int WideColourWindows(const uint16_t*, int a, int, uint8_t*) {
    return a;
}
#endif

// HalvingWindows of a 24-bit row (sums[3x + b] is byte b of column x): target byte b of
// pixel j is (sums[6j + b - 3] + sums[6j + b] + sums[6j + b + 3]) / 9, truncated. Four
// pixels at a time: the means of 24 byte positions from 6j on, of which those of bytes 0,
// 1, 2 of every second column are gathered into 12 target bytes by shifts and masks.
void HalvingColourWindows(const uint16_t* sums, int a, int z, uint8_t* out) {
    int j = a;
    auto mean = [&](size_t m) {
        return static_cast<uint8_t>((sums[m - 3] + sums[m] + sums[m + 3]) / 9);
    };
#if defined(__SSE2__)
    const __m128i ninth = _mm_set1_epi16(7282);
    auto means8 = [&](size_t m) {
        auto load = [&](size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + at));
        };
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(load(m - 3), load(m)), load(m + 3));
        return _mm_mulhi_epu16(sum, ninth);
    };
    auto bytes = [](int from, int count) {
        alignas(16) uint8_t mask[16] = {};
        for (int i = from; i < from + count; ++i)
            mask[i] = 0xff;
        return _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
    };
    const __m128i first = bytes(0, 3), second = bytes(3, 3), third = bytes(6, 3),
                  fourth = bytes(9, 3);
    // The last block reads sums up to 6j + 26, which pixel j + 4's window covers.
    for (; j + 5 <= z; j += 4) {
        const size_t m = 6 * static_cast<size_t>(j);
        const __m128i low = _mm_packus_epi16(means8(m), means8(m + 8));
        const __m128i high = means8(m + 16);
        const __m128i packed = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(low, first), _mm_and_si128(_mm_srli_si128(low, 3), second)),
            _mm_or_si128(_mm_and_si128(_mm_srli_si128(low, 6), third),
                         _mm_and_si128(_mm_slli_si128(_mm_packus_epi16(high, high), 7), fourth)));
        uint8_t* to = out + 3 * static_cast<size_t>(j);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        std::memcpy(to + 8, &tail, 4);
    }
#endif
    for (; j < z; ++j) {
        const size_t m = 6 * static_cast<size_t>(j);
        uint8_t* to = out + 3 * static_cast<size_t>(j);
        to[0] = mean(m);
        to[1] = mean(m + 1);
        to[2] = mean(m + 2);
    }
}

// HalvingColourWindows straight from the three rows (row[3x + b] is byte b of column x):
// the column sums of the full windows' bytes go to sums first.
void HalvingColourRows(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int a, int z,
                       const uint8_t* next0, const uint8_t* next1, uint16_t* sums, uint8_t* out) {
    if (a >= z)
        return;
    const size_t begin = 6 * static_cast<size_t>(a) - 3;
    const size_t end = 6 * static_cast<size_t>(z - 1) + 6;
    size_t m = begin;
    if (HasWideHalving()) {
        // In stretches of pixels whose column sums stay in the first-level cache until
        // their windows take them.
        constexpr int kStretch = 128;
        for (int ja = a; ja < z; ja += kStretch) {
            const int jb = std::min(z, ja + kStretch);
            const size_t stop = 6 * static_cast<size_t>(jb);
            m = WideColumnSums(r0, r1, r2, m, stop, next0, next1, sums);
            for (; m < stop; ++m)
                sums[m] = static_cast<uint16_t>(r0[m] + r1[m] + r2[m]);
            HalvingColourWindows(sums, WideColourWindows(sums, ja, jb, out), jb, out);
        }
        return;
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; m + 16 <= end; m += 16) {
        auto load = [&](const uint8_t* row) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + m));
        };
        if (next0 != nullptr && (m & 48) == 0)
            PrefetchColumns(next0, next1, m);
        const __m128i b0 = load(r0), b1 = load(r1), b2 = load(r2);
        const __m128i low =
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero)),
                          _mm_unpacklo_epi8(b2, zero));
        const __m128i high =
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero)),
                          _mm_unpackhi_epi8(b2, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + m), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + m + 8), high);
    }
#endif
    for (; m < end; ++m)
        sums[m] = static_cast<uint16_t>(r0[m] + r1[m] + r2[m]);
    HalvingColourWindows(sums, a, z, out);
}

template <int Bpp>
void FullWindows(const uint16_t* sums, int lo, int a, int z, const int* first, int hx,
                 const uint8_t* quotient, uint32_t count, std::vector<uint16_t>& across,
                 uint8_t* out) {
    if (a >= z)
        return;
    switch (hx) {
        case 1:
            return FullWindowsOf<Bpp, 1>(sums, lo, a, z, first, hx, quotient, count, across, out);
        case 2:
            return FullWindowsOf<Bpp, 2>(sums, lo, a, z, first, hx, quotient, count, across, out);
        default:
            return FullWindowsOf<Bpp, 0>(sums, lo, a, z, first, hx, quotient, count, across, out);
    }
}

template <int Bpp>
void SmallBoxRowOf(const uint16_t* sums, int lo, int tw, const int* first, const int* last,
                   const uint8_t* const* quotients, uint32_t rows, int width, uint8_t* out) {
    switch (width) {
        case 3:
            return SmallBoxRow<Bpp, 3>(sums, lo, tw, first, last, quotients, rows, out);
        case 5:
            return SmallBoxRow<Bpp, 5>(sums, lo, tw, first, last, quotients, rows, out);
        case 7:
            return SmallBoxRow<Bpp, 7>(sums, lo, tw, first, last, quotients, rows, out);
        default:
            return SmallBoxRow<Bpp, 0>(sums, lo, tw, first, last, quotients, rows, out);
    }
}

template <class CenterX, class CenterY, class RowOut, class RowDone>
bool BoxAverage(const CDib& source, int tw, int th, int hx, int hy, CenterX cx, CenterY cy,
                RowOut rowOut, RowDone rowDone,
                const std::function<bool(int row)>& beforeRow = nullptr) {
    const int sw = source.Width();
    const int sh = source.Height();
    const int bpp = source.GetBytesPerPixel();
    std::vector<int> first(tw), last(tw);
    int lo = sw;
    int hi = -1;
    for (int j = 0; j < tw; ++j) {
        first[j] = std::max(cx(j) - hx, 0);
        last[j] = std::min(cx(j) + hx, sw - 1);
        if (first[j] <= last[j]) {
            lo = std::min(lo, first[j]);
            hi = std::max(hi, last[j]);
        }
    }
    // Column sums of up to 2 hy + 1 bytes: 32 bits hold them for any box of fewer than 16
    // million rows, 64 bits beyond.
    const bool narrow = static_cast<int64_t>(hy) * 2 + 1 <= int64_t{UINT32_MAX / 255};
    const size_t columns = hi >= lo ? static_cast<size_t>(hi - lo + 1) * bpp : 0;
    // Small boxes (the pyramids' 3 x 3, most box filters) sum 16-bit columns over all their
    // rows in one pass and each window column by column: fewer passes over memory than the
    // running sums, and the same integer sums.
    const bool small = static_cast<int64_t>(hy) * 2 + 1 <= kShortSumRows &&
                       static_cast<int64_t>(hx) * 2 + 1 <= kDirectColumns;
    std::vector<uint32_t> sums32(narrow && !small ? columns : 0);
    std::vector<std::vector<uint8_t>> quotients(kQuotientCounts + 1);
    std::vector<uint64_t> sums64(narrow ? 0 : columns);
    // Boxes whose sum fits in 32 bits take the running-sum path.
    const bool prefixed = narrow && !small &&
                          (static_cast<int64_t>(hy) * 2 + 1) * (static_cast<int64_t>(hx) * 2 + 1) <=
                              int64_t{UINT32_MAX / 255};
    std::vector<uint32_t> prefix(prefixed ? columns + static_cast<size_t>(bpp) : 0);
    std::vector<uint16_t> sums16(small ? columns : 0);
    std::vector<uint16_t> across(small ? columns : 0);
    // The target columns whose windows lie wholly inside the source: one run, as the
    // centres only grow.
    int fullFirst = 0, fullEnd = 0;
    if (small) {
        while (fullFirst < tw && last[fullFirst] - first[fullFirst] != 2 * hx)
            ++fullFirst;
        fullEnd = fullFirst;
        while (fullEnd < tw && last[fullEnd] - first[fullEnd] == 2 * hx)
            ++fullEnd;
        for (int j = fullEnd; j < tw; ++j)
            if (last[j] - first[j] == 2 * hx)
                fullFirst = fullEnd = 0;
    }
    // The pyramids' halving: 3 x 3 windows around every second column.
    bool halving = small && hx == 1 && fullFirst >= 1 && fullFirst < fullEnd;
    for (int j = fullFirst; halving && j < fullEnd; ++j)
        halving = first[j] == 2 * j - 1;
    std::vector<const uint8_t*> sourceRows;
    std::vector<const uint8_t*> rowQuotients(prefixed || small ? static_cast<size_t>(tw) : 0);
    int64_t quotientRows = -1;
    auto quotientsFor = [&](int64_t rows) {
        if (rows == quotientRows)
            return;
        quotientRows = rows;
        for (int j = 0; j < tw; ++j)
            rowQuotients[static_cast<size_t>(j)] =
                QuotientTable(quotients, static_cast<int64_t>(last[j] - first[j] + 1) * rows);
    };
    for (int i = 0; i < th; ++i) {
        if (beforeRow && !beforeRow(i))
            return false;
        const int top = std::max(cy(i) - hy, 0);
        const int bottom = std::min(cy(i) + hy, sh - 1);
        if (small) {
            // All rows of the window at once where they lie together (always in memory, in
            // a mapped view unless it ends inside the window); else row by row, each
            // pointer used before the next is asked for.
            const int64_t rows = bottom - top + 1;
            const int64_t stride = source.GetRowBytes();
            const uint8_t* run = nullptr;
            const int64_t together =
                rows > 0 ? source.GetStoredRun(sh - bottom - 1, rows, &run) : 0;
            uint16_t* to = sums16.data();
            // The halving of three rows that lie together sums the full windows straight
            // from the rows; only the border columns need column sums.
            const bool fused = halving && rows == 3 && together >= rows;
            // The next window's two new rows of an image in memory, to be fetched ahead
            // (indexed by column byte like the rows of this one); a mapped view is not
            // asked, as that may move it.
            const uint8_t* ahead[2] = {nullptr, nullptr};
            const uint8_t* next = nullptr;
            if (fused && !source.IsMapped() && i + 1 < th && cy(i + 1) + hy < sh &&
                source.GetStoredRun(sh - (cy(i + 1) + hy) - 1, 2, &next) >= 2) {
                ahead[0] = next;
                ahead[1] = next + stride;
            }
            if (fused) {
                sourceRows.clear();
                for (int64_t r = 0; r < rows; ++r)
                    sourceRows.push_back(run + r * stride + static_cast<int64_t>(lo) * bpp);
                const size_t head =
                    std::min(columns, static_cast<size_t>(2 * fullFirst + 1 - lo) * bpp);
                const size_t tail = static_cast<size_t>(2 * fullEnd - 1 - lo) * bpp;
                for (size_t k = 0; k < columns; k = k + 1 == head ? std::max(head, tail) : k + 1)
                    to[k] = static_cast<uint16_t>(sourceRows[0][k] + sourceRows[1][k] +
                                                  sourceRows[2][k]);
            } else if (rows > 0 && together >= rows) {
                sourceRows.clear();
                for (int64_t r = 0; r < rows; ++r)
                    sourceRows.push_back(run + r * stride + static_cast<int64_t>(lo) * bpp);
                size_t k = 0;
                for (; k + 16 <= columns; k += 16) {
                    ResampleShortSums8 low = {}, high = {};
                    for (const uint8_t* from : sourceRows) {
                        ResampleBytes8 bytes[2];
                        std::memcpy(bytes, from + k, sizeof bytes);
                        low += __builtin_convertvector(bytes[0], ResampleShortSums8);
                        high += __builtin_convertvector(bytes[1], ResampleShortSums8);
                    }
                    std::memcpy(to + k, &low, sizeof low);
                    std::memcpy(to + k + 8, &high, sizeof high);
                }
                for (; k < columns; ++k) {
                    uint16_t acc = 0;
                    for (const uint8_t* from : sourceRows)
                        acc = static_cast<uint16_t>(acc + from[k]);
                    to[k] = acc;
                }
            } else {
                std::fill(sums16.begin(), sums16.end(), uint16_t{0});
                for (int y = top; y <= bottom; ++y) {
                    const uint8_t* row = source.GetStoredRow(sh - y - 1);
                    if (row == nullptr)
                        return false;
                    AddToColumnSums(row + static_cast<int64_t>(lo) * bpp, columns, to);
                }
            }
            uint8_t* out = rowOut(i);
            if (out == nullptr)
                return false;
            if (rows <= 0) {
                std::fill(out, out + static_cast<size_t>(tw) * bpp, uint8_t{0});
            } else {
                quotientsFor(rows);
                const int width = 2 * hx + 1;
                const uint32_t full = static_cast<uint32_t>(width) * static_cast<uint32_t>(rows);
                // The full windows' sums fit 16 bits for every box but the tallest.
                const int a = full <= kShortSumRows ? fullFirst : 0;
                const int z = full <= kShortSumRows ? fullEnd : 0;
                if (bpp == 1) {
                    SmallBoxRowOf<1>(to, lo, a, first.data(), last.data(), rowQuotients.data(),
                                     static_cast<uint32_t>(rows), width, out);
                    if (fused)
                        HalvingRows(sourceRows[0] - lo, sourceRows[1] - lo, sourceRows[2] - lo, a,
                                    z, ahead[0], ahead[1], out);
                    else if (full == 9 && halving)
                        HalvingWindows(to - lo, a, z, out);
                    else
                        FullWindows<1>(to, lo, a, z, first.data(), hx,
                                       a < z ? rowQuotients[static_cast<size_t>(a)] : nullptr, full,
                                       across, out);
                    SmallBoxRowOf<1>(to, lo, tw - z, first.data() + z, last.data() + z,
                                     rowQuotients.data() + z, static_cast<uint32_t>(rows), width,
                                     out + z);
                } else {
                    SmallBoxRowOf<3>(to, lo, a, first.data(), last.data(), rowQuotients.data(),
                                     static_cast<uint32_t>(rows), width, out);
                    if (fused)
                        HalvingColourRows(sourceRows[0] - 3 * lo, sourceRows[1] - 3 * lo,
                                          sourceRows[2] - 3 * lo, a, z, ahead[0], ahead[1],
                                          to - 3 * lo, out);
                    else if (full == 9 && halving)
                        HalvingColourWindows(to - 3 * lo, a, z, out);
                    else
                        FullWindows<3>(to, lo, a, z, first.data(), hx,
                                       a < z ? rowQuotients[static_cast<size_t>(a)] : nullptr, full,
                                       across, out);
                    SmallBoxRowOf<3>(to, lo, tw - z, first.data() + z, last.data() + z,
                                     rowQuotients.data() + z, static_cast<uint32_t>(rows), width,
                                     out + 3 * static_cast<size_t>(z));
                }
            }
            if (!rowDone(i))
                return false;
            continue;
        }
        std::fill(sums32.begin(), sums32.end(), 0);
        std::fill(sums64.begin(), sums64.end(), 0);
        for (int y = top; y <= bottom; ++y) {
            const uint8_t* row = source.GetStoredRow(sh - y - 1);
            if (row == nullptr)
                return false;
            if (columns == 0)
                continue;
            const uint8_t* from = row + static_cast<int64_t>(lo) * bpp;
            if (narrow) {
                AddToColumnSums(from, columns, sums32.data());
            } else {
                uint64_t* to = sums64.data();
                for (size_t k = 0; k < columns; ++k)
                    to[k] += from[k];
            }
        }
        uint8_t* out = rowOut(i);
        if (out == nullptr)
            return false;
        const int64_t rows = bottom - top + 1;
        if (prefixed) {
            // Window sums as differences of running column sums: two reads a byte whatever
            // the window's width. The running sums may wrap; a window's own sum fits in 32
            // bits, so the wrapped difference is exact.
            uint32_t* run = prefix.data();
            if (bpp == 1) {
                uint32_t acc = 0;
                for (size_t k = 0; k < columns; ++k)
                    run[k + 1] = acc += sums32[k];
            } else {
                uint32_t acc[3] = {};
                for (size_t k = 0; k < columns; k += 3) {
                    run[k + 3] = acc[0] += sums32[k];
                    run[k + 4] = acc[1] += sums32[k + 1];
                    run[k + 5] = acc[2] += sums32[k + 2];
                }
            }
            quotientsFor(rows);
            for (int j = 0; j < tw; ++j) {
                uint8_t* to = out + static_cast<size_t>(j) * bpp;
                if (first[j] > last[j] || rows <= 0) {
                    std::fill(to, to + bpp, uint8_t{0});
                    continue;
                }
                const uint32_t* begin = run + static_cast<size_t>(first[j] - lo) * bpp;
                const uint32_t* end = run + static_cast<size_t>(last[j] - lo + 1) * bpp;
                const uint8_t* quotient = rowQuotients[static_cast<size_t>(j)];
                const uint32_t count =
                    static_cast<uint32_t>(last[j] - first[j] + 1) * static_cast<uint32_t>(rows);
                for (int b = 0; b < bpp; ++b) {
                    const uint32_t sum = end[b] - begin[b];
                    to[b] = quotient != nullptr ? quotient[sum] : static_cast<uint8_t>(sum / count);
                }
            }
            if (!rowDone(i))
                return false;
            continue;
        }
        auto horizontal = [&](const auto& sums) {
            for (int j = 0; j < tw; ++j) {
                const int64_t count = static_cast<int64_t>(last[j] - first[j] + 1) * rows;
                const uint8_t* quotient = QuotientTable(quotients, count);
                const size_t at = static_cast<size_t>(first[j] - lo) * bpp;
                for (int b = 0; b < bpp; ++b) {
                    uint64_t sum = 0;
                    for (int x = first[j]; x <= last[j]; ++x)
                        sum += sums[at + static_cast<size_t>(x - first[j]) * bpp + b];
                    int64_t v = 0;
                    if (quotient != nullptr)
                        v = quotient[sum];
                    else if (count > 0)
                        v = static_cast<int64_t>(sum / static_cast<uint64_t>(count));
                    out[static_cast<size_t>(j) * bpp + b] =
                        static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
                }
            }
        };
        if (narrow)
            horizontal(sums32);
        else
            horizontal(sums64);
        if (!rowDone(i))
            return false;
    }
    return true;
}

// BoxAverage into an image's own rows.
template <class CenterX, class CenterY>
bool BoxAverageInto(const CDib& source, CDib& target, int hx, int hy, CenterX cx, CenterY cy) {
    const int th = target.Height();
    return BoxAverage(
        source, target.Width(), th, hx, hy, cx, cy,
        [&](int i) { return target.GetStoredRow(th - i - 1); }, [](int) { return true; });
}

}  // namespace

bool CDib::PrepareResampled(const CDib* source, int width, int height) {
    size_t headerBytes = kBmpInfoHeaderSize + 4 * static_cast<size_t>(source->colorEntries_);
    if (!AllocateHeader(headerBytes))
        return false;
    std::memcpy(header_, source->header_, headerBytes);
    header_->biWidth = width;
    header_->biHeight = height;
    header_->biSizeImage = 0;
    colorEntries_ = source->colorEntries_;
    ComputeMetrics();
    MakePalette();
    pixels_ = static_cast<uint8_t*>(std::malloc(imageSize_ > 0 ? imageSize_ : 1));
    if (pixels_ == nullptr) {
        Empty();
        return false;
    }
    pixelOwnership_ = kDibOwned;
    // The kernels write every pixel of the depths they resample, so only the row padding
    // (and any bytes past the rows) is cleared: a whole-block clear would be one more pass
    // over the new image.
    const size_t stride = static_cast<size_t>(GetRowBytes());
    const size_t used = static_cast<size_t>(width) * static_cast<size_t>(GetBytesPerPixel());
    const size_t rowsBytes = stride * static_cast<size_t>(height);
    const size_t size = static_cast<size_t>(imageSize_);
    if (!IsResampledDepth(*this) || used > stride || rowsBytes > size) {
        std::memset(pixels_, 0, imageSize_);
        return true;
    }
    if (used < stride) {
        for (size_t at = used; at < rowsBytes; at += stride)
            std::memset(pixels_ + at, 0, stride - used);
    }
    std::memset(pixels_ + rowsBytes, 0, size - rowsBytes);
    return true;
}

bool CDib::Resample(const CDib* source, double fx, double fy) {
    if (IsMapped() || source == nullptr)
        return false;
    if (source == this) {
        CDib copy(*this);
        return Resample(&copy, fx, fy);
    }
    Empty();
    if (!(fx > 0) || !(fy > 0) || source->header_ == nullptr)
        return false;
    if (source->Width() / fx >= kMaxSide || source->Height() / fy >= kMaxSide)
        return false;
    return ResampleNearest(source, fx, fy, static_cast<int>(source->Width() / fx),
                           static_cast<int>(source->Height() / fy));
}

// The size asked is the size made: dividing the side by its own factor again can fall a
// hair short of a whole number (4000 / (4000 / 120.0) is 119.999...).
bool CDib::ResampleToSize(const CDib* source, int width, int height) {
    if (IsMapped() || source == nullptr)
        return false;
    if (source == this) {
        CDib copy(*this);
        return ResampleToSize(&copy, width, height);
    }
    Empty();
    if (width <= 0 || height <= 0 || source->header_ == nullptr)
        return false;
    return ResampleNearest(source, static_cast<double>(source->Width()) / width,
                           static_cast<double>(source->Height()) / height, width, height);
}

bool CDib::ResampleNearest(const CDib* source, double fx, double fy, int tw, int th) {
    const int sw = source->Width();
    const int sh = source->Height();
    if (tw < 1 || th < 1 || !PrepareResampled(source, tw, th))
        return false;
    if (!IsResampledDepth(*source))
        return false;
    // The source columns once, then each target row copied from its source row, which is
    // fetched once (mapped sources work too).
    const int bpp = source->GetBytesPerPixel();
    std::vector<size_t> from(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x)
        from[static_cast<size_t>(x)] =
            static_cast<size_t>(std::min(static_cast<int>(x * fx), sw - 1)) * bpp;
    for (int y = 0; y < th; ++y) {
        const int sy = std::min(static_cast<int>(y * fy), sh - 1);
        const uint8_t* in = source->GetStoredRow(sh - sy - 1);
        uint8_t* out = GetStoredRow(th - y - 1);
        if (in == nullptr || out == nullptr) {
            // A source row that cannot be read leaves no stale memory behind.
            std::memset(pixels_, 0, static_cast<size_t>(imageSize_));
            return false;
        }
        if (bpp == 1) {
            for (int x = 0; x < tw; ++x)
                out[x] = in[from[static_cast<size_t>(x)]];
        } else {
            for (int x = 0; x < tw; ++x, out += 3) {
                const uint8_t* p = in + from[static_cast<size_t>(x)];
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
            }
        }
    }
    return true;
}

bool CDib::ShrinkByInteger(const CDib* source, int n) {
    if (IsMapped() || source == nullptr)
        return false;
    if (source == this) {
        CDib copy(*this);
        return ShrinkByInteger(&copy, n);
    }
    Empty();
    if (n <= 0 || source->header_ == nullptr)
        return false;
    const int tw = source->Width() / n;
    const int th = source->Height() / n;
    if (tw <= 1 || th <= 1 || !PrepareResampled(source, tw, th))
        return false;
    if (!IsResampledDepth(*source))
        return false;
    const int h = std::max(n / 2, 1);
    auto center = [n](int j) { return j * n; };
    if (BoxAverageInto(*source, *this, h, h, center, center))
        return true;
    std::memset(pixels_, 0, static_cast<size_t>(imageSize_));
    return false;
}

bool CDib::ResampleBoxFilter(const CDib* source, double fx, double fy) {
    if (IsMapped() || source == nullptr)
        return false;
    if (source == this) {
        CDib copy(*this);
        return ResampleBoxFilter(&copy, fx, fy);
    }
    Empty();
    if (!(fx > 0) || !(fy > 0) || source->header_ == nullptr)
        return false;
    const double w = source->Width() / fx + 0.5;
    const double h = source->Height() / fy + 0.5;
    if (w >= kMaxSide || h >= kMaxSide)
        return false;
    const int tw = static_cast<int>(w);
    const int th = static_cast<int>(h);
    if (tw < 2 || th < 2 || !PrepareResampled(source, tw, th))
        return false;
    if (!IsResampledDepth(*source))
        return false;
    const int hx = std::max(static_cast<int>(fx * 0.5 + 0.5), 1);
    const int hy = std::max(static_cast<int>(fy * 0.5 + 0.5), 1);
    if (BoxAverageInto(
            *source, *this, hx, hy, [fx](int j) { return static_cast<int>(0.5 + j * fx); },
            [fy](int i) { return static_cast<int>(0.5 + i * fy); }))
        return true;
    std::memset(pixels_, 0, static_cast<size_t>(imageSize_));
    return false;
}

bool CDib::ShrinkToBmpFile(const CDib* source, const std::string& path, int n,
                           platform::ProgressSink* progress) {
    if (source == nullptr || source == this || source->header_ == nullptr || n <= 0)
        return false;
    const int tw = source->Width() / n;
    const int th = source->Height() / n;
    if (tw <= 1 || th <= 1)
        return false;
    // Only 8- and 24-bit images are reduced; other depths are refused before any file is
    // touched.
    if (!IsResampledDepth(*source)) {
        Empty();
        return false;
    }
    Empty();
    size_t headerBytes = kBmpInfoHeaderSize + 4 * static_cast<size_t>(source->colorEntries_);
    if (!AllocateHeader(headerBytes)) {
        image_text::ReportOutOfMemory();
        return false;
    }
    std::memcpy(header_, source->header_, headerBytes);
    header_->biWidth = tw;
    header_->biHeight = th;
    header_->biSizeImage = 0;
    colorEntries_ = source->colorEntries_;
    ComputeMetrics();
    MakePalette();

    // Written beside the file and renamed over it once whole: a failure or a cancel keeps an
    // earlier level as it was.
    platform::SiblingFile side(path);
    auto discard = [&] {
        Empty();
        return false;
    };
    const int h = std::max(n / 2, 1);
    auto center = [n](int j) { return j * n; };
    bool ok = false;
    {
        platform::File file;
        platform::FileException error(platform::FileException::Cause::None, path);
        if (!file.OpenSide(side, platform::open_flags::kWrite | platform::open_flags::kBinary,
                           &error)) {
            image_text::ReportFileException(error);
            Empty();
            return false;
        }
        const auto fileHeader = BmpFileHeader(colorEntries_, imageSize_);
        const uint64_t offBits = fileHeader.size() + headerBytes;
        try {
            file.SetLengthReserved(offBits + static_cast<uint64_t>(imageSize_));
            file.Write(fileHeader.data(), fileHeader.size());
            file.Write(header_, headerBytes);
        } catch (const platform::FileException& e) {
            image_text::ReportFileException(e);
            file.Abort();
            return discard();
        }
        // The rows are made top row first and go to the file in blocks of about 256 KiB
        // with ordinary writes, each block's rows bottom-up as the file stores them; the
        // padding of each row stays zero, as in the reserved file.
        const uint64_t stride = static_cast<uint64_t>(GetRowBytes());
        const int blockRows = static_cast<int>(
            std::clamp<uint64_t>((256u << 10) / std::max<uint64_t>(stride, 1), 1, th));
        std::vector<uint8_t> block(static_cast<size_t>(stride * blockRows), 0);
        if (progress) {
            progress->SetStatus(
                platform::LoadString(image_text::kIntermediateFile, image_text::kTexts));
            progress->SetRange(0, th);
        }
        auto lastOfBlock = [&](int i) { return std::min((i / blockRows + 1) * blockRows, th) - 1; };
        ok = BoxAverage(
            *source, tw, th, h, h, center, center,
            [&](int i) { return block.data() + (lastOfBlock(i) - i) * stride; },
            [&](int i) {
                const int last = lastOfBlock(i);
                if (i != last)
                    return true;
                const int first = (i / blockRows) * blockRows;
                try {
                    file.Seek(static_cast<int64_t>(offBits + uint64_t(th - 1 - last) * stride),
                              platform::SeekFrom::Begin);
                    file.Write(block.data(),
                               static_cast<size_t>(uint64_t(last - first + 1) * stride));
                } catch (const platform::FileException& e) {
                    image_text::ReportFileException(e);
                    return false;
                }
                return true;
            },
            [&](int row) {
                if (progress && progress->CheckCancelButton())
                    return false;
                if (progress)
                    progress->SetPos(row + 1);
                return true;
            });
        try {
            if (ok)
                file.Close();
            else
                file.Abort();
        } catch (const platform::FileException& e) {
            image_text::ReportFileException(e);
            file.Abort();
            ok = false;
        }
    }
    Empty();
    if (!ok)
        return discard();
    if (!side.Commit()) {
        image_text::ReportFileException(platform::FileException(
            platform::FileException::CauseFromErrno(side.error()), path, side.error()));
        return discard();
    }
    if (!OpenMappedBmp(path))
        return discard();
    return true;
}
