/*
 * Drives the instrument through four kinds of run (point grid, row sweeps, picked features,
 * panorama photographs) and passes the results to the host. The three measuring runs share one
 * path: show the totals, make the cloud with StartCloud, loop over the measurements, then close
 * with EndCloud on every way out of the loop. The panorama makes no cloud and works from
 * directions that BuildPanoramaDirections computes from the bounds PanoramaBounds finds. The
 * sheet's m_nBusy and m_nPause steer them all. WaitWhileScanning holds a run while it is paused
 * and returns the busy flag, so loops call it between instrument steps and stop on 0.
 */
#include "instrument/ui/scan_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image/matching/img_feature.h"
#include "instrument/geometry/angles.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/scan_page.h"
#include "instrument/ui/scan_strategy.h"
#include "instrument/ui/station_sheet.h"
#include "platform/base/file.h"
#include "platform/base/time_stamp.h"

namespace {

// Count times size is 360 degrees on both axes (20 x 18 and 18 x 20). The vertical sectors cover
// the full circle too, so indices of both axes can wrap with a modulo.
constexpr int kVSectors = 20, kHSectors = 18;
constexpr double kVSector = 18.0, kHSector = 20.0;
// Seconds a turn and its settling add to every point or row of an estimate.
constexpr double kSecondsPerStep = 5.7;

// The clamp keeps a value on the upper limit in the last sector: 360 / 18 gives 20, which becomes
// 19.
int SectorOf(double degrees, double size, int count) {
    const int k = static_cast<int>(std::floor(degrees / size));
    return std::clamp(k, 0, count - 1);
}

// Whole seconds, cut off and not rounded: 1999 ms count as 1 and anything below 1000 ms as 0.
int ElapsedSeconds(const CTSMeasure& m, int64_t since) {
    return static_cast<int>((m.ClockMs() - since) / 1000);
}

// Works on a copy, so the other members of the point go along unchanged and the caller's point
// keeps its order.
CXYZ Exchanged(const CXYZ& p) {
    CXYZ q = p;
    std::swap(q.x, q.y);
    return q;
}

}  // namespace

// The default for hosts without a message box of their own. It is defined here so that the header
// needs no instrument texts.
void CScanRunHost::ShowMessage(unsigned id) {
    instrument_text::Show(id);
}

// ---------------------------------------------------------------- the panorama directions

bool PanoramaBounds(const CPolyline& zenithArea, double* hMin, double* hMax, double* vMin,
                    double* vMax) {
    // The H bounds of a rectangle stay in corner order and may run through north, for example from
    // 350 to 30. Sorting them would select the other 320 degrees. Only the zeniths are ordered.
    if (zenithArea.GetCount() == 4 && zenithArea.scanArea == 1) {
        *hMin = zenithArea.vertices[0].x;
        *hMax = zenithArea.vertices[2].x;
        *vMin = std::min(zenithArea.vertices[0].y, zenithArea.vertices[2].y);
        *vMax = std::max(zenithArea.vertices[0].y, zenithArea.vertices[2].y);
        return true;
    }
    return GetScanAreaAngleRange(zenithArea, hMin, hMax, vMin, vMax) != 0;
}

