/*
 * Lets the user choose which points to export and how far to thin them, disabling the choices not
 * offered.
 */
#include "dialogs/cloud_export_dlg.h"

#include <string>

#include "app/translate.h"
#include "platform/ui/controls.h"

// The list index is the exponent: entry 3, "/8", gives 1 << 3 = 8. Anything outside 0 to 4,
// including -1, gives 32.
int CExportPtCldDlg::GetDecimation() const {
    return m_nDecimation >= 0 && m_nDecimation <= 4 ? 1 << m_nDecimation : 32;
}

bool CExportPtCldDlg::OnInitDialog() {
    platform::ComboBox list(GetDlgItem(kIdDecimation));
    list.ResetContent();
    for (int step = 1; step <= 32; step *= 2)
        list.AddString("/" + std::to_string(step));
    // Each opening starts at "/1", whatever was chosen before.
    m_nDecimation = 0;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    EnableDlgItem(kIdShownClouds, m_bShownOffered != 0);
    EnableDlgItem(kIdSelectedPoints, m_bSelectedOffered != 0);
    EnableDlgItem(kIdClippedPoints, m_bClippedOffered != 0);
    return true;
}

void CExportPtCldDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdAllClouds, m_nSelection);
    DDX_CBIndex(dx, kIdDecimation, m_nDecimation);
}
