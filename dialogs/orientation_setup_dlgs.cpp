#include "dialogs/orientation_setup_dlgs.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/translate.h"
#include "core/geometry/layer.h"
#include "dialogs/app_link.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace setup_text = orientation_setup_text;

namespace {

std::string SetupText(unsigned id) {
    return platform::LoadString(id, setup_text::kTexts);
}

// The leading number of a text, 0 when it has none.
double LeadingNumber(const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- the method page

bool CSetOriMethodPage::SetMethodCode(int code) {
    if (code == kMethodBundle)
        m_nMethod = 0;
    else if (code == kMethodDlt)
        m_nMethod = 1;
    else
        return false;
    return true;
}

bool CSetOriMethodPage::GetMethodCode(int& code) const {
    if (m_nMethod == 0)
        code = kMethodBundle;
    else if (m_nMethod == 1)
        code = kMethodDlt;
    else
        return false;
    return true;
}

bool CSetOriMethodPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetOriMethodPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Radio(dx, kIdBundle, m_nMethod);
}

// ---------------------------------------------------------------- the control-point page

CSetOriGcpPage::CSetOriGcpPage() : PropertyPage(kIdd) {
    OnClicked(kIdInputAccuracy, [this] { OnInputAccuracy(); });
    OnClicked(kIdUnknown, [this] { UpdateControls(); });
    OnClicked(kIdReadFile, [this] { OnReadFile(); });
}

void CSetOriGcpPage::SetLayers(const std::vector<CLayer>* layers, const std::string& name) {
    m_pLayers = layers;
    m_strLayer = name;
    if (!layers)
        return;
    for (size_t i = 0; i < layers->size(); ++i)
        if ((*layers)[i].name == name)
            m_nLayer = static_cast<int>(i) + 1;
}

std::string CSetOriGcpPage::GetLayerName() const {
    if (!m_pLayers || m_nLayer < 1 || static_cast<size_t>(m_nLayer) > m_pLayers->size())
        return {};
    return (*m_pLayers)[static_cast<size_t>(m_nLayer - 1)].name;
}

bool CSetOriGcpPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    const std::string unit = platform::FillMessage("[%s]", CurrentUnitName());
    for (int id : {kIdUnitSX, kIdUnitSY, kIdUnitSZ})
        SetDlgItemText(id, unit);
    FillLayerCombo();
    UpdateControls();
    // Registered once the fields hold the model's values, so that opening copies nothing.
    OnNotify(kIdSX, platform::notify::kEditChange, [this] { OnChangeSX(); });
    return true;
}

bool CSetOriGcpPage::OnSetActive() {
    if (!PropertyPage::OnSetActive())
        return false;
    UpdateControls();
    return true;
}

void CSetOriGcpPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_CBIndex(dx, kIdLayer, m_nLayer);
    platform::DDX_Radio(dx, kIdInputAccuracy, m_nAccuracy);
    platform::DDX_Text(dx, kIdSX, m_dSX);
    platform::DDV_MinMaxDouble(dx, m_dSX, 0.0, kMaxAccuracy);
    platform::DDX_Text(dx, kIdSY, m_dSY);
    platform::DDV_MinMaxDouble(dx, m_dSY, 0.0, kMaxAccuracy);
    platform::DDX_Text(dx, kIdSZ, m_dSZ);
    platform::DDV_MinMaxDouble(dx, m_dSZ, 0.0, kMaxAccuracy);
}

void CSetOriGcpPage::UpdateControls() {
    UpdateData(true);
    const bool dlt = m_pMethodPage && m_pMethodPage->radio() == 1;
    EnableDlgItem(kIdInputAccuracy, !dlt);
    EnableDlgItem(kIdUnknown, !dlt);
    for (int id : {kIdSX, kIdSY, kIdSZ})
        EnableDlgItem(id, !dlt && m_nAccuracy != 1);
}

