// One calibration of a generated target-sheet project (7 images of 100 targets, 0.3 pixels of
// noise, distortion k1, k2, p1, p2): Lensfit's run as the calibration document drives it
// (load, resection starts, bundle adjustment) against OpenCV's calibrateCamera on the same
// pixel points. Each iteration runs both; the counters give both times and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "calib/core/orientation.h"
#include "calib/core/tests/calib_project.h"
#include "calib/core/tests/opencv_calibration.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_CalibrationAgainstOpenCv(benchmark::State& state) {
    using namespace lensfit;
    const testing::SheetProject project = testing::MakeProject(kDistRadial2Decentring, 7, 0.3);
    double ours = 0.0, reference = 0.0, focal = 0.0, focalRef = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        COrientation o;
        testing::LoadProject(project, testing::StartCamera(kDistRadial2Decentring), o);
        o.InitSingleOrientations();
        const bool ok = o.RunBundle(2);
        const auto t1 = Clock::now();
        const testing::ReferenceCamera ref = testing::CalibrateWithOpenCv(project);
        const auto t2 = Clock::now();
        if (!ok)
            state.SkipWithError("the bundle adjustment failed");
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
        focal = o.images[0].camera.focalLength;
        focalRef = ref.matrix.at<double>(0, 0) * project.truth.resolution.x;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lensfit_ms"] = 1000.0 * ours / n;
    state.counters["opencv_ms"] = 1000.0 * reference / n;
    state.counters["ratio"] = ours / reference;
    state.counters["f_lensfit"] = focal;
    state.counters["f_opencv"] = focalRef;
}
BENCHMARK(BM_CalibrationAgainstOpenCv)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
