// The model view's interaction on a real X display (Xvfb with Mesa), driven by mouse events
// given to the view's native surface as the window system gives them: drags, the wheel and
// the zoom tool's clicks; picking in GL selection mode against the block search of the
// clouds; the snap kinds; the buttons of the polyline window; the area clip and the clip
// volume.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dialogs/measure_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cloud.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/render_support.h"
#include "workspace/lists/model_lists.h"

namespace {

using namespace glrender;

// Shared fixture: it owns the document, the view and the state that the main frame would normally
// hold. Tests prepare doc_, call Show() to get a drawn view, send events through Mouse() and
// Wheel(), then compare the view's members, the document or the captured frames. The view reaches
// settings, tool mode and interaction state through frame_, which reads them straight from the
// fixture, so a test changes ui_ or tool_ between two clicks without telling the view.
class GLInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before doc_ exists. GoogleTest then leaves out the test body
        // but still runs TearDown, so TearDown has to cope with null pointers.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        // The unique_ptr owns the document, and a test may remove its view and go on using doc_,
        // so the document must not delete itself.
        doc_->set_auto_delete(false);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;  // the grid box has its own frames
        app_.colors[7] = 0xC0C0C0;
        CGLView::SetHost(&frame_);
        // While the zoom tool is on it takes the clicks before the other tools do, so tests start
        // with it off and switch it on where they need it.
        ui_.zoomTool = 0;
    }
    void TearDown() override {
        // The order matters: the document drops its pointer to the view before the view is
        // destroyed, and the host stays installed until the view is gone. After a skip view_ is
        // null and doc_ is not touched.
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }

    // Creates and shows the view, then waits for two frames: the one that comes with the exposure
    // and one after a timer tick, so that tests start from a settled picture. Assigning view_
    // destroys the previous view, so a test that calls Show() twice must first take the old view
    // out of the document with RemoveView.
    CapturingView& Show(CGLCloudSet* set = nullptr, int w = 400, int h = 300) {
        view_ = std::make_unique<CapturingView>();
        doc_->AddView(view_.get());
        if (set)
            view_->SetCloudSet(set);
        view_->resize(w, h);
        view_->show();
        // There is nothing to draw on until the window system has exposed the window, so the wait
        // for the first frame comes after this one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        // The count is taken before the tick. Taken afterwards, it could already include a frame
        // drawn during OnTimer, and the wait below would run into its 5 second limit.
        const size_t before = view_->frames.size();
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return *view_;
    }
    // Asks for a new frame and waits until the capture list has grown, so the result cannot be an
    // older picture. The reference points into frames: copy what has to outlast the next redraw,
    // as the clip box test does with its background colour.
    const QImage& Redraw() {
        const size_t before = view_->frames.size();
        view_->Invalidate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return view_->frames.back();
    }
    // Turns model coordinates into a window pixel. ProjectToWindow works in place on coordinates
    // relative to m_origin, hence the subtraction. It uses the current projection, so redraw after
    // changing zoom, pan or view mode before asking for a pixel.
    QPoint Pixel(double x, double y, double z) const {
        double wx = x - view_->m_origin.x, wy = y - view_->m_origin.y, wz = z - view_->m_origin.z;
        EXPECT_TRUE(view_->ProjectToWindow(wx, wy, wz));
        // Floor rather than a plain cast, so a position just outside the window stays outside:
        // -0.3 becomes -1, where int(-0.3) would give pixel 0.
        return QPoint(int(std::floor(wx)), int(std::floor(wy)));
    }

    // A mouse event as the window system delivers it: to the view's native surface.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // sendEvent runs the handler before it returns, so tests can check the view's state right
        // after a click without waiting. Local and scene position are the same because the event
        // goes to the surface window itself; the global position is mapped from it.
        QWindow* w = view_->surface();
        QMouseEvent e(type, QPointF(p), QPointF(p), w->mapToGlobal(QPointF(p)), button, held, mods);
        QCoreApplication::sendEvent(w, &e);
    }
    // Follows Qt's convention for the held buttons: a press already counts its own button as held,
    // a release no longer does.
    void Press(QPoint p, Qt::MouseButton b) { Mouse(QEvent::MouseButtonPress, p, b, b); }
    void Release(QPoint p, Qt::MouseButton b) { Mouse(QEvent::MouseButtonRelease, p, b, {}); }
    // A move has no button of its own. What makes it a drag is `held`; an empty set is a plain
    // hover, as the move-vertex test uses it.
    void Move(QPoint p, Qt::MouseButtons held) { Mouse(QEvent::MouseMove, p, Qt::NoButton, held); }
    // Press, moves through `path`, release at its end.
    void Drag(Qt::MouseButton b, QPoint from, const std::vector<QPoint>& path) {
        Press(from, b);
        for (const QPoint& p : path)
            Move(p, b);
        // With an empty path the button goes up where it went down, which makes the drag a click.
        Release(path.empty() ? from : path.back(), b);
    }
    void Click(QPoint p, Qt::MouseButton b) {
        Press(p, b);
        Release(p, b);
    }
    // The delta goes into the event's angle delta, where 120 is one notch of an ordinary wheel and
    // a positive value turns away from the user. The pixel delta stays null.
    void Wheel(QPoint p, int delta) {
        QWindow* w = view_->surface();
        QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    }

    // A horizontal triangle around the origin, used as a surface to pick and snap on. It narrows
    // upwards: its half width is 10 at y = 0 and 2.5 at y = 15, so (0, 0) lies on it while (15,
    // 15) lies beside it.
    static std::unique_ptr<CTin> Triangle(double z) {
        auto tin = std::make_unique<CTin>();
        tin->points.Add(CXYZTin(-20, -20, z));
        tin->points.Add(CXYZTin(20, -20, z));
        tin->points.Add(CXYZTin(0, 20, z));
        tin->AddTriangle(0, 1, 2);
        return tin;
    }

    // Members are destroyed in reverse order, so the temporary folder outlasts the document that
    // uses it, and the document outlasts the view.
    testsupport::TempDir dir_;
    CModelSettings settings_;
    AppSettings app_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CapturingView> view_;
    // The tool mode that the view reads and writes through the host. 0 means no tool, so checking
    // for 0 after a click shows that the view has ended the tool itself.
    int tool_ = 0;
    CGLInteraction ui_;
    // The main frame: the test's settings, tool and interaction state; the view sets the
    // tool.
    class Frame : public CGLView::Host {
    public:
        explicit Frame(GLInteraction& test) : test_(test) {}
        const AppSettings* Settings() const override { return &test_.app_; }
        int ToolMode() const override { return test_.tool_; }
        void SetToolMode(int mode) override { test_.tool_ = mode; }
        CGLInteraction& Interaction() override { return test_.ui_; }

    private:
        // frame_ is a member of the fixture it refers to, so this reference stays valid for the
        // whole life of the host.
        GLInteraction& test_;
    };
    Frame frame_{*this};
};

// ---- navigation

TEST_F(GLInteraction, ARightDragOfThreePixelsStartsInertiaAndOneOfTwoDoesNot) {
    doc_->m_points.push_back(CXYZ("a", -10, -10, 0));
    doc_->m_points.push_back(CXYZ("b", 10, 10, 0));
    CapturingView& v = Show();
    // lastStep is the movement of the last move before the release, in pixels, and it alone
    // decides about the inertia: 3 starts it and 2 does not, although both drags are more than 20
    // pixels long. -3 shows that the size counts and not the direction. In the 2D map and the
    // device view even 5 pixels start nothing.
    struct Case {
        int mode;
        int lastStep;
        int want;
    } cases[] = {
        {kPerspective, 3, 1}, {kPerspective, 2, 0}, {kParallel, -3, 1},
        {kMap2D, 5, 0},       {kDeviceView, 5, 0},
    };
    for (const Case& c : cases) {
        v.m_viewMode = c.mode;
        v.m_viewAngles = {-30.0, 0.0, 0.0};
        // Cleared for each case, because the flag left by the case before would hide a drag that
        // fails to set it.
        v.m_bInertia = 0;
        const double kappa = v.m_viewAngles[2];
        // Two steps of 10 pixels, then the last one.
        Drag(Qt::RightButton, {100, 100}, {{110, 100}, {120, 100}, {120 + c.lastStep, 100}});
        EXPECT_EQ(v.m_bInertia, c.want) << "mode " << c.mode << " step " << c.lastStep;
        if (c.mode == kPerspective) {
            // One degree a pixel: from 0 the steps 10, 10 and 3 give 23 degrees, and with a last
            // step of 2 they give 22.
            EXPECT_DOUBLE_EQ(v.m_viewAngles[2], kappa + 20 + c.lastStep);
        }
        // The timer keeps it turning, 0.1 degree a tick.
        if (c.want) {
            // The turn goes on in the direction of the last step, so the parallel case with its -3
            // must lose 0.1 degree where the perspective case gains it.
            const double before = v.m_viewAngles[2];
            v.OnTimer(CGLView::kTimerId);
            EXPECT_NEAR(v.m_viewAngles[2], before + (c.lastStep > 0 ? 0.1 : -0.1), 1e-9);
        }
    }
    // A new press stops it.
    v.m_viewMode = kPerspective;
    Drag(Qt::RightButton, {100, 100}, {{105, 100}});
    ASSERT_EQ(v.m_bInertia, 1);
    // The check comes between press and release to show that the press alone stops the turning,
    // and that it need not be the button that started it.
    Press({50, 50}, Qt::LeftButton);
    EXPECT_EQ(v.m_bInertia, 0);
    Release({50, 50}, Qt::LeftButton);
}

