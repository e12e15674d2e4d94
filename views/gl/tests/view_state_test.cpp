// The model view's state without drawing: initial values, the view-mode state machine of
// SetViewMode and the projection cycle, the private messages and the timer's ticks
// (first display, inertia, still point size), driven tick by tick.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"

namespace {

using glrender::FakeGLHost;

// A view whose timer ticks only when the test says so, counting its repaint requests.
class TickedView : public CGLView {
public:
    using CGLView::OnTimer;
    // Counts the requests that reach OnInvalidated. Tests read it before and after a step and
    // compare the difference, since setting up the view may already have asked for repaints.
    int repaints = 0;
    bool timerStarted = false;

protected:
    // Starting and stopping the timer only records the wish, so no tick arrives by itself. OnTimer
    // is made public above, which lets a test deliver exactly the ticks it counts.
    void StartTimer() override { timerStarted = true; }
    void StopTimer() override { timerStarted = false; }
    // The base handler still runs after the count, so the view behaves as it would without this
    // class.
    void OnInvalidated() override {
        ++repaints;
        CGLView::OnInvalidated();
    }
};

// Gives a test one document with one attached view and a window size but no real window. The view
// is reached through its public members, and its host stays unset unless a test registers one.
class GLViewState : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        // The unique_ptr owns the document, so the document must not delete itself when a view
        // leaves it. The command table test relies on this when it removes the only view and adds
        // another.
        doc_->set_auto_delete(false);
        view_ = std::make_unique<TickedView>();
        doc_->AddView(view_.get());
        // The size is written by hand because no window delivers one. The shorter side, 600, is
        // what the fit scale is worked out from.
        view_->m_viewport = {0, 0, 800, 600};
    }
    // The view is detached before it is destroyed, so the document never holds a pointer to a dead
    // view. The host belongs to the class, not to one view, and tests register hosts from their
    // own stack, so the pointer is cleared before the next test starts.
    void TearDown() override {
        doc_->RemoveView(view_.get());
        view_.reset();
        doc_.reset();
        CGLView::SetHost(nullptr);
    }
    // Members are destroyed from the bottom up: the view and document go before the settings and
    // the temporary folder they were set up with.
    testsupport::TempDir dir_;
    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<TickedView> view_;
};

TEST_F(GLViewState, StartsPerspectiveUnfittedAndNotYetShown) {
    const CGLView& v = *view_;
    EXPECT_EQ(v.m_viewMode, kPerspective);
    EXPECT_EQ(v.m_prevViewMode, kPerspective);
    EXPECT_EQ(v.m_displayState, 0);
    EXPECT_EQ(v.m_bFitPending, 1);
    EXPECT_EQ(v.m_bRebuild, 1);
    EXPECT_DOUBLE_EQ(v.m_zoom, 1.0);
    EXPECT_DOUBLE_EQ(v.m_nearPlane, 1.0);
    EXPECT_DOUBLE_EQ(v.m_farPlane, 5000.0);
    EXPECT_EQ(v.m_nRotationAxis, 1);
    EXPECT_EQ(v.m_displayStep, 1);
    EXPECT_EQ(v.m_maxMovingPoints, 200000);
    EXPECT_EQ(v.m_bSmoothShading, 1);
    // An inverted box means empty: with the minimum at the largest double and the maximum at the
    // lowest, a first point taken in replaces both. FinishDataExtent recognises an empty data box
    // by the same inversion.
    EXPECT_DOUBLE_EQ(v.m_clipExtentMin.x, DBL_MAX);
    EXPECT_DOUBLE_EQ(v.m_clipExtentMax.z, -DBL_MAX);
    EXPECT_DOUBLE_EQ(v.m_sphereRadius, 10.0);
}

// Asking for a mode does not always give that mode: out of the device view and the camera view the
// result may be the remembered one. The table therefore lists the wanted end mode apart from the
// path. In the second case the path ends by asking for the map, yet the view lands in parallel,
// where it was before the device view.
TEST_F(GLViewState, SetViewModeFollowsItsTransitions) {
    struct Case {
        const char* what;
        std::vector<int> path;  // modes set in turn, from perspective
        int wantMode, wantPrev;
    } cases[] = {
        {"into the device view remembers the mode",
         {kParallel, kDeviceView},
         kDeviceView,
         kParallel},
        {"out of the device view returns to that mode",
         {kParallel, kDeviceView, kMap2D},
         kParallel,
         kParallel},
        {"the device view may go straight to the camera view",
         {kDeviceView, kCameraView},
         kCameraView,
         kPerspective},
        {"leaving the camera view for 2 returns to the mode before",
         {kCameraView, kParallel},
         kPerspective,
         kPerspective},
        {"only 3 may follow 4", {kMap2D, kCameraView, kDeviceView}, kDeviceView, kMap2D},
        {"plain modes switch freely", {kMap2D, kParallel, kMap2D}, kMap2D, kPerspective},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view per case starts from perspective, so neither the mode nor the remembered
        // mode leaks from one path into the next. The fixture's own view stays attached alongside
        // it.
        TickedView view;
        doc_->AddView(&view);
        view.m_viewport = {0, 0, 800, 600};
        for (int mode : c.path)
            view.SetViewMode(mode);
        EXPECT_EQ(view.m_viewMode, c.wantMode);
        EXPECT_EQ(view.m_prevViewMode, c.wantPrev);
        // The view lives on the stack of this round, so it must leave the document before the
        // closing brace destroys it.
        doc_->RemoveView(&view);
    }
}

