/*
 * Gives the user the windows for working with a total station: dialogs to connect, to add a
 * station, to enter a password and to set prism tracking, and a modeless sheet of four pages for
 * orientation, single points, grid scans and feature scans. The connection dialog keeps its
 * choices in a state object that is read from the controls, asked to decide, and shown again. The
 * pages share the sheet's measurement object, its scan outline and its busy, pause and
 * point-measurement flags. A scan button goes through OnScan to the page's own Run, which checks
 * the name, plans, asks the user and hands over to CScanRuns; that reports back through RunHost to
 * the model and the page's labels. The sheet must have its document set before it connects, and it
 * builds its pages at the first ShowSheet.
 */
#include "instrument/ui/instrument_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "dialogs/message_boxes.h"
#include "instrument/geometry/angles.h"
#include "instrument/total_station/net_discovery.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/live_view_window.h"
#include "instrument/ui/scan_runs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/input.h"
#include "platform/ui/window_system.h"
#include "pointcloud/cl3_header.h"

// ---------------------------------------------------------------- the program's profile

int CAppDeviceProfile::GetInt(const char* section, const char* key, int fallback) const {
    // With no application object the caller gets its own fallback, so a reader needs no separate
    // check for that case.
    platform::Application* app = platform::Application::Get();
    return app ? app->GetProfileInt(section, key, fallback) : fallback;
}

// A missing application gives the same empty text as the default asked for a missing key, so a
// caller cannot tell the two apart.
std::string CAppDeviceProfile::GetString(const char* section, const char* key) const {
    platform::Application* app = platform::Application::Get();
    return app ? app->GetProfileString(section, key, "") : std::string();
}

// Writing without an application object is dropped without a report, as is the text version below.
void CAppDeviceProfile::WriteInt(const char* section, const char* key, int value) {
    if (platform::Application* app = platform::Application::Get())
        app->WriteProfileInt(section, key, value);
}

void CAppDeviceProfile::WriteString(const char* section, const char* key,
                                    const std::string& value) {
    if (platform::Application* app = platform::Application::Get())
        app->WriteProfileString(section, key, value);
}

// ---------------------------------------------------------------- Device Connection

CDeviceConnectDlg::CDeviceConnectDlg(CMensuraDoc& doc, CDeviceProfile& profile, QWidget* parent)
    : Dialog(kIdd, parent), doc_(doc), profile_(profile) {
    // The kind list and both radio buttons share one handler because the dialog's enabled and
    // visible controls are worked out from kind and method together.
    OnNotify(kIdKind, platform::notify::kSelChange, [this] { OnKindOrMethodChanged(); });
    OnClicked(kIdWlan, [this] { OnKindOrMethodChanged(); });
    OnClicked(kIdUsb, [this] { OnKindOrMethodChanged(); });
    OnClicked(kIdSearch, [this] { OnSearch(); });
    OnClicked(kIdNew, [this] { OnNewStation(); });
}

bool CDeviceConnectDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    settings_.Read(profile_);
    // The state needs both sources: the remembered settings from the profile and the stations the
    // document holds now.
    state_.Open(settings_, doc_.m_stations, doc_.m_stationModel);
    platform::ComboBox kinds(GetDlgItem(kIdKind));
    kinds.ResetContent();
    for (const std::string& kind : state_.kinds)
        kinds.AddString(kind);
    // The kinds must be in their list before ShowState selects one by index. ShowState leaves the
    // address box alone, so that box is filled here, and again only after a search has found
    // something.
    ShowAddresses();
    ShowState();
    return true;
}

// Brings state_ up to date with the screen. Each handler calls it before it lets state_ decide
// anything, since ShowState afterwards writes state_ back and would otherwise undo what the user
// had just chosen. The method is 1 for USB and 0 for WLAN.
void CDeviceConnectDlg::ReadControls() {
    state_.kindSelection = platform::ComboBox(GetDlgItem(kIdKind)).GetCurSel();
    state_.method = IsDlgButtonChecked(kIdUsb) ? 1 : 0;
    // What the address box shows is the address: a remembered or found entry, or what was
    // typed over it.
    const std::string text = platform::Trim(GetDlgItemText(kIdAddress));
    state_.addressText = text;
    // The selection is found by comparing texts, not by asking the list. With the entries "A" and
    // "B", typing " B " is trimmed to "B" and gives 1; a text that matches no entry leaves -1, and
    // then addressText alone carries the address. If an entry occurs twice the later one wins.
    state_.addressSelection = -1;
    for (std::size_t i = 0; i < state_.addresses.size(); ++i)
        if (state_.addresses[i] == text)
            state_.addressSelection = static_cast<int>(i);
    state_.stationSelection = platform::ComboBox(GetDlgItem(kIdStation)).GetCurSel();
}

void CDeviceConnectDlg::ShowAddresses() {
    platform::ComboBox addresses(GetDlgItem(kIdAddress));
    addresses.ResetContent();
    for (const std::string& a : state_.addresses)
        addresses.AddString(a);
    // The list was just emptied and refilled, so the choice has to be put back: by row if the
    // address is an entry, otherwise as plain text so that a typed address is not lost.
    if (state_.addressSelection >= 0)
        addresses.SetCurSel(state_.addressSelection);
    else
        SetDlgItemText(kIdAddress, state_.addressText);
}

void CDeviceConnectDlg::ShowStations() {
    platform::ComboBox stations(GetDlgItem(kIdStation));
    stations.ResetContent();
    for (const std::string& name : state_.stationNames)
        stations.AddString(name);
    stations.SetCurSel(state_.stationSelection);
}

// The counterpart of ReadControls: it takes every decision from state_ and makes none itself. It
// does not rewrite the address text, so an address being typed survives a change of kind or
// method.
void CDeviceConnectDlg::ShowState() {
    platform::ComboBox(GetDlgItem(kIdKind)).SetCurSel(state_.kindSelection);
    CheckRadioButton(kIdWlan, kIdUsb, state_.method == 1 ? kIdUsb : kIdWlan);
    ShowStations();
    for (int id : {kIdMethodLabel, kIdWlan, kIdUsb})
        ShowDlgItem(id, state_.methodShown);
    for (int id : {kIdStationLabel, kIdStation, kIdNew})
        ShowDlgItem(id, state_.stationShown);
    EnableDlgItem(kIdStation, state_.stationComboEnabled);
    EnableDlgItem(kIdNew, state_.newEnabled);
    EnableDlgItem(kIdSearch, state_.searchEnabled);
    EnableDlgItem(kIdAddress, state_.addressEnabled);
    EnableDlgItem(platform::kIdOk, state_.connectEnabled);
}

// The fixed round of this dialog: read the controls, let the state work out what follows from the
// new kind or method, show the outcome. Leaving out the first step would decide on the previous
// choice.
void CDeviceConnectDlg::OnKindOrMethodChanged() {
    ReadControls();
    state_.OnSelchangeDevice();
    ShowState();
}

void CDeviceConnectDlg::OnSearch() {
    ReadControls();
    // A search is made only for the one kind that is found over the network, and only when the
    // dialog has been given a link. In other cases the button does nothing.
    if (state_.kindSelection != CDeviceConnectState::kKindRT || !link_)
        return;
    platform::BeginWaitCursor();
    std::vector<std::string> found;
    // A discovery that cannot be started leaves the list empty and is then treated like a search
    // without a hit. One that was started is stopped after its last result has been fetched.
    if (NetLinkDiscovery* discovery = NetLink_StartDiscovery(kSearchMs)) {
        std::string name, address;
        while (NetLink_GetDiscovered(discovery, &name, &address))
            found.push_back(address);
        NetLink_StopDiscovery(discovery);
    }
    platform::EndWaitCursor();
    // No hit keeps the remembered addresses and whatever was typed; the list is replaced only when
    // there is something to put in it.
    if (found.empty())
        return;
    state_.OnSearchResult(found);
    ShowAddresses();
}

void CDeviceConnectDlg::OnNewStation() {
    // The choices made so far go into the state before the second dialog opens, because ShowState
    // writes the whole state back once a station was added. Cancelling the second dialog changes
    // nothing here.
    ReadControls();
    CNewStationDlg dialog(doc_, this);
    if (dialog.DoModal() != platform::kIdOk)
        return;
    // The station was added to the document by the other dialog, so the names are listed anew
    // before the new one is looked for by its text.
    state_.FillStationCombo(doc_.m_stations);
    // The new station is the one to connect at.
    for (std::size_t i = 0; i < state_.stationNames.size(); ++i)
        if (state_.stationNames[i] == dialog.station_name())
            state_.stationSelection = static_cast<int>(i);
    // The state decides again with the new station selected, since whether connecting is possible
    // may depend on it; only then are the controls refreshed.
    state_.OnSelchangeDevice();
    ShowState();
}

// The record for the caller is made from the state and the document's stations, and the settings
// are written to the profile only after state_.OnOK has been given them. Cancelling skips this
// method, so it writes neither.
void CDeviceConnectDlg::OnOK() {
    ReadControls();
    record_ = state_.OnOK(settings_, doc_.m_stations);
    settings_.Write(profile_);
    EndDialog(platform::kIdOk);
}

// ---------------------------------------------------------------- New Station

CNewStationDlg::CNewStationDlg(CMensuraDoc& doc, QWidget* parent)
    : Dialog(kIdd, parent), doc_(doc) {}

// Fills both point lists with the same rows in the document's order. OnOK hands over the selected
// row number and not the text, so sorting or filtering one of these lists would make it point at a
// different point.
bool CNewStationDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int id : {kIdOccupied, kIdBacksight}) {
        platform::ComboBox points(GetDlgItem(id));
        points.ResetContent();
        for (const CXYZ& p : doc_.m_points)
            points.AddString(p.name + "(" + p.layer + ")");
    }
    const int count = static_cast<int>(doc_.m_points.size());
    // The two boxes start on different points where that is possible: rows 0 and 1 with two or
    // more points, row 0 in both with a single one. Without points nothing is selected and OnOK
    // passes on whatever GetCurSel reports for that.
    if (count > 0) {
        platform::ComboBox(GetDlgItem(kIdOccupied)).SetCurSel(0);
        platform::ComboBox(GetDlgItem(kIdBacksight)).SetCurSel(count >= 2 ? 1 : 0);
    }
    // Points are measured in the model's views, which a modal dialog keeps out of reach.
    EnableDlgItem(kIdOccupiedNew, false);
    EnableDlgItem(kIdBacksightNew, false);
    SetDlgItemText(kIdName, doc_.ProposeStationName());
    SetDlgItemText(kIdHeight, "0.0");
    SetDlgItemText(kIdUnit, "[" + ModelHost().GetUnitName() + "]");
    if (QWidget* name = GetDlgItem(kIdName))
        name->setFocus();
    // The focus has been placed on the name box by hand, hence false here where the other dialogs
    // return true.
    return false;
}

// AddNewStation does the checking and reports 0 for success or the id of the reason for refusing.
// A bad name or a bad height moves the focus to the box concerned; every refusal leaves the dialog
// open with its entries.
void CNewStationDlg::OnOK() {
    const std::string name = GetDlgItemText(kIdName);
    const unsigned refused = doc_.AddNewStation(
        name, platform::ComboBox(GetDlgItem(kIdOccupied)).GetCurSel(),
        platform::ComboBox(GetDlgItem(kIdBacksight)).GetCurSel(), GetDlgItemText(kIdHeight));
    if (refused == CMensuraDoc::kIdsInvalidStationName) {
        if (QWidget* w = GetDlgItem(kIdName))
            w->setFocus();
        return;
    }
    if (refused == CMensuraDoc::kIdsInstrumentHeightNumber) {
        if (QWidget* w = GetDlgItem(kIdHeight))
            w->setFocus();
        return;
    }
    if (refused)
        return;
    // CDeviceConnectDlg looks for the new station by comparing this text exactly with the names in
    // its list, so the blanks around the typed name are dropped.
    name_ = platform::Trim(name);
    EndDialog(platform::kIdOk);
}

// ---------------------------------------------------------------- the password

C4400RXCtrlPswd::~C4400RXCtrlPswd() {
    m_strPassword.assign(m_strPassword.size(), '\0');
}

// Runs in both directions: AskPassword puts the present password into the member before the dialog
// opens and reads the member back after OK.
void C4400RXCtrlPswd::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdPassword, m_strPassword);
}

// ---------------------------------------------------------------- the pages

C4400RXCtrlPageN::C4400RXCtrlPageN(unsigned templateId, C4400RXCtrlSheet& sheet)
    : Dialog(templateId), sheet_(sheet) {}

// Asked of the sheet at every use and not kept, because the sheet's document is set at connecting
// and cleared at closing. The result can be null, so the pages check it first.
CMensuraDoc* C4400RXCtrlPageN::GetDocument() const {
    return sheet_.GetDocument();
}

// The common first step of the pages that have their own OnInitDialog. It translates the texts of
// the template before those pages fill in values, so the values are not taken for texts to
// translate.
bool C4400RXCtrlPageN::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

C4400RXCtrlPageOCC::C4400RXCtrlPageOCC(C4400RXCtrlSheet& sheet) : C4400RXCtrlPageN(kIdd, sheet) {}

bool C4400RXCtrlPageOCC::OnInitDialog() {
    C4400RXCtrlPageN::OnInitDialog();
    ShowStation();
    return true;
}

// Called when the page is set up and again by ShowSheet when an already built sheet is reopened,
// so the station may have changed in between. Without a document or a current station only the
// unit is written and the other boxes keep what they show.
void C4400RXCtrlPageOCC::ShowStation() {
    SetDlgItemText(kIdUnit, "[" + ModelHost().GetUnitName() + "]");
    CMensuraDoc* doc = GetDocument();
    const CStation* station = doc ? doc->m_stations.GetCurrentStation() : nullptr;
    if (!station)
        return;
    // A station without a name of its own is shown under the model's name.
    SetDlgItemText(kIdStation, station->name.empty() ? doc->m_modelName : station->name);
    SetDlgItemText(kIdOccupied, station->occupiedPoint.name);
    SetDlgItemText(kIdBacksight, station->backsightPoint.name);
    char height[64];
    // The instrument height is the z part of the station's offset point; it is shown with four
    // decimals, so 1.5 appears as 1.5000.
    std::snprintf(height, sizeof height, "%.4f", station->instrumentOffsetPoint.z);
    SetDlgItemText(kIdHeight, height);
}

// Az Set: the backsight the telescope points at becomes the zero of H, provided the live
// view's last reading puts the telescope within the instrument's elevation range.
void C4400RXCtrlPageOCC::OnOK() {
    // Ending the dialog is left out on purpose of the page: this OnOK does not call the base, so
    // the tab stays open after the button is pressed.
    CMensuraDoc* doc = GetDocument();
    CMovieView* view = doc ? FindLiveView(*doc) : nullptr;
    if (!view)
        return;
    // The reading's meaning follows the model. For type 1 it is taken as an elevation as it
    // stands; for other types it counts from the zenith, the same distinction m_bZenithModel makes
    // on the scan pages, and is turned into an elevation for the range check.
    double elevation = view->last_vertical();
    if (doc->m_zenithType != 1)
        elevation = ComplementAngle90(elevation);
    // A direction outside the range is reported and the horizontal angle stays as it was; the
    // angle is set only after this check.
    if (!IsElevationInRange(elevation)) {
        instrument_text::Show(instrument_text::kIdsInvalidAngle);
        return;
    }
    sheet_.measure().SetHorizontalAngle(0.0);
}

