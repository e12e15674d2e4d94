// The map view's tools over small models: snapping and its radius, the tie-point radius,
// hit testing and selection, the zoom ladder and Zoom Area, the rubber figures drawn over
// the back buffer, the polyline, divide, move-vertex and TIN-cut tools, the view-direction
// and scale commands, and printing from the model view.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "dialogs/param_dlgs.h"
#include "dialogs/view_setup_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "views/gdi3d/map_view.h"

namespace {

using platform::Point;
namespace pt = platform::testing;

CLayer ToolLayer(const std::string& name, int colour) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    return l;
}

CXYZ ToolPoint(const std::string& name, const std::string& layer, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    p.layer = layer;
    return p;
}

CPolyline MakeLine(const std::vector<CXYZ0>& pts, bool closed = false) {
    CPolyline line;
    line.layer = "P";
    for (const CXYZ0& p : pts)
        line.AddVertex(CVertex(p.x, p.y, p.z));
    if (closed)
        line.SetClosed();
    return line;
}

std::unique_ptr<CTin> MakeTin(const std::vector<CXYZ0>& corners) {
    auto tin = std::make_unique<CTin>();
    tin->layer = "P";
    for (const CXYZ0& c : corners)
        tin->AddPoint(c.x, c.y, c.z);
    for (int t = 0; t + 2 < int(corners.size()); t += 3)
        tin->AddTriangle(t, t + 1, t + 2);
    tin->ComputeExtent();
    return tin;
}

// What the tests read and set of the program around the view.
class ToolHost : public CModelHost {
public:
    int GetToolMode() const override { return tool; }
    void SetToolMode(int mode) override { tool = mode; }
    bool IsMeasureToolWindowShown() const override { return measureWindow; }
    platform::DocTemplate* GetViewTemplate(ViewKind kind) override {
        return kind == ViewKind::Map ? maps : nullptr;
    }
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        return kind == ViewKind::Map && dynamic_cast<const C3DView*>(&view) != nullptr;
    }
    void PrepareMapViewForPrint(platform::View& map, const CPolyline* area, bool created) override {
        dynamic_cast<C3DView&>(map).PrepareForModelViewPrint(area, created);
    }
    int tool = 0;
    bool measureWindow = false;
    platform::DocTemplate* maps = nullptr;
};

class MapToolsTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        SetModelHost(&host_);
        settings_.tempFolder = temp_dir() + "kestra/";
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        // A model made here has no folder to keep undo snapshots in; one test asks for
        // them to see a refused snapshot cancel a division.
        doc_->m_undoOff = 1;
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
        doc_->m_layers = {ToolLayer("P", 1), ToolLayer("GCP", 2)};
        doc_->m_currentLayer = "P";
        InstallHost();
    }
    void TearDown() override {
        view_.reset();
        doc_.reset();
        C3DView::SetHost(nullptr);
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // The frame's zoom tool, snap kind and selection filter, a distance window, a tie-point
    // window that lists a layer's points, and the close of the map views after a print.
    class ToolMapHost : public C3DView::Host {
    public:
        explicit ToolMapHost(MapToolsTest& test) : test_(test) {}
        int ZoomTool(const C3DView&) const override { return test_.zoomTool_; }
        void SetZoomTool(int tool) override { test_.zoomTool_ = tool; }
        int SnapKind() const override { return test_.snap_; }
        int SelectFilter(const C3DView&) const override { return test_.filter_; }
        bool DistanceShown() const override { return test_.distanceWindow_; }
        bool MeasureListsLayerPoints() const override { return true; }
        void MeasurePointName(const std::string& name, const CXYZ&) override {
            test_.tieName_ = name;
        }
        void CloseMapViews(CMensuraDoc* doc) override {
            QTimer::singleShot(0, [doc] { doc->Close3DViews(); });
        }

    private:
        MapToolsTest& test_;
    };
    virtual void InstallHost() { C3DView::SetHost(&mapHost_); }
    // A view at 100 logical units per model unit (zoom 0.01).
    C3DView& MakeView(double zoom = 0.01, int width = 400, int height = 300) {
        view_ = std::make_unique<C3DView>();
        doc_->AddView(view_.get());
        view_->resize(width, height);
        view_->OnInitialUpdate();
        view_->RebuildViewData();
        view_->m_bFitPending = 0;
        EXPECT_EQ(view_->SetZoom(zoom, false, true), 1);
        return *view_;
    }
    Point At(double x, double y) const { return view_->ModelToView(x, y); }
    Point Client(double x, double y) const {
        const Point l = At(x, y);
        return view_->LogicalToClient(l.x, l.y);
    }
    static Point Plus(Point p, int dx, int dy) { return Point{p.x + dx, p.y + dy}; }
    QImage Screen() {
        view_->UpdateWindow();
        return view_->backing().copy();
    }

    ToolHost host_;
    ToolMapHost mapHost_{*this};
    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<C3DView> view_;
    int zoomTool_ = 0, snap_ = 0, filter_ = 0;
    bool distanceWindow_ = false;
    std::string tieName_;
};

