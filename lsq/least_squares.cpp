#include "lsq/least_squares.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

// Flat index into an array, throwing where the framework's arrays threw.
std::size_t CheckedIndex(long long index, std::size_t size) {
    if (index < 0 || static_cast<unsigned long long>(index) >= size) {
        throw std::invalid_argument("least-squares solver: index outside the array");
    }
    return static_cast<std::size_t>(index);
}

double WallSeconds() {
    return static_cast<double>(std::time(nullptr));
}

// Tile of the normal matrix that the former fills while all rows pass: 48 x 256 doubles (96 KiB)
// stay in a core's second-level cache beside the rows' slices.
constexpr int kNormalTileRows = 48;
constexpr int kNormalTileColumns = 256;

// Rows of the factorisation handled together: their dot products are independent chains, so
// the processor overlaps them while each keeps its own summation order.
constexpr int kBlockRows = 4;

// Observations whose variances are summed side by side: each lane one observation's own chain,
// in pairs of two-lane vectors (the baseline vector width), enough chains to overlap the adds'
// latency and few enough to stay in registers.
using LsqPair = double __attribute__((vector_size(16)));
constexpr int kVariancePairs = 4;
constexpr int kVarianceLanes = 2 * kVariancePairs;

// One block of kVarianceLanes observations' variances (lanes holds their coefficients
// interleaved, lane r of element k at k * kVarianceLanes + r): lane r sums q_jk a_rk a_rj
// over j and then k, each product formed left to right.
void VarianceLanes(const double* Q, std::size_t s, int n, const double* lanes, double* out) {
    LsqPair sums[kVariancePairs] = {};
    for (int j = 0; j < n; ++j) {
        const double* qj = Q + j * s;
        LsqPair aj[kVariancePairs];
        std::memcpy(aj, lanes + static_cast<std::size_t>(j) * kVarianceLanes, sizeof aj);
        for (int k = 0; k < n; ++k) {
            const LsqPair q = {qj[k], qj[k]};
            LsqPair ak[kVariancePairs];
            std::memcpy(ak, lanes + static_cast<std::size_t>(k) * kVarianceLanes, sizeof ak);
            for (int p = 0; p < kVariancePairs; ++p) {
                sums[p] += q * ak[p] * aj[p];
            }
        }
    }
    std::memcpy(out, sums, sizeof sums);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor has four-lane vectors, kWideLanes observations at a time, interleaved
// the same way (lane r of element k at k * kWideLanes + r): four chains of four lanes
// overlap the additions' latency as the pairs do, twice as many observations a step. Every
// lane takes the same multiplications and additions in the same order (no fused
// multiply-add at this level), so the sums are the same bits.
constexpr int kWideLanes = 16;

__attribute__((target("avx"))) void VarianceLanesWide(const double* Q, std::size_t s, int n,
                                                      const double* lanes, double* out) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (int j = 0; j < n; ++j) {
        const double* qj = Q + j * s;
        const double* aj = lanes + static_cast<std::size_t>(j) * kWideLanes;
        const __m256d j0 = _mm256_loadu_pd(aj), j1 = _mm256_loadu_pd(aj + 4),
                      j2 = _mm256_loadu_pd(aj + 8), j3 = _mm256_loadu_pd(aj + 12);
        const double* ak = lanes;
        for (int k = 0; k < n; ++k, ak += kWideLanes) {
            const __m256d q = _mm256_broadcast_sd(qj + k);
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_mul_pd(q, _mm256_loadu_pd(ak)), j0));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_mul_pd(q, _mm256_loadu_pd(ak + 4)), j1));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(_mm256_mul_pd(q, _mm256_loadu_pd(ak + 8)), j2));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_mul_pd(q, _mm256_loadu_pd(ak + 12)), j3));
        }
    }
    _mm256_storeu_pd(out, s0);
    _mm256_storeu_pd(out + 4, s1);
    _mm256_storeu_pd(out + 8, s2);
    _mm256_storeu_pd(out + 12, s3);
}

bool HasWideLanes() {
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}
#else
constexpr int kWideLanes = 16;

void VarianceLanesWide(const double*, std::size_t, int, const double*, double*) {}

bool HasWideLanes() {
    return false;
}
#endif

}  // namespace

CLeastSq::CLeastSq() {
    Rewind();
}

