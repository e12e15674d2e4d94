// The laser scanner's service commands in the program.
#include "instrument/ui/scanner_service_windows.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "dialogs/message_boxes.h"
#include "dialogs/snap_dlgs.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_field_files.h"
#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/scan_service.h"
#include "instrument/ui/scanner_camera_orientation.h"
#include "instrument/ui/scanner_camera_window.h"
#include "instrument/ui/scanner_service_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input.h"

namespace {

// Carries out the scanner's menu commands and decides when they are enabled.
// RunScannerServiceCommand sorts an id into its group, gets a scanner from ServiceScanner and
// passes both to scan_service or scan_maintenance, along with an adapter class that supplies
// dialogs, timers and wait cursor. UpdateScannerServiceCommand answers for the same ids. The
// shared state is the sheet host pointer in this slot and the test peer, and the sheet's scanner
// comes first. The host is not owned, so it must be unregistered with SetScannerSheetHost(nullptr)
// before it is destroyed.
ScannerSheetHost*& SheetHostSlot() {
    static ScannerSheetHost* host = nullptr;
    return host;
}

// Does nothing while no sheet is registered, so both adapters can call it without checking first.
// StartSheetStatusTimer follows the same rule.
void StopSheetStatusTimer() {
    if (ScannerSheetHost* sheet = SheetHostSlot())
        sheet->StopStatusTimer();
}

void StartSheetStatusTimer() {
    if (ScannerSheetHost* sheet = SheetHostSlot())
        sheet->StartStatusTimer();
}

// The scanner control of a test peer, while no sheet lends one.
struct TestPeerScanner {
    // Set by ApplyScannerTestPeer once a valid port is stored, and never cleared here.
    bool enabled = false;
    // Created by ServiceScanner on first use and then kept, so later calls get the same object.
    std::unique_ptr<CScanComm> comm;
    // Allows a single connection attempt. ServiceScanner also runs for menu updates, and without
    // this flag an unreachable peer would be dialled again at each of them.
    bool tried = false;
};

TestPeerScanner& TestPeerState() {
    static TestPeerScanner peer;
    return peer;
}

// The environment is read once; ApplyScannerTestPeer fills the state itself, so it must not
// come back here while this function's own static is being made.
TestPeerScanner& TestPeer() {
    // The static's initialiser makes this happen on the first call only, so later changes to the
    // variable go unnoticed. A missing or rejected value leaves the state alone, which means a
    // peer enabled earlier by a direct call to ApplyScannerTestPeer stays enabled.
    static const bool applied = ApplyScannerTestPeer(std::getenv("SW_TEST_SCANNER"));
    (void)applied;
    return TestPeerState();
}

}  // namespace

// Finds the scanner a command should work on: the one the sheet lends, otherwise the test peer's,
// otherwise null. A non-null result may still be unconnected, so callers that need a connection
// test m_hScanner as well. The caller never owns the result.
CScanComm* ServiceScanner() {
    if (ScannerSheetHost* host = SheetHostSlot())
        if (CScanComm* sheet = host->Scanner())
            return sheet;
    TestPeerScanner& peer = TestPeer();
    if (!peer.enabled)
        return nullptr;
    if (!peer.comm)
        peer.comm = std::make_unique<CScanComm>();
    if (!peer.comm->m_hScanner && !peer.tried) {
        // Set before connecting, so a failed attempt counts too. A peer that is disconnected later
        // is not connected again either.
        peer.tried = true;
        // The port is not passed here: ApplyScannerTestPeer has already put it into the transport
        // settings.
        peer.comm->Connect(0, "127.0.0.1", std::string());
    }
    return peer.comm.get();
}

namespace {

// Runs one setting dialog from start to end: `load` presets it, DoModal shows it, and `store`
// copies the values out only after OK. On Cancel `store` never runs, so the caller's variables
// keep their values and false tells it to send nothing.
template <class Dlg, class Load, class Store>
bool RunValueDialog(Load load, Store store) {
    Dlg dialog;
    load(dialog);
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    store(dialog);
    return true;
}

// Gives scan_service its user interface. The Edit methods share one contract: the arguments come
// in as presets, are overwritten only on OK, and the return value says whether to go on.
class CScannerServiceWindows final : public scan_service::ScanServiceUi {
public:
    explicit CScannerServiceWindows(CMensuraDoc& doc) : doc_(doc) {}

