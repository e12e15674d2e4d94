// Frames of the model view showing a model's own data on a real X display (Xvfb with Mesa):
// a point, a selected point, a polyline and a two-triangle TIN on layers of known colours,
// and a hidden layer that must not appear. The frames are probed where each item must be
// and compared with expected images; the TIN's wireframe mode and its progressive drawing
// by the timer into the visible buffer are checked the same way.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>

#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"

namespace {

using namespace glrender;

constexpr const char* kModelExpected = "views/gl/tests/expected/";
constexpr QRgb kModelBackground = 0xC0C0C0;

CLayer MakeModelLayer(const std::string& name, int colour, int width, int on = 1) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    l.width = width;
    l.on = on;
    return l;
}

CXYZ MakeModelPoint(const std::string& name, const std::string& layer, double x, double y) {
    CXYZ p(name, x, y, 0.0);
    p.layer = layer;
    return p;
}

CPolyline MakeModelLine(const std::string& layer, std::initializer_list<CXYZ0> vertices) {
    CPolyline line;
    line.layer = layer;
    for (const CXYZ0& v : vertices)
        line.AddVertex(CVertex(v.x, v.y, v.z));
    return line;
}

// Colour near an expected value in every channel.
bool NearColour(QRgb p, int r, int g, int b, int tol = 12) {
    return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol &&
           std::abs(qBlue(p) - b) <= tol;
}
bool IsYellowPixel(QRgb p) {
    return NearColour(p, 255, 255, 0, 40);
}
bool IsMagenta(QRgb p) {
    return qRed(p) > 150 && qBlue(p) > 150 && qGreen(p) < 100;
}
// The lit TIN: its green diffuse plus the two ambient terms of 0.2 x 0.2.
bool IsTinGreen(QRgb p) {
    return NearColour(p, 20, 255, 20, 12);
}

// The fixture in window pixels: 240 x 180, extent x 0..10, y 0..8, z 0, so the fit gives
// 180 / sqrt(164) pixels per unit about the origin (5, 4, 0).
struct ScreenPixel {
    int x, y;
};
ScreenPixel ModelToWindow(double x, double y) {
    const double s = 180.0 / std::sqrt(164.0);
    return {int(std::lround(120.0 + (x - 5.0) * s)), int(std::lround(90.0 - (y - 4.0) * s))};
}

class GLModelRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_layers = {MakeModelLayer("PTS", 2, 1), MakeModelLayer("LINES", 5, 3),
                          MakeModelLayer("SURFACE", 3, 1), MakeModelLayer("HIDDEN", 6, 3, 0)};
        doc_->m_points = {MakeModelPoint("P1", "PTS", 2.0, 2.0),
                          MakeModelPoint("P2", "PTS", 8.0, 8.0),
                          MakeModelPoint("H1", "HIDDEN", 2.0, 5.0)};
        doc_->m_points[1].selected = 1;
        doc_->m_polylines = {MakeModelLine("LINES", {{0.0, 8.0, 0.0}, {4.0, 8.0, 0.0}}),
                             MakeModelLine("HIDDEN", {{6.0, 6.0, 0.0}, {10.0, 6.0, 0.0}})};
        auto tin = std::make_unique<CTin>();
        tin->layer = "SURFACE";
        tin->AddPoint(6.0, 0.0, 0.0);
        tin->AddPoint(10.0, 0.0, 0.0);
        tin->AddPoint(10.0, 4.0, 0.0);
        tin->AddPoint(6.0, 4.0, 0.0);
        tin->AddTriangle(0, 1, 2);
        tin->AddTriangle(0, 2, 3);
        doc_->m_tins.push_back(std::move(tin));
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;  // the grid box has its own frames
        // The selection tool, so the selected point is marked.
        host_.tool = 1;
        CGLView::SetHost(&host_);
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }

    // The first display, one tick after "Loading...".
    const QImage& ShowModel() {
        view_ = std::make_unique<CapturingView>();
        doc_->AddView(view_.get());
        view_->resize(240, 180);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        const size_t before = view_->frames.size();
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        EXPECT_EQ(view_->m_displayState, 3);
        return view_->frames.back();
    }
    const QImage& Redraw() {
        const size_t before = view_->frames.size();
        view_->Invalidate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return view_->frames.back();
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CapturingView> view_;
    FakeGLHost host_;
};

