// The imaging-station control sheet without its windows: the measurement object, the two
// scan strategies, the target-aim job, the run flags its pages share, the scan area both
// scan pages edit and the record that carries the area from one scan page to the other;
// the connection with its password prompt and the instrument's set-up, and the checks of
// closing the sheet and of taking an image again. The sheet window (the UI layer) derives
// from this and gives it a host for the dialogs and the model document.
#pragma once

#include <string>

#include "core/geometry/polyline.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/scan_strategy.h"
#include "instrument/ui/target_aim.h"

// Length-unit codes of the application.
inline constexpr int kUnitMetre = 0, kUnitMillimetre = 1, kUnitFoot = 2, kUnitSurveyFoot = 3,
                     kUnitInch = 4;

// What the sheet asks of the program around it.
class CStationSheetHost {
public:
    virtual ~CStationSheetHost() = default;
    // The application's length unit (kUnitMetre ...).
    virtual int GetLengthUnit() const { return kUnitMetre; }
    // The password dialog (559), showing `password` masked and giving what was typed;
    // false when cancelled.
    virtual bool AskPassword(std::string& /*password*/) { return false; }
    // The model's vertical-angle convention (1 elevation, 0 zenith, negative unset), the
    // application's, and the question that sets the application's.
    virtual int GetDocumentVerticalType() const { return 0; }
    virtual void SetDocumentVerticalType(int /*type*/) {}
    virtual int GetAppVerticalType() const { return 0; }
    virtual void SetAppVerticalType(int /*type*/) {}
    virtual void AskVerticalAngleType() {}
    // Opens or activates the model's live camera view bound to the instrument.
    virtual void OpenLiveView() {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // ---- taking an image again
    // Whether the model has a live camera view; its image count; the station image `index`
    // was taken at (-1 when unknown) and the model's current station.
    virtual bool HasLiveView() const { return false; }
    virtual int GetImageCount() const { return 0; }
    virtual int GetImageStation(int /*index*/) const { return -1; }
    virtual int GetCurrentStation() const { return 0; }
    // The stored angles of image `index` (degrees); false when they cannot be read.
    virtual bool ReadImageAngles(int /*index*/, double* /*h*/, double* /*v*/) { return false; }
    // The live view's capture at the angles into image `index` (-1 a new image): the
    // 1-based index of the stored image, 0 or less on failure.
    virtual int CaptureImageAt(double /*h*/, double /*v*/, int /*index*/) { return -1; }
    virtual void SelectLiveViewCamera(bool /*tele*/) {}
    virtual void PostRefreshToViews(int /*image*/) {}
};

class CDeviceProfile;

// The prism-tracking settings of the application (profile section "PrismTrack"), sent to
// the instrument when the prism mode "P" is chosen.
struct CPrismTrackSettings {
    static constexpr const char* kSection = "PrismTrack";
    static constexpr int kHold = 9999;  // wait without limit
    int waitTime = 5;                   // seconds 0..3600, or kHold
    int searchPattern = 0;              // 0 "Pattern 1", 1 "Pattern 2"
    int searchRangeV = 10;              // degrees 0..90
    int searchRangeH = 10;              // degrees 0..180
    int trackSpeed = 0;                 // 0 "Survey", 1 "MC"
    int predictionTime = 2;             // index into 0.5, 1, 2, 3, 4, 5 seconds

    void Read(const CDeviceProfile& profile);
    void Write(CDeviceProfile& profile) const;
    // The application's settings.
    static CPrismTrackSettings& App();
};

// The OK of the prism tracking dialog over what was typed: the checks in their order, each
// accepted value stored at once; the message of the first refused value ("Wait Time :
// 0 - 3600", "Search Range V : 0 - 90", "Search Range H : 0 - 180"), empty when all were
// stored. Texts that are not numbers read as 0.
std::string ApplyPrismTrackInput(CPrismTrackSettings& settings, bool hold,
                                 const std::string& waitTime, int pattern,
                                 const std::string& rangeV, const std::string& rangeH,
                                 int prediction, int speed);

// The single-point file of the point-measurement page: "SINGLE_POINT_FILE_V1" and the line
// of name, X, Y, Z, H, V, SD with four decimals (no line end after it).
std::string SinglePointFileText(const std::string& name, double x, double y, double z, double h,
                                double v, double sd);

// The saved area record that carries the area between the two scan pages.
struct CSavedScanArea {
    int saved = 0;
    int areaKind = 0, edmMode = 0, npMode = 0, upperLeftSet = 0, lowerRightSet = 0;
    double upperLeftH = 0.0, upperLeftV = 0.0, lowerRightH = 0.0, lowerRightV = 0.0;
    std::string scanName;
    std::string vertexLabel;
};

class C4400RXCtrlSheetCore {
public:
    C4400RXCtrlSheetCore();
    virtual ~C4400RXCtrlSheetCore();
    C4400RXCtrlSheetCore(const C4400RXCtrlSheetCore&) = delete;
    C4400RXCtrlSheetCore& operator=(const C4400RXCtrlSheetCore&) = delete;

    void SetHost(CStationSheetHost* host) { host_ = host; }
    CStationSheetHost* host() const { return host_; }

    // Connects to the instrument at `address` and sets it up: 1 connected, 0 failed (the
    // message shown and the link closed). A unit of mm or inch is refused before any
    // connection; a password is asked for as long as the instrument refuses the one typed.
    int Connect(const std::string& address, CStationSheetHost* host);
    int Disconnect();

    // Connecting or disconnecting while a scan page's run is in progress: true (with 10425)
    // when the request must be refused.
    bool RefuseWhileScanning();
    // Closing the sheet: false (with 10425) while a run or a point measurement is in
    // progress; otherwise the stop request is set, the saved area forgotten and, with a
    // document, the instrument stopped.
    bool CanClose();
    // Takes image `index` again at its stored angles with the tele or the wide camera:
    // 1 done, 0 not done (10447 for an image of another station, 10428 for a tilt error).
    int Rephotograph(int index, bool tele);

    CTSMeasure& measure() { return measure_; }
    CCleverFineScan& fine_scan() { return fineScan_; }
    CCleverTrkScan& tracking_scan() { return trackingScan_; }
    CTargetAimJob& target_aim() { return targetAim_; }
    CPolyline& scan_area() { return scanArea_; }
    CSavedScanArea& saved_area() { return savedArea_; }

    // The run flags the pages share.
    int m_nPause = 0;
    int m_nBusy = 0;
    int m_nStopRequested = 0;
    int m_nPointMeasurement = 0;
    int m_nConnectionError = 0;

protected:
    CTSMeasure measure_;
    CCleverFineScan fineScan_;
    CCleverTrkScan trackingScan_;
    CTargetAimJob targetAim_;
    CPolyline scanArea_;
    CSavedScanArea savedArea_;
    CStationSheetHost* host_ = nullptr;
};