namespace {

// The codes the instrument takes for "Fine", "Course1" and "Course10".
constexpr int kEdmCodes[] = {1, 2, 4};

// Rounds as printf does, so 12.34567 becomes 12.3457. The buffer is bounded by snprintf, so a very
// large value would be cut and not overrun it.
std::string FourDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

C4400RXCtrlPagePM::C4400RXCtrlPagePM(C4400RXCtrlSheet& sheet) : C4400RXCtrlPageN(kIdd, sheet) {
    OnNotify(kIdPrismMode, platform::notify::kSelChange, [this] { OnPrismModeChange(); });
    OnNotify(kIdEdmMode, platform::notify::kSelChange, [this] { OnEdmModeChange(); });
    OnClicked(kIdSearch, [this] { OnSearch(); });
    OnClicked(kIdAutoAim, [this] { OnAutoAim(); });
    OnClicked(kIdTrack, [this] { OnTrack(); });
    OnClicked(kIdStandby, [this] { OnStandby(); });
    OnClicked(kIdSetting, [this] { OnTrackSetting(); });
    OnClicked(kIdContinue, [this] { OnContinue(); });
    OnClicked(kIdBrowse, [this] { OnBrowseFolder(); });
    OnClicked(kIdTeleImage, [this] { OnTeleImage(); });
    OnClicked(kIdPlotMark, [this] { OnPlotMark(); });
}

bool C4400RXCtrlPagePM::OnInitDialog() {
    C4400RXCtrlPageN::OnInitDialog();
    // The order of these entries matters: OnPrismModeChange sends the row number itself as the
    // mode, and OnMeasure passes it to StartMeasure. P is 0, NP is 1 and LNP is 2.
    platform::ComboBox prism(GetDlgItem(kIdPrismMode));
    prism.ResetContent();
    for (const char* mode : {"P", "NP", "LNP"})
        prism.AddString(mode);
    prism.SetCurSel(1);
    platform::ComboBox edm(GetDlgItem(kIdEdmMode));
    edm.ResetContent();
    for (const char* mode : {"Fine", "Course1", "Course10"})
        edm.AddString(mode);
    // Row 1 is Course1. The rows have to stay in step with kEdmCodes, which OnEdmModeChange
    // indexes with the selected row.
    edm.SetCurSel(1);
    SetDlgItemText(kIdUnit, "[" + ModelHost().GetUnitName() + "]");
    // The proposed point name comes from the document, and the box stays empty when there is none.
    if (CMensuraDoc* doc = GetDocument())
        SetDlgItemText(kIdName, doc->GetNextPointName());
    // These three stay hidden although their handlers are connected and EnableInputs and
    // EnableTrackingButtons go on switching them. Enabling a control does not show it.
    for (int id : {kIdAutoAim, kIdContinue, kIdSearch})
        ShowDlgItem(id, false);
    SetDlgItemText(kIdStatus, "");
    // A plot mark is drawn on the tele image, so its box can be used only while that image is
    // ticked.
    EnableDlgItem(kIdPlotMark, IsDlgButtonChecked(kIdTeleImage) != 0);
    // "NP" is selected: the tracking buttons wait for "P".
    for (int id : {kIdTrack, kIdStandby, kIdSetting})
        EnableDlgItem(id, false);
    return true;
}

void C4400RXCtrlPagePM::showEvent(QShowEvent* event) {
    C4400RXCtrlPageN::showEvent(event);
    // The instrument takes the page's prism mode again whenever the page shows.
    if (sheet_.measure().link().IsConnected()) {
        // For NP and LNP this has stopped the instrument already through EnableTrackingButtons.
        // The further stop below also covers P, and the case where the instrument refused the mode
        // and the handler returned early.
        OnPrismModeChange();
        StopInstrument();
    }
}

// Copies the ticks into the members. OnTeleImage and OnPlotMark depend on the members still
// holding the ticks from before the click, so they must call this after their decision and not
// before.
void C4400RXCtrlPagePM::ReadMembers() {
    m_bWideImage = IsDlgButtonChecked(kIdWideImage) ? 1 : 0;
    m_bTeleImage = IsDlgButtonChecked(kIdTeleImage) ? 1 : 0;
    m_bPlotMark = IsDlgButtonChecked(kIdPlotMark) ? 1 : 0;
    m_bContinue = IsDlgButtonChecked(kIdContinue) ? 1 : 0;
}

void C4400RXCtrlPagePM::OnPrismModeChange() {
    const int mode = platform::ComboBox(GetDlgItem(kIdPrismMode)).GetCurSel();
    // A negative row means nothing is selected, so nothing is sent.
    if (mode < 0)
        return;
    // If the instrument refuses the mode, the tracking buttons keep their state, since they belong
    // to the mode still in force there.
    if (!sheet_.measure().link().SetPrismMode(mode)) {
        instrument_text::Show(instrument_text::kIdsFailToSetPNPLNP);
        return;
    }
    if (mode == 0) {
        // The tracking values go to the instrument before the buttons come alive, so that a search
        // or a track started from them already works with the settings.
        SendPrismTrackSettings();
        EnableTrackingButtons(true);
    } else {
        EnableTrackingButtons(false);
    }
}

void C4400RXCtrlPagePM::EnableTrackingButtons(bool enable) {
    SetDlgItemText(kIdStatus, "");
    for (int id : {kIdSearch, kIdAutoAim, kIdStandby, kIdTrack, kIdSetting})
        EnableDlgItem(id, enable);
    // Disabling also stops the instrument: the Standby button, with which the user could end a
    // running track, has just been disabled too.
    if (!enable)
        StopInstrument();
    update();
}

// Sends the shared tracking settings. It is called when P is chosen and after the settings dialog
// was accepted; without a connection it does nothing, and showEvent brings the values across later
// if P is still selected.
void C4400RXCtrlPagePM::SendPrismTrackSettings() {
    CTSLink& link = sheet_.measure().link();
    if (!link.IsConnected())
        return;
    const CPrismTrackSettings& s = CPrismTrackSettings::App();
    link.SetZD3(s.waitTime);
    link.SetZD2(s.trackSpeed);
    link.SetZD6(s.predictionTime);
    // The pattern is sent by itself and then once more together with its ranges, vertical before
    // horizontal.
    link.SetZC3(s.searchPattern);
    link.SetZC4(s.searchPattern, s.searchRangeV, s.searchRangeH, 0);
}

void C4400RXCtrlPagePM::OnEdmModeChange() {
    const int mode = platform::ComboBox(GetDlgItem(kIdEdmMode)).GetCurSel();
    // The check keeps an empty selection, -1, and any row beyond the table from being used as an
    // index. The first row sends 1, Course1 in row 1 sends 2 and Course10 in row 2 sends 4.
    if (mode >= 0 && mode < 3)
        sheet_.measure().link().SetEdmMode(kEdmCodes[mode]);
}

void C4400RXCtrlPagePM::OnSearch() {
    sheet_.measure().link().SendT31();
}

void C4400RXCtrlPagePM::StopInstrument() {
    sheet_.measure().link().Stop();
}

bool C4400RXCtrlPagePM::AutoAim() {
    return sheet_.measure().link().SendT40();
}

void C4400RXCtrlPagePM::OnAutoAim() {
    m_bAutoAim = 1;
    if (!AutoAim())
        instrument_text::Show(instrument_text::kIdsFailToStartAutoAiming);
}

void C4400RXCtrlPagePM::OnTrack() {
    if (!sheet_.measure().link().SendT34())
        instrument_text::Show(instrument_text::kIdsFailToStartTracking);
}

// Standby is the link's plain Stop. The status text is written only when the instrument accepted
// it; a failure shows a message and leaves the former text.
void C4400RXCtrlPagePM::OnStandby() {
    if (sheet_.measure().link().Stop())
        SetDlgItemText(kIdStatus, platform::LoadTranslatedString(kIdsStandby));
    else
        instrument_text::Show(instrument_text::kIdsFailToSetStandbyMode);
    update();
}

void C4400RXCtrlPagePM::OnTrackSetting() {
    // The instrument is stopped before the dialog opens, and it stays stopped after Cancel. The
    // dialog works on the shared settings by reference, so SendPrismTrackSettings reads the
    // accepted values from the same object without any hand-over.
    StopInstrument();
    CAppDeviceProfile profile;
    CPrismTrackSetting dialog(CPrismTrackSettings::App(), profile, this);
    if (dialog.DoModal() == platform::kIdOk)
        SendPrismTrackSettings();
}

void C4400RXCtrlPagePM::OnContinue() {
    CTSLink& link = sheet_.measure().link();
    m_bContinue = IsDlgButtonChecked(kIdContinue) ? 1 : 0;
    if (m_bContinue)
        link.SendC66();
    else
        link.SendN078();
    // While the box is ticked, Measure and the mode lists are out of use. The box itself is not in
    // this list, since it is the way to end the continuous mode.
    for (int id :
         {kIdMeasure, kIdPrismMode, kIdEdmMode, kIdSearch, kIdStandby, kIdAutoAim, kIdSetting})
        EnableDlgItem(id, !m_bContinue);
}

void C4400RXCtrlPagePM::OnBrowseFolder() {
    platform::FolderDialogRequest request;
    request.title = platform::LoadTranslatedString(kIdsSpecifyPlace);
    request.initial_folder = GetDlgItemText(kIdFolder);
    // Cancelling the folder dialog gives no value, and the folder box keeps its text.
    if (auto folder = platform::Dialogs().ShowFolderDialog(request))
        SetDlgItemText(kIdFolder, *folder);
}

void C4400RXCtrlPagePM::OnTeleImage() {
    // Clearing the tele image clears the plot mark, which needs it.
    if (m_bTeleImage) {
        // m_bTeleImage still holds the tick from before the click, so 1 here means that the image
        // is being switched off. With both ticks set, a click on the tele box clears the mark,
        // ReadMembers then reads 0 for both, and the mark's box is disabled.
        m_bPlotMark = 0;
        CheckDlgButton(kIdPlotMark, 0);
    }
    ReadMembers();
    EnableDlgItem(kIdPlotMark, m_bTeleImage != 0);
}

void C4400RXCtrlPagePM::OnPlotMark() {
    // The plot mark is drawn on the tele image: ticking it asks for that image.
    if (!m_bPlotMark) {
        // As in OnTeleImage the member is the old tick: 0 means that the click has just set the
        // plot mark, and the tele image is ticked along with it.
        m_bTeleImage = 1;
        CheckDlgButton(kIdTeleImage, 1);
    }
    ReadMembers();
    EnableDlgItem(kIdPlotMark, m_bTeleImage != 0);
}

// The Measure button is missing from this list because it turns into Cancel while a measurement
// runs and has to stay usable.
void C4400RXCtrlPagePM::EnableInputs(bool on) {
    for (int id : {kIdName, kIdSearch, kIdAutoAim, kIdTrack, kIdSetting, kIdStandby, kIdWideImage,
                   kIdTeleImage, kIdPrismMode, kIdEdmMode, kIdTargetHeight, kIdContinue,
                   kIdOutputFile, kIdBrowse, kIdPlotMark})
        EnableDlgItem(id, on);
}

void C4400RXCtrlPagePM::ShowResult(const CXYZ& point, double slope) {
    // The Surveying system shows north first.
    const bool surveying = ModelHost().GetCoordinateSystem() == 1;
    // In coordinate system 1 the first two boxes change places: a point with x 10 and y 20 shows
    // 20 in the X box and 10 in the Y box. WritePointFile applies the same rule to the file.
    SetDlgItemText(kIdX, FourDecimals(surveying ? point.y : point.x));
    SetDlgItemText(kIdY, FourDecimals(surveying ? point.x : point.y));
    SetDlgItemText(kIdZ, FourDecimals(point.z));
    SetDlgItemText(kIdSlope, FourDecimals(slope));
}

// Takes the ticked pictures with the live view and leaves them in its two slots; StoreSlotImages
// moves them into the models later, once the point was accepted. The tele picture's name is
// returned through teleName, which stays untouched if that picture failed.
void C4400RXCtrlPagePM::CaptureImages(std::string& teleName) {
    CMensuraDoc* doc = GetDocument();
    CMovieView* view = doc ? FindLiveView(*doc) : nullptr;
    if (!view)
        return;
    const int camera = view->camera_mode();
    // The mark is drawn only if both boxes are ticked, whatever state the members were left in.
    view->m_bPlotMark = m_bTeleImage && m_bPlotMark ? 1 : 0;
    view->m_strPointName = platform::Trim(GetDlgItemText(kIdName));
    // Both slots are marked empty first, so a filled slot after OnCapture can only come from this
    // round and not from an earlier measurement.
    view->m_teleSlot.filled = view->m_wideSlot.filled = false;
    auto tele = [&] {
        view->SetCameraMode(1);
        // With autofocus on, the link's switch command is followed by a pause before the picture
        // is taken, so the capture does not come at once after it.
        if (view->autofocus()) {
            view->link().SetSwitch(0);
            sheet_.measure().Pause(5000);
        }
        view->OnCapture();
        if (view->m_teleSlot.filled)
            teleName = view->m_teleSlot.name;
    };
    auto wide = [&] {
        view->SetCameraMode(0);
        view->OnCapture();
    };
    // The camera in use takes its picture first, so that two pictures need one change of camera
    // before the second and not two.
    if (camera == 1) {
        if (m_bTeleImage)
            tele();
        if (m_bWideImage)
            wide();
    } else {
        if (m_bWideImage)
            wide();
        if (m_bTeleImage)
            tele();
    }
    // The mark was asked for by this page alone. It is switched off again so that later captures
    // in the live view do not carry it, and the camera that was in use before is put back.
    view->m_bPlotMark = 0;
    if (view->camera_mode() != camera)
        view->SetCameraMode(camera);
}

// Called only after the document accepted the point, so pictures of a refused or failed
// measurement do not reach a model.
void C4400RXCtrlPagePM::StoreSlotImages() {
    CMensuraDoc* doc = GetDocument();
    CMovieView* view = doc ? FindLiveView(*doc) : nullptr;
    if (!view)
        return;
    for (CCaptureSlot* slot : {&view->m_wideSlot, &view->m_teleSlot}) {
        // A slot counts only if it holds a picture and its box is ticked; the wide slot goes by
        // m_bWideImage and the tele slot by m_bTeleImage.
        if (!slot->filled || (slot == &view->m_wideSlot ? !m_bWideImage : !m_bTeleImage))
            continue;
        for (CMensuraDoc* model : {doc, doc->GetLinkedDocument()}) {
            if (!model)
                continue;
            // Each model works on its own copy of picture and camera, so what the first one does
            // to them does not reach the linked one. A model is saved only if it took the picture.
            CImage image = slot->image;
            CCamera camera = slot->camera;
            if (model->AddInstrumentImage(slot->picture, image, camera, slot->name, slot->h,
                                          slot->v) > 0)
                model->OnSaveDocument(model->GetPathName());
        }
        // The picture has been handed on, and emptying the slot keeps it from being stored a
        // second time.
        slot->filled = false;
    }
    doc->UpdateAllViews(nullptr);
}

// Returns true only when the file was written. OnMeasure uses the answer to decide whether to show
// the result, so a missing folder, a refused overwrite and a failed write all leave the result
// boxes as they were.
bool C4400RXCtrlPagePM::WritePointFile(const CXYZ& point, double slope) {
    const std::string folder = platform::Trim(GetDlgItemText(kIdFolder));
    if (folder.empty()) {
        platform::ShowMessage(
            platform::TranslateUiText("Please select directory and measure again."));
        return false;
    }
    // The name becomes a file name: one that would leave the folder is not written.
    const bool escapes = point.name.find_first_of("/\\") != std::string::npos ||
                         point.name == "." || point.name == "..";
    // The separator is added only if the folder does not end with one: "data" and "data/" both
    // give "data/P1.txt" for the point P1.
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + point.name + ".txt";
    if (!escapes && platform::PathExists(path)) {
        const platform::PromptAnswer answer = platform::ShowMessage(
            point.name + ".txt" + platform::TranslateUiText("is already exists. Overwrite save?"),
            "", platform::PromptButtons::YesNo, platform::PromptIcon::Question);
        // Any answer other than Yes, closing the question included, keeps the existing file.
        if (answer != platform::PromptAnswer::Yes)
            return false;
    }
    // Coordinates in the application's unit, north first in the Surveying system.
    const int unit = ModelHost().GetUnit();
    // The factor turns metres into the unit of the application. One metre gives about 3.28084 in
    // feet and about 3.280833 in survey feet; the other units are written without conversion.
    const double k = unit == kUnitFoot         ? 1.0 / 0.3048
                     : unit == kUnitSurveyFoot ? 3937.0 / 1200.0
                                               : 1.0;
    const bool surveying = ModelHost().GetCoordinateSystem() == 1;
    CTSMeasure& measure = sheet_.measure();
    // The file holds the angle in the model's orientation, not the instrument's own: a reading of
    // 350 with an offset of 20 gives 370, which is brought back to 10.
    double h = measure.current_h() + measure.orientation_offset();
    NormalizeAngle360(h);
    const std::string text = SinglePointFileText(point.name, k * (surveying ? point.y : point.x),
                                                 k * (surveying ? point.x : point.y), k * point.z,
                                                 h, measure.current_v(), k * slope);
    if (escapes) {
        platform::ShowMessage(
            platform::FillMessage(platform::TranslateUiText("'%s'\nCannot open file."), path));
        return false;
    }
    // Beside an older file of the point and renamed over it; a failure names the cause and
    // is no success.
    return platform::ReplaceFileContentsOrReport(path, text, false);
}

// Measures one point from start to end and returns 1 only if the document stored it. The waits
// inside let window events through, so this method can be entered again while it is still running;
// the Cancel text and m_nPointMeasurement keep the two calls apart.
int C4400RXCtrlPagePM::OnMeasure() {
    const std::string heightText = platform::Trim(GetDlgItemText(kIdTargetHeight));
    char* end = nullptr;
    const double targetHeight = heightText.empty() ? 0.0 : std::strtod(heightText.c_str(), &end);
    // The whole text has to be a number. An empty box counts as 0, "1.5" is accepted, and "1.5m"
    // is refused because the conversion stops before the end; "inf" and "nan" convert but fail the
    // finite check.
    if (!heightText.empty() && (*end != '\0' || !std::isfinite(targetHeight))) {
        instrument_text::Show(instrument_text::kIdsTargetHeightNumber);
        if (QWidget* w = GetDlgItem(kIdTargetHeight))
            w->setFocus();
        return 0;
    }
    CTSMeasure& measure = sheet_.measure();
    // A second press while the measurement waits gives it up.
    if (GetDlgItemText(kIdMeasure) == platform::LoadTranslatedString(kIdsCancel)) {
        // This only ends the wait. The first call of OnMeasure, still on the stack below, then
        // returns from its measurement and puts the button, the inputs and the flags back.
        measure.AbortWait();
        return 0;
    }
    // The flag is also set by OnStop of the scan pages, so no point is started while a cancelled
    // scan is still winding up.
    if (sheet_.m_nPointMeasurement == 1)
        return 0;
    CMensuraDoc* doc = GetDocument();
    const std::string name = platform::Trim(GetDlgItemText(kIdName));
    // Without a document or a name, or with the instrument busy, the press is ignored without a
    // message. Nothing has been changed yet at this point, so there is nothing to undo.
    if (!doc || name.empty() || measure.busy())
        return 0;

    // From here to the clearing of the flag near the end there must be no early return: inputs,
    // cursor, stream and refresh timer are all switched off or over and are put back only at the
    // bottom.
    sheet_.m_nPointMeasurement = 1;
    EnableInputs(false);
    CMovieView* view = FindLiveView(*doc);
    if (view)
        view->StopRefreshTimer(1);
    // This text is more than a label: the check near the top compares with it to tell a second
    // press from a first.
    SetDlgItemText(kIdMeasure, platform::LoadTranslatedString(kIdsCancel));
    platform::BeginWaitCursor();
    ReadMembers();
    std::string teleName;
    if (view && (m_bWideImage || m_bTeleImage)) {
        const int camera = view->camera_mode();
        // Capturing starts from the wide camera, so CaptureImages finds camera mode 0 and restores
        // that one. The mode the user had chosen is remembered here and put back afterwards.
        view->SetCameraMode(0);
        view->m_bCaptureFromPage = 1;
        CaptureImages(teleName);
        view->m_bCaptureFromPage = 0;
        view->SetCameraMode(camera);
    }
    CTSLink& link = measure.link();
    // Without a selection GetCurSel gives -1, which is raised to 0 and measured as P.
    const int prism = std::max(0, platform::ComboBox(GetDlgItem(kIdPrismMode)).GetCurSel());
    // The picture stream is off for as long as the instrument measures, and it is switched on
    // again below whether the measurement succeeded or not.
    link.SendStreamMode(0);
    link.Pause(100);
    const int started = measure.StartMeasure(prism);
    // A scan page may have left its distance limits in the shared measurement object. They are
    // switched off so that a single point is not judged by them.
    measure.SetRangeCheck(0, 0.0, 0.0);
    link.Pause(100);
    CXYZ point;
    int r = 0;
    // If the measurement could not be started, r stays 0 and is reported below as failed.
    if (started)
        r = measure.MeasurePoint(point, 1, 0);
    link.Pause(100);
    link.SendStreamMode(1);
    platform::EndWaitCursor();

    int stored = 0;
    bool show = true;
    double slope = 0.0;
    if (r == 0 || r == -5) {
        platform::ShowMessage(platform::FillMessage(
            instrument_text::Text(instrument_text::kIdsFailedToMeasure), name));
    } else if (r == -7) {
        instrument_text::Show(instrument_text::kIdsTiltError);
    } else if (r == 1 && point.IsNonZero()) {
        // The slope distance travels in the point's u field and is kept before the point is handed
        // on, because the result boxes and the file both need it.
        slope = point.u;
        point.name = name;
        point.SwapXY();
        // The measured height is that of the target; taking off the target height gives the height
        // of the point beneath it. A z of 12.5 with a target height of 1.5 is stored as 11.0.
        point.z -= targetHeight;
        // The note names the tele picture belonging to the point, and only when that picture was
        // really taken.
        if (m_bTeleImage && !teleName.empty())
            point.note = teleName;
        // While the document deals with the point there is nothing left to cancel, so the button
        // is out of use until the document returns.
        EnableDlgItem(kIdMeasure, false);
        // Only an accepted point counts as stored, moves the name box on to the next name and lets
        // the pictures into the models. After a refusal the name stays for another try.
        if (doc->OnMeasuredPointOK(point)) {
            stored = 1;
            SetDlgItemText(kIdName, doc->GetNextPointName());
            StoreSlotImages();
        }
        EnableDlgItem(kIdMeasure, true);
        // The file depends on its tick box and not on the document's answer. It uses point.name,
        // since the name box may already show the next point.
        if (IsDlgButtonChecked(kIdOutputFile))
            show = WritePointFile(point, slope);
    }
    // A result of -1 leaves the previous numbers standing. The failure results pass through here
    // too and overwrite them.
    if (show && r != -1)
        ShowResult(point, slope);

    SetDlgItemText(kIdMeasure, platform::LoadTranslatedString(kIdsMeasure));
    EnableInputs(true);
    // EnableInputs has just enabled everything in its list. The tracking buttons are meant for P
    // only and the plot mark only goes with the tele image, so both are narrowed down again.
    const bool prismP = platform::ComboBox(GetDlgItem(kIdPrismMode)).GetCurSel() == 0;
    for (int id : {kIdTrack, kIdSetting, kIdStandby})
        EnableDlgItem(id, prismP);
    EnableDlgItem(kIdPlotMark, IsDlgButtonChecked(kIdTeleImage) != 0);
    sheet_.m_nPointMeasurement = 0;
    if (view)
        view->StartRefreshTimer(1);
    return stored;
}

// ---------------------------------------------------------------- Prism Tracking Setting

CPrismTrackSetting::CPrismTrackSetting(CPrismTrackSettings& settings, CDeviceProfile& profile,
                                       QWidget* parent)
    : Dialog(kIdd, parent), settings_(settings), profile_(profile) {
    OnClicked(kIdHold, [this] { OnHold(); });
}

bool CPrismTrackSetting::OnInitDialog() {
    Dialog::OnInitDialog();
    // One value of the wait time stands for holding without limit. It is shown as a tick and the
    // number box stays empty and disabled, so the special value never appears as a number.
    const bool hold = settings_.waitTime == CPrismTrackSettings::kHold;
    CheckDlgButton(kIdHold, hold ? 1 : 0);
    if (!hold)
        SetDlgItemText(kIdWaitTime, std::to_string(settings_.waitTime));
    EnableDlgItem(kIdWaitTime, !hold);
    CheckDlgButton(settings_.searchPattern != 0 ? kIdPattern2 : kIdPattern1, 1);
    SetDlgItemText(kIdRangeV, std::to_string(settings_.searchRangeV));
    SetDlgItemText(kIdRangeH, std::to_string(settings_.searchRangeH));
    platform::ComboBox prediction(GetDlgItem(kIdPrediction));
    prediction.ResetContent();
    for (const char* t : {"0.5", "1", "2", "3", "4", "5"})
        prediction.AddString(t);
    // The stored prediction time is the row and not the seconds: 0 shows 0.5 and 1 shows 1. OnOK
    // passes the row back in the same form, so the entries must keep their order.
    prediction.SetCurSel(settings_.predictionTime);
    CheckDlgButton(settings_.trackSpeed != 0 ? kIdMc : kIdSurvey, 1);
    TranslateDialogTexts(this);
    return true;
}

void CPrismTrackSetting::OnHold() {
    EnableDlgItem(kIdWaitTime, !IsDlgButtonChecked(kIdHold));
}

void CPrismTrackSetting::OnOK() {
    // The radio buttons are turned into 0 and 1 the same way round as OnInitDialog shows them. An
    // empty answer means the input was accepted; any other text is the message to show.
    const std::string refused = ApplyPrismTrackInput(
        settings_, IsDlgButtonChecked(kIdHold) != 0, GetDlgItemText(kIdWaitTime),
        IsDlgButtonChecked(kIdPattern1) ? 0 : 1, GetDlgItemText(kIdRangeV),
        GetDlgItemText(kIdRangeH), platform::ComboBox(GetDlgItem(kIdPrediction)).GetCurSel(),
        IsDlgButtonChecked(kIdSurvey) ? 0 : 1);
    if (!refused.empty()) {
        platform::ShowMessage(refused);
        return;
    }
    // The profile is written only after the whole input was accepted, so a refused entry leaves
    // the dialog open and the stored settings as they were.
    settings_.Write(profile_);
    Dialog::OnOK();
}

// ---------------------------------------------------------------- Grid Scan

namespace {

// The largest distance ExchangeArea accepts for either end of the distance window.
constexpr double kDistanceWindowMax = 9999999.9999;

std::string Decimals4(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The text of a number with each "%d" standing for the next argument as "%s" does.
std::string FillNumbered(unsigned id, std::initializer_list<std::string> arguments) {
    // Callers pass all values as text, so the number placeholders are changed first. "%d points"
    // with "120" becomes "%s points" and then "120 points". Searching on from the replaced place
    // is enough, since "%s" does not match again.
    std::string text = platform::LoadTranslatedString(id);
    for (std::size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at))
        text.replace(at, 2, "%s");
    return platform::FillMessage(text, arguments);
}

void ShowText(unsigned id) {
    platform::ShowMessage(platform::LoadTranslatedString(id));
}

PTCLD_POINT CloudPoint(const CXYZ& p) {
    PTCLD_POINT q;
    q.x = p.x;
    q.y = p.y;
    q.z = p.z;
    // A column the sweep found nothing in stays at the origin, marked as no return.
    q.intensity = p.x != 0.0 || p.y != 0.0 || p.z != 0.0 ? 1.0f : 0.0f;
    return q;
}

}  // namespace

// The grid scan's runs reach the model, its station model and the page's labels here.
class C4400RXCtrlPageScan::RunHost : public CScanRunHost {
public:
    // Keeps references only. The scan pages create the host as a local of one run, and page and
    // document have to outlive it.
    RunHost(C4400RXCtrlPageScan& page, CMensuraDoc& doc) : page_(page), doc_(doc) {}
    ~RunHost() override {
        // A run that leaves early still gives the screen saver back.
        if (awake_)
            KeepAwake(false);
    }
    void KeepAwake(bool on) override {
        // A repeated call with the same state does nothing. That way a second begin cannot
        // overwrite the remembered screen saver state, and the destructor does not end what a
        // normal KeepAwake(false) has already ended.
        if (on == awake_)
            return;
        awake_ = on;
        if (on)
            platform::KeepAwakeBegin(saverWasActive_);
        else
            platform::KeepAwakeEnd(saverWasActive_);
    }