TEST_F(GLModelRender, PointsPolylineAndTinInTheirLayerColours) {
    const QImage& frame = ShowModel();
    ASSERT_EQ(frame.size(), QSize(240, 180));
    EXPECT_EQ(view_->m_tinPreviewStep, 0);  // two triangles are drawn in full

    // The TIN, filled and lit from the viewpoint: green inside both triangles.
    const ScreenPixel t1 = ModelToWindow(9.0, 1.0), t2 = ModelToWindow(7.0, 3.0);
    EXPECT_TRUE(IsTinGreen(frame.pixel(t1.x, t1.y))) << std::hex << frame.pixel(t1.x, t1.y);
    EXPECT_TRUE(IsTinGreen(frame.pixel(t2.x, t2.y))) << std::hex << frame.pixel(t2.x, t2.y);
    const ScreenPixel tinMin = ModelToWindow(6.0, 4.0), tinMax = ModelToWindow(10.0, 0.0);
    const int tinArea = (tinMax.x - tinMin.x) * (tinMax.y - tinMin.y);
    EXPECT_GT(CountIn(frame, tinMin.x, tinMin.y, tinMax.x, tinMax.y, IsTinGreen), tinArea * 9 / 10);
    EXPECT_TRUE(NearColour(frame.pixel(tinMax.x + 4, tinMin.y - 4), 192, 192, 192, 0));

    // The polyline: blue, three pixels wide, from x 0 to 4 at y 8.
    const ScreenPixel l0 = ModelToWindow(0.0, 8.0), l1 = ModelToWindow(4.0, 8.0),
                      lm = ModelToWindow(2.0, 8.0);
    EXPECT_TRUE(IsBlue(frame.pixel(lm.x, lm.y)));
    EXPECT_GE(CountIn(frame, lm.x, lm.y - 3, lm.x, lm.y + 3, IsBlue), 3);
    EXPECT_LE(CountIn(frame, lm.x, lm.y - 3, lm.x, lm.y + 3, IsBlue), 4);
    EXPECT_GT(CountIn(frame, l0.x + 2, lm.y - 1, l1.x - 2, lm.y + 1, IsBlue),
              (l1.x - l0.x - 4) * 2);

    // P1: a yellow cross of half size 5 on its layer colour, arms from +5 to -6.
    const ScreenPixel p1 = ModelToWindow(2.0, 2.0);
    EXPECT_GE(CountIn(frame, p1.x - 7, p1.y - 1, p1.x + 7, p1.y + 1, IsYellowPixel), 11);
    EXPECT_GE(CountIn(frame, p1.x - 1, p1.y - 7, p1.x + 1, p1.y + 7, IsYellowPixel), 11);
    EXPECT_EQ(CountIn(frame, p1.x + 8, p1.y - 12, p1.x + 40, p1.y - 2, IsYellowPixel), 0);
    // Its name in the point-name colour (green), 5 pixels right of and below it.
    EXPECT_GT(CountIn(frame, p1.x + 4, p1.y + 4, p1.x + 30, p1.y + 25, IsGreen), 5);

    // P2 is selected: the red selection cross, three pixels wide, over its yellow one.
    const ScreenPixel p2 = ModelToWindow(8.0, 8.0);
    EXPECT_GE(CountIn(frame, p2.x - 7, p2.y - 2, p2.x + 7, p2.y + 2, IsRed), 11 * 3 - 4);
    EXPECT_GE(CountIn(frame, p2.x - 2, p2.y - 7, p2.x + 2, p2.y + 7, IsRed), 11 * 3 - 4);

    // Nothing of the hidden layer: neither its point nor its magenta polyline.
    EXPECT_EQ(CountIn(frame, 0, 0, 239, 179, IsMagenta), 0);
    const ScreenPixel h1 = ModelToWindow(2.0, 5.0);
    EXPECT_EQ(CountIn(frame, h1.x - 6, h1.y - 6, h1.x + 6, h1.y + 6,
                      [](QRgb p) { return (p & 0xFFFFFF) != kModelBackground; }),
              0);
    platform::testing::ExpectImageIn(kModelExpected, frame, "model_data.png", 8, 30);
}