// ---- snapping

TEST_F(MapToolsTest, SnapRadiusIsFiftyUnitsInclusive) {
    doc_->m_points = {ToolPoint("A", "P", 1, 1, 5), ToolPoint("B", "P", 3, 3, 0)};
    C3DView& view = MakeView();
    const Point a = At(1, 1);
    struct Case {
        int dx, dy;
        bool snaps;
    };
    // 50 exactly in three directions; sqrt(50^2 + 1) = 50.01 and 51 do not.
    const Case cases[] = {{50, 0, true},  {30, -40, true}, {0, -50, true},
                          {50, 1, false}, {51, 0, false},  {-36, 36, false}};
    for (const Case& c : cases) {
        int kind = 0, index = -1, sub = -1;
        CXYZ p;
        EXPECT_EQ(view.SnapToObject(Plus(a, c.dx, c.dy), 1, kind, index, sub, p), c.snaps)
            << c.dx << "," << c.dy;
        if (c.snaps) {
            EXPECT_EQ(kind, C3DView::kPickPoint);
            EXPECT_EQ(index, 0);
            EXPECT_EQ(p.name, "A");
            EXPECT_EQ(p.z, 5);
        }
    }
    // 50.01 exactly: the point moved by a hundredth of a unit.
    doc_->m_points[0].x = 1 - 0.0001;
    view.RebuildViewData();
    int kind = 0, index = -1, sub = -1;
    CXYZ p;
    EXPECT_FALSE(view.SnapToObject(Plus(a, 50, 0), 1, kind, index, sub, p));
    EXPECT_TRUE(view.SnapToObject(Plus(a, 49, 0), 1, kind, index, sub, p));
    // A hidden layer's points are not snapped to.
    doc_->m_layers[0].on = 0;
    EXPECT_FALSE(view.SnapToObject(Plus(a, 49, 0), 1, kind, index, sub, p));
}

TEST_F(MapToolsTest, SnapKindsFindVerticesSidesAndTinVertices) {
    doc_->m_polylines = {MakeLine({{0, 0, 0}, {4, 0, 8}})};
    doc_->m_tins.push_back(MakeTin({{10, 0, 1}, {11, 0, 2}, {10, 1, 3}}));
    C3DView& view = MakeView();
    int kind = 0, index = -1, sub = -1;
    CXYZ p;
    // A vertex: pick kind 3 with the vertex index and the document's vertex.
    ASSERT_TRUE(view.SnapToObject(Plus(At(4, 0), -20, 20), 2, kind, index, sub, p));
    EXPECT_EQ(kind, C3DView::kPickPolylineVertex);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(p.z, 8);
    // Kind 2 knows no sides.
    EXPECT_FALSE(view.SnapToObject(At(2, 0.3), 2, kind, index, sub, p));
    // A side: the foot with its height along the side.
    ASSERT_TRUE(view.SnapToObject(At(2, 0.3), 3, kind, index, sub, p));
    EXPECT_EQ(kind, C3DView::kPickPolylineSide);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sub, 0);
    EXPECT_NEAR(p.x, 2, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(p.z, 4, 1e-9);
    // The foot beyond the segment's end is not a side (and the end vertex is 60.8 away).
    EXPECT_FALSE(view.SnapToObject(At(4.6, 0.1), 3, kind, index, sub, p));
    // A TIN vertex.
    ASSERT_TRUE(view.SnapToObject(Plus(At(11, 0), 10, 10), 4, kind, index, sub, p));
    EXPECT_EQ(kind, C3DView::kPickTinVertex);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(p.z, 2);
    // The model view's kinds find nothing here: a tool click says so.
    snap_ = 5;
    EXPECT_FALSE(view.PickToolPoint(At(4, 0), p));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Cannot snap.");
}

