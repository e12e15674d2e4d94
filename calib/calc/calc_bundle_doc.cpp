#include "calib/calc/calc_bundle_doc.h"

#include "calib/calc/project_calculation.h"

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
}

}  // namespace lensfit
