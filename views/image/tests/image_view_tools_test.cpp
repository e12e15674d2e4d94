// The image view's measuring with the measuring window, its command states, the fixed zoom
// factors, the frame's split by shape and title, and the printed page.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/command.h"
#include "platform/ui/printing.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"
#include "views/image/image_doc.h"
#include "views/image/image_frame.h"
#include "views/image/image_view.h"
#include "views/image/image_view_host.h"
#include "views/image/tests/image_fixture.h"

namespace {

using imagetest::ImageDocTest;

// The measuring window without a window: it records what the view asked of it.
class FakeMeasureWindow : public CImageMeasureWindow {
public:
    // The tests set and read this flag directly or through Show and Hide, so no real window has to
    // appear on a screen.
    bool IsVisible() const override { return visible; }
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    // Keeps a plain pointer without owning it; the fixture deletes the view itself.
    void SetView(CImageView* v) override { view = v; }
    // The points are ignored and the layer is kept, which is enough to check which layer's names a
    // click asked for.
    void FillPointNames(const std::vector<CXYZ>&, const std::string& layer) override {
        filledLayer = layer;
    }
    void FillPointNamesAll(const std::vector<CXYZ>& points) override {
        filledAll = int(points.size());
    }
    void UpdateDataKeepName(bool) override {}
    void ShowPointCoordinates() override {}
    void FocusInput() override { ++focused; }

    bool visible = false;
    CImageView* view = nullptr;
    std::string filledLayer;
    // -1 stands for "not filled yet", since a fill with an empty list would give 0.
    int filledAll = -1;
    int focused = 0;
};

class FakeHost : public CImageViewHost {
public:
    CImageMeasureWindow* GetMeasureWindow() override { return &window; }
    // The window is a member of the host, so the pointer handed out above stays good for as long
    // as the host is installed.
    FakeMeasureWindow window;
};

class ViewToolsTest : public ImageDocTest {
protected:
    // The base fixture is set up first, and the host goes in before the view exists, so whatever
    // the view asks of its host from the start reaches the fake window.
    void SetUp() override {
        ImageDocTest::SetUp();
        SetImageViewHost(&host_);
        // The tool mode belongs to the model host and not to the view. It would carry over from
        // one test to the next, so it is set to 0 here and again in TearDown.
        ModelHost().SetToolMode(0);
        ASSERT_TRUE(imagetest::WriteGreyBmp(modelFolder_ + "a.bmp", 120, 90));
        ASSERT_TRUE(imagetest::WriteGreyBmp(modelFolder_ + "b.bmp", 120, 90));
        a_ = NewDocWithPicture(modelFolder_ + "a.bmp");
        b_ = NewDocWithPicture(modelFolder_ + "b.bmp");
        view_ = new CImageView();
        // At zoom 1 the whole 120 x 90 picture fits into this 200 x 150 view.
        view_->resize(200, 150);
        a_->AddView(view_);
        view_->OnInitialUpdate();
        // Fitting is switched off before the zoom is set, so the tests start at a zoom of exactly
        // 1, where a click at (5, 5) means picture position (5, 5).
        view_->m_bFitToWindow = 0;
        ASSERT_TRUE(view_->SetZoom(1.0));
    }
    void TearDown() override {
        // The view is taken out of the document before it is deleted, while the document still
        // exists. Otherwise the document would keep a pointer to a deleted view.
        a_->RemoveView(view_);
        delete view_;
        a_.reset();
        b_.reset();
        // The host is a member of this fixture, so the global pointer to it must be withdrawn
        // before the fixture is destroyed.
        SetImageViewHost(nullptr);
        ModelHost().SetToolMode(0);
        ImageDocTest::TearDown();
    }
    FakeMeasureWindow& Window() { return host_.window; }
    // With a CmdUI, OnCmdMsg asks for the state of a command and does not run it; the tests pass
    // null where they want the command carried out. The filled state is returned by value for the
    // checks on enabled, checked and text.
    platform::CmdUI Update(unsigned id) {
        platform::CmdUI ui(id);
        view_->OnCmdMsg(id, &ui);
        return ui;
    }

