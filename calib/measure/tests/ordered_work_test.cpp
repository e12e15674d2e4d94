// Work on threads taken in order: every piece once, the takes in their order, a stop that
// leaves the later pieces untaken, the bound on pieces ahead, and failures passed on.
#include "calib/measure/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace lensfit {
namespace {

// Checks RunInOrder through the two callbacks it is given: one works on a piece, perhaps on
// several threads, and one takes finished pieces in order. The callbacks record what happened in
// counters and lists, which are compared once the call returns. A false from the take ends the run
// early, and an exception in the work must reach the caller.
TEST(RunInOrder, TakesEveryPieceOnceInItsOrder) {
    const struct Case {
        int count, threads, ahead;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {7, 1, 0}, {100, 0, 0}, {100, 3, 4}, {57, 8, 1}};
    for (const Case& c : cases) {
        std::vector<int> done(static_cast<size_t>(c.count), 0), taken;
        std::atomic<int> worked{0}, widest{0};
        std::atomic<int> last{-1};
        const bool all = RunInOrder(
            c.count, c.threads, c.ahead,
            [&](int worker, int i) {
                EXPECT_GE(worker, 0);
                ++done[static_cast<size_t>(i)];
                ++worked;
                // A piece never starts more than `ahead` beyond the last one taken.
                int w = widest.load();
                // Before the first take last is -1, so with ahead = 4 pieces 0 to 3 may start,
                // with gaps 1 to 4.
                const int gap = i - last.load();
                // A failed exchange reloads w with the current maximum, so a larger gap from
                // another thread is never overwritten.
                while (gap > w && !widest.compare_exchange_weak(w, gap)) {
                }
            },
            [&](int i) {
                // A count of one here shows that the work on the piece ended before its take.
                EXPECT_EQ(done[static_cast<size_t>(i)], 1) << i;
                taken.push_back(i);
                last = i;
                return true;
            });
        EXPECT_TRUE(all);
        ASSERT_EQ(static_cast<int>(taken.size()), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(taken[static_cast<size_t>(i)], i);
        EXPECT_EQ(worked.load(), c.count);
        if (c.ahead > 0) {
            EXPECT_LE(widest.load(), c.ahead) << c.count << " " << c.threads;
        }
    }
}

TEST(RunInOrder, AStopEndsTheTakesThere) {
    for (int threads : {1, 4}) {
        std::vector<int> taken;
        const bool all = RunInOrder(
            50, threads, 5, [](int, int) {},
            [&](int i) {
                taken.push_back(i);
                // The refused piece 9 has already been recorded, hence ten entries, 0 to 9.
                return i < 9;
            });
        EXPECT_FALSE(all);
        ASSERT_EQ(taken.size(), 10u) << threads;
        EXPECT_EQ(taken.back(), 9);
    }
}

TEST(RunInOrder, AFailingPieceIsPassedToTheCaller) {
    for (int threads : {1, 4}) {
        int taken = 0;
        EXPECT_THROW(RunInOrder(
                         20, threads, 0,
                         [](int, int i) {
                             if (i == 6)
                                 throw std::runtime_error("piece 6");
                         },
                         [&](int) {
                             ++taken;
                             return true;
                         }),
                     std::runtime_error);
        // Pieces 0 to 5 are still taken before the failure of piece 6 surfaces, whatever the
        // thread count.
        EXPECT_EQ(taken, 6) << threads;
    }
}

}  // namespace
}  // namespace lensfit
