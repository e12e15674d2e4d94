// Measuring in the stereo window on a rendered strip: the correlated mark, snapping at 30
// pixels, points and polylines by mouse, TIN vertices, selection and the measuring windows'
// private messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/tin/tin.h"
#include "stereo/mark_correlation.h"
#include "views/stereo/tests/stereo_view_fixture.h"

namespace {

using namespace stereotest;
using platform::Point;

class StereoMeasureTest : public StereoViewTest {
protected:
    void SetUp() override {
        StereoViewTest::SetUp();
        model_->m_currentLayer = "measured";
        CLayer layer;
        layer.name = "measured";
        layer.colour = 1;  // red
        model_->m_layers.push_back(layer);
    }
    // The ground point both cameras see at a pixel of the left photograph.
    CXYZ Seen(double column, double row) const {
        const CXYZ0 g = SeenGround(strip_->camera(0), column, row);
        return CXYZ(g.x, g.y, g.z);
    }
    Point ClientOf(const CXYZ& ground) const {
        Point logical;
        EXPECT_TRUE(left_->GroundToLogical(ground, logical));
        return left_->LogicalToClient(logical);
    }
    void Click(CStereoView* view, Point p, Qt::MouseButton button = Qt::LeftButton) {
        MoveMouse(view, p.x, p.y);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p.x, p.y),
                          view->mapToGlobal(QPointF(p.x, p.y)), button, button, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p.x, p.y),
                            view->mapToGlobal(QPointF(p.x, p.y)), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    }
    void SetSnap(int mode) { frameHost_.snap = mode; }
};

TEST_F(StereoMeasureTest, CorrelationPutsTheMarkOnTheSurface) {
    model_->m_matchingMethod = CMarkMatchSetup::kLeastSquares;
    doc_->m_bCorrelation = 1;
    for (const Point p : {Point{240, 180}, Point{200, 150}, Point{270, 200}}) {
        MoveMouse(left_, p.x, p.y);
        ASSERT_EQ(doc_->m_bCorrelationFound, 1) << p.x << "," << p.y;
        EXPECT_EQ(left_->CorrelationCursor(), CStereoView::kCursorCorrelated);
        CXYZ ground;
        ASSERT_TRUE(doc_->PixelPairToGround(doc_->m_cursor[0], doc_->m_cursor[1], ground));
        EXPECT_NEAR(ground.z, SurfaceHeight(ground.x, ground.y), 0.02) << p.x << "," << p.y;
        // The parallax follows the match.
        CXYZ ln, rn;
        ASSERT_TRUE(left_->PixelToNormal(doc_->m_cursor[0], ln));
        ASSERT_TRUE(right_->PixelToNormal(doc_->m_cursor[1], rn));
        EXPECT_NEAR(doc_->m_parallax, ln.x - rn.x, 1e-12);
    }
    // Cross-correlation needs 30 rows above the mark: 20 rows from the top it does not run,
    // and the mouse move keeps the plain marks.
    model_->m_matchingMethod = CMarkMatchSetup::kCrossCorrelation;
    EXPECT_FALSE(left_->MouseMoveMeasure(Point{240, 20}));
    model_->m_matchingMethod = CMarkMatchSetup::kLeastSquares;
    EXPECT_TRUE(left_->MouseMoveMeasure(Point{240, 20}));
    // A flat image has nothing to match: pointer 259.
    ASSERT_TRUE(doc_->m_rightPyramid[0].CreateImage(kWidth, kHeight, 8, 256, true, 128));
    MoveMouse(left_, 240, 180);
    EXPECT_EQ(doc_->m_bCorrelationFound, 0);
    EXPECT_EQ(left_->CorrelationCursor(), CStereoView::kCursorNotCorrelated);
}

TEST_F(StereoMeasureTest, SnappingReachesThirtyPixelsAndNoFurther) {
    const CXYZ point = [&] {
        CXYZ p = Seen(240, 180);
        p.name = "P1";
        p.layer = "measured";
        return p;
    }();
    model_->m_points.push_back(point);
    const Point at = ClientOf(point);
    struct Case {
        int dx, dy;
        bool found;
    };
    for (const Case c :
         {Case{30, 0, true}, {0, -30, true}, {18, 24, true}, {31, 0, false}, {22, 22, false}}) {
        const CStereoView::SnapResult r =
            left_->SnapPick(Point{at.x + c.dx, at.y + c.dy}, CStereoView::kSnapPoint);
        EXPECT_EQ(r.found, c.found) << c.dx << "," << c.dy;
        if (r.found) {
            EXPECT_EQ(r.kind, CStereoView::kPickPoint);
            EXPECT_EQ(r.index, 0);
            EXPECT_DOUBLE_EQ(r.ground.z, point.z);
        }
    }
    // Measuring with snapping: 31 pixels away says so and opens the snap window.
    SetSnap(CStereoView::kSnapPoint);
    host_.SetToolMode(CStereoView::kToolPointPlot);
    left_->m_ptLastMark = Point{at.x + 31, at.y};
    EXPECT_FALSE(left_->MeasureAtMark());
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().back().text, "Cannot snap.");
    EXPECT_EQ(host_.snapWindows, 1);
    left_->m_ptLastMark = Point{at.x + 30, at.y};
    EXPECT_TRUE(left_->MeasureAtMark());
    EXPECT_DOUBLE_EQ(model_->m_pickedPoint.x, point.x);
    EXPECT_DOUBLE_EQ(model_->m_pickedPoint.z, point.z);
}