    bool EditAngles(double& h, double& v) override {
        return RunValueDialog<CScnSetAngle>([&](CScnSetAngle& d) { d.m_dH = h, d.m_dV = v; },
                                            [&](CScnSetAngle& d) { h = d.m_dH, v = d.m_dV; });
    }
    bool EditZoom(int32_t& zoom) override {
        // The choice is held apart from `zoom` so that a -1 from the dialog cannot overwrite the
        // caller's value. With a preset of 3 and BLOCK picked, `chosen` becomes 5 and is copied to
        // `zoom`; with no radio chosen, `zoom` still holds what the scanner reported.
        int chosen = -1;
        if (!RunValueDialog<CScnSetZoom>([&](CScnSetZoom& d) { d.m_nZoom = zoom; },
                                         [&](CScnSetZoom& d) { chosen = d.m_nZoom; }))
            return false;
        // A position the scanner reported outside the six leaves no radio chosen; OK then
        // sends nothing rather than a position nobody picked.
        if (chosen < 0)
            return false;
        zoom = chosen;
        return true;
    }
    bool EditAttenuator(int32_t& attenuator) override {
        return RunValueDialog<CScnSetAttenDlg>(
            [&](CScnSetAttenDlg& d) { d.m_nAttenuator = attenuator; },
            [&](CScnSetAttenDlg& d) { attenuator = d.m_nAttenuator; });
    }
    bool EditRangeMeasurement(scan_service::RangeMeasurement& v) override {
        return RunValueDialog<CRangeMeasDlg>(
            [&](CRangeMeasDlg& d) {
                d.m_nCount = v.count, d.m_bSave = v.saveToFile, d.m_bMedian = v.medianFilter;
            },
            [&](CRangeMeasDlg& d) {
                v.count = d.m_nCount, v.saveToFile = d.m_bSave, v.medianFilter = d.m_bMedian;
            });
    }
    bool AskCsvFile(const std::string& folder, std::string& path) override {
        platform::FileDialogRequest request;
        // Makes this a save dialog: the file need not exist yet, and the user is asked before an
        // existing one is replaced.
        request.open = false;
        request.default_ext = "csv";
        request.filter = "CSV Files(*.csv)|*.csv||";
        request.initial_folder = folder;
        request.overwrite_prompt = true;
        const auto result = platform::Dialogs().ShowFileDialog(request);
        // A cancelled dialog and an empty name are treated alike, and `path` is left as it was.
        if (!result || result->path.empty())
            return false;
        path = result->path;
        return true;
    }
    bool EditAttenuatorAdjustment(scan_service::AttenuatorAdjustment& v) override {
        return RunValueDialog<CAdjustAttenDlg>(
            [&](CAdjustAttenDlg& d) {
                d.m_nMeasurements = v.measurements, d.m_nInitial = v.initialAttenuator;
                d.m_nMinimum = v.minimumIntensity, d.m_nMaximum = v.maximumIntensity;
            },
            [&](CAdjustAttenDlg& d) {
                v.measurements = d.m_nMeasurements, v.initialAttenuator = d.m_nInitial;
                v.minimumIntensity = d.m_nMinimum, v.maximumIntensity = d.m_nMaximum;
            });
    }
    bool EditHoldoff(int& ns) override {
        return RunValueDialog<CSetHoldoffTimeDlg>(
            [&](CSetHoldoffTimeDlg& d) { d.m_nHoldoff = ns; },
            [&](CSetHoldoffTimeDlg& d) { ns = d.m_nHoldoff; });
    }
    // The whole list is replaced on OK, so registers deleted in the dialog disappear from `r` too.
    bool EditCameraRegisters(std::vector<std::string>& r) override {
        return RunValueDialog<CLSSetCamRegisterDlg>(
            [&](CLSSetCamRegisterDlg& d) { d.SetRegisters(r); },
            [&](CLSSetCamRegisterDlg& d) { r = d.GetRegisters(); });
    }
    // The index is a radio position, not a flag: 0 is Enable and 1 is Disable, as in
    // EditTiltCorrection. EditLaserState runs the other way, with 0 for Off and 1 for On.
    bool EditRecalibration(int& index) override {
        return RunValueDialog<CLsSetRecalDlg>([&](CLsSetRecalDlg& d) { d.m_nIndex = index; },
                                              [&](CLsSetRecalDlg& d) { index = d.m_nIndex; });
    }
    bool EditServoVelocity(uint32_t& az, uint32_t& el) override {
        return RunValueDialog<CLSSetServoVelDlg>(
            [&](CLSSetServoVelDlg& d) { d.m_nAzimuth = az, d.m_nElevation = el; },
            [&](CLSSetServoVelDlg& d) { az = d.m_nAzimuth, el = d.m_nElevation; });
    }
    bool EditDistanceOffset(double& metres) override {
        return RunValueDialog<CLSDistOffsetDlg>([&](CLSDistOffsetDlg& d) { d.m_dOffset = metres; },
                                                [&](CLSDistOffsetDlg& d) { metres = d.m_dOffset; });
    }
    bool EditLaserState(int& index) override {
        return RunValueDialog<CLSLaserStateDlg>([&](CLSLaserStateDlg& d) { d.m_nState = index; },
                                                [&](CLSLaserStateDlg& d) { index = d.m_nState; });
    }
    bool EditFireFrequency(uint32_t& hz) override {
        return RunValueDialog<CLsFireFreqDlg>([&](CLsFireFreqDlg& d) { d.m_nFrequency = hz; },
                                              [&](CLsFireFreqDlg& d) { hz = d.m_nFrequency; });
    }
    bool EditTiltCorrection(int& index) override {
        return RunValueDialog<CLsSetTiltCorrDlg>([&](CLsSetTiltCorrDlg& d) { d.m_nIndex = index; },
                                                 [&](CLsSetTiltCorrDlg& d) { index = d.m_nIndex; });
    }
    // The dialog lives on the stack and DoModal returns only once it has closed, so the borrowed
    // scanner pointer is never used beyond this call. The two check methods below work the same
    // way.
    void RunIntensityMonitor(CScanComm& scanner) override {
        CLsIntMonitorDlg dialog;
        dialog.SetScanner(&scanner);
        dialog.DoModal();
    }
    void RunIntensityRangeCheck(CScanComm& scanner, const std::string& folder) override {
        CLsRngChkDlg dialog;
        dialog.SetScanner(&scanner, folder);
        dialog.DoModal();
    }
    void RunAttenuatorIntensityCheck(CScanComm& scanner, const std::string& folder) override {
        CLsAttenIntensityCheckDlg dialog;
        dialog.SetScanner(&scanner, folder);
        dialog.DoModal();
    }
    bool HasCameraView() override { return FindLSMovieView(doc_) != nullptr; }
    void StopCameraStream() override {
        // The view is looked up on every call instead of being remembered, since it may have been
        // closed between stopping and starting the stream. With no view, both calls do nothing.
        if (CLSMovieView* view = FindLSMovieView(doc_))
            view->StopStream();
    }
    void StartCameraStream() override {
        if (CLSMovieView* view = FindLSMovieView(doc_))
            view->StartStream();
    }
    void StopStatusTimer() override { StopSheetStatusTimer(); }
    void StartStatusTimer() override { StartSheetStatusTimer(); }
    void BeginWait() override { platform::BeginWaitCursor(); }
    void EndWait() override { platform::EndWaitCursor(); }
    // Gives the folder of the saved document without a trailing separator, so a path of
    // /jobs/site/a.dat yields /jobs/site. A document that has no path yet gives an empty string.
    std::string ModelFolder() override {
        const std::string path = doc_.GetPathName();
        return path.empty() ? std::string() : std::filesystem::path(path).parent_path().string();
    }

private:
    CMensuraDoc& doc_;
};

// Gives scan_maintenance its user interface for the firmware upgrade and the tilt calibration.
// RunScannerServiceCommand creates one per command, and it holds the scanner by reference so that
// Disconnect acts on the very object the command uses.
class CScannerMaintenanceWindows final : public scan_maintenance::ScanMaintenanceUi {
public:
    explicit CScannerMaintenanceWindows(CScanComm& scanner) : scanner_(scanner) {}
    bool ChooseFirmwareFile(std::string& path, int& kind) override {
        platform::FileDialogRequest request;
        request.open = true;
        request.must_exist = true;
        // The six entries all match *.bin, so the file name cannot tell what the file is for; the
        // entry selected in the dialog does. Their order is therefore part of the contract with
        // scan_maintenance and must not change on its own.
        request.filter =
            "FPGA Base(*.bin)|*.bin|FPGA Turret(*.bin)|*.bin|Firmware Base(*.bin)|*.bin|"
            "Firmware Turret(*.bin)|*.bin|Firmware Servo(*.bin)|*.bin|Firmware "
            "Laser(*.bin)|*.bin||";
        const auto result = platform::Dialogs().ShowFileDialog(request);
        if (!result)
            return false;
        path = result->path;
        // The dialog counts filters from one and `kind` from zero: choosing the third entry,
        // Firmware Base, gives 3 - 1 = 2. The range is 0 to 5.
        kind = result->filter_index - 1;
        return true;
    }
    void ShowStatus(const std::string& text) override {
        // The box is created at the first message and reused for later ones, so a run that reports
        // nothing never makes a window.
        if (!box_.IsCreated())
            box_.Create(nullptr);
        box_.Show(text);
    }
    // Only hides the box, so the next ShowStatus can bring it back without creating it again.
    void HideStatus() override {
        if (box_.IsCreated())
            box_.ShowWindow(false);
    }
    void StopStatusTimer() override { StopSheetStatusTimer(); }
    void StartStatusTimer() override { StartSheetStatusTimer(); }
    void Disconnect() override { scanner_.Disconnect(); }
    // Waits without freezing the window: events are processed on each pass, so the status box can
    // repaint. Other handlers may therefore run inside this call. The 20 ms sleep spares the
    // processor but makes the wait coarse; 50 ms ends after about three passes, near 60 ms. Zero
    // or less returns at once.
    void Wait(int ms) override {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    }
    void BeginWait() override { platform::BeginWaitCursor(); }
    void EndWait() override { platform::EndWaitCursor(); }

private:
    CScanComm& scanner_;
    CModelessMessageBox box_;
};

// Lists the ids that take the maintenance branch of RunScannerServiceCommand. An id added here
// needs its own handling there or in RunCameraCommand, because whatever is left over at the end of
// that branch runs the tilt calibration.
bool IsMaintenanceCommand(unsigned id) {
    using namespace scanner_orientation;
    return id == kIdUpgradeFirmware || id == kIdTiltCalibration || id == kIdGetCameraParam ||
           id == kIdSetCamCalibration || id == kIdSetCameraOrientation ||
           id == kIdInitializeCameraParam || id == kIdCameraOrientationCapture ||
           id == kIdCameraOrientationSetParam || id == kIdVirtualGcpTest ||
           id == kIdDozoruCheckTest;
}

// An open-file dialog of the camera commands in the model folder; empty when cancelled.
std::string ChooseCameraFile(const CMensuraDoc& doc, const char* ext, const std::string& filter,
                             const std::string& proposed = {}) {
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.default_ext = ext;
    // Callers pass name and pattern pairs that each end in a bar. The all-files pair follows, and
    // the last bar closes the list, so a filter without its own final bar would run into the next
    // name.
    request.filter = filter + "All Files(*.*)|*.*|" + "|";
    request.initial_folder = doc.m_modelFolder;
    // Folder and name are joined as they stand, so m_modelFolder has to end with its separator.
    // Without a proposed name the dialog just opens in the folder.
    if (!proposed.empty())
        request.file_name = doc.m_modelFolder + proposed;
    const auto result = platform::Dialogs().ShowFileDialog(request);
    return result ? result->path : std::string();
}

// The camera commands; false when `id` is none of them.
bool RunCameraCommand(CMensuraDoc& doc, CScanComm& s, unsigned id) {
    using namespace scanner_orientation;
    // The model's camera view as the service commands find it.
    CScannerServiceWindows windows(doc);
    // Adapts the service windows to the LiveCamera interface, so the orientation capture finds,
    // stops and starts the view just as the service commands do. It refers to `windows`, which is
    // declared first and so outlives it. The const methods can still call non-const ones, as
    // constness does not pass through a reference member.
    struct ServiceCamera : LiveCamera {
        explicit ServiceCamera(CScannerServiceWindows& windows) : windows(windows) {}
        bool HasView() const override { return windows.HasCameraView(); }
        void Stop() const override { windows.StopCameraStream(); }
        void Start() const override { windows.StartCameraStream(); }
        CScannerServiceWindows& windows;
    } live(windows);
    if (id == kIdVirtualGcpTest) {
        RunVirtualGcpTest(doc);
        return true;
    }
    // Returns false for the firmware, tilt and parameter-reading ids, which the caller handles
    // itself. This list must match the branches below: their final else runs the Dozoru check for
    // whatever id gets that far.
    if (id != kIdSetCamCalibration && id != kIdSetCameraOrientation &&
        id != kIdInitializeCameraParam && id != kIdCameraOrientationCapture &&
        id != kIdCameraOrientationSetParam && id != kIdDozoruCheckTest)
        return false;
    // The id is one of these commands, so it is reported as handled although nothing can be done
    // without a connection.
    if (!s.m_hScanner)
        return true;
    if (id == kIdSetCamCalibration) {
        const std::string path =
            ChooseCameraFile(doc, "cmr", "Camera Files(*.cmr;*.cal)|*.cmr;*.cal|");
        if (!path.empty())
            scan_maintenance::RunSetCameraCalibration(s, path);
    } else if (id == kIdSetCameraOrientation) {
        const std::string path = ChooseCameraFile(
            doc, "ori",
            "VSR2500 Orientation File (*.ori)|*.ori|VSR2000 Orientation File (*.ext)|*.ext|",
            "VSR2500.ori");
        if (!path.empty())
            scan_maintenance::RunSetCameraOrientation(s, path);
    } else if (id == kIdInitializeCameraParam) {
        scan_maintenance::RunInitializeCameraParam(s);
    } else if (id == kIdCameraOrientationCapture) {
        RunCameraOrientationCapture(doc, s, live);
    } else if (id == kIdCameraOrientationSetParam) {
        const std::string front = ChooseCameraFile(
            doc, "ext", "Front-face Orientation File (*.ext)|*.ext|", "FRONT001.ext");
        // Both files are needed before anything is sent. Cancelling either dialog ends the command
        // with the scanner's orientation untouched.
        if (front.empty())
            return true;
        const std::string back = ChooseCameraFile(
            doc, "ext", "Back-face Orientation File (*.ext)|*.ext|", "BACK001.ext");
        if (!back.empty())
            scan_maintenance::SetOrientationFromMosaics(s, front, back);
    } else {
        RunDozoruCheckTest(doc, s);
    }
    return true;
}

}  // namespace

