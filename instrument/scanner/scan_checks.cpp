// The range finder's service checks and their charts' arithmetic.
#include "instrument/scanner/scan_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"

namespace scan_checks {

namespace {

// Runs two service checks that share one path: the log is named, laser and shutters go on, the log
// is created, motor 50 is stepped through the attenuator positions, and each step is measured and
// written as CSV. One check keeps raw return intensities, the other reduces each step to a mean
// point, which FinishRangeCheck sorts and averages. Scanner calls made through the helpers leave
// their status in the scanner object and show a message on failure. The chart view at the end is
// separate arithmetic, converting between values and pixels under a zoom and a pan offset.
bool ShutterCtl(CScanComm& s, int32_t motor, int32_t a, int32_t b, int32_t c) {
    if ((s.m_nStatus = SCN_ShutterCtl(s.m_hScanner, motor, a, b, c)) == 0)
        return true;
    platform::ShowMessage(
        scanner_text::StatusText(scanner_text::kIdsSCNShutterCtlFailed, s.m_nStatus));
    return false;
}

bool LaserState(CScanComm& s, int32_t on) {
    if ((s.m_nStatus = SCN_SetLaserState(s.m_hScanner, on)) == 0)
        return true;
    platform::ShowMessage(
        scanner_text::StatusText(scanner_text::kIdsSCNSetLaserStateFailed, s.m_nStatus));
    return false;
}

// The log, created anew; the framework's file message when it cannot be.
std::optional<platform::StdioFile> CreateCheckLog(const std::string& path) {
    platform::StdioFile file;
    platform::FileException error(platform::FileException::Cause::None, path);
    using namespace platform::open_flags;
    if (!file.Open(path, kWrite | kCreate | kText, &error)) {
        platform::ReportError(error);
        return std::nullopt;
    }
    return file;
}

}  // namespace

std::string CheckLogName(const std::string& folder, const char* kind, const std::tm& t) {
    std::string name = folder;
    // The empty test must come first, since back() on an empty string is undefined.
    if (!name.empty() && name.back() != '/' && name.back() != '\\')
        name += '/';
    char stamp[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 11 print as
    // 202612. Fixed widths make names of one kind sort by time.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d.csv", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return name + kind + stamp;
}

bool LaserAndShuttersOn(CScanComm& s) {
    // The && chain stops at the first failure, so at most one message is shown.
    return LaserState(s, 1) && ShutterCtl(s, 51, 0, 0, 0) && ShutterCtl(s, 52, 1, 1, 1);
}

bool LaserAndShuttersOff(CScanComm& s) {
    return LaserState(s, 0) && ShutterCtl(s, 51, 1, 1, 1) && ShutterCtl(s, 52, 0, 0, 0);
}

bool RunAttenuatorIntensityCheck(CScanComm& s, const std::string& folder, const std::tm& local,
                                 std::vector<int>& intensities, std::string& path) {
    if (!s.m_hScanner)
        return false;
    path = CheckLogName(folder, "AttenuatorIntensityCheck", local);
    if (!LaserAndShuttersOn(s))
        return false;
    auto log = CreateCheckLog(path);
    if (!log)
        return false;
    // Cleared only once the log is open; an earlier return leaves the caller's previous
    // intensities as they were.
    intensities.clear();
    intensities.reserve(static_cast<std::size_t>(kAttenuatorSteps) * kSamplesPerStep);
    bool ok = true;
    try {
        log->WriteString("attenuator,startInt,retInt,range[psec]\n");
        std::vector<int32_t> samples(3 * kSamplesPerStep);
        for (int a = 0; a < kAttenuatorSteps; ++a) {
            SCN_ShutterCtl(s.m_hScanner, 50, 2, a, a);
            // The buffer is reused, so without this a failed read could log the previous step's
            // samples again.
            std::fill(samples.begin(), samples.end(), 0);
            // A failed read is logged as zeros: the step still has its rows.
            s.ReadBlock6(kSamplesPerStep, samples.data());
            for (int i = 0; i < kSamplesPerStep; ++i) {
                // Each sample takes three integers: range, start intensity, return intensity.
                // Sample 2 therefore begins at index 6, and the row below writes them in a
                // different order.
                const int32_t* p = &samples[3 * static_cast<std::size_t>(i)];
                intensities.push_back(p[2]);
                log->WriteString(platform::Format("%d,%d,%d,%d\n", a, p[1], p[2], p[0]));
            }
        }
        log->Close();
    } catch (const platform::FileException& e) {
        log->Abort();
        platform::ReportError(e);
        ok = false;
    }
    // Placed after the catch so that a failed log write also reaches the switch-off.
    LaserAndShuttersOff(s);
    return ok;
}

// An empty list leaves no points and a mean of 0. Otherwise, intensities 400, 600 and 1000 with
// ranges 5.0, 5.2 and 5.4 m give 5.3, as 400 lies outside the window; with only 400 and 2500 at
// 5.0 and 6.0 m the midpoint 5.5 is used.
void FinishRangeCheck(std::vector<RangePoint> points, RangeCheckResult& result) {
    result = {};
    if (points.empty())
        return;
    // A stable sort keeps points of equal intensity in the order they were measured.
    std::stable_sort(points.begin(), points.end(), [](const RangePoint& a, const RangePoint& b) {
        return a.intensity < b.intensity;
    });
    double sum = 0;
    int count = 0;
    double lowest = points.front().range, highest = points.front().range;
    for (const RangePoint& p : points) {
        lowest = std::min(lowest, p.range);
        highest = std::max(highest, p.range);
        if (p.intensity > 500 && p.intensity < 2200)
            sum += p.range, ++count;
    }
    result.meanRange = count ? sum / count : (lowest + highest) / 2.0;
    result.points = std::move(points);
}

bool RunIntensityRangeCheck(CScanComm& s, const std::string& folder, const std::tm& local,
                            RangeCheckResult& result, std::string& path) {
    result = {};
    if (!s.m_hScanner)
        return false;
    path = CheckLogName(folder, "RangeCheck", local);
    if (!LaserAndShuttersOn(s))
        return false;
    auto log = CreateCheckLog(path);
    if (!log)
        return false;
    std::vector<RangePoint> points;
    bool ok = true;
    try {
        log->WriteString("attenuator,startInt,retInt,range[psec],stdErr[psec],count\n");
        // Half the speed of light per picosecond, because the pulse travels out and back: 10,000
        // ps becomes 1.5 m.
        constexpr double kMetresPerPicosecond = 3e8 * 1e-12 * 0.5;
        for (int a = 0; a < kAttenuatorSteps; ++a) {
            SCN_ShutterCtl(s.m_hScanner, 50, 2, a, a);
            CScanComm::RangeStats st;
            // A step that cannot be measured gets neither a row nor a point, and the sweep goes
            // on.
            if (!s.MeasureRawSamples(kSamplesPerStep, st, 1, std::string()))
                continue;
            log->WriteString(platform::Format("%d,%d,%d,%lf,%lf,%d\n", a, st.meanStart,
                                              st.meanReturn, st.meanRange, st.stdDev,
                                              st.validRanges));
            // Steps without a positive mean return and range stay in the log but not in the
            // charts, where a zero range would drag down the fallback midpoint.
            if (st.meanReturn > 0 && st.meanRange > 0)
                points.push_back({static_cast<double>(st.meanReturn),
                                  st.meanRange * kMetresPerPicosecond,
                                  st.stdDev * kMetresPerPicosecond});
        }
        log->Close();
    } catch (const platform::FileException& e) {
        log->Abort();
        platform::ReportError(e);
        ok = false;
    }
    // Also runs after a file error, so the points gathered until then are still returned although
    // the result is false.
    FinishRangeCheck(std::move(points), result);
    LaserAndShuttersOff(s);
    return ok;
}

// ---- chart view

void CAttenChartView::SetZoom(int index, const ChartRect& rect) {
    index = std::clamp(index, 0, 5);
    const double z = kZooms[index];
    if (index == 0) {
        offsetX_ = offsetY_ = 0;
    } else {
        const double cx = rect.left + rect.width() / 2.0, cy = rect.top + rect.height() / 2.0;
        offsetX_ = static_cast<int>(z * (offsetX_ + rect.left - cx) / zoom_ + cx - rect.left);
        offsetY_ = static_cast<int>(z * (offsetY_ + rect.bottom - cy) / zoom_ + cy - rect.bottom);
    }
    zoom_ = z;
    zoomIndex_ = index;
}

int CAttenChartView::X(double attenuator, const ChartRect& rect) const {
    const double scale = rect.width() / kAttenuatorSpan * zoom_;
    return static_cast<int>(std::lround(rect.left + offsetX_ + attenuator * scale));
}

int CAttenChartView::Y(double intensity, const ChartRect& rect) const {
    const double scale = rect.height() / kIntensitySpan * zoom_;
    // Screen y grows downward, so intensity is subtracted from the bottom edge.
    return static_cast<int>(std::lround(rect.bottom + offsetY_ - intensity * scale));
}

// Inverse of X apart from its rounding; it takes a double because the centre of an odd width falls
// on half a pixel. The rectangle must not have zero width.
double CAttenChartView::AttenuatorAt(double x, const ChartRect& rect) const {
    const double scale = rect.width() / kAttenuatorSpan * zoom_;
    return (x - rect.left - offsetX_) / scale;
}

double CAttenChartView::IntensityAt(double y, const ChartRect& rect) const {
    const double scale = rect.height() / kIntensitySpan * zoom_;
    return (rect.bottom + offsetY_ - y) / scale;
}

void CAttenChartView::Press(int x, int y, const ChartRect& rect) {
    if (!rect.Contains(x, y))
        return;
    dragging_ = true;
    dragX_ = x;
    dragY_ = y;
}

bool CAttenChartView::Release(int x, int y, const ChartRect& rect) {
    // The state is saved and cleared before the tests, so a release outside the chart ends the
    // drag without moving anything.
    const bool was = dragging_;
    dragging_ = false;
    if (!was || !rect.Contains(x, y))
        return false;
    // The whole movement is applied here at once, in screen pixels, so the same drag covers a
    // smaller value span at a higher zoom.
    offsetX_ += x - dragX_;
    offsetY_ += y - dragY_;
    return true;
}

}  // namespace scan_checks