    bool CreateScanCloud(const std::string& name, int rows, int columns,
                         std::string& logFolder) override {
        // The model is saved before the cloud is added. The name is joined straight to the model
        // folder, here as elsewhere in this code, so that folder's text has to end with its
        // separator.
        doc_.OnSaveDocument(doc_.GetPathName());
        if (!doc_.m_ptCldSet.AddScanCloud(doc_.m_modelFolder + name, rows, columns))
            return false;
        logFolder = doc_.m_modelFolder;
        if (CMensuraDoc* linked = doc_.GetLinkedDocument()) {
            // The linked model gets the current layer before its cloud. With a linked model the
            // log goes to that model's folder and not to the first one's.
            doc_.CopyCurrentLayerToLinked();
            if (!linked->m_ptCldSet.AddScanCloud(linked->m_modelFolder + name, rows, columns))
                return false;
            logFolder = linked->m_modelFolder;
        }
        return true;
    }
    void AppendCloudLists() override {
        doc_.UpdateAllData();
        for (CMensuraDoc* d : Models())
            d->AppendCloudList(d->ModelFilePath(".cloudlist"), false, "");
    }
    void AddCloudPoint(const CXYZ& point, int row, int column) override {
        for (CMensuraDoc* d : Models())
            d->m_ptCldSet.AddOnePoint(CloudPoint(point), row, column);
    }
    void AddCloudLine(const std::vector<CXYZ>& points, int row) override {
        // The line is converted once, and each model gets the same points under the same row, so
        // the two clouds stay alike cell by cell.
        std::vector<PTCLD_POINT> line;
        line.reserve(points.size());
        for (const CXYZ& p : points)
            line.push_back(CloudPoint(p));
        for (CMensuraDoc* d : Models())
            d->m_ptCldSet.AddPointArray(line, row);
    }
    void FinishCloud() override {
        // Each model closes its own cloud and gets a header object of its own; the views are
        // refreshed once both are done.
        for (CMensuraDoc* d : Models()) {
            CL3_HEADER header;
            d->m_ptCldSet.FinishLastCloud(header);
        }
        doc_.UpdateAllData();
    }
    void RefreshViews(bool /*first*/) override { doc_.UpdateAllData(); }
    void ShowTotalPoints(int total, int nH, int nV) override {
        page_.SetDlgItemText(kIdTotal, TotalPointsText(total, nH, nV));
    }
    void ShowScanRange(double dH, double dV) override {
        page_.SetDlgItemText(kIdScanRange, ScanRangeText(dH, dV));
    }
    void SetProgressRange(int n) override {
        // The page keeps the end value because ShowPercent needs it to turn a step into a
        // percentage. The bar itself must not get a negative range.
        page_.m_nProgressMax = n;
        platform::ProgressCtrl(page_.GetDlgItem(kIdProgress)).SetRange32(0, std::max(n, 0));
    }
    void StepProgress(int i) override {
        // Events are let through at each step, which is how presses on Pause and Cancel reach the
        // page while a run occupies the thread.
        QApplication::processEvents();
        platform::ProgressCtrl(page_.GetDlgItem(kIdProgress)).SetPos(i);
        page_.ShowPercent(i);
    }
    void ShowMeasuredCount(int n) override { page_.SetDlgItemText(kIdMeasured, std::to_string(n)); }
    void ShowRemainingTime(int seconds) override {
        page_.SetDlgItemText(kIdRemaining, RemainingTimeText(seconds));
    }
    void ShowStatusText(const std::string& text) override {
        page_.SetDlgItemText(kIdPercent, text);
    }
    void PumpMessage() override {
        // Paused: only the user's Restart or Cancel can end the wait.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is waiting, so without this short sleep a
        // paused run would keep a processor busy.
        QThread::msleep(5);
    }
    void ClearArea() override { page_.OnClearArea(); }
    void BeginWaitCursor() override { platform::BeginWaitCursor(); }
    void EndWaitCursor() override { platform::EndWaitCursor(); }

