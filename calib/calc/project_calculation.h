// The calculation commands of a calibration project: Calculation of Camera Parameters
// (710 and the tool button 1003) with its pixel-size search, and Result of Calibration (707)
// with the result dialog. They run the steps of calculation.h over the project document
// and the application's shared values, behind Lensfit's progress window.
#pragma once

#include <string>
#include <vector>

#include "calib/app/bundle_app.h"
#include "calib/app/progress_dlg.h"
#include "calib/calc/calculation.h"
#include "calib/project/bundle_doc.h"
#include "platform/base/progress.h"
#include "platform/ui/command.h"

namespace lensfit {

inline constexpr unsigned kIdCalculateCameraParameters = 710;
inline constexpr unsigned kIdCalculateButton = 1003;
inline constexpr unsigned kIdResultOfCalibration = 707;

// The calculation's host over the project document: the document's values and steps, the
// application's result values beside them.
class CProjectCalculation : public CCalculationHost {
public:
    CProjectCalculation(CBundleDoc& doc, CBundleApp& app);

    // Command 710: at least 5 images, then the calculation sequence.
    void OnCalculateCameraParameters();
    // The calculation shared by 710 and the batch runs: the coordinate-file check, the
    // pixel-size search when automatic, the passes, the result dialog (707) and, for an OK
    // result without bad points, the lens distortion (709). False when a check or the
    // search stopped it before the passes.
    bool RunCalculationSequence();
    // 710 and 1003: enabled when continuous measurement is off and two images are listed.
    void OnUpdateCalculateCameraParameters(platform::CmdUI& ui) const;

    bool CheckImageCoordinates();
    bool SearchPixelSize();
    bool RunCalculation();

    bool HasInitialValues() const override { return doc.HasInitialValues(); }
    bool BuildCoordinateFileList() override { return doc.BuildCoordinateFileList(); }
    bool LoadOrientation(const std::vector<CXYZ>& controls, COrientation& o) override {
        return doc.LoadOrientation(controls, o);
    }
    void SetModifiedFlag(bool on) override { doc.SetModifiedFlag(on); }
    bool OnSaveDocument(const std::string& path) override { return doc.OnSaveDocument(path); }
    void UpdateAllViews() override { doc.UpdateAllViews(nullptr); }
    // With the wait cursor.
    bool SetUpOrientation(COrientation& o) override;

    CBundleDoc& doc;
    CBundleApp& app;
};

// Command 707: the result dialog for the project's result state; no dialog for a state
// other than 0, 1, 2 and 10. All views are updated afterwards.
void ShowCalibrationResult(CBundleDoc& doc, const CBundleApp& app);
// 707: enabled when continuous measurement is off.
void UpdateResultOfCalibration(const CBundleApp& app, platform::CmdUI& ui);

}  // namespace lensfit
