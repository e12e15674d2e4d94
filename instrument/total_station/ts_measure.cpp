/*
 * Turns, jogs and measures with an imaging total station through its CTSLink, and runs scan lines
 * that reconnect themselves when the instrument falls silent. Waits for replies run on one worker
 * thread while the caller pumps messages; the two sides share goOn_, which the caller clears to
 * give up, and status_, which reports the outcome. The last angles are kept in h_ and v_, and the
 * address and vertical flag are kept too, so that a reconnection can restore them. A line job
 * starts the jog, collects accepted replies under their own mutex until the span is covered, and
 * then stops the jog.
 */
#include "instrument/total_station/ts_measure.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>

#include "instrument/geometry/angles.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/time_stamp.h"
#include "workspace/paths.h"

namespace {

// Degrees per second for jog speeds 0 to 40. The steps are uneven: speed 16 gives 1.38, speed 17
// already 2.67.
constexpr double kJogSpeeds[41] = {0,    0.09, 0.18, 0.19, 0.2,  0.22, 0.24, 0.26, 0.28, 0.31, 0.35,
                                   0.4,  0.47, 0.56, 0.7,  0.93, 1.38, 2.67, 2.69, 2.72, 2.75, 2.76,
                                   2.79, 2.82, 2.85, 2.88, 2.92, 2.95, 2.98, 3.01, 3.05, 3.09, 3.12,
                                   3.16, 3.2,  3.24, 3.28, 3.32, 3.36, 3.4,  3.45};

constexpr platform::StringEntry kTexts[] = {
    {CTSMeasure::kIdsTiltError, "Tilt Error!\nCannot continue scanning."},
};

// A slope distance no larger than this counts as absent, and MeasurePoint then works from the
// horizontal distance.
constexpr double kZero = 2.2e-16;

// Speeds beyond the range are cut to its ends, so 200 becomes 127.
int Clamp127(int speed) {
    return std::clamp(speed, -127, 127);
}

// The angle in degrees whatever the link's unit.
double ToDegrees(double angle, int unit) {
    return unit == 1 ? GonToDeg(angle) : unit == 2 ? MilToDeg(angle) : angle;
}

// The difference is folded too, so the 0/360 seam does no harm: 359.8 against 0.3 gives 359.5,
// which passes as half a degree.
bool WithinOneDegree(double requested, double reported) {
    NormalizeAngle360(requested);
    NormalizeAngle360(reported);
    double d = requested - reported;
    NormalizeAngle360(d);
    return d <= 1.0 || d >= 359.0;
}

// "%4.2f" in the C locale, whatever the locale in force: logs are read by other programs.
std::string Seconds2(double seconds) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
    std::string s = r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0.00");
    while (s.size() < 4)
        s.insert(s.begin(), ' ');
    return s;
}

}  // namespace

// Takes no sign: a negative index, like one above 40, gives 0.
double JogSpeedToDegPerSec(int index) {
    return index >= 0 && index <= 40 ? kJogSpeeds[index] : 0.0;
}

// The clock comes from the same setting the link pauses on, so deadlines taken from NowMs advance
// with the pauses, on a manual clock as well.
CTSMeasure::CTSMeasure() {
    auto clock = GetNetLinkSettings().clock;
    clock_ = clock ? clock : total_station::SystemClock();
    reach_ = std::make_shared<platform::net::SystemReachability>(GetNetLinkSettings().port);
}

// The worker uses link_, so it is told to stop and joined before the link is taken down.
CTSMeasure::~CTSMeasure() {
    goOn_ = 0;
    if (worker_.joinable())
        worker_.join();
    link_.Disconnect();
    link_.Cleanup();
}

// A null pointer brings back the system's own check.
void CTSMeasure::SetReachability(std::shared_ptr<platform::net::Reachability> reach) {
    reach_ = reach ? std::move(reach)
                   : std::make_shared<platform::net::SystemReachability>(GetNetLinkSettings().port);
}