TEST_F(GLInteraction, TheDeviceViewTiltStaysWithinItsLimitsHoweverFarTheMouseMoves) {
    doc_->m_points.push_back(CXYZ("a", 5, 5, 0));
    CapturingView& v = Show();
    v.SetViewMode(kDeviceView);
    v.m_zoom = 1.0;
    // Both start values lie on the far side of what they look for, so the first move already
    // replaces `highest`; `lowest` drops as soon as the tilt turns negative.
    double lowest = 0.0, highest = -1000.0;
    Press({200, 10}, Qt::RightButton);
    // Moving down raises the tilt towards its upper limit, which is 1e-6 and not exactly 0.
    // `highest` must equal it exactly, which a clamp gives and a sum of small steps would not.
    for (int y = 20; y <= 290; y += 30) {
        Move({200, y}, Qt::RightButton);
        highest = std::max(highest, v.m_viewAngles[0]);
    }
    Release({200, 290}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(highest, 1e-6);
    // Each pass moves from y 290 up to y 20, as the next step would be -10; the release at y 0
    // sends no move. The second pass continues from the tilt the first one left, and the tilt must
    // end on -180 without going past it.
    for (int pass = 0; pass < 2; ++pass) {
        Press({200, 290}, Qt::RightButton);
        for (int y = 260; y >= 0; y -= 30) {
            Move({200, y}, Qt::RightButton);
            lowest = std::min(lowest, v.m_viewAngles[0]);
            highest = std::max(highest, v.m_viewAngles[0]);
        }
        Release({200, 0}, Qt::RightButton);
    }
    EXPECT_DOUBLE_EQ(lowest, -180.0);
    EXPECT_LE(highest, 1e-6);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[0], -180.0);
}

TEST_F(GLInteraction, TheWheelZoomsByATenthAndClampsAtTheLimitsOfTheMode) {
    doc_->m_points.push_back(CXYZ("a", 5, 5, 0));
    CapturingView& v = Show();
    // A notch forward multiplies the zoom by 1.1 and a notch back divides by it, so 1.0 goes to
    // 1.1 and returns to 1.0. A result beyond a limit is set to the limit: 0.54 / 1.1 is about
    // 0.49 and becomes 0.5 in the device view. A delta of 0 changes nothing.
    struct Case {
        int mode;
        double zoom;
        int delta;
        double want;
    } cases[] = {
        {kPerspective, 1.0, 120, 1.1},   {kPerspective, 1.1, -120, 1.0},
        {kPerspective, 1e12, 120, 1e12}, {kParallel, 1.0, 0, 1.0},
        {kDeviceView, 0.5, -120, 0.5},   {kDeviceView, 60000, 120, 60000},
        {kDeviceView, 0.54, -120, 0.5},
    };
    for (const Case& c : cases) {
        v.m_viewMode = c.mode;
        v.m_zoom = c.zoom;
        Wheel({100, 100}, c.delta);
        // The tolerance is relative because the expected values run from 0.5 to 1e12.
        EXPECT_NEAR(v.m_zoom, c.want, c.want * 1e-12) << c.mode << " " << c.zoom << " " << c.delta;
    }
}

TEST_F(GLInteraction, TheZoomToolStepsThroughPowersOfTwo) {
    doc_->m_points.push_back(CXYZ("a", 5, 5, 0));
    CapturingView& v = Show();
    ui_.zoomTool = 1;
    // `shown` and `want` are scales as the user sees them, with the fit of the model included, and
    // not values of m_zoom. A left click doubles the shown scale and a right click halves it.
    struct Case {
        double shown;
        Qt::MouseButton button;
        double want;
    } cases[] = {
        {1.0, Qt::LeftButton, 2.0},
        {1.0, Qt::RightButton, 0.5},
        {0.5, Qt::LeftButton, 1.0},
        {0.5, Qt::RightButton, 0.25},
    };
    for (const Case& c : cases) {
        // Works back to the zoom that shows the wanted scale. If the fit scale were 4, a shown
        // scale of 0.5 would need a zoom of 0.125, and the left click would have to bring the
        // shown scale to 1.
        v.m_zoom = c.shown / v.m_fitScale;
        Click({150, 120}, c.button);
        EXPECT_DOUBLE_EQ(ShownScale(v.m_zoom, v.m_fitScale), c.want) << c.shown;
    }
    // A middle drag upwards zooms in, 1 % a pixel.
    v.m_zoom = 1.0;
    Press({100, 100}, Qt::MiddleButton);
    Move({100, 90}, Qt::MiddleButton);
    Release({100, 90}, Qt::MiddleButton);
    // The factor is compounded over the pixels: 1.01 to the power of 10, about 1.1046, and not
    // 1.10.
    EXPECT_NEAR(v.m_zoom, std::pow(1.01, 10), 1e-12);
}

TEST_F(GLInteraction, PanDragsMoveTheSceneAndFocusToObjectCentresOnThePickedPoint) {
    doc_->m_points.push_back(CXYZ("a", -10, -10, 0));
    doc_->m_points.push_back(CXYZ("b", 10, 8, 0));
    CapturingView& v = Show();
    // A zoom other than 1 makes the division visible: the drag covers 40 pixels to the right and
    // 10 up, so the pan has to change by 20 and 5 model units. Window y grows downwards, so a move
    // from 100 to 90 adds to the pan's y.
    v.m_zoom = 2.0;
    // A copy, because the drag changes the member and the expected values count from where it
    // started.
    const CXYZ eye = v.m_eyeOffset;
    Drag(Qt::LeftButton, {100, 100}, {{120, 100}, {140, 90}});
    EXPECT_DOUBLE_EQ(v.m_eyeOffset.x, eye.x + 40 / 2.0);
    EXPECT_DOUBLE_EQ(v.m_eyeOffset.y, eye.y + 10 / 2.0);
    // The pan has changed the projection; without a new frame Pixel() could give the place where
    // point b was before the drag.
    Redraw();
    // Ctrl+click on point b: it becomes the centre of rotation, the pan goes.
    const QPoint b = Pixel(10, 8, 0);
    // Sent through Mouse() directly because Press() and Release() carry no modifier keys.
    Mouse(QEvent::MouseButtonPress, b, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, {}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v.m_origin.x, 10.0);
    EXPECT_DOUBLE_EQ(v.m_origin.y, 8.0);
    EXPECT_DOUBLE_EQ(v.m_eyeOffset.x, 0.0);
    EXPECT_DOUBLE_EQ(v.m_eyeOffset.y, 0.0);
    Redraw();
    const QPoint centre = Pixel(10, 8, 0);
    // Half of the 400 by 300 window that Show() makes by default. One pixel of tolerance covers
    // the rounding down in Pixel().
    EXPECT_NEAR(centre.x(), 200, 1);
    EXPECT_NEAR(centre.y(), 150, 1);
    // Nothing under the cursor: the view stays.
    ui_.focusToObject = 1;
    Click({5, 5}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v.m_origin.x, 10.0);
    // The request is used up by the click even when it hits nothing, so the next click does not
    // centre the view unexpectedly.
    EXPECT_EQ(ui_.focusToObject, 0);
}

// ---- picking and snapping

TEST_F(GLInteraction, TheNearerOfACloudPointAndATinWins) {
    // The camera looks down on the triangle at z = 0. A cloud point at z = 2 lies in front of it
    // and is reported as type 9; at z = -2 it lies behind and the TIN wins with type 4.
    struct Case {
        double cloudZ;
        int wantType;
    } cases[] = {{2.0, 9}, {-2.0, 4}};
    for (const Case& c : cases) {
        doc_->m_tins.clear();
        doc_->m_tins.push_back(Triangle(0.0));
        CGLPointArray cloud;
        cloud.Add(CXYZ0(0, 0, c.cloudZ), 0x0000FF);
        // The second point lies outside the triangle and away from the click. It gives the cloud
        // another index, so the check that f2 is 0 tells the right point from a wrong one.
        cloud.Add(CXYZ0(15, 15, 0), 0x0000FF);
        CapturingView& v = Show(&cloud);
        const QPoint p = Pixel(0, 0, c.cloudZ);
        int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
        v.PickObject(p.x(), p.y(), 0, type, object, part, f1, f2);
        EXPECT_EQ(type, c.wantType) << "cloud at z " << c.cloudZ;
        if (type == 9) {
            EXPECT_EQ(object, 0);
            EXPECT_EQ(f2, 0);  // the first point of its block
        } else {
            EXPECT_EQ(object, 0);
        }
        // With the point-cloud-point kind the cloud point is found either way.
        v.PickObject(p.x(), p.y(), 9, type, object, part, f1, f2);
        // Asking for kind 9 leaves the TIN out of the contest, so the point is reported even when
        // it lies 2 units behind the surface. The type is then 10, not the 9 of the general pick.
        EXPECT_EQ(type, 10);
        // The next round calls Show() again, which would destroy a view that the document still
        // lists.
        doc_->RemoveView(view_.get());
        view_.reset();
    }
}