TEST_F(GLViewState, ModeChangesSetTheirSideEffects) {
    CGLView& v = *view_;
    // The device view looks horizontally towards the data from the station.
    v.m_extentMin = CXYZ(10, -10, 0);
    v.m_extentMax = CXYZ(30, 10, 5);  // middle (20, 0): due east
    // Set to the other axis first, so that the check for 1 below proves that entering the device
    // view resets it.
    v.m_nRotationAxis = 0;
    v.SetViewMode(kDeviceView);
    // Angle 0 at -90 makes the view direction horizontal, and angle 2 at 90 turns it towards the
    // middle of the data, which lies along positive x.
    EXPECT_DOUBLE_EQ(v.m_viewAngles[0], -90.0);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[1], 0.0);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[2], 90.0);
    EXPECT_EQ(v.m_nRotationAxis, 1);
    EXPECT_DOUBLE_EQ(v.m_zoom, 1.0);
    EXPECT_DOUBLE_EQ(v.m_eyeOffset.z, -1000.0);  // the device projection's eye

    // Leaving it recentres on the data and asks for a fit.
    v.m_bFitPending = 0;
    // Perspective is also the mode remembered on entry, so the request and the return rule agree
    // here.
    v.SetViewMode(kPerspective);
    // The new origin is the middle of the extent set above: (10 + 30) / 2 = 20 in x and (0 + 5) /
    // 2 = 2.5 in z.
    EXPECT_DOUBLE_EQ(v.m_origin.x, 20.0);
    EXPECT_DOUBLE_EQ(v.m_origin.z, 2.5);
    EXPECT_EQ(v.m_bFitPending, 1);

    // The camera view keeps the origin it came from.
    v.m_origin = CXYZ(1, 2, 3);
    v.SetViewMode(kCameraView);
    // Stands for a move made while the camera view is shown. The old origin must have been saved
    // on entry, or leaving would keep the sevens.
    v.m_origin = CXYZ(7, 7, 7);
    v.SetViewMode(kPerspective);
    EXPECT_DOUBLE_EQ(v.m_origin.x, 1.0);
    EXPECT_DOUBLE_EQ(v.m_origin.z, 3.0);

    // Into and out of the 2D map the display data are rebuilt; the map stops inertia.
    v.m_bRebuild = 0;
    // Inertia, the rebuild flag and the rubber polygon are all put into the state that entering
    // the map has to change; otherwise the checks would pass without any work done.
    v.m_bInertia = 1;
    v.m_rubberPolygon.AddVertex(CVertex(1, 1, 0));
    v.SetViewMode(kMap2D);
    EXPECT_EQ(v.m_bRebuild, 1);
    EXPECT_EQ(v.m_bInertia, 0);
    EXPECT_EQ(v.m_rubberPolygon.GetCount(), 0);
    EXPECT_DOUBLE_EQ(v.m_eyeOffset.z, -1000.0);
    v.m_bRebuild = 0;
    // The flag is cleared again because leaving the map must raise it on its own account, not
    // inherit it from the entry.
    v.SetViewMode(kParallel);
    EXPECT_EQ(v.m_bRebuild, 1);
}

TEST_F(GLViewState, ProjectionCycleGoesMapPerspectiveParallelAndBackFromTheDeviceView) {
    CGLView& v = *view_;
    v.SetViewMode(kMap2D);
    v.CycleProjection();
    EXPECT_EQ(v.m_viewMode, kPerspective);
    v.CycleProjection();
    EXPECT_EQ(v.m_viewMode, kParallel);
    v.CycleProjection();
    EXPECT_EQ(v.m_viewMode, kMap2D);
    // From the device view entered from parallel: perspective, not parallel.
    v.SetViewMode(kParallel);
    v.SetViewMode(kDeviceView);
    // SetViewMode alone would land in parallel here, the mode remembered on entering the device
    // view, and the step after parallel would be the map. The cycle has to end in perspective,
    // which neither rule gives by itself.
    v.CycleProjection();
    EXPECT_EQ(v.m_viewMode, kPerspective);
}