TEST_F(StereoMeasureTest, TheClosingSideOfAnOpenPolylineIsNeverSnapped) {
    CPolyline line;
    line.layer = "measured";
    for (const auto& [c, r] : {std::pair{150.0, 120.0}, {330.0, 120.0}, {330.0, 260.0}})
        line.AddVertex(CVertex(Seen(c, r).x, Seen(c, r).y, Seen(c, r).z));
    model_->m_polylines.push_back(line);
    // The middle of the side from the last vertex back to the first, far from the others.
    const Point a = ClientOf(Seen(150, 120)), c = ClientOf(Seen(330, 260));
    const Point mid{(a.x + c.x) / 2 - 5, (a.y + c.y) / 2 + 5};
    EXPECT_FALSE(left_->SnapPick(mid, CStereoView::kSnapSide).found);
    model_->m_polylines[0].SetClosed();
    const CStereoView::SnapResult r = left_->SnapPick(mid, CStereoView::kSnapSide);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.kind, CStereoView::kPickPolyline);
    EXPECT_EQ(r.sub, 2);
    // The snapped point lies on the side in 3D and shows at the foot of the perpendicular.
    const CXYZ ga = Seen(150, 120), gc = Seen(330, 260);
    const double t = (r.ground.x - gc.x) / (ga.x - gc.x);
    EXPECT_GT(t, 0.3);
    EXPECT_LT(t, 0.7);
    EXPECT_NEAR(r.ground.y, gc.y + t * (ga.y - gc.y), 1e-9);
    EXPECT_NEAR(r.ground.z, gc.z + t * (ga.z - gc.z), 1e-9);
    const Point shown = ClientOf(r.ground);
    EXPECT_NEAR(std::hypot(shown.x - mid.x, shown.y - mid.y), 5.0 * std::sqrt(2.0), 2.0);
    // Vertex snapping finds the side's end, a vertex.
    const CStereoView::SnapResult v =
        left_->SnapPick(Point{c.x + 6, c.y + 2}, CStereoView::kSnapVertex);
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.kind, CStereoView::kPickVertex);
    EXPECT_EQ(v.sub, 2);
}

TEST_F(StereoMeasureTest, APointAndAPolylineMeasuredByMouse) {
    // Plot: the click takes the floating mark's ground point, the plot window's Plot adds it.
    doc_->OnPointPlot();
    ASSERT_EQ(host_.GetToolMode(), CStereoView::kToolPointPlot);
    Click(left_, Point{230, 170});
    CXYZ expected;
    ASSERT_TRUE(doc_->PixelPairToGround(doc_->m_cursor[0], doc_->m_cursor[1], expected));
    EXPECT_EQ(model_->m_markedPoint.shown, 1);
    const size_t points = model_->m_points.size();
    left_->SendMessage(CStereoView::kMsgPointPlotted);
    ASSERT_EQ(model_->m_points.size(), points + 1);
    EXPECT_DOUBLE_EQ(model_->m_points.back().x, expected.x);
    EXPECT_DOUBLE_EQ(model_->m_points.back().z, expected.z);
    EXPECT_EQ(model_->m_points.back().layer, "measured");
    // End the tool (the window's Exit), then the polyline tool: three clicks, a right click
    // takes the last vertex back, Open finishes the polyline.
    left_->SendMessage(CStereoView::kMsgEndTool);
    EXPECT_EQ(host_.GetToolMode(), 0);
    const size_t lines = model_->m_polylines.size();
    doc_->OnPolyline();
    ASSERT_EQ(host_.GetToolMode(), CStereoView::kToolPolyline);
    std::vector<CXYZ> measured;
    for (const Point p : {Point{180, 140}, Point{280, 150}, Point{260, 230}}) {
        Click(left_, p);
        CXYZ g;
        ASSERT_TRUE(doc_->PixelPairToGround(doc_->m_cursor[0], doc_->m_cursor[1], g));
        measured.push_back(g);
    }
    ASSERT_EQ(model_->m_polylines.size(), lines + 1);
    const CPolyline& drawn = model_->m_polylines[lines];
    ASSERT_EQ(drawn.GetCount(), 3);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(drawn.vertices[k].y, measured[k].y) << k;
    Click(left_, Point{260, 230}, Qt::RightButton);
    EXPECT_EQ(model_->m_polylines[lines].GetCount(), 2);
    // A click in the right view measures nothing.
    Click(right_, Point{250, 200});
    EXPECT_EQ(model_->m_polylines[lines].GetCount(), 2);
    left_->SendMessage(CStereoView::kMsgPolylineOpen);
    EXPECT_FALSE(model_->m_polylines[lines].IsClosed());
    EXPECT_EQ(model_->m_polylines[lines].GetCount(), 2);
}

