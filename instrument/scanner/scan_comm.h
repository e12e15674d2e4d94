// The laser-scanner control: one open scanner of the command library, the connect
// sequence, head turning in the instrument's angle systems, tilt, battery and temperature
// status with their display texts, the scanner's own log copied into a file, range
// sampling with the attenuator search, and the built-in camera (live video, stills and
// the photogrammetric camera record of the head position they were taken at).
//
// Angle systems (degrees unless a name says radians):
//   angle word       signed 32-bit value on the wire, 2147483647 = 180 degrees;
//   head (H, v)      horizontal angle of the head and angle of the rotating mirror;
//   instrument (H, V) direction of the laser beam: the beam leaves the mirror, so V = 2 v;
//   camera (H, V)    direction the built-in camera looks; it sees through the mirror 78.5
//                    degrees (head angle) away from the laser.
//
// Every operation runs on the user-interface thread. Waits go through the host, which
// pumps the window messages between attempts and owns the clock, so tests never sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "image/raster/dib.h"
#include "instrument/scanner/cam_calib.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "orientation/camera/image.h"

class CPtCldEx;
class CPtCldSet;

// What the control needs of its surroundings: message pumping and the clock.
class ScanCommHost {
public:
    virtual ~ScanCommHost() = default;
    // Dispatches the window messages waiting for the user-interface thread.
    virtual void PumpMessages() = 0;
    virtual void SleepMs(int ms) = 0;
    // Milliseconds on a monotonic scale.
    virtual int64_t TickMs() = 0;
    // The model owning a scan's cloud set: its clouds are hidden while a new cloud is made
    // (`creating`), shown again with the view told to rebuild their display when it was
    // made (`created`). Worker thread.
    virtual void ScanCloudChanging(CPtCldSet& /*set*/, bool /*creating*/, bool /*created*/) {}
    // A scan into the set has ended: the model refreshes all its views. User-interface thread.
    virtual void ScanEnded(CPtCldSet& /*set*/) {}
};
// Pumps nothing, sleeps for real, reads the steady clock.
ScanCommHost& SystemScanCommHost();

// The scanner's status block: in every scanned line's trailer and from SCN_GetStatus.
struct SCAN_STATUS {
    int32_t tiltValid = 0;  // 0 valid
    int32_t tiltX = 0;
    int32_t tiltY = 0;
    int32_t batteryInt = 0;
    int32_t batteryExt = 0;
};

// A camera image with what it takes to use it photogrammetrically.
struct CScanCamImage {
    CDibEx m_image;
    CImage m_camera;
    SCAN_STATUS m_status;
    double m_dH = 0.0;  // camera angles, degrees
    double m_dV = 0.0;
    int32_t m_bValid = 0;
    void Reset();
};

// ---- angle helpers
// degrees = word / 2147483647 x 180.
double AngleFromInt(int32_t word);
// word = degrees / 180 x 2147483647, rounded half away from zero; angles beyond the word's
// range give its end values.
int32_t AngleToInt(double degrees);
// Into [-180, 180).
void NormalizeDegrees180(double& angle);
// H = atan2(x, y), V = atan2(z, horizontal distance), degrees; d the slope distance.
int XYZToPolar(double x, double y, double z, double& h, double& v, double& d);
int AnglesDistanceToXYZ(double h, double v, double d, double& x, double& y, double& z);

// Texts of the status codes; status 0 gives an empty text.
std::string ScanErrorText(int status);

// A message box of the control: shown at once on the user-interface thread; raised on a
// scan worker's thread it waits for the starter, which shows it there.
void ScanCommShow(const std::string& text);
// Marks the calling thread as the worker of `comm` (null: no worker).
void SetScanCommWorkerThread(class CScanComm* comm);

// Progress of a run on the worker thread: (user value, event, a, b); see CScanComm.
using SCAN_CALLBACK = int (*)(void* user, int32_t event, int32_t a, int32_t b);