int64_t CTSMeasure::NowMs() const {
    return clock_->NowMs();
}

// The address is kept even when the connection fails, because Ping and both reconnections use it.
int CTSMeasure::Connect(const std::string& address, const std::string& password,
                        int* passwordAsked) {
    address_ = address;
    return link_.Connect(address, password, passwordAsked);
}

// Runs one member function on worker_ and returns when it has ended. It must not be called from
// the worker itself: assigning to a std::thread that is still joinable terminates the program.
void CTSMeasure::RunWorker(void (CTSMeasure::*work)()) {
    // The caller's wait is in real time: it only gives the message pump its turns, and
    // must not count as a wait on the instrument's clock.
    std::mutex doneMutex;
    std::condition_variable done;
    busy_ = 1;
    worker_ = std::thread([this, work, &doneMutex, &done] {
        (this->*work)();
        std::lock_guard<std::mutex> lock(doneMutex);
        busy_ = 0;
        done.notify_all();
    });
    for (;;) {
        if (pump_)
            pump_();
        std::unique_lock<std::mutex> lock(doneMutex);
        // Wakes at least every 10 ms to let the pump run. busy_ is cleared under the same mutex,
        // so the notification cannot slip in between the test and the wait.
        if (done.wait_for(lock, std::chrono::milliseconds(10), [this] { return busy_ == 0; }))
            break;
    }
    // The worker's lambda refers to the mutex and condition variable on this stack, so they may
    // not go out of scope before the join.
    worker_.join();
}

int CTSMeasure::WaitForReply(int ms) {
    goOn_ = 1;
    waitTime_ = ms;
    RunWorker(&CTSMeasure::ReplyWaitThread);
    return status_;
}

// Polls with a distance command until the instrument no longer answers busy. status_ ends as 1 for
// a valid reply that is not busy, 0 when nothing usable was sent or read, 3 when the caller gave
// up and 4 when waitTime_ ran out. The time and goOn_ are looked at only after a busy answer.
void CTSMeasure::ReplyWaitThread() {
    status_ = 0;
    const int64_t start = NowMs();
    if (!goOn_) {
        status_ = 3;
        link_.Stop();
        return;
    }
    for (;;) {
        if (!link_.MeasureDistance())
            return;
        const std::string reply = link_.ReadReply(500);
        // A reply that fails its checksum says nothing, least of all that the turn ended.
        if (reply.empty() || !ts_reply::CheckReply(reply))
            return;
        if (!ts_reply::IsBusyReply(reply)) {
            status_ = 1;
            return;
        }
        if (NowMs() - start >= waitTime_) {
            status_ = 4;
            // Late busy answers would otherwise be read as the reply to the next command.
            link_.Drain();
            return;
        }
        if (!goOn_) {
            status_ = 3;
            link_.Stop();
            return;
        }
    }
}

