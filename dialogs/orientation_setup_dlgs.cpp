/*
 * Runs the dialogs that prepare an orientation: a modal sheet with five settings pages, a picker
 * that loads a folder's images as thumbnails and ties the chosen ones to a camera name, and two
 * small message dialogs. RunOrientationSettingsSheet copies a COrientationSettings into the page
 * members, shows the sheet and copies the members back only after OK. The pages move values
 * between members and controls in DoDataExchange, and the control-point page also looks at the
 * method page to decide which of its fields are enabled. The image picker asks for a folder first,
 * opens, and then loads the thumbnails from the event loop. Its selection order is copied from the
 * tile strip after each click or select-all, and again on OK.
 */
#include "dialogs/orientation_setup_dlgs.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/translate.h"
#include "core/geometry/layer.h"
#include "dialogs/app_link.h"
#include "dialogs/progress_dlg.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input.h"

namespace setup_text = orientation_setup_text;

namespace {

std::string SetupText(unsigned id) {
    return platform::LoadString(id, setup_text::kTexts);
}

}  // namespace

// ---------------------------------------------------------------- the method page

bool CSetOriMethodPage::SetMethodCode(int code) {
    // The member is the zero-based radio index, not the stored code: bundle is 0 and DLT is 1. An
    // unknown code leaves the index as it was and returns false, which makes
    // RunOrientationSettingsSheet give up before the sheet is shown.
    if (code == kMethodBundle)
        m_nMethod = 0;
    else if (code == kMethodDlt)
        m_nMethod = 1;
    else
        return false;
    return true;
}

// The reverse of SetMethodCode. With any other index, such as no button chosen, code is left
// untouched and the caller must not use it.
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
    OnClicked(kIdUnknown, [this] { OnUnknown(); });
    OnClicked(kIdReadFile, [this] { OnReadFile(); });
}

// Keeps the pointer and not a copy, so the vector must outlive the page; OnReadFile relies on
// seeing it grow.
void CSetOriGcpPage::SetLayers(const std::vector<CLayer>* layers, const std::string& name) {
    m_pLayers = layers;
    m_strLayer = name;
    if (!layers)
        return;
    // m_nLayer is the combo index, where entry 0 stands for no layer, so layer i of the vector is
    // entry i + 1. With layers A, B, C the name B gives 2. A name that is not found leaves
    // m_nLayer alone.
    for (size_t i = 0; i < layers->size(); ++i)
        if ((*layers)[i].name == name)
            m_nLayer = static_cast<int>(i) + 1;
}

std::string CSetOriGcpPage::GetLayerName() const {
    // Entry 0 and an index past the end both give an empty name. Otherwise the index is shifted
    // back by one: entry 2 reads element 1.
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
    // The combo must be filled before UpdateControls, which reads the controls back into the
    // members.
    FillLayerCombo();
    UpdateControls();
    // Registered once the fields hold the model's values, so that opening copies nothing.
    OnNotify(kIdSX, platform::notify::kEditChange, [this] { OnChangeSX(); });
    return true;
}

bool CSetOriGcpPage::OnSetActive() {
    if (!PropertyPage::OnSetActive())
        return false;
    // The method may have been changed on the other page since this one was last shown, so the
    // enabled state is worked out again on each activation.
    UpdateControls();
    return true;
}

void CSetOriGcpPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_CBIndex(dx, kIdLayer, m_nLayer);
    // The radio group starts at the "input accuracy" button, so m_nAccuracy is 0 for typed values
    // and 1 for unknown.
    platform::DDX_Radio(dx, kIdInputAccuracy, m_nAccuracy);
    platform::DDX_Text(dx, kIdSX, m_dSX);
    platform::DDV_MinMaxDouble(dx, m_dSX, 0.0, kMaxAccuracy);
    platform::DDX_Text(dx, kIdSY, m_dSY);
    platform::DDV_MinMaxDouble(dx, m_dSY, 0.0, kMaxAccuracy);
    platform::DDX_Text(dx, kIdSZ, m_dSZ);
    platform::DDV_MinMaxDouble(dx, m_dSZ, 0.0, kMaxAccuracy);
}