TEST_F(GLViewState, RotationCommandsWrapTheAnglesKeepingTheirSign) {
    CGLView& v = *view_;
    v.m_viewAngles = {0.0, 5.0, 355.0};
    v.RotateBy(2, 10.0);
    v.RotateBy(1, -10.0);
    // 355 + 10 = 365 wraps to 5, while 5 - 10 = -5 stays negative and does not become 355.
    EXPECT_DOUBLE_EQ(v.m_viewAngles[2], 5.0);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[1], -5.0);
    // In the 2D map a rotation rebuilds without refreshing the polylines' smoothing.
    v.SetViewMode(kMap2D);
    v.m_bRebuild = 0;
    v.RotateBy(0, 10.0);
    EXPECT_EQ(v.m_bRebuild, 1);
    // The rebuild flag and this one are separate: the first asks for new display data, the second
    // says whether that rebuild also smooths the polylines again. Turning the map needs only the
    // first.
    EXPECT_EQ(v.m_bRebuildExtent, 0);
    v.ResetAngles();
    EXPECT_DOUBLE_EQ(v.m_viewAngles[0] + v.m_viewAngles[1] + v.m_viewAngles[2], 0.0);
}

TEST_F(GLViewState, PerspectiveEyeAtZoomOneAfterTheEmptyModelIsFitted) {
    CGLView& v = *view_;
    // With no data the extent falls back to a flat box of about 200 by 200 around zero, and false
    // reports that it is not a real extent.
    EXPECT_FALSE(v.ComputeDataExtent(v.m_extentMin, v.m_extentMax));
    EXPECT_DOUBLE_EQ(v.m_extentMin.x, -99.999999);
    EXPECT_DOUBLE_EQ(v.m_extentMax.y, 99.999999);
    v.FitScaleToExtent();
    // The fit scale is the shorter window side over the box's diagonal, in pixels per model unit:
    // 600 / 282.84 is about 2.12. The box has no height, so the diagonal is the side times the
    // root of 2.
    EXPECT_DOUBLE_EQ(v.m_fitScale, 600.0 / (199.999998 * std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(v.m_modelScale, v.m_fitScale);
    v.SetupProjection(800, 600, kPerspective);
    // d is 300 pixels: the box's half-diagonal at the fit scale.
    const double D = 300.0 / std::tan(15.0 * 3.14159265358979323846 / 180.0);
    // At zoom 1 the zoom terms of the eye formula cancel and leave the eye at -D, about -1119.6. A
    // tolerance is used because d comes out of a division and a multiplication and need not be
    // exactly 300.
    EXPECT_NEAR(v.m_eyeOffset.z, -D, 1e-9);
    EXPECT_NEAR(v.m_farPlane, 4.0 * 300.0 + D, 1e-9);
}

// The points refer to their layer by name. The hidden one lies far out at x = -500, so counting it
// by mistake would show at once in the minimum.
TEST_F(GLViewState, DataExtentTakesShownPointsOnly) {
    doc_->m_layers.push_back(CLayer());
    doc_->m_layers.back().name = "hidden";
    doc_->m_layers.back().on = 0;
    CXYZ a(1, 2, 3), b(11, 22, 33), c(-500, 0, 0);
    c.layer = "hidden";
    doc_->m_points = {a, b, c};
    CXYZ0 min, max;
    EXPECT_TRUE(view_->ComputeDataExtent(min, max));
    EXPECT_DOUBLE_EQ(min.x, 1.0);
    EXPECT_DOUBLE_EQ(max.z, 33.0);
    // With points switched off as a whole nothing is left to measure, so the same data now give no
    // extent.
    doc_->m_showPoints = 0;
    EXPECT_FALSE(view_->ComputeDataExtent(min, max));
}

TEST_F(GLViewState, MessagesSetFlagsAndAnswerZero) {
    view_->m_bRebuild = 0;
    const int before = view_->repaints;
    EXPECT_EQ(view_->SendMessage(CGLView::kMsgRebuild), 0);
    EXPECT_EQ(view_->m_bRebuild, 1);
    EXPECT_EQ(view_->repaints, before);  // the document repaints through its views
    // Both planes get values other than the defaults, so the check shows that closing the clipping
    // puts back 1 and 5000 rather than finding them untouched.
    view_->m_farPlane = 77.0;
    view_->m_nearPlane = 0.5;
    EXPECT_EQ(view_->SendMessage(CGLView::kMsgClipClosed), 0);
    EXPECT_DOUBLE_EQ(view_->m_farPlane, 5000.0);
    EXPECT_DOUBLE_EQ(view_->m_nearPlane, 1.0);
}

// State 1 moves to 2 on a single tick, and that tick asks for exactly one repaint. The display
// state starts at 0, so the test sets 1 by hand.
TEST_F(GLViewState, FirstTickAfterLoadingAsksForTheFirstDisplay) {
    TickedView& v = *view_;
    v.m_displayState = 1;
    const int before = v.repaints;
    v.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(v.m_displayState, 2);
    EXPECT_EQ(v.repaints, before + 1);
}

TEST_F(GLViewState, InertiaTurnsTenDegreesInOneHundredTicks) {
    TickedView& v = *view_;
    v.m_displayState = 3;
    v.m_bInertia = 1;
    // Only the sign and the threshold of 0.1 count, not the speed: a drag of 3 turns by the same
    // 0.1 degree per tick as one of 30 would.
    v.m_inertiaDx = 3.0f;
    v.m_inertiaDy = -0.05f;  // below the threshold: omega stays
    const int before = v.repaints;
    for (int i = 0; i < 100; ++i)
        v.OnTimer(CGLView::kTimerId);
    // 100 ticks of 0.1 make 10, but 0.1 has no exact binary form and the sum drifts slightly,
    // hence the tolerance. Angle 0 is compared exactly because nothing is ever added to it. The
    // turn goes to angle 2 because the rotation axis is still 1.
    EXPECT_NEAR(v.m_viewAngles[2], 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[0], 0.0);
    EXPECT_EQ(v.repaints, before + 100);
    // While a frame is drawn the tick turns but does not ask for another.
    v.m_bInRender = 1;
    v.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(v.repaints, before + 100);
}

// Covers both outcomes for a view that has come to rest: a repaint when the still point size
// differs from the preview size, none when they are equal. Either way the view must end up marked
// as still.
TEST_F(GLViewState, IdleViewRepaintsOnceWithThePointSizeWhenItDiffers) {
    for (bool differ : {true, false}) {
        SCOPED_TRACE(differ);
        AppSettings s;
        s.ptSizeOfPtCld = differ ? 3 : 2;
        s.ptSizeOfPtCldPreview = 2;
        // The host only has to answer whether a mouse button is down and hand out the settings;
        // the test flips the button through the reference below.
        struct Frame : FakeGLHost {
            bool MouseButtonDown() const override { return buttonDown; }
            bool buttonDown = false;
        } host;
        host.settings = &s;
        bool& buttonDown = host.buttonDown;
        CGLView::SetHost(&host);
        TickedView& v = *view_;
        v.m_displayState = 3;
        // The same view serves both rounds, so the still state and the inertia left by the first
        // are set back here.
        v.m_stillState = 0;
        v.m_inertiaDx = 4.0f;
        buttonDown = true;  // still dragging: nothing happens
        const int before = v.repaints;
        v.OnTimer(CGLView::kTimerId);
        EXPECT_EQ(v.m_stillState, 0);
        EXPECT_FLOAT_EQ(v.m_inertiaDx, 4.0f);
        buttonDown = false;
        // Five ticks but at most one repaint: the first idle tick marks the view as still, and the
        // later ones find the mark and ask for nothing. The leftover inertia is dropped as well.
        for (int i = 0; i < 5; ++i)
            v.OnTimer(CGLView::kTimerId);
        EXPECT_EQ(v.m_stillState, 1);
        EXPECT_FLOAT_EQ(v.m_inertiaDx, 0.0f);
        EXPECT_EQ(v.repaints, before + (differ ? 1 : 0));
    }
}

}  // namespace

namespace {

TEST_F(GLViewState, CommandsRotateByTheDocumentsStepAndSwitchModes) {
    CGLView& v = *view_;
    doc_->m_rotationInterval = 15.0;
    // A null second argument runs the command; a CmdUI in its place only asks for its state. Kappa
    // turns angle 2, omega angle 0 and phi angle 1, each by the 15 degrees set in the document.
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdKappaPlus, nullptr));
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdOmegaMinus, nullptr));
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdPhiPlus, nullptr));
    EXPECT_DOUBLE_EQ(v.m_viewAngles[0], -15.0);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[1], 15.0);
    EXPECT_DOUBLE_EQ(v.m_viewAngles[2], 15.0);
    // The rotation axis command levels the view and swaps the drag axis.
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdRotationAxis, nullptr));
    EXPECT_DOUBLE_EQ(v.m_viewAngles[2], 0.0);
    // The axis was 1 at the start, so one swap gives 0.
    EXPECT_EQ(v.m_nRotationAxis, 0);

    // The order of the rows matters, as they run on one view. The device view is entered from
    // parallel, so the cycle after it must give perspective; the camera view is then entered from
    // perspective, and the last row returns there.
    const struct {
        unsigned id;
        int mode;
    } modes[] = {{CGLView::kIdMap2D, kMap2D},           {CGLView::kIdParallel, kParallel},
                 {CGLView::kIdDeviceView, kDeviceView}, {CGLView::kIdProjectionCycle, kPerspective},
                 {CGLView::kIdCameraView, kCameraView}, {CGLView::kIdPerspective, kPerspective}};
    for (const auto& m : modes) {
        EXPECT_TRUE(v.OnCmdMsg(m.id, nullptr));
        EXPECT_EQ(v.m_viewMode, m.mode) << m.id;
    }
}

