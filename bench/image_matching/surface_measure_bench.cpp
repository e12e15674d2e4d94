// The automatic surface measurement on a 4000 x 3000 epipolar pair of a smooth surface
// (parallax 40 to 80 pixels), base step 10 pixels over nearly the whole image, with its own
// CPU time and peak memory (the growth of the resident size during the run, the pair's
// pyramids made beforehand). The correlation's reference, OpenCV's matchTemplate over the
// same windows, is sw_image_matching_opencv_bench.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_measure.h"
#include "core/geometry/polyline.h"
#include "image/matching/area_matcher.h"
#include "image/matching/tests/synthetic_pair.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

double Parallax(double x, double y) {
    return 60.0 + 12.0 * std::sin(x / 400.0) + 8.0 * std::cos(y / 300.0);
}

struct Pair {
    CImagePyramid left;
    CImagePyramid right;
    CPolyline region;
};

const Pair& ThePair() {
    static const Pair pair = [] {
        Pair p;
        synth::Texture texture(41, kWidth + 200);
        synth::Grey l;
        synth::Grey r;
        synth::RenderEpipolarPair(kWidth, kHeight, texture, Parallax, l, r);
        BuildImagePyramid(synth::ToDib(l), p.left);
        BuildImagePyramid(synth::ToDib(r), p.right);
        for (auto [x, y] :
             {std::pair{200.0, 100.0}, {3900.0, 100.0}, {3900.0, 2900.0}, {200.0, 2900.0}})
            p.region.AddVertex(CVertex(x, y, x - Parallax(x, y)));
        p.region.SetClosed();
        return p;
    }();
    return pair;
}

void Measure(benchmark::State& state, bool lsm) {
    const Pair& pair = ThePair();
    CAreaMatcher::SurfaceInput in;
    in.baseStep = 10;
    in.region = &pair.region;
    std::vector<CXYZ> grid;
    benchmeasure::Side run;
    for (auto _ : state)
        benchmeasure::RunSide(run, [&] {
            CAreaMatcher m;
            m.SetPyramids(&pair.left, &pair.right, 1);
            m.SetMinContrast(2.0);
            const int ok = lsm ? m.MeasureSurfaceLsm(in, grid) : m.MeasureSurfaceCorr(in, grid);
            benchmark::DoNotOptimize(ok);
        });
    state.counters["cpu_ms"] = benchmeasure::Median(run.cpuMs);
    benchmeasure::MemoryCounters(state, run, lsm ? "lsm" : "corr");
    int valid = 0;
    int within = 0;
    double sum = 0.0;
    for (const CXYZ& p : grid) {
        if (p.selected != 0)
            continue;
        ++valid;
        const double e = p.z - (p.x - Parallax(p.x, p.y));
        sum += e * e;
        within += std::fabs(e) <= 0.5;
    }
    state.counters["points"] = static_cast<double>(grid.size());
    state.counters["valid"] = valid;
    state.counters["rms_px"] = valid ? std::sqrt(sum / valid) : 0.0;
    state.counters["within_0.5px"] = valid ? static_cast<double>(within) / valid : 0.0;
}

void BM_SurfaceCorr(benchmark::State& state) {
    Measure(state, false);
}
void BM_SurfaceLsm(benchmark::State& state) {
    Measure(state, true);
}
BENCHMARK(BM_SurfaceCorr)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SurfaceLsm)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
