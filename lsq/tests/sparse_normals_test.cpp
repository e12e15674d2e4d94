// The block-sparse normals against the dense solver on the same equations: block patterns of
// bundle systems (neighbours in a strip and a grid, a camera block coupled with all, a block
// that couples with nothing), singular systems, and the pattern's access rules.
#include "lsq/sparse_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "lsq/least_squares.h"

namespace {

struct Pattern {
    const char* name;
    std::vector<int> sizes;
    std::vector<std::pair<int, int>> couplings;
    // Blocks that get no rows of their own (only the couplings' rows, if any).
    std::vector<int> bare;
};

// Random rows, each over one coupled pair of blocks (or one block), formed into full normals.
struct Normals {
    int n = 0;
    std::vector<double> N;  // n x n
    std::vector<double> b;
};

Normals Form(const Pattern& p, unsigned seed) {
    std::vector<int> start(p.sizes.size() + 1, 0);
    for (std::size_t k = 0; k < p.sizes.size(); ++k) {
        start[k + 1] = start[k] + p.sizes[k];
    }
    Normals out;
    out.n = start.back();
    out.N.assign(std::size_t(out.n) * out.n, 0.0);
    out.b.assign(out.n, 0.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> row(out.n);
    auto addRows = [&](int a, int c, int count) {
        for (int k = 0; k < count; ++k) {
            std::fill(row.begin(), row.end(), 0.0);
            for (int blk : {a, c}) {
                for (int i = start[blk]; i < start[blk + 1]; ++i) {
                    row[i] = u(rng) * (1 + blk);
                }
            }
            const double l = u(rng) * 10;
            const double w = 0.5 + (u(rng) + 1);
            for (int i = 0; i < out.n; ++i) {
                if (row[i] == 0.0) {
                    continue;
                }
                out.b[i] += w * row[i] * l;
                for (int j = 0; j < out.n; ++j) {
                    out.N[std::size_t(i) * out.n + j] += w * row[i] * row[j];
                }
            }
        }
    };
    for (int blk = 0; blk < static_cast<int>(p.sizes.size()); ++blk) {
        bool bare = false;
        for (int x : p.bare) {
            bare = bare || x == blk;
        }
        if (!bare) {
            addRows(blk, blk, p.sizes[blk] + 2);
        }
    }
    for (const auto& [a, c] : p.couplings) {
        addRows(a, c, 3);
    }
    return out;
}

void Fill(CSparseNormals& s, const Pattern& p, const Normals& m) {
    s.SetBlocks(p.sizes);
    for (const auto& [a, c] : p.couplings) {
        s.Couple(a, c);
    }
    s.Analyse();
    s.Clear();
    for (int a = 0; a < s.BlockCount(); ++a) {
        for (int c = 0; c <= a; ++c) {
            double* blk = s.Block(a, c);
            if (!blk) {
                continue;
            }
            for (int r = 0; r < s.BlockSize(a); ++r) {
                for (int q = 0; q < s.BlockSize(c); ++q) {
                    blk[r * s.BlockSize(c) + q] =
                        m.N[std::size_t(s.BlockStart(a) + r) * m.n + s.BlockStart(c) + q];
                }
            }
        }
    }
    for (int i = 0; i < m.n; ++i) {
        s.Rhs(i) = m.b[i];
    }
}

bool DenseSolve(const Normals& m, std::vector<double>& x) {
    CLeastSq dense(m.n);
    dense.ClearNormals();
    dense.ClearSolution();
    for (int r = 0; r < m.n; ++r) {
        for (int c = 0; c < m.n; ++c) {
            dense.SetNormal(r, c, m.N[std::size_t(r) * m.n + c]);
        }
        dense.SetNormal(r, m.n, m.b[r]);
    }
    if (!dense.SolveOnly()) {
        return false;
    }
    x.resize(m.n);
    for (int i = 0; i < m.n; ++i) {
        x[i] = dense.GetSolution(i);
    }
    return true;
}

// Strip of images, each coupled with the next two, and a camera block coupled with all.
Pattern Strip(int images, int camera) {
    Pattern p{"strip", {}, {}, {}};
    for (int i = 0; i < images; ++i) {
        p.sizes.push_back(6);
        for (int d = 1; d <= 2 && i + d < images; ++d) {
            p.couplings.push_back({i + d, i});
        }
    }
    if (camera > 0) {
        p.sizes.push_back(camera);
        for (int i = 0; i < images; ++i) {
            p.couplings.push_back({i, images});  // upper orientation on purpose
        }
    }
    return p;
}

// side x side images coupled with their eight neighbours, three points kept in the system.
Pattern Grid(int side) {
    Pattern p{"grid", {}, {}, {}};
    auto id = [side](int r, int c) { return r * side + c; };
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            p.sizes.push_back(6);
            for (int dr = 0; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((dr > 0 || dc > 0) && rr < side && cc >= 0 && cc < side) {
                        p.couplings.push_back({id(rr, cc), id(r, c)});
                    }
                }
            }
        }
    }
    const int images = side * side;
    for (int k = 0; k < 3; ++k) {
        p.sizes.push_back(3);
        p.couplings.push_back({images + k, k * side});
        p.couplings.push_back({images + k, k * side + 1});
    }
    p.couplings.push_back({images + 1, images});
    return p;
}