TEST_F(GLViewState, FullDisplayRecentresOnTheDataAndFitsAgain) {
    doc_->m_points = {CXYZ("A", 10, 20, 0), CXYZ("B", 30, 60, 4)};
    CGLView& v = *view_;
    // Cleared so that the flag checked at the end can only come from the command.
    v.m_bFitPending = 0;
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdFullDisplay, nullptr));
    // The middle of the two points: (10 + 30) / 2, (20 + 60) / 2 and (0 + 4) / 2. The extent is
    // measured anew by the command, as nothing here has computed it before.
    EXPECT_DOUBLE_EQ(v.m_origin.x, 20.0);
    EXPECT_DOUBLE_EQ(v.m_origin.y, 40.0);
    EXPECT_DOUBLE_EQ(v.m_origin.z, 2.0);
    EXPECT_DOUBLE_EQ(v.m_extentMax.y, 60.0);
    EXPECT_EQ(v.m_bFitPending, 1);
}

// ---- the command table

// The view's states of the table, in its column order.
enum ViewState { kStateBase, kStateDevice, kStateMap, kStateSwitched, kStateImages, kViewStates };

// Enabled and checked in each state ('1' yes), for every command the view answers itself.
struct CommandRow {
    // The command's identifier, used both to build the CmdUI and to send the command.
    unsigned id;
    // One character per ViewState, in enum order, so a new state needs a new column in every row,
    // here and in the checked string.
    const char* enabled;
    const char* checked;
};
// Reading a row: the device view command has "11111" and "01000", so it can be chosen in every
// state and is checked only while the device view shows. Rows with "10111" are greyed in the
// device view alone.
constexpr CommandRow kViewCommands[] = {
    {CGLView::kIdTextureShading, "11111", "00010"},
    {CGLView::kIdSmoothShading, "11111", "11101"},
    {CGLView::kIdRotationAxis, "11111", "11101"},
    {CGLView::kIdLighting, "11111", "11101"},
    {CGLView::kIdHideBackFaces, "11111", "00010"},
    {CGLView::kIdHiddenLineRemoval, "11111", "00010"},
    {CGLView::kIdTinRendering, "11111", "11101"},
    {CGLView::kIdModelScreenButton, "11111", "11111"},
    {CGLView::kIdProjectionCycle, "10111", "00000"},
    {CGLView::kIdPerspective, "10111", "00000"},
    {CGLView::kIdParallel, "10111", "00000"},
    {CGLView::kIdMap2D, "10111", "00000"},
    {CGLView::kIdDeviceView, "11111", "01000"},
    {CGLView::kIdCameraView, "00001", "00000"},
    {CGLView::kIdTopView, "10111", "00000"},
    {CGLView::kIdFrontView, "10111", "00000"},
    {CGLView::kIdRightView, "10111", "00000"},
    {CGLView::kIdLeftView, "10111", "00000"},
    {CGLView::kIdBackView, "10111", "00000"},
    {CGLView::kIdBottomView, "10111", "00000"},
    {CGLView::kIdFocusToObject, "10111", "00000"},
    {CGLView::kIdPan, "11111", "00000"},
    {CGLView::kIdZoomTool, "11111", "11111"},  // the Zoom tool is on at the start
    {CGLView::kIdZoomArea, "11111", "00000"},
    {CGLView::kIdFullDisplay, "11111", "00000"},
    {CGLView::kIdKappaMinus, "11111", "00000"},
    {CGLView::kIdKappaPlus, "11111", "00000"},
    {CGLView::kIdOmegaMinus, "11111", "00000"},
    {CGLView::kIdOmegaPlus, "11111", "00000"},
    {CGLView::kIdPhiMinus, "11111", "00000"},
    {CGLView::kIdPhiPlus, "11111", "00000"},
    {CGLView::kIdResetAngles, "11111", "00000"},
    {CGLView::kIdClipOnOff, "11111", "00000"},
    {CGLView::kIdClipSquare, "11111", "00000"},
    {CGLView::kIdClipPolygon, "11111", "00000"},
    {CGLView::kIdClipAreaClear, "11111", "00000"},
    {CGLView::kIdClip3DArea, "11111", "00000"},
    {CGLView::kIdClipSlice, "11111", "00000"},
    // The point-cloud commands wait for a cloud; the first display step is checked.
    {CGLView::kIdCycleColorMode, "00000", "00000"},
    {CGLView::kIdColorTexture, "00000", "00000"},
    {CGLView::kIdColorLayer, "00000", "00000"},
    {CGLView::kIdStep1, "00000", "11111"},
    {CGLView::kIdStep64, "00000", "00000"},
    {CGLView::kIdSaveScreenshot, "11111", "00000"},
    {CGLView::kIdPrintChoice, "11111", "00000"},
    {CGLView::kIdPrintPreviewChoice, "11111", "00000"},
    {CGLView::kIdImagePrint, "11111", "00000"},
    {CGLView::kIdMeasureTiePoint, "11111", "00000"},
    // Clearing needs an ortho image with pixels.
    {CGLView::kIdClearOrthoInside, "00001", "00000"},
    {CGLView::kIdClearOrthoOutside, "00001", "00000"},
};

