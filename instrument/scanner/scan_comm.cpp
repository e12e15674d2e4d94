// The scanner control's connection, angles and status.
#include "instrument/scanner/scan_comm.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "core/geometry/angles.h"
#include "instrument/scanner/scanner_texts.h"
#include "orientation/rot/rotation.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"

namespace {

// Divisor and multiplier of both conversions. It is one below the magnitude of the lowest int32_t,
// so -180 degrees becomes -2147483647 and positive and negative angles scale alike.
constexpr double kAngleWordHalfTurn = 2147483647.0;
// A head position within 0.01 degree of the target counts as reached.
constexpr double kAngleTolerance = 0.00017453292519943296;
// A wait limited to 120000 ms therefore allows at most about 240 repeats, fewer when the calls
// themselves take time.
constexpr int kBusyRetryMs = 500;

// Stateless, so one shared instance can serve any number of controls.
class SystemHost final : public ScanCommHost {
public:
    void PumpMessages() override {}
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // The steady clock never jumps back, so the elapsed times that WithBusyRetry and
    // ReadAngleSensor compare with their limits cannot turn negative when the system time is
    // changed.
    int64_t TickMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

void Show(const std::string& text) {
    ScanCommShow(text);
}

// Rounded half away from zero and kept inside the 32-bit range.
int32_t RoundToWord(double value) {
    double r = value >= 0 ? value + 0.5 : value - 0.5;
    // Written as a negated comparison so that NaN also lands here and gives the lowest word.
    // Converting a NaN or an out-of-range double to int32_t is undefined behaviour, which is why
    // both tests come before the cast.
    if (!(r > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The range hint: add 0.5 and truncate, inside the 32-bit range.
int32_t RangeWord(double range) {
    // Differs from RoundToWord for negative input: -2.7 becomes -2.2 and then -2, where
    // RoundToWord gives -3.
    double r = std::trunc(range + 0.5);
    if (!(r > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return r >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(r);
}

}  // namespace

namespace {
// The control whose worker runs on this thread: its messages wait for the starter.
thread_local CScanComm* t_worker = nullptr;
}  // namespace

// The mark belongs to the calling thread alone. ScanCommShow dereferences the pointer, so the mark
// has to be cleared with null before that control is destroyed if the thread goes on raising
// messages.
void SetScanCommWorkerThread(CScanComm* comm) {
    t_worker = comm;
}

void ScanCommShow(const std::string& text) {
    if (t_worker == nullptr) {
        platform::ShowMessage(text);
        return;
    }
    // messagesLock_ is separate from the mutex behind Lock(), so queuing a text does not depend on
    // who holds the point-cloud set.
    std::lock_guard<std::mutex> lock(t_worker->messagesLock_);
    t_worker->workerMessages_.push_back(text);
}

std::vector<std::string> CScanComm::TakeWorkerMessages() {
    // Copy and clear happen under one lock. A message raised in between would otherwise be cleared
    // without having been handed over. The texts come out in the order they were raised.
    std::lock_guard<std::mutex> lock(messagesLock_);
    std::vector<std::string> out(workerMessages_.begin(), workerMessages_.end());
    workerMessages_.clear();
    return out;
}

ScanCommHost& SystemScanCommHost() {
    // Constructed on first use, which the language makes thread-safe, and alive until the program
    // exits, so controls may keep the pointer without owning it.
    static SystemHost host;
    return host;
}

void CScanCamImage::Reset() {
    m_image.Empty();
    m_camera.Reset();
    m_status = {};
    m_dH = m_dV = 0.0;
    m_bValid = 0;
}

// ---------------------------------------------------------------- angle helpers

double AngleFromInt(int32_t word) {
    // The division runs in double because the constant is a double, so no precision of the word is
    // lost. Word 1073741824 gives just over 90 degrees.
    return word / kAngleWordHalfTurn * 180.0;
}

int32_t AngleToInt(double degrees) {
    // 90 degrees gives 1073741823.5, which rounds to 1073741824. Angles are not wrapped here: 190
    // degrees exceeds the range and becomes 2147483647, that is 180 degrees, so callers normalize
    // first where wrapping matters.
    return RoundToWord(degrees / 180.0 * kAngleWordHalfTurn);
}

void NormalizeDegrees180(double& angle) {
    // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction by
    // 360 is enough. For example 540 becomes 180 and then -180, while -190 becomes 170.
    angle = std::fmod(angle, 360.0);
    if (angle < -180.0)
        angle += 360.0;
    if (angle >= 180.0)
        angle -= 360.0;
}

int XYZToPolar(double x, double y, double z, double& h, double& v, double& d) {
    // The arguments are x before y, so H is counted from the y axis towards the x axis: (1, 0, 0)
    // gives 90 degrees and (0, 1, 0) gives 0. A zero vector gives zero for all three results,
    // because atan2(0, 0) is 0.
    h = std::atan2(x, y) / kDegToRad;
    v = std::atan2(z, std::sqrt(x * x + y * y)) / kDegToRad;
    d = std::sqrt(x * x + y * y + z * z);
    return 1;
}

int AnglesDistanceToXYZ(double h, double v, double d, double& x, double& y, double& z) {
    // Inverse of XYZToPolar: the horizontal distance d cos(v) is split with the sine on x and the
    // cosine on y, matching H counted from the y axis.
    const double hr = h * kDegToRad, vr = v * kDegToRad;
    x = d * std::cos(vr) * std::sin(hr);
    y = d * std::cos(vr) * std::cos(hr);
    z = d * std::sin(vr);
    return 1;
}

namespace {

// Maps a status to its text number. Unlisted codes, positive ones included, get the general text;
// 0 must be caught before, as ScanErrorText does.
unsigned ScanErrorTextId(int status) {
    using namespace scanner_text;
    switch (status) {
        case -500:
            return kIdsStatusFunctionFailed;
        case -501:
            return kIdsStatusNotConnected;
        case -502:
            return kIdsStatusNetworkConnectionError;
        case -503:
            return kIdsStatusUsbConnectionError;
        case -504:
            return kIdsStatusInternalDataError;
        case -505:
            return kIdsStatusRangeError;
        case -506:
            return kIdsStatusScanningError;
        case -507:
            return kIdsStatusMemoryNotEnough;
        case -508:
            return kIdsStatusUnsupportedFunction;
        case -509:
            return kIdsStatusNotScanning;
        case -510:
            return kIdsStatusNotPaused;
        case -511:
            return kIdsStatusDistanceError;
        case -512:
            return kIdsStatusParameterError;
        case -513:
            return kIdsStatusStartupError;
        case -514:
            return kIdsStatusCalibrating;
        case -515:
            return kIdsStatusInternalCalibrationFailed;
        case -516:
        case -517:
            return kIdsStatusCommunicationError;
        case -518:
            return kIdsStatusRotaryLinkError;
        default:
            return kIdsStatusOther;
    }
}

}  // namespace

std::string ScanErrorText(int status) {
    return status == 0 ? std::string() : scanner_text::Text(ScanErrorTextId(status));
}

// ---------------------------------------------------------------- life cycle

CScanComm::CScanComm(ScanCommHost* host) : host_(host ? host : &SystemScanCommHost()) {
    // The host pointer is kept but not owned, so a host passed in has to outlive the control.
    m_camera[0].Reset();
    m_camera[1].Reset();
}

CScanComm::~CScanComm() {
    // Disconnect refuses while m_bScanning is set and would leave the scanner open, so a run has
    // to end before the control is destroyed.
    Disconnect();
    FreeCameraBuffers();
}

// The lambdas passed in read m_hScanner through the control on each call, so a repeat uses the
// current handle. The result is the last status received, which is still the calibrating one when
// the time limit or a disconnect ends the wait.
template <class Call>
int CScanComm::WithBusyRetry(Call call) {
    int r = call();
    // The clock starts after the first call, so the time that call took does not count towards the
    // limit.
    const int64_t start = host_->TickMs();
    while (r == SCN_STATUS_CALIBRATING && m_hScanner) {
        if (host_->TickMs() - start >= m_nBusyRetryLimitMs)
            break;
        host_->PumpMessages();
        host_->SleepMs(kBusyRetryMs);
        // The pumped messages may run a handler that closes the scanner; without this second test
        // the next call would go out with a null handle.
        if (!m_hScanner)
            break;
        r = call();
    }
    return r;
}

// Reports a failed connection step from m_nStatus and returns 0, so that callers can return its
// result directly. A calibrating scanner gets a single plain message, with no error texts and no
// log pull.
int CScanComm::StepFailed(unsigned textId) {
    if (m_nStatus == SCN_STATUS_CALIBRATING) {
        Show(scanner_text::Text(scanner_text::kIdsScannerIsCalibrating));
        return 0;
    }
    if (textId)
        Show(scanner_text::StatusText(textId, m_nStatus));
    // The pull does not write m_nStatus, so the text shown next still belongs to the step that
    // failed.
    PullDeviceLog();
    Show(ErrorText(m_nStatus));
    return 0;
}

int CScanComm::Connect(int method, const std::string& host, const std::string& logPath) {
    m_strDeviceLog = logPath;
    // An open scanner is closed first, and the attempt ends here if that fails or a scan is
    // running. The new log path is already stored by then, so the final pull of the old connection
    // goes to the new file.
    if (!Disconnect()) {
        if (m_nStatus != SCN_STATUS_CALIBRATING)
            Show(scanner_text::StatusText(scanner_text::kIdsDisconnectFailed, m_nStatus));
        return 0;
    }
    if (method == 0) {
        m_hScanner = SCN_Open(host.c_str(), 0, 10);
        if (!m_hScanner) {
            // A failed open gives only a null handle and no status, hence the fixed code 0.
            Show(scanner_text::StatusText(scanner_text::kIdsCouldNotConnectToScannerCode, 0));
            return 0;
        }
        // The socket leaves the open without time-outs: bound the log pull and the scanner
        // time-out's exchange as well, or a scanner that falls silent holds the program.
        if ((m_nStatus = SCN_SetAPITimeout(m_hScanner, kApiTimeoutSeconds)) != 0) {
            Show(scanner_text::StatusText(scanner_text::kIdsSCNSetAPITimeoutFailed, m_nStatus));
            Show(ErrorText(m_nStatus));  // no log pull: nothing would bound it
            return 0;
        }
        PullDeviceLog();
        if ((m_nStatus = SCN_SetScannerTimeout(m_hScanner, kScannerTimeoutSeconds)) != 0)
            return StepFailed(scanner_text::kIdsSCNSetScannerTimeoutFailed);
        if ((m_nStatus = SCN_SetAPITimeout(m_hScanner, kApiTimeoutSeconds)) != 0)
            return StepFailed(scanner_text::kIdsSCNSetAPITimeoutFailed);
    } else {
        m_hScanner = SCN_Open(nullptr, 0, 1);
        if (!m_hScanner) {
            Show(scanner_text::Text(scanner_text::kIdsCouldNotConnectToScannerSCN));
            return 0;
        }
        PullDeviceLog();
    }
    if (!RestoreStepZoom())
        return StepFailed(scanner_text::kIdsSCNShutterQuerySetStepZoomFailed);
    if (!ResetRecvAtten())
        return StepFailed(scanner_text::kIdsSCNSetRecvAttenFailed);
    if (!SetHoldoff(0))
        return StepFailed(scanner_text::kIdsSCNSetHoldoffFailed);
    if (!QueryCapabilities())
        return StepFailed(scanner_text::kIdsSCNQueryCapabilityFailed);
    int32_t userTilt = 0;
    // A tilt fault does not stop the connection: CheckTiltStatus has already shown its message for
    // a mismatch, and the sequence goes on. Only a calibrating scanner ends it here.
    if (!CheckTiltStatus(userTilt) && m_nStatus == SCN_STATUS_CALIBRATING)
        return StepFailed(0);
    // SetRecalState shows its own failure text, so StepFailed gets 0 and adds only the text of the
    // status.
    if (!SetRecalState(1))
        return StepFailed(0);
    // Run flags of an earlier connection are cleared only after every required step has succeeded,
    // and m_bBackFace starts on the front face, which the camera angle conversions depend on.
    m_bScanning = m_bStopRequest = m_bPauseRequest = m_bPaused = m_bClosing = 0;
    m_bBackFace = 0;
    PullDeviceLog();
    return 1;
}

// Returns 1 when nothing is open. A running scan is refused with 0 and m_nStatus untouched,
// because the worker still uses the handle.
int CScanComm::Disconnect() {
    if (!m_hScanner)
        return 1;
    if (m_bScanning)
        return 0;
    SCN_AngleReadStop(m_hScanner);
    // The last log pull has to come before the close, since PullDeviceLog does nothing without a
    // handle.
    PullDeviceLog();
    int r = SCN_Close(m_hScanner);
    // Dropped even when the close reports an error, so a handle already given to SCN_Close is not
    // used again. Another Disconnect then returns 1.
    m_hScanner = nullptr;
    if (r != 0) {
        m_nStatus = r;
        return 0;
    }
    m_bScanning = m_bStopRequest = m_bPauseRequest = m_bPaused = m_bClosing = 0;
    return 1;
}

// Returns 1 when the scanner is closed and 0 when a run is still active. In the second case only
// the stop request is raised and m_bClosing stays set, so the close has to be requested again once
// the run has ended.
int CScanComm::RequestClose() {
    if (!m_hScanner)
        return 1;
    m_bClosing = 1;
    if (m_bScanning || m_nWorker) {
        m_bStopRequest = 1;
        return 0;
    }
    Disconnect();
    m_bClosing = 0;
    return 1;
}

void CScanComm::PollStatus() {
    if (!m_hScanner)
        return;
    // Status is read only when no worker exists or a scan is paused, which keeps these exchanges
    // from mixing with those of a running worker. Photographing sets m_nWorker without this pause
    // exception unless m_bScanning is set too.
    if ((!m_bScanning && !m_nWorker) || (m_bScanning && m_bPaused)) {
        UpdateTilt();
        UpdateBattery();
        UpdateTemperatures();
        PullDeviceLog();
    }
}

// Appends what the scanner has logged and returns the byte count, or 0 when there is no scanner,
// no path or pulling is switched off. Any open, read or write failure clears m_bDeviceLog, so the
// periodic calls do not repeat the same error message.
int64_t CScanComm::PullDeviceLog() {
    if (!m_hScanner || !m_bDeviceLog || m_strDeviceLog.empty())
        return 0;
    platform::FileStatus status;
    // The size is tested once before the pull, so the file can pass the limit by one pull, at most
    // 100 pieces of 1024 bytes, or 102400 bytes. A file that does not exist yet passes the test.
    if (platform::File::GetStatus(m_strDeviceLog, status) &&
        static_cast<int64_t>(status.size) > m_nDeviceLogLimit)
        return 0;
    platform::File file;
    platform::FileException error(platform::FileException::Cause::None, m_strDeviceLog);
    using namespace platform::open_flags;
    if (!file.Open(m_strDeviceLog, kWrite | kCreate | kNoTruncate | kBinary, &error)) {
        platform::ReportError(error);
        m_bDeviceLog = 0;
        return 0;
    }
    int64_t appended = 0;
    try {
        file.SeekToEnd();
        char piece[1024];
        // The cap keeps a scanner that logs as fast as it is read from holding the calling thread;
        // the rest is fetched by the next pull.
        for (int pieces = 0; pieces < 100; ++pieces) {
            int32_t length = 0;
            if (SCN_ReadLog(m_hScanner, 1024, piece, &length) != 0) {
                m_bDeviceLog = 0;
                break;
            }
            file.Write(piece, static_cast<std::size_t>(length));
            appended += length;
            // A piece that does not fill the 1024 bytes is the last one. A full piece may have
            // more behind it, so reading goes on.
            if (length <= 1023)
                break;
        }
        file.Close();
    } catch (const platform::FileException& e) {
        file.Abort();
        platform::ReportError(e);
        m_bDeviceLog = 0;
    }
    return appended;
}

int CScanComm::QueryCapabilities() {
    if (!m_hScanner)
        return 0;
    // Indices 0 to 3 arrive as angle words and are stored in degrees, 4 to 7 are stored raw in
    // m_nCapValue[0] to [3]. A failure ends the loop, and values read before it stay stored.
    for (int index : {1, 0, 3, 2, 4, 5, 6, 7}) {
        int32_t value = 0;
        if ((m_nStatus = SCN_QueryCapability(m_hScanner, index, &value)) != 0)
            return 0;
        if (index < 4)
            m_dCapAngle[index] = AngleFromInt(value);
        else
            m_nCapValue[index - 4] = value;
    }
    return 1;
}

// Checks that tilt correction is active when the user has asked for it. With the user setting off
// the correction flag does not matter, and userTilt returns 0.
int CScanComm::CheckTiltStatus(int32_t& userTilt) {
    userTilt = 0;
    int32_t user = 0, correction = 0;
    if (!GetUserTilt(user))
        return 0;
    // The correction flag is read up to five times without a pause and the first nonzero reading
    // settles it, so a single zero does not count as a fault.
    for (int read = 0; read < 5; ++read) {
        if (!GetTiltCorrection(correction))
            return 0;
        if (correction)
            break;
    }
    if (!user || correction) {
        userTilt = user;
        return 1;
    }
    Show(scanner_text::Text(scanner_text::kIdsTiltStatusError));
    // The scanner reported no error itself, so a status is set here for callers that look at
    // m_nStatus after the 0.
    m_nStatus = -500;
    return 0;
}

int CScanComm::UpdateTilt() {
    // Set before the handle test, so that without a scanner FormatTilt shows bare labels and not
    // the last connection's values.
    m_nTiltStatus = -1;
    if (!m_hScanner)
        return 0;
    m_nStatus = SCN_GetTilt(m_hScanner, &m_nTiltX, &m_nTiltY);
    m_nTiltStatus = m_nStatus;
    return m_nStatus == 0;
}

int CScanComm::UpdateBattery() {
    m_nBatteryStatus = -1;
    if (!m_hScanner)
        return 0;
    m_nStatus = SCN_GetBattery(m_hScanner, &m_nBatteryInt, &m_nBatteryExt);
    m_nBatteryStatus = m_nStatus;
    return m_nStatus == 0;
}

int CScanComm::UpdateTemperatures() {
    // Cleared first because the reads stop at the first failure: sensors after it then show 0 and
    // not an old temperature.
    for (float& t : m_fTemperature)
        t = 0.0f;
    if (!m_hScanner)
        return 0;
    int (*const reads[4])(SCN_HANDLE, int32_t*) = {SCN_GetTemperature, SCN_GetTemperature2,
                                                   SCN_GetTemperature3, SCN_GetTemperature4};
    for (int i = 0; i < 4; ++i) {
        int32_t value = 0;
        if ((m_nStatus = reads[i](m_hScanner, &value)) != 0)
            return 0;
        // The scanner counts in tenths of a degree, so 253 becomes 25.3.
        m_fTemperature[i] = static_cast<float>(value / 10.0);
    }
    return 1;
}

void CScanComm::SplitTilt(int32_t tilt, std::string& sign, int& degrees, int& minutes,
                          int& seconds) {
    sign = tilt < 0 ? "-" : "+";
    // Widened to long long before taking the magnitude, because the lowest int32_t has no positive
    // counterpart. From tenths of an arc-second, -45678 becomes 4567.8 seconds: sign "-", 1
    // degree, 16 minutes and 7 seconds, the fraction cut off.
    float a = static_cast<float>(std::llabs(static_cast<long long>(tilt))) / 10.0f;
    degrees = static_cast<int>(a / 3600.0f);
    a -= static_cast<float>(degrees) * 3600.0f;
    minutes = static_cast<int>(a / 60.0f);
    seconds = static_cast<int>(a - static_cast<float>(minutes) * 60.0f);
}

void CScanComm::FormatTilt(std::string& x, std::string& y) const {
    if (m_nTiltStatus != 0) {
        x = "Tilt X:";
        y = "Tilt Y:";
        return;
    }
    auto text = [](const char* format, int32_t t) {
        std::string sign;
        int d = 0, m = 0, s = 0;
        SplitTilt(t, sign, d, m, s);
        char out[96];
        std::snprintf(out, sizeof out, format, sign.c_str(), d, m, s);
        std::string result = std::string(out) + '"';
        // 3600 tenths are 360 arc-seconds, so the mark appears from 6 arc-minutes of tilt in
        // either direction.
        if (std::llabs(static_cast<long long>(t)) >= 3600)
            result += "(Tilt Over)";
        return result;
    };
    x = text("Tilt X:\t%s%3d.%02d'%02d", m_nTiltX);
    y = text("Tilt Y:\t%s%3d.%02d'%02d", m_nTiltY);
}

int CScanComm::BatteryPercent(int32_t level) {
    // Each level is a quarter of the charge; 4 and every value outside 0 to 3 give 100.
    switch (static_cast<uint32_t>(level)) {
        case 0:
            return 0;
        case 1:
            return 25;
        case 2:
            return 50;
        case 3:
            return 75;
        default:
            return 100;
    }
}

void CScanComm::FormatBattery(std::string& internal, std::string& external) const {
    if (m_nBatteryStatus != 0) {
        internal = "Internal Battery:";
        external = "External Battery:";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Internal Battery:\t%3d %%", BatteryPercent(m_nBatteryInt));
    internal = text;
    std::snprintf(text, sizeof text, "External Battery:\t%3d %%", BatteryPercent(m_nBatteryExt));
    external = text;
}

// ---------------------------------------------------------------- angle conversions

void CScanComm::ToHeadAngles(double& h, double& v) {
    NormalizeDegrees180(h);
    NormalizeDegrees180(v);
    // The beam turns twice as far as the mirror, so halving leaves two possible mirror angles 180
    // degrees apart, and the one from -45 up to 135 is taken. For example V = -100 gives -50 and
    // then 130; FromHeadAngles doubles that to 260 and wraps it back to -100.
    v /= 2.0;
    if (v < -45.0)
        v += 180.0;
    else if (v > 135.0)
        v -= 180.0;
}

void CScanComm::FromHeadAngles(double& h, double& v) {
    NormalizeDegrees180(h);
    NormalizeDegrees180(v);
    v *= 2.0;
    NormalizeDegrees180(v);
}

void CScanComm::ToBackFace(double& h, double& v) {
    NormalizeDegrees180(h);
    NormalizeDegrees180(v);
    // The same beam direction written for the other face: H moves by half a turn and V is mirrored
    // about 90. H 30, V 80 becomes H -150, V 100, and FromBackFace returns it to 30 and 80. V is
    // not wrapped, so V = -90 gives 270.
    h -= 180.0;
    if (h < -180.0)
        h += 360.0;
    v = 180.0 - v;
}

void CScanComm::FromBackFace(double& h, double& v) {
    NormalizeDegrees180(h);
    NormalizeDegrees180(v);
    h += 180.0;
    if (h > 180.0)
        h -= 360.0;
    v = 180.0 - v;
}

// ---------------------------------------------------------------- head turning

int CScanComm::SetAngles(double h, double v) {
    if (!m_hScanner)
        return 0;
    NormalizeDegrees180(h);
    NormalizeDegrees180(v);
    const int32_t wh = AngleToInt(h), wv = AngleToInt(v);
    // Each round sends the target, reads the head back and stops once both axes are within
    // tolerance. After ten rounds the method returns 1 as well, so 1 means that the scanner
    // accepted the commands, not that the target was met.
    for (int attempt = 0; attempt < 10; ++attempt) {
        m_nStatus = WithBusyRetry([&] { return SCN_SetAngles(m_hScanner, wh, wv); });
        if (m_nStatus != 0)
            return 0;
        int32_t rh = 0, rv = 0;
        m_nStatus = WithBusyRetry([&] { return SCN_GetAngles(m_hScanner, &rh, &rv); });
        if (m_nStatus != 0)
            return 0;
        // Compared in radians because kAngleTolerance is 0.01 degree in radians.
        const double dh = AngleDifference(AngleFromInt(rh) * kDegToRad, h * kDegToRad);
        const double dv = AngleDifference(AngleFromInt(rv) * kDegToRad, v * kDegToRad);
        if (std::fabs(dh) < kAngleTolerance && std::fabs(dv) < kAngleTolerance)
            break;
    }
    return 1;
}

int CScanComm::GetAngles(double& h, double& v) {
    if (!m_hScanner)
        return 0;
    int32_t wh = 0, wv = 0;
    m_nStatus = WithBusyRetry([&] { return SCN_GetAngles(m_hScanner, &wh, &wv); });
    if (m_nStatus != 0)
        return 0;
    h = AngleFromInt(wh);
    v = AngleFromInt(wv);
    return 1;
}

// Sends the target once through SCN_MoveHead and, unlike SetAngles, does not read the position
// back.
int CScanComm::MoveHead(double h, double v) {
    if (!m_hScanner)
        return 0;
    NormalizeDegrees180(h);
    NormalizeDegrees180(v);
    const int32_t wh = AngleToInt(h), wv = AngleToInt(v);
    m_nStatus = WithBusyRetry([&] { return SCN_MoveHead(m_hScanner, wh, wv); });
    return m_nStatus == 0;
}

int CScanComm::SetAnglesWrapped(double h, double v) {
    ToHeadAngles(h, v);
    return SetAngles(h, v);
}

int CScanComm::SetAnglesFolded(double h, double v) {
    ToHeadAngles(h, v);
    return MoveHead(h, v);
}

int CScanComm::GetAnglesWrapped(double& h, double& v) {
    if (!GetAngles(h, v))
        return 0;
    FromHeadAngles(h, v);
    return 1;
}

int CScanComm::GetCamAngles(double& h, double& v) {
    double hh = 0, hv = 0;
    if (!GetAngles(hh, hv))
        return 0;
    if (!m_bBackFace) {
        h = hh;
        // The camera looks 78.5 degrees of mirror angle away from the laser, and its view also
        // turns at twice the mirror's rate: head angle -78.5 gives V = 0 and -48.5 gives 60. The
        // back face adds 90 degrees of mirror angle and reverses the sign. The results are not
        // wrapped.
        v = (hv + 78.5) * 2.0;
    } else {
        h = hh - 180.0;
        v = -((hv + 90.0 + 78.5) * 2.0);
    }
    return 1;
}

namespace {
// Inverse of GetCamAngles, up to whole turns: on the front face V = 60 gives 30 - 78.5 = -48.5.
// Results may leave the -180 to 180 range, which SetAngles and MoveHead correct.
void TelescopeToHead(int backFace, double& h, double& v) {
    if (!backFace) {
        v = v / 2.0 - 78.5;
    } else {
        v = -v / 2.0 - 78.5 - 90.0;
        h += 180.0;
    }
}
}  // namespace

int CScanComm::SetTelescopeAngles(double h, double v) {
    TelescopeToHead(m_bBackFace, h, v);
    return SetAngles(h, v);
}

int CScanComm::SetTelescopeAnglesAlt(double h, double v) {
    TelescopeToHead(m_bBackFace, h, v);
    return MoveHead(h, v);
}

int CScanComm::SwitchToCamAngles() {
    double h = 0, v = 0;
    if (!GetAngles(h, v))
        return 0;
    host_->SleepMs(200);
    // Above 30 or below -120 the head goes to a fixed position with H = 0. Between -45 and 30 it
    // counts as on the laser and moves by 78.5, for example 10 to -68.5; from -120 to -45 it is
    // taken as already on the camera and keeps its angle.
    if (v > 30.0 || v < -120.0)
        h = 0.0, v = -78.5;
    else if (v > -45.0)
        v -= 78.5;
    int r = SetAngles(h, v);
    host_->SleepMs(200);
    return r;
}

int CScanComm::SwitchToLaserAngles() {
    double h = 0, v = 0;
    if (!GetAngles(h, v))
        return 0;
    host_->SleepMs(200);
    // Counterpart of SwitchToCamAngles with the same limits: -68.5 goes back to 10, and an angle
    // above -45 and up to 30 stays as it is.
    if (v > 30.0 || v < -120.0)
        h = 0.0, v = 0.0;
    else if (v <= -45.0)
        v += 78.5;
    int r = SetAngles(h, v);
    host_->SleepMs(200);
    return r;
}

int CScanComm::ReadAngleSensor(double& h, double& v) {
    h = v = 0.0;
    if (!m_hScanner)
        return 0;
    if ((m_nStatus = SCN_AngleReadStart(m_hScanner)) != 0) {
        // The stop is sent even after a failed start, and its own result is dropped so that
        // m_nStatus keeps the reason for the failure.
        SCN_AngleReadStop(m_hScanner);
        return 0;
    }
    int32_t wh = 0, wv = 0;
    const int64_t start = host_->TickMs();
    for (;;) {
        // Zero means that the angle words are ready. Statuses outside -501 to -517, and the
        // calibrating one, count as not ready and polling continues. The pump and the 500 ms sleep
        // also follow a successful poll, so a reading takes at least half a second.
        m_nStatus = SCN_AngleReadPoll(m_hScanner, &wh, &wv);
        host_->PumpMessages();
        host_->SleepMs(500);
        if (m_nStatus == 0)
            break;
        // A broken link or a closed scanner never becomes ready: stop polling.
        if (!m_hScanner ||
            (m_nStatus <= -501 && m_nStatus >= -517 && m_nStatus != SCN_STATUS_CALIBRATING))
            return 0;
        // A sensor that never becomes ready must not hold the user-interface thread.
        if (host_->TickMs() - start >= m_nAngleReadTimeoutMs) {
            // m_nStatus keeps the last poll's status here, since the result of the stop is not
            // stored.
            SCN_AngleReadStop(m_hScanner);
            return 0;
        }
    }
    if ((m_nStatus = SCN_AngleReadStop(m_hScanner)) != 0)
        return 0;
    h = AngleFromInt(wh);
    v = AngleFromInt(wv);
    return 1;
}

int CScanComm::SetAnglePair(double a, double b) {
    if (!m_hScanner)
        return 0;
    m_nStatus = SCN_SetPeepOffset(m_hScanner, AngleToInt(a), AngleToInt(b));
    return m_nStatus == 0;
}

int CScanComm::GetAnglePair(double& a, double& b) {
    if (!m_hScanner)
        return 0;
    int32_t wa = 0, wb = 0;
    if ((m_nStatus = SCN_GetPeepOffset(m_hScanner, &wa, &wb)) != 0)
        return 0;
    a = AngleFromInt(wa);
    b = AngleFromInt(wb);
    return 1;
}

// The angles are converted without wrapping, so they should lie within -180 to 180; anything
// beyond is cut to the end of the word's range. The outputs change only on success, and the
// scanner's counts are divided by 10000, so 12345 gives 1.2345.
int CScanComm::MeasureXYZ(double h, double v, double range, double& x, double& y, double& z) {
    if (!m_hScanner)
        return 0;
    int32_t a = 0, b = 0, c = 0;
    m_nStatus =
        SCN_MeasureAngles(m_hScanner, AngleToInt(h), AngleToInt(v), RangeWord(range), &a, &b, &c);
    if (m_nStatus != 0)
        return 0;
    x = a / 10000.0;
    y = b / 10000.0;
    z = c / 10000.0;
    return 1;
}

int CScanComm::MeasureXYZAtHead(double range, double& x, double& y, double& z) {
    if (!m_hScanner)
        return 0;
    int32_t wh = 0, wv = 0;
    if ((m_nStatus = SCN_GetAngles(m_hScanner, &wh, &wv)) != 0)
        return 0;
    int32_t a = 0, b = 0, c = 0;
    // The words just read go straight back to the scanner, so no rounding through degrees shifts
    // the position.
    m_nStatus = SCN_MeasureAngles(m_hScanner, wh, wv, RangeWord(range), &a, &b, &c);
    if (m_nStatus != 0)
        return 0;
    x = a / 10000.0;
    y = b / 10000.0;
    z = c / 10000.0;
    return 1;
}

int CScanComm::XYZToAngles(double x, double y, double z, double& h, double& v, double& r) {
    if (!m_hScanner)
        return 0;
    int32_t a = 0, b = 0, c = 0;
    // Coordinates go out in ten-thousandths, which limits them to about 214748.36 in either
    // direction; larger values are cut to that limit.
    m_nStatus = SCN_ConvertXYZ(m_hScanner, RoundToWord(x * 10000.0), RoundToWord(y * 10000.0),
                               RoundToWord(z * 10000.0), 0, &a, &b, &c);
    if (m_nStatus != 0)
        return 0;
    h = AngleFromInt(a);
    // The scanner's vertical angle has the opposite sign of the one returned here, while r is
    // passed on as the raw count.
    v = -AngleFromInt(b);
    r = c;
    return 1;
}

// ---------------------------------------------------------------- wrappers

int CScanComm::GetVersion(int32_t& kind, int32_t& revision) {
    // With no scanner open this and the similar wrappers return 0 without touching m_nStatus, so
    // GetLastError then still reports an earlier operation.
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_GetVersion(m_hScanner, &kind, &revision)) == 0;
}

int CScanComm::ReadInfo56(int32_t component, int32_t& major, int32_t& minor) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_GetFirmwareVersion(m_hScanner, component, &major, &minor)) == 0;
}

int CScanComm::SetStepZoom(int32_t value) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_SetStepZoom(m_hScanner, value)) == 0;
}

int CScanComm::RestoreStepZoom() {
    if (!m_hScanner)
        return 0;
    int32_t value = 0;
    if ((m_nStatus = SCN_ShutterQuery(m_hScanner, 48, 1, &value)) != 0)
        return 0;
    // Reads the step zoom value from the scanner and sends the same value back through
    // SetStepZoom; a failed read sends nothing.
    return SetStepZoom(value);
}

int CScanComm::SetRecvAtten(int32_t value) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_SetRecvAtten(m_hScanner, 2, value)) == 0;
}