// Registers the sheet that lends its scanner and status timer. Null withdraws it, after which
// ServiceScanner falls back to the test peer and the timer calls do nothing.
void SetScannerSheetHost(ScannerSheetHost* host) {
    SheetHostSlot() = host;
}

ScannerSheetHost* GetScannerSheetHost() {
    return SheetHostSlot();
}

// Switches on the test peer if `text` is a port number, and returns whether it did. Null, empty or
// malformed text changes nothing. On success the transport settings are changed for the whole
// program, not just for the peer.
bool ApplyScannerTestPeer(const char* text) {
    if (!text || !*text)
        return false;
    const std::string_view t(text);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), port);
    // The whole text has to be a decimal number from 1 to 65535. "7001" passes; "7001x" fails
    // because parsing stops before the end, "70000" is above the range, and " 7001" or "-1" fail
    // because from_chars skips no spaces and takes no minus sign for an unsigned value.
    if (error != std::errc() || end != t.data() + t.size() || port == 0 || port > 65535)
        return false;
    // Starts from a copy of the current settings so that only the port changes.
    ScnTransportSettings settings = ScannerTransportSettings();
    settings.tcp_port = static_cast<uint16_t>(port);
    SetScannerTransportSettings(settings);
    // Comes after the port is stored, because the next ServiceScanner call may connect straight
    // away.
    TestPeerState().enabled = true;
    return true;
}

