// TIN editing on a model without windows: the ring-by-ring deletion of acute border
// triangles, the triangle selection that measures in the view's frame and puts the
// vertices back exactly, the heights of selected vertices, and reversed triangles.
#include "surface/tin_edit_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>
#include <random>
#include <set>

#include "platform/base/prompt.h"
#include "surface/tests/surface_test_model.h"

namespace {

using surface_test::GridTin;
using surface_test::Model;

// Four rows of points 0.05 apart, every other one shifted by half a unit, joined into
// three strips of slivers (corner angles of 5.7 degrees): every border triangle is acute,
// so each OK peels off the triangles the last one exposed.
std::unique_ptr<CTin> SliverTin() {
    auto tin = std::make_unique<CTin>();
    constexpr int kRows = 4;
    std::vector<std::vector<int>> rows(kRows);
    for (int r = 0; r < kRows; ++r) {
        const bool odd = r % 2 == 1;
        // Even rows hold 11 points at x = 0 to 10, odd rows 10 points at x = 0.5 to 9.5, so both
        // ends of an odd row sit half a unit inside its neighbours.
        for (int i = 0; i <= (odd ? 9 : 10); ++i)
            rows[r].push_back(tin->AddPoint(i + (odd ? 0.5 : 0.0), r * 0.05, 0.0));
    }
    tin->TrimPoints();
    for (int r = 0; r + 1 < kRows; ++r) {
        const std::vector<int>& low = rows[r];
        const std::vector<int>& high = rows[r + 1];
        // The longer row changes sides from strip to strip, so the corner order differs per
        // branch, but both wind counterclockwise in plan. Each strip gets 10 + 9 = 19 triangles,
        // 57 in all.
        if (r % 2 == 0) {  // 11 points below, 10 above
            for (int i = 0; i < 10; ++i)
                tin->AddTriangle(low[i], low[i + 1], high[i]);
            for (int i = 0; i < 9; ++i)
                tin->AddTriangle(high[i], low[i + 1], high[i + 1]);
        } else {  // 10 below, 11 above
            for (int i = 0; i < 10; ++i)
                tin->AddTriangle(high[i], low[i], high[i + 1]);
            for (int i = 0; i < 9; ++i)
                tin->AddTriangle(low[i], low[i + 1], high[i + 1]);
        }
    }
    // This comes after the last AddTriangle because the border search below reads a neighbour of
    // -1 as a border edge.
    tin->LinkNeighbours();
    tin->ComputeExtent();
    tin->SortTrianglesByHeight();
    tin->name = "S.0001";
    tin->layer = "S";
    return tin;
}

// The triangles (as sorted corner triples) that have a border edge with an end angle in
// plan of at most the angle: what one OK of the dialog should take.
std::set<std::array<int, 3>> AcuteBorderTriangles(const CTin& tin, double angle) {
    // Triangles are keyed by their vertices, not by their index, because indexes shift once
    // triangles are deleted. This relies on the vertex numbers staying the same between two OKs.
    std::set<std::array<int, 3>> out;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        const CTriInfo& tri = tin.triangles[t];
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbour[k] != -1)
                continue;
            // Edge k runs from corner (k + 2) % 3 to corner k, so for k = 0 the angles at corners
            // 2 and 0 are taken. The angle opposite the edge doesn't count.
            double a = 0.0, b = 0.0;
            const bool hasA = tin.GetCornerAngle(t, (k + 2) % 3, a, false);
            const bool hasB = tin.GetCornerAngle(t, k, b, false);
            // One end angle at or below the limit is enough, but both have to be computable. The
            // limit is in radians here.
            if (hasA && hasB && (a <= angle || b <= angle)) {
                std::array<int, 3> c{tri.corner[0], tri.corner[1], tri.corner[2]};
                // Sorting makes the key independent of which corner comes first, and the set keeps
                // a triangle with two border edges only once.
                std::sort(c.begin(), c.end());
                out.insert(c);
            }
        }
    }
    return out;
}

// Uses the same sorted key as AcuteBorderTriangles, so the difference of two snapshots can be
// compared directly with the predicted ring.
std::set<std::array<int, 3>> AllTriangles(const CTin& tin) {
    std::set<std::array<int, 3>> out;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        std::array<int, 3> c{tin.triangles[t].corner[0], tin.triangles[t].corner[1],
                             tin.triangles[t].corner[2]};
        std::sort(c.begin(), c.end());
        out.insert(c);
    }
    return out;
}

