// Raster walks over the few set pixels of a mostly empty row: sixteen bytes (or four
// labels) are tested at once and only the set ones visited, in increasing order.
//
// The test of a block is made before its first pixel is visited, so f may change the row
// only at the pixel it was called for or at pixels already passed.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// f(x) for every x in [begin, end) with row[x] != 0.
template <class F>
inline void ForEachSetByte(const uint8_t* row, int begin, int end, F&& f) {
    int x = begin;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= end; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        unsigned set = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) ^ 0xffffu;
        while (set != 0) {
            f(x + __builtin_ctz(set));
            set &= set - 1;
        }
    }
#endif
    for (; x < end; ++x)
        if (row[x] != 0)
            f(x);
}

// f(x) for every x in [begin, end) with row[x] == value.
template <class F>
inline void ForEachByteOf(const uint8_t* row, int begin, int end, uint8_t value, F&& f) {
    int x = begin;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; x + 16 <= end; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        unsigned set = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        while (set != 0) {
            f(x + __builtin_ctz(set));
            set &= set - 1;
        }
    }
#endif
    for (; x < end; ++x)
        if (row[x] == value)
            f(x);
}

// f(x) for every x in [begin, end) with row[x] >= least.
template <class F>
inline void ForEachLabelFrom(const int32_t* row, int begin, int end, int32_t least, F&& f) {
    int x = begin;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi32(least - 1);
    for (; x + 4 <= end; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        unsigned set =
            static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, below))));
        while (set != 0) {
            f(x + __builtin_ctz(set));
            set &= set - 1;
        }
    }
#endif
    for (; x < end; ++x)
        if (row[x] >= least)
            f(x);
}