namespace {

// The field-file commands of the test menu: raw 5-6-5 pictures into JPEG files beside them,
// and a check that an angle file reads; neither needs the scanner.
constexpr unsigned kIdImage565ToJpg = 33909, kIdReadAngFile = 33929;

void Image565ToJpg() {
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.allow_multiple = true;
    request.default_ext = "565";
    request.filter = "565 Raw File(*.565)|*.565||";
    const auto result = platform::Dialogs().ShowFileDialog(request);
    if (!result)
        return;
    // A file that does not read is skipped; the others are still converted.
    const std::vector<std::string> files =
        result->paths.empty() ? std::vector<std::string>{result->path} : result->paths;
    // `files` holds the multiple selection, or the single path when the dialog filled only that
    // one, so one loop serves both cases.
    for (const std::string& path : files)
        scan_field::Convert565ToJpg(path);
}

void ReadAngFileCommand(const CMensuraDoc& doc) {
    // Only while the scanner's sheet is shown (its host lends the scanner then).
    ScannerSheetHost* sheet = SheetHostSlot();
    // Asks the sheet directly instead of calling ServiceScanner, so a test peer does not count
    // here. A sheet that currently lends no scanner ends the command too.
    if (!sheet || !sheet->Scanner())
        return;
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.filter = "ANG Files(*.ang)|*.ang|" + platform::LoadTranslatedString(17359) + "|";
    request.initial_folder = doc.m_modelFolder;
    const auto result = platform::Dialogs().ShowFileDialog(request);
    int32_t h = 0, v = 0;
    if (result)
        scan_field::ReadAngFile(result->path, h, v);
}

}  // namespace

