// Triangulating 1 million random points and a 1000 x 1000 grid, with CGAL's Delaunay
// triangulation of the same points as the reference. Run each side in its own process
// (--benchmark_filter=Tin or =Cgal) to read its peak memory from the peak_rss_MB counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <random>
#include <vector>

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

const std::vector<CXYZ0>& Input(int kind) {
    static const std::vector<CXYZ0> random = RandomPoints(1000000);
    static const std::vector<CXYZ0> grid = GridPoints(1000);
    return kind == 0 ? random : grid;
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void Tin(benchmark::State& state) {
    const auto& pts = Input(static_cast<int>(state.range(0)));
    int triangles = 0;
    for (auto _ : state) {
        CTin tin;
        tin.SetPointCount(static_cast<int>(pts.size()));
        for (const CXYZ0& p : pts)
            tin.AddPoint(p.x, p.y, p.z);
        tin.TrimPoints();
        if (!tin.Build(0.0))
            state.SkipWithError("build failed");
        triangles = tin.triangles.GetSize();
        benchmark::DoNotOptimize(tin.triangles[0]);
    }
    state.counters["triangles"] = triangles;
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void Cgal(benchmark::State& state) {
    const auto& pts = Input(static_cast<int>(state.range(0)));
    size_t faces = 0;
    for (auto _ : state) {
        std::vector<Kernel::Point_2> in;
        in.reserve(pts.size());
        for (const CXYZ0& p : pts)
            in.emplace_back(p.x, p.y);
        Delaunay dt;
        dt.insert(in.begin(), in.end());  // spatially sorted insertion
        faces = dt.number_of_faces();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["triangles"] = static_cast<double>(faces);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

}  // namespace

// 0: 1 million random points; 1: 1000 x 1000 grid.
BENCHMARK(Tin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Cgal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
