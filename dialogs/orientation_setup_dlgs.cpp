#include "dialogs/orientation_setup_dlgs.h"

#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/translate.h"
#include "core/geometry/layer.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"

namespace setup_text = orientation_setup_text;

namespace {

std::string SetupText(unsigned id) {
    return platform::LoadString(id, setup_text::kTexts);
}

std::string LengthCell(double value) {
    return platform::Format("%.4lf", value);
}

}  // namespace

// ---------------------------------------------------------------- the method page

bool CSetOriMethodPage::SetMethod(int method) {
    if (method == kMethodBundle)
        m_nRadio = 0;
    else if (method == kMethodDlt)
        m_nRadio = 1;
    else
        return false;
    return true;
}

bool CSetOriMethodPage::GetMethod(int& method) const {
    if (m_nRadio == 0)
        method = kMethodBundle;
    else if (m_nRadio == 1)
        method = kMethodDlt;
    else
        return false;
    return true;
}

void CSetOriMethodPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Radio(dx, kIdBundle, m_nRadio);
}

// ---------------------------------------------------------------- the control-point page

void CSetOriGcpPage::SetDocument(const std::vector<CLayer>& layers,
                                 const std::string& controlLayer) {
    m_layers.clear();
    for (const CLayer& l : layers)
        m_layers.push_back(l.name);
    m_strLayer = controlLayer;
}

bool CSetOriGcpPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    OnClicked(kIdInputAccuracy, [this] {
        m_bUnknown = 0;
        EnableAccuracies();
    });
    OnClicked(kIdUnknown, [this] {
        m_bUnknown = 1;
        EnableAccuracies();
    });
    EnableAccuracies();
    return true;
}

void CSetOriGcpPage::EnableAccuracies() {
    for (int id : {kIdSX, kIdSY, kIdSZ})
        EnableDlgItem(id, m_bUnknown == 0);
}

void CSetOriGcpPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdLayer, m_combo);
    if (!dx.save()) {
        m_combo.ResetContent();
        m_combo.AddString("");
        for (const std::string& name : m_layers)
            m_combo.AddString(name);
        const int found = m_strLayer.empty() ? 0 : m_combo.FindStringExact(0, m_strLayer);
        m_combo.SetCurSel(found > 0 ? found : 0);
    } else {
        const int sel = m_combo.GetCurSel();
        m_strLayer = sel > 0 ? m_combo.GetLBText(sel) : std::string();
    }
    int radio = m_bUnknown ? 1 : 0;
    platform::DDX_Radio(dx, kIdInputAccuracy, radio);
    if (dx.save())
        m_bUnknown = radio == 1 ? 1 : 0;
    platform::DDX_Text(dx, kIdSX, m_dSX);
    platform::DDX_Text(dx, kIdSY, m_dSY);
    platform::DDX_Text(dx, kIdSZ, m_dSZ);
}

// ---------------------------------------------------------------- the known-length page

CSetOriLengPage::CSetOriLengPage() : PropertyPage(kIdd) {}

bool CSetOriLengPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    for (int c = 0; c < 4; ++c) {
        const std::string title = SetupText(setup_text::kLengthColumns + unsigned(c));
        m_list.InsertColumn(c, title, c < 2 ? platform::LVCFMT_LEFT : platform::LVCFMT_RIGHT,
                            m_list.GetStringWidth(title) + 40);
    }
    OnClicked(kIdAdd, [this] { OnAdd(); });
    OnClicked(kIdDelete, [this] { OnDelete(); });
    FillList();
    return true;
}

void CSetOriLengPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdList, m_list);
}

void CSetOriLengPage::FillList() {
    m_list.DeleteAllItems();
    for (const CLength& l : m_lengths) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), l.firstName);
        m_list.SetItemText(row, 1, l.secondName);
        m_list.SetItemText(row, 2, LengthCell(l.distance));
        m_list.SetItemText(row, 3, LengthCell(l.accuracy));
    }
}

