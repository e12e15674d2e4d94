// The laser scanner's scan area page and control sheet without windows: the entered corners,
// densities and distance with their checks, the spans and the scan grid a job receives, the
// progress texts, and the sheet's battery warnings. Texts of the laser-scanner control are
// fixed English.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Density units of combo 1883 (and the hidden 1884).
inline constexpr int kDensityDeg = 0, kDensityMm = 1, kDensityPts = 2;

class CScanAreaPageCore {
public:
    // Fields as the page exchanges them with its controls.
    std::string m_strScanName = "SCAN001";
    double m_dUpperLeftH = -10.0, m_dUpperLeftV = -10.0;
    double m_dLowerRightH = 10.0, m_dLowerRightV = 10.0;
    double m_dDensityH = 100.0, m_dDensityV = 100.0;
    int m_nUnit = kDensityPts;
    int m_nUnitV = kDensityPts;
    double m_dDistance = 50.0;
    int m_bBackFace = 0;
    int m_bAngleScanMode = 0;

    // Derived before each run.
    double m_dSpanH = 0.0, m_dSpanV = 0.0;
    int m_nCountH = 0, m_nCountV = 0;
    double m_dIntervalH = 0.0, m_dIntervalV = 0.0;

    // Counts, spans and the unit back to the defaults (the name stays).
    void SetDefaults();
    // Clockwise from the upper-left to the lower-right azimuth; 1 for equal azimuths.
    double AzimuthSpan() const;
    // The elevations sorted (upper-left the smaller) and clamped to -180..180, written back.
    double ElevationSpan();
    void ComputeScanGrid();
    // The first failing check's message ("Scan Range Err" last); empty when the grid is good.
    std::string ValidateScanGrid() const;
};

// The seven entered numbers in the order of their checks: the four corners, the two
// densities and the distance.
struct ScanAreaTexts {
    std::array<std::string, 7> text;
};
// The whole text as a number: false with the conversion message (and the text rewritten as
// zero in "%f" form) when characters remain after it or the value is out of range.
bool ReadDoubleField(std::string& text, double& value, std::string& message);
// Every field checked, each failure with its own message box; a value beyond its bound is
// rewritten with the bound in "%f" form. True when all seven passed; `values` receives them.
bool CheckAreaFields(ScanAreaTexts& fields, std::array<double, 7>& values);

// The remaining milliseconds of a run: total / done * elapsed - elapsed, truncated; 0 when
// done equals total, total is below done, or nothing has elapsed yet.
int64_t EstimateRemainingMs(int total, int done, int64_t elapsedMs);
// "%d h %d min %d sec".
std::string LaserRemainingText(int64_t ms);
// "%d / %d total" with done x per line (capped at the total).
std::string MeasuredPointsText(int doneLines, int perLine, int lines);

// The status tick's battery check.
enum class BatteryWarning { None, Low, Empty };
BatteryWarning CheckBatteries(bool closing, int32_t batteryStatus, int32_t internal,
                              int32_t external);
inline constexpr const char* kLowBatteryText = "Low Battery!!\nPlease change batteries.";
inline constexpr const char* kEmptyBatteryText = "Battery Empty!!\nScanner is being disconnected.";
inline constexpr const char* kCancelScanText =
    "Now scanning...\n\nAre you sure you want to cancel the scan?";
