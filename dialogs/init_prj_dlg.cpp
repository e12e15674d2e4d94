/*
 * Asks for a name and, in the larger dialog, a folder, which pass between controls and members
 * through DoDataExchange. The caller sets the members, m_nModelMode included, before the dialog
 * starts, because the title and labels are chosen once in OnInitDialog. The Change button replaces
 * the folder in between without closing the dialog.
 */
#include "dialogs/init_prj_dlg.h"

#include "app/translate.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text.h"

namespace {

constexpr platform::StringEntry kInitPrjTexts[] = {
    {CInitPrjDlg::kIdsNewProject, "New Project"},
    {CInitPrjDlg::kIdsSaveModel, "Save Model"},
    {CInitPrjDlg::kIdsModelNameLabel, "Please input model name."},
    {CInitPrjDlg::kIdsModelPlaceLabel, "The model folder is created in the following place."},
};

}  // namespace

CInitPrjDlg::CInitPrjDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdChange, [this] { OnChangeFolder(); });
}

bool CInitPrjDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    if (m_nModelMode == 1) {
        setWindowTitle(platform::ToQt(platform::LoadString(kIdsSaveModel, kInitPrjTexts)));
        SetDlgItemText(kIdNameLabel, platform::LoadString(kIdsModelNameLabel, kInitPrjTexts));
        SetDlgItemText(kIdPlaceLabel, platform::LoadString(kIdsModelPlaceLabel, kInitPrjTexts));
    } else {
        setWindowTitle(platform::ToQt(platform::LoadString(kIdsNewProject, kInitPrjTexts)));
    }
    return true;
}

void CInitPrjDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdPlace, m_strPlace);
    DDX_Text(dx, kIdName, m_strName);
}

void CInitPrjDlg::OnChangeFolder() {
    // Reads the controls first, since the later UpdateData(false) writes both fields back and
    // would otherwise undo a name just typed.
    UpdateData(true);
    platform::FolderDialogRequest request;
    request.initial_folder = m_strPlace;
    if (auto folder = platform::Dialogs().ShowFolderDialog(request)) {
        m_strPlace = *folder;
        // Keeps the rule that a non-empty place ends in '/': "/work" becomes "/work/", while "/"
        // stays as it is.
        if (!m_strPlace.empty() && m_strPlace.back() != '/')
            m_strPlace += '/';
        UpdateData(false);
    }
}

bool CInitModelDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CInitModelDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdName, m_strName);
}
