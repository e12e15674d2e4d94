/*
 * Solves a symmetric system of linear equations stored by blocks, and computes the part of its
 * inverse that lies on the factor's pattern. Analyse turns the declared couplings into an
 * elimination order, and into one dense panel per block wide enough for the fill. Solve copies the
 * values into those panels, factors them from first position to last, then substitutes through the
 * right-hand side in place. Invert walks the same panels from last to first, and Inverse reads
 * single elements from the result. Blocks have two numberings, the caller's index and the
 * elimination position, with order_ and position_ mapping between them; scalar arrays such as
 * rhs_, diagonal_ and pivots_ follow the caller's numbering. The flags analysed_, factored_ and
 * inverted_ enforce the order of calls.
 */
#include "lsq/sparse_normals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "lsq/least_squares.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::invalid_argument(what);
    }
}

// Adjacency of the blocks as bit rows, for the minimum-degree order.
class BitGraph {
public:
    // One bit per block, rounded up to whole 64-bit words, so 65 blocks take 2 words per row. The
    // size of bits_ uses words_, which is why words_ has to be declared first.
    explicit BitGraph(int n) : words_((n + 63) / 64), bits_(std::size_t(n) * words_, 0) {}
    // Sets one direction only; the caller sets (b, a) as well to keep the graph symmetric.
    void Set(int a, int b) { Row(a)[b >> 6] |= std::uint64_t(1) << (b & 63); }
    void Reset(int a, int b) { Row(a)[b >> 6] &= ~(std::uint64_t(1) << (b & 63)); }
    std::uint64_t* Row(int a) { return bits_.data() + std::size_t(a) * words_; }
    int Words() const { return words_; }
    // Calls f(b) for every b set in row a, ascending.
    template <typename F>
    void ForEach(int a, F f) {
        const std::uint64_t* row = Row(a);
        for (int w = 0; w < words_; ++w) {
            // v &= v - 1 clears the lowest set bit, so the loop runs once per neighbour rather
            // than once per bit. The word is copied first, leaving the row itself unchanged.
            for (std::uint64_t v = row[w]; v != 0; v &= v - 1) {
                f(w * 64 + __builtin_ctzll(v));
            }
        }
    }

private:
    int words_;
    std::vector<std::uint64_t> bits_;
};

}  // namespace

void CSparseNormals::SetBlocks(const std::vector<int>& sizes) {
    size_ = sizes;
    start_.assign(sizes.size() + 1, 0);
    // Running sums with one extra entry: sizes {6, 6, 15} give {0, 6, 12, 27}. The last entry is
    // the number of unknowns and is then dropped, leaving the start of each block.
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        Check(sizes[b] > 0, "sparse normals: a block without unknowns");
        start_[b + 1] = start_[b] + sizes[b];
    }
    unknowns_ = start_.back();
    start_.pop_back();
    blockOfUnknown_.resize(unknowns_);
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        std::fill_n(blockOfUnknown_.begin() + start_[b], sizes[b], static_cast<int>(b));
    }
    coupled_.assign(sizes.size(), {});
    // Each block is coupled with itself from the start, so its diagonal block has storage even if
    // Couple is never called for it.
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        coupled_[b].push_back(static_cast<int>(b));
    }
    valueOffset_.clear();
    values_.clear();
    rhs_.assign(unknowns_, 0.0);
    position_.clear();
    order_.clear();
    columns_.clear();
    factor_.clear();
    diagonal_.clear();
    pivots_.clear();
    inverse_.clear();
    analysed_ = factored_ = inverted_ = false;
}

void CSparseNormals::Couple(int a, int b) {
    const int n = BlockCount();
    Check(!analysed_, "sparse normals: pattern already fixed");
    Check(a >= 0 && a < n && b >= 0 && b < n, "sparse normals: block outside the system");
    // The pair is kept under the larger index, matching the lower triangle that Block addresses.
    // Repeated pairs are accepted here and merged in Analyse.
    if (a < b) {
        std::swap(a, b);
    }
    coupled_[a].push_back(b);
}

int CSparseNormals::BlockOf(int i) const {
    Check(i >= 0 && i < unknowns_, "sparse normals: unknown outside the system");
    return blockOfUnknown_[i];
}

