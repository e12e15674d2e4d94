// The small normal-equation solver: solutions, singular systems, indices outside the matrix and
// the widest system it takes.
#include "calib/core/obeq.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/base/prompt.h"

namespace lensfit {
namespace {

using platform::PromptIcon;
using platform::RecordingPrompts;

// Drives the solver through its whole contract: fill rows coefficient by coefficient with the
// constant in the last column, solve, then read the unknowns by index. Failures come back as a
// false or zero result plus a "Calculation Error." prompt, so the tests put a recorder in place
// before the solver acts and compare the number of prompts with the number of refused calls. This
// helper makes that comparison; its size assertion leaves only the helper, not the calling test.
void ExpectCalculationErrors(const RecordingPrompts& prompts, size_t count) {
    ASSERT_EQ(prompts.shown().size(), count);
    for (const auto& p : prompts.shown()) {
        EXPECT_EQ(p.text, "Calculation Error.");
        EXPECT_EQ(p.icon, PromptIcon::Error);
    }
}

TEST(LensfitObeq, SolvesSmallSystems) {
    struct Case {
        std::vector<std::vector<double>> rows;
        std::vector<double> expected;
    } cases[] = {
        {{{1, 0, 2}, {0, 1, 3}, {1, 1, 5}}, {2, 3}},
        {{{2, 4}, {4, 8}}, {2}},
        // Overdetermined and inconsistent: the least-squares line through (0,0), (1,1), (2,1).
        {{{0, 1, 0}, {1, 1, 1}, {2, 1, 1}}, {0.5, 1.0 / 6.0}},
    };
    RecordingPrompts prompts;
    for (const auto& c : cases) {
        const int columns = static_cast<int>(c.rows[0].size());
        CObeq obeq(static_cast<int>(c.rows.size()), columns);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            for (int j = 0; j < columns; ++j) {
                ASSERT_TRUE(obeq.SetCoef(static_cast<int>(i), j, c.rows[i][j]));
            }
        }
        ASSERT_TRUE(obeq.Solve());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(obeq.GetSolution(static_cast<int>(i)), c.expected[i], 1e-12);
        }
        // The index of the constants column is still accepted: it reads as zero and raises no
        // prompt, as the check after the loop confirms.
        EXPECT_EQ(obeq.GetSolution(columns - 1), 0.0);
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST(LensfitObeq, SingularSystemReportsCalculationError) {
    RecordingPrompts prompts;
    CObeq obeq(2, 3);
    // Two equal rows x + 2y = 3 give the normal matrix {2, 4; 4, 8} with determinant 16 - 16 = 0,
    // so no unique solution exists.
    for (int row = 0; row < 2; ++row) {
        obeq.SetCoef(row, 0, 1.0);
        obeq.SetCoef(row, 1, 2.0);
        obeq.SetCoef(row, 2, 3.0);
    }
    EXPECT_FALSE(obeq.Solve());
    ExpectCalculationErrors(prompts, 1);

    RecordingPrompts empty;
    // One unknown and no observation: Solve fails with a single prompt, just like the singular
    // case.
    CObeq noRows(0, 2);
    EXPECT_FALSE(noRows.Solve());
    ExpectCalculationErrors(empty, 1);
}

TEST(LensfitObeq, IndicesOutsideTheMatrixAreRefused) {
    RecordingPrompts prompts;
    CObeq obeq(2, 3);
    EXPECT_FALSE(obeq.SetCoef(0, 3, 1.0));
    EXPECT_FALSE(obeq.SetCoef(-1, 0, 1.0));
    EXPECT_FALSE(obeq.SetCoef(2, 0, 1.0));
    EXPECT_EQ(obeq.GetSolution(3), 0.0);
    EXPECT_EQ(obeq.GetSolution(-1), 0.0);
    // Three refused writes and two refused reads, one prompt each.
    ExpectCalculationErrors(prompts, 5);
}

TEST(LensfitObeq, WidestSystemSolvesAndWiderOnesAreRefused) {
    // 29 unknowns, the widest the fixed row stride holds.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int unknowns = CObeq::kMaxColumns - 1;
    std::vector<double> truth(unknowns);
    for (double& t : truth)
        t = u(rng);
    const int rows = 60;
    // The extra column holds the constants, so the matrix is exactly kMaxColumns wide.
    CObeq obeq(rows, unknowns + 1);
    ASSERT_TRUE(obeq.IsValid());
    for (int i = 0; i < rows; ++i) {
        double constant = 0.0;
        for (int j = 0; j < unknowns; ++j) {
            const double a = u(rng);
            obeq.SetCoef(i, j, a);
            // Constants built from the true unknowns keep all 60 equations consistent, so least
            // squares must return the truth up to rounding.
            constant += a * truth[j];
        }
        obeq.SetCoef(i, unknowns, constant);
    }
    ASSERT_TRUE(obeq.Solve());
    for (int j = 0; j < unknowns; ++j)
        EXPECT_NEAR(obeq.GetSolution(j), truth[j], 1e-10);

    // A wider system (or a nonsensical shape) would run past the rows: it is refused and
    // every operation reports the calculation error instead of writing anywhere.
    for (auto [r, c] : {std::pair{40, 31}, std::pair{5, 100}, std::pair{5, 0}, std::pair{5, -3},
                        std::pair{-1, 4}}) {
        RecordingPrompts prompts;
        CObeq wide(r, c);
        EXPECT_FALSE(wide.IsValid());
        EXPECT_FALSE(wide.SetCoef(0, 0, 1.0));
        // Column 30 lies inside the requested 31 and 100 column shapes, yet the write is refused
        // because the whole matrix is invalid.
        EXPECT_FALSE(wide.SetCoef(0, 30, 1.0));
        EXPECT_FALSE(wide.Solve());
        EXPECT_EQ(wide.GetSolution(0), 0.0);
        // Two writes, Solve and one read make four; construction and IsValid add no prompt.
        ExpectCalculationErrors(prompts, 4);
    }
}

}  // namespace
}  // namespace lensfit
