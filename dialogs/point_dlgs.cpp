/*
 * Shows and reads single points for entry, editing and deletion. Each dialog translates its texts
 * on opening, and the two that take coordinates then write the unit labels. The entry dialog
 * checks name length and value ranges in its exchange, the edit dialog only the name length, and
 * the deletion dialog just displays its coordinates. Values keep the axis order shown on screen,
 * as nothing here swaps them.
 */
#include "dialogs/point_dlgs.h"

#include <cstdio>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "platform/base/strings.h"

namespace {

constexpr platform::StringEntry kPointDlgTexts[] = {
    {CInputPointDlg::kIdsTitleEnh, "Input Coordinate (XYZ:ENH)"},
    {CInputPointDlg::kIdsTitleNeh, "Input Coordinate (XYZ:NEH)"},
};

void SetUnitLabels(platform::Dialog& dlg, int x, int y, int z) {
    const std::string label = "[" + CurrentUnitName() + "]";
    for (int id : {x, y, z})
        dlg.SetDlgItemText(id, label);
}

std::string Fixed4(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

}  // namespace

bool CInputPointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Setting 0 selects the ENH title and any other value NEH; only the title changes, not the
    // values.
    SetDlgItemText(
        kIdGroup, platform::LoadString(CurrentCoordinateSystem() == 0 ? kIdsTitleEnh : kIdsTitleNeh,
                                       kPointDlgTexts));
    SetUnitLabels(*this, kIdUnitX, kIdUnitY, kIdUnitZ);
    return true;
}

void CInputPointDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdName, m_strName);
    // The check follows the exchange of its own field, so that on saving it tests the value just
    // read.
    DDV_MaxChars(dx, m_strName, kMaxName);
    DDX_Text(dx, kIdX, m_dX);
    DDV_MinMaxDouble(dx, m_dX, -kMaxValue, kMaxValue);
    DDX_Text(dx, kIdY, m_dY);
    DDV_MinMaxDouble(dx, m_dY, -kMaxValue, kMaxValue);
    DDX_Text(dx, kIdZ, m_dZ);
    DDV_MinMaxDouble(dx, m_dZ, -kMaxValue, kMaxValue);
    DDX_Check(dx, kIdTin, m_bTinVertex);
}

bool CChangePointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetUnitLabels(*this, kIdUnitX, kIdUnitY, kIdUnitZ);
    return true;
}

void CChangePointDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdCategory, m_strCategory);
    DDX_Text(dx, kIdIndex, m_strIndex);
    DDX_Text(dx, kIdName, m_strName);
    DDV_MaxChars(dx, m_strName, CInputPointDlg::kMaxName);
    DDX_Text(dx, kIdX, m_dX);
    DDX_Text(dx, kIdY, m_dY);
    DDX_Text(dx, kIdZ, m_dZ);
    DDX_Check(dx, kIdTin, m_bUseForTin);
}

bool CDeletePointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CDeletePointDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdCategory, m_strCategory);
    DDX_Text(dx, kIdIndex, m_strIndex);
    DDX_Text(dx, kIdName, m_strNames);
    // Coordinates go out as texts with four decimals, 1.5 as 1.5000, and are not read back, so the
    // rounding cannot reach the members.
    if (!dx.save()) {
        dx.dialog().SetDlgItemText(kIdX, Fixed4(m_dX));
        dx.dialog().SetDlgItemText(kIdY, Fixed4(m_dY));
        dx.dialog().SetDlgItemText(kIdZ, Fixed4(m_dZ));
    }
}