TEST_F(MapToolsTest, SurfacePointWithoutTinsIsTheClickTurnedBack) {
    doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 2, 1, 0)};
    C3DView& view = MakeView();
    view.m_viewAngles = {-30, 10, 90};
    view.RebuildViewData();
    view.SetZoom(0.01, false, true);
    const Point click{300, -200};
    CXYZ q;
    ASSERT_TRUE(view.PickToolPoint(click, q));
    CXYZ back;
    view.ViewRotation().RotateVector(q, back);
    const CXYZ v = view.ViewToModel(click.x, click.y);
    EXPECT_NEAR(back.x, v.x, 1e-9);
    EXPECT_NEAR(back.y, v.y, 1e-9);
    EXPECT_NEAR(back.z, 0, 1e-9);
    // The readout shows y first under the exchange setting.
    EXPECT_EQ(C3DView::FormatCursorCoordinates(&q, false).find("     XYZ( "), 0u);
    CXYZ r("", 1, 2, 3);
    EXPECT_EQ(C3DView::FormatCursorCoordinates(&r, true), "     XYZ( 2.0000 , 1.0000 , 3.0000 )");
    EXPECT_EQ(C3DView::FormatCursorCoordinates(nullptr, false), "     XYZ( ***, ***, *** )");
}

TEST_F(MapToolsTest, TiePointToolTakesControlPointsWithinOneHundredUnits) {
    doc_->m_controlPointLayer = "GCP";
    // Nearer but unnamed, and nearer but on another layer: neither counts.
    doc_->m_points = {ToolPoint("G1", "GCP", 1, 1, 0), ToolPoint("", "GCP", 1, 1.5, 0),
                      ToolPoint("X", "P", 1, 1.6, 0)};
    C3DView& view = MakeView();
    const Point a = At(1, 1);
    EXPECT_EQ(view.FindControlPointNear(Plus(a, 0, 100)), 0);
    EXPECT_EQ(view.FindControlPointNear(Plus(a, 60, -80)), 0);
    EXPECT_EQ(view.FindControlPointNear(Plus(a, 0, 101)), -1);
    // 100.01 exactly.
    doc_->m_points[0].y = 1 - 0.0001;
    view.RebuildViewData();
    EXPECT_EQ(view.FindControlPointNear(Plus(a, 0, 100)), -1);
    EXPECT_EQ(view.FindControlPointNear(Plus(a, 0, 99)), 0);
    // The tool hands the name to the tie-point window.
    host_.tool = C3DView::kToolTiePoint;
    view.OnLButtonDown(0, Client(1, 1.5));
    EXPECT_EQ(tieName_, "G1");
}

// ---- hit testing and selection

TEST_F(MapToolsTest, SelectionByClickTogglesAndPointsWinTies) {
    doc_->m_points = {ToolPoint("A", "P", 1, 1, 0)};
    // A side 0.3 below the point: the click between them is 15 units from both.
    doc_->m_polylines = {MakeLine({{0, 0.7, 0}, {2, 0.7, 0}})};
    C3DView& view = MakeView();
    host_.tool = C3DView::kToolSelect1;
    int kind = 0, index = -1, sub = -1;
    view.HitTest(At(1, 0.85), 0, kind, index, sub);
    EXPECT_EQ(kind, C3DView::kPickPoint);
    view.HitTest(At(1, 0.85), 2, kind, index, sub);
    EXPECT_EQ(kind, C3DView::kPickPolylineSide);
    view.HitTest(At(1, 3), 0, kind, index, sub);
    EXPECT_EQ(kind, 0);

    view.OnLButtonDown(0, Client(1, 0.9));
    EXPECT_EQ(doc_->m_points[0].selected, 1);
    EXPECT_EQ(view.m_points[0].selected, 1);
    EXPECT_EQ(doc_->m_currentItemKind, C3DView::kPickPoint);
    view.OnLButtonDown(0, Client(1, 0.9));
    EXPECT_EQ(doc_->m_points[0].selected, 0);
    filter_ = 2;
    view.OnLButtonDown(0, Client(1.5, 0.75));
    EXPECT_EQ(doc_->m_polylines[0].selected, 1);
}

