// The map view over a small model: the extent and zoom rules through the view, the rotation
// into view coordinates, the back buffer against expected images, and printing into page
// images and a PDF file read back with poppler's tools.
#include "views/gdi3d/map_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <string>

#include "core/geometry/layer.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/printing.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kExpected = "views/gdi3d/tests/expected/";

CLayer MakeLayer(const std::string& name, int colour) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    return l;
}

CXYZ MakePoint(const std::string& name, const std::string& layer, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    p.layer = layer;
    return p;
}

// A face turned to the light (normal along (-1, 0, 1)) and one edge-on to it (normal along
// (1, 0, 1)), both 10 x 10 in plan.
std::unique_ptr<CTin> ShadingTin(const std::string& layer) {
    auto tin = std::make_unique<CTin>();
    tin->layer = layer;
    tin->AddPoint(0, 0, 0);
    tin->AddPoint(10, 0, 10);
    tin->AddPoint(10, 10, 10);
    tin->AddPoint(20, 0, 0);
    tin->AddPoint(30, 0, -10);
    tin->AddPoint(30, 10, -10);
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(3, 4, 5);
    tin->ComputeExtent();
    return tin;
}

class MapViewTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        settings_.tempFolder = temp_dir() + "kestra/";
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
        C3DView::SetHost(nullptr);
    }
    void TearDown() override {
        view_.reset();
        doc_.reset();
        C3DView::SetHost(nullptr);
        UiTest::TearDown();
    }
    C3DView& MakeView(int width = 400, int height = 300) {
        view_ = std::make_unique<C3DView>();
        doc_->AddView(view_.get());
        view_->resize(width, height);
        view_->OnInitialUpdate();
        return *view_;
    }
    // The back buffer after a paint, cut to the client area.
    QImage Paint() {
        view_->UpdateWindow();
        const platform::Rect c = view_->GetClientRect();
        return view_->BackBuffer().image().copy(0, 0, c.Width(), c.Height());
    }

    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<C3DView> view_;
};

TEST_F(MapViewTest, ExtentFallbacksThroughTheView) {
    C3DView& view = MakeView();
    CXYZ min, max;
    // No shown data.
    view.RebuildViewData();
    EXPECT_EQ(view.ComputeExtent(min, max), 0);
    EXPECT_EQ(min.x, -99.999999);
    EXPECT_EQ(max.y, 99.999999);
    EXPECT_EQ(view.SetZoom(view.ComputeFitZoom(false), false, true), 1);

    // A single point: 200 x 200 around it, and the fit shows all of it.
    doc_->m_layers = {MakeLayer("P", 1)};
    doc_->m_points = {MakePoint("A", "P", 1000, 2000, 5)};
    view.RebuildViewData();
    EXPECT_EQ(view.ComputeExtent(min, max), 0);
    EXPECT_EQ(max.x - min.x, 200);
    EXPECT_EQ(max.y - min.y, 200);
    ASSERT_EQ(view.SetZoom(view.ComputeFitZoom(false), false, true), 1);
    const platform::Point p = view.ModelToView(1000, 2000);
    const platform::Size total = view.GetTotalSize();
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, total.cx);
    EXPECT_LT(p.y, 0);
    EXPECT_GT(p.y, -total.cy);

    // Points on one vertical line: x widened by 1e-8 only.
    doc_->m_points = {MakePoint("A", "P", 5, 1, 0), MakePoint("B", "P", 5, 9, 0)};
    view.RebuildViewData();
    EXPECT_EQ(view.ComputeExtent(min, max), 0);
    EXPECT_DOUBLE_EQ(min.x, 5 - 1e-8);
    EXPECT_DOUBLE_EQ(max.x, 5 + 1e-8);
    EXPECT_EQ(min.y, 1);
    EXPECT_EQ(max.y, 9);

    // A hidden layer's points do not count.
    doc_->m_layers[0].on = 0;
    view.RebuildViewData();
    view.ComputeExtent(min, max);
    EXPECT_EQ(min.x, -99.999999);
}