int CScanComm::ResetRecvAtten() {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_SetRecvAtten(m_hScanner, 1, 0)) == 0;
}

int CScanComm::SetHoldoff(int32_t value) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_SetHoldoff(m_hScanner, value)) == 0;
}

int CScanComm::SetRecalState(int on) {
    if (!m_hScanner)
        return 0;
    m_nStatus = WithBusyRetry([&] { return SCN_SetRecalState(m_hScanner, on ? 1 : 0); });
    // A calibrating status that outlasted the retries is left to the caller to report, so the user
    // does not get two messages for it.
    if (m_nStatus != 0 && m_nStatus != SCN_STATUS_CALIBRATING)
        Show(scanner_text::StatusText(scanner_text::kIdsSCNSetRecalStateFailed, m_nStatus));
    return m_nStatus == 0;
}

namespace {
template <class Read>
int ReadFlag(SCN_HANDLE h, int32_t& status, int32_t& flag, Read read) {
    // Cleared first, so a caller that ignores the result sees the flag as off. The status
    // reference is the control's m_nStatus, and any nonzero value from the scanner becomes 1.
    flag = 0;
    if (!h)
        return 0;
    int32_t value = 0;
    if ((status = read(h, &value)) != 0)
        return 0;
    flag = value != 0 ? 1 : 0;
    return 1;
}
}  // namespace

