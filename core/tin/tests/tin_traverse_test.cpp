// Walking the triangles of several TINs in interleaved passes, and the selection with and
// without clipping against the model's own marking.
#include <gtest/gtest.h>

#include <cmath>

#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"
#include "core/tin/tin_traverse.h"

namespace {

std::unique_ptr<CTin> Strip(int triangles) {
    auto tin = std::make_unique<CTin>();
    // A zigzag (0,0), (0,1), (1,0), (1,1) and so on, in which every three consecutive points form
    // a triangle. This takes two points more than triangles, and the triangles alternate between
    // clockwise and counter-clockwise.
    for (int i = 0; i < triangles + 2; ++i)
        tin->AddPoint(i / 2, i % 2, 0.0);
    for (int t = 0; t < triangles; ++t)
        tin->AddTriangle(t, t + 1, t + 2);
    return tin;
}

// The triangles visited, pass by pass, as "tin:triangle" lists.
std::vector<std::vector<std::string>> Passes(CTinIterator& it) {
    std::vector<std::vector<std::string>> passes;
    bool more = true;
    // The limit of 100 passes keeps the test from hanging if the iterator never reports its end.
    while (more && passes.size() < 100) {
        passes.emplace_back();
        int tinNumber = 0;
        // FirstTin and NextTin also place the iterator on that TIN's first triangle for the
        // current pass, which Current then returns. It is null when the TIN has none in this pass.
        for (CTin* tin = it.FirstTin(); tin; tin = it.NextTin(), ++tinNumber)
            for (const CTriInfo* t = it.Current(); t; t = it.NextTriangle())
                passes.back().push_back(std::to_string(tinNumber) + ":" +
                                        std::to_string(t - &tin->triangles[0]));
        // Moves to the next pass; false after the last one ends the collection.
        more = it.Next();
    }
    return passes;
}

CTin BuiltTin() {
    CTin tin;
    tin_test::AddRandomPoints(tin, 400, 11, 100.0);
    // Waves in z make angles measured in 3D differ from those in plan, so the in3D flag can matter
    // in the comparisons.
    for (int i = 0; i < tin.points.GetSize(); ++i)
        tin.points[i].z = 3.0 * std::sin(tin.points[i].x / 10.0);
    EXPECT_TRUE(tin.Build(0.0));
    return tin;
}

}  // namespace

TEST(TinIterator, InterleavedPassesVisitEveryTriangleOnce) {
    CTinArray tins;
    tins.push_back(Strip(10));
    tins.push_back(Strip(3));
    CTinIterator it;
    EXPECT_EQ(it.period, 0);
    EXPECT_EQ(it.viewFlag, 1);
    EXPECT_EQ(it.FirstTin(), nullptr);  // no array yet
    it.tins = &tins;
    // With period 4, pass p visits triangles p, p + 4, p + 8 and so on in each TIN, starting
    // afresh for every TIN. The second has three triangles, so the last pass finds nothing in it.
    it.Reset(4);
    const auto passes = Passes(it);
    const std::vector<std::vector<std::string>> expected = {
        {"0:0", "0:4", "0:8", "1:0"},
        {"0:1", "0:5", "0:9", "1:1"},
        {"0:2", "0:6", "1:2"},
        {"0:3", "0:7"},
    };
    EXPECT_EQ(passes, expected);
    // After the last pass the counter is back at 0, ready for another round.
    EXPECT_EQ(it.passCounter, 0);

    // Past the last TIN: none, the index kept at the last one.
    it.FirstTin();
    EXPECT_EQ(it.NextTin(), tins[1].get());
    EXPECT_EQ(it.NextTin(), nullptr);
    EXPECT_EQ(it.tinIndex, 1);
    EXPECT_EQ(it.currentTin, nullptr);

    // Reset(0) keeps the period.
    it.Reset(0);
    EXPECT_EQ(it.period, 4);

    // Element access is checked against the current TIN's arrays.
    it.FirstTin();
    EXPECT_EQ(it.GetPoint(0), &tins[0]->points[0]);
    // Ten triangles use twelve points, so 11 is the last valid index.
    EXPECT_EQ(it.GetPoint(12), nullptr);
    // Normals do not exist until ComputeNormals has run, so even a valid index gives null.
    EXPECT_EQ(it.GetTriangleNormal(0), nullptr);
    tins[0]->ComputeNormals();
    EXPECT_EQ(it.GetTriangleNormal(9), &tins[0]->triangleNormals[9]);
    EXPECT_EQ(it.GetVertexNormal(-1), nullptr);
}