TEST_F(MapViewTest, ZoomClampsAtTheLimit) {
    doc_->m_layers = {MakeLayer("P", 1)};
    doc_->m_points = {MakePoint("A", "P", 0, 0, 0), MakePoint("B", "P", 100, 40, 0)};
    C3DView& view = MakeView();
    view.RebuildViewData();
    // 1:1 needs a million units across: refused without clamping, clamped with it.
    EXPECT_EQ(view.SetZoom(1.0, false, false), 0);
    ASSERT_EQ(view.SetZoom(1.0, false, true), 1);
    EXPECT_EQ(view.GetTotalSize().cx, 32767);
    EXPECT_LT(view.GetTotalSize().cy, 32767);
    EXPECT_DOUBLE_EQ(view.m_dZoom, (32767 - 100) / 100.0 / 10000.0);
    EXPECT_DOUBLE_EQ(view.m_dScale, view.m_dZoom * 10000.0);
}

TEST_F(MapViewTest, KappaNinetyTurnsModelXUp) {
    doc_->m_layers = {MakeLayer("P", 1)};
    doc_->m_points = {MakePoint("O", "P", 0, 0, 0), MakePoint("X", "P", 10, 0, 0),
                      MakePoint("Y", "P", 0, 10, 0)};
    doc_->m_elevationTexts = {MakePoint("", "P", 10, 0, 7.5)};
    C3DView& view = MakeView();
    view.RebuildViewData();
    // Plan: x right, y up.
    EXPECT_NEAR(view.m_points[1].x, 10, 1e-12);
    EXPECT_NEAR(view.m_points[2].y, 10, 1e-12);
    view.m_viewAngles = {0, 0, 90};
    view.RebuildViewData();
    EXPECT_NEAR(view.m_points[1].x, 0, 1e-12);
    EXPECT_NEAR(view.m_points[1].y, 10, 1e-12);
    EXPECT_NEAR(view.m_points[2].x, -10, 1e-12);
    // On the screen the model's x point lies straight above the origin (logical y up).
    view.SetZoom(0.01, false, true);
    const platform::Point o = view.ModelToView(view.m_points[0].x, view.m_points[0].y);
    const platform::Point x = view.ModelToView(view.m_points[1].x, view.m_points[1].y);
    EXPECT_EQ(x.x, o.x);
    EXPECT_EQ(x.y - o.y, 1000);
    // The elevation text keeps the model's height while its position turns.
    EXPECT_NEAR(view.m_elevationTexts[0].y, 10, 1e-12);
    EXPECT_EQ(doc_->m_elevationTexts[0].z, 7.5);
}

TEST_F(MapViewTest, StatusPaneTexts) {
    EXPECT_EQ(C3DView::FormatAnglePane({1.5, 0, -90}), "ANGLE 1.500, 0.000, -90.000");
    EXPECT_EQ(C3DView::FormatScalePane(0.002), "SCALE 1/500");
}