// Returns true when the id belongs to this code, even if the command then does nothing for lack of
// a scanner or because the user cancelled. False means only that the id is unknown here and the
// caller may offer it elsewhere. The field-file commands come first because they do not go through
// ServiceScanner.
bool RunScannerServiceCommand(CMensuraDoc& doc, unsigned id) {
    if (id == kIdImage565ToJpg) {
        Image565ToJpg();
        return true;
    }
    if (id == kIdReadAngFile) {
        ReadAngFileCommand(doc);
        return true;
    }
    if (IsMaintenanceCommand(id)) {
        CScanComm* scanner = ServiceScanner();
        // Handled ahead of the others because RunCameraCommand does not list this id, and the
        // final else below would otherwise take it for the tilt calibration.
        if (scanner && id == kIdGetCameraParam) {
            scan_maintenance::RunGetCameraParam(*scanner, doc.m_modelFolder);
            return true;
        }
        if (scanner && RunCameraCommand(doc, *scanner, id))
            return true;
        // Only the firmware upgrade and the tilt calibration should get past this point with a
        // scanner, and both need it connected.
        if (!scanner || !scanner->m_hScanner)
            return true;
        CScannerMaintenanceWindows ui(*scanner);
        if (id == kIdUpgradeFirmware)
            scan_maintenance::RunFirmwareUpgrade(*scanner, ui);
        else
            scan_maintenance::RunTiltCalibration(*scanner, ui);
        return true;
    }
    if (id == kIdOpenScannerCameraView) {
        // The camera window is opened only for a connected scanner; otherwise the command is used
        // up without any effect.
        const CScanComm* scanner = ServiceScanner();
        if (scanner && scanner->m_hScanner)
            doc.OpenLSMovieWindow();
        return true;
    }
    if (!scan_service::IsServiceCommand(id))
        return false;
    CScanComm* scanner = ServiceScanner();
    // Stops only when there is no scanner object at all; one that exists but is not connected is
    // passed on to RunServiceCommand.
    if (!scanner)
        return true;
    CScannerServiceWindows ui(doc);
    scan_service::RunServiceCommand(id, *scanner, ui);
    return true;
}