int CScanComm::GetRecalState(int32_t& flag) {
    return ReadFlag(m_hScanner, m_nStatus, flag, SCN_GetRecalState);
}
int CScanComm::GetTiltCorrection(int32_t& flag) {
    return ReadFlag(m_hScanner, m_nStatus, flag, SCN_GetTiltCorrection);
}
int CScanComm::GetUserTilt(int32_t& flag) {
    return ReadFlag(m_hScanner, m_nStatus, flag, SCN_GetUserTilt);
}

int CScanComm::SetTiltCorrection(int on) {
    if (!m_hScanner)
        return 0;
    m_nStatus = on ? SCN_TiltCorrectionOn(m_hScanner) : SCN_TiltCorrectionOff(m_hScanner);
    return m_nStatus == 0;
}

int CScanComm::GetTiltMatrix(double matrix[9]) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_GetRotationMatrix(m_hScanner, matrix)) == 0;
}

int CScanComm::RunFiberCalibration(int32_t& a, int32_t& b) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_FiberCalibrate(m_hScanner, &a, &b)) == 0;
}

int CScanComm::UpgradeFirmware(int32_t component, const std::string& path) {
    if (!m_hScanner)
        return 0;
    // Runs under whatever library time-out is in force; m_nFirmwareTimeoutSeconds is not applied
    // here.
    return (m_nStatus = SCN_UpgradeFirmware(m_hScanner, component, path.c_str())) == 0;
}

// Each sample consists of three values, so the buffer needs room for 3 n entries; neither n nor
// the pointer is checked here.
int CScanComm::ReadBlock6(int32_t n, int32_t* samples) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_GetRawSamples(m_hScanner, n, samples)) == 0;
}
