// The plane volume command's work on grid TINs of 1 and 10 million triangles: the volumes
// above and below a plane through the surface and the prism records the views draw, against
// a floor measured in alternating rounds of the same run: one plain pass over the same
// triangles summing each one's prism volume against the plane, with no cut at the plane and
// no record. The counters give each side's median processor time, the median of the rounds'
// ratios ours / floor, each side's own peak memory, our median wall time (the command is
// to take at most 2 s at 10 million triangles) and the records made.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"
#include "surface/tests/grid_tin.h"
#include "surface/volume.h"

namespace {

double Height(double x, double y) {
    return 40.0 * std::sin(x * 0.013) * std::cos(y * 0.011) + 0.02 * x +
           15.0 * std::sin((x + y) * 0.031);
}

// The floor: each triangle's plan area times the mean of its corners' heights over the
// plane, summed apart for the triangles whose mean lies above and below.
void FloorVolumes(const CTin& tin, const CReferencePlane& plane, double& above, double& below) {
    above = below = 0.0;
    const int n = tin.triangles.GetSize();
    for (int t = 0; t < n; ++t) {
        const CTriInfo& tri = tin.triangles[t];
        const CXYZTin& a = tin.points[tri.corner[0]];
        const CXYZTin& b = tin.points[tri.corner[1]];
        const CXYZTin& c = tin.points[tri.corner[2]];
        const double area = 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
        const double h = ((a.z - plane.GetZ(a.x, a.y)) + (b.z - plane.GetZ(b.x, b.y)) +
                          (c.z - plane.GetZ(c.x, c.y))) /
                         3.0;
        (h >= 0.0 ? above : below) += area * h;
    }
}

void BM_PlaneVolumeAgainstFloor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CTin tin;
    surface_test::MakeGridTin(tin, n, 0.0, 0.0, 1.0, Height);
    double xmin, xmax, ymin, ymax, zmin, zmax;
    tin.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    CReferencePlane plane;  // z = 0, through the middle of the heights
    plane.Compute();
    const CXYZ0 lower(xmin, ymin, zmin), upper(xmax, ymax, zmax);

    benchmeasure::Side ours, floor;
    size_t records = 0;
    double upperVolume = 0.0, lowerVolume = 0.0, floorAbove = 0.0, floorBelow = 0.0;
    for (auto _ : state) {
        CVolumeState volume;
        benchmeasure::RunRound(
            ours,
            [&] {
                tin.ComputePlaneVolumes(upperVolume, lowerVolume, plane.Coefficients());
                surface::BuildPlanePrisms(volume, plane, tin, lower, upper);
                records = volume.records.size();
            },
            floor, [&] { FloorVolumes(tin, plane, floorAbove, floorBelow); });
        benchmark::DoNotOptimize(floorAbove);
        benchmark::DoNotOptimize(floorBelow);
        state.SetIterationTime(ours.wallMs.back() / 1e3);
    }
    state.counters["triangles"] = static_cast<double>(tin.triangles.GetSize());
    state.counters["records"] = static_cast<double>(records);
    state.counters["ours_wall_ms"] = benchmeasure::Median(ours.wallMs);
    benchmeasure::PairCounters(state, ours, "ours", floor, "floor");
}

// 2 n^2 triangles: 1 million and 10 million.
BENCHMARK(BM_PlaneVolumeAgainstFloor)
    ->Arg(707)
    ->Arg(2236)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
