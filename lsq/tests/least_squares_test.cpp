// The least-squares adjustment against a worked example by hand: every constructor and solver
// agree, row and normals modes, rewinds, arguments out of range, unknowns without observations
// and the dump of the normals.
#include "lsq/least_squares.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "tests/support/file_bytes.h"

namespace {

struct Row {
    std::vector<double> coef;  // coefficients, then the constant term
    double weight;
};

// Enters rows in the calling order the adjustments use: columns 0 .. nUnk, then the weight.
void EnterRows(CLeastSq& lsq, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        for (int c = 0; c < static_cast<int>(row.coef.size()); ++c) {
            ASSERT_TRUE(lsq.SetCoef(c, row.coef[c]));
        }
        ASSERT_TRUE(lsq.SetWeight(row.weight));
    }
}

// Two unknowns, three rows, weights 1, 2, 3: one redundant observation.
const std::vector<Row> kThreeRows = {
    {{1, 0, 10.2}, 1.0},
    {{0, 1, 10.1}, 2.0},
    {{1, 1, 20.5}, 3.0},
};

TEST(LeastSqWorkedExample, TwoUnknownsThreeWeightedRows) {
    CLeastSq lsq(2);
    EnterRows(lsq, kThreeRows);
    ASSERT_TRUE(lsq.SolveWithTiming());

    EXPECT_EQ(lsq.GetObsCount(), 3);
    EXPECT_EQ(lsq.GetNormal(0, 0), 4.0);
    EXPECT_EQ(lsq.GetNormal(0, 1), 3.0);
    EXPECT_EQ(lsq.GetNormal(1, 0), 3.0);
    EXPECT_EQ(lsq.GetNormal(1, 1), 5.0);
    EXPECT_DOUBLE_EQ(lsq.GetNormal(0, 2), 71.7);
    EXPECT_DOUBLE_EQ(lsq.GetNormal(1, 2), 81.7);

    const double x0 = 113.4 / 11;  // 10.3090909...
    const double x1 = 111.7 / 11;  // 10.1545454...
    EXPECT_NEAR(lsq.GetSolution(0), x0, 1e-13);
    EXPECT_NEAR(lsq.GetSolution(1), x1, 1e-13);

    // Residuals v = l - a x: -0.10909.., -0.05454.., 0.03636..
    const double v[3] = {10.2 - x0, 10.1 - x1, 20.5 - x0 - x1};
    EXPECT_NEAR(v[0], -1.2 / 11, 1e-13);
    EXPECT_NEAR(v[1], -0.6 / 11, 1e-13);
    EXPECT_NEAR(v[2], 0.4 / 11, 1e-13);

    // sigma0 ignores the weights, the variance factor uses them and has no root; r = 1.
    EXPECT_NEAR(lsq.GetSigma0(), 1.4 / 11, 1e-13);  // 0.1272727..
    EXPECT_NEAR(lsq.GetResidualSquareSum(), 1.4 / 11, 1e-13);
    EXPECT_NEAR(lsq.GetStoredVarianceFactor(), 2.64 / 121, 1e-15);  // 0.0218181..
    EXPECT_DOUBLE_EQ(lsq.GetVarianceFactor(), lsq.GetStoredVarianceFactor());

    // The cofactor matrix comes back scaled into the covariance matrix: vf * N^-1.
    const double vf = lsq.GetStoredVarianceFactor();
    EXPECT_NEAR(lsq.GetCofactor(0, 0), vf * 5 / 11, 1e-16);
    EXPECT_NEAR(lsq.GetCofactor(0, 1), vf * -3 / 11, 1e-16);
    EXPECT_EQ(lsq.GetCofactor(1, 0), lsq.GetCofactor(0, 1));
    EXPECT_NEAR(lsq.GetCofactor(1, 1), vf * 4 / 11, 1e-16);

    // Variances of the adjusted observations, a Q a'.
    EXPECT_NEAR(lsq.GetObsVariance(0), vf * 5 / 11, 1e-16);
    EXPECT_NEAR(lsq.GetObsVariance(1), vf * 4 / 11, 1e-16);
    EXPECT_NEAR(lsq.GetObsVariance(2), vf * 3 / 11, 1e-16);
    EXPECT_NEAR(lsq.GetRms(), std::sqrt(1.96 / 121 / 3), 1e-13);
}

