// The sphere guide of a scan station: circles and labels by step, true azimuths on the horizon,
// meridian labels by vertical type, outlines densified the short or long way round, and radius.
#include "views/geometry/sphere_guide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const CPolyline& p) {
    std::vector<std::string> out;
    for (const CVertex& v : p.vertices)
        out.push_back(v.name);
    return out;
}

TEST(SphereGuide, DefaultStepsGiveEighteenCirclesEach) {
    CSphereGuide g;
    EXPECT_EQ(g.m_radius, 10.0);
    g.BuildAuto(CXYZ(100, 200, 5), 50, 1, 1, 0);
    ASSERT_EQ(g.m_parallels.size(), 18u);
    ASSERT_EQ(g.m_meridians.size(), 18u);
    for (const CPolyline& p : g.m_parallels) {
        EXPECT_EQ(p.GetCount(), 36);
        EXPECT_TRUE(p.IsClosed());
        for (const CVertex& v : p.vertices)
            EXPECT_NEAR(v.Distance(CXYZ0(100, 200, 5)), 50, 1e-9);
    }
    for (const CPolyline& m : g.m_meridians)
        EXPECT_EQ(m.GetCount(), 36);
    // The first parallel is the zenith; the tenth (e = 180) the horizon.
    EXPECT_NEAR(g.m_parallels[0].vertices[5].z, 55, 1e-6);
    for (const CVertex& v : g.m_parallels[9].vertices)
        EXPECT_NEAR(v.z, 5, 1e-6);
}

TEST(SphereGuide, HorizonCarriesTrueAzimuths) {
    CSphereGuide g;
    g.BuildAuto(CXYZ(0, 0, 0), 10, 1, 1, 0);
    const CPolyline& horizon = g.m_parallels[9];
    const std::vector<std::string> names = Names(horizon);
    EXPECT_EQ(names[0], "180");  // g = 0 lies on the far side: azimuth 180
    EXPECT_EQ(names[18], "0");
    EXPECT_EQ(names[27], "90");
    // The label names the azimuth at which the point really lies.
    for (const CVertex& v : horizon.vertices) {
        double elevation, azimuth;
        DirectionOf(v, CXYZ0(0, 0, 0), elevation, azimuth);
        const double labelled = std::stod(v.name);
        EXPECT_NEAR(std::remainder(azimuth - labelled, 360.0), 0.0, 1e-5) << v.name;
    }
    // Other parallels carry no labels.
    for (size_t i = 0; i < g.m_parallels.size(); ++i) {
        if (i == 9)
            continue;
        for (const CVertex& v : g.m_parallels[i].vertices)
            EXPECT_TRUE(v.name.empty());
    }
}

TEST(SphereGuide, LabelIntervals) {
    CSphereGuide g;
    g.BuildAuto(CXYZ(0, 0, 0), 10, 2, 0, 0);
    const std::vector<std::string> names = Names(g.m_parallels[9]);
    for (size_t k = 1; k <= names.size(); ++k)
        EXPECT_EQ(names[k - 1].empty(), k % 2 != 0) << k;  // every second point, from the 2nd
    for (const CPolyline& m : g.m_meridians)
        for (const CVertex& v : m.vertices)
            EXPECT_TRUE(v.name.empty());  // interval 0: no vertical-angle labels
}

TEST(SphereGuide, MeridianLabelsByVerticalType) {
    // The labelled meridian g = 180; its point m sits at index m / 10.
    struct Case {
        int type;
        std::map<int, std::string> labels;  // m -> label
    };
    const Case cases[] = {
        {0, {{90, "0"}, {10, "80"}, {170, "80"}, {100, "10"}, {270, "180"}, {350, "100"}}},
        {1, {{90, "90"}, {10, "10"}, {170, "10"}, {100, "80"}, {270, "-90"}, {350, "-10"}}},
    };
    for (const Case& c : cases) {
        CSphereGuide g;
        g.BuildAuto(CXYZ(0, 0, 0), 10, 1, 1, c.type);
        const std::vector<std::string> names = Names(g.m_meridians[0]);
        ASSERT_EQ(names.size(), 36u);
        EXPECT_EQ(names[0], "");   // m = 0: horizon, not labelled
        EXPECT_EQ(names[18], "");  // m = 180
        for (const auto& [m, label] : c.labels)
            EXPECT_EQ(names[size_t(m / 10)], label) << "type " << c.type << " m " << m;
        for (size_t i = 1; i < g.m_meridians.size(); ++i)
            for (const CVertex& v : g.m_meridians[i].vertices)
                EXPECT_TRUE(v.name.empty());
    }
}

