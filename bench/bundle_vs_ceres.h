// What the bundle benches against Ceres share: a side's rounds, and the counters of the three
// sides (ours, Ceres' dense and sparse Schur) with the median ratio of ours to the faster.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_measure.h"

namespace benchmeasure {

struct BundleSide {
    std::vector<double> cpuMs, wallMs;
    double growthMiB = 0.0;
    double cost = 0.0;
    int passes = 0;
};

// Ours over the faster of the two Ceres sides in the last round.
inline double LastRoundRatio(const BundleSide (&sides)[3]) {
    return sides[0].cpuMs.back() / std::min(sides[1].cpuMs.back(), sides[2].cpuMs.back());
}

inline void BundleVsCeresCounters(benchmark::State& st, const BundleSide (&sides)[3],
                                  const std::vector<double>& ratios) {
    const char* names[3] = {"ours", "dense", "sparse"};
    for (int k = 0; k < 3; ++k) {
        const std::string n = names[k];
        st.counters[n + "_cpu_ms"] = Median(sides[k].cpuMs);
        st.counters[n + "_wall_ms"] = Median(sides[k].wallMs);
        st.counters[n + "_peak_MB"] = sides[k].growthMiB;
        st.counters[n + "_cost"] = sides[k].cost;
        st.counters[n + "_passes"] = sides[k].passes;
    }
    st.counters["ratio_cpu"] = Median(ratios);
}

}  // namespace benchmeasure