    void BeginPanorama() override {
        // The live view may be closed at any time, so it is looked for on each call and the step
        // is left out when there is none. The photographs are taken with the wide camera, mode 0.
        if (CMovieView* view = FindLiveView(doc_)) {
            view->StopRefreshTimer(0);
            view->SetCameraMode(0);
        }
    }
    void EndPanorama() override {
        if (CMovieView* view = FindLiveView(doc_))
            view->StartRefreshTimer(1);
    }
    int CaptureImageAt(double h, double v) override {
        return page_.sheet_.CaptureImageAt(h, v, -1);
    }
    void PostRefreshToViews(int /*index*/) override { doc_.UpdateAllData(); }
    void ShowModelessMessage(const std::string& text) override {
        // The box is created at the first tilt message and kept by the page. Hiding does not
        // destroy it, so later messages use the same window again.
        if (!page_.tiltBox_)
            page_.tiltBox_ = std::make_unique<CModelessMessageBox>();
        if (!page_.tiltBox_->IsCreated())
            page_.tiltBox_->Create(&page_);
        page_.tiltBox_->Show(text);
    }
    void HideModelessMessage() override {
        if (page_.tiltBox_ && page_.tiltBox_->IsCreated())
            page_.tiltBox_->hide();
    }

private:
    // The page's own model comes first and the linked one follows if there is one. The list is
    // made anew for each call, so a linked model that goes away during a run is no longer
    // addressed.
    std::vector<CMensuraDoc*> Models() const {
        std::vector<CMensuraDoc*> models{&doc_};
        if (CMensuraDoc* linked = doc_.GetLinkedDocument())
            models.push_back(linked);
        return models;
    }

    C4400RXCtrlPageScan& page_;
    CMensuraDoc& doc_;
    bool awake_ = false, saverWasActive_ = false;
};

// m_area works directly on the sheet's outline, so both scan pages edit the same polyline. The
// remaining area fields belong to each page and travel between them through saved_area().
C4400RXCtrlPageScan::C4400RXCtrlPageScan(unsigned templateId, C4400RXCtrlSheet& sheet)
    : C4400RXCtrlPageN(templateId, sheet), m_area(&sheet.scan_area()) {
    OnClicked(kIdRectangle, [this] { OnAreaRectangle(); });
    OnClicked(kIdPolygon, [this] { OnAreaPolygon(); });
    OnClicked(kIdAllAround, [this] { OnAreaAllAround(); });
    OnClicked(kIdOneLine, [this] { OnAreaOneLine(); });
    OnClicked(kIdFullFov, [this] { OnAreaFullFov(); });
    OnClicked(kIdUpperLeftSet, [this] { OnSetUpperLeft(); });
    OnClicked(kIdLowerRightSet, [this] { OnSetLowerRight(); });
    OnClicked(kIdAddVertex, [this] { OnAddVertex(); });
    OnClicked(kIdBackVertex, [this] { OnBackVertex(); });
    OnClicked(kIdCloseArea, [this] { OnCloseArea(); });
    OnClicked(kIdImage, [this] { OnImage(); });
    OnClicked(kIdScan, [this] { OnScan(); });
    OnClicked(kIdPause, [this] { OnPause(); });
    OnClicked(kIdCancelRun, [this] { OnStop(); });
}

C4400RXCtrlPageScan::~C4400RXCtrlPageScan() = default;

// Filling the boxes raises the same change notices as typing. updating_ marks them as the page's
// own, and OnIntervalHChange ignores them for that reason.
void C4400RXCtrlPageScan::Write() {
    updating_ = true;
    UpdateData(false);
    updating_ = false;
}

int C4400RXCtrlPageScan::EndRun(CMensuraDoc& doc, const std::string& name, int result) {
    // The next run proposes the next free name.
    m_area.m_strScanName = doc.m_ptCldSet.MakeUniqueCloudName(name, doc.m_modelFolder);
    // The saved area gets the name as well, so that a page shown later does not bring back the one
    // just used.
    sheet_.saved_area().scanName = m_area.m_strScanName;
    Write();
    UpdateControls();
    // Whatever count or code the run reports, OnScan only needs to know whether to show its
    // closing message: 1 or more becomes 1, everything else 0.
    return result >= 1 ? 1 : 0;
}

// The part of the data exchange that both scan pages share. It runs in both directions, and each
// range check comes right after the field it belongs to, because it judges the value just
// exchanged. A refused value makes Read return false.
void C4400RXCtrlPageScan::ExchangeArea(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdScanName, m_area.m_strScanName);
    platform::DDX_Radio(dx, kIdNp, m_area.m_nNpMode);
    platform::DDX_Radio(dx, kIdRectangle, m_area.m_nAreaKind);
    platform::DDX_Text(dx, kIdRangeMin, m_dRangeMin);
    platform::DDV_MinMaxDouble(dx, m_dRangeMin, 0.0, kDistanceWindowMax);
    platform::DDX_Text(dx, kIdRangeMax, m_dRangeMax);
    platform::DDV_MinMaxDouble(dx, m_dRangeMax, 0.0, kDistanceWindowMax);
    platform::DDX_Check(dx, kIdRange, m_bRangeLimit);
    platform::DDX_Text(dx, kIdUpperLeftH, m_area.m_dUpperLeftH);
    platform::DDX_Text(dx, kIdUpperLeftV, m_area.m_dUpperLeftV);
    platform::DDX_Text(dx, kIdLowerRightH, m_area.m_dLowerRightH);
    platform::DDX_Text(dx, kIdLowerRightV, m_area.m_dLowerRightV);
    platform::DDX_Radio(dx, kIdFine, m_area.m_nEdmMode);
}

void C4400RXCtrlPageScan::UpdateControls() {
    UpdateAreaControls();
}

// The area part of the controls, called first by the UpdateControls of both scan pages, which then
// add their own rules on top and may override what is set here.
void C4400RXCtrlPageScan::UpdateAreaControls() {
    const bool busy = sheet_.m_nBusy != 0;
    const CPolyline* area = m_area.m_pArea;
    // A polygon is ready once it is closed and has at least three vertices; the other kinds are
    // ready when both corners were set.
    const bool areaReady = m_area.m_nAreaKind == kAreaPolygon
                               ? area && area->IsClosed() && area->GetCount() > 2
                               : m_area.m_bUpperLeftSet && m_area.m_bLowerRightSet;
    EnableDlgItem(kIdImage, !busy && areaReady);
    // A polygon is entered vertex by vertex from the Upper Left boxes.
    const bool polygon = m_area.m_nAreaKind == kAreaPolygon;
    for (int id : {kIdUpperLeftSet, kIdLowerRightSet, kIdLowerRightH, kIdLowerRightV,
                   kIdUpperLeftLabel, kIdLowerRightLabel})
        ShowDlgItem(id, !polygon);
    for (int id : {kIdAddVertex, kIdCloseArea, kIdBackVertex, kIdVertexLabel})
        ShowDlgItem(id, polygon);
    const int vertices = area ? area->GetCount() : 0;
    // Each corner can be set once. Its button comes back only after the corner's flag was cleared,
    // which is what the Clear button is for.
    EnableDlgItem(kIdUpperLeftSet, !busy && !m_area.m_bUpperLeftSet);
    EnableDlgItem(kIdLowerRightSet, !busy && !m_area.m_bLowerRightSet);
    EnableDlgItem(kIdAddVertex, !busy);
    // Closing takes three vertices or more, while taking back the last one works from the first
    // vertex on.
    EnableDlgItem(kIdCloseArea, !busy && vertices >= 3 && !area->IsClosed());
    EnableDlgItem(kIdBackVertex, !busy && vertices > 0);
    EnableDlgItem(kIdClear, !busy && (polygon ? vertices > 0
                                              : m_area.m_bUpperLeftSet || m_area.m_bLowerRightSet));
    SetDlgItemText(kIdVertexLabel, m_area.VertexLabel());
    // The button names what the next press will do, so a paused run shows Restart.
    SetDlgItemText(kIdPause, instrument_text::Text(sheet_.m_nPause ? instrument_text::kIdsRestart
                                                                   : instrument_text::kIdsPause));
    EnableDlgItem(kIdPause, busy);
    EnableDlgItem(kIdCancelRun, busy);
}

void C4400RXCtrlPageScan::showEvent(QShowEvent* event) {
    C4400RXCtrlPageN::showEvent(event);
    // The page shows the area the other scan page left.
    const CSavedScanArea& saved = sheet_.saved_area();
    // During a run the fields are in use, so they are not replaced when the user switches between
    // the tabs. hideEvent likewise saves nothing while the sheet is busy.
    if (saved.saved && sheet_.m_nBusy == 0) {
        m_area.LoadFrom(saved);
        Write();
    }
    UpdateControls();
}

void C4400RXCtrlPageScan::hideEvent(QHideEvent* event) {
    C4400RXCtrlPageN::hideEvent(event);
    if (sheet_.m_nBusy != 0)
        return;
    // Only the name is read from its box here; the other fields are saved as they were at the last
    // exchange.
    m_area.m_strScanName = platform::Trim(GetDlgItemText(kIdScanName));
    m_area.m_strVertexLabel = m_area.VertexLabel();
    m_area.SaveTo(sheet_.saved_area());
}

std::string C4400RXCtrlPageScan::NpModeText() const {
    const unsigned npIds[] = {kIdsNp, kIdsLnp, kIdsNpLnp};
    // The clamp also covers a radio group without a choice, -1, which is then described as NP.
    return platform::LoadTranslatedString(npIds[std::clamp(m_area.m_nNpMode, 0, 2)]);
}

C4400RXCtrlPageGS::C4400RXCtrlPageGS(C4400RXCtrlSheet& sheet) : C4400RXCtrlPageScan(kIdd, sheet) {
    OnClicked(kIdClear, [this] { OnClearArea(); });
    OnClicked(kIdNonStop, [this] { OnNonStop(); });
    // These buttons only need the page read and its controls refreshed. Non-stop has a handler of
    // its own because it also changes the measuring mode.
    for (int id : {kIdStop, kIdFine, kIdCrs, kIdDetail, kIdNormal})
        OnClicked(id, [this] { OnEdmMode(); });
    OnClicked(kIdRange, [this] { OnRangeCheck(); });
    OnClicked(kIdProbe, [this] { OnProbe(); });
    OnNotify(kIdUnit, platform::notify::kSelChange, [this] { OnUnitChange(); });
    OnNotify(kIdIntervalH, platform::notify::kEditChange, [this] { OnIntervalHChange(); });
}

C4400RXCtrlPageGS::~C4400RXCtrlPageGS() = default;

// The common fields come first and then those of the grid. The scan mode is 0 for Stop and 1 for
// non-stop, the place of the buttons in their group.
void C4400RXCtrlPageGS::DoDataExchange(platform::DataExchange& dx) {
    ExchangeArea(dx);
    platform::DDX_Radio(dx, kIdDetail, m_nDetailMode);
    platform::DDX_Radio(dx, kIdStop, m_nScanMode);
    platform::DDX_Text(dx, kIdIntervalH, m_dIntervalH);
    platform::DDX_Text(dx, kIdIntervalV, m_dIntervalV);
    platform::DDX_CBIndex(dx, kIdUnit, m_nUnit);
    platform::DDX_Text(dx, kIdDistance, m_dDistance);
}

