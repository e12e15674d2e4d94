// Triangulating 1 million random points and 500 x 500, 1000 x 1000 and 2000 x 2000 grids,
// with CGAL's Delaunay triangulation of the same points as the reference.
//
// TinVsCgal runs the two builds alternately in one process (the order swapping each
// round) and reports the median of the per-round ratios of the builds' CPU times, which
// holds up on a loaded machine far better than two separate timings; each side's peak memory is
// read from the kernel's high-water mark, reset before each build. Tin and Cgal run one side alone,
// for profiling and for counting instructions and page faults with perf stat.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

std::vector<CXYZ0> RandomPoints(int n) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<CXYZ0> pts(static_cast<size_t>(n));
    for (CXYZ0& p : pts)
        p.Set(u(rng), u(rng), u(rng) * 0.01);
    return pts;
}

std::vector<CXYZ0> GridPoints(int side) {
    std::vector<CXYZ0> pts;
    pts.reserve(static_cast<size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            pts.push_back({i * 1.0, j * 1.0, 0.001 * (i + j)});
    return pts;
}

// 0: 1 million random points; 1: 1000 x 1000 grid; 2: 2000 x 2000 grid; 3: 500 x 500
// grid (with 1 and 2, the grid's growth).
const std::vector<CXYZ0>& Input(int kind) {
    static std::vector<CXYZ0> sets[4];
    std::vector<CXYZ0>& s = sets[kind];
    if (s.empty())
        s = kind == 0 ? RandomPoints(1000000)
                      : GridPoints(kind == 1   ? 1000
                                   : kind == 2 ? 2000
                                               : 500);
    return s;
}

// The builds as measured: the input copied in, the triangles made.
int BuildTin(const std::vector<CXYZ0>& pts) {
    CTin tin;
    tin.SetPointCount(static_cast<int>(pts.size()));
    for (const CXYZ0& p : pts)
        tin.AddPoint(p.x, p.y, p.z);
    tin.TrimPoints();
    if (!tin.Build(0.0))
        return -1;
    benchmark::DoNotOptimize(tin.triangles[0]);
    return tin.triangles.GetSize();
}

int BuildCgal(const std::vector<CXYZ0>& pts) {
    std::vector<Kernel::Point_2> in;
    in.reserve(pts.size());
    for (const CXYZ0& p : pts)
        in.emplace_back(p.x, p.y);
    Delaunay dt;
    dt.insert(in.begin(), in.end());  // spatially sorted insertion
    const auto faces = static_cast<int>(dt.number_of_faces());
    benchmark::DoNotOptimize(faces);
    return faces;
}

void Tin(benchmark::State& state) {
    const auto& pts = Input(static_cast<int>(state.range(0)));
    int triangles = 0;
    for (auto _ : state) {
        triangles = BuildTin(pts);
        if (triangles < 0)
            state.SkipWithError("build failed");
    }
    state.counters["triangles"] = triangles;
    state.counters["peak_rss_MB"] = benchmeasure::PeakRssMiB();
}

void Cgal(benchmark::State& state) {
    const auto& pts = Input(static_cast<int>(state.range(0)));
    int faces = 0;
    for (auto _ : state)
        faces = BuildCgal(pts);
    state.counters["triangles"] = faces;
    state.counters["peak_rss_MB"] = benchmeasure::PeakRssMiB();
}

// One iteration is one round: both builds, in swapped order every other round.
void TinVsCgal(benchmark::State& state) {
    const auto& pts = Input(static_cast<int>(state.range(0)));
    benchmeasure::Side tin, cgal;
    int triangles = 0, faces = 0;
    for (auto _ : state) {
        benchmeasure::RunRound(
            tin, [&] { triangles = BuildTin(pts); }, cgal, [&] { faces = BuildCgal(pts); });
        if (triangles < 0)
            state.SkipWithError("build failed");
    }
    // CPU medians, the rounds' ratio, and each side's own peak memory during a build.
    benchmeasure::PairCounters(state, tin, "tin", cgal, "cgal");
    state.counters["triangles"] = triangles;
    state.counters["cgal_faces"] = faces;
}

}  // namespace

BENCHMARK(TinVsCgal)
    ->Arg(0)
    ->Arg(3)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->MeasureProcessCPUTime();
BENCHMARK(Tin)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Cgal)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
