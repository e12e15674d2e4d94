#include "dialogs/settings_dlgs.h"

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"

namespace {

constexpr unsigned kMsgMinutesRange = 10448;

}  // namespace

bool CSetSysAxisDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetSysAxisDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdMathematical, m_nAxis);
}

bool CSetUnitDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetUnitDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdMetre, m_nUnit);
}

bool CSetZenithDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetZenithDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdZenith, m_nZenithType);
}

CSetAutoSaveDlg::CSetAutoSaveDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAutoSaveCheck, [this] { OnAutoSave(); });
    // The spin steps the interval shown in the edit beside it.
    OnNotify(kIdMinutesSpin, platform::notify::kScroll,
             [this](platform::NotifyInfo& info) { SetDlgItemInt(kIdMinutesEdit, info.item); });
}

bool CSetAutoSaveDlg::OnInitDialog() {
    if (m_nAutoSaveMinutes < kMinMinutes || m_nAutoSaveMinutes > kMaxMinutes)
        m_nAutoSaveMinutes = 5;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    platform::SpinButtonCtrl spin(GetDlgItem(kIdMinutesSpin));
    spin.SetRange(kMinMinutes, kMaxMinutes);
    spin.SetPos(m_nAutoSaveMinutes);
    EnableDlgItem(kIdMinutesEdit, m_bAutoSave != 0);
    EnableDlgItem(kIdMinutesSpin, m_bAutoSave != 0);
    return true;
}

void CSetAutoSaveDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAutoSaveCheck, m_bAutoSave);
    if (!dx.save())
        DDX_Text(dx, kIdMinutesEdit, m_nAutoSaveMinutes);
}

void CSetAutoSaveDlg::OnAutoSave() {
    const bool on = IsDlgButtonChecked(kIdAutoSaveCheck) != 0;
    EnableDlgItem(kIdMinutesEdit, on);
    EnableDlgItem(kIdMinutesSpin, on);
}

void CSetAutoSaveDlg::OnOK() {
    bool ok = false;
    const int minutes = GetDlgItemInt(kIdMinutesEdit, &ok);
    if (!ok || minutes < kMinMinutes || minutes > kMaxMinutes) {
        platform::ShowMessage(platform::LoadTranslatedString(kMsgMinutesRange));
        GetDlgItem(kIdMinutesEdit)->setFocus();
        return;
    }
    m_nAutoSaveMinutes = minutes;
    Dialog::OnOK();
}

namespace {
bool ConfirmClearUndo() {
    return platform::ShowMessage(platform::LoadTranslatedString(CSetUndoDlg::kIdsClearQuestion), {},
                                 platform::PromptButtons::OkCancel,
                                 platform::PromptIcon::Warning) == platform::PromptAnswer::Ok;
}
}  // namespace

CSetUndoDlg::CSetUndoDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdClearHistory, [this] { OnClearHistory(); });
}

bool CSetUndoDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetUndoDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdEnable, m_nUndoOff);
    DDX_Text(dx, kIdLimit, m_nUndoLimit);
    DDV_MinMaxInt(dx, m_nUndoLimit, kMinLimit, kMaxLimit);
}

void CSetUndoDlg::OnClearHistory() {
    if (m_pDoc && ConfirmClearUndo())
        m_pDoc->ClearUndoHistory();
}

bool RunUndoSettings(UndoSettingsTarget& doc, QWidget* parent) {
    CSetUndoDlg dlg(parent);
    dlg.m_pDoc = &doc;
    dlg.m_nUndoOff = doc.UndoOff();
    dlg.m_nUndoLimit = doc.UndoLimit();
    if (dlg.DoModal() != platform::kIdOk)
        return false;
    if (dlg.m_nUndoOff == doc.UndoOff() && dlg.m_nUndoLimit == doc.UndoLimit())
        return false;
    if (!ConfirmClearUndo())
        return false;
    if (doc.UndoOff() == 0 && dlg.m_nUndoOff == 1)
        doc.ClearUndoHistory();
    doc.SetUndoSettings(dlg.m_nUndoOff, dlg.m_nUndoLimit);
    return true;
}
