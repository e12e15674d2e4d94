// The model's polyline, area and distance commands through the command map, with the
// real dialogs answered by the responder and the polyline window as the frame holds it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dialogs/area_dlgs.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs/option_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using platform::PromptAnswer;
using namespace platform::testing;

// Plays the frame for the polyline, area and distance commands: it hands out the tool windows and
// reports the mode and angles of the model view. Commands also leave their tool mode in the base
// class, where the tests read it back.
class PolylinesHost : public CModelHost {
public:
    CMeasurePolylineDlg* GetMeasurePolylineDlg() override { return polylineDlg; }
    CMeasureDistanceDlg2* GetMeasureDistanceDlg() override { return distanceDlg; }
    int GetModelViewMode(CMensuraDoc&) override { return viewMode; }
    // Returning true says that the view has angles to give. With the zeros set below the model is
    // seen in plan.
    bool GetModelViewAngles(CMensuraDoc&, double out[3]) override {
        for (int i = 0; i < 3; ++i)
            out[i] = angles[static_cast<size_t>(i)];
        return true;
    }
    // Neither window is owned. Null stands for a frame without that window, and drawing works
    // without it, as the one-vertex test shows.
    CMeasurePolylineDlg* polylineDlg = nullptr;
    CMeasureDistanceDlg2* distanceDlg = nullptr;
    // The area command accepts 0 and refuses 2, asking the user to switch to the 2D Map.
    int viewMode = 0;
    std::array<double, 3> angles{0.0, 0.0, 0.0};
};

// A bare triple, so that the vertices of a test polyline can be written as a list in braces.
struct P {
    double x, y, z;
};

// Builds a document with the single layer "0" and no points or polylines of the test's own. Tests
// add polylines with AddLine, send a command with Run and then look at the stored polylines, the
// tool mode and the prompts.
class ModelPolylinesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        SetModelHost(&host_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        // A model made here keeps no undo snapshots; the undo steps are the edit-command
        // tests' subject.
        doc_->m_undoOff = 1;
        doc_->m_layers.clear();
        doc_->EnsureLayer("0");
        doc_->m_currentLayer = "0";
        doc_->m_modelFolder = temp_dir();
    }
    void TearDown() override {
        // The document is destroyed while its host is still registered. The host is a member of
        // this fixture, so it must be unregistered before the fixture ends.
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Selected by default, because the commands work on the selection. The reference is to the
    // stored copy: use it before the next polyline is added or removed, as either may move it.
    CPolyline& AddLine(std::initializer_list<P> points, bool closed = false, bool selected = true) {
        CPolyline line;
        line.layer = "0";
        for (const P& p : points)
            line.AddVertex(CVertex(p.x, p.y, p.z));
        if (closed)
            line.SetClosed();
        line.selected = selected ? 1 : 0;
        doc_->m_polylines.push_back(line);
        return doc_->m_polylines.back();
    }
    // Goes through the command map, so it also fails if no handler takes the id. A failed
    // assertion here leaves this function, not the test that called it.
    void Run(unsigned id) { ASSERT_TRUE(doc_->OnCmdMsg(id, nullptr)); }
    // Every prompt text since the start of the test, oldest first. A test that looks at the last
    // one needs at least one prompt to have come up.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
    // A read-only way to the responder for Messages, which is const. The cast is sound because the
    // fixture object itself is not const. This overload would hide the base class's own, so the
    // using declaration brings that one back for queuing answers.
    const platform::testing::ScriptedResponder& responder() const {
        return const_cast<ModelPolylinesTest*>(this)->UiTest::responder();
    }
    using UiTest::responder;

    PolylinesHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
};

