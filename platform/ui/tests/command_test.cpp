// Command routing in a small test program: the first handler in the route wins, update handlers
// for menu items and tool buttons alike, sent and posted messages, and timers.
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/test_app.h"
#include "tests/support/file_bytes.h"

namespace platform::testing {
namespace {

// Checks how commands, sent and posted messages and timers reach their handlers, both in a running
// TestApp and on bare CommandTarget objects. The fixture starts a new application for each test
// once the harness is ready, and ends it before the harness is torn down. Tests send a command
// with ExecuteCommand or OnCmdMsg, then read counters on application, document and view to learn
// who took it. Menu and toolbar state is read from QAction objects after an update pass. Posted
// messages and timers wait for RunUntilIdle, so those tests look at the state on both sides of
// that call.
class RoutingTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app = std::make_unique<TestApp>();
        // A failure here skips the test body, but gtest still runs TearDown, which calls
        // ExitInstance on this same object.
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    // Writes to the same n.note on each call, so a second call in one test replaces the first
    // file. The path is joined without a separator, so temp_dir() has to end in one. The cast is
    // unchecked and relies on the application opening .note files as TextDoc.
    TextDoc* OpenNote(const std::string& text) {
        testsupport::WriteFileBytes(temp_dir() + "n.note", text);
        return static_cast<TextDoc*>(app->OpenDocumentFile(temp_dir() + "n.note"));
    }
    // Looks only at the direct entries of the top-level menus, not into nested submenus, and gives
    // null when nothing matches. An action without the commandId property reads as 0, so 0 is no
    // usable id here.
    QAction* MenuAction(unsigned id) {
        for (QAction* top : app->frame->GetMenuBar()->actions())
            if (QMenu* m = top->menu())
                for (QAction* a : m->actions())
                    if (a->property("commandId").toUInt() == id)
                        return a;
        return nullptr;
    }
    std::unique_ptr<TestApp> app;
};

TEST_F(RoutingTest, CommandHandledAtSeveralLevelsGoesToTheFirstInTheRoute) {
    // With no document open the application is the only taker of 40002.
    ASSERT_TRUE(app->frame->ExecuteCommand(40002));
    EXPECT_EQ(app->shared_hits, 1);
    TextDoc* doc = OpenNote("x");
    auto* view = static_cast<TextView*>(doc->GetViews()[0]);
    // View, document and application all map 40002: the active view wins.
    ASSERT_TRUE(app->frame->ExecuteCommand(40002));
    // The three counters together show that routing stops at the first taker: the view goes to 1,
    // the document stays at 0 and the application keeps the 1 from before the document was opened.
    EXPECT_EQ(view->shared_hits, 1);
    EXPECT_EQ(doc->shared_hits, 0);
    EXPECT_EQ(app->shared_hits, 1);
    // A command only the application maps still reaches it through the view's route.
    ASSERT_TRUE(app->frame->ExecuteCommand(40003));
    EXPECT_EQ(app->deep_hits, 1);
    // Nobody maps 49999.
    EXPECT_FALSE(app->frame->ExecuteCommand(49999));
}

TEST_F(RoutingTest, UpdateHandlerDisablesMenuItemAndToolButtonAlike) {
    TextDoc* doc = OpenNote("abc");
    QAction* item = MenuAction(40001);
    QAction* button = app->frame->FindToolbarControl(app->frame->FindToolbar(300), 40001);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(button, nullptr);
    auto* edit = qobject_cast<QMenu*>(item->parent());
    ASSERT_NE(edit, nullptr);
    // Emitting aboutToShow stands in for the user opening the menu, which is when its items are
    // brought up to date. Tool buttons have no such moment and are refreshed by UpdateToolbars.
    emit edit->aboutToShow();
    app->frame->UpdateToolbars();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(button->isEnabled());

    doc->locked = true;
    emit edit->aboutToShow();
    // The buttons are refreshed through idle processing this time, instead of by a direct
    // UpdateToolbars call.
    app->OnIdle(0);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    // A disabled command is not carried out, from a menu or a key.
    EXPECT_FALSE(app->frame->ExecuteCommand(40001));
    EXPECT_EQ(doc->text, "abc");
    // Qt emits nothing when a disabled action is triggered, so the text stays as it was on this
    // path too.
    item->trigger();
    EXPECT_EQ(doc->text, "abc");
}

TEST_F(RoutingTest, ItemsWithoutHandlerAreDisabledAndFollowTheActiveDocument) {
    QAction* save = MenuAction(cmd::kFileSave);
    QAction* louder = MenuAction(40001);
    auto* file = qobject_cast<QMenu*>(save->parent());
    auto* edit = qobject_cast<QMenu*>(louder->parent());
    emit file->aboutToShow();
    emit edit->aboutToShow();
    EXPECT_FALSE(save->isEnabled());  // no document: nobody takes Save
    EXPECT_FALSE(louder->isEnabled());
    OpenNote("abc");
    emit file->aboutToShow();
    emit edit->aboutToShow();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(louder->isEnabled());
}

// Binds id 7 to one update handler and two command handlers, and ids 10 to 19 to a range handler.
// The lambdas capture `this`, so a copied or moved target would still write to the original
// object.
class CheckTarget : public CommandTarget {
public:
    CheckTarget() {
        OnUpdateCommand(7, [this](CmdUI& ui) {
            ui.SetCheck(mode == 7);
            ui.SetText(mode == 7 ? "Undo - Move(&U)\tCtrl+Z" : "Undo(&U)\tCtrl+Z");
        });
        OnCommand(7, [this] { ++first; });
        OnCommand(7, [this] { ++second; });
        OnCommandRange(10, 19, [this](unsigned id) { last_in_range = id; });
    }
    int mode = 0, first = 0, second = 0;
    unsigned last_in_range = 0;
};

TEST(CommandTarget, UpdateChecksAndRenamesFirstBindingWinsRangesReachAll) {
    EnsureQtApplication();
    CheckTarget t;
    QAction action("x");
    CmdUI ui(7, &action);
    t.mode = 7;
    // With a CmdUI the call runs the update handler, with null the command handler. That is why
    // `first` is only 1 below, after two update passes and one command.
    ASSERT_TRUE(t.OnCmdMsg(7, &ui));
    EXPECT_TRUE(action.isChecked());
    EXPECT_EQ(action.text().toStdString(), "Undo - Move(&U)\tCtrl+Z");
    t.mode = 0;
    CmdUI again(7, &action);
    t.OnCmdMsg(7, &again);
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(again.text(), "Undo(&U)\tCtrl+Z");

    EXPECT_TRUE(t.OnCmdMsg(7, nullptr));
    EXPECT_EQ(t.first, 1);
    EXPECT_EQ(t.second, 0);
    EXPECT_TRUE(t.OnCmdMsg(15, nullptr));
    EXPECT_EQ(t.last_in_range, 15u);
    // No update handler covers 19, so its command binding alone makes the call succeed and leaves
    // the command enabled. This CmdUI has no QAction behind it.
    CmdUI range_ui(19);
    EXPECT_TRUE(t.OnCmdMsg(19, &range_ui));
    EXPECT_TRUE(range_ui.enabled());
    EXPECT_FALSE(t.OnCmdMsg(20, nullptr));
}

// A probe sees which handler a command reaches, without the handler running.
TEST(CommandTarget, AProbeTakesTheCommandInsteadOfItsHandler) {
    EnsureQtApplication();
    CheckTarget t;
    std::vector<unsigned> probed;
    // The probe is static and so shared by all targets, and its lambda refers to the local vector.
    // It must be cleared before the test ends; the checks in between are EXPECT, which do not
    // return early and skip that step.
    CommandTarget::SetCommandProbe([&probed](unsigned id) { probed.push_back(id); });
    EXPECT_TRUE(t.OnCmdMsg(7, nullptr));
    EXPECT_TRUE(t.OnCmdMsg(12, nullptr));
    EXPECT_FALSE(t.OnCmdMsg(20, nullptr));
    CommandTarget::SetCommandProbe(nullptr);
    EXPECT_EQ(probed, (std::vector<unsigned>{7, 12}));
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.last_in_range, 0u);
    // With no probe set ProbeCommand answers false, and the next command runs its handler again.
    EXPECT_FALSE(CommandTarget::ProbeCommand(7));
    EXPECT_TRUE(t.OnCmdMsg(7, nullptr));
    EXPECT_EQ(t.first, 1);
}

