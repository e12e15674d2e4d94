// One surface measured over the four pairs of a synthetic strip of five photographs, for a
// measuring area that grows along the strip (from one pair's width to all four). The
// reference, measured in the same iteration, is the one-pair measurement of the same area
// in each pair the run used, one after another: "ratio" is the several-pair run's time over
// that sum, so that it shows what joining and trimming the merged surface cost on top.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/tin/tin.h"
#include "platform/base/file.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The strip is rendered once for all sizes.
struct StripModel {
    testsupport::TempDir dir;
    std::unique_ptr<stereotest::Strip> strip;
    StripModel() {
        const std::string folder = dir.path() + "/model/";
        platform::CreateDirectories(folder);
        strip = std::make_unique<stereotest::Strip>(folder, 5);
    }
};

StripModel& Model() {
    static StripModel model;
    return model;
}

// Length of the area along the strip in centimetres; its width is 1 m.
void MultiPairSurface(benchmark::State& state) {
    CModelData& model = Model().strip->model();
    const double length = state.range(0) / 100.0;
    const double x0 = -0.4, x1 = x0 + length, y0 = -0.5, y1 = 0.5;
    model.m_polylines.clear();
    CPolyline area;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        area.AddVertex(CVertex(x, y, stereotest::SurfaceHeight(x, y)));
    area.SetClosed();
    area.selected = 1;
    model.m_polylines.push_back(area);
    CStereoPair pair;
    // Every stereo model built beforehand, as a run on a prepared model finds them.
    for (int p = 0; p < 4; ++p) {
        if (!pair.OpenPair(&model, p, true, false, false, false)) {
            state.SkipWithError("pair not built");
            return;
        }
    }
    CSurfaceSettings settings;
    settings.meshInterval = 0.1;
    settings.median = 0;
    double oursMs = 0.0, referenceMs = 0.0;
    int vertices = 0, used = 0;
    for (auto _ : state) {
        std::vector<int> flags(4, 1);
        CTin merged;
        const Clock::time_point start = Clock::now();
        const auto result = pair.MeasureSurfaceOverPairs(0, settings, flags, merged);
        oursMs = MillisecondsSince(start);
        if (result != CStereoPair::MultiPairResult::kDone) {
            state.SkipWithError("no surface");
            return;
        }
        vertices = merged.points.GetSize();
        used = 0;
        const Clock::time_point reference = Clock::now();
        for (int p = 0; p < 4; ++p) {
            if (!flags[static_cast<size_t>(p)])
                continue;
            ++used;
            CTin single;
            pair.OpenPair(&model, p, true, false, true, false);
            pair.MeasureSurfaceTin(0, settings, single);
        }
        referenceMs = MillisecondsSince(reference);
    }
    state.counters["area_m2"] = length * (y1 - y0);
    state.counters["pairs"] = used;
    state.counters["vertices"] = vertices;
    state.counters["ours_ms"] = oursMs;
    state.counters["pairs_one_by_one_ms"] = referenceMs;
    state.counters["ratio"] = oursMs / referenceMs;
    state.counters["ms_per_m2"] = oursMs / (length * (y1 - y0));
}
BENCHMARK(MultiPairSurface)
    ->Arg(160)
    ->Arg(320)
    ->Arg(480)
    ->Arg(640)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