CLeastSq::CLeastSq(int nUnk) {
    Init(1, nUnk);
    m_obsVariance.clear();
}

CLeastSq::CLeastSq(int nObs, int nUnk) {
    Init(nObs, nUnk);
}

CLeastSq::~CLeastSq() = default;

void CLeastSq::Init(int nObs, int nUnk) {
    if (nObs < 0 || nUnk < 0) {
        throw std::invalid_argument("least-squares solver: negative size");
    }
    m_nObs = nObs;
    m_nUnk = nUnk;
    m_stride = nUnk + 1;
    m_normalSize = nUnk * m_stride;
    const std::size_t rows = static_cast<std::size_t>(nObs) * m_stride;
    m_obs.assign(rows, 0.0);
    m_normal.assign(m_normalSize, 0.0);
    // The factor and the cofactor matrix are made by the solves that need them: an adjustment
    // that never asks for the cofactor matrix pays for neither (two more matrices of nUnk rows).
    m_cofactor.clear();
    m_work.clear();
    m_solution.assign(nUnk, 0.0);
    m_weight.assign(nObs, 1.0);
    m_obsVariance.assign(nObs, 0.0);
    m_pivotLimit = kPivotLimit;
    Rewind();
}

void CLeastSq::Rewind() {
    m_currentRow = -1;
    m_solveTime = 0.0;
    m_normalsTime = 0.0;
}

bool CLeastSq::SetCoef(int col, double value) {
    if (col < 0 || col > m_nUnk) {
        return false;
    }
    if (col == 0) {
        ++m_currentRow;
        if (m_currentRow == m_nObs) {
            ++m_nObs;
            m_obs.resize(static_cast<std::size_t>(m_nObs) * m_stride, 0.0);
            m_weight.push_back(1.0);
        }
    }
    m_obs[CheckedIndex(static_cast<long long>(m_currentRow) * m_stride + col, m_obs.size())] =
        value;
    return true;
}

double CLeastSq::GetCoef(int col) const {
    return m_obs[CheckedIndex(static_cast<long long>(m_currentRow) * m_stride + col, m_obs.size())];
}

bool CLeastSq::SetWeight(double w) {
    if (m_currentRow < 0) {
        return false;
    }
    m_weight[CheckedIndex(m_currentRow, m_weight.size())] = w;
    return true;
}

void CLeastSq::SetWeightAt(int i, double w) {
    m_weight[CheckedIndex(i, m_weight.size())] = w;
}

bool CLeastSq::SolveWithTiming() {
    const double start = WallSeconds();
    if (!FormNormalsSymmetric()) {
        return false;
    }
    m_normalsTime = WallSeconds() - start;
    return SolveNormals();
}

bool CLeastSq::SolveGaussJordanTimed() {
    if (!FormNormalsSymmetric()) {
        return false;
    }
    return GaussJordan();
}

bool CLeastSq::SolveReciprocalPivotTimed() {
    const double start = WallSeconds();
    if (!FormNormalsSymmetric()) {
        return false;
    }
    m_normalsTime = WallSeconds() - start;
    const double solveStart = WallSeconds();
    const bool ok = SolveReciprocalPivot();
    m_solveTime = WallSeconds() - solveStart;
    return ok;
}

bool CLeastSq::ClearNormals() {
    if (m_normal.size() != static_cast<std::size_t>(m_nUnk) * (m_nUnk + 1)) {
        return false;
    }
    std::fill(m_normal.begin(), m_normal.end(), 0.0);
    m_solveTime = 0.0;
    m_normalsTime = 0.0;
    return true;
}

bool CLeastSq::ClearSolution() {
    if (m_solution.empty()) {
        return false;
    }
    std::fill(m_solution.begin(), m_solution.end(), 0.0);
    return true;
}

void CLeastSq::ThrowOutside() {
    throw std::invalid_argument("least-squares solver: index outside the array");
}

void CLeastSq::SetNormal(int row, int col, double value) {
    m_normal[CheckedIndex(static_cast<long long>(row) * m_stride + col, m_normal.size())] = value;
    if (col == m_nUnk) {
        m_solution[CheckedIndex(row, m_solution.size())] = value;
    }
}

bool CLeastSq::SolveNormalsTimed() {
    return SolveNormals();
}