TEST_F(ModelPolylinesTest, DrawingClosesWithThreeVerticesAndStartsTheNextPolyline) {
    CMeasurePolylineDlg window;
    ASSERT_TRUE(window.Create());
    host_.polylineDlg = &window;

    Run(CMensuraDoc::kIdPolylineNew);
    // Drawing is tool mode 8, and an empty polyline is already stored to receive the vertices.
    EXPECT_EQ(host_.GetToolMode(), 8);
    ASSERT_EQ(doc_->m_polylines.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    // Closing needs three vertices, so the button stays disabled until the third one is accepted
    // below.
    EXPECT_FALSE(ControlEnabled(window, CMeasurePolylineDlg::kIdClose));

    EXPECT_TRUE(doc_->AddPolylineVertex(CXYZ("", 0, 0, 0)));
    EXPECT_TRUE(doc_->AddPolylineVertex(CXYZ("", 10, 0, 0)));
    // Repeats the last vertex. It is refused with a message and not counted, so the polygon ends
    // up with three vertices and not four.
    EXPECT_FALSE(doc_->AddPolylineVertex(CXYZ("", 10, 0, 0)));
    EXPECT_EQ(Messages().back(), "These are the same points.");
    EXPECT_TRUE(doc_->AddPolylineVertex(CXYZ("", 10, 10, 0)));
    EXPECT_TRUE(ControlEnabled(window, CMeasurePolylineDlg::kIdClose));
    EXPECT_EQ(ControlText(window, CMeasurePolylineDlg::kIdY), "10.0000");

    Run(CMensuraDoc::kIdPolylineClose);
    ASSERT_EQ(doc_->m_polylines.size(), 2u) << "the next polyline is started at once";
    EXPECT_TRUE(doc_->m_polylines[0].IsClosed());
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 3);
    EXPECT_EQ(doc_->m_polylines[1].GetCount(), 0);
    // New vertices go to the current item, so the index has to move on to the fresh polyline.
    // Otherwise they would be added to the closed one.
    EXPECT_EQ(doc_->m_currentItemIndex, 1);
    EXPECT_EQ(host_.GetToolMode(), 8);

    Run(CMensuraDoc::kIdPolylineNew);  // New again ends the drawing
    EXPECT_EQ(host_.GetToolMode(), 0);
    EXPECT_EQ(doc_->m_polylines.size(), 1u) << "the empty polyline is dropped";
}

// The window appears at the top right corner of the screen, not first centred and moved
// there afterwards: whoever looks at it the moment it shows finds it where it stays.
TEST_F(ModelPolylinesTest, ThePolylineWindowShowsAtTheTopRightCorner) {
    CMeasurePolylineDlg window;
    ASSERT_TRUE(window.Create());
    host_.polylineDlg = &window;
    // Notes the window's position at the moment of its show event. Looking after the command alone
    // could not tell a window that was moved later from one shown in the right place.
    struct ShownAt : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show && widget)
                at = widget->pos();
            // False lets the event go on to the window, which must still be shown as usual.
            return false;
        }
        QWidget* widget = nullptr;
        // Stays at -1, -1 if no show event comes, which does not match the corner expected below.
        QPoint at{-1, -1};
    } shown;
    shown.widget = &window;
    window.installEventFilter(&shown);

    Run(CMensuraDoc::kIdPolylineNew);
    ASSERT_TRUE(window.isVisible());
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // The right edge ends one pixel short of the screen width: on a screen 1920 wide, a window of
    // width 300 starts at 1619.
    EXPECT_EQ(shown.at, QPoint(screen->geometry().width() - 1 - window.width(), 0));
    // Still in the same place after the command, so nothing moved it once it was shown.
    EXPECT_EQ(window.pos(), shown.at);
}

TEST_F(ModelPolylinesTest, CloseWithOneVertexRemovesItAndStartsANewPolyline) {
    Run(CMensuraDoc::kIdPolylineNew);
    ASSERT_TRUE(doc_->AddPolylineVertex(CXYZ("", 1, 2, 3)));
    Run(CMensuraDoc::kIdPolylineClose);
    // One polyline before and one after: the one with the single vertex was dropped and an empty
    // one took its place.
    ASSERT_EQ(doc_->m_polylines.size(), 1u);
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 0) << "a fresh polyline, not the old one";
    EXPECT_FALSE(doc_->m_polylines[0].IsClosed());
    EXPECT_EQ(host_.GetToolMode(), 8);

    // Removing the only vertex does the same.
    ASSERT_TRUE(doc_->AddPolylineVertex(CXYZ("", 1, 2, 3)));
    // Taking back the last remaining vertex must not leave the tool without a polyline to draw on.
    doc_->RemoveLastPolylineVertex(8, nullptr);
    ASSERT_EQ(doc_->m_polylines.size(), 1u);
    EXPECT_EQ(doc_->m_polylines[0].GetCount(), 0);
    EXPECT_EQ(host_.GetToolMode(), 8);
}

TEST_F(ModelPolylinesTest, NewWithoutALayerStartsNothing) {
    doc_->m_currentLayer.clear();
    // The command counts as handled even though it refuses. It has to stop before a polyline is
    // stored or the tool mode is set.
    Run(CMensuraDoc::kIdPolylineNew);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Layer is not set up."}));
    EXPECT_TRUE(doc_->m_polylines.empty());
    EXPECT_EQ(host_.GetToolMode(), 0);
}

