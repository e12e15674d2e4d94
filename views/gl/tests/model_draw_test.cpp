// The drawing decisions of the model view without OpenGL: the layer an item is drawn with,
// the marker crosses, the strips of a polyline under area clipping, the TIN preview step and
// the view origin a rebuild keeps or recentres.
#include <gtest/gtest.h>

#include "model/data/model_data.h"
#include "tests/support/temp_dir.h"
#include "views/gl/model_draw.h"
#include "views/gl/view_math.h"

namespace {

TEST(ModelDraw, LayerDrawInfoGivesPaletteColourWidthAndRefusesHiddenLayers) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CModelData doc(settings);
    CLayer red;
    red.name = "R";
    red.colour = 1;
    red.width = 2;
    CLayer hidden;
    hidden.name = "H";
    hidden.colour = 3;
    hidden.on = 0;
    doc.m_layers = {red, hidden};

    CLayerDrawInfo info;
    ASSERT_TRUE(GetLayerDrawInfo(doc, "R", 0, true, false, info));
    EXPECT_EQ(info.color, 0x0000FFu);  // palette 1 is red, 0x00BBGGRR
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.index, 0);
    ASSERT_NE(info.layer, nullptr);
    EXPECT_EQ(info.layer->name, "R");
    EXPECT_FALSE(GetLayerDrawInfo(doc, "H", 0, true, false, info));
    // A name no layer has is shown in black, one pixel wide, solid.
    ASSERT_TRUE(GetLayerDrawInfo(doc, "none", 0, true, false, info));
    EXPECT_EQ(info.color, 0u);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.layer, nullptr);
    // The edit-locked view refuses every layer when asked to, and only then.
    EXPECT_FALSE(GetLayerDrawInfo(doc, "R", 0, true, true, info));
    EXPECT_TRUE(GetLayerDrawInfo(doc, "R", 0, false, true, info));
}