double MaxRelative(const std::vector<double>& a, const std::vector<double>& b) {
    double scale = 0.0, diff = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        scale = std::max(scale, std::fabs(b[i]));
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    }
    return diff / scale;
}

TEST(SparseNormals, SolvesAsTheDenseSolverOnBundlePatterns) {
    Pattern isolated = Strip(6, 0);
    isolated.name = "image sharing nothing";
    isolated.sizes.push_back(6);
    Pattern mixed{"sizes 1 to 15", {1, 15, 3, 6, 2}, {{1, 0}, {2, 1}, {4, 3}, {4, 1}}, {}};
    for (const Pattern& p : {Strip(12, 0), Strip(30, 11), Strip(8, 15), Grid(6), isolated, mixed,
                             Pattern{"one block", {6}, {}, {}}}) {
        SCOPED_TRACE(p.name);
        const Normals m = Form(p, 17u + static_cast<unsigned>(p.sizes.size()));
        std::vector<double> dense;
        ASSERT_TRUE(DenseSolve(m, dense));
        CSparseNormals s;
        Fill(s, p, m);
        ASSERT_TRUE(s.Solve());
        std::vector<double> sparse(m.n);
        for (int i = 0; i < m.n; ++i) {
            sparse[i] = s.Rhs(i);
        }
        EXPECT_LT(MaxRelative(sparse, dense), 1e-10);
        // Every normal equation holds at the solution.
        double worst = 0.0;
        for (int i = 0; i < m.n; ++i) {
            double r = m.b[i];
            for (int j = 0; j < m.n; ++j) {
                r -= m.N[std::size_t(i) * m.n + j] * sparse[j];
            }
            worst = std::max(worst, std::fabs(r) / (1 + std::fabs(m.b[i])));
        }
        EXPECT_LT(worst, 1e-9);
    }
}

// Images, the camera and points as the bundle lays them out: each point seen by a few images
// and coupled with the camera, one known distance between two points, one between two images.
Pattern Bundle(int images, int points) {
    Pattern p{"bundle", std::vector<int>(images, 6), {{1, 0}}, {}};
    p.sizes.push_back(11);
    for (int i = 0; i < images; ++i) {
        p.couplings.push_back({images, i});
    }
    for (int b = 0; b < points; ++b) {
        const int block = images + 1 + b;
        p.sizes.push_back(3);
        p.couplings.push_back({block, images});
        for (int k = 0; k < 3; ++k) {
            p.couplings.push_back({block, (b + 2 * k) % images});
        }
    }
    p.couplings.push_back({images + points, images + 1});
    return p;
}

