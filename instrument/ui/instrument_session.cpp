/*
 * Keeps the program's instrument connection in two control sheets, one for the imaging station and
 * one for the laser scanner, made on demand and held by QPointer so that they read as null once Qt
 * deletes them. ConnectInstrument runs the dialog through BeginInstrumentSession and by its answer
 * adds a menu and shows a sheet; disconnecting takes them down again. RunCommand offers a menu id
 * to the live view, then the scanner, then the page commands. Enabling goes through MenuState, a
 * snapshot judged by the table in instrument_menu. A sheet can exist without a window, so the
 * pointer and HasWindow are separate questions.
 */
#include "instrument/ui/instrument_session.h"

#include <QTabWidget>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "core/geometry/point_name.h"
#include "instrument/geometry/angles.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "instrument/total_station/net_link.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/live_view_window.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "instrument/ui/scanner_camera_window.h"
#include "instrument/ui/scanner_service_windows.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "platform/ui/controls.h"

namespace {

// The session's laser-scanner sheet as the service commands see it; the sheet may have
// gone with the main frame.
class SessionScannerSheet final : public ScannerSheetHost {
public:
    explicit SessionScannerSheet(CInstrumentSession& session) : session_(session) {}
    // Null while the sheet is missing or has no window, so callers have to test the result each
    // time and not keep it.
    CScanComm* Scanner() override {
        CScanCtrlSheet* sheet = Sheet();
        return sheet && sheet->HasWindow() ? &sheet->comm() : nullptr;
    }
    // The three timer calls need only the sheet object, not its window, and do nothing when the
    // sheet is gone.
    void StopStatusTimer() override {
        if (CScanCtrlSheet* sheet = Sheet())
            sheet->StopStatusTimer();
    }
    void StartStatusTimer() override {
        if (CScanCtrlSheet* sheet = Sheet())
            sheet->StartStatusTimer();
    }
    void SetStatusPeriod(int ms) override {
        if (CScanCtrlSheet* sheet = Sheet())
            sheet->SetStatusPeriod(ms);
    }

private:
    // HasScannerSheet is asked first because scannerSheet() would create a sheet when there is
    // none.
    CScanCtrlSheet* Sheet() {
        return session_.HasScannerSheet() ? &session_.scannerSheet() : nullptr;
    }
    // The session is held rather than the sheet, so a sheet deleted and made again is found on the
    // next call.
    CInstrumentSession& session_;
};

// The pop-ups of the instrument menu resource.
constexpr int kStationMenu = 0, kScannerMenu = 1;

// Accepts a decimal number from 1 to 65535 that fills the whole text: "4000" passes, while "",
// "0", "70000" and "4000x" fail. On failure *port keeps its old value.
bool ReadPort(std::string_view text, uint16_t* port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is not a digit, so the end position
    // must be compared to refuse trailing text.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

// The function statics are initialised once, on the first call, so the test variables are read a
// single time and take effect before the caller gets the session. Changing the environment later
// has no effect here.
CInstrumentSession& CInstrumentSession::Get() {
    static CInstrumentSession session;
    static const bool peer = ApplyTestPeer(std::getenv("SW_TEST_STATION"));
    static const bool scanner = ApplyTestScanner(std::getenv("SW_TEST_SCANNER"));
    (void)peer;
    (void)scanner;
    return session;
}

// Returns true only when the link settings were replaced. An unset or empty variable, a missing
// part or a bad port returns false and leaves them as they were.
bool CInstrumentSession::ApplyTestPeer(const char* text) {
    if (!text || !*text)
        return false;
    std::string_view rest(text);
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        // The first three parts end at a colon and the fourth takes the remainder.
        // "4000:peer:4001:4002" gives four parts; a fifth part would stay inside the last one and
        // fail as a port.
        const std::size_t colon = i < 3 ? rest.find(':') : rest.size();
        if (colon == std::string_view::npos)
            return false;
        parts[i] = rest.substr(0, colon);
        rest = colon < rest.size() ? rest.substr(colon + 1) : std::string_view();
    }
    // Works on a copy of the current settings, so fields the text does not cover survive, and
    // nothing is stored until the parts have passed their checks.
    NetLinkSettings settings = GetNetLinkSettings();
    uint16_t port = 0, discoveryPort = 0, replyPort = 0;
    if (!ReadPort(parts[0], &port) || parts[1].empty() || !ReadPort(parts[2], &discoveryPort) ||
        !ReadPort(parts[3], &replyPort))
        return false;
    settings.port = port;
    settings.broadcast_address = std::string(parts[1]);
    // The third part becomes the port that discovery is sent to and the fourth the one in
    // discovery_port; swapping the two would still parse.
    settings.broadcast_port = discoveryPort;
    settings.discovery_port = replyPort;
    SetNetLinkSettings(settings);
    return true;
}

// The text is the port alone; null, empty or out-of-range text returns false and keeps the current
// transport settings.
bool CInstrumentSession::ApplyTestScanner(const char* text) {
    uint16_t port = 0;
    if (!text || !ReadPort(text, &port))
        return false;
    ScnTransportSettings settings = ScannerTransportSettings();
    settings.tcp_port = port;
    SetScannerTransportSettings(settings);
    return true;
}

// Creates the sheet when the pointer is null, which includes the case where Qt deleted an earlier
// one with its parent. Use HasScannerSheet to ask without creating.
CScanCtrlSheet& CInstrumentSession::scannerSheet() {
    if (!scannerSheet_) {
        scannerSheet_ = new CScanCtrlSheet(ModelHost().GetDialogParent());
        // The scanner menu's service commands and the camera view work on this sheet's
        // scanner control while the sheet has a window.
        static SessionScannerSheet lent(*this);
        // The host object is static and outlives the sheets; registering it again for a later
        // sheet is harmless because it looks the sheet up on each call.
        SetScannerSheetHost(&lent);
    }
    return *scannerSheet_;
}

bool CInstrumentSession::HasScannerSheet() const {
    return !scannerSheet_.isNull();
}

// Like scannerSheet(), makes a new sheet whenever the pointer is null, so a reference from an
// earlier call must not be kept past the sheet's deletion.
C4400RXCtrlSheet& CInstrumentSession::sheet() {
    if (!sheet_)
        sheet_ = new C4400RXCtrlSheet(ModelHost().GetDialogParent());
    return *sheet_;
}

bool CInstrumentSession::HasSheet() const {
    return !sheet_.isNull();
}

// Deleting null is allowed, and the QPointers clear themselves, so the next sheet() or
// scannerSheet() starts with a fresh object.
void CInstrumentSession::Reset() {
    delete sheet_.data();
    delete scannerSheet_.data();
}

// Only connects; adding the menu and showing the sheet are left to ConnectInstrument. Cancelling
// the dialog, a failed connection and a device kind that is neither scanner nor RT all give 2.
int CInstrumentSession::BeginInstrumentSession(CMensuraDoc& doc) {
    CAppDeviceProfile profile;
    CDeviceConnectDlg dialog(doc, profile, ModelHost().GetDialogParent());
    C4400RXCtrlSheet& station = sheet();
    // The dialog's search runs over the station sheet's own link, which is why that sheet is made
    // before the device kind is known. If the link cannot start, the dialog opens without a search
    // link.
    if (station.measure().StartWinsock())
        dialog.SetSearchLink(&station.measure().link());
    if (dialog.DoModal() != platform::kIdOk)
        return 2;
    const DeviceConnectRecord& record = dialog.record();
    if (record.deviceId == CDeviceConnectState::kKindScanner) {
        doc.OnSaveDocument(doc.GetPathName());
        // The scanner's own log lands in the model folder only when the profile asks for it.
        CDeviceSettings settings;
        settings.Read(profile);
        // Set before Connect so that the choice already holds while the connection is made; a
        // profile value other than 1 counts as off.
        scannerSheet().comm().m_bDeviceLog = settings.enableLogFile == 1 ? 1 : 0;
        if (scannerSheet().Connect(record.method, record.address, &doc))
            return 1;
        platform::ShowMessage(platform::LoadTranslatedString(10419));
        return 2;
    }
    // The station model has to be ready before the sheet connects to it; a refusal ends here with
    // nothing connected.
    if (!doc.PrepareStationModel())
        return 2;
    if (record.deviceId != CDeviceConnectState::kKindRT)
        return 2;
    return station.Connect(record, &doc) ? 0 : 2;
}

// Goes through an open scanner first, then a station sheet with a window, and only then starts a
// new connection or finishes a disconnection. Asking to connect while either is present returns 0
// and changes nothing.
int CInstrumentSession::ConnectInstrument(CMensuraDoc& doc, bool connect) {
    if (scannerSheet_ && scannerSheet_->HasWindow() && scannerSheet_->comm().m_hScanner) {
        if (connect)
            return 0;
        // A sheet that will not close means a scan is running: the user is told to stop it, and
        // the document and menus stay attached.
        if (!scannerSheet_->DestroySheet()) {
            platform::ShowMessage(platform::LoadTranslatedString(kIdsNowScanning));
            return 0;
        }
        scannerSheet_->SetDocument(nullptr);
        // The menus go only when no station sheet window remains; otherwise the disconnection
        // carries on with the station below.
        if (!sheet_ || !sheet_->HasWindow()) {
            ModelHost().RemoveInstrumentMenus();
            return 1;
        }
    }
    if (sheet_ && sheet_->HasWindow()) {
        // Checked before `connect` is looked at, so a running scan blocks both directions.
        if (sheet_->RefuseWhileScanning())
            return 0;
        if (connect)
            return 0;
    }
    if (connect) {
        // The kinds are 0 for a station, 1 for a scanner and 2 for nothing; the scanner has its
        // own branch, and 2 leaves before a menu is added.
        const int kind = BeginInstrumentSession(doc);
        if (kind == 1) {
            ModelHost().AddInstrumentMenu(kScannerMenu);
            CScanCtrlSheet& scanner = scannerSheet();
            scanner.SetDocument(&doc);
            scanner.ShowSheet();
            doc.UpdateAllData();
            return 1;
        }
        if (kind != 0)
            return 0;
        ModelHost().AddInstrumentMenu(kStationMenu);
        C4400RXCtrlSheet& station = sheet();
        station.ShowSheet();
        const CStation* current = doc.m_stations.GetCurrentStation();
        if (!current)
            return 0;
        // These are copies, so swapping x and y for the instrument's side leaves the document's
        // station untouched.
        CXYZ occupied = current->occupiedPoint, backsight = current->backsightPoint;
        occupied.SwapXY();
        backsight.SwapXY();
        double zenith = 0.0, horizontal = 0.0;
        // The two angles are not used further; the call serves as a test that a direction from
        // occupied point to backsight can be worked out before the station is set.
        if (!CalcHVAnglesToTarget(occupied, backsight, 0.0, &zenith, &horizontal))
            return 0;
        station.measure().SetStation(occupied, current->instrumentOffsetPoint.z, backsight,
                                     current->backsightAngle);
        return 1;
    }
    // With no station sheet there is nothing to close, so disconnecting only clears the menus and
    // counts as done.
    if (!sheet_) {
        ModelHost().RemoveInstrumentMenus();
        return 1;
    }
    if (sheet_->RefuseWhileScanning())
        return 0;
    // The linked document is closed and the sheet let go of its document before the window is
    // destroyed, and the menus that act on the sheet go last.
    doc.CloseLinkedDocument();
    sheet_->SetDocument(nullptr);
    sheet_->DestroySheet();
    ModelHost().RemoveInstrumentMenus();
    return 1;
}

// Reads the state without creating a sheet. Whatever is missing keeps the defaults of State, so an
// absent sheet reads as no window, not visible and not scanning.
instrument_menu::State CInstrumentSession::MenuState(int currentMenu, bool frameScanning) const {
    instrument_menu::State s;
    if (sheet_) {
        s.stationSheetWindow = sheet_->HasWindow();
        s.stationSheetVisible = sheet_->HasWindow() && sheet_->isVisible();
        s.activePage = sheet_->GetActiveIndex();
    }
    if (scannerSheet_) {
        s.scannerSheetWindow = scannerSheet_->HasWindow();
        s.scannerSheetVisible = scannerSheet_->HasWindow() && scannerSheet_->isVisible();
        s.scannerOpen = scannerSheet_->comm().m_hScanner != nullptr;
        s.scannerStatus = scannerSheet_->comm().m_nStatus;
        s.scannerScanning = scannerSheet_->comm().m_bScanning != 0;
        if (CMensuraDoc* doc = scannerSheet_->GetDocument())
            s.prescanMode = doc->m_bTargetView;
    }
    if (scannerSheet_) {
        s.regionRequest = scannerSheet_->m_bRegionPlotting;
        s.plottingRequest = scannerSheet_->m_bSetAngleWithPlotting;
        s.photoSize = scannerSheet_->comm().m_nPhotoSize;
        s.deviceLog = scannerSheet_->comm().m_bDeviceLog;
    }
    if (CMovieView* view = LiveView()) {
        s.liveView = true;
        s.quality = view->worker().quality();
        s.cameraSelection = view->camera_mode();
        s.assistFocus = view->autofocus() ? 1 : 0;
        s.ruler = view->ruler() ? 1 : 0;
        s.shotSize = view->worker().capture_resolution();
    }
    // Scanning counts from any of three sources: the caller's flag, a station sheet whose busy
    // value is exactly 1, or a scanning scanner sheet.
    s.frameScanning = frameScanning || (sheet_ && sheet_->m_nBusy == 1) ||
                      (scannerSheet_ && scannerSheet_->IsScanning());
    s.currentMenu = currentMenu;
    return s;
}

// The view is found through the station sheet's document, so it is null when there is no sheet or
// the sheet has no document.
CMovieView* CInstrumentSession::LiveView() const {
    CMensuraDoc* doc = sheet_ ? sheet_->GetDocument() : nullptr;
    return doc ? FindLiveView(*doc) : nullptr;
}

// True means the id belongs to the live view, not that something happened: a known command without
// an open view is swallowed so that RunCommand stops looking.
bool CInstrumentSession::RunLiveViewCommand(unsigned id) {
    using namespace instrument_menu;
    CMovieView* view = nullptr;
    switch (id) {
        case kIdQualityFine:
        case kIdQualityNormal:
        case kIdQualityLow:
        case kIdWide:
        case kIdTelescope:
        case kIdAssistFocus:
        case kIdRuler:
        case kIdCapture:
        case kIdShotLarge:
        case kIdShotSmall:
            view = LiveView();
            break;
        default:
            return false;
    }
    if (!view || !view->strip())
        return true;
    CMovieStrip& strip = *view->strip();
    switch (id) {
        case kIdQualityFine:
        case kIdQualityNormal:
        case kIdQualityLow: {
            // The three quality ids are consecutive, so the difference is the combo index: 33822
            // gives 0, 33823 gives 1 and 33824 gives 2. Renumbering them breaks this.
            const int quality = static_cast<int>(id - kIdQualityFine);
            // The strip's combo is set along with the view because the command comes from the
            // menu, and the two must show the same quality.
            platform::ComboBox(strip.GetDlgItem(CMovieStrip::kIdQuality)).SetCurSel(quality);
            view->OnQualityChange(quality);
            break;
        }
        case kIdWide:
        case kIdTelescope:
            view->SetCameraMode(id == kIdWide ? 0 : 1);
            break;
        case kIdAssistFocus:
            // The box is set to the opposite of the view's present state before the handler runs,
            // the order a click on the box itself would give.
            strip.CheckDlgButton(CMovieStrip::kIdAutoFocus, view->autofocus() ? 0 : 1);
            view->OnAutoFocus();
            break;
        case kIdRuler:
            strip.CheckDlgButton(CMovieStrip::kIdRuler, view->ruler() ? 0 : 1);
            // The new state is read back from the box just flipped, then a repaint is requested so
            // that the ruler appears or vanishes at once.
            view->OnRuler(strip.IsDlgButtonChecked(CMovieStrip::kIdRuler) != 0);
            view->InvalidateRect(nullptr, false);
            break;
        case kIdCapture:
            view->OnCapture();
            break;
        case kIdShotLarge:
        case kIdShotSmall:
            view->worker().SetCaptureResolution(id == kIdShotLarge ? 0 : 1);
            break;
        default:
            break;
    }
    return true;
}

namespace {

// One photograph at the head's angles, stored as the next free "IMAGE" of the model; the
// scanner camera's live picture pauses meanwhile. The scanner reports its own failures.
void CaptureScannerImage(CMensuraDoc& doc, CScanComm& comm) {
    // The photograph belongs to the normal view, so target view is switched off and the views
    // redrawn before anything is taken.
    if (doc.m_bTargetView) {
        doc.m_bTargetView = 0;
        doc.RefreshAllViews(nullptr, 0, nullptr);
    }
    std::string name = "IMAGE001";
    // Steps the name until FindImage no longer knows it; with IMAGE001 and IMAGE002 in use the
    // photograph becomes IMAGE003.
    for (int camera = 0, image = 0; doc.FindImage(name, camera, image);)
        name = IncrementName(name);
    CLSMovieView* view = FindLSMovieView(doc);
    if (view)
        view->StopStream();
    CDib photo;
    CImage record;
    SCAN_STATUS status;
    const int taken = comm.TakePhoto(comm.m_nPhotoSize, photo, record, status);
    // Restarted before the result is examined, so a failed photograph does not leave the live
    // picture stopped.
    if (view)
        view->StartStream();
    double h = 0, v = 0;
    // The angles are asked for only after a successful photograph; if either step fails, nothing
    // is added to the model.
    if (!taken || !comm.GetCamAngles(h, v))
        return;
    CCamera camera = record.camera;
    const int added = doc.AddInstrumentImage(photo, record, camera, name, h, v);
    if (added > 0) {
        doc.UpdateAllData();
        ModelHost().RebuildImageTree(doc);
    }
}

}  // namespace

// As with RunLiveViewCommand, true means the id is a scanner command, even when no sheet is there
// to carry it out. The first switch filters the ids, the second acts on them.
bool CInstrumentSession::RunScannerCommand(unsigned id) {
    using namespace instrument_menu;
    switch (id) {
        case kIdSetRegionOnScreen:
        case kIdSetAngleWithPlotting:
        case kId3DScan:
        case kIdPrescan:
        case kIdCapturePanorama:
        case kIdTargetScan:
        case kIdPhoto1200:
        case kIdPhoto600:
        case kIdPhoto300:
        case kIdLaserAngle:
        case kIdCameraAngle:
        case kIdCaptureImage:
        case kIdEnableLogFile:
            break;
        default:
            return false;
    }
    // Handled ahead of the sheet test because the setting lives in the profile and can be changed
    // with no scanner connected.
    if (id == kIdEnableLogFile) {
        CAppDeviceProfile profile;
        // Flips the stored value: a missing entry or 0 becomes 1, and other values become 0.
        const int on = profile.GetInt(CDeviceSettings::kSection, "EnableLogFile", 0) ? 0 : 1;
        profile.WriteInt(CDeviceSettings::kSection, "EnableLogFile", on);
        // An open sheet takes the change at once; otherwise the profile is consulted by
        // BeginInstrumentSession at the next scanner connection.
        if (scannerSheet_ && scannerSheet_->HasWindow())
            scannerSheet_->comm().m_bDeviceLog = on;
        return true;
    }
    if (!scannerSheet_ || !scannerSheet_->HasWindow())
        return true;
    CScanCtrlSheet& sheet = *scannerSheet_;
    CScanComm& comm = sheet.comm();
    CMensuraDoc* doc = sheet.GetDocument();
    // The scan page's pre-scan mode: the device view shows the pre-scan clouds.
    const auto setPrescan = [doc](int on) {
        if (!doc || doc->m_bTargetView == on)
            return;
        doc->m_bTargetView = on;
        doc->RefreshAllViews(nullptr, 0, nullptr);
    };
    // The mode is written to the page's data before UpdateData(false) carries that data to the
    // controls. With `setMode` false the page keeps the mode it had.
    const auto scanPage = [&](int angleScanMode, bool setMode) {
        sheet.tabs()->setCurrentIndex(CScanCtrlSheet::kPageScan);
        if (setMode)
            sheet.scanPage().m_core.m_bAngleScanMode = angleScanMode;
        sheet.scanPage().UpdateData(false);
    };
    switch (id) {
        case kIdSetRegionOnScreen:
            sheet.m_bRegionPlotting = sheet.m_bRegionPlotting ? 0 : 1;
            // Switching the request on also resets the corner flag, so a new region starts with
            // its upper left corner; switching it off leaves the flag alone.
            if (sheet.m_bRegionPlotting)
                sheet.m_bUpperLeftCorner = 1;
            break;
        case kIdSetAngleWithPlotting:
            sheet.m_bSetAngleWithPlotting = sheet.m_bSetAngleWithPlotting ? 0 : 1;
            break;
        case kId3DScan:
            setPrescan(0);
            scanPage(0, true);
            instrument_text::Show(instrument_text::kIdsScanPageHint);
            break;
        case kIdPrescan:
            setPrescan(1);
            scanPage(1, true);
            instrument_text::Show(instrument_text::kIdsPrescanPageHint);
            break;
        case kIdCapturePanorama:
            setPrescan(0);
            // Panorama passes false, so the angle mode last chosen on the scan page survives,
            // unlike 3D scan and pre-scan, which set it to 0 and 1.
            scanPage(0, false);
            instrument_text::Show(instrument_text::kIdsImagePageHint);
            break;
        case kIdTargetScan:
            sheet.tabs()->setCurrentIndex(CScanCtrlSheet::kPageTarget);
            instrument_text::Show(instrument_text::kIdsTargetPageHint);
            break;
        // The size is the distance from the first id: 33943 gives 0, 33944 gives 1 and 33945 gives
        // 2, so these ids must stay consecutive.
        case kIdPhoto1200:
        case kIdPhoto600:
        case kIdPhoto300:
            if (comm.m_hScanner)
                comm.m_nPhotoSize = static_cast<int32_t>(id - kIdPhoto1200);
            break;
        case kIdLaserAngle:
            if (comm.m_hScanner)
                comm.SwitchToLaserAngles();
            break;
        case kIdCameraAngle:
            if (comm.m_hScanner)
                comm.SwitchToCamAngles();
            break;
        case kIdCaptureImage:
            if (doc && comm.m_hScanner)
                CaptureScannerImage(*doc, comm);
            break;
        default:
            break;
    }
    return true;
}

// Takes a fresh snapshot on each call, so no cached menu state can go stale. False leaves `ui`
// untouched for another handler.
bool CInstrumentSession::UpdateCommand(unsigned id, int currentMenu, bool frameScanning,
                                       platform::CmdUI& ui) {
    const instrument_menu::Update update =
        instrument_menu::UpdateCommand(id, MenuState(currentMenu, frameScanning));
    if (!update.known)
        return false;
    ui.Enable(update.enabled);
    // A pop-up asks for its first entry: it takes the enabling, never a check box.
    if (update.checkable && !ui.sub_menu())
        ui.SetCheck(update.check);
    return true;
}

// With both sheets open both are asked, not just the first that succeeds.
bool CInstrumentSession::Rephotograph(int index, bool tele) {
    bool taken = false;
    if (scannerSheet_ && scannerSheet_->HasWindow())
        taken = scannerSheet_->Rephotograph(index);
    // The call stands before `|| taken` so that it runs even after the scanner succeeded. The
    // qualified name selects the core's version and not one declared in the sheet class.
    if (sheet_ && sheet_->HasWindow())
        taken = sheet_->C4400RXCtrlSheetCore::Rephotograph(index, tele) == 1 || taken;
    return taken;
}

// The order of the handlers does not matter for the result, as their ids do not overlap. False is
// returned only for an id that none of the three groups has.
bool CInstrumentSession::RunCommand(unsigned id) {
    if (RunLiveViewCommand(id) || RunScannerCommand(id))
        return true;
    int page = -1;
    switch (id) {
        case instrument_menu::kIdOccBs:
            page = C4400RXCtrlSheet::kPageOcc;
            break;
        case instrument_menu::kIdMeasurement:
            page = C4400RXCtrlSheet::kPageMeasurement;
            break;
        case instrument_menu::kIdGridScan:
            page = C4400RXCtrlSheet::kPageGridScan;
            break;
        case instrument_menu::kIdFeatureScan:
            page = C4400RXCtrlSheet::kPageFeatureScan;
            break;
        default:
            return false;
    }
    // A page command without a station window is still a known one: it returns true and does
    // nothing.
    if (!sheet_ || !sheet_->HasWindow())
        return true;
    sheet_->SetActivePage(page);
    // The page asked for comes to the front even when the sheet lay behind the model.
    sheet_->raise();
    // raise() only changes the stacking order; activation is what gives the sheet the keyboard.
    sheet_->activateWindow();
    return true;
}
