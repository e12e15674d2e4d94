// A measurement object whose instrument is a script: turns and measurements answer from
// queues (then with a default), every call is recorded, and time is a counter that pauses
// move, so nothing waits.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "instrument/total_station/ts_measure.h"

namespace instrument_ui_test {

// One recorded TurnTo call. TurnTo fills it by position, so the order of the fields must match the
// braces there.
struct Turn {
    double v = 0.0, h = 0.0;
    int skipSecondTurn = 0, relative = 0;
};

class FakeMeasure : public CTSMeasure {
public:
    explicit FakeMeasure(int verticalFlag = 0) { SetVerticalFlag(verticalFlag); }

    // Only result 1 moves the current angles; a failed turn is recorded but leaves them as they
    // were. The angles are stored as passed, whatever relative says.
    int TurnTo(double v, double h, int skipSecondTurn, int relative) override {
        turns.push_back({v, h, skipSecondTurn, relative});
        log.push_back("turn");
        const int r = Take(turnResults, defaultTurn);
        if (r == 1)
            SetCurrentAngles(v, h);
        return r;
    }
    // Failed measurements are counted too. The point is filled by onMeasure alone; without that
    // hook it stays as the caller passed it.
    int MeasurePoint(CXYZ& point, int, int) override {
        log.push_back("measure");
        ++measures;
        const int r = Take(measureResults, defaultMeasure);
        if (r == 1 && onMeasure)
            onMeasure(point);
        return r;
    }
    // The number is part of the log entry, so a test can check both the mode and its place among
    // the other calls.
    int SetPrismMode(int mode) override {
        log.push_back("prism" + std::to_string(mode));
        return prismAccepted ? 1 : 0;
    }
    void SetWaitTime(int ms) override {
        waits.push_back(ms);
        CTSMeasure::SetWaitTime(ms);
    }
    int StartMeasure(int type) override {
        log.push_back("start" + std::to_string(type));
        return 1;
    }
    int SetMeasureMode(int mode) override {
        log.push_back("mode" + std::to_string(mode));
        return 1;
    }
    void UpdateAngleFlag() override {}
    int WaitForReply(int) override {
        log.push_back("wait");
        return 1;
    }
    // The outputs are written before the hook runs, so angles that the hook changes show up in the
    // next reading, not in this one.
    int ReadAngles(double* v, double* h, int* status, int, int) override {
        log.push_back("angles");
        *v = current_v();
        *h = current_h();
        *status = 0;
        ++angleReads;
        if (onReadAngles)
            onReadAngles(angleReads);
        return 1;
    }
    int Ping() override {
        log.push_back("ping");
        return Take(pingResults, 1);
    }
    int Reconnect() override {
        log.push_back("reconnect");
        return reconnectResult;
    }
    // Recorded in lineJobs and not in log. The result is -4 unless the test sets lineJobResult.
    int StartLineJob(double start, double end, int direction, int speed) override {
        lineJobs.push_back(
            {start, end, static_cast<double>(direction), static_cast<double>(speed)});
        return lineJobResult;
    }
    std::vector<_RECEIVE_ITEM> ReceivedItems() const override { return items; }
    // Only counts the call; items stays as the test filled it.
    void ClearReceivedItems() override { ++itemClears; }
    // The clock moves before the hook runs, so the hook sees the later time: Pause(200) at 0 makes
    // ClockMs return 200 at once.
    void Pause(int64_t ms) const override {
        now += ms;
        if (onPause)
            onPause(ms);
    }
    int64_t ClockMs() const override { return now; }
    // The angles a measurement reports.
    void Report(double v, double h) { SetCurrentAngles(v, h); }
    void Battery(bool ok) { SetBattery(ok ? 1 : 0); }

    // Used up from the front: with turnResults {0, 1} the first turn fails, the second succeeds
    // and the third takes defaultTurn.
    std::deque<int> turnResults, measureResults, pingResults;
    int defaultTurn = 1, defaultMeasure = 1;
    bool prismAccepted = true;
    int reconnectResult = 1;
    int lineJobResult = -4;
    std::function<void(CXYZ&)> onMeasure;
    std::function<void(int64_t)> onPause;
    // After each angle reading, with the readings so far (a levelled instrument sets
    // tracking again).
    std::function<void(int)> onReadAngles;
    int angleReads = 0;
    std::vector<Turn> turns;
    std::vector<std::string> log;
    std::vector<int> waits;
    std::vector<std::vector<double>> lineJobs;
    std::vector<_RECEIVE_ITEM> items;
    int measures = 0;
    int itemClears = 0;
    // Mutable because Pause is const in the base class and still has to advance the time.
    mutable int64_t now = 0;

private:
    static int Take(std::deque<int>& q, int fallback) {
        if (q.empty())
            return fallback;
        const int r = q.front();
        q.pop_front();
        return r;
    }
};

}  // namespace instrument_ui_test
