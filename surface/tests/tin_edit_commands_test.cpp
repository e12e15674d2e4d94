// TIN editing on a model without windows: the ring-by-ring deletion of acute border
// triangles, the triangle selection that measures in the view's frame and puts the
// vertices back exactly, the heights of selected vertices, and reversed triangles.
#include "surface/tin_edit_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <random>

#include "platform/base/prompt.h"
#include "surface/tests/surface_test_model.h"

namespace {

using surface_test::GridTin;
using surface_test::Model;

// A level grid over 0..10 whose lower edge carries a row of points 0.05 below it: two
// rings of slivers, the outer one on the border, the inner one behind it.
std::unique_ptr<CTin> SliverTin() {
    auto tin = std::make_unique<CTin>();
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 10; ++i)
            tin->AddPoint(i, j, 0.0);
    for (int i = 0; i < 10; ++i)
        tin->AddPoint(i + 0.5, -0.05, 0.0);
    tin->TrimPoints();
    EXPECT_TRUE(tin->Build(0.0));
    tin->name = "S.0001";
    tin->layer = "S";
    return tin;
}

// Triangles with a corner on the row below the grid, and those with two such corners.
void CountSlivers(const CTin& tin, int& withLow, int& withTwoLow) {
    withLow = withTwoLow = 0;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        int low = 0;
        for (int c : tin.triangles[t].corner)
            low += tin.points[c].y < 0.0 ? 1 : 0;
        withLow += low > 0 ? 1 : 0;
        withTwoLow += low > 1 ? 1 : 0;
    }
}

TEST(DeleteTriangleByAngle, EachOkRemovesOneRingOfAcuteBorderTriangles) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(SliverTin());
    int low = 0, twoLow = 0;
    CountSlivers(*model.m_tins[0], low, twoLow);
    ASSERT_GT(twoLow, 0);
    ASSERT_GT(low, twoLow);

    platform::RecordingPrompts prompts;  // answers every question with its first button
    std::vector<int> triangles;
    std::vector<std::pair<int, int>> slivers;
    int oks = 0;
    ASSERT_TRUE(surface::RunDeleteBorderTriangles(model, false, [&](double& angle) {
        if (oks > 0) {
            triangles.push_back(model.m_tins[0]->triangles.GetSize());
            CountSlivers(*model.m_tins[0], low, twoLow);
            slivers.push_back({low, twoLow});
        }
        angle = 10.0;
        return ++oks <= 3;
    }));
    ASSERT_EQ(triangles.size(), 3u);
    // First OK: the outer slivers (two low corners) go, the inner ones stay.
    EXPECT_EQ(slivers[0].second, 0);
    EXPECT_GT(slivers[0].first, 0);
    // Second OK: the inner ring goes too; the grid's own triangles are not acute.
    EXPECT_EQ(slivers[1].first, 0);
    EXPECT_LT(triangles[1], triangles[0]);
    // Third OK: nothing qualifies any more.
    EXPECT_EQ(triangles[2], triangles[1]);
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.shown().back().text, "There was no triangle to delete.");
    EXPECT_EQ(prompts.shown()[0].text, "Selected triangles will be deleted.");
    EXPECT_DOUBLE_EQ(model.m_triangleDeleteAngle, 10.0);
}

TEST(DeleteTriangleByAngle, ThresholdZeroFindsNothing) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(SliverTin());
    const int before = model.m_tins[0]->triangles.GetSize();
    platform::RecordingPrompts prompts;
    int oks = 0;
    surface::RunDeleteBorderTriangles(model, false, [&](double& angle) {
        angle = 0.0;
        return ++oks <= 1;
    });
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "There was no triangle to delete.");
}

TEST(DeleteMarkedTriangles, NoKeepsThemAndUndoPutsDeletedOnesBack) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("G.0001", "G", 0, 0, 3, 1.0, 0.0));
    const int before = model.m_tins[0]->triangles.GetSize();
    model.m_tins[0]->triangles[0].mark = 1;
    model.m_tins[0]->triangles[5].mark = 1;
    platform::RecordingPrompts prompts;
    prompts.Answer(platform::PromptAnswer::No);
    EXPECT_EQ(surface::DeleteMarkedTriangles(model), -1);
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before);
    EXPECT_EQ(surface::DeleteMarkedTriangles(model), 0);
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before - 2);
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before);
}