TEST_F(GLModelRender, WithoutRenderingTheTinIsAWireframe) {
    doc_->m_tinRendering = 0;
    const QImage& frame = ShowModel();
    // Inside the triangles the background shows; the edges and the shared diagonal are green.
    const ScreenPixel t1 = ModelToWindow(9.0, 1.0), t2 = ModelToWindow(7.0, 3.0);
    EXPECT_EQ(frame.pixel(t1.x, t1.y) & 0xFFFFFF, kModelBackground);
    EXPECT_EQ(frame.pixel(t2.x, t2.y) & 0xFFFFFF, kModelBackground);
    const ScreenPixel d = ModelToWindow(8.0, 2.0), right = ModelToWindow(10.0, 2.0),
                      bottom = ModelToWindow(8.0, 0.0);
    EXPECT_GT(CountIn(frame, d.x - 1, d.y - 1, d.x + 1, d.y + 1, IsTinGreen), 0);
    EXPECT_GT(CountIn(frame, right.x - 1, right.y - 3, right.x + 1, right.y + 3, IsTinGreen), 2);
    EXPECT_GT(CountIn(frame, bottom.x - 3, bottom.y - 1, bottom.x + 3, bottom.y + 1, IsTinGreen),
              2);
    platform::testing::ExpectImageIn(kModelExpected, frame, "model_wire.png", 8, 30);
}

TEST_F(GLModelRender, HidingALayerOrADisplayItemTakesItOut) {
    ShowModel();
    doc_->m_layers[2].on = 0;  // the TIN's layer
    doc_->m_showPolylines = 0;
    const QImage& frame = Redraw();
    EXPECT_EQ(CountIn(frame, 0, 0, 239, 179, IsTinGreen), 0);
    EXPECT_EQ(CountIn(frame, 0, 0, 239, 179, IsBlue), 0);
    const ScreenPixel p1 = ModelToWindow(2.0, 2.0);
    EXPECT_GE(CountIn(frame, p1.x - 7, p1.y - 1, p1.x + 7, p1.y + 1, IsYellowPixel), 11);
    // Without a selection tool the selected point is a plain cross.
    host_.tool = 0;
    doc_->m_showPointNames = 0;
    const QImage& plain = Redraw();
    EXPECT_EQ(CountIn(plain, 0, 0, 239, 179, IsRed), 0);
    EXPECT_EQ(CountIn(plain, 0, 0, 239, 179, IsGreen), 0);
}

TEST_F(GLModelRender, SelectionToolsOutlineSelectedTrianglesAndMarkSelectedLines) {
    doc_->m_tins[0]->triangles[0].mark = 1;   // selected
    doc_->m_tins[0]->triangles[1].mark = -1;  // skipped: neither drawn nor outlined
    doc_->m_polylines[0].selected = 1;
    const QImage& frame = ShowModel();
    // Triangle 0 is filled and outlined five pixels wide in the selection colour along its
    // right edge; triangle 1 is not drawn at all.
    const ScreenPixel inside = ModelToWindow(9.0, 1.0), edge = ModelToWindow(10.0, 2.0),
                      t2 = ModelToWindow(7.0, 3.0);
    EXPECT_TRUE(IsTinGreen(frame.pixel(inside.x, inside.y)));
    EXPECT_GE(CountIn(frame, edge.x - 4, edge.y, edge.x + 4, edge.y, IsRed), 4);
    EXPECT_EQ(frame.pixel(t2.x, t2.y) & 0xFFFFFF, kModelBackground);
    // The selected polyline's vertices: points of size 5 in the selection colour.
    const ScreenPixel v0 = ModelToWindow(0.0, 8.0), v1 = ModelToWindow(4.0, 8.0);
    EXPECT_GE(CountIn(frame, v0.x - 3, v0.y - 3, v0.x + 3, v0.y + 3, IsRed), 16);
    EXPECT_GE(CountIn(frame, v1.x - 3, v1.y - 3, v1.x + 3, v1.y + 3, IsRed), 16);
    // Outside the selection tools none of it is marked.
    host_.tool = 0;
    const QImage& plain = Redraw();
    EXPECT_EQ(CountIn(plain, edge.x - 4, edge.y - 4, edge.x + 4, edge.y + 4, IsRed), 0);
    EXPECT_EQ(CountIn(plain, v0.x - 3, v0.y - 3, v0.x + 3, v0.y + 3, IsRed), 0);
}

