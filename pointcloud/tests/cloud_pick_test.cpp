// The search of the cloud points under a window point over a cloud's own walk: only the blocks
// under the point are walked; the nearest point wins, a tie goes to the nearer depth; the
// area-clip flags and the clip test are respected.
#include <gtest/gtest.h>

#include <cmath>

#include "pointcloud/cloud.h"
#include "pointcloud/cloud_pick.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/temp_dir.h"

namespace {

// Ten pixels a unit, y down from row 0 at the top; depth falls with z.
CloudProjector Orthographic() {
    return [](double x, double y, double z, double& wx, double& wy, double& depth) {
        wx = 5.0 + 10.0 * x;
        wy = 5.0 + 10.0 * y;
        depth = 0.5 - z * 0.01;
        return true;
    };
}

class CloudPick : public ::testing::Test {
protected:
    void SetUp() override {
        // 8 x 8 cells in blocks of 4 x 4: four blocks. Cell (r, c) lies at x = c, y = r, so
        // its window point is (5 + 10 c, 5 + 10 r).
        ASSERT_TRUE(cloudtest::WriteGridSet(dir_.File("G.cl3"), dir_.File("G.ij"), 8, 8, 4,
                                            [](int, int) { return true; }));
        ASSERT_TRUE(cloud_.Open(dir_.File("G.cl3")));
        ASSERT_EQ(cloud_.GetBlockCount(), 4u);
    }
    CloudPickQuery Query(int x, int y) const {
        CloudPickQuery q;
        q.x = x;
        q.y = y;
        q.width = 200;
        q.height = 200;
        q.project = Orthographic();
        return q;
    }
    testsupport::TempDir dir_;
    CPtCldEx cloud_;
};

TEST_F(CloudPick, FindsTheNearestPointWalkingOnlyTheBlocksUnderTheCursor) {
    CPtCldExBlocks source({&cloud_});
    struct Case {
        int x, y;
        std::uint32_t block;
        std::int32_t row, column;
    } cases[] = {
        {17, 13, 0, 1, 1},  // cell (1, 1) of the first block
        {65, 24, 1, 2, 2},  // cell (2, 6): block 1, local (2, 2)
        {33, 74, 2, 3, 3},  // cell (7, 3): block 2, local (3, 3)
    };
    for (const Case& c : cases) {
        CloudPickHit hit;
        ASSERT_TRUE(FindNearestCloudPoint(source, Query(c.x, c.y), hit)) << c.x << "," << c.y;
        EXPECT_EQ(hit.cloud, 0);
        EXPECT_EQ(hit.block, c.block);
        EXPECT_EQ(hit.row, c.row);
        EXPECT_EQ(hit.column, c.column);
        // One block of 16 points looked at, never the whole cloud of 64.
        EXPECT_EQ(hit.blocksWalked, 1u);
        EXPECT_EQ(hit.pointsTested, 16u);
        EXPECT_NEAR(hit.point.x, (c.x - 5) / 10.0, 0.6);
    }
    // Off the cloud and farther than the pick box from any point: nothing.
    CloudPickHit hit;
    CloudPickQuery far = Query(150, 150);
    EXPECT_FALSE(FindNearestCloudPoint(source, far, hit));
    EXPECT_EQ(hit.blocksWalked, 0u);
    // The largest accepted distance is the pick box squared itself.
    CloudPickQuery edge = Query(15, 25);  // cell (2, 1) at (15, 25) exactly: distance 0
    edge.maxDistance2 = 0;
    EXPECT_TRUE(FindNearestCloudPoint(source, edge, hit));
}

TEST_F(CloudPick, FlagsAndTheClipTestLeaveOutPoints) {
    CPtCldExBlocks source({&cloud_});
    // The flag of cell (1, 1) cleared: with the area clip on the next nearest wins.
    CPtCldBits& flags = cloud_.GetFlagBits(0);
    flags.Set(1 * 4 + 1, 0);
    CloudPickQuery q = Query(16, 15);
    q.flaggedOnly = true;
    CloudPickHit hit;
    ASSERT_TRUE(FindNearestCloudPoint(source, q, hit));
    EXPECT_FALSE(hit.row == 1 && hit.column == 1);
    EXPECT_EQ(std::abs(hit.row - 1) + std::abs(hit.column - 1), 1);
    // Without the area clip the flag does not matter.
    q.flaggedOnly = false;
    ASSERT_TRUE(FindNearestCloudPoint(source, q, hit));
    EXPECT_EQ(hit.row, 1);
    EXPECT_EQ(hit.column, 1);
    // A clip test that refuses every point with x below 2.
    q.accept = [](const PTCLD_POINT& p) { return p.x >= 2.0; };
    ASSERT_TRUE(FindNearestCloudPoint(source, q, hit));
    EXPECT_EQ(hit.column, 2);
    // A hidden cloud is not searched.
    cloud_.m_shown = 0;
    EXPECT_FALSE(FindNearestCloudPoint(source, Query(16, 15), hit));
}

TEST_F(CloudPick, EqualDistancesGoToTheNearerDepth) {
    // Two clouds with the same points; the second lifted towards the viewer.
    ASSERT_TRUE(cloudtest::WriteGridSet(dir_.File("H.cl3"), dir_.File("H.ij"), 8, 8, 4,
                                        [](int, int) { return true; }));
    CPtCldEx lifted;
    ASSERT_TRUE(lifted.Open(dir_.File("H.cl3")));
    lifted.alignment().matrix[11] = 5.0;
    CPtCldExBlocks source({&cloud_, &lifted});
    CloudPickHit hit;
    ASSERT_TRUE(FindNearestCloudPoint(source, Query(25, 25), hit));
    EXPECT_EQ(hit.cloud, 1);
    EXPECT_NEAR(hit.point.z, cloudtest::GridPoint(2, 2).z + 5.0, 1e-9);
    // The points met within the box all take part in ForEachPointUnder.
    int under = 0;
    ForEachPointUnder(source, Query(25, 25), [&](const PTCLD_POINT&, int) { ++under; });
    EXPECT_EQ(under, 32);
}

}  // namespace
