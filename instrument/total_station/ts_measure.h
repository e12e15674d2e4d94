// The measurement object of an imaging total station: connect and reconnect, turn to given
// angles and confirm the position, measure a point and compute its coordinates from the
// station, jog, and the tracking line job that sweeps the telescope while collecting
// measurements. Operations that wait for the instrument run one worker thread at a time;
// the calling thread calls the message pump until the worker clears the busy flag, so the
// window stays alive and a Stop button can reach AbortWait.
//
// Results: 1 success; 0 failure (no reply, send failed); -1 aborted; -3 position missed;
// -4 line job ended normally; -5 reply not usable; -6 no confirmation; -7 tilt error;
// -8 distance outside the range check.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/geometry/xyz.h"
#include "instrument/total_station/ts_link.h"
#include "platform/net/reachability.h"

// Degrees per second of the jog speeds 0 to 40; 0 outside.
double JogSpeedToDegPerSec(int index);

class CTSMeasure {
public:
    static constexpr unsigned kIdsTiltError = 112;  // "Tilt Error!\nCannot continue scanning."
    static constexpr const char* kConnectingText = "Scene Weaver is connecting.";

    CTSMeasure();
    virtual ~CTSMeasure();
    CTSMeasure(const CTSMeasure&) = delete;
    CTSMeasure& operator=(const CTSMeasure&) = delete;

    // What waits instead of the user-interface thread's message loop (tests, the program's
    // pump); called between short waits while a worker runs.
    void SetMessagePump(std::function<void()> pump) { pump_ = std::move(pump); }
    // The reachability check; null restores the system check (ICMP, else a TCP probe).
    void SetReachability(std::shared_ptr<platform::net::Reachability> reach);
    // The folder of the job logs ("./LOG/" by default), with a trailing '/'.
    void SetLogFolder(std::string folder) { logFolder_ = std::move(folder); }
    void SetJobName(std::string name) { jobName_ = std::move(name); }

    int StartWinsock() { return link_.Startup(); }
    int Connect(const std::string& address, const std::string& password, int* passwordAsked);
    int Disconnect() { return link_.Disconnect(); }
    CTSLink& link() { return link_; }

    // The operations the scan strategies and the target-aim job drive are virtual, so that
    // their tests can put a scripted instrument in place of the link.
    virtual void SetWaitTime(int ms) { waitTime_ = ms; }
    int wait_time() const { return waitTime_; }
    virtual int WaitForReply(int ms);
    int TurnToPoint(double v, double h, int mode);
    virtual int TurnTo(double v, double h, int skipSecondTurn, int relative);
    int Jog(int v, int h);
    virtual int SetMeasureMode(int mode);
    virtual int StartMeasure(int type);
    virtual int SetPrismMode(int mode) { return link_.SetPrismMode(mode); }
    int SetHorizontalAngle(double angle) { return link_.SetHorizontalAngle(angle); }
    int SetVerticalFlag(int flag);
    virtual void UpdateAngleFlag() { angleFlag_ = link_.ReadAngleFlag(); }
    virtual int MeasurePoint(CXYZ& point, int keepMode, int distanceType);
    virtual int ReadAngles(double* v, double* h, int* status, int setMode, int checkMode);
    int EnableC4B() { return link_.SetC4B(1); }
    int StopJog();
    int StartJog(int speed, int startJog);
    virtual int Ping();
    virtual int Reconnect();
    int ReconnectDuringJob();
    virtual int StartLineJob(double start, double end, int direction, int speed);
    void AbortWait() { goOn_ = 0; }
    // Asks a running line job to stop at its next reading (state code 1000).
    void RequestStop() { jobState_ = 1000; }

    double GetInstrumentHeight() const { return instrumentHeight_; }
    void SetStation(const CXYZ& station, double height, const CXYZ& backsight, double offset);
    void SetOrientationOffset(double offset);
    void GetStationPoint(CXYZ& point) const { point = station_; }
    void SetRangeCheck(int flag, double minimum, double maximum);
    void SetWrap(int wrap) { wrap_ = wrap; }
    void SetSpeedControl(int on) { speedControl_ = on; }