TEST_F(ModelPolylinesTest, SplineOnTwoVerticesGivesZeroWhateverWasChosen) {
    CPolyline& two = AddLine({{0, 0, 0}, {5, 0, 0}});
    // Given a smoothing kind beforehand, so the 0 expected later shows that the command reset it
    // and did not merely skip the line. The reference is used before the next AddLine.
    two.SetSmoothKind(CPolyline::kSmoothBSpline);
    AddLine({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}});
    AddLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, false);
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Spline Attribute");
        // The interpolating choice is the Catmull-Rom kind checked below. One dialog answers for
        // the whole selection.
        Click(d, CSplineOnOffDlg::kIdInterpolating);
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdPolylineSpline);
    EXPECT_EQ(doc_->m_polylines[0].GetSmoothKind(), 0);
    EXPECT_EQ(doc_->m_polylines[1].GetSmoothKind(), CPolyline::kSmoothCatmullRom);
    // More points than the four vertices, so the curve was really computed and not just marked.
    EXPECT_GT(doc_->m_polylines[1].GetSmoothedCount(), 4);
    EXPECT_EQ(doc_->m_polylines[2].GetSmoothKind(), 0) << "not selected";
}

TEST_F(ModelPolylinesTest, ChainSelectedInAnyOrderCombinesIntoOne) {
    // A (0,0)-(1,0), B (1,0)-(2,0), C (2,0)-(3,0), stored in every order.
    const std::vector<std::array<int, 3>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                    {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        doc_->m_polylines.clear();
        // Segment k runs from x = k to x = k + 1, so two segments with neighbouring numbers share
        // an end point.
        for (int k : order)
            AddLine({{double(k), 0, 0}, {double(k + 1), 0, 0}});
        AddLine({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}}, true);  // closed: never joins
        // The command puts up one prompt on every run, so each order needs its own answer.
        responder().AnswerPrompt(PromptAnswer::Ok);
        Run(CMensuraDoc::kIdPolylineCombine);
        ASSERT_EQ(doc_->m_polylines.size(), 2u) << order[0] << order[1] << order[2];
        // Where the joined polyline ends up in the list is left open, so it is looked for as the
        // one that is not closed.
        const auto joined = std::find_if(doc_->m_polylines.begin(), doc_->m_polylines.end(),
                                         [](const CPolyline& l) { return !l.IsClosed(); });
        ASSERT_NE(joined, doc_->m_polylines.end());
        // Three segments have six vertices, and the two shared ends are merged, which leaves four
        // over a length of 3.
        EXPECT_EQ(joined->GetCount(), 4);
        EXPECT_DOUBLE_EQ(joined->GetLength3D(), 3.0);
        // The closed polyline was selected as well and took no part, but its selection is cleared
        // too.
        EXPECT_TRUE(std::none_of(doc_->m_polylines.begin(), doc_->m_polylines.end(),
                                 [](const CPolyline& l) { return l.selected != 0; }));
    }
}

TEST_F(ModelPolylinesTest, CombineRefusalsAndNothingToJoin) {
    AddLine({{0, 0, 0}, {1, 0, 0}});
    Run(CMensuraDoc::kIdPolylineCombine);
    EXPECT_EQ(Messages().back(), "Please select 2 or more polylines and retry this command.");
    EXPECT_EQ(doc_->m_polylines[0].selected, 0) << "the refusal ends the tool";
    // The refusal cleared the selection, so the line has to be selected again to get past the
    // count this time.
    doc_->m_polylines[0].selected = 1;
    // Two polylines are enough to start, but the ends at x 1 and x 5 do not meet, so both stay as
    // they are.
    AddLine({{5, 0, 0}, {6, 0, 0}});
    responder().AnswerPrompt(PromptAnswer::Ok);
    Run(CMensuraDoc::kIdPolylineCombine);
    EXPECT_EQ(Messages().back(), "There are no polylines can be combined.");
    EXPECT_EQ(doc_->m_polylines.size(), 2u);
}

