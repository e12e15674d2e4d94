/*
 * Edits one camera through a sheet of three pages that share the sheet's camera object. When a
 * page becomes active it copies its part of the camera into its own members, and when it is left
 * it checks the entries and writes them back, so the pages exchange data through that camera
 * alone. A page needs its camera pointer before it is activated; without one it refuses both to
 * become active and to be left. The marks page works on a copy of the mark list and redraws its
 * list control after a change, using a small modal dialog to enter one mark.
 */
#include "dialogs/orientation_camera_dlgs.h"

#include <QPushButton>

#include <filesystem>

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"

namespace sheet_text = camera_sheet_text;

namespace {

std::string SheetText(unsigned id) {
    return platform::LoadString(id, sheet_text::kTexts);
}

// The coefficient names of each distortion model, and how many fields it uses.
struct ModelLabels {
    const char* names[5];
    // The first `fields` coefficients can be edited and the rest are disabled; model 1 has 4, so
    // K1 to K4 are open and the fifth, "--", is closed.
    int fields;
};
// The row index is the model number. A further model needs a row here and wider 0-3 range checks
// in DoDataExchange and UpdateParameterLabels of the distortion page.
constexpr ModelLabels kModelLabels[4] = {
    {{"PARA1", "PARA2", "PARA3", "PARA4", "PARA5"}, 0},
    {{"K1", "K2", "K3", "K4", "--"}, 4},
    {{"K1", "K2", "P1", "P2", "--"}, 4},
    {{"K1", "K2", "K3", "P1", "P2"}, 5},
};

}  // namespace

// ---------------------------------------------------------------- General

bool CSetCameraParaPage1::OnInitDialog() {
    PropertyPage::OnInitDialog();
    // The sheet translates only its own children; each page its controls.
    TranslateDialogTexts(this);
    OnClicked(kIdLoadFile, [this] { OnLoadFile(); });
    return true;
}

// Fills the members only; both callers follow it with UpdateData(false) to show them.
void CSetCameraParaPage1::FromCamera() {
    m_strName = m_pCamera->name;
    // Any nonzero flag becomes 1, the film radio. Leaving the page stores that 1, the exact value
    // the marks page tests for.
    m_nType = m_pCamera->fiducialFlag ? 1 : 0;
    m_dFocal = m_pCamera->focalLength;
    m_dXp = m_pCamera->principalPoint.x;
    m_dYp = m_pCamera->principalPoint.y;
    m_dXr = m_pCamera->resolution.x;
    m_dYr = m_pCamera->resolution.y;
}

bool CSetCameraParaPage1::OnSetActive() {
    if (!m_pCamera)
        return false;
    FromCamera();
    UpdateData(false);
    return PropertyPage::OnSetActive();
}

bool CSetCameraParaPage1::OnKillActive() {
    // The entries are read and range-checked before the camera is touched, so a rejected value
    // leaves the camera as it was.
    if (!m_pCamera || !UpdateData(true))
        return false;
    m_pCamera->name = m_strName;
    m_pCamera->fiducialFlag = m_nType;
    m_pCamera->focalLength = m_dFocal;
    m_pCamera->principalPoint.x = m_dXp;
    m_pCamera->principalPoint.y = m_dYp;
    m_pCamera->resolution.x = m_dXr;
    m_pCamera->resolution.y = m_dYr;
    return true;
}

void CSetCameraParaPage1::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Text(dx, kIdName, m_strName);
    // Each check stands right after the exchange of its field because it tests the value just
    // read.
    platform::DDV_MaxChars(dx, m_strName, kMaxName);
    platform::DDX_Radio(dx, kIdDigital, m_nType);
    // Whatever is not film counts as digital, including -1 from a group with no button set.
    if (dx.save() && m_nType != 1)
        m_nType = 0;
    platform::DDX_Text(dx, kIdFocal, m_dFocal);
    platform::DDV_MinMaxDouble(dx, m_dFocal, 0.0, kMaxValue);
    platform::DDX_Text(dx, kIdXp, m_dXp);
    platform::DDV_MinMaxDouble(dx, m_dXp, -kMaxValue, kMaxValue);
    platform::DDX_Text(dx, kIdYp, m_dYp);
    platform::DDV_MinMaxDouble(dx, m_dYp, -kMaxValue, kMaxValue);
    platform::DDX_Text(dx, kIdXr, m_dXr);
    platform::DDV_MinMaxDouble(dx, m_dXr, 0.0, kMaxValue);
    platform::DDX_Text(dx, kIdYr, m_dYr);
    platform::DDV_MinMaxDouble(dx, m_dYr, 0.0, kMaxValue);
}

