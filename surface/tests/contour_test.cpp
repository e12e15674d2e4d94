// The contour generator on synthetic surfaces: a hill traced into one closed line per
// level at the exact level, the merged levels of two classes, levels through vertices and
// along edges, lines leaving the TIN, the thinning rules and the refused parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/tin/tin.h"
#include "platform/base/progress.h"
#include "surface/contour.h"
#include "surface/tests/grid_tin.h"

namespace {

using surface_test::MakeGridTin;

// z = 11 - r over [-12, 12]: every integer level from 0 to 10 is a circle inside the TIN
// that passes through grid vertices ((r, 0), (0, r), ...), so every level is nudged.
void MakeHill(CTin& tin) {
    MakeGridTin(tin, 24, -12.0, -12.0, 1.0,
                [](double x, double y) { return 11.0 - std::sqrt(x * x + y * y); });
}

CLayer Named(const char* name) {
    CLayer l;
    l.name = name;
    return l;
}

TEST(ContourTest, HillGivesOneClosedLinePerLevelAtTheExactLevel) {
    CTin tin;
    MakeHill(tin);
    CContour contour;
    const CLayer minor = Named("MinorContour"), major = Named("MajorContour");
    contour.SetLayers(&minor, &major, nullptr, nullptr);
    platform::RecordingProgress progress;
    ASSERT_EQ(contour.Generate(tin, 0.0, 0.0, 10.0, 1.0, 5.0, 0.0, 0.0, &progress), 1);

    std::map<double, int> perLevel;
    for (const CPolyline& p : contour.m_result) {
        ASSERT_GT(p.GetCount(), 3);
        EXPECT_TRUE(p.IsClosed()) << "level " << p.GetVertex(0)->z;
        const double level = p.GetVertex(0)->z;
        ++perLevel[level];
        const bool isMajor = std::fmod(level, 5.0) == 0.0;
        EXPECT_EQ(p.layer, isMajor ? "MajorContour" : "MinorContour") << level;
        for (int k = 0; k < p.GetCount(); ++k) {
            const CVertex& v = *p.GetVertex(k);
            EXPECT_EQ(v.z, level) << "stored exactly, never nudged";
            EXPECT_EQ(v.flags, CVertex::k3DPolylineVertex);
            EXPECT_EQ(v.layer, p.layer);
            double z = 0.0;
            int t = -1;
            ASSERT_TRUE(tin.GetHeightAt(0, v.x, v.y, z, t));
            EXPECT_NEAR(z, level, 1e-6) << "the vertex lies on the surface at its level";
        }
        // The repeated end vertex of the closed walk is gone.
        const CVertex &first = *p.GetVertex(0), &last = *p.GetVertex(p.GetCount() - 1);
        EXPECT_FALSE(first.x == last.x && first.y == last.y);
    }
    ASSERT_EQ(perLevel.size(), 11u);
    for (const auto& [level, n] : perLevel)
        EXPECT_EQ(n, 1) << "level " << level;
    EXPECT_EQ(progress.statuses, std::vector<std::string>{"Creating contour lines..."});
    EXPECT_EQ(progress.positions.size(), 11u);
}

TEST(ContourTest, LevelsOfTwoClassesMergeWithTheCommonOnesOnTheMajorClass) {
    CTin tin;
    MakeHill(tin);
    CContour contour;
    ASSERT_EQ(contour.Generate(tin, 0.0, 0.0, 10.0, 1.0, 5.0, 0.0, 0.0), 1);
    const std::vector<double> levels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<int> classes = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(contour.m_levels, levels);
    EXPECT_EQ(contour.m_levelClasses, classes);
    EXPECT_EQ(contour.m_layers[1].name, "CONTOUR1") << "SetLayers was not called";
    EXPECT_EQ(contour.m_layers[0].colour, 3);
    EXPECT_EQ(contour.m_layers[3].colour, 14);
}

TEST(ContourTest, LineLeavingTheTinIsOpenWithBothEndsOnTheBorder) {
    CTin tin;
    MakeGridTin(tin, 10, 0.0, 0.0, 1.0, [](double x, double) { return x; });
    CContour contour;
    // 2.5 crosses edges inside; 3 runs along vertical grid edges that lie on the level.
    ASSERT_EQ(contour.Generate(tin, 0.0, 2.5, 3.0, 0.5, 0.0, 0.0, 0.0), 1);
    ASSERT_EQ(contour.m_result.size(), 2u) << "an edge on the level is traced once";
    for (const CPolyline& p : contour.m_result) {
        EXPECT_FALSE(p.IsClosed());
        double x0, x1, y0, y1, z0, z1;
        ASSERT_TRUE(p.GetExtent(x0, x1, y0, y1, z0, z1));
        EXPECT_NEAR(x0, z0, 1e-6);
        EXPECT_NEAR(x1, z0, 1e-6);
        EXPECT_DOUBLE_EQ(y0, 0.0);
        EXPECT_DOUBLE_EQ(y1, 10.0);
        const double yFirst = p.GetVertex(0)->y, yLast = p.GetVertex(p.GetCount() - 1)->y;
        EXPECT_EQ(std::min(yFirst, yLast), 0.0);
        EXPECT_EQ(std::max(yFirst, yLast), 10.0);
    }
}

TEST(ContourTest, FlatTrianglesOnTheLevelGiveNoLineOfTheirOwn) {
    // Flat at 0 for x <= 1, rising beyond: level 0 is only the edge of the flat part.
    CTin tin;
    MakeGridTin(tin, 4, 0.0, 0.0, 1.0, [](double x, double) { return x < 1.5 ? 0.0 : x - 1.0; });
    CContour contour;
    ASSERT_EQ(contour.Generate(tin, 0.0, 0.0, 2.0, 1.0, 0.0, 0.0, 0.0), 1);
    int atZero = 0;
    for (const CPolyline& p : contour.m_result) {
        if (p.GetVertex(0)->z != 0.0)
            continue;
        ++atZero;
        for (int k = 0; k < p.GetCount(); ++k)
            EXPECT_NEAR(p.GetVertex(k)->x, 1.0, 1e-6) << "nothing inside the flat part";
    }
    EXPECT_EQ(atZero, 1);
}

TEST(ContourTest, RefusedParametersChangeNothing) {
    CTin hill;
    MakeHill(hill);
    CTin flat;
    MakeGridTin(flat, 2, 0.0, 0.0, 1.0, [](double, double) { return 4.0; });
    CTin empty;
    struct Case {
        const char* what;
        CTin* tin;
        double lowest, highest, minor, major;
    } cases[] = {
        {"no triangle", &empty, 0, 10, 1, 5},
        {"z range 0", &flat, 0, 10, 1, 5},
        {"lowest not below highest", &hill, 5, 5, 1, 5},
        {"range above the TIN", &hill, 20, 30, 1, 5},
        {"range below the TIN", &hill, -30, -20, 1, 5},
        {"negative interval", &hill, 0, 10, -1, 5},
        {"interval above the z range", &hill, 0, 10, 1, 100},
        {"no interval", &hill, 0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        CContour contour;
        EXPECT_EQ(contour.Generate(*c.tin, 0.0, c.lowest, c.highest, c.minor, c.major, 0, 0), 0)
            << c.what;
        EXPECT_TRUE(contour.m_result.empty()) << c.what;
    }
}

TEST(ContourTest, CancelStopsAndKeepsTheLevelsDone) {
    CTin tin;
    MakeHill(tin);
    CContour contour;
    platform::RecordingProgress progress;
    progress.cancel_at_check = 4;
    EXPECT_EQ(contour.Generate(tin, 0.0, 0.0, 10.0, 1.0, 5.0, 0.0, 0.0, &progress), 0);
    EXPECT_EQ(contour.m_result.size(), 3u);
}

CPolyline Line(std::initializer_list<CXYZ0> points, bool closed = false) {
    CPolyline p;
    for (const CXYZ0& q : points)
        p.AddVertex(CVertex(q.x, q.y, q.z, CVertex::k3DPolylineVertex));
    if (closed)
        p.SetClosed();
    return p;
}

TEST(ContourTest, ThinningRules) {
    // A walk that came back to its start closes and loses the repeated vertex.
    CPolyline loop = Line({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {0, 0, 1}});
    EXPECT_EQ(CContour::ThinVertices(loop, 0.0), 1);
    EXPECT_TRUE(loop.IsClosed());
    EXPECT_EQ(loop.GetCount(), 4);

    // Five vertices or fewer are kept, but an open line loses its second-to-last vertex
    // when it lies within the tolerance of the last.
    CPolyline shortOpen = Line({{0, 0, 1}, {0.01, 0, 1}, {2, 0, 1}, {2.01, 0, 1}});
    EXPECT_EQ(CContour::ThinVertices(shortOpen, 0.1), 1);
    ASSERT_EQ(shortOpen.GetCount(), 3);
    EXPECT_EQ(shortOpen.GetVertex(1)->x, 0.01);
    EXPECT_EQ(shortOpen.GetVertex(2)->x, 2.01);

    // A longer open line is thinned, its last vertex kept.
    CPolyline longOpen = Line(
        {{0, 0, 1}, {0.05, 0, 1}, {1, 0, 1}, {1.05, 0, 1}, {2, 0, 1}, {3, 0, 1}, {3.05, 0, 1}});
    EXPECT_EQ(CContour::ThinVertices(longOpen, 0.1), 1);
    // Thinning stops at five vertices; then the second-to-last one (3) goes as well.
    ASSERT_EQ(longOpen.GetCount(), 4);
    EXPECT_EQ(longOpen.GetVertex(1)->x, 1.0);
    EXPECT_EQ(longOpen.GetVertex(2)->x, 2.0);
    EXPECT_EQ(longOpen.GetVertex(3)->x, 3.05);

    // A closed line smaller than the tolerance is dropped.
    CPolyline tiny = Line({{0, 0, 1}, {0.01, 0, 1}, {0.01, 0.01, 1}, {0, 0.01, 1}}, true);
    EXPECT_EQ(CContour::ThinVertices(tiny, 0.1), 0);
    CPolyline none;
    EXPECT_EQ(CContour::ThinVertices(none, 0.1), 0);
}

TEST(ContourTest, PiecesOfOneLevelJoinAtTheirEnds) {
    std::vector<CPolyline> pieces = {Line({{2, 0, 1}, {3, 0, 1}}), Line({{5, 5, 1}, {6, 5, 1}}),
                                     Line({{0, 0, 1}, {1, 0, 1}}), Line({{2, 0, 1}, {1, 0, 1}})};
    CContour::JoinLevelPolylines(pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].GetCount(), 4);
    EXPECT_EQ(pieces[1].GetCount(), 2);
}

}  // namespace