// A 3D scan or an angle scan: a grid of `lines` steps of the horizontal angle with
// `pointsPerLine` points each between two corners (instrument angles, degrees).
struct SCAN_JOB {
    char name[264] = {};  // the new cloud's path without extension; base of the raw log
    double H1 = 0, V1 = 0, H2 = 0, V2 = 0;
    int32_t lines = 0;
    int32_t pointsPerLine = 0;
    int32_t backFace = 0;  // the corners are back-face angles
    CPtCldSet* target = nullptr;
    SCAN_CALLBACK callback = nullptr;
    void* user = nullptr;
};

// One target scan as the target page or the model's batch scan asks for it.
struct TARGET_SCAN_JOB {
    char name[256] = {};    // target name; base of the pre-scan clouds; first column of the table
    char folder[256] = {};  // raw logs, range logs and "TargetScan.csv"
    double stationX = 0, stationY = 0, stationZ = 0;
    double H = 0, V = 0;         // approximate direction, instrument angles (degrees)
    double searchWidth = 0;      // side of the first pre-scan region (degrees)
    double initialInterval = 0;  // angle spacing of the first pre-scan (degrees)
    int32_t backFace = 0;
    int32_t zoomSwitch = 0;    // step zoom from the target distance
    int32_t attenSwitch = 0;   // attenuator adjusted during the pre-scans
    int32_t medianSwitch = 0;  // median filter over the final range samples
    CPtCldSet* target = nullptr;
    SCAN_CALLBACK callback = nullptr;
    void* user = nullptr;
};

// What a target scan measured.
struct TARGET_SCAN_RESULT {
    double x = 0, y = 0, z = 0;  // centre, metres, scanner frame
    double targetSize = 0;       // metres
    double rawH = 0, rawV = 0;   // instrument angles of the centre, V as an elevation (degrees)
    double angularRadius = 0;    // degrees
    double range = 0;            // picoseconds
    double angleError = 0;       // degrees
    double rangeError = 0;       // picoseconds
    double distError = 0;        // metres
    int32_t intensity = 0;
    int32_t attenuator = 0;
    int32_t stepZoom = 0;
    double ellipse[5] = {0, 0, 0, 0, 0};  // a, b, rotation, centre x, centre y (radians)
    int32_t success = 0;
};

// A photographing run over the region between two corners (camera angles, degrees).
struct PHOTO_JOB {
    double H1 = 0, V1 = 0, H2 = 0, V2 = 0;
    int32_t photoSize = 1;  // 0 1200x1600, 1 600x800, other 300x400
    SCAN_CALLBACK callback = nullptr;
    void* user = nullptr;
};

// The camera grid of a photographing run: columns at H = 12 k, rows at V = 15 j degrees.
struct PhotoGrid {
    int kMin = 0, kMax = -1, jMin = 0, jMax = -1;
    int Total() const {
        return kMax < kMin || jMax < jMin ? 0 : (jMax - jMin + 1) * (kMax - kMin + 1);
    }
};
// The grid over a region's extent (H2 below H1 goes on past 360); false without an extent.
bool MakePhotoGrid(double h1, double v1, double h2, double v2, PhotoGrid& grid);

class CScanComm {
public:
    explicit CScanComm(ScanCommHost* host = nullptr);
    ~CScanComm();
    CScanComm(const CScanComm&) = delete;
    CScanComm& operator=(const CScanComm&) = delete;

    // Guards the target point-cloud set while a scan worker appends lines to it.
    std::mutex& Lock() { return lock_; }

