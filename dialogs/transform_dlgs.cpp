#include "dialogs/transform_dlgs.h"

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr platform::StringEntry kTexts[] = {
    {CChangeAxisDlg::kIdsAxisUsedTwice, "An original axis is used for two or more new axes."},
};

}  // namespace

bool CChangeDataScaleDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CChangeDataScaleDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdScale, m_dScale);
    DDV_MinMaxDouble(dx, m_dScale, kMinScale, kMaxScale);
}

bool CChangeAxisDlg::OnInitDialog() {
    for (int id : {kIdNewX, kIdNewY, kIdNewZ}) {
        platform::ComboBox combo(GetDlgItem(id));
        combo.ResetContent();
        for (const char* axis : kAxes)
            combo.AddString(axis);
    }
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CChangeAxisDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBString(dx, kIdNewX, m_strAxis[0]);
    DDX_CBString(dx, kIdNewY, m_strAxis[1]);
    DDX_CBString(dx, kIdNewZ, m_strAxis[2]);
}

void CChangeAxisDlg::OnOK() {
    if (!UpdateData(true))
        return;
    const auto last = [this](int i) { return m_strAxis[i].empty() ? '\0' : m_strAxis[i].back(); };
    if (last(0) == last(1) || last(0) == last(2) || last(1) == last(2)) {
        platform::ShowMessage(platform::LoadString(kIdsAxisUsedTwice, kTexts));
        return;
    }
    EndDialog(platform::kIdOk);
}

bool CTransformationDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CTransformationDlg::DoDataExchange(platform::DataExchange& dx) {
    for (int i = 0; i < 16; ++i) {
        DDX_Text(dx, kIdFirstElement + i, m_matrix[i]);
        DDV_MinMaxDouble(dx, m_matrix[i], -kMaxElement, kMaxElement);
    }
}
