// The auto-focus calibration on a rendered 6000 x 4000 pixel stereo pair, as the command
// runs it: the orientation, the densification by matching, the focal-length and K1/K2
// searches of both stages; on one thread (the reference) and with the searches on every
// core, in alternating rounds of one benchmark: "ratio" is the median of the rounds' ratios
// of the whole process's CPU time (all cores over one thread: what the threads cost on top),
// "wall_ratio" that of their wall times (what they save), each side's own peak memory beside
// them. Counters also give the share of the one-thread run spent in the searches and in the
// densification, and the errors of the result against the lens that photographed the pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_measure.h"
#include "calib/calc/auto_focus.h"
#include "calib/calc/calc_messages.h"
#include "calib/measure/auto2d_data.h"
#include "platform/base/prompt.h"
#include "samples/stereo_scene.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace lensfit;
using namespace lensfit::autofocus;

sample::StereoScene BigScene() {
    sample::StereoScene scene;
    scene.width = 6000;
    scene.height = 4000;
    scene.pixel = 0.006;
    scene.marks = 400;
    return scene;
}

struct Pair {
    sample::StereoScene scene = BigScene();
    testsupport::TempDir dir;
    std::vector<uint8_t> pictures[2];
    State state;

    Pair() {
        state.pixel = scene.Interior();
        state.initialFocal = 25.0;
        state.leftFile = dir.File("L.swc");
        state.rightFile = dir.File("R.swc");
        for (int i = 0; i < 2; ++i)
            pictures[i] = scene.Render(i);
    }

    // The measurements as the command finds them: the pictures and the measured targets.
    void Reset(CAuto2DData (&doc)[2]) const {
        for (int i = 0; i < 2; ++i) {
            const std::string& path = i == 0 ? state.leftFile : state.rightFile;
            WriteCalibrationSwc(path, scene.Measured(i));
            doc[i].image_.CreateImage(scene.width, scene.height, 8, 256, true, 0);
            doc[i].image_.SetRect(pictures[i].data(), DibRect{0, 0, scene.width, scene.height},
                                  kModeGrey);
            doc[i].coordinatePath_ = path;
            doc[i].ReadImageCoordinates(path, false);
        }
    }
};

// Times the searches through the host's stage calls, the densification's own stage left out.
class StageTimer : public Host {
public:
    explicit StageTimer(double& searches) : searches_(searches) {}
    void BeginStage(int, unsigned message) override {
        stage_ = message;
        start_ = std::chrono::steady_clock::now();
    }
    void EndStage() override {
        if (stage_ != kIdsIncreasingPassPoints)
            searches_ +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    double& searches_;
    unsigned stage_ = 0;
    std::chrono::steady_clock::time_point start_;
};

void BM_AutoFocusCommandAllCoresVsOneThread(benchmark::State& bench) {
    platform::RecordingPrompts quiet;
    Pair pair;
    using Clock = std::chrono::steady_clock;
    double searches = 0.0;
    double densification = 0.0;
    double whole = 0.0;
    bool failed = false;
    // One run of the command; the searches' and densification's times of a one-thread run
    // are summed for the shares.
    auto run = [&](int threads) {
        CAuto2DData doc[2];
        pair.Reset(doc);
        State s = pair.state;
        s.threads = threads;
        double searched = 0.0, densified = 0.0;
        StageTimer host(searched);
        auto densify = [&](int st, std::vector<double>& transform) {
            const auto start = Clock::now();
            const bool ok = DensifyPassPoints(s, st, transform, doc[0], doc[1], host);
            densified += std::chrono::duration<double>(Clock::now() - start).count();
            return ok;
        };
        const auto start = Clock::now();
        failed = failed || !Run(s, host, densify);
        if (threads == 1) {
            whole += std::chrono::duration<double>(Clock::now() - start).count();
            searches += searched;
            densification += densified;
        }
        bench.counters["f_error_mm"] = s.focal - pair.scene.f;
        bench.counters["k1_error"] = s.bestK1 - pair.scene.k1;
        bench.counters["k2_error"] = s.bestK2 - pair.scene.k2;
        int added = 0;
        for (const CPoint2D& p : doc[0].Points())
            added += p.number >= 10000;
        bench.counters["points_added"] = added;
    };
    benchmeasure::Side allCores, oneThread;
    for (auto _ : bench)
        benchmeasure::RunRound(
            allCores, [&] { run(0); }, oneThread, [&] { run(1); }, benchmeasure::CpuOf::Process);
    if (failed)
        bench.SkipWithError("the run failed");
    benchmeasure::PairCounters(bench, allCores, "all_cores", oneThread, "one_thread");
    bench.counters["wall_ratio"] =
        benchmeasure::Median(benchmeasure::Ratios(allCores.wallMs, oneThread.wallMs));
    bench.counters["search_share"] = whole > 0.0 ? searches / whole : 0.0;
    bench.counters["densify_share"] = whole > 0.0 ? densification / whole : 0.0;
}

BENCHMARK(BM_AutoFocusCommandAllCoresVsOneThread)
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
