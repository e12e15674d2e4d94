// Blocks of 10 x 10 and 20 x 20 images (about 10,000 and 40,000 points), one pixel of noise:
// CBundleAdjust (normals mode, points eliminated) against Ceres' sparse Schur solver on the
// same observation equations from the same start values. Both counters give the final weighted
// square sum of the residuals; the argument is the side of the block in images.
#include <benchmark/benchmark.h>

#include <map>

#include "orientation/state/bundle_adjust.h"
#include "orientation/state/tests/ceres_bundle.h"
#include "orientation/state/tests/state_scene.h"
#include "platform/base/prompt.h"
#include "tests/support/scene.h"

namespace {

const COrientation& Start(int side) {
    static std::map<int, COrientation> states;
    auto found = states.find(side);
    if (found != states.end())
        return found->second;
    COrientation& state = states[side];
    state = [side] {
        testsupport::BlockLayout layout;
        layout.rows = side;
        layout.columns = side;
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

void BM_BundleAdjust(benchmark::State& st) {
    platform::RecordingPrompts prompts;
    double cost = 0.0;
    int passes = 0, points = 0;
    for (auto _ : st) {
        COrientation s = Start(int(st.range(0)));
        CBundleAdjust bundle;
        if (!bundle.Init(&s, 0, 1) || !bundle.Run()) {
            st.SkipWithError("bundle failed");
            return;
        }
        st.PauseTiming();
        passes = bundle.passes;
        points = bundle.pointCount;
        cost = Cost(s);
        st.ResumeTiming();
    }
    st.counters["final_cost"] = cost;
    st.counters["passes"] = passes;
    st.counters["points"] = points;
}
BENCHMARK(BM_BundleAdjust)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CeresSparseSchur(benchmark::State& st) {
    statetest::CeresBundleResult r;
    for (auto _ : st) {
        COrientation s = Start(int(st.range(0)));
        r = statetest::CeresBundle(s);
    }
    st.counters["final_cost"] = r.finalCost;
    st.counters["passes"] = r.iterations;
}
BENCHMARK(BM_CeresSparseSchur)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