TEST_F(GLInteraction, APolylineSideIsFoundOnlyWithinTheSegment) {
    CPolyline line;
    line.AddVertex(CVertex(-20, 0, 0));
    line.AddVertex(CVertex(20, 0, 0));
    doc_->m_polylines.push_back(line);
    doc_->m_points.push_back(CXYZ("far", 0, 30, 0));
    CapturingView& v = Show();
    const QPoint a = Pixel(-20, 0, 0), b = Pixel(20, 0, 0);
    // The side must be long enough on the screen that its middle lies well away from both ends;
    // otherwise the cases below could hit a vertex by accident.
    ASSERT_GT(b.x() - a.x(), 60);
    // The offsets are in pixels. 15 pixels past an end finds nothing, although that place lies on
    // the side's extended line, so the distance is measured to the segment. 5 pixels past the end
    // is near enough to the vertex, which is reported as type 3; a side is type 2.
    struct Case {
        const char* what;
        QPoint at;
        int type;
    } cases[] = {
        {"beside the middle of the side", QPoint((a.x() + b.x()) / 2, a.y() + 4), 2},
        {"beyond the right end", QPoint(b.x() + 15, b.y()), 0},
        {"beyond the left end", QPoint(a.x() - 15, a.y() + 2), 0},
        {"near the end vertex", QPoint(b.x() + 5, b.y()), 3},
    };
    for (const Case& c : cases) {
        // Set afresh in each round, so a hit left over from the case before cannot pass for a
        // result of this one.
        int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
        CXYZ out;
        const int found = v.SnapToObject({c.at.x(), c.at.y()}, 3, type, object, part, f1, f2, out);
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(found, c.type != 0 ? 1 : 0) << c.what;
        if (c.type == 2) {
            EXPECT_EQ(part, 0);
            // The click was 4 pixels below the side, yet the snapped point has y = 0: the result
            // is the foot of the perpendicular and not the place of the cursor.
            EXPECT_NEAR(out.y, 0.0, 1e-6) << "the foot lies on the side";
            EXPECT_NEAR(out.z, 0.0, 1e-6);
        }
    }
}

