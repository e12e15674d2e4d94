// The model view's surfaces and reference graphics on a real X display (Xvfb with Mesa): a
// TIN lit flat and smooth, a TIN with its texture image, the grid box with its labels and
// the colour bar, the screen grid and the clip outline, the preview of a TIN's reference
// plane, the translucent prisms of a volume result and the camera frames of oriented images. Each
// frame is probed where the item must be and compared with an expected image.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "surface/volume.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"

namespace {

using namespace glrender;

constexpr const char* kSurfaceExpected = "views/gl/tests/expected/";
constexpr QRgb kSurfaceBackground = 0xC0C0C0;

CLayer MakeLayer(const std::string& name, int colour) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    l.width = 1;
    return l;
}

bool NearRgb(QRgb p, int r, int g, int b, int tol = 12) {
    return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol &&
           std::abs(qBlue(p) - b) <= tol;
}
// "GridLines(ModelScreen)" 0x808040: red 0x40, green and blue 0x80.
bool IsGridColour(QRgb p) {
    return NearRgb(p, 0x40, 0x80, 0x80, 6);
}
bool IsBackground(QRgb p) {
    return (p & 0xFFFFFF) == kSurfaceBackground;
}
int Brightness(QRgb p) {
    return qRed(p) + qGreen(p) + qBlue(p);
}

// A TIN of the corners of a rectangle, two triangles, texture coordinates from 0 to 1.
std::unique_ptr<CTin> RectangleTin(const std::string& layer, double x0, double y0, double x1,
                                   double y1, double z) {
    auto tin = std::make_unique<CTin>();
    tin->layer = layer;
    tin->name = layer;
    const double c[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto& p : c) {
        const int i = tin->AddPoint(p[0], p[1], z);
        tin->points[i].u = float(p[2]);
        tin->points[i].v = float(p[3]);
    }
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(0, 2, 3);
    return tin;
}

class GLSurfaceRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_modelFolder = dir_.File("model") + "/";
        std::filesystem::create_directories(doc_->m_modelFolder);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
        doc_->m_layers = {MakeLayer("SURFACE", 3), MakeLayer("WALL", 7)};
        app_.colors[6] = 0x808040;
        app_.colors[7] = kSurfaceBackground;
        app_.colors[8] = 0x0000FF;
        app_.fontColors[3] = 0x800000;
        app_.fontColors[6] = 0xFFFFFF;
        host_.settings = &app_;
        CGLView::SetHost(&host_);
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }

    // The first display, one tick after "Loading...", in a view of mode `mode`.
    CapturingView& Show(int mode = kPerspective, int w = 240, int h = 180) {
        view_ = std::make_unique<CapturingView>();
        view_->m_viewMode = mode;
        doc_->AddView(view_.get());
        view_->resize(w, h);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        const size_t before = view_->frames.size();
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return *view_;
    }
    const QImage& Redraw() {
        const size_t before = view_->frames.size();
        view_->Invalidate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return view_->frames.back();
    }
    QPoint Pixel(double x, double y, double z) const {
        double wx = x - view_->m_origin.x, wy = y - view_->m_origin.y, wz = z - view_->m_origin.z;
        EXPECT_TRUE(view_->ProjectToWindow(wx, wy, wz));
        return QPoint(int(std::floor(wx)), int(std::floor(wy)));
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    AppSettings app_;
    // The volume result windows are open while volumeOpen is set.
    struct Frame : FakeGLHost {
        bool VolumeWindowOpen() const override { return volumeOpen; }
        bool volumeOpen = false;
    };
    Frame host_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CapturingView> view_;
};

// ---- TINs lit and textured

