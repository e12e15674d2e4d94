// Smoothing long measured lines and inverting the 4 x 4 view transforms are the hot
// paths of the geometry library. Each is timed against a floor in the same run, in
// alternating rounds: the smoothing against a plain loop making the same number of samples,
// each a four-point weighted sum with the sub-step's weights worked out beforehand, into
// the same vertices; the inverse against Eigen's 4 x 4 inverse and against Eigen's pivoted
// elimination, the same work. "ratio" is the median of the
// rounds' CPU time ratios (ours over the floor's), each side's own peak memory beside it.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/bench_measure.h"
#include "core/geometry/matrix.h"
#include "core/geometry/polyline.h"

namespace {

constexpr int kSteps = 8;

CPolyline Contour(int count) {
    CPolyline p;
    for (int i = 0; i < count; ++i) {
        const double a = i * 0.01;
        p.AddVertex(CVertex(100.0 * std::cos(a), 80.0 * std::sin(a), 5.0 + std::sin(3.0 * a)));
    }
    return p;
}

// The weights of the four control points about each sub-step of a segment.
std::vector<double> Weights(bool bSpline) {
    std::vector<double> w(4 * kSteps);
    for (int k = 0; k < kSteps; ++k) {
        const double t = static_cast<double>(k) / kSteps, t2 = t * t, t3 = t2 * t;
        double* c = &w[static_cast<size_t>(4 * k)];
        if (bSpline) {
            c[0] = (1 - t) * (1 - t) * (1 - t) / 6;
            c[1] = (3 * t3 - 6 * t2 + 4) / 6;
            c[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
            c[3] = t3 / 6;
        } else {
            c[0] = 0.5 * (-t3 + 2 * t2 - t);
            c[1] = 0.5 * (3 * t3 - 5 * t2 + 2);
            c[2] = 0.5 * (-3 * t3 + 4 * t2 + t);
            c[3] = 0.5 * (t3 - t2);
        }
    }
    return w;
}

// samples samples of an open line through the control points, kSteps a segment, its ends
// clamped.
void PlainSamples(const std::vector<CVertex>& control, const std::vector<double>& weights,
                  size_t samples, std::vector<CVertex>& out) {
    out.clear();
    out.reserve(samples);
    const int last = static_cast<int>(control.size()) - 1;
    for (size_t s = 0; s < samples; ++s) {
        const int i = static_cast<int>(s / kSteps);
        const double* w = &weights[4 * (s % kSteps)];
        double x = 0, y = 0, z = 0;
        for (int j = 0; j < 4; ++j) {
            const CVertex& v = control[static_cast<size_t>(std::clamp(i - 1 + j, 0, last))];
            x += w[j] * v.x;
            y += w[j] * v.y;
            z += w[j] * v.z;
        }
        out.emplace_back(x, y, z, CVertex::k3DPolylineVertex);
    }
}

void BM_SmoothCatmullRom(benchmark::State& state) {
    const CPolyline control = Contour(static_cast<int>(state.range(0)));
    const std::vector<double> weights = Weights(false);
    CPolyline probe = control;
    probe.SmoothCatmullRom(kSteps);
    const size_t samples = probe.vertices.size();
    std::vector<CVertex> plain;
    size_t made = 0;
    benchmeasure::Side ours, floor;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                CPolyline p = control;
                p.SmoothCatmullRom(kSteps);
                made = p.vertices.size();
                benchmark::DoNotOptimize(p.vertices.data());
            },
            floor,
            [&] {
                std::vector<CVertex> copy = control.vertices;
                PlainSamples(copy, weights, samples, plain);
                benchmark::DoNotOptimize(plain.data());
            });
    if (made != plain.size())
        state.SkipWithError("the floor made a different number of samples");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples));
    state.counters["samples"] = static_cast<double>(samples);
    benchmeasure::PairCounters(state, ours, "ours", floor, "floor");
}
BENCHMARK(BM_SmoothCatmullRom)->Arg(1000)->Arg(100000)->Iterations(51);

