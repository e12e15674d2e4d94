/*
 * Reads wall-clock time from an installed function or else the system clock, and splits it into
 * local calendar fields. Current time always comes through TimeMilliseconds, with whole seconds
 * rounded down from it.
 */
#include "platform/base/time_stamp.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

std::mutex& ClockLock() {
    static std::mutex lock;
    return lock;
}

std::function<int64_t()>& Clock() {
    static std::function<int64_t()> clock;
    return clock;
}

// Rounds down where plain division would round toward zero: -1 gives -((1 + 999) / 1000) = -1, and
// -1000 also gives -1.
int64_t FloorSeconds(int64_t ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

int64_t TimeMilliseconds() {
    {
        std::lock_guard<std::mutex> guard(ClockLock());
        // The installed clock runs with the lock held, so it must not call TimeMilliseconds or
        // SetClock itself.
        if (Clock())
            return Clock()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t Time64() {
    return FloorSeconds(TimeMilliseconds());
}

LocalTime ToLocalTime(int64_t seconds, int millisecond) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = millisecond;
    lt.day_of_week = tm.tm_wday;
    return lt;
}

LocalTime GetLocalTime() {
    // One reading: two could straddle a second and give millisecond -1.
    int64_t ms = TimeMilliseconds();
    int64_t s = FloorSeconds(ms);
    // Rounding down keeps the remainder in 0..999 before 1970 too: ms = -1 gives s = -1 and 999.
    return ToLocalTime(s, static_cast<int>(ms - s * 1000));
}

void SetClock(std::function<int64_t()> milliseconds_now) {
    std::lock_guard<std::mutex> guard(ClockLock());
    Clock() = std::move(milliseconds_now);
}

}  // namespace platform
