// The drawing decisions of the model view without OpenGL: the layer an item is drawn with,
// the marker crosses, the strips of a polyline under area clipping, the TIN preview step,
// the view origin a rebuild keeps or recentres, the volume elements' opacity, the screen
// grid, the colour bar, the ortho frame and the photographs placed in the model.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/polyline.h"
#include "model/data/model_data.h"
#include "orientation/camera/image.h"
#include "orientation/rot/rotation.h"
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

TEST(ModelDraw, VolumeCellsFadeWithTheirCountAndUnderThePointPreview) {
    const struct {
        std::size_t elements;
        bool inertia;
        int step;
        float want;
    } cases[] = {
        {1000, false, 0, 0.8f}, {1001, false, 1, 0.6f},  {5000, false, 0, 0.6f},
        {10000, true, 1, 0.6f}, {10001, false, 0, 0.4f}, {5000, false, 3, 0.6f / 7.0f},
        {5000, true, 3, 0.6f},  {200, false, 1, 0.8f},   {20000, false, 5, 0.4f / 9.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(VolumeCellAlpha(c.elements, c.inertia, c.step), c.want)
            << c.elements << " elements, step " << c.step << (c.inertia ? ", inertia" : "");
}

TEST(ModelDraw, ScreenGridOfAClippedAreaTakesASeventhOfItsLongerSide) {
    // 350 x 120 pixels from (100, 40): step 50, 8 vertical and 3 horizontal lines.
    const CScreenGrid g = ScreenGridLines(100.0, 40.0, 450.0, 160.0);
    EXPECT_DOUBLE_EQ(g.step, 50.0);
    ASSERT_EQ(g.xs.size(), 8u);
    ASSERT_EQ(g.ys.size(), 3u);
    for (size_t k = 0; k < g.xs.size(); ++k)
        EXPECT_DOUBLE_EQ(g.xs[k], 100.0 + 50.0 * double(k));
    EXPECT_DOUBLE_EQ(g.ys[0], 40.0);
    EXPECT_DOUBLE_EQ(g.ys[1], 90.0);
    EXPECT_DOUBLE_EQ(g.ys[2], 140.0);
    EXPECT_DOUBLE_EQ(g.right, 450.0);
    EXPECT_DOUBLE_EQ(g.bottom, 140.0);  // whole steps only
    // A tall area steps by its height.
    const CScreenGrid tall = ScreenGridLines(0.0, 0.0, 30.0, 700.0);
    EXPECT_DOUBLE_EQ(tall.step, 100.0);
    EXPECT_EQ(tall.xs.size(), 1u);
    EXPECT_EQ(tall.ys.size(), 8u);
    // Nothing clipped (the bounds never set) draws no line rather than millions.
    const CScreenGrid none = ScreenGridLines(1e308, 1e308, -1e308, -1e308);
    EXPECT_LE(none.xs.size() + none.ys.size(), 2u);
}

TEST(ModelDraw, ColourBarTextsAndColoursPerMode) {
    CColorLegendTexts t;
    EXPECT_FALSE(ColorLegendTexts(0, 0.0, 1.0, t));
    EXPECT_FALSE(ColorLegendTexts(5, 0.0, 1.0, t));
    ASSERT_TRUE(ColorLegendTexts(1, 0.0, 1.0, t));
    EXPECT_EQ(t.title, kIdsLegendIntensity);
    EXPECT_EQ(t.upper, "100 %");
    EXPECT_EQ(t.lower, "0 %");
    ASSERT_TRUE(ColorLegendTexts(3, 12.5, 3.25, t));
    EXPECT_EQ(t.title, kIdsLegendElevation);
    EXPECT_EQ(t.upper, "15.7500");
    EXPECT_EQ(t.lower, "12.5000");
    ASSERT_TRUE(ColorLegendTexts(4, 12.5, 8.0, t));
    EXPECT_EQ(t.title, kIdsLegendDistance);
    EXPECT_EQ(t.upper, "8.0000");
    EXPECT_EQ(t.lower, "0.0");
    // The top of the bar holds the highest values: red for elevation, blue (far) for
    // distance; white to black for grey intensity.
    EXPECT_EQ(ColorLegendStep(3, 0), 0x0000FFu);
    EXPECT_EQ(ColorLegendStep(3, 79), RampColor(758));
    EXPECT_EQ(ColorLegendStep(4, 0), 0xFF0000u);
    EXPECT_EQ(ColorLegendStep(4, 79), RampColor(767 - 758));
    EXPECT_EQ(ColorLegendStep(2, 40), RampColor(384));
    EXPECT_EQ(ColorLegendStep(1, 0), 0xFFFFFFu);
    EXPECT_EQ(ColorLegendStep(1, 40), 0x7F7F7Fu);
}

TEST(ModelDraw, OrthoFrameLiesHalfTheDiagonalBehindTheOrigin) {
    // Extent 0..6 x 0..8 x 0..0: diagonal 10, so the plane lies 5 behind the origin.
    const CXYZ0 origin(3.0, 4.0, 2.0), min(0.0, 0.0, 0.0), max(6.0, 8.0, 0.0);
    CPolyline frame;
    frame.AddVertex(CVertex(9.0, 9.0, 9.0));  // emptied first
    OrthoImageFrame(CWPK(0.0, 0.0, 0.0), -1.0, 5.0, 2.0, 7.0, origin, min, max, frame);
    ASSERT_EQ(frame.GetCount(), 4);
    EXPECT_TRUE(frame.IsClosed());
    const double want[4][4] = {{-1, 2, 0, 0}, {5, 2, 1, 0}, {5, 7, 1, 1}, {-1, 7, 0, 1}};
    for (int k = 0; k < 4; ++k) {
        const CVertex& v = *frame.GetVertex(k);
        EXPECT_NEAR(v.x, want[k][0], 1e-12) << k;
        EXPECT_NEAR(v.y, want[k][1], 1e-12) << k;
        EXPECT_NEAR(v.z, -3.0, 1e-12) << k;  // 2 - 10 / 2
        EXPECT_FLOAT_EQ(v.u, float(want[k][2])) << k;
        EXPECT_FLOAT_EQ(v.v, float(want[k][3])) << k;
    }
    // An image of a facade (turned 90 degrees about x) stands upright behind the origin.
    OrthoImageFrame(CWPK(90.0, 0.0, 0.0), 0.0, 2.0, 0.0, 1.0, origin, min, max, frame);
    CRot r;
    r.FromAnglesDeg(CWPK(90.0, 0.0, 0.0));
    for (int k = 0; k < 4; ++k) {
        const CVertex& v = *frame.GetVertex(k);
        double x, y, z;
        r.Transform(v.x, v.y, v.z, x, y, z);  // back into the image's plane
        double ox, oy, oz;
        r.Transform(origin.x, origin.y, origin.z, ox, oy, oz);
        EXPECT_NEAR(z, oz - 5.0, 1e-9) << k;
    }
}

// A 1000 x 800 pixel image of 0.01 mm pixels, principal point in the middle, looking down
// from (10, 20, 30) with the identity rotation.
CImage DownwardImage() {
    CImage image;
    image.width = 1000;
    image.height = 800;
    image.pixelSize.Set(0.01, 0.01, 0.0);
    image.camera.principalPoint.Set(5.0, 4.0, 0.0);
    image.camera.focalLength = 35.0;
    image.center.Set(10.0, 20.0, 30.0);
    image.rotation.SetIdentity();
    return image;
}

TEST(ModelDraw, CameraFramesAreFiftyPixelsWideAtTheFitScale) {
    CImage image = DownwardImage();
    CPolyline outline;
    CXYZ0 direction;
    // Fit scale 5 px a unit: 50 px is 10 units over the 10 mm wide photo, E = 1.
    ASSERT_TRUE(CameraFrameOutline(image, 5.0, outline, direction));
    ASSERT_EQ(outline.GetCount(), 4);
    const double want[4][2] = {{-5.0, -4.0}, {5.0, -4.0}, {5.0, 4.0}, {-5.0, 4.0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        const CVertex& v = *outline.GetVertex(k);
        EXPECT_NEAR(v.x, 10.0 + want[k][0], 1e-9) << k;
        EXPECT_NEAR(v.y, 20.0 + want[k][1], 1e-9) << k;
        EXPECT_NEAR(v.z, 30.0, 1e-9) << k;
        EXPECT_FLOAT_EQ(v.u, uv[k][0]);
        EXPECT_FLOAT_EQ(v.v, uv[k][1]);
    }
    EXPECT_NEAR(direction.z, -1.0, 1e-12);
    // A camera turned about z by 90 degrees: the frame and the left-to-right edge turn with
    // it (the rotation takes the model into the camera, so its transpose places the frame).
    image.rotation.FromAnglesDeg(CWPK(0.0, 0.0, 90.0));
    ASSERT_TRUE(CameraFrameOutline(image, 5.0, outline, direction));
    const CVertex& a = *outline.GetVertex(0);
    const CVertex& b = *outline.GetVertex(1);
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 10.0, 1e-9);
    EXPECT_NEAR(std::fabs(b.x - a.x), 0.0, 1e-9);
    // Without a size, or pixels that do not convert, there is no frame.
    image.width = 0;
    EXPECT_FALSE(CameraFrameOutline(image, 5.0, outline, direction));
    image = DownwardImage();
    image.pixelSize.Set(0.0, 0.0, 0.0);
    EXPECT_FALSE(CameraFrameOutline(image, 5.0, outline, direction));
}

TEST(ModelDraw, PanoramasNeedAShortLensAndAStationWithinAMetre) {
    EXPECT_TRUE(CanBePanorama(35.0));
    EXPECT_TRUE(CanBePanorama(199.999));
    EXPECT_FALSE(CanBePanorama(200.0));
    EXPECT_FALSE(CanBePanorama(350.0));
    const CXYZ0 origin(100.0, 200.0, 10.0);
    EXPECT_TRUE(PanoramaInReach(CXYZ0(100.0, 200.0, 10.0), origin, 1.0));
    EXPECT_TRUE(PanoramaInReach(CXYZ0(101.0, 200.0, 10.0), origin, 1.0));
    EXPECT_FALSE(PanoramaInReach(CXYZ0(101.5, 200.0, 10.0), origin, 1.0));      // 1.5 m
    EXPECT_TRUE(PanoramaInReach(CXYZ0(101.5, 200.0, 10.0), origin, 0.001));     // 1.5 mm
    EXPECT_FALSE(PanoramaInReach(CXYZ0(100.0, 200.0, 1510.0), origin, 0.001));  // 1.5 m in mm
    // The patch lies at the principal distance from the station, facing along -x turned.
    CImage image = DownwardImage();
    CPolyline outline;
    CXYZ0 direction;
    ASSERT_TRUE(PanoramaOutline(image, outline, direction));
    ASSERT_EQ(outline.GetCount(), 4);
    EXPECT_NEAR(outline.GetVertex(0)->x, -5.0, 1e-9);
    EXPECT_NEAR(outline.GetVertex(0)->y, -4.0, 1e-9);
    EXPECT_NEAR(outline.GetVertex(0)->z, -35.0, 1e-9);
    EXPECT_NEAR(direction.x, -1.0, 1e-12);
}

}  // namespace
