// The solver against two independent references: Eigen's LDLT on the same normal equations, and
// a plain row-by-row transcription of the recurrences, which the fast loops must match bit for
// bit.
#include "lsq/least_squares.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Problem {
    int nObs = 0;
    int nUnk = 0;
    std::vector<double> a;  // nObs rows of nUnk + 1 values, the constant last
    std::vector<double> w;
    double At(int row, int col) const {
        return a[static_cast<std::size_t>(row) * (nUnk + 1) + col];
    }
};

Problem RandomProblem(int nObs, int nUnk, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> coef(0.0, 1.0);
    std::uniform_real_distribution<double> weight(0.1, 10.0);
    Problem p;
    p.nObs = nObs;
    p.nUnk = nUnk;
    p.a.resize(static_cast<std::size_t>(nObs) * (nUnk + 1));
    for (double& v : p.a) {
        v = coef(rng);
    }
    for (int i = 0; i < nObs; ++i) {
        p.w.push_back(weight(rng));
    }
    return p;
}

void Enter(CLeastSq& lsq, const Problem& p) {
    for (int i = 0; i < p.nObs; ++i) {
        for (int c = 0; c <= p.nUnk; ++c) {
            ASSERT_TRUE(lsq.SetCoef(c, p.At(i, c)));
        }
        ASSERT_TRUE(lsq.SetWeight(p.w[i]));
    }
}

// Results of the plain transcription.
struct Reference {
    bool ok = false;
    std::vector<double> x, q, obsVariance;
    double varianceFactor = 0.0;
};

// The recurrences as stated, element by element, with none of the solver's loop reordering.
Reference Transcribe(const Problem& p) {
    const int n = p.nUnk;
    const int s = n + 1;
    auto A = [&](int k, int c) { return p.At(k, c); };
    std::vector<double> N(static_cast<std::size_t>(n) * s), W, Q(N.size(), 0.0), x(n);
    for (int b = 0; b < n; ++b) {
        for (int c = b; c <= n; ++c) {
            double sum = 0.0;
            for (int k = 0; k < p.nObs; ++k) {
                sum += A(k, b) * A(k, c) * p.w[k];
            }
            N[b * s + c] = sum;
            if (c < n) {
                N[c * s + b] = sum;
            }
        }
        x[b] = N[b * s + n];
    }
    Reference ref;
    W = N;
    for (int a = 1; a < n; ++a) {
        for (int i = 1; i < a; ++i) {
            double sum = 0.0;
            for (int l = 0; l < i; ++l) {
                sum += W[a * s + l] * W[i * s + l];
            }
            W[a * s + i] -= sum;
        }
        for (int l = 0; l < a; ++l) {
            const double h = W[a * s + l] / W[l * s + l];
            W[a * s + a] -= W[a * s + l] * h;
            W[a * s + l] = h;
        }
    }
    for (int i = 1; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < i; ++j) {
            sum += W[i * s + j] * x[j];
        }
        x[i] -= sum;
    }
    for (int j = n - 1; j >= 0; --j) {
        double sum = 0.0;
        for (int l = j + 1; l < n; ++l) {
            sum += W[l * s + j] * x[l];
        }
        x[j] = x[j] / W[j * s + j] - sum;
    }
    for (int i = 1; i < n; ++i) {
        W[i * s] = -W[i * s];
    }
    for (int i = 1; i < n - 1; ++i) {
        for (int j = i + 1; j < n; ++j) {
            for (int k = 0; k < i; ++k) {
                W[j * s + k] -= W[j * s + i] * W[i * s + k];
            }
            W[j * s + i] = -W[j * s + i];
        }
    }
    auto M = [&](int r, int c) { return r == c ? 1.0 : W[r * s + c]; };
    for (int r = 0; r < n; ++r) {
        for (int c = r; c < n; ++c) {
            double sum = 0.0;
            for (int j = c; j < n; ++j) {
                sum += M(j, r) * M(j, c) / W[j * s + j];
            }
            Q[r * s + c] = sum;
            Q[c * s + r] = sum;
        }
    }
    double vsum = 0.0;
    for (int k = 0; k < p.nObs; ++k) {
        double ax = 0.0;
        for (int j = 0; j < n; ++j) {
            ax += A(k, j) * x[j];
        }
        const double v = A(k, n) - ax;
        vsum += p.w[k] * (v * v);
    }
    ref.varianceFactor = vsum / (p.nObs - n > 0 ? p.nObs - n : p.nObs);
    for (double& e : Q) {
        e *= ref.varianceFactor;
    }
    for (int k = 0; k < p.nObs; ++k) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                sum += Q[i * s + j] * A(k, i) * A(k, j);
            }
        }
        ref.obsVariance.push_back(sum);
    }
    ref.ok = true;
    ref.x = x;
    ref.q = Q;
    return ref;
}

// Every size up to a few blocks, so that partial blocks of the factorisation are covered, and a
// few sizes that span several tiles of the normal-equation former.
std::vector<int> BitForBitSizes() {
    std::vector<int> sizes;
    for (int n = 1; n <= 23; ++n) {
        sizes.push_back(n);
    }
    for (int n : {61, 130, 270}) {
        sizes.push_back(n);
    }
    return sizes;
}