    // ---- state (the sheet, its pages, the dialogs and the camera view read these)
    SCN_HANDLE m_hScanner = nullptr;
    int32_t m_nStatus = 0;
    int32_t m_nTiltX = 0, m_nTiltY = 0;  // 0.1 arc-second
    int32_t m_nTiltStatus = -1;          // 0 valid, -1 never read, else the failing status
    int32_t m_nBatteryInt = 0, m_nBatteryExt = 0;  // levels 0..4
    int32_t m_nBatteryStatus = -1;
    float m_fTemperature[4] = {0, 0, 0, 0};  // degrees Celsius
    double m_dCapAngle[4] = {0, 0, 0, 0};    // capabilities 0..3, degrees
    int32_t m_nCapValue[4] = {0, 0, 0, 0};   // capabilities 4..7
    // Run flags and the worker state: written by one thread and polled by the other.
    std::atomic<int32_t> m_bScanning{0};
    std::atomic<int32_t> m_bStopRequest{0}, m_bPauseRequest{0}, m_bPaused{0};
    CImage m_camera[2];                       // built-in camera, front face and back face
    int32_t m_nPhotoSize = 1;                 // 0 1200x1600, 1 600x800, 2 300x400
    std::vector<std::string> m_camRegisters;  // "register,value", written before each still
    std::atomic<int32_t> m_bClosing{0};
    std::atomic<int32_t> m_nWorker{0};  // 0 none, 1 scan or angle scan, 2 photographing
    CScanCamImage m_photo;
    double m_dMeanRange = 0.0;  // picoseconds
    CScanCamImage m_liveFrame;  // its angle pair holds the current camera angles
    int32_t m_nCamSize = 1;
    int32_t m_bStreaming = 0;
    int32_t m_nFrameRate = 0;
    int32_t m_nCrosshairX = 600, m_nCrosshairY = 800;  // portrait pixels
    int32_t m_nVideoWidth = 0, m_nVideoHeight = 0;     // JPEG size set on the camera
    int32_t m_bDeviceLog = 1;
    std::string m_strDeviceLog;
    int64_t m_nDeviceLogLimit = 256000000;
    int32_t m_bBackFace = 0;
    double m_dTargetMargin = 0.0;
    // How long the sighting angle sensor may stay not ready (host clock).
    int64_t m_nAngleReadTimeoutMs = 30000;
    // How long an operation waits for a scanner that keeps calibrating itself (host clock):
    // the scanner time-out the connection gives it. Past it the operation fails with -514.
    int64_t m_nBusyRetryLimitMs = 120000;

    // ---- scan threads: each starter returns when its worker has ended (pumping the host's
    // messages meanwhile): 1 when the worker ran, 0 when it could not start. Callback
    // events: 1 (lines, line stored from 1; once more (lines, lines) at the end), 2 (0 or
    // -1: the scan worker ended), 3 (images, image taken from 1; once more (total, total)),
    // 4 (0 or -1: the photographing worker ended).
    SCAN_JOB m_scanJob;
    PHOTO_JOB m_photoJob;
    int Start3DScan(const SCAN_JOB& job);
    int StartAngleScan(const SCAN_JOB& job);
    int StartPhotograph(const PHOTO_JOB& job);
    // Worker bodies: 1 success, 0 failure.
    int Scan3D(SCAN_JOB& job);
    int AngleScan(SCAN_JOB& job);
    int Photograph(PHOTO_JOB& job);
    // What the worker thread runs: the body, then the callback's end event (2 or 4).
    void Scan3DThread();
    void AngleScanThread();
    void PhotographThread();
    int FillCloudHeader(const SCAN_JOB& job, struct CL3_HEADER& header);
    int CreateScanCloud(const SCAN_JOB& job);
    int PostScanLine(int line, int32_t* records, int count, const SCAN_STATUS& trailer,
                     CPtCldSet& target);
    int PostAngleScanLine(int line, int32_t* records, int count, const SCAN_STATUS& trailer,
                          CPtCldSet& target);
    // The valid ranges of the last angle scan, and their count.
    int32_t m_nValidRanges = 0;

