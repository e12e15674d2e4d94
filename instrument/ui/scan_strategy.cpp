/*
 * Plans and runs two kinds of scan over an area of horizontal and zenith angles in degrees. In the
 * fine scan BuildGrid turns the limits and either pitches or counts into a serpentine list, Next
 * takes one direction and MeasureCurrent turns to it and measures. In the tracking scan Build
 * plans a sweep per row, NextSweep turns to its start and RunRow sweeps it and sorts the results
 * into columns. Both scans keep an index that already points past the item in hand. The
 * measurement object is borrowed and must outlive the strategy.
 */
#include "instrument/ui/scan_strategy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "instrument/geometry/angles.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/target_aim.h"
#include "platform/base/exceptions.h"

namespace {

// An absolute tolerance. Doubles near 90 lie about 1.4e-14 apart, so at such angles the tests
// using it amount to exact comparison.
constexpr double kEpsilon = 2.220446e-16;

// Limits are read with `fold` set, pitches without it, so that a negative pitch keeps its sign
// until the caller decides about it.
double FromUnit(double value, int degrees, bool fold) {
    if (degrees == 1) {
        if (fold)
            NormalizeAngle360(value);
        return value;
    }
    return PackedDMSToDeg(value, fold ? 1 : 0);
}

// The vertical angle as the instrument takes it.
double ToInstrument(const CTSMeasure& measure, double zenith) {
    return measure.vertical_flag() == 1 ? ComplementAngle90(zenith) : zenith;
}

// Columns (or rows) of the span at the pitch, or the pitch of the span at the count; 0
// columns for a pitch that cannot divide the span.
int CountOf(double start, double end, int byPitch, int count, double& pitch) {
    const double span = AngleDiff360(start, end);
    if (byPitch) {
        // Written as a negation so that a NaN pitch is refused along with zero and negative ones.
        if (!(pitch > 0.0))
            return 0;
        // A span of 10 at pitch 3 gives 4.33, cut to 4 columns at 0, 3, 6 and 9; the remainder of
        // the span gets no column.
        const double n = span / pitch + 1.0;
        // The bound is tested before the cast, because converting a double that an int cannot hold
        // is undefined.
        return n < 1e7 ? static_cast<int>(n) : 0;
    }
    // Five columns over a span of 10 give a pitch of 2.5; a single column has no gap to divide, so
    // its pitch is the whole span.
    pitch = count > 1 ? span / (count - 1) : span;
    return count > 0 ? count : 0;
}

}  // namespace

int GetRowCrossings(const CPolyline& area, double v, std::vector<double>& list) {
    const int n = area.GetCount();
    for (int k = 0; k < n; ++k) {
        const CVertex& p = area.vertices[static_cast<size_t>(k)];
        const CVertex& q = area.vertices[static_cast<size_t>((k + 1) % n)];
        // Both ends must lie strictly on opposite sides of the row, which also keeps q.y - p.y
        // from being zero in the division below.
        const bool between = (p.y < v - kEpsilon && q.y > v + kEpsilon) ||
                             (q.y < v - kEpsilon && p.y > v + kEpsilon);
        if (between) {
            // Linear interpolation along the edge: from (0, 80) to (10, 90) the row at 84 is
            // crossed at 4.
            list.push_back(p.x + (q.x - p.x) / (q.y - p.y) * (v - p.y));
        } else if (std::fabs(p.y - v) <= kEpsilon && std::fabs(q.y - v) <= kEpsilon) {
            list.push_back(p.x);
            list.push_back(q.x);
        }
    }
    return 1;
}

void SortDoublesAscending(std::vector<double>& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        const double key = list[i];
        std::size_t j = i;
        while (j > 0 && list[j - 1] > key) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = key;
    }
}

int SetReflectorlessMode(CTSMeasure& measure, int code, int distanceMode) {
    // Code 3 starts in mode 1; the other mode is entered only for a single point, in
    // MeasureWithLnpFallback.
    if (!measure.StartMeasure(code == kModeNpLnp ? 1 : code))
        return 0;
    if (measure.SetMeasureMode(distanceMode) != 1)
        return 0;
    measure.Pause(100);
    return 1;
}