void CSetOriGcpPage::UpdateControls() {
    // Reads the controls first, because the test below needs the accuracy button as it stands now
    // and not as it was when the page opened.
    UpdateData(true);
    // Index 1 is DLT, as in SetMethodCode. DLT turns off both accuracy buttons and the three
    // fields; with the bundle method only "unknown" turns off the fields. Without a linked method
    // page the bundle rules apply.
    const bool dlt = m_pMethodPage && m_pMethodPage->radio() == 1;
    EnableDlgItem(kIdInputAccuracy, !dlt);
    EnableDlgItem(kIdUnknown, !dlt);
    for (int id : {kIdSX, kIdSY, kIdSZ})
        EnableDlgItem(id, !dlt && m_nAccuracy != 1);
}

void CSetOriGcpPage::FillLayerCombo() {
    platform::ComboBox combo(GetDlgItem(kIdLayer));
    combo.ResetContent();
    // This extra first entry is what shifts the layer indexes by one; SetLayers and GetLayerName
    // depend on it.
    combo.AddString(SetupText(setup_text::kNoLayer));
    if (m_pLayers)
        for (const CLayer& l : *m_pLayers)
            combo.AddString(l.name);
    combo.SetCurSel(0);
    // Looks the name up in the combo itself, so a name missing from the layers leaves the first
    // entry, no layer, selected.
    if (!m_strLayer.empty())
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetLBText(i) == m_strLayer) {
                combo.SetCurSel(i);
                break;
            }
    // Brings m_nLayer into line with the entry just selected, since GetLayerName works from the
    // member.
    UpdateData(true);
}

void CSetOriGcpPage::OnUnknown() {
    UpdateControls();
}

void CSetOriGcpPage::OnInputAccuracy() {
    UpdateControls();
    // Puts the cursor in SX with its text selected, so typing replaces the old value at once. This
    // comes after UpdateControls, which has enabled the field by then.
    if (QWidget* sx = GetDlgItem(kIdSX)) {
        platform::Edit(sx).SetSel(0, -1);
        sx->setFocus();
    }
}

// One typed value sets all three; SY and SZ can be changed afterwards.
void CSetOriGcpPage::OnChangeSX() {
    if (syncing_)
        return;
    // While the flag is set, a change notice raised by the writes below returns at once.
    syncing_ = true;
    // The text goes through a number and back, so SY and SZ get a tidy form: 0.0050 in SX is
    // copied as 0.005. "%g" keeps six significant digits, so 1.2345678 becomes 1.23457.
    const std::string text = platform::Format("%g", platform::AtoF(GetDlgItemText(kIdSX).c_str()));
    SetDlgItemText(kIdSY, text);
    SetDlgItemText(kIdSZ, text);
    syncing_ = false;
}

void CSetOriGcpPage::OnReadFile() {
    if (!m_readPointFile || !m_pLayers)
        return;
    // The callback reports nothing back; success is judged by whether it added layers to the
    // vector m_pLayers points to. If the count has not grown, the combo and the views are left
    // alone.
    const size_t before = m_pLayers->size();
    m_readPointFile();
    if (m_pLayers->size() <= before)
        return;
    // The indexes are looked up again by name, and the combo is rebuilt so that it lists the new
    // layers too.
    SetLayers(m_pLayers, m_strLayer);
    FillLayerCombo();
    if (m_refreshViews)
        m_refreshViews();
}

// ---------------------------------------------------------------- the known-length page

CSetOriLengPage::CSetOriLengPage() : PropertyPage(kIdd) {
    OnClicked(kIdAdd, [this] { AddLength(); });
    OnClicked(kIdDelete, [this] { DeleteLength(); });
}

void CSetOriLengPage::SetLengths(const std::vector<CLength>& lengths) {
    m_lengths = lengths;
    // Before the window exists only the member is set; OnInitDialog then fills the list from it.
    if (GetDlgItem(kIdList))
        FillList();
}

void CSetOriLengPage::GetLengths(std::vector<CLength>& out) const {
    out = m_lengths;
}

bool CSetOriLengPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    platform::ListCtrl list(GetDlgItem(kIdList));
    const std::string unit = platform::FillMessage(" [%s]", CurrentUnitName());
    // The columns must be in place before FillList writes rows into them.
    list.InsertColumn(0, SetupText(setup_text::kPointName1), platform::LVCFMT_LEFT, 90);
    list.InsertColumn(1, SetupText(setup_text::kPointName2), platform::LVCFMT_LEFT, 90);
    list.InsertColumn(2, SetupText(setup_text::kDistance) + unit, platform::LVCFMT_RIGHT, 100);
    list.InsertColumn(3, SetupText(setup_text::kAccuracy) + unit, platform::LVCFMT_RIGHT, 100);
    FillList();
    return true;
}