TEST(LeastSqWorkedExample, BothConstructorsAndAllSolversAgree) {
    CLeastSq grown(2);
    CLeastSq sized(3, 2);
    CLeastSq gaussJordan(2);
    CLeastSq reciprocal(2);
    for (CLeastSq* lsq : {&grown, &sized, &gaussJordan, &reciprocal}) {
        EnterRows(*lsq, kThreeRows);
        EXPECT_EQ(lsq->GetObsCount(), 3);
    }
    ASSERT_TRUE(grown.SolveWithTiming());
    ASSERT_TRUE(sized.SolveWithTiming());
    ASSERT_TRUE(gaussJordan.SolveGaussJordanTimed());
    ASSERT_TRUE(reciprocal.SolveReciprocalPivotTimed());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sized.GetSolution(i), grown.GetSolution(i));
        EXPECT_NEAR(gaussJordan.GetSolution(i), grown.GetSolution(i), 1e-13);
        EXPECT_NEAR(reciprocal.GetSolution(i), grown.GetSolution(i), 1e-13);
    }
    EXPECT_EQ(sized.GetSigma0(), grown.GetSigma0());
}

// With no redundancy the divisor is nObs, not zero. Before the solve the solution vector is
// still zero, so the residuals are the constants and the divisor shows.
TEST(LeastSqWorkedExample, RedundancyZeroDividesByRowCount) {
    CLeastSq lsq(2, 2);
    EnterRows(lsq, {{{1, 0, 3}, 1.0}, {{0, 1, 4}, 2.0}});
    EXPECT_DOUBLE_EQ(lsq.GetSigma0(), std::sqrt(25.0 / 2));
    EXPECT_DOUBLE_EQ(lsq.GetVarianceFactor(), (9.0 + 2 * 16.0) / 2);

    ASSERT_TRUE(lsq.SolveWithTiming());
    EXPECT_EQ(lsq.GetSolution(0), 3.0);
    EXPECT_EQ(lsq.GetSolution(1), 4.0);
    EXPECT_EQ(lsq.GetSigma0(), 0.0);
    EXPECT_EQ(lsq.GetStoredVarianceFactor(), 0.0);
    EXPECT_EQ(lsq.GetCofactor(0, 0), 0.0);  // scaled by a zero variance factor
}

// A solver grown from the unknown count that gets a single row solves it, but with only one row
// since the rewind it computes no variance factor and no observation variances.
TEST(LeastSqRowMode, SingleRowComputesNoVarianceFactor) {
    CLeastSq lsq(1);
    lsq.SetVarianceFactor(7.0);
    EnterRows(lsq, {{{2, 6}, 1.0}});
    ASSERT_TRUE(lsq.SolveWithTiming());
    EXPECT_EQ(lsq.GetCurrentRow(), 0);
    EXPECT_EQ(lsq.GetSolution(0), 3.0);
    EXPECT_EQ(lsq.GetStoredVarianceFactor(), 7.0);
    EXPECT_EQ(lsq.GetCofactor(0, 0), 0.25);  // unscaled N^-1
    EXPECT_THROW(lsq.GetObsVariance(0), std::invalid_argument);
}

