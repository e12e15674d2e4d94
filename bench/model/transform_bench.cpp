// A parallel translation of a model that holds one point cloud of 1.25, 2.5, 5 and 10
// million points: the cloud's alignment is shifted, its extents walked again from the moved
// points and its .alg file rewritten. Each size is timed against the named reference, a
// plain walk over the same cloud's points measured in the same iteration in alternating
// rounds (counter ratio_to_walk: the median of the rounds' CPU time ratios; each side's own
// peak memory beside it), and the fit over the sizes shows that the time grows linearly with the
// points (Big-O line). The files live in a private temporary folder removed at exit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_measure.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "workspace/lists/model_lists.h"

namespace {

constexpr std::uint32_t kBlockPoints = 65536;

// A random-layout cloud of `points` points in blocks of 65,536, written through the point
// file (the .alg file is made when the cloud is first opened).
void WriteCloud(const std::string& path, std::uint64_t points) {
    CPtCldFile file;
    if (!file.Create(path))
        std::abort();
    CL3_HEADER header;
    header.block_count = static_cast<std::int32_t>((points + kBlockPoints - 1) / kBlockPoints);
    if (!file.WriteHeader(&header))
        std::abort();
    std::uint64_t n = 0;
    std::vector<PTCLD_POINT> run(kBlockPoints);
    while (n < points) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockPoints, points - n));
        const std::uint64_t offset = file.GetLength();
        if (!file.GrowForBlock(count) || !file.WriteBlockCount(offset, count))
            std::abort();
        for (std::uint32_t i = 0; i < count; ++i, ++n) {
            run[i].x = static_cast<double>(n % 10000) * 0.001;
            run[i].y = static_cast<double>(n / 10000) * 0.001;
            run[i].z = 1.5;
            run[i].intensity = static_cast<float>(n & 1023);
        }
        if (!file.WritePoints(offset, 0, run.data(), count, 0))
            std::abort();
    }
    file.Close();
    CPtCldEx cloud;
    if (!cloud.Open(path))
        std::abort();
}

// One model folder per size, holding the cloud and the model's cloud list.
struct CloudModel {
    platform::ScopedTempFolder folder{"swtransform"};
    std::unique_ptr<CMensuraDoc> doc;
    std::string cl3;
    explicit CloudModel(std::uint64_t points) {
        const std::string base = folder / "";
        cl3 = base + "scan.cl3";
        WriteCloud(cl3, points);
        CModelSettings settings;
        settings.tempFolder = folder / "tmp/";
        doc = std::make_unique<CMensuraDoc>(settings);
        doc->m_modelFolder = base;
        doc->m_modelName = "Site";
        if (!WritePtCldList(doc->ModelFilePath(".cloudlist"), {"scan.cl3"}, {"Scan"}, {1}, {0}) ||
            !doc->LoadCloudList(doc->ModelFilePath(".cloudlist")))
            std::abort();
        // The transformation itself is timed, not the undo step's copy of the cloud.
        doc->m_undoOff = 1;
    }
};

CloudModel& ModelOf(std::uint64_t points) {
    static std::map<std::uint64_t, std::unique_ptr<CloudModel>> models;
    auto& model = models[points];
    if (!model)
        model = std::make_unique<CloudModel>(points);
    return *model;
}

void Walk(const std::string& cl3) {
    CPtCldEx cloud;
    if (!cloud.Open(cl3))
        std::abort();
    double sum = 0.0;
    for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(0); p; p = cloud.GetNextCloudPoint(0))
        sum += p->x;
    benchmark::DoNotOptimize(sum);
}

void BM_TranslateModelWithCloud(benchmark::State& state) {
    const auto points = static_cast<std::uint64_t>(state.range(0));
    CloudModel& model = ModelOf(points);
    // The walk reads a copy of the cloud's point file: the translation gives the model's
    // cloud an alignment file of its own, which another opening of it does not share.
    const std::string copy = model.folder / ("walk" + std::to_string(points) + ".cl3");
    if (!std::filesystem::exists(copy))
        std::filesystem::copy_file(model.cl3, copy);
    benchmeasure::Side transform, walk;
    for (auto _ : state)
        benchmeasure::RunRound(
            transform, [&] { model.doc->TranslateModel(0.5, -0.25, 1.0); }, walk,
            [&] { Walk(copy); });
    state.SetComplexityN(static_cast<std::int64_t>(points));
    state.counters["points"] = static_cast<double>(points);
    benchmeasure::PairCounters(state, transform, "transform", walk, "walk");
    state.counters["ratio_to_walk"] = state.counters["ratio"];
    state.counters["ns_per_point"] =
        benchmeasure::Median(transform.cpuMs) * 1e6 / static_cast<double>(points);
}
BENCHMARK(BM_TranslateModelWithCloud)
    ->Arg(1250000)
    ->Arg(2500000)
    ->Arg(5000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
