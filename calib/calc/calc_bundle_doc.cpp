#include "calib/calc/calc_bundle_doc.h"

#include "calib/calc/project_calculation.h"
#include "calib/measure/point_dialogs.h"
#include "calib/project/project_texts.h"

namespace lensfit {

CCalcBundleDoc::CCalcBundleDoc() {
    auto calculate = [this] {
        if (CBundleApp* app = GetBundleApp())
            CProjectCalculation(*this, *app).OnCalculateCameraParameters();
    };
    auto updateCalculate = [this](platform::CmdUI& ui) {
        if (CBundleApp* app = GetBundleApp())
            CProjectCalculation(*this, *app).OnUpdateCalculateCameraParameters(ui);
    };
    OnCommand(kIdCalculateCameraParameters, calculate);
    OnCommand(kIdCalculateButton, calculate);
    OnUpdateCommand(kIdCalculateCameraParameters, updateCalculate);
    OnUpdateCommand(kIdCalculateButton, updateCalculate);
    OnCommand(kIdResultOfCalibration, [this] {
        if (CBundleApp* app = GetBundleApp())
            ShowCalibrationResult(*this, *app);
    });
    OnUpdateCommand(kIdResultOfCalibration, [](platform::CmdUI& ui) {
        if (CBundleApp* app = GetBundleApp())
            UpdateResultOfCalibration(*app, ui);
    });
    const auto measureMarks = [this] { OnMeasureAllStandardMarks(); };
    const auto updateMeasureMarks = [this](platform::CmdUI& ui) {
        const CBundleApp* app = GetBundleApp();
        ui.Enable(app && app->m_nContinuousMeasure == 0 && m_nImageCount >= 2);
    };
    OnCommand(kIdMeasureAllStandardMarks, measureMarks);
    OnCommand(kIdMeasureAllStandardMarksButton, measureMarks);
    OnUpdateCommand(kIdMeasureAllStandardMarks, updateMeasureMarks);
    OnUpdateCommand(kIdMeasureAllStandardMarksButton, updateMeasureMarks);
}

void CCalcBundleDoc::OnMeasureAllStandardMarks() {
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