    FakeHost host_;
    std::unique_ptr<CImageDoc> a_, b_;
    CImageView* view_ = nullptr;
};

TEST_F(ViewToolsTest, StoringANameAddsThePendingPositionsOfAllImagesAndProposesTheNext) {
    a_->SetPending(10.5, 20.25);
    // The second document has no view of its own, yet it must get its point as well: one store
    // message serves all images that have a pending position.
    b_->SetPending(30.0, 40.0);
    // The blanks around the name must not reach the stored point, nor disturb the counting from
    // P01 to P02.
    Window().m_strPointName = "  P01 ";
    Window().Show();
    view_->SendMessage(CImageView::kMsgStorePoint, 1042);
    ASSERT_EQ(a_->GetImagePointCount(), 1);
    ASSERT_EQ(b_->GetImagePointCount(), 1);
    EXPECT_EQ(a_->GetImagePoint(0)->name, "P01");
    EXPECT_EQ(a_->GetImagePoint(0)->x, 10.5);
    EXPECT_EQ(b_->GetImagePoint(0)->name, "P01");
    EXPECT_EQ(b_->GetImagePoint(0)->y, 40.0);
    EXPECT_EQ(Window().m_strPointName, "P02");
    // Storing uses up the pending position. This is what makes the second message below fail for
    // want of a click.
    EXPECT_EQ(a_->m_bPending, 0);
    EXPECT_TRUE(a_->IsModified());
    // No marked model point is shown here, so the question about a new control point must not come
    // up.
    EXPECT_TRUE(responder().prompts().empty());

    // Again without a new click: the document says so and the name stays.
    view_->SendMessage(CImageView::kMsgStorePoint, 1042);
    // An assertion and not an expectation, because back() on an empty list in the next check would
    // be undefined.
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts().back().text,
              "Please measure the position on image with mouse.");
    EXPECT_EQ(Window().m_strPointName, "P02");
    EXPECT_EQ(a_->GetImagePointCount(), 1);

    // Fiducial marks go to their own list.
    Window().m_nMode = 1;
    Window().m_strPointName = "F1";
    // Just the second image gets a position this time. The first one has none pending, and that
    // must not hold up the storing.
    b_->SetPending(1.0, 2.0);
    view_->SendMessage(CImageView::kMsgStorePoint, 1042);
    EXPECT_EQ(b_->GetFiducialMarkCount(), 1);
    EXPECT_EQ(Window().m_strPointName, "F2");
}

// A name made of blanks counts as empty. The pending position has to survive the refusal, so that
// the user can type a name and store without clicking again.
TEST_F(ViewToolsTest, AnEmptyNameStoresNothing) {
    a_->SetPending(10.0, 20.0);
    Window().m_strPointName = "   ";
    view_->SendMessage(CImageView::kMsgStorePoint, 1042);
    EXPECT_EQ(a_->GetImagePointCount(), 0);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Point name is not inputted.");
    EXPECT_EQ(a_->m_bPending, 1);
}