// Returns 1 when the turn is confirmed, 0 when the command could not be sent, -1 when given up, -7
// when the instrument is out of level, -3 when an absolute turn could not be confirmed by reading
// the angles, and -6 when a relative one got no final answer. Absolute turns have three attempts;
// a relative turn has one, since repeating it could add to the movement already made.
int CTSMeasure::TurnTo(double v, double h, int skipSecondTurn, int relative) {
    moving_ = 1;
    const int fold = relative ? 0 : 1;
    // The turn commands take packed DDD.MMSS, so 12.5 degrees goes out as 12.3000.
    const double pv = DegToPackedDMS(v, fold);
    const double ph = DegToPackedDMS(h, fold);
    waitTime_ = 20000;
    const int attempts = relative ? 1 : 3;
    int result = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        link_.Stop();
        const int sent = relative ? link_.TurnRelative(ph, pv) : link_.TurnAbsolute(ph, pv);
        if (!sent) {
            result = 0;
            continue;
        }
        int r = WaitForReply(5000);
        if (r == 3) {
            moving_ = 0;
            return -1;
        }
        result = r == 1 ? 1 : -6;
        if (result == 1 && !relative && !skipSecondTurn) {
            // The second turn catches a first one that the instrument ended early.
            link_.Pause(300);
            link_.TurnAbsolute(ph, pv);
            r = WaitForReply(5000);
            if (r == 3) {
                moving_ = 0;
                return -1;
            }
            result = r == 1 ? 1 : -6;
        }
        // A missing final answer does not prove that the turn failed, so the angles are read back,
        // and a position within one degree on both axes counts as success.
        if (result == -6 && !relative) {
            link_.Pause(300);
            _RECEIVE_ITEM item;
            result = -3;
            if (link_.SendC32() && link_.ParseReply40(link_.ReadReply(500), &item)) {
                if (item.targetStatus == '?') {
                    result = -7;
                } else {
                    const int unit = link_.angle_unit();
                    if (WithinOneDegree(v, ToDegrees(item.verticalAngle, unit)) &&
                        WithinOneDegree(h, ToDegrees(item.horizontalAngle, unit)))
                        result = 1;
                }
            }
        }
        if (result == 1 || result == -7)
            break;
    }
    if (result == 1) {
        v_ = v;
        h_ = h;
    }
    moving_ = 0;
    return result;
}

// Unlike TurnTo, this does not wait for the turn: 1 means only that the command was sent, and v_
// and h_ already hold the requested angles while the telescope may still be moving.
int CTSMeasure::TurnToPoint(double v, double h, int mode) {
    moving_ = 1;
    const int fold = mode == 1 ? 0 : 1;
    const double pv = DegToPackedDMS(v, fold);
    const double ph = DegToPackedDMS(h, fold);
    const int sent = mode == 0 ? link_.TurnAbsolute(ph, pv) : link_.TurnRelative(ph, pv);
    moving_ = 0;
    if (!sent)
        return -3;
    v_ = v;
    h_ = h;
    return 1;
}

int CTSMeasure::Jog(int v, int h) {
    return link_.Jog(Clamp127(v), Clamp127(h));
}

// Modes 2, 4, 8 and 9 become the instrument's digits 1, 4, 2 and 2. For other modes the result is
// 0 and nothing is sent.
int CTSMeasure::SetMeasureMode(int mode) {
    int digit = 0;
    if (mode == 2)
        digit = 1;
    else if (mode == 4)
        digit = 4;
    else if (mode == 8 || mode == 9)
        digit = 2;
    else
        return 0;
    const int r = link_.SetEdmMode(digit);
    link_.Pause(100);
    return r;
}

// Chooses the prism mode and how long later measurements may wait; it measures nothing itself. A
// type outside 0 to 2 leaves the wait as it was but is still sent.
int CTSMeasure::StartMeasure(int type) {
    factor_ = 1.0;
    static const int kWaits[] = {10000, 13000, 60000};
    if (type >= 0 && type <= 2)
        waitTime_ = kWaits[type];
    const int r = link_.SetPrismMode(type);
    link_.Pause(50);
    return r;
}

// The instrument is sent the opposite of the flag. The flag itself is kept for computing
// coordinates and is sent again after a reconnection.
int CTSMeasure::SetVerticalFlag(int flag) {
    verticalFlag_ = flag;
    return link_.SetVerticalConvention(flag ? 0 : 1);
}

void CTSMeasure::SetStation(const CXYZ& station, double height, const CXYZ& backsight,
                            double offset) {
    station_ = station;
    instrumentHeight_ = height;
    backsight_ = backsight;
    SetOrientationOffset(offset);
}

// Also marks the station as set, even when called without SetStation.
void CTSMeasure::SetOrientationOffset(double offset) {
    offset_ = offset;
    stationSet_ = 1;
}

// The limits apply to the slope distance and are themselves allowed. Outside them MeasurePoint
// returns -8, while a line job leaves the point out and goes on.
void CTSMeasure::SetRangeCheck(int flag, double minimum, double maximum) {
    rangeCheck_ = flag;
    rangeMin_ = minimum;
    rangeMax_ = maximum;
}

