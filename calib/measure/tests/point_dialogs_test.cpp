// The confirmation dialogs of the measurement: their templates, captions and answers.
#include "calib/measure/point_dialogs.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QPushButton>

#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace lensfit {
namespace {

// Runs the measurement dialogs without a user. The fixture registers the dialog templates from the
// resources, then each test queues scripted answers on the responder before calling DoModal, which
// uses them up in order. An answer can inspect or fill the controls while the dialog is open, and
// its return value decides between OK and Cancel. Check covers captions and buttons this way; the
// second test covers the values passed between members and controls.
class PointDialogs : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
    }
};

// Opens dialog D twice, accepted and then rejected, so it uses exactly two queued answers. The
// button texts are gathered in the first run, the caption is compared after the second.
template <class D>
void Check(platform::testing::ScriptedResponder& responder, const char* caption, const char* okText,
           const char* cancelText) {
    std::string ok, cancel;
    responder.AnswerModal([&](QDialog& dialog) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            // The whole label must match: "OK -> Store Image and Close" would not pass for "OK".
            // Without a match the string stays empty and the comparison at the end fails.
            if (b->text().toStdString() == okText)
                ok = okText;
            if (b->text().toStdString() == cancelText)
                cancel = cancelText;
        }
        return QDialog::Accepted;
    });
    responder.AnswerModal([](QDialog&) { return QDialog::Rejected; });
    D accepted;
    EXPECT_EQ(accepted.DoModal(), platform::kIdOk);
    D rejected;
    EXPECT_EQ(rejected.DoModal(), platform::kIdCancel);
    EXPECT_EQ(responder.modal_titles().back(), caption);
    EXPECT_EQ(ok, okText);
    EXPECT_EQ(cancel, cancelText);
}

TEST_F(PointDialogs, AnswerOkAndRetry) {
    Check<CDelAllPointDlg>(responder(), "Delete All Points", "OK", "Cancel");
    Check<CFourConfirmDlg>(responder(), "Confirm Rough Location of Target Mark",
                           "OK -> Store Image and Close", "Retry");
    Check<CTargetConfirmDlg>(responder(), "Confirm Rough Location of Target Mark", "OK", "Retry");
    // An answer left over would mean that some dialog never opened.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(PointDialogs, ExchangeTheirValues) {
    using namespace platform::testing;
    CAddMarkPointDlg mark;
    mark.m_dX = 512.25;
    mark.m_dY = 100.5;
    std::string shownX;
    responder().AnswerModal([&](QDialog& d) {
        // Controls are read inside the answer, while the dialog is still open; the copy is
        // compared after DoModal.
        shownX = ControlText(d, CAddMarkPointDlg::kIdX);
        Choose(d, CAddMarkPointDlg::kIdMarkNumber, 2);  // the item "3"
        Tick(d, CAddMarkPointDlg::kIdAutoAdjust, false);
        // OK is pressed after the controls are set, so that the members checked below receive the
        // new values.
        PressOk(d);
        return QDialog::Accepted;
    });
    ASSERT_EQ(mark.DoModal(), platform::kIdOk);
    EXPECT_EQ(shownX, "512.25");
    EXPECT_EQ(mark.m_nMarkNumber, 3);
    EXPECT_EQ(mark.m_nAutoAdjust, 0);

    CReMajorePointDlg again;
    responder().AnswerModal([&](QDialog& d) {
        TypeText(d, CReMajorePointDlg::kIdNumber, "117");
        PressOk(d);
        return QDialog::Accepted;
    });
    ASSERT_EQ(again.DoModal(), platform::kIdOk);
    EXPECT_EQ(again.m_nNumber, 117);
    // The answer did not touch this control, so 1 is the value the dialog starts with.
    EXPECT_EQ(again.m_nAutoAdjust, 1);

    // A typed scale that the list does not hold is taken as it stands.
    CImageScaleDlg scale;
    responder().AnswerModal([&](QDialog& d) {
        TypeText(d, CImageScaleDlg::kIdScale, "2.5");
        PressOk(d);
        return QDialog::Accepted;
    });
    ASSERT_EQ(scale.DoModal(), platform::kIdOk);
    EXPECT_DOUBLE_EQ(scale.m_dScale, 2.5);

    CDelPointDlg del;
    del.m_nNumber = 5;
    std::string shownNumber;
    responder().AnswerModal([&](QDialog& d) {
        shownNumber = ControlText(d, CDelPointDlg::kIdNumber);
        // Even a cancelled dialog must have shown the number set beforehand; only the direction
        // from member to control is tested here.
        return QDialog::Rejected;
    });
    EXPECT_EQ(del.DoModal(), platform::kIdCancel);
    EXPECT_EQ(shownNumber, "5");
    Check<CMajoreFourConfirmDlg>(responder(), "Measure 4 Standard Marks of All Images", "OK",
                                 "Cancel");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

}  // namespace
}  // namespace lensfit