CLeastSq DenseCofactor(const Normals& m) {
    CLeastSq dense(m.n);
    dense.ClearNormals();
    for (int r = 0; r < m.n; ++r) {
        for (int c = 0; c < m.n; ++c) {
            dense.SetNormal(r, c, m.N[std::size_t(r) * m.n + c]);
        }
    }
    EXPECT_TRUE(dense.CofactorOnly());
    return dense;
}

// The inverse's blocks on the factor's pattern are the dense cofactor matrix's, each element
// to 1e-10 of its scale sqrt(Q_ii Q_jj); the diagonal and every coupled pair are there.
TEST(SparseNormals, InverseOnThePatternIsTheDenseCofactor) {
    Pattern mixed{"sizes 1 to 15", {1, 15, 3, 6, 2}, {{1, 0}, {2, 1}, {4, 3}, {4, 1}}, {}};
    Pattern isolated = Strip(6, 0);
    isolated.name = "image sharing nothing";
    isolated.sizes.push_back(6);
    for (const Pattern& p : {Bundle(7, 40), Bundle(3, 12), Strip(30, 11), Strip(8, 15), Grid(6),
                             isolated, mixed, Pattern{"one block", {6}, {}, {}}}) {
        SCOPED_TRACE(p.name);
        const Normals m = Form(p, 23u + static_cast<unsigned>(p.sizes.size()));
        const CLeastSq dense = DenseCofactor(m);
        CSparseNormals s;
        Fill(s, p, m);
        ASSERT_TRUE(s.Solve());
        ASSERT_TRUE(s.Invert());
        auto expectNear = [&](int i, int j) {
            const double scale = std::sqrt(dense.GetCofactor(i, i) * dense.GetCofactor(j, j));
            EXPECT_LE(std::fabs(s.Inverse(i, j) - dense.GetCofactor(i, j)), 1e-10 * scale)
                << i << ", " << j;
            EXPECT_EQ(s.Inverse(i, j), s.Inverse(j, i));
        };
        for (int b = 0; b < s.BlockCount(); ++b) {
            for (int i = s.BlockStart(b); i < s.BlockStart(b) + s.BlockSize(b); ++i) {
                for (int j = s.BlockStart(b); j < s.BlockStart(b) + s.BlockSize(b); ++j) {
                    expectNear(i, j);
                }
            }
        }
        for (const auto& [a, c] : p.couplings) {
            for (int i = s.BlockStart(a); i < s.BlockStart(a) + s.BlockSize(a); ++i) {
                for (int j = s.BlockStart(c); j < s.BlockStart(c) + s.BlockSize(c); ++j) {
                    expectNear(i, j);
                }
            }
        }
        // The fill's blocks too, wherever the factor has them.
        for (int i = 0; i < m.n; ++i) {
            for (int j = 0; j < i; ++j) {
                try {
                    const double q = s.Inverse(i, j);
                    const double scale =
                        std::sqrt(dense.GetCofactor(i, i) * dense.GetCofactor(j, j));
                    EXPECT_LE(std::fabs(q - dense.GetCofactor(i, j)), 1e-10 * scale);
                } catch (const std::invalid_argument&) {
                }
            }
        }
    }
}

TEST(SparseNormals, InverseNeedsASuccessfulSolve) {
    const Pattern p = Bundle(7, 40);
    const Normals m = Form(p, 3);
    CSparseNormals s;
    Fill(s, p, m);
    EXPECT_FALSE(s.Invert());
    EXPECT_THROW(s.Inverse(0, 0), std::invalid_argument);
    ASSERT_TRUE(s.Solve());
    ASSERT_TRUE(s.Invert());
    EXPECT_GT(s.Inverse(0, 0), 0.0);
    EXPECT_THROW(s.Inverse(0, m.n), std::invalid_argument);
    // Two points (eliminated first) that share no distance are not coupled in the factor.
    EXPECT_THROW(s.Inverse(s.BlockStart(10), s.BlockStart(11)), std::invalid_argument);
    s.Clear();
    EXPECT_FALSE(s.Invert());
    EXPECT_THROW(s.Inverse(0, 0), std::invalid_argument);
}