TEST(DeleteTriangleByAngle, EachOkRemovesOneRingOfAcuteBorderTriangles) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(SliverTin());
    // The local prediction works in radians, while the callback hands the command 10.0 in degrees;
    // the two must describe the same angle.
    const double angle = 10.0 * std::numbers::pi / 180.0;

    platform::RecordingPrompts prompts;  // answers every question with its first button
    std::vector<std::set<std::array<int, 3>>> expected, before;
    int oks = 0, rings = 0;
    // The callback stands in for the dialog: it sets the angle and returns true for OK or false to
    // stop. Each call first checks what the previous OK removed, then records the triangles and
    // the prediction for the next one.
    ASSERT_TRUE(surface::RunDeleteBorderTriangles(model, false, [&](double& value) {
        const CTin& tin = *model.m_tins[0];
        if (oks > 0) {
            // The OK before took exactly the ring that was acute at the border then.
            std::set<std::array<int, 3>> removed;
            const auto now = AllTriangles(tin);
            for (const auto& t : before.back())
                if (!now.count(t))
                    removed.insert(t);
            EXPECT_EQ(removed, expected.back()) << "OK " << oks;
            rings += expected.back().empty() ? 0 : 1;
        }
        before.push_back(AllTriangles(tin));
        expected.push_back(AcuteBorderTriangles(tin, angle));
        value = 10.0;
        // Once nothing qualifies, exactly one more OK is given so that the empty result gets
        // reported. With two rings, the third call makes oks 3 <= 1 + 2 and goes on, and the
        // fourth makes it 4 <= 3 and stops. While triangles still qualify, the cap of 10 keeps a
        // run that never drains from looping on.
        return expected.back().empty() ? ++oks <= 1 + rings : ++oks <= 10;
    }));
    // Several rings, one per OK, until nothing qualifies and 10169 is shown.
    EXPECT_GE(rings, 2);
    EXPECT_TRUE(expected.back().empty());
    ASSERT_FALSE(prompts.shown().empty());
    // The first prompt is the confirmation of the first ring; the last one comes from the extra OK
    // that found nothing.
    EXPECT_EQ(prompts.shown()[0].text, "Selected triangles will be deleted.");
    EXPECT_EQ(prompts.shown().back().text, "There was no triangle to delete.");
    EXPECT_DOUBLE_EQ(model.m_triangleDeleteAngle, 10.0);
}

// One OK is given, and the second call stops the run. The single prompt shows that no confirmation
// is asked when nothing qualifies.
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
    // Only one answer is queued. The first call uses it up and returns -1, and the second gets the
    // default first button and deletes. The marks aren't set again in between, so a refusal has to
    // leave them in place.
    prompts.Answer(platform::PromptAnswer::No);
    EXPECT_EQ(surface::DeleteMarkedTriangles(model), -1);
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before);
    EXPECT_EQ(surface::DeleteMarkedTriangles(model), 0);
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before - 2);
    // Called with false, SaveUndoState takes a step back here, bringing the grid from 16 triangles
    // to its 18 again.
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), before);
}

