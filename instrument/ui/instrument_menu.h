// The enabling and check marks of the instrument menus ("Station" of the remote menu, the
// "RT" pop-up of the instrument menu), decided from the state of the two control sheets,
// the live camera view and the main frame without any window, so that the document's
// update handlers and their tests share one table.
#pragma once

namespace instrument_menu {

inline constexpr unsigned kIdConnect = 33675, kIdDisconnect = 33676, kIdOccBs = 33784,
                          kIdMeasurement = 33785, kIdGridScan = 33786, kIdFeatureScan = 33860,
                          kIdQualityFine = 33822, kIdQualityNormal = 33823, kIdQualityLow = 33824,
                          kIdWide = 33825, kIdTelescope = 33820, kIdAssistFocus = 33827,
                          kIdRuler = 34012, kIdCapture = 33816, kIdRephotograph = 33727,
                          kIdShotLarge = 33788, kIdShotSmall = 33789, kIdTargetView = 33966,
                          kIdEnableLogFile = 34009;
// The laser scanner's short commands of the "VSR" pop-up.
inline constexpr unsigned kIdSetRegionOnScreen = 33710, kIdSetAngleWithPlotting = 33711,
                          kId3DScan = 33925, kIdPrescan = 33955, kIdCapturePanorama = 33957,
                          kIdTargetScan = 33901, kIdPhoto1200 = 33943, kIdPhoto600 = 33944,
                          kIdPhoto300 = 33945, kIdLaserAngle = 33948, kIdCameraAngle = 33949,
                          kIdCaptureImage = 33723;
inline constexpr int kRemoteMenu = 470;
// The laser scanner's status while it calibrates itself.
inline constexpr int kScannerCalibrating = -514;

struct State {
    // The laser-scanner sheet: it has a window, the window is visible, the scanner is
    // open, its last status and whether it scans.
    bool scannerSheetWindow = false;
    bool scannerSheetVisible = false;
    bool scannerOpen = false;
    int scannerStatus = 0;
    bool scannerScanning = false;
    // The imaging-station sheet: it has a window, the window is visible, its active page.
    bool stationSheetWindow = false;
    bool stationSheetVisible = false;
    int activePage = 0;
    // The model's live camera view and its settings.
    bool liveView = false;
    int quality = 0;
    int cameraSelection = 0;  // 0 wide, 1 telescope
    int assistFocus = 0;
    int ruler = 0;
    int shotSize = 0;
    // The document and the main frame.
    int deviceClouds = 0;
    bool frameScanning = false;
    bool projectFlag = false;
    int currentMenu = 0;
    int prescanMode = 0;
    int deviceLog = 0;  // the scanner control keeps a device log
    // The scanner sheet's one-shot click requests and the photographs' size.
    int regionRequest = 0;
    int plottingRequest = 0;
    int photoSize = 1;
};

// The enabling rules of the command table.
bool RuleS(const State& s);
bool RuleI(const State& s);
bool RuleIV(const State& s);
bool RuleQ(const State& s);
bool RuleP(const State& s);
// An instrument is connected: a visible scanner sheet with its scanner, or a visible
// imaging-station sheet.
bool IsConnected(const State& s);

struct Update {
    bool known = false;  // the table has the command
    bool enabled = false;
    int check = 0;
    bool checkable = false;  // an entry that carries a check mark
};
Update UpdateCommand(unsigned id, const State& s);

}  // namespace instrument_menu
