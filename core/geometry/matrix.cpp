/*
 * Multiplies, factorises and inverts small dense matrices. Inversion has two stages: a pivoted LU
 * factorisation overwrites A and records the row order in perm, then the columns of the inverse
 * are solved from those factors, provided the determinant is not zero. Size 4 takes SSE2 register
 * versions of both stages where available, other sizes the scalar loops with heap scratch. A
 * change to the arithmetic or its order in one path has to be repeated in the other, or their
 * results stop agreeing bit for bit.
 */
#include "core/geometry/matrix.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void MatrixVectorMultiply(int n, const double* M, double* x) {
    // Each row's result overwrites an element of x that later rows still need in its old state.
    const std::vector<double> old(x, x + n);
    for (int r = 0; r < n; ++r) {
        double sum = 0.0;
        for (int c = 0; c < n; ++c)
            sum += M[r * n + c] * old[c];
        x[r] = sum;
    }
}

void MatrixMultiply(int n, const double* A, const double* B, double* R) {
    std::fill(R, R + n * n, 0.0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            for (int k = 0; k < n; ++k)
                R[r * n + c] += A[r * n + k] * B[k * n + c];
        }
    }
}

namespace {

// Element (r, c) in the factorisation's arrangement.
inline double& At(double* A, int n, int r, int c) {
    // Columns are contiguous: with n = 4, element (1, 2) is A[9].
    return A[c * n + r];
}

// The factorisation in scratch the caller gives (scale: n doubles).
double LuSteps(int n, double* A, int* perm, double* scale) {
    for (int i = 0; i < n; ++i) {
        perm[i] = i;
        double largest = 0.0;
        for (int k = 0; k < n; ++k)
            largest = std::max(largest, std::fabs(At(A, n, i, k)));
        // A row of zeros makes the matrix singular and would give an infinite scale. perm is then
        // filled only up to this row.
        if (largest == 0.0)
            return 0.0;
        scale[i] = 1.0 / largest;
    }

    double det = 1.0;
    for (int k = 0; k < n; ++k) {
        // Candidates are compared relative to the largest original element of their row, so a row
        // gains nothing from being multiplied by a large constant. Of the rows (2, 1000) and (1,
        // 1) the second becomes pivot, since 1 beats 0.002.
        int best = k;
        double bestSize = std::fabs(At(A, n, perm[k], k)) * scale[perm[k]];
        for (int i = k + 1; i < n; ++i) {
            const double size = std::fabs(At(A, n, perm[i], k)) * scale[perm[i]];
            if (size > bestSize) {
                best = i;
                bestSize = size;
            }
        }
        if (best != k) {
            std::swap(perm[k], perm[best]);
            // Each exchange of two rows flips the sign of the determinant.
            det = -det;
        }

        const int p = perm[k];
        const double pivot = At(A, n, p, k);
        det *= pivot;
        if (pivot == 0.0)
            return 0.0;

        for (int i = k + 1; i < n; ++i) {
            const int r = perm[i];
            const double f = At(A, n, r, k) / pivot;
            // The multiplier takes the place of the element it eliminates; the forward
            // substitution reads it from there.
            At(A, n, r, k) = f;
            for (int c = k + 1; c < n; ++c)
                At(A, n, r, c) -= At(A, n, p, c) * f;
        }
    }
    return det;
}

// The inverse's columns from the factors, one at a time (x: n doubles of scratch).
void SolveColumns(int n, double* A, const int* perm, double* x, double* Inv) {
    for (int i = 0; i < n; ++i) {
        // Forward substitution with the stored multipliers, over the permuted unit vector.
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int l = 0; l < j; ++l)
                sum += At(A, n, perm[j], l) * x[l];
            // The right-hand side is unit vector i seen through perm. The lower factor has an
            // implied diagonal of ones, so nothing is divided here.
            x[j] = (perm[j] == i ? 1.0 : 0.0) - sum;
        }
        // Back substitution runs from the end: entries after j are already final, while x[j] still
        // holds its forward result.
        for (int j = n - 1; j >= 0; --j) {
            double sum = 0.0;
            for (int h = j + 1; h < n; ++h)
                sum += At(A, n, perm[j], h) * x[h];
            x[j] = (x[j] - sum) / At(A, n, perm[j], j);
        }
        for (int j = 0; j < n; ++j)
            At(Inv, n, j, i) = x[j];
    }
}

#if defined(__SSE2__)
// The 4 x 4 case in registers, each column of the factorisation's arrangement (its four rows)
// in two halves and the loops unrolled; every element goes through the operations of
// LuSteps and SolveColumns in the same order, so the bits are the same.

inline __m128d Select(__m128d mask, __m128d yes, __m128d no) {
    // Works bit by bit, so each mask lane must be all ones or all zeros.
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// Leaves factors, row order and determinant as LuSteps does for n = 4. A is written back only on
// leaving the pivot loop, so a zero row returns with A unchanged and perm still the identity.
double LuFour(double* A, int* perm) {
    // -0.0 has only the sign bit set, so andnot with it gives the absolute value.
    const __m128d sign = _mm_set1_pd(-0.0), zero = _mm_setzero_pd();
    __m128d lo[4], hi[4];  // rows 0, 1 and rows 2, 3 of each column
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        lo[c] = _mm_loadu_pd(A + 4 * c);
        hi[c] = _mm_loadu_pd(A + 4 * c + 2);
    }
    __m128d largestLo = zero, largestHi = zero;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        // The running maximum is the second operand because _mm_max_pd returns that one when a NaN
        // is involved, just as std::max keeps its first argument in LuSteps.
        largestLo = _mm_max_pd(_mm_andnot_pd(sign, lo[c]), largestLo);
        largestHi = _mm_max_pd(_mm_andnot_pd(sign, hi[c]), largestHi);
    }
    for (int i = 0; i < 4; ++i)
        perm[i] = i;
    if (_mm_movemask_pd(_mm_or_pd(_mm_cmpeq_pd(largestLo, zero), _mm_cmpeq_pd(largestHi, zero))) !=
        0)
        return 0.0;
    alignas(16) double scale[4];
    _mm_store_pd(scale, _mm_div_pd(_mm_set1_pd(1.0), largestLo));
    _mm_store_pd(scale + 2, _mm_div_pd(_mm_set1_pd(1.0), largestHi));

    // Rows already used as pivots, as lane masks built in registers (a mask stored in parts
    // and loaded whole would stall the load).
    const __m128d rowLo = _mm_set_pd(1.0, 0.0), rowHi = _mm_set_pd(3.0, 2.0);
    __m128d usedLo = zero, usedHi = zero;
    alignas(16) double col[4];
    double det = 1.0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        // The column goes to memory because perm picks its elements by index.
        _mm_store_pd(col, lo[k]);
        _mm_store_pd(col + 2, hi[k]);
        int best = k;
        double bestSize = std::fabs(col[perm[k]]) * scale[perm[k]];
#pragma GCC unroll 4
        for (int i = k + 1; i < 4; ++i) {
            const double size = std::fabs(col[perm[i]]) * scale[perm[i]];
            if (size > bestSize) {
                best = i;
                bestSize = size;
            }
        }
        if (best != k) {
            std::swap(perm[k], perm[best]);
            det = -det;
        }
        const int p = perm[k];
        const double pivot = col[p];
        det *= pivot;
        // After the last pivot there is nothing left to eliminate, so both a zero pivot and the
        // final step store the factors here and leave.
        if (pivot == 0.0 || k == 3) {
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) {
                _mm_storeu_pd(A + 4 * c, lo[c]);
                _mm_storeu_pd(A + 4 * c + 2, hi[c]);
            }
            return pivot == 0.0 ? 0.0 : det;
        }
        const __m128d row = _mm_set1_pd(static_cast<double>(p));
        usedLo = _mm_or_pd(usedLo, _mm_cmpeq_pd(rowLo, row));
        usedHi = _mm_or_pd(usedHi, _mm_cmpeq_pd(rowHi, row));
        // A used lane is all ones, which reads as NaN and never equals zero; the comparison
        // therefore selects exactly the rows not yet taken as pivot.
        const __m128d laterLo = _mm_cmpeq_pd(usedLo, zero), laterHi = _mm_cmpeq_pd(usedHi, zero);
        const __m128d divisor = _mm_set1_pd(pivot);
        // Quotients are formed for all four rows, and Select then keeps the stored values of rows
        // already used.
        const __m128d fLo = _mm_div_pd(lo[k], divisor), fHi = _mm_div_pd(hi[k], divisor);
        lo[k] = Select(laterLo, fLo, lo[k]);
        hi[k] = Select(laterHi, fHi, hi[k]);
#pragma GCC unroll 4
        for (int c = k + 1; c < 4; ++c) {
            _mm_store_pd(col, lo[c]);
            _mm_store_pd(col + 2, hi[c]);
            // The pivot row's element, which this step leaves unchanged because its lane is masked
            // out.
            const __m128d u = _mm_set1_pd(col[p]);
            lo[c] = Select(laterLo, _mm_sub_pd(lo[c], _mm_mul_pd(u, fLo)), lo[c]);
            hi[c] = Select(laterHi, _mm_sub_pd(hi[c], _mm_mul_pd(u, fHi)), hi[c]);
        }
    }
    return det;
}

// The four columns of the inverse side by side, two to a register.
void SolveFour(const double* A, const int* perm, double* Inv) {
    __m128d lo[4], hi[4];  // x_j of columns 0, 1 and of columns 2, 3
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const int p = perm[j];
        __m128d sumLo = _mm_setzero_pd(), sumHi = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int l = 0; l < j; ++l) {
            const __m128d f = _mm_set1_pd(A[l * 4 + p]);
            sumLo = _mm_add_pd(sumLo, _mm_mul_pd(f, lo[l]));
            sumHi = _mm_add_pd(sumHi, _mm_mul_pd(f, hi[l]));
        }
        // _mm_set_pd takes the upper lane first, so column 1 is written before column 0.
        lo[j] = _mm_sub_pd(_mm_set_pd(p == 1 ? 1.0 : 0.0, p == 0 ? 1.0 : 0.0), sumLo);
        hi[j] = _mm_sub_pd(_mm_set_pd(p == 3 ? 1.0 : 0.0, p == 2 ? 1.0 : 0.0), sumHi);
    }
#pragma GCC unroll 4
    for (int j = 3; j >= 0; --j) {
        const int p = perm[j];
        __m128d sumLo = _mm_setzero_pd(), sumHi = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int h = j + 1; h < 4; ++h) {
            const __m128d f = _mm_set1_pd(A[h * 4 + p]);
            sumLo = _mm_add_pd(sumLo, _mm_mul_pd(f, lo[h]));
            sumHi = _mm_add_pd(sumHi, _mm_mul_pd(f, hi[h]));
        }
        const __m128d d = _mm_set1_pd(A[j * 4 + p]);
        lo[j] = _mm_div_pd(_mm_sub_pd(lo[j], sumLo), d);
        hi[j] = _mm_div_pd(_mm_sub_pd(hi[j], sumHi), d);
    }
    // Inv(j, i) sits at i * 4 + j: lane i of x_j.
    _mm_storeu_pd(Inv + 0, _mm_unpacklo_pd(lo[0], lo[1]));
    _mm_storeu_pd(Inv + 2, _mm_unpacklo_pd(lo[2], lo[3]));
    _mm_storeu_pd(Inv + 4, _mm_unpackhi_pd(lo[0], lo[1]));
    _mm_storeu_pd(Inv + 6, _mm_unpackhi_pd(lo[2], lo[3]));
    _mm_storeu_pd(Inv + 8, _mm_unpacklo_pd(hi[0], hi[1]));
    _mm_storeu_pd(Inv + 10, _mm_unpacklo_pd(hi[2], hi[3]));
    _mm_storeu_pd(Inv + 12, _mm_unpackhi_pd(hi[0], hi[1]));
    _mm_storeu_pd(Inv + 14, _mm_unpackhi_pd(hi[2], hi[3]));
}
#endif

}  // namespace

double LuDecompose(int n, double* A, int* perm) {
#if defined(__SSE2__)
    if (n == 4)
        return LuFour(A, perm);
#endif
    // A failed allocation leaves this function as an exception, whereas MatrixInverse turns it
    // into a return of 0.
    std::vector<double> scale(n);
    return LuSteps(n, A, perm, scale.data());
}

double MatrixInverse(int n, double* A, double* Inv) {
    // The 4 x 4 transforms of the views are inverted often: in registers, no scratch.
#if defined(__SSE2__)
    if (n == 4) {
        int perm[4];
        const double det = LuFour(A, perm);
        if (det != 0.0)
            SolveFour(A, perm, Inv);
        return det;
    }
#endif
    std::vector<int> perm;
    std::vector<double> x, scale;
    double det = 0.0;
    // All scratch is obtained before the factorisation starts, so when memory is lacking A is
    // still intact too.
    try {
        perm.resize(n);
        x.resize(n);
        scale.resize(n);
        det = LuSteps(n, A, perm.data(), scale.data());
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
    if (det == 0.0)
        return 0.0;
    SolveColumns(n, A, perm.data(), x.data(), Inv);
    return det;
}