TEST_F(GLViewState, EveryCommandOfTheViewTakesItsEnabledAndCheckedStateFromTheViewsState) {
    const char* const names[kViewStates] = {"base", "device view", "2D map", "switches flipped",
                                            "with an image and an ortho image"};
    for (int state = 0; state < kViewStates; ++state) {
        // A new view for each state starts with default modes and switches. The document is kept,
        // so what a state changes in it has to be undone or come last.
        doc_->RemoveView(view_.get());
        view_ = std::make_unique<TickedView>();
        doc_->AddView(view_.get());
        view_->m_viewport = {0, 0, 800, 600};
        // This switch belongs to the document and the flipped state clears it, so it is set again
        // for each round.
        doc_->m_tinRendering = 1;
        CGLView& v = *view_;
        switch (state) {
            case kStateDevice:
                v.SetViewMode(kDeviceView);
                break;
            case kStateMap:
                v.SetViewMode(kMap2D);
                break;
            case kStateSwitched:
                // Each switch gets the opposite of what the base state shows, so the fourth column
                // of these rows is the reverse of the first. For the light mode, 1 is the value
                // shown as unchecked.
                v.m_bTextureShading = 1;
                v.m_bSmoothShading = 0;
                v.m_nRotationAxis = 0;
                v.m_nLightMode = 1;
                v.m_bHideBackFaces = 1;
                v.m_bHiddenLineRemoval = 1;
                doc_->m_tinRendering = 0;
                break;
            // The braces give the tile its own scope; without them the jump to the default label
            // would cross its initialisation and not compile. The images stay in the document
            // afterwards, which is why this state runs last.
            case kStateImages: {
                CDib tile;
                ASSERT_TRUE(tile.CreateImage(8, 8, 24, 0, false, 0));
                doc_->m_imageList.AddTile(tile, "IMG1.jpg");
                ASSERT_TRUE(COrthoImage::CreateImage(doc_->m_orthoImage, 8, 8, 1, 0));
                break;
            }
            default:
                break;
        }
        for (const CommandRow& row : kViewCommands) {
            platform::CmdUI ui(row.id);
            // A true result says that the view answers this command itself; the CmdUI then holds
            // the state to compare with the table's characters.
            EXPECT_TRUE(v.OnCmdMsg(row.id, &ui)) << row.id << " in " << names[state];
            EXPECT_EQ(ui.enabled(), row.enabled[state] == '1') << row.id << " in " << names[state];
            EXPECT_EQ(ui.checked(), row.checked[state] == '1') << row.id << " in " << names[state];
        }
    }
}

