// Range sampling without scanning: statistics of raw samples and range words, their median
// filters, and the search for the receiver attenuator that brings the return intensity
// into a window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

// Larger requests are refused before anything is allocated for them.
constexpr int32_t kMaxSamples = SCN_MAX_FILE_BYTES / 12;

// A sample is three words: range, start intensity and return intensity. The range counts only when
// a return was seen as well. MeasureRawSamples applies the same condition when it sums ranges, so
// its two passes cover the same samples.
bool ValidSample(const int32_t* s) {
    return s[2] > 0 && s[0] > 0;
}

// Index (0, 1 or 2) of the median of three values.
int MedianOfThree(int32_t a, int32_t b, int32_t c) {
    // Ties count as ordered, so 5, 5, 9 gives index 1. For 7, 3, 5 neither the second nor the
    // first value lies between the other two, which leaves index 2.
    if ((a <= b && b <= c) || (c <= b && b <= a))
        return 1;
    if ((b <= a && a <= c) || (c <= a && a <= b))
        return 0;
    return 2;
}

// A text log created anew; CR LF line ends as the program's other text files.
std::optional<platform::StdioFile> CreateLog(const std::string& path, bool report) {
    platform::StdioFile file;
    platform::FileException error(platform::FileException::Cause::None, path);
    using namespace platform::open_flags;
    if (!file.Open(path, kWrite | kCreate | kText, &error)) {
        // The raw sample log wants the failure shown to the user; the attenuator test passes false
        // and runs on without a log.
        if (report)
            platform::ReportError(error);
        return std::nullopt;
    }
    return file;
}

}  // namespace

// Filters in place with a window that looks forward: sample i becomes the median of samples i, i+1
// and i+2. Only the first sample of a window is written and the next window starts behind it, so
// the medians are taken from unfiltered values.
void CScanComm::MedianFilterSamples(int32_t n, int32_t* samples) {
    if (n <= 0 || !samples)
        return;
    for (int32_t i = 0; i < n - 3; ++i) {
        int32_t* s = samples + 3 * i;
        if (ValidSample(s) && ValidSample(s + 3) && ValidSample(s + 6)) {
            // The whole triple is copied, which keeps the intensities together with the range they
            // were measured with.
            const int pick = MedianOfThree(s[0], s[3], s[6]);
            if (pick != 0)
                std::copy(s + 3 * pick, s + 3 * pick + 3, s);
        } else {
            // An invalid sample voids each window it lies in: in a long run, a dropout at index 5
            // also voids samples 3 and 4.
            s[0] = 0, s[1] = -1, s[2] = -1;
        }
    }
    // The last three samples get no median. A return intensity of -1 makes ValidSample refuse
    // them, while their range and start words stay. With n of 3 or less the loop above does
    // nothing and no sample survives.
    for (int32_t i = std::max(0, n - 3); i < n; ++i)
        samples[3 * i + 2] = -1;
}

void CScanComm::MedianFilterRanges(int32_t n, int32_t* ranges) {
    if (n <= 0 || !ranges)
        return;
    // Same forward window as for samples, but on single words: 50, 90, 60 stores 60 in the first
    // place, and one word that is not positive turns the result into -1.
    for (int32_t i = 0; i < n - 3; ++i) {
        int32_t* r = ranges + i;
        if (r[0] > 0 && r[1] > 0 && r[2] > 0)
            r[0] = r[MedianOfThree(r[0], r[1], r[2])];
        else
            r[0] = -1;
    }
    for (int32_t i = std::max(0, n - 3); i < n; ++i)
        ranges[i] = -1;
}

