// The distortion-free copy of a 6000 x 4000 grey photograph by the sample camera: our
// correction, which finds its sources each run (searched on a grid of nodes, interpolated
// between them) and interpolates the photograph there, against OpenCV's remap with the
// same sources made beforehand, every pixel searched (bilinear).
//
// "cores:1" holds the process to one of its processors (OpenCV told to use one thread),
// "cores:0" leaves it all of them; "told:1" has our correction tell each row before it is
// made, as the measurement document does for its progress dialog. Each iteration runs both sides,
// in turns first; the counters are medians over the iterations: wall and CPU time (all threads) of
// each side and their ratios, the peak memory each side took above what was resident before (the
// reference's maps, made beforehand, besides), the pixels that differ by more than a grey
// value, the time the maps took on one thread, the processors used and the machine's load.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/bench_measure.h"
#include "calib/measure/calibrated_image.h"
#include "calib/measure/tests/opencv_undistort.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lensfit;

constexpr int kWidth = 6000, kHeight = 4000;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Fixture {
    CalibrationCamera camera;
    CDib photo;
    cv::Mat source, mapX, mapY;
    double mapsMs = 0.0;

    Fixture() {
        camera.px = camera.py = 0.0039;  // a 23.4 x 15.6 mm sensor
        camera.x0 = 11.8;
        camera.y0 = 7.7;
        camera.c[0] = 1e-4;
        camera.c[1] = -3e-7;
        camera.c[2] = 1.5e-5;
        camera.c[3] = -1e-5;
        camera.model = 2;
        photo.CreateImage(kWidth, kHeight, 8, 256, true, 0);
        source.create(kHeight, kWidth, CV_8U);
        for (int i = 0; i < kHeight; ++i)
            for (int j = 0; j < kWidth; ++j) {
                const uint8_t v = uint8_t(128 + 90 * std::sin(j / 11.0) * std::cos(i / 8.0));
                source.at<uint8_t>(i, j) = v;
                photo.SetPixel(&v, j, i, kModeGrey);
            }
        // The maps on one thread, as ours finds the same sources on several.
        const auto m0 = Clock::now();
        testing::CorrectionMaps(camera, kWidth, kHeight, mapX, mapY);
        mapsMs = 1000.0 * benchmeasure::Seconds(Clock::now() - m0);
    }
};

const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

struct Side {
    std::vector<double> wall, cpu, peak;
};

// Runs one side, its result freshly allocated and given back to the system first, so that
// both sides pay for the new image's memory as a program making one does.
template <typename Body>
void Measure(Side& side, const Body& body) {
    malloc_trim(0);
    const benchmeasure::PeakGrowth growth;
    const double c0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    body();
    side.wall.push_back(1000.0 * benchmeasure::Seconds(Clock::now() - t0));
    side.cpu.push_back(1000.0 * (ProcessCpuSeconds() - c0));
    side.peak.push_back(growth.MiB());
}

void BM_UndistortAgainstOpenCvRemap(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const bool oneCore = state.range(0) == 1;
    const bool told = state.range(1) == 1;
    int rowsTold = 0;
    const std::function<bool(int)> tell = [&](int) { return ++rowsTold > 0; };
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    const int openCvThreads = cv::getNumThreads();
    if (oneCore) {
        // The last processor this process may use (the first ones are the busiest).
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
        cv::setNumThreads(1);
    }
    cpu_set_t used;
    CPU_ZERO(&used);
    sched_getaffinity(0, sizeof used, &used);

    Side ours, reference;
    long differ = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        CDib out;
        cv::Mat remapped;
        auto runOurs = [&] {
            Measure(ours, [&] {
                if (MakeCalibratedImage(f.photo, f.camera, out, told ? tell : nullptr) !=
                    CalibratedImageStatus::Ok)
                    state.SkipWithError("the correction failed");
            });
        };
        auto runReference = [&] {
            Measure(reference, [&] {
                cv::remap(f.source, remapped, f.mapX, f.mapY, cv::INTER_LINEAR,
                          cv::BORDER_CONSTANT);
            });
        };
        if (oursFirst) {
            runOurs();
            runReference();
        } else {
            runReference();
            runOurs();
        }
        oursFirst = !oursFirst;
        differ = 0;
        for (int i = 0; i < kHeight; i += 7)
            for (int j = 0; j < kWidth; j += 7) {
                uint8_t v = 0;
                out.GetPixel(&v, j, i, kModeGrey);
                differ += std::abs(int(v) - int(remapped.at<uint8_t>(i, j))) > 1;
            }
    }
    if (told && rowsTold != kHeight * int(state.iterations()))
        state.SkipWithError("not every row was told");
    if (oneCore) {
        sched_setaffinity(0, sizeof all, &all);
        cv::setNumThreads(openCvThreads);
    }
    using benchmeasure::Median;
    const double oursWall = Median(ours.wall), refWall = Median(reference.wall);
    const double oursCpu = Median(ours.cpu), refCpu = Median(reference.cpu);
    state.counters["lensfit_ms"] = oursWall;
    state.counters["opencv_ms"] = refWall;
    state.counters["ratio"] = oursWall / refWall;
    state.counters["lensfit_cpu_ms"] = oursCpu;
    state.counters["opencv_cpu_ms"] = refCpu;
    state.counters["cpu_ratio"] = oursCpu / refCpu;
    state.counters["lensfit_peak_mib"] = Median(ours.peak);
    state.counters["opencv_peak_mib"] = Median(reference.peak);
    state.counters["opencv_maps_mib"] =
        double(f.mapX.total() * f.mapX.elemSize() + f.mapY.total() * f.mapY.elemSize()) /
        (1024.0 * 1024.0);
    state.counters["differ_by_more_than_1"] = double(differ);
    state.counters["maps_one_thread_ms"] = f.mapsMs;
    state.counters["cores"] = double(CPU_COUNT(&used));
    double load[1] = {0.0};
    getloadavg(load, 1);
    state.counters["load_1min"] = load[0];
}
BENCHMARK(BM_UndistortAgainstOpenCvRemap)
    ->ArgNames({"cores", "told"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

}  // namespace