// Rewind keeps the rows: a second pass that enters fewer rows still solves with the old tail.
TEST(LeastSqRowMode, RewindKeepsRowsThatThePassDoesNotRewrite) {
    CLeastSq lsq(2);
    EnterRows(lsq, kThreeRows);
    ASSERT_TRUE(lsq.SolveWithTiming());

    lsq.Rewind();
    EXPECT_EQ(lsq.GetCurrentRow(), -1);
    // Rewrites row 0 completely and only the first coefficient of row 1.
    EnterRows(lsq, {{{2, 0, 20.4}, 1.0}});
    ASSERT_TRUE(lsq.SetCoef(0, 0.0));
    EXPECT_EQ(lsq.GetCoef(1), 1.0);   // row 1 keeps its second coefficient
    EXPECT_EQ(lsq.GetCoef(2), 10.1);  // and its constant
    EXPECT_EQ(lsq.GetObsCount(), 3);
    ASSERT_TRUE(lsq.SolveWithTiming());
    // Row 1 kept its weight 2 and row 2 (1, 1 | 20.5) weight 3.
    EXPECT_EQ(lsq.GetNormal(0, 0), 4.0 + 3.0);
    EXPECT_EQ(lsq.GetNormal(1, 1), 2.0 + 3.0);
    EXPECT_EQ(lsq.GetNormal(0, 1), 3.0);
}

TEST(LeastSqRowMode, ArgumentsOutsideTheirRange) {
    CLeastSq lsq(2);
    EXPECT_FALSE(lsq.SetWeight(2.0));  // no row yet
    EXPECT_THROW(lsq.SetCoef(1, 1.0), std::invalid_argument);
    EXPECT_THROW(lsq.GetCoef(0), std::invalid_argument);

    ASSERT_TRUE(lsq.SetCoef(0, 5.0));
    struct Case {
        int col;
        bool accepted;
    };
    for (const Case& c : {Case{-1, false}, Case{3, false}, Case{2, true}, Case{1, true}}) {
        SCOPED_TRACE(c.col);
        EXPECT_EQ(lsq.SetCoef(c.col, 9.0), c.accepted);
    }
    EXPECT_EQ(lsq.GetCoef(0), 5.0);  // the refused columns changed nothing
    EXPECT_EQ(lsq.GetCurrentRow(), 0);

    EXPECT_THROW(lsq.GetSolution(2), std::invalid_argument);
    EXPECT_THROW(lsq.GetSolution(-1), std::invalid_argument);
    EXPECT_THROW(lsq.GetCofactor(2, 0), std::invalid_argument);
    EXPECT_NO_THROW(lsq.GetCofactor(1, 2));  // flat index 5 of 6
    EXPECT_THROW(lsq.GetNormal(1, 3), std::invalid_argument);
    EXPECT_THROW(lsq.SetNormal(-1, 2, 0.0), std::invalid_argument);
    EXPECT_THROW(lsq.SetWeightAt(1, 1.0), std::invalid_argument);
    EXPECT_THROW(lsq.GetObsVariance(1), std::invalid_argument);
}