// With any code but 3 this is a plain second try in the mode already set, and the wait times and
// the flag stay as they are.
int MeasureWithLnpFallback(CTSMeasure& measure, int code, int& fallbackFlag, CXYZ& point) {
    if (code == kModeNpLnp) {
        measure.SetWaitTime(20000);
        if (measure.SetPrismMode(2) != 1)
            return kFallbackSwitchFailed;
        measure.Pause(50);
    }
    const int second = measure.MeasurePoint(point, 1, 1);
    if (code == kModeNpLnp) {
        // The wait and the flag are set before the switch back is checked, so they hold even when
        // the instrument refuses it; the refusal then replaces the measurement's own result.
        measure.SetWaitTime(10000);
        fallbackFlag = 1;
        if (measure.SetPrismMode(1) != 1)
            return kFallbackSwitchFailed;
        measure.Pause(50);
    }
    return second;
}

// ---------------------------------------------------------------- the fine scan

int CCleverFineScan::SetMeasure(CTSMeasure* measure) {
    if (!measure)
        return 0;
    measure_ = measure;
    return 1;
}

void CCleverFineScan::SetArea(double vStart, double hStart, double vEnd, double hEnd, int degrees) {
    vStart_ = FromUnit(vStart, degrees, true);
    hStart_ = FromUnit(hStart, degrees, true);
    vEnd_ = FromUnit(vEnd, degrees, true);
    hEnd_ = FromUnit(hEnd, degrees, true);
}

void CCleverFineScan::SetPitch(double vPitch, double hPitch, int degrees) {
    vPitch_ = std::fabs(FromUnit(vPitch, degrees, false));
    hPitch_ = std::fabs(FromUnit(hPitch, degrees, false));
    // Tells BuildGrid to derive the counts; SetCounts clears it, and CountOf then overwrites the
    // pitches instead. The later of the two calls wins.
    byPitch_ = 1;
}

void CCleverFineScan::SetCounts(int vCount, int hCount) {
    vCount_ = vCount;
    hCount_ = hCount;
    byPitch_ = 0;
}

int CCleverFineScan::SetMode(int code, int distanceMode) {
    // Kept even without a measurement object, since MeasureCurrent chooses its fallback by this
    // code.
    code_ = code;
    return measure_ ? SetReflectorlessMode(*measure_, code, distanceMode) : 0;
}

int CCleverFineScan::RestoreDistanceMode() {
    if (measure_)
        measure_->SetMeasureMode(4);
    return 1;
}

// Rebuilds both axis lists from the stored limits, then lets one of the two grid builders order
// the directions. The run starts again at the first point.
int CCleverFineScan::BuildGrid() {
    next_ = 0;
    hList_.clear();
    const int n = CountOf(hStart_, hEnd_, byPitch_, hCount_, hPitch_);
    vList_.clear();
    int m = CountOf(vStart_, vEnd_, byPitch_, vCount_, vPitch_);
    // A rectangle that starts at the zenith loses its first row: the telescope cannot
    // sweep a row that is a single direction.
    if (area_.scanArea == 1 && vStart_ <= 0.02) {
        // From 0 to 10 at pitch 2 there are six rows; dropping the first leaves five, from 2 to
        // 10. The member itself moves, so v_start() reports the first row kept.
        m -= 1;
        vStart_ += vPitch_;
    }
    try {
        for (int i = 0; i < n; ++i) {
            double h = i * hPitch_ + hStart_;
            // An area across north continues past 360: a start of 350 with pitch 5 gives 350, 355,
            // 0, 5.
            NormalizeAngle360(h);
            hList_.push_back(h);
        }
        for (int j = 0; j < m; ++j) {
            double v = j * vPitch_ + vStart_;
            NormalizeAngle360(v);
            vList_.push_back(v);
        }
    } catch (const std::bad_alloc&) {
        hList_.clear();
        vList_.clear();
        points_.clear();
        return 0;
    }
    // Fewer than three vertices enclose nothing, so the whole rectangle is used.
    const bool built = area_.GetCount() > 2 ? PolygonGrid() : SerpentineGrid();
    return built ? static_cast<int>(points_.size()) : 0;
}