TEST(SelectTriangle, OnScreenAndByLengthTheVerticesComeBackExactly) {
    testsupport::TempDir dir;
    Model model(dir);
    auto tin = std::make_unique<CTin>();
    // The fixed seed gives the same points on every run. The 1234.567 added to x makes rotated
    // coordinates round, so rotating back arithmetically would be unlikely to restore every bit.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    for (int i = 0; i < 200; ++i)
        tin->AddPoint(coordinate(random) + 1234.567, coordinate(random), coordinate(random) / 9);
    tin->TrimPoints();
    ASSERT_TRUE(tin->Build(0.0));
    tin->name = "R.0001";
    model.m_tins.push_back(std::move(tin));
    // Whole vertex records are copied before any marking, as the reference for all the cases.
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
    // The cases run one after another on the same model without a reset, so a vertex disturbed by
    // one would also reach the next. The threshold is an angle in radians for the acute methods
    // and a length for kSelectLong.
    for (const Case& c :
         {Case{kSelectAcuteOnScreen, tenDegrees, kSelectOutside},
          Case{kSelectAcuteOnScreen, tenDegrees, kSelectAll}, Case{kSelectLong, 8.0, kSelectInside},
          Case{kSelectAcuteIn3D, tenDegrees, kSelectAll}}) {
        const int marked =
            surface::MarkTrianglesForSelection(model, c.method, c.threshold, c.kind, view);
        EXPECT_GT(marked, 0) << c.method << " " << c.kind;
        const CTin& after = *model.m_tins[0];
        ASSERT_EQ(after.points.GetSize(), static_cast<int>(before.size()));
        // Comparing bytes is stricter than comparing coordinates: it covers every field of the
        // record and tells -0.0 from 0.0.
        for (int i = 0; i < after.points.GetSize(); ++i)
            ASSERT_EQ(
                std::memcmp(&after.points[i], &before[static_cast<size_t>(i)], sizeof(CXYZTin)), 0)
                << "vertex " << i << " method " << c.method;
    }
    // A method number that isn't supported gives -1, which can't be mistaken for a count of marked
    // triangles.
    EXPECT_EQ(surface::MarkTrianglesForSelection(model, 7, 1.0, 0, view), -1);
    // The temporary vertex files are gone.
    std::vector<std::string> left;
    FindFilesInFolder(model.m_tempBase, "*.*", left, "", false);
    // With start position 0, rfind can match only at the beginning of the name, so other files may
    // remain in the folder.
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
    // One vertex was lowered to 4.0 and the other keeps the grid's 5.0, so the mean is (4 + 5) / 2
    // = 4.5.
    const surface::CVertexHeights h = surface::GetSelectedVertexHeights(model);
    EXPECT_EQ(h.count, 2);
    EXPECT_DOUBLE_EQ(h.zmin, 4.0);
    EXPECT_DOUBLE_EQ(h.zmax, 5.0);
    EXPECT_DOUBLE_EQ(h.mean, 4.5);

    // With false the value is added to each selected height, 4.0 + 0.25 = 4.25; with true, further
    // down, it replaces the height.
    ASSERT_TRUE(surface::ApplySelectedVertexHeights(model, false, 0.25));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 4.25);
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[4].z, 5.25);
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[1].z, 5.0);
    ASSERT_TRUE(surface::ApplySelectedVertexHeights(model, true, 7.0));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 7.0);
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[4].z, 7.0);
    // Only the levelling is undone, so the height returns to 4.25 and not to the 4.0 from before
    // the offset.
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 4.25);
}

TEST(ReverseTriangle, ReversesASelectedTinWholeAndRebuildsItsNormals) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("G.0001", "G", 0, 0, 2, 1.0, 0.0));
    model.m_tins.push_back(GridTin("H.0001", "H", 0, 0, 2, 1.0, 1.0));
    platform::RecordingPrompts prompts;
    // With no TIN selected and no triangle marked, the command changes nothing, returns 0 and
    // shows a message.
    EXPECT_EQ(surface::ReverseTriangles(model), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Please select triangles and retry this command.");

    // The two ways of choosing are mixed: the first TIN is selected whole, while the second has a
    // single marked triangle. The expected result is therefore 8 + 1 = 9.
    model.m_tins[0]->selected = 1;
    model.m_tins[1]->triangles[2].mark = 1;
    // Taken by value, because the corners are compared after the reversal has changed the
    // triangle.
    const CTriInfo first = model.m_tins[0]->triangles[0];
    const int count = model.m_tins[0]->triangles.GetSize();
    EXPECT_EQ(surface::ReverseTriangles(model), count + 1);
    for (int t = 0; t < count; ++t)
        EXPECT_EQ(model.m_tins[0]->GetTriangleOrientation(t), 1);
    // Reversing swaps corners 1 and 2, which turns the winding round and makes the normal point
    // down.
    EXPECT_EQ(model.m_tins[0]->triangles[0].corner[1], first.corner[2]);
    ASSERT_EQ(model.m_tins[0]->triangleNormals.GetSize(), count);
    EXPECT_LT(model.m_tins[0]->triangleNormals[0].z, 0.0f);
    EXPECT_EQ(model.m_tins[1]->GetTriangleOrientation(2), 1);
    // An unmarked triangle of the second TIN keeps its orientation of -1, so a mark doesn't spread
    // to the rest of its TIN.
    EXPECT_EQ(model.m_tins[1]->GetTriangleOrientation(1), -1);
}

}  // namespace
