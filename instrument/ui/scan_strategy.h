// The two strategies of the imaging station's grid scan over an area given in instrument
// angles (degrees; H the horizontal angle, V a zenith angle, passed through
// ComplementAngle90 on the way to and from an instrument that works with elevations).
// CCleverFineScan lays a grid of directions over the area and measures them one by one:
// turn, stop, measure. CCleverTrkScan plans one horizontal sweep per grid row, lets the
// instrument measure while it turns (the measurement object's line job) and keeps one
// measurement per grid column.
#pragma once

#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

class CTSMeasure;

// One grid direction.
struct ST_HV_ANGLE {
    double h = 0.0;
    double v = 0.0;
    int column = 0;
    int row = 0;
};

// Reflectorless mode codes: NP, LNP, and NP falling back to LNP for a point NP misses.
inline constexpr int kModeNp = 1, kModeLnp = 2, kModeNpLnp = 3;

// The crossings of the row at V with the area's edges (the last vertex joined to the first):
// an edge the row crosses strictly adds its crossing, an edge along the row adds both ends,
// a vertex that only touches the row adds nothing. Appended to `list`; returns 1.
int GetRowCrossings(const CPolyline& area, double v, std::vector<double>& list);
// Insertion sort, ascending; equal values keep their order.
void SortDoublesAscending(std::vector<double>& list);

// The reflectorless mode and the distance mode of a run, shared by the fine scan and the
// target-aim job: 1 when the instrument took both.
int SetReflectorlessMode(CTSMeasure& measure, int code, int distanceMode);
// The measurement again after a first one that found nothing: with code 3 through LNP (wait
// 20 s), then back to NP (wait 10 s) with the fallback flag set. The second result, or
// `kFallbackSwitchFailed` when the instrument refused a switch.
inline constexpr int kFallbackSwitchFailed = -100;
int MeasureWithLnpFallback(CTSMeasure& measure, int code, int& fallbackFlag, CXYZ& point);

class CCleverFineScan {
public:
    CCleverFineScan() = default;
    virtual ~CCleverFineScan() = default;

    // 1; a null measurement object leaves the strategy unchanged and gives 0.
    int SetMeasure(CTSMeasure* measure);
    // Degrees flag 1: each value folded into [0, 360); otherwise each is packed DDD.MMSS.
    void SetArea(double vStart, double hStart, double vEnd, double hEnd, int degrees);
    // The pitches as absolute values; the counts then follow from them.
    void SetPitch(double vPitch, double hPitch, int degrees);
    // The counts; the pitches then follow from them.
    void SetCounts(int vCount, int hCount);
    void SetPolygon(const CPolyline& area) { area_ = area; }
    int SetMode(int code, int distanceMode);
    int RestoreDistanceMode();

    // The grid in measuring order; its number of points, 0 when it cannot be built.
    int BuildGrid();
    // Takes the next grid point: 1, or -1 when none is left.
    int Next();
    // Steps back by one so that the point just taken is measured again.
    void StepBack() {
        if (next_ > 0)
            --next_;
    }
    // Turns to the current point and measures it: 1 measured, 0 not measured (go on), -1
    // stop the run.
    int MeasureCurrent(CXYZ& point);
    int GetColumn() const { return current_.column; }
    int GetRow() const { return current_.row; }
    // The whole seconds the rest of the grid takes.
    int EstimateSeconds(int code, int distanceModeIndex) const;

    const std::vector<double>& h_list() const { return hList_; }
    const std::vector<double>& v_list() const { return vList_; }
    const std::vector<ST_HV_ANGLE>& points() const { return points_; }
    double h_pitch() const { return hPitch_; }
    double v_pitch() const { return vPitch_; }
    double v_start() const { return vStart_; }
    double v_end() const { return vEnd_; }
    double h_start() const { return hStart_; }
    double h_end() const { return hEnd_; }
    int next_index() const { return next_; }
    // No grid point is left to take.
    bool Done() const { return next_ >= static_cast<int>(points_.size()); }
    const ST_HV_ANGLE& current() const { return current_; }
    int fallback() const { return fallback_; }
    void ResetCounts() { turnTilts_ = measureTilts_ = thirdErrors_ = 0; }
    int turn_tilts() const { return turnTilts_; }
    int measure_tilts() const { return measureTilts_; }

private:
    bool PolygonGrid();
    bool SerpentineGrid();