TEST(ModelDraw, CrossMarkersRoundHalfAwayAndReachOneFurtherDownAndLeft) {
    EXPECT_DOUBLE_EQ(RoundMarker(2.5), 3.0);
    EXPECT_DOUBLE_EQ(RoundMarker(-2.5), -3.0);
    EXPECT_DOUBLE_EQ(RoundMarker(2.49), 2.0);
    // Width value 2: half size 10, arms from x+10 to x-11 and from y+10 to y-11.
    const CCrossMarker m = CrossMarker(4.0, -6.0, 10.0);
    const double want[8] = {14.0, -6.0, -7.0, -6.0, 4.0, 4.0, 4.0, -17.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(m.v[i], want[i]) << i;
}

TEST(ModelDraw, PolylineStripsUnderAreaClipping) {
    using Strips = std::vector<std::vector<int>>;
    struct Case {
        const char* what;
        std::vector<int> flags;
        bool closed, areaClip;
        Strips want;
    } cases[] = {
        {"open, no clipping", {0, 0, 0}, false, false, {{0, 1, 2}}},
        {"closed, no clipping repeats the first", {0, 0, 0, 0}, true, false, {{0, 1, 2, 3, 0}}},
        {"closed square with its second vertex outside",
         {1, 0, 1, 1},
         true,
         true,
         {{0}, {2, 3, 0}}},
        {"closed, first vertex outside: no closing segment", {0, 1, 1, 1}, true, true, {{1, 2, 3}}},
        {"closed, last vertex outside", {1, 1, 1, 0}, true, true, {{0, 1, 2}}},
        {"closed line of two vertices is not closed under clipping", {1, 1}, true, true, {{0, 1}}},
        {"open, all outside", {0, 0, 0}, false, true, {}},
        {"open, a hole in the middle", {1, 1, 0, 1, 1}, false, true, {{0, 1}, {3, 4}}},
        {"flag 2 counts as outside for the strip", {1, 2, 1}, false, true, {{0}, {2}}},
        {"empty", {}, true, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolylineStrips(c.flags, c.closed, c.areaClip), c.want) << c.what;
}

TEST(ModelDraw, TinPreviewStepAgainstTheTriangleLimit) {
    struct Case {
        std::int64_t triangles;
        int limit, want;
    } cases[] = {
        {0, 200000, 0},
        {2, 200000, 0},
        {90000, 200000, 0},
        {100000, 200000, 0},
        {100001, 200000, 1},
        {150000, 200000, 1},
        {199999, 200000, 1},
        {200000, 200000, 1},
        {399999, 200000, 1},
        {400000, 200000, 2},
        {1000000, 200000, 5},
        {5000000000LL, 200000, 25000},
        {3, 1, 3},
        {1, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TinPreviewStep(c.triangles, c.limit), c.want) << c.triangles << " / " << c.limit;
}

TEST(ModelDraw, RebuildKeepsAnOriginInsideTheExtentAndRecentresOtherwise) {
    const CXYZ0 min(0.0, 0.0, 0.0), max(10.0, 20.0, 4.0), middle(5.0, 10.0, 2.0);
    const CXYZ0 station(7.0, 8.0, 9.0);
    struct Case {
        const char* what;
        int mode;
        bool camera, fitPending;
        CXYZ0 origin, want;
    } cases[] = {
        {"inside, no fit pending: kept", kPerspective, false, false, {1, 2, 3}, {1, 2, 3}},
        {"on the minimum corner: kept", kParallel, false, false, {0, 0, 0}, {0, 0, 0}},
        {"exactly on the maximum x: recentred", kPerspective, false, false, {10, 2, 3}, middle},
        {"below the minimum z: recentred", kMap2D, false, false, {1, 2, -0.5}, middle},
        {"fit pending: recentred", kPerspective, false, true, {1, 2, 3}, middle},
        {"camera view: kept even outside", kCameraView, true, true, {50, 50, 50}, {50, 50, 50}},
        {"device view: the station origin", kDeviceView, false, false, {1, 2, 3}, station},
    };
    for (const Case& c : cases) {
        const CXYZ0 got =
            RebuildViewOrigin(c.mode, c.camera, c.fitPending, c.origin, min, max, station);
        EXPECT_DOUBLE_EQ(got.x, c.want.x) << c.what;
        EXPECT_DOUBLE_EQ(got.y, c.want.y) << c.what;
        EXPECT_DOUBLE_EQ(got.z, c.want.z) << c.what;
    }
}

TEST(ModelDraw, TheColourRampRunsFromRedOverYellowAndCyanToBlue) {
    const struct {
        int entry;
        COLORREF want;
    } cases[] = {
        {0, 0x0000FF},   {255, 0x00FFFF}, {256, 0x00FFFF}, {300, 0x2CFFD3}, {511, 0xFFFF00},
        {512, 0xFFFF00}, {767, 0xFF0000}, {-5, 0x0000FF},  {900, 0xFF0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RampColor(c.entry), c.want) << c.entry;
}

TEST(ModelDraw, ColourModesPutHighAndNearInRedLowAndFarInBlue) {
    // Elevation over 10..30: the lowest point blue (767), the highest red (0).
    EXPECT_EQ(ElevationRampEntry(10.0, 10.0, 20.0), 767);
    EXPECT_EQ(ElevationRampEntry(30.0, 10.0, 20.0), 0);
    EXPECT_EQ(ElevationRampEntry(20.0, 10.0, 20.0), 384);
    EXPECT_EQ(ElevationRampEntry(-100.0, 10.0, 20.0), 767);  // clamped
    EXPECT_EQ(ElevationRampEntry(100.0, 10.0, 20.0), 0);
    // Distance: near red, far blue.
    EXPECT_EQ(DistanceRampEntry(5.0, 5.0, 10.0), 0);
    EXPECT_EQ(DistanceRampEntry(15.0, 5.0, 10.0), 767);
    EXPECT_EQ(DistanceRampEntry(10.0, 5.0, 10.0), 384);
    // Intensity: high red, low blue; grey from black to white.
    EXPECT_EQ(IntensityRampEntry(100.0f, 0.0f, 100.0f), 0);
    EXPECT_EQ(IntensityRampEntry(0.0f, 0.0f, 100.0f), 767);
    EXPECT_EQ(IntensityGrey(0.0f, 0.0f, 100.0f), 0);
    EXPECT_EQ(IntensityGrey(100.0f, 0.0f, 100.0f), 255);
    EXPECT_EQ(IntensityGrey(50.0f, 0.0f, 100.0f), 127);
    EXPECT_EQ(IntensityGrey(500.0f, 0.0f, 100.0f), 255);
    // A cloud of one intensity (or a flat model) sits in the middle of either scale.
    EXPECT_EQ(IntensityGrey(7.0f, 7.0f, 7.0f), 128);
    EXPECT_EQ(IntensityRampEntry(7.0f, 7.0f, 7.0f), 384);
    EXPECT_EQ(ElevationRampEntry(3.0, 3.0, 0.0), 384);
}

TEST(ModelDraw, SettingsColoursAndTheirDefaults) {
    EXPECT_EQ(SelectedObjectsColor(nullptr), 0x0000FFu);
    EXPECT_EQ(PointNameColor(nullptr, false), 0x00FF00u);
    EXPECT_EQ(PointNameColor(nullptr, true), 0x000000u);
    EXPECT_EQ(CoordinateValueColor(nullptr), 0x000000u);
    AppSettings s;
    s.colors[8] = 0x123456;
    s.fontColors[1] = 0x111111;
    s.fontColors[4] = 0x444444;
    s.fontColors[5] = 0x555555;
    EXPECT_EQ(SelectedObjectsColor(&s), 0x123456u);
    EXPECT_EQ(PointNameColor(&s, true), 0x111111u);
    EXPECT_EQ(PointNameColor(&s, false), 0x444444u);
    EXPECT_EQ(CoordinateValueColor(&s), 0x555555u);
}

}  // namespace