TEST_F(GLViewState, MeasureTiePointStartsInAnOpenImageOrEndsTheRunningTool) {
    // Collects the messages instead of showing them, so the test can count them and read their
    // text.
    platform::RecordingPrompts prompts;
    // The first image of the model starts its measurement while one is open.
    struct Frame : FakeGLHost {
        // Plays the frame: without an open image it refuses, which makes the view show its
        // message; otherwise it counts the start and notes the running tool.
        bool BeginTiePointMeasuring(CMensuraDoc&) override {
            if (!imageOpen)
                return false;
            ++begun;
            tool = CGLView::kTiePointTool;
            return true;
        }
        bool imageOpen = false;
        int begun = 0;
    } host;
    int& tool = host.tool;
    int& begun = host.begun;
    bool& imageOpen = host.imageOpen;
    CGLView::SetHost(&host);
    CModelHost model;
    // The model host is set for the whole program and lives on this stack, so it is taken out
    // again at the end of the test.
    SetModelHost(&model);
    CGLView& v = *view_;
    // No image of the model open: the message, and no tool.
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdMeasureTiePoint, nullptr));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Please open image(s) and retry this command.");
    EXPECT_EQ(tool, 0);
    imageOpen = true;
    prompts.Clear();
    v.OnCmdMsg(CGLView::kIdMeasureTiePoint, nullptr);
    EXPECT_EQ(begun, 1);
    EXPECT_TRUE(prompts.shown().empty());
    // The check mark follows the tool the view's host reports, which the fake set when measuring
    // began.
    platform::CmdUI running(CGLView::kIdMeasureTiePoint);
    v.OnCmdMsg(CGLView::kIdMeasureTiePoint, &running);
    EXPECT_TRUE(running.checked());
    // Chosen again while its tool runs, it ends the tool.
    model.SetToolMode(tool);
    v.OnCmdMsg(CGLView::kIdMeasureTiePoint, nullptr);
    EXPECT_EQ(model.GetToolMode(), 0);
    // Still one start: the second choice ended the tool and did not begin a new measurement.
    EXPECT_EQ(begun, 1);
    // The orientation method that measures no tie points in the images disables it.
    doc_->m_orientationMethod = 5;
    platform::CmdUI ui(CGLView::kIdMeasureTiePoint);
    v.OnCmdMsg(CGLView::kIdMeasureTiePoint, &ui);
    EXPECT_FALSE(ui.enabled());
    SetModelHost(nullptr);
}

