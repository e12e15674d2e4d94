// The point array the model view draws, without a window: clouds with their layers and
// intensity ranges, the points at a display step, the colouring of every point with its
// cloud, the selected points, and the reading of a model's cloud list from real cloud files.
#include <gtest/gtest.h>

#include <filesystem>

#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/temp_dir.h"
#include "views/gl/cloud_set.h"
#include "workspace/lists/model_lists.h"

namespace {

PTCLD_POINT Point(double x, double y, double z, float intensity, std::uint32_t color) {
    PTCLD_POINT p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.intensity = intensity;
    p.SetColor(color);
    return p;
}

TEST(GLPointArray, CloudsStepsColoursAndSelection) {
    CGLPointArray set;
    set.BeginCloud("A");
    for (int i = 0; i < 10; ++i)
        set.Add(Point(1000.0 + i, 2000.0, 5.0 + i, float(10 + i), 0x0000FF));
    set.BeginCloud("B");
    for (int i = 0; i < 6; ++i)
        set.Add(Point(1000.0, 2000.0 + i, 1.0, 3.0f, 0x00FF00));
    ASSERT_EQ(set.GetCloudCount(), 2);
    EXPECT_EQ(set.GetCloudLayer(0), "A");
    EXPECT_EQ(set.GetCloudLayer(1), "B");
    EXPECT_EQ(set.GetCloudLayer(2), "");
    float hi = 0, lo = 0;
    set.GetIntensityRange(0, hi, lo);
    EXPECT_FLOAT_EQ(lo, 10.0f);
    EXPECT_FLOAT_EQ(hi, 19.0f);
    set.GetIntensityRange(1, hi, lo);
    EXPECT_FLOAT_EQ(lo, 3.0f);
    EXPECT_FLOAT_EQ(hi, 3.0f);
    CXYZ0 min, max;
    ASSERT_TRUE(set.GetExtent(min, max));
    EXPECT_DOUBLE_EQ(max.x, 1009.0);
    EXPECT_DOUBLE_EQ(max.y, 2005.0);
    EXPECT_DOUBLE_EQ(min.z, 1.0);

    // Every step x step-th point: 16 points give 16, 4, 2 and 1 at steps 1, 2, 3 and 4.
    EXPECT_EQ(set.CountPoints(), 16u);
    for (const auto& [step, want] : {std::pair{1, 16u}, {2, 4u}, {3, 2u}, {4, 1u}, {64, 1u}}) {
        set.SetDisplayStep(step);
        EXPECT_EQ(set.CountStepPoints(), want) << step;
    }
    set.SetDisplayStep(0);
    EXPECT_EQ(set.GetDisplayStep(), 1);

    // The colour function sees each point back in model coordinates with its cloud.
    std::vector<int> clouds;
    set.Recolor([&](const PTCLD_POINT& p, int cloud) {
        clouds.push_back(cloud);
        EXPECT_NEAR(p.x, 1000.0 + (cloud == 0 ? double(clouds.size() - 1) : 0.0), 1e-3);
        return cloud == 0 ? std::uint32_t(0x123456) : p.GetColor();
    });
    EXPECT_EQ(clouds, std::vector<int>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(set.DisplayColors()[0], 0xFF123456u);
    EXPECT_EQ(set.DisplayColors()[15], 0xFF00FF00u);

    // Selection: counted, and walked at the display step.
    EXPECT_EQ(set.GetSelectedCount(), 0u);
    set.SetSelected(0, true);
    set.SetSelected(4, true);
    set.SetSelected(5, true);
    set.SetSelected(5, true);   // twice counts once
    set.SetSelected(99, true);  // outside: nothing
    EXPECT_EQ(set.GetSelectedCount(), 3u);
    std::vector<CXYZ0> points;
    set.GetSelectedPoints(1, 10, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, 1004.0, 1e-3);
    set.SetDisplayStep(2);  // points 0, 4, 8, 12
    set.GetSelectedPoints(0, 10, points);
    EXPECT_EQ(points.size(), 2u);
    set.SetSelected(4, false);
    EXPECT_EQ(set.GetSelectedCount(), 2u);
    set.Add(Point(0, 0, 0, 0, 0));  // points added later are not selected
    EXPECT_EQ(set.GetSelectedCount(), 2u);
}

TEST(GLPointArray, AModelsCloudListIsReadFromItsCloudFiles) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("model") + "/";
    std::filesystem::create_directories(folder + "scan");
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Create(folder + "scan/S", 3, 4));
        for (int row = 0; row < 3; ++row) {
            std::vector<PTCLD_POINT> line;
            for (int c = 0; c < 4; ++c)
                line.push_back(Point(10.0 + c, 20.0 + row, 1.0, float(row * 4 + c), 0x00FF00));
            ASSERT_TRUE(cloud.AddPointArray(line, row));
        }
        CL3_HEADER header;
        header.InitV07();
        ASSERT_TRUE(cloud.FinishLastBlock(header));
    }
    // One cloud inside the folder, one whose file is missing.
    const std::string list = folder + "M.cloudlist";
    ASSERT_TRUE(
        WritePtCldList(list, {"scan/S.cl3", "scan/gone.cl3"}, {"SCAN", "X"}, {1, 1}, {1, 1}));
    CGLPointArray set;
    ASSERT_TRUE(LoadModelClouds(list, folder, set));
    EXPECT_EQ(set.CountPoints(), 12u);
    ASSERT_EQ(set.GetCloudCount(), 1);
    EXPECT_EQ(set.GetCloudLayer(0), "SCAN");
    float hi = 0, lo = 0;
    set.GetIntensityRange(0, hi, lo);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 11.0f);
    CXYZ0 min, max;
    ASSERT_TRUE(set.GetExtent(min, max));
    EXPECT_DOUBLE_EQ(min.x, 10.0);
    EXPECT_DOUBLE_EQ(max.x, 13.0);
    EXPECT_DOUBLE_EQ(max.y, 22.0);

    // No list, or a list naming only missing clouds: nothing read.
    CGLPointArray none;
    EXPECT_FALSE(LoadModelClouds(folder + "none.cloudlist", folder, none));
    ASSERT_TRUE(WritePtCldList(list, {"scan/gone.cl3"}, {"X"}, {1}, {1}));
    EXPECT_FALSE(LoadModelClouds(list, folder, none));
    EXPECT_EQ(none.CountPoints(), 0u);

    // A cloud the list marks hidden is not drawn; nor is one its model's set hides, until
    // the set shows it again.
    ASSERT_TRUE(WritePtCldList(list, {"scan/S.cl3"}, {"SCAN"}, {1}, {0}));
    EXPECT_FALSE(LoadModelClouds(list, folder, none));
    EXPECT_EQ(none.CountPoints(), 0u);
    CPtCldSet model;
    ASSERT_TRUE(model.AddClouds({folder + "scan/S.cl3"}, {"SCAN"}, {1}, {0}));
    EXPECT_FALSE(LoadSetClouds(model, none));
    EXPECT_EQ(none.CountPoints(), 0u);
    model.SetShownFlag(0, 1);
    CGLPointArray shown;
    ASSERT_TRUE(LoadSetClouds(model, shown));
    EXPECT_EQ(shown.CountPoints(), 12u);
    EXPECT_EQ(shown.GetCloudLayer(0), "SCAN");
}

