/*
 * Runs the settings dialogs and wraps them as question functions for the settings choices. Each
 * call of a question builds a new dialog, copies the preset into its members, runs it modally and
 * returns the members after OK, or nothing otherwise. The radio dialogs only exchange an index;
 * the automatic-save dialog also checks its interval before it lets OK close it.
 */
#include "app/settings_dialogs.h"

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"

namespace {

constexpr unsigned kMsgMinutesRange = 10448;

// The pointer to member lets one template serve all the radio dialogs. The returned function holds
// the bare parent pointer, so a non-null parent must still exist whenever the question is asked.
template <class Dlg>
IntQuestion RadioQuestion(QWidget* parent, int Dlg::*member) {
    return [parent, member](int preset) -> std::optional<int> {
        Dlg dlg(parent);
        dlg.*member = preset;
        if (dlg.DoModal() != platform::kIdOk)
            return std::nullopt;
        return dlg.*member;
    };
}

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

// The index of the chosen button is used directly as the unit code, so the button order must
// follow the codes, from 0 for metres to 4 for inches.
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
    // Corrected before the base call and the spin setup, so a preset of 0 or 500 appears as 5 in
    // both edit and spin.
    if (m_nAutoSaveMinutes < kMinMinutes || m_nAutoSaveMinutes > kMaxMinutes)
        m_nAutoSaveMinutes = 5;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    platform::SpinButtonCtrl spin(GetDlgItem(kIdMinutesSpin));
    spin.SetRange(kMinMinutes, kMaxMinutes);
    spin.SetPos(m_nAutoSaveMinutes);
    // Sets the starting state from the preset; later clicks on the check box are handled by
    // OnAutoSave.
    EnableDlgItem(kIdMinutesEdit, m_bAutoSave != 0);
    EnableDlgItem(kIdMinutesSpin, m_bAutoSave != 0);
    return true;
}

void CSetAutoSaveDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAutoSaveCheck, m_bAutoSave);
    // The edit is only filled here. Reading it back is left to OnOK, which has to tell unreadable
    // text from a number and show its own message.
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
    // The check box plays no part in this test. Returning without Dialog::OnOK keeps the dialog
    // open, and m_nAutoSaveMinutes is untouched until the number has passed.
    if (!ok || minutes < kMinMinutes || minutes > kMaxMinutes) {
        platform::ShowMessage(platform::LoadTranslatedString(kMsgMinutesRange));
        GetDlgItem(kIdMinutesEdit)->setFocus();
        return;
    }
    m_nAutoSaveMinutes = minutes;
    Dialog::OnOK();
}

IntQuestion CoordinateSystemQuestion(QWidget* parent) {
    return RadioQuestion(parent, &CSetSysAxisDlg::m_nAxis);
}

IntQuestion UnitQuestion(QWidget* parent) {
    return RadioQuestion(parent, &CSetUnitDlg::m_nUnit);
}

IntQuestion ZenithTypeQuestion(QWidget* parent) {
    return RadioQuestion(parent, &CSetZenithDlg::m_nZenithType);
}

// Carries two values, so it does not go through RadioQuestion. After OK the minutes lie within
// 1-120 even if the preset did not.
AutoSaveQuestion AutoSaveDialogQuestion(QWidget* parent) {
    return [parent](const AutoSaveAnswer& preset) -> std::optional<AutoSaveAnswer> {
        CSetAutoSaveDlg dlg(parent);
        dlg.m_bAutoSave = preset.autoSave;
        dlg.m_nAutoSaveMinutes = preset.minutes;
        if (dlg.DoModal() != platform::kIdOk)
            return std::nullopt;
        return AutoSaveAnswer{dlg.m_bAutoSave, dlg.m_nAutoSaveMinutes};
    };
}
