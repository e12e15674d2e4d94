#include <gtest/gtest.h>

#include <cfloat>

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
    // Same distance from the first stored vertex, different places: both kept, in order.
    EXPECT_EQ(s.FindOrAdd(-2, 2, 3), 4);  // distance 3 from (1, 2, 3)
    EXPECT_EQ(s.FindOrAdd(1, 5, 3), 5);   // distance 3 too
    const auto& lengths = s.GetLengths();
    int first = -1, second = -1;
    for (int i = 0; i < lengths.GetCount(); ++i) {
        if (lengths[i].index == 4)
            first = i;
        if (lengths[i].index == 5)
            second = i;
    }
    EXPECT_EQ(second, first + 1);
    for (int i = 1; i < lengths.GetCount(); ++i)
        EXPECT_LE(lengths[i - 1].length, lengths[i].length);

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

TEST_F(SearchFixture, LowerBound) {
    CXYZSearch& s = tin.search;
    EXPECT_EQ(s.FindLowerBound(1.0), -2);
    for (double x : {0.0, 1.0, 2.0, 4.0, 8.0})
        s.FindOrAdd(x, 0, 0);  // lengths 0, 1, 2, 4, 8
    struct Case {
        double x;
        int expected;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.5, 1}, Case{1, 1}, Case{3, 3}, Case{8, 4},
                          Case{8 + 1e-10, -1}, Case{7.9, 4}}) {
        EXPECT_EQ(s.FindLowerBound(c.x), c.expected) << c.x;
    }
}

TEST(XYZSearch, WithoutFileNothingIsStored) {
    CTin tin;
    EXPECT_EQ(tin.search.FindOrAdd(1, 2, 3), -1);
    EXPECT_EQ(tin.search.GetStoredCount(), 0);
    EXPECT_FALSE(tin.search.OpenFile("/nonexistent-folder/x/TIN1.tmp", 10));
}

TEST(XYZSearch, GrowsFileAndSlotsPastTheFirstStep) {
    CTin tin;
    const std::string path = MakeSearchIndexFileName();
    ASSERT_TRUE(tin.search.OpenFile(path, CXYZSearch::kDefaultGrowth));
    CXYZSearch& s = tin.search;
    // Vertices moving away from the first keep the distance array appending.
    const int n = CXYZSearch::kDefaultGrowth + 1;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(s.FindOrAdd(i * 0.5, 0, 0), i);
    EXPECT_EQ(s.GetCapacity(), 2LL * CXYZSearch::kDefaultGrowth);
    EXPECT_EQ(static_cast<int>(s.GetTriangleLists().size()), 2 * CXYZSearch::kDefaultGrowth);
    EXPECT_EQ(s.FindOrAdd((n - 1) * 0.5, 0, 0), n - 1);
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