TEST_F(GLSurfaceRender, ALitTinShadesItsFacesFlatOrSmooth) {
    // A roof of two slopes of different steepness over 0..10 x 0..8, seen from above: flat
    // shading gives each slope one shade, smooth shading blends them across the ridge.
    auto tin = std::make_unique<CTin>();
    tin->layer = "SURFACE";
    tin->AddPoint(0, 0, 0);
    tin->AddPoint(0, 8, 0);
    tin->AddPoint(4, 0, 3);
    tin->AddPoint(4, 8, 3);
    tin->AddPoint(10, 0, 0);
    tin->AddPoint(10, 8, 0);
    tin->AddTriangle(0, 2, 3);
    tin->AddTriangle(0, 3, 1);
    tin->AddTriangle(2, 4, 5);
    tin->AddTriangle(2, 5, 3);
    doc_->m_tins.push_back(std::move(tin));
    CapturingView& view = Show();
    view.m_bSmoothShading = 0;
    const QImage flat = Redraw();
    const QPoint steep = Pixel(1.0, 4.0, 0.75), gentle = Pixel(8.0, 4.0, 1.0);
    const QPoint steep2 = Pixel(3.0, 2.0, 2.25), gentle2 = Pixel(6.0, 6.0, 2.0);
    // Green, lit: the layer colour with ambient light, never the background.
    EXPECT_GT(qGreen(flat.pixel(steep)), qRed(flat.pixel(steep)) + 40);
    EXPECT_GT(qGreen(flat.pixel(gentle)), qRed(flat.pixel(gentle)) + 40);
    // One shade per slope, a different one on each.
    EXPECT_EQ(flat.pixel(steep), flat.pixel(steep2));
    EXPECT_EQ(flat.pixel(gentle), flat.pixel(gentle2));
    EXPECT_GT(std::abs(Brightness(flat.pixel(steep)) - Brightness(flat.pixel(gentle))), 8);
    platform::testing::ExpectImageIn(kSurfaceExpected, flat, "tin_lit_flat.png", 8, 30);

    view.m_bSmoothShading = 1;
    const QImage smooth = Redraw();
    // Across a slope the shade now changes towards the ridge.
    EXPECT_NE(smooth.pixel(steep), smooth.pixel(steep2));
    platform::testing::ExpectImageIn(kSurfaceExpected, smooth, "tin_lit_smooth.png", 8, 30);
}

TEST_F(GLSurfaceRender, ATinShowsItsTextureImageUnlessTexturesAreOff) {
    // A wall texture, red on the left half and blue on the right, on a TIN of the whole
    // rectangle; a second, untextured TIN in its layer colour (white).
    const std::string textures = doc_->m_textureTempFolder;
    std::filesystem::create_directories(textures);
    CDib image;
    ASSERT_TRUE(image.CreateImage(64, 32, 24, 0, false, 0));
    const std::uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(image.SetPixel(x < 32 ? red : blue, x, y, 4));
    ASSERT_TRUE(image.SaveJpeg(textures + "SURFACE.jpg", 95));
    doc_->m_tins.push_back(RectangleTin("SURFACE", 0, 0, 10, 5, 0));
    doc_->m_tins.push_back(RectangleTin("WALL", 0, 6, 10, 8, 0));
    CapturingView& view = Show();
    const QImage& frame = view.frames.back();
    const QPoint left = Pixel(2.0, 2.5, 0.0), right = Pixel(8.0, 2.5, 0.0);
    const QPoint wall = Pixel(5.0, 7.0, 0.0);
    // The texture stands in its own colours (decal, not shaded).
    EXPECT_TRUE(NearRgb(frame.pixel(left), 255, 0, 0, 30)) << std::hex << frame.pixel(left);
    EXPECT_TRUE(NearRgb(frame.pixel(right), 0, 0, 255, 30)) << std::hex << frame.pixel(right);
    EXPECT_GT(Brightness(frame.pixel(wall)), 600);  // white, lit
    platform::testing::ExpectImageIn(kSurfaceExpected, frame, "tin_textured.png", 8, 40);

    // Textures off, or rendering off: the layer colour (green) or a wireframe.
    doc_->m_showTextures = 0;
    const QImage plain = Redraw();
    EXPECT_GT(qGreen(plain.pixel(left)), 200);
    EXPECT_LT(qRed(plain.pixel(left)), 60);
    doc_->m_showTextures = 1;
    doc_->m_tinRendering = 0;
    const QImage wire = Redraw();
    EXPECT_TRUE(IsBackground(wire.pixel(left)));
}

// ---- grid, labels, colour bar, screen grid, clip outline

