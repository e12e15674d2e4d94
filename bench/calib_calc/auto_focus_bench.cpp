// The auto-focus run on a 6000 x 4000 pixel stereo pair with 200 pass points, on one
// thread (the reference) and with the searches on every core, in one run; and the share
// of the run spent in the searches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "calib/calc/auto_focus.h"
#include "calib/core/swc_file.h"
#include "calib/core/tests/orientation_fixture.h"
#include "platform/base/prompt.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace lensfit;
using namespace lensfit::autofocus;

struct Pair {
    testsupport::TempDir dir;
    State state;

    Pair() {
        state.pixel.pixelX = state.pixel.pixelY = 0.006;
        state.pixel.xp = 3000 * 0.006;
        state.pixel.yp = 2000 * 0.006;
        state.initialFocal = 25.0;
        const testing::Pose poses[2] = {{CXYZ(-700.0, 0.0, 2000.0), CWPK(0.02, 0.3, 0.01)},
                                        {CXYZ(720.0, 40.0, 1950.0), CWPK(-0.03, -0.29, -0.02)}};
        std::vector<CXYZ> field;
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < 200; ++i)
            field.emplace_back(std::to_string(i + 1), 1100.0 * u(rng), 800.0 * u(rng),
                               600.0 * u(rng));
        const double k1 = 5e-6;
        for (int image = 0; image < 2; ++image) {
            SwcContents swc;
            swc.imagePath = image == 0 ? "L.jpg" : "R.jpg";
            swc.width = 6000;
            swc.height = 4000;
            for (const CXYZ& p : testing::Project(poses[image], 24.35, field)) {
                double x = p.x;
                double y = p.y;
                for (int k = 0; k < 30; ++k) {
                    const double r2 = x * x + y * y;
                    x = p.x - x * k1 * r2;
                    y = p.y - y * k1 * r2;
                }
                ImageToPixel(state.pixel, x, y, false);
                if (x >= 0 && y >= 0 && x < 6000 && y < 4000)
                    swc.points.push_back(SwcPoint{std::stoi(p.name), x, y, 0});
            }
            const std::string path = dir.File(image == 0 ? "L.swc" : "R.swc");
            WriteCalibrationSwc(path, swc);
            (image == 0 ? state.leftFile : state.rightFile) = path;
        }
    }
};

// Times the searches inside the run through the progress calls of their host.
void RunOnce(benchmark::State& bench, int threads) {
    platform::RecordingPrompts quiet;
    Pair pair;
    double searches = 0.0;
    double whole = 0.0;
    for (auto _ : bench) {
        State s = pair.state;
        s.threads = threads;
        const auto start = std::chrono::steady_clock::now();
        std::vector<double> transform;
        auto lap = [] { return std::chrono::steady_clock::now(); };
        bool ok = OrientStereoPair(s, 1, transform);
        auto t0 = lap();
        ok = ok && SearchFocalLength(s, 1, Host{}) && SearchDistortionTerm(s, 1, Host{});
        auto t1 = lap();
        s.workK1 = s.bestK1;
        ok = ok && OrientStereoPair(s, 2, transform);
        auto t2 = lap();
        ok = ok && SearchFocalLength(s, 2, Host{});
        s.bestK1 = s.bestK2 = s.workK1 = s.workK2 = 0.0;
        ok = ok && SearchDistortionTerm(s, 1, Host{}) && SearchDistortionTerm(s, 2, Host{});
        auto t3 = lap();
        if (!ok)
            bench.SkipWithError("the run failed");
        searches += std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
        whole += std::chrono::duration<double>(t3 - start).count();
        // The pair is photographed with f 24.35 mm, K1 5e-6, K2 0.
        bench.counters["f_error_mm"] = s.focal - 24.35;
        bench.counters["k1_error"] = s.bestK1 - 5e-6;
        bench.counters["k2"] = s.bestK2;
    }
    bench.counters["search_share"] = whole > 0.0 ? searches / whole : 0.0;
}

void BM_AutoFocusOneThread(benchmark::State& s) {
    RunOnce(s, 1);
}
void BM_AutoFocusAllCores(benchmark::State& s) {
    RunOnce(s, 0);
}

BENCHMARK(BM_AutoFocusOneThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AutoFocusAllCores)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