TEST_F(StereoMeasureTest, PolylineWindowMessagesCloseReverseAndEnd) {
    doc_->OnPolyline();
    for (const Point p : {Point{180, 140}, Point{280, 150}, Point{260, 230}})
        Click(left_, p);
    const size_t index = size_t(model_->m_currentItemIndex);
    const CXYZ first = model_->m_polylines[index].vertices.front();
    left_->SendMessage(CStereoView::kMsgPolylineReverse);
    EXPECT_DOUBLE_EQ(model_->m_polylines[index].vertices.back().x, first.x);
    left_->SendMessage(CStereoView::kMsgPolylineClose);
    EXPECT_TRUE(model_->m_polylines[index].IsClosed());
    // Close starts the next polyline; the quiet end leaves the tool.
    EXPECT_EQ(host_.GetToolMode(), CStereoView::kToolPolyline);
    left_->SendMessage(CStereoView::kMsgEndToolQuiet);
    EXPECT_EQ(host_.GetToolMode(), 0);
    EXPECT_TRUE(model_->m_polylines[index].IsClosed());
    // The polyline the close had started is not left behind empty.
    for (const CPolyline& line : model_->m_polylines)
        EXPECT_GE(line.GetCount(), 2);
    // The snap button opens the snap window; the update message recomposes the views.
    left_->SendMessage(CStereoView::kMsgSnapDialog);
    EXPECT_EQ(host_.snapWindows, 1);
    left_->m_bRedraw = right_->m_bRedraw = 0;
    left_->SendMessage(CStereoView::kMsgUpdateViews);
    EXPECT_EQ(left_->m_bRedraw, 1);
    EXPECT_EQ(right_->m_bRedraw, 1);
}

// The Delaunay TIN of four ground points: two triangles sharing one edge.
std::unique_ptr<CTin> TwoTriangles(const std::vector<CXYZ>& corners) {
    auto tin = std::make_unique<CTin>();
    tin->layer = "surface";
    tin->name = "surface";
    for (const CXYZ& c : corners)
        tin->points.Add(CXYZTin(c.x, c.y, c.z));
    EXPECT_TRUE(tin->Build(0.0));
    EXPECT_EQ(tin->triangles.GetSize(), 2);
    return tin;
}

TEST_F(StereoMeasureTest, ATinVertexOnASharedEdgeSplitsBothTriangles) {
    const std::vector<CXYZ> corners = {Seen(170, 120), Seen(310, 120), Seen(310, 250),
                                       Seen(170, 250)};
    model_->m_tins.push_back(TwoTriangles(corners));
    const CTin& tin = *model_->m_tins.back();
    // The two corners both triangles have.
    std::vector<int> shared;
    for (int a : tin.triangles[0].corner)
        for (int b : tin.triangles[1].corner)
            if (a == b)
                shared.push_back(a);
    ASSERT_EQ(shared.size(), 2u);
    const CXYZTin &e0 = tin.points[shared[0]], &e1 = tin.points[shared[1]];
    const CXYZ middle((e0.x + e1.x) / 2, (e0.y + e1.y) / 2, (e0.z + e1.z) / 2);
    host_.SetToolMode(CStereoView::kToolInsertTinVertex);
    EXPECT_TRUE(left_->InsertTinVertex(middle));
    EXPECT_EQ(model_->m_tins.back()->triangles.GetSize(), 4);
    EXPECT_EQ(model_->m_tins.back()->points.GetSize(), 5);
    const CXYZTin& added = model_->m_tins.back()->points[4];
    EXPECT_NEAR(added.x, middle.x, 1e-9);
    EXPECT_NEAR(added.z, middle.z, 1e-9);
    // Outside every TIN: "Cannot add vertex." and the TIN stays.
    const size_t prompts = responder().prompts().size();
    EXPECT_FALSE(left_->InsertTinVertex(Seen(40, 40)));
    ASSERT_EQ(responder().prompts().size(), prompts + 1);
    EXPECT_EQ(responder().prompts().back().text, "Cannot add vertex.");
    EXPECT_EQ(model_->m_tins.back()->triangles.GetSize(), 4);
}

