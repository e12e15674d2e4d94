// Wall-clock time: seconds since 1970 and local calendar time. The clock is injectable so
// that tests never depend on the real time.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int day_of_week = 4;  // 0 = Sunday
};

// Seconds since 1970-01-01 UTC from the clock in force.
int64_t Time64();
// Milliseconds since 1970-01-01 UTC from the clock in force.
int64_t TimeMilliseconds();
// Local calendar time of now, or of a moment in seconds since 1970.
LocalTime GetLocalTime();
LocalTime ToLocalTime(int64_t seconds, int millisecond = 0);

// Installs a clock giving milliseconds since 1970 UTC; an empty function restores the
// system clock.
void SetClock(std::function<int64_t()> milliseconds_now);

}  // namespace platform
