#include "calib/core/obeq.h"

#include <cmath>

#include "calib/core/core_messages.h"

namespace lensfit {

namespace {

constexpr double kPivotLimit = 1e-14;  // absolute: the matrix is not scaled

void ShowCalculationError() {
    ShowCoreMessage(kMsgCalculationError, platform::PromptIcon::Error);
}

}  // namespace

CObeq::CObeq(int rows, int columns) {
    // The fixed stride holds at most kMaxColumns entries a row; a wider system would write
    // past its rows, so it is refused here rather than trusted to the caller.
    valid_ = rows >= 0 && columns >= 1 && columns <= kMaxColumns;
    if (!valid_)
        return;
    rows_ = rows;
    columns_ = columns;
    coef_.assign(static_cast<size_t>(rows) * kMaxColumns, 0.0);
    normal_.assign(static_cast<size_t>(columns) * kMaxColumns, 0.0);
    solution_.assign(static_cast<size_t>(columns), 0.0);
}

bool CObeq::SetCoef(int row, int column, double value) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        ShowCalculationError();
        return false;
    }
    A(row, column) = value;
    return true;
}

bool CObeq::Solve() {
    if (!FormNormals(rows_, columns_ - 1)) {
        ShowCalculationError();
        return false;
    }
    return true;
}

double CObeq::GetSolution(int i) {
    if (i < 0 || i >= columns_) {
        ShowCalculationError();
        return 0.0;
    }
    return solution_[static_cast<size_t>(i)];
}

bool CObeq::FormNormals(int m, int n) {
    if (!valid_ || n < 1)
        return false;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < m; ++k)
                sum += A(k, i) * A(k, j);
            N(i, j) = sum;
        }
    }
    for (int i = 0; i < n; ++i)
        solution_[static_cast<size_t>(i)] = N(i, n);
    return Eliminate(n);
}

// Square-root-free Cholesky (N = L D L^T) without pivoting in the upper triangle of N:
// after column j, N[m][j] (m < j) holds L[j][m] and N[j][j] holds D[j].
bool CObeq::Eliminate(int n) {
    if (n < 1)
        return false;
    std::vector<double> w(static_cast<size_t>(n));  // reciprocal pivots
    double* b = solution_.data();
    const double d0 = N(0, 0);
    if (std::fabs(d0) <= kPivotLimit)
        return false;
    w[0] = 1.0 / d0;
    if (n == 1) {
        b[0] *= w[0];
        return true;
    }
    for (int j = 1; j < n; ++j) {
        for (int l = 1; l < j; ++l) {
            double sum = 0.0;
            for (int m = 0; m < l; ++m)
                sum += N(m, l) * N(m, j);
            N(l, j) -= sum;
        }
        double t = 0.0;
        for (int m = 0; m < j; ++m) {
            t += N(m, j) * N(m, j) * w[m];
            N(m, j) *= w[m];
        }
        const double d = N(j, j) - t;
        if (std::fabs(d) <= kPivotLimit)
            return false;
        w[j] = 1.0 / d;
        N(j, j) = d;
    }
    for (int l = 1; l < n; ++l) {
        double sum = 0.0;
        for (int m = 0; m < l; ++m)
            sum += N(m, l) * b[m];
        b[l] -= sum;
    }
    for (int l = 0; l < n; ++l)
        b[l] *= w[l];
    for (int t = n - 1; t >= 1; --t) {
        if (b[t] == 0.0)
            continue;
        for (int m = 0; m < t; ++m)
            b[m] -= b[t] * N(m, t);
    }
    return true;
}

}  // namespace lensfit
