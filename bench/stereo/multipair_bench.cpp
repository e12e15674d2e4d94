// One surface measured over the four pairs of a synthetic strip of five photographs, for a
// measuring area that grows along the strip (from one pair's width to all four). The
// reference, measured in the same iteration, is the one-pair measurement of the same area
// in each pair the run used, one after another: "ratio" is the several-pair run's time over
// that sum, so that it shows what joining and trimming the merged surface cost on top. CPU
// time of the calling thread, medians of alternating rounds; each side's own peak memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"
#include "platform/base/file.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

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
    // The pairs the several-pair run uses, learnt once before the rounds, so that the
    // reference measures the same pairs whichever side runs first.
    std::vector<int> usedFlags(4, 1);
    {
        CTin merged;
        if (pair.MeasureSurfaceOverPairs(0, settings, usedFlags, merged) !=
            CStereoPair::MultiPairResult::kDone) {
            state.SkipWithError("no surface");
            return;
        }
    }
    benchmeasure::Side ours, oneByOne;
    int vertices = 0, used = 0;
    for (auto _ : state) {
        bool done = false;
        benchmeasure::RunRound(
            ours,
            [&] {
                std::vector<int> flags(4, 1);
                CTin merged;
                done = pair.MeasureSurfaceOverPairs(0, settings, flags, merged) ==
                       CStereoPair::MultiPairResult::kDone;
                vertices = merged.points.GetSize();
            },
            oneByOne,
            [&] {
                used = 0;
                for (int p = 0; p < 4; ++p) {
                    if (!usedFlags[static_cast<size_t>(p)])
                        continue;
                    ++used;
                    CTin single;
                    pair.OpenPair(&model, p, true, false, true, false);
                    pair.MeasureSurfaceTin(0, settings, single);
                }
            });
        if (!done) {
            state.SkipWithError("no surface");
            return;
        }
    }
    state.counters["area_m2"] = length * (y1 - y0);
    state.counters["pairs"] = used;
    state.counters["vertices"] = vertices;
    state.counters["ms_per_m2"] = benchmeasure::Median(ours.cpuMs) / (length * (y1 - y0));
    benchmeasure::PairCounters(state, ours, "ours", oneByOne, "pairs_one_by_one");
}
BENCHMARK(MultiPairSurface)
    ->Arg(160)
    ->Arg(320)
    ->Arg(480)
    ->Arg(640)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