// Works on sector indices and not on angles, so an area across 0 degrees needs no splitting. The
// caller may pass null for columns or rows. The list is ordered row by row and holds columns x
// rows entries.
std::vector<PANORAMA_VERTEX> BuildPanoramaDirections(double hMin, double hMax, double vMin,
                                                     double vMax, int* columns, int* rows) {
    const double toRad = kPi / 180.0;
    // The spans are needed only to tell a nearly full turn from a narrow area when both bounds
    // fall in the same sector. A negative span crosses 0 degrees and gets a full turn added: 350
    // to 30 gives -320, then 40.
    double dV = (vMax - vMin) * toRad, dH = (hMax - hMin) * toRad;
    if (dV < 0.0)
        dV += 2.0 * kPi;
    if (dH < 0.0)
        dH += 2.0 * kPi;
    // Every sector is reached by stepping from the centre's, so the bounds' own sectors are
    // where the steps end.
    auto fold = [](double deg) {
        NormalizeAngle360(deg);
        return deg;
    };
    const int vLo = SectorOf(fold(vMin), kVSector, kVSectors);
    int vHi = SectorOf(fold(vMax), kVSector, kVSectors);
    const int hLo = SectorOf(fold(hMin), kHSector, kHSectors);
    int hHi = SectorOf(fold(hMax), kHSector, kHSectors);
    // An area of more than half a turn that ends in its own first sector goes round.
    if (vHi == vLo && dV > kPi)
        vHi = (vHi + kVSectors - 1) % kVSectors;
    // From 10 to 5 degrees both bounds lie in sector 0, but the span is 355 degrees. Moving the
    // end back to sector 17 gives 18 columns; without this the count below would be a single
    // column.
    if (hHi == hLo && dH > kPi)
        hHi = (hHi + kHSectors - 1) % kHSectors;
    // Zero or less means that the sectors wrap. H from 350 to 30 gives sectors 17 and 1, so 1 - 17
    // + 1 = -15, and adding 18 leaves 3 columns centred on 350, 10 and 30. An end sector just
    // below the first gives 0 and so the whole circle.
    int nH = hHi - hLo + 1, nV = vHi - vLo + 1;
    if (nH <= 0)
        nH += kHSectors;
    if (nV <= 0)
        nV += kVSectors;
    std::vector<PANORAMA_VERTEX> list;
    for (int r = 0; r < nV; ++r) {
        // The centre of the sector as a zenith angle; zenith bounds of 80 and 100 give sectors 4
        // and 5 with centres 81 and 99. It is stored as an elevation below, which is what
        // RunPanorama expects.
        const double zenith = ((vLo + r) % kVSectors + 0.5) * kVSector;
        for (int c = 0; c < nH; ++c) {
            PANORAMA_VERTEX p;
            p.h = ((hLo + c) % kHSectors + 0.5) * kHSector;
            p.v = ComplementAngle90(zenith);
            list.push_back(p);
        }
    }
    if (columns)
        *columns = nH;
    if (rows)
        *rows = nV;
    return list;
}

// ---------------------------------------------------------------- the common steps

int CScanRuns::WaitWhileScanning() {
    // The wait is aborted once on entering the pause, not on every turn of the loop, and once more
    // when Cancel ends the pause. The flags change only through what PumpMessage lets run, so a
    // host has to handle messages there for Restart to be noticed.
    bool first = true;
    while (sheet_.m_nPause == 1) {
        if (first) {
            measure_.AbortWait();
            first = false;
        }
        if (sheet_.m_nBusy == 0) {
            measure_.AbortWait();
            break;
        }
        host_.PumpMessage();
    }
    return sheet_.m_nBusy;
}

// The blank lines stand after a start line and before an end line, which sets the measurements
// logged between them apart. snprintf cuts a line that would not fit the buffer.
void CScanRuns::Log(const char* tag, bool start) {
    const platform::LocalTime t = platform::GetLocalTime();
    char line[160];
    std::snprintf(line, sizeof line,
                  start ? "%04d.%02d.%02d %02d:%02d:%02d   %s Start\n\n"
                        : "\n\n%04d.%02d.%02d %02d:%02d:%02d   %s End\n",
                  t.year, t.month, t.day, t.hour, t.minute, t.second, tag);
    measure_.AppendJobLog(line);
}

// On failure both flags are cleared here, so the callers only have to return -1. The rows and
// columns are raised to at least 1, because a cloud is asked for even when a count is 0.
bool CScanRuns::StartCloud(const std::string& name, int rows, int columns, const char* tag) {
    logFolder_.clear();
    if (!host_.CreateScanCloud(name, std::max(rows, 1), std::max(columns, 1), logFolder_)) {
        sheet_.m_nBusy = 0;
        sheet_.m_nPause = 0;
        return false;
    }
    host_.AppendCloudLists();
    const std::string folder = logFolder_ + "LOG";
    if (!platform::IsDirectory(folder))
        platform::CreateDirectory(folder);
    // Folder and job name are set before the start line is written, so that the line belongs to
    // this job's log and not to the previous one.
    measure_.SetLogFolder(folder + "/");
    measure_.SetJobName(name);
    Log(tag, true);
    return true;
}