TEST_F(MapToolsTest, AreaSelectionByFilter) {
    doc_->m_points = {ToolPoint("A", "P", 1, 1, 0), ToolPoint("B", "P", 5, 5, 0)};
    doc_->m_polylines = {MakeLine({{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}}),
                         MakeLine({{0.6, 0.6, 0}, {3, 3, 0}})};
    doc_->m_tins.push_back(
        MakeTin({{0.2, 0.2, 0}, {1.8, 0.2, 0}, {0.2, 1.8, 0}, {1, 1, 0}, {4, 1, 0}, {1, 4, 0}}));
    C3DView& view = MakeView();
    host_.tool = C3DView::kToolSelect2;
    // Filter 3: at most one vertex of each polyline, the first inside.
    filter_ = 3;
    view.OnLButtonDown(0, Client(0, 2));
    view.OnLButtonDown(0, Client(2, 0));
    EXPECT_EQ(host_.tool, C3DView::kToolSelect1);
    EXPECT_EQ(doc_->m_polylines[0].vertices[0].selected, 1);
    EXPECT_EQ(doc_->m_polylines[0].vertices[1].selected, 0);
    EXPECT_EQ(doc_->m_polylines[0].vertices[2].selected, 0);
    EXPECT_EQ(doc_->m_polylines[1].vertices[0].selected, 1);
    EXPECT_EQ(doc_->m_polylines[1].vertices[1].selected, 0);
    EXPECT_EQ(doc_->m_points[0].selected, 0);
    // Filter 6: triangles whose three corners are inside.
    doc_->ClearSelection();
    filter_ = 6;
    host_.tool = C3DView::kToolSelect2;
    view.OnLButtonDown(0, Client(0, 2));
    view.OnLButtonDown(0, Client(2, 0));
    EXPECT_EQ(doc_->m_tins[0]->triangles[0].mark, 1);
    EXPECT_EQ(doc_->m_tins[0]->triangles[1].mark, 0);
    // Filter 0: points and polylines with a vertex inside; the TIN is not all inside.
    doc_->ClearSelection();
    filter_ = 0;
    host_.tool = C3DView::kToolSelect2;
    view.OnLButtonDown(0, Client(0, 2));
    view.OnLButtonDown(0, Client(2, 0));
    EXPECT_EQ(doc_->m_points[0].selected, 1);
    EXPECT_EQ(doc_->m_points[1].selected, 0);
    EXPECT_EQ(doc_->m_polylines[0].selected, 1);
    EXPECT_EQ(doc_->m_polylines[1].selected, 1);
    EXPECT_EQ(doc_->m_tins[0]->selected, 0);
    // Delete removes the selection and keeps the tool.
    view.OnKeyDown(platform::VK_DELETE, 1, 0);
    EXPECT_EQ(doc_->m_points.size(), 1u);
    EXPECT_TRUE(doc_->m_polylines.empty());
    EXPECT_EQ(host_.tool, C3DView::kToolSelect1);
}

// ---- zoom tools

TEST_F(MapToolsTest, ZoomLadderByClicks) {
    doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 0.2, 0.1, 0)};
    C3DView& view = MakeView(0.5);
    zoomTool_ = C3DView::kZoomToolZoom;
    struct Case {
        double from, to;
        bool in;
    };
    const Case cases[] = {{0.5, 1, true}, {1, 2, true},    {3, 4, true},
                          {4, 2, false},  {1, 0.5, false}, {0.5, 0.4, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(view.SetZoom(c.from, false, true), 1);
        ASSERT_EQ(view.m_dZoom, c.from);
        const Point click = Client(0.1, 0.05);
        if (c.in)
            view.OnLButtonDown(0, click);
        else
            view.OnRButtonDown(0, click);
        EXPECT_DOUBLE_EQ(view.m_dZoom, c.to) << c.from;
    }
    EXPECT_EQ(zoomTool_, C3DView::kZoomToolZoom);
}

TEST_F(MapToolsTest, ZoomAreaFillsTheWindowAndAZeroWidthGivesOne) {
    doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 0.4, 0.3, 0)};
    C3DView& view = MakeView(0.05);
    zoomTool_ = C3DView::kZoomToolArea;
    // Zero width: zoom 1, the tool stays.
    view.OnLButtonDown(0, Client(0.1, 0.1));
    view.OnLButtonDown(0, Client(0.1, 0.2));
    EXPECT_EQ(view.m_dZoom, 1.0);
    EXPECT_EQ(zoomTool_, C3DView::kZoomToolArea);

    ASSERT_EQ(view.SetZoom(0.05, false, true), 1);
    const Point from = Client(0.1, 0.25);
    const Point fromLogical = view.ClientToLogical(from.x, from.y);
    const CXYZ clicked = view.ViewToModel(fromLogical.x, fromLogical.y);
    view.OnLButtonDown(0, from);
    view.OnLButtonDown(0, Client(0.2, 0.2));
    EXPECT_GT(view.m_dZoom, 1.0);
    EXPECT_EQ(zoomTool_, 0);
    // The rectangle's top-left corner is now at the window's top-left corner.
    const Point corner = Client(clicked.x, clicked.y);
    EXPECT_NEAR(corner.x, 0, 2);
    EXPECT_NEAR(corner.y, 0, 2);
}

