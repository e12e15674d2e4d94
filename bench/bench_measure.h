// What the benchmarks measure besides Google Benchmark's own clock: the CPU time of the
// calling thread (the machines are shared, and wall time counts the others) and the
// memory a stretch of work takes; and the rounds of a comparison against a reference, with the
// counters they end in.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace benchmeasure {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double ThreadCpuMs() {
    return 1e3 * ThreadCpuSeconds();
}

// The CPU time of every thread of the process, for work that starts threads of its own.
inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The process's peak resident size so far, in MiB.
inline double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Resets the process's peak resident size to its current one; false where the kernel
// does not offer it.
inline bool ResetPeakRss() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The number after key in /proc/self/status (VmHWM, VmRSS in KiB; Threads); 0 when not
// found.
inline double StatusValue(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::stod(line.substr(n + 1));
    return 0.0;
}

// VmHWM (peak since the last reset) or VmRSS (current) in MiB.
inline double StatusMiB(const char* key) {
    return StatusValue(key) / 1024.0;
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// a[i] / b[i] for the rounds both have.
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

// The growth of the resident size over a stretch of work: what that work itself took, its
// inputs left out. With release, the memory the allocator keeps from earlier work is given
// back to the system first, so that pages freed by the side before are not reused unseen; a
// side's first round does that (it then also pays for its new pages once), the later rounds
// run on the allocator's heap as a program working image after image does. NaN where the
// kernel cannot reset the peak.
class PeakGrowth {
public:
    explicit PeakGrowth(bool release = true) {
        if (release)
            malloc_trim(0);
        reset_ = ResetPeakRss();
        before_ = StatusMiB("VmRSS");
    }
    double MiB() const {
        return reset_ ? std::max(0.0, StatusMiB("VmHWM") - before_)
                      : std::numeric_limits<double>::quiet_NaN();
    }

private:
    bool reset_ = false;
    double before_ = 0.0;
};

// One side of a comparison: each round's CPU and wall time in ms, and its own peak memory:
// the largest growth of the resident size during one of its rounds (the first one released).
struct Side {
    std::vector<double> cpuMs, wallMs;
    double peakMiB = 0.0;
};

// Whose CPU time a side is charged: the calling thread's (work on one thread, the others
// of a shared machine left out) or every thread's of the process (work that starts threads).
enum class CpuOf { Thread, Process };

// Runs work once as a round of side.
template <class Work>
void RunSide(Side& side, Work&& work, CpuOf cpu = CpuOf::Thread) {
    auto cpuSeconds = [cpu] {
        return cpu == CpuOf::Thread ? ThreadCpuSeconds() : ProcessCpuSeconds();
    };
    const PeakGrowth growth(side.cpuMs.empty());
    const double c0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    side.wallMs.push_back(1e3 * Seconds(std::chrono::steady_clock::now() - t0));
    side.cpuMs.push_back(1e3 * (cpuSeconds() - c0));
    side.peakMiB = std::max(side.peakMiB, growth.MiB());
}

// One round of both sides, ours first in every other round, so that neither always runs on
// the caches and pages the other left.
template <class Ours, class Theirs>
void RunRound(Side& ours, Ours&& oursWork, Side& theirs, Theirs&& theirsWork,
              CpuOf cpu = CpuOf::Thread) {
    if (ours.cpuMs.size() % 2 == 0) {
        RunSide(ours, oursWork, cpu);
        RunSide(theirs, theirsWork, cpu);
    } else {
        RunSide(theirs, theirsWork, cpu);
        RunSide(ours, oursWork, cpu);
    }
}

// <name>_peak_MB: the side's own peak memory.
inline void MemoryCounters(benchmark::State& state, const Side& side, const std::string& name) {
    state.counters[name + "_peak_MB"] = side.peakMiB;
}

// The counters of a comparison: each side's median CPU time as <name>_ms, the median of the
// rounds' ratios (ours over theirs) as "ratio", and both sides' memory counters.
inline void PairCounters(benchmark::State& state, const Side& ours, const std::string& oursName,
                         const Side& theirs, const std::string& theirsName) {
    state.counters[oursName + "_ms"] = Median(ours.cpuMs);
    state.counters[theirsName + "_ms"] = Median(theirs.cpuMs);
    state.counters["ratio"] = Median(Ratios(ours.cpuMs, theirs.cpuMs));
    MemoryCounters(state, ours, oursName);
    MemoryCounters(state, theirs, theirsName);
}

}  // namespace benchmeasure
