// Smoothing long measured lines and inverting the 4 x 4 view transforms are the hot
// paths of the geometry library.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/geometry/matrix.h"
#include "core/geometry/polyline.h"

namespace {

CPolyline Contour(int count) {
    CPolyline p;
    for (int i = 0; i < count; ++i) {
        const double a = i * 0.01;
        p.AddVertex(CVertex(100.0 * std::cos(a), 80.0 * std::sin(a), 5.0 + std::sin(3.0 * a)));
    }
    return p;
}

void BM_SmoothCatmullRom(benchmark::State& state) {
    const CPolyline control = Contour(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CPolyline p = control;
        p.SmoothCatmullRom(8);
        benchmark::DoNotOptimize(p.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(BM_SmoothCatmullRom)->Arg(1000)->Arg(100000);

void BM_UpdateSmoothedBSpline(benchmark::State& state) {
    CPolyline p = Contour(static_cast<int>(state.range(0)));
    p.SetSmoothKind(CPolyline::kSmoothBSpline);
    for (auto _ : state) {
        p.UpdateSmoothed(8);
        benchmark::DoNotOptimize(p.GetSmoothedVertex(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(BM_UpdateSmoothedBSpline)->Arg(1000)->Arg(100000);

void BM_MatrixInverse4(benchmark::State& state) {
    const double m[16] = {0.8, -0.6, 0, 10, 0.6, 0.8, 0, -4, 0, 0, 1, 2, 0, 0, 0, 1};
    double work[16], inv[16];
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i)
            work[i] = m[i];
        benchmark::DoNotOptimize(MatrixInverse(4, work, inv));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixInverse4);

}  // namespace