// ---- rubber figures

TEST_F(MapToolsTest, RubberFiguresComeAndGoWithoutTouchingTheScene) {
    doc_->m_layers[0].colour = 3;
    doc_->m_tins.push_back(MakeTin({{0, 0, 0}, {3, 0, 0}, {0, 2, 0}}));
    C3DView& view = MakeView();
    host_.tool = C3DView::kToolSelect3;
    view.OnLButtonDown(0, Client(0.5, 0.5));
    const QImage before = Screen();
    view.OnMouseMove(0, Client(2, 1.5));
    const QImage with = Screen();
    EXPECT_NE(with, before);
    // The snap window asks for the rubber lines to go: its place is repainted from the
    // back buffer and the pixels are those of before.
    view.SendMessage(C3DView::kMsgRemoveRubber);
    EXPECT_EQ(Screen(), before);

    // A rubber rectangle moved from a large to a small one leaves what a fresh paint of the
    // small one shows.
    host_.tool = C3DView::kToolSelect2;
    view.m_bLineDrag = 0;
    view.OnLButtonDown(0, Client(0.2, 1.8));
    view.OnMouseMove(0, Client(2.8, 0.2));
    Screen();
    view.OnMouseMove(0, Client(1, 1));
    const QImage moved = Screen();
    view.Invalidate(false);
    EXPECT_EQ(Screen(), moved);
    EXPECT_NE(moved, before);
    // Escape ends the tool and the figure.
    view.OnKeyDown(platform::VK_ESCAPE, 1, 0);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(view.BackBuffer().image().copy(0, 0, 10, 10), before.copy(0, 0, 10, 10));
}

// ---- editing tools

TEST_F(MapToolsTest, PolylineToolAddsRefusesRepeatsAndBackspaceRestarts) {
    doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 4, 3, 0)};
    doc_->m_polylines = {CPolyline()};
    doc_->m_currentItemKind = C3DView::kPickPolylineSide;
    doc_->m_currentItemIndex = 0;
    C3DView& view = MakeView();
    host_.tool = C3DView::kToolPolyline;
    view.OnLButtonDown(0, Client(1, 1));
    view.OnLButtonDown(0, Client(1, 1));
    ASSERT_EQ(doc_->m_polylines[0].GetCount(), 1);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "These are the same points.");
    view.OnLButtonDown(0, Client(2, 1));
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 2);
    EXPECT_EQ(doc_->m_polylines[0].layer, "P");
    EXPECT_EQ(doc_->m_currentVertexIndex, 1);
    // The rubber band follows the cursor from the last vertex.
    view.OnMouseMove(0, Client(3, 2));
    EXPECT_EQ(view.m_rubber, C3DView::Rubber::PolylineBand);
    // Backspace and the right button take the last vertex off; on the last one the
    // polyline goes and a new one is started.
    view.OnKeyDown(platform::VK_BACK, 1, 0);
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 1);
    view.OnRButtonDown(0, Client(3, 2));
    ASSERT_EQ(doc_->m_polylines.size(), 1u);
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 0);
    EXPECT_EQ(doc_->m_currentItemIndex, 0);
    EXPECT_TRUE(doc_->IsModified());
}

