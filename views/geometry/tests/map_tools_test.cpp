// The map tools' arithmetic: the zoom ladder, angle folding, the pick radius, scale entry ranges
// and dividing open and closed polylines.
#include "views/geometry/map_tools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MapZoomLadder, StepsInAndOut) {
    struct Case {
        double from, in, out;
    };
    // Below 1 the ladder 1, 1/2, 1/2.5, 1/5, 1/10, ...; from 1 up the powers of two.
    const Case cases[] = {
        {0.5, 1.0, 0.4}, {1.0, 2.0, 0.5},  {3.0, 4.0, 2.0},       {4.0, 8.0, 2.0},
        {0.4, 0.5, 0.2}, {0.45, 0.5, 0.4}, {0.2, 0.4, 0.1},       {0.1, 0.2, 0.05},
        {0.7, 1.0, 0.5}, {1.5, 2.0, 1.0},  {0.002, 0.004, 0.001}, {2.0, 4.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MapZoomInStep(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(MapZoomOutStep(c.from), c.out) << c.from;
    }
    // In and out again come back to a rung of the ladder.
    EXPECT_DOUBLE_EQ(MapZoomOutStep(MapZoomInStep(0.04)), 0.04);
    // A zoom of 0 or less cannot be stepped and stays; the largest powers of two end.
    EXPECT_EQ(MapZoomOutStep(0.0), 0.0);
    EXPECT_EQ(MapZoomInStep(1e308), 1e308);
}

TEST(MapAngles, NormalizeFoldsByWholeTurns) {
    const double cases[][2] = {
        {270, -90}, {-270, 90}, {540, 180}, {180, 180},   {-180, -180}, {190, -170},
        {0, 0},     {360, 0},   {-360, 0},  {720.5, 0.5}, {-190, 170},  {179.999, 179.999},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NormalizeMapAngle(c[0]), c[1]) << c[0];
}

TEST(MapAngles, Omega36StepsPassTheHalfTurn) {
    double omega = 0.0;
    std::vector<double> seen;
    for (int i = 0; i < 36; ++i) {
        omega = NormalizeMapAngle(omega + 10.0);
        seen.push_back(omega);
    }
    EXPECT_EQ(seen[16], 170.0);
    EXPECT_EQ(seen[17], 180.0);
    EXPECT_EQ(seen[18], -170.0);
    EXPECT_EQ(seen[35], 0.0);
}

TEST(MapPickRadius, TheCircleCounts) {
    EXPECT_TRUE(IsWithinPickRadius(50, 0, kMapPickRadius));
    EXPECT_TRUE(IsWithinPickRadius(30, -40, kMapPickRadius));
    EXPECT_FALSE(IsWithinPickRadius(50.01, 0, kMapPickRadius));
    EXPECT_TRUE(IsWithinPickRadius(0, 100, kMapControlPointRadius));
    EXPECT_FALSE(IsWithinPickRadius(0, 100.01, kMapControlPointRadius));
}

TEST(MapScaleEntry, RangeIsInclusive) {
    EXPECT_FALSE(IsScaleEntryInRange(0.0));
    EXPECT_FALSE(IsScaleEntryInRange(2000000.0));
    EXPECT_FALSE(IsScaleEntryInRange(-500.0));
    EXPECT_TRUE(IsScaleEntryInRange(0.000001));
    EXPECT_TRUE(IsScaleEntryInRange(1000000.0));
    EXPECT_TRUE(IsScaleEntryInRange(500.0));
}

CPolyline Line(int n, bool closed) {
    CPolyline p;
    for (int i = 0; i < n; ++i)
        p.AddVertex(CVertex(i, 10 * i, 0));
    if (closed)
        p.SetClosed();
    return p;
}

std::vector<int> Xs(const CPolyline& p) {
    std::vector<int> xs;
    for (const CVertex& v : p.vertices)
        xs.push_back(int(v.x));
    return xs;
}

TEST(MapDivide, OpenPolylineAtItsEnds) {
    // At vertex 0 the divided polyline goes and a copy of all five is added at the end.
    std::vector<CPolyline> lines = {Line(2, false), Line(5, false)};
    ASSERT_TRUE(DividePolylineAt(lines, 1, 0, false));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Xs(lines[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(Xs(lines[1]), (std::vector<int>{0, 1, 2, 3, 4}));

    // At vertex 4 nothing is added and the polyline keeps its five vertices.
    lines = {Line(5, false)};
    ASSERT_TRUE(DividePolylineAt(lines, 0, 4, false));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Xs(lines[0]), (std::vector<int>{0, 1, 2, 3, 4}));

    // In the middle both halves share the vertex.
    lines = {Line(5, false)};
    ASSERT_TRUE(DividePolylineAt(lines, 0, 2, false));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Xs(lines[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Xs(lines[1]), (std::vector<int>{2, 3, 4}));
}

TEST(MapDivide, AfterASideAndClosedPolylines) {
    struct Case {
        int n;
        bool closed;
        int v;
        bool side;
        std::vector<std::vector<int>> result;
    };
    const Case cases[] = {
        // The side 1-2 removed.
        {5, false, 1, true, {{0, 1}, {2, 3, 4}}},
        // The first side: the divided polyline goes, the rest stays.
        {5, false, 0, true, {{1, 2, 3, 4}}},
        // The last side: a tail of one vertex is not kept.
        {5, false, 3, true, {{0, 1, 2, 3}}},
        // Closed at a vertex: opened with the vertex at both ends.
        {4, true, 2, false, {{2, 3, 0, 1, 2}}},
        // Closed after a side: the side goes.
        {4, true, 2, true, {{3, 0, 1, 2}}},
        {4, true, 3, true, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<CPolyline> lines = {Line(c.n, c.closed)};
        ASSERT_TRUE(DividePolylineAt(lines, 0, c.v, c.side));
        ASSERT_EQ(lines.size(), c.result.size()) << c.v;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Xs(lines[i]), c.result[i]) << c.v << " " << c.side;
            EXPECT_FALSE(lines[i].IsClosed());
        }
    }
}

TEST(MapDivide, SmoothingGoesWhenTwoVerticesAreLeftAndBadInputChangesNothing) {
    std::vector<CPolyline> lines = {Line(4, false)};
    lines[0].SetSmoothKind(CPolyline::kSmoothBSpline);
    ASSERT_TRUE(DividePolylineAt(lines, 0, 1, false));
    EXPECT_EQ(lines[0].smoothKind, CPolyline::kSmoothNone);     // 0, 1
    EXPECT_EQ(lines[1].smoothKind, CPolyline::kSmoothBSpline);  // 1, 2, 3

    std::vector<CPolyline> one = {Line(1, false)};
    EXPECT_FALSE(DividePolylineAt(one, 0, 0, false));
    EXPECT_FALSE(DividePolylineAt(one, 1, 0, false));
    std::vector<CPolyline> five = {Line(5, false)};
    EXPECT_FALSE(DividePolylineAt(five, 0, 5, false));
    EXPECT_FALSE(DividePolylineAt(five, 0, -1, true));
    EXPECT_EQ(Xs(five[0]).size(), 5u);
}

}  // namespace