    // ---- lifetime and status
    // The time-outs a network connection gives the scanner and every library operation.
    static constexpr int kScannerTimeoutSeconds = 120;
    static constexpr int kApiTimeoutSeconds = 60;
    // The library time-out while firmware is sent and installed.
    int32_t m_nFirmwareTimeoutSeconds = 900;
    // Method 0: network (host is a dotted IPv4 address), otherwise USB.
    int Connect(int method, const std::string& host, const std::string& logPath);
    int Disconnect();
    int RequestClose();
    void PollStatus();
    // Bytes appended to the device log.
    int64_t PullDeviceLog();
    int CheckTiltStatus(int32_t& userTilt);
    int UpdateTilt();
    int UpdateBattery();
    int UpdateTemperatures();
    void FormatTilt(std::string& x, std::string& y) const;
    void FormatBattery(std::string& internal, std::string& external) const;
    static void SplitTilt(int32_t tilt, std::string& sign, int& degrees, int& minutes,
                          int& seconds);
    static int BatteryPercent(int32_t level);
    int GetLastError() const { return m_nStatus; }
    static std::string ErrorText(int status) { return ScanErrorText(status); }

    // ---- angle conversions (pure, in place)
    static void ToHeadAngles(double& h, double& v);
    static void FromHeadAngles(double& h, double& v);
    static void ToBackFace(double& h, double& v);
    static void FromBackFace(double& h, double& v);

    // ---- head turning and reading
    int SetAngles(double h, double v);
    int GetAngles(double& h, double& v);
    int MoveHead(double h, double v);
    int SetAnglesWrapped(double h, double v);
    int SetAnglesFolded(double h, double v);
    int GetAnglesWrapped(double& h, double& v);
    int GetCamAngles(double& h, double& v);
    int SetTelescopeAngles(double h, double v);
    int SetTelescopeAnglesAlt(double h, double v);
    int SwitchToCamAngles();
    int SwitchToLaserAngles();
    int ReadAngleSensor(double& h, double& v);
    int SetAnglePair(double a, double b);
    int GetAnglePair(double& a, double& b);
    int MeasureXYZ(double h, double v, double range, double& x, double& y, double& z);
    int MeasureXYZAtHead(double range, double& x, double& y, double& z);
    int XYZToAngles(double x, double y, double z, double& h, double& v, double& r);

    // ---- setup and status wrappers
    int GetVersion(int32_t& kind, int32_t& revision);
    int ReadInfo56(int32_t component, int32_t& major, int32_t& minor);
    int SetStepZoom(int32_t value);
    int RestoreStepZoom();
    int SetRecvAtten(int32_t value);
    int ResetRecvAtten();
    int SetHoldoff(int32_t value);
    int SetRecalState(int on);
    int GetRecalState(int32_t& flag);
    int GetTiltCorrection(int32_t& flag);
    int GetUserTilt(int32_t& flag);
    int SetTiltCorrection(int on);
    int GetTiltMatrix(double matrix[9]);
    int RunFiberCalibration(int32_t& a, int32_t& b);
    int UpgradeFirmware(int32_t component, const std::string& path);
    // n samples of (range in picoseconds, start intensity, return intensity).
    int ReadBlock6(int32_t n, int32_t* samples);
    int QueryCapabilities();

    // ---- range measurement and the attenuator search
    struct RangeStats {
        double meanRange = 0.0;  // picoseconds
        double stdDev = 0.0;
        double maxDev = 0.0;  // signed: the deviation of largest magnitude
        int32_t meanStart = 0, meanReturn = 0;
        int32_t validRanges = 0, validStarts = 0, validReturns = 0;
    };
    int MeasureRawSamples(int32_t n, RangeStats& stats, int filter, const std::string& logPath);
    // Metres.
    int GetRangeStats(int32_t n, double& mean, double& stdDev, double& maxDev, int32_t& valid,
                      int filter);
    int RunAttenuatorRangeTest(int32_t n, int32_t start, int32_t lowest, int32_t highest,
                               int32_t lowLimit, int32_t highLimit, int32_t& current,
                               int32_t& result, const std::string& logPath);
    static void MedianFilterSamples(int32_t n, int32_t* samples);
    static void MedianFilterRanges(int32_t n, int32_t* ranges);

