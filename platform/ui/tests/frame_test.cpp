// The frame window: menus, tool bars and prompts from resources, the accelerators of the active
// template, the title, recent files, status and docking panes, and file filters.
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "platform/ui/dialogs.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/test_app.h"
#include "tests/support/file_bytes.h"

namespace platform::testing {
namespace {

// Checks the main frame of a test application: what it builds from resources, how it routes keys
// and commands, and how it manages its panes. Each test starts a new TestApp and looks at the real
// Qt menus, tool bars and dock widgets behind the frame. Keys and menu signals are sent by hand,
// and file dialogs are answered by responder(). The last test needs no application, as it only
// parses filter strings.
class FrameTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app = std::make_unique<TestApp>();
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        // Ends the application before destroying it, and both before the base fixture, which was
        // set up first.
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<TestApp> app;
};

// Turns a menu into a list that can be compared in one step. A separator becomes "-", and the
// texts keep their & marks and the tab before the shortcut.
std::vector<std::string> Texts(const QList<QAction*>& actions) {
    std::vector<std::string> out;
    for (QAction* a : actions)
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

TEST_F(FrameTest, MenuBarToolBarAndPromptsComeFromResources) {
    QMenuBar* bar = app->frame->GetMenuBar();
    EXPECT_EQ(Texts(bar->actions()), (std::vector<std::string>{"&File", "&Edit"}));
    QMenu* file = bar->actions()[0]->menu();
    // "Recent File" is a placeholder at index 5; the recent files take its place when the menu is
    // about to show.
    EXPECT_EQ(Texts(file->actions()),
              (std::vector<std::string>{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S",
                                        "&Close", "-", "Recent File", "-", "E&xit"}));
    QMenu* edit = bar->actions()[1]->menu();
    // The third Edit entry has to be a submenu; this is checked first because the next line
    // follows the pointer.
    ASSERT_NE(edit->actions()[2]->menu(), nullptr);
    EXPECT_EQ(Texts(edit->actions()[2]->menu()->actions()), std::vector<std::string>{"&Deep"});
    QToolBar* tools = app->frame->FindToolbar(300);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->windowTitle().toStdString(), "Standard");
    QAction* save = app->frame->FindToolbarControl(tools, cmd::kFileSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->toolTip().toStdString(), "Save");
    EXPECT_EQ(save->statusTip().toStdString(), "Save the active document");
    EXPECT_EQ(app->frame->windowTitle().toStdString(), "Test App");
}

TEST_F(FrameTest, AcceleratorsOfTheActiveTemplateWinOverTheFrameTable) {
    // Qt matches shortcuts against the active window, so the test makes the frame active itself.
    QApplication::setActiveWindow(app->frame);
    testsupport::WriteFileBytes(temp_dir() + "k.note", "abc");
    auto* doc = static_cast<TextDoc*>(app->OpenDocumentFile(temp_dir() + "k.note"));
    ASSERT_NE(doc, nullptr);
    QTest::keyClick(app->frame, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(doc->text, "ABC");
    // Ctrl+O belongs to the template's table (40002) while a note is active.
    QTest::keyClick(app->frame, Qt::Key_O, Qt::ControlModifier);
    // One hit here and no file dialog together show that the key ran the template's command and
    // did not also reach File Open.
    EXPECT_EQ(static_cast<TextView*>(doc->GetViews()[0])->shared_hits, 1);
    EXPECT_TRUE(responder().file_dialogs().empty());
    // The Ctrl+L command changed the text, so the flag is cleared to let the document close as
    // unmodified.
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
    RunUntilIdle();
    // Without a child, Ctrl+O is File Open again.
    responder().AnswerFileDialog(std::nullopt);
    // The queued nullopt cancels the dialog, so one is recorded but nothing opens.
    QTest::keyClick(app->frame, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(responder().file_dialogs().size(), 1u);
}

TEST_F(FrameTest, TitleFollowsTheActiveDocument) {
    testsupport::WriteFileBytes(temp_dir() + "t.note", "x");
    app->OpenDocumentFile(temp_dir() + "t.note");
    // The main title adds the document's name to the application's, while the child frame shows
    // the document's name alone.
    EXPECT_EQ(app->frame->windowTitle().toStdString(), "Test App - t.note");
    EXPECT_EQ(app->frame->MDIGetActive()->windowTitle().toStdString(), "t.note");
}

TEST_F(FrameTest, RecentFilesFillTheMenuAndOpenByNumber) {
    testsupport::WriteFileBytes(temp_dir() + "r1.note", "1");
    testsupport::WriteFileBytes(temp_dir() + "r2.note", "2");
    // Added oldest first: r2.note, added last, should get number 1 and r1.note number 2.
    app->AddToRecentFileList(temp_dir() + "r1.note");
    app->AddToRecentFileList(temp_dir() + "r2.note");
    QMenu* file = app->frame->GetMenuBar()->actions()[0]->menu();
    // The recent files are filled in on this signal, so emitting it stands in for opening the menu
    // on screen.
    emit file->aboutToShow();
    auto texts = Texts(file->actions());
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[5], "&1 " + temp_dir() + "r2.note");
    EXPECT_EQ(texts[6], "&2 " + temp_dir() + "r1.note");
    // The offset counts from zero, so kFileMru1 + 1 is the entry shown as "&2", which is r1.note.
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileMru1 + 1));
    ASSERT_EQ(app->doc_manager().GetDocuments().size(), 1u);
    EXPECT_EQ(app->doc_manager().GetDocuments()[0]->GetPathName(), temp_dir() + "r1.note");
}

