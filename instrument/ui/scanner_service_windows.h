// The laser scanner's service commands in the program: the dialogs that hold their values,
// the access the laser-scanner control sheet gives them (its scanner control, its status
// timer, its angle, zoom and attenuator dialogs, the model's scanner camera view), and the
// enabling of the scanner menu's service entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CMensuraDoc;
class CScanComm;
namespace platform {
class CmdUI;
}

// What the control sheet lends the service commands. Unset members count as absent: no
// scanner, no timer to stop, no dialog (the command then ends as if cancelled).
struct ScannerSheetAccess {
    // The sheet's scanner control while the sheet has a window; null otherwise.
    std::function<CScanComm*()> scanner;
    std::function<void()> stopStatusTimer, startStatusTimer;
    // The period of the sheet's status ticks, in ms (5000 while the camera streams).
    std::function<void(int ms)> setStatusPeriod;
    std::function<bool(double& h, double& v)> editAngles;
    std::function<bool(int32_t& zoom)> editZoom;
    std::function<bool(int32_t& attenuator)> editAttenuator;
    std::function<bool()> hasCameraView;
    std::function<void()> stopCameraStream, startCameraStream;
    // Ends the connection as Disconnect does (after a firmware upgrade).
    std::function<void()> disconnect;
};

// The maintenance commands: firmware upgrade, tilt calibration, the camera parameters and
// (scanner_camera_orientation.h) the camera mounting calibration and kinematic tests.
inline constexpr unsigned kIdUpgradeFirmware = 33953, kIdTiltCalibration = 33973,
                          kIdGetCameraParam = 33912, kIdSetCamCalibration = 33979,
                          kIdSetCameraOrientation = 33980, kIdInitializeCameraParam = 33981;
void SetScannerSheetAccess(ScannerSheetAccess access);
const ScannerSheetAccess& GetScannerSheetAccess();

// The scanner control the service commands and the camera view work on: the sheet's
// while it has a window, else the test peer's (below), else null.
CScanComm* ServiceScanner();

// Tests point the service commands at a simulated scanner: SW_TEST_SCANNER holds its TCP
// port on 127.0.0.1. While no sheet lends its scanner control, the program then keeps one
// of its own, connected at the first scanner command.
bool ApplyScannerTestPeer(const char* text);

// "Open Movie Window": the model's scanner camera view, opened while the scanner is connected.
inline constexpr unsigned kIdOpenScannerCameraView = 33939;

// Runs service or maintenance command `id` for the model `doc`; false when `id` is not
// one of them.
bool RunScannerServiceCommand(CMensuraDoc& doc, unsigned id);
// Enables service command `id` by the scanner rule (connected, not calibrating, not
// scanning); false when `id` is not one of them.
bool UpdateScannerServiceCommand(unsigned id, platform::CmdUI& ui);