    // ---- camera: live video
    int SetCameraSize(int index);
    int DecodeCameraFrame();
    int UpdateCameraFrame();
    void StopCameraView();
    void FreeCameraBuffers();
    int BeginCameraView();
    int ResetCrosshair();
    int CenterOnImagePoint(double x, double y);

    // ---- camera: stills and camera records
    int TakePhoto(int sizeIndex, CDib& image, CImage& camera, SCAN_STATUS& status);
    int CaptureStill(int jpegWidth, int jpegHeight, CDib& image);
    int ApplyCameraRegisters();
    int SetCameraRegister(int32_t reg, int32_t value);
    int MakePhotoCamera(int width, int height, CImage& camera);
    static void BuildCameraModel(CImage& camera, const ScanKinematics& kinematics);
    int BuildCameraModel(CImage& camera);
    int LoadInstrumentCameraParams(CImage& front, CImage& back);
    int UpdateCamParam();
    // The 272-byte record, then its 128-byte conversion; `extWritten`, when given, tells
    // whether the first write went through (a failure may leave the two records unequal).
    int WriteCamCalib(const CImage& front, const CImage& back, bool* extWritten = nullptr);
    int ConvertCamCalib(const CamCalib128& in, CamCalib272& out);
    int ConvertCamCalibBack(const CamCalib272& in, int face, CamCalib128& out);
    static void ConvertCamCalib(const CamCalib128& in, const ScanKinematics& k, CamCalib272& out);
    static void ConvertCamCalibBack(const CamCalib272& in, int face, const ScanKinematics& k,
                                    CamCalib128& out);
    // Always 1; the default record when the scanner gives none.
    int GetKinematics(ScanKinematics& record);
    static ScanKinematics DefaultKinematics();
    // Unit directions and points (metres) of the record; a direction of length 0 takes the
    // default record's direction, so no later step divides by zero.
    static KinematicAxes UnpackKinematics(const ScanKinematics& record);
    // n = A (B n); m = A (B (m - b) + b - a) + a: the mirror turned about its own axis
    // (through b), then the whole head about the azimuth axis (through a).
    static void RotateAboutAxes(const CRot& A, const CXYZ0& a, const CRot& B, const CXYZ0& b,
                                CXYZ0& n, CXYZ0& m);
    // I - 2 n n^T of a unit normal.
    static CRot MakeReflectionMatrix(const CXYZ0& n);
    // The camera's pose seen through the mirror turned to head angle `angle` (radians): its
    // position and rotation replaced by their mirror images.
    static void MirrorCamera(const ScanKinematics& record, double angle, CImage& camera);
    // A laser-measured point where the camera sees it in a photograph taken at raw head
    // angles (h, v) (radians): turned back by h about the azimuth axis, reflected in the
    // mirror at v, then in the mirror at the camera's nominal head angle.
    static CXYZ0 PointSeenByCamera(const KinematicAxes& k, double h, double v, const CXYZ0& point);
    // The camera fields of a calibration record from the camera of an image record.
    static CamCalibBase CamCalibBaseOf(const CImage& image);
    // Waits while the head settles, letting the host pump its messages.
    void Wait(int ms);

