// Resampling random points into a grid: wrap-around directions, the methods, and one direction
// refused.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pointcloud/cloud.h"
#include "tests/support/temp_dir.h"

namespace {

// A random set of one block holding the points.
bool WritePoints(const std::string& path, const std::vector<PTCLD_POINT>& points) {
    CPtCldFile cl3;
    if (!cl3.Create(path))
        return false;
    CL3_HEADER header;
    header.block_count = 1;
    const auto n = static_cast<std::uint32_t>(points.size());
    if (!cl3.WriteHeader(&header) || !cl3.GrowForBlock(n) || !cl3.WriteBlockCount(115, n))
        return false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!cl3.WritePoint(115, i, points[i], 0))
            return false;
    return true;
}

// A level point 10 m from the origin at the horizontal angle, 1 m higher per zenith degree
// below 90.
PTCLD_POINT Level(double h_degrees, float intensity, double distance = 10) {
    const double h = h_degrees * std::numbers::pi / 180;
    PTCLD_POINT p;
    p.x = distance * std::cos(h);
    p.y = distance * std::sin(h);
    p.z = 0;
    p.intensity = intensity;
    return p;
}

TEST(RandomToIJ, WrapAroundTheZeroDirectionPlacesAPointAtTwoAtOffsetSeven) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WritePoints(dir.File("r.cl3"), {Level(2, 7), Level(355, 1), Level(25, 3)}));
    CPtCldEx source;
    ASSERT_TRUE(source.Open(dir.File("r.cl3")));
    source.SetAccessMode(0);
    source.SetDisplayStep(1);
    CPtCldEx work;
    ASSERT_TRUE(work.MakeIJMatrix({&source}, dir.File("g.cl3"), dir.File("g.ij"), CXYZ0(0, 0, 0),
                                  355, 25, 10, 80, 100, 90, 1, 1, 3));
    CPtCldEx grid;
    ASSERT_TRUE(grid.Open(dir.File("g.cl3"), dir.File("g.ij")));
    ASSERT_TRUE(grid.IsGridLayout());
    std::int32_t rows = 0, columns = 0;
    grid.GetGridSize(rows, columns);
    EXPECT_EQ(rows, 30);
    EXPECT_EQ(columns, 20);
    // The point at 25 lies exactly at the end of the range and is dropped.
    EXPECT_EQ(grid.GetTotalPointCount(UINT32_MAX), 2u);
    const PTCLD_POINT* p = grid.GetPointAtGrid(7, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->intensity, 7);  // method 3 keeps the point's own values
    p = grid.GetPointAtGrid(0, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->intensity, 1);
    EXPECT_EQ(grid.GetPointIndex(0, 0, 10), 1);  // the first written point is cell value 1
}

TEST(RandomToIJ, MethodsPickMeanMedianNearestAndMedianDistance) {
    testsupport::TempDir dir;
    // One cell: four points in the same direction at distances 5, 1, 4, 2.
    ASSERT_TRUE(WritePoints(dir.File("r.cl3"), {Level(10.2, 5, 5), Level(10.4, 1, 1),
                                                Level(10.6, 4, 4), Level(10.8, 2, 2)}));
    CPtCldEx source;
    ASSERT_TRUE(source.Open(dir.File("r.cl3")));
    struct Case {
        int method;
        double distance;  // of the result from the station
        float intensity;
    };
    for (const Case c : {Case{3, 2, 2}, Case{2, 2, 2}, Case{1, 2, 0}}) {
        CPtCldEx work;
        const std::string name = dir.File("m" + std::to_string(c.method));
        ASSERT_TRUE(work.MakeIJMatrix({&source}, name + ".cl3", name + ".ij", CXYZ0(0, 0, 0), 10,
                                      11, 10.5, 89, 91, 90, 1, 2, c.method));
        CPtCldEx grid;
        ASSERT_TRUE(grid.Open(name + ".cl3", name + ".ij"));
        const PTCLD_POINT* p = grid.GetPointAtGrid(0, 0);
        ASSERT_NE(p, nullptr) << c.method;
        EXPECT_NEAR(std::hypot(p->x, p->y, p->z), c.distance, 1e-9) << c.method;
        EXPECT_FLOAT_EQ(p->intensity, c.intensity) << c.method;
    }
}

TEST(RandomToIJ, OneDirectionOnlyIsRefused) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WritePoints(dir.File("r.cl3"), {Level(30, 1, 5), Level(30, 1, 8)}));
    CPtCldEx source;
    ASSERT_TRUE(source.Open(dir.File("r.cl3")));
    CPtCldEx work;
    EXPECT_FALSE(work.RandomToIJ({&source}, dir.File("g.cl3"), dir.File("g.ij"), CXYZ0(0, 0, 0),
                                 0.1, 0.1, 2));
}

}  // namespace
