/*
 * Runs the calculation steps over a project document, with the application's accuracy results
 * beside it. One sequence measures projected images, checks the coordinate files, searches the
 * pixel size in one mode, makes the passes and shows the result. The steps write through
 * references, so their changes land directly in the document and application.
 */
#include "calib/calc/project_calculation.h"

#include "calib/calc/calc_bundle_doc.h"

#include "platform/ui/input.h"

namespace lensfit {

// The initialisers bind by position to the fields of CCalculationValues, so their order must match
// its declaration; swapping two of the same type would still compile. Document and application
// must outlive this object.
CProjectCalculation::CProjectCalculation(CBundleDoc& d, CBundleApp& a)
    : CCalculationHost(
          {d.m_nImageCount,      d.m_aSwcPaths,      d.m_aControlPoints, d.m_dCtrlAccuracy,
           d.m_nDistortionModel, d.m_dInitFocal,     d.m_dPixelSizeX,    d.m_dPixelSizeY,
           d.m_dStartFocal,      d.m_nRound,         d.m_nMaxRounds,     d.m_nResultState,
           d.m_bBadPoint,        d.m_dWorstResidual, d.m_nWorstImage,    d.m_nWorstPoint,
           d.m_strProjectFolder, d.m_strProjectName, d.m_orientation,    a.m_dAccuracy}),
      doc(d),
      app(a) {}

bool CProjectCalculation::SetUpOrientation(COrientation& o) {
    platform::WaitCursor wait;
    return CCalculationHost::SetUpOrientation(o);
}

bool CProjectCalculation::CheckImageCoordinates() {
    return lensfit::CheckImageCoordinates(m_aSwcPaths, SheetTargetCountOf(*this));
}

bool CProjectCalculation::SearchPixelSize() {
    CProgressDlg dlg;
    dlg.Create();
    dlg.show();
    CProgressDlgSink sink(dlg);
    const bool found = SearchPixelSizeOf(*this, sink);
    dlg.DestroyWindow();
    return found;
}

bool CProjectCalculation::RunCalculation() {
    CProgressDlg dlg;
    dlg.Create();
    dlg.show();
    CProgressDlgSink sink(dlg);
    const bool done = RunCalculationOf(*this, sink);
    dlg.DestroyWindow();
    return done;
}

void CProjectCalculation::OnCalculateCameraParameters() {
    if (m_nImageCount < CBundleDoc::kMinImages) {
        ShowCalcMessage(kMsgTooFewImages);
        return;
    }
    RunCalculationSequence();
}

bool CProjectCalculation::RunCalculationSequence() {
    // Targets that a stopped run left where the projection put them are measured first:
    // calculating on them gave a wrong camera judged OK.
    if (!app.DocumentHost().MeasureProjectedImages(doc))
        return false;
    if (!CheckImageCoordinates())
        return false;
    if (doc.m_nPixelSizeMode == 3 && !SearchPixelSize())
        return false;
    m_nMaxRounds = kMaxCalculationPasses;
    // A false return means a failed step or a cancel; a cancel keeps its own state, anything else
    // becomes NG.
    if (!RunCalculation() && m_nResultState != kStateCancelled)
        m_nResultState = kStateNg;
    ShowCalibrationResult(doc, app);
    if (m_nResultState == kStateOk && m_bBadPoint == 0)
        doc.OnCmdMsg(kIdLensDistortion, nullptr);
    // True says the result was shown, even when it is NG or cancelled.
    return true;
}

void CProjectCalculation::OnUpdateCalculateCameraParameters(platform::CmdUI& ui) const {
    ui.Enable(app.m_nContinuousMeasure == 0 && m_nImageCount >= 2);
}

}  // namespace lensfit
