// The distortion-free copy of a 6000 x 4000 grey photograph by the sample camera: our
// correction, which finds its sources each run (searched on a grid of nodes, interpolated
// between them) and interpolates the photograph there, against OpenCV's remap with the
// same sources made beforehand, every pixel searched (bilinear). Each iteration runs both;
// the counters give both times, their ratio, the pixels that differ by more than a grey
// value, and the time the reference's maps took to make on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "calib/measure/calibrated_image.h"
#include "calib/measure/tests/opencv_undistort.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lensfit;

constexpr int kWidth = 6000, kHeight = 4000;

void BM_UndistortAgainstOpenCvRemap(benchmark::State& state) {
    CalibrationCamera camera;
    camera.px = camera.py = 0.0039;  // a 23.4 x 15.6 mm sensor
    camera.x0 = 11.8;
    camera.y0 = 7.7;
    camera.c[0] = 1e-4;
    camera.c[1] = -3e-7;
    camera.c[2] = 1.5e-5;
    camera.c[3] = -1e-5;
    camera.model = 2;
    CDib photo;
    photo.CreateImage(kWidth, kHeight, 8, 256, true, 0);
    cv::Mat source(kHeight, kWidth, CV_8U);
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j) {
            const uint8_t v = uint8_t(128 + 90 * std::sin(j / 11.0) * std::cos(i / 8.0));
            source.at<uint8_t>(i, j) = v;
            photo.SetPixel(&v, j, i, kModeGrey);
        }
    // The maps on one thread, as ours finds the same sources on several.
    cv::Mat mapX, mapY;
    const auto m0 = Clock::now();
    testing::CorrectionMaps(camera, kWidth, kHeight, mapX, mapY);
    const double maps = std::chrono::duration<double>(Clock::now() - m0).count();
    double ours = 0.0, reference = 0.0;
    long differ = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CDib out;
        if (MakeCalibratedImage(photo, camera, out) != CalibratedImageStatus::Ok)
            state.SkipWithError("the correction failed");
        const auto t1 = Clock::now();
        cv::Mat remapped;
        cv::remap(source, remapped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
        differ = 0;
        for (int i = 0; i < kHeight; i += 7)
            for (int j = 0; j < kWidth; j += 7) {
                uint8_t v = 0;
                out.GetPixel(&v, j, i, kModeGrey);
                differ += std::abs(int(v) - int(remapped.at<uint8_t>(i, j))) > 1;
            }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lensfit_ms"] = 1000.0 * ours / n;
    state.counters["opencv_ms"] = 1000.0 * reference / n;
    state.counters["ratio"] = ours / reference;
    state.counters["differ_by_more_than_1"] = double(differ);
    state.counters["maps_one_thread_ms"] = 1000.0 * maps;
    state.counters["threads"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_UndistortAgainstOpenCvRemap)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
