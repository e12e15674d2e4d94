#include "dialogs/tin_dlgs.h"

#include "app/translate.h"
#include "platform/ui/controls.h"

// ---------------------------------------------------------------- CUpdatePointDlg

CUpdatePointDlg::CUpdatePointDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdUpdateAll, [this] {
        m_nAnswer = 2;
        EndDialog(platform::kIdOk);
    });
    OnClicked(kIdNo, [this] {
        m_nAnswer = 0;
        EndDialog(platform::kIdOk);
    });
}

bool CUpdatePointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    UpdateData(false);
    return true;
}

void CUpdatePointDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdQuestion, m_strQuestion);
}

void CUpdatePointDlg::OnOK() {
    m_nAnswer = 1;
    EndDialog(platform::kIdOk);
}

void CUpdatePointDlg::OnCancel() {
    m_nAnswer = -1;
    EndDialog(platform::kIdCancel);
}

// ---------------------------------------------------------------- CSetTinDlg

int CSetTinDlg::ProposeStep(long long cloudPoints) {
    for (int step : kSteps)
        if (cloudPoints / (static_cast<long long>(step) * step) <= 9999)
            return step;
    return 32;
}

bool CSetTinDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    platform::ComboBox layers(GetDlgItem(kIdLayer));
    layers.ResetContent();
    for (const std::string& layer : m_layers)
        layers.AddString(layer);
    platform::ComboBox steps(GetDlgItem(kIdStep));
    steps.ResetContent();
    for (int step : kSteps)
        steps.AddString("1/" + std::to_string(step));
    m_nStep = ProposeStep(m_nCloudPoints);
    stepIndex_ = 0;
    for (int i = 0; i < static_cast<int>(std::size(kSteps)); ++i)
        if (kSteps[i] == m_nStep)
            stepIndex_ = i;
    EnableDlgItem(kIdStep, m_nCloudPoints > 0);
    EnableDlgItem(kIdScreen, m_bScreenEnabled);
    if (!m_bScreenEnabled)
        m_nReferencePlane = 0;
    UpdateData(false);
    EnableDlgItem(kIdAngle, m_bAcute != 0);
    OnClicked(kIdAcute, [this] { EnableDlgItem(kIdAngle, IsDlgButtonChecked(kIdAcute) != 0); });
    return true;
}

void CSetTinDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBString(dx, kIdLayer, m_strLayer);
    DDX_Radio(dx, kIdXYPlane, m_nReferencePlane);
    DDX_Check(dx, kIdAcute, m_bAcute);
    DDX_Text(dx, kIdAngle, m_dAngle);
    DDV_MinMaxDouble(dx, m_dAngle, 0.0, 180.0);
    DDX_CBIndex(dx, kIdStep, stepIndex_);
    if (stepIndex_ >= 0 && stepIndex_ < static_cast<int>(std::size(kSteps)))
        m_nStep = kSteps[stepIndex_];
    if (m_nStep < 1)
        m_nStep = 1;
}

// ---------------------------------------------------------------- the small ones

void CConnectTinDlg2::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAverage, m_bAverage);
    DDX_Text(dx, kIdLimit, m_dLimit);
    DDV_MinMaxDouble(dx, m_dLimit, 0.0, 1e12);
}

void CDelLongTriDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdValue, m_dValue);
    DDV_MinMaxDouble(dx, m_dValue, 0.0, max_);
}

void COffsetElevationDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdZmin, m_strZmin);
    DDX_Text(dx, kIdZmax, m_strZmax);
    DDX_Text(dx, kIdValue, m_dValue);
}