TEST(SphereGuide, FixedStepsAndBadSteps) {
    CSphereGuide g;
    g.BuildFixed(CXYZ(0, 0, 0), 10, 30, 45, 1, 1, 0);
    EXPECT_EQ(g.m_parallels.size(), 6u);  // 90, 120, ..., 240
    EXPECT_EQ(g.m_parallels[0].GetCount(), 8);
    EXPECT_EQ(g.m_meridians.size(), 4u);  // 180, 225, 270, 315
    EXPECT_EQ(g.m_meridians[0].GetCount(), 12);
    g.BuildFixed(CXYZ(0, 0, 0), 10, 0, 10, 1, 1, 0);  // must not loop for ever
    EXPECT_TRUE(g.m_parallels.empty());
    EXPECT_TRUE(g.m_meridians.empty());
}

TEST(SphereGuide, CopyKeepsTheLines) {
    CSphereGuide g;
    g.BuildAuto(CXYZ(1, 2, 3), 7, 1, 1, 1);
    CSphereGuide copy;
    copy = g;
    EXPECT_EQ(copy.m_radius, 7);
    EXPECT_EQ(copy.m_centre.y, 2);
    EXPECT_EQ(copy.m_parallels.size(), 18u);
    EXPECT_EQ(copy.m_meridians[0].vertices[9].name, "90");
    copy.Reset();
    EXPECT_TRUE(copy.m_parallels.empty());
    EXPECT_EQ(copy.m_radius, 10);
}

TEST(SpherePoint, DirectionsRoundTrip) {
    struct Case {
        CXYZ0 point;
        double elevation, azimuth;
    };
    const CXYZ0 c(10, 20, 30);
    const Case cases[] = {
        {{11, 20, 30}, 0, 90},     // due east
        {{10, 21, 30}, 0, 0},      // due north
        {{9, 20, 30}, 0, 270},     // west: folded into [0, 360)
        {{10, 20, 31}, 90, 0},     // straight up
        {{10, 19, 29}, 315, 180},  // south and down
    };
    for (const Case& k : cases) {
        double elevation, azimuth;
        DirectionOf(k.point, c, elevation, azimuth);
        EXPECT_NEAR(elevation, k.elevation, 1e-5);
        EXPECT_NEAR(azimuth, k.azimuth, 1e-5);
    }
    CXYZ0 p;
    SpherePoint(p, 30, 60, 2, c);
    double elevation, azimuth;
    DirectionOf(p, c, elevation, azimuth);
    EXPECT_NEAR(elevation, 30, 1e-6);
    EXPECT_NEAR(azimuth, 60, 1e-6);
    EXPECT_NEAR(p.Distance(c), 2, 1e-12);
}

CPolyline Outline(const std::vector<CXYZ0>& points, bool closed, int scanArea = 0) {
    CPolyline p;
    for (const CXYZ0& q : points)
        p.AddVertex(CVertex(q.x, q.y, q.z));
    if (closed)
        p.SetClosed();
    p.scanArea = scanArea;
    return p;
}

TEST(DensifyAngleOutline, RectangleAcrossNorthTakesTheShortWay) {
    const CPolyline rect = Outline({{350, 0, 0}, {10, 0, 0}, {10, 20, 0}, {350, 20, 0}}, true);
    CPolyline out;
    ASSERT_TRUE(DensifyAngleOutline(rect, out, 10));
    EXPECT_TRUE(out.IsClosed());
    // Each 20-degree side gets two points: the corner and one between.
    ASSERT_EQ(out.GetCount(), 8);
    const double xs[] = {350, 360, 10, 10, 10, 0, 350, 350};
    const double ys[] = {0, 0, 0, 10, 20, 20, 20, 10};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(out.vertices[size_t(i)].x, xs[i], 1e-12) << i;
        EXPECT_NEAR(out.vertices[size_t(i)].y, ys[i], 1e-12) << i;
    }
}

