// The scanner control's long jobs on a worker thread: 3D scans and angle scans into a new
// cloud of a model's cloud set, and photographing runs over a grid of camera directions.
// The starter waits for its worker while it pumps the host's messages; the worker reports
// through the job's callback and obeys the pause and stop requests between lines.
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "pointcloud/cl3_header.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/point_record.h"

namespace {

// Return intensities above this are saturated echoes; the cloud drops them.
constexpr int32_t kMaxReturnIntensity = 2200;
// The wait after SCN_SetAngles and before the scan is started, in milliseconds, so that the head
// has come to rest at the start corner.
constexpr int kSettleMs = 500;
// The starter looks at its worker this often while it pumps messages.
constexpr auto kStarterPoll = std::chrono::milliseconds(5);

// A job without a callback runs unreported. The events are 1 for scan progress (lines in all,
// lines done), 2 for a scan's end, 3 for photo progress (photos in all, taken) and 4 for a photo
// run's end; the two end events carry 0 for success and -1 for failure.
void Callback(SCAN_CALLBACK callback, void* user, int32_t event, int32_t a, int32_t b) {
    if (callback)
        callback(user, event, a, b);
}

// One raw-log row per record, as received ("%d,%d,%d,%d,%d"); the rows of a line go out in
// one write.
void LogRecords(platform::File& log, const int32_t* r, int count, std::string& rows) {
    // Clearing keeps the capacity, so the string that RunScan reserves once serves every line of
    // the scan.
    rows.clear();
    // Five 32-bit values take at most 11 characters each, sign included, and five separators
    // follow them: 60 characters at the longest, so to_chars cannot run out of room.
    char row[64];
    for (int i = 0; i < count; ++i, r += 5) {
        char* at = row;
        for (int k = 0; k < 5; ++k) {
            at = std::to_chars(at, row + sizeof row, r[k]).ptr;
            *at++ = k < 4 ? ',' : '\n';
        }
        rows.append(row, static_cast<std::size_t>(at - row));
    }
    log.Write(rows.data(), rows.size());
}

// The words are assigned by position, so the order of the members of SCAN_STATUS must follow the
// order of the trailer's first five words. The last three words are dropped.
SCAN_STATUS TrailerStatus(const int32_t trailer[8]) {
    return SCAN_STATUS{trailer[0], trailer[1], trailer[2], trailer[3], trailer[4]};
}

// The first index of lo..hi whose value |step i - centre| is smallest (smaller wins ties).
int NearestIndex(double step, double centre, int lo, int hi) {
    // The strict comparison leaves a tie with the earlier index: with step 12 and centre 6, both 0
    // and 12 are 6 away and index 0 stays.
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (std::fabs(step * i - centre) < std::fabs(step * best - centre))
            best = i;
    return best;
}

}  // namespace