void CSparseNormals::Analyse() {
    const int n = BlockCount();
    valueOffset_.assign(n, {});
    std::size_t values = 0;
    for (int a = 0; a < n; ++a) {
        std::vector<int>& c = coupled_[a];
        // Sorted lists without duplicates are what Block relies on for its binary search, and they
        // give each coupled pair exactly one stretch of values_.
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        for (int b : c) {
            valueOffset_[a].push_back(values);
            values += std::size_t(size_[a]) * size_[b];
        }
    }
    values_.assign(values, 0.0);

    // Minimum degree, degrees counted in unknowns (a camera block of 15 weighs more than an
    // image of 6), ties to the lower block: deterministic, and the fully coupled camera block
    // goes last. The neighbours a block has when it is eliminated are its column of L.
    BitGraph graph(n);
    for (int a = 0; a < n; ++a) {
        for (int b : coupled_[a]) {
            if (a != b) {
                graph.Set(a, b);
                graph.Set(b, a);
            }
        }
    }
    std::vector<long long> degree(n, 0);
    // Rows hold no self bit, so the weight is the number of scalar rows that would stand below the
    // block's diagonal if it were eliminated now.
    auto weigh = [&](int a) {
        long long d = 0;
        graph.ForEach(a, [&](int b) { d += size_[b]; });
        degree[a] = d;
    };
    for (int a = 0; a < n; ++a) {
        weigh(a);
    }
    std::vector<char> done(n, 0);
    std::vector<std::vector<int>> structure(n);
    order_.clear();
    for (int step = 0; step < n; ++step) {
        int v = -1;
        for (int a = 0; a < n; ++a) {
            // The strict comparison keeps the lowest index among equal degrees.
            if (!done[a] && (v < 0 || degree[a] < degree[v])) {
                v = a;
            }
        }
        done[v] = 1;
        order_.push_back(v);
        std::vector<int>& s = structure[v];
        // Eliminated blocks have already been removed from their neighbours' rows, so this list
        // names only blocks still to be eliminated. Every row position derived from it is
        // therefore later than that of v.
        graph.ForEach(v, [&](int b) { s.push_back(b); });
        const std::uint64_t* nv = graph.Row(v);
        // Eliminating v couples all its neighbours with each other. In a ring 0-1-2-3-0 of equal
        // sizes, block 0 goes first and 1 and 3 become neighbours: that pair is fill. Row v also
        // contains u itself, hence the reset of (u, u), and the reset of (u, v) takes v out of the
        // remaining graph. Degrees change only for these neighbours, so only they are weighed
        // again.
        for (int u : s) {
            std::uint64_t* nu = graph.Row(u);
            for (int w = 0; w < graph.Words(); ++w) {
                nu[w] |= nv[w];
            }
            graph.Reset(u, u);
            graph.Reset(u, v);
            weigh(u);
        }
    }
    position_.assign(n, 0);
    for (int p = 0; p < n; ++p) {
        position_[order_[p]] = p;
    }

    columns_.assign(n, Column());
    std::size_t offset = 0;
    for (int p = 0; p < n; ++p) {
        const int v = order_[p];
        Column& col = columns_[p];
        for (int b : structure[v]) {
            col.rows.push_back(position_[b]);
        }
        // Ascending positions are needed by the binary searches and by the side-by-side walk over
        // two row lists in FactorColumn.
        std::sort(col.rows.begin(), col.rows.end());
        // Row offsets start after the diagonal block. For a block of 6 with blocks of 6 and 15
        // below it, rowStart is {6, 12}, the height is 27 and the panel takes 27 * 6 = 162 values.
        int h = size_[v];
        for (int q : col.rows) {
            col.rowStart.push_back(h);
            h += size_[order_[q]];
        }
        col.height = h;
        col.offset = offset;
        offset += std::size_t(h) * size_[v];
    }
    factor_.assign(offset, 0.0);
    diagonal_.assign(unknowns_, 0.0);
    pivots_.assign(unknowns_, 0.0);
    inverse_.clear();
    factored_ = inverted_ = false;
    analysed_ = true;
}

void CSparseNormals::Clear() {
    std::fill(values_.begin(), values_.end(), 0.0);
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    factored_ = inverted_ = false;
}