TEST_F(MapToolsTest, DividePolylineThroughTheView) {
    doc_->m_polylines = {MakeLine({{0, 5, 0}, {1, 5, 0}}),
                         MakeLine({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})};
    C3DView& view = MakeView();
    const auto divideAt = [&](double x, double y) {
        host_.tool = C3DView::kToolDivide;
        doc_->m_currentItemKind = C3DView::kPickPolylineSide;
        doc_->m_currentItemIndex = 1;
        view.OnLButtonDown(0, Client(x, y));
    };
    // A refused undo snapshot cancels the division.
    doc_->m_undoOff = 0;
    divideAt(0.1, 0);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(doc_->m_polylines[1].GetCount(), 5);
    EXPECT_EQ(doc_->m_polylines.size(), 2u);
    doc_->m_undoOff = 1;
    // Vertex 4: nothing added, five vertices kept.
    divideAt(4, 0.1);
    ASSERT_EQ(doc_->m_polylines.size(), 2u);
    EXPECT_EQ(doc_->m_polylines[1].GetCount(), 5);
    EXPECT_EQ(host_.tool, 0);
    // Vertex 0: the divided polyline goes, a copy of all five is added at the end.
    doc_->m_polylines[1].vertices[0].z = 7;
    divideAt(0.1, 0);
    ASSERT_EQ(doc_->m_polylines.size(), 2u);
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 2);
    EXPECT_EQ(doc_->m_polylines[1].GetCount(), 5);
    EXPECT_EQ(doc_->m_polylines[1].vertices[0].z, 7);
    // Far from every vertex: the message, and nothing divided.
    divideAt(2.5, 3);
    EXPECT_EQ(responder().prompts().back().text, "Please specify a vertex.");
    EXPECT_EQ(doc_->m_polylines.size(), 2u);
    // After a side: the side 1-2 goes.
    doc_->m_divideMode = 1;
    host_.tool = C3DView::kToolDivide;
    doc_->m_currentItemKind = C3DView::kPickPolylineSide;
    doc_->m_currentItemIndex = 1;
    doc_->m_divideMode = 1;
    view.OnLButtonDown(0, Client(1.5, 0.1));
    ASSERT_EQ(doc_->m_polylines.size(), 3u);
    EXPECT_EQ(doc_->m_polylines[1].GetCount(), 2);
    EXPECT_EQ(doc_->m_polylines[2].GetCount(), 3);
}

TEST_F(MapToolsTest, MoveVertexPicksThePolylineTheVertexThenDrops) {
    doc_->m_polylines = {MakeLine({{0, 0, 2}, {4, 0, 3}})};
    C3DView& view = MakeView();
    host_.tool = C3DView::kToolMoveVertex;
    doc_->m_moveVertexState = 1;
    // Nothing near: the message.
    view.OnLButtonDown(0, Client(2, 2));
    EXPECT_EQ(responder().prompts().back().text, "Please specify a polyline.");
    view.OnLButtonDown(0, Client(2, 0.2));
    EXPECT_EQ(doc_->m_polylines[0].selected, 1);
    EXPECT_EQ(doc_->m_currentItemIndex, 0);
    view.OnLButtonDown(0, Client(4, 0.1));
    EXPECT_EQ(doc_->m_moveVertexState, 0);
    EXPECT_EQ(doc_->m_currentVertexIndex, 1);
    view.OnMouseMove(0, Client(4, 2));
    EXPECT_EQ(view.m_rubber, C3DView::Rubber::MovedVertex);
    view.OnLButtonDown(0, Client(4, 3));
    EXPECT_EQ(doc_->m_moveVertexState, 1);
    // A pixel is 0.0265 units at this scale.
    EXPECT_NEAR(doc_->m_polylines[0].vertices[1].x, 4, 0.03);
    EXPECT_NEAR(doc_->m_polylines[0].vertices[1].y, 3, 0.03);
    EXPECT_EQ(doc_->m_polylines[0].vertices[1].z, 3);
    // A side far from the vertices offers a new vertex there, after the side's first.
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    view.OnLButtonDown(0, Client(2, 1.5));
    ASSERT_EQ(doc_->m_polylines[0].GetCount(), 3);
    EXPECT_EQ(doc_->m_currentVertexIndex, 1);
    EXPECT_EQ(doc_->m_moveVertexState, 0);
    EXPECT_NEAR(doc_->m_polylines[0].vertices[1].x, 2, 0.03);
}