bool C4400RXCtrlPageGS::OnInitDialog() {
    C4400RXCtrlPageN::OnInitDialog();
    m_nLastUnit = kUnitDegree;
    const std::string lengthUnit = ModelHost().GetUnitName();
    platform::ComboBox units(GetDlgItem(kIdUnit));
    units.ResetContent();
    // The unit is exchanged by row number, so the three rows must stay in the order of
    // kUnitDegree, kUnitLength and kUnitPoints.
    units.AddString(platform::LoadTranslatedString(kIdsDegree));
    units.AddString(lengthUnit);
    units.AddString(platform::LoadTranslatedString(kIdsPoints));
    m_nUnit = kUnitDegree;
    SetDlgItemText(kIdDistanceUnit, lengthUnit);
    SetDlgItemText(kIdPercent, PercentText(0, 100));
    SetDlgItemText(kIdScanRange, ScanRangeText(0.0, 0.0));
    // Models of type 1 hold elevations; the area editor is told about the others so that it can
    // interpret the entered vertical angles.
    if (CMensuraDoc* doc = GetDocument())
        m_area.m_bZenithModel = doc->m_zenithType != 1;
    // The starting values are set in the members first, and Write then carries them all to the
    // boxes: a pitch of 0.5 degrees, a distance of 50 and a window from 0 to 250.
    m_dIntervalH = m_dIntervalV = 0.5;
    m_dDistance = 50.0;
    m_dRangeMin = 0.0;
    m_dRangeMax = 250.0;
    Write();
    UpdateControls();
    return true;
}

// The way from the boxes to the members. It returns false if a box holds something the exchange
// refuses, and callers that act on the numbers stop in that case.
bool C4400RXCtrlPageScan::Read() {
    updating_ = true;
    const bool ok = UpdateData(true);
    updating_ = false;
    return ok;
}

void C4400RXCtrlPageGS::UpdateControls() {
    UpdateAreaControls();
    const bool busy = sheet_.m_nBusy != 0;
    const bool nonStop = m_nScanMode == 1;
    const bool oneLine = m_area.m_nAreaKind == kAreaOneLine;
    for (int id : {kIdDetail, kIdNormal, kIdDetailGroup})
        ShowDlgItem(id, nonStop);
    for (int id : {kIdFine, kIdCrs, kIdEdmGroup})
        ShowDlgItem(id, !nonStop);
    const CPolyline* area = m_area.m_pArea;
    const bool areaReady = m_area.m_nAreaKind == kAreaPolygon
                               ? area && area->IsClosed() && area->GetCount() > 2
                               : m_area.m_bUpperLeftSet && m_area.m_bLowerRightSet;
    EnableDlgItem(kIdScan, !busy && areaReady);
    const bool length = m_nUnit == kUnitLength;
    // The distance serves only to turn a length on the target into an angle, so it and its probe
    // button are of use in the length unit alone.
    EnableDlgItem(kIdDistance, length);
    EnableDlgItem(kIdProbe, length && !busy);
    for (int id : {kIdIntervalH, kIdIntervalV, kIdUnit, kIdStop, kIdNonStop, kIdDetail, kIdNormal,
                   kIdOneLine})
        EnableDlgItem(id, !busy);
    if (oneLine) {
        // A single line is scanned point by point only. Member and buttons are changed together,
        // because the next Read would otherwise bring the old mode back from the screen. This has
        // to come after the loop above, which enables the non-stop button.
        m_nScanMode = 0;
        CheckDlgButton(kIdNonStop, 0);
        CheckDlgButton(kIdStop, 1);
        EnableDlgItem(kIdNonStop, false);
    }
    // A vertical line has no horizontal spacing, and PlanAndConfirm does not check that interval
    // for it either.
    ShowDlgItem(kIdIntervalH, !oneLine);
    EnableDlgItem(kIdLnp, !nonStop && !busy);
    EnableDlgItem(kIdNpLnp, !nonStop && !busy);
}

void C4400RXCtrlPageScan::OnPause() {
    // The flag is toggled, and UpdateControls changes the button's text to match. The run stays
    // active, since m_nBusy is not touched.
    sheet_.m_nPause = sheet_.m_nPause ? 0 : 1;
    // The point being measured is given up; Restart measures it again.
    if (sheet_.m_nPause)
        sheet_.measure().AbortWait();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnStop() {
    // This flag keeps the point page from starting a measurement while the run comes to its end.
    // OnScan and OnImage clear it after the run has returned to them.
    sheet_.m_nPointMeasurement = 1;
    sheet_.m_nBusy = 0;
    platform::BeginWaitCursor();
    sheet_.measure().AbortWait();
    sheet_.measure().Pause(500);
    UpdateControls();
}

// Undoes what ChooseOneLineArc did to the shared outline, and returns whether there was anything
// to undo. Every way out of a plan or run after the choice has to come through here, or the page
// would keep the cut arc in place of the line entered.
bool C4400RXCtrlPageScan::RestoreOneLineOutline() {
    if (!oneLineChanged_)
        return false;
    // Cleared before the work, so a second call does nothing and an outline entered later is not
    // overwritten by an old copy.
    oneLineChanged_ = false;
    CPolyline& outline = sheet_.scan_area();
    // Four vertices are copied one by one below, so both outlines must have them; a shorter one
    // raises an exception and is not read past its end.
    if (outline.GetCount() < 4 || oneLineSaved_.GetCount() < 4)
        throw platform::InvalidArgumentException("a 1 Line outline has four vertices");
    for (int i = 0; i < 4; ++i)
        *outline.GetVertex(i) = *oneLineSaved_.GetVertex(i);
    if (!outline.IsClosed())
        outline.SetClosed();
    return true;
}

// Measures the distance for the length unit and writes it into the box only; m_dDistance follows
// at the next Read. The two controls disabled here are enabled again by UpdateControls at the end.
void C4400RXCtrlPageGS::OnProbe() {
    EnableDlgItem(kIdDistance, false);
    EnableDlgItem(kIdProbe, false);
    platform::BeginWaitCursor();
    CTSMeasure& measure = sheet_.measure();
    measure.SetWaitTime(3000);
    measure.link().SendStreamMode(0);
    measure.Pause(100);
    // The numbers match the rows of the point page's prism list, which OnMeasure passes to the
    // same method: first NP, 1, and for the second try LNP, 2.
    measure.StartMeasure(1);
    measure.Pause(100);
    measure.SetRangeCheck(0, 0.0, 0.0);
    // The distance from the instrument itself, above its station point.
    const auto show = [&](const CXYZ& p) {
        // The station point is raised by the instrument height before the distance is taken. With
        // the station at height 100, an instrument height of 1.5 and a target 10 away at height
        // 101.5, the box shows 10.000.
        CXYZ station;
        measure.GetStationPoint(station);
        station.z += measure.GetInstrumentHeight();
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", station.Distance(p));
        SetDlgItemText(kIdDistance, text);
    };
    CXYZ point;
    int r = measure.MeasurePoint(point, 1, 0);
    // A tilt error, -7, is not tried again, as another measuring mode does not level the
    // instrument; it goes straight to its message.
    if (r != 1 && r != -7) {
        // A second try in the other measuring mode; its failure is silent.
        measure.StartMeasure(2);
        measure.Pause(100);
        r = measure.MeasurePoint(point, 1, 0);
    }
    if (r == 1)
        show(point);
    else if (r == -7)
        instrument_text::Show(instrument_text::kIdsTiltError);
    measure.Pause(100);
    measure.link().SendStreamMode(1);
    platform::EndWaitCursor();
    UpdateControls();
}

// The frame around both scan pages' Run: it marks the sheet busy, stops the picture stream, and
// afterwards puts everything back whether the run finished, was refused at the estimate or was
// cancelled.
int C4400RXCtrlPageScan::OnScan() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return 0;
    CTSMeasure& measure = sheet_.measure();
    // Nothing has been switched yet when this check fails, so returning here leaves no state to
    // restore.
    if (!measure.tracking()) {
        instrument_text::Show(instrument_text::kIdsTiltError);
        return 0;
    }
    sheet_.m_nBusy = 1;
    EnableDlgItem(kIdScan, false);
    measure.liveViewPause = 0;
    measure.link().SendStreamMode(0);
    const int result = Run();
    sheet_.m_nBusy = 0;
    sheet_.m_nPause = 0;
    // The counter was set to 0 before the run. If something raised it in the meantime, the stream
    // stays off and is left to whoever did so.
    if (measure.liveViewPause == 0)
        measure.link().SendStreamMode(1);
    sheet_.m_nPointMeasurement = 0;
    platform::EndWaitCursor();
    sheet_.m_nConnectionError = 0;
    if (measure.job_state() == 1000)
        measure.set_job_state(5000);
    UpdateControls();
    // Refusals have shown their own messages or were the user's wish, so the closing message
    // appears for a successful run only.
    if (result != 0)
        instrument_text::Show(instrument_text::kIdsScanFinished, true);
    return result;
}

int C4400RXCtrlPageScan::OnImage() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !FindLiveView(*doc))
        return 0;
    if (!sheet_.measure().tracking()) {
        instrument_text::Show(instrument_text::kIdsTiltError);
        return 0;
    }
    // The view's own refresh would compete with the photographs for the instrument, so its timer
    // rests until the run is over.
    FindLiveView(*doc)->StopRefreshTimer(0);
    sheet_.m_nBusy = 1;
    EnableDlgItem(kIdScan, false);
    EnableDlgItem(kIdImage, false);
    const int result = RunPanorama();
    // The view is looked up again and no earlier pointer is used, because events are handled
    // during the run and the window may have been closed.
    if (CMovieView* view = FindLiveView(*doc))
        view->StartRefreshTimer(1);
    sheet_.m_nPointMeasurement = 0;
    // Every way out of the run leaves the sheet free.
    sheet_.m_nBusy = 0;
    sheet_.m_nPause = 0;
    UpdateControls();
    if (result == 1)
        instrument_text::Show(instrument_text::kIdsPhotographed, true);
    return result;
}

bool C4400RXCtrlPageScan::BuildPanoramaVertices(std::vector<PANORAMA_VERTEX>& list, int* columns,
                                                int* rows) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    // All conversions are done on a copy. The sheet's outline keeps the angles as entered, since
    // the page and the other scan page go on showing it.
    CPolyline copy = sheet_.scan_area();
    const bool oneLine = m_area.m_nAreaKind == kAreaOneLine;
    if (oneLine && copy.GetCount() < 2)
        throw platform::InvalidArgumentException("a 1 Line outline has two ends");
    for (CVertex& v : copy.vertices) {
        NormalizeAngle360(v.x);
        // From here on the copy holds vertical angles counted from the zenith, the form the arc
        // choice and the direction list work with.
        v.y = ComplementAngle90(v.y);
    }
    if (!FindLiveView(*doc))
        return false;
    // The third vertex is read just below, as the corner opposite to the first, so fewer than
    // three cannot be used.
    if (copy.GetCount() < 3) {
        instrument_text::Show(instrument_text::kIdsInvalidScanArea);
        return false;
    }
    double lo = copy.vertices[0].y, hi = copy.vertices[2].y;
    if (lo > hi)
        std::swap(lo, hi);
    if (oneLine) {
        // A line has no width, which would leave an empty horizontal range. The two vertices of
        // the far side are moved by 0.00001 so that the range has a beginning and an end.
        copy.vertices[1].x = copy.vertices[2].x = copy.vertices[0].x + 0.00001;
        if (!ChooseOneLineArc(lo, hi))
            return false;
    }
    double hMin = 0.0, hMax = 0.0, vMin = lo, vMax = hi;
    // A plain rectangle gives its horizontal range from two opposite corners without sorting them.
    // An area from 350 to 10 therefore keeps 350 as its beginning and goes across zero, where
    // sorting would turn it into the other 340 degrees.
    if (copy.scanArea == 1 && copy.GetCount() == 4) {
        hMin = copy.vertices[0].x;
        hMax = copy.vertices[2].x;
    } else if (!GetScanAreaAngleRange(copy, &hMin, &hMax, &vMin, &vMax)) {
        instrument_text::Show(instrument_text::kIdsInvalidScanArea);
        return false;
    }
    list = BuildPanoramaDirections(hMin, hMax, vMin, vMax, columns, rows);
    return !list.empty();
}

int C4400RXCtrlPageScan::RunPanorama() {
    Read();
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return 0;
    std::vector<PANORAMA_VERTEX> list;
    int columns = 0, rows = 0;
    if (!BuildPanoramaVertices(list, &columns, &rows)) {
        // The arc may already have been chosen when a later check fails, so the outline is
        // restored here too; if no arc was chosen the call does nothing.
        RestoreOneLineOutline();
        return 0;
    }
    RunHost host(*this, *doc);
    CScanRuns runs(sheet_, sheet_.measure(), host);
    UpdateControls();
    const int result = runs.RunPanorama(list, columns, rows, m_area.m_bZenithModel);
    // The outline is the one entered, not the arc the photographs followed.
    RestoreOneLineOutline();
    Write();
    return result;
}

// Accepts only a name that is free in this model and in the linked one, since a scan writes a
// cloud under the same name into both.
bool C4400RXCtrlPageScan::CheckScanName(CMensuraDoc& doc) {
    const auto refuse = [this](unsigned id, const std::string& name, const std::string& free) {
        if (id == instrument_text::kIdsCloudNameOverlaps)
            platform::ShowMessage(platform::FillMessage(instrument_text::Text(id), name));
        else
            ShowText(id);
        // A refusal already offers the way on: the free name goes into member and box, so that
        // pressing Scan again is enough.
        m_area.m_strScanName = free;
        SetDlgItemText(kIdScanName, free);
        if (QWidget* w = GetDlgItem(kIdScanName))
            w->setFocus();
        return false;
    };
    m_area.m_strScanName = platform::Trim(m_area.m_strScanName);
    const std::string name = m_area.m_strScanName;
    if (name.empty())
        return refuse(kIdsInvalidScanName, name,
                      doc.m_ptCldSet.MakeUniqueCloudName("SCAN001", doc.m_modelFolder));
    // The name is free exactly when making it unique gives it back. The comparison ignores upper
    // and lower case, so a mere change of case is not reported as an overlap.
    const std::string free = doc.m_ptCldSet.MakeUniqueCloudName(name, doc.m_modelFolder);
    sheet_.measure().SetJobName(free);
    if (!platform::EqualsNoCase(free, name))
        return refuse(instrument_text::kIdsCloudNameOverlaps, name, free);
    if (CMensuraDoc* linked = doc.GetLinkedDocument()) {
        const std::string there =
            linked->m_ptCldSet.MakeUniqueCloudName(name, linked->m_modelFolder);
        if (!platform::EqualsNoCase(there, name))
            return refuse(instrument_text::kIdsCloudNameOverlaps, name, there);
    }
    return true;
}

void C4400RXCtrlPageScan::OnAreaKind(int kind) {
    // Everything typed is read first, because Write fills all boxes again and would otherwise
    // replace it with older values. The kind is set after that, since Read also sets it from the
    // radio buttons.
    Read();
    m_area.SetAreaKind(kind);
    Write();
    UpdateControls();
}

void C4400RXCtrlPageScan::ShowPercent(int i) {
    const std::string text = PercentText(i, m_nProgressMax);
    // Runs call this at every step while the text changes far less often; the comparison saves
    // needless redrawing.
    if (GetDlgItemText(kIdPercent) != text)
        SetDlgItemText(kIdPercent, text);
}