bool CLeastSq::SolveNormals() {
    const double start = WallSeconds();
    const bool ok = [this] {
        if (!DecomposeLDL()) {
            return false;
        }
        ForwardSubstitute();
        if (!BackSubstitute()) {
            return false;
        }
        InvertUnitLower();
        if (!ComputeCofactor()) {
            return false;
        }
        if (m_currentRow > 0) {
            m_varianceFactor = GetVarianceFactor();
            ScaleCofactor();
            ComputeObsVariances();
        }
        return true;
    }();
    m_solveTime = WallSeconds() - start;
    return ok;
}

bool CLeastSq::SolveOnly() {
    if (!DecomposeLDL()) {
        return false;
    }
    ForwardSubstitute();
    return BackSubstitute();
}

bool CLeastSq::CofactorOnly() {
    if (!DecomposeLDL()) {
        return false;
    }
    InvertUnitLower();
    return ComputeCofactor();
}

bool CLeastSq::ScaleCofactor() {
    if (m_normalSize == 0) {
        return false;
    }
    for (double& q : m_cofactor) {
        q *= m_varianceFactor;
    }
    return true;
}

double CLeastSq::GetSolution(int i) const {
    return m_solution[CheckedIndex(i, m_solution.size())];
}

double CLeastSq::GetCofactor(int row, int col) const {
    const std::size_t i = CheckedIndex(static_cast<long long>(row) * m_stride + col,
                                       static_cast<std::size_t>(m_normalSize));
    // Zero until a solve has formed the matrix, as the matrix of zeros it was.
    return m_cofactor.empty() ? 0.0 : m_cofactor[i];
}

double CLeastSq::GetObsVariance(int i) const {
    return m_obsVariance[CheckedIndex(i, m_obsVariance.size())];
}

double CLeastSq::GetResidual(int i) const {
    return Residual(static_cast<int>(CheckedIndex(i, static_cast<std::size_t>(m_nObs))));
}

double CLeastSq::Residual(int row) const {
    const double* a = m_obs.data() + static_cast<std::size_t>(row) * m_stride;
    double sum = 0.0;
    for (int j = 0; j < m_nUnk; ++j) {
        sum += a[j] * m_solution[j];
    }
    return a[m_nUnk] - sum;
}

double CLeastSq::GetSigma0() const {
    double sum = 0.0;
    for (int i = 0; i < m_nObs; ++i) {
        const double v = Residual(i);
        sum += v * v;
    }
    const int r = m_nObs - m_nUnk > 0 ? m_nObs - m_nUnk : m_nObs;
    return std::sqrt(sum / r);
}

double CLeastSq::GetVarianceFactor() const {
    double sum = 0.0;
    for (int i = 0; i < m_nObs; ++i) {
        const double v = Residual(i);
        sum += m_weight[i] * (v * v);
    }
    const int r = m_nObs - m_nUnk > 0 ? m_nObs - m_nUnk : m_nObs;
    return sum / r;
}

double CLeastSq::GetRms() const {
    if (m_nObs <= 0) {
        return DBL_MAX;
    }
    double sum = 0.0;
    for (int i = 0; i < m_nObs; ++i) {
        const double v = Residual(i);
        sum += v * v;
    }
    return std::sqrt(sum / m_nObs);
}

