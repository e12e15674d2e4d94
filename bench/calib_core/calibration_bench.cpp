// One calibration of a generated target-sheet project (7 images of 100 targets, 0.3 pixels of
// noise, distortion k1, k2, p1, p2): Lensfit's run as the calibration document drives it
// (load, resection starts, bundle adjustment) against OpenCV's calibrateCamera on the same
// pixel points. One iteration runs both, in turns first; the counters are medians of the
// process's CPU time (OpenCV may start threads) and of the wall time, their ratios, each side's
// peak resident growth and both focal lengths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_measure.h"
#include "calib/core/orientation.h"
#include "calib/core/tests/calib_project.h"
#include "calib/core/tests/opencv_calibration.h"

namespace {

struct Side {
    std::vector<double> cpuMs, wallMs;
    double peakMiB = 0.0;
    double focal = 0.0;
};

bool RunSide(int which, const lensfit::testing::SheetProject& project, Side& side) {
    using namespace lensfit;
    const benchmeasure::PeakGrowth growth(side.cpuMs.empty());
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = benchmeasure::ProcessCpuSeconds();
    bool ok = true;
    if (which == 0) {
        COrientation o;
        testing::LoadProject(project, testing::StartCamera(kDistRadial2Decentring), o);
        o.InitSingleOrientations();
        ok = o.RunBundle(2);
        side.focal = o.images[0].camera.focalLength;
    } else {
        const testing::ReferenceCamera ref = testing::CalibrateWithOpenCv(project);
        side.focal = ref.matrix.at<double>(0, 0) * project.truth.resolution.x;
    }
    side.cpuMs.push_back(1e3 * (benchmeasure::ProcessCpuSeconds() - cpu0));
    side.wallMs.push_back(1e3 * benchmeasure::Seconds(std::chrono::steady_clock::now() - wall0));
    side.peakMiB = std::max(side.peakMiB, growth.MiB());
    return ok;
}

void BM_CalibrationAgainstOpenCv(benchmark::State& state) {
    using namespace lensfit;
    const testing::SheetProject project = testing::MakeProject(kDistRadial2Decentring, 7, 0.3);
    Side sides[2];  // Lensfit, OpenCV
    std::vector<double> cpuRatios, wallRatios;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = (k + round) % 2;
            if (!RunSide(which, project, sides[which])) {
                state.SkipWithError("the bundle adjustment failed");
                return;
            }
        }
        ++round;
        cpuRatios.push_back(sides[0].cpuMs.back() / sides[1].cpuMs.back());
        wallRatios.push_back(sides[0].wallMs.back() / sides[1].wallMs.back());
    }
    state.counters["lensfit_cpu_ms"] = benchmeasure::Median(sides[0].cpuMs);
    state.counters["opencv_cpu_ms"] = benchmeasure::Median(sides[1].cpuMs);
    state.counters["lensfit_ms"] = benchmeasure::Median(sides[0].wallMs);
    state.counters["opencv_ms"] = benchmeasure::Median(sides[1].wallMs);
    state.counters["ratio_cpu"] = benchmeasure::Median(cpuRatios);
    state.counters["ratio"] = benchmeasure::Median(wallRatios);
    state.counters["lensfit_peak_MB"] = sides[0].peakMiB;
    state.counters["opencv_peak_MB"] = sides[1].peakMiB;
    state.counters["f_lensfit"] = sides[0].focal;
    state.counters["f_opencv"] = sides[1].focal;
}
BENCHMARK(BM_CalibrationAgainstOpenCv)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace
