#include "core/geometry/matrix.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

void MatrixVectorMultiply(int n, const double* M, double* x) {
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
    return A[c * n + r];
}

}  // namespace

double LuDecompose(int n, double* A, int* perm) {
    std::vector<double> scale(n);
    for (int i = 0; i < n; ++i) {
        perm[i] = i;
        double largest = 0.0;
        for (int k = 0; k < n; ++k)
            largest = std::max(largest, std::fabs(At(A, n, i, k)));
        if (largest == 0.0)
            return 0.0;
        scale[i] = 1.0 / largest;
    }

    double det = 1.0;
    for (int k = 0; k < n; ++k) {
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
            At(A, n, r, k) = f;
            for (int c = k + 1; c < n; ++c)
                At(A, n, r, c) -= At(A, n, p, c) * f;
        }
    }
    return det;
}

double MatrixInverse(int n, double* A, double* Inv) {
    std::vector<int> perm;
    std::vector<double> x;
    double det = 0.0;
    try {
        perm.resize(n);
        x.resize(n);
        det = LuDecompose(n, A, perm.data());
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
    if (det == 0.0)
        return 0.0;

    for (int i = 0; i < n; ++i) {
        // Forward substitution with the stored multipliers, over the permuted unit vector.
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int l = 0; l < j; ++l)
                sum += At(A, n, perm[j], l) * x[l];
            x[j] = (perm[j] == i ? 1.0 : 0.0) - sum;
        }
        for (int j = n - 1; j >= 0; --j) {
            double sum = 0.0;
            for (int h = j + 1; h < n; ++h)
                sum += At(A, n, perm[j], h) * x[h];
            x[j] = (x[j] - sum) / At(A, n, perm[j], j);
        }
        for (int j = 0; j < n; ++j)
            At(Inv, n, j, i) = x[j];
    }
    return det;
}