bool CLeastSq::DumpNormals(int a, int b, const std::string& folder) const {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += "Noeq.txt";
    // Written beside the old dump and renamed over it, so a failed write keeps the old one
    // (this library uses the standard library only, hence not the platform's file layer).
    const std::string side = path + ".~noeq";
    std::FILE* f = std::fopen(side.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fprintf(f, "Col:%d Row:%d\r\n", a, b) > 0;
    for (int r = 0; r < a; ++r) {
        for (int c = 0; c < b; ++c) {
            const double v = GetNormal(r, c);
            if (r == c) {
                ok = std::fputs(std::fabs(v) < m_pivotLimit ? "*" : "#", f) >= 0 && ok;
            }
            ok = std::fprintf(f, "%.1le ", v) > 0 && ok;
        }
        ok = std::fputs("\r\n", f) >= 0 && ok;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(side.c_str(), path.c_str()) != 0) {
        std::remove(side.c_str());
        return false;
    }
    return true;
}

// N = A'WA over the unknown columns and A'Wl in column nUnk. Each element sums its terms
// a_kb a_kc w_k in row order k from zero; how elements are visited is free. The upper triangle is
// walked in tiles small enough to stay in cache while every row passes once, and within a tile
// kBlockRows rows at a time, so A and N cross the memory bus once per tile instead of once per row.
bool CLeastSq::FormNormalsSymmetric() {
    const int n = m_nUnk;
    const std::size_t s = m_stride;
    std::fill(m_normal.begin(), m_normal.end(), 0.0);
    double* N = m_normal.data();
    const double* A = m_obs.data();
    const double* weight = m_weight.data();
    for (int b0 = 0; b0 < n; b0 += kNormalTileRows) {
        const int b1 = std::min(n, b0 + kNormalTileRows);
        for (int c0 = b0; c0 <= n; c0 += kNormalTileColumns) {
            const int c1 = std::min(n + 1, c0 + kNormalTileColumns);
            int k = 0;
            for (; k + kBlockRows <= m_nObs; k += kBlockRows) {
                const double* __restrict a0 = A + k * s;
                const double* __restrict a1 = a0 + s;
                const double* __restrict a2 = a1 + s;
                const double* __restrict a3 = a2 + s;
                const double w0 = weight[k], w1 = weight[k + 1], w2 = weight[k + 2],
                             w3 = weight[k + 3];
                for (int b = b0; b < b1; ++b) {
                    const double e0 = a0[b], e1 = a1[b], e2 = a2[b], e3 = a3[b];
                    double* __restrict nb = N + b * s;
                    for (int c = std::max(b, c0); c < c1; ++c) {
                        double sum = nb[c];
                        sum += e0 * a0[c] * w0;
                        sum += e1 * a1[c] * w1;
                        sum += e2 * a2[c] * w2;
                        sum += e3 * a3[c] * w3;
                        nb[c] = sum;
                    }
                }
            }
            for (; k < m_nObs; ++k) {
                const double* __restrict a = A + k * s;
                const double w = weight[k];
                for (int b = b0; b < b1; ++b) {
                    const double e = a[b];
                    double* __restrict nb = N + b * s;
                    for (int c = std::max(b, c0); c < c1; ++c) {
                        nb[c] += e * a[c] * w;
                    }
                }
            }
        }
    }
    // a_kc a_kb w_k equals a_kb a_kc w_k exactly, so the lower triangle is the mirror.
    for (int b = 0; b < n; ++b) {
        for (int c = b + 1; c < n; ++c) {
            N[c * s + b] = N[b * s + c];
        }
        m_solution[b] = N[b * s + n];
    }
    return CheckDiagonal();
}

bool CLeastSq::CheckDiagonal() const {
    for (int i = 0; i < m_nUnk; ++i) {
        if (std::fabs(m_normal[static_cast<std::size_t>(i) * m_stride + i]) <= m_pivotLimit) {
            return false;
        }
    }
    return true;
}

// A pivot is the part of its unknown's weighted column that the unknowns before it leave
// unexplained, relative to the whole column: D_j / N_jj, which no scaling of the unknowns
// changes. Columns that are exact combinations of others leave only rounding noise, about
// nUnk * DBL_EPSILON; a genuinely determined but ill-conditioned unknown stays orders of magnitude
// above that. Below the bound the unknowns would be noise, so the solve fails instead of
// reporting them.
bool CLeastSq::PivotVanishes(int j, double d) const {
    if (std::fabs(d) < m_pivotLimit) {
        return true;
    }
    const double diagonal = std::fabs(m_normal[static_cast<std::size_t>(j) * m_stride + j]);
    return std::fabs(d) <= kRankTolerance * m_nUnk * DBL_EPSILON * diagonal;
}

// N = L D L' in W: unit lower L strictly below the diagonal, D on it, N still above it. Rows are
// taken kBlockRows at a time: their products with the finished rows above the block are
// independent, and are formed together before each row of the block is finished in turn. Every
// element sees exactly the operations, in the order, of the row-by-row recurrence, except those
// outside the envelope: L is zero wherever a row of N starts with zeros, so the terms before
// the first non-zero element of either row are exact zeros, and leaving them out changes no
// sum. Normals whose unknowns couple only with their neighbours (images of a block, the
// reduced systems of bundles) then cost the band, not the whole matrix.
bool CLeastSq::DecomposeLDL() {
    const int n = m_nUnk;
    const std::size_t s = m_stride;
    m_work = m_normal;
    double* W = m_work.data();
    m_first.assign(static_cast<std::size_t>(n), 0);
    int* first = m_first.data();
    for (int a = 0; a < n; ++a) {
        const double* wa = W + a * s;
        int f = 0;
        while (f < a && wa[f] == 0.0) {
            ++f;
        }
        first[a] = f;
    }

    for (int a0 = 1; a0 < n; a0 += kBlockRows) {
        const int a1 = std::min(n, a0 + kBlockRows);
        const int rows = a1 - a0;
        if (rows == kBlockRows) {
            double* w0 = W + a0 * s;
            double* w1 = w0 + s;
            double* w2 = w1 + s;
            double* w3 = w2 + s;
            const int f = std::min(std::min(first[a0], first[a0 + 1]),
                                   std::min(first[a0 + 2], first[a0 + 3]));
            for (int i = std::max(1, f); i < a0; ++i) {
                const double* wi = W + i * s;
                double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
                for (int l = std::max(f, first[i]); l < i; ++l) {
                    const double x = wi[l];
                    s0 += w0[l] * x;
                    s1 += w1[l] * x;
                    s2 += w2[l] * x;
                    s3 += w3[l] * x;
                }
                w0[i] -= s0;
                w1[i] -= s1;
                w2[i] -= s2;
                w3[i] -= s3;
            }
        } else {
            for (int a = a0; a < a1; ++a) {
                double* wa = W + a * s;
                for (int i = std::max(1, first[a]); i < a0; ++i) {
                    const double* wi = W + i * s;
                    double sum = 0.0;
                    for (int l = std::max(first[a], first[i]); l < i; ++l) {
                        sum += wa[l] * wi[l];
                    }
                    wa[i] -= sum;
                }
            }
        }
        for (int a = a0; a < a1; ++a) {
            double* wa = W + a * s;
            for (int i = std::max(std::max(1, a0), first[a]); i < a; ++i) {
                const double* wi = W + i * s;
                double sum = 0.0;
                for (int l = std::max(first[a], first[i]); l < i; ++l) {
                    sum += wa[l] * wi[l];
                }
                wa[i] -= sum;
            }
            // Pivot a - 1 is final once its row is: the recurrence fails on the same pivots
            // as one that checks every earlier pivot again on each row.
            if (PivotVanishes(a - 1, W[(a - 1) * s + (a - 1)])) {
                return false;
            }
            for (int l = first[a]; l < a; ++l) {
                const double d = W[l * s + l];
                const double h = wa[l] / d;
                wa[a] -= wa[l] * h;
                wa[l] = h;
            }
        }
    }
    return true;
}

void CLeastSq::ForwardSubstitute() {
    const std::size_t s = m_stride;
    double* x = m_solution.data();
    for (int i = 1; i < m_nUnk; ++i) {
        const double* li = m_work.data() + i * s;
        double sum = 0.0;
        for (int j = m_first[i]; j < i; ++j) {
            sum += li[j] * x[j];
        }
        x[i] -= sum;
    }
}

bool CLeastSq::BackSubstitute() {
    const std::size_t s = m_stride;
    const double* W = m_work.data();
    double* x = m_solution.data();
    for (int j = m_nUnk - 1; j >= 0; --j) {
        const double d = W[j * s + j];
        if (PivotVanishes(j, d)) {
            return false;
        }
        double sum = 0.0;
        for (int l = j + 1; l < m_nUnk; ++l) {
            // Outside the envelope L is zero, and a zero term changes no sum.
            if (m_first[l] <= j) {
                sum += W[l * s + j] * x[l];
            }
        }
        x[j] = x[j] / d - sum;
    }
    return true;
}

// L^-1 in place of L (its unit diagonal implied).
void CLeastSq::InvertUnitLower() {
    const int n = m_nUnk;
    const std::size_t s = m_stride;
    double* W = m_work.data();
    for (int i = 1; i < n; ++i) {
        W[i * s] = -W[i * s];
    }
    for (int i = 1; i < n - 1; ++i) {
        const double* __restrict wi = W + i * s;
        for (int j = i + 1; j < n; ++j) {
            double* __restrict wj = W + j * s;
            const double f = wj[i];
            for (int k = 0; k < i; ++k) {
                wj[k] -= f * wi[k];
            }
            wj[i] = -f;
        }
    }
}

// Q = M' D^-1 M with M = L^-1. Each element sums its terms j = c .. nUnk-1 in ascending order
// from zero; walking j outermost keeps that order while reading M and Q along rows.
bool CLeastSq::ComputeCofactor() {
    const int n = m_nUnk;
    const std::size_t s = m_stride;
    double* W = m_work.data();
    for (int j = 0; j < n; ++j) {
        if (PivotVanishes(j, W[j * s + j])) {
            W[j * s + j] = m_pivotLimit;
            return false;
        }
    }
    if (m_cofactor.size() != static_cast<std::size_t>(m_normalSize)) {
        m_cofactor.assign(m_normalSize, 0.0);
    }
    double* Q = m_cofactor.data();
    for (int r = 0; r < n; ++r) {
        std::fill(Q + r * s + r, Q + r * s + n, 0.0);
    }
    for (int j = 0; j < n; ++j) {
        const double* __restrict mj = W + j * s;
        const double d = mj[j];
        for (int r = 0; r < j; ++r) {
            const double mr = mj[r];
            double* __restrict qr = Q + r * s;
            for (int c = r; c < j; ++c) {
                qr[c] += mr * mj[c] / d;
            }
            qr[j] += mr * 1.0 / d;
        }
        Q[j * s + j] += 1.0 * 1.0 / d;
    }
    for (int r = 0; r < n; ++r) {
        for (int c = r + 1; c < n; ++c) {
            Q[c * s + r] = Q[r * s + c];
        }
    }
    return true;
}

// Variance of each adjusted observation, a_i Q a_i', one running sum per row over j and then k.
// Q is symmetric element for element, so its rows are read in place of its columns, and
// kBlockRows observations share each pass over Q as independent sums.
void CLeastSq::ComputeObsVariances() {
    const int n = m_nUnk;
    const std::size_t s = m_stride;
    m_obsVariance.resize(m_nObs);
    const double* Q = m_cofactor.data();
    int i = 0;
    // kVarianceLanes observations at a time, their coefficients interleaved (lane r of
    // element k at k * kVarianceLanes + r), so that every step is the same operation on all
    // lanes; each lane's terms still come in its own order.
    const bool wide = HasWideLanes();
    std::vector<double> lanes(static_cast<std::size_t>(n) * (wide ? kWideLanes : kVarianceLanes));
    for (; wide && i + kWideLanes <= m_nObs; i += kWideLanes) {
        for (int r = 0; r < kWideLanes; ++r) {
            const double* a = m_obs.data() + (i + r) * s;
            for (int k = 0; k < n; ++k) {
                lanes[static_cast<std::size_t>(k) * kWideLanes + r] = a[k];
            }
        }
        VarianceLanesWide(Q, s, n, lanes.data(), m_obsVariance.data() + i);
    }
    for (; i + kVarianceLanes <= m_nObs; i += kVarianceLanes) {
        for (int r = 0; r < kVarianceLanes; ++r) {
            const double* a = m_obs.data() + (i + r) * s;
            for (int k = 0; k < n; ++k) {
                lanes[static_cast<std::size_t>(k) * kVarianceLanes + r] = a[k];
            }
        }
        VarianceLanes(Q, s, n, lanes.data(), m_obsVariance.data() + i);
    }
    for (; i + kBlockRows <= m_nObs; i += kBlockRows) {
        const double* a0 = m_obs.data() + i * s;
        const double* a1 = a0 + s;
        const double* a2 = a1 + s;
        const double* a3 = a2 + s;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int j = 0; j < n; ++j) {
            const double* qj = Q + j * s;
            const double j0 = a0[j], j1 = a1[j], j2 = a2[j], j3 = a3[j];
            for (int k = 0; k < n; ++k) {
                const double q = qj[k];
                s0 += q * a0[k] * j0;
                s1 += q * a1[k] * j1;
                s2 += q * a2[k] * j2;
                s3 += q * a3[k] * j3;
            }
        }
        m_obsVariance[i] = s0;
        m_obsVariance[i + 1] = s1;
        m_obsVariance[i + 2] = s2;
        m_obsVariance[i + 3] = s3;
    }
    for (; i < m_nObs; ++i) {
        const double* a = m_obs.data() + i * s;
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            const double* qj = Q + j * s;
            const double aj = a[j];
            for (int k = 0; k < n; ++k) {
                sum += qj[k] * a[k] * aj;
            }
        }
        m_obsVariance[i] = sum;
    }
}

