// What the bundle benches against Ceres share: a side's rounds, the counters of the three
// sides (ours, Ceres' dense and sparse Schur) with the median ratio of ours to the faster, and
// a main that keeps Ceres on one thread.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_measure.h"

namespace benchmeasure {

struct BundleSide {
    std::vector<double> cpuMs, wallMs;
    double peakMiB = 0.0;  // own peak: the growth of the resident size
    double cost = 0.0;
    int passes = 0;
};

// Ours over the faster of the two Ceres sides in the last round.
inline double LastRoundRatio(const BundleSide (&sides)[3]) {
    return sides[0].cpuMs.back() / std::min(sides[1].cpuMs.back(), sides[2].cpuMs.back());
}

// The threads the process has now: OpenMP's pool stays once started, so read after the
// solvers ran it says whether Ceres' factorisation worked on more than one.
inline double ThreadCount() {
    return StatusValue("Threads");
}

// Ceres' sparse Schur factors with CHOLMOD, which starts OpenMP threads; OpenMP reads its
// thread count once, as the program loads, so the bench starts itself again with
// OMP_NUM_THREADS=1 before anything runs. Should that fail, it runs as it is: every side's
// CPU time is the whole process's, so helper threads are counted either way.
inline int SingleThreadedMain(int argc, char** argv) {
    const char* threads = std::getenv("OMP_NUM_THREADS");
    if (threads == nullptr || std::strcmp(threads, "1") != 0) {
        setenv("OMP_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline void BundleVsCeresCounters(benchmark::State& st, const BundleSide (&sides)[3],
                                  const std::vector<double>& ratios) {
    const char* names[3] = {"ours", "dense", "sparse"};
    for (int k = 0; k < 3; ++k) {
        const std::string n = names[k];
        st.counters[n + "_cpu_ms"] = Median(sides[k].cpuMs);
        st.counters[n + "_wall_ms"] = Median(sides[k].wallMs);
        st.counters[n + "_peak_MB"] = sides[k].peakMiB;
        st.counters[n + "_cost"] = sides[k].cost;
        st.counters[n + "_passes"] = sides[k].passes;
    }
    st.counters["ratio_cpu"] = Median(ratios);
    st.counters["threads"] = ThreadCount();
}

}  // namespace benchmeasure
