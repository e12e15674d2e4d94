/*
 * Fills the dialog's list box with the lines collected by AddLine, which must be called before the
 * dialog initialises.
 */
#include "app/shell/img_list_report_dlg.h"

#include "app/translate.h"
#include "platform/ui/controls.h"

bool CImgListReportDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    platform::ListBox list(GetDlgItem(kIdList));
    if (list.IsValid())
        for (const std::string& line : m_lines)
            list.AddString(line);
    return true;
}
