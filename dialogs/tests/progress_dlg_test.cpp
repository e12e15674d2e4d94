// The progress dialog over a real main frame: the owner disabled and given back (its tool windows
// and the warning box kept usable), the percentage text, cancel, a long loop that stays
// responsive, and the dialog as a progress sink.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "dialogs/message_boxes.h"
#include "dialogs/progress_dlg.h"
#include "dialogs_fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::FindControl;

class ProgressDlgTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        app_ = std::make_unique<platform::Application>("ProgressTest");
        frame_ = new platform::MdiFrame();
        app_->set_main_window(frame_);
        frame_->show();
        platform::SetLongOperationBusy(false);
    }
    void TearDown() override {
        delete frame_;
        app_.reset();
        DialogsTest::TearDown();
    }
    std::unique_ptr<platform::Application> app_;
    platform::MdiFrame* frame_ = nullptr;
};

TEST_F(ProgressDlgTest, CreateDisablesTheMainWindowAndDestroyGivesItBack) {
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Executing...");
        EXPECT_FALSE(frame_->isEnabled());
        EXPECT_TRUE(platform::LongOperationBusy());
        auto* bar = qobject_cast<QProgressBar*>(FindControl(dlg, CProgressDlg::kIdProgressBar));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        dlg.SetStatus("Loading image... 1 / 3    a.jpg");
        EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdStatus), "Loading image... 1 / 3    a.jpg");
    }
    EXPECT_TRUE(frame_->isEnabled());
    EXPECT_FALSE(platform::LongOperationBusy());
}

// The owner takes no input while the operation runs, but its floating tool windows
// (palettes, tool bars torn off) stay usable, and the progress window is kept above
// the owner rather than wherever the window manager puts a new window.
TEST_F(ProgressDlgTest, OwnerIsDisabledButNotItsToolWindowsAndStaysBelowTheDialog) {
    auto* palette = new QWidget(frame_, Qt::Tool);
    auto* palette_button = new QPushButton("Zoom", palette);
    auto* idle_palette = new QWidget(frame_, Qt::Tool);
    idle_palette->setEnabled(false);
    auto* frame_button = new QPushButton("Open", frame_);
    palette->show();
    int palette_clicks = 0, frame_clicks = 0;
    QObject::connect(palette_button, &QPushButton::clicked, [&] { ++palette_clicks; });
    QObject::connect(frame_button, &QPushButton::clicked, [&] { ++frame_clicks; });
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_FALSE(frame_->isEnabled());
        EXPECT_TRUE(palette->isEnabled());
        EXPECT_FALSE(idle_palette->isEnabled());
        EXPECT_TRUE(dlg.isEnabled());
        QTest::mouseClick(palette_button, Qt::LeftButton);
        QTest::mouseClick(frame_button, Qt::LeftButton);
        EXPECT_EQ(palette_clicks, 1);
        EXPECT_EQ(frame_clicks, 0);
        ASSERT_NE(dlg.windowHandle(), nullptr);
        EXPECT_EQ(dlg.windowHandle()->transientParent(), frame_->windowHandle());
        EXPECT_EQ(dlg.parentWidget(), nullptr);  // not destroyed with the owner
    }
    EXPECT_TRUE(frame_->isEnabled());
    EXPECT_TRUE(palette->isEnabled());
    EXPECT_FALSE(idle_palette->isEnabled());  // disabled before, disabled after
    QTest::mouseClick(frame_button, Qt::LeftButton);
    EXPECT_EQ(frame_clicks, 1);
}

// The warning box the main frame keeps is one of its windows, not part of it: it stays
// usable, not greyed, while a progress dialog disables the frame.
TEST_F(ProgressDlgTest, TheWarningBoxStaysEnabledWhileTheOwnerIsDisabled) {
    auto* box = new CModelessMessageBox(frame_);
    ASSERT_TRUE(box->Create(frame_));
    box->Show("Battery low");
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_FALSE(frame_->isEnabled());
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_TRUE(box->isEnabled());
}

TEST_F(ProgressDlgTest, AnOwnerDisabledBeforehandStaysDisabled) {
    frame_->setEnabled(false);
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
    }
    EXPECT_FALSE(frame_->isEnabled());
}

TEST_F(ProgressDlgTest, TwoDialogsShareOneSwitch) {
    auto first = std::make_unique<CProgressDlg>();
    auto second = std::make_unique<CProgressDlg>();
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    second.reset();
    EXPECT_FALSE(platform::LongOperationBusy());  // a switch, not a count
    first.reset();
    EXPECT_TRUE(frame_->isEnabled());
}

TEST_F(ProgressDlgTest, PercentageTextFollowsThePosition) {
    struct Case {
        int lower, upper, pos;
        const char* text;
    };
    const Case cases[] = {
        {0, 10, 10, "100%"}, {0, 10, 0, "0%"},   {0, 0, 1, "100%"}, {0, 0, 2, "0%"},
        {0, 10, 15, "50%"},  {5, 15, 10, "50%"}, {0, 3, 1, "33%"},  {0, 10, -5, "-50%"},
    };
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent),
              " 0 %");  // untouched until the first position
    for (const Case& c : cases) {
        dlg.SetRange(c.lower, c.upper);
        dlg.SetPos(c.pos);
        EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent), c.text)
            << c.lower << ".." << c.upper << " at " << c.pos;
    }
}

TEST_F(ProgressDlgTest, SetPosAnswersThePreviousPosition) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetRange(0, 50);
    EXPECT_EQ(dlg.MovePos(10), 0);
    EXPECT_EQ(dlg.MovePos(20), 10);
}

TEST_F(ProgressDlgTest, CancelRaisesTheFlagOnceAndKeepsTheWindow) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Click(dlg, 2);
    Click(dlg, 2);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.CheckCancelButton());
    EXPECT_FALSE(dlg.CheckCancelButton());
    dlg.close();  // the close box is a cancel too
    EXPECT_TRUE(dlg.CheckCancelButton());
}

TEST_F(ProgressDlgTest, ALongLoopStaysResponsiveAndStopsOnACancelPostedWhileItRuns) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    const int n = 1000000;
    dlg.SetRange(0, n);
    int other_work = 0;
    // Posted before the loop starts; the loop's own pumping must deliver both.
    QTimer::singleShot(0, frame_, [&] { ++other_work; });
    QTimer::singleShot(0, &dlg, [&] { Click(dlg, 2); });
    int done = 0;
    for (int i = 0; i < n; ++i) {
        if (dlg.CheckCancelButton())
            break;
        dlg.SetPos(i);
        ++done;
    }
    EXPECT_LT(done, 10);
    EXPECT_EQ(other_work, 1);
}

TEST_F(ProgressDlgTest, TheDialogServesAsAProgressSink) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    platform::ProgressSink& sink = dlg;
    sink.SetRange(0, 4);
    sink.SetStatus("Reading");
    sink.SetPos(2);
    EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent), "50%");
    EXPECT_FALSE(sink.CheckCancelButton());
}

}  // namespace