TEST_F(GLSurfaceRender, TheGridBoxCarriesLabelsAndTheColourBarShowsTheRange) {
    doc_->m_tins.push_back(RectangleTin("SURFACE", 0, 0, 10, 8, 0));
    doc_->m_showGrid = 1;
    CapturingView& view = Show(kPerspective, 320, 240);
    view.m_colorMode = 4;  // distance: far blue at the top, near red at the bottom
    view.m_colorRange = 8.0;
    view.m_viewAngles = {-60.0, 0.0, 30.0};
    const QImage frame = Redraw();
    // The grid's lines around the data, in the grid colour.
    EXPECT_GT(CountIn(frame, 0, 0, 319, 239, IsGridColour), 200);
    // Its labels in "FontGridText(ModelScreen)" (dark blue).
    EXPECT_GT(CountIn(frame, 0, 0, 260, 239, [](QRgb p) { return NearRgb(p, 0, 0, 0x80, 20); }),
              20);
    // The bar: 20 pixels wide at the right, 80 high, from blue down to red.
    EXPECT_TRUE(NearRgb(frame.pixel(320 - 20, 240 - 90), 0, 0, 255, 10));
    EXPECT_TRUE(NearRgb(frame.pixel(320 - 20, 240 - 12), 255, 0, 0, 40));
    EXPECT_TRUE(IsBackground(frame.pixel(320 - 5, 240 - 50)));
    // Its texts in white left of it: the range at the top, "0.0" at the bottom.
    EXPECT_GT(CountIn(frame, 250, 240 - 97, 318 - 40, 240 - 83,
                      [](QRgb p) { return NearRgb(p, 255, 255, 255, 10); }),
              5);
    EXPECT_GT(CountIn(frame, 250, 240 - 17, 318 - 40, 240 - 3,
                      [](QRgb p) { return NearRgb(p, 255, 255, 255, 10); }),
              5);
    platform::testing::ExpectImageIn(kSurfaceExpected, frame, "grid_legend.png", 8, 60);

    // Colour modes 0 and 5 show no bar.
    for (int mode : {0, 5}) {
        view.m_colorMode = mode;
        const QImage none = Redraw();
        EXPECT_TRUE(IsBackground(none.pixel(320 - 20, 240 - 50))) << mode;
    }
}

TEST_F(GLSurfaceRender, TheClipBoxReplacesTheGridByItsOutline) {
    doc_->m_tins.push_back(RectangleTin("SURFACE", 0, 0, 10, 8, 0));
    doc_->m_showGrid = 1;
    CapturingView& view = Show(kMap2D);
    const QImage grid = Redraw();
    // In the 2D map the grid is the bottom plane only, in black.
    EXPECT_GT(CountIn(grid, 0, 0, 239, 179, [](QRgb p) { return (p & 0xFFFFFF) == 0; }), 50);
    EXPECT_EQ(CountIn(grid, 0, 0, 239, 179, IsGridColour), 0);

    doc_->m_clipVolumeMode = 1;
    doc_->m_clipBoxMin = CXYZ(2.0, 2.0, -1.0);
    doc_->m_clipBoxMax = CXYZ(6.0, 5.0, 1.0);
    view.UpdateClipPlanes();
    const QImage clipped = Redraw();
    EXPECT_EQ(CountIn(clipped, 0, 0, 239, 179, [](QRgb p) { return (p & 0xFFFFFF) == 0; }), 0);
    // The outline: the box's edges in the grid colour, nothing of it outside the box.
    const QPoint a = Pixel(2.0, 5.0, 0.0), b = Pixel(6.0, 2.0, 0.0);
    EXPECT_GT(CountIn(clipped, a.x() - 1, a.y() - 1, b.x() + 1, b.y() + 1, IsGridColour),
              2 * (b.x() - a.x()));
    EXPECT_EQ(CountIn(clipped, b.x() + 3, 0, 239, 179, IsGridColour), 0);
    platform::testing::ExpectImageIn(kSurfaceExpected, clipped, "clip_outline.png", 8, 30);
}