// All cases start from the same state, with both images pending under the name P01 and a marked
// point shown. They differ in the answer and in whether P01 is already taken in the model.
TEST_F(ViewToolsTest, TheMarkedPointIsOfferedAsANewControlPoint) {
    struct Case {
        const char* what;
        platform::PromptAnswer answer;
        // When set, the model already holds a point P01 in layer GCP before the message is sent.
        bool duplicate;
        // The state expected afterwards: the points in each of the two images, the points in the
        // model including the one put there beforehand, and the flag of the marked point.
        int imagePoints, modelPoints, markedShown;
    };
    const Case cases[] = {
        {"cancel stores nothing", platform::PromptAnswer::Cancel, false, 0, 0, 1},
        {"yes adds the control point", platform::PromptAnswer::Yes, false, 1, 1, 0},
        {"no stores only the image points", platform::PromptAnswer::No, false, 1, 0, 0},
        {"yes with a taken name stops", platform::PromptAnswer::Yes, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the two documents and the model, so what one case stored would be
        // counted in the next.
        a_->ClearImagePoints();
        b_->ClearImagePoints();
        model_->m_points.clear();
        if (c.duplicate) {
            CXYZ taken;
            taken.name = "P01";
            taken.layer = "GCP";
            model_->m_points.push_back(taken);
        }
        model_->m_markedPoint.x = 1.0;
        model_->m_markedPoint.y = 2.0;
        model_->m_markedPoint.z = 3.0;
        model_->m_markedPointShown = 1;
        a_->SetPending(10.0, 20.0);
        b_->SetPending(30.0, 40.0);
        Window().m_strPointName = "P01";
        // The answer has to be prepared before the message, because the question is asked and
        // answered inside SendMessage.
        responder().AnswerPrompt(c.answer);
        // Prompts pile up over the cases. The old count is therefore the index of the first prompt
        // of this case, and further prompts after it are allowed.
        const size_t before = responder().prompts().size();
        view_->SendMessage(CImageView::kMsgStorePoint, 1042);
        ASSERT_GT(responder().prompts().size(), before);
        EXPECT_EQ(responder().prompts()[before].text,
                  "Do you wish to add a new control point 'P01' ?");
        EXPECT_EQ(a_->GetImagePointCount(), c.imagePoints);
        EXPECT_EQ(b_->GetImagePointCount(), c.imagePoints);
        EXPECT_EQ(int(model_->m_points.size()), c.modelPoints);
        EXPECT_EQ(model_->m_markedPointShown, c.markedShown);
        // In the duplicate case the single model point is the one put there above, so it says
        // nothing about what was added.
        if (c.modelPoints == 1 && !c.duplicate) {
            EXPECT_EQ(model_->m_points[0].layer, "GCP");
            EXPECT_EQ(model_->m_points[0].z, 3.0);
        }
        // The proposal moves on from P01 to P02 when something was stored. After a cancel or a
        // clash the name stays for another try.
        EXPECT_EQ(Window().m_strPointName, c.imagePoints ? "P02" : "P01");
    }
}

TEST_F(ViewToolsTest, AClickMeasuresOnlyAtZoomOneOrMore) {
    Window().Show();
    // Below zoom 1 a screen pixel covers more than one picture pixel: at 0.5 it would be two in
    // each direction. The click must be refused and leave nothing pending.
    view_->SetZoom(0.5);
    view_->OnLButtonDown(0, {20, 30});
    EXPECT_EQ(a_->m_bPending, 0);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Please measure tie points or fiducial marks on the screen enlarged to 1 or more "
              "times.");
    view_->SetZoom(2.0);
    view_->OnLButtonDown(0, {20, 30});
    EXPECT_EQ(a_->m_bPending, 1);
    // The screen position divided by the zoom: 20 / 2 = 10 and 30 / 2 = 15.
    EXPECT_EQ(a_->m_ptPending.x, 10.0);
    EXPECT_EQ(a_->m_ptPending.y, 15.0);
    EXPECT_EQ(Window().m_dImageX, 10.0);
    EXPECT_EQ(Window().view, view_);
    EXPECT_EQ(Window().filledLayer, "GCP");
    // The model remembers the image and the position for tie-point matching.
    EXPECT_EQ(model_->m_referenceImageName, "a");
    EXPECT_EQ(model_->m_referencePoint.y, 15.0);

    // The click that closes a context menu does nothing else.
    a_->m_bPending = 0;
    // The pending flag was cleared by hand just before, so a click that measured in spite of the
    // open menu would show up as 1.
    a_->m_bMenuShown = 1;
    view_->OnLButtonDown(0, {40, 40});
    EXPECT_EQ(a_->m_bPending, 0);
    EXPECT_EQ(a_->m_bMenuShown, 0);
}