void CSetCameraParaPage1::OnLoadFile() {
    if (!m_pCamera)
        return;
    // Both filter strings end in "|", so the added "|" closes the list with "||", the usual end
    // mark of such a filter.
    platform::FileDialog dlg(
        true, "cmr", {},
        SheetText(sheet_text::kCameraFilesFilter) + SheetText(sheet_text::kAllFilesFilter) + "|");
    dlg.request().must_exist = true;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    const std::string path = dlg.GetPathName();
    // The file is read straight into the shared camera, so the other pages pick up its distortion
    // and marks when they are next activated. Entries on this page that were not yet stored are
    // overwritten by FromCamera.
    if (!m_pCamera->Read(path)) {
        platform::ShowMessage(platform::FillMessage(SheetText(sheet_text::kFailedToRead), path));
        return;
    }
    FromCamera();
    UpdateData(false);
}

// ---------------------------------------------------------------- Lens Distortion

bool CSetCameraParaPage2::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    // One handler serves the four buttons, as it takes the model from the data exchange and not
    // from the button that was clicked.
    for (int id : {kIdOff, kIdRadial, kIdRadialTangential, kIdRadialTangential5})
        OnClicked(id, [this] { OnDistortionModel(); });
    return true;
}

bool CSetCameraParaPage2::OnSetActive() {
    if (!m_pCamera)
        return false;
    m_nModel = m_pCamera->distortion.GetType();
    for (int i = 0; i < 5; ++i)
        m_dCoef[i] = m_pCamera->distortion.coef[size_t(i)];
    UpdateData(false);
    UpdateParameterLabels();
    return PropertyPage::OnSetActive();
}

bool CSetCameraParaPage2::OnKillActive() {
    if (!m_pCamera || !UpdateData(true))
        return false;
    // The type goes first, so the entered coefficients are the last thing written. All five are
    // stored, also those whose fields the model disables, so switching models does not lose them.
    m_pCamera->distortion.SetType(m_nModel);
    for (int i = 0; i < 5; ++i)
        m_pCamera->distortion.coef[size_t(i)] = m_dCoef[i];
    return true;
}

void CSetCameraParaPage2::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    // A model the radio group does not offer shows no radio set and stays as it was.
    int radio = m_nModel >= 0 && m_nModel <= 3 ? m_nModel : -1;
    platform::DDX_Radio(dx, kIdOff, radio);
    // With a stored model of 7, radio is -1; if no button is picked the save leaves m_nModel at 7,
    // and picking one replaces it with 0 to 3.
    if (dx.save() && radio >= 0)
        m_nModel = radio;
    for (int i = 0; i < 5; ++i)
        platform::DDX_Text(dx, kIdCoefficients[i], m_dCoef[i]);
}

// The exchange has to come first: it puts the clicked button's model into m_nModel, from which the
// labels are chosen.
void CSetCameraParaPage2::OnDistortionModel() {
    UpdateData(true);
    UpdateParameterLabels();
}

void CSetCameraParaPage2::UpdateParameterLabels() {
    // A model outside 0-3 is labelled like model 0, with PARA1 to PARA5 and no field enabled.
    const ModelLabels& labels = kModelLabels[m_nModel >= 0 && m_nModel <= 3 ? m_nModel : 0];
    for (int i = 0; i < 5; ++i) {
        SetDlgItemText(kIdLabels[i], labels.names[i]);
        EnableDlgItem(kIdCoefficients[i], i < labels.fields);
    }
}

// ---------------------------------------------------------------- Fiducial Mark Coordinates

bool CSetCameraParaPage3::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    const std::string name = SheetText(sheet_text::kPointNameColumn);
    m_list.InsertColumn(0, name, platform::LVCFMT_LEFT, m_list.GetStringWidth(name) + 15);
    // The column count is 1 and then 2 here, so x and y become columns 1 and 2, where FillList
    // writes them.
    for (const char* heading : {" x[mm]  ", " y[mm]  "})
        m_list.InsertColumn(m_list.GetColumnCount(), heading, platform::LVCFMT_RIGHT,
                            m_list.GetStringWidth(heading) + 30);
    OnClicked(kIdAdd, [this] { OnAdd(); });
    OnClicked(kIdChange, [this] { OnChange(); });
    OnClicked(kIdDelete, [this] { OnDelete(); });
    return true;
}

void CSetCameraParaPage3::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdList, m_list);
}

bool CSetCameraParaPage3::OnSetActive() {
    if (!m_pCamera)
        return false;
    m_arFiducial = m_pCamera->fiducialMarks;
    FillList();
    // Read again at each activation, since the General page may have changed the camera type
    // meanwhile. A digital camera keeps its marks; they just cannot be edited.
    const bool film = m_pCamera->fiducialFlag == 1;
    for (int id : {kIdList, kIdAdd, kIdChange, kIdDelete})
        EnableDlgItem(id, film);
    return PropertyPage::OnSetActive();
}

