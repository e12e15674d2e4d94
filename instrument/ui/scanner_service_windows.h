// The laser scanner's service commands in the program: the dialogs that hold their values,
// what the laser-scanner control sheet lends them (its scanner control and status timer),
// and the enabling of the scanner menu's service entries.
#pragma once

#include <cstdint>
#include <string>

class CMensuraDoc;
class CScanComm;
namespace platform {
class CmdUI;
}

// What the laser-scanner control sheet lends the service commands and the scanner camera
// view: its scanner control and its status timer. The program installs its sheet's when it
// makes the sheet; tests install their own. Without a host there is no sheet: no scanner
// lent and no timer to stop.
class ScannerSheetHost {
public:
    virtual ~ScannerSheetHost() = default;
    // The sheet's scanner control while the sheet has a window; null otherwise.
    virtual CScanComm* Scanner() = 0;
    virtual void StopStatusTimer() = 0;
    virtual void StartStatusTimer() = 0;
    // The period of the sheet's status ticks, in ms (5000 while the camera streams).
    virtual void SetStatusPeriod(int ms) = 0;
};

// The maintenance commands: firmware upgrade, tilt calibration, the camera parameters and
// (scanner_camera_orientation.h) the camera mounting calibration and kinematic tests.
inline constexpr unsigned kIdUpgradeFirmware = 33953, kIdTiltCalibration = 33973,
                          kIdGetCameraParam = 33912, kIdSetCamCalibration = 33979,
                          kIdSetCameraOrientation = 33980, kIdInitializeCameraParam = 33981;
// The host in force (not owned); nullptr: no sheet.
void SetScannerSheetHost(ScannerSheetHost* host);
ScannerSheetHost* GetScannerSheetHost();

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
