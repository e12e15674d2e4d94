/*
 * Binds the project document to the commands for calculation, result, lens distortion, mark
 * measurement, auto focus and zoom lens, and carries out the shorter ones itself. The constructor
 * registers an action and an enabling rule for each command number, so a menu entry and its tool
 * button run the same code. The dialog commands copy values from the document into the dialog and
 * take them back afterwards. The registered functions hold a pointer to the document and look up
 * the application when they are called.
 */
#include "calib/calc/calc_bundle_doc.h"

#include "calib/calc/project_calculation.h"
#include "calib/distortion/disp_distortion.h"
#include "calib/distortion/set_on_site.h"
#include "calib/measure/point_dialogs.h"
#include "calib/project/project_texts.h"
#include "calib/views/bundle_prj_view.h"
#include "platform/base/prompt.h"

namespace lensfit {

CCalcBundleDoc::CCalcBundleDoc() {
    auto calculate = [this] {
        if (CBundleApp* app = GetBundleApp()) {
            // Built anew for each call, so what carries over from one calculation to the next has
            // to be held by the document or the application.
            CProjectCalculation calc(*this, *app);
            calc.OnCalculateCameraParameters();
        }
    };
    auto updateCalculate = [this](platform::CmdUI& ui) {
        if (CBundleApp* app = GetBundleApp())
            CProjectCalculation(*this, *app).OnUpdateCalculateCameraParameters(ui);
    };
    OnCommand(kIdCalculateCameraParameters, calculate);
    OnCommand(kIdCalculateButton, calculate);
    OnUpdateCommand(kIdCalculateCameraParameters, updateCalculate);
    OnUpdateCommand(kIdCalculateButton, updateCalculate);
    OnCommand(kIdResultOfCalibration, [this] { OnResultOfCalibration(); });
    OnUpdateCommand(kIdResultOfCalibration,
                    [this](platform::CmdUI& ui) { OnUpdateResultOfCalibration(ui); });
    // The number serves only the registration; the functions do not capture it, so both sources
    // act alike.
    for (unsigned id : {kIdLensDistortion, kIdLensDistortionButton}) {
        OnCommand(id, [this] { OnLensDistortion(); });
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { OnUpdateLensDistortion(ui); });
    }
    const auto measureMarks = [this] { OnMeasureAllStandardMarks(); };
    const auto updateMeasureMarks = [this](platform::CmdUI& ui) {
        const CBundleApp* app = GetBundleApp();
        // Enabled from two images on. The handler tests kMinImages itself and explains a shortage
        // in a message.
        ui.Enable(app && app->m_nContinuousMeasure == 0 && m_nImageCount >= 2);
    };
    OnCommand(kIdMeasureAllStandardMarks, measureMarks);
    OnCommand(kIdMeasureAllStandardMarksButton, measureMarks);
    OnUpdateCommand(kIdMeasureAllStandardMarks, updateMeasureMarks);
    OnUpdateCommand(kIdMeasureAllStandardMarksButton, updateMeasureMarks);
    OnCommand(kIdAutoFocusCalibration, [this] { OnAutoFocusCalibration(); });
    OnUpdateCommand(kIdAutoFocusCalibration,
                    [this](platform::CmdUI& ui) { OnUpdateAutoFocusCalibration(ui); });
    for (unsigned id : {kIdZoomLensCalibration, kIdZoomLensCalibrationButton}) {
        OnCommand(id, [this] { OnZoomLensCalibration(); });
        OnUpdateCommand(id, [](platform::CmdUI& ui) {
            const CBundleApp* app = GetBundleApp();
            ui.Enable(app && app->m_nContinuousMeasure == 0);
        });
    }
}

void CCalcBundleDoc::OnResultOfCalibration() {
    if (CBundleApp* app = GetBundleApp())
        ShowCalibrationResult(*this, *app);
}

void CCalcBundleDoc::OnUpdateResultOfCalibration(platform::CmdUI& ui) const {
    if (CBundleApp* app = GetBundleApp())
        UpdateResultOfCalibration(*app, ui);
}

void CCalcBundleDoc::OnZoomLensCalibration() {
    CSetOnSite dlg;
    dlg.m_dFo = m_dZoomFo;
    dlg.m_dDisplayScale = m_dZoomDisplayScale;
    dlg.m_strDegree = m_strZoomDegree;
    // Only OK writes the three settings back; after a cancel they keep their old values.
    if (dlg.DoModal() == platform::kIdOk) {
        m_dZoomFo = dlg.m_dFo;
        m_dZoomDisplayScale = dlg.m_dDisplayScale;
        m_strZoomDegree = dlg.m_strDegree;
    }
    // The camera-file list may have changed either way.
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
}

void CCalcBundleDoc::OnLensDistortion() {
    CDispDistortion dlg;
    // The dialog starts with the project's own camera file both as the current file and as the
    // selected one.
    dlg.m_strCurrentCameraFile = m_strProjectFolder + m_strProjectName + ".cmr";
    dlg.m_strCameraFileName = dlg.m_strCurrentCameraFile;
    const int result = dlg.DoModal();
    // Taken however the dialog was closed, and before the result is looked at, so document and
    // view hold the same last values.
    m_lensDistortionPage = dlg.PageValues();
    UpdateAllViews(nullptr);
    if (m_pPrjView)
        m_pPrjView->m_distortionPage = m_lensDistortionPage;
    CBundleApp* app = GetBundleApp();
    // The print question comes only after OK and with m_nDistortionPrint at 1.
    if (result != platform::kIdOk || !app || app->m_nDistortionPrint != 1)
        return;
    const bool print =
        platform::ShowMessage(DistortionText(kMsgDistPrintQuestion), {},
                              platform::PromptButtons::YesNo,
                              platform::PromptIcon::Question) == platform::PromptAnswer::Yes;
    // The page stays in the project view until a click there or the end of printing
    // leaves it; without a view there is nothing to print from.
    if (print && m_pPrjView) {
        UpdateAllViews(nullptr);
        // The flag m_nDistortionPrint is still 1 when this path returns; it is put back to 0 below
        // after a No or when there is no view.
        m_pPrjView->PreviewDistortionPage();
        return;
    }
    app->m_nDistortionPrint = 0;
    UpdateAllViews(nullptr);
}

void CCalcBundleDoc::OnUpdateLensDistortion(platform::CmdUI& ui) const {
    // Without an application the entry is left as it is.
    if (CBundleApp* app = GetBundleApp())
        ui.Enable(app->m_nContinuousMeasure == 0);
}

void CCalcBundleDoc::OnMeasureAllStandardMarks() {
    // A true result ends the command here, so this call starts no new measurement.
    if (OfferToEndContinuousMeasurement())
        return;
    if (m_nImageCount < kMinImages) {
        project_text::Show(project_text::kTooFewImages);
        return;
    }
    if (CMajoreFourConfirmDlg().DoModal() != platform::kIdOk)
        return;
    StartContinuousMeasurement();
}

}  // namespace lensfit