TEST_F(GLInteraction, DynamicInterpolationSnapsToTheCloudSurfaceOrCannotSnap) {
    // A tilted plane of cloud points z = 0.1 x up and right of the middle; two model points
    // widen the view.
    CGLPointArray cloud;
    // 21 by 21 points half a unit apart: x from 20 to 30, y from 10 to 20 and therefore z from 2
    // to 3.
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            cloud.Add(CXYZ0(20 + 0.5 * i, 10 + 0.5 * j, 0.1 * (20 + 0.5 * i)), 0x00FF00);
    doc_->m_points.push_back(CXYZ("sw", -100, -100, 0));
    doc_->m_points.push_back(CXYZ("ne", 100, 100, 0));
    // Takes the place of the message boxes and keeps their texts, so a click that raises one does
    // not wait for a user.
    platform::RecordingPrompts prompts;
    CapturingView& v = Show(&cloud, 800, 600);
    ui_.snapKind = 6;
    ui_.snapWindow = 1;
    ui_.snapRadius = 2.0;
    // Lies between the grid's points, the nearest x values being 25.0 and 25.5, so the right
    // height can come only from interpolation. The click is then one pixel off even from this
    // place.
    const QPoint on = Pixel(25.2, 15.2, 2.52);
    const int picked = v.PickToolPoint({on.x() + 1, on.y() + 1});
    ASSERT_EQ(picked, 1) << "local TIN state " << v.m_localTinState << ", "
                         << v.m_workTin.points.GetSize() << " points, "
                         << v.m_workTin.triangles.GetSize() << " triangles, triangle "
                         << v.m_localTinTriangle;
    EXPECT_EQ(v.m_localTinState, 1);
    // Shows that a local TIN was really built from the cloud points around the cursor.
    EXPECT_GT(v.m_workTin.triangles.GetSize(), 10);
    // The hit is checked against the plane at its own x, so this tolerance can be tight; the x
    // itself may be off by the pixel offset of the click and gets half a unit.
    EXPECT_NEAR(v.m_currentPoint.z, 0.1 * v.m_currentPoint.x, 1e-3);
    EXPECT_NEAR(v.m_currentPoint.x, 25.2, 0.5);
    EXPECT_TRUE(prompts.shown().empty());
    // The bottom-left corner lies more than 500 pixels from every cloud point.
    const QPoint corner(0, 599);
    // A precondition of the test rather than a result: if the view's fit ever brought the cloud
    // nearer to the corner, the failed snap below would prove nothing, so the test stops here.
    for (const QPoint& p : {Pixel(20, 10, 2), Pixel(20, 20, 2), Pixel(30, 10, 3)})
        ASSERT_GT(std::hypot(p.x() - corner.x(), p.y() - corner.y()), 500.0);
    EXPECT_EQ(v.PickToolPoint({corner.x(), corner.y()}), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Cannot snap.");
    // Without a cloud point in the radius of the dialog the kind-5 snap finds nothing either.
    ui_.snapKind = 5;
    EXPECT_EQ(v.PickToolPoint({on.x() + 30, on.y() + 30}), 0);
}

// ---- clipping

TEST_F(GLInteraction, TwoSquareClipsKeepTheirIntersectionAndClipOnOffRestoresIt) {
    // A grid of 25 points, x and y at 0, 10, 20, 30 and 40.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            doc_->m_points.push_back(CXYZ("p", 10.0 * i, 10.0 * j, 0));
    CapturingView& v = Show();
    // Draws one square clip as a user would. The command puts the document in state 1, waiting for
    // the area, and the release of the drag takes it to state 3, clip active. An ASSERT that fails
    // in here leaves the lambda only, not the test.
    auto clipRect = [&](double x0, double y0, double x1, double y1) {
        v.OnCmdMsg(CGLView::kIdClipSquare, nullptr);
        ASSERT_EQ(doc_->m_areaClipState, 1);
        Redraw();
        // The drag runs from the upper left to the lower right corner on the screen. Window y
        // grows downwards, so the start takes the larger model y.
        const QPoint a = Pixel(x0, y1, 0), b = Pixel(x1, y0, 0);
        Drag(Qt::LeftButton, a, {{(a.x() + b.x()) / 2, (a.y() + b.y()) / 2}, b});
        EXPECT_EQ(doc_->m_areaClipState, 3);
        Redraw();
    };
    // The first keeps x 0..20, y 0..30; the second x 10..40, y 10..40.
    clipRect(-5, -5, 25, 35);
    clipRect(5, 5, 45, 45);
    // The second area narrows the first one instead of replacing it. x 10 and 20 with y 10, 20 and
    // 30 pass both, which makes 6 points; the second area alone would keep 16.
    int kept = 0;
    for (const CXYZ& p : doc_->m_points) {
        const bool want = p.x >= 10 && p.x <= 20 && p.y >= 10 && p.y <= 30;
        EXPECT_EQ(p.shown, want ? 1 : 0) << p.x << "," << p.y;
        kept += p.shown;
    }
    EXPECT_EQ(kept, 6);
    // Off shows everything, on the same clip again, without drawing a new area.
    const std::vector<CXYZ> flags = doc_->m_points;
    v.OnCmdMsg(CGLView::kIdClipOnOff, nullptr);
    EXPECT_EQ(doc_->m_areaClipState, 0);
    // Document and view both report the clip's state, and switching it off has to reach both.
    EXPECT_EQ(v.AreaClipState(), 0);
    // The same command toggles: with a stored area it goes straight to state 3, without the
    // waiting state 1.
    v.OnCmdMsg(CGLView::kIdClipOnOff, nullptr);
    EXPECT_EQ(doc_->m_areaClipState, 3);
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(doc_->m_points[i].shown, flags[i].shown);
    // Clip Area Clear brings everything back for good.
    v.OnCmdMsg(CGLView::kIdClipAreaClear, nullptr);
    // Afterwards the flags must be 1 on all the points, including those that both squares had
    // hidden.
    EXPECT_EQ(doc_->m_areaClipState, 0);
    for (const CXYZ& p : doc_->m_points)
        EXPECT_EQ(p.shown, 1);
}

TEST_F(GLInteraction, AZSliceOfNoThicknessBecomesTwoTenThousandthsThick) {
    doc_->m_points.push_back(CXYZ("low", 0, 0, 0));
    doc_->m_points.push_back(CXYZ("high", 10, 10, 10));
    CapturingView& v = Show();
    // Lower and upper limit are both 5 on the z axis, which is axis 2. The command moves them
    // apart by 0.0001 to each side, so the slice runs from 4.9999 to 5.0001.
    doc_->m_clipSliceMin = CXYZ(0, 0, 5);
    doc_->m_clipSliceMax = CXYZ(10, 10, 5);
    doc_->m_clipSliceAxis = 2;
    v.OnCmdMsg(CGLView::kIdClipSlice, nullptr);
    ASSERT_EQ(doc_->m_clipVolumeMode, 2);
    EXPECT_NEAR(doc_->m_clipSliceMax.z - doc_->m_clipSliceMin.z, 0.0002, 1e-12);
    // x = 100 and y = -100 lie far outside the 0 to 10 of the slice's corners and still pass,
    // because a slice limits its own axis alone. 5.00009 is just inside the upper limit and 5.0003
    // just outside.
    EXPECT_TRUE(v.IsInsideClip(100, -100, 5.00009));
    EXPECT_FALSE(v.IsInsideClip(0, 0, 5.0003));
    // The view's planes keep the slice about its origin.
    const auto& top = v.m_clipPlanes[5];
    // The limit is stored relative to m_origin, like the coordinates given to ProjectToWindow.
    // With an origin at z = 5, for instance, the value would be 0.0001.
    EXPECT_NEAR(top[3], 5.0001 - v.m_origin.z, 1e-12);
    Redraw();
    // The same command again switches the volume off.
    v.OnCmdMsg(CGLView::kIdClipSlice, nullptr);
    EXPECT_EQ(doc_->m_clipVolumeMode, 0);
    // This point lies 5 units below the slice, so it passes only if no volume is active any more.
    EXPECT_TRUE(v.IsInsideClip(0, 0, 0));
}

TEST_F(GLInteraction, TheClipBoxHidesTheCloudBelowItsLowerHeight) {
    CGLPointArray cloud;
    for (int i = -10; i <= 10; ++i)
        for (int j = -10; j <= 10; ++j)
            cloud.Add(CXYZ0(i, j, 0.02), 0x0000FF);
    // A model point above the cloud, at a height inside the box set further down; it gives the
    // scene some height.
    doc_->m_points.push_back(CXYZ("top", 0, 0, 3));
    CapturingView& v = Show(&cloud);
    const QPoint ground = Pixel(5, 5, 0.02);
    const QImage& shown = Redraw();
    // A place near the window's corner, away from the cloud, stands for the background. It is kept
    // by value because the frame reference does not outlast the next redraw.
    const QRgb background = shown.pixel(2, 2);
    ASSERT_NE(shown.pixel(ground), background) << "the cloud is not drawn";
    doc_->m_clipBoxMin = CXYZ(-20, -20, 1.5);
    doc_->m_clipBoxMax = CXYZ(20, 20, 4);
    v.OnCmdMsg(CGLView::kIdClip3DArea, nullptr);
    ASSERT_EQ(doc_->m_clipVolumeMode, 1);
    // Lets queued events run first, so an update that would reset the box to the model's extent
    // shows up in the check below.
    QCoreApplication::processEvents();
    EXPECT_NEAR(doc_->m_clipBoxMin.z, 1.5, 1e-9);
    const QImage& clipped = Redraw();
    EXPECT_EQ(clipped.pixel(ground), background) << "the cloud below the box is drawn";
    v.OnCmdMsg(CGLView::kIdClip3DArea, nullptr);
    // The command switches the volume off again, and the cloud must come back at the same pixel.
    EXPECT_NE(Redraw().pixel(ground), background);
}

// ---- the polyline tool

TEST_F(GLInteraction, ClicksOfThePolylineToolPlaceSnappedVerticesAndBackspaceTakesOneBack) {
    doc_->m_tins.push_back(Triangle(2.0));
    CLayer layer;
    layer.name = "0";
    doc_->m_layers.push_back(layer);
    doc_->m_currentLayer = "0";
    doc_->m_undoOff = 1;  // a document without its model folder records no steps
    platform::RecordingPrompts prompts;
    CapturingView& v = Show();
    ui_.snapKind = 0;  // "Free": the surface of the TIN under the cursor
    ui_.zoomTool = 1;
    // The Zoom tool takes the clicks until its command switches it off.
    ASSERT_NE(doc_->ConnectPolyline(8, nullptr), 0);
    // Set by hand because the view asks the fixture's host for the tool and not the document,
    // which has just begun the polyline.
    tool_ = 8;
    const int line = doc_->m_currentItemIndex;
    ASSERT_GE(line, 0);
    // Both pixels hold for the present zoom. The zoom tool's click spoils them, so the zoom is put
    // back and redrawn before they are used again.
    const QPoint a = Pixel(0, 0, 2), b = Pixel(8, -8, 2);
    const double zoom = v.m_zoom;
    Click(a, Qt::LeftButton);
    EXPECT_GT(v.m_zoom, zoom) << "the Zoom tool did not take the click";
    EXPECT_EQ(doc_->m_polylines[size_t(line)].GetCount(), 0);
    v.OnCmdMsg(CGLView::kIdZoomTool, nullptr);
    EXPECT_EQ(ui_.zoomTool, 0);
    v.m_zoom = zoom;
    Redraw();
    // The steps build on one another: the count carries over, and the third step clicks on the
    // vertex the second one placed. The last two must leave the polyline as it is and explain why
    // in a single prompt.
    struct Step {
        QPoint at;
        int count;
        const char* prompt;
    } steps[] = {
        {a, 1, nullptr},
        {b, 2, nullptr},
        {b, 2, "These are the same points."},  // a second click on the last vertex
        {QPoint(2, 2), 2, "Cannot snap."},     // off the TIN: nothing under the cursor
    };
    for (const Step& s : steps) {
        prompts.Clear();
        Click(s.at, Qt::LeftButton);
        // Looked up again for each step by its index in the document, instead of holding a
        // reference across the clicks.
        const CPolyline& drawn = doc_->m_polylines[size_t(line)];
        EXPECT_EQ(drawn.GetCount(), s.count);
        if (s.prompt) {
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown()[0].text, s.prompt);
        } else {
            EXPECT_TRUE(prompts.shown().empty());
        }
        Redraw();
    }
    const CPolyline& drawn = doc_->m_polylines[size_t(line)];
    ASSERT_EQ(drawn.GetCount(), 2);
    // The vertices lie on the surface, under the clicks.
    EXPECT_NEAR(drawn.vertices[0].x, 0.0, 0.3);
    EXPECT_NEAR(drawn.vertices[0].y, 0.0, 0.3);
    // x and y depend on the pixel and get 0.3 units of room. The surface is level at z = 2, so the
    // height has to be right wherever on it the click lands.
    EXPECT_NEAR(drawn.vertices[0].z, 2.0, 1e-9);
    EXPECT_NEAR(drawn.vertices[1].x, 8.0, 0.3);
    EXPECT_NEAR(drawn.vertices[1].y, -8.0, 0.3);
    EXPECT_EQ(drawn.vertices[1].layer, "0");
    EXPECT_EQ(v.m_bToolClick, 0) << "the release ends the tool click";
    // Backspace takes the last vertex back; the vertex history brings it again.
    v.OnKeyDown(platform::VK_BACK, 1, 0);
    EXPECT_EQ(doc_->m_polylines[size_t(line)].GetCount(), 1);
    // The current point goes back to the vertex that is now the last one, so drawing continues
    // from there.
    EXPECT_NEAR(v.m_currentPoint.x, drawn.vertices[0].x, 1e-12);
    ASSERT_TRUE(doc_->CanUndoVertex());
    doc_->ApplyUndoEntry(1);
    EXPECT_EQ(doc_->m_polylines[size_t(line)].GetCount(), 2);
    doc_->EndCurrentTool();
    tool_ = 0;
}

TEST_F(GLInteraction, ThePolylineWindowsButtonsFinishTurnAndEndThePolylineBeingDrawn) {
    CLayer layer;
    layer.name = "0";
    doc_->m_layers.push_back(layer);
    doc_->m_currentLayer = "0";
    doc_->m_undoOff = 1;
    CapturingView& v = Show();
    ASSERT_NE(doc_->ConnectPolyline(8, nullptr), 0);
    const size_t first = size_t(doc_->m_currentItemIndex);
    // The vertices go into the document directly, as no mouse is needed to test the messages that
    // the window's buttons send.
    for (const CXYZ0& p : {CXYZ0(0, 0, 0), CXYZ0(10, 0, 0), CXYZ0(10, 10, 0)})
        ASSERT_TRUE(doc_->AddPolylineVertex(CXYZ("", p.x, p.y, p.z)));

    // After the three vertices the first is (0, 0) and the last (10, 10), so a front vertex with y
    // = 10 means the order was turned.
    v.SendMessage(CMeasurePolylineDlg::kMsgReverse);
    EXPECT_EQ(doc_->m_polylines[first].vertices.front().y, 10.0) << "Reverse turns it round";
    v.SendMessage(CMeasurePolylineDlg::kMsgClose);
    EXPECT_TRUE(doc_->m_polylines[first].IsClosed());
    ASSERT_EQ(doc_->m_polylines.size(), first + 2) << "Close starts the next polyline";
    // Closing has begun a new polyline behind the first, and the next vertices go into that one.
    const size_t second = first + 1;
    for (const CXYZ0& p : {CXYZ0(20, 0, 0), CXYZ0(30, 0, 0)})
        ASSERT_TRUE(doc_->AddPolylineVertex(CXYZ("", p.x, p.y, p.z)));
    v.SendMessage(CMeasurePolylineDlg::kMsgOpen);
    EXPECT_FALSE(doc_->m_polylines[second].IsClosed());
    EXPECT_EQ(doc_->m_polylines[second].GetCount(), 2);
    // Read from the model's host and not from tool_: ConnectPolyline and these messages work
    // through that one, and the fixture's frame is not asked.
    EXPECT_EQ(ModelHost().GetToolMode(), 8) << "the tool goes on with a third polyline";
    ASSERT_EQ(doc_->m_polylines.size(), first + 3);

    v.SendMessage(CMeasurePolylineDlg::kMsgExit);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_EQ(doc_->m_polylines.size(), first + 2) << "Exit drops the empty third polyline";
}