TEST(LeastSqRowMode, UnknownWithoutObservationsFailsBeforeSolving) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"zero column", {{{1, 0, 1}, 1.0}, {{2, 0, 1}, 1.0}, {{3, 0, 2}, 1.0}}},
        {"touched only by zero weights", {{{1, 0, 1}, 1.0}, {{1, 1, 1}, 0.0}, {{2, 1, 2}, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLeastSq lsq(2);
        lsq.SetNormal(0, 2, 99.0);
        EnterRows(lsq, c.rows);
        EXPECT_FALSE(lsq.SolveWithTiming());
        // The normals stay formed; nothing was solved.
        EXPECT_EQ(lsq.GetNormal(1, 1), 0.0);
        EXPECT_EQ(lsq.GetSolution(0), lsq.GetNormal(0, 2));
        EXPECT_FALSE(lsq.SolveGaussJordanTimed());
        EXPECT_FALSE(lsq.SolveReciprocalPivotTimed());
    }
}

// Normal equations fed directly, as the bundle adjustments do: the same solution as row mode, no
// variance factor until the caller sets one.
TEST(LeastSqNormalsMode, AccumulatedNormalsSolveLikeRows) {
    CLeastSq rows(2);
    EnterRows(rows, kThreeRows);
    ASSERT_TRUE(rows.SolveWithTiming());

    CLeastSq lsq(2);
    lsq.SetVarianceFactor(0.0);
    ASSERT_TRUE(lsq.ClearNormals());
    ASSERT_TRUE(lsq.ClearSolution());
    for (const Row& row : kThreeRows) {
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c <= 2; ++c) {
                lsq.SetNormal(r, c, lsq.GetNormal(r, c) + row.coef[r] * row.coef[c] * row.weight);
            }
        }
    }
    EXPECT_EQ(lsq.GetSolution(0), 71.7);  // SetNormal on the last column fills the right side
    EXPECT_EQ(lsq.GetSolution(1), lsq.GetNormal(1, 2));
    ASSERT_TRUE(lsq.SolveNormalsTimed());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lsq.GetSolution(i), rows.GetSolution(i));
    }
    EXPECT_EQ(lsq.GetStoredVarianceFactor(), 0.0);
    EXPECT_DOUBLE_EQ(lsq.GetCofactor(0, 0), 5.0 / 11);  // still the bare inverse

    lsq.SetSigma0Squared(2.0);
    ASSERT_TRUE(lsq.ScaleCofactor());
    EXPECT_DOUBLE_EQ(lsq.GetCofactor(0, 0), 10.0 / 11);
    EXPECT_DOUBLE_EQ(lsq.GetCofactor(1, 0), -6.0 / 11);
}

TEST(LeastSqNormalsMode, PartialStagesAndReset) {
    CLeastSq lsq(2);
    lsq.SetNormal(0, 0, 4.0);
    lsq.SetNormal(0, 1, 3.0);
    lsq.SetNormal(1, 0, 3.0);
    lsq.SetNormal(1, 1, 5.0);
    lsq.SetNormal(0, 2, 71.7);
    lsq.SetNormal(1, 2, 81.7);

    ASSERT_TRUE(lsq.CofactorOnly());
    EXPECT_EQ(lsq.GetSolution(0), 71.7);  // unknowns untouched
    EXPECT_DOUBLE_EQ(lsq.GetCofactor(1, 1), 4.0 / 11);
    ASSERT_TRUE(lsq.SolveOnly());
    EXPECT_NEAR(lsq.GetSolution(1), 111.7 / 11, 1e-13);

    // A zero last pivot is only seen by the substitution or the cofactor step.
    lsq.SetNormal(1, 1, 2.25);  // 4 * 2.25 - 3 * 3 = 0
    EXPECT_FALSE(lsq.CofactorOnly());
    EXPECT_FALSE(lsq.SolveOnly());
    EXPECT_FALSE(lsq.SolveNormals());

    lsq.Init(4, 3);
    EXPECT_EQ(lsq.GetObsCount(), 4);
    EXPECT_EQ(lsq.GetUnknownCount(), 3);
    EXPECT_EQ(lsq.GetNormal(0, 0), 0.0);
    EXPECT_EQ(lsq.GetCurrentRow(), -1);

    CLeastSq empty;
    EXPECT_EQ(empty.GetObsCount(), 0);
    EXPECT_FALSE(empty.ClearSolution());
    EXPECT_EQ(empty.GetRms(), DBL_MAX);
}

TEST(LeastSqDump, WritesMarkedNormalsToTheGivenFolder) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lsq_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CLeastSq lsq(2);
    lsq.SetNormal(0, 0, 4.0);
    lsq.SetNormal(0, 1, 31.5);
    lsq.SetNormal(1, 0, -0.0015);
    ASSERT_TRUE(lsq.DumpNormals(2, 3, dir.string()));
    EXPECT_EQ(testsupport::ReadFileBytes((dir / "Noeq.txt").string()),
              "Col:2 Row:3\r\n"
              "#4.0e+00 3.2e+01 0.0e+00 \r\n"
              "-1.5e-03 *0.0e+00 0.0e+00 \r\n");
    EXPECT_FALSE(lsq.DumpNormals(1, 1, (dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