double* CSparseNormals::Block(int a, int b) {
    const int n = BlockCount();
    Check(a >= 0 && a < n && b >= 0 && b <= a, "sparse normals: block outside the lower triangle");
    // Storage exists only after Analyse, which also reallocates values_; pointers handed out
    // earlier must not be kept across another Analyse or SetBlocks.
    if (!analysed_) {
        return nullptr;
    }
    const std::vector<int>& c = coupled_[a];
    const auto it = std::lower_bound(c.begin(), c.end(), b);
    if (it == c.end() || *it != b) {
        return nullptr;
    }
    return values_.data() + valueOffset_[a][it - c.begin()];
}

double& CSparseNormals::Rhs(int i) {
    Check(i >= 0 && i < unknowns_, "sparse normals: unknown outside the system");
    return rhs_[i];
}

void CSparseNormals::CopyIntoFactor() {
    // Fill blocks have no counterpart in values_, so they must start from zero, and so must
    // whatever the previous factorization left behind.
    std::fill(factor_.begin(), factor_.end(), 0.0);
    const int n = BlockCount();
    for (int a = 0; a < n; ++a) {
        const int sa = size_[a];
        const int pa = position_[a];
        for (std::size_t k = 0; k < coupled_[a].size(); ++k) {
            const int b = coupled_[a][k];
            const int sb = size_[b];
            const int pb = position_[b];
            const double* v = values_.data() + valueOffset_[a][k];
            if (a == b) {
                double* d = factor_.data() + columns_[pa].offset;
                for (int r = 0; r < sa; ++r) {
                    for (int c = 0; c <= r; ++c) {
                        d[r * sa + c] = v[r * sa + c];
                    }
                    // The factorization subtracts from the panel's diagonal, so the original
                    // element is kept aside for the relative pivot test.
                    diagonal_[start_[a] + r] = v[r * sa + r];
                }
                continue;
            }
            // Lower block of the later position in the earlier position's panel.
            const bool later = pa > pb;
            const Column& col = columns_[later ? pb : pa];
            const int row = later ? pa : pb;
            const auto it = std::lower_bound(col.rows.begin(), col.rows.end(), row);
            double* dst = factor_.data() + col.offset +
                          std::size_t(col.rowStart[it - col.rows.begin()]) * (later ? sb : sa);
            for (int r = 0; r < sa; ++r) {
                for (int c = 0; c < sb; ++c) {
                    if (later) {
                        dst[r * sb + c] = v[r * sb + c];
                    } else {
                        dst[c * sa + r] = v[r * sb + c];
                    }
                }
            }
        }
    }
}

