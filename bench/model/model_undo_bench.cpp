// Undo and Redo of one change of points on a small model and on a large one (a TIN of a
// million triangles and a ten-million-point cloud beside the same points): a step stores
// and loads only the kinds it names, so both take the same time.
//
// UndoLargeVsSmall runs the two models alternately in one process and reports the median
// of the per-round time ratios (large / small), which holds up on a loaded machine; Undo
// times one model alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/data/model_data.h"

namespace {

constexpr int kPoints = 2000;

// A model whose point-cloud set is a block of points in memory, untouched by a step that
// does not name the clouds.
class BenchModel : public CModelData {
public:
    using CModelData::CModelData;
    std::vector<CXYZ0F> cloud;
};

struct Fixture {
    explicit Fixture(bool large) {
        root = std::filesystem::temp_directory_path() /
               ("sw_undo_bench_" + std::to_string(::getpid()) + (large ? "_large" : "_small"));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Bench");
        CModelSettings settings;
        settings.tempFolder = (root / "tmp").string();
        model = std::make_unique<BenchModel>(settings);
        model->m_modelFolder = (root / "Bench").string() + "/";
        model->m_modelName = "Bench";
        for (int i = 0; i < kPoints; ++i) {
            CXYZ p;
            p.name = std::to_string(i);
            p.x = i * 0.5;
            p.y = i * 0.25;
            p.z = 10.0 + i * 0.001;
            model->m_points.push_back(p);
        }
        // 708 x 708 grid vertices: 1,000,000 triangles, or 32 x 32 for the small model.
        const int side = large ? 708 : 32;
        auto tin = std::make_unique<CTin>();
        tin->name = "ground";
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                tin->AddPoint(i, j, 0.001 * (i + j));
        tin->TrimPoints();
        tin->Build(0.0);
        triangles = tin->triangles.GetSize();
        model->m_tins.push_back(std::move(tin));
        if (large)
            model->cloud.assign(10'000'000, CXYZ0F{1.0f, 2.0f, 3.0f});
        model->SaveModelFiles("");
        model->BindHistories();
        model->SetUndoLimit(5);
        // One change of points, recorded as the editing commands record it.
        model->SaveUndoState(true, kUndoPoints, "");
        model->m_points[7].x += 1.0;
    }
    ~Fixture() {
        model.reset();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    // Undo of the change and Redo of it, which leaves the model as it was.
    void UndoRedo() {
        model->SaveUndoState(false, 0, "");
        model->RedoSnapshots();
    }
    std::filesystem::path root;
    std::unique_ptr<BenchModel> model;
    int triangles = 0;
};

void Undo(benchmark::State& state) {
    Fixture fixture(state.range(0) != 0);
    for (auto _ : state)
        fixture.UndoRedo();
    state.counters["triangles"] = fixture.triangles;
    state.counters["cloud_points"] = double(fixture.model->cloud.size());
}
BENCHMARK(Undo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void UndoLargeVsSmall(benchmark::State& state) {
    Fixture small(false), large(true);
    std::vector<double> ratios, smallMs, largeMs;
    const auto time = [](Fixture& f) {
        const auto start = std::chrono::steady_clock::now();
        f.UndoRedo();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    bool swap = false;
    for (auto _ : state) {
        double s = 0, l = 0;
        if (swap) {
            l = time(large);
            s = time(small);
        } else {
            s = time(small);
            l = time(large);
        }
        swap = !swap;
        smallMs.push_back(s);
        largeMs.push_back(l);
        ratios.push_back(l / s);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["small_ms"] = median(smallMs);
    state.counters["large_ms"] = median(largeMs);
    state.counters["large_over_small"] = median(ratios);
    state.counters["large_triangles"] = large.triangles;
    state.counters["large_cloud_points"] = double(large.model->cloud.size());
}
BENCHMARK(UndoLargeVsSmall)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
