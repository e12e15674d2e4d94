// Undo and Redo of one change on a small model and on a large one (a TIN of a million
// triangles and a ten-million-point cloud in the model's cloud set, against 1,024 triangles
// and 65,536 cloud points): a step stores and loads only the kinds it names, and a cloud's
// step only switches it between versions of its files, so both models take about the same
// time. Arg 0 of the second argument is a change of points; 1 a deletion of ten cloud
// points, whose undo brings back the previous version of the cloud's files as the cloud
// left it, without reading its block headers and alignment lines again.
//
// UndoLargeVsSmall runs the two models alternately in one process and reports the median
// of the per-round CPU time ratios (large / small), which holds up on a loaded machine, with
// each model's own peak memory during its steps; Undo times one model alone, with its peak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "model/doc/mensura_doc.h"
#include "pointcloud/cl3_file.h"
#include "workspace/lists/model_lists.h"

namespace {

constexpr int kPoints = 2000;
constexpr std::uint32_t kBlockPoints = 65536;

// A random-layout cloud in blocks of 65,536 points.
void WriteCloud(const std::string& path, std::uint64_t points) {
    CPtCldFile file;
    CL3_HEADER header;
    header.block_count = static_cast<std::int32_t>((points + kBlockPoints - 1) / kBlockPoints);
    if (!file.Create(path) || !file.WriteHeader(&header))
        std::abort();
    std::vector<PTCLD_POINT> run(kBlockPoints);
    for (std::uint64_t n = 0; n < points;) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockPoints, points - n));
        const std::uint64_t offset = file.GetLength();
        if (!file.GrowForBlock(count) || !file.WriteBlockCount(offset, count))
            std::abort();
        for (std::uint32_t i = 0; i < count; ++i, ++n) {
            run[i].x = static_cast<double>(n % 10000) * 0.001;
            run[i].y = static_cast<double>(n / 10000) * 0.001;
            run[i].z = 1.5;
        }
        if (!file.WritePoints(offset, 0, run.data(), count, 0))
            std::abort();
    }
}

struct Fixture {
    Fixture(bool large, bool cloudChange) {
        root = std::filesystem::temp_directory_path() /
               ("sw_undo_bench_" + std::to_string(::getpid()) + (large ? "_large" : "_small"));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Bench");
        CModelSettings settings;
        settings.tempFolder = (root / "tmp").string();
        model = std::make_unique<CMensuraDoc>(settings);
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
        cloudPoints = large ? 10'000'000 : kBlockPoints;
        WriteCloud(model->m_modelFolder + "scan.cl3", cloudPoints);
        if (!WritePtCldList(model->ModelFilePath(".cloudlist"), {"scan.cl3"}, {"0"}, {0}, {1}) ||
            !model->LoadCloudList(model->ModelFilePath(".cloudlist")))
            std::abort();
        model->SaveModelFiles("");
        model->BindHistories();
        model->SetUndoLimit(5);
        // One change, recorded as the editing commands record it.
        if (cloudChange) {
            CPtCldEx& cloud = model->m_ptCldSet.GetCloud(0);
            for (std::uint32_t i = 0; i < 10; ++i)
                cloud.GetSelectionBits(0).Set(i * 7, true);
            model->SaveUndoState(true, kUndoPointClouds, "", 2);
            if (model->DeleteSelectedCloudPoints(true) != 10)
                std::abort();
        } else {
            model->SaveUndoState(true, kUndoPoints, "");
            model->m_points[7].x += 1.0;
        }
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
    std::unique_ptr<CMensuraDoc> model;
    int triangles = 0;
    std::uint64_t cloudPoints = 0;
};

void Undo(benchmark::State& state) {
    Fixture fixture(state.range(0) != 0, state.range(1) != 0);
    benchmeasure::Side step;
    for (auto _ : state)
        benchmeasure::RunSide(step, [&] { fixture.UndoRedo(); });
    state.counters["triangles"] = fixture.triangles;
    state.counters["cloud_points"] = double(fixture.cloudPoints);
    state.counters["step_ms"] = benchmeasure::Median(step.cpuMs);
    benchmeasure::MemoryCounters(state, step, "step");
}
BENCHMARK(Undo)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(
    benchmark::kMillisecond);

void UndoLargeVsSmall(benchmark::State& state) {
    Fixture small(false, state.range(0) != 0), large(true, state.range(0) != 0);
    benchmeasure::Side smallSide, largeSide;
    for (auto _ : state)
        benchmeasure::RunRound(
            largeSide, [&] { large.UndoRedo(); }, smallSide, [&] { small.UndoRedo(); });
    benchmeasure::PairCounters(state, largeSide, "large", smallSide, "small");
    state.counters["large_over_small"] = state.counters["ratio"];
    state.counters["large_wall_over_small"] =
        benchmeasure::Median(benchmeasure::Ratios(largeSide.wallMs, smallSide.wallMs));
    state.counters["large_triangles"] = large.triangles;
    state.counters["large_cloud_points"] = double(large.cloudPoints);
}
BENCHMARK(UndoLargeVsSmall)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