// A pass reuses the pattern: a second fill with other values solves as the dense solver does.
TEST(SparseNormals, PatternServesLaterPasses) {
    const Pattern p = Grid(4);
    CSparseNormals s;
    Fill(s, p, Form(p, 1));
    ASSERT_TRUE(s.Solve());
    const Normals m = Form(p, 2);
    s.Clear();
    for (int a = 0; a < s.BlockCount(); ++a) {
        for (int c = 0; c <= a; ++c) {
            if (double* blk = s.Block(a, c)) {
                for (int r = 0; r < s.BlockSize(a); ++r) {
                    for (int q = 0; q < s.BlockSize(c); ++q) {
                        blk[r * s.BlockSize(c) + q] =
                            m.N[std::size_t(s.BlockStart(a) + r) * m.n + s.BlockStart(c) + q];
                    }
                }
            }
        }
    }
    for (int i = 0; i < m.n; ++i) {
        s.Rhs(i) = m.b[i];
    }
    ASSERT_TRUE(s.Solve());
    std::vector<double> dense;
    ASSERT_TRUE(DenseSolve(m, dense));
    std::vector<double> sparse(m.n);
    for (int i = 0; i < m.n; ++i) {
        sparse[i] = s.Rhs(i);
    }
    EXPECT_LT(MaxRelative(sparse, dense), 1e-10);
}

// Singular systems fail in both solvers: a block without any equation, a block coupled to
// others but with too few rows to fix its unknowns, and two identical unknowns.
TEST(SparseNormals, SingularSystemsFailAsTheDenseSolverFails) {
    Pattern empty = Strip(5, 0);
    empty.name = "block without equations";
    empty.sizes.push_back(6);
    empty.bare = {5};
    Pattern thin = Strip(5, 0);
    thin.name = "block with too few rows";
    thin.sizes.push_back(6);
    thin.couplings.push_back({5, 4});
    thin.bare = {5};  // its only rows are the 3 it shares with block 4
    for (const Pattern& p : {empty, thin}) {
        SCOPED_TRACE(p.name);
        const Normals m = Form(p, 5);
        std::vector<double> x;
        EXPECT_FALSE(DenseSolve(m, x));
        CSparseNormals s;
        Fill(s, p, m);
        EXPECT_FALSE(s.Solve());
    }
    const Pattern p = Strip(4, 0);
    Normals m = Form(p, 9);
    // Unknown 7 repeats unknown 6: rows and columns equal.
    for (int i = 0; i < m.n; ++i) {
        m.N[std::size_t(7) * m.n + i] = m.N[std::size_t(6) * m.n + i];
    }
    for (int i = 0; i < m.n; ++i) {
        m.N[std::size_t(i) * m.n + 7] = m.N[std::size_t(i) * m.n + 6];
    }
    m.b[7] = m.b[6];
    std::vector<double> x;
    EXPECT_FALSE(DenseSolve(m, x));
    CSparseNormals s;
    Fill(s, p, m);
    EXPECT_FALSE(s.Solve());
}

TEST(SparseNormals, AccessOutsideThePatternIsRefused) {
    CSparseNormals s;
    s.SetBlocks({6, 6, 3});
    s.Couple(0, 1);
    EXPECT_THROW(s.Couple(0, 3), std::invalid_argument);
    EXPECT_THROW(s.Couple(-1, 0), std::invalid_argument);
    s.Analyse();
    EXPECT_THROW(s.Couple(2, 0), std::invalid_argument);
    EXPECT_NE(s.Block(1, 0), nullptr);
    EXPECT_NE(s.Block(2, 2), nullptr);
    EXPECT_EQ(s.Block(2, 0), nullptr);
    EXPECT_THROW(s.Block(0, 1), std::invalid_argument);
    EXPECT_THROW(s.Block(3, 0), std::invalid_argument);
    EXPECT_THROW(s.Rhs(15), std::invalid_argument);
    EXPECT_THROW(s.BlockOf(-1), std::invalid_argument);
    EXPECT_EQ(s.BlockOf(12), 2);
    EXPECT_THROW(CSparseNormals().SetBlocks({6, 0}), std::invalid_argument);
}

}  // namespace