bool CCleverFineScan::PolygonGrid() {
    points_.clear();
    const int n = static_cast<int>(hList_.size());
    try {
        for (int j = 0; j < static_cast<int>(vList_.size()); ++j) {
            const double v = vList_[static_cast<size_t>(j)];
            for (int k = 0; k < n; ++k) {
                // Odd rows run backwards: with four columns the order is 0, 1, 2, 3 and then 3, 2,
                // 1, 0, which spares a swing back to the start of each row. The true column is
                // stored, so it does not depend on the measuring order.
                const int i = j % 2 == 0 ? k : n - 1 - k;
                const double h = hList_[static_cast<size_t>(i)];
                // A nonzero scanArea takes the rectangle as it is; otherwise directions outside
                // the polygon are left out, and the rest keep their grid column and row.
                if (area_.scanArea != 0 || IsAngleInsideScanArea(area_, h, v) == 1)
                    points_.push_back({h, v, i, j});
            }
        }
    } catch (const std::bad_alloc&) {
        points_.clear();
        return false;
    }
    return true;
}

bool CCleverFineScan::SerpentineGrid() {
    points_.clear();
    if (hList_.empty() || vList_.empty())
        return false;
    const int n = static_cast<int>(hList_.size());
    try {
        for (int j = 0; j < static_cast<int>(vList_.size()); ++j)
            for (int k = 0; k < n; ++k) {
                const int i = j % 2 == 0 ? k : n - 1 - k;
                points_.push_back(
                    {hList_[static_cast<size_t>(i)], vList_[static_cast<size_t>(j)], i, j});
            }
    } catch (const std::bad_alloc&) {
        points_.clear();
        return false;
    }
    return true;
}

int CCleverFineScan::Next() {
    if (next_ < 0 || next_ >= static_cast<int>(points_.size()))
        return -1;
    current_ = points_[static_cast<size_t>(next_)];
    // Moved on before the point is measured, so during the first measurement the index is 1, and
    // StepBack makes the same point come again.
    ++next_;
    return 1;
}

int CCleverFineScan::EstimateSeconds(int code, int distanceModeIndex) const {
    const int left = static_cast<int>(points_.size()) - next_;
    // Fifteen points at 4.1 s give 61.5, cut to 61. The extra minute below counts only while no
    // point has been taken.
    int seconds = static_cast<int>(left * (distanceModeIndex == 0 ? 4.6 : 4.1));
    if (next_ == 0 && code == kModeLnp)
        seconds += 60;
    return seconds;
}

