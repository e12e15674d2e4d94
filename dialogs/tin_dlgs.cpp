/*
 * Moves values between the controls of the TIN dialogs and their members, and refuses numbers
 * outside the permitted ranges. The update question turns its buttons into one answer code. The
 * creation dialog does more: it fills its layer and decimation lists from what SetLayers and
 * SetDecimation stored, so both belong before DoModal, and it reports the chosen plane to a
 * preview callback while it is open.
 */
#include "dialogs/tin_dlgs.h"

#include "app/translate.h"
#include "core/geometry/layer.h"
#include "dialogs/layer_dlgs.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"

// ---------------------------------------------------------------- CUpdatePointDlg

CUpdatePointDlg::CUpdatePointDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // Update All and No close with the same result as Yes, so the caller has to look at m_nAnswer,
    // not at what DoModal returns.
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

CSetTinDlg::CSetTinDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdNewLayer, [this] { OnNewLayer(); });
    OnClicked(kIdNoAcute, [this] { EnableDlgItem(kIdAngle, IsDlgButtonChecked(kIdNoAcute) != 0); });
    OnNotify(kIdDecimation, platform::notify::kSelChange, [this] { OnDecimationChanged(); });
    // The preview's modes are one higher than m_nPlane, because 0 is taken for switching the
    // preview off.
    OnClicked(kIdXYPlane, [this] { Preview(1); });
    OnClicked(kIdScreen, [this] { Preview(2); });
}

// The preview is switched off after the dialog has closed, whether by OK or Cancel.
int CSetTinDlg::DoModal() {
    const int result = Dialog::DoModal();
    Preview(0);
    return result;
}

// Keeps the pointer, not a copy: the vector must outlive the dialog's use of it.
void CSetTinDlg::SetLayers(std::vector<CLayer>* layers, const std::string& name) {
    m_pLayers = layers;
    m_strLayer = name;
}

std::string CSetTinDlg::GetLayerName() const {
    if (!m_pLayers || m_nLayer < 0 || static_cast<size_t>(m_nLayer) >= m_pLayers->size())
        return {};
    return (*m_pLayers)[static_cast<size_t>(m_nLayer)].name;
}

int CSetTinDlg::SuggestDecimation(unsigned long long points) {
    if (points == 0)
        return 0;
    // Dividing twice thins both directions. 50000 points give 50000, 12500, then 3125, so the
    // factor is 4; 2560000 points still leave 10000 at 16 and so get 32.
    for (unsigned long long c : {1ULL, 2ULL, 4ULL, 8ULL, 16ULL})
        if (points / c / c < 10000)
            return static_cast<int>(c);
    return 32;
}

void CSetTinDlg::SetDecimation(unsigned long long points) {
    m_nDecimation = SuggestDecimation(points);
}

bool CSetTinDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Must precede the exchange below, so that the radio buttons show X-Y when the screen plane is
    // not allowed.
    if (!m_bScreenAllowed)
        m_nPlane = 0;
    // The members go out before FillLayerCombo, which ends by reading all the fields back; the
    // other way round, the untouched controls would overwrite the members.
    UpdateData(false);
    EnableDlgItem(kIdAngle, m_bNoAcute != 0);
    EnableDlgItem(kIdScreen, m_bScreenAllowed != 0);
    FillLayerCombo();
    FillDecimationCombo();
    // The preview shows the plane the radio buttons say.
    Preview(m_nPlane == 1 ? 2 : 1);
    return true;
}

void CSetTinDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBIndex(dx, kIdLayer, m_nLayer);
    DDX_Radio(dx, kIdXYPlane, m_nPlane);
    DDX_Check(dx, kIdNoAcute, m_bNoAcute);
    DDX_Text(dx, kIdAngle, m_dAngle);
    DDV_MinMaxDouble(dx, m_dAngle, 0.0, 180.0);
}

void CSetTinDlg::FillLayerCombo() {
    CSetDataLayerDlg::FillLayerNames(GetDlgItem(kIdLayer), m_pLayers, m_strLayer);
    // Brings m_nLayer into line with the combo's selection, and reads the other fields as well.
    UpdateData(true);
}

void CSetTinDlg::FillDecimationCombo() {
    platform::ComboBox combo(GetDlgItem(kIdDecimation));
    combo.ResetContent();
    // A factor of 0, as for no points, leaves the list empty and disabled.
    if (m_nDecimation < 1) {
        EnableDlgItem(kIdDecimation, false);
        return;
    }
    // Starts at the last entry, /32, which stays chosen if no factor matches.
    int chosen = static_cast<int>(std::size(kFactors)) - 1;
    for (int i = 0; i < static_cast<int>(std::size(kFactors)); ++i) {
        combo.AddString(platform::Format("/%d", kFactors[i]));
        if (kFactors[i] == m_nDecimation)
            chosen = i;
    }
    combo.SetCurSel(chosen);
    EnableDlgItem(kIdDecimation, true);
}

void CSetTinDlg::OnDecimationChanged() {
    const int i = platform::ComboBox(GetDlgItem(kIdDecimation)).GetCurSel();
    if (i >= 0 && i < static_cast<int>(std::size(kFactors)))
        m_nDecimation = 1 << i;
}

bool CSetTinDlg::OnNewLayer() {
    if (!m_pLayers || !AskNewSurfaceLayer(this, *m_pLayers))
        return false;
    // The new layer stays in the model even when this dialog is cancelled afterwards.
    m_strLayer = m_pLayers->back().name;
    FillLayerCombo();
    if (QWidget* ok = GetDlgItem(platform::kIdOk))
        ok->setFocus();
    return true;
}

// ---------------------------------------------------------------- the small ones

void CConnectTinDlg2::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAverage, m_bAverage);
    DDX_Text(dx, kIdLimit, m_dLimit);
    DDV_MinMaxDouble(dx, m_dLimit, 0.0, 1e12);
}

// The limit is a member so that the derived dialog can raise it: 500 is refused as an angle but
// accepted as a length.
void CDelLongTriDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdValue, m_dValue);
    DDV_MinMaxDouble(dx, m_dValue, 0.0, max_);
}

void COffsetElevationDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdZmin, m_strZmin);
    DDX_Text(dx, kIdZmax, m_strZmax);
    // No range is checked, so negative values are accepted.
    DDX_Text(dx, kIdValue, m_dValue);
}