// ---- editing tools

// Polylines on layer "0" in the plane z = 0, with the document ready for the editing tools.
class GLEditTools : public GLInteraction {
protected:
    // GTEST_SKIP in the base class returns only from the base class's SetUp. Without the second
    // check this one would go on and use a null doc_.
    void SetUp() override {
        GLInteraction::SetUp();
        if (IsSkipped())
            return;
        CLayer layer;
        layer.name = "0";
        doc_->m_layers.push_back(layer);
        doc_->m_currentLayer = "0";
        doc_->m_undoOff = 1;
    }
    // A closed polyline is marked by its flag and does not repeat the first vertex, so a closed
    // square has four vertices here.
    static CPolyline Line(const std::vector<CXYZ0>& points, bool closed) {
        CPolyline line;
        line.layer = "0";
        for (const CXYZ0& p : points)
            line.AddVertex(CVertex(p.x, p.y, p.z));
        if (closed)
            line.SetClosed();
        return line;
    }
    // The polylines' vertices as indices of `corners` (-1 for another point).
    std::vector<std::vector<int>> Shapes(const std::vector<CXYZ0>& corners) const {
        // Turns coordinates into corner numbers, so that a case can state its result as a short
        // list and the order of the vertices is checked too. z is not compared. No polylines at
        // all give an empty list.
        std::vector<std::vector<int>> out;
        for (const CPolyline& line : doc_->m_polylines) {
            std::vector<int> shape;
            for (const CVertex& v : line.vertices) {
                int found = -1;
                for (size_t i = 0; i < corners.size(); ++i)
                    if (std::abs(v.x - corners[i].x) < 1e-9 && std::abs(v.y - corners[i].y) < 1e-9)
                        found = int(i);
                shape.push_back(found);
            }
            out.push_back(shape);
        }
        return out;
    }
};

TEST_F(GLEditTools, DivisionAtAVertexOrSideReopensSplitsOrRemovesThePickedPolyline) {
    const std::vector<CXYZ0> c = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    // Dividing at a vertex keeps it on both sides of the cut: the square opened at vertex 2
    // becomes 2, 3, 0, 1, 2, and the open line splits into 0, 1 and 1, 2, 3. Dividing at a side
    // drops that side: without side 1 the square starts at 2 and ends at 1. A single leftover
    // vertex is no polyline, so side 2 of the open line leaves 0, 1, 2, and a line of two vertices
    // vanishes.
    struct Case {
        const char* what;
        bool closed;
        int vertices;  // the first n corners
        int mode;      // the divide kind: 0 vertex, 1 side
        CXYZ0 click;
        std::vector<std::vector<int>> want;
        // Checked on the first polyline of the result; it has no effect where `want` is empty.
        bool wantOpen;
        const char* prompt;
    } cases[] = {
        {"closed square at vertex 2", true, 4, 0, c[2], {{2, 3, 0, 1, 2}}, true, nullptr},
        {"closed square at side 1", true, 4, 1, {10, 0, 0}, {{2, 3, 0, 1}}, true, nullptr},
        {"open line at vertex 1", false, 4, 0, c[1], {{0, 1}, {1, 2, 3}}, true, nullptr},
        {"open line at side 2", false, 4, 1, {0, 10, 0}, {{0, 1, 2}}, true, nullptr},
        {"two vertices at their side", false, 2, 1, {0, -10, 0}, {}, true, nullptr},
        {"no vertex under the click",
         true,
         4,
         0,
         {0, 0, 0},
         {{0, 1, 2, 3}},
         false,
         "Please specify a vertex."},
        {"no side under the click",
         true,
         4,
         1,
         {0, 0, 0},
         {{0, 1, 2, 3}},
         false,
         "Please specify a side."},
    };
    platform::RecordingPrompts prompts;
    // The whole square is there when the view is first shown, so the view is fitted to all four
    // corners before the shorter lines take its place.
    doc_->m_polylines = {Line(c, true)};
    Show();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        doc_->m_polylines = {Line(std::vector<CXYZ0>(c.begin(), c.begin() + k.vertices), k.closed)};
        // The divide tool works on a polyline chosen beforehand, which the selection stands for
        // here; the click then names only the place.
        doc_->m_polylines[0].selected = 1;
        ASSERT_EQ(doc_->CountSelectedPolylines(), 1);  // the divide command's pick
        doc_->m_divideMode = k.mode;
        tool_ = CGLView::kDivideTool;
        Redraw();
        prompts.Clear();
        Click(Pixel(k.click.x, k.click.y, 0.0), Qt::LeftButton);
        EXPECT_EQ(Shapes(c), k.want);
        // Without this check the case that removes the line would read element 0 of an empty list.
        if (!k.want.empty()) {
            EXPECT_EQ(doc_->m_polylines[0].IsClosed(), !k.wantOpen);
        }
        if (k.prompt) {
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown()[0].text, k.prompt);
        } else {
            EXPECT_TRUE(prompts.shown().empty());
        }
        EXPECT_EQ(tool_, 0) << "the tool ends after one click";
    }
}

TEST_F(GLEditTools, AMovedVertexFollowsTheMouseAndStaysWhereTheSecondClickDropsIt) {
    doc_->m_polylines = {Line({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}}, false)};
    platform::RecordingPrompts prompts;
    CapturingView& v = Show();
    tool_ = CGLView::kMoveVertexTool;
    // State 1 means that the tool waits for a polyline or a vertex to be picked, and 0 that a
    // vertex is being moved. The test follows it from 1 to 0 when the vertex is taken and back to
    // 1 when it is dropped.
    doc_->m_moveVertexState = 1;
    // Nothing selected and nothing under the click: the polyline is asked for.
    Click(Pixel(-5, 5, 0), Qt::LeftButton);
    // (-5, 5) is away from both sides of this open line, which has no side back to its first
    // vertex.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Please specify a polyline.");
    // A click on a side picks the polyline, the next one on a vertex takes the vertex.
    Click(Pixel(0, -10, 0), Qt::LeftButton);
    EXPECT_EQ(doc_->m_polylines[0].selected, 1);
    EXPECT_EQ(doc_->m_moveVertexState, 1);
    Click(Pixel(10, -10, 0), Qt::LeftButton);
    EXPECT_EQ(doc_->m_moveVertexState, 0);
    // The click at (10, -10) took the middle vertex, which has index 1.
    EXPECT_EQ(v.m_editVertexIndex, 1);
    const QPoint to = Pixel(4, -2, 0);
    // No button is held: the vertex hangs on the cursor between two clicks and is not dragged.
    Move(to, {});
    // Only the view's copy follows the mouse; the document's vertex waits for the drop.
    EXPECT_NEAR(v.m_editPolyline.vertices[1].x, 4.0, 0.2);
    EXPECT_NEAR(v.m_editPolyline.vertices[1].y, -2.0, 0.2);
    EXPECT_NEAR(v.m_editPolyline.vertices[1].z, 0.0, 1e-6);
    EXPECT_EQ(doc_->m_polylines[0].vertices[1].x, 10.0);
    Click(to, Qt::LeftButton);
    EXPECT_NEAR(doc_->m_polylines[0].vertices[1].x, 4.0, 0.2);
    EXPECT_NEAR(doc_->m_polylines[0].vertices[1].y, -2.0, 0.2);
    // Back in the picking state, the tool can take another vertex; the view's working copy is
    // emptied so that it is not shown or dropped again.
    EXPECT_EQ(doc_->m_moveVertexState, 1);
    EXPECT_EQ(v.m_editPolyline.GetCount(), 0);
    EXPECT_EQ(doc_->m_polylines[0].vertices[0].x, -10.0);
}

