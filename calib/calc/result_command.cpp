/*
 * Pairs the document's result state with the application's nine result values in one modal dialog,
 * and refreshes all views once that dialog has closed.
 */
#include "calib/calc/calib_message_dlg.h"
#include "calib/calc/project_calculation.h"

namespace lensfit {

void ShowCalibrationResult(CBundleDoc& doc, const CBundleApp& app) {
    CResultTexts texts;
    if (!MakeResultTexts(doc.m_nResultState, app.m_dAccuracy, texts))
        return;
    CCalibMessageDlg dlg;
    dlg.SetTexts(texts);
    dlg.DoModal();
    doc.UpdateAllViews(nullptr);
}

void UpdateResultOfCalibration(const CBundleApp& app, platform::CmdUI& ui) {
    ui.Enable(app.m_nContinuousMeasure == 0);
}

}  // namespace lensfit