TEST_F(ViewToolsTest, EscEndsMeasuringInEveryImage) {
    Window().Show();
    // Everything that the key is expected to end is switched on first: the window, a pending
    // position, the tool mode and the zoom tool.
    a_->SetPending(1, 2);
    ModelHost().SetToolMode(CImageView::kToolTiePoints);
    ImageViewHost().SetZoomTool(CImageView::kZoomToolZoom);
    // 27 is the key code of Esc.
    view_->OnKeyUp(27, 1, 0);
    EXPECT_FALSE(Window().IsVisible());
    EXPECT_EQ(a_->m_bPending, 0);
    // The cleared position is -1, which lies outside the picture; 0 would be a real pixel.
    EXPECT_EQ(a_->m_ptPending.x, -1.0);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_EQ(ImageViewHost().GetZoomTool(), 0);
}

TEST_F(ViewToolsTest, InstrumentOrientationDisablesManualMeasuring) {
    CXYZ p;
    p.name = "P01";
    // An image point, and a camera with the image's name and a fiducial mark, give the commands
    // something to work on. A disabled state below then comes from the method and not from missing
    // data.
    a_->m_image.imagePoints.push_back(p);
    CCamera camera;
    camera.strings.push_back("a");
    CXYZ mark;
    mark.name = "F1";
    camera.fiducialMarks.push_back(mark);
    model_->m_cameras.push_back(camera);
    const unsigned measuring[] = {
        CImageView::kIdMeasureTiePoint,    CImageView::kIdMeasureFiducialMark,
        CImageView::kIdRemeasureHere,      CImageView::kIdRemeasure,
        CImageView::kIdRenameHere,         CImageView::kIdRename,
        CImageView::kIdCorrelationMode,    CImageDoc::kIdCalculateOrientation,
        CImageDoc::kIdOrientationSettings,
    };
    // Both methods run on the same data. With 2 all nine commands must be enabled, with 5 all nine
    // disabled.
    for (int method : {2, 5}) {
        SCOPED_TRACE(method);
        model_->m_orientationMethod = method;
        for (unsigned id : measuring) {
            SCOPED_TRACE(id);
            EXPECT_EQ(Update(id).enabled(), method != 5);
        }
        // The stereo screen is available with both methods, and below it is refused with method 0,
        // so it does not follow the measuring commands.
        EXPECT_TRUE(Update(CMensuraDoc::kIdStereoScreen).enabled());
    }
    model_->m_orientationMethod = 0;
    EXPECT_FALSE(Update(CMensuraDoc::kIdStereoScreen).enabled());
    // Commands of the model views only.
    EXPECT_FALSE(Update(CImageView::kIdFullDisplay).enabled());
    EXPECT_FALSE(Update(CImageView::kIdSelectPolygonalArea).enabled());
    // The orientation screen is the image's; the main screen is not.
    EXPECT_EQ(Update(CMensuraDoc::kIdOrientationScreen).checked(), 1);
    EXPECT_EQ(Update(CMensuraDoc::kIdMainScreen).checked(), 0);
}

TEST_F(ViewToolsTest, RedoIsNeverEnabledAndNamesCoordinatesWhileAnUndoCopyExists) {
    platform::CmdUI plain = Update(CImageDoc::kIdEditRedo);
    EXPECT_FALSE(plain.enabled());
    EXPECT_EQ(plain.text(), "Redo");
    // Older copies are dropped so that the copy of the coordinates is the one that decides the
    // menu text.
    a_->DeleteUndoCopies();
    a_->CoordinateUndoCopy(1);
    platform::CmdUI named = Update(CImageDoc::kIdEditRedo);
    EXPECT_FALSE(named.enabled());
    EXPECT_EQ(named.text(), "Redo last change of coordinates(&R)\tCtrl+Y");
    // The same copy enables Undo, while Redo takes just its wording from it.
    EXPECT_TRUE(Update(CImageDoc::kIdEditUndo).enabled());
}