TEST(SelectTriangle, OnScreenAndByLengthTheVerticesComeBackExactly) {
    testsupport::TempDir dir;
    Model model(dir);
    auto tin = std::make_unique<CTin>();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    for (int i = 0; i < 200; ++i)
        tin->AddPoint(coordinate(random) + 1234.567, coordinate(random), coordinate(random) / 9);
    tin->TrimPoints();
    ASSERT_TRUE(tin->Build(0.0));
    tin->name = "R.0001";
    model.m_tins.push_back(std::move(tin));
    std::vector<CXYZTin> before;
    for (int i = 0; i < model.m_tins[0]->points.GetSize(); ++i)
        before.push_back(model.m_tins[0]->points[i]);
    CRot view;
    view.FromAnglesDeg(CWPK(33.3, -12.7, 71.1));

    const double tenDegrees = 10.0 * std::numbers::pi / 180.0;
    struct Case {
        int method;
        double threshold;
        int kind;
    };
    for (const Case& c :
         {Case{kSelectAcuteOnScreen, tenDegrees, kSelectOutside},
          Case{kSelectAcuteOnScreen, tenDegrees, kSelectAll}, Case{kSelectLong, 8.0, kSelectInside},
          Case{kSelectAcuteIn3D, tenDegrees, kSelectAll}}) {
        const int marked =
            surface::MarkTrianglesForSelection(model, c.method, c.threshold, c.kind, view);
        EXPECT_GT(marked, 0) << c.method << " " << c.kind;
        const CTin& after = *model.m_tins[0];
        ASSERT_EQ(after.points.GetSize(), static_cast<int>(before.size()));
        for (int i = 0; i < after.points.GetSize(); ++i)
            ASSERT_EQ(
                std::memcmp(&after.points[i], &before[static_cast<size_t>(i)], sizeof(CXYZTin)), 0)
                << "vertex " << i << " method " << c.method;
    }
    EXPECT_EQ(surface::MarkTrianglesForSelection(model, 7, 1.0, 0, view), -1);
    // The temporary vertex files are gone.
    std::vector<std::string> left;
    FindFilesInFolder(model.m_tempBase, "*.*", left, "", false);
    for (const std::string& file : left)
        EXPECT_NE(SplitPath(file, 0).rfind("TIN", 0), 0u) << file;
}

TEST(VertexHeights, OffsetAndLevelChangeOnlySelectedVertices) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("G.0001", "G", 0, 0, 2, 1.0, 5.0));
    EXPECT_EQ(surface::GetSelectedVertexHeights(model).count, 0);
    CTin& tin = *model.m_tins[0];
    tin.points[0].selected = 1;
    tin.points[0].z = 4.0;
    tin.points[4].selected = 1;
    const surface::CVertexHeights h = surface::GetSelectedVertexHeights(model);
    EXPECT_EQ(h.count, 2);
    EXPECT_DOUBLE_EQ(h.zmin, 4.0);
    EXPECT_DOUBLE_EQ(h.zmax, 5.0);
    EXPECT_DOUBLE_EQ(h.mean, 4.5);

    ASSERT_TRUE(surface::ApplySelectedVertexHeights(model, false, 0.25));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 4.25);
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[4].z, 5.25);
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[1].z, 5.0);
    ASSERT_TRUE(surface::ApplySelectedVertexHeights(model, true, 7.0));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 7.0);
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[4].z, 7.0);
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 4.25);
}

TEST(ReverseTriangle, ReversesASelectedTinWholeAndRebuildsItsNormals) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("G.0001", "G", 0, 0, 2, 1.0, 0.0));
    model.m_tins.push_back(GridTin("H.0001", "H", 0, 0, 2, 1.0, 1.0));
    platform::RecordingPrompts prompts;
    EXPECT_EQ(surface::ReverseTriangles(model), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Please select triangles and retry this command.");

    model.m_tins[0]->selected = 1;
    model.m_tins[1]->triangles[2].mark = 1;
    const CTriInfo first = model.m_tins[0]->triangles[0];
    const int count = model.m_tins[0]->triangles.GetSize();
    EXPECT_EQ(surface::ReverseTriangles(model), count + 1);
    for (int t = 0; t < count; ++t)
        EXPECT_EQ(model.m_tins[0]->GetTriangleOrientation(t), 1);
    EXPECT_EQ(model.m_tins[0]->triangles[0].corner[1], first.corner[2]);
    ASSERT_EQ(model.m_tins[0]->triangleNormals.GetSize(), count);
    EXPECT_LT(model.m_tins[0]->triangleNormals[0].z, 0.0f);
    EXPECT_EQ(model.m_tins[1]->GetTriangleOrientation(2), 1);
    EXPECT_EQ(model.m_tins[1]->GetTriangleOrientation(1), -1);
}

}  // namespace
