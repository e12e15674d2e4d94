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

// The project document seen by the calculation's steps: its values under their own names
// (references into the document) and its steps, the application's image size and result
// values beside them.
class CProjectCalculation {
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

    // --- the steps the templates call ---
    bool HasInitialValues() const { return doc.HasInitialValues(); }
    bool BuildCoordinateFileList() { return doc.BuildCoordinateFileList(); }
    bool LoadOrientation(const std::vector<CXYZ>& controls, COrientation& o) {
        return doc.LoadOrientation(controls, o);
    }
    bool SetUpOrientation(COrientation& o);
    int CalculateOnce() { return CalculateOnceOf(*this, app.m_dAccuracy); }
    bool RemoveWorstPoint() { return RemoveWorstPointOf(*this); }
    int RunStartAdjustment() { return RunStartAdjustmentOf(*this); }
    int TryPixelSize() { return TryPixelSizeOf(*this); }
    void SetModifiedFlag(bool on) { doc.SetModifiedFlag(on); }
    bool OnSaveDocument(const std::string& path) { return doc.OnSaveDocument(path); }
    void UpdateAllViews(platform::View* sender) { doc.UpdateAllViews(sender); }

    CBundleDoc& doc;
    CBundleApp& app;
    int& m_nImageCount;
    std::vector<std::string>& m_aSwcPaths;
    std::vector<std::unique_ptr<CPoint3D>>& m_aControlPoints;
    std::array<double, 3>& m_dCtrlAccuracy;
    int& m_nDistortionModel;
    double& m_dInitFocal;
    double& m_dPixelSizeX;
    double& m_dPixelSizeY;
    double& m_dStartFocal;
    int& m_nRound;
    int& m_nMaxRounds;
    int& m_nResultState;
    int& m_bBadPoint;
    double& m_dWorstResidual;
    int& m_nWorstImage;
    int& m_nWorstPoint;
    std::string& m_strProjectFolder;
    std::string& m_strProjectName;
    COrientation& m_orientation;
};

// Command 707: the result dialog for the project's result state; no dialog for a state
// other than 0, 1, 2 and 10. All views are updated afterwards.
void ShowCalibrationResult(CBundleDoc& doc, const CBundleApp& app);
// 707: enabled when continuous measurement is off.
void UpdateResultOfCalibration(const CBundleApp& app, platform::CmdUI& ui);

}  // namespace lensfit