// The view's array index of the point at (x, y) of a cloud; -1 when none.
long IndexAt(const CGLPointArray& set, double x, double y) {
    for (std::size_t i = 0; i < set.CountPoints(); ++i) {
        const PTCLD_POINT p = set.PointAt(i);
        if (std::abs(p.x - x) < 1e-6 && std::abs(p.y - y) < 1e-6)
            return long(i);
    }
    return -1;
}

// Points selected in the view are the points the model's Delete removes: for a grid, a random
// cloud, and a cloud that already held a selection when the view read it.
TEST(GLPointArray, ASelectionInTheViewSelectsTheCellsOfTheModelsClouds) {
    testsupport::TempDir dir;
    const std::string work = dir.File("work") + "/";
    std::filesystem::create_directories(work);
    // A 6 x 6 grid in blocks of 4 (four blocks, the last ones partial) and a random set of
    // blocks of 3 and 2 points.
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 6, 6, 4,
                                        [](int r, int c) { return r != 2 || c != 2; }));
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("R.cl3"), {3, 2}));
    CPtCldSet model;
    model.SetFolder(work);
    ASSERT_TRUE(
        model.AddClouds({dir.File("G.cl3"), dir.File("R.cl3")}, {"G", "R"}, {0, 0}, {1, 1}, true));
    CPtCldEx& grid = model.GetCloud(0);
    CPtCldEx& random = model.GetCloud(1);
    ASSERT_TRUE(grid.IsGridLayout());
    random.GetSelectionBits(1).Set(0, true);  // list point 3, selected before the view reads

    CGLPointArray view;
    ASSERT_TRUE(LoadSetClouds(model, view));
    ASSERT_EQ(view.CountPoints(), 35u + 5u);
    EXPECT_EQ(view.GetSelectedCount(), 1u) << "the cloud's own selection shows";
    EXPECT_TRUE(view.IsSelected(std::size_t(IndexAt(view, 3.0, -1.5))));

    // Grid cells (row 1, column 5) in block 1 and (row 5, column 0) in block 2; list point 4.
    for (const auto& [x, y] : {std::pair{5.0, 1.0}, std::pair{0.0, 5.0}, std::pair{4.0, -2.0}}) {
        const long i = IndexAt(view, x, y);
        ASSERT_GE(i, 0);
        view.SetSelected(std::size_t(i), true);
    }
    EXPECT_EQ(grid.GetSelectedCount(UINT32_MAX), 2u);
    EXPECT_EQ(grid.GetSelectionBits(1).Test(1 * 2 + 1), 1) << "block 1 is 4 rows x 2 columns";
    EXPECT_EQ(grid.GetSelectionBits(2).Test(1 * 4 + 0), 1);
    EXPECT_EQ(random.GetSelectedCount(UINT32_MAX), 2u);
    EXPECT_EQ(random.GetSelectionBits(1).Test(1), 1);

    // Cleared in the view, cleared in the cloud.
    view.SetSelected(std::size_t(IndexAt(view, 0.0, 5.0)), false);
    EXPECT_EQ(grid.GetSelectedCount(UINT32_MAX), 1u);

    EXPECT_EQ(model.DeleteSelectedPoints(true), 3u);
    EXPECT_EQ(grid.GetTotalPointCount(UINT32_MAX), 34u);
    EXPECT_EQ(grid.GetPointIndex(1, 1, 1), 0) << "the selected cell is gone";
    EXPECT_NE(grid.GetPointIndex(2, 1, 0), 0) << "the cleared one stays";
    EXPECT_EQ(random.GetTotalPointCount(UINT32_MAX), 3u);

    // A cloud the set no longer holds is not reached through a view read before; one it
    // still holds is (a grid's cells keep their places in its new version).
    model.RemoveClouds({1}, true);
    view.SetSelected(view.CountPoints() - 1, true);
    view.SetSelected(std::size_t(IndexAt(view, 1.0, 0.0)), true);
    EXPECT_EQ(grid.GetSelectedCount(UINT32_MAX), 1u);
    EXPECT_EQ(grid.GetSelectionBits(0).Test(1), 1);
}

}  // namespace