bool CLeastSq::GaussJordan() {
    const int n = m_nUnk;
    const int s = m_stride;
    m_work = m_normal;
    double* W = m_work.data();
    for (int j = 0; j < n; ++j) {
        double* wj = W + static_cast<std::size_t>(j) * s;
        // Without a pivot search a vanishing pivot would fill the result with infinities.
        if (PivotVanishes(j, wj[j])) {
            return false;
        }
        const double a = 1.0 / wj[j];
        for (int m = 0; m < s; ++m) {
            wj[m] *= a;
        }
        wj[j] = a;
        for (int l = 0; l < n; ++l) {
            if (l == j) {
                continue;
            }
            double* wl = W + static_cast<std::size_t>(l) * s;
            const double b = wl[j];
            wl[j] = 0.0;
            for (int m = 0; m < s; ++m) {
                wl[m] -= b * wj[m];
            }
        }
    }
    for (int j = 0; j < n; ++j) {
        m_solution[j] = W[static_cast<std::size_t>(j) * s + n];
    }
    return true;
}

// N = U' D U with unit U and the reciprocal of each pivot kept in column nUnk. Column j of U is
// built in row j of W's lower triangle (N is symmetric, so that triangle starts as N's upper one):
// the recurrences read columns, and rows lie contiguous. Rows are taken kBlockRows at a time as
// in DecomposeLDL; every element sees the operations, in the order, of the column recurrence
//   g_ij = n_ij - sum_{k<i} u_ki g_kj,  u_kj = g_kj / d_k,  d_j = n_jj - sum_{k<j} g_kj u_kj.
bool CLeastSq::SolveReciprocalPivot() {
    const int n = m_nUnk;
    const std::size_t s = m_stride;
    m_work = m_normal;
    double* W = m_work.data();
    double* reciprocal = W + n;  // element k at reciprocal[k * s]

    for (int j0 = 0; j0 < n; j0 += kBlockRows) {
        const int j1 = std::min(n, j0 + kBlockRows);
        if (j1 - j0 == kBlockRows) {
            double* __restrict t0 = W + j0 * s;
            double* __restrict t1 = t0 + s;
            double* __restrict t2 = t1 + s;
            double* __restrict t3 = t2 + s;
            for (int i = 0; i < j0; ++i) {
                const double* __restrict ui = W + i * s;
                double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
                for (int k = 0; k < i; ++k) {
                    const double u = ui[k];
                    s0 += u * t0[k];
                    s1 += u * t1[k];
                    s2 += u * t2[k];
                    s3 += u * t3[k];
                }
                t0[i] -= s0;
                t1[i] -= s1;
                t2[i] -= s2;
                t3[i] -= s3;
            }
        } else {
            for (int j = j0; j < j1; ++j) {
                double* tj = W + j * s;
                for (int i = 0; i < j0; ++i) {
                    const double* ui = W + i * s;
                    double sum = 0.0;
                    for (int k = 0; k < i; ++k) {
                        sum += ui[k] * tj[k];
                    }
                    tj[i] -= sum;
                }
            }
        }
        for (int j = j0; j < j1; ++j) {
            double* tj = W + j * s;
            for (int i = j0; i < j; ++i) {
                const double* ui = W + i * s;
                double sum = 0.0;
                for (int k = 0; k < i; ++k) {
                    sum += ui[k] * tj[k];
                }
                tj[i] -= sum;
            }
            double d = tj[j];
            for (int k = 0; k < j; ++k) {
                const double g = tj[k];
                const double u = g * reciprocal[k * s];
                d -= g * u;
                tj[k] = u;
            }
            if (std::fabs(d) <= m_pivotLimit || PivotVanishes(j, d)) {
                return false;
            }
            tj[j] = d;
            reciprocal[j * s] = 1.0 / d;
        }
    }
    double* x = m_solution.data();
    for (int i = 0; i < n; ++i) {
        const double* ui = W + i * s;
        double sum = 0.0;
        for (int k = 0; k < i; ++k) {
            sum += ui[k] * x[k];
        }
        x[i] -= sum;
    }
    for (int i = 0; i < n; ++i) {
        x[i] *= reciprocal[i * s];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = 0.0;
        for (int k = i + 1; k < n; ++k) {
            sum += W[k * s + i] * x[k];
        }
        x[i] -= sum;
    }
    return true;
}
