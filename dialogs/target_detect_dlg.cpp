/*
 * Translates the texts of the dialog and moves its nine settings between members and controls,
 * without any range check, so the limits are left to the caller.
 */
#include "dialogs/target_detect_dlg.h"

#include "app/translate.h"

bool CTargetDetectDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CTargetDetectDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdSearchWidth, m_dSearchWidth);
    DDX_Check(dx, kIdCheckTargetSize, m_bCheckTargetSize);
    // Exchanged whether or not the size check is ticked.
    DDX_Text(dx, kIdTargetSize, m_dTargetSize);
    DDX_Text(dx, kIdTolerance, m_dTolerance);
    DDX_Text(dx, kIdInitialInterval, m_dInitialInterval);
    DDX_Check(dx, kIdBackFace, m_bBackFace);
    DDX_Check(dx, kIdAdjustZoom, m_bAdjustZoom);
    DDX_Check(dx, kIdAdjustAttenuator, m_bAdjustAttenuator);
    DDX_Check(dx, kIdMedianFilter, m_bMedianFilter);
}