TEST_F(GLViewState, OrthoPreviewWantsATinAndPhotographsAndNoScanAndEndsItsOwnPreview) {
    struct Frame : FakeGLHost {
        bool IsScanning() const override { return scanning; }
        bool scanning = false;
    } host;
    CGLView::SetHost(&host);
    CModelHost model;
    SetModelHost(&model);
    CGLView& v = *view_;
    // Returns enabled and checked as a pair, so each step below can add one condition and look at
    // the result. The expectation inside also proves that the view handles the command in each of
    // these states.
    const auto state = [&] {
        platform::CmdUI ui(CGLView::kIdPreviewOrtho);
        EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdPreviewOrtho, &ui));
        return std::make_pair(ui.enabled(), ui.checked() != 0);
    };
    EXPECT_FALSE(state().first);  // nothing to project
    doc_->m_tins.push_back(std::make_unique<CTin>());
    EXPECT_FALSE(state().first);  // no photograph to project
    CDib tile;
    ASSERT_TRUE(tile.CreateImage(8, 8, 24, 0, false, 0));
    doc_->m_imageList.AddTile(tile, "IMG1.jpg");
    EXPECT_EQ(state(), std::make_pair(true, false));
    // A running scan disables the command although the TIN and the photograph are both there.
    host.scanning = true;
    EXPECT_FALSE(state().first);
    host.scanning = false;
    // With the preview tool running the command must stay enabled as well as checked, because
    // choosing it again is the way to end the preview.
    host.tool = CMensuraDoc::kPreviewOrthoToolMode;
    EXPECT_EQ(state(), std::make_pair(true, true));
    // Chosen while its preview shows, it reaches the document, which ends the preview.
    model.SetToolMode(CMensuraDoc::kPreviewOrthoToolMode);
    EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdPreviewOrtho, nullptr));
    EXPECT_EQ(model.GetToolMode(), 0);
    SetModelHost(nullptr);
}

TEST_F(GLViewState, TheSwitchesToggleAndLightingKeepsToItsTwoValues) {
    CGLView& v = *view_;
    // Pairs a command with the flag it flips. Four flags live in the view and the last in the
    // document, so a pointer serves for both.
    struct Case {
        unsigned id;
        int* flag;
    } cases[] = {
        {CGLView::kIdTextureShading, &v.m_bTextureShading},
        {CGLView::kIdSmoothShading, &v.m_bSmoothShading},
        {CGLView::kIdHideBackFaces, &v.m_bHideBackFaces},
        {CGLView::kIdHiddenLineRemoval, &v.m_bHiddenLineRemoval},
        {CGLView::kIdTinRendering, &doc_->m_tinRendering},
    };
    for (const Case& c : cases) {
        // Toggled twice: the first run must flip the flag whatever its default, and the second
        // must bring back the starting value.
        const int before = *c.flag;
        EXPECT_TRUE(v.OnCmdMsg(c.id, nullptr));
        EXPECT_EQ(*c.flag, before ? 0 : 1) << c.id;
        EXPECT_TRUE(v.OnCmdMsg(c.id, nullptr));
        EXPECT_EQ(*c.flag, before) << c.id;
    }
    // Lighting is not a plain toggle: 0 and 2 go to 1, and 1 goes to 0. Values outside the range,
    // such as 7 or -3, also go to 0, so an odd stored value is gone after one use.
    for (int held : {0, 1, 2, 7, -3}) {
        v.m_nLightMode = held;
        EXPECT_TRUE(v.OnCmdMsg(CGLView::kIdLighting, nullptr));
        EXPECT_EQ(v.m_nLightMode, held == 0 || held == 2 ? 1 : 0) << held;
    }
}

}  // namespace

namespace {

// Needs no fixture, as both functions are called on the class without a view. Angles are rounded
// to three decimals, 12.34567 giving 12.346, while the scale drops trailing zeros.
TEST(GLViewPanes, AnglesAndScaleAsTheLanguageFileWordsThem) {
    EXPECT_EQ(CGLView::FormatAnglePane({-90.0, 0.0, 12.34567}), "ANGLE -90.000, 0.000, 12.346");
    EXPECT_EQ(CGLView::FormatScalePane(2.5), "SCALE 2.5");
    // A translation may change the words and the number forms; anything else it adds is
    // shown as written, never used as a format.
    platform::SetStringTranslator([](const std::string& t) {
        return t == "ANGLE %.3lf, %.3lf, %.3lf" ? std::string("WINKEL %.1f / %.1f / %.1f %s%n") : t;
    });
    // The translated precision is honoured, one decimal instead of three. The %s and %n come out
    // as text; taken as a format they would call for arguments that are not passed.
    EXPECT_EQ(CGLView::FormatAnglePane({1.0, 2.0, 3.0}), "WINKEL 1.0 / 2.0 / 3.0 %s%n");
    // The translator is set for the whole program, so it is removed before other tests read
    // strings.
    platform::SetStringTranslator({});
}

TEST_F(GLViewState, ActivationMakesTheModelCurrent) {
    struct Frame : FakeGLHost {
        void SetCurrentDocument(CMensuraDoc* doc) override { current = doc; }
        CMensuraDoc* current = nullptr;
    } host;
    CMensuraDoc*& current = host.current;
    CGLView::SetHost(&host);
    view_->m_bToolClick = 1;
    // Losing the activation must not touch the current document, but a tool click still waiting is
    // dropped.
    view_->OnActivateView(false, nullptr, view_.get());
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(view_->m_bToolClick, 0);
    view_->OnActivateView(true, view_.get(), nullptr);
    EXPECT_EQ(current, doc_.get());
}

}  // namespace