TEST_F(ModelPolylinesTest, PolylineLengthShowsExtentAndLengths) {
    Run(CMensuraDoc::kIdPolylineLength);
    EXPECT_EQ(Messages().back(), "There is no polyline.");
    // The first leg is 3, 4, 5 in plan and the second rises 12 straight up. The projected length
    // is therefore 5 and the total 5 + 12 = 17.
    AddLine({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}});
    AddLine({{0, 0, 0}, {1, 0, 0}});
    // Both polylines are selected, and the command wants exactly one, so it refuses this as it
    // would a missing selection.
    Run(CMensuraDoc::kIdPolylineLength);
    EXPECT_EQ(Messages().back(), "Please select a polyline and retry this command.");
    doc_->m_polylines[0].selected = 1;
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Polyline Length");
        EXPECT_EQ(ControlText(d, CPolylineLengthDlg::kIdXMax), "3");
        EXPECT_EQ(ControlText(d, CPolylineLengthDlg::kIdZMax), "12");
        EXPECT_EQ(ControlText(d, CPolylineLengthDlg::kIdDX), "3.000000");
        EXPECT_EQ(ControlText(d, CPolylineLengthDlg::kIdDZ), "12.0000");
        EXPECT_EQ(ControlText(d, CPolylineLengthDlg::kIdProjected), "5.0000");
        EXPECT_EQ(ControlText(d, CPolylineLengthDlg::kIdTotal), "17.0000");
        PressOk(d);
        return d.result();
    });
    // Both selection flags are set by hand, so one polyline is selected whatever the refusal left
    // behind.
    doc_->m_polylines[1].selected = 0;
    Run(CMensuraDoc::kIdPolylineLength);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ModelPolylinesTest, PolygonAreaOfASquareAndItsRefusals) {
    // The square lies flat at z 5. The height does not enter the area, which is 10 by 10.
    AddLine({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, true);
    std::string shown;
    responder().AnswerModal([&shown](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Polygonal Area");
        shown = ControlText(d, CAreaSizePolygonDlg::kIdArea);
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdPolygonArea);
    EXPECT_EQ(shown, "100.000000");
    EXPECT_EQ(host_.GetToolMode(), 0) << "the tool ends with the dialog";

    struct Case {
        const char* what;
        std::vector<P> points;
        int viewMode;
        const char* message;
    };
    // The refusals come before the dialog, so no answer is queued for them. The first two cases
    // use the accepted view mode, so that the shape is what gets refused.
    const std::vector<Case> cases = {
        {"collinear", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 0, "Cannot calculate area."},
        {"two vertices", {{0, 0, 0}, {5, 0, 0}}, 0, "Polyline vertices are insufficient."},
        {"not the map",
         {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}},
         2,
         "Please switch to the 2D Map and adjust angle, then retry this command."},
    };
    for (const Case& c : cases) {
        doc_->m_polylines.clear();
        CPolyline line;
        for (const P& p : c.points)
            line.AddVertex(CVertex(p.x, p.y, p.z));
        line.SetClosed();
        line.selected = 1;
        doc_->m_polylines.push_back(line);
        // The host is asked when the command runs, so the mode has to be set before Run.
        host_.viewMode = c.viewMode;
        Run(CMensuraDoc::kIdPolygonArea);
        EXPECT_EQ(Messages().back(), c.message) << c.what;
    }
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ModelPolylinesTest, PolygonAreaIsTakenInThePlanOfTheView) {
    // A 10 by 4 rectangle standing upright in x, z: from the front it has an area.
    CPolyline wall;
    for (const P& p : std::vector<P>{{0, 0, 0}, {10, 0, 0}, {10, 0, 4}, {0, 0, 4}})
        wall.AddVertex(CVertex(p.x, p.y, p.z));
    wall.SetClosed();
    double area = 0.0;
    unsigned message = 0;
    // Turned by 90 in the first angle, the wall is seen from the front and its z extent counts: 10
    // by 4 gives 40.
    EXPECT_TRUE(doc_->ComputePolygonArea(wall, 90.0, 0.0, 0.0, area, message));
    // The vertices are rotated before the area is taken, which leaves small rounding errors, hence
    // the tolerance.
    EXPECT_NEAR(area, 40.0, 1e-9);
    // Seen from above the wall shrinks to a line. The function returns false and hands back the
    // reason as a message number.
    EXPECT_FALSE(doc_->ComputePolygonArea(wall, 0.0, 0.0, 0.0, area, message));
    EXPECT_EQ(message, 10172u);
}

TEST_F(ModelPolylinesTest, DistanceOnScreenTogglesAndResetsTheWindow) {
    CMeasureDistanceDlg2 window;
    ASSERT_TRUE(window.Create());
    host_.distanceDlg = &window;
    // Left in the window beforehand, so the count of 0 below shows that the command starts a new
    // measurement.
    window.AddPoint(CXYZ("", 1, 1, 1));
    Run(CMensuraDoc::kIdDistanceOnScreen);
    EXPECT_EQ(host_.GetToolMode(), 18);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.GetPointCount(), 0);
    // The command also proposes the report's file name, with the number 001 in a fresh model
    // folder.
    EXPECT_EQ(ControlText(window, CMeasureDistanceDlg2::kIdReport), "DISTANCE_REPORT001.txt");
    // The same command a second time ends the tool.
    Run(CMensuraDoc::kIdDistanceOnScreen);
    EXPECT_EQ(host_.GetToolMode(), 0);
}

}  // namespace