TEST_F(GLSurfaceRender, TheScreenGridSpansTheClippedArea) {
    doc_->m_tins.push_back(RectangleTin("SURFACE", 0, 0, 10, 8, 0));
    CapturingView& view = Show(kMap2D, 400, 300);
    doc_->m_clipVolumeMode = 1;
    doc_->m_clipBoxMin = CXYZ(1.0, 1.0, -1.0);
    doc_->m_clipBoxMax = CXYZ(9.0, 7.0, 1.0);
    view.UpdateClipPlanes();
    view.m_nSectionMarker = 2;
    const QImage frame = Redraw();
    CXYZ0 p, q;
    view.MakeCurrent();
    ASSERT_TRUE(view.GetClipScreenRect(p, q));
    view.ReleaseCurrent();
    const CScreenGrid g = ScreenGridLines(q.x, q.y, p.x, p.y);
    ASSERT_GE(g.xs.size(), 2u);
    ASSERT_GE(g.ys.size(), 2u);
    // Every vertical line of the grid shows in the middle of the area.
    const int midY = int((g.top + g.bottom) / 2.0);
    for (double x : g.xs)
        EXPECT_GT(CountIn(frame, int(x) - 1, midY - 2, int(x) + 1, midY + 2, IsGridColour), 0) << x;
    view.m_nSectionMarker = 0;
    const QImage off = Redraw();
    EXPECT_EQ(CountIn(off, int(g.xs[1]) - 1, midY - 2, int(g.xs[1]) + 1, midY + 2, IsGridColour),
              0);
}

// ---- the TIN dialog's reference plane