void CSetOriGcpPage::FillLayerCombo() {
    platform::ComboBox combo(GetDlgItem(kIdLayer));
    combo.ResetContent();
    combo.AddString(SetupText(setup_text::kNoLayer));
    if (m_pLayers)
        for (const CLayer& l : *m_pLayers)
            combo.AddString(l.name);
    combo.SetCurSel(0);
    if (!m_strLayer.empty())
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetLBText(i) == m_strLayer) {
                combo.SetCurSel(i);
                break;
            }
    UpdateData(true);
}

void CSetOriGcpPage::OnInputAccuracy() {
    UpdateControls();
    if (QWidget* sx = GetDlgItem(kIdSX)) {
        platform::Edit(sx).SetSel(0, -1);
        sx->setFocus();
    }
}

// One typed value sets all three; SY and SZ can be changed afterwards.
void CSetOriGcpPage::OnChangeSX() {
    if (syncing_)
        return;
    syncing_ = true;
    const std::string text = platform::Format("%g", LeadingNumber(GetDlgItemText(kIdSX)));
    SetDlgItemText(kIdSY, text);
    SetDlgItemText(kIdSZ, text);
    syncing_ = false;
}

void CSetOriGcpPage::OnReadFile() {
    if (!m_readPointFile || !m_pLayers)
        return;
    const size_t before = m_pLayers->size();
    m_readPointFile();
    if (m_pLayers->size() <= before)
        return;
    SetLayers(m_pLayers, m_strLayer);
    FillLayerCombo();
    if (m_refreshViews)
        m_refreshViews();
}

// ---------------------------------------------------------------- the sheet

CSetOriSheet::CSetOriSheet(const std::string& title, QWidget* parent, int startPage)
    : PropertySheet(title, parent, startPage) {
    AddPage(&m_methodPage);
    AddPage(&m_gcpPage);
    m_gcpPage.m_pMethodPage = &m_methodPage;
}

bool CSetOriSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    if (apply_button())
        apply_button()->hide();
    TranslateWindowTexts(this);
    return true;
}

bool RunOrientationSettingsSheet(COrientationSettings& settings, const std::vector<CLayer>& layers,
                                 int page, QWidget* parent, std::function<void()> readPointFile,
                                 std::function<void()> refreshViews) {
    // The known lengths have no page: a request for them shows the control points.
    const int start = page == 0 ? 0 : page == 1 || page == 2 ? 1 : 0;
    CSetOriSheet sheet(platform::LoadTranslatedString(setup_text::kSheetCaption), parent, start);
    if (!sheet.m_methodPage.SetMethodCode(settings.method))
        return false;
    CSetOriGcpPage& gcp = sheet.m_gcpPage;
    gcp.SetLayers(&layers, settings.controlLayer);
    gcp.m_readPointFile = std::move(readPointFile);
    gcp.m_refreshViews = std::move(refreshViews);
    // "Unknown" shows zeros.
    gcp.m_nAccuracy = settings.unknownAccuracy ? 1 : 0;
    gcp.m_dSX = settings.unknownAccuracy ? 0.0 : settings.sx;
    gcp.m_dSY = settings.unknownAccuracy ? 0.0 : settings.sy;
    gcp.m_dSZ = settings.unknownAccuracy ? 0.0 : settings.sz;
    if (sheet.DoModal() != platform::kIdOk)
        return false;
    int method = settings.method;
    if (!sheet.m_methodPage.GetMethodCode(method))
        return false;
    settings.method = method;
    settings.controlLayer = gcp.GetLayerName();
    settings.unknownAccuracy = gcp.m_nAccuracy != 0;
    settings.sx = settings.unknownAccuracy ? 0.0 : gcp.m_dSX;
    settings.sy = settings.unknownAccuracy ? 0.0 : gcp.m_dSY;
    settings.sz = settings.unknownAccuracy ? 0.0 : gcp.m_dSZ;
    return true;
}

// ---------------------------------------------------------------- image registration