    int byPitch_ = 1;
    int hCount_ = 1, vCount_ = 1;
    int code_ = kModeNp;
    int fallback_ = 0;
    CTSMeasure* measure_ = nullptr;
    double vPitch_ = 0.0, hPitch_ = 0.0;
    double vStart_ = 0.0, hStart_ = 0.0, vEnd_ = 0.0, hEnd_ = 0.0;
    int next_ = 0;
    ST_HV_ANGLE current_;
    std::vector<double> hList_, vList_;
    std::vector<ST_HV_ANGLE> points_;
    CPolyline area_;
    int turnTilts_ = 0, measureTilts_ = 0, thirdErrors_ = 0;
};

class CCleverTrkScan {
public:
    // One sweep: the row's V, its limits in the order of travel, where the turn starts
    // and ends (outside the limits), the direction (+1 increasing H), row and wrap flag.
    struct ST_HV_ANGLE_TRK {
        double v = 0.0;
        double from = 0.0, to = 0.0;
        double start = 0.0, end = 0.0;
        int direction = 1;
        int row = 0;
        int wrap = 0;
    };

    CCleverTrkScan() = default;
    virtual ~CCleverTrkScan() = default;

    int SetMeasure(CTSMeasure* measure);
    void SetArea(double vStart, double hStart, double vEnd, double hEnd, int degrees);
    // V pitch as its absolute value, H pitch with its sign; then the jog speed whose
    // sweep covers less than the H pitch in 50 ms.
    void SetPitch(double vPitch, double hPitch, int degrees);
    void SetPolygon(const CPolyline& area) { area_ = area; }
    int Prepare();

    // The sweeps of the area; their number.
    int Build();
    // Turns to the start of the next sweep: 1, or 0 when none is left.
    int NextSweep();
    void RewindRow() {
        if (sweepIndex_ > 0)
            --sweepIndex_;
    }
    // Sweeps the current row and keeps PointsPerRow () + 1 points, one per column (zero
    // points where no measurement lies within half a pitch); the line job's result.
    int RunRow(std::vector<CXYZ>& points, int areaKind);
    int PointsPerRow() const;
    // The row number of the current sweep and the number of rows (the last sweep's row
    // + 1); both raise platform::InvalidArgumentException without sweeps.
    int GetCurrentRow() const;
    int GetRowCount() const;
    static int SweepPointCount(double a, double b, double pitch, int direction);
    // The whole seconds of the sweeps still to come (their points become the planned
    // count); -1 for a jog speed outside 3 to 40.
    int EstimateSeconds();

    const std::vector<ST_HV_ANGLE_TRK>& sweeps() const { return sweeps_; }
    int jog_speed() const { return jogSpeed_; }
    double h_pitch() const { return hPitch_; }
    double h_end() const { return hEnd_; }
    double h_start() const { return hStart_; }
    double v_start() const { return vStart_; }
    double v_end() const { return vEnd_; }
    int sweep_index() const { return sweepIndex_; }
    int planned_points() const { return plannedPoints_; }

private:
    void BuildSweeps();

    CTSMeasure* measure_ = nullptr;
    double vPitch_ = 0.3;
    int jogSpeed_ = 9;
    double hPitch_ = 0.0;
    double vStart_ = 0.0, hStart_ = 0.0, vEnd_ = 0.0, hEnd_ = 0.0;
    double setVStart_ = 0.0, setHStart_ = 0.0, setVEnd_ = 0.0, setHEnd_ = 0.0;
    int sweepIndex_ = 0;
    std::vector<ST_HV_ANGLE_TRK> sweeps_;
    CPolyline area_;
    int plannedPoints_ = 0;
};