// The panel of position p (its diagonal block over the blocks below) is final once every
// earlier column has been folded in: factored column by column as one dense H x s block, then
// its outer product subtracted from the later panels it reaches.
bool CSparseNormals::FactorColumn(int p, std::vector<double>& scaled) {
    const Column& col = columns_[p];
    const int v = order_[p];
    const int s = size_[v];
    const int h = col.height;
    double* P = factor_.data() + col.offset;
    double* d = pivots_.data() + start_[v];
    const double* diag = diagonal_.data() + start_[v];
    // The relative limit grows with the number of unknowns, as accumulated rounding does.
    const double limit = CLeastSq::kRankTolerance * unknowns_ * DBL_EPSILON;
    std::vector<double> u(s);
    double* uj = u.data();
    for (int j = 0; j < s; ++j) {
        const double* pj = P + std::size_t(j) * s;
        double dj = pj[j];
        // Column j of L D L': uj[k] holds L_jk d_k, and the pivot is a_jj less the sum of L_jk^2
        // d_k. For the matrix (4 2; 2 5), d_0 = 4 and L_10 = 2 / 4 = 0.5, then u = 0.5 * 4 = 2 and
        // d_1 = 5 - 0.5 * 2 = 4.
        for (int k = 0; k < j; ++k) {
            uj[k] = pj[k] * d[k];
            dj -= pj[k] * uj[k];
        }
        // The test is on magnitude, so a negative pivot is accepted. It comes before the division
        // by dj below, and the exact zero is caught by the <= even when the original diagonal is
        // zero.
        if (std::fabs(dj) < CLeastSq::kPivotLimit || std::fabs(dj) <= limit * std::fabs(diag[j])) {
            return false;
        }
        d[j] = dj;
        // The loop runs through the diagonal block and all rows below it, so both are finished
        // together. L has an implied unit diagonal: the panel's own diagonal elements are not
        // replaced by 1, and the substitutions and Invert do not read them.
        for (int i = j + 1; i < h; ++i) {
            double* pi = P + std::size_t(i) * s;
            double t = pi[j];
            for (int k = 0; k < j; ++k) {
                t -= pi[k] * uj[k];
            }
            pi[j] = t / dj;
        }
    }
    // L D of the rows below the diagonal block, for the updates.
    const int below = h - s;
    scaled.resize(std::size_t(below) * s);
    for (int i = 0; i < below; ++i) {
        const double* pi = P + std::size_t(s + i) * s;
        for (int k = 0; k < s; ++k) {
            scaled[std::size_t(i) * s + k] = pi[k] * d[k];
        }
    }
    const int m = static_cast<int>(col.rows.size());
    // Each pair of row blocks (k1, k2) with k1 >= k2 updates block (q1, q2) of the lower triangle.
    // With rows {3, 5, 8}, panel 3 receives its diagonal block and rows 5 and 8, panel 5 its
    // diagonal and row 8, panel 8 its diagonal only.
    for (int k2 = 0; k2 < m; ++k2) {
        const int q2 = col.rows[k2];
        Column& target = columns_[q2];
        const int s2 = size_[order_[q2]];
        double* T = factor_.data() + target.offset;
        const double* l2 = P + std::size_t(col.rowStart[k2]) * s;
        std::size_t t = 0;  // walks target.rows alongside col.rows
        for (int k1 = k2; k1 < m; ++k1) {
            const int q1 = col.rows[k1];
            const int s1 = size_[order_[q1]];
            int first = 0;
            if (k1 != k2) {
                // This ends without a bounds test because eliminating p made q1 and q2 neighbours,
                // so q1 is among the target's rows. Both lists ascend, so t never has to go back.
                while (target.rows[t] != q1) {
                    ++t;
                }
                first = target.rowStart[t];
            }
            // scaled leaves out the diagonal block, hence the - s, while l2 above points into the
            // full panel and needs no shift.
            const double* y1 = scaled.data() + std::size_t(col.rowStart[k1] - s) * s;
            for (int r = 0; r < s1; ++r) {
                const double* yr = y1 + std::size_t(r) * s;
                double* tr = T + std::size_t(first + r) * s2;
                // On the target's diagonal block only the lower triangle is updated, the half that
                // the factorization reads.
                const int cEnd = k1 == k2 ? r + 1 : s2;
                for (int c = 0; c < cEnd; ++c) {
                    const double* lc = l2 + std::size_t(c) * s;
                    double sum = 0.0;
                    for (int k = 0; k < s; ++k) {
                        sum += yr[k] * lc[k];
                    }
                    tr[c] -= sum;
                }
            }
        }
    }
    return true;
}