TEST_F(GLModelRender, ADashedLayerDrawsItsPolylinesWithGaps) {
    doc_->m_layers[1].lineType = "DASHED";  // 0xEEEE, factor 3: 9 pixels on, 3 off
    const QImage& frame = ShowModel();
    const ScreenPixel l0 = ModelToWindow(0.0, 8.0), l1 = ModelToWindow(4.0, 8.0);
    int on = 0, off = 0;
    for (int x = l0.x + 1; x < l1.x - 1; ++x)
        (IsBlue(frame.pixel(x, l0.y)) ? on : off) += 1;
    EXPECT_GT(off, (l1.x - l0.x) / 8);
    EXPECT_GT(on, 2 * off);
}

TEST_F(GLModelRender, LargeTinsShowAPreviewThatTheTimerCompletesPassByPass) {
    // A limit of 1 triangle makes the two-triangle TIN "large": preview step 2.
    auto* view = new CapturingView;
    view_.reset(view);
    view->m_maxMovingTriangles = 1;
    doc_->AddView(view);
    view->resize(240, 180);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->surface()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->frames.empty(); }, 5000));
    size_t before = view->frames.size();
    view->OnTimer(CGLView::kTimerId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->frames.size() > before; }, 5000));
    EXPECT_EQ(view->m_tinPreviewStep, 2);
    EXPECT_EQ(view->m_bTinPending, 1);
    const QImage preview = view->frames.back();
    const ScreenPixel t1 = ModelToWindow(9.0, 1.0), t2 = ModelToWindow(7.0, 3.0);
    EXPECT_EQ(preview.pixel(t1.x, t1.y) & 0xFFFFFF, kModelBackground);
    EXPECT_EQ(preview.pixel(t2.x, t2.y) & 0xFFFFFF, kModelBackground);
    // One point for every second triangle: the first corner of triangle 0.
    const ScreenPixel c0 = ModelToWindow(6.0, 0.0);
    EXPECT_GT(CountIn(preview, c0.x - 1, c0.y - 1, c0.x + 1, c0.y + 1, IsTinGreen), 0);

    // The first idle tick settles the still state; each further one draws one pass into
    // the visible buffer over the frame, triangle 0 first, then triangle 1.
    view->OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view->m_stillState, 1);
    view->OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view->m_bTinPending, 1);
    EXPECT_EQ(view->m_bTinRestart, 1);
    view->MakeCurrent();
    QImage front = view->ReadPixels(true);
    view->ReleaseCurrent();
    EXPECT_TRUE(IsTinGreen(front.pixel(t1.x, t1.y)));
    EXPECT_EQ(front.pixel(t2.x, t2.y) & 0xFFFFFF, kModelBackground);
    EXPECT_EQ(front.pixel(2, 2) & 0xFFFFFF, kModelBackground);
    view->OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view->m_bTinPending, 0);
    view->MakeCurrent();
    front = view->ReadPixels(true);
    view->ReleaseCurrent();
    EXPECT_TRUE(IsTinGreen(front.pixel(t1.x, t1.y)));
    EXPECT_TRUE(IsTinGreen(front.pixel(t2.x, t2.y)));
    // Done: later ticks draw nothing more.
    const int asked = view->invalidations;
    view->OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view->invalidations, asked);
}

TEST_F(GLModelRender, APassOverTheTriangleLimitStopsAndTheNextTickGoesOnFromThere) {
    // 19 triangles side by side over x 0..10, y 0..4 against a limit of 10: preview step 1,
    // and the one pass stops after 12 triangles (the limit and the two past it).
    auto tin = std::make_unique<CTin>();
    tin->layer = "SURFACE";
    constexpr int kColumns = 19;
    const double w = 10.0 / kColumns;
    for (int i = 0; i < kColumns; ++i) {
        const int a = tin->AddPoint(i * w, 0.0, 0.0), b = tin->AddPoint((i + 1) * w, 0.0, 0.0),
                  c = tin->AddPoint((i + 1) * w, 4.0, 0.0);
        tin->AddTriangle(a, b, c);
    }
    doc_->m_tins.clear();
    doc_->m_tins.push_back(std::move(tin));
    auto* view = new CapturingView;
    view_.reset(view);
    view->m_maxMovingTriangles = 10;
    doc_->AddView(view);
    view->resize(240, 180);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->surface()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->frames.empty(); }, 5000));
    const size_t before = view->frames.size();
    view->OnTimer(CGLView::kTimerId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->frames.size() > before; }, 5000));
    ASSERT_EQ(view->m_tinPreviewStep, 1);
    const auto column = [&](int i) { return ModelToWindow((i + 0.8) * w, 0.3); };
    const auto front = [&] {
        view->MakeCurrent();
        QImage image = view->ReadPixels(true);
        view->ReleaseCurrent();
        return image;
    };
    view->OnTimer(CGLView::kTimerId);  // the still state
    view->OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view->m_bTinPending, 1);
    EXPECT_EQ(view->m_bTinRestart, 0) << "the pass went on past the limit";
    QImage shown = front();
    for (int i = 0; i < kColumns; ++i) {
        const ScreenPixel p = column(i);
        EXPECT_EQ(IsTinGreen(shown.pixel(p.x, p.y)), i < 12) << "triangle " << i;
    }
    view->OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view->m_bTinPending, 0);
    shown = front();
    for (int i = 0; i < kColumns; ++i) {
        const ScreenPixel p = column(i);
        EXPECT_TRUE(IsTinGreen(shown.pixel(p.x, p.y))) << "triangle " << i;
    }
}