int CCleverFineScan::MeasureCurrent(CXYZ& point) {
    if (!measure_)
        return -1;
    CTSMeasure& m = *measure_;
    const double v = current_.v, h = current_.h;
    // Within 0.02 degrees of the zenith the point is skipped without turning; the run goes on.
    if (v >= 359.98 || v <= 0.02)
        return 0;
    double turnV = v;
    if (m.vertical_flag() == 1) {
        turnV = ComplementAngle90(v);
        // The same cone about the nadir as the zenith test below, expressed as an elevation:
        // zenith 160 is -70, or 290 when folded, and is refused.
        if (turnV > 220.0 && turnV < 320.0)
            return 0;
    } else if (v > 130.0 && v < 230.0) {
        return 0;
    }
    // The first point of a run is turned to twice, later ones once.
    const int turned = m.TurnTo(turnV, h, next_ != 1 ? 1 : 0, 0);
    switch (turned) {
        case 1:
            break;
        case -7:
            m.set_tracking(0);
            // Only counted here and left to the caller through turn_tilts(); unlike tilts during
            // measuring, it does not end the run.
            ++turnTilts_;
            return 0;
        case -6:
        case -1:
            turnTilts_ = 0;
            m.set_tracking(1);
            return 0;
        case 0:
            // A recovered link still gives up this point, because the turn did not take place; a
            // lost one stops the run.
            return RecoverLink(m) ? 0 : -1;
        default:
            return 0;
    }
    m.Pause(50);
    int r = m.MeasurePoint(point, 1, 1);
    if (r == 0 || r == -5) {
        // A point the fallback found keeps the fallback flag: the next good first
        // measurement returns the instrument to its short waits.
        r = MeasureWithLnpFallback(m, code_, fallback_, point);
        if (r == 1 || r == -1)
            return r;
        // Only -7 goes on to the tilt count below. Other failures, a refused mode switch among
        // them, cost just this point.
        if (r != -7)
            return 0;
    }
    switch (r) {
        case 1:
            measureTilts_ = 0;
            if (fallback_ == 1 && code_ == kModeNpLnp) {
                m.SetWaitTime(5000);
                fallback_ = 0;
            }
            return 1;
        case -7:
            ++measureTilts_;
            m.set_tracking(0);
            // The tenth such result ends the run. A good first measurement resets the count, but a
            // point that merely finds nothing does not.
            return measureTilts_ > 9 ? -1 : 0;
        case -1:
            measureTilts_ = 0;
            return -1;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- the tracking scan

int CCleverTrkScan::SetMeasure(CTSMeasure* measure) {
    if (!measure)
        return 0;
    measure_ = measure;
    return 1;
}

void CCleverTrkScan::SetArea(double vStart, double hStart, double vEnd, double hEnd, int degrees) {
    // Build may shift the working end limits beyond 0 or 360; the second set keeps the folded
    // values from which BuildSweeps takes the horizontal span.
    vStart_ = setVStart_ = FromUnit(vStart, degrees, true);
    hStart_ = setHStart_ = FromUnit(hStart, degrees, true);
    vEnd_ = setVEnd_ = FromUnit(vEnd, degrees, true);
    hEnd_ = setHEnd_ = FromUnit(hEnd, degrees, true);
}

void CCleverTrkScan::SetPitch(double vPitch, double hPitch, int degrees) {
    vPitch_ = std::fabs(FromUnit(vPitch, degrees, false));
    hPitch_ = FromUnit(hPitch, degrees, false);
    // The speed search depends on the measurement object, so SetMeasure has to come before
    // SetPitch; without it the speed is simply 40.
    if (!measure_) {
        jogSpeed_ = 40;
        return;
    }
    jogSpeed_ = 3;
    // Tried from 40 downwards, so the first match is the highest setting that qualifies. A pitch
    // of 0.5 needs less than 10 degrees a second; when nothing qualifies, 3 stays.
    for (int n = 40; n >= 3; --n)
        if (JogSpeedToDegPerSec(n) * 0.05 < hPitch_) {
            jogSpeed_ = n;
            break;
        }
}

int CCleverTrkScan::Prepare() {
    return measure_ && measure_->StartMeasure(1) ? 1 : 0;
}

int CCleverTrkScan::Build() {
    auto unwrap = [](double start, double& end) {
        // Takes the shorter way round and makes the limits continuous: 350 to 10 becomes 350 to
        // 370, and 10 to 350 becomes 10 to -10.
        if (std::fabs(end - start) > 180.0)
            end += end < start ? 360.0 : -360.0;
    };
    unwrap(vStart_, vEnd_);
    unwrap(hStart_, hEnd_);
    sweepIndex_ = 0;
    if (area_.GetCount() >= 3)
        BuildSweeps();
    return static_cast<int>(sweeps_.size());
}

void CCleverTrkScan::BuildSweeps() {
    // An area without extent, or a row pitch that never reaches the end, plans nothing;
    // the sweeps of an earlier area must not be run over this one.
    if (std::fabs(hEnd_ - hStart_) <= kEpsilon || std::fabs(vEnd_ - vStart_) <= kEpsilon ||
        !(vPitch_ > 0.0)) {
        sweeps_.clear();
        return;
    }
    sweeps_.clear();
    const double s = JogSpeedToDegPerSec(jogSpeed_);
    // Adds half a second of travel before the first limit and one pitch after the last. At 4
    // degrees a second and pitch 0.5, limits 10 and 20 give a sweep from 8 to 20.5, and on odd
    // rows from 22 to 9.5.
    auto ends = [&](ST_HV_ANGLE_TRK& t, int i) {
        if (i % 2 == 0) {
            t.direction = 1;
            t.start = t.from - s * 0.5;
            t.end = t.to + hPitch_;
        } else {
            t.direction = -1;
            t.start = t.from + s * 0.5;
            t.end = t.to - hPitch_;
        }
    };
    if (area_.scanArea == 1) {
        double span = setHEnd_ - setHStart_;
        NormalizeAngle360(span);
        for (int i = 0;; ++i) {
            const double v = i * vPitch_ + vStart_;
            if (v > vEnd_)
                break;
            ST_HV_ANGLE_TRK t;
            t.v = v;
            t.row = i;
            t.from = i % 2 == 0 ? hStart_ : hEnd_;
            t.to = i % 2 == 0 ? hEnd_ : hStart_;
            ends(t, i);
            // Limits set as 10 and 350 span 340, but Build has turned 350 into -10, so the sweep's
            // ends lie only about 20 apart and the flag is 1.
            t.wrap = std::fabs(t.end - t.start) < span ? 1 : 0;
            if (t.v > 0.02)
                sweeps_.push_back(t);
        }
        return;
    }
    CPolyline copy = area_;
    double hMin = 0.0, hMax = 0.0, vMin = 0.0, vMax = 0.0;
    GetScanAreaAngleRange(copy, &hMin, &hMax, &vMin, &vMax);
    // Measured from hMin, a polygon across north has no jump: with hMin at 350, a vertex at 5
    // moves to 15. The work is done on a copy because RunRow tests against the original.
    for (CVertex& p : copy.vertices)
        p.x = AngleDiff360(hMin, p.x);
    std::vector<double> crossings;
    for (int i = 0;; ++i) {
        // The small shifts keep rows off vertices and edges lying exactly on the grid: from 80 to
        // 90 at pitch 5 the rows are 80.001, 84.999 and 89.999.
        const double v = i == 0 ? vStart_ + 0.001 : i * vPitch_ + vStart_ - 0.001;
        if (v > vEnd_)
            break;
        crossings.clear();
        GetRowCrossings(copy, v, crossings);
        SortDoublesAscending(crossings);
        // Crossings must pair up as entry and exit. A skipped row still uses its number, so the
        // direction keeps alternating by i.
        if (crossings.size() < 2 || crossings.size() % 2 != 0)
            continue;
        if (i % 2 != 0)
            std::reverse(crossings.begin(), crossings.end());
        ST_HV_ANGLE_TRK t;
        t.v = v;
        t.row = i;
        // Only the outermost crossings count, so a concave area is swept across its gaps; RunRow
        // later blanks the points found there.
        t.from = hMin + crossings.front();
        t.to = hMin + crossings.back();
        ends(t, i);
        t.wrap = (t.direction == 1 && t.end < t.start) || (t.direction == -1 && t.end > t.start);
        if (t.v > 0.02)
            sweeps_.push_back(t);
    }
}

int CCleverTrkScan::SweepPointCount(double a, double b, double pitch, int direction) {
    const double d = direction <= 0 ? AngleDiffNeg360(a, b) : AngleDiff360(a, b);
    if (!(std::fabs(pitch) > 0.0))
        return 1;
    // The half pitch rounds to the nearest step: a span of 11 at pitch 3 gives 5 points, a span of
    // 10 gives 4.
    const double n = (std::fabs(d) + pitch * 0.5) / pitch + 1.0;
    return n > 0.0 && n < 1e7 ? static_cast<int>(n) : 0;
}

int CCleverTrkScan::PointsPerRow() const {
    return SweepPointCount(hStart_, hEnd_, hPitch_, 1);
}

int CCleverTrkScan::GetCurrentRow() const {
    if (sweeps_.empty())
        throw platform::InvalidArgumentException("no sweeps");
    // The clamp lets the call work before the first NextSweep, when it reports the first sweep's
    // row.
    const int at = std::clamp(sweepIndex_ - 1, 0, static_cast<int>(sweeps_.size()) - 1);
    return sweeps_[static_cast<size_t>(at)].row + 1;
}

int CCleverTrkScan::GetRowCount() const {
    if (sweeps_.empty())
        throw platform::InvalidArgumentException("no sweeps");
    return sweeps_.back().row + 1;
}

int CCleverTrkScan::NextSweep() {
    if (!measure_ || sweepIndex_ >= static_cast<int>(sweeps_.size()))
        return 0;
    const ST_HV_ANGLE_TRK& t = sweeps_[static_cast<size_t>(sweepIndex_)];
    // Advanced whatever the turn brings; 1 means that a sweep was taken, not that the turn
    // succeeded.
    ++sweepIndex_;
    const int turned = measure_->TurnTo(ToInstrument(*measure_, t.v), t.start, 1, 0);
    if (turned == -6 || turned == -1)
        measure_->set_tracking(1);
    return 1;
}

int CCleverTrkScan::RunRow(std::vector<CXYZ>& points, int areaKind) {
    if (!measure_ || sweeps_.empty())
        return 0;
    CTSMeasure& m = *measure_;
    m.ClearReceivedItems();
    if (sweepIndex_ < 1)
        sweepIndex_ = 1;
    if (sweepIndex_ > static_cast<int>(sweeps_.size()))
        sweepIndex_ = static_cast<int>(sweeps_.size());
    const ST_HV_ANGLE_TRK t = sweeps_[static_cast<size_t>(sweepIndex_ - 1)];
    m.SetWrap(t.wrap == 1 || areaKind == 2 || areaKind == 4 ? 1 : 0);
    const int result = m.StartLineJob(t.start, t.end, t.direction, jogSpeed_);

    std::vector<_RECEIVE_ITEM> items = m.ReceivedItems();
    // Starting half a pitch early keeps an item just before the first column at the front: with
    // start 10 and pitch 0.5, an item at 9.9 gets key 0.15 instead of 359.9.
    const double base = hStart_ - hPitch_ / 2.0;
    auto key = [&](const _RECEIVE_ITEM& item) { return AngleDiff360(base, item.horizontalAngle); };
    // Sorting by increasing angle makes rows swept backwards fill their columns in the same order
    // as the others.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const _RECEIVE_ITEM it = items[i];
        const double k = key(it);
        std::size_t j = i;
        while (j > 0 && key(items[j - 1]) > k) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = it;
    }

    const int columns = PointsPerRow();
    CXYZ station;
    m.GetStationPoint(station);
    const double half = std::fabs(hPitch_) / 2.0;
    std::size_t firstFree = 0;
    // One point a column, made in room made once.
    points.reserve(points.size() + static_cast<std::size_t>(std::max(columns, -1) + 1));
    for (int k = 0; k <= columns; ++k) {
        const double c = hStart_ + k * hPitch_;
        std::size_t best = items.size();
        double bestDiff = 0.0;
        for (std::size_t i = firstFree; i < items.size(); ++i) {
            const double d = std::fabs(SignedAngleDiff(c, items[i].horizontalAngle));
            if (best == items.size() || d < bestDiff) {
                best = i;
                bestDiff = d;
            }
        }
        CXYZ point;
        bool kept = false;
        // At pitch 0.5 an item at 10.2 belongs to the column at 10, being 0.2 away where less than
        // 0.25 is asked.
        if (best < items.size() && bestDiff < half) {
            const _RECEIVE_ITEM& it = items[best];
            if (PolarSDToXYZ(point, it.horizontalAngle, it.slopeDistance, it.verticalAngle, station,
                             m.GetInstrumentHeight(), m.orientation_offset(), m.vertical_flag())) {
                // Items up to this one are used up, so no measurement serves two columns, even if
                // the polygon test below rejects it.
                firstFree = best + 1;
                kept = true;
                const double zenith =
                    m.vertical_flag() == 1 ? ComplementAngle90(it.verticalAngle) : it.verticalAngle;
                if (area_.scanArea != 1 &&
                    IsAngleInsideScanArea(area_, it.horizontalAngle, zenith) == 0)
                    kept = false;
            }
        }
        // A zero point holds the column's place, so the position in the list still tells the
        // column.
        if (!kept)
            point = CXYZ();
        points.push_back(std::move(point));
    }
    m.ClearReceivedItems();
    return result;
}

int CCleverTrkScan::EstimateSeconds() {
    if (jogSpeed_ < 3 || jogSpeed_ > 40)
        return -1;
    const double speed = JogSpeedToDegPerSec(jogSpeed_);
    // Angles the instrument reported may be anything: a sweep that has no length counts no
    // time, and the sum stays an int.
    long long seconds = 0;
    int points = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(sweepIndex_, 0)); i < sweeps_.size();
         ++i) {
        const ST_HV_ANGLE_TRK& t = sweeps_[i];
        const double d =
            t.direction <= 0 ? AngleDiffNeg360(t.from, t.to) : AngleDiff360(t.from, t.to);
        // Twenty degrees at 4 degrees a second give 5 s, with the margin and the fixed share 11.2,
        // counted as 11.
        const double s = std::fabs(d) / speed * 1.1 + 5.7;
        if (std::isfinite(s))
            seconds = std::min<long long>(seconds + static_cast<long long>(s), INT_MAX);
        points = static_cast<int>(std::min<long long>(
            static_cast<long long>(points) + SweepPointCount(t.from, t.to, hPitch_, t.direction),
            INT_MAX));
    }
    plannedPoints_ = points;
    return static_cast<int>(seconds);
}
