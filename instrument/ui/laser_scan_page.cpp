/*
 * Turns the entered corners, densities and distance into a scan grid and decides whether that grid
 * may be scanned. CheckAreaFields parses the texts through ReadDoubleField and bounds the numbers.
 * In the page class, ComputeScanGrid derives spans, point counts and intervals from the member
 * fields, and ValidateScanGrid only reads those results, so it must run after ComputeScanGrid
 * whenever an input has changed. The remaining functions hold no state and give the progress texts
 * and battery warnings.
 */
#include "instrument/ui/laser_scan_page.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/base/prompt.h"

namespace {

// Bounds are met within 2^-52.
constexpr double kBoundTolerance = 2.220446049250313e-16;
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kMinInterval = 0.000278, kMaxInterval = 10.0;

std::string FormatDouble(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Count and interval of one axis for its span, density and unit.
void AxisGrid(double span, double density, int unit, double distance, int& count,
              double& interval) {
    // Both results start at zero, so a density or distance that is not positive leaves a count of
    // 0, which ValidateScanGrid reports first.
    count = 0;
    interval = 0.0;
    if (unit == kDensityDeg) {
        // The interval is stored even when it exceeds the span and the count stays 0. A span of 20
        // at 0.5 degrees gives 40 points.
        interval = density;
        if (density > 0.0 && density <= span)
            count = static_cast<int>(span / density);
    } else if (unit == kDensityMm) {
        if (density > 0.0 && distance > 0.0) {
            // The angle that a spacing of `density` millimetres covers at `distance` metres, hence
            // the factor 1000. With 10 mm at 50 m it is about 0.01146 degrees, so a span of 20
            // degrees holds 1745 points.
            interval = 2.0 * std::atan((density / 2.0) / (distance * 1000.0)) * kDegPerRad;
            if (interval <= span)
                count = static_cast<int>(span / interval);
        }
    } else if (density > 0.0) {
        // A density beyond the int range is no count a scan can take.
        count = density < 2147483647.0 ? static_cast<int>(density) : 0;
        // Divides by the unrounded density: 100.5 points over 20 degrees give a count of 100 but
        // an interval of 20 / 100.5.
        interval = span / density;
    }
}

}  // namespace

void CScanAreaPageCore::SetDefaults() {
    m_dUpperLeftH = m_dUpperLeftV = -10.0;
    m_dLowerRightH = m_dLowerRightV = 10.0;
    m_dDensityH = m_dDensityV = 100.0;
    m_nUnit = m_nUnitV = kDensityPts;
    m_dDistance = 50.0;
    m_dSpanH = m_dSpanV = 0.0;
    m_nCountH = m_nCountV = 0;
    m_dIntervalH = m_dIntervalV = 0.0;
}

// An end below the start means the sweep passes through north or the sign change: 350 to 10 gives
// 10 - 350 + 360 = 20, while 10 to -10 gives 340.
double CScanAreaPageCore::AzimuthSpan() const {
    const double s = m_dUpperLeftH, e = m_dLowerRightH;
    if (s == e)
        return 1.0;
    return e > s ? e - s : e - s + 360.0;
}

// Not const, because it rewrites the corner fields: entries of 30 and -200 become -180 and 30, a
// span of 210. Equal elevations return early and stay as entered.
double CScanAreaPageCore::ElevationSpan() {
    if (m_dUpperLeftV == m_dLowerRightV)
        return 1.0;
    double lo = std::min(m_dUpperLeftV, m_dLowerRightV);
    double hi = std::max(m_dUpperLeftV, m_dLowerRightV);
    lo = std::max(lo, -180.0);
    hi = std::min(hi, 180.0);
    m_dUpperLeftV = lo;
    m_dLowerRightV = hi;
    return hi - lo;
}

// Each axis has its own density and unit, but both share the one distance. ElevationSpan may swap
// or clamp the elevations here, so later readers of the corners see the changed values.
void CScanAreaPageCore::ComputeScanGrid() {
    m_dSpanH = AzimuthSpan();
    m_dSpanV = ElevationSpan();
    AxisGrid(m_dSpanH, m_dDensityH, m_nUnit, m_dDistance, m_nCountH, m_dIntervalH);
    AxisGrid(m_dSpanV, m_dDensityV, m_nUnitV, m_dDistance, m_nCountV, m_dIntervalV);
}

std::string CScanAreaPageCore::ValidateScanGrid() const {
    char text[160];
    if (m_nCountH < 1) {
        std::snprintf(text, sizeof text, "Invalid # of points in azimuth range. %d points",
                      m_nCountH);
        return text;
    }
    if (m_nCountV < 1) {
        std::snprintf(text, sizeof text, "Invalid # of points in elevation range. %d points",
                      m_nCountV);
        return text;
    }
    // Widened before multiplying, since two int counts can overflow: 50000 x 50000 is 2500000000,
    // which is refused for exceeding the int maximum.
    const uint64_t total = static_cast<uint64_t>(m_nCountH) * static_cast<uint64_t>(m_nCountV);
    if (total > 2147483647u) {
        std::snprintf(text, sizeof text, "Invalid total points. %llu points",
                      static_cast<unsigned long long>(total));
        return text;
    }
    // Written as a negated range test so that a NaN interval also counts as outside.
    auto outside = [](double v) { return !(v >= kMinInterval && v <= kMaxInterval); };
    if (outside(m_dIntervalH))
        return FormatDouble("Invalid interval in azimuth. %.3lf [deg]", m_dIntervalH);
    if (outside(m_dIntervalV))
        return FormatDouble("Invalid interval in elevation. %.3lf [deg]", m_dIntervalV);
    // Equal corners reach this point with a substitute span of 1 and a plausible grid, so the
    // corners themselves have to be compared.
    if (std::fabs(m_dUpperLeftH - m_dLowerRightH) < 0.0001 ||
        std::fabs(m_dUpperLeftV - m_dLowerRightV) < 0.0001)
        return "Scan Range Err";
    return {};
}

// An empty text reads as 0 and succeeds, because strtod then stops at the terminator. Leading
// blanks are skipped, but trailing ones count as leftover characters.
bool ReadDoubleField(std::string& text, double& value, std::string& message) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would otherwise
    // be taken for this number's.
    errno = 0;
    value = std::strtod(begin, &end);
    const bool rangeError = errno == ERANGE;
    if (*end != '\0') {
        char buffer[512];
        // `end` points into `text`, so the message must be built before `text` is overwritten
        // below. For "12abc" it shows 12.000000 and abc.
        std::snprintf(buffer, sizeof buffer, "It is not possible to convert it. num=%f, char=%s\n",
                      value, end);
        message = buffer;
    } else if (rangeError && std::fabs(value) == HUGE_VAL) {
        message = "The value expressible by the double value was exceeded.\n";
    } else if (!rangeError) {
        return true;
    }
    // An underflow also ends here, with the message left untouched, which is why CheckAreaFields
    // tests for an empty one.
    value = 0.0;
    text = FormatDouble("%f", 0.0);
    return false;
}