TEST_F(ViewToolsTest, SelectNoneAndDeleteFollowTheSelection) {
    CXYZ p;
    p.name = "P01";
    a_->m_image.imagePoints.push_back(p);
    CXYZ mark;
    mark.name = "F1";
    mark.selected = 1;
    a_->m_image.fiducialMarks.push_back(mark);
    // Only a fiducial mark selected and no area: Select None has nothing to clear.
    EXPECT_FALSE(Update(CImageView::kIdSelectNone).enabled());
    EXPECT_TRUE(Update(CImageView::kIdDelete).enabled());
    // The area alone is enough to enable Select None; the image point is still not selected.
    a_->m_rcSelect = {1, 1, 5, 5};
    EXPECT_TRUE(Update(CImageView::kIdSelectNone).enabled());

    // Select All with both kinds shown, then one confirmation deletes both; Undo restores.
    view_->OnCmdMsg(CImageView::kIdSelectAll, nullptr);
    // Cancel is tried first, with everything selected, to show that the points stay until the
    // question is confirmed.
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    view_->OnCmdMsg(CImageView::kIdDelete, nullptr);
    EXPECT_EQ(a_->GetImagePointCount(), 1);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    view_->OnCmdMsg(CImageView::kIdDelete, nullptr);
    EXPECT_EQ(a_->GetImagePointCount(), 0);
    EXPECT_EQ(a_->GetFiducialMarkCount(), 0);
    EXPECT_EQ(responder().prompts().back().text, "Selected points will be deleted.");
    // A single Undo must bring back both lists, although the deletion emptied two of them.
    a_->OnEditUndo();
    EXPECT_EQ(a_->GetImagePointCount(), 1);
    EXPECT_EQ(a_->GetFiducialMarkCount(), 1);
    // Nothing selected: said so.
    a_->DeselectImagePoints();
    a_->DeselectFiducialMarks();
    // The handler is called directly, so this checks its own test for an empty selection and not
    // the enabled state of the command.
    view_->OnDeleteSelected();
    EXPECT_EQ(responder().prompts().back().text, "No point is selected.");
}

TEST_F(ViewToolsTest, FixedFactorsDoubleFromThreeOn) {
    const std::pair<unsigned, double> cases[] = {
        {CImageView::kIdZoom4, 4.0},
        {CImageView::kIdZoom8, 8.0},
        {CImageView::kIdZoom2, 2.0},
        {CImageView::kIdZoom1, 1.0},
    };
    // The order is mixed on purpose of the check: going from 8 to 2 and then to 1 shows that a
    // command sets its factor outright, whatever the zoom was before.
    for (const auto& [id, zoom] : cases) {
        SCOPED_TRACE(id);
        // A zoom command chosen from the context menu has to clear this flag. If it stayed set,
        // the next click would be taken as the one that closes the menu and would measure nothing.
        a_->m_bMenuShown = 1;
        view_->OnCmdMsg(id, nullptr);
        EXPECT_EQ(view_->m_dZoom, zoom);
        EXPECT_EQ(a_->m_bMenuShown, 0);
    }
}

TEST_F(ViewToolsTest, ToolSwitchesToggleAndCheck) {
    view_->OnCmdMsg(CImageView::kIdZoomTool, nullptr);
    EXPECT_EQ(ImageViewHost().GetZoomTool(), CImageView::kZoomToolZoom);
    EXPECT_EQ(Update(CImageView::kIdZoomTool).checked(), 1);
    view_->OnCmdMsg(CImageView::kIdPanTool, nullptr);
    // Zoom and pan share one value in the view host, so choosing one replaces the other, and
    // choosing the active one again goes back to 0.
    EXPECT_EQ(ImageViewHost().GetZoomTool(), CImageView::kZoomToolPan);
    EXPECT_EQ(Update(CImageView::kIdZoomTool).checked(), 0);
    view_->OnCmdMsg(CImageView::kIdPanTool, nullptr);
    EXPECT_EQ(ImageViewHost().GetZoomTool(), 0);
    view_->OnCmdMsg(CImageView::kIdSelectTool, nullptr);
    // The select tool is kept in the model host's tool mode and not beside zoom and pan, but it
    // toggles in the same way.
    EXPECT_EQ(ModelHost().GetToolMode(), CImageView::kToolSelect);
    view_->OnCmdMsg(CImageView::kIdSelectTool, nullptr);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
}

