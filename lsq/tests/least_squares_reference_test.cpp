// The solver against a plain row-by-row transcription of the recurrences, which the fast loops
// must match bit for bit, and on systems that must fail or must still be solved.
#include "lsq/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lsq/tests/lsq_problem.h"

namespace {

using lsq_test::Enter;
using lsq_test::Problem;
using lsq_test::RandomProblem;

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

// Sparse normals take the envelope path of the factorisation: it must still give every bit of
// the plain recurrences, which do all the (zero) work outside the band.
TEST(LeastSqReference, BandedSystemsMatchThePlainRecurrencesBitForBit) {
    struct Case {
        int nUnk, band, dense;
    };
    for (const Case& c : {Case{8, 1, 0}, Case{12, 3, 0}, Case{40, 6, 0}, Case{45, 6, 3},
                          Case{130, 12, 11}, Case{270, 18, 5}}) {
        SCOPED_TRACE(testing::Message() << c.nUnk << " band " << c.band << " dense " << c.dense);
        const Problem p = lsq_test::BandedProblem(c.nUnk, c.band, c.dense, 3000u + c.nUnk);
        CLeastSq lsq(c.nUnk);
        Enter(lsq, p);
        ASSERT_TRUE(lsq.SolveWithTiming());
        const Reference ref = Transcribe(p);
        ASSERT_TRUE(ref.ok);
        for (int i = 0; i < c.nUnk; ++i) {
            ASSERT_EQ(lsq.GetSolution(i), ref.x[i]) << "unknown " << i;
            for (int k = 0; k < c.nUnk; ++k) {
                ASSERT_EQ(lsq.GetCofactor(i, k), ref.q[i * (c.nUnk + 1) + k]) << i << "," << k;
            }
        }
        EXPECT_EQ(lsq.GetStoredVarianceFactor(), ref.varianceFactor);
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