// Computes the statistics in two passes, because the deviations need the finished mean. Returns 1
// with zero range statistics when the read worked but no range was valid, so callers must look at
// the counts as well.
int CScanComm::MeasureRawSamples(int32_t n, RangeStats& stats, int filter,
                                 const std::string& logPath) {
    stats = {};
    if (!m_hScanner || n <= 0)
        return 0;
    if (n > kMaxSamples) {
        m_nStatus = SCN_ERR_MEMORY;
        return 0;
    }
    std::vector<int32_t> samples;
    try {
        samples.resize(static_cast<std::size_t>(n) * 3);
    } catch (const std::bad_alloc&) {
        m_nStatus = SCN_ERR_MEMORY;
        return 0;
    }
    if (!ReadBlock6(n, samples.data()))
        return 0;
    if (filter)
        MedianFilterSamples(n, samples.data());

    // The sums are 64-bit since two large words could already overflow 32 bits.
    int64_t startSum = 0, returnSum = 0, rangeSum = 0;
    int32_t starts = 0, returns = 0, ranges = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t* s = &samples[3 * static_cast<std::size_t>(i)];
        if (s[1] > 0)
            startSum += s[1], ++starts;
        // Returns and ranges are counted apart: a sample with a return but no range still adds to
        // the mean return intensity.
        if (s[2] > 0) {
            returnSum += s[2], ++returns;
            if (s[0] > 0)
                rangeSum += s[0], ++ranges;
        }
    }
    stats.validStarts = starts;
    stats.validReturns = returns;
    stats.validRanges = ranges;
    stats.meanRange = ranges ? static_cast<double>(rangeSum) / ranges : 0.0;
    stats.meanStart = starts ? static_cast<int32_t>(startSum / starts) : 0;
    stats.meanReturn = returns ? static_cast<int32_t>(returnSum / returns) : 0;
    if (ranges > 0) {
        double squares = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t* s = &samples[3 * static_cast<std::size_t>(i)];
            if (!ValidSample(s))
                continue;
            // Ranges 100, 102 and 107 have mean 103 and deviations -3, -1 and 4: maxDev is 4, and
            // stdDev is the root of 26 / 3, about 2.94. maxDev keeps its sign; only the comparison
            // uses magnitudes.
            const double deviation = s[0] - stats.meanRange;
            if (std::fabs(deviation) > std::fabs(stats.maxDev))
                stats.maxDev = deviation;
            squares += deviation * deviation;
        }
        stats.stdDev = std::sqrt(squares / ranges);
    }

    if (!logPath.empty()) {
        auto log = CreateLog(logPath, true);
        // A requested log is part of the result: if it cannot be created or written, the call
        // returns 0 even though stats is already filled. With the filter on, the rows hold the
        // filtered samples.
        if (!log)
            return 0;
        try {
            log->WriteString(platform::Format("Total Measurements,%d\n", n));
            log->WriteString(platform::Format("Valid Measurements,%d\n", stats.validRanges));
            log->WriteString(platform::Format("StartInt(Ave),%d\n", stats.meanStart));
            log->WriteString(platform::Format("RetInt(Ave),%d\n", stats.meanReturn));
            log->WriteString(
                platform::Format("Range(Ave),%d\n", static_cast<int>(stats.meanRange)));
            log->WriteString(platform::Format("StdError,%lf\n", stats.stdDev));
            log->WriteString(platform::Format("MaxError,%lf\n", stats.maxDev));
            log->WriteString("\n");
            log->WriteString("Range,StartInt,RetInt\n");
            for (int32_t i = 0; i < n; ++i) {
                const int32_t* s = &samples[3 * static_cast<std::size_t>(i)];
                log->WriteString(platform::Format("%d,%d,%d\n", s[0], s[1], s[2]));
            }
            log->Close();
        } catch (const platform::FileException& e) {
            log->Abort();
            platform::ReportError(e);
            return 0;
        }
    }
    return 1;
}

// Works on range words only, without intensities, and gives its results in metres. The outputs are
// cleared first, so they hold zeros after any failure.
int CScanComm::GetRangeStats(int32_t n, double& mean, double& stdDev, double& maxDev,
                             int32_t& valid, int filter) {
    mean = stdDev = maxDev = 0.0;
    valid = 0;
    if (!m_hScanner || n <= 0)
        return 0;
    if (n > kMaxSamples) {
        m_nStatus = SCN_ERR_MEMORY;
        return 0;
    }
    std::vector<int32_t> words;
    try {
        words.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        m_nStatus = SCN_ERR_MEMORY;
        return 0;
    }
    if ((m_nStatus = SCN_GetRanges(m_hScanner, n, words.data())) != 0)
        return 0;
    if (filter)
        MedianFilterRanges(n, words.data());
    double sum = 0.0;
    // A word counts tenths of a millimetre, so 123456 adds 12.3456. Words of zero or less, which
    // include those the filter set to -1, are left out.
    for (int32_t w : words)
        if (w > 0)
            sum += w / 10000.0, ++valid;
    // Guards the divisions below. m_nStatus is 0 here because the read itself succeeded.
    if (valid == 0)
        return 0;
    mean = sum / valid;
    double squares = 0.0;
    for (int32_t w : words) {
        if (w <= 0)
            continue;
        const double deviation = w / 10000.0 - mean;
        if (std::fabs(deviation) > std::fabs(maxDev))
            maxDev = deviation;
        squares += deviation * deviation;
    }
    stdDev = std::sqrt(squares / valid);
    return 1;
}