void BM_UpdateSmoothedBSpline(benchmark::State& state) {
    CPolyline p = Contour(static_cast<int>(state.range(0)));
    p.SetSmoothKind(CPolyline::kSmoothBSpline);
    p.UpdateSmoothed(kSteps);
    const size_t samples = static_cast<size_t>(p.GetSmoothedCount());
    const std::vector<double> weights = Weights(true);
    // The floor's samples, like the line's smoothed copy, already hold their room.
    std::vector<CVertex> plain;
    PlainSamples(p.vertices, weights, samples, plain);
    benchmeasure::Side ours, floor;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                p.UpdateSmoothed(kSteps);
                benchmark::DoNotOptimize(p.GetSmoothedVertex(0));
            },
            floor,
            [&] {
                PlainSamples(p.vertices, weights, samples, plain);
                benchmark::DoNotOptimize(plain.data());
            });
    if (static_cast<size_t>(p.GetSmoothedCount()) != plain.size())
        state.SkipWithError("the floor made a different number of samples");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples));
    state.counters["samples"] = static_cast<double>(samples);
    benchmeasure::PairCounters(state, ours, "ours", floor, "floor");
}
BENCHMARK(BM_UpdateSmoothedBSpline)->Arg(1000)->Arg(100000)->Iterations(51);

void BM_MatrixInverse4(benchmark::State& state) {
    const double m[16] = {0.8, -0.6, 0, 10, 0.6, 0.8, 0, -4, 0, 0, 1, 2, 0, 0, 0, 1};
    const Eigen::Matrix<double, 4, 4, Eigen::RowMajor> e(m);
    double work[16], inv[16];
    // One inverse is a few tens of nanoseconds: each round inverts this many times.
    constexpr int kTimes = 100000;
    double largest = 0.0;
    benchmeasure::Side ours, eigen;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    for (int i = 0; i < 16; ++i)
                        work[i] = m[i];
                    benchmark::DoNotOptimize(MatrixInverse(4, work, inv));
                    benchmark::ClobberMemory();
                }
            },
            eigen,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    Eigen::Matrix<double, 4, 4, Eigen::RowMajor> source = e;
                    benchmark::DoNotOptimize(source.data());
                    const Eigen::Matrix<double, 4, 4, Eigen::RowMajor> inverse = source.inverse();
                    benchmark::DoNotOptimize(inverse.data());
                    benchmark::ClobberMemory();
                    largest = inverse(0, 3);
                }
            });
    // The same inverse both ways, or the comparison means nothing.
    const Eigen::Matrix<double, 4, 4, Eigen::RowMajor> ref = e.inverse();
    double differs = 0.0;
    for (int i = 0; i < 16; ++i)
        differs = std::max(differs, std::fabs(inv[i] - ref.data()[i]));
    benchmark::DoNotOptimize(largest);
    state.counters["largest_difference"] = differs;
    state.counters["inverses"] = static_cast<double>(kTimes);
    benchmeasure::PairCounters(state, ours, "ours", eigen, "eigen");
}
BENCHMARK(BM_MatrixInverse4)->Iterations(31);

// The same inverse against the same work in Eigen: elimination with partial pivoting
// (PartialPivLU), then the inverse from the factors. Eigen's own 4 x 4 inverse above takes
// cofactors without pivoting, a different calculation with different bits.
void BM_MatrixInverse4AgainstPivotedLu(benchmark::State& state) {
    const double m[16] = {0.8, -0.6, 0, 10, 0.6, 0.8, 0, -4, 0, 0, 1, 2, 0, 0, 0, 1};
    const Eigen::Matrix<double, 4, 4, Eigen::RowMajor> e(m);
    double work[16], inv[16];
    constexpr int kTimes = 100000;
    double largest = 0.0;
    benchmeasure::Side ours, eigen;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    for (int i = 0; i < 16; ++i)
                        work[i] = m[i];
                    benchmark::DoNotOptimize(MatrixInverse(4, work, inv));
                    benchmark::ClobberMemory();
                }
            },
            eigen,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    Eigen::Matrix<double, 4, 4, Eigen::RowMajor> source = e;
                    benchmark::DoNotOptimize(source.data());
                    const Eigen::PartialPivLU<Eigen::Matrix<double, 4, 4, Eigen::RowMajor>> lu(
                        source);
                    const Eigen::Matrix<double, 4, 4, Eigen::RowMajor> inverse = lu.inverse();
                    benchmark::DoNotOptimize(inverse.data());
                    benchmark::ClobberMemory();
                    largest = inverse(0, 3);
                }
            });
    const Eigen::Matrix<double, 4, 4, Eigen::RowMajor> ref = e.partialPivLu().inverse();
    double differs = 0.0;
    for (int i = 0; i < 16; ++i)
        differs = std::max(differs, std::fabs(inv[i] - ref.data()[i]));
    benchmark::DoNotOptimize(largest);
    state.counters["largest_difference"] = differs;
    state.counters["inverses"] = static_cast<double>(kTimes);
    benchmeasure::PairCounters(state, ours, "ours", eigen, "eigen_lu");
}
BENCHMARK(BM_MatrixInverse4AgainstPivotedLu)->Iterations(31);

}  // namespace