// The fields below the list are read by "Add" only: leaving the page with a half-typed
// length must not hold the sheet.
void CSetOriLengPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
}

namespace {

// A typed number, NaN for text that is not one.
double LengthFieldValue(const std::string& text) {
    const std::string t = platform::Trim(text);
    if (t.empty())
        return std::nan("");
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' ? v : std::nan("");
}

}  // namespace

// Rebuilds the rows in the order of m_lengths, so that a row number is also an index into the
// vector. DeleteLength depends on this; sorting the list alone would make it erase the wrong
// length.
void CSetOriLengPage::FillList() {
    platform::ListCtrl list(GetDlgItem(kIdList));
    list.DeleteAllItems();
    for (const CLength& l : m_lengths) {
        const int row = list.InsertItem(list.GetItemCount(), l.firstName);
        list.SetItemText(row, 1, l.secondName);
        list.SetItemText(row, 2, platform::Format("%.4f", l.distance));
        list.SetItemText(row, 3, platform::Format("%.4f", l.accuracy));
    }
}

bool CSetOriLengPage::AddLength() {
    // With a window the typed fields replace the members; without one, the values already in the
    // members are checked and added as they are.
    if (GetDlgItem(kIdList)) {
        m_strName1 = GetDlgItemText(kIdName1);
        m_strName2 = GetDlgItemText(kIdName2);
        // Text that is not wholly a number, such as "12m" or an empty field, becomes NaN. The
        // check below is written as !(distance > 0), which is true for NaN, so such input is
        // refused like a negative one.
        m_dDistance = LengthFieldValue(GetDlgItemText(kIdDistance));
        // No accuracy typed: the length is taken as exact.
        const std::string accuracy = GetDlgItemText(kIdAccuracy);
        m_dAccuracy = platform::Trim(accuracy).empty() ? 0.0 : LengthFieldValue(accuracy);
    }
    const std::string first = platform::Trim(m_strName1);
    const std::string second = platform::Trim(m_strName2);
    // A length must tie two different points and cannot be negative or zero; the accuracy
    // is a standard deviation.
    if (first.empty() || second.empty() || first == second || !(m_dDistance > 0.0) ||
        !(m_dAccuracy >= 0.0) || !std::isfinite(m_dDistance) || !std::isfinite(m_dAccuracy)) {
        // The fields are not cleared on refusal, so the user can correct the entry.
        platform::ShowMessage(SetupText(setup_text::kBadLength));
        return false;
    }
    CLength l;
    l.firstName = first;
    l.secondName = second;
    l.distance = m_dDistance;
    l.accuracy = m_dAccuracy;
    m_lengths.push_back(l);
    // The fields are emptied only after the length has been stored.
    if (GetDlgItem(kIdList)) {
        FillList();
        for (int id : {kIdName1, kIdName2, kIdDistance, kIdAccuracy})
            SetDlgItemText(id, "");
    }
    return true;
}

bool CSetOriLengPage::DeleteLength() {
    if (!GetDlgItem(kIdList))
        return false;
    platform::ListCtrl list(GetDlgItem(kIdList));
    // Searching from -1 finds the first selected row; no selection gives a negative row and
    // nothing is deleted.
    const int row = list.GetNextItem(-1, platform::LVNI_SELECTED);
    if (row < 0 || static_cast<size_t>(row) >= m_lengths.size())
        return false;
    m_lengths.erase(m_lengths.begin() + row);
    FillList();
    return true;
}

// ---------------------------------------------------------------- the adjustment pages

bool CSetBundlePage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetBundlePage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    // Two separate radio groups, each read as a zero-based index from its first button.
    // RunOrientationSettingsSheet limits the first to 0 to 4 and the second to 0 or 1 before they
    // get here.
    platform::DDX_Radio(dx, kIdNormal, m_nBundleType);
    platform::DDX_Radio(dx, kIdInitialOrientation, m_nInitialMethod);
}

bool CSetDltPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetDltPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Radio(dx, kIdNormal, m_nDltType);
}

// ---------------------------------------------------------------- the sheet