class MessageView : public View {
public:
    MessageView() {
        OnMessage(msg::kUser + 0x17, [this](WParam w, LParam l) {
            // Packs both parameters into one number so that a single value shows what arrived: 1
            // and 2 give 102.
            log.push_back(int(w) * 100 + int(l));
            return LResult(42);
        });
    }
    void OnTimer(unsigned id) override {
        fired.push_back(id);
        // Stops the timer from inside its own callback, so that even a zero interval gives exactly
        // three entries in `fired`.
        if (fired.size() == 3)
            KillTimer(id);
    }
    std::vector<int> log;
    std::vector<unsigned> fired;
};

TEST_F(RoutingTest, SentMessagesRunAtOncePostedOnesOnTheLoopInOrder) {
    MessageView view;
    EXPECT_EQ(view.SendMessage(msg::kUser + 0x17, 1, 2), 42);
    EXPECT_EQ(view.log, std::vector<int>{102});
    view.PostMessage(msg::kUser + 0x17, 3, 4);
    view.PostMessage(msg::kUser + 0x17, 5, 6);
    // Still one entry: posting only queues the message, and the handler runs once the loop does.
    EXPECT_EQ(view.log.size(), 1u);
    RunUntilIdle();
    EXPECT_EQ(view.log, (std::vector<int>{102, 304, 506}));
    EXPECT_EQ(view.SendMessage(msg::kUser + 0x99), 0);  // unmapped: answered with 0
}

TEST_F(RoutingTest, PostedCommandRunsThroughTheRouteAndDiesWithItsWindow) {
    PostCommand(*app->frame, 40002);
    EXPECT_EQ(app->shared_hits, 0);
    RunUntilIdle();
    EXPECT_EQ(app->shared_hits, 1);
    {
        MessageView view;
        // The view leaves scope with its message still queued. Its log goes with it, so the test
        // can only show that running the loop afterwards does no harm.
        view.PostMessage(msg::kUser + 0x17, 1, 1);
    }
    RunUntilIdle();  // the message of the destroyed view is dropped, not delivered
}

TEST_F(RoutingTest, TimerCallsOnTimerUntilKilled) {
    MessageView view;
    EXPECT_EQ(view.SetTimer(2, 0), 2u);
    EXPECT_TRUE(view.HasTimer(2));
    EXPECT_EQ(view.TimerInterval(2), 0);
    RunUntilIdle();
    EXPECT_EQ(view.fired, (std::vector<unsigned>{2, 2, 2}));
    EXPECT_FALSE(view.HasTimer(2));
    // The callback has already stopped the timer, so there is nothing left to kill.
    EXPECT_FALSE(view.KillTimer(2));
}

}  // namespace
}  // namespace platform::testing