// Leaves the wait cursor on: each caller ends it afterwards, the stop-mode and feature runs only
// once the distance mode is restored.
void CScanRuns::EndCloud(const char* tag) {
    Log(tag, false);
    host_.BeginWaitCursor();
    host_.ShowRemainingTime(0);
    host_.FinishCloud();
}

// ---------------------------------------------------------------- stop mode

int CScanRuns::RunStopScan(CCleverFineScan& scan, const std::string& name, int code, int edmMode,
                           int plannedPoints) {
    // Reset before any early return, so measured() never reports the points of an earlier run.
    measured_ = 0;
    CTSMeasure& m = measure_;
    m.liveViewRequest = 1;
    const int points = static_cast<int>(scan.points().size());
    const int columns = static_cast<int>(scan.h_list().size());
    const int rows = static_cast<int>(scan.v_list().size());
    host_.ShowTotalPoints(points, columns, rows);
    if (points == 0)
        return -1;
    host_.ShowScanRange(AngleDiff360(scan.h_start(), scan.h_end()),
                        AngleDiff360(scan.v_start(), scan.v_end()));
    if (scan.SetMode(code, edmMode == 0 ? 4 : 2) != 1 || sheet_.m_nBusy == 0)
        return -1;
    WaitWhileScanning();
    // The strategy's estimate plus 5.7 s a planned point: 100 s and 20 points show 214 s. Once
    // points arrive, CRemainingTime takes over.
    host_.ShowRemainingTime(
        static_cast<int>(scan.EstimateSeconds(code, edmMode) + plannedPoints * kSecondsPerStep));
    host_.SetProgressRange(points);
    host_.ShowMeasuredCount(0);
    if (!StartCloud(name, rows, columns, "[GrinScan]-[StopMode]"))
        return -1;

    CRemainingTime remaining(plannedPoints);
    int64_t clock = m.ClockMs();
    int taken = 0, last = 0;
    // Shared by the ways out of the loop and by each measured point: the strategy's counts start
    // again and tracking is switched back on.
    auto finishCounters = [&] {
        scan.ResetCounts();
        m.set_tracking(1);
    };
    if (scan.Done()) {
        finishCounters();
    } else {
        for (int k = 0;; ++k) {
            if (!WaitWhileScanning()) {
                finishCounters();
                break;
            }
            m.Pause(30);
            if (scan.Next() != 1) {
                finishCounters();
                break;
            }
            CXYZ point;
            const int r = scan.MeasureCurrent(point);
            taken = k + 1;
            last = r;
            // The order of these tests matters. Cancel and Pause can also cut a measurement short,
            // so the flags are looked at first; otherwise a pause would be reported to the user as
            // a lost connection.
            if (r < 0) {
                if (sheet_.m_nBusy == 0) {
                    finishCounters();
                    break;
                }
                if (sheet_.m_nPause == 1) {
                    if (WaitWhileScanning()) {
                        // Restart measures the point the pause interrupted.
                        scan.StepBack();
                        continue;
                    }
                    scan.ResetCounts();
                    break;
                }
                // A tilt stop leaves m_nBusy set, so the run does not end through the -1 exit
                // below. A lost connection clears it and therefore returns -1.
                if (scan.turn_tilts() > 9 || scan.measure_tilts() > 9) {
                    host_.ShowMessage(instrument_text::kIdsTiltErrorStop);
                    finishCounters();
                } else {
                    sheet_.m_nConnectionError = 1;
                    host_.ClearArea();
                    host_.ShowMessage(instrument_text::kIdsConnectionErrorStop);
                    sheet_.m_nBusy = 0;
                }
                break;
            }
            // A point that could not be measured is passed over: nothing goes into the cloud and
            // the loop moves on. The clock starts again so that the lost time is not charged to
            // the next point.
            if (r == 0) {
                host_.ShowStatusText(
                    instrument_text::Text(instrument_text::kIdsFailedToMeasureLabel));
                clock = m.ClockMs();
                if (scan.Done()) {
                    finishCounters();
                    break;
                }
                continue;
            }
            finishCounters();
            ++measured_;
            // The point goes to its own grid cell by row and column, so cells of failed points
            // stay empty and later points do not shift.
            host_.AddCloudPoint(Exchanged(point), scan.GetRow(), scan.GetColumn());
            host_.RefreshViews(measured_ == 1);
            host_.ShowRemainingTime(remaining.AfterPoint(k, ElapsedSeconds(m, clock),
                                                         scan.EstimateSeconds(code, edmMode)));
            // Restarted only after the point is stored and shown, so the next interval covers the
            // turn and the measurement of the next point.
            clock = m.ClockMs();
            host_.StepProgress(scan.next_index());
            host_.ShowMeasuredCount(scan.next_index());
            if (!WaitWhileScanning())
                break;
            if (scan.Done()) {
                finishCounters();
                break;
            }
        }
    }
    // Reached after Cancel and after errors too, so the points stored up to then end in a finished
    // cloud.
    EndCloud("[GrinScan]-[StopMode]");
    scan.RestoreDistanceMode();
    host_.EndWaitCursor();
    if (sheet_.m_nBusy == 0)
        return -1;
    return taken == points ? 1 : last;
}

