// A survey target the simulated scanner's angle scans see: a bright disc 0.1 m across at
// 20 m on a dark background, and raw range samples of 20 m whose returns lie in the
// attenuator's window.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"

namespace target_scene {

inline constexpr int32_t kRange20m = 133333;  // picoseconds

struct SimTarget {
    double h = 12.3456, v = -3.21;  // instrument angles, V minus the elevation (degrees)
    double radius = std::atan(0.05 / 20.0) * 180.0 / 3.141592653589793;
    scanner_sim::Point operator()(int32_t hw, int32_t vw) const {
        double h1 = AngleFromInt(hw), v1 = AngleFromInt(vw);
        CScanComm::FromHeadAngles(h1, v1);
        double dh = h1 - h;
        NormalizeDegrees180(dh);
        const double d = std::hypot(dh * std::cos(v * 3.141592653589793 / 180.0), v1 - v);
        const double edge = std::clamp((radius - d) / 0.02 + 0.5, 0.0, 1.0);
        return scanner_sim::Point{
            {hw, vw, kRange20m, 1000, static_cast<int32_t>(300 + 1500 * edge)}};
    }
};

// n samples (range, start intensity, return intensity) with 1 ps of scatter.
inline std::vector<int32_t> RangeSamples(int32_t /*attenuator*/, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i) {
        out.push_back(kRange20m + (i % 3) - 1);
        out.push_back(1000);
        out.push_back(1500);
    }
    return out;
}

}  // namespace target_scene