TEST_F(GLSurfaceRender, TheReferencePlanePreviewShowsTheChosenPlaneUntilItEnds) {
    doc_->m_tins.push_back(RectangleTin("SURFACE", 0, 0, 10, 8, 0));
    doc_->m_tins.push_back(RectangleTin("WALL", 0, 0, 10, 8, 4));
    CapturingView& view = Show(kPerspective, 320, 240);
    auto outline = [](QRgb p) { return NearRgb(p, 0, 64, 255, 10); };
    auto count = [&](const QImage& f) { return CountIn(f, 0, 0, 319, 239, outline); };
    const QImage none = Redraw();
    EXPECT_EQ(count(none), 0);

    // The X-Y plane lies level at the lowest point, a tenth beyond the extent: its outline
    // passes outside the TINs' corner.
    view.SetReferencePlanePreview(1);
    const QImage level = Redraw();
    EXPECT_GT(count(level), 200);
    const QPoint corner = Pixel(-1.0, -0.8, 0.0);
    EXPECT_GT(
        CountIn(level, corner.x() - 2, corner.y() - 2, corner.x() + 2, corner.y() + 2, outline), 0);
    // The screen plane faces the viewer through the extent's centre: another outline.
    view.SetReferencePlanePreview(2);
    const QImage screen = Redraw();
    EXPECT_GT(count(screen), 200);
    ASSERT_EQ(level.size(), screen.size());
    long differ = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differ += outline(level.pixel(x, y)) != outline(screen.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(differ, 200);
    // The TINs show through the translucent plane.
    const QPoint middle = Pixel(5.0, 4.0, 4.0);
    EXPECT_FALSE(IsBackground(screen.pixel(middle)));

    view.SetReferencePlanePreview(0);
    EXPECT_EQ(count(Redraw()), 0);
}

// ---- volume elements

TEST_F(GLSurfaceRender, VolumePrismsShowTranslucentWhileAVolumeWindowIsOpen) {
    doc_->m_tins.push_back(RectangleTin("SURFACE", 0, 0, 10, 8, 0));
    // A prism below the surface (blue), drawn before the TINs and hidden under them in a
    // view from above, and one above it (red), drawn after them: both from z 0 to 2.
    CVolumePara below, above;
    const double xs[2][3] = {{6, 9, 6}, {1, 4, 1}};
    const double ys[3] = {1, 1, 7};
    for (int k = 0; k < 3; ++k) {
        below.x[k] = xs[0][k], below.y[k] = ys[k], below.z[k] = 2.0, below.zRef[k] = 0.0;
        above.x[k] = xs[1][k], above.y[k] = ys[k], above.z[k] = 2.0, above.zRef[k] = 0.0;
    }
    below.kind = 1;
    doc_->m_volume.records = {below, above};
    doc_->m_volume.belowCount = 1;
    bool& open = host_.volumeOpen;
    CapturingView& view = Show(kParallel);
    const QPoint inUp = Pixel(2.0, 2.5, 2.0), inDown = Pixel(7.0, 2.5, 2.0);
    const QRgb tinUp = view.frames.back().pixel(inUp), tinDown = view.frames.back().pixel(inDown);
    open = true;
    const QImage frame = Redraw();
    // Alpha 0.8 for two elements: red over the TIN, the TIN's green still showing through.
    const QRgb r = frame.pixel(inUp);
    EXPECT_GT(qRed(r), qGreen(r) + 60) << std::hex << r;
    EXPECT_GT(qGreen(r), 20) << std::hex << r;
    EXPECT_EQ(frame.pixel(inDown), tinDown);
    platform::testing::ExpectImageIn(kSurfaceExpected, frame, "volume_prisms.png", 8, 40);
    open = false;
    const QImage closed = Redraw();
    EXPECT_EQ(closed.pixel(inUp), tinUp);
}

// ---- camera frames

TEST_F(GLSurfaceRender, OrientedImagesStandAsFramesAtTheirCameras) {
    doc_->m_tins.push_back(RectangleTin("WALL", 0, 0, 10, 8, 0));  // white under the frames
    // Three photographs in red, green and blue, looking straight down from 6 m.
    const std::uint8_t colours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // B, G, R
    const double cx[3] = {2.0, 5.0, 8.0};
    for (int k = 0; k < 3; ++k) {
        const std::string title = "IMG" + std::to_string(k + 1);
        CDib tile;
        ASSERT_TRUE(tile.CreateImage(40, 32, 24, 0, false, 0));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_TRUE(tile.SetPixel(colours[k], x, y, 4));
        ASSERT_TRUE(tile.SaveJpeg(doc_->m_modelFolder + title + ".jpg", 90));
        doc_->m_imageList.AddTile(tile, title + ".jpg");
        CImage image;
        image.name = title;
        image.width = 1000;
        image.height = 800;
        image.pixelSize.Set(0.01, 0.01, 0.0);
        image.camera.principalPoint.Set(5.0, 4.0, 0.0);
        image.camera.focalLength = 35.0;
        image.center.Set(cx[k], 4.0, 6.0);
        ASSERT_TRUE(image.WriteExtFile(doc_->m_modelFolder + title + ".ext"));
        image.center.Set(cx[k] * 1000.0, 4000.0, 6000.0);  // the orientation works in mm
        doc_->m_orientation.images.push_back(image);
    }
    // The second image's file is gone: its frame stays out, the others keep their places.
    std::filesystem::remove(doc_->m_modelFolder + "IMG2.jpg");
    doc_->m_showCameraNetwork = 1;
    doc_->m_imageList.Select(2, 1);
    app_.colors[8] = 0x00FFFF;  // the selection in yellow, apart from the photographs
    auto isYellow = [](QRgb p) { return NearRgb(p, 255, 255, 0, 40); };
    CapturingView& view = Show(kParallel);
    ASSERT_EQ(view.m_scanImages.size(), 3u);
    EXPECT_EQ(view.m_scanImages[0].loaded, 1);
    EXPECT_EQ(view.m_scanImages[1].loaded, 0);
    EXPECT_EQ(view.m_scanImages[2].loaded, 1);
    EXPECT_EQ(view.m_scanImages[2].name, "IMG3");
    EXPECT_NEAR(view.m_scanImages[0].direction.z, -1.0, 1e-9);
    const QImage& frame = view.frames.back();
    // Each frame is 50 pixels wide at the scale that fits the data without them.
    const CVertex& l = *view.m_scanImages[0].outline.GetVertex(0);
    const CVertex& r = *view.m_scanImages[0].outline.GetVertex(1);
    EXPECT_NEAR((r.x - l.x) * view.m_rebuildScale, 50.0, 1e-6);
    const QPoint c1 = Pixel(2.0, 4.0, 6.0), c2 = Pixel(5.0, 4.0, 6.0), c3 = Pixel(8.0, 4.0, 6.0);
    EXPECT_TRUE(NearRgb(frame.pixel(c1), 255, 0, 0, 40)) << std::hex << frame.pixel(c1);
    EXPECT_FALSE(NearRgb(frame.pixel(c2), 0, 255, 0, 60));
    EXPECT_TRUE(NearRgb(frame.pixel(c3), 0, 0, 255, 40)) << std::hex << frame.pixel(c3);
    // The selected third image is outlined in the selection colour; the first is not.
    const QPoint corner3 = Pixel(view.m_scanImages[2].outline.GetVertex(1)->x,
                                 view.m_scanImages[2].outline.GetVertex(1)->y, 6.0);
    EXPECT_GT(CountIn(frame, corner3.x() - 3, corner3.y() - 3, corner3.x() + 3, corner3.y() + 3,
                      isYellow),
              3);
    const QPoint corner1 = Pixel(view.m_scanImages[0].outline.GetVertex(1)->x,
                                 view.m_scanImages[0].outline.GetVertex(1)->y, 6.0);
    EXPECT_EQ(CountIn(frame, corner1.x() - 3, corner1.y() - 3, corner1.x() + 3, corner1.y() + 3,
                      isYellow),
              0);
    platform::testing::ExpectImageIn(kSurfaceExpected, frame, "camera_frames.png", 8, 40);

    // Without "Camera Network" the parallel view keeps the frames but draws none.
    doc_->m_showCameraNetwork = 0;
    view.m_bRebuild = 1;
    const QImage hidden = Redraw();
    EXPECT_EQ(view.m_scanImages.size(), 3u);
    EXPECT_FALSE(NearRgb(hidden.pixel(Pixel(2.0, 4.0, 6.0)), 255, 0, 0, 40));
}

// ---- panoramas

TEST_F(GLSurfaceRender, TheCurrentStationsShortLensImagesBecomePanoramas) {
    // Three images of station 1 and one of station 2: a 35 mm image at the station, one of
    // a 250 mm lens, one taken 1.5 m away; the current station is 1.
    struct Shot {
        const char* title;
        int station;
        double focal, x;
    } const shots[] = {{"PANO1", 1, 35.0, 0.2},
                       {"TELE", 1, 250.0, 0.0},
                       {"FAR", 1, 35.0, 1.5},
                       {"OTHER", 2, 35.0, 0.0}};
    for (const Shot& shot : shots) {
        CDib tile;
        ASSERT_TRUE(tile.CreateImage(40, 32, 24, 0, false, 200));
        ASSERT_TRUE(tile.SaveJpeg(doc_->m_modelFolder + shot.title + ".jpg", 90));
        doc_->m_imageList.AddTile(tile, std::string(shot.title) + ".jpg", shot.station);
        CImage image;
        image.name = shot.title;
        image.width = 1000;
        image.height = 800;
        image.pixelSize.Set(0.01, 0.01, 0.0);
        image.camera.principalPoint.Set(5.0, 4.0, 0.0);
        image.camera.focalLength = shot.focal;
        image.center.Set(shot.x * 1000.0, 0.0, 0.0);  // the orientation works in mm
        image.oriented = 1;
        doc_->m_orientation.images.push_back(image);
    }
    doc_->m_stations.currentId = 1;
    doc_->m_showGrid = 1;
    doc_->m_showPanoramicImage = 1;
    CapturingView& view = Show(kDeviceView);
    ASSERT_EQ(view.m_panoImages.size(), 2u);
    EXPECT_EQ(view.m_panoImages[0].name, "PANO1");
    EXPECT_EQ(view.m_panoImages[1].name, "FAR");
    for (const CScanImg& r : view.m_panoImages) {
        EXPECT_EQ(r.loaded, 1) << r.name;
        EXPECT_DOUBLE_EQ(r.radius, 35.0);
        // The patch lies at the principal distance from the station.
        const CVertex& c = *r.outline.GetVertex(0);
        EXPECT_NEAR(std::fabs(c.z), 35.0, 1e-9);
    }
    const CXYZ0 origin(view.m_origin.x, view.m_origin.y, view.m_origin.z);
    EXPECT_TRUE(PanoramaInReach(CXYZ0(view.m_panoImages[0].position.x, 0.0, 0.0), origin, 1.0));
    EXPECT_FALSE(PanoramaInReach(CXYZ0(view.m_panoImages[1].position.x, 0.0, 0.0), origin, 1.0));

    // Another station: its images replace these at the next rebuild.
    doc_->m_stations.currentId = 2;
    view.m_bRebuild = 1;
    Redraw();
    ASSERT_EQ(view.m_panoImages.size(), 1u);
    EXPECT_EQ(view.m_panoImages[0].name, "OTHER");
}

}  // namespace