TEST_F(GLEditTools, TheCutLineDeletesTheTrianglesItCrossesOnceConfirmed) {
    // Two triangles side by side: the line crosses only the right one.
    auto tin = std::make_unique<CTin>();
    tin->layer = "0";
    // The triangles share the point (0, -10). The line at x = 10 runs through the right one, which
    // spans x 0 to 20, and stays 10 units clear of the left one, which ends at x = 0.
    tin->AddPoint(-20, -10, 0);
    tin->AddPoint(0, -10, 0);
    tin->AddPoint(-10, 10, 0);
    tin->AddPoint(20, -10, 0);
    tin->AddPoint(10, 10, 0);
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(1, 3, 4);
    doc_->m_tins.push_back(std::move(tin));
    platform::RecordingPrompts prompts;
    Show();
    // All cases work on the same TIN, so the order counts: the refused cut and the cut with one
    // point must leave both triangles for the last case, the one that deletes.
    struct Case {
        platform::PromptAnswer answer;
        int points;
        int triangles;
    } cases[] = {
        {platform::PromptAnswer::Cancel, 2, 2},
        {platform::PromptAnswer::Ok, 1, 2},  // a single point cancels the cut
        {platform::PromptAnswer::Ok, 2, 1},
    };
    for (const Case& k : cases) {
        tool_ = CGLView::kTinCutTool;
        prompts.Clear();
        // The answer has to be ready before the click, because the question is asked and answered
        // while the right button's event is being handled.
        prompts.Answer(k.answer);
        Click(Pixel(10, -15, 0), Qt::LeftButton);
        if (k.points > 1)
            Click(Pixel(10, 15, 0), Qt::LeftButton);
        // The right button ends the line and adds no point; with two points it leads to the
        // question, with one it ends the tool without asking.
        Press(Pixel(12, 15, 0), Qt::RightButton);
        Release(Pixel(12, 15, 0), Qt::RightButton);
        // A TIN that lost all its triangles might be removed from the document, so an empty list
        // counts as 0 instead of being indexed.
        EXPECT_EQ(doc_->m_tins.empty() ? 0 : doc_->m_tins[0]->triangles.GetSize(), k.triangles);
        EXPECT_EQ(prompts.shown().size(), k.points > 1 ? 1u : 0u);
        if (k.points > 1 && !prompts.shown().empty()) {
            EXPECT_EQ(prompts.shown()[0].text,
                      "The triangles that intersect with drawn line will be deleted.");
        }
        EXPECT_EQ(tool_, 0);
        Redraw();
    }
    ASSERT_EQ(doc_->m_tins.size(), 1u);
    // The left triangle is the one kept.
    EXPECT_EQ(doc_->m_tins[0]->triangles.At(0).corner[0], 0);
}

TEST_F(GLEditTools, BackspaceOnAOneVertexPolylineStartsTheToolAgain) {
    doc_->m_tins.push_back(Triangle(0.0));
    doc_->m_tins[0]->layer = "0";
    Show();
    ui_.snapKind = 0;
    ASSERT_NE(doc_->ConnectPolyline(8, nullptr), 0);
    tool_ = 8;
    // Counted after ConnectPolyline, so the empty polyline about to be drawn is included.
    // Backspace replaces it with another, and the number stays the same.
    const size_t lines = doc_->m_polylines.size();
    Click(Pixel(0, 0, 0), Qt::LeftButton);
    ASSERT_EQ(doc_->m_polylines.back().GetCount(), 1);
    view_->OnKeyDown(platform::VK_BACK, 1, 0);
    // The one-vertex polyline went and a new, empty one is being drawn.
    ASSERT_EQ(doc_->m_polylines.size(), lines);
    EXPECT_EQ(doc_->m_polylines.back().GetCount(), 0);
    EXPECT_TRUE(doc_->IsCurrentPolylineValid());
    // With no vertex left there is no point to draw on from.
    EXPECT_EQ(view_->m_currentPointValid, 0);
    EXPECT_EQ(tool_, 8);
    // The new polyline must take vertices like the first one did. (5, -5) lies on the triangle,
    // which is 12.5 wide to either side at that height.
    Click(Pixel(5, -5, 0), Qt::LeftButton);
    EXPECT_EQ(doc_->m_polylines.back().GetCount(), 1);
    doc_->EndCurrentTool();
    tool_ = 0;
}

// ---- the point tools

// The main frame's tool windows as records of what the clicks gave them, and a program
// that knows the model view as the model's view.
class GLPointTools : public GLInteraction {
protected:
    // Recognises a model view by its real type and answers false for the other kinds of view.
    struct ViewKinds : CModelHost {
        bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
            return kind == ViewKind::ModelView && dynamic_cast<const CGLView*>(&view);
        }
    };
    void SetUp() override {
        GLInteraction::SetUp();
        if (IsSkipped())
            return;
        // Both hosts are replaced before a test creates its view. The base class has already
        // installed its plain frame_; toolFrame_ takes over and still serves the settings, tool
        // and interaction state it inherits.
        SetModelHost(&kinds_);
        CGLView::SetHost(&toolFrame_);
        CLayer layer;
        layer.name = "0";
        doc_->m_layers.push_back(layer);
        doc_->m_currentLayer = "0";
        doc_->m_undoOff = 1;
        doc_->m_tins.push_back(Triangle(2.0));
        doc_->m_tins[0]->layer = "0";
    }
    // The base class goes first, so the view is destroyed while kinds_ is still installed as the
    // model's host.
    void TearDown() override {
        GLInteraction::TearDown();
        SetModelHost(nullptr);
    }
    // A press, a drag of 40 pixels, the release there: a measuring tool holds the mouse.
    void DragClick(QPoint p) { Drag(Qt::LeftButton, p, {p + QPoint(20, 0), p + QPoint(40, 0)}); }

    // One call of SectionPoints, kept by value: both ends as the section window got them, and
    // whether the click was the second one.
    struct SectionCall {
        CXYZ a, b;
        bool second;
    };
    ViewKinds kinds_;
    // What the tool windows answer when the view asks about them. The values are read at the
    // moment of the question, so a test can open or close a window between two clicks.
    bool distanceShown_ = false, sectionInput_ = false, measureShown_ = false, nameMode_ = false;
    std::vector<CXYZ> distance_, elevation_;
    std::vector<SectionCall> section_;
    std::vector<std::string> names_;
    int measureFocus_ = 0;
    // The main frame with its tool windows: shown as the test sets, recording what they are
    // given.
    class ToolFrame : public Frame {
    public:
        explicit ToolFrame(GLPointTools& test) : Frame(test), test_(test) {}
        bool DistanceShown() const override { return test_.distanceShown_; }
        void DistancePoint(const CXYZ& p) override { test_.distance_.push_back(p); }
        bool SectionAcceptsInput() const override { return test_.sectionInput_; }
        int SectionPoints(const CXYZ& a, const CXYZ& b, bool second) override {
            test_.section_.push_back({a, b, second});
            return 0;
        }
        void ElevationPoint(CGLView&, const CXYZ& p) override { test_.elevation_.push_back(p); }
        bool MeasureListsLayerPoints() const override { return test_.measureShown_; }
        bool MeasureNameMode() const override { return test_.nameMode_; }
        void MeasurePointName(const std::string& name) override { test_.names_.push_back(name); }
        void MeasureFocusInput() override { ++test_.measureFocus_; }

    private:
        // The fixture again with its derived type: the member of the same name in Frame is private
        // and knows nothing of the records kept here.
        GLPointTools& test_;
    };
    ToolFrame toolFrame_{*this};
};