void CSetOriLengPage::OnAdd() {
    CLength l;
    l.firstName = platform::Trim(GetDlgItemText(kIdName1));
    l.secondName = platform::Trim(GetDlgItemText(kIdName2));
    const std::string distance = platform::Trim(GetDlgItemText(kIdDistance));
    const std::string accuracy = platform::Trim(GetDlgItemText(kIdAccuracy));
    char* end = nullptr;
    l.distance = std::strtod(distance.c_str(), &end);
    const bool distanceRead = !distance.empty() && end && *end == '\0';
    l.accuracy = accuracy.empty() ? 0.0 : std::strtod(accuracy.c_str(), &end);
    const bool accuracyRead = accuracy.empty() || (end && *end == '\0');
    if (l.firstName.empty() || l.secondName.empty() || !distanceRead || !(l.distance > 0.0) ||
        !accuracyRead || l.accuracy < 0.0) {
        platform::ShowMessage(SetupText(setup_text::kBadLength));
        return;
    }
    m_lengths.push_back(l);
    FillList();
    for (int id : {kIdName1, kIdName2, kIdDistance, kIdAccuracy})
        SetDlgItemText(id, "");
    SetModified();
}

void CSetOriLengPage::OnDelete() {
    const int row = m_list.GetNextItem(-1, platform::LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_lengths.size()))
        return;
    m_lengths.erase(m_lengths.begin() + row);
    FillList();
    SetModified();
}

// ---------------------------------------------------------------- bundle and DLT pages

bool CSetBundlePage::OnInitDialog() {
    platform::ComboBox combo(GetDlgItem(kIdType));
    for (unsigned k = 0; k < 5; ++k)
        combo.AddString(SetupText(setup_text::kTypeNames + k));
    return PropertyPage::OnInitDialog();
}

void CSetBundlePage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_CBIndex(dx, kIdType, m_nType);
    platform::DDX_Radio(dx, kIdSuccessive, m_nInitialParameter);
}

bool CSetDltPage::OnInitDialog() {
    platform::ComboBox combo(GetDlgItem(kIdType));
    for (unsigned k = 0; k < 4; ++k)
        combo.AddString(SetupText(setup_text::kTypeNames + k));
    return PropertyPage::OnInitDialog();
}

void CSetDltPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_CBIndex(dx, kIdType, m_nType);
}

// ---------------------------------------------------------------- the sheet

CSetOriSheet::CSetOriSheet(const std::string& title, QWidget* parent, int startPage)
    : PropertySheet(title, parent, startPage) {
    AddPage(&m_methodPage);
    AddPage(&m_gcpPage);
    AddPage(&m_lengthPage);
    AddPage(&m_bundlePage);
    AddPage(&m_dltPage);
}

bool CSetOriSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    if (apply_button())
        apply_button()->hide();
    TranslateWindowTexts(this);
    return true;
}

bool RunOrientationSettingsSheet(COrientationSettings& settings, const std::vector<CLayer>& layers,
                                 int page, QWidget* parent) {
    CSetOriSheet sheet(platform::LoadTranslatedString(setup_text::kSheetCaption), parent,
                       page >= 0 && page <= 2 ? page : 0);
    if (!sheet.m_methodPage.SetMethod(settings.method))
        return false;
    sheet.m_gcpPage.SetDocument(layers, settings.controlLayer);
    // "Unknown" shows zeros.
    sheet.m_gcpPage.m_bUnknown = settings.unknownAccuracy ? 1 : 0;
    sheet.m_gcpPage.m_dSX = settings.unknownAccuracy ? 0.0 : settings.sx;
    sheet.m_gcpPage.m_dSY = settings.unknownAccuracy ? 0.0 : settings.sy;
    sheet.m_gcpPage.m_dSZ = settings.unknownAccuracy ? 0.0 : settings.sz;
    sheet.m_lengthPage.SetLengths(settings.lengths);
    sheet.m_bundlePage.m_nType = settings.bundleType;
    sheet.m_bundlePage.m_nInitialParameter = settings.initialParameterMethod;
    sheet.m_dltPage.m_nType = settings.dltType;
    if (sheet.DoModal() != platform::kIdOk)
        return false;
    int method = settings.method;
    if (!sheet.m_methodPage.GetMethod(method))
        return false;
    settings.method = method;
    settings.controlLayer = sheet.m_gcpPage.GetLayerName();
    settings.unknownAccuracy = sheet.m_gcpPage.m_bUnknown != 0;
    settings.sx = settings.unknownAccuracy ? 0.0 : sheet.m_gcpPage.m_dSX;
    settings.sy = settings.unknownAccuracy ? 0.0 : sheet.m_gcpPage.m_dSY;
    settings.sz = settings.unknownAccuracy ? 0.0 : sheet.m_gcpPage.m_dSZ;
    sheet.m_lengthPage.GetLengths(settings.lengths);
    settings.bundleType = sheet.m_bundlePage.m_nType;
    settings.initialParameterMethod = sheet.m_bundlePage.m_nInitialParameter;
    settings.dltType = sheet.m_dltPage.m_nType;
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
