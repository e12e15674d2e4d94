// The range finder's two service checks without windows: the attenuator stepped through its
// whole travel with every sample logged ("AttenuatorIntensityCheck....csv") or with the
// mean of each step logged and kept as a point of the intensity-range charts
// ("RangeCheck....csv"); and the arithmetic of the charts (scales, grids, the zoom that
// keeps the chart's centre and the panning).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CScanComm;

namespace scan_checks {

// "<folder>AttenuatorIntensityCheck20261217014501.csv" and "<folder>RangeCheck....csv": the
// folder gets a separator when it has none; an empty folder gives a bare name.
std::string CheckLogName(const std::string& folder, const char* kind, const std::tm& local);

inline constexpr int kAttenuatorSteps = 301;  // 0 .. 300
inline constexpr int kSamplesPerStep = 100;

// Laser on with the shutters open (motor 51 (0, 0, 0), motor 52 (1, 1, 1)), and back: laser
// off, motor 51 (1, 1, 1), motor 52 (0, 0, 0). False after showing the failing call's message.
bool LaserAndShuttersOn(CScanComm& scanner);
bool LaserAndShuttersOff(CScanComm& scanner);

// The attenuator-intensity check: 301 steps of 100 samples, each sample one row. Fills
// `intensities` with the return intensity of every sample (30,100 of them). False when
// nothing was measured (a message was shown); `path` is the log written.
bool RunAttenuatorIntensityCheck(CScanComm& scanner, const std::string& folder,
                                 const std::tm& local, std::vector<int>& intensities,
                                 std::string& path);

// One point of the intensity-range charts.
struct RangePoint {
    double intensity = 0;  // mean return intensity
    double range = 0;      // metres
    double stdDev = 0;     // metres
};
struct RangeCheckResult {
    std::vector<RangePoint> points;  // sorted by return intensity
    double meanRange = 0;            // metres
};
bool RunIntensityRangeCheck(CScanComm& scanner, const std::string& folder, const std::tm& local,
                            RangeCheckResult& result, std::string& path);
// The points sorted by intensity and the mean range of those strictly between 500 and 2200
// (the midpoint of the smallest and largest range when none is).
void FinishRangeCheck(std::vector<RangePoint> points, RangeCheckResult& result);

// ---- the attenuator chart's view: zoom 1, 2, 4, 8, 16 or 32 and an offset in pixels.
struct ChartRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CAttenChartView {
public:
    static constexpr double kZooms[6] = {1, 2, 4, 8, 16, 32};
    static constexpr int kIntensitySteps[6] = {1000, 500, 250, 100, 50, 25};
    static constexpr int kAttenuatorSteps[6] = {30, 20, 10, 5, 2, 1};
    static constexpr double kAttenuatorSpan = 360.0, kIntensitySpan = 6000.0;

    // Radio index 0..5.
    void SetZoom(int index, const ChartRect& rect);
    int zoomIndex() const { return zoomIndex_; }
    double zoom() const { return zoom_; }
    int offsetX() const { return offsetX_; }
    int offsetY() const { return offsetY_; }

    // Screen positions of a chart value.
    int X(double attenuator, const ChartRect& rect) const;
    int Y(double intensity, const ChartRect& rect) const;
    // The value under a screen position (for the centre the zoom keeps).
    double AttenuatorAt(double x, const ChartRect& rect) const;
    double IntensityAt(double y, const ChartRect& rect) const;

    // Panning: a press inside the chart starts a drag, a release inside it moves the chart,
    // any release ends the drag. True when the chart moved.
    void Press(int x, int y, const ChartRect& rect);
    bool Release(int x, int y, const ChartRect& rect);

private:
    int zoomIndex_ = 0;
    double zoom_ = 1.0;
    int offsetX_ = 0, offsetY_ = 0;
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
};

}  // namespace scan_checks