// Sets the attenuator, measures n samples and moves the attenuator until the mean return intensity
// lies between lowLimit and highLimit, both included. A higher attenuator value is taken to weaken
// the return. On success the scanner is left at current.
int CScanComm::RunAttenuatorRangeTest(int32_t n, int32_t start, int32_t lowest, int32_t highest,
                                      int32_t lowLimit, int32_t highLimit, int32_t& current,
                                      int32_t& result, const std::string& logPath) {
    if (!m_hScanner || n <= 0)
        return 0;
    std::optional<platform::StdioFile> log;
    if (!logPath.empty())
        log = CreateLog(logPath, false);
    // A log that fails part-way is dropped; the run itself goes on.
    auto write = [&](const std::string& text) {
        if (!log)
            return;
        try {
            log->WriteString(text);
            log->Flush();
        } catch (const platform::FileException&) {
            log->Abort();
            log.reset();
        }
    };
    write(
        "Atten,Range(Ave),RangeErr(StdDev),RangeErr(Max),StartInt(Ave),RetInt(Ave),"
        "ValidRangeCount,ValidStartIntCount,ValidRetIntCount\n");
    // Exits after this point pass through here so that the log gets closed; a failing close does
    // not change the result.
    auto finish = [&](int r) {
        if (log) {
            try {
                log->Close();
            } catch (const platform::FileException&) {
                log->Abort();
            }
        }
        return r;
    };

    result = 0;
    // The start value is sent as given; only later values are held between lowest and highest.
    current = start;
    int32_t step = 10;
    int previous = 0;
    for (int steps = 0;;) {
        if (!SetRecvAtten(current)) {
            write(platform::Format("%d\n", current));
            return finish(0);
        }
        RangeStats s;
        if (!MeasureRawSamples(n, s, 0, {}))
            return finish(0);
        write(platform::Format("%d,%lf,%lf,%lf,%d,%d,%d,%d,%d\n", current, s.meanRange, s.stdDev,
                               s.maxDev, s.meanStart, s.meanReturn, s.validRanges, s.validStarts,
                               s.validReturns));
        // Without this test the mean of 0 would pass as a measured intensity, and a window
        // starting at 0 would accept it as success.
        if (s.validReturns == 0)
            return finish(0);
        int direction;
        if (s.meanReturn < lowLimit) {
            direction = -1;
        } else if (s.meanReturn > highLimit) {
            direction = 1;
        } else {
            result = s.meanReturn;
            return finish(1);
        }
        // A change of direction means the window was stepped over, so the step halves: 10, 5, 2,
        // 1, then 0 ends the search. If 0 and 10 are too strong and 20 too weak, the search can go
        // on to 15, 17 and 16 and stop at 16.
        if (previous != 0 && direction != previous) {
            step /= 2;
            if (step == 0)
                return finish(1);
        }
        // Computed in 64 bits so that a value near the end of the 32-bit range cannot overflow
        // before it is clamped.
        const int64_t next = std::min<int64_t>(
            std::max<int64_t>(int64_t(current) + int64_t(direction) * step, lowest), highest);
        // The attenuator is already at its limit and cannot move further, so this counts as
        // success although the intensity lies outside the window.
        if (next == current) {
            result = s.meanReturn;
            return finish(1);
        }
        current = static_cast<int32_t>(next);
        // Bounds the run where the intensity keeps pointing the same way over a very wide
        // attenuator range.
        if (++steps >= 300)
            return finish(0);
        previous = direction;
    }
}