// Photo directions lie on a fixed raster, 12 degrees apart in H and 15 in V. The method starts at
// the raster point nearest the region's centre and grows outwards until the outer photos reach
// past the edges. H 350 to 10 with V -10 to 10 becomes 350 to 370, centre column 30 (360 degrees),
// columns 29 to 31 and the single row 0.
bool MakePhotoGrid(double h1, double v1, double h2, double v2, PhotoGrid& grid) {
    if (h2 < h1)
        h2 += 360.0;
    const double hMin = std::min(h1, h2), hMax = std::max(h1, h2);
    const double vMin = std::min(v1, v2), vMax = std::max(v1, v2);
    grid = PhotoGrid{};
    // Written as negated comparisons so that NaN angles are refused along with regions of no width
    // or height. The grid has been reset by then, so a refused call leaves no old values in it.
    if (!(hMax > hMin) || !(vMax > vMin))
        return false;
    const double hc = (hMin + hMax) / 2.0, vc = (vMin + vMax) / 2.0;
    // The indices -30 to 30 stand for centres from -360 to 360 degrees, enough for a region that
    // was carried past 360 above. The rows -2 to 2 stand for -30 to 30 degrees.
    const int kc = NearestIndex(12.0, hc, -30, 30);
    const int jc = NearestIndex(15.0, vc, -2, 2);
    // A photo counts as covering 8 degrees to either side, so neighbouring columns overlap by 4.
    // With hMax 370, column 30 reaches only 368 and column 31 is added, which reaches 380. The cap
    // of 30 steps bounds the loop for very wide regions.
    grid.kMax = kc;
    while (!(12.0 * grid.kMax + 8.0 > hMax) && grid.kMax < kc + 30)
        ++grid.kMax;
    grid.kMin = kc;
    while (!(12.0 * grid.kMin - 8.0 < hMin) && grid.kMin > kc - 30)
        --grid.kMin;
    // Rows count as covering 11 degrees up and down and overlap by 7. They stop at index 2 or -2
    // even when the region goes further, so coverage ends at 41 degrees above and below zero.
    grid.jMax = jc;
    while (!(15.0 * grid.jMax + 11.0 > vMax) && grid.jMax < 2)
        ++grid.jMax;
    grid.jMin = jc;
    while (!(15.0 * grid.jMin - 11.0 < vMin) && grid.jMin > -2)
        --grid.jMin;
    return true;
}

// ---------------------------------------------------------------- starting a worker

void CScanComm::Scan3DThread() {
    const int r = Scan3D(m_scanJob);
    Callback(m_scanJob.callback, m_scanJob.user, 2, r == 1 ? 0 : -1, 0);
}

// The end event goes out on every return of AngleScan, early refusals included. It is raised on
// the worker thread while m_nWorker is still set, so a job started from inside the callback is
// refused.
void CScanComm::AngleScanThread() {
    const int r = AngleScan(m_scanJob);
    Callback(m_scanJob.callback, m_scanJob.user, 2, r == 1 ? 0 : -1, 0);
}

void CScanComm::PhotographThread() {
    const int r = Photograph(m_photoJob);
    Callback(m_photoJob.callback, m_photoJob.user, 4, r == 1 ? 0 : -1, 0);
}

// Blocks the calling thread until the worker has ended. The 1 it returns means only that the
// worker ran; whether the job succeeded is told by the end event alone. 0 means that no thread
// could be created.
int CScanComm::StartWorker(int kind) {
    // The worker holds references to these locals, so the function must not return before the join
    // below.
    std::mutex doneMutex;
    std::condition_variable done;
    bool ended = false;
    std::thread worker;
    try {
        worker = std::thread([this, kind, &doneMutex, &done, &ended] {
            SetScanCommWorkerThread(this);
            if (kind == 1)
                Scan3DThread();
            else if (kind == 3)
                AngleScanThread();
            else
                PhotographThread();
            SetScanCommWorkerThread(nullptr);
            // m_nWorker is freed under the same lock as the flag, so once the starter sees `ended`
            // a new job can be started.
            std::lock_guard<std::mutex> lock(doneMutex);
            m_nWorker = 0;
            ended = true;
            done.notify_all();
        });
    } catch (const std::system_error&) {
        // The caller marked the worker as busy before coming here. Without this reset every later
        // start would be refused.
        m_nWorker = 0;
        return 0;
    }
    // The starter's wait is in real time: it only gives the message pump its turns and
    // shows what the worker raised; it is no wait on the scanner.
    for (;;) {
        // Pumping lets the user interface deliver pause and stop requests while the starter waits.
        // A start request that arrives this way is turned away, because m_nWorker is set.
        host_->PumpMessages();
        for (const std::string& text : TakeWorkerMessages())
            ScanCommShow(text);
        std::unique_lock<std::mutex> lock(doneMutex);
        // The flag is tested as well as the notification, so a worker that ended before this wait
        // began is still noticed. On a timeout the lock is released before the next round pumps
        // messages.
        if (done.wait_for(lock, kStarterPoll, [&] { return ended; }))
            break;
    }
    worker.join();
    // Texts raised between the last look and the worker's end would otherwise be left unshown.
    for (const std::string& text : TakeWorkerMessages())
        ScanCommShow(text);
    return 1;
}