// ---------------------------------------------------------------- non-stop mode

int CScanRuns::RunNonStopScan(CCleverTrkScan& scan, const std::string& name, int areaKind,
                              int detailMode, int plannedLines) {
    measured_ = 0;
    CTSMeasure& m = measure_;
    m.liveViewRequest = 0;
    // The row count is asked for only when there are sweeps; an empty plan counts as 0 rows and
    // ends the run before a cloud is made.
    const int rows = scan.sweeps().empty() ? 0 : scan.GetRowCount();
    if (rows < 1 || scan.Prepare() != 1) {
        sheet_.m_nBusy = 0;
        return -1;
    }
    if (!WaitWhileScanning())
        return -1;
    const int columns = scan.PointsPerRow();
    const int estimate = scan.EstimateSeconds();
    host_.ShowTotalPoints(scan.planned_points(), columns, rows);
    host_.ShowScanRange(AngleDiff360(scan.h_start(), scan.h_end()),
                        AngleDiff360(scan.v_start(), scan.v_end()));
    host_.ShowRemainingTime(estimate);
    host_.SetProgressRange(scan.planned_points());
    host_.StepProgress(0);
    host_.ShowMeasuredCount(0);
    if (!StartCloud(name, rows, columns, "[GrinScan]-[Non-StopMode]"))
        return -1;

    // Scales only the first estimate, before any line has been stored. With detail mode 0, 100 s
    // left and 10 planned lines the label shows 3 x 100 + 57 = 357 s.
    const double factor = detailMode == 0 ? 3.0 : 1.0;
    int stored = 0, lines = 0;
    int64_t rowClock = m.ClockMs();
    bool end = false;
    while (!end && WaitWhileScanning()) {
        const int left = scan.EstimateSeconds();
        if (lines == 0) {
            host_.ShowRemainingTime(
                static_cast<int>(factor * left + plannedLines * kSecondsPerStep));
        } else {
            // Extrapolates from the duration of the last pass: 12 s with 4 of 10 lines done gives
            // 72 s. The strategy's own estimate is the lower limit, which also covers more lines
            // than planned, where the product turns negative.
            const int64_t ms = (m.ClockMs() - rowClock) * (plannedLines - lines) / 1000;
            host_.ShowRemainingTime(std::max(static_cast<int>(ms), left));
        }
        rowClock = m.ClockMs();
        host_.SetProgressRange(scan.planned_points() + stored);
        if (stored > 0)
            host_.StepProgress(stored);
        host_.ShowMeasuredCount(stored);
        m.Pause(100);
        const int next = scan.NextSweep();
        // A negative result without Cancel is not final: the row is rewound and, after any pause,
        // approached again. Zero ends the run normally.
        if (next < 0) {
            if (sheet_.m_nBusy == 0)
                break;
            scan.RewindRow();
            if (!WaitWhileScanning())
                break;
            continue;
        }
        if (next == 0)
            break;
        if (!WaitWhileScanning())
            break;
        m.Pause(100);
        // One sweep may deliver several batches, so RunRow is called until it reports the end of
        // the sweep (-4), a failure (0), or the user pauses or cancels.
        for (;;) {
            std::vector<CXYZ> points;
            const int r = scan.RunRow(points, areaKind);
            // Tested before the points are stored: the whole row is measured again after Restart,
            // so keeping the partial one would put it into the cloud twice.
            if (sheet_.m_nPause == 1) {
                // The row the pause cut is swept again after Restart.
                scan.RewindRow();
                WaitWhileScanning();
                break;
            }
            if (!points.empty()) {
                ++lines;
                // The cloud was made with this many columns, so a longer row is cut: 105 points
                // for 100 columns lose the last 5.
                if (static_cast<int>(points.size()) > columns)
                    points.resize(static_cast<std::size_t>(columns));
                // All-zero points stay in the row, which keeps the others in their columns, but
                // they do not count as stored.
                int nonZero = 0;
                for (CXYZ& p : points) {
                    p = Exchanged(p);
                    if (p.x != 0.0 || p.y != 0.0 || p.z != 0.0)
                        ++nonZero;
                }
                host_.AddCloudLine(points, scan.GetCurrentRow() - 1);
                host_.RefreshViews(lines == 1);
                stored += nonZero;
                measured_ = stored;
            }
            if (!WaitWhileScanning()) {
                end = true;
                break;
            }
            if (r == -4)
                break;
            if (r == 0) {
                if (m.tracking())
                    host_.ShowMessage(instrument_text::kIdsConnectionErrorStop);
                host_.ClearArea();
                sheet_.m_nBusy = 0;
                sheet_.m_nConnectionError = 1;
                end = true;
                break;
            }
            m.Pause(100);
        }
    }
    EndCloud("[GrinScan]-[Non-StopMode]");
    host_.EndWaitCursor();
    // After a stop the return value is -1, yet measured() still tells how many points reached the
    // cloud.
    return sheet_.m_nBusy == 0 ? -1 : stored;
}