void C4400RXCtrlPageScan::OnEdmMode() {
    Read();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnRangeCheck() {
    // UpdateControls enables the window's boxes by the check.
    Read();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnAreaRectangle() {
    OnAreaKind(kAreaRectangle);
}

void C4400RXCtrlPageScan::OnAreaPolygon() {
    OnAreaKind(kAreaPolygon);
}

void C4400RXCtrlPageScan::OnAreaAllAround() {
    OnAreaKind(kAreaAllAround);
}

void C4400RXCtrlPageScan::OnAreaOneLine() {
    OnAreaKind(kAreaOneLine);
}

void C4400RXCtrlPageScan::OnAreaFullFov() {
    OnAreaKind(kAreaFullFov);
}

void C4400RXCtrlPageScan::OnSetUpperLeft() {
    OnSetCorner(true);
}

void C4400RXCtrlPageScan::OnSetLowerRight() {
    OnSetCorner(false);
}

void C4400RXCtrlPageScan::OnSetCorner(bool upperLeft) {
    // A box that cannot be read leaves the corner unset, so no corner is marked as set with an old
    // value.
    if (!Read())
        return;
    if (upperLeft)
        m_area.SetUpperLeft();
    else
        m_area.SetLowerRight();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnAddVertex() {
    // The vertex is taken from the upper left fields, so they have to be read from the boxes
    // first.
    if (!Read())
        return;
    m_area.AddVertex();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnBackVertex() {
    m_area.BackVertex();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnCloseArea() {
    m_area.CloseArea();
    UpdateControls();
}

void C4400RXCtrlPageScan::OnClearArea() {
    // Read keeps the entries that do not belong to the area, such as name and limits, from being
    // lost when Write fills the page again. Runs can reach this as well, through
    // RunHost::ClearArea.
    Read();
    m_area.ClearArea();
    Write();
    UpdateControls();
}

void C4400RXCtrlPageGS::OnNonStop() {
    Read();
    // The sweeps measure without the long-range mode.
    m_area.m_nNpMode = 0;
    // Member and buttons are set together, and only after Read, which would have put the
    // previously ticked mode back into the member.
    CheckRadioButton(kIdNp, kIdNpLnp, kIdNp);
    UpdateControls();
}

// Carries the horizontal interval over to the vertical one while it is being typed. The notices
// raised by Write are ignored, because they would replace a vertical interval that differs from
// the horizontal one.
void C4400RXCtrlPageGS::OnIntervalHChange() {
    if (updating_)
        return;
    const std::string text = platform::Trim(GetDlgItemText(kIdIntervalH));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Half-typed input is left alone: "-" and "1e" are no complete numbers and change nothing,
    // while "0.25" puts 0.2500 into the other box.
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        return;
    SetDlgItemText(kIdIntervalV, Decimals4(value));
}

void C4400RXCtrlPageGS::OnUnitChange() {
    // m_nUnit still holds the former unit, because the change in the list has not been read yet.
    // It has to be kept before Read, which overwrites it with the new row.
    m_nLastUnit = m_nUnit;
    const int chosen = platform::ComboBox(GetDlgItem(kIdUnit)).GetCurSel();
    if (!Read())
        return;
    m_nUnit = chosen;
    // The intervals just read were typed in the former unit, so they are stored under that one;
    // the second switch then fetches those last used in the new unit. Going from 0.5 degrees to a
    // length and back shows 0.5 again, without any conversion between units.
    switch (m_nLastUnit) {
        case kUnitDegree:
            m_dSavedDegH = m_dIntervalH;
            m_dSavedDegV = m_dIntervalV;
            break;
        case kUnitLength:
            m_dSavedLenH = m_dIntervalH;
            m_dSavedLenV = m_dIntervalV;
            break;
        case kUnitPoints:
            // Numbers of points are whole, so a fraction is cut off: 12.7 is kept as 12.
            m_nSavedPtsH = static_cast<int>(m_dIntervalH);
            m_nSavedPtsV = static_cast<int>(m_dIntervalV);
            break;
        default:
            break;
    }
    switch (m_nUnit) {
        case kUnitDegree:
            m_dIntervalH = m_dSavedDegH;
            m_dIntervalV = m_dSavedDegV;
            break;
        case kUnitLength:
            m_dIntervalH = m_dSavedLenH;
            m_dIntervalV = m_dSavedLenV;
            break;
        case kUnitPoints:
            m_dIntervalH = m_nSavedPtsH;
            m_dIntervalV = m_nSavedPtsV;
            break;
        default:
            break;
    }
    Write();
    UpdateControls();
}

void C4400RXCtrlPageGS::RefuseInterval() {
    ShowText(kIdsInvalidInterval);
    if (QWidget* w = GetDlgItem(kIdIntervalH))
        w->setFocus();
}

// Checks, plans, asks and then scans. The planning step leaves the grid or the lines in the
// sheet's scan objects, and the same objects are handed to the runs below, so nothing may rebuild
// them in between.
int C4400RXCtrlPageGS::Run() {
    if (!Read())
        return 0;
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return 0;
    if (!CheckScanName(*doc))
        return 0;
    CTSMeasure& measure = sheet_.measure();
    // The limits stay in the shared measurement object after the run, which is why OnMeasure and
    // OnProbe switch them off for themselves.
    measure.SetRangeCheck(m_bRangeLimit, m_dRangeMin, m_dRangeMax);

    // The strategies work in zenith angles and the instrument's own H.
    CPolyline copy = sheet_.scan_area();
    if (m_area.m_nAreaKind == kAreaOneLine && copy.GetCount() < 2) {
        instrument_text::Show(instrument_text::kIdsInvalidScanArea);
        return 0;
    }
    for (CVertex& v : copy.vertices) {
        v.y = ComplementAngle90(v.y);
        // The offset between the model's orientation and the instrument's own circle is taken off:
        // 10 with an offset of 20 gives -10, which becomes 350. WritePointFile adds the same
        // offset for the way back.
        v.x -= measure.orientation_offset();
        NormalizeAngle360(v.x);
    }
    // A zero means an unusable plan, a refused interval or a No to the estimate. The one-line arc
    // may have been chosen by then, so the outline is restored before leaving.
    if (!PlanAndConfirm(copy)) {
        RestoreOneLineOutline();
        return 0;
    }

    measure.Pause(1000);
    RunHost host(*this, *doc);
    host.StepProgress(0);
    doc->UpdateAllData();
    sheet_.m_nPause = 0;
    // Set again right before the run, together with a cleared pause, so that the run does not
    // begin in a state left from the waiting and the questions before it.
    sheet_.m_nBusy = 1;
    UpdateControls();
    host.KeepAwake(true);
    CScanRuns runs(sheet_, measure, host);
    const std::string name = m_area.m_strScanName;
    int result = 0;
    if (m_nScanMode == 1) {
        // The first detail mode, 0, asks for speed control; the other one sweeps without it.
        measure.SetSpeedControl(m_nDetailMode == 0 ? 1 : 0);
        result = runs.RunNonStopScan(sheet_.tracking_scan(), name, m_area.m_nAreaKind,
                                     m_nDetailMode, m_nPlannedLines);
    } else {
        // The runs count the measuring modes from 1 while the radio buttons count from 0, so NP is
        // passed as 1 and LNP as 2. EstimateSeconds gets the same code.
        result = runs.RunStopScan(sheet_.fine_scan(), name, m_area.m_nNpMode + 1, m_area.m_nEdmMode,
                                  m_nPlannedPoints);
    }
    // The outline has to be back before EndRun, which writes the page's fields to the boxes again.
    RestoreOneLineOutline();
    host.KeepAwake(false);
    sheet_.m_nBusy = 0;
    sheet_.m_nPause = 0;
    measure.Pause(100);
    return EndRun(*doc, name, result);
}

// Asks which of the two arcs to take and cuts the sheet's outline accordingly. The caller must put
// the bounds in order before the call and not after it, because their order on return carries the
// choice.
bool C4400RXCtrlPageScan::ChooseOneLineArc(double& vMin, double& vMax) {
    // Either arc of the vertical circle between the two ends can be scanned.
    const int vertical = sheet_.measure().vertical_flag();
    const std::array<std::string, 2> labels = OneLineArcLabels(vMin, vMax, vertical);
    CModelessMessageBox2 box(this);
    box.SetRanges(labels[0], vMin, vMax, vertical);
    box.SetText(labels[1]);
    box.DoModal();
    // Anything other than the two choices counts as cancelling, and up to here neither the outline
    // nor the bounds have been changed.
    if (box.m_nChoice != 1 && box.m_nChoice != -1)
        return false;
    // The outline is kept whole before SplitOneLineArc changes it in place; RestoreOneLineOutline
    // later copies the vertices back from here.
    oneLineSaved_ = sheet_.scan_area();
    oneLineChanged_ = true;
    SplitOneLineArc(sheet_.scan_area(), vMin, vMax, box.m_nChoice, vertical);
    // For the choice -1 the bounds are returned the other way round: 60 and 120 come back as 120
    // and 60.
    if (box.m_nChoice == -1)
        std::swap(vMin, vMax);
    return true;
}

// Turns area and intervals into a grid or a set of sweep lines and shows the estimate. Returns 1
// only for a usable plan the user agreed to. The area must already be in zenith angles and the
// instrument's own H.
int C4400RXCtrlPageGS::PlanAndConfirm(CPolyline& area) {
    double hMin = 0.0, hMax = 0.0, vMin = 0.0, vMax = 0.0;
    if (area.GetCount() == 4 && area.scanArea == 1) {
        hMin = area.vertices[0].x;
        vMin = area.vertices[0].y;
        hMax = area.vertices[2].x;
        vMax = area.vertices[2].y;
        // An area without height is opened by 0.01 to each side, so 90 becomes 89.99 to 90.01 and
        // there is a range to lay points in.
        if (vMin == vMax) {
            vMin -= 0.01;
            vMax += 0.01;
        }
        // Vertical angles count from the zenith here. A bound closer than 0.01 to it is moved to
        // 0.02, so 0.005 becomes 0.02.
        if (std::fabs(vMin) < 0.01)
            vMin = 0.02;
        if (std::fabs(vMax) < 0.01)
            vMax = 0.02;
    } else if (!GetScanAreaAngleRange(area, &hMin, &hMax, &vMin, &vMax)) {
        instrument_text::Show(instrument_text::kIdsInvalidScanArea);
        return 0;
    }
    // Sorting comes before the arc is chosen, since ChooseOneLineArc may return the bounds
    // reversed on purpose.
    if (vMin > vMax)
        std::swap(vMin, vMax);

    const bool nonStop = m_nScanMode == 1;
    const bool oneLine = m_area.m_nAreaKind == kAreaOneLine;
    if (oneLine && !ChooseOneLineArc(vMin, vMax))
        return 0;
    CCleverFineScan& fine = sheet_.fine_scan();
    CCleverTrkScan& trk = sheet_.tracking_scan();
    // The chosen strategy gets its measurement object, outline and area before the pitch. In
    // SetArea and SetPitch the vertical value comes before the horizontal one, the reverse of the
    // order on the page.
    if (nonStop) {
        trk.SetMeasure(&sheet_.measure());
        trk.SetPolygon(area);
        trk.SetArea(vMin, hMin, vMax, hMax, 1);
    } else {
        fine.SetMeasure(&sheet_.measure());
        fine.SetPolygon(area);
        fine.SetArea(vMin, hMin, vMax, hMax, 1);
    }
    auto setPitch = [&](double v, double h) {
        if (nonStop)
            trk.SetPitch(v, h, 1);
        else
            fine.SetPitch(v, h, 1);
    };
    if (m_nUnit == kUnitDegree) {
        // The vertical interval is checked for every kind of area, the horizontal one only where
        // there is more than a single line.
        if (!PitchInRange(m_dIntervalV) || (!oneLine && !PitchInRange(m_dIntervalH))) {
            RefuseInterval();
            return 0;
        }
        setPitch(m_dIntervalV, m_dIntervalH);
    } else if (m_nUnit == kUnitLength) {
        // The distance is a divisor below, so zero or less ends the planning here.
        if (m_dDistance <= 0.0)
            return 0;
        const double toDeg = 180.0 / 3.14159265358979323846;
        // The angle under which the interval appears at the given distance: 0.1 at a distance of
        // 50 gives atan(0.002), about 0.1146 degrees.
        const double v = std::atan(m_dIntervalV / m_dDistance) * toDeg;
        double h = std::atan(m_dIntervalH / m_dDistance) * toDeg;
        if (!PitchInRange(v) || (!oneLine && !PitchInRange(h))) {
            RefuseInterval();
            return 0;
        }
        // A line has no horizontal step. The pitch becomes a tiny value above zero, which is why
        // the range check above left it out.
        if (oneLine)
            h = 1e-11;
        setPitch(v, h);
    } else {
        // Counts are whole numbers with fractions cut off, so 0.9 becomes 0 and is refused. A line
        // has a single column whatever the hidden box holds.
        const int hCount = oneLine ? 1 : static_cast<int>(m_dIntervalH);
        const int vCount = static_cast<int>(m_dIntervalV);
        if (hCount < 1 || vCount < 1) {
            RefuseInterval();
            return 0;
        }
        if (!nonStop) {
            // The point-by-point strategy takes counts directly. The sweeps know only a pitch, so
            // for them the counts are converted first.
            fine.SetCounts(vCount, hCount);
        } else {
            double hSpan = SignedAngleDiff(hMin, hMax);
            // A negative difference is the short way backwards, whereas the area runs forwards:
            // -20 becomes 340.
            if (hSpan < 0.0)
                hSpan += 360.0;
            const double vSpan = std::fabs(SignedAngleDiff(vMin, vMax));
            // Points at both ends leave one gap fewer than there are points: a span of 90 with 10
            // points gives a pitch of 10. A single point takes the whole span, which also avoids
            // dividing by zero.
            const double h = hCount > 1 ? hSpan / (hCount - 1) : hSpan;
            const double v = vCount > 1 ? vSpan / (vCount - 1) : vSpan;
            if (!PitchInRange(h) || !PitchInRange(v)) {
                RefuseInterval();
                return 0;
            }
            trk.SetPitch(v, h, 1);
        }
    }

    int seconds = 0, points = 0;
    std::string mode, detail;
    if (nonStop) {
        // The line count is kept for the run as well as for the estimate; a plan without lines
        // means the area cannot be swept.
        m_nPlannedLines = trk.Build();
        if (m_nPlannedLines == 0) {
            instrument_text::Show(instrument_text::kIdsInvalidScanArea);
            return 0;
        }
        const int estimate = trk.EstimateSeconds();
        // Detail counts three times the sweeping time, and each line adds 5.7 seconds. An estimate
        // of 100 with 10 lines gives 357 seconds for detail and 157 for normal.
        seconds = static_cast<int>((m_nDetailMode == 0 ? 3 : 1) * estimate + 5.7 * m_nPlannedLines);
        points = trk.planned_points();
        mode = platform::LoadTranslatedString(kIdsNonStop);
        detail = platform::LoadTranslatedString(m_nDetailMode == 0 ? kIdsDetail : kIdsNormal);
    } else {
        m_nPlannedPoints = fine.BuildGrid();
        if (m_nPlannedPoints == 0) {
            ShowText(kIdsNoPoints);
            return 0;
        }
        // Here the extra 5.7 seconds are added for each point and not for each line, so 100 points
        // add 570 seconds to the strategy's own estimate.
        seconds = static_cast<int>(fine.EstimateSeconds(m_area.m_nNpMode + 1, m_area.m_nEdmMode) +
                                   5.7 * m_nPlannedPoints);
        points = m_nPlannedPoints;
        mode = platform::LoadTranslatedString(kIdsStop);
        detail = platform::LoadTranslatedString(m_area.m_nEdmMode == 0 ? kIdsFine : kIdsCrs);
    }
    m_nEstimatedSeconds = seconds;
    const std::string np = NpModeText();
    std::string unit, hText, vText;
    if (m_nUnit == kUnitPoints) {
        unit = platform::LoadTranslatedString(kIdsPoints);
        // Counts are shown the way they are used, cut to whole numbers, while angles and lengths
        // keep four decimals.
        hText = std::to_string(static_cast<int>(m_dIntervalH));
        vText = std::to_string(static_cast<int>(m_dIntervalV));
    } else {
        unit = m_nUnit == kUnitDegree ? platform::LoadTranslatedString(kIdsDegree)
                                      : ModelHost().GetUnitName();
        hText = Decimals4(m_dIntervalH);
        vText = Decimals4(m_dIntervalV);
    }
    const std::string text =
        FillNumbered(kIdsEstimate, {std::to_string(points), FormatSecondsHMS(seconds),
                                    mode + " " + detail, np, hText, unit, vText, unit});
    const platform::PromptAnswer answer =
        platform::ShowMessage(text, platform::LoadTranslatedString(kIdsEstimateTitle),
                              platform::PromptButtons::YesNo, platform::PromptIcon::Question);
    // Only Yes starts the scan; closing the question counts as No.
    return answer == platform::PromptAnswer::Yes ? 1 : 0;
}

// ---------------------------------------------------------------- Feature Scan

namespace {

// The model view's camera view and device view (its view modes).
constexpr int kModelCameraView = 4, kModelDeviceView = 3;

// The model view shows a photograph in its camera view (its mode alone may be the camera
// view's while no image could be shown).
bool CameraViewShown(CMensuraDoc& doc) {
    // The pick itself is not wanted here. The call is made for its answer, which tells whether the
    // camera view really shows a photograph, and the three outputs are dropped.
    CPolyline pick;
    std::string image;
    double perWindowPixel = 1.0;
    return ModelHost().GetModelViewMode(doc) == kModelCameraView &&
           ModelHost().GetCameraViewPick(doc, pick, image, perWindowPixel);
}

// An image list label's file title: no folder, no extension.
std::string ImageTitle(const std::string& label) {
    // Only the last dot ends the title: "photos/wall.v2.jpg" gives "wall.v2", and a label without
    // a dot is used as it is.
    const std::size_t slash = label.find_last_of("/\\");
    std::string title = slash == std::string::npos ? label : label.substr(slash + 1);
    const std::size_t dot = title.rfind('.');
    return dot == std::string::npos ? title : title.substr(0, dot);
}

}  // namespace

C4400RXCtrlPageFS::C4400RXCtrlPageFS(C4400RXCtrlSheet& sheet) : C4400RXCtrlPageScan(kIdd, sheet) {
    // Clear does more on this page than on the grid page: it also drops the features and ends the
    // pick tool before it clears the area.
    OnClicked(kIdClear, [this] { OnClearFeatures(); });
    for (int id : {kIdFine, kIdCrs})
        OnClicked(id, [this] { OnEdmMode(); });
    OnClicked(kIdRange, [this] { OnRangeCheck(); });
    for (int id : {kIdCross, kIdCorner})
        OnClicked(id, [this] { OnFeatureKind(); });
    OnClicked(kIdDetect, [this] { OnDetect(); });
    OnClicked(kIdDelete, [this] { OnDeleteFeatures(); });
    OnClicked(kIdCamera, [this] { OnCameraButton(); });
    OnClicked(kIdPlot, [this] { OnPlotButton(); });
    OnClicked(kIdAddFeature, [this] { OnAddFeature(); });
    OnClicked(kIdSel, [this] { OnPickModeButton(kPickSelect); });
    OnClicked(kIdRect, [this] { OnPickModeButton(kPickRectangle); });
    OnClicked(kIdPoly, [this] { OnPickModeButton(kPickPolygon); });
    // The slider reports its new position with the notice, and OnThreshold gets it from there.
    OnNotify(kIdThreshold, platform::notify::kScroll,
             [this](platform::NotifyInfo& info) { OnThreshold(info.item); });
}

C4400RXCtrlPageFS::~C4400RXCtrlPageFS() = default;

void C4400RXCtrlPageFS::DoDataExchange(platform::DataExchange& dx) {
    // The page scans rectangles and polygons only.
    if (m_area.m_nAreaKind == kAreaAllAround || m_area.m_nAreaKind == kAreaOneLine ||
        m_area.m_nAreaKind == kAreaFullFov)
        m_area.SetAreaKind(kAreaRectangle);
    // The kind is put right before the exchange, since the area saved by the grid page can bring
    // in one of the three kinds whose buttons this page hides.
    ExchangeArea(dx);
    platform::DDX_Radio(dx, kIdCross, m_nFeatureKind);
    platform::DDX_Slider(dx, kIdThreshold, m_nThreshold);
    platform::DDX_Check(dx, kIdApplyToAll, m_bApplyToAllImages);
}

bool C4400RXCtrlPageFS::OnInitDialog() {
    C4400RXCtrlPageN::OnInitDialog();
    platform::SliderCtrl threshold(GetDlgItem(kIdThreshold));
    threshold.SetRange(0, kThresholdMax);
    threshold.SetPageSize(10);
    m_nThreshold = 100;
    // The label beside the slider is written separately, because Write moves the slider but does
    // not touch this text.
    SetDlgItemText(kIdThresholdValue, std::to_string(m_nThreshold));
    SetDlgItemText(kIdPercent, PercentText(0, 100));
    SetDlgItemText(kIdScanRange, ScanRangeText(0.0, 0.0));
    SetDlgItemText(kIdTotal, "0");
    SetDlgItemText(kIdMeasured, "0");
    SetDlgItemText(kIdRemaining, RemainingTimeText(0));
    if (CMensuraDoc* doc = GetDocument()) {
        m_area.m_bZenithModel = doc->m_zenithType != 1;
        // The first proposal is a name that is free in the model, starting from SCAN001; EndRun
        // proposes the following ones.
        m_area.m_strScanName = doc->m_ptCldSet.MakeUniqueCloudName("SCAN001", doc->m_modelFolder);
    }
    m_dRangeMin = 0.0;
    m_dRangeMax = 250.0;
    Write();
    UpdateControls();
    return true;
}

void C4400RXCtrlPageFS::showEvent(QShowEvent* event) {
    C4400RXCtrlPageScan::showEvent(event);
    // The features stay while the page is shown, so the model view can draw them.
    if (CMensuraDoc* doc = GetDocument())
        doc->UpdateAllData();
}

void C4400RXCtrlPageFS::hideEvent(QHideEvent* event) {
    C4400RXCtrlPageScan::hideEvent(event);
    // Leaving the page drops what it detected.
    if (sheet_.m_nBusy == 0 && m_features.HasFeatures()) {
        // The features are dropped before EndPick refreshes the model, so that the redrawn views
        // no longer show them. While a run is active they stay, because the run works through this
        // list.
        m_features.Clear();
        if (CMensuraDoc* doc = GetDocument())
            EndPick(*doc);
    }
}

void C4400RXCtrlPageFS::UpdateControls() {
    // The shared area rules come first. The lines below add the rules of this page and hide the
    // three area kinds it does not offer.
    UpdateAreaControls();
    const bool busy = sheet_.m_nBusy != 0;
    CMensuraDoc* doc = GetDocument();
    const bool cameraPossible = doc && doc->m_imageList.GetCount() > 0;
    const bool cameraActive = doc && CameraViewShown(*doc);
    const bool features = m_features.HasFeatures();
    // A feature scan needs something detected; a ready area alone is not enough, unlike on the
    // grid page.
    EnableDlgItem(kIdScan, !busy && features);
    CheckDlgButton(kIdCamera, cameraActive ? 1 : 0);
    EnableDlgItem(kIdCamera, cameraPossible);
    // The ticks of the pick buttons follow the application's tool mode and not a member of the
    // page, so a tool that was ended elsewhere shows correctly at the next refresh.
    const int pickMode = pick_mode();
    const std::pair<int, int> picks[] = {
        {kIdSel, kPickSelect}, {kIdRect, kPickRectangle}, {kIdPoly, kPickPolygon}};
    for (const auto& [id, mode] : picks) {
        CheckDlgButton(id, pickMode == mode ? 1 : 0);
        EnableDlgItem(id, cameraActive && features && !busy);
    }
    EnableDlgItem(kIdDelete, m_features.HasSelected() && !busy);
    CheckDlgButton(kIdPlot, pickMode == kPickPlot ? 1 : 0);
    EnableDlgItem(kIdPlot, cameraActive && !busy);
    // Adding needs all of it at once: a photograph on view, the plot tool active and a point
    // picked since the tool was started or last used.
    EnableDlgItem(kIdAddFeature, cameraActive && pickMode == kPickPlot && doc &&
                                     doc->m_pickedImagePointValid && !busy);
    for (int id : {kIdThreshold, kIdDetect, kIdCross, kIdCorner, kIdApplyToAll})
        EnableDlgItem(id, !busy);
    for (int id : {kIdFine, kIdCrs, kIdNp, kIdLnp, kIdNpLnp, kIdScanName, kIdRectangle, kIdPolygon,
                   kIdRange})
        EnableDlgItem(id, !busy);
    EnableDlgItem(kIdRangeMin, !busy && m_bRangeLimit);
    EnableDlgItem(kIdRangeMax, !busy && m_bRangeLimit);
    for (int id : {kIdOneLine, kIdFullFov, kIdAllAround})
        ShowDlgItem(id, false);
}

// Finds features in the photographs and returns how many there are in all. A forced call, as from
// the slider, keeps the prepared images unless the area has changed; an unforced one starts over.
int C4400RXCtrlPageFS::DetectFeatures(bool forced) {
    // A detection already under way is not entered a second time, and m_bDetecting is tested first
    // so that Read does not disturb its settings.
    if (m_bDetecting || !Read())
        return 0;
    CMensuraDoc* doc = GetDocument();
    const CPolyline* area = m_area.m_pArea;
    if (!doc || !area || area->GetCount() < 3)
        return 0;
    m_bDetecting = 1;
    if (!forced || m_area.m_bAreaChanged) {
        // Starting over drops the whole list when all images are searched; otherwise only the
        // features of the first image go, because only that one is searched again.
        if (m_bApplyToAllImages)
            m_features.Clear();
        else if (!m_features.images.empty())
            m_features.ClearFeaturesAt(0);
        m_area.m_bAreaChanged = 0;
    }
    // Image records are built only while the list is empty, so moving the slider repeats the
    // extraction without reading the orientations again.
    if (m_features.images.empty()) {
        // The model's photographs as its image list holds them, with their orientation as
        // the model view places them.
        for (int i = 0; i < doc->m_imageList.GetCount(); ++i) {
            const std::string label = doc->m_imageList.GetLabel(i);
            const std::string title = ImageTitle(label);
            CImage image;
            // The orientation may come from two places. An .ext file next to the model that can be
            // read is enough; without it, the orientation run must know the image and have
            // oriented it. Images with neither, or without a size, are left out.
            const int known = doc->GetOrientationRun().GetImageRecord(title, image);
            const std::string ext = doc->m_modelFolder + title + ".ext";
            const bool read = platform::PathExists(ext) && image.ReadExtFile(ext);
            if ((!read && !(known && image.oriented >= 1)) || image.width <= 0 || image.height <= 0)
                continue;
            CImgFeature record;
            // Only the image part of the record is copied from the oriented photograph; name,
            // file, origin and scan area are filled in below.
            static_cast<CImage&>(record) = image;
            record.name = title;
            // A label that starts with a slash is a full path; any other is taken relative to the
            // model folder.
            record.fileName =
                !label.empty() && label[0] == '/' ? label : doc->m_modelFolder + label;
            record.ComputeOrigin();
            record.SetScanArea(area, [](const CPolyline& a, double h, double v) {
                return IsAngleInsideScanArea(a, h, v) != 0;
            });
            m_features.images.push_back(std::move(record));
        }
    }
    // The third value picks the images: -1 for all of them, 0 for the first alone, as the tick box
    // asks.
    m_features.ExtractAll(m_nThreshold, 1, m_bApplyToAllImages ? -1 : 0,
                          [](const CImgFeature& f) { return f.fileName; });
    // The mark has to be cleared before the refresh below, so that a new detection is possible
    // again by the time the user can ask for one.
    m_bDetecting = 0;
    doc->UpdateAllData();
    UpdateControls();
    return m_features.TotalFeatures();
}

void C4400RXCtrlPageFS::OnThreshold(int position) {
    if (sheet_.m_nBusy)
        return;
    m_nThreshold = std::clamp(position, 0, kThresholdMax);
    // The slider is set before detecting, since DetectFeatures reads the page and takes the
    // threshold from the slider once more. While another detection runs, only the value and its
    // label change.
    platform::SliderCtrl(GetDlgItem(kIdThreshold)).SetPos(m_nThreshold);
    SetDlgItemText(kIdThresholdValue, std::to_string(m_nThreshold));
    if (!m_bDetecting)
        DetectFeatures(true);
}

int C4400RXCtrlPageFS::pick_mode() const {
    return ModelHost().GetToolMode();
}

void C4400RXCtrlPageFS::EndPick(CMensuraDoc& doc) {
    // The tool is ended before the refresh, so the views are redrawn without it.
    doc.EndCurrentTool();
    doc.UpdateAllData();
}

void C4400RXCtrlPageFS::OnDeleteFeatures() {
    CMensuraDoc* doc = GetDocument();
    if (m_features.HasSelected())
        m_features.RemoveSelectedAll();
    // With the last feature gone there is nothing left to pick, and UpdateControls is about to
    // disable the pick buttons, so the tool is ended as well.
    if (!m_features.HasFeatures() && doc)
        doc->EndCurrentTool();
    UpdateControls();
    if (doc)
        doc->UpdateAllData();
}

void C4400RXCtrlPageFS::OnDetect() {
    DetectFeatures(false);
}

void C4400RXCtrlPageFS::OnFeatureKind() {
    DetectFeatures(true);
}

void C4400RXCtrlPageFS::OnClearFeatures() {
    // The tool goes first, then the features it works on, and then the area. OnClearArea finishes
    // by refreshing the controls for all three.
    if (CMensuraDoc* doc = GetDocument())
        doc->EndCurrentTool();
    m_features.Clear();
    OnClearArea();
}

void C4400RXCtrlPageFS::OnCameraButton() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    ModelHost().SetModelViewMode(*doc, kModelCameraView);
    // Switching the mode does not guarantee a picture. If no photograph can be shown, the model
    // view goes to the device view and does not stay in an empty camera view.
    if (!CameraViewShown(*doc))
        ModelHost().SetModelViewMode(*doc, kModelDeviceView);
    UpdateControls();
}

void C4400RXCtrlPageFS::OnPlotButton() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !CameraViewShown(*doc))
        return;
    // The button works as a switch: pressed while the plot tool is active, it ends the tool.
    if (pick_mode() == kPickPlot) {
        EndPick(*doc);
    } else {
        // A point left from an earlier round is dropped before the tool starts, so that Add waits
        // for a new one.
        doc->m_pickedImagePoint = CXYZ();
        doc->m_pickedImagePointValid = 0;
        doc->EndCurrentTool();
        ModelHost().SetToolMode(kPickPlot);
        doc->UpdateAllData();
    }
    UpdateControls();
}

void C4400RXCtrlPageFS::OnAddFeature() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !CameraViewShown(*doc) || pick_mode() != kPickPlot || !doc->m_pickedImagePointValid)
        return;
    CPolyline pick;
    std::string image;
    double perWindowPixel = 1.0;
    // The feature goes to the image that is on view. If that image is not in the list, nothing is
    // added.
    if (ModelHost().GetCameraViewPick(*doc, pick, image, perWindowPixel))
        if (CImgFeature* record = m_features.ImageAt(m_features.IndexOfImage(image)))
            record->AddFeature(doc->m_pickedImagePoint);
    // The picked point is used up whether or not it was added, so a second press cannot add it
    // twice.
    doc->m_pickedImagePoint = CXYZ();
    doc->m_pickedImagePointValid = 0;
    doc->UpdateAllData();
    UpdateControls();
}