TEST_F(ViewToolsTest, SquareAreaSelectsTheSameWhicheverCornerComesFirst) {
    for (int i = 0; i < 4; ++i) {
        CXYZ p;
        p.name = "P" + std::to_string(i);
        // The points lie at x = 10, 40, 70 and 100. The area from 5 to 50 holds the first two and
        // leaves out the third.
        p.x = 10.0 + 30 * i;
        p.y = 20.0;
        a_->m_image.imagePoints.push_back(p);
    }
    const std::pair<platform::Point, platform::Point> corners[] = {
        {{5, 5}, {50, 40}}, {{50, 40}, {5, 5}}, {{50, 5}, {5, 40}}};
    for (const auto& [first, second] : corners) {
        // Without this the points selected by the previous pair of corners would satisfy the
        // checks.
        a_->ClearSelection();
        ModelHost().SetToolMode(CImageView::kToolSquareArea);
        view_->OnLButtonDown(0, first);
        EXPECT_EQ(a_->m_bSelecting, 1);
        view_->OnLButtonDown(0, second);
        EXPECT_EQ(a_->m_bSelecting, 0);
        // The stored area is put in order: left is 5 and bottom is 40 even when the first click
        // was the right or the lower corner.
        EXPECT_EQ(a_->m_rcSelect.left, 5);
        EXPECT_EQ(a_->m_rcSelect.bottom, 40);
        EXPECT_EQ(a_->GetImagePoint(0)->selected, 1);
        EXPECT_EQ(a_->GetImagePoint(1)->selected, 1);
        EXPECT_EQ(a_->GetImagePoint(2)->selected, 0);
    }
    // Corners outside the picture are limited to its edges; a right click cancels the tool.
    view_->OnLButtonDown(0, {190, 140});
    // The tool is still on after a finished area, so these two clicks make the next one without
    // the mode being set again.
    view_->OnLButtonDown(0, {-20, -20});
    EXPECT_EQ(a_->m_rcSelect.left, 0);
    // The limits are the last pixels, 119 and 89 for a picture of 120 x 90, and not its width and
    // height.
    EXPECT_EQ(a_->m_rcSelect.right, 119);
    EXPECT_EQ(a_->m_rcSelect.bottom, 89);
    view_->OnLButtonDown(0, {10, 10});
    // The right click comes after the first corner, so a half-finished area has to be given up
    // together with the tool.
    view_->OnRButtonDown(0, {10, 10});
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_EQ(a_->m_bSelecting, 0);
}

TEST_F(ViewToolsTest, PickingPrefersImagePointsAndHonoursTheSwitches) {
    CXYZ p;
    p.name = "P";
    p.x = 50.0;
    p.y = 50.0;
    a_->m_image.imagePoints.push_back(p);
    CXYZ f;
    f.name = "F";
    f.x = 56.0;
    f.y = 50.0;
    a_->m_image.fiducialMarks.push_back(f);
    int kind = 0, index = -1;
    // The click is 3 pixels from the image point at 50 and 3 from the mark at 56. On a tie the
    // image point, kind 1, wins.
    ASSERT_TRUE(view_->PickPoint({53, 50}, kind, index, 100));  // equally near
    EXPECT_EQ(kind, 1);
    // Now the mark is 1 pixel away and the image point 5, so the nearer one wins whatever its
    // kind.
    ASSERT_TRUE(view_->PickPoint({55, 50}, kind, index, 100));
    EXPECT_EQ(kind, 2);
    EXPECT_FALSE(view_->PickPoint({50, 151}, kind, index, 100));  // 101 pixels away
    // Points that are not displayed cannot be picked. With the image points off, a click right on
    // P finds the mark 6 pixels away.
    model_->m_imageDisplaySwitches[1] = 0;
    ASSERT_TRUE(view_->PickPoint({50, 50}, kind, index, 100));
    EXPECT_EQ(kind, 2);
    model_->m_imageDisplaySwitches[2] = 0;
    EXPECT_FALSE(view_->PickPoint({50, 50}, kind, index, 100));
}