bool CSparseNormals::Solve() {
    Check(analysed_, "sparse normals: Analyse before Solve");
    // The panels are about to be overwritten, so an earlier factor and inverse stop counting even
    // if this solve fails.
    factored_ = inverted_ = false;
    CopyIntoFactor();
    std::vector<double> scaled;
    const int n = BlockCount();
    for (int p = 0; p < n; ++p) {
        // A failure returns before substitution starts, so rhs_ still holds the right-hand side.
        // After success it holds the solution, and another Solve needs it filled again.
        if (!FactorColumn(p, scaled)) {
            return false;
        }
    }
    factored_ = true;
    // L z = b, column by column.
    std::vector<double>& x = rhs_;
    for (int p = 0; p < n; ++p) {
        const Column& col = columns_[p];
        const int v = order_[p];
        const int s = size_[v];
        const double* P = factor_.data() + col.offset;
        double* xv = x.data() + start_[v];
        for (int j = 0; j < s; ++j) {
            // The unit diagonal makes xv[j] final here, once the earlier columns have been
            // subtracted. With the factor of (4 2; 2 5) and b = (8, 12), z is (8, 12 - 0.5 * 8) =
            // (8, 8), division by D gives (2, 2), and the backward pass gives x = (2 - 0.5 * 2, 2)
            // = (1, 2).
            const double z = xv[j];
            for (int i = j + 1; i < s; ++i) {
                xv[i] -= P[std::size_t(i) * s + j] * z;
            }
            for (std::size_t k = 0; k < col.rows.size(); ++k) {
                const int q = order_[col.rows[k]];
                const double* lq = P + std::size_t(col.rowStart[k]) * s;
                double* xq = x.data() + start_[q];
                for (int r = 0; r < size_[q]; ++r) {
                    xq[r] -= lq[std::size_t(r) * s + j] * z;
                }
            }
        }
    }
    // pivots_ is filled at start_[v], so it lines up with the unknowns as the caller numbers them
    // and needs no permutation.
    for (int i = 0; i < unknowns_; ++i) {
        x[i] /= pivots_[i];
    }
    // L' x = z, last position first.
    for (int p = n - 1; p >= 0; --p) {
        const Column& col = columns_[p];
        const int v = order_[p];
        const int s = size_[v];
        const double* P = factor_.data() + col.offset;
        double* xv = x.data() + start_[v];
        for (int j = s - 1; j >= 0; --j) {
            double sum = 0.0;
            for (int i = j + 1; i < s; ++i) {
                sum += P[std::size_t(i) * s + j] * xv[i];
            }
            // The blocks below have later positions, so their unknowns are already final when the
            // pass runs backwards.
            for (std::size_t k = 0; k < col.rows.size(); ++k) {
                const int q = order_[col.rows[k]];
                const double* lq = P + std::size_t(col.rowStart[k]) * s;
                const double* xq = x.data() + start_[q];
                for (int r = 0; r < size_[q]; ++r) {
                    sum += lq[std::size_t(r) * s + j] * xq[r];
                }
            }
            xv[j] -= sum;
        }
    }
    return true;
}

// Null means that the pair lies outside the pattern of L, not that the element is zero. q1 must
// not be the earlier position, since a panel holds only its diagonal block and later rows.
const double* CSparseNormals::InverseBlock(int q1, int q2) const {
    const Column& col = columns_[q2];
    if (q1 == q2) {
        return inverse_.data() + col.offset;
    }
    const auto it = std::lower_bound(col.rows.begin(), col.rows.end(), q1);
    if (it == col.rows.end() || *it != q1) {
        return nullptr;
    }
    return inverse_.data() + col.offset +
           std::size_t(col.rowStart[it - col.rows.begin()]) * size_[order_[q2]];
}