bool CSetCameraParaPage3::OnKillActive() {
    if (!m_pCamera || !PropertyPage::OnKillActive())
        return false;
    m_pCamera->fiducialMarks = m_arFiducial;
    return true;
}

// Rows follow the order of m_arFiducial, so a row number is also a mark index. The text is
// rounded, 1.23456 showing as 1.235, but editing starts from the stored value.
void CSetCameraParaPage3::FillList() {
    m_list.DeleteAllItems();
    for (const CXYZ& mark : m_arFiducial) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), mark.name);
        m_list.SetItemText(row, 1, platform::Format("%8.3lf", mark.x));
        m_list.SetItemText(row, 2, platform::Format("%8.3lf", mark.y));
    }
}

int CSetCameraParaPage3::SingleSelection(unsigned noneMessage) {
    const int count = m_list.GetSelectedCount();
    if (count != 1) {
        platform::ShowMessage(SheetText(count == 0 ? noneMessage : sheet_text::kSeveralMarks));
        return -1;
    }
    const int row = m_list.GetNextItem(-1, platform::LVNI_SELECTED);
    // A row without a mark behind it gives -1 with no message.
    return row >= 0 && row < int(m_arFiducial.size()) ? row : -1;
}

// The arguments change only after OK with a free name. The same dialog object is run again after a
// clash, so the user's entries are still there. Names are compared exactly: "A1" and "a1" can both
// exist.
bool CSetCameraParaPage3::EditMark(std::string& name, double& x, double& y, int except) {
    CAddFdmDlg dlg(this);
    dlg.m_strName = name;
    dlg.m_dX = x;
    dlg.m_dY = y;
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        bool taken = false;
        for (size_t i = 0; i < m_arFiducial.size(); ++i)
            if (int(i) != except && m_arFiducial[i].name == dlg.m_strName)
                taken = true;
        if (!taken)
            break;
        platform::ShowMessage(SheetText(sheet_text::kMarkExists));
    }
    name = dlg.m_strName;
    x = dlg.m_dX;
    y = dlg.m_dY;
    return true;
}

void CSetCameraParaPage3::OnAdd() {
    std::string name;
    double x = 0.0, y = 0.0;
    // -1 matches no index, so the new name is compared with every mark; OnChange passes its own
    // row, which lets a mark keep its name.
    if (!EditMark(name, x, y, -1))
        return;
    m_arFiducial.emplace_back(name, x, y, 0.0);
    FillList();
}

void CSetCameraParaPage3::OnChange() {
    const int row = SingleSelection(sheet_text::kNoMarkToChange);
    if (row < 0)
        return;
    // The reference stays valid across the dialog because EditMark reads the mark vector but never
    // resizes it.
    CXYZ& mark = m_arFiducial[size_t(row)];
    std::string name = mark.name;
    double x = mark.x, y = mark.y;
    if (!EditMark(name, x, y, row))
        return;
    mark.name = name;
    mark.x = x;
    mark.y = y;
    FillList();
}

void CSetCameraParaPage3::OnDelete() {
    const int row = SingleSelection(sheet_text::kNoMarkToDelete);
    if (row < 0)
        return;
    const std::string text = platform::FillMessage(SheetText(sheet_text::kMarkWillBeDeleted),
                                                   m_arFiducial[size_t(row)].name);
    if (platform::ShowMessage(text, {}, platform::PromptButtons::OkCancel) !=
        platform::PromptAnswer::Ok)
        return;
    m_arFiducial.erase(m_arFiducial.begin() + row);
    FillList();
}

// ---------------------------------------------------------------- the mark dialog

bool CAddFdmDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CAddFdmDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Text(dx, kIdName, m_strName);
    platform::DDV_MaxChars(dx, m_strName, kMaxName);
    platform::DDX_Text(dx, kIdX, m_dX);
    platform::DDV_MinMaxDouble(dx, m_dX, -kMaxValue, kMaxValue);
    platform::DDX_Text(dx, kIdY, m_dY);
    platform::DDV_MinMaxDouble(dx, m_dY, -kMaxValue, kMaxValue);
}

// ---------------------------------------------------------------- the sheet

CSetCameraParaSheet::CSetCameraParaSheet(const std::string& caption, QWidget* parent, int startPage)
    : PropertySheet(caption, parent, startPage) {
    // The pages and the camera are members of the sheet, so these pointers hold as long as the
    // sheet does. Pages write into m_camera when they are left, so it may already hold edits when
    // the sheet is cancelled.
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
    // The first page becomes active before the sheet's own initialisation, so the pages
    // know the camera from the start.
    m_page1.m_pCamera = &m_camera;
    m_page2.m_pCamera = &m_camera;
    m_page3.m_pCamera = &m_camera;
}

bool CSetCameraParaSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    if (apply_button())
        apply_button()->hide();
    TranslateWindowTexts(this);
    return true;
}
