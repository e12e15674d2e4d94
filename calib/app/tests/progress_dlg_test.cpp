// Lensfit's progress dialog: the owner disabled while it lives, the percentage, step and offset,
// and cancels seen once per poll.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "calib/app/progress_dlg.h"
#include "lensfit_fixture.h"
#include "platform/ui/testing/dialog_driver.h"

namespace lensfit {
namespace {

using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::FindControl;

// The language file must exist before Start. A failed ASSERT in SetUp keeps GoogleTest from
// running the test body, so the tests can rely on a running program and its frame.
class ProgressDlgTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        WriteLanguageFile({"Data Processing", "Datenverarbeitung", "Cancel", "Abbrechen"});
        Start();
        ASSERT_TRUE(started);
    }
};

TEST_F(ProgressDlgTest, TheOwnerIsDisabledWhileTheDialogLivesAndTextsAreTranslated) {
    {
        // No owner is passed to Create, yet the main frame is the window that gets disabled.
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        EXPECT_FALSE(frame().isEnabled());
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Datenverarbeitung");
        EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdCancel), "Abbrechen");
        // Until a position is set the percentage is a single blank, not "0%".
        EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent), " ");
        auto* bar = qobject_cast<QProgressBar*>(FindControl(dlg, CProgressDlg::kIdProgressBar));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_TRUE(dlg.SetMessage("Reading image 1 / 3"));
        EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdMessage), "Reading image 1 / 3");
        dlg.DestroyWindow();
        // DestroyWindow already gives the owner back while the dialog object still exists; the
        // check after the block shows that the destructor leaves it so.
        EXPECT_TRUE(frame().isEnabled());
    }
    EXPECT_TRUE(frame().isEnabled());
    CProgressDlg other(2032);  // another caption by number
    // The language file has no entry for this caption, so it appears in English.
    ASSERT_TRUE(other.Create(&frame()));
    EXPECT_EQ(other.windowTitle().toStdString(), "Failed to create document.");
}

TEST_F(ProgressDlgTest, AnOwnerDisabledBeforehandIsNotEnabledByTheDialog) {
    // The dialog has to remember that it found the owner disabled; enabling it blindly at the end
    // would undo somebody else's lock.
    frame().setEnabled(false);
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.DestroyWindow();
        EXPECT_FALSE(frame().isEnabled());
    }
    EXPECT_FALSE(frame().isEnabled());
    // The next block needs an enabled owner to start from, or its last check would prove nothing.
    frame().setEnabled(true);
    // Destroyed without DestroyWindow: the destructor gives the owner back.
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create());
    }
    EXPECT_TRUE(frame().isEnabled());
}

TEST_F(ProgressDlgTest, PercentageTextFollowsThePosition) {
    struct Case {
        int lower, upper, pos;
        const char* text;
    };
    // Percentages are cut, not rounded: 2 of 3 gives 66%. Beyond the range the remainder counts,
    // so 150 of 100 shows 50% and 200 shows 0%, while exactly the upper end shows 100%.
    const Case cases[] = {
        {0, 100, 150, "50%"}, {0, 100, 100, "100%"}, {0, 100, 0, "0%"}, {0, 100, 200, "0%"},
        {10, 20, 15, "50%"},  {0, 3, 1, "33%"},      {0, 3, 2, "66%"},  {0, 65535, 65535, "100%"},
    };
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // One dialog serves all cases, so each new range also meets the position left by the case
    // before.
    for (const Case& c : cases) {
        dlg.SetRange(c.lower, c.upper);
        dlg.SetPos(c.pos);
        EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent), c.text)
            << c.lower << ".." << c.upper << " at " << c.pos;
    }
}

TEST_F(ProgressDlgTest, PositionStepAndOffsetAnswerThePreviousPosition) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetRange(0, 50);
    // Each call answers the position before it: 0, then 10, then 15. The texts show the new one:
    // 15 of 50 is 30%, and a step of 20 leads to 35, which is 70%.
    EXPECT_EQ(dlg.SetPos(10), 0);
    EXPECT_EQ(dlg.OffsetPos(5), 10);
    EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent), "30%");
    dlg.SetStep(20);
    EXPECT_EQ(dlg.StepIt(), 15);
    EXPECT_EQ(ControlText(dlg, CProgressDlg::kIdPercent), "70%");
    EXPECT_EQ(dlg.SetPos(0), 35);
}

TEST_F(ProgressDlgTest, EscapeAndCancelAreReportedOncePerPollAndEnterDoesNothing) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.CheckCancelButton());

    // Escape leaves the window open and just records a request, which the first poll reports and
    // clears.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.CheckCancelButton());
    EXPECT_FALSE(dlg.CheckCancelButton());

    // Two presses before the next poll count as one.
    Click(dlg, CProgressDlg::kIdCancel);
    Click(dlg, CProgressDlg::kIdCancel);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.CheckCancelButton());
    EXPECT_FALSE(dlg.CheckCancelButton());

    dlg.close();  // the close box
    EXPECT_TRUE(dlg.CheckCancelButton());
}

TEST_F(ProgressDlgTest, ACancelPostedDuringTheLoopIsSeenAtTheNextPoll) {
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetRange(0, 1000);
    // The click is queued and runs when events are dispatched. The loop does not do that itself,
    // so unless the calls on the dialog do, it would run through all 1000 rounds.
    QTimer::singleShot(0, &dlg, [&] { Click(dlg, CProgressDlg::kIdCancel); });
    int done = 0;
    for (int i = 0; i < 1000; ++i) {
        if (dlg.CheckCancelButton())
            break;
        dlg.SetPos(i);
        ++done;
    }
    EXPECT_LT(done, 5);
}

}  // namespace
}  // namespace lensfit