TEST_F(ImageDocTest, TheFrameSplitsByItsShapeAndNamesTheImage) {
    ASSERT_TRUE(imagetest::WriteGreyBmp(modelFolder_ + "front.bmp", 400, 300));
    auto doc = NewDocWithPicture(modelFolder_ + "front.bmp");
    auto frame = std::make_unique<CImageFrame>();
    platform::CreateContext context;
    context.document = doc.get();
    // A factory and not a ready view, because the split has two panes to fill.
    context.make_view = [] { return new CImageView; };
    ASSERT_TRUE(frame->OnCreateClient(context));
    platform::SplitterWnd* splitter = frame->GetSplitter();
    splitter->resize(800, 600);
    splitter->RecalcLayout();
    struct Case {
        unsigned type;
        int cx, cy;
        int rows, cols;
    };
    // Each row starts from the split that the row before left. Minimising at 800 x 600 would give
    // 1 x 2 if the size were obeyed, but the 2 x 1 before it stays. In the same way a width of 0
    // must not turn 1 x 2 into the upright split.
    const Case cases[] = {
        {CImageFrame::kSizeRestored, 800, 600, 1, 2},  {CImageFrame::kSizeRestored, 600, 800, 2, 1},
        {CImageFrame::kSizeMinimized, 800, 600, 2, 1},  // minimising changes nothing
        {CImageFrame::kSizeMaximized, 700, 700, 1, 2},  // square: side by side
        {CImageFrame::kSizeRestored, 0, 700, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        frame->OnSize(c.type, c.cx, c.cy);
        EXPECT_EQ(splitter->GetRowCount(), c.rows);
        EXPECT_EQ(splitter->GetColumnCount(), c.cols);
    }
    frame->OnUpdateFrameTitle(true);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Image ( front )");
    // The frame goes first, while the document shown by its views still exists.
    frame.reset();
}

TEST_F(ViewToolsTest, APrintedPageHasThePictureTopLeftAndItsTitleFivePixelsBelow) {
    SW_REQUIRE_IMAGE_TOOL("pdftoppm");
    SW_REQUIRE_IMAGE_TOOL("pdftotext");
    // A dark picture, wider than high, on the white page.
    const std::string pic = modelFolder_ + "dark.bmp";
    {
        CDib dib;
        ASSERT_TRUE(dib.CreateImage(200, 100, 8, 256, true, 0));
        ASSERT_TRUE(dib.WriteBmp(pic));
    }
    auto doc = NewDocWithPicture(pic);
    auto* view = new CImageView();
    view->resize(200, 150);
    doc->AddView(view);
    view->OnInitialUpdate();
    view->m_bFitToWindow = 0;
    // A zoom that differs from the one that fits the page, so that a zoom not put back after
    // printing would be noticed.
    view->SetZoom(2.0);

    testsupport::TempDir dir;
    const std::string pdf = dir.File("page.pdf");
    // The same resolution is used for printing and for turning the page into an image, so a pixel
    // of the image is a pixel of the printer and the five-pixel gap can be measured directly.
    constexpr int kDpi = 72;
    ASSERT_EQ(platform::PrintToPdf(*view, pdf, kDpi), 1);
    EXPECT_EQ(view->m_dZoom, 2.0);  // the screen zoom is back
    EXPECT_EQ(view->m_bPrinting, 0);

    // With -singlefile pdftoppm adds no page number, so the image is named after this prefix plus
    // .png.
    const std::string prefix = dir.File("page");
    ASSERT_EQ(testsupport::RunTool(
                  "pdftoppm", {"-r", std::to_string(kDpi), "-png", "-singlefile", pdf, prefix}),
              0);
    QImage page(QString::fromStdString(prefix + ".png"));
    ASSERT_FALSE(page.isNull());
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // The picture fills the page width from the top-left corner (its zoom fits the width).
    EXPECT_TRUE(dark(0, 0));
    EXPECT_TRUE(dark(page.width() / 2, 0));
    int bottom = 0;
    // Walks down near the left edge to the first row that is not dark, which is the row just below
    // the picture.
    while (bottom < page.height() && dark(2, bottom))
        ++bottom;
    // A picture of 200 x 100 fitted to the width is half as high as the page is wide: a page 595
    // pixels wide gives 297.
    const int expected = page.width() * 100 / 200;
    // Two pixels are left for rounding when the picture is scaled and the page is drawn.
    EXPECT_NEAR(bottom, expected, 2);
    // White for the 5 pixels under the picture, then the title's first ink.
    int ink = -1;
    // The break below leaves just the inner loop; the test on ink ends the outer one. The search
    // stops 60 rows under the picture, so a title far down the page counts as missing.
    for (int y = bottom; y < std::min(page.height(), bottom + 60) && ink < 0; ++y)
        for (int x = 0; x < 300; ++x)
            if (dark(x, y)) {
                ink = y;
                break;
            }
    ASSERT_GE(ink, 0) << "no title below the picture";
    EXPECT_GE(ink, bottom + 5);
    // The letters do not begin at the very top of their text line, so up to 12 more pixels are
    // allowed after the gap.
    EXPECT_LE(ink, bottom + 5 + 12);

    std::string text;
    ASSERT_EQ(testsupport::RunTool("pdftotext", {pdf, "-"}, &text), 0);
    // The ink shows that something is printed there; the text shows that it contains the picture's
    // name.
    EXPECT_NE(text.find("dark"), std::string::npos);

    doc->RemoveView(view);
    delete view;
}

}  // namespace