CSetOriSheet::CSetOriSheet(const std::string& title, QWidget* parent, int startPage)
    : PropertySheet(title, parent, startPage) {
    // The order of these calls fixes the page numbers: 0 is the method, 1 the control points, 2
    // the known lengths. RunOrientationSettingsSheet counts on it for the start page. The pages
    // are members of the sheet, so the pointers stay valid as long as it lives.
    AddPage(&m_methodPage);
    AddPage(&m_gcpPage);
    AddPage(&m_lengPage);
    AddPage(&m_bundlePage);
    AddPage(&m_dltPage);
    // Lets the control-point page see which method is chosen while the sheet is open.
    m_gcpPage.m_pMethodPage = &m_methodPage;
}

bool CSetOriSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    // Settings are taken over only when the sheet ends with OK, so there is nothing for an Apply
    // button to do.
    if (apply_button())
        apply_button()->hide();
    TranslateWindowTexts(this);
    return true;
}

// Returns true only when the settings were changed over to the sheet's values. On cancel, or with
// a method code the page does not know, they stay exactly as they came in. The layers must be the
// vector that readPointFile adds to, because the page watches its size.
bool RunOrientationSettingsSheet(COrientationSettings& settings, const std::vector<CLayer>& layers,
                                 int page, QWidget* parent, std::function<void()> readPointFile,
                                 std::function<void()> refreshViews) {
    // Only the first three pages can be asked for; a request for page 3 or -1 opens page 0.
    const int start = page >= 0 && page <= 2 ? page : 0;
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
    sheet.m_lengPage.SetLengths(settings.lengths);
    // Stored values outside the radio groups are pulled to the nearest button, so 7 shows as 4 and
    // -1 as 0. After OK the limited value is what gets saved.
    sheet.m_bundlePage.m_nBundleType = std::clamp(settings.bundleType, 0, 4);
    sheet.m_bundlePage.m_nInitialMethod = settings.initialParameterMethod == 1 ? 1 : 0;
    sheet.m_dltPage.m_nDltType = std::clamp(settings.dltType, 0, 3);
    if (sheet.DoModal() != platform::kIdOk)
        return false;
    // Read into a local first, so a failure here leaves the settings untouched; the writes begin
    // only below this check.
    int method = settings.method;
    if (!sheet.m_methodPage.GetMethodCode(method))
        return false;
    settings.method = method;
    settings.controlLayer = gcp.GetLayerName();
    settings.unknownAccuracy = gcp.m_nAccuracy != 0;
    // Must follow the assignment of unknownAccuracy above, as it tests the new value. With
    // "unknown" chosen, numbers still standing in the fields are dropped and zeros stored.
    settings.sx = settings.unknownAccuracy ? 0.0 : gcp.m_dSX;
    settings.sy = settings.unknownAccuracy ? 0.0 : gcp.m_dSY;
    settings.sz = settings.unknownAccuracy ? 0.0 : gcp.m_dSZ;
    sheet.m_lengPage.GetLengths(settings.lengths);
    settings.bundleType = sheet.m_bundlePage.m_nBundleType;
    settings.initialParameterMethod = sheet.m_bundlePage.m_nInitialMethod;
    settings.dltType = sheet.m_dltPage.m_nDltType;
    return true;
}

// ---------------------------------------------------------------- image registration

CDirImgListDlg::CDirImgListDlg(QWidget* parent) : Dialog(kIdd, parent) {}

// Gives nothing when the dialog is cancelled or returns an empty path. Otherwise the path is
// tidied without touching the disk, so "/a/b/../c" becomes "/a/c", and ends in a slash.
std::optional<std::string> PickFolder(const std::string& initialFolder) {
    platform::FolderDialogRequest request;
    request.title = SetupText(setup_text::kSpecifyPlace);
    request.initial_folder = initialFolder;
    request.accept_label = SetupText(setup_text::kSelect);
    std::optional<std::string> chosen = platform::Dialogs().ShowFolderDialog(request);
    if (!chosen || chosen->empty())
        return std::nullopt;
    return platform::WithTrailingSlash(std::filesystem::path(*chosen).lexically_normal().string());
}

// When a folder must be asked for, this happens before the dialog appears, and cancelling that
// choice cancels the whole call.
int CDirImgListDlg::DoModal() {
    if (m_bAskFolder) {
        std::error_code error;
        // The error_code form does not throw; if the current folder cannot be read, the folder
        // dialog simply gets an empty start path.
        const std::string current = std::filesystem::current_path(error).string();
        const std::optional<std::string> folder = PickFolder(current);
        if (!folder)
            return platform::kIdCancel;
        m_strFolder = *folder;
    }
    // Only marks the load as due; OnInitDialog schedules it. With no folder the dialog opens with
    // an empty strip.
    m_bLoadPending = !m_strFolder.empty();
    return Dialog::DoModal();
}