TEST_F(GLPointTools, EachToolHandsTheSnappedPointToItsWindowAndHoldsTheMouse) {
    // The last three numbers say how many calls each window gets. An elevation text needs one
    // click, a distance or a section two. In the second row the tool is the elevation text, but
    // the open distance window takes both points and the elevation gets none.
    struct Case {
        const char* what;
        int tool;
        bool distanceShown, sectionInput;
        size_t distance, elevation, section;
    } cases[] = {
        {"an elevation text", CGLView::kElevationTextTool, false, false, 0, 1, 0},
        // The distance window measures whatever the tool.
        {"the distance window over tool 6", CGLView::kElevationTextTool, true, false, 2, 0, 0},
        {"a distance", CGLView::kDistanceTool, true, false, 2, 0, 0},
        {"a cross section", CGLView::kSectionTool, false, true, 0, 0, 2},
        {"a section window not taking points", CGLView::kSectionTool, false, false, 0, 0, 0},
    };
    platform::RecordingPrompts prompts;
    CapturingView& v = Show();
    ui_.snapKind = 0;  // "Free": the TIN's surface under the cursor
    // Computed once for all rows, so a row must leave the view where it is. The last row, which
    // measures nothing, is not checked for that.
    const QPoint a = Pixel(-5, -5, 2), b = Pixel(7, 3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        distance_.clear(), elevation_.clear(), section_.clear();
        doc_->m_sectionPolylines.clear();
        tool_ = c.tool;
        distanceShown_ = c.distanceShown;
        sectionInput_ = c.sectionInput;
        // A distance begun and not finished in an earlier row would turn this row's first click
        // into its second.
        v.m_bMeasureStarted = 0;
        const auto angles = v.m_viewAngles;
        DragClick(a);
        if (c.tool != CGLView::kElevationTextTool || c.distanceShown)
            DragClick(b);
        EXPECT_EQ(distance_.size(), c.distance);
        EXPECT_EQ(elevation_.size(), c.elevation);
        EXPECT_EQ(section_.size(), c.section);
        EXPECT_TRUE(prompts.shown().empty());
        if (c.elevation + c.distance + c.section > 0) {
            EXPECT_EQ(v.m_viewAngles, angles) << "the drag of a measuring click navigated";
        }
        if (!elevation_.empty()) {
            // The window gets the point rounded to 4 decimals.
            const CXYZ& p = elevation_[0];
            EXPECT_NEAR(p.x, -5.0, 0.3);
            EXPECT_NEAR(p.y, -5.0, 0.3);
            EXPECT_EQ(p.z, 2.0);
            EXPECT_EQ(p.x, std::round(p.x * 1e4) / 1e4);
            // The value equals its own rounding, so the snapped coordinates were rounded before
            // the window got them.
            EXPECT_EQ(p.y, std::round(p.y * 1e4) / 1e4);
        }
        if (c.distance == 2) {
            EXPECT_NEAR(distance_[0].x, -5.0, 0.3);
            EXPECT_NEAR(distance_[1].x, 7.0, 0.3);
            EXPECT_NEAR(v.m_measureStart.x, -5.0, 0.3);
            EXPECT_NEAR(v.m_measureEnd.y, 3.0, 0.3);
            EXPECT_EQ(v.m_bMeasureStarted, 0) << "the next click starts a new distance";
        }
        if (c.section == 2) {
            // The first click sets both ends, the second the end B; then the section is cut.
            EXPECT_FALSE(section_[0].second);
            // After the first click both ends are the same point, so end B is already at x = -5.
            EXPECT_NEAR(section_[0].b.x, -5.0, 0.3);
            EXPECT_TRUE(section_[1].second);
            EXPECT_NEAR(section_[1].a.x, -5.0, 0.3);
            EXPECT_NEAR(section_[1].b.x, 7.0, 0.3);
            // Section points are rounded to 6 decimals, while the elevation text's point gets 4.
            EXPECT_EQ(section_[1].b.x, std::round(section_[1].b.x * 1e6) / 1e6);
            EXPECT_FALSE(doc_->m_sectionPolylines.empty()) << "no section was cut";
        } else {
            EXPECT_TRUE(doc_->m_sectionPolylines.empty());
        }
    }
    tool_ = 0;
}