// ---------------------------------------------------------------- the feature scan

int CScanRuns::RunFeatureScan(CImgFeatureList& features, const AimFeature& aim,
                              const std::string& name, int code, int edmMode, int plannedPoints,
                              const CPolyline& zenithArea) {
    measured_ = 0;
    CTSMeasure& m = measure_;
    m.liveViewRequest = 1;
    int n = features.TotalFeatures();
    featureTotal_ = n;
    if (n < 1)
        return -1;
    host_.ShowTotalPoints(n, 0, 0);
    // The outline serves only the range label here; the features themselves decide what is
    // measured. An outline without a usable range still ends the run with 0, before the mode is
    // set or a cloud is made.
    if (zenithArea.IsClosed() && zenithArea.GetCount() >= 3) {
        double hMin = 0.0, hMax = 0.0, vMin = 0.0, vMax = 0.0;
        if (zenithArea.GetCount() == 4 && zenithArea.scanArea == 1) {
            hMin = zenithArea.vertices[0].x;
            vMin = zenithArea.vertices[0].y;
            hMax = zenithArea.vertices[2].x;
            vMax = zenithArea.vertices[2].y;
            // A zenith closer than 0.01 to zero is replaced by 0.02, so 0.005 becomes 0.02. This
            // is done before the bounds are ordered, since either corner can be the upper one.
            if (std::fabs(vMin) < 0.01)
                vMin = 0.02;
            if (std::fabs(vMax) < 0.01)
                vMax = 0.02;
        } else if (!GetScanAreaAngleRange(zenithArea, &hMin, &hMax, &vMin, &vMax)) {
            host_.ShowMessage(instrument_text::kIdsInvalidScanArea);
            return 0;
        }
        if (vMin > vMax)
            std::swap(vMin, vMax);
        host_.ShowScanRange(AngleDiff360(hMin, hMax), AngleDiff360(vMin, vMax));
    } else {
        host_.ShowScanRange(0.0, 0.0);
    }
    CTargetAimJob& job = sheet_.target_aim();
    if (job.SetMode(code, edmMode == 0 ? 4 : 2) != 1 || sheet_.m_nBusy == 0)
        return -1;
    WaitWhileScanning();
    host_.ShowRemainingTime(static_cast<int>(CTargetAimJob::EstimateSeconds(n, code, edmMode) +
                                             plannedPoints * kSecondsPerStep));
    host_.SetProgressRange(n);
    host_.ShowMeasuredCount(0);
    if (!StartCloud(name, 1, n, "[FeatureScan]"))
        return -1;
    // Marks tell the views the state of each feature: 0 open, 1 measured, -1 failed. They are
    // cleared only once the cloud exists, so a run that cannot start leaves the earlier marks as
    // they were.
    for (CImgFeature& record : features.images)
        for (CXYZ& f : record.features)
            f.mark = 0;
    host_.RefreshViews(false);

    CRemainingTime remaining(plannedPoints);
    int64_t clock = m.ClockMs();
    // Starts from the instrument's present angles. The aiming job updates both, so each feature is
    // approached from where the previous one ended.
    double v = m.current_v(), h = m.current_h();
    int i = 0, last = 0, counter = 0;
    const CImgFeature* previous = nullptr;
    bool end = false;
    for (std::size_t r = 0; r < features.images.size() && !end; ++r) {
        CImgFeature& record = features.images[r];
        // The index is not advanced in the loop header, because a feature interrupted by a pause
        // must be taken again; each finished or skipped feature advances it itself.
        for (std::size_t k = 0; k < record.features.size() && !end;) {
            CXYZ& feature = record.features[k];
            // Only the selected features are measured.
            if (feature.off != 1) {
                ++k;
                continue;
            }
            ++i;
            if (!WaitWhileScanning()) {
                end = true;
                break;
            }
            host_.ShowFeatureImage(record);
            m.Pause(30);
            // The counter belongs to one image: it is 0 until an aim there returns 1. Comparing
            // addresses works because the list of images is not changed during the run.
            if (&record != previous)
                counter = 0;
            previous = &record;
            CXYZ point;
            const int result = aim(feature, record, counter, v, h, point);
            last = result;
            if (result > 0) {
                if (result == 1)
                    counter = 1;
                job.ResetTiltErrors();
                ++measured_;
                feature.mark = 1;
                // The cloud has a single row. Columns follow the number of measured points, so
                // failed features leave no gaps.
                host_.AddCloudPoint(point, 0, measured_ - 1);
                host_.RefreshViews(measured_ == 1);
                host_.ShowRemainingTime(
                    remaining.AfterPoint(i - 1, ElapsedSeconds(m, clock),
                                         CTargetAimJob::EstimateSeconds(n - i, code, edmMode)));
                clock = m.ClockMs();
                host_.StepProgress(i);
                host_.ShowMeasuredCount(measured_);
                if (!WaitWhileScanning())
                    end = true;
                ++k;
                continue;
            }
            if (result == 0) {
                feature.mark = -1;
                host_.RefreshViews(false);
                --n;
                featureTotal_ = n;
                host_.ShowStatusText(
                    instrument_text::Text(instrument_text::kIdsFailedToMeasureLabel));
                host_.StepProgress(i);
                ++k;
                continue;
            }
            // As in stop mode, Cancel and Pause are ruled out before the result is taken for a
            // tilt or connection error.
            if (sheet_.m_nBusy == 0) {
                m.set_tracking(1);
                job.ResetTiltErrors();
                end = true;
                break;
            }
            if (sheet_.m_nPause == 1) {
                // Restart measures the same feature again, as a pass of its own.
                if (!WaitWhileScanning())
                    end = true;
                continue;
            }
            if (job.tilt_errors() >= CTargetAimJob::kMaxTiltErrors) {
                host_.ShowMessage(instrument_text::kIdsTiltErrorStop);
            } else {
                sheet_.m_nConnectionError = 1;
                host_.ClearArea();
                host_.ShowMessage(instrument_text::kIdsConnectionErrorStop);
                sheet_.m_nBusy = 0;
            }
            job.ResetTiltErrors();
            m.set_tracking(1);
            end = true;
        }
    }
    EndCloud("[FeatureScan]");
    job.RestoreDistanceMode();
    host_.EndWaitCursor();
    if (sheet_.m_nBusy == 0)
        return -1;
    // A run without a selected feature measured nothing and is no success.
    if (i == 0)
        return 0;
    // A failure lowers n while i still counts the pass: ten features with one failure end with i
    // at 10 and n at 9, so the last result is returned instead of 1.
    return i == n ? 1 : last;
}