    // ---- target scans: a reflective target found near a direction, its centre fitted as
    // ellipses over nine intensity levels and its range measured (1 success, 0 failure).
    struct Ellipse {
        double a = 0, b = 0, rotation = 0, cx = 0, cy = 0;  // radians
        int32_t valid = 0;
    };
    // (azimuth, elevation, intensity) vertices, radians.
    using Profile = CPolyline;
    TARGET_SCAN_RESULT m_targetResult;
    int BatchTargetScan(const TARGET_SCAN_JOB& job, TARGET_SCAN_RESULT& result);
    int ScanTargetArea(const TARGET_SCAN_JOB& job, int32_t& stepZoom, int32_t& attenuator);
    int TargetExtent(CPtCldEx& cloud, const CXYZ0& station, double h, double elevation,
                     double level, bool bright, double& hMin, double& hMax, double& vMin,
                     double& vMax, double& maxIntensity, double& distance);
    int FindTargetCentre(const TARGET_SCAN_JOB& job, TARGET_SCAN_RESULT& result);
    int MeasureTargetRange(const TARGET_SCAN_JOB& job, TARGET_SCAN_RESULT& result,
                           int32_t attenuator);
    // Lowest and highest receive attenuator; 0 and 300 when the scanner does not say.
    void AttenuatorLimits(int32_t& lowest, int32_t& highest);
    // The extent (degrees) of the points at or above the level between minimum and maximum
    // intensity; false when none qualifies.
    static int CloudAngleExtent(CPtCldEx& cloud, const CXYZ0& station, double level, double& hMin,
                                double& hMax, double& vMin, double& vMax);
    // The extent (degrees) of the thresholded image's region nearest to the direction;
    // `bmpBase` (non-empty) receives the five step images.
    static int TargetExtentFromImage(CPtCldEx& cloud, const CXYZ0& station, double h,
                                     double elevation, double level, const std::string& bmpBase,
                                     double& hMin, double& hMax, double& vMin, double& vMax);
    // The raster of the cloud's grid and its angles (radians) from the header: one column
    // per scan line, one row per point of a line, 255 where the interpolated intensity
    // reaches the level's threshold.
    struct Raster {
        std::vector<uint8_t> pixels;  // row-major, columns x rows
        int columns = 0, rows = 0;
        double hStart = 0, hEnd = 0, top = 0, bottom = 0, dH = 0, dV = 0;
    };
    static int RasterizeCloud(CPtCldEx& cloud, const CXYZ0& station, double level, Raster& out);
    static void ColumnProfile(CPtCldEx& cloud, const CXYZ0& station, int column, Profile& out);
    static int ProfileLevelCrossings(const Profile& profile, double threshold,
                                     std::vector<CXYZ0>& points);
    static void CloudLevelCrossings(CPtCldEx& cloud, const CXYZ0& station, double level,
                                    std::vector<CXYZ0>& points);
    static int FitEllipse(const std::vector<CXYZ0>& points, Ellipse& ellipse);
    static int FitTargetEllipses(CPtCldEx& cloud, const CXYZ0& station, Ellipse ellipses[9]);
    // Over the valid ellipses of levels first..last: mean centre and mean larger semi-axis
    // (degrees), spread the largest deviation of a centre coordinate (degrees).
    static int EllipseSpread(const Ellipse ellipses[9], int first, int last, double& cx, double& cy,
                             double& radius, double& spread);
    // The middle level k (1..7) of the steadiest window k-1..k+1, the first on ties; -1 none.
    static int SteadiestWindow(const Ellipse ellipses[9]);
    static double TargetSizeFromAngle(double distance, double angularRadiusDeg);
    static int32_t StepZoomForDistance(double metres);

    // Messages the worker raised, shown by the starter on the user-interface thread.
    std::vector<std::string> TakeWorkerMessages();

private:
    int StartWorker(int kind);
    int StartScanJob(const SCAN_JOB& job, int kind);
    int RunScan(SCAN_JOB& job, bool angles);
    // The pause wait of a worker: until the stop request or the pause request's end.
    void WaitInPause();
    // Repeats the call while the scanner calibrates itself (-514) and is connected, for at
    // most m_nBusyRetryLimitMs.
    template <class Call>
    int WithBusyRetry(Call call);
    // Shows the text of the number with the status (none for 0), then the status's own text.
    int StepFailed(unsigned textId);
    ScanCommHost* host_;
    std::mutex lock_;
    std::mutex messagesLock_;
    std::deque<std::string> workerMessages_;
    friend void ScanCommShow(const std::string& text);
    std::vector<uint8_t> jpegBuffer_;  // live video
    int32_t frameCount_ = 0;
    int64_t frameTick_ = 0;
};