void CTSMeasure::MeasureThread() {
    // Read in short slices so that AbortWait (the page's Cancel) ends the wait at once.
    const int64_t until = NowMs() + waitTime_;
    replyText_.clear();
    status_ = 0;
    while (goOn_) {
        const int64_t left = until - NowMs();
        if (left <= 0)
            return;
        // With 250 ms left the reads last up to 200 and then 50 ms, so the total stays within
        // waitTime_.
        replyText_ = link_.ReadReply(std::min<int64_t>(left, 200));
        if (!replyText_.empty()) {
            status_ = 1;
            return;
        }
    }
    status_ = 3;
}

// Returns 1 with the point filled, 0 when no reply came or a command could not be sent, -1 when
// given up, -5 for a reply that cannot be parsed or converted, -8 when out of range and -7 when
// out of level. Unless keepMode is set, mode 4 is put back after the measurement whether or not it
// succeeded.
int CTSMeasure::MeasurePoint(CXYZ& point, int keepMode, int distanceType) {
    if (!keepMode) {
        const int mode = distanceType == 1 ? 4 : distanceType == 0 ? 2 : 0;
        if (mode) {
            const int r = SetMeasureMode(mode);
            link_.Pause(100);
            if (!r)
                return r;
        }
    }
    // An old reply still waiting would be taken for the answer to this measurement.
    link_.Drain();
    // Cleared before sending, because the worker does not run when SendC11 fails and the 0 must
    // then stand for no reply.
    status_ = 0;
    goOn_ = 1;
    if (link_.SendC11())
        RunWorker(&CTSMeasure::MeasureThread);
    if (status_ == 3) {
        // Given up by AbortWait: the instrument stops measuring.
        goOn_ = 1;
        link_.Stop();
        if (!keepMode) {
            SetMeasureMode(4);
            link_.Pause(100);
        }
        return -1;
    }
    if (!keepMode) {
        SetMeasureMode(4);
        link_.Pause(100);
    }
    if (status_ == 0)
        return 0;
    _RECEIVE_ITEM item;
    const bool parsed = distanceType == 2 ? link_.ParseReply38(replyText_, &item) ||
                                                link_.ParseReply60(replyText_, &item)
                                          : link_.ParseReply60(replyText_, &item);
    if (!parsed)
        return -5;
    // 1 means the battery is good, 0 that it is low.
    battery_ = item.battery != '3' ? 1 : 0;
    const double sd = item.slopeDistance;
    if (rangeCheck_ && (sd < rangeMin_ || sd > rangeMax_))
        return -8;
    if (item.targetStatus == '?')
        return -7;
    h_ = item.horizontalAngle;
    v_ = item.verticalAngle;
    int r = 0;
    // point.u carries the slope distance, or 0 when the point had to be computed from the
    // horizontal distance.
    if (std::fabs(sd) <= kZero) {
        r = PolarHDToXYZ(point, item.horizontalAngle, item.horizontalDistance, item.verticalAngle,
                         station_, instrumentHeight_, offset_, verticalFlag_);
        point.u = 0.0f;
    } else {
        r = PolarSDToXYZ(point, item.horizontalAngle, sd, item.verticalAngle, station_,
                         instrumentHeight_, offset_, verticalFlag_);
        point.u = static_cast<float>(sd);
    }
    if (!r)
        return -5;
    distance_ = sd;
    return 1;
}

