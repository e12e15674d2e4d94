/*
 * Supplies the settings questions on top of the dialog classes from dialogs/settings_dlgs.h. Each
 * returned function shows a fresh modal dialog when called and yields its members after OK, or
 * nothing.
 */
#include "app/settings_questions.h"

#include <optional>

#include "dialogs/settings_dlgs.h"

namespace {

template <class Dlg>
IntQuestion RadioQuestion(QWidget* parent, int Dlg::*member) {
    // Captures are by value, so the question can outlive this call, but a non-null parent has to
    // live until the last time it is asked.
    return [parent, member](int preset) -> std::optional<int> {
        Dlg dlg(parent);
        dlg.*member = preset;
        if (dlg.DoModal() != platform::kIdOk)
            return std::nullopt;
        return dlg.*member;
    };
}

}  // namespace

IntQuestion CoordinateSystemQuestion(QWidget* parent) {
    return RadioQuestion(parent, &CSetSysAxisDlg::m_nAxis);
}

IntQuestion UnitQuestion(QWidget* parent) {
    return RadioQuestion(parent, &CSetUnitDlg::m_nUnit);
}

IntQuestion ZenithTypeQuestion(QWidget* parent) {
    return RadioQuestion(parent, &CSetZenithDlg::m_nZenithType);
}

// Both values are returned together, so a cancelled dialog changes neither.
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