// With A = L D L' and Z = A^-1, Z L = L'^-1 D^-1 is upper triangular. For the panel of
// position p, its diagonal block L_pp and the rows below L_Bp, with W = L_Bp L_pp^-1:
//   Z_Bp = -Z_BB W,  Z_pp = L_pp^-T D_p^-1 L_pp^-1 + W' Z_BB W.
// Z_BB lies on the pattern of the later panels (the fill closes it), so going backwards every
// block needed is already there.
bool CSparseNormals::Invert() {
    if (!factored_) {
        return false;
    }
    // Every block of every panel is written below, the diagonal blocks whole.
    inverse_.resize(factor_.size());
    const int n = BlockCount();
    std::vector<double> m, w, zbb, y;
    for (int p = n - 1; p >= 0; --p) {
        const Column& col = columns_[p];
        const int v = order_[p];
        const int s = size_[v];
        const int below = col.height - s;
        const double* P = factor_.data() + col.offset;
        const double* d = pivots_.data() + start_[v];
        double* Z = inverse_.data() + col.offset;

        // M = L_pp^-1, unit lower.
        m.assign(std::size_t(s) * s, 0.0);
        for (int c = 0; c < s; ++c) {
            m[std::size_t(c) * s + c] = 1.0;
            for (int r = c + 1; r < s; ++r) {
                double t = 0.0;
                // Forward substitution on a unit lower matrix: the sum starts at c because column
                // c of M is zero above its diagonal.
                for (int k = c; k < r; ++k) {
                    t -= P[std::size_t(r) * s + k] * m[std::size_t(k) * s + c];
                }
                m[std::size_t(r) * s + c] = t;
            }
        }
        // W = L_Bp M.
        w.assign(std::size_t(below) * s, 0.0);
        for (int r = 0; r < below; ++r) {
            const double* l = P + std::size_t(s + r) * s;
            for (int c = 0; c < s; ++c) {
                double t = 0.0;
                for (int k = c; k < s; ++k) {
                    t += l[k] * m[std::size_t(k) * s + c];
                }
                w[std::size_t(r) * s + c] = t;
            }
        }
        // Z_BB gathered dense from the later panels.
        zbb.assign(std::size_t(below) * below, 0.0);
        const int count = static_cast<int>(col.rows.size());
        for (int k1 = 0; k1 < count; ++k1) {
            const int q1 = col.rows[k1];
            const int s1 = size_[order_[q1]];
            const int r1 = col.rowStart[k1] - s;
            for (int k2 = 0; k2 <= k1; ++k2) {
                const int q2 = col.rows[k2];
                const int s2 = size_[order_[q2]];
                const int r2 = col.rowStart[k2] - s;
                // Not null: the rows of one panel are all coupled with each other through the
                // fill, and k2 <= k1 gives q1 >= q2. Their panels were completed in earlier rounds
                // of this loop.
                const double* b = InverseBlock(q1, q2);
                for (int r = 0; r < s1; ++r) {
                    for (int c = 0; c < s2; ++c) {
                        const double z = b[std::size_t(r) * s2 + c];
                        zbb[std::size_t(r1 + r) * below + r2 + c] = z;
                        // The mirrored write makes the gathered matrix full, so the product with W
                        // below needs no case for the upper half. For k1 == k2 the two writes
                        // cover the same block, which is stored whole.
                        zbb[std::size_t(r2 + c) * below + r1 + r] = z;
                    }
                }
            }
        }
        // Y = Z_BB W, and Z_Bp = -Y.
        y.assign(std::size_t(below) * s, 0.0);
        for (int r = 0; r < below; ++r) {
            const double* zr = zbb.data() + std::size_t(r) * below;
            double* yr = y.data() + std::size_t(r) * s;
            for (int k = 0; k < below; ++k) {
                const double z = zr[k];
                const double* wk = w.data() + std::size_t(k) * s;
                for (int c = 0; c < s; ++c) {
                    yr[c] += z * wk[c];
                }
            }
            double* zp = Z + std::size_t(s + r) * s;
            for (int c = 0; c < s; ++c) {
                zp[c] = -yr[c];
            }
        }
        // Z_pp = M' D^-1 M + W' Y, symmetric.
        for (int r = 0; r < s; ++r) {
            for (int c = 0; c <= r; ++c) {
                double t = 0.0;
                // Starts at r because M is lower triangular and c <= r, so earlier terms vanish.
                // For (4 2; 2 5) as one block, M_10 = -0.5 and Z_00 = 1/4 + 0.25/4 = 5/16, the
                // first element of the true inverse.
                for (int k = r; k < s; ++k) {
                    t += m[std::size_t(k) * s + r] * m[std::size_t(k) * s + c] / d[k];
                }
                for (int k = 0; k < below; ++k) {
                    t += w[std::size_t(k) * s + r] * y[std::size_t(k) * s + c];
                }
                Z[std::size_t(r) * s + c] = t;
                // Both halves are stored because the gathering step for earlier positions reads
                // diagonal blocks whole.
                Z[std::size_t(c) * s + r] = t;
            }
        }
    }
    inverted_ = true;
    return true;
}

double CSparseNormals::Inverse(int i, int j) const {
    Check(i >= 0 && i < unknowns_ && j >= 0 && j < unknowns_,
          "sparse normals: unknown outside the system");
    Check(inverted_, "sparse normals: Invert before Inverse");
    int a = blockOfUnknown_[i], b = blockOfUnknown_[j];
    // Panels hold only blocks at or after their own position, so the later block must supply the
    // row. The inverse is symmetric, so exchanging i and j along with the blocks leaves the
    // element the same.
    if (position_[a] < position_[b]) {
        std::swap(a, b);
        std::swap(i, j);
    }
    const double* block = InverseBlock(position_[a], position_[b]);
    // An inverse is generally dense, so an element outside the pattern is unknown rather than
    // zero, and the call throws instead of returning 0.
    Check(block != nullptr, "sparse normals: the two blocks are not coupled in the factor");
    return block[std::size_t(i - start_[a]) * size_[b] + (j - start_[b])];
}