// The output values stay untouched when the reply cannot be parsed. The mode change requested by
// setMode is made in either case.
int CTSMeasure::ReadAngles(double* v, double* h, int* status, int setMode, int checkMode) {
    if (!link_.SendC32())
        return 0;
    _RECEIVE_ITEM item;
    // The reply is read before ParseReply40 starts, which matters because the parser itself asks
    // the instrument for its angle flag.
    const bool parsed = link_.ParseReply40(link_.ReadReply(500), &item);
    if (parsed) {
        *v = item.verticalAngle;
        *h = item.horizontalAngle;
        const char digit = item.status[1];
        *status = digit >= '0' && digit <= '9' ? digit - '0' : 0;
        if (item.targetStatus != '?')
            tracking_ = 1;
        if (item.battery != '3')
            battery_ = 1;
    }
    if (setMode) {
        const int r = SetMeasureMode(4);
        link_.Pause(100);
        // With checkMode, a refused mode change returns 0 after the output values have been
        // written but before h_ and v_ take them over.
        if (checkMode && !r)
            return r;
    }
    if (!parsed)
        return 0;
    h_ = item.horizontalAngle;
    v_ = item.verticalAngle;
    return 1;
}

// The result is that of SetC4B alone. After a success, replies still queued are read away so that
// the next command does not meet them.
int CTSMeasure::StopJog() {
    link_.Pause(100);
    link_.Jog(0, 0);
    const int r = link_.SetC4B(0);
    if (r)
        link_.Drain();
    return r;
}

// C4B goes on before the jog, the reverse of StopJog's order. If the jog is refused, StopJog
// undoes this.
int CTSMeasure::StartJog(int speed, int startJog) {
    link_.Pause(150);
    link_.SetC4B(1);
    if (startJog && !Jog(0, speed)) {
        StopJog();
        return 0;
    }
    return 1;
}

// Asks for two echoes in a row, so a single lucky one on a bad network is not enough. Successes do
// not reset the failure count; with no answers at all it gives up after 30 tries of up to 1.6 s,
// about 48 s.
int CTSMeasure::Ping() {
    int consecutive = 0, failures = 0;
    while (failures < 30) {
        if (reach_->Echo(address_, std::chrono::milliseconds(1600))) {
            if (++consecutive >= 2)
                return 1;
        } else {
            consecutive = 0;
            ++failures;
        }
    }
    return 0;
}

// Makes a second attempt 15 s after a failed first one. The result is that of the final text
// message, so it is 1 only if the instrument took that as well.
int CTSMeasure::Reconnect() {
    bool ok = Ping();
    if (ok) {
        link_.Shutdown();
        ok = link_.Connect(address_, "", nullptr);
    }
    if (!ok) {
        link_.Pause(15000);
        if (!Ping())
            return 0;
        link_.Shutdown();
        if (!link_.Connect(address_, "", nullptr))
            return 0;
    }
    SetVerticalFlag(verticalFlag_);
    return link_.SetText(kConnectingText);
}

// Runs on the line job's worker thread, so it may not call TurnTo or WaitForReply, which would
// start a second worker. A result of 1 means the link is back, whether or not the telescope turned
// back.
int CTSMeasure::ReconnectDuringJob() {
    if (!link_.IsConnected())
        return 0;
    bool ok = Ping();
    if (ok) {
        link_.Shutdown();
        link_.Pause(500);
        ok = link_.Connect(address_, "", nullptr);
    }
    if (!ok) {
        link_.Pause(20000);
        if (!Ping() || !link_.Connect(address_, "", nullptr))
            return 0;
    }
    SetVerticalFlag(verticalFlag_);
    link_.SetText(kConnectingText);
    StopJog();
    // The telescope ran on while the link was silent: go back by what the fastest jog
    // covers in a second, so that no part of the line is skipped.
    const double runOut = JogSpeedToDegPerSec(40);
    runOutHalf_ = runOut / 2.0;
    // Travelling forwards from 1.0 degree, the target is 1.0 - 3.45 = -2.45, folded to 357.55;
    // travelling backwards it is 4.45.
    double h = h_ - (lineDirection_ < 1 ? -runOut : runOut);
    // Folded: the turn command has no room for a sign.
    NormalizeAngle360(h);
    for (int i = 0; i < 3 && Ping(); ++i)
        if (link_.TurnAbsolute(DegToPackedDMS(h, 0), DegToPackedDMS(v_, 0)))
            break;
    // A fixed pause gives the turn time to finish, as the usual wait for a reply is not available
    // on this thread.
    link_.Pause(2000);
    _RECEIVE_ITEM item;
    // The job measures its progress from h_, so the angle actually reached replaces the one from
    // before the break. If this read fails, the old angle stays.
    if (link_.SendC31() && link_.ParseReply33(link_.ReadReply(500), &item))
        h_ = item.horizontalAngle;
    return 1;
}