TEST_F(MapViewTest, BackBufferShadesFacesAndDrawsBlackLayersAsEdges) {
    // The TIN's layer is black: shaded as white, drawn black as edges. A red named point
    // lies over the faces.
    doc_->m_layers = {MakeLayer("SURFACE", 7), MakeLayer("PTS", 1)};
    doc_->m_tins.push_back(ShadingTin("SURFACE"));
    doc_->m_points = {MakePoint("P1", "PTS", 25, 5, 0)};
    doc_->m_showPointNames = 0;
    doc_->m_tinRendering = 1;
    C3DView& view = MakeView(320, 160);
    const QImage faces = Paint();
    ASSERT_EQ(view.m_bRedrawBitmap, 0);
    // Probes: the middle of the lit face (lower right half of 0..10) and of the edge-on one.
    auto at = [&](double x, double y) {
        const platform::Point c =
            view.LogicalToClient(view.ModelToView(x, y).x, view.ModelToView(x, y).y);
        return faces.pixel(c.x, c.y) & 0xFFFFFF;
    };
    EXPECT_EQ(at(7, 3), 0xF0F0F0u);
    EXPECT_EQ(at(27, 3), 0x666666u);
    EXPECT_EQ(at(15, 5), 0xFFFFFFu);  // between the faces: the window colour
    platform::testing::ExpectImageIn(kExpected, faces, "map_faces.png");

    // The same TIN as edges: black lines, no fill.
    doc_->m_tinRendering = 0;
    view.m_bRedrawBitmap = 1;
    view.Invalidate();
    const QImage edges = Paint();
    int black = 0;
    for (int y = 0; y < edges.height(); ++y)
        for (int x = 0; x < edges.width(); ++x)
            black += (edges.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(black, 100);
    platform::testing::ExpectImageIn(kExpected, edges, "map_edges.png");
}

TEST_F(MapViewTest, PaintsCopyTheBackBufferUntilTheSceneChanges) {
    doc_->m_layers = {MakeLayer("SURFACE", 3)};
    doc_->m_tins.push_back(ShadingTin("SURFACE"));
    C3DView& view = MakeView(320, 160);
    Paint();
    // Painting into the buffer behind the view's back shows that it is only copied.
    const_cast<platform::Bitmap&>(view.BackBuffer()).image().setPixel(3, 3, 0x123456);
    view.Invalidate();
    view.UpdateWindow();
    EXPECT_EQ(view.backing().pixel(3, 3) & 0xFFFFFF, 0x123456u);
    // The document's message alone does not repaint; the next paint rebuilds and redraws.
    view.SendMessage(C3DView::kMsgInvalidateData);
    view.UpdateWindow();
    EXPECT_EQ(view.backing().pixel(3, 3) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(view.m_bRebuildData, 1);
    view.Invalidate();
    view.UpdateWindow();
    EXPECT_EQ(view.backing().pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);

    // Dragging the thumb changes nothing until it is released.
    doc_->m_points = {MakePoint("A", "SURFACE", 0, 0, 0), MakePoint("B", "SURFACE", 300, 300, 0)};
    view.SendMessage(C3DView::kMsgInvalidateData);
    view.SetZoom(0.01, false, true);
    view.UpdateWindow();
    view.OnScroll(platform::MakeScrollCode(platform::SB_NONE, platform::SB_THUMBTRACK), 200);
    EXPECT_EQ(view.GetDeviceScrollPosition().y, 0);
    view.OnScroll(platform::MakeScrollCode(platform::SB_NONE, platform::SB_THUMBPOSITION), 200);
    EXPECT_EQ(view.GetDeviceScrollPosition().y, 200);
    EXPECT_EQ(view.m_bRedrawBitmap, 1);
}

// A point added to the model with nothing told to the map (the model changed behind it):
// the map keeps drawing its own copy of the data, and Update Display, through the
// document's commands, has it take the model's data anew.
TEST_F(MapViewTest, UpdateDisplayTakesTheDataThatChangedBehindTheMap) {
    // The program knows its map views as such.
    struct MapKindHost : CModelHost {
        bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
            return kind == ViewKind::Map && dynamic_cast<const C3DView*>(&view) != nullptr;
        }
    } host;
    SetModelHost(&host);
    struct Restore {
        ~Restore() { SetModelHost(nullptr); }
    } restore;
    doc_->m_layers = {MakeLayer("P", 1)};
    doc_->m_points = {MakePoint("A", "P", 0, 0, 0)};
    C3DView& view = MakeView();
    Paint();
    ASSERT_EQ(view.m_points.size(), 1u);
    doc_->m_points.push_back(MakePoint("B", "P", 30, 40, 0));
    view.Invalidate();
    Paint();
    ASSERT_EQ(view.m_points.size(), 1u) << "the map took the model's data by itself";
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdUpdateDisplay, nullptr));
    Paint();
    ASSERT_EQ(view.m_points.size(), 2u);
    EXPECT_NEAR(view.m_points[1].x, 30, 1e-12);
    EXPECT_NEAR(view.m_points[1].y, 40, 1e-12);
    EXPECT_EQ(view.m_bRedrawBitmap, 0) << "the map was not drawn again";
}