void C4400RXCtrlPageFS::OnPickModeButton(int mode) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (pick_mode() != mode) {
        // The first press only starts the tool, with the remains of an earlier pick cleared away;
        // the second press, below, is the one that applies the pick.
        ModelHost().ClearCameraViewPick(*doc);
        doc->EndCurrentTool();
        ModelHost().SetToolMode(mode);
        doc->UpdateAllData();
        UpdateControls();
        return;
    }
    // Pressed again: the pick drawn in the camera view goes to the shown image's features.
    // A click takes the nearest feature within 5 pixels of the screen.
    CPolyline pick;
    std::string image;
    double perWindowPixel = 1.0;
    if (ModelHost().GetCameraViewPick(*doc, pick, image, perWindowPixel))
        CFeatureDriver::ProcessFeatureImages(m_features, image, mode, pick,
                                             kClickRadius * perWindowPixel);
    // The pick is cleared even when nothing could be read from the camera view, so the next press
    // starts with an empty one.
    ModelHost().ClearCameraViewPick(*doc);
    EndPick(*doc);
    UpdateControls();
}

int C4400RXCtrlPageFS::Run() {
    if (!Read())
        return 0;
    CMensuraDoc* doc = GetDocument();
    if (!doc || !CheckScanName(*doc))
        return 0;
    CTSMeasure& measure = sheet_.measure();
    measure.SetRangeCheck(m_bRangeLimit, m_dRangeMin, m_dRangeMax);
    CTargetAimJob& job = sheet_.target_aim();
    job.SetMeasure(&measure);

    // Like the grid page, this turns the radio button's 0, 1, 2 into the runs' 1, 2, 3.
    const int code = m_area.m_nNpMode + 1;
    const int n = m_features.TotalFeatures();
    // Each feature adds 5.7 seconds to the job's own estimate, so 20 features add 114 seconds.
    const int seconds =
        static_cast<int>(CTargetAimJob::EstimateSeconds(n, code, m_area.m_nEdmMode) + 5.7 * n);
    m_nPlannedPoints = n;
    m_nEstimatedSeconds = seconds;
    const std::string mode =
        platform::LoadTranslatedString(kIdsStop) + " " +
        platform::LoadTranslatedString(m_area.m_nEdmMode == 0 ? kIdsFine : kIdsCrs);
    const std::string text = FillNumbered(
        kIdsEstimate, {std::to_string(n), FormatSecondsHMS(seconds), mode, NpModeText()});
    if (platform::ShowMessage(text, platform::LoadTranslatedString(kIdsEstimateTitle),
                              platform::PromptButtons::YesNo,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Yes)
        return 0;

    // The runs work in zenith angles and the instrument's own H.
    CPolyline zenithArea;
    // The outline is passed on only if it is closed and has at least three vertices; otherwise the
    // run gets an empty area. The conversion is done on a copy, so the page keeps its entered
    // angles.
    const CPolyline& outline = sheet_.scan_area();
    if (outline.IsClosed() && outline.GetCount() >= 3) {
        zenithArea = outline;
        for (CVertex& v : zenithArea.vertices) {
            v.y = ComplementAngle90(v.y);
            v.x -= measure.orientation_offset();
            NormalizeAngle360(v.x);
        }
    }

    measure.Pause(1000);
    RunHost host(*this, *doc);
    host.StepProgress(0);
    doc->UpdateAllData();
    sheet_.m_nPause = 0;
    sheet_.m_nBusy = 1;
    UpdateControls();
    host.KeepAwake(true);
    // Each feature is aimed at from where the previous one was reached; the first of an
    // image starts from the image's own orientation.
    CXYZ lastPixel;
    const CScanRuns::AimFeature aim = [&](const CXYZ& feature, CImgFeature& record, int counter,
                                          double& v, double& h, CXYZ& measured) {
        // The camera is fetched anew for every feature, so the job aims with what the live view
        // holds at that moment. Without a live view the job keeps the camera it had.
        if (CMovieView* view = FindLiveView(*doc))
            job.camera() = view->instrument_camera();
        // The job may change the target it is given; working on a copy leaves the detected feature
        // as it is.
        CXYZ target = feature;
        const int r = job.Run(lastPixel, v, h, &target, record, counter);
        if (r > 0) {
            measured = target;
            // After a hit the caller gets the angles the instrument actually reads, which become
            // the starting point for the next feature, and not the ones it asked for.
            v = measure.current_v();
            h = measure.current_h();
            // The feature's u and v are the corrected pixel position; turned back into the image's
            // own pixels they become lastPixel for the next aim. After a miss neither angles nor
            // pixel move on, so the next feature starts from the last one reached.
            CXYZ corrected;
            corrected.x = feature.u;
            corrected.y = feature.v;
            record.FromCorrected(corrected, lastPixel);
        }
        return r;
    };
    CScanRuns runs(sheet_, measure, host);
    const std::string name = m_area.m_strScanName;
    const int result = runs.RunFeatureScan(m_features, aim, name, code, m_area.m_nEdmMode,
                                           m_nPlannedPoints, zenithArea);
    host.KeepAwake(false);
    sheet_.m_nBusy = 0;
    sheet_.m_nPause = 0;
    measure.Pause(100);
    return EndRun(*doc, name, result);
}

// ---------------------------------------------------------------- the sheet

C4400RXCtrlSheet::C4400RXCtrlSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(platform::LoadTranslatedString(kIdsCaption)));
    setModal(false);
    tabs_ = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    occ_ = std::make_unique<C4400RXCtrlPageOCC>(*this);
    measurement_ = std::make_unique<C4400RXCtrlPagePM>(*this);
    gridScan_ = std::make_unique<C4400RXCtrlPageGS>(*this);
    featureScan_ = std::make_unique<C4400RXCtrlPageFS>(*this);
    // The waits for the instrument keep the windows alive.
    measure().SetMessagePump([] { QApplication::processEvents(); });
}