    double current_v() const { return v_; }
    double current_h() const { return h_; }
    double last_distance() const { return distance_; }
    int tracking() const { return tracking_; }
    int battery() const { return battery_; }
    int job_state() const { return jobState_; }
    int job_aborted() const { return jobAborted_; }
    int reconnect_count() const { return reconnectCount_; }
    double orientation_offset() const { return offset_; }
    // 1 when the instrument works with elevation angles.
    int vertical_flag() const { return verticalFlag_; }
    int wrap() const { return wrap_; }
    void set_tracking(int on) { tracking_ = on; }
    int reconnecting() const { return reconnecting_; }
    void set_reconnecting(int on) { reconnecting_ = on; }
    void set_job_state(int state) { jobState_ = state; }
    const std::string& job_name() const { return jobName_; }
    // Appends a line to the job's log ("<log folder><job name>.txt"); skipped when the log
    // cannot be opened.
    void AppendJobLog(const std::string& line) { AppendLog(line); }
    // Milliseconds on the link's clock, and a pause on it.
    virtual int64_t ClockMs() const { return NowMs(); }
    virtual void Pause(int64_t ms) const { link_.Pause(ms); }
    int busy() const { return busy_; }
    // The measurements the line job collected so far (a copy: the job may still add).
    virtual std::vector<_RECEIVE_ITEM> ReceivedItems() const;
    virtual void ClearReceivedItems();

    // Shared with the live camera view's picture thread.
    std::atomic<int> liveViewPause{1};
    std::atomic<int> liveViewRequest{0};
    // Failed picture reads since the last good one, counted by the picture thread.
    std::atomic<int> liveViewFailures{0};
    // The address of the last connection, where the picture path is re-established.
    const std::string& address() const { return address_; }

protected:
    // The angles the last turn or measurement reported.
    void SetCurrentAngles(double v, double h) {
        v_ = v;
        h_ = h;
    }
    // The battery state the last reply reported.
    void SetBattery(int ok) { battery_ = ok; }

private:
    void ReplyWaitThread();
    void MeasureThread();
    // The line job on the worker; RunWorker clears the busy flag after it.
    void LineJobThread();
    void RunLineJob();
    // Starts `work` on the worker and pumps until it clears the busy flag.
    void RunWorker(void (CTSMeasure::*work)());
    void AdjustJogSpeed(char motion);
    void AppendLog(const std::string& line);
    void LogReconnect(bool success, int64_t startMs);
    int64_t NowMs() const;

    std::atomic<double> v_{0.0}, h_{0.0};
    std::atomic<double> distance_{0.0};
    int jogSpeed_ = 0;
    int speedControl_ = 1;
    std::atomic<int> busy_{0};
    std::atomic<int> status_{0};
    CTSLink link_;
    std::atomic<int> waitTime_{12000};
    std::string replyText_;
    double lineStart_ = 0.0, lineEnd_ = 0.0;
    int lineDirection_ = 1;
    std::thread worker_;
    mutable std::mutex itemsMutex_;
    std::vector<_RECEIVE_ITEM> items_;
    int verticalFlag_ = 0;
    std::atomic<int> moving_{0};
    std::atomic<int> goOn_{1};
    double factor_ = 1.0;
    double instrumentHeight_ = 0.0;
    double offset_ = 0.0;
    int stationSet_ = 0;
    CXYZ station_, backsight_;
    int angleFlag_ = 0;
    int rangeCheck_ = 0;
    double rangeMin_ = 0.0, rangeMax_ = 250.0;
    int wrap_ = 0;
    std::atomic<int> reconnecting_{0};
    int reconnectResult_ = 0;
    std::string address_;
    double runOutHalf_ = 0.0;
    std::atomic<int> jobAborted_{0};
    std::atomic<int> tiltStopped_{0};
    std::atomic<int> tracking_{1};
    std::atomic<int> battery_{1};
    std::atomic<int> jobState_{0};
    std::string jobName_;
    int lineNumber_ = 0;
    std::atomic<int> reconnectCount_{0};

    // Speed control of the line job.
    enum class SpeedMode { Normal, Slow, StopWait };
    SpeedMode speedMode_ = SpeedMode::Normal;
    int speedCounter_ = 0;
    int speedAsked_ = 0;  // the jog speed the readings ask for
    int speedSent_ = 0;   // the jog speed in force
    int64_t slowSinceMs_ = -1, lastSlowMs_ = -1;
    char lastMotion_ = 0;

    std::function<void()> pump_;
    std::shared_ptr<platform::net::Reachability> reach_;
    std::string logFolder_ = "./LOG/";
    std::shared_ptr<total_station::LinkClock> clock_;
};
