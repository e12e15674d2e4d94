// The axis grid's geometry: nice tick steps, plane lines over the extent, label formats and
// intervals, box faces, rotation, view modes by rotation and pixel alignment.
#include "views/geometry/axis_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orientation/rot/rotation.h"

namespace {

// The ideal step is the extent divided by n, and the candidate with the smallest plain difference
// to it wins. For 0..100 in 6 intervals it is 16.67, which is 3.33 from 20 and 6.67 from 10, so
// 20. An n below 1 gives 0 instead of dividing.
TEST(NiceTickStep, NearestCandidateEarlierOnTies) {
    struct Case {
        double min, max;
        int n;
        double expected;
    };
    const Case cases[] = {
        {0, 30, 6, 5},        {0, 7, 6, 1},      {0, 100, 6, 20},
        {0, 0.012, 6, 0.002}, {0, 45, 6, 5},  // 7.5 ties 5 and 10: 5 is tried first
        {0, 21, 6, 2},                        // 3.5 ties 2 and 5
        {0, 0, 6, 1e-12},                     // no extent: the smallest candidate
        {0, 1e20, 1, 5e12},                   // beyond every candidate: the largest
        {10, 10.6, 6, 0.1},   {-50, 50, 10, 10}, {0, 30, 0, 0},
        {0, 30, -3, 0},  // fewer than one interval
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NiceTickStep(c.min, c.max, c.n), c.expected)
            << c.min << ".." << c.max << " / " << c.n;
}

// Family is the slot (0 or 1) of a line group within the face, while axis selects both the line
// count and the coordinate read. The caller must pair them as the face does: on face 1, family 1
// holds the z lines, so axis is 2.
std::vector<double> LinePositions(const CAxisGrid& g, int face, int family, int axis) {
    std::vector<double> out;
    const auto& lines = g.m_lines[size_t(face)];
    const int from = g.m_firstIndex[size_t(face)][size_t(family)];
    for (int i = from; i < from + g.m_lineCount[size_t(axis)]; ++i) {
        // A tick line keeps its own coordinate along its whole length, so the first vertex is
        // enough.
        const CVertex& v = lines[size_t(i)].vertices[0];
        out.push_back(axis == 0 ? v.x : axis == 1 ? v.y : v.z);
    }
    return out;
}

// Takes face, family and axis as LinePositions does. Unlabelled lines give empty strings, so the
// result has one entry per line and label intervals show as gaps.
std::vector<std::string> Labels(const CAxisGrid& g, int face, int family, int axis) {
    std::vector<std::string> out;
    const auto& lines = g.m_lines[size_t(face)];
    const int from = g.m_firstIndex[size_t(face)][size_t(family)];
    for (int i = from; i < from + g.m_lineCount[size_t(axis)]; ++i) {
        const CPolyline& l = lines[size_t(i)];
        EXPECT_EQ(l.vertices[0].name, l.vertices[1].name);  // both ends carry the label
        out.push_back(l.vertices[0].name);
    }
    return out;
}

TEST(AxisGrid, PlaneLinesCoverTheExtent) {
    CAxisGrid g;
    // With a step of 5 the x range 12.3..47.9 widens to 10..50, which is 40 / 5 + 1 = 9 lines. The
    // y range -12.3..3 widens to -15..5, 5 lines; cutting -12.3 towards zero would start at -10
    // and leave data outside the grid.
    g.BuildViewGridStep(CXYZ(12.3, -12.3, 0), CXYZ(47.9, 3, 0), CXYZ(5, 5, 0), 1, 1, 0, 0);
    EXPECT_DOUBLE_EQ(g.m_start.x, 10);
    EXPECT_DOUBLE_EQ(g.m_start.y, -15);  // a negative minimum snaps down
    EXPECT_EQ(g.m_lineCount[0], 9);
    EXPECT_EQ(LinePositions(g, 0, 0, 0), (std::vector<double>{10, 15, 20, 25, 30, 35, 40, 45, 50}));
    EXPECT_DOUBLE_EQ(g.m_last.x, 50);
    EXPECT_EQ(LinePositions(g, 0, 1, 1), (std::vector<double>{-15, -10, -5, 0, 5}));
    // The frame comes first and runs counter-clockwise; then the x lines, then the y lines.
    const CPolyline& frame = g.m_lines[0][0];
    // Stops the test here if the count is wrong, because the vertices are indexed below.
    ASSERT_EQ(frame.GetCount(), 4);
    EXPECT_TRUE(frame.IsClosed());
    EXPECT_EQ(frame.GetOrientation(), -1);
    EXPECT_EQ(frame.vertices[0].x, 50);
    EXPECT_EQ(frame.vertices[0].y, -15);
    // Index 0 is the frame, so the nine x lines take 1 to 9 and the y lines start at 10.
    EXPECT_EQ(g.m_firstIndex[0][0], 1);
    EXPECT_EQ(g.m_firstIndex[0][1], 10);
    EXPECT_EQ(g.m_lines[0].size(), 1u + 9u + 5u);
    // The first x line spans the widened y range -15..5, not the data's -12.3..3.
    const CPolyline& x10 = g.m_lines[0][1];
    EXPECT_EQ(x10.vertices[0].y, -15);
    EXPECT_EQ(x10.vertices[1].y, 5);
    EXPECT_EQ(x10.vertices[0].name, "10");
    // A plane grid fills the bottom face only.
    for (int face = 1; face < 6; ++face)
        EXPECT_TRUE(g.m_lines[size_t(face)].empty());
}

TEST(AxisGrid, ExactExtentNeedsNoExtraLine) {
    CAxisGrid g;
    // The maximum lies on a tick: 20 / 5 = 4 intervals need 5 lines, and rounding up must not add
    // one at 25.
    g.BuildViewGridStep(CXYZ(0, 0, 0), CXYZ(20, 20, 0), CXYZ(5, 5, 0), 1, 1, 0, 0);
    EXPECT_EQ(g.m_lineCount[0], 5);
    EXPECT_DOUBLE_EQ(g.m_last.x, 20);
}

// The step alone chooses the format, not the value: with a step of 2, 12.5 is printed as "12". A
// step of 0.0005 would vanish in three decimals and so takes the exponent form.
TEST(AxisGrid, LabelFormatsFollowTheStep) {
    struct Case {
        double step;
        int format;
        std::string label;  // of the line at 12.5 or 0.0125 ...
    };
    const Case cases[] = {
        {0.5, CAxisGrid::kThreeDecimals, "12.500"},
        {0.0005, CAxisGrid::kExponent, "1.250e+01"},
        {2, CAxisGrid::kInteger, "12"},
        {2.5, CAxisGrid::kThreeDecimals, "12.500"},
    };
    for (const Case& c : cases) {
        CAxisGrid g;
        g.BuildViewGridStep(CXYZ(12.5, 0, 0), CXYZ(12.5 + 3 * c.step, 1, 0), CXYZ(c.step, 1, 0), 1,
                            1, 0, 0);
        EXPECT_EQ(g.m_labelFormat[0], c.format) << c.step;
        // The value is passed in directly because the grid need not have a line there; with a step
        // of 2 its lines fall on even numbers.
        EXPECT_EQ(g.LabelText(0, 0, 12.5), c.label) << c.step;
    }
}

TEST(AxisGrid, EveryNthLineIsLabelledFromTheFirst) {
    CAxisGrid g;
    // An x interval of 2 labels the lines at 0, 10, 20 and 30 of the seven. The y interval of 0
    // drops the labels but keeps all seven lines.
    g.BuildPlaneAuto(CXYZ(0, 0, 0), CXYZ(30, 30, 0), 0, 2, 0);
    EXPECT_DOUBLE_EQ(g.m_step.x, 5);
    EXPECT_EQ(Labels(g, 0, 0, 0), (std::vector<std::string>{"0", "", "10", "", "20", "", "30"}));
    EXPECT_EQ(Labels(g, 0, 1, 1), std::vector<std::string>(7, ""));  // interval 0: none
}

TEST(AxisGrid, KindTiesTheSteps) {
    // Kind 0 lets each axis take its own step; kind 1 gives both the larger one, here the 20 that
    // the y extent of 100 asks for.
    CAxisGrid plane;
    plane.BuildPlaneAuto(CXYZ(0, 0, 0), CXYZ(30, 100, 0), 0, 1, 1);
    EXPECT_DOUBLE_EQ(plane.m_step.x, 5);
    EXPECT_DOUBLE_EQ(plane.m_step.y, 20);
    // Building again on the same object must replace the earlier steps.
    plane.BuildPlaneAuto(CXYZ(0, 0, 0), CXYZ(30, 100, 0), 1, 1, 1);
    EXPECT_DOUBLE_EQ(plane.m_step.x, 20);
    EXPECT_DOUBLE_EQ(plane.m_step.y, 20);

    // For a box, kind 1 ties x and y only: y takes 5 from x although its extent is just 7, and z
    // keeps 20. Kind 2 ties z in as well, which raises x to 20.
    CAxisGrid box;
    box.BuildBoxAuto(CXYZ(0, 0, 0), CXYZ(30, 7, 100), 1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(box.m_step.x, 5);
    EXPECT_DOUBLE_EQ(box.m_step.y, 5);
    EXPECT_DOUBLE_EQ(box.m_step.z, 20);
    box.BuildBoxAuto(CXYZ(0, 0, 0), CXYZ(30, 7, 100), 2, 1, 1, 1);
    EXPECT_DOUBLE_EQ(box.m_step.x, 20);
    EXPECT_DOUBLE_EQ(box.m_step.z, 20);
}

TEST(AxisGrid, BoxFacesLieOnTheirPlanes) {
    CAxisGrid g;
    g.BuildBoxStep(CXYZ(0, 0, 0), CXYZ(10, 20, 30), CXYZ(10, 10, 10), 1, 1, 1);
    EXPECT_EQ(g.m_bBox, 1);
    struct Face {
        int axis;
        double value;
        int first, second;  // axes of the two line families
    };
    // Indexed by face number: z = 0, y = 0, x = 10, y = 20, x = 0, z = 30. The order of first and
    // second must match the order in which the families are stored.
    const Face faces[6] = {{2, 0, 0, 1},  {1, 0, 0, 2}, {0, 10, 1, 2},
                           {1, 20, 0, 2}, {0, 0, 1, 2}, {2, 30, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        const auto& lines = g.m_lines[size_t(f)];
        // The axes have 2, 3 and 4 lines, so with its frame face 0 holds 1 + 2 + 3 = 6 and face 1
        // holds 1 + 2 + 4 = 7.
        ASSERT_EQ(int(lines.size()), 1 + g.m_lineCount[size_t(faces[f].first)] +
                                         g.m_lineCount[size_t(faces[f].second)])
            << f;
        // The loop includes the frame at index 0, which must lie in the plane too.
        for (const CPolyline& l : lines)
            for (const CVertex& v : l.vertices)
                EXPECT_EQ(faces[f].axis == 0   ? v.x
                          : faces[f].axis == 1 ? v.y
                                               : v.z,
                          faces[f].value)
                    << "face " << f;
    }
    // The z lines of the front face are labelled with heights.
    EXPECT_EQ(Labels(g, 1, 1, 2), (std::vector<std::string>{"0", "10", "20", "30"}));
    CXYZ min, max;
    ASSERT_TRUE(g.GetExtent(min, max));
    EXPECT_EQ(max.x, 10);
    EXPECT_EQ(max.y, 20);
    EXPECT_EQ(max.z, 30);
}

TEST(AxisGrid, RotateTurnsEveryVertex) {
    CAxisGrid g;
    g.BuildPlaneAuto(CXYZ(0, 0, 0), CXYZ(30, 30, 0), 0, 1, 1);
    CRot r;
    // A quarter turn takes (x, y) to (-y, x), so the x range 0..30 becomes -30..0. The cosine of
    // the rounded angle is not exactly 0, hence the tolerances below.
    r.SetRotZ(3.141592653589793 / 2);
    g.Rotate(r);
    CXYZ min, max;
    ASSERT_TRUE(g.GetExtent(min, max));
    EXPECT_NEAR(min.x, -30, 1e-12);
    EXPECT_NEAR(max.x, 0, 1e-12);
    EXPECT_NEAR(max.y, 30, 1e-12);
}

TEST(AxisGrid, EmptyGridHasNoExtent) {
    CAxisGrid g;
    // Filled with non-zero values to show that GetExtent overwrites both points with zeros even
    // when it returns false.
    CXYZ min(1, 2, 3), max(4, 5, 6);
    EXPECT_FALSE(g.GetExtent(min, max));
    EXPECT_EQ(min.x, 0);
    EXPECT_EQ(max.z, 0);
}

TEST(ClassifyViewAxes, ModesByRotation) {
    struct Case {
        double kappaDeg;
        int xMode, yMode;
    };
    // Mode 0 is an axis running the same way, 1 a reversed one, 2 an oblique one. A quarter turn
    // still lines up with the model axes, so it yields 1 and 0 rather than 2.
    const Case cases[] = {{0, 0, 0}, {180, 1, 1}, {30, 2, 2}, {90, 1, 0}};
    for (const Case& c : cases) {
        CRot r;
        r.SetRotZ(c.kappaDeg * 3.141592653589793 / 180);
        // No case expects -1, so an output left unset fails.
        int x = -1, y = -1;
        ClassifyViewAxes(r, x, y);
        EXPECT_EQ(x, c.xMode) << c.kappaDeg;
        EXPECT_EQ(y, c.yMode) << c.kappaDeg;
    }
}

TEST(AxisGrid, ViewPlaneLabelsByMode) {
    struct Case {
        int mode;
        std::vector<std::string> labels;
    };
    // The lines lie at -20, -10, 0 and 10 in every case. Mode 2 shows the distance from the first
    // line in brackets, so -20 becomes "(0)"; in mode 1 the negated zero must still read "0".
    const Case cases[] = {
        {0, {"-20", "-10", "0", "10"}},
        {1, {"20", "10", "0", "-10"}},  // negated view coordinates: the model's
        {2, {"(0)", "(10)", "(20)", "(30)"}},
    };
    for (const Case& c : cases) {
        CAxisGrid g;
        g.BuildViewGridStep(CXYZ(-20, -20, 0), CXYZ(10, 10, 0), CXYZ(10, 10, 0), 1, 1, c.mode,
                            c.mode);
        EXPECT_EQ(Labels(g, 0, 0, 0), c.labels) << c.mode;
        EXPECT_EQ(Labels(g, 0, 1, 1), c.labels) << c.mode;
    }
    // A view turned by 30 degrees labels distances.
    CRot r;
    r.SetRotZ(30 * 3.141592653589793 / 180);
    int xm, ym;
    ClassifyViewAxes(r, xm, ym);
    CAxisGrid g;
    // The start snaps down from 3 to 0, and the extent of 57 leads to a step of 10.
    g.BuildViewGridAuto(CXYZ(3, 3, 0), CXYZ(60, 60, 0), 0, 1, 1, xm, ym);
    EXPECT_EQ(Labels(g, 0, 0, 0)[0], "(0)");
    EXPECT_EQ(Labels(g, 0, 0, 0)[1], "(10)");
    EXPECT_EQ(Labels(g, 0, 0, 0)[2], "(20)");
}

TEST(AxisGrid, ToLogicalTruncates) {
    CAxisGrid g;
    g.m_scale = CXYZ(10, 10, 1);
    g.m_offsetX = 3;
    g.m_offsetY = -2;
    // Scaling gives 12.9 and -12.9, cut towards zero to 12 and -12 before the offsets are
    // subtracted; rounding down would make the second -13.
    EXPECT_EQ(g.ToLogical(1.29, -1.29), (CGridPoint{12 - 3, -12 + 2}));
}

TEST(AxisGrid, LabelEndAndAnchor) {
    using G = CAxisGrid;
    // Vertical line (y up): label at the lower end, centred below it.
    EXPECT_EQ(G::PickLabelEnd({5, 100}, {5, 0}), (CGridPoint{5, 0}));
    G::Anchor a = G::LabelAnchor({5, 0}, {5, 100}, 10);
    EXPECT_EQ(a.at, (CGridPoint{5, -10}));
    EXPECT_EQ(a.align, G::kAlignCenter | G::kAlignTop);
    // Horizontal line: label at the left end, right-aligned before it on the baseline.
    EXPECT_EQ(G::PickLabelEnd({100, 7}, {0, 7}), (CGridPoint{0, 7}));
    EXPECT_EQ(G::PickLabelEnd({0, 7}, {100, 7}), (CGridPoint{0, 7}));
    EXPECT_EQ(G::PickLabelEnd({3, 7}, {3, 7}), (CGridPoint{3, 7}));
    a = G::LabelAnchor({0, 7}, {100, 7}, 10);
    EXPECT_EQ(a.at, (CGridPoint{-10, 7}));
    EXPECT_EQ(a.align, G::kAlignRight | G::kAlignBaseline);
    // On a slanted line the gap of 4 applies to x and y separately, pointing away from the other
    // end, and the alignment lets the text grow the same way.
    a = G::LabelAnchor({50, 50}, {0, 0}, 4);
    EXPECT_EQ(a.at, (CGridPoint{54, 54}));
    EXPECT_EQ(a.align, G::kAlignLeft | G::kAlignBottom);
}

TEST(AxisGrid, PixelAlignmentAndOffset) {
    using G = CAxisGrid;
    struct Case {
        double x1, y1;  // the line runs on from (100, 100) to here
        unsigned align;
        double ox, oy;  // label point after OffsetByAlign by 5
    };
    // A difference of up to one pixel counts as none: 101 and 99 stay centred on the baseline,
    // while 102 and 98.9 choose a side.
    const Case cases[] = {
        {50, 100, G::kAlignRight | G::kAlignBaseline, 95, 100},
        {101, 100, G::kAlignCenter | G::kAlignBaseline, 100, 100},
        {99, 99, G::kAlignCenter | G::kAlignBaseline, 100, 100},
        {102, 100, G::kAlignLeft | G::kAlignBaseline, 105, 100},
        {100, 50, G::kAlignCenter | G::kAlignBottom, 100, 95},
        {100, 150, G::kAlignCenter | G::kAlignTop, 100, 105},
        {98.9, 98.9, G::kAlignRight | G::kAlignBottom, 95, 95},
    };
    for (const Case& c : cases) {
        // Unlike LabelAnchor, this places the text towards the second point: a line running on to
        // x = 50 puts the label at 95.
        const unsigned align = G::TextAlignFor(100, 100, c.x1, c.y1);
        EXPECT_EQ(align, c.align) << c.x1 << "," << c.y1;
        // Reset for each case, as OffsetByAlign moves the point in place. It sees only the flags:
        // right and bottom subtract 5, left and top add 5, centre and baseline leave the
        // coordinate alone.
        double x = 100, y = 100;
        G::OffsetByAlign(align, 5, x, y);
        EXPECT_EQ(x, c.ox);
        EXPECT_EQ(y, c.oy);
    }
}

}  // namespace