int CScanComm::Start3DScan(const SCAN_JOB& job) {
    return StartScanJob(job, 1);
}

int CScanComm::StartAngleScan(const SCAN_JOB& job) {
    return StartScanJob(job, 3);
}

// A 3D scan (kind 1) or an angle scan (kind 3): the worker runs to its end, then the host
// hears of the finished cloud.
int CScanComm::StartScanJob(const SCAN_JOB& job, int kind) {
    if (m_nWorker != 0)
        return 0;
    // The worker works on this member copy, not on the caller's object. The cloud set behind
    // `target` is only pointed to and must live until the call returns.
    m_scanJob = job;
    m_nWorker = 1;
    if (!StartWorker(kind))
        return 0;
    // The host is told after a failed scan too, since StartWorker returns 1 whenever the worker
    // ran.
    if (m_scanJob.target) {
        host_->ScanEnded(*m_scanJob.target);
        host_->PumpMessages();
    }
    return 1;
}

int CScanComm::StartPhotograph(const PHOTO_JOB& job) {
    if (m_nWorker != 0)
        return 0;
    m_photoJob = job;
    m_nWorker = 2;
    return StartWorker(2);
}

// Returns when the pause is lifted or a stop is requested, without saying which, so callers must
// test m_bStopRequest afterwards.
void CScanComm::WaitInPause() {
    // The user-interface thread only flips a flag; a short real wait keeps the worker
    // from spinning at its raised priority.
    while (!m_bStopRequest && m_bPauseRequest)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---------------------------------------------------------------- the cloud

int CScanComm::FillCloudHeader(const SCAN_JOB& job, CL3_HEADER& header) {
    if (!job.target || !m_hScanner)
        return 0;
    int32_t kind = 0, revision = 0;
    if (SCN_GetVersion(m_hScanner, &kind, &revision) != 0)
        return 0;
    // Text longer than its field is cut, and text that fills the field exactly leaves no
    // terminating zero, so readers must go by the field's size.
    auto put = [](char* field, std::size_t size, const std::string& text) {
        std::memset(field, 0, size);
        std::memcpy(field, text.data(), std::min(size, text.size()));
    };
    put(header.version1, sizeof header.version1, std::to_string(kind));
    put(header.version2, sizeof header.version2, std::to_string(revision));
    header.StampDateTime();
    put(header.model, sizeof header.model, "VSR-2000");
    put(header.serial, sizeof header.serial, "0");
    // The last two values are the spans divided by the number of lines and of points: H 10 to 20
    // in 100 lines gives 0.1. RunScan has refused zero counts before it calls this.
    const float params[8] = {0.0f,
                             0.0f,
                             static_cast<float>(job.H1),
                             static_cast<float>(job.V1),
                             static_cast<float>(job.H2),
                             static_cast<float>(job.V2),
                             static_cast<float>(std::fabs(job.H2 - job.H1) / job.lines),
                             static_cast<float>(std::fabs(job.V2 - job.V1) / job.pointsPerLine)};
    std::memcpy(header.params, params, sizeof params);
    return 1;
}

int CScanComm::CreateScanCloud(const SCAN_JOB& job) {
    if (!m_hScanner || !job.target)
        return 0;
    // The first notice comes before lock_ is taken, the second while it is still held. The host's
    // handler for the second must therefore not enter code that takes lock_ on this thread.
    host_->ScanCloudChanging(*job.target, true, false);
    std::lock_guard<std::mutex> lock(lock_);
    if (!job.target->AddScanCloud(job.name, job.lines, job.pointsPerLine))
        return 0;
    host_->ScanCloudChanging(*job.target, false, true);
    return 1;
}

// Takes one line of a 3D scan, five words per point with the return intensity last. The records
// are changed in place, which is why RunScan logs them first.
int CScanComm::PostScanLine(int line, int32_t* records, int count, const SCAN_STATUS& trailer,
                            CPtCldSet& target) {
    m_nTiltStatus = trailer.tiltValid;
    m_nTiltX = trailer.tiltX;
    m_nTiltY = trailer.tiltY;
    m_nBatteryInt = trailer.batteryInt;
    m_nBatteryExt = trailer.batteryExt;
    // An intensity of 2200 stays as it is; 2201 becomes -1, which marks the echo as one to drop.
    for (int i = 0; i < count; ++i)
        if (records[5 * i + 4] > kMaxReturnIntensity)
            records[5 * i + 4] = -1;
    bool added = false;
    {
        // The cast relies on SCAN_BLOCK_INFO being exactly five packed 32-bit integers in the
        // order of the record.
        std::lock_guard<std::mutex> lock(lock_);
        added = target.AddRawPoints(reinterpret_cast<const SCAN_BLOCK_INFO*>(records), line, count);
    }
    // Without a place for the line there is no use in scanning on. The 0 returned makes RunScan
    // leave its loop, and m_nStatus keeps the outcome of the stop.
    if (!added) {
        m_nStatus = SCN_ScanStop(m_hScanner);
        return 0;
    }
    return 1;
}

// Takes one line of an angle scan, whose records begin with azimuth, elevation and range. Each
// direction becomes a point at the fixed distance 100, so the cloud shows directions only; the
// measured range goes into the mean and nowhere else.
int CScanComm::PostAngleScanLine(int line, int32_t* records, int count, const SCAN_STATUS& trailer,
                                 CPtCldSet& target) {
    m_nTiltStatus = trailer.tiltValid;
    m_nTiltX = trailer.tiltX;
    m_nTiltY = trailer.tiltY;
    m_nBatteryInt = trailer.batteryInt;
    m_nBatteryExt = trailer.batteryExt;
    for (int i = 0; i < count; ++i) {
        int32_t* r = records + 5 * i;
        double h = AngleFromInt(r[0]), v = AngleFromInt(r[1]);
        FromHeadAngles(h, v);
        // Only points with an echo below the saturation limit and a positive range count towards
        // the mean. RunScan turns the sum into the mean after the last line.
        if (r[2] > 0 && r[4] > 0 && r[4] < kMaxReturnIntensity) {
            m_dMeanRange += r[2];
            ++m_nValidRanges;
        }
        double x = 0, y = 0, z = 0;
        AnglesDistanceToXYZ(h, -v, 100.0, x, y, z);
        // Coordinates are stored in ten-thousandths with the fraction cut off, so the distance of
        // 100 comes out as 1000000. The two intensity words stay as received.
        r[0] = static_cast<int32_t>(x * 10000.0);
        r[1] = static_cast<int32_t>(y * 10000.0);
        r[2] = static_cast<int32_t>(z * 10000.0);
    }
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        added = target.AddRawPoints(reinterpret_cast<const SCAN_BLOCK_INFO*>(records), line, count);
    }
    if (!added) {
        m_nStatus = SCN_ScanStop(m_hScanner);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- 3D and angle scans

namespace {

// What both scans share between the start and the line loop.
struct ScanStart {
    int32_t h1 = 0, v1 = 0, h2 = 0, v2 = 0;
};

// The corners are turned to the back face first and only then converted to head angles, and both
// calls change the angles in place, so their order matters.
ScanStart CornerWords(const SCAN_JOB& job) {
    double h1 = job.H1, v1 = job.V1, h2 = job.H2, v2 = job.V2;
    if (job.backFace) {
        CScanComm::ToBackFace(h1, v1);
        CScanComm::ToBackFace(h2, v2);
    }
    CScanComm::ToHeadAngles(h1, v1);
    CScanComm::ToHeadAngles(h2, v2);
    return ScanStart{AngleToInt(h1), AngleToInt(v1), AngleToInt(h2), AngleToInt(v2)};
}

}  // namespace

int CScanComm::Scan3D(SCAN_JOB& job) {
    return RunScan(job, false);
}

int CScanComm::AngleScan(SCAN_JOB& job) {
    return RunScan(job, true);
}

// Runs either kind of scan on the worker: checks, header, new cloud, tilt check, start of the
// scanner, raw log, line loop, closing of the cloud. Every early return has to clear m_bScanning,
// or the next scan or photo run would be refused.
int CScanComm::RunScan(SCAN_JOB& job, bool angles) {
    // A scanner error still held in m_nStatus also blocks a new run.
    if (!m_hScanner || !job.target || m_bScanning || m_nStatus != 0)
        return 0;
    m_bScanning = 1;
    // Requests left from an earlier run are dropped here, so only those made from now on count.
    m_bStopRequest = m_bPauseRequest = m_bPaused = 0;
    const ScanStart w = CornerWords(job);
    // Multiplied in 64 bits, because 100000 lines of 50000 points would overflow an int.
    const int64_t total = static_cast<int64_t>(job.lines) * job.pointsPerLine;
    if (job.lines <= 0 || job.pointsPerLine <= 0 || total <= 0) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsThereIsNoPointToBe));
        m_bScanning = 0;
        return 0;
    }
    CL3_HEADER header;
    if (!FillCloudHeader(job, header)) {
        m_bScanning = 0;
        return 0;
    }
    if (!CreateScanCloud(job)) {
        ScanCommShow(angles ? scanner_text::Text(scanner_text::kIdsFiledToCreateNewPointCloud)
                            : scanner_text::Text(scanner_text::kIdsFailedToCreateNewPointCloud));
        m_bScanning = 0;
        return 0;
    }
    int32_t userTilt = 0;
    if (!CheckTiltStatus(userTilt)) {
        m_bScanning = 0;
        return 0;
    }
    // m_nStatus keeps the code of the first call that fails, since each later step is tried only
    // after success.
    bool started = (m_nStatus = SCN_SetAngles(m_hScanner, w.h1, w.v2)) == 0;
    if (started) {
        host_->SleepMs(kSettleMs);
        if (angles)
            started = (m_nStatus = SCN_SelectAngleScan(m_hScanner)) == 0;
        if (started) {
            started = (m_nStatus = SCN_ScanStart(m_hScanner, w.h1, w.v1, w.h2, w.v2, job.lines,
                                                 job.pointsPerLine)) == 0;
            // The angle mode was already selected, so the scanner is stopped again. The stop's own
            // result is ignored and m_nStatus still holds the start's error.
            if (!started && angles)
                SCN_ScanStop(m_hScanner);
        }
    }
    if (!started) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsFailedToStartScanning));
        m_bScanning = 0;
        return 0;
    }
    const std::string logPath =
        std::string(job.name) + (angles ? ".AngleScanRaw.csv" : ".3DScanRaw.csv");
    platform::File log;
    platform::FileException error(platform::FileException::Cause::None, logPath);
    using namespace platform::open_flags;
    // The scanner is already running, so from here on a failure must stop it as well as clear
    // m_bScanning.
    if (!log.Open(logPath, kWrite | kCreate | kBinary, &error)) {
        ScanCommShow(platform::ErrorMessage(error));
        SCN_ScanStop(m_hScanner);
        m_bScanning = 0;
        return 0;
    }
    std::vector<int32_t> buffer;
    try {
        // One line of five words per point, overwritten by each read.
        buffer.resize(static_cast<std::size_t>(job.pointsPerLine) * 5);
    } catch (const std::bad_alloc&) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsMemoryAllocationFailed));
        SCN_ScanStop(m_hScanner);
        m_bScanning = 0;
        return 0;
    }
    int result = 1;
    if (angles) {
        m_dMeanRange = 0.0;
        m_nValidRanges = 0;
    }
    bool allRead = false;
    int stored = 0;  // lines in the cloud
    int32_t trailer[8] = {};
    const int n = job.pointsPerLine;
    try {
        const std::string_view head =
            angles ? "Azimuth,Elevation,Range,startInt,retInt\n" : "X,Y,Z,startInt,retInt\n";
        log.Write(head.data(), head.size());
        // A line stored: logged as received, then filtered into the cloud.
        std::string rows;
        rows.reserve(static_cast<std::size_t>(n) * 60);
        auto store = [&](int line) {
            // Logging has to come first: both post methods alter the buffer, and the log is to
            // hold the values as received.
            LogRecords(log, buffer.data(), n, rows);
            const int ok =
                angles
                    ? PostAngleScanLine(line, buffer.data(), n, TrailerStatus(trailer), *job.target)
                    : PostScanLine(line, buffer.data(), n, TrailerStatus(trailer), *job.target);
            stored += ok ? 1 : 0;
            return ok;
        };
        int line = 0;
        while (line < job.lines) {
            // Results 0 and 1 both deliver a line to store; anything else ends the scan with the
            // code kept in m_nStatus.
            const int r = SCN_ScanGetLine(m_hScanner, buffer.data(), trailer);
            if (r < 0 || r > 1) {
                m_nStatus = r;
                if (angles) {
                    ScanCommShow(scanner_text::Text(scanner_text::kIdsFailedToGetData));
                    SCN_ScanStop(m_hScanner);
                } else {
                    ScanCommShow(
                        scanner_text::StatusText(scanner_text::kIdsSCNScanGetLineFailed, r));
                }
                result = 0;
                break;
            }
            if (!store(line)) {
                result = 0;
                break;
            }
            Callback(job.callback, job.user, 1, job.lines, line + 1);
            bool paused = false;
            if (m_bPauseRequest) {
                if ((m_nStatus = SCN_ScanPause(m_hScanner)) != 0) {
                    result = 0;
                    break;
                }
                // The lines already under way come in before the pause takes hold.
                while (line + 1 < job.lines &&
                       SCN_ScanGetLine(m_hScanner, buffer.data(), trailer) == 0) {
                    ++line;
                    if (!store(line))
                        break;
                }
                m_nStatus = 0;
                m_bPaused = 1;
                WaitInPause();
                paused = true;
            }
            m_bPaused = 0;
            // Tested after the pause, because a stop request also ends the wait; the scanner is
            // then stopped without being resumed. A stop that succeeds leaves the result at 1.
            if (m_bStopRequest) {
                if (SCN_ScanStop(m_hScanner) != 0)
                    result = 0;
                break;
            }
            if (paused && (m_nStatus = SCN_ScanResume(m_hScanner)) != 0) {
                result = 0;
                break;
            }
            ++line;
        }
        // Every break skips the increment above, so this is true only when the loop ran through
        // the last line.
        allRead = line >= job.lines;
    } catch (const platform::FileException& e) {
        ScanCommShow(platform::ErrorMessage(e));
        SCN_ScanStop(m_hScanner);
        result = 0;
    }
    // No valid range gives a mean of 0 instead of a division by zero.
    if (angles && allRead)
        m_dMeanRange = m_nValidRanges > 0 ? m_dMeanRange / m_nValidRanges : 0.0;
    bool finished = false;
    {
        // Reached after failures and log errors too, so the lines already stored are closed into
        // the cloud with the header made at the start.
        std::lock_guard<std::mutex> lock(lock_);
        finished = job.target->FinishLastCloud(header);
    }
    if (!finished)
        ScanCommShow(scanner_text::Text(scanner_text::kIdsFailedToSaveCloudFile));
    m_bScanning = 0;
    m_bPauseRequest = m_bPaused = 0;
    // The last progress says how far the scan got: a scan that broke off is not at 100 %.
    Callback(job.callback, job.user, 1, job.lines, allRead ? job.lines : stored);
    try {
        // A log that fails to close does not change the result, as the points are already in the
        // cloud.
        log.Close();
    } catch (const platform::FileException&) {
    }
    // A 3D scan keeps and saves what came before a failure and counts as done; an angle
    // scan fails unless every line came or the user stopped it.
    return angles ? result : 1;
}