TEST(TinSelection, WithoutClippingEqualsTheModelsMarking) {
    CTin tin = BuiltTin();
    // Copied before any marking; both TINs then go through the same sequence of calls, so their
    // marks can be compared triangle by triangle.
    CTin reference = tin;
    const CTinClip none;
    for (int kind = 0; kind <= 3; ++kind) {
        for (bool lone : {false, true}) {
            for (bool in3D : {false, true}) {
                const int n = SelectTrianglesByAngle(tin, none, 0.3, lone, kind, in3D);
                EXPECT_EQ(n, reference.MarkSharpTriangles(0.3, lone, kind, in3D));
                for (int t = 0; t < tin.triangles.GetSize(); ++t)
                    ASSERT_EQ(tin.triangles[t].mark, reference.triangles[t].mark);
            }
            const int n = SelectTrianglesByLength(tin, none, 8.0, lone, kind);
            EXPECT_EQ(n, reference.MarkLongTriangles(8.0, lone, kind));
            // Kind 3 is merely required to agree with the model; for the others an empty selection
            // would make the comparison worthless.
            if (kind < 3) {
                EXPECT_GT(n, 0);
            }
            for (int t = 0; t < tin.triangles.GetSize(); ++t)
                ASSERT_EQ(tin.triangles[t].mark, reference.triangles[t].mark);
        }
    }
}

TEST(TinSelection, ClippingLimitsWhatIsMarked) {
    CTin tin = BuiltTin();
    // With a length limit of 0 every triangle qualifies, so whatever is missing in the later calls
    // was removed by clipping or hiding.
    const int all = SelectTrianglesByLength(tin, CTinClip{}, 0.0, false, 2);
    ASSERT_EQ(all, tin.triangles.GetSize());
    for (int t = 0; t < tin.triangles.GetSize(); t += 2)
        tin.triangles[t].shown = 0;

    CTinClip clip;
    clip.clipOn = 1;
    // The box limits x and the slice limits y, so using the wrong one for a mode changes the
    // result.
    clip.isInsideBox = [](double x, double, double) { return x < 50.0; };
    clip.isInsideSlice = [](double, double y, double) { return y < 30.0; };
    for (int mode : {0, 1, 2}) {
        clip.clipMode = mode;
        const int n = SelectTrianglesByLength(tin, clip, 0.0, false, 2);
        int expected = 0;
        for (int t = 0; t < tin.triangles.GetSize(); ++t) {
            // The expected rule: a triangle must be shown and have all three corners inside. Mode
            // 0 tests no region, mode 1 uses the box and mode 2 the slice.
            bool inside = tin.triangles[t].shown != 0;
            for (int k = 0; k < 3 && inside; ++k) {
                const CXYZTin* p = tin.GetTriangleCorner(t, k);
                inside = mode == 1 ? p->x < 50.0 : mode == 2 ? p->y < 30.0 : true;
            }
            EXPECT_EQ(tin.triangles[t].mark, inside ? 1 : 0);
            expected += inside;
        }
        EXPECT_EQ(n, expected);
        EXPECT_GT(n, 0);
        // Hidden triangles are never marked by the angle test either.
        SelectTrianglesByAngle(tin, clip, 4.0, false, 2, true);
        for (int t = 0; t < tin.triangles.GetSize(); t += 2)
            EXPECT_EQ(tin.triangles[t].mark, 0);
    }
}

TEST(TinSelection, EdgeOnNeedsNormalsAndMarksGrazingTriangles) {
    // A vertical wall facing +x and a level floor, seen from far along +x at floor height.
    CTin tin;
    for (CXYZ0 p : {CXYZ0(0, 0, 0), CXYZ0(0, 1, 0), CXYZ0(0, 0, 1), CXYZ0(-2, 0, 0),
                    CXYZ0(-1, 0, 0), CXYZ0(-2, 1, 0)})
        tin.AddPoint(p.x, p.y, p.z);
    tin.AddTriangle(0, 1, 2);  // normal (1, 0, 0): faces the eye
    tin.AddTriangle(3, 4, 5);  // normal (0, 0, 1): seen edge-on
    // At z = 0, level with the floor, so the line of sight is exactly perpendicular to the floor's
    // normal.
    const CXYZ0 eye(1000.0, 0.5, 0.0);
    EXPECT_EQ(SelectTrianglesEdgeOn(tin, CTinClip{}, 0.01, eye), 0);
    ASSERT_TRUE(tin.ComputeNormals());
    // A leftover mark that the selection must reset to 0, as the wall does not qualify.
    tin.triangles[0].mark = 5;
    EXPECT_EQ(SelectTrianglesEdgeOn(tin, CTinClip{}, 0.01, eye), 1);
    EXPECT_EQ(tin.triangles[0].mark, 0);
    EXPECT_EQ(tin.triangles[1].mark, 1);
    CTinClip clip;
    clip.clipOn = 1;
    // The floor is the one triangle that qualifies; once it is hidden, with clipping on, the count
    // falls to 0.
    tin.triangles[1].shown = 0;
    EXPECT_EQ(SelectTrianglesEdgeOn(tin, clip, 0.01, eye), 0);
}
