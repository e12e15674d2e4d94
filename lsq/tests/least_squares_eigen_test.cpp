// The solver against Eigen's LDLT on the same normal equations, an independent reference.
#include "lsq/least_squares.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <vector>

#include "lsq/tests/lsq_problem.h"

namespace {

using lsq_test::Enter;
using lsq_test::Problem;
using lsq_test::RandomProblem;

// Largest absolute entry, used both for the error and for the scale it is measured against. A
// vector converts to a one-column matrix, so unknowns and covariances share it; maxCoeff needs at
// least one element.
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
    // Each case has more observations than unknowns, from 11 - 10 = 1 redundant row up to 700 -
    // 500 = 200, so the division by r below is never by zero.
    for (const Case& c : {Case{10, 11}, Case{10, 40}, Case{37, 80}, Case{120, 300}, Case{257, 400},
                          Case{500, 700}}) {
        SCOPED_TRACE(c.nUnk);
        // Case lists unknowns first, but this call and the constructors take observations first.
        // The seed mixes both counts, so the two 10-unknown cases differ: 70 + 11 = 81 and 70 + 40
        // = 110.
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
        // After SolveWithTiming, GetCofactor returns the inverse already scaled by the variance
        // factor, so the reference inverse needs the same factor.
        const Eigen::MatrixXd cov = vf * ldlt.solve(Eigen::MatrixXd::Identity(n, n));

        Eigen::VectorXd ours(n);
        Eigen::MatrixXd ourCov(n, n);
        for (int i = 0; i < n; ++i) {
            ours(i) = lsq.GetSolution(i);
            for (int j = 0; j < n; ++j) {
                ourCov(i, j) = lsq.GetCofactor(i, j);
            }
        }
        // The bound is relative to the largest entry, not to each one, so an unknown near zero
        // does not demand impossible accuracy.
        EXPECT_LE(MaxAbs(ours - x), 1e-9 * MaxAbs(x));
        EXPECT_LE(MaxAbs(ourCov - cov), 1e-9 * MaxAbs(cov));
        EXPECT_NEAR(lsq.GetStoredVarianceFactor(), vf, 1e-9 * vf);
        // Sigma0 leaves the weights out, hence the plain squared norm here against the weighted
        // sum in vf.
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

}  // namespace
