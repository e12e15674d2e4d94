// The project document as the project template makes it: the document with the commands
// of the calculation bound (710 and the tool button 1003, 707), the lens distortion (709
// and the tool button 1002), which live above the project library, and the start of
// continuous measurement (713 and the tool button 1004), which asks with the
// measurement's dialog 209.
#pragma once

#include "calib/distortion/distortion_plot.h"
#include "calib/project/bundle_doc.h"
#include "platform/ui/command.h"

namespace lensfit {

inline constexpr unsigned kIdLensDistortion = 709;
inline constexpr unsigned kIdLensDistortionButton = 1002;
inline constexpr unsigned kIdZoomLensCalibration = 726;
inline constexpr unsigned kIdZoomLensCalibrationButton = 1010;
inline constexpr unsigned kIdAutoFocusCalibration = 727;

class CCalcBundleDoc : public CBundleDoc {
public:
    CCalcBundleDoc();

    // 707: the result dialog of the last calculation; enabled as the result allows.
    void OnResultOfCalibration();
    void OnUpdateResultOfCalibration(platform::CmdUI& ui) const;

    // 709 and the tool button 1002: the lens-distortion dialog on the project's camera
    // file; its final values are kept for the project view's lens-distortion print page.
    void OnLensDistortion();
    // 709 and 1002: enabled when continuous measurement is off.
    void OnUpdateLensDistortion(platform::CmdUI& ui) const;

    // What the last lens-distortion dialog left behind, for the print page.
    LensDistortionPage m_lensDistortionPage;

    void OnMeasureAllStandardMarks();

    // 726 and the tool button 1010: the zoom-lens dialog over the project's zoom settings,
    // which it takes back on OK; enabled when continuous measurement is off.
    void OnZoomLensCalibration();

    // 727: the first call starts the choice of the stereo pair in the project view, the
    // next one (pair chosen) estimates f, K1 and K2 from the pair's y-parallaxes and
    // writes the project's camera file; enabled with two images, continuous measurement off.
    void OnAutoFocusCalibration();
    void OnUpdateAutoFocusCalibration(platform::CmdUI& ui) const;
    // The project's camera file of the auto-focus result (f, principal point, K1, K2 with
    // P1 = P2 = 0), the project's distortion model and pixel sizes.
    bool WriteAutoFocusCameraFile();
    // Where the camera file that an auto-focus result replaces is kept.
    std::string AutoFocusBackupPath() const;
};

}  // namespace lensfit
