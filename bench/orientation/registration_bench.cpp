// Registering models without transformation: N source models of 100,000 points and a cloud
// of 1,000,000 points (16-byte records) each merged into an empty model, for N = 1, 2, 5 and
// 10, against the floor of the same work done by hand in the same run: each point file read
// and each cloud file copied. The counters give the time per model and the ratio to that
// floor, so the growth with the number of models shows in one table. Both sides run in
// alternating rounds; "ratio" is the median of the rounds' CPU ratios (the calling thread's,
// the kernel's copying included), "wall_ratio" that of their wall times; each side's own
// peak memory beside them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "model/data/model_data.h"
#include "model/orientation/model_registration.h"
#include "platform/base/prompt.h"
#include "tests/support/temp_dir.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"

namespace {

constexpr int kPointsPerModel = 100000;
constexpr int kCloudPoints = 1000000;

// The source models, written once per process.
const std::vector<std::string>& SourceModels(const std::string& root, int count) {
    static std::map<int, std::vector<std::string>> made;
    static std::vector<CXYZ> points = [] {
        std::vector<CXYZ> p(kPointsPerModel);
        for (int i = 0; i < kPointsPerModel; ++i) {
            p[i].Set(i * 0.01, (i % 317) * 0.02, (i % 29) * 0.1);
            p[i].name = "P" + std::to_string(i);
            p[i].layer = "survey";
        }
        return p;
    }();
    std::vector<std::string>& paths = made[count];
    if (!paths.empty())
        return paths;
    const std::string cloud(static_cast<size_t>(kCloudPoints) * 16, '\x5a');
    for (int k = 0; k < count; ++k) {
        const std::string title = "S" + std::to_string(k);
        const std::string folder = root + "/n" + std::to_string(count) + "/" + title + "/";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + title + ".swm") << "model";
        WriteCsvPointList(folder + title + ".point", points);
        std::ofstream(folder + "SCAN01.cl3", std::ios::binary) << cloud;
        WritePtCldList(folder + title + ".cloudlist", {"SCAN01.cl3"}, {"scan"}, {0}, {1});
        paths.push_back(folder + title + ".swm");
    }
    return paths;
}

testsupport::TempDir& Root() {
    static testsupport::TempDir dir;
    return dir;
}

void BM_RegisterModels(benchmark::State& state) {
    platform::RecordingPrompts prompts;
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string>& sources = SourceModels(Root().path(), n);
    benchmeasure::Side registration, floor;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = Root().path() + "/target" + std::to_string(n) + "/";
        const std::string copies = Root().path() + "/copies" + std::to_string(n) + "/";
        for (const std::string& folder : {target, copies}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
        CModelData model;
        model.m_modelFolder = target;
        model.m_modelName = "Target";
        model.EnsureLayer("0");
        CRegistrationCounts counts;
        size_t floorPoints = 0;
        state.ResumeTiming();
        benchmeasure::RunRound(
            registration,
            [&] {
                std::vector<CRegistrationSource::Cloud> clouds;
                RegisterModelsWithoutTransformation(model, sources, counts, &clouds);
            },
            floor,
            [&] {
                // The floor: the same files read and copied by hand.
                for (int k = 0; k < n; ++k) {
                    const std::filesystem::path p(sources[k]);
                    std::vector<CXYZ> read;
                    ReadCsvPointList((p.parent_path() / p.stem()).string() + ".point", read);
                    floorPoints += read.size();
                    std::filesystem::copy_file(p.parent_path() / "SCAN01.cl3",
                                               copies + "SCAN" + std::to_string(k) + ".cl3");
                }
            });
        if (counts.added != n ||
            model.m_points.size() != static_cast<size_t>(n) * kPointsPerModel ||
            floorPoints != static_cast<size_t>(n) * kPointsPerModel)
            state.SkipWithError("not every model was registered");
    }
    state.counters["ms_per_model"] = benchmeasure::Median(registration.cpuMs) / n;
    state.counters["floor_ms_per_model"] = benchmeasure::Median(floor.cpuMs) / n;
    state.counters["wall_ratio"] =
        benchmeasure::Median(benchmeasure::Ratios(registration.wallMs, floor.wallMs));
    benchmeasure::PairCounters(state, registration, "registration", floor, "floor");
}
BENCHMARK(BM_RegisterModels)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