C4400RXCtrlSheet::~C4400RXCtrlSheet() {
    // The live view's picture thread writes into this sheet's measurement object.
    DetachLiveViews(&measure());
    Disconnect();
    // The pages are children of the tab widget; they go before it does.
    featureScan_.reset();
    gridScan_.reset();
    measurement_.reset();
    occ_.reset();
}

void C4400RXCtrlSheet::ShowSheet() {
    if (!built_) {
        // The tabs in their order: occupation, point measurement, grid scan, feature scan.
        C4400RXCtrlPageN* const pages[] = {occ_.get(), measurement_.get(), gridScan_.get(),
                                           featureScan_.get()};
        for (C4400RXCtrlPageN* page : pages) {
            // The page's window has to be created before it becomes a tab, because the tab's title
            // is the window title.
            page->Create(tabs_);
            tabs_->addTab(page, page->windowTitle());
        }
        TranslateWindowTexts(this);
        // Creating happens once. Later openings only refresh the station on the first page, and
        // the other pages keep their entries.
        built_ = true;
        // At the bottom left of the screen, out of the model view's middle.
        adjustSize();
        if (QScreen* where = screen())
            move(0, std::max(0, where->availableGeometry().bottom() - frameGeometry().height()));
    } else {
        occ_->ShowStation();
    }
    // The sheet opens on the occupation page each time, whichever tab was used last.
    tabs_->setCurrentIndex(kPageOcc);
    show();
    raise();
    shown_ = true;
}

// Despite its name this keeps the windows: the connection is ended and the sheet is hidden, and
// ShowSheet can bring the same pages back.
void C4400RXCtrlSheet::DestroySheet() {
    Disconnect();
    hide();
    shown_ = false;
}

int C4400RXCtrlSheet::GetActiveIndex() const {
    return tabs_->currentIndex();
}

bool C4400RXCtrlSheet::SetActivePage(int index) {
    // Before the first ShowSheet there are no tabs, so every index is refused until then.
    if (index < 0 || index >= tabs_->count())
        return false;
    tabs_->setCurrentIndex(index);
    return true;
}

int C4400RXCtrlSheet::Connect(const DeviceConnectRecord& record, CMensuraDoc* doc) {
    password_ = std::make_unique<C4400RXCtrlPswd>(this);
    const int unit = GetLengthUnit();
    // The instrument cannot be used with a model in millimetres or inches; the attempt ends before
    // the document is set or the link is touched.
    if (unit == kUnitMillimetre || unit == kUnitInch) {
        instrument_text::Show(instrument_text::kIdsChangeUnitType);
        password_.reset();
        return 0;
    }
    // The document comes first, because the sheet's answers about vertical type and current
    // station are taken from doc_ and would be those of a sheet without a document.
    SetDocument(doc);
    const int result = C4400RXCtrlSheetCore::Connect(record.address, this);
    // The password window lasts for one attempt only and goes whether the attempt succeeded or
    // not.
    password_.reset();
    return result;
}

void C4400RXCtrlSheet::closeEvent(QCloseEvent* event) {
    // If closing is not allowed now, the event is refused and document, connection and menus stay
    // as they are.
    if (!CanClose()) {
        event->ignore();
        return;
    }
    if (doc_) {
        // The linked document is closed while doc_ can still be asked for it; only then is the
        // sheet's document cleared.
        doc_->CloseLinkedDocument();
        SetDocument(nullptr);
    }
    DestroySheet();
    // Closing the sheet ends the connection, and with it the instrument's menu.
    ModelHost().RemoveInstrumentMenus();
    event->accept();
}

int C4400RXCtrlSheet::GetLengthUnit() const {
    return ModelHost().GetUnit();
}

// The caller's text is offered in the box and replaced only after OK. The wait cursor is lifted
// while the dialog is open and set again afterwards, as the caller goes on working under it.
bool C4400RXCtrlSheet::AskPassword(std::string& password) {
    if (!password_)
        password_ = std::make_unique<C4400RXCtrlPswd>(this);
    password_->m_strPassword = password;
    platform::EndWaitCursor();
    const bool ok = password_->DoModal() == platform::kIdOk;
    platform::BeginWaitCursor();
    if (ok)
        password = password_->m_strPassword;
    return ok;
}

int C4400RXCtrlSheet::GetDocumentVerticalType() const {
    return doc_ ? doc_->m_zenithType : 0;
}

void C4400RXCtrlSheet::SetDocumentVerticalType(int type) {
    if (doc_)
        doc_->m_zenithType = type;
}

int C4400RXCtrlSheet::GetAppVerticalType() const {
    return ModelHost().GetZenithType();
}

void C4400RXCtrlSheet::BeginWaitCursor() {
    platform::BeginWaitCursor();
}

void C4400RXCtrlSheet::EndWaitCursor() {
    platform::EndWaitCursor();
}

int C4400RXCtrlSheet::GetCurrentStation() const {
    return doc_ ? doc_->m_stations.currentId : 0;
}

void C4400RXCtrlSheet::OpenLiveView() {
    if (!doc_ || !measure().link().IsConnected())
        return;
    doc_->OpenMovieWindow();
    CMovieView* view = FindLiveView(*doc_);
    // A view that is already live is left alone, so asking for it again does not bind or start it
    // twice.
    if (!view || view->is_live())
        return;
    // Link and measurement object are given to the view before the camera is read, and the live
    // pictures start only when the camera is known.
    view->BindInstrument(measure().link());
    view->SetMeasureObject(&measure());
    if (!view->ReadCamera()) {
        // The camera cannot be drawn over without its parameters: the window goes.
        if (platform::MdiChildFrame* frame = view->GetParentFrame())
            frame->DestroyWindow();
        return;
    }
    view->StartLive();
}

int C4400RXCtrlSheet::GetImageCount() const {
    return doc_ ? doc_->m_imageList.GetCount() : 0;
}

// An image keeps the station it was taken at as its tile's mark.
int C4400RXCtrlSheet::GetImageStation(int index) const {
    return doc_ && index >= 0 && index < doc_->m_imageList.GetCount()
               ? doc_->m_imageList.GetMark(index)
               : -1;
}

bool C4400RXCtrlSheet::ReadImageAngles(int index, double* h, double* v) {
    return doc_ && doc_->ReadImageAngles(index, *h, *v) == 1;
}

bool C4400RXCtrlSheet::HasLiveView() const {
    return doc_ && FindLiveView(*doc_) != nullptr;
}

CImgFeatureList* C4400RXCtrlSheet::GetVisibleFeatureScanData() {
    // The list is handed out only while its page is on view. built_ is asked as well, since before
    // the first ShowSheet the page object exists without a window. The list stays the page's own.
    return featureScan_ && built_ && featureScan_->isVisible() ? &featureScan_->features()
                                                               : nullptr;
}

void C4400RXCtrlSheet::UpdateFeaturePage() {
    // A page that is not on view needs no refresh here; its showEvent brings the controls up to
    // date when it appears.
    if (GetVisibleFeatureScanData())
        featureScan_->UpdateControls();
}

int C4400RXCtrlSheet::CaptureImageAt(double h, double v, int index) {
    CMovieView* view = doc_ ? FindLiveView(*doc_) : nullptr;
    // Without a live view, or with one that cannot get ready, the answer is 0 and no picture is
    // taken.
    if (!view || !view->PrepareCapture())
        return 0;
    return view->CaptureImage(h, v, index);
}

void C4400RXCtrlSheet::SelectLiveViewCamera(bool tele) {
    if (CMovieView* view = doc_ ? FindLiveView(*doc_) : nullptr)
        view->SetCameraMode(tele ? 1 : 0);
}