namespace {

// A smoothed polyline and a TIN without normals: what a rebuild refreshes.
void AddRebuildData(CMensuraDoc& doc) {
    // Four vertices in a zigzag, (0,0), (10,10), (20,0), (30,10), so that smoothing has corners to
    // round and must add vertices.
    CPolyline line;
    for (int i = 0; i < 4; ++i)
        line.AddVertex(CVertex(i * 10.0, (i % 2) * 10.0, 0.0));
    line.SetSmoothKind(CPolyline::kSmoothCatmullRom);
    doc.m_polylines = {line};
    auto tin = std::make_unique<CTin>();
    // One triangle rising to z = 5. Together with the line it spans x 0 to 30, y 0 to 10 and z 0
    // to 5, the box the rebuild tests count on.
    tin->AddPoint(0, 0, 0);
    tin->AddPoint(30, 0, 0);
    tin->AddPoint(30, 10, 5);
    tin->AddTriangle(0, 1, 2);
    doc.m_tins.push_back(std::move(tin));
}

}  // namespace

TEST_F(GLViewState, RebuildRefreshesSmoothingOnlyWhenAskedAndKeepsAnOriginInside) {
    AddRebuildData(*doc_);
    CGLView& v = *view_;
    v.m_bFitPending = 0;
    v.m_origin = CXYZ(29.0, 1.0, 0.0);  // inside x 0..30, y 0..10, z 0..5
    // A leftover overlay TIN, both flag and point, which the rebuild has to throw away.
    v.m_bOverlayTin = 1;
    v.m_overlayTin.AddPoint(1, 1, 1);
    v.RebuildDisplayData(false);
    EXPECT_EQ(v.m_bRebuild, 0);
    // Passing false leaves the smoothing alone, so the line has no smoothed vertices yet. The
    // normals checked below are made all the same: one for the triangle and one for each of its
    // three corners.
    EXPECT_EQ(doc_->m_polylines[0].GetSmoothedCount(), 0);
    EXPECT_DOUBLE_EQ(v.m_extentMax.x, 30.0);
    EXPECT_DOUBLE_EQ(v.m_extentMax.z, 5.0);
    EXPECT_DOUBLE_EQ(v.m_origin.x, 29.0);  // kept
    EXPECT_EQ(v.m_bOverlayTin, 0);
    EXPECT_EQ(v.m_overlayTin.points.GetSize(), 0);
    EXPECT_EQ(doc_->m_tins[0]->triangleNormals.GetSize(), 1);
    EXPECT_EQ(doc_->m_tins[0]->vertexNormals.GetSize(), 3);

    v.RebuildDisplayData(true);
    // More vertices than the four original ones shows that the curve was really computed. The flag
    // after it keeps the argument of the last rebuild.
    EXPECT_GT(doc_->m_polylines[0].GetSmoothedCount(), 4);
    EXPECT_EQ(v.m_bRebuildExtent, 1);

    // An origin exactly on the maximum x is recentred; so is any origin while a fit waits.
    v.m_origin = CXYZ(30.0, 1.0, 1.0);
    v.RebuildDisplayData(false);
    EXPECT_DOUBLE_EQ(v.m_origin.x, (v.m_extentMin.x + v.m_extentMax.x) / 2.0);
    // This origin lies inside the box and would be kept, but the waiting fit overrides that.
    v.m_origin = CXYZ(1.0, 1.0, 1.0);
    v.m_bFitPending = 1;
    v.RebuildDisplayData(false);
    EXPECT_DOUBLE_EQ(v.m_origin.y, (v.m_extentMin.y + v.m_extentMax.y) / 2.0);
}

TEST_F(GLViewState, RebuildOfAnEmptyModelInAZeroSizeWindowFitsAtScaleOne) {
    // Neither side has a length, so no scale can be derived from the window; the fit must fall
    // back to 1 instead of giving 0, by which later steps could not divide.
    view_->m_viewport = {0, 0, 0, 0};
    view_->RebuildDisplayData(true);
    EXPECT_DOUBLE_EQ(view_->m_rebuildScale, 1.0);
    view_->FitScaleToExtent();
    EXPECT_DOUBLE_EQ(view_->m_fitScale, 1.0);
    EXPECT_DOUBLE_EQ(view_->m_zoom, 1.0);
    EXPECT_DOUBLE_EQ(view_->m_origin.x, 0.0);  // the middle of the 200 x 200 box
}