namespace {

TEST_F(ImageDocTest, ImageInformationCountsPixelsAndBytesByDepth) {
    struct Case {
        int width, height, bits;
        const char* mode;
    };
    const Case cases[] = {
        {400, 300, 24, "Full Color ( 24bits/pixel )"},
        {100, 50, 8, "Gray Scale ( 8bits/pixel )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string pic = modelFolder_ + "info" + std::to_string(c.bits) + ".bmp";
        {
            CDib dib;
            // The 8-bit picture gets a grey palette of 256 entries, the 24-bit one has none.
            ASSERT_TRUE(
                dib.CreateImage(c.width, c.height, c.bits, c.bits == 8 ? 256 : 0, c.bits == 8, 0));
            ASSERT_TRUE(dib.WriteBmp(pic));
        }
        auto doc = NewDocWithPicture(pic);
        platform::FileStatus status;
        // The size is asked from the file system and not calculated, because the file holds
        // headers and perhaps a palette besides the pixels.
        ASSERT_TRUE(platform::File::GetStatus(pic, status));
        const long long pixels = 1LL * c.width * c.height;
        const std::string info = doc->GetImageInformation();
        EXPECT_NE(info.find("File Name     \t:" + SplitPath(pic, 0) + "\n"), std::string::npos)
            << info;
        EXPECT_NE(info.find("File Size     \t:" + std::to_string(status.size) + " [bytes]\n"),
                  std::string::npos);
        EXPECT_NE(info.find("\n\nWidth         \t:" + std::to_string(c.width) +
                            " [pixels]\nHeight        \t:" + std::to_string(c.height)),
                  std::string::npos);
        EXPECT_NE(info.find("Pixels        \t:" + std::to_string(pixels) + " [pixels]\n"),
                  std::string::npos);
        // The bytes follow from the depth: 400 x 300 x 24 / 8 = 360000 and 100 x 50 x 8 / 8 =
        // 5000. Both pictures have rows of a multiple of 4 bytes, 1200 and 100, so filling up the
        // rows would make no difference here.
        EXPECT_NE(info.find("Memory Size   \t:" + std::to_string(pixels * c.bits / 8)),
                  std::string::npos);
        EXPECT_NE(info.find(std::string("Color Mode    \t:") + c.mode), std::string::npos);
        // The time line is the picture's last change, to the minute.
        EXPECT_NE(info.find("Creation Time \t:20"), std::string::npos);
    }
}

}  // namespace
