// The point search index on its temporary file: duplicates merged within epsilon across lattice
// cells, appends in order, growth past the first step, and copies that keep no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "core/tin/tin.h"
#include "core/tin/xyz_search.h"
#include "platform/base/file.h"

namespace {

struct SearchFixture : ::testing::Test {
    void SetUp() override {
        tin.AddPoint(100, 100, 100);
        tin.TrimPoints();
        path = MakeSearchIndexFileName();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(tin.search.OpenFile(path, 1000));
    }
    void TearDown() override { tin.search.CloseFile(); }
    CTin tin;
    std::string path;
};

}  // namespace

TEST_F(SearchFixture, DuplicatesMergeAndFlushAppendsInOrder) {
    CXYZSearch& s = tin.search;
    EXPECT_EQ(s.GetNextIndex(), 1);
    EXPECT_EQ(s.FindOrAdd(1, 2, 3), 1);
    EXPECT_EQ(s.FindOrAdd(4, 5, 6), 2);
    EXPECT_EQ(s.FindOrAdd(1, 2, 3), 1);
    EXPECT_EQ(s.FindOrAdd(1, 2, 3 + DBL_EPSILON / 2), 1);
    EXPECT_EQ(s.FindOrAdd(1, 2, 3.001), 3);
    EXPECT_EQ(s.FindOrAdd(4, 5, 6), 2);
    EXPECT_EQ(s.GetStoredCount(), 3);
    // Same distance from the first stored vertex, different places: both kept.
    EXPECT_EQ(s.FindOrAdd(-2, 2, 3), 4);  // distance 3 from (1, 2, 3)
    EXPECT_EQ(s.FindOrAdd(1, 5, 3), 5);   // distance 3 too
    EXPECT_EQ(s.FindOrAdd(1, 5, 3), 5);

    EXPECT_TRUE(s.AddToTriangleList(4, 0));
    EXPECT_TRUE(s.AddToTriangleList(4, 1));
    EXPECT_FALSE(s.AddToTriangleList(-1, 0));
    ASSERT_TRUE(s.GetTriangleLists()[4]);
    EXPECT_EQ(*s.GetTriangleLists()[4], (std::vector<int>{0, 1}));

    ASSERT_TRUE(s.Flush());
    ASSERT_EQ(tin.points.GetSize(), 6);
    EXPECT_EQ(tin.points[0].x, 100.0);
    EXPECT_EQ(tin.points[1].z, 3.0);
    EXPECT_EQ(tin.points[2].x, 4.0);
    EXPECT_EQ(tin.points[3].z, 3.001);
    EXPECT_EQ(tin.points[5].y, 5.0);
    EXPECT_EQ(s.GetStoredCount(), 0);
    platform::FileStatus st;
    EXPECT_FALSE(platform::File::GetStatus(path, st));  // the file is gone
}

TEST_F(SearchFixture, DuplicatesWithinEpsilonAcrossLatticeCells) {
    CXYZSearch& s = tin.search;
    // The lattice of the lookup has cells of 2^-20; values within DBL_EPSILON of each
    // other on both sides of a cell boundary are still the same vertex.
    const double boundary = 3.0 / 1048576.0;
    const double below = std::nextafter(boundary, 0.0);
    ASSERT_EQ(s.FindOrAdd(7, 7, 7), 1);
    EXPECT_EQ(s.FindOrAdd(boundary, 0.5, 0.25), 2);
    EXPECT_EQ(s.FindOrAdd(below, 0.5, 0.25), 2);
    EXPECT_EQ(s.FindOrAdd(below, 0.5, 0.25 + DBL_EPSILON / 2), 2);
    EXPECT_EQ(s.FindOrAdd(0.0, -0.0, 1.0), 3);
    EXPECT_EQ(s.FindOrAdd(-0.0, 0.0, 1.0), 3);
    EXPECT_EQ(s.FindOrAdd(-DBL_EPSILON / 4, 0.0, 1.0), 3);
    EXPECT_EQ(s.FindOrAdd(3 * DBL_EPSILON, 0.0, 1.0), 4);  // farther than DBL_EPSILON
    // Survey coordinates: only the same doubles are equal.
    EXPECT_EQ(s.FindOrAdd(612345.125, 4012345.5, 12.5), 5);
    EXPECT_EQ(s.FindOrAdd(std::nextafter(612345.125, 0.0), 4012345.5, 12.5), 6);
    EXPECT_EQ(s.FindOrAdd(612345.125, 4012345.5, 12.5), 5);
    EXPECT_EQ(s.GetStoredCount(), 6);
}