// Returns a copy, so the caller can go through it while the job's thread keeps adding points.
std::vector<_RECEIVE_ITEM> CTSMeasure::ReceivedItems() const {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    return items_;
}

void CTSMeasure::ClearReceivedItems() {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    items_.clear();
}

// Does nothing unless the job name is a plain file name, which keeps the log inside logFolder_.
void CTSMeasure::AppendLog(const std::string& line) {
    if (!IsPlainFileName(jobName_))
        return;
    std::string text;
    // The file is opened in binary mode, so each line feed gets its carriage return here.
    for (char c : line) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    try {
        platform::File file;
        if (!file.Open(logFolder_ + jobName_ + ".txt",
                       platform::open_flags::kWrite | platform::open_flags::kCreate |
                           platform::open_flags::kNoTruncate | platform::open_flags::kBinary))
            return;
        file.SeekToEnd();
        file.Write(text.data(), text.size());
        file.Close();
    } catch (const platform::FileException&) {
        // A log that cannot be written is skipped; the job goes on.
    }
}

void CTSMeasure::LogReconnect(bool success, int64_t startMs) {
    const platform::LocalTime t = platform::GetLocalTime();
    char head[96];
    std::snprintf(head, sizeof head, "           %02d:%02d:%02d   [%03d]  %s  TIME:", t.hour,
                  t.minute, t.second, reconnectCount_.load(), success ? "SUCCESS" : "FAILED");
    AppendLog(std::string(head) + Seconds2((NowMs() - startMs) / 1000.0) + "[s]  " +
              (battery_ ? "Battery : OK\n" : "Battery : LOW\n"));
}

// Blocks until the line is over. Returns -4 when the span was covered and the jog stopped, and 0
// when the job could not start, was given up or failed.
int CTSMeasure::StartLineJob(double start, double end, int direction, int speed) {
    // The sign of the speed carries the direction from here on.
    jogSpeed_ = direction * speed;
    jobAborted_ = 0;
    if (jobState_ == 1000)
        jobState_ = 0;
    if (liveViewPause == 0) {
        // The live view's picture thread clears the request when it has paused; a view
        // that has gone away must not hold the job for ever.
        liveViewRequest = 2;
        const int64_t until = NowMs() + 5000;
        while (liveViewRequest != 0 && NowMs() < until)
            link_.Pause(10);
    }
    link_.Drain();
    link_.Stop();
    if (!StartJog(jogSpeed_, 1))
        return 0;
    lineStart_ = start;
    lineEnd_ = end;
    lineDirection_ = direction;
    tiltStopped_ = 0;
    RunWorker(&CTSMeasure::LineJobThread);
    if (tiltStopped_)
        platform::ShowMessage(platform::LoadString(kIdsTiltError, kTexts));
    // goOn_ is also 0 after a tilt stop or a failed reconnection. It is set back before StopJog,
    // which runs however the job ended.
    const bool aborted = goOn_ == 0;
    if (aborted)
        goOn_ = 1;
    const int stopped = StopJog();
    if (jobAborted_ || !stopped || aborted)
        return 0;
    link_.Pause(50);
    return -4;
}

