// The scan pages' area and progress arithmetic: outlines per kind, corner checks, polygons and
// the area carried to the other page.
#include "instrument/ui/scan_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "instrument/geometry/angles.h"
#include "platform/base/prompt.h"

namespace {

// Copies the outline's vertices in stored order as pairs of H (x) and elevation (y), so a test can
// compare them by index with a table of expected corners.
std::vector<std::pair<double, double>> Vertices(const CPolyline& p) {
    std::vector<std::pair<double, double>> out;
    for (const CVertex& v : p.vertices)
        out.emplace_back(v.x, v.y);
    return out;
}

// The member order matters: `page` is built with the address of `area`, so `area` comes first, and
// `prompts` exists before the constructor body calls into the page. A copy of a Page would still
// point at the outline of the one it was copied from.
struct Page {
    CPolyline area;
    C4400RXCtrlPageScanCore page{&area};
    platform::RecordingPrompts prompts;
    Page(bool zenith, int kind) {
        page.m_bZenithModel = zenith;
        page.SetAreaKind(kind);
    }
    // Enters both corners in the angle convention of the page's model, zenith or elevation, then
    // confirms the upper left before the lower right. The results of the two calls are dropped, so
    // a refused corner shows up only in the prompts and the outline.
    void Corners(double h1, double v1, double h2, double v2) {
        page.m_dUpperLeftH = h1;
        page.m_dUpperLeftV = v1;
        page.m_dLowerRightH = h2;
        page.m_dLowerRightV = v2;
        page.SetUpperLeft();
        page.SetLowerRight();
    }
};

TEST(ScanPageArea, OutlinePerAreaKind) {
    using V = std::vector<std::pair<double, double>>;
    // The kind decides how much of the typed corners survives: a rectangle keeps all four numbers,
    // all-around replaces H by 0 and 359.9999, one line uses the first H twice, and the full field
    // ignores the corners and runs from 90 down to 320, that is -40.
    struct Case {
        int kind;
        bool zenith;
        V expected;
    };
    // Corners: H 10 and 30; zenith 60 and 100 (elevations 30 and -10, that is 350).
    const Case cases[] = {
        {kAreaRectangle, true, {{10, 30}, {10, 350}, {30, 350}, {30, 30}}},
        {kAreaAllAround, true, {{0, 30}, {0, 350}, {359.9999, 350}, {359.9999, 30}}},
        {kAreaOneLine, true, {{10, 30}, {10, 350}, {10, 350}, {10, 30}}},
        {kAreaFullFov, true, {{0, 90}, {0, 320}, {359.9999, 320}, {359.9999, 90}}},
        {kAreaFullFov, false, {{0, 90}, {0, 320}, {359.9999, 320}, {359.9999, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " zenith " << c.zenith);
        Page p(c.zenith, c.kind);
        // Both branches enter the same directions: 90 - 60 = 30 and 90 - 100 = -10. The full-field
        // outline must therefore come out the same for either kind of model.
        if (c.zenith)
            p.Corners(10, 60, 30, 100);
        else
            p.Corners(10, 30, 30, -10);
        ASSERT_EQ(p.area.GetCount(), 4);
        const V got = Vertices(p.area);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9) << i;
            double e = got[i].second, want = c.expected[i].second;
            // The outline may hold a lower elevation as -10 or as 350; folding it to 0..360 first
            // lets one expected value serve both.
            NormalizeAngle360(e);
            EXPECT_NEAR(e, want, 1e-9) << i;
        }
        EXPECT_TRUE(p.area.IsClosed());
        EXPECT_EQ(p.area.scanArea, 1);
        // The label names the vertex to be entered next: four corners are in, so it reads 5.
        EXPECT_EQ(p.page.m_strVertexLabel, "Vertex No.5");
        EXPECT_TRUE(p.prompts.shown().empty());
    }
}

TEST(ScanPageArea, ElevationChecksOfTheCorners) {
    struct Case {
        bool zenith;
        int kind;
        double v;
        bool accepted;
    };
    // The limits are elevations whatever the model's convention: zenith 140 is elevation -50 and
    // passes, 141 is -51 and is refused. One line reaches lower, and -80 is still taken.
    const Case cases[] = {
        {false, kAreaRectangle, -50, true},  {false, kAreaRectangle, 90, true},
        {false, kAreaRectangle, -60, false}, {true, kAreaRectangle, 140, true},
        {true, kAreaRectangle, 141, false},  {false, kAreaOneLine, -80, true},
        {false, kAreaPolygon, -60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " zenith " << c.zenith << " kind " << c.kind);
        Page p(c.zenith, c.kind);
        p.page.m_dUpperLeftV = c.v;
        // A polygon takes its points through AddVertex, the other kinds here through SetUpperLeft;
        // both report a refusal by returning false.
        const bool accepted = c.kind == kAreaPolygon ? p.page.AddVertex() : p.page.SetUpperLeft();
        EXPECT_EQ(accepted, c.accepted);
        if (c.kind != kAreaPolygon) {
            EXPECT_EQ(p.page.m_bUpperLeftSet, c.accepted ? 1 : 0);
        }
        // A refusal shows exactly one prompt and an accepted angle shows none. The size is
        // asserted because the text of the first prompt is read next.
        ASSERT_EQ(p.prompts.shown().size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(p.prompts.shown()[0].text, "Invalid Angle.");
        }
    }
}

TEST(ScanPageArea, ChoosingAnotherKindClearsCornersAndOutline) {
    Page p(true, kAreaRectangle);
    p.Corners(10, 60, 30, 100);
    ASSERT_EQ(p.area.GetCount(), 4);
    // Corners typed for one kind must not leak into the next, so the change drops the outline,
    // both set flags and all four angles.
    p.page.SetAreaKind(kAreaAllAround);
    EXPECT_EQ(p.area.GetCount(), 0);
    EXPECT_EQ(p.page.m_bUpperLeftSet + p.page.m_bLowerRightSet, 0);
    EXPECT_EQ(
        p.page.m_dUpperLeftH + p.page.m_dUpperLeftV + p.page.m_dLowerRightH + p.page.m_dLowerRightV,
        0.0);
}

TEST(ScanPageArea, PolygonVerticesBackAndClose) {
    Page p(false, kAreaPolygon);
    p.page.BackVertex();  // nothing to remove
    for (auto [h, v] : {std::pair{10.0, 5.0}, std::pair{20.0, 5.0}}) {
        p.page.m_dUpperLeftH = h;
        p.page.m_dUpperLeftV = v;
        ASSERT_TRUE(p.page.AddVertex());
    }
    p.page.CloseArea();  // two vertices: nothing happens
    EXPECT_FALSE(p.area.IsClosed());
    p.page.m_dUpperLeftH = 15.0;
    p.page.m_dUpperLeftV = 20.0;
    p.page.AddVertex();
    p.page.CloseArea();
    EXPECT_TRUE(p.area.IsClosed());
    EXPECT_EQ(p.page.m_strVertexLabel, "Vertex No.4");
    // On a closed polygon one step back does two things: it opens the outline and removes the last
    // vertex, leaving two of three.
    p.page.BackVertex();
    EXPECT_FALSE(p.area.IsClosed());
    EXPECT_EQ(p.area.GetCount(), 2);
    // Outlines made from corners carry 1 here; a polygon keeps 0.
    EXPECT_EQ(p.area.scanArea, 0);
}

TEST(ScanPageArea, TheSavedAreaIsCarriedToTheOtherPage) {
    CPolyline shared;
    CSavedScanArea saved;
    // Both pages work on the same outline object, so the saved record has to carry only the
    // settings and corners.
    C4400RXCtrlPageScanCore grid(&shared), feature(&shared);
    grid.SetAreaKind(kAreaRectangle);
    grid.m_dUpperLeftH = 10;
    grid.m_dUpperLeftV = 60;
    grid.m_dLowerRightH = 30;
    grid.m_dLowerRightV = 100;
    grid.SetUpperLeft();
    grid.SetLowerRight();
    grid.m_nEdmMode = 1;
    grid.m_nNpMode = 2;
    grid.m_strScanName = "SCAN007";
    grid.SaveTo(saved);
    feature.LoadFrom(saved);
    EXPECT_EQ(feature.m_nAreaKind, kAreaRectangle);
    // The two flags are 0 or 1, so a sum of 2 means both corners arrived as set.
    EXPECT_EQ(feature.m_bUpperLeftSet + feature.m_bLowerRightSet, 2);
    EXPECT_EQ(feature.m_dLowerRightV, 100);
    EXPECT_EQ(feature.m_nEdmMode, 1);
    EXPECT_EQ(feature.m_nNpMode, 2);
    EXPECT_EQ(feature.m_strScanName, "SCAN007");
    EXPECT_EQ(feature.m_strVertexLabel, "Vertex No.5");
    EXPECT_EQ(feature.m_pArea->GetCount(), 4);  // both pages show the one outline
    // Nothing is taken over from a record that was never saved.
    C4400RXCtrlPageScanCore fresh(&shared);
    // A default record must leave the page's own starting name in place instead of overwriting it
    // with an empty one.
    fresh.LoadFrom(CSavedScanArea{});
    EXPECT_EQ(fresh.m_strScanName, "SCAN001");
}

// A count beyond the total starts over, so 150 of 100 reads 50%, while exactly 100 of 100 stays at
// 100%. A total of 0 gives 0% instead of a division by zero, and negative seconds read as none
// left.
TEST(ScanPageProgress, PercentRuleAndTexts) {
    EXPECT_EQ(PercentText(150, 100), "50%");
    EXPECT_EQ(PercentText(100, 100), "100%");
    EXPECT_EQ(PercentText(37, 74), "50%");
    EXPECT_EQ(PercentText(5, 0), "0%");
    EXPECT_EQ(TotalPointsText(12, 0, 0), "12");
    EXPECT_EQ(TotalPointsText(12, 3, 4), "12 ( H:3  V:4 )");
    EXPECT_EQ(ScanRangeText(20, 1.5), "H: 20.0000 V: 1.5000");
    EXPECT_EQ(RemainingTimeText(3725), "1 h 2 min 5 sec");
    EXPECT_EQ(RemainingTimeText(0), "0 h 0 min 0 sec");
    EXPECT_EQ(RemainingTimeText(-9), "0 h 0 min 0 sec");
}

TEST(ScanPageProgress, RemainingTimeFromTheEstimateThenFromTheRing) {
    CRemainingTime t(20);
    // The first ten points show the strategy's estimate plus 5.7 s a point still to come.
    EXPECT_EQ(t.AfterPoint(0, 3, 50), static_cast<int>(50 + 20 * 5.7));
    // The estimate passed in replaces the earlier one at each point: for k = 1 the result is 40 +
    // 19 * 5.7 = 148.3, cut to 148.
    for (int k = 1; k < 10; ++k)
        EXPECT_EQ(t.AfterPoint(k, 3, 40), static_cast<int>(40 + (20 - k) * 5.7)) << k;
    // From the tenth on: the ring of ten times, the newest counted twice, a tenth each.
    EXPECT_EQ(t.AfterPoint(10, 5, 0), (20 - 10) * ((5 + 9 * 3 + 5) / 10));
    // The new time of 0 enters the ring as 1: 5 + 1 + 24 + 1 = 31, a tenth is 3, and nine points
    // give 27 s.
    EXPECT_EQ(t.AfterPoint(11, 0, 0), (20 - 11) * ((5 + 1 + 8 * 3 + 1) / 10));  // at least 1 s
}

TEST(ScanPageOneLine, TheChosenArcIsSplitIntoThirds) {
    struct Case {
        double v1, v2;
        int choice, verticalFlag;
        bool split;
        // Listed in the order of the outline's vertices after the split: one end, the two inner
        // points counted back from it, then the end where the arc starts.
        double zeniths[4];  // e, m2, m1, s
    };
    // Choice 1 is the arc from v1 up to v2, choice -1 the one that passes through 360. For 60 and
    // 120 the latter runs from 120 to 420, 300 degrees, so its thirds of 100 fall at 220 and 320.
    // With 150 moved to 230.1 the arc is 189.9 long and the step is 63.3.
    const Case cases[] = {
        {60, 120, -1, 0, true, {60, 320, 220, 120}},
        {60, 120, 1, 0, false, {}},
        {10, 300, 1, 0, true, {300, 203.3333333333, 106.6666666667, 10}},
        // A lower end in the band below the horizon is moved out of it.
        {60, 150, 1, 0, false, {}},
        {60, 150, -1, 0, true, {60, 356.7, 293.4, 230.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v1 << ".." << c.v2 << " choice " << c.choice);
        CPolyline outline;
        for (int i = 0; i < 4; ++i)
            outline.AddVertex(CVertex(10, 0, 0, 32));
        outline.SetClosed();
        EXPECT_EQ(SplitOneLineArc(outline, c.v1, c.v2, c.choice, c.verticalFlag), c.split);
        if (!c.split) {
            // An arc that needs no split leaves the outline closed; a split one is opened, since
            // its four vertices then form a line.
            EXPECT_TRUE(outline.IsClosed());
            continue;
        }
        EXPECT_FALSE(outline.IsClosed());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(outline.vertices[i].y, ComplementAngle90(c.zeniths[i]), 1e-9) << i;
    }
    CPolyline three;
    for (int i = 0; i < 3; ++i)
        three.AddVertex(CVertex(10, 0, 0, 32));
    // The split overwrites four vertices by position, so an outline with another count is rejected
    // by an exception.
    EXPECT_THROW(SplitOneLineArc(three, 60, 120, -1, 0), std::invalid_argument);
}

// The first label runs from the smaller zenith angle to the larger, whatever order they are passed
// in, and the second runs back. With the flag at 1 they show elevations: 90 - 60 = 30, and 90 -
// 120 = -30 folded to 330. An arc that is not offered gets a single blank.
TEST(ScanPageOneLine, ArcLabels) {
    EXPECT_EQ(OneLineArcLabels(120, 60, 0)[0], "60.0000 - 120.0");
    EXPECT_EQ(OneLineArcLabels(120, 60, 0)[1], "120.0000 - 60.0");
    EXPECT_EQ(OneLineArcLabels(60, 120, 1)[0], "30.0000 - 330.0");
    EXPECT_EQ(OneLineArcLabels(140, 200, 0)[1], " ");
}

}  // namespace