// Use `values` only on true: after a bound failure the text holds the bound while `values` still
// holds the number entered.
bool CheckAreaFields(ScanAreaTexts& fields, std::array<double, 7>& values) {
    bool ok = true;
    for (std::size_t i = 0; i < fields.text.size(); ++i) {
        std::string message;
        if (!ReadDoubleField(fields.text[i], values[i], message)) {
            if (!message.empty())
                platform::ShowMessage(message);
            ok = false;
            continue;
        }
        const double v = values[i];
        if (i < 4) {
            // The negated comparisons make a typed "nan" fail as low, so it is replaced by -180.
            const bool low = !(v + kBoundTolerance >= -180.0),
                       high = !(v <= 180.0 + kBoundTolerance);
            if (low || high) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "Please input the value within the range.[%f - %f]", -180.0, 180.0);
                platform::ShowMessage(text);
                fields.text[i] = FormatDouble("%f", low ? -180.0 : 180.0);
                ok = false;
            }
        } else if (i < 6) {
            if (!(v + kBoundTolerance >= 0.0)) {
                platform::ShowMessage(
                    FormatDouble("Please input the value within the range.[ %f or more]", 0.0));
                fields.text[i] = FormatDouble("%f", 0.0);
                ok = false;
            }
        } else if (!(v - kBoundTolerance > 0.0)) {
            platform::ShowMessage(
                FormatDouble("Please input the value within the range.[ larger than %f ]", 0.0));
            fields.text[i] = FormatDouble("%f", 0.0);
            ok = false;
        }
    }
    return ok;
}

// Works in double to keep the fraction of total / done: 200 lines, 50 done in 30000 ms give 4 x
// 30000 - 30000 = 90000 ms. The first test also prevents division by zero.
int64_t EstimateRemainingMs(int total, int done, int64_t elapsedMs) {
    if (done <= 0 || done == total || total < done || elapsedMs <= 0)
        return 0;
    const double whole = static_cast<double>(total) / done * static_cast<double>(elapsedMs);
    return static_cast<int64_t>(whole - static_cast<double>(elapsedMs));
}

// Drops the milliseconds, then splits the seconds: 3725000 ms becomes "1 h 2 min 5 sec".
std::string LaserRemainingText(int64_t ms) {
    const int64_t seconds = ms / 1000;
    char text[96];
    std::snprintf(text, sizeof text, "%d h %d min %d sec", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string MeasuredPointsText(int doneLines, int perLine, int lines) {
    // Multiplied in 64 bits, as points per line times lines may exceed an int.
    const int64_t total = static_cast<int64_t>(perLine) * lines;
    const int64_t done = std::min<int64_t>(static_cast<int64_t>(doneLines) * perLine, total);
    char text[96];
    std::snprintf(text, sizeof text, "%lld / %lld total", static_cast<long long>(done),
                  static_cast<long long>(total));
    return text;
}

// The order of the tests matters. Closing wins over everything, a nonzero status ignores the
// levels, and Empty precedes Low because two zeros satisfy both. One battery above 1 is enough for
// None: levels 0 and 2 give no warning, 0 and 1 give Low.
BatteryWarning CheckBatteries(bool closing, int32_t batteryStatus, int32_t internal,
                              int32_t external) {
    if (closing)
        return BatteryWarning::Empty;
    if (batteryStatus != 0)
        return BatteryWarning::None;
    if (internal == 0 && external == 0)
        return BatteryWarning::Empty;
    if (internal <= 1 && external <= 1)
        return BatteryWarning::Low;
    return BatteryWarning::None;
}