// Picks the speed that suits the last reply and sends it only once enough replies agree, so that a
// single odd reply does not change the jog.
void CTSMeasure::AdjustJogSpeed(char motion) {
    const int sign = jogSpeed_ < 0 ? -1 : 1;
    // A fifth of the job's speed, but at least 3: 40 gives 8, while 10 gives 3 rather than 2.
    const int fifth = sign * std::max(3, std::abs(jogSpeed_) / 5);
    const int64_t now = NowMs();
    int ask = speedSent_;
    switch (speedMode_) {
        case SpeedMode::Normal:
            slowSinceMs_ = -1;
            lastSlowMs_ = -1;
            ask = jogSpeed_;
            break;
        case SpeedMode::Slow:
            if (slowSinceMs_ < 0)
                slowSinceMs_ = now;
            if (now - slowSinceMs_ >= 500)
                ask = fifth;
            break;
        case SpeedMode::StopWait:
            // Stops a telescope that is still moving. When it already stands, a change to the
            // other letter restarts the 300 ms wait.
            if (speedSent_ != 0 || (motion != lastMotion_ && (motion == 'Z' || motion == 'Y'))) {
                link_.Jog(0, 0);
                speedSent_ = 0;
                lastSlowMs_ = now;
                speedCounter_ = 0;
            }
            // After the rest, a slow push is asked for. Once it has been sent, the next reply in
            // this mode stops the telescope again, so it advances in short steps.
            if (lastSlowMs_ >= 0 && now - lastSlowMs_ >= 300)
                ask = fifth;
            break;
    }
    lastMotion_ = motion;
    if (ask == speedSent_)
        return;
    if (ask == speedAsked_) {
        ++speedCounter_;
    } else {
        speedAsked_ = ask;
        speedCounter_ = 1;
    }
    // The first differing request sets the counter to 1, so the speed goes out on the eleventh
    // reply asking for the same value.
    if (speedCounter_ > 10) {
        Jog(0, ask);
        speedSent_ = ask;
        speedCounter_ = 0;
    }
}

void CTSMeasure::LineJobThread() {
    RunLineJob();
}