TEST_F(MapToolsTest, TinCutMarksTrianglesTouchedWithinTheMargin) {
    doc_->m_tins.push_back(
        MakeTin({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 10, 0}, {11, 10, 0}, {10, 11, 0}}));
    C3DView& view = MakeView();
    struct Case {
        double offset;
        int mark;
    };
    // A vertical line just right of the corner (1, 0).
    for (const Case& c : {Case{5e-7, 1}, Case{1e-5, 0}, Case{-0.5, 1}}) {
        CPolyline line;
        line.AddVertex(CVertex(1 + c.offset, -1, 0));
        line.AddVertex(CVertex(1 + c.offset, 1, 0));
        view.MarkTrianglesCrossingLine(line);
        EXPECT_EQ(doc_->m_tins[0]->triangles[0].mark, c.mark) << c.offset;
        EXPECT_EQ(doc_->m_tins[0]->triangles[1].mark, 0);
    }
    // By the mouse: two clicks across the first triangle, the right button, OK.
    host_.tool = C3DView::kToolTinCut;
    view.OnLButtonDown(0, Client(0.3, -1));
    view.OnLButtonDown(0, Client(0.3, 2));
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    view.OnRButtonDown(0, Client(0.3, 2));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "The triangles that intersect with drawn line will be deleted.");
    EXPECT_EQ(doc_->m_tins[0]->triangles.GetSize(), 1);
    EXPECT_EQ(host_.tool, 0);
    EXPECT_EQ(view.m_toolPolyline.GetCount(), 0);
}

TEST_F(MapToolsTest, PointPlotMarksTheSnappedPoint) {
    doc_->m_points = {ToolPoint("A", "P", 1, 1, 4)};
    C3DView& view = MakeView();
    host_.tool = C3DView::kToolPointPlot;
    snap_ = 1;
    view.OnLButtonDown(0, Plus(Client(1, 1), 10, 10));
    EXPECT_EQ(doc_->m_markedPoint.shown, 1);
    EXPECT_EQ(doc_->m_markedPoint.z, 4);
    EXPECT_EQ(doc_->m_pickCount, 1);
    // Far from any point: "Cannot snap.".
    view.OnLButtonDown(0, Client(3, 3));
    EXPECT_EQ(responder().prompts().back().text, "Cannot snap.");
}

// ---- commands

TEST_F(MapToolsTest, RotationCommandsFoldTheAngles) {
    doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 1, 1, 1)};
    C3DView& view = MakeView();
    std::vector<double> seen;
    for (int i = 0; i < 36; ++i) {
        ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdOmegaPlus, nullptr));
        seen.push_back(view.m_viewAngles[0]);
    }
    EXPECT_EQ(seen[16], 170);
    EXPECT_EQ(seen[17], 180);
    EXPECT_EQ(seen[18], -170);
    EXPECT_EQ(seen[35], 0);
    EXPECT_EQ(view.m_bRebuildData, 1);
    // The Angles dialog keeps 270 until the next rotation folds it.
    responder().AnswerModal([](QDialog& d) {
        pt::TypeText(d, CSetAngleDlg::kIdOmega, "270");
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdAngles, nullptr));
    EXPECT_EQ(view.m_viewAngles[0], 270);
    ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdKappaPlus, nullptr));
    EXPECT_EQ(view.m_viewAngles[0], -90);
    EXPECT_EQ(view.m_viewAngles[2], 10);
    // The presets.
    ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdRightSideView, nullptr));
    EXPECT_EQ(view.m_viewAngles, (std::array<double, 3>{-90, 0, -90}));
    EXPECT_EQ(view.m_bFitPending, 1);
}

