// The section cutter on small TINs: a line along an edge, a line inside one triangle, a
// line through a vertex, the snapping of A and B, and the refusals with their messages.
#include <gtest/gtest.h>

#include "core/tin/tin.h"
#include "platform/base/prompt.h"
#include "surface/section.h"
#include "surface/tests/grid_tin.h"

namespace {

using surface_test::MakeGridTin;

// Two triangles over (0,0)-(2,2) split along (0,0)-(2,2), z = x + 2y + 1.
void MakeSquare(CTin& tin) {
    MakeGridTin(tin, 1, 0.0, 0.0, 2.0, [](double x, double y) { return x + 2 * y + 1; });
}

std::vector<std::string> Texts(const platform::RecordingPrompts& prompts) {
    std::vector<std::string> texts;
    for (const auto& p : prompts.shown())
        texts.push_back(p.text);
    return texts;
}

TEST(SectionTest, LineAlongATinEdgeYieldsThatSegmentOnce) {
    CTin tin;
    MakeSquare(tin);
    for (bool reversed : {false, true}) {
        CXYZ a(0, 0, 0), b(2, 2, 0);
        if (reversed)
            std::swap(a, b);
        std::vector<CPolyline> out;
        ASSERT_EQ(CSection2().Compute(tin, a, b, out), 1);
        ASSERT_EQ(out.size(), 1u) << "both triangles give the diagonal; it is kept once";
        ASSERT_EQ(out[0].GetCount(), 2);
        double x0, x1, y0, y1, z0, z1;
        ASSERT_TRUE(out[0].GetExtent(x0, x1, y0, y1, z0, z1));
        EXPECT_DOUBLE_EQ(x0, 0.0);
        EXPECT_DOUBLE_EQ(x1, 2.0);
        EXPECT_DOUBLE_EQ(z0, 1.0);
        EXPECT_DOUBLE_EQ(z1, 7.0);
        EXPECT_EQ(out[0].GetVertex(0)->flags, CVertex::k3DPolylineVertex);
        EXPECT_EQ(out[0].layer, "0");
    }
}

TEST(SectionTest, LineInsideOneTriangleYieldsAToBAtThePlaneHeights) {
    CTin tin;
    MakeSquare(tin);
    CXYZ a(1.5, 0.2, 0), b(1.8, 0.9, 0);  // both in the triangle below the diagonal
    std::vector<CPolyline> out;
    ASSERT_EQ(CSection2().Compute(tin, a, b, out), 1);
    ASSERT_EQ(out.size(), 1u);
    const CVertex &p = *out[0].GetVertex(0), &q = *out[0].GetVertex(1);
    EXPECT_DOUBLE_EQ(p.x, 1.5);
    EXPECT_DOUBLE_EQ(p.y, 0.2);
    EXPECT_NEAR(p.z, 1.5 + 0.4 + 1, 1e-12);
    EXPECT_DOUBLE_EQ(q.x, 1.8);
    EXPECT_NEAR(q.z, 1.8 + 1.8 + 1, 1e-12);
    EXPECT_NEAR(a.z, p.z, 1e-12) << "A takes the surface height";
    EXPECT_NEAR(b.z, q.z, 1e-12);
}

TEST(SectionTest, LineAcrossAGridCrossesEachTriangleOnceAndSnapsItsEnds) {
    CTin tin;
    MakeGridTin(tin, 4, 0.0, 0.0, 1.0, [](double x, double y) { return x + y; });
    // From outside the TIN across it, through the middle of the first row of cells.
    CXYZ a(-1, 0.5, 0), b(5, 0.5, 0);
    std::vector<CPolyline> out;
    ASSERT_EQ(CSection2().Compute(tin, a, b, out), 1);
    EXPECT_EQ(out.size(), 8u) << "two triangles per cell, four cells";
    EXPECT_DOUBLE_EQ(a.x, 0.0) << "A moves to where the section starts";
    EXPECT_DOUBLE_EQ(a.z, 0.5);
    EXPECT_DOUBLE_EQ(b.x, 4.0);
    EXPECT_DOUBLE_EQ(b.z, 4.5);

    // Through the vertex (2, 2) diagonally: one segment per triangle crossed.
    CXYZ c(0, 4, 0), d(4, 0, 0);
    ASSERT_EQ(CSection2().Compute(tin, c, d, out), 1);
    for (const CPolyline& p : out)
        EXPECT_EQ(p.GetCount(), 2);
}

TEST(SectionTest, RefusalsShowTheirMessages) {
    platform::RecordingPrompts prompts;
    CTin empty;
    CTin tin;
    MakeSquare(tin);
    std::vector<CPolyline> out;
    CXYZ a(0, 0, 0), b(0, 0, 5);
    EXPECT_EQ(CSection2().Compute(empty, a, b, out), 0);
    EXPECT_EQ(CSection2().Compute(tin, a, b, out), 0);
    CXYZ c(10, 10, 0), d(12, 14, 0);
    EXPECT_EQ(CSection2().Compute(tin, c, d, out), 0);
    CXYZ e(2, 2, 0), f(3, 3, 0);  // touches the TIN in one corner only
    EXPECT_EQ(CSection2().Compute(tin, e, f, out), 0);
    EXPECT_EQ(Texts(prompts),
              (std::vector<std::string>{
                  "TIN has not been created.", "The coordinates of specified points are incorrect.",
                  "Data on the line is insufficient.", "Data on the line is insufficient."}));
}

TEST(SectionTest, PaperCoordinatesAreDistanceAndHeight) {
    CPolyline p;
    p.AddVertex(CVertex(1, 1, 5));
    p.AddVertex(CVertex(4, 5, 7));
    const std::vector<CPolyline> paper = ToPaperCoordinates({p}, CXYZ0(1, 1, 0));
    EXPECT_EQ(paper[0].GetVertex(0)->x, 0.0);
    EXPECT_EQ(paper[0].GetVertex(0)->y, 5.0);
    EXPECT_DOUBLE_EQ(paper[0].GetVertex(1)->x, 5.0);
    EXPECT_EQ(paper[0].GetVertex(1)->y, 7.0);
    EXPECT_EQ(paper[0].GetVertex(1)->z, 0.0);
}

}  // namespace