TEST_F(SearchFixture, UnsortedInputMergesEveryRepeat) {
    CXYZSearch& s = tin.search;
    // Shuffled lattice points, each offered three times in scattered order.
    std::vector<int> order;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4000; ++i)
            order.push_back(i);
    std::mt19937 rng(3);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> index(4000, -1);
    for (int i : order) {
        const int got = s.FindOrAdd(600000.0 + (i % 71) * 0.1, 4000000.0 + (i / 71) * 0.1, i);
        ASSERT_GE(got, 1);
        if (index[static_cast<size_t>(i)] < 0)
            index[static_cast<size_t>(i)] = got;
        EXPECT_EQ(got, index[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(s.GetStoredCount(), 4000);
    ASSERT_TRUE(s.Flush());
    for (int i = 0; i < 4000; i += 97)
        EXPECT_EQ(tin.points[index[static_cast<size_t>(i)]].z, i);
    // A flushed index starts again from nothing.
    EXPECT_EQ(s.GetStoredCount(), 0);
}

TEST(XYZSearch, WithoutFileNothingIsStored) {
    CTin tin;
    EXPECT_EQ(tin.search.FindOrAdd(1, 2, 3), -1);
    EXPECT_EQ(tin.search.GetStoredCount(), 0);
    EXPECT_FALSE(tin.search.OpenFile("/nonexistent-folder/x/TIN1.tmp", 10));
}

TEST(XYZSearch, GrowsFileAndSlotsPastTheFirstStep) {
    // The steps are 1,300,000 rows; the growth itself is shown with a step of 1000 (the
    // 1.3 million vertex run is the search benchmark's).
    EXPECT_EQ(CXYZSearch().GetFileGrowth(), 1300000);
    CTin tin;
    const std::string path = MakeSearchIndexFileName();
    const int step = 1000;
    tin.search.SetFileGrowth(step);
    ASSERT_TRUE(tin.search.OpenFile(path, step));
    CXYZSearch& s = tin.search;
    const int n = step + 1;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(s.FindOrAdd(i * 0.5, 0, 0), i);
    EXPECT_EQ(s.GetCapacity(), 2LL * step);
    EXPECT_EQ(static_cast<int>(s.GetTriangleLists().size()), 2 * step);
    EXPECT_EQ(s.FindOrAdd((n - 1) * 0.5, 0, 0), n - 1);
    EXPECT_EQ(s.FindOrAdd(0, 0, 0), 0);
    ASSERT_TRUE(s.Flush());
    EXPECT_EQ(tin.points.GetSize(), n);
    EXPECT_EQ(tin.points[n - 1].x, (n - 1) * 0.5);
}

TEST(XYZSearch, CopyOwnsItsListsAndKeepsNoFile) {
    CTin tin;
    const std::string path = MakeSearchIndexFileName();
    ASSERT_TRUE(tin.search.OpenFile(path, 10));
    tin.search.FindOrAdd(1, 1, 1);
    tin.search.AddToTriangleList(0, 3);
    tin.indexOnFile = 1;
    CTin copy(tin);
    EXPECT_EQ(copy.indexOnFile, 1);
    EXPECT_EQ(copy.search.GetStoredCount(), 1);
    EXPECT_FALSE(copy.search.IsFileOpen());
    tin.search.AddToTriangleList(0, 4);
    EXPECT_EQ(copy.search.GetTriangleLists()[0]->size(), 1u);
    tin.search.CloseFile();
}
