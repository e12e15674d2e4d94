// Reference for the feature benchmark: OpenCV's goodFeaturesToTrack (Shi-Tomasi corners)
// on the same 6000 x 4000 scene.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/image_features/bench_scene.h"

namespace {

void BM_GoodFeaturesToTrack(benchmark::State& state) {
    const auto& scene = bench_scene::Scene();
    cv::Mat image(bench_scene::kHeight, bench_scene::kWidth, CV_8UC1,
                  const_cast<uint8_t*>(scene.data()));
    std::vector<cv::Point2f> corners;
    for (auto _ : state) {
        cv::goodFeaturesToTrack(image, corners, static_cast<int>(state.range(0)), 0.01, 10.0);
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["points"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_GoodFeaturesToTrack)
    ->ArgName("maxCorners")
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