TEST(DensifyAngleOutline, ScanAreaGoesTheLongWay) {
    // Marked as a scan area, the area from 10 round to 350 is the wide one: 340 degrees.
    const CPolyline rect = Outline({{10, 0, 0}, {350, 0, 0}, {350, 20, 0}, {10, 20, 0}}, true, 1);
    CPolyline out;
    ASSERT_TRUE(DensifyAngleOutline(rect, out, 10));
    // 34 points along the bottom, 2 up, 34 back along the top, 2 down.
    EXPECT_EQ(out.GetCount(), 34 + 2 + 34 + 2);
    EXPECT_NEAR(out.vertices[1].x, 20, 1e-12);    // forwards from 10
    EXPECT_NEAR(out.vertices[37].x, 340, 1e-12);  // backwards from 350
    // Unmarked, the same outline takes the short way.
    CPolyline plain = rect;
    EXPECT_EQ(plain.scanArea, 1);  // copies keep the mark
    plain.scanArea = 0;
    DensifyAngleOutline(plain, out, 10);
    EXPECT_EQ(out.GetCount(), 2 + 2 + 2 + 2);
}

TEST(DensifyAngleOutline, OpenShortAndDegenerateOutlines) {
    CPolyline out;
    // Open: ends on the last vertex; a step shorter than the side inserts nothing.
    EXPECT_FALSE(DensifyAngleOutline(Outline({{0, 0, 0}, {25, 5, 0}, {27, 5, 0}}, false), out, 10));
    EXPECT_FALSE(out.IsClosed());
    ASSERT_EQ(out.GetCount(), 2 + 1 + 1);
    EXPECT_EQ(out.vertices[1].x, 12.5);
    EXPECT_EQ(out.vertices[3].x, 27);
    // The elevation can set the count as well.
    DensifyAngleOutline(Outline({{0, 0, 0}, {0, 30, 0}}, false), out, 10);
    EXPECT_EQ(out.GetCount(), 4);
    // A closed outline of two vertices keeps both.
    EXPECT_TRUE(DensifyAngleOutline(Outline({{0, 0, 0}, {5, 0, 0}}, true), out, 10));
    EXPECT_EQ(out.GetCount(), 2);
    EXPECT_TRUE(DensifyAngleOutline(Outline({}, true), out, 10));
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(OutlineToSphere, PointsLieOnTheSphere) {
    const CPolyline rect = Outline({{350, 0, 0}, {10, 0, 0}, {10, 20, 0}, {350, 20, 0}}, true);
    CPolyline out;
    const CXYZ0 c(5, 5, 5);
    ASSERT_TRUE(OutlineToSphere(rect, c, 3, out, 10));
    ASSERT_EQ(out.GetCount(), 8);
    for (const CVertex& v : out.vertices)
        EXPECT_NEAR(v.Distance(c), 3, 1e-12);
    // The second point is due north on the horizon.
    EXPECT_NEAR(out.vertices[1].x, 5, 1e-7);
    EXPECT_NEAR(out.vertices[1].y, 8, 1e-7);
    EXPECT_NEAR(out.vertices[1].z, 5, 1e-12);
}

TEST(SphereGuideRadius, EnclosesTheDataWithinLimits) {
    // Data from (0, 0, 0) to (6, 8, 0): middle (3, 4, 0), half-diagonal 5.
    EXPECT_DOUBLE_EQ(SphereGuideRadius({3, 4, 0}, {0, 0, 0}, {6, 8, 0}, 1000), 5);
    EXPECT_DOUBLE_EQ(SphereGuideRadius({3, 4, 100}, {0, 0, 0}, {6, 8, 0}, 1000), 105);
    EXPECT_DOUBLE_EQ(SphereGuideRadius({3, 4, 100}, {0, 0, 0}, {6, 8, 0}, 50), 45);
    EXPECT_DOUBLE_EQ(SphereGuideRadius({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1000), 4);
    EXPECT_DOUBLE_EQ(SphereGuideRadius({0, 0, 0}, {0, 0, 0}, {100, 0, 0}, 2), 4);
}

}  // namespace