// ---------------------------------------------------------------- photographs

int CScanComm::Photograph(PHOTO_JOB& job) {
    if (!m_hScanner || m_bScanning || m_nStatus != 0)
        return 0;
    m_bScanning = 1;
    m_bStopRequest = m_bPauseRequest = m_bPaused = 0;
    PhotoGrid grid;
    if (!MakePhotoGrid(job.H1, job.V1, job.H2, job.V2, grid)) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsInvalidRegion));
        m_bScanning = 0;
        return 0;
    }
    const int total = grid.Total();
    if (total < 1) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsThereIsNoImageToPhotographed));
        m_bScanning = 0;
        return 0;
    }
    // Ends a run once the total is known. It reports full progress after failures too, so a
    // receiver must take success or failure from event 4, not from the count.
    auto endRun = [&](int result) {
        m_bScanning = 0;
        m_bPauseRequest = m_bPaused = 0;
        Callback(job.callback, job.user, 3, total, total);
        return result;
    };
    // The same wrap as in MakePhotoGrid, so that the centre of H 350 to 10 is 360 and not 180.
    const double h2 = job.H2 < job.H1 ? job.H2 + 360.0 : job.H2;
    double hc = (job.H1 + h2) / 2.0, vc = (job.V1 + job.V2) / 2.0;
    NormalizeDegrees180(hc);
    NormalizeDegrees180(vc);
    // The camera is set up with the telescope at the middle of the region, before the grid is
    // begun.
    if (!SetTelescopeAngles(hc, vc))
        return endRun(0);
    if ((m_nStatus = SCN_CameraCmd47(m_hScanner)) != 0 ||
        (m_nStatus = SCN_CameraCmd48(m_hScanner)) != 0)
        return endRun(0);
    if ((m_nStatus = SCN_CameraCmd50(m_hScanner)) != 0) {
        m_bScanning = 0;
        return 0;
    }
    // This photo at the centre is neither reported nor counted; the first photo of the grid
    // overwrites it in m_photo.
    if (!TakePhoto(job.photoSize, m_photo.m_image, m_photo.m_camera, m_photo.m_status))
        return endRun(0);
    int32_t userTilt = 0;
    if (!CheckTiltStatus(userTilt)) {
        m_bScanning = 0;
        return 0;
    }
    int taken = 0;
    for (int k = grid.kMin, column = 0; k <= grid.kMax; ++k, ++column) {
        // Even columns run upwards and odd ones downwards, so the telescope moves by one row or
        // one column at a time. With rows -1 to 1, the first column goes -1, 0, 1 and the second
        // 1, 0, -1.
        const bool up = column % 2 == 0;
        for (int j = up ? grid.jMin : grid.jMax; up ? j <= grid.jMax : j >= grid.jMin;
             j += up ? 1 : -1) {
            double h = 12.0 * k, v = 15.0 * j;
            NormalizeDegrees180(h);
            NormalizeDegrees180(v);
            m_photo.m_dH = h;
            m_photo.m_dV = v;
            // Marked invalid until the new picture is complete, because the direction is already
            // the new one while the image is still the last one.
            m_photo.m_bValid = 0;
            if (!SetTelescopeAngles(h, v) ||
                !TakePhoto(job.photoSize, m_photo.m_image, m_photo.m_camera, m_photo.m_status))
                return endRun(0);
            m_photo.m_bValid = 1;
            // The callback runs on this thread and the next photo reuses m_photo, so a receiver
            // must take what it needs before it returns.
            Callback(job.callback, job.user, 3, total, ++taken);
            if (m_bPauseRequest) {
                m_bPaused = 1;
                WaitInPause();
                m_bPaused = 0;
            }
            // Tested after the pause, since a stop request ends that wait as well. A run the user
            // stopped counts as a success.
            if (m_bStopRequest)
                return endRun(1);
        }
    }
    return endRun(1);
}