// Sets the enabled state of one menu entry and returns whether the id belongs here, by the same
// convention as RunScannerServiceCommand.
bool UpdateScannerServiceCommand(unsigned id, platform::CmdUI& ui) {
    if (id == kIdImage565ToJpg || id == kIdReadAngFile) {
        ui.Enable(true);
        return true;
    }
    // Covers the same groups as RunScannerServiceCommand, and the two have to be kept in step: an
    // id known only there would never get its enabled state from here.
    if (!scan_service::IsServiceCommand(id) && !IsMaintenanceCommand(id) &&
        id != kIdOpenScannerCameraView)
        return false;
    // The virtual control points need no scanner: always enabled.
    if (id == scanner_orientation::kIdVirtualGcpTest) {
        ui.Enable(true);
        return true;
    }
    // This lookup can have a side effect: the first menu update with a test peer enabled and no
    // sheet scanner is what connects the peer.
    const CScanComm* s = ServiceScanner();
    // The null test must come first, as the other terms read through `s`. The entry is enabled
    // only for a connected scanner that is neither calibrating nor scanning, so a command cannot
    // be started from the menu in the middle of either.
    ui.Enable(s && s->m_hScanner && s->m_nStatus != SCN_STATUS_CALIBRATING && !s->m_bScanning);
    return true;
}