// A red square TIN over 0..100 and a print area that is the triangle above the diagonal
// of a rectangle 2.5 pages wide and 1.2 pages high (A4 pages of 2100 x 2970 logical units
// at 1:100).
class MapPrintTest : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        doc_->m_layers = {MakeLayer("RED", 1)};
        auto tin = std::make_unique<CTin>();
        tin->layer = "RED";
        tin->AddPoint(0, 0, 0);
        tin->AddPoint(100, 0, 0);
        tin->AddPoint(100, 100, 0);
        tin->AddPoint(0, 100, 0);
        tin->AddTriangle(0, 1, 2);
        tin->AddTriangle(0, 2, 3);
        tin->ComputeExtent();
        doc_->m_tins.push_back(std::move(tin));
        doc_->m_tinRendering = 1;
        doc_->m_printTitle = "Plinth";
        C3DView& view = MakeView(400, 300);
        view.RebuildViewData();
        view.m_bFitPending = 0;
        view.SetZoom(0.01, false, true);
        const double w = 2.5 * 2100 / 100.0, h = 1.2 * 2970 / 100.0;
        view.m_toolPolyline.AddVertex(CVertex(10, 90, 0));
        view.m_toolPolyline.AddVertex(CVertex(10 + w, 90, 0));
        view.m_toolPolyline.AddVertex(CVertex(10, 90 - h, 0));
        view.m_toolPolyline.SetClosed();
        view.m_bWholeDrawing = 0;
    }
};

bool IsRed(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 40 && qBlue(p) < 40;
}

TEST_F(MapPrintTest, PrintAreaTilesSixPagesInRowOrder) {
    const std::vector<QImage> pages = platform::RenderPreviewPages(*view_, 20, {210, 297});
    ASSERT_EQ(pages.size(), 6u);
    std::vector<int> red;
    for (const QImage& page : pages) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += IsRed(page.pixel(x, y));
        red.push_back(n);
    }
    // Row 0: the triangle narrows to the right; row 1 holds only its lowest corner, on the
    // first column. Pages run left to right, then top to bottom.
    EXPECT_GT(red[0], red[1]);
    EXPECT_GT(red[1], red[2]);
    EXPECT_GT(red[2], 0);
    EXPECT_GT(red[3], 0);
    EXPECT_EQ(red[4], 0);
    EXPECT_EQ(red[5], 0);
    // The first page starts at the polygon's top-left corner; outside the polygon (its
    // lower right on that page) nothing of the TIN is printed.
    const QImage& first = pages[0];
    EXPECT_TRUE(IsRed(first.pixel(3, 3)));
    EXPECT_FALSE(IsRed(first.pixel(first.width() - 3, first.height() - 3)));
    // Printing is over: the zoom is free again.
    EXPECT_EQ(view_->m_bPrinting, 0);
}

TEST_F(MapPrintTest, PdfHasSixA4PagesAndTheTexts) {
    SW_REQUIRE_IMAGE_TOOL("pdfinfo");
    testsupport::TempDir dir;
    const std::string pdf = dir.File("map.pdf");
    ASSERT_EQ(platform::PrintToPdf(*view_, pdf, 72), 6);
    std::string info;
    ASSERT_EQ(testsupport::RunTool("pdfinfo", {pdf}, &info), 0);
    EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;

    // The whole drawing at 1:1000 fits on one page, with the title and the scale line
    // under it.
    view_->m_bWholeDrawing = 1;
    view_->SetZoom(0.001, false, true);
    const std::string whole = dir.File("whole.pdf");
    ASSERT_EQ(platform::PrintToPdf(*view_, whole, 72), 1);
    ASSERT_EQ(testsupport::RunTool("pdfinfo", {whole}, &info), 0);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    if (!testsupport::FindTool("pdftotext").empty()) {
        std::string text;
        ASSERT_EQ(testsupport::RunTool("pdftotext", {whole, "-"}, &text), 0);
        EXPECT_NE(text.find("Plinth"), std::string::npos) << text;
        EXPECT_NE(text.find("SCALE 1:1000"), std::string::npos) << text;
    }
}

}  // namespace

// A frame that is destroyed takes its view out of the document before the view is deleted:
// the document forgets its map view then, not only in a destructor that no longer knows it.
TEST_F(MapViewTest, AViewTakenOutOfItsDocumentIsForgotten) {
    C3DView& view = MakeView();
    ASSERT_EQ(doc_->m_p3DView, &view);
    doc_->RemoveView(&view);
    EXPECT_EQ(doc_->m_p3DView, nullptr);
}
