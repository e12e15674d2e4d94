// Blocks of 100, 400 and 1,000 images (10 x 10, 20 x 20, 25 x 40; about 10,000, 40,000 and
// 100,000 points), one pixel of noise: CBundleAdjust (normals mode, points eliminated, the
// reduced camera system block-sparse) against Ceres' dense and sparse Schur solvers with Ceres'
// default tolerances, on the same observation equations from the same start values. One
// iteration is one round of all three in a rotated order; the counters are medians over the
// rounds of every thread's CPU time and the wall time, the ratio of ours to the faster
// Ceres solver in CPU time, each side's own peak memory and the final weighted square sums
// (1/2 vPv, as Ceres reports its cost). The argument is the image count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "bench/bench_measure.h"
#include "bench/bundle_vs_ceres.h"
#include "orientation/state/bundle_adjust.h"
#include "orientation/state/tests/ceres_bundle.h"
#include "orientation/state/tests/state_scene.h"
#include "platform/base/prompt.h"
#include "tests/support/scene.h"

namespace {

const COrientation& Start(int images) {
    static std::map<int, COrientation> states;
    auto found = states.find(images);
    if (found != states.end())
        return found->second;
    COrientation& state = states[images];
    state = [images] {
        testsupport::BlockLayout layout;
        layout.rows = images == 1000 ? 25 : images == 400 ? 20 : 10;
        layout.columns = images / layout.rows;
        layout.pointSpacing = 2.9;
        layout.seed = 5;
        testsupport::Scene scene = testsupport::AerialBlock(layout);
        testsupport::SceneRandom rnd(7);
        for (testsupport::SceneImage& image : scene.images) {
            for (CXYZ& p : image.photo) {
                p.x += rnd.Gaussian(statetest::kPixel);
                p.y += rnd.Gaussian(statetest::kPixel);
            }
        }
        COrientation s;
        statetest::Load(s, scene, testsupport::EveryNth(scene.ground, 50));
        statetest::OrientFromScene(s, scene);
        for (CImage& image : s.images) {
            image.center.x += rnd.Gaussian(300);
            image.center.y += rnd.Gaussian(300);
            image.center.z += rnd.Gaussian(300);
            image.angles.omega += rnd.Gaussian(1e-3);
            image.angles.kappa += rnd.Gaussian(1e-3);
            image.rotation.FromAngles(4, image.angles);
        }
        for (CXYZ& p : s.points) {
            p = statetest::ToState(s, *scene.FindGround(p.name));
            p.x += rnd.Gaussian(300);
            p.y += rnd.Gaussian(300);
            p.z += rnd.Gaussian(300);
            p.mark = 1;
        }
        s.InitPointsFromControl();
        return s;
    }();
    return state;
}

// 1/2 vPv at the state's values, as Ceres reports its cost.
double Cost(COrientation s) {
    CBundleAdjust probe;
    probe.Init(&s, 0, 1);
    probe.LoadStartValues();
    CXYZ imageRms, controlRms;
    double cost = 0.0;
    std::vector<double> rows;
    for (int i = 0; i < probe.imageCount; ++i) {
        CRot a, b, c;
        RotationDerivatives(probe.angles[i], a, b, c);
        const double w = 1 / (statetest::kPixel * statetest::kPixel);
        for (int j = 0; j < probe.pointCount; ++j) {
            if (probe.ImageRows(i, j, a, b, c, rows))
                cost += 0.5 * w * (rows[9] * rows[9] + rows[19] * rows[19]);
        }
    }
    for (int j = 0; j < probe.pointCount; ++j) {
        std::vector<double> r, wt;
        if (probe.ControlRows(j, r, wt))
            cost += 0.5 * (wt[0] * r[1] * r[1] + wt[1] * r[3] * r[3] + wt[2] * r[5] * r[5]);
    }
    return cost;
}

using Side = benchmeasure::BundleSide;

// Runs one side on a fresh copy of the start state (copied before the clocks start).
bool RunSide(int which, int images, Side& side) {
    COrientation s = Start(images);
    const benchmeasure::PeakGrowth growth(side.cpuMs.empty());
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = benchmeasure::ProcessCpuSeconds();
    bool ok = true;
    if (which == 0) {
        CBundleAdjust bundle;
        ok = bundle.Init(&s, 0, 1) && bundle.Run();
        side.passes = bundle.passes;
    } else {
        statetest::CeresBundleSettings settings;
        settings.denseSchur = which == 1;
        settings.defaultTolerances = true;
        const statetest::CeresBundleResult r = statetest::CeresBundle(s, 50, settings);
        side.passes = r.iterations;
    }
    side.cpuMs.push_back(1e3 * (benchmeasure::ProcessCpuSeconds() - cpu0));
    side.wallMs.push_back(1e3 * benchmeasure::Seconds(std::chrono::steady_clock::now() - wall0));
    side.peakMiB = std::max(side.peakMiB, growth.MiB());
    side.cost = Cost(s);
    return ok;
}

void BundleVsCeres(benchmark::State& st) {
    platform::RecordingPrompts prompts;
    const int images = static_cast<int>(st.range(0));
    Start(images);
    Side sides[3];  // ours, Ceres dense Schur, Ceres sparse Schur
    std::vector<double> ratios;
    int round = 0;
    for (auto _ : st) {
        for (int k = 0; k < 3; ++k) {
            if (!RunSide((k + round) % 3, images, sides[(k + round) % 3])) {
                st.SkipWithError("bundle failed");
                return;
            }
        }
        ++round;
        ratios.push_back(benchmeasure::LastRoundRatio(sides));
    }
    benchmeasure::BundleVsCeresCounters(st, sides, ratios);
}
BENCHMARK(BundleVsCeres)
    ->Arg(100)
    ->Arg(400)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchmeasure::SingleThreadedMain(argc, argv);
}
