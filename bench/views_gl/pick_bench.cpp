// Picking one cloud point under the cursor in clouds of 5,000,000 and 20,000,000 points held
// as the model view holds them (blocks of 65,536 points, each a 256 x 256 tile of a scan),
// projected through a perspective view with gluProject as the view does. The search walks
// only the blocks whose window box holds the cursor, so its time follows the blocks under the
// cursor, not the cloud. Its floor, in the same run, is a plain loop projecting and comparing
// as many points as the search tested; the search over every point of the cloud (a search
// without the blocks) is shown beside. One frame at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <GL/glu.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "bench/bench_measure.h"
#include "views/gl/cloud_set.h"

namespace {

constexpr int kTile = 256;
constexpr int kWindow = 1000;

struct Scene {
    CGLPointArray cloud;
    int tilesPerSide = 0;
    double side = 0.0;  // metres
    std::array<double, 16> modelView{}, projection{};
    GLint viewport[4] = {0, 0, kWindow, kWindow};
};

// Tiles of 256 x 256 points 1 cm apart, tile by tile, over a gentle terrain.
Scene& MakeScene(int points) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[points];
    if (s)
        return *s;
    s = std::make_unique<Scene>();
    const int tiles = (points + kTile * kTile - 1) / (kTile * kTile);
    s->tilesPerSide = int(std::ceil(std::sqrt(double(tiles))));
    s->cloud.Reserve(size_t(tiles) * kTile * kTile);
    s->cloud.BeginCloud("SCAN");
    int made = 0;
    for (int t = 0; t < tiles; ++t) {
        s->cloud.BeginBlock();
        const int tx = t % s->tilesPerSide, ty = t / s->tilesPerSide;
        for (int r = 0; r < kTile; ++r)
            for (int c = 0; c < kTile && made < points; ++c, ++made) {
                PTCLD_POINT p;
                p.x = (tx * kTile + c) * 0.01;
                p.y = (ty * kTile + r) * 0.01;
                p.z = 0.3 * std::sin(p.x * 0.2) * std::cos(p.y * 0.2);
                p.intensity = float(made % 1000);
                s->cloud.Add(p);
            }
    }
    s->side = s->tilesPerSide * kTile * 0.01;
    // A perspective view from above the middle that fits the cloud into the window.
    const double h = s->side * 0.5 / std::tan(15.0 * 3.14159265358979323846 / 180.0);
    s->projection = {};
    const double f = 1.0 / std::tan(15.0 * 3.14159265358979323846 / 180.0);
    const double n = 1.0, far = h * 4.0;
    s->projection[0] = f;
    s->projection[5] = f;
    s->projection[10] = (far + n) / (n - far);
    s->projection[11] = -1.0;
    s->projection[14] = 2.0 * far * n / (n - far);
    s->modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -s->side / 2, -s->side / 2, -h * 1.05, 1};
    return *s;
}

CloudPickQuery Query(Scene& s) {
    CloudPickQuery q;
    q.x = kWindow / 2 + 37;
    q.y = kWindow / 2 - 53;
    q.width = q.height = kWindow;
    q.maxDistance2 = 100;
    q.project = [&s](double x, double y, double z, double& wx, double& wy, double& depth) {
        GLdouble ox, oy, oz;
        if (gluProject(x, y, z, s.modelView.data(), s.projection.data(), s.viewport, &ox, &oy,
                       &oz) != GL_TRUE)
            return false;
        wx = ox;
        wy = kWindow - oy;
        depth = oz;
        return true;
    };
    return q;
}

// The same search over the points of one count, a plain loop projecting and comparing them
// block after block from the first: best is the nearest squared distance found.
std::int64_t PlainSearch(Scene& s, const CloudPickQuery& q, std::int64_t points) {
    std::int64_t best = q.maxDistance2, tested = 0;
    for (int b = 0; b < int(s.cloud.GetBlockCount(0)) && tested < points; ++b)
        s.cloud.WalkBlock(
            0, std::uint32_t(b), 0, [&](const PTCLD_POINT& p, std::int32_t, std::int32_t) {
                double wx, wy, d;
                if (q.project(p.x, p.y, p.z, wx, wy, d)) {
                    const std::int64_t dx = std::int64_t(wx) - q.x, dy = std::int64_t(wy) - q.y;
                    best = std::min(best, dx * dx + dy * dy);
                }
                return ++tested < points;
            });
    return best;
}

// The blocks under the cursor only, against the floor of the same count of points projected
// and compared by a plain loop (no block chosen), in alternating rounds: "ratio" is the
// median of the rounds' CPU ratios, each side's own peak memory beside it.
void BM_PickByBlocks(benchmark::State& state) {
    Scene& s = MakeScene(int(state.range(0)));
    const CloudPickQuery q = Query(s);
    CloudPickHit hit;
    FindNearestCloudPoint(s.cloud, q, hit);
    const std::int64_t tested = hit.pointsTested;
    benchmeasure::Side ours, floor;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours, [&] { benchmark::DoNotOptimize(FindNearestCloudPoint(s.cloud, q, hit)); }, floor,
            [&] { benchmark::DoNotOptimize(PlainSearch(s, q, tested)); });
    state.counters["blocks_walked"] = double(hit.blocksWalked);
    state.counters["points_tested"] = double(hit.pointsTested);
    state.counters["frame_ms"] = 1000.0 / 60.0;
    benchmeasure::PairCounters(state, ours, "ours", floor, "floor");
}

// Every point of the cloud projected and compared: what the pick would cost without the
// blocks.
void BM_PickEveryPoint(benchmark::State& state) {
    Scene& s = MakeScene(int(state.range(0)));
    const CloudPickQuery q = Query(s);
    const std::int64_t all = std::int64_t(s.cloud.CountPoints());
    benchmeasure::Side every;
    for (auto _ : state)
        benchmeasure::RunSide(every, [&] { benchmark::DoNotOptimize(PlainSearch(s, q, all)); });
    state.counters["points_tested"] = double(all);
    state.counters["every_point_ms"] = benchmeasure::Median(every.cpuMs);
    benchmeasure::MemoryCounters(state, every, "every_point");
}

}  // namespace

BENCHMARK(BM_PickByBlocks)
    ->Arg(5000000)
    ->Arg(20000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(51);
BENCHMARK(BM_PickEveryPoint)
    ->Arg(5000000)
    ->Arg(20000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