TEST_F(StereoMeasureTest, SelectionByClickRectangleAndPolygon) {
    model_->m_points.push_back(Seen(200, 150));
    model_->m_points.back().layer = "measured";
    model_->m_points.push_back(Seen(300, 220));
    model_->m_points.back().layer = "measured";
    CPolyline line;
    line.layer = "measured";
    for (const auto& [c, r] : {std::pair{150.0, 100.0}, {190.0, 110.0}, {400.0, 100.0}})
        line.AddVertex(CVertex(Seen(c, r).x, Seen(c, r).y, Seen(c, r).z));
    model_->m_polylines.push_back(line);
    // A click near the first point toggles it.
    const Point p0 = ClientOf(model_->m_points[0]);
    left_->SelectAt(Point{p0.x + 10, p0.y - 10});
    EXPECT_EQ(model_->m_points[0].selected, 1);
    left_->SelectAt(p0);
    EXPECT_EQ(model_->m_points[0].selected, 0);
    // A polygon in kind "Polyline Vertex" selects every vertex inside, two of one polyline.
    // Around the first two vertices, in epipolar pixels of the left image.
    CXYZ v0, v1;
    ASSERT_TRUE(left_->GroundToPixel(model_->m_polylines[0].vertices[0], v0));
    ASSERT_TRUE(left_->GroundToPixel(model_->m_polylines[0].vertices[1], v1));
    const double c0 = std::min(v0.x, v1.x) - 5, c1 = std::max(v0.x, v1.x) + 5;
    const double r0 = std::min(v0.y, v1.y) - 5, r1 = std::max(v0.y, v1.y) + 5;
    CPolyline area;
    for (const auto& [c, r] : {std::pair{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}})
        area.AddVertex(CVertex(c, r, 0.0));
    left_->SelectInArea(area, CStereoView::kPickVertex);
    EXPECT_EQ(model_->m_polylines[0].vertices[0].selected, 1);
    EXPECT_EQ(model_->m_polylines[0].vertices[1].selected, 1);
    EXPECT_EQ(model_->m_polylines[0].vertices[2].selected, 0);
    EXPECT_EQ(model_->m_points[0].selected, 0) << "points are not of that kind";
    // The rectangle tool: two clicks around the second point in kind "Point".
    const Point p1 = ClientOf(model_->m_points[1]);
    EXPECT_FALSE(left_->TrackRectangle(Point{p1.x + 20, p1.y + 20}));
    EXPECT_TRUE(left_->TrackRectangle(Point{p1.x - 20, p1.y - 20}));
    EXPECT_LE(left_->m_areaRect.left, left_->m_areaRect.right);
    left_->SelectInRectangle();
    EXPECT_EQ(model_->m_points[1].selected, 1);
    EXPECT_EQ(model_->m_points[0].selected, 0);
    // Select chosen twice ends the select tool.
    platform::testing::PostCommand(*left_, CStereoView::kIdSelect);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(host_.GetToolMode(), CStereoView::kToolSelect);
    platform::testing::PostCommand(*left_, CStereoView::kIdSelect);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(host_.GetToolMode(), 0);
}

TEST_F(StereoMeasureTest, AClickInAllDataSelectsTheSmallestTinUnderTheMouse) {
    doc_->m_bShowTins = 1;
    model_->m_tins.push_back(
        TwoTriangles({Seen(120, 90), Seen(360, 90), Seen(360, 280), Seen(120, 280)}));
    model_->m_tins.push_back(
        TwoTriangles({Seen(200, 150), Seen(280, 150), Seen(280, 220), Seen(200, 220)}));
    model_->m_tins.back()->layer = model_->m_tins.back()->name = "small";
    left_->SelectAt(ClientOf(Seen(250, 180)));
    EXPECT_EQ(model_->m_tins[0]->selected, 0);
    EXPECT_EQ(model_->m_tins[1]->selected, 1);
    // Kind "Triangle": the one triangle of the small TIN under the mouse.
    left_->SelectPick(ClientOf(Seen(270, 160)), CStereoView::kPickTriangle);
    EXPECT_EQ(model_->m_currentItemKind, CStereoView::kPickTriangle);
    EXPECT_EQ(model_->m_currentItemIndex, 1);
}

}  // namespace