std::vector<std::string> ListImageFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const std::string ext = platform::MakeLower(entry.path().extension().string());
        if (ext == ".bmp" || ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff")
            out.push_back(folder + entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

CDirImgListDlg::CDirImgListDlg(QWidget* parent) : Dialog(kIdd, parent) {}

bool CDirImgListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    const std::string image = SetupText(setup_text::kImageColumn);
    const std::string folder = SetupText(setup_text::kFolderColumn);
    m_list.InsertColumn(0, image, platform::LVCFMT_LEFT, 180);
    m_list.InsertColumn(1, folder, platform::LVCFMT_LEFT, 280);
    m_combo.ResetContent();
    for (const std::string& name : m_cameraNames)
        m_combo.AddString(name);
    m_combo.LimitText(kMaxCameraName);
    m_combo.SetWindowText(m_strCameraName.substr(0, kMaxCameraName));
    OnClicked(kIdBrowse, [this] { OnBrowse(); });
    OnClicked(kIdSelectAll, [this] { SelectAll(true); });
    OnClicked(kIdSelectNone, [this] { SelectAll(false); });
    OnNotify(kIdList, platform::notify::kItemChanged, [this] { OnSelectionChanged(); });
    if (!m_strFolder.empty())
        ListFolder(m_strFolder);
    return true;
}

void CDirImgListDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdList, m_list);
    platform::DDX_Control(dx, kIdCamera, m_combo);
}

void CDirImgListDlg::ListFolder(const std::string& folder) {
    m_strFolder = platform::WithTrailingSlash(folder);
    m_images = ListImageFiles(m_strFolder);
    m_selectionOrder.clear();
    SetDlgItemText(kIdFolder, m_strFolder);
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_images.size(); ++i) {
        const int row = m_list.InsertItem(static_cast<int>(i),
                                          std::filesystem::path(m_images[i]).filename().string(),
                                          static_cast<platform::ItemData>(i));
        m_list.SetItemText(row, 1, m_strFolder);
    }
    m_selectionOrder.clear();
}

void CDirImgListDlg::OnBrowse() {
    platform::FileDialog dlg(true, "cmr", {}, "Camera Files(*.cmr)|*.cmr|All Files(*.*)|*.*||");
    if (!m_strFolder.empty())
        dlg.request().initial_folder = m_strFolder;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    const std::filesystem::path chosen(dlg.GetPathName());
    if (platform::EqualsNoCase(chosen.extension().string(), ".cmr"))
        m_combo.SetWindowText(chosen.stem().string().substr(0, kMaxCameraName));
    ListFolder(chosen.parent_path().string());
}

// The rows keep the order they were selected in: rows let go leave it, new ones join it
// at the end.
void CDirImgListDlg::OnSelectionChanged() {
    std::vector<int> order;
    for (int i : m_selectionOrder)
        if (i >= 0 && i < m_list.GetItemCount() && m_list.IsSelected(i))
            order.push_back(i);
    for (int i = m_list.GetNextItem(-1, platform::LVNI_SELECTED); i >= 0;
         i = m_list.GetNextItem(i, platform::LVNI_SELECTED))
        if (std::find(order.begin(), order.end(), i) == order.end())
            order.push_back(i);
    m_selectionOrder = order;
}

void CDirImgListDlg::SelectAll(bool on) {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetSelected(i, on);
    OnSelectionChanged();
}

void CDirImgListDlg::OnOK() {
    OnSelectionChanged();
    if (m_selectionOrder.empty()) {
        platform::ShowMessage(SetupText(setup_text::kNoImageSelected));
        return;
    }
    const std::string name = platform::Trim(m_combo.GetWindowText());
    if (name.empty()) {
        platform::ShowMessage(SetupText(setup_text::kNoCameraName));
        return;
    }
    if (std::find(m_cameraNames.begin(), m_cameraNames.end(), name) == m_cameraNames.end() &&
        platform::ShowMessage(platform::FillMessage(SetupText(setup_text::kNewCamera), name), {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    m_strCameraName = name;
    Dialog::OnOK();
}
