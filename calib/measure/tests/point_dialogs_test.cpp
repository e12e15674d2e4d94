// The confirmation dialogs of the measurement: their templates, captions and answers.
#include "calib/measure/point_dialogs.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QPushButton>

#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace lensfit {
namespace {

class PointDialogs : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
    }
};

template <class D>
void Check(platform::testing::ScriptedResponder& responder, const char* caption, const char* okText,
           const char* cancelText) {
    std::string ok, cancel;
    responder.AnswerModal([&](QDialog& dialog) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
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
    EXPECT_TRUE(responder().AllAnswersUsed());
}

}  // namespace
}  // namespace lensfit