TEST_F(MapToolsTest, ScaleDialogRefusesOutOfRangeAndTakesFiveHundred) {
    doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 100, 50, 0)};
    C3DView& view = MakeView(0.001);
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(pt::ControlText(d, CSetRatioDlg::kIdFactor), "0.001000");
        EXPECT_EQ(pt::ControlText(d, CSetRatioDlg::kIdDenominator), "1000.000000");
        // 0 cannot be given: OK goes grey.
        pt::TypeText(d, CSetRatioDlg::kIdDenominator, "0");
        EXPECT_FALSE(pt::ControlEnabled(d, platform::kIdOk));
        pt::TypeText(d, CSetRatioDlg::kIdDenominator, "2000000");
        EXPECT_TRUE(pt::ControlEnabled(d, platform::kIdOk));
        pt::PressOk(d);
        return d.result();
    });
    responder().AnswerModal([](QDialog& d) {
        pt::TypeText(d, CSetRatioDlg::kIdDenominator, "500");
        EXPECT_EQ(pt::ControlText(d, CSetRatioDlg::kIdFactor), "0.002000");
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(view.InputScale());
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Please input the numbers from 0.000001 to 1000000.");
    EXPECT_DOUBLE_EQ(view.m_dZoom, 0.002);
    EXPECT_DOUBLE_EQ(doc_->m_dPrintZoom, 0.002);
    // The answers without the dialog: the bounds, and a scale the layout cannot hold.
    EXPECT_EQ(view.ApplyScaleEntry(0, 1), C3DView::kIdsScaleRange);
    EXPECT_EQ(view.ApplyScaleEntry(2000000, 1), C3DView::kIdsScaleRange);
    EXPECT_EQ(view.ApplyScaleEntry(500, 0), C3DView::kIdsScaleRange);
    EXPECT_EQ(view.ApplyScaleEntry(1, 1), C3DView::kIdsMagnificationTooLarge);
    EXPECT_DOUBLE_EQ(doc_->m_dPrintZoom, 0.002);
}

TEST_F(MapToolsTest, SelectAllAndDeleteUpdateRules) {
    C3DView& view = MakeView();
    const auto enabled = [&](unsigned id) {
        platform::CmdUI ui(id);
        view.OnCmdMsg(id, &ui);
        return ui.enabled();
    };
    EXPECT_TRUE(enabled(C3DView::kIdSelectAll));
    host_.measureWindow = true;
    EXPECT_FALSE(enabled(C3DView::kIdSelectAll));
    host_.tool = C3DView::kToolSelect1;
    EXPECT_TRUE(enabled(C3DView::kIdSelectAll));
    for (int tool : {1, 2, 3}) {
        host_.tool = tool;
        EXPECT_TRUE(enabled(C3DView::kIdDelete)) << tool;
    }
    for (int tool : {0, 8, 15}) {
        host_.tool = tool;
        EXPECT_FALSE(enabled(C3DView::kIdDelete)) << tool;
    }
    // The zoom commands switch their tool on and off.
    ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdZoom, nullptr));
    EXPECT_EQ(zoomTool_, C3DView::kZoomToolZoom);
    ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdPan, nullptr));
    EXPECT_EQ(zoomTool_, C3DView::kZoomToolPan);
    ASSERT_TRUE(view.OnCmdMsg(C3DView::kIdPan, nullptr));
    EXPECT_EQ(zoomTool_, 0);
}

// ---- printing from the model view

class MapPrintFromModelTest : public MapToolsTest {
protected:
    void SetUp() override {
        MapToolsTest::SetUp();
        maps_ = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new C3DView; });
        host_.maps = maps_.get();
        doc_->m_points = {ToolPoint("A", "P", 0, 0, 0), ToolPoint("B", "P", 10, 5, 0)};
    }
    void TearDown() override {
        doc_->Close3DViews();
        platform::testing::RunUntilIdle();
        host_.maps = nullptr;
        MapToolsTest::TearDown();
        maps_.reset();
    }
    int MapViews() const {
        int n = 0;
        for (platform::View* v : doc_->GetViews())
            n += dynamic_cast<C3DView*>(v) != nullptr;
        return n;
    }
    std::unique_ptr<platform::DocTemplate> maps_;
};

TEST_F(MapPrintFromModelTest, TheMapOpenedForPrintingClosesAfterwards) {
    CPolyline area = MakeLine({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    ASSERT_TRUE(doc_->PrepareMapViewForPrint(&area));
    ASSERT_EQ(MapViews(), 1);
    auto* map = dynamic_cast<C3DView*>(doc_->GetViews().back());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_bCloseAfterPrint, 1);
    EXPECT_EQ(map->GetHideModelFrames(), 1);
    EXPECT_EQ(map->m_toolPolyline.GetCount(), 3);
    // The print run: the area question, then the scale, cancelled.
    responder().AnswerModal([](QDialog& d) {
        pt::PressOk(d);
        return d.result();
    });
    responder().AnswerModal([](QDialog& d) {
        pt::PressCancel(d);
        return d.result();
    });
    doc_->SendToMapViews(C3DView::kMsgPrint);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(MapViews(), 0);
}

TEST_F(MapPrintFromModelTest, AMapThatWasOpenStaysOpen) {
    platform::MdiChildFrame* frame = maps_->CreateNewFrame(doc_.get());
    maps_->InitialUpdateFrame(frame, doc_.get(), true);
    ASSERT_EQ(MapViews(), 1);
    ASSERT_TRUE(doc_->PrepareMapViewForPrint(nullptr));
    ASSERT_EQ(MapViews(), 1);
    auto* map = dynamic_cast<C3DView*>(doc_->GetViews().back());
    EXPECT_EQ(map->m_bCloseAfterPrint, 0);
    responder().AnswerModal([](QDialog& d) {
        pt::PressCancel(d);
        return d.result();
    });
    doc_->SendToMapViews(C3DView::kMsgPrint);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(MapViews(), 1);
}

}  // namespace
