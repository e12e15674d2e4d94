// The calibration result dialog: a new project shows nothing calculated, an OK result its
// translated figures.
#include "calib/calc/calib_message_dlg.h"

#include <QDialog>
#include <QWidget>

#include "calib/app/tests/lensfit_fixture.h"

namespace lensfit {
namespace {

using CalibMessageDlgTest = LensfitTest;

// Only ids that have a widget get an entry. The tests read with at(), which throws for a missing
// id, so an absent control can't pass as an empty text.
struct Shown {
    std::string caption;
    std::map<int, std::string> texts;
    std::map<int, bool> visible;
};

// Runs the dialog modally and records what it shows.
Shown RunDialog(platform::testing::ScriptedResponder& responder, const CResultTexts& texts) {
    Shown shown;
    // The answer must be set up before DoModal, which does not return until the dialog is closed.
    // Capturing by reference works because the callback runs while this function is still waiting.
    responder.AnswerModal([&shown](QDialog& dialog) {
        auto& dlg = static_cast<CCalibMessageDlg&>(dialog);
        shown.caption = dialog.windowTitle().toStdString();
        for (int id = CCalibMessageDlg::kIdMessage; id <= CCalibMessageDlg::kIdImageResidual;
             ++id) {
            if (QWidget* item = dlg.GetDlgItem(id)) {
                shown.texts[id] = dlg.GetDlgItemText(id);
                // isHidden reports whether the control itself was hidden, whereas isVisible would
                // also depend on the windows around it.
                shown.visible[id] = !item->isHidden();
            }
        }
        return QDialog::Accepted;
    });
    CCalibMessageDlg dlg;
    dlg.SetTexts(texts);
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    return shown;
}

TEST_F(CalibMessageDlgTest, ANewProjectShowsNotCompletedAndNoValues) {
    Start();
    CResultTexts texts;
    ASSERT_TRUE(MakeResultTexts(kStateNotCalculated, kNoResultValues, texts));
    const Shown shown = RunDialog(responder(), texts);
    EXPECT_EQ(shown.caption, "Result of Camera Calibration");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdMessage), "Calibration is not completed.");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdTotalJudge), " -");
    // The leading blank belongs to the text that stands for a missing value.
    for (int id : {555, 556, 557, 558, 559, 560, 561, 562, 563})
        EXPECT_EQ(shown.texts.at(id), " -") << id;
    // The internal accuracy is kept for reference only.
    for (int id : {555, 556, 557, 558})
        EXPECT_FALSE(shown.visible.at(id)) << id;
    for (int id : {527, 528, 559, 560, 561, 562, 563})
        EXPECT_TRUE(shown.visible.at(id)) << id;
}

TEST_F(CalibMessageDlgTest, AnOkResultShowsItsFiguresTranslated) {
    // The list alternates source text and translation, and it is written before Start so that it
    // is in place when the application comes up.
    WriteLanguageFile({"Result of Camera Calibration", "カメラ校正の結果",
                       "Camera calibration succeeded.", "カメラ校正に成功しました。"});
    Start();
    // Figures are rounded to four decimals: 0.01234 gives 0.0123 and 0.12346 gives 0.1235. Zero is
    // a real result and shows as 0.0000, while the negative -1.0 means no value and shows as a
    // dash.
    const CResultValues values = {0.01234, 0.02, 0.03, 0.04, 0.0, 0.12346, -1.0, 2.5, 0.13};
    CResultTexts texts;
    ASSERT_TRUE(MakeResultTexts(kStateOk, values, texts));
    const Shown shown = RunDialog(responder(), texts);
    EXPECT_EQ(shown.caption, "カメラ校正の結果");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdMessage), "カメラ校正に成功しました。");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdTotalJudge), "OK");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdInternalX), "0.0123");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdInternalXyz), "0.0400");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdResidualX), "0.0000");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdResidualY), "0.1235");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdResidualZ), " -");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdResidualXyz), "2.5000");
    EXPECT_EQ(shown.texts.at(CCalibMessageDlg::kIdImageResidual), "0.1300");
}

}  // namespace
}  // namespace lensfit
