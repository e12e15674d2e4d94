/*
 * Drives two surface dialogs built on a common layer part, and a dialog that asks for a constant
 * elevation. CSurfaceLayerDlg fills the layer combo, adds new layers and enables controls by the
 * check boxes; the derived classes call its initialisation first and then add their own. Layers,
 * pair names and pair flags are held by pointer, so they must outlive the dialog. New layers and
 * pair choices go straight into the caller's vectors, before OK or Cancel is pressed.
 */
#include "dialogs/stereo_dlgs.h"

#include <QLineEdit>
#include <QWidget>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "dialogs/layer_dlgs.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"

namespace {

// "m" becomes "[m]"; an empty unit falls back to the application's current one.
std::string UnitLabel(const std::string& unit) {
    return platform::FillMessage("[%s]", unit.empty() ? CurrentUnitName() : unit);
}

}  // namespace

std::string SurfaceLayerName(const std::vector<CLayer>* layers, int index) {
    // The negative test comes before the cast, which would turn -1 into a huge size. With three
    // layers, only 0 to 2 give a name.
    if (!layers || index < 0 || static_cast<size_t>(index) >= layers->size())
        return {};
    return (*layers)[static_cast<size_t>(index)].name;
}

// ---------------------------------------------------------------- CSurfaceLayerDlg

CSurfaceLayerDlg::CSurfaceLayerDlg(unsigned idd, QWidget* parent) : Dialog(idd, parent) {
    OnClicked(kIdNewLayer, [this] { OnNewLayer(); });
    // UpdateControls is virtual, so these clicks also run the version of a derived dialog.
    OnClicked(kIdTextureMapping, [this] { UpdateControls(); });
    OnClicked(kIdBreakline, [this] { UpdateControls(); });
}

void CSurfaceLayerDlg::SetLayers(std::vector<CLayer>* layers, const std::string& current) {
    m_pLayers = layers;
    // The layer to preselect is kept by name; FillLayerCombo turns it into an index.
    m_strLayer = current;
}

bool CSurfaceLayerDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // This reads the controls while the combo is still unfilled, so the value it leaves in
    // m_nLayer is provisional; FillLayerCombo reads them again.
    UpdateControls();
    FillLayerCombo();
    return true;
}

void CSurfaceLayerDlg::UpdateControls() {
    UpdateData(true);
    const bool texture = IsDlgButtonChecked(kIdTextureMapping) != 0;
    for (int id : {kIdLeftImage, kIdRightImage, kIdCombineImages})
        EnableDlgItem(id, texture);
}

void CSurfaceLayerDlg::FillLayerCombo() {
    CSetDataLayerDlg::FillLayerNames(GetDlgItem(kIdLayer), m_pLayers, m_strLayer);
    // Brings the index of the preselected entry into m_nLayer, which GetLayerName relies on.
    UpdateData(true);
}

bool CSurfaceLayerDlg::OnNewLayer() {
    if (!m_pLayers)
        return false;
    if (!AskNewSurfaceLayer(this, *m_pLayers))
        return false;
    // The new layer was appended, so it is the last one; refilling the combo with its name selects
    // it.
    m_strLayer = m_pLayers->back().name;
    FillLayerCombo();
    if (QWidget* ok = GetDlgItem(platform::kIdOk))
        ok->setFocus();
    return true;
}

// ---------------------------------------------------------------- CSetDsmDlg

CSetDsmDlg::CSetDsmDlg(QWidget* parent) : CSurfaceLayerDlg(kIdd, parent) {
    OnClicked(kIdFitOutline, [this] { UpdateControls(); });
    OnClicked(kIdSelectPair, [this] { OnSelectPair(); });
}

void CSetDsmDlg::SetPairs(const std::vector<std::string>* names, std::vector<int>* flags) {
    m_pPairNames = names;
    m_pPairFlags = flags;
    // A copy of the flags as handed over. OnSelectPair offers pairs by this copy, so a pair
    // switched off in one selection can still be switched on in the next.
    m_arPairOffered = flags ? *flags : std::vector<int>{};
}

bool CSetDsmDlg::OnInitDialog() {
    CSurfaceLayerDlg::OnInitDialog();
    SetDlgItemText(kIdUnit, UnitLabel(m_strUnit));
    // Without a selection window only a single pair can be chosen by the button.
    EnableDlgItem(kIdSelectPair, m_pPairNames != nullptr && m_pPairFlags != nullptr &&
                                     (m_pPairNames->size() == 1 || m_selectPairs != nullptr));
    return true;
}

void CSetDsmDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdBreakline, m_bBreakline);
    DDX_Check(dx, kIdFitOutline, m_bFitOutline);
    DDX_Check(dx, kIdTextureMapping, m_bTextureMapping);
    DDX_CBIndex(dx, kIdLayer, m_nLayer);
    DDX_Text(dx, kIdInterval, m_dMeshInterval);
    DDX_Radio(dx, kIdLeftImage, m_nTextureImage);
    DDX_Check(dx, kIdMean, m_bMean);
    DDX_Check(dx, kIdMedian, m_bMedian);
}

void CSetDsmDlg::OnSelectPair() {
    if (!m_pPairNames || !m_pPairFlags)
        return;
    std::vector<int>& flags = *m_pPairFlags;
    if (m_pPairNames->size() == 1) {
        flags.assign(1, 1);
        return;
    }
    // Names and flags belong to the caller and may have changed size since SetPairs; the loops
    // below use one index for all three vectors.
    if (m_pPairNames->size() != m_arPairOffered.size() || flags.size() != m_arPairOffered.size())
        return;
    std::vector<std::string> names;
    std::vector<int> chosen;
    // Packs the offered pairs together. Offered flags 1, 0, 1 hand over the first and third pair
    // with their current flags.
    for (size_t i = 0; i < m_arPairOffered.size(); ++i) {
        if (m_arPairOffered[i] == 0)
            continue;
        names.push_back((*m_pPairNames)[i]);
        chosen.push_back(flags[i]);
    }
    if (!m_selectPairs || !m_selectPairs(names, chosen))
        return;
    // Unpacks in the same order: k moves on only at offered pairs. If the first and third were
    // offered and come back as 1, 0, those two flags become 1 and 0 while the second keeps its
    // value. The bound on k covers a callback that shortened the vector.
    for (size_t i = 0, k = 0; i < m_arPairOffered.size(); ++i)
        if (m_arPairOffered[i] != 0 && k < chosen.size())
            flags[i] = chosen[k++] != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- CPolyToFaceDlg

CPolyToFaceDlg::CPolyToFaceDlg(QWidget* parent) : CSurfaceLayerDlg(kIdd, parent) {
    OnClicked(kIdMeshDivision, [this] { UpdateControls(); });
}

bool CPolyToFaceDlg::OnInitDialog() {
    // The base initialisation calls the virtual UpdateControls, so the interval edit already
    // follows its check box here.
    CSurfaceLayerDlg::OnInitDialog();
    SetDlgItemText(kIdUnit, UnitLabel(m_strUnit));
    return true;
}

void CPolyToFaceDlg::UpdateControls() {
    CSurfaceLayerDlg::UpdateControls();
    EnableDlgItem(kIdInterval, IsDlgButtonChecked(kIdMeshDivision) != 0);
}

void CPolyToFaceDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdTextureMapping, m_bTextureMapping);
    DDX_CBIndex(dx, kIdLayer, m_nLayer);
    DDX_Text(dx, kIdInterval, m_dInterval);
    DDX_Radio(dx, kIdLeftImage, m_nTextureImage);
    DDX_Check(dx, kIdBreakline, m_bBreakline);
    DDX_Check(dx, kIdMeshDivision, m_bMeshDivision);
    DDX_Check(dx, kIdMean, m_bMean);
    DDX_Check(dx, kIdMedian, m_bMedian);
}

// ---------------------------------------------------------------- CHorzPolylineDlg

CHorzPolylineDlg::CHorzPolylineDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdMeasure, [this] { UpdateEdit(); });
    OnClicked(kIdInput, [this] {
        // The edit must be enabled before it can take the focus. Its text is then selected, so
        // that typing replaces the old elevation.
        UpdateEdit();
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdZ))) {
            edit->setFocus();
            edit->selectAll();
        }
    });
}

bool CHorzPolylineDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdUnit, UnitLabel(m_strUnit));
    UpdateEdit();
    return true;
}

void CHorzPolylineDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdZ, m_dZ);
    DDX_Radio(dx, kIdMeasure, m_nSource);
}

void CHorzPolylineDlg::UpdateEdit() {
    UpdateData(true);
    // Only source 0, the measured elevation, locks the edit; -1, with no source chosen, leaves it
    // open.
    EnableDlgItem(kIdZ, m_nSource != 0);
}