TEST_F(GLModelRender, TheTrianglesStayInTheirBufferUntilTheDisplayDataChange) {
    const QImage first = ShowModel();
    CapturingView& v = *view_;
    const ScreenPixel t1 = ModelToWindow(9.0, 1.0), t2 = ModelToWindow(7.0, 3.0);
    ASSERT_TRUE(IsTinGreen(first.pixel(t1.x, t1.y)));
    const int made = v.TinBufferBuilds();
    EXPECT_EQ(made, 1);
    // Frames, a moved origin and a turn draw from the same buffer.
    Redraw();
    v.m_origin.x += 0.5;
    Redraw();
    v.m_origin.x -= 0.5;
    v.RotateBy(2, 10.0);
    Redraw();
    v.ResetAngles();
    const QImage& same = Redraw();
    EXPECT_EQ(v.TinBufferBuilds(), made);
    EXPECT_EQ(same, first);
    // What the buffer holds changes with the shading, a rebuild of the display data, a
    // TIN that asks for it and a changed triangle count.
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"flat shading", [&] { v.m_bSmoothShading = 0; }},
        {"rebuild message", [&] { v.SendMessage(CGLView::kMsgRebuild); }},
        {"the TIN's flag", [&] { doc_->m_tins[0]->rebuildDisplay = 1; }},
        {"a removed triangle", [&] { doc_->m_tins[0]->RemoveTriangle(1); }},
    };
    int expected = made;
    for (const Change& c : changes) {
        c.apply();
        Redraw();
        EXPECT_EQ(v.TinBufferBuilds(), ++expected) << c.what;
    }
    // Triangle 1 went: its half of the square is background now.
    const QImage& last = Redraw();
    EXPECT_TRUE(IsTinGreen(last.pixel(t1.x, t1.y)));
    EXPECT_EQ(last.pixel(t2.x, t2.y) & 0xFFFFFF, kModelBackground);
}

// The TIN's points moved where they stand, with nothing told to the view (the model changed
// behind it): the view draws its triangles from their buffer as before, and Update Display,
// through the document's commands, draws them where they are now.
TEST_F(GLModelRender, UpdateDisplayDrawsATinThatChangedBehindTheView) {
    ShowModel();
    // Clear of the point P1 and its name, which the moved square comes to cover.
    const ScreenPixel was = ModelToWindow(9.0, 1.0), now = ModelToWindow(1.0, 3.0);
    CTin& tin = *doc_->m_tins[0];
    for (int i = 0; i < tin.points.GetSize(); ++i)
        tin.points.At(i).x -= 6.0;
    const QImage& stale = Redraw();
    ASSERT_TRUE(IsTinGreen(stale.pixel(was.x, was.y))) << "the view re-read the TIN by itself";
    ASSERT_FALSE(IsTinGreen(stale.pixel(now.x, now.y)));
    const size_t before = view_->frames.size();
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdUpdateDisplay, nullptr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000))
        << "Update Display did not draw the view again";
    const QImage& shown = view_->frames.back();
    EXPECT_TRUE(IsTinGreen(shown.pixel(now.x, now.y)));
    EXPECT_EQ(shown.pixel(was.x, was.y) & 0xFFFFFF, kModelBackground);
}

}  // namespace