TEST_F(FrameTest, StatusPanesAndDockingPanes) {
    app->frame->SetIndicators({0, 59137, 59138});
    app->frame->SetPaneText(0, "Ready");
    app->frame->SetPaneText(2, "NUM");
    EXPECT_EQ(app->frame->GetPaneText(0), "Ready");
    EXPECT_EQ(app->frame->GetPaneText(2), "NUM");
    // Turns a command id into its position in the array given to SetIndicators: 59138 is at index
    // 2, and an id not in it gives -1.
    EXPECT_EQ(app->frame->CommandToIndex(59138), 2);
    EXPECT_EQ(app->frame->CommandToIndex(1), -1);

    app->frame->CreateDockPane(139, "Project", new QLabel("p"), Qt::LeftDockWidgetArea,
                               QSize(200, 150));
    app->frame->CreateDockPane(140, "Objects", new QLabel("o"), Qt::LeftDockWidgetArea,
                               QSize(200, 150));
    app->frame->AttachPaneAsTab(140, 139);
    // Qt lists the other docks in the tab group, not the one asked about, so two tabbed panes give
    // 1.
    EXPECT_EQ(app->frame->tabifiedDockWidgets(app->frame->FindDockPane(139)).size(), 1);
    EXPECT_FALSE(app->frame->IsPaneClosed(139));
    app->frame->ClosePane(139);
    EXPECT_TRUE(app->frame->IsPaneClosed(139));
    // A closed pane is only hidden from use and can be shown again by its id.
    app->frame->ShowPane(139);
    EXPECT_FALSE(app->frame->IsPaneClosed(139));
    // An id that was never created counts as closed.
    EXPECT_TRUE(app->frame->IsPaneClosed(999));
}

TEST(FileFilter, FrameworkSyntaxSplitsIntoDescriptionsAndPatterns) {
    // Bars split the string into four fields, taken in pairs of description and patterns, and a
    // semicolon splits the patterns of one pair. The empty field after the last bar adds no third
    // pair.
    auto f = ParseFileFilter("Text(*.txt)|*.txt;*.asc|All Files (*.*)|*.*||");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].first, "Text(*.txt)");
    EXPECT_EQ(f[0].second, (std::vector<std::string>{"*.txt", "*.asc"}));
    EXPECT_EQ(f[1].second, std::vector<std::string>{"*.*"});
    EXPECT_TRUE(ParseFileFilter("").empty());
    // A single bar at the end is enough to complete a pair.
    EXPECT_EQ(ParseFileFilter("Only|*.x|").size(), 1u);
}

}  // namespace
}  // namespace platform::testing