bool CDirImgListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_strip.Create(*this, 0, 75, 420, 11);
    // The program folder's camera files beside the model's cameras.
    FillCameraCombo(QCoreApplication::applicationDirPath().toStdString(), true);
    m_combo.LimitText(kMaxCameraName);
    // Set after the combo is filled, because filling selects the first entry and would replace a
    // name given by the caller.
    if (!m_strCameraName.empty())
        m_combo.SetWindowText(m_strCameraName.substr(0, kMaxCameraName));
    OnClicked(kIdBrowse, [this] { OnBrowse(); });
    OnClicked(kIdBrowseFolder, [this] { OnBrowseFolder(); });
    OnClicked(kIdSelectAll, [this] { SelectAll(true); });
    OnClicked(kIdSelectNone, [this] { SelectAll(false); });
    SetDlgItemText(kIdFolder, m_strFolder);
    // The strip loads once the dialog is on the screen, so its progress shows above it.
    if (m_bLoadPending)
        QTimer::singleShot(0, this, [this] {
            // The flag is tested again when the timer fires: LoadImages clears it, so if another
            // folder was loaded in the meantime this first load is skipped.
            if (!m_bLoadPending)
                return;
            m_bLoadPending = false;
            LoadImages(m_strFolder);
        });
    return true;
}

void CDirImgListDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdCamera, m_combo);
}

// Lists the model's cameras first, if wanted, and then the .cmr files of the folder by name
// without extension. The folder is remembered as the starting place for OnBrowse.
void CDirImgListDlg::FillCameraCombo(const std::string& folder, bool withModelCameras) {
    m_strCameraFolder = platform::WithTrailingSlash(folder);
    m_combo.ResetContent();
    std::vector<std::string> names;
    // Names differing only in case count as one and the first spelling stays: with a model camera
    // "Wide", a file wide.cmr adds no second entry.
    auto add = [&](const std::string& name) {
        for (const std::string& n : names)
            if (platform::EqualsNoCase(n, name))
                return;
        names.push_back(name);
        m_combo.AddString(name);
    };
    if (withModelCameras)
        for (const std::string& name : m_cameraNames)
            add(name);
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code a missing or unreadable folder gives an empty loop and not an exception,
    // leaving just the model's cameras.
    for (const auto& entry : std::filesystem::directory_iterator(m_strCameraFolder, error))
        if (entry.is_regular_file(error) &&
            platform::EqualsNoCase(entry.path().extension().string(), ".cmr"))
            files.push_back(entry.path().stem().string());
    // Directory order is unspecified, so the files are sorted to give the same list each time.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files)
        add(name);
    if (m_combo.GetCount() > 0)
        m_combo.SetCurSel(0);
}

// Replaces everything shown: the old tiles, names and selection go first, then the folder is
// loaded and the refused files are reported. Clearing the pending flag keeps the timer from
// OnInitDialog from loading a second time.
void CDirImgListDlg::LoadImages(const std::string& folder) {
    m_bLoadPending = false;
    m_strFolder = platform::WithTrailingSlash(folder);
    m_strip.m_tiles.RemoveAll();
    m_images.clear();
    m_selectionOrder.clear();
    SetDlgItemText(kIdFolder, m_strFolder);
    SetDlgItemText(kIdFileName, {});
    m_strip.UpdateScrollBar();
    // A progress sink given by the caller is used as it is; otherwise a dialog owned by this call
    // takes its place. If that dialog cannot be created, progress stays null and the load still
    // goes ahead.
    std::unique_ptr<CProgressDlg> own;
    platform::ProgressSink* progress = m_pProgress;
    if (!progress) {
        own = std::make_unique<CProgressDlg>();
        if (own->Create(this))
            progress = own.get();
    }
    platform::BeginWaitCursor();
    m_lastLoad = LoadFolderThumbnails(m_strFolder, m_strip.m_tiles, progress,
                                      [this] { m_strip.UpdateScrollBar(); });
    platform::EndWaitCursor();
    // Closed before the report below, which is modal and would otherwise open with the progress
    // window still up.
    if (own)
        own->DestroyWindow();
    // m_images repeats the tile labels in tile order, so both share the same indexes.
    for (int i = 0; i < m_strip.m_tiles.GetCount(); ++i)
        m_images.push_back(m_strip.m_tiles.GetLabel(i));
    m_strip.UpdateScrollBar();
    // After a cancelled load no list of refused files is shown, even if some had been refused by
    // then.
    if (m_lastLoad.cancelled || m_lastLoad.refused.empty())
        return;
    CImgListReportDlg report(this);
    for (const std::string& name : m_lastLoad.refused)
        report.AddFileName(name);
    report.DoModal();
}

