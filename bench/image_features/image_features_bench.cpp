// Feature extraction on a 6000 x 4000 grey image, whole runs of the extractor at the
// reductions and arithmetic variants the callers use, and the Canny edges, each with its own
// CPU time and peak memory. The comparisons with OpenCV's goodFeaturesToTrack and Canny on
// the same scene are a separate program, built when OpenCV is installed.
#include <benchmark/benchmark.h>

#include "bench/bench_measure.h"
#include "bench/image_features/bench_scene.h"
#include "image/features/edge_detectors.h"
#include "image/features/feature_extractor.h"

namespace {

void BM_MainEFP(benchmark::State& state) {
    const auto& scene = bench_scene::Scene();
    const int reduce = static_cast<int>(state.range(0));
    const int integer = static_cast<int>(state.range(1));
    int points = 0;
    benchmeasure::Side run;
    for (auto _ : state)
        benchmeasure::RunSide(run, [&] {
            CExtractFP fp;
            int rc = fp.MainEFP(scene.data(), bench_scene::kWidth, bench_scene::kHeight, 0, 50,
                                reduce, integer);
            if (rc != 0)
                state.SkipWithError("extraction failed");
            points = fp.FeaturePoints.GetSize();
            benchmark::DoNotOptimize(points);
        });
    state.counters["points"] = points;
    state.counters["cpu_ms"] = benchmeasure::Median(run.cpuMs);
    benchmeasure::MemoryCounters(state, run, "ours");
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(bench_scene::kWidth) * bench_scene::kHeight * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MainEFP)
    ->ArgNames({"reduce", "integer"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CannyEdge(benchmark::State& state) {
    const auto& scene = bench_scene::Scene();
    std::vector<uint8_t> work;
    benchmeasure::Side run;
    for (auto _ : state) {
        state.PauseTiming();
        work = scene;
        state.ResumeTiming();
        benchmeasure::RunSide(run, [&] {
            CCannyEdge canny;
            int t = canny.EstimateThreshold(work.data(), bench_scene::kWidth, bench_scene::kHeight);
            canny.SetParams(t, 2 * t, 15, 1, 0);
            canny.Detect(work.data(), bench_scene::kWidth, bench_scene::kHeight);
            benchmark::DoNotOptimize(work.data());
        });
    }
    state.counters["cpu_ms"] = benchmeasure::Median(run.cpuMs);
    benchmeasure::MemoryCounters(state, run, "ours");
}
BENCHMARK(BM_CannyEdge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