void CTSMeasure::RunLineJob() {
    goOn_ = 1;
    // The length to cover in the job's direction. Forwards from 350 to 10 with wrap_ set gives
    // -340 + 360 = 20; from 10 to 350 with wrap_ set gives 700, brought back to 340.
    double span = lineDirection_ < 1 ? lineStart_ - lineEnd_ : lineEnd_ - lineStart_;
    if (wrap_)
        span += 360.0;
    if (span > 370.0)
        span -= 360.0;
    const int keptWait = waitTime_;
    // Short reads let the silence check at the top of the loop run often: after two empty reads
    // 2000 ms have passed, more than the 1500 allowed. The caller's wait is put back at the end
    // and during a reconnection.
    waitTime_ = 1000;
    double travelled = 0.0;
    const int sign = lineDirection_ < 1 ? -1 : 1;

    ++lineNumber_;
    {
        const platform::LocalTime t = platform::GetLocalTime();
        char line[96];
        std::snprintf(line, sizeof line, "\n           %02d:%02d:%02d   NO.%03d Line Start \n",
                      t.hour, t.minute, t.second, lineNumber_);
        AppendLog(line);
    }

    // Assumes the telescope is already jogging at jogSpeed_, as StartLineJob has just told it to.
    auto resetSpeed = [&] {
        speedMode_ = SpeedMode::Normal;
        speedCounter_ = 0;
        speedAsked_ = speedSent_ = jogSpeed_;
        slowSinceMs_ = lastSlowMs_ = -1;
        lastMotion_ = 0;
    };
    resetSpeed();
    double previousH = h_;
    int64_t lastReply = NowMs();
    int64_t lastGood = lastReply;
    int stuck = 0;
    double stuckFrom = travelled;

    while (goOn_ && jobState_ != 1000) {
        if (NowMs() - lastReply > 1500) {
            goOn_ = 0;
            reconnecting_ = 1;
            liveViewRequest = 1;
            const int64_t started = NowMs();
            waitTime_ = keptWait;
            reconnectResult_ = ReconnectDuringJob();
            reconnecting_ = 0;
            if (!reconnectResult_) {
                liveViewRequest = 3;
                jobAborted_ = 1;
                jobState_ = 4000;
                ++reconnectCount_;
                LogReconnect(false, started);
                break;
            }
            waitTime_ = 1000;
            // ReconnectDuringJob turned back by twice runOutHalf_, 3.45 degrees, so the progress
            // goes back as well: 50 becomes 46.55, and 2 becomes 0.
            travelled = std::max(0.0, travelled - 2.0 * runOutHalf_);
            previousH = h_;
            goOn_ = 1;
            resetSpeed();
            link_.Drain();
            link_.Stop();
            StartJog(8 * sign, 1);
            // Records the slow restart speed. With speed control on, AdjustJogSpeed then returns
            // to jogSpeed_ after eleven good replies.
            speedAsked_ = speedSent_ = 8 * sign;
            liveViewRequest = 2;
            ++reconnectCount_;
            LogReconnect(true, started);
            // The time spent reconnecting must not count as silence, or the next pass would
            // reconnect again.
            lastReply = lastGood = NowMs();
            continue;
        }

        // Held to the end of this pass, jog commands included, and released by each continue or
        // break. The reconnection above runs without it.
        std::unique_lock<std::mutex> cycle(link_.section());
        const std::string reply = link_.ReadReply(waitTime_);
        if (reply.empty())
            continue;
        // Even a reply that cannot be parsed shows that the link is alive.
        lastReply = NowMs();
        _RECEIVE_ITEM item;
        if (!link_.ParseReply38(reply, &item)) {
            if (travelled > span)
                break;
            continue;
        }
        battery_ = item.battery != '3' ? 1 : 0;
        if (item.targetStatus == '?') {
            // Being out of level is tolerated for 10 s from the last level reply, so a short shake
            // does not end the line.
            if (NowMs() - lastGood > 10000) {
                link_.Jog(0, 0);
                tiltStopped_ = 1;  // told on the caller's thread: a worker shows no window
                goOn_ = 0;
                break;
            }
            continue;
        }
        lastGood = NowMs();
        if (item.targetStatus != 't' && item.targetStatus != '*') {
            link_.Jog(0, 0);
            tracking_ = 0;
            continue;
        }
        tracking_ = 1;

        // The short way round, so that a step over the 0/360 seam counts as a small one.
        const double h = ToDegrees(item.horizontalAngle, link_.angle_unit());
        const double step = sign * SignedAngleDiff(previousH, h);
        travelled += step;
        // A point is kept only if it has a distance and lies further along the line. Other replies
        // choose a slower speed mode from the motion character.
        if (item.slopeDistance > 0.001 && step > 0.0) {
            speedMode_ = SpeedMode::Normal;
            const bool inRange = !rangeCheck_ || (item.slopeDistance >= rangeMin_ &&
                                                  item.slopeDistance <= rangeMax_);
            if (inRange) {
                std::lock_guard<std::mutex> lock(itemsMutex_);
                items_.push_back(item);
            }
        } else {
            speedMode_ = item.motion == '0' ? SpeedMode::Slow : SpeedMode::StopWait;
        }
        h_ = item.horizontalAngle;
        v_ = item.verticalAngle;
        previousH = h;
        if (travelled > span)
            break;

        // Counts replies while the progress stays within 0.005 degrees of stuckFrom. The 101st in
        // a row sends the jog again, in case the telescope has stopped.
        if (std::fabs(travelled - stuckFrom) < 0.005) {
            if (++stuck > 100) {
                Jog(0, (speedControl_ == 1 ? 8 : 40) * sign);
                stuck = 0;
            }
        } else {
            stuck = 0;
            stuckFrom = travelled;
        }
        if (speedControl_ == 1)
            AdjustJogSpeed(item.motion);
    }
    // A jobState_ of 1000 is the request to end the job. It is answered with 5000, and jobAborted_
    // makes StartLineJob return 0.
    if (jobState_ == 1000) {
        jobState_ = 5000;
        jobAborted_ = 1;
        goOn_ = 0;
    }
    waitTime_ = keptWait;
    // Holds for one line only, so it has to be set again before the next line that crosses the
    // seam.
    wrap_ = 0;
}