void CDirImgListDlg::OnPaint(platform::DC& dc) {
    m_strip.Paint(dc);
}

void CDirImgListDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        ClickStrip(e->position().toPoint().x(), e->position().toPoint().y());
    Dialog::mousePressEvent(e);
}

void CDirImgListDlg::ClickStrip(int x, int y) {
    // The click arrives in dialog coordinates; x and y are converted in place and must be so
    // before the hit test.
    m_strip.ToList(x, y);
    const int hit = m_strip.m_tiles.ToggleSelectionAt(x, y);
    // A click that hits no tile empties the file name field.
    SetDlgItemText(kIdFileName, hit >= 0 ? TileFileName(m_strip.m_tiles.GetLabel(hit)) : "");
    TakeSelection();
    m_strip.InvalidateBand(20);
}

void CDirImgListDlg::OnBrowse() {
    platform::FileDialog dlg(true, "cmr", "_", "Camera Files(*.cmr)|*.cmr||");
    dlg.request().title = SetupText(setup_text::kSpecifyPlace);
    dlg.request().initial_folder = m_strCameraFolder.empty() ? m_strFolder : m_strCameraFolder;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    const std::filesystem::path chosen(dlg.GetPathName());
    // The combo is rebuilt from the chosen file's folder alone; the model's cameras are left out
    // this time.
    FillCameraCombo(chosen.parent_path().string(), false);
    const std::string title = chosen.stem().string();
    // Selects the first entry that begins with the chosen file's name, ignoring case. If none
    // does, the first entry stays selected.
    for (int i = 0; i < m_combo.GetCount(); ++i)
        if (platform::EqualsNoCase(m_combo.GetLBText(i).substr(0, title.size()), title)) {
            m_combo.SetCurSel(i);
            break;
        }
}

void CDirImgListDlg::OnBrowseFolder() {
    const std::optional<std::string> folder = PickFolder(m_strFolder);
    if (folder)
        LoadImages(*folder);
}

// Copies the strip's selection in the order the tiles were picked. Whatever changes the selection
// must call this afterwards, or m_selectionOrder goes stale.
void CDirImgListDlg::TakeSelection() {
    m_selectionOrder = m_strip.m_tiles.GetSelectionOrder();
}

void CDirImgListDlg::SelectAll(bool on) {
    m_strip.m_tiles.SelectAll(on ? 1 : 0);
    TakeSelection();
    m_strip.InvalidateBand(20);
}

// Each return before the last line keeps the dialog open. An image must be selected and the camera
// name must not be blank.
void CDirImgListDlg::OnOK() {
    TakeSelection();
    if (m_selectionOrder.empty()) {
        platform::ShowMessage(SetupText(setup_text::kNoImageSelected));
        return;
    }
    const std::string name = platform::Trim(m_combo.GetWindowText());
    if (name.empty()) {
        platform::ShowMessage(SetupText(setup_text::kNoCameraName));
        return;
    }
    // A name the model does not have needs a yes from the user. If the model has no cameras at
    // all, there is nothing to compare with and the question is skipped.
    if (!m_cameraNames.empty() &&
        std::find(m_cameraNames.begin(), m_cameraNames.end(), name) == m_cameraNames.end() &&
        platform::ShowMessage(platform::FillMessage(SetupText(setup_text::kNewCamera), name), {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    // Stored only once all checks have passed, so a refused OK leaves the caller's camera name as
    // it was.
    m_strCameraName = name;
    Dialog::OnOK();
}

bool CImgListReportDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    platform::ListBox list(GetDlgItem(kIdList));
    if (list.IsValid())
        for (const std::string& name : m_fileNames)
            list.AddString(name);
    return true;
}

// ---- the missing control points

bool CCheckGcpDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // The caller's text comes translated already.
    SetDlgItemText(kIdText, m_strText);
    return true;
}

void CCheckGcpDlg::DoDataExchange(platform::DataExchange& dx) {
    // The choice is the zero-based position of the button, counted from kIdSetLayer.
    DDX_Radio(dx, kIdSetLayer, m_nChoice);
}
