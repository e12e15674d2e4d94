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
#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/scan_service.h"
#include "instrument/ui/scanner_service_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input.h"

namespace {

ScannerSheetAccess& SheetAccess() {
    static ScannerSheetAccess access;
    return access;
}

// The scanner control of a test peer, while no sheet lends one.
struct TestPeerScanner {
    bool enabled = false;
    std::unique_ptr<CScanComm> comm;
    bool tried = false;
};

TestPeerScanner& TestPeerState() {
    static TestPeerScanner peer;
    return peer;
}

// The environment is read once; ApplyScannerTestPeer fills the state itself, so it must not
// come back here while this function's own static is being made.
TestPeerScanner& TestPeer() {
    static const bool applied = ApplyScannerTestPeer(std::getenv("SW_TEST_SCANNER"));
    (void)applied;
    return TestPeerState();
}

CScanComm* CurrentScanner() {
    if (SheetAccess().scanner)
        if (CScanComm* lent = SheetAccess().scanner())
            return lent;
    TestPeerScanner& peer = TestPeer();
    if (!peer.enabled)
        return nullptr;
    if (!peer.comm)
        peer.comm = std::make_unique<CScanComm>();
    if (!peer.comm->m_hScanner && !peer.tried) {
        peer.tried = true;
        peer.comm->Connect(0, "127.0.0.1", std::string());
    }
    return peer.comm.get();
}

template <class Dlg, class Load, class Store>
bool RunValueDialog(Load load, Store store) {
    Dlg dialog;
    load(dialog);
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    store(dialog);
    return true;
}

class CScannerServiceWindows final : public scan_service::ScanServiceUi {
public:
    explicit CScannerServiceWindows(CMensuraDoc& doc) : doc_(doc) {}

    bool EditAngles(double& h, double& v) override {
        const auto& f = SheetAccess().editAngles;
        return f && f(h, v);
    }
    bool EditZoom(int32_t& zoom) override {
        const auto& f = SheetAccess().editZoom;
        return f && f(zoom);
    }
    bool EditAttenuator(int32_t& attenuator) override {
        const auto& f = SheetAccess().editAttenuator;
        return f && f(attenuator);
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
        request.open = false;
        request.default_ext = "csv";
        request.filter = "CSV Files(*.csv)|*.csv||";
        request.initial_folder = folder;
        request.overwrite_prompt = true;
        const auto result = platform::Dialogs().ShowFileDialog(request);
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
    bool EditCameraRegisters(std::vector<std::string>& r) override {
        return RunValueDialog<CLSSetCamRegisterDlg>(
            [&](CLSSetCamRegisterDlg& d) { d.SetRegisters(r); },
            [&](CLSSetCamRegisterDlg& d) { r = d.GetRegisters(); });
    }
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
    bool HasCameraView() override {
        const auto& f = SheetAccess().hasCameraView;
        return f && f();
    }
    void StopCameraStream() override { Call(SheetAccess().stopCameraStream); }
    void StartCameraStream() override { Call(SheetAccess().startCameraStream); }
    void StopStatusTimer() override { Call(SheetAccess().stopStatusTimer); }
    void StartStatusTimer() override { Call(SheetAccess().startStatusTimer); }
    void BeginWait() override { platform::BeginWaitCursor(); }
    void EndWait() override { platform::EndWaitCursor(); }
    std::string ModelFolder() override {
        const std::string path = doc_.GetPathName();
        return path.empty() ? std::string() : std::filesystem::path(path).parent_path().string();
    }

private:
    static void Call(const std::function<void()>& f) {
        if (f)
            f();
    }
    CMensuraDoc& doc_;
};

class CScannerMaintenanceWindows final : public scan_maintenance::ScanMaintenanceUi {
public:
    explicit CScannerMaintenanceWindows(CScanComm& scanner) : scanner_(scanner) {}
    bool ChooseFirmwareFile(std::string& path, int& kind) override {
        platform::FileDialogRequest request;
        request.open = true;
        request.must_exist = true;
        request.filter =
            "FPGA Base(*.bin)|*.bin|FPGA Turret(*.bin)|*.bin|Firmware Base(*.bin)|*.bin|"
            "Firmware Turret(*.bin)|*.bin|Firmware Servo(*.bin)|*.bin|Firmware "
            "Laser(*.bin)|*.bin||";
        const auto result = platform::Dialogs().ShowFileDialog(request);
        if (!result)
            return false;
        path = result->path;
        kind = result->filter_index - 1;
        return true;
    }
    void ShowStatus(const std::string& text) override {
        if (!box_.IsCreated())
            box_.Create(nullptr);
        box_.Show(text);
    }
    void HideStatus() override {
        if (box_.IsCreated())
            box_.ShowWindow(false);
    }
    void StopStatusTimer() override {
        if (SheetAccess().stopStatusTimer)
            SheetAccess().stopStatusTimer();
    }
    void StartStatusTimer() override {
        if (SheetAccess().startStatusTimer)
            SheetAccess().startStatusTimer();
    }
    void Disconnect() override {
        if (SheetAccess().disconnect)
            SheetAccess().disconnect();
        else
            scanner_.Disconnect();
    }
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

bool IsMaintenanceCommand(unsigned id) {
    return id == kIdUpgradeFirmware || id == kIdTiltCalibration || id == kIdGetCameraParam;
}

}  // namespace

void SetScannerSheetAccess(ScannerSheetAccess access) {
    SheetAccess() = std::move(access);
}

const ScannerSheetAccess& GetScannerSheetAccess() {
    return SheetAccess();
}

bool ApplyScannerTestPeer(const char* text) {
    if (!text || !*text)
        return false;
    const std::string_view t(text);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), port);
    if (error != std::errc() || end != t.data() + t.size() || port == 0 || port > 65535)
        return false;
    ScnTransportSettings settings = ScannerTransportSettings();
    settings.tcp_port = static_cast<uint16_t>(port);
    SetScannerTransportSettings(settings);
    TestPeerState().enabled = true;
    return true;
}

bool RunScannerServiceCommand(CMensuraDoc& doc, unsigned id) {
    if (IsMaintenanceCommand(id)) {
        CScanComm* scanner = CurrentScanner();
        if (scanner && id == kIdGetCameraParam) {
            scan_maintenance::RunGetCameraParam(*scanner, doc.m_modelFolder);
            return true;
        }
        if (!scanner || !scanner->m_hScanner)
            return true;
        CScannerMaintenanceWindows ui(*scanner);
        if (id == kIdUpgradeFirmware)
            scan_maintenance::RunFirmwareUpgrade(*scanner, ui);
        else
            scan_maintenance::RunTiltCalibration(*scanner, ui);
        return true;
    }
    if (!scan_service::IsServiceCommand(id))
        return false;
    CScanComm* scanner = CurrentScanner();
    if (!scanner)
        return true;
    CScannerServiceWindows ui(doc);
    scan_service::RunServiceCommand(id, *scanner, ui);
    return true;
}

bool UpdateScannerServiceCommand(unsigned id, platform::CmdUI& ui) {
    if (!scan_service::IsServiceCommand(id) && !IsMaintenanceCommand(id))
        return false;
    const CScanComm* s = CurrentScanner();
    ui.Enable(s && s->m_hScanner && s->m_nStatus != SCN_STATUS_CALIBRATING && !s->m_bScanning);
    return true;
}