namespace {

TEST(GLPointArray, BlocksWithBoxesFlagsAndSelectionForThePickingSearch) {
    CGLPointArray set;
    set.BeginCloud("A");
    // More points than a block holds: the cloud splits into blocks of 65,536.
    const int n = int(CGLPointArray::kBlockPoints) + 10;
    for (int i = 0; i < n; ++i)
        set.Add(CXYZ0(i * 0.001, i < 65536 ? 0.0 : 5.0, 1.0), 0x00FF00);
    set.BeginCloud("B");
    set.BeginBlock();
    set.Add(CXYZ0(-1, -2, -3), 0xFF0000);
    set.BeginBlock();  // the file's next block
    set.Add(CXYZ0(7, 8, 9), 0xFF0000);
    set.Add(CXYZ0(8, 9, 10), 0xFF0000);
    ASSERT_EQ(set.GetCloudCount(), 2);
    EXPECT_EQ(set.GetBlockCount(0), 2u);
    EXPECT_EQ(set.GetBlockCount(1), 2u);
    CXYZ0 min, max;
    ASSERT_TRUE(set.GetBlockBox(0, 1, min, max));
    EXPECT_DOUBLE_EQ(min.y, 5.0);
    EXPECT_NEAR(max.x, (n - 1) * 0.001, 1e-6);
    ASSERT_TRUE(set.GetBlockBox(1, 1, min, max));
    EXPECT_DOUBLE_EQ(min.x, 7.0);
    EXPECT_DOUBLE_EQ(max.z, 10.0);
    EXPECT_FALSE(set.GetBlockBox(1, 2, min, max));
    EXPECT_FALSE(set.GetBlockBox(2, 0, min, max));

    // A block's points by column; at step 2 the walk gives every fourth point of the array.
    PTCLD_POINT p;
    ASSERT_TRUE(set.GetBlockPoint(1, 1, 0, 1, p));
    EXPECT_DOUBLE_EQ(p.x, 8.0);
    EXPECT_FALSE(set.GetBlockPoint(1, 1, 0, 2, p));
    EXPECT_FALSE(set.GetBlockPoint(1, 1, 1, 0, p));
    int walked = 0;
    set.SetDisplayStep(2);
    set.WalkBlock(0, 1, 0, [&](const PTCLD_POINT& q, std::int32_t row, std::int32_t column) {
        EXPECT_EQ(row, 0);
        EXPECT_EQ((65536 + column) % 4, 0);
        EXPECT_DOUBLE_EQ(q.y, 5.0);
        ++walked;
        return true;
    });
    EXPECT_EQ(walked, 3);  // 65536, 65540, 65544 of 65536 .. 65545
    set.SetDisplayStep(1);

    // Flags: the walk in access mode 1 skips a cleared point; a cloud without flagged points.
    set.SetBlockPointFlag(1, 1, 0, false);
    walked = 0;
    set.WalkBlock(1, 1, 1, [&](const PTCLD_POINT& q, std::int32_t, std::int32_t) {
        EXPECT_DOUBLE_EQ(q.x, 8.0);
        ++walked;
        return true;
    });
    EXPECT_EQ(walked, 1);
    EXPECT_TRUE(set.HasFlaggedPoints(1));
    set.SetBlockFlags(1, ~0u, false);
    EXPECT_FALSE(set.HasFlaggedPoints(1));
    EXPECT_TRUE(set.HasFlaggedPoints(0));
    set.SetBlockFlags(-1, ~0u, true);
    EXPECT_TRUE(set.HasFlaggedPoints(1));

    // Selection by block, by point and for a whole cloud.
    set.SelectBlock(0, 1, true);
    EXPECT_EQ(set.GetSelectedCount(), 10u);
    EXPECT_EQ(set.CountSelectedInCloud(0), 10u);
    set.ToggleBlockPoint(1, 0, 0, 0);
    EXPECT_EQ(set.CountSelectedInCloud(1), 1u);
    set.ToggleBlockPoint(1, 0, 0, 0);
    EXPECT_EQ(set.CountSelectedInCloud(1), 0u);
    set.SelectBlock(-1, ~0u, false);
    EXPECT_EQ(set.GetSelectedCount(), 0u);
}

}  // namespace