// The normals as stated and the U'D U recurrence of the reciprocal-pivot path column by column,
// with the right-hand side substituted forward, scaled and substituted back.
std::vector<double> TranscribeReciprocalPivot(const Problem& p) {
    const int n = p.nUnk;
    const int s = n + 1;
    std::vector<double> W(static_cast<std::size_t>(n) * s), x(n), r(n);
    for (int b = 0; b < n; ++b) {
        for (int c = b; c <= n; ++c) {
            double sum = 0.0;
            for (int k = 0; k < p.nObs; ++k) {
                sum += p.At(k, b) * p.At(k, c) * p.w[k];
            }
            W[b * s + c] = sum;
        }
        x[b] = W[b * s + n];
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = 0.0;
            for (int k = 0; k < i; ++k) {
                sum += W[k * s + i] * W[k * s + j];
            }
            W[i * s + j] -= sum;
        }
        double d = W[j * s + j];
        for (int k = 0; k < j; ++k) {
            const double g = W[k * s + j];
            const double u = g * r[k];
            d -= g * u;
            W[k * s + j] = u;
        }
        W[j * s + j] = d;
        r[j] = 1.0 / d;
    }
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = 0; k < i; ++k) {
            sum += W[k * s + i] * x[k];
        }
        x[i] -= sum;
    }
    for (int i = 0; i < n; ++i) {
        x[i] *= r[i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = 0.0;
        for (int k = i + 1; k < n; ++k) {
            sum += W[i * s + k] * x[k];
        }
        x[i] -= sum;
    }
    return x;
}

TEST(LeastSqReference, MatchesThePlainRecurrencesBitForBit) {
    for (int n : BitForBitSizes()) {
        SCOPED_TRACE(n);
        const Problem p = RandomProblem(n + 1 + n % 5, n, 1000u + n);
        CLeastSq lsq(n);
        Enter(lsq, p);
        ASSERT_TRUE(lsq.SolveWithTiming());
        const Reference ref = Transcribe(p);
        ASSERT_TRUE(ref.ok);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(lsq.GetSolution(i), ref.x[i]) << "unknown " << i;
            for (int c = 0; c < n; ++c) {
                ASSERT_EQ(lsq.GetCofactor(i, c), ref.q[i * (n + 1) + c]) << i << "," << c;
            }
        }
        EXPECT_EQ(lsq.GetStoredVarianceFactor(), ref.varianceFactor);
        for (int k = 0; k < p.nObs; ++k) {
            ASSERT_EQ(lsq.GetObsVariance(k), ref.obsVariance[k]) << "row " << k;
        }
    }
}

TEST(LeastSqReference, ReciprocalPivotMatchesItsColumnRecurrenceBitForBit) {
    for (int n : BitForBitSizes()) {
        SCOPED_TRACE(n);
        const Problem p = RandomProblem(n + 1 + n % 5, n, 2000u + n);
        CLeastSq lsq(n);
        Enter(lsq, p);
        ASSERT_TRUE(lsq.SolveReciprocalPivotTimed());
        const std::vector<double> x = TranscribeReciprocalPivot(p);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(lsq.GetSolution(i), x[i]) << "unknown " << i;
        }
    }
}

double MaxAbs(const Eigen::MatrixXd& m) {
    return m.cwiseAbs().maxCoeff();
}