TEST_F(GLPointTools, ATiePointTakesTheNameOfAControlPointNearbyOrElseTheSnappedPoint) {
    doc_->m_controlPointLayer = "GCP";
    doc_->m_points = {CXYZ("K1", -5, -5, 2), CXYZ("K2", 5, -5, 2)};
    doc_->m_points[0].layer = doc_->m_points[1].layer = "GCP";
    // Both points were put on the control layer one line above; moving K2 to another layer leaves
    // K1 as the single candidate for a name.
    doc_->m_points[1].layer = "OTHER";
    platform::RecordingPrompts prompts;
    CapturingView& v = Show();
    ui_.snapKind = 0;
    tool_ = CGLView::kTiePointTool;
    measureShown_ = true;
    // The first and the third row click on the same place, about 0.2 units from K1, and differ
    // only in the name mode. A name taken from K1 sets no measured point and leaves the input
    // alone; the snap does the opposite and moves the focus to the input once.
    struct Case {
        const char* what;
        bool nameMode;
        CXYZ0 at;
        std::vector<std::string> names;
        int focus;
        bool pointValid;
    } cases[] = {
        {"a control point within 10 pixels names the point",
         true,
         {-4.8, -5.1, 2},
         {"K1"},
         0,
         false},
        // Only points of the control layer are offered; the surface is the next snap.
        {"a point of another layer falls back to the snap", true, {5, -5, 2}, {}, 1, true},
        {"outside name mode the snap measures", false, {-4.8, -5.1, 2}, {}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        names_.clear();
        measureFocus_ = 0;
        nameMode_ = c.nameMode;
        Click(Pixel(c.at.x, c.at.y, c.at.z), Qt::LeftButton);
        EXPECT_EQ(names_, c.names);
        EXPECT_EQ(measureFocus_, c.focus);
        EXPECT_EQ(v.m_currentPointValid, c.pointValid ? 1 : 0);
        if (c.pointValid) {
            EXPECT_NEAR(v.m_currentPoint.x, c.at.x, 0.3);
            // The height comes from the TIN's level surface, so it is exact even though x is off
            // by up to a pixel.
            EXPECT_NEAR(v.m_currentPoint.z, 2.0, 1e-9);
        }
        Redraw();
    }
    EXPECT_TRUE(prompts.shown().empty());
    // Without the measuring window the tool's click measures nothing.
    measureShown_ = false;
    measureFocus_ = 0;
    Click(Pixel(0, 0, 2), Qt::LeftButton);
    EXPECT_EQ(measureFocus_, 0);
    tool_ = 0;
}

// ---- areas on the ortho image's plane

TEST_F(GLInteraction, AnAreaDrawnOnTheScreenLiesOnTheOrthoPlaneUnderItsWindowPoints) {
    doc_->m_tins.push_back(Triangle(2.0));
    CapturingView& v = Show();
    COrthoImage& ortho = doc_->m_orthoImage;
    CPolyline area;
    // Without an ortho image nothing is mapped.
    v.m_rubberPolygon.RemoveAll();
    // The rubber polygon holds window pixels in x and y, not model coordinates; z is unused and
    // set to 0.
    for (const QPoint& p : {QPoint(150, 100), QPoint(250, 100), QPoint(250, 200), QPoint(150, 200)})
        v.m_rubberPolygon.AddVertex(CVertex(p.x(), p.y(), 0.0));
    EXPECT_FALSE(v.MapAreaToOrthoPlane(area));
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 8, 8, 1, 0));
    // The rectangle is given in the ortho image's own frame. It is wide enough for the areas
    // below; the end of the test shrinks it to a tiny square that none of them fits.
    ortho.xmin = -60, ortho.xmax = 60, ortho.ymin = -60, ortho.ymax = 60;
    struct Case {
        const char* what;
        int mode;
        std::array<double, 3> angles;
        std::vector<QPoint> polygon;
        bool mapped;
    } cases[] = {
        {"a square in the 2D map",
         kMap2D,
         {0, 0, 0},
         {{150, 100}, {250, 100}, {250, 200}, {150, 200}},
         true},
        {"a square in perspective, the ortho frame turned",
         kPerspective,
         {30, -10, 20},
         {{150, 100}, {250, 100}, {250, 200}, {150, 200}},
         true},
        {"three points", kMap2D, {0, 0, 0}, {{150, 100}, {250, 100}, {250, 200}}, true},
        {"two points", kMap2D, {0, 0, 0}, {{150, 100}, {250, 100}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.SetViewMode(c.mode);
        // The mapping and the check back to the window both use the projection, which has to be
        // that of the new mode.
        Redraw();
        ortho.rot0 = c.angles[0], ortho.rot1 = c.angles[1], ortho.rot2 = c.angles[2];
        v.m_rubberPolygon.RemoveAll();
        for (const QPoint& p : c.polygon)
            v.m_rubberPolygon.AddVertex(CVertex(p.x(), p.y(), 0.0));
        v.m_rubberPolygon.SetClosed();
        ASSERT_EQ(v.MapAreaToOrthoPlane(area), c.mapped);
        if (!c.mapped) {
            // `area` is used again from case to case and still holds the triangle of the case
            // before, so this shows that a failed mapping empties it.
            EXPECT_EQ(area.GetCount(), 0);
            continue;
        }
        ASSERT_EQ(area.GetCount(), int(c.polygon.size()));
        // Leads back from the ortho frame to model coordinates. The check runs the mapping in
        // reverse: rotate back, subtract the view's origin, project, and compare with the pixel
        // the vertex came from.
        CRot back;
        back.FromAnglesDegTransposed(CWPK(c.angles[0], c.angles[1], c.angles[2]));
        for (size_t i = 0; i < c.polygon.size(); ++i) {
            // Every vertex lies on one plane of the ortho frame, under its window point.
            const CVertex& p = area.vertices[i];
            EXPECT_NEAR(p.z, area.vertices[0].z, 1e-6);
            double x = 0, y = 0, z = 0;
            back.Transform(p.x, p.y, p.z, x, y, z);
            x -= v.m_origin.x, y -= v.m_origin.y, z -= v.m_origin.z;
            ASSERT_TRUE(v.ProjectToWindow(x, y, z));
            // ProjectToWindow is called without the rounding of Pixel(), so the result can be held
            // to a hundredth of a pixel.
            EXPECT_NEAR(x, c.polygon[i].x(), 0.01);
            EXPECT_NEAR(y, c.polygon[i].y(), 0.01);
        }
        if (c.mode == kMap2D) {
            // Straight down in the map: the plane point has the model's plan position.
            double x = 0, y = 0, z = 0;
            back.Transform(area.vertices[0].x, area.vertices[0].y, area.vertices[0].z, x, y, z);
            // Takes height 2 instead of the plane's own z. In the map a change of height does not
            // move the pixel, so it must still be the polygon's first corner at (150, 100).
            const QPoint at = Pixel(x, y, 2.0);
            EXPECT_NEAR(at.x(), 150, 1);
            EXPECT_NEAR(at.y(), 100, 1);
        }
    }
    // A point beyond the ortho image's rectangle maps nothing.
    ortho.xmin = -0.001, ortho.xmax = 0.001, ortho.ymin = -0.001, ortho.ymax = 0.001;
    v.m_rubberPolygon.RemoveAll();
    for (const QPoint& p : {QPoint(150, 100), QPoint(250, 100), QPoint(250, 200), QPoint(150, 200)})
        v.m_rubberPolygon.AddVertex(CVertex(p.x(), p.y(), 0.0));
    EXPECT_FALSE(v.MapAreaToOrthoPlane(area));
    // The area must not keep the corners that did fit: one that lies outside makes the whole
    // mapping fail.
    EXPECT_EQ(area.GetCount(), 0);
}

TEST_F(GLInteraction, ThePolygonToolKeepsItsAreaInEveryViewModeForTheOrthoCommands) {
    doc_->m_tins.push_back(Triangle(2.0));
    CapturingView& v = Show();
    COrthoImage& ortho = doc_->m_orthoImage;
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 8, 8, 1, 0));
    ortho.xmin = -60, ortho.xmax = 60, ortho.ymin = -60, ortho.ymax = 60;
    const std::vector<QPoint> square = {{150, 100}, {250, 100}, {250, 200}, {150, 200}};
    const struct {
        const char* what;
        int mode;
        std::vector<QPoint> clicks;
        // Three vertices are the least that make an area. The polygon of two clicks is thrown away
        // by the right button, so nothing is left for the ortho commands.
        int kept;  // vertices left after the right button
    } cases[] = {
        {"a square in the 2D map", kMap2D, square, 4},
        {"a square in perspective", kPerspective, square, 4},
        {"a triangle in parallel projection", kParallel, {{150, 100}, {250, 100}, {250, 200}}, 3},
        {"two clicks in the 2D map", kMap2D, {{150, 100}, {250, 100}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        v.SetViewMode(c.mode);
        Redraw();
        // A finished area stays in the view after the tool has ended, so the one from the case
        // before has to be removed.
        v.m_rubberPolygon.RemoveAll();
        tool_ = 3;
        for (const QPoint& p : c.clicks)
            Click(p, Qt::LeftButton);
        ASSERT_EQ(v.m_rubberPolygon.GetCount(), int(c.clicks.size()));
        // The polygon stays open while clicks add to it; the right button closes it.
        EXPECT_FALSE(v.m_rubberPolygon.IsClosed());
        Click(QPoint(200, 150), Qt::RightButton);
        // The right click at (200, 150) lies inside the area and must not become a vertex: the
        // square still has 4.
        ASSERT_EQ(v.m_rubberPolygon.GetCount(), c.kept);
        CPolyline area;
        // The kept area is closed and goes onto the ortho image's plane for Clear Inside,
        // Clear Outside and Remake Inside; without it they have nothing to map.
        EXPECT_EQ(v.MapAreaToOrthoPlane(area), c.kept >= 3);
        EXPECT_EQ(area.GetCount(), c.kept);
        if (c.kept > 0) {
            EXPECT_TRUE(v.m_rubberPolygon.IsClosed());
            EXPECT_TRUE(area.IsClosed());
        }
    }
    tool_ = 0;
}

// ---- the model's own clouds

TEST_F(GLInteraction, AModelCloudMovedByATransformationShowsWhereItWentAfterTheRebuild) {
    // The file names below are appended to it directly, so it needs the slash at its end.
    const std::string folder = dir_.File("model") + "/";
    std::filesystem::create_directories(folder + "scan");
    {
        // The writing object lives in its own block and is gone before the same file is read
        // through the cloud list.
        CPtCldEx cloud;
        // Three rows of four points: x from 10 to 13, y from 20 to 22. The name goes in without
        // its extension, while the list further down refers to scan/S.cl3.
        ASSERT_TRUE(cloud.Create(folder + "scan/S", 3, 4));
        for (int row = 0; row < 3; ++row) {
            std::vector<PTCLD_POINT> line;
            for (int c = 0; c < 4; ++c) {
                PTCLD_POINT p;
                p.x = 10.0 + c, p.y = 20.0 + row, p.z = 1.0;
                p.intensity = 1.0f;
                p.SetColor(0x00FF00);
                line.push_back(p);
            }
            ASSERT_TRUE(cloud.AddPointArray(line, row));
        }
        CL3_HEADER header;
        header.InitV07();
        ASSERT_TRUE(cloud.FinishLastBlock(header));
    }
    ASSERT_TRUE(WritePtCldList(folder + "M.cloudlist", {"scan/S.cl3"}, {"SCAN"}, {1}, {1}));
    // The list names the cloud relative to the model folder, so the folder is set before the list
    // is loaded.
    doc_->m_modelFolder = folder;
    ASSERT_TRUE(doc_->LoadCloudList(folder + "M.cloudlist"));
    CapturingView& v = Show();
    // Show() was given no cloud set; the view has built this one from the document's own clouds.
    ASSERT_NE(v.GetCloudSet(), nullptr);
    CXYZ0 min, max;
    ASSERT_TRUE(v.GetCloudSet()->GetExtent(min, max));
    EXPECT_NEAR(min.x, 10.0, 1e-6);
    // Other changes keep the clouds the view read; a shift of the cloud reads them again.
    const CGLCloudSet* first = v.GetCloudSet();
    v.SendMessage(CGLView::kMsgRebuild);
    Redraw();
    // The same pointer means that the set was kept, since a rebuild that read the clouds again
    // would have put another in its place.
    EXPECT_EQ(v.GetCloudSet(), first);
    // matrix[3] is the shift along x in the cloud's alignment. The stored points keep their
    // coordinates; 10 and 13 must come out as 110 and 113 once the view has read the cloud again.
    // The result 1 is the number of clouds changed.
    ASSERT_EQ(doc_->TransformClouds([](CPtCldEx& c) { c.alignment().matrix[3] += 100.0; }), 1);
    v.SendMessage(CGLView::kMsgRebuild);
    Redraw();
    Redraw();
    ASSERT_NE(v.GetCloudSet(), nullptr);
    ASSERT_TRUE(v.GetCloudSet()->GetExtent(min, max));
    EXPECT_NEAR(min.x, 110.0, 1e-6);
    EXPECT_NEAR(max.x, 113.0, 1e-6);
}

// Scan points lying on a TIN show over it in the first display, in every later frame and
// after the timer has drawn the rest of the frame into the front buffer, whatever was drawn
// last.
TEST_F(GLInteraction, ScanPointsOnTheTinShowOverItInEveryFrameAndEveryPass) {
    doc_->m_tins.push_back(Triangle(0.0));
    CGLPointArray set;
    set.BeginCloud("");
    set.BeginBlock();
    // The rows stop at y = 4 because the triangle is exactly 8 wide to either side there, so the
    // outermost points lie on its edge. At y = 6 it would be 7 and they would fall off the
    // surface.
    for (int x = -8; x <= 8; x += 2)
        for (int y = -8; y <= 4; y += 2)
            set.Add(CXYZ0(x, y, 0.0), 0x0000FF);
    // The preview size is set as well, so a point covers the same 3 pixels in a quick frame and in
    // a refined one.
    app_.ptSizeOfPtCld = app_.ptSizeOfPtCldPreview = 3;
    CapturingView& v = Show(&set);
    // The red points' pixels among the TIN's.
    const auto redPoints = [&](const QImage& img) {
        // Counts the points whose own pixel is red. A point that the TIN covers shows the TIN's
        // colour there and is left out of the count.
        int n = 0;
        for (int x = -8; x <= 8; x += 2)
            for (int y = -8; y <= 4; y += 2) {
                const QPoint p = Pixel(x, y, 0.0);
                // Clamped so that a point projected past the edge reads a border pixel instead of
                // one outside the image.
                n += IsRed(img.pixel(std::clamp(p.x(), 0, img.width() - 1),
                                     std::clamp(p.y(), 0, img.height() - 1)));
            }
        return n;
    };
    // The timer's passes until nothing is left to add.
    const auto finishPasses = [&] {
        // Goes on while either kind of work is open, the refining or the TIN. The limit of 200
        // ticks lets the test fail on its counts instead of hanging if the flags stay set.
        for (int i = 0; i < 200 && (v.m_bRefining || v.m_bTinPending); ++i)
            v.OnTimer(CGLView::kTimerId);
        // Read back from the view, not taken from frames, because the passes add to the picture
        // already on display.
        return v.ReadPixels(true);
    };
    // Nine x values from -8 to 8 and seven y values from -8 to 4 make 63 points. The checks accept
    // 61, which leaves room for two whose pixel falls just beside the drawn dot.
    const int all = 9 * 7;
    // Round 0 looks at the frame left by Show(), the later rounds at the one from the redraw at
    // the end of the round before. The frame is checked before the timer's passes, so both states
    // are seen.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_GE(redPoints(v.frames.back()), all - 2) << "in the frame";
        EXPECT_GE(redPoints(finishPasses()), all - 2) << "after the timer's passes";
        Redraw();
    }
}

}  // namespace