// ---------------------------------------------------------------- the panorama

int CScanRuns::RunPanorama(const std::vector<PANORAMA_VERTEX>& directions, int columns, int rows,
                           bool zenithModel) {
    CTSMeasure& m = measure_;
    const int count = static_cast<int>(directions.size());
    photographs_ = 0;
    host_.ShowTotalPoints(count, columns, rows);
    // This run sets the busy flag itself, whereas the measuring runs rely on finding it already
    // set.
    sheet_.m_nBusy = 1;
    sheet_.m_nPause = 0;
    host_.KeepAwake(true);
    host_.BeginPanorama();
    m.Pause(200);
    m.link().Stop();
    m.Pause(200);
    host_.SetProgressRange(count);

    int tilts = 0;
    // The index moves on only after a completed turn, so a pause or a tilt repeats the same
    // direction. It is separate from photographs_, which leaves out failed captures.
    for (int b = 0; b < count && sheet_.m_nBusy;) {
        host_.StepProgress(photographs_);
        host_.ShowMeasuredCount(photographs_);
        host_.ShowRemainingTime(10 * (count - b));
        const double h = directions[b].h, elevation = directions[b].v;
        const double v = zenithModel ? ComplementAngle90(elevation) : elevation;
        // The turn goes in the instrument's own convention, which need not be the model's.
        const double turnV = m.vertical_flag() == 1 ? elevation : ComplementAngle90(elevation);
        // The instrument's circle differs from the model's H by the orientation offset: H 10 with
        // an offset of 30 gives -20, turned to as 340. The capture below still gets the model's H.
        double target = h - m.orientation_offset();
        NormalizeAngle360(target);
        m.Pause(100);
        const int r = m.TurnTo(turnV, target, 0, 0);
        if (sheet_.m_nBusy == 0)
            break;
        if (sheet_.m_nPause == 1) {
            if (!WaitWhileScanning())
                break;
            continue;
        }
        if (r == 1) {
            m.WaitForReply(5000);
            if (sheet_.m_nBusy == 0)
                break;
            m.Pause(100);
            const int n = host_.CaptureImageAt(h, v);
            // A failed photograph is left out and the run goes on.
            if (n > 0) {
                host_.PostRefreshToViews(n - 1);
                ++photographs_;
            }
            ++b;
            continue;
        }
        if (r != -7)
            break;
        // A tilted instrument holds the run on this direction until it levels again.
        ++tilts;
        // Tracking is cleared first because a non-zero value after ReadAngles is the sign that the
        // instrument is level again; a value left from before would end the hold at once.
        m.set_tracking(0);
        const std::string tiltText = instrument_text::Text(instrument_text::kIdsTiltError);
        host_.ShowModelessMessage(tiltText);
        bool levelled = false;
        // The failed turn already counts as 1, so 19 checks fit before the limit of 20. Levelling
        // resets the count, which gives a later tilt the full number again.
        while (tilts < 20) {
            double av = 0.0, ah = 0.0;
            int status = 0;
            m.ReadAngles(&av, &ah, &status, 0, 0);
            m.Pause(500);
            if (m.tracking()) {
                levelled = true;
                break;
            }
            host_.ShowModelessMessage(tiltText);
            ++tilts;
        }
        if (levelled) {
            tilts = 0;
            host_.HideModelessMessage();
            continue;
        }
        host_.ShowMessage(instrument_text::kIdsTiltErrorStop);
        host_.HideModelessMessage();
        break;
    }

    if (sheet_.m_nBusy == 0 && sheet_.m_nStopRequested) {
        // The sheet is closing: nothing more is shown.
        host_.KeepAwake(false);
        sheet_.m_nPause = 0;
        sheet_.m_nBusy = 0;
        WaitWhileScanning();
        m.Pause(300);
        return 0;
    }
    // The bar stays over every direction: failed photographs leave it short of 100 %, so a
    // run with failures never reads as complete.
    host_.SetProgressRange(count);
    host_.StepProgress(photographs_);
    host_.ShowMeasuredCount(photographs_);
    host_.ShowRemainingTime(0);
    host_.KeepAwake(false);
    m.Pause(300);
    host_.EndPanorama();
    sheet_.m_nPause = 0;
    sheet_.m_nBusy = 0;
    WaitWhileScanning();
    m.Pause(300);
    // An empty list of directions returns 0 and not 1, although 0 photographs would match 0
    // directions.
    return count > 0 && photographs_ == count ? 1 : 0;
}