// Random weighted problems of 10 to 500 unknowns: unknowns, covariance matrix and sigma0 agree
// with Eigen's LDLT on the same normal equations to 1e-9 relative.
TEST(LeastSqReference, AgreesWithEigenOnRandomWeightedProblems) {
    struct Case {
        int nUnk;
        int nObs;
    };
    for (const Case& c : {Case{10, 11}, Case{10, 40}, Case{37, 80}, Case{120, 300}, Case{257, 400},
                          Case{500, 700}}) {
        SCOPED_TRACE(c.nUnk);
        const Problem p = RandomProblem(c.nObs, c.nUnk, 7u * c.nUnk + c.nObs);
        CLeastSq lsq(c.nObs, c.nUnk);
        Enter(lsq, p);
        ASSERT_TRUE(lsq.SolveWithTiming());

        const int n = c.nUnk;
        Eigen::MatrixXd A(c.nObs, n);
        Eigen::VectorXd l(c.nObs), w(c.nObs);
        for (int i = 0; i < c.nObs; ++i) {
            for (int j = 0; j < n; ++j) {
                A(i, j) = p.At(i, j);
            }
            l(i) = p.At(i, n);
            w(i) = p.w[i];
        }
        const Eigen::MatrixXd N = A.transpose() * w.asDiagonal() * A;
        const Eigen::VectorXd rhs = A.transpose() * w.asDiagonal() * l;
        const Eigen::LDLT<Eigen::MatrixXd> ldlt(N);
        ASSERT_EQ(ldlt.info(), Eigen::Success);
        const Eigen::VectorXd x = ldlt.solve(rhs);
        const Eigen::VectorXd v = l - A * x;
        const int r = c.nObs - n;
        const double vf = v.dot(w.asDiagonal() * v) / r;
        const Eigen::MatrixXd cov = vf * ldlt.solve(Eigen::MatrixXd::Identity(n, n));

        Eigen::VectorXd ours(n);
        Eigen::MatrixXd ourCov(n, n);
        for (int i = 0; i < n; ++i) {
            ours(i) = lsq.GetSolution(i);
            for (int j = 0; j < n; ++j) {
                ourCov(i, j) = lsq.GetCofactor(i, j);
            }
        }
        EXPECT_LE(MaxAbs(ours - x), 1e-9 * MaxAbs(x));
        EXPECT_LE(MaxAbs(ourCov - cov), 1e-9 * MaxAbs(cov));
        EXPECT_NEAR(lsq.GetStoredVarianceFactor(), vf, 1e-9 * vf);
        EXPECT_NEAR(lsq.GetSigma0(), std::sqrt(v.squaredNorm() / r), 1e-9 * std::sqrt(vf));

        // The variance of adjusted observation 0 is a_0 Q a_0'.
        const double var0 = A.row(0) * cov * A.row(0).transpose();
        EXPECT_NEAR(lsq.GetObsVariance(0), var0, 1e-9 * std::fabs(var0));

        // The two further solvers reach the same unknowns.
        CLeastSq gaussJordan(c.nObs, c.nUnk), reciprocal(c.nObs, c.nUnk);
        Enter(gaussJordan, p);
        Enter(reciprocal, p);
        ASSERT_TRUE(gaussJordan.SolveGaussJordanTimed());
        ASSERT_TRUE(reciprocal.SolveReciprocalPivotTimed());
        for (CLeastSq* other : {&gaussJordan, &reciprocal}) {
            Eigen::VectorXd xo(n);
            for (int i = 0; i < n; ++i) {
                xo(i) = other->GetSolution(i);
            }
            EXPECT_LE(MaxAbs(xo - x), 1e-9 * MaxAbs(x));
        }
    }
}

// A column that is an exact combination of others leaves a pivot of rounding noise only, far above
// the absolute pivot limit; the solve must still report failure rather than noise as unknowns.
TEST(LeastSqReference, RankDeficientSystemsAreNotSolved) {
    std::mt19937_64 rng(99);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int n : {3, 10, 50, 200, 500}) {
        for (int dependent : {1, n / 2, n - 1}) {
            SCOPED_TRACE(testing::Message() << n << " unknowns, column " << dependent);
            Problem p = RandomProblem(2 * n, n, 31u * n + dependent);
            const double c0 = g(rng), c1 = g(rng);
            const int other = dependent == n - 1 ? n - 2 : n - 1;
            for (int i = 0; i < p.nObs; ++i) {
                p.a[static_cast<std::size_t>(i) * (n + 1) + dependent] =
                    c0 * p.At(i, 0) + c1 * p.At(i, other);
            }
            CLeastSq lsq(n);
            Enter(lsq, p);
            EXPECT_FALSE(lsq.SolveWithTiming());
            // The same normals fed directly fail as well, and so do the further solvers.
            CLeastSq normals(n);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c <= n; ++c) {
                    normals.SetNormal(r, c, lsq.GetNormal(r, c));
                }
            }
            EXPECT_FALSE(normals.SolveNormalsTimed());
            EXPECT_FALSE(normals.CofactorOnly());
            CLeastSq gaussJordan(n), reciprocal(n);
            Enter(gaussJordan, p);
            Enter(reciprocal, p);
            EXPECT_FALSE(gaussJordan.SolveGaussJordanTimed());
            EXPECT_FALSE(reciprocal.SolveReciprocalPivotTimed());
        }
    }
}

// Badly conditioned but determined problems are still solved: a degree-10 polynomial through 200
// exact samples on [0, 1] (condition number about 1e14), and mixed units of 1e-3 to 1e3.
TEST(LeastSqReference, IllConditionedButDeterminedSystemsAreSolved) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    CLeastSq poly(11);
    for (int i = 0; i < 200; ++i) {
        const double x = u(rng);
        double power = 1.0, value = 0.0;
        for (int j = 0; j <= 10; ++j) {
            poly.SetCoef(j, power);
            value += (j + 1) * power;
            power *= x;
        }
        poly.SetCoef(11, value);
    }
    ASSERT_TRUE(poly.SolveWithTiming());
    EXPECT_LT(poly.GetSigma0(), 1e-7);  // samples reach 66

    Problem p = RandomProblem(80, 30, 17);
    for (int i = 0; i < p.nObs; ++i) {
        for (int j = 0; j < p.nUnk; ++j) {
            p.a[static_cast<std::size_t>(i) * 31 + j] *= std::pow(10.0, j % 7 - 3);
        }
    }
    CLeastSq scaled(30);
    Enter(scaled, p);
    EXPECT_TRUE(scaled.SolveWithTiming());
}

}  // namespace
