// The cloud object's walk over 50 million points at display steps 1 and 4, and the
// reorganisation of a single block of 10 million points into tiles (grid) or blocks of
// 65,536 points (random), each against a plain sequential read of the same file's bytes in
// the same run. The walk, its read and a plain pass over the records alternate in rounds
// and state their medians and ratios; bytes per second of the other benchmarks count the
// bytes of the .cl3 file they work on, so the rates compare directly, and peak_rss_MiB is
// the process's peak resident memory so far. All files live in a private temporary folder
// removed at exit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/pointcloud/bench_cloud.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud.h"

namespace {

using namespace benchcloud;

std::uint64_t FileSize(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.size : 0;
}

// The 50-million-point grid cloud, made once with its .alg file.
struct BigCloud {
    platform::ScopedTempFolder folder{"swcloud"};
    std::string cl3 = folder / "big.cl3";
    BigCloud() {
        WriteCloud(cl3, folder / "big.ij");
        CPtCldEx cloud;
        if (!cloud.Open(cl3))
            std::abort();
    }
};

BigCloud& Big() {
    static BigCloud cloud;
    return cloud;
}

// The walk's consumer: every point's x summed. Out of line, so that the sum stays in a
// register: inside the benchmark's loop gcc kept it in memory, and its store and reload at
// every point, waiting on each other, were a third of the walk's time.
[[gnu::noinline]] double SumOfWalk(CPtCldEx& cloud, std::uint64_t& points) {
    double sum = 0;
    std::uint64_t n = 0;
    for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1); p != nullptr;
         p = cloud.GetNextCloudPoint(1)) {
        sum += p->x;
        ++n;
    }
    points = n;
    return sum;
}

// One iteration is one round: the walk and two references over the same .cl3 file, each
// first in turn: the file's bytes read (sequential) and a pass over its records summing
// their x (records, what any reader of the points does at least). The counters are the
// medians of the rounds: CPU time (walk_ms, sequential_ms and records_ms, the ratios of
// the walk to each; the read's time is mostly the kernel's copy), wall time (wall_ratio,
// records_wall_ratio), each side's peak resident size during its pass, and the load of the
// shared machine.
void BM_CloudWalk(benchmark::State& state) {
    BigCloud& big = Big();
    CPtCldEx cloud;
    if (!cloud.Open(big.cl3))
        std::abort();
    cloud.SetDisplayStep(static_cast<std::int32_t>(state.range(0)));
    benchmeasure::Side walk;
    benchmeasure::Side sequential;
    benchmeasure::Side records;
    std::uint64_t points = 0;
    benchmeasure::Side* sides[] = {&walk, &sequential, &records};
    const std::function<void()> passes[] = {
        [&] { benchmark::DoNotOptimize(SumOfWalk(cloud, points)); },
        [&] { benchmark::DoNotOptimize(SequentialRead(big.cl3)); },
        [&] { benchmark::DoNotOptimize(SequentialRecordPass(big.cl3)); }};
    std::size_t round = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t side = (round + k) % 3;
            benchmeasure::RunSide(*sides[side], passes[side]);
        }
        ++round;
    }
    benchmeasure::PairCounters(state, walk, "walk", sequential, "sequential");
    using benchmeasure::Median;
    using benchmeasure::Ratios;
    state.counters["walk_wall_ms"] = Median(walk.wallMs);
    state.counters["sequential_wall_ms"] = Median(sequential.wallMs);
    state.counters["wall_ratio"] = Median(Ratios(walk.wallMs, sequential.wallMs));
    state.counters["records_ms"] = Median(records.cpuMs);
    state.counters["records_ratio"] = Median(Ratios(walk.cpuMs, records.cpuMs));
    state.counters["records_wall_ratio"] = Median(Ratios(walk.wallMs, records.wallMs));
    benchmeasure::MemoryCounters(state, records, "records");
    state.counters["points"] = static_cast<double>(points);
    double load[1] = {0.0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_1min"] = load[0];
}

// --- reorganisation -------------------------------------------------------------------

constexpr std::uint32_t kSplitPoints = 10000000;
constexpr std::int32_t kGridSide = 3163;  // 3163 x 3163 = 10,004,569 cells, all with points

void WriteSingleRandomBlock(const std::string& cl3_path) {
    CPtCldFile cl3;
    if (!cl3.Create(cl3_path))
        std::abort();
    CL3_HEADER header;
    header.block_count = 1;
    cl3.WriteHeader(&header);
    if (!cl3.GrowForBlock(kSplitPoints) || !cl3.WriteBlockCount(CL3_HEADER::kSize, kSplitPoints))
        std::abort();
    for (std::uint32_t i = 0; i < kSplitPoints; ++i) {
        if (!cl3.WritePoint(CL3_HEADER::kSize, i, MakePoint(i), 0))
            std::abort();
    }
}

void WriteSingleGridBlock(const std::string& cl3_path, const std::string& ij_path) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    if (!cl3.Create(cl3_path) || !ij.Create(ij_path))
        std::abort();
    CL3_HEADER header;
    header.block_count = 1;
    cl3.WriteHeader(&header);
    const std::uint32_t n = static_cast<std::uint32_t>(kGridSide) * kGridSide;
    if (!cl3.GrowForBlock(n) || !cl3.WriteBlockCount(CL3_HEADER::kSize, n) ||
        !ij.InitIJHeader(kGridSide, kGridSide)) {
        std::abort();
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!cl3.WritePoint(CL3_HEADER::kSize, i, MakePoint(i), 0))
            std::abort();
        std::int32_t* cell = ij.GetCell(0, i, 0);
        if (cell == nullptr)
            std::abort();
        *cell = static_cast<std::int32_t>(i + 1);
    }
    ij.WriteBlockRecord(0, PTCLD_IJ_BLOCK{0, 0, static_cast<std::int32_t>(n)});
}

// Makes the single-block set (and its .alg file) outside the timing; times the split.
void BM_Reorganise(benchmark::State& state) {
    const bool grid = state.range(0) == 1;
    platform::ScopedTempFolder folder("swsplit");
    const std::string cl3 = folder / "one.cl3";
    const std::string ij = folder / "one.ij";
    const std::string work = platform::MakeTempFolder("work", folder.path());
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (grid) {
            WriteSingleGridBlock(cl3, ij);
        } else {
            WriteSingleRandomBlock(cl3);
        }
        {
            CPtCldEx opened;
            if (!opened.Open(cl3))
                std::abort();
        }
        bytes = FileSize(cl3);
        state.ResumeTiming();
        CPtCldEx cloud;
        std::string ix;
        std::string alg;
        if (cloud.OpenAndSplitBlocks(work, cl3, grid ? ij : std::string(), ix, alg, true) != 1)
            std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

void BM_SequentialReadSingleBlock(benchmark::State& state) {
    platform::ScopedTempFolder folder("swsplit");
    const std::string cl3 = folder / "one.cl3";
    WriteSingleRandomBlock(cl3);
    for (auto _ : state)
        benchmark::DoNotOptimize(SequentialRead(cl3));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(cl3)));
}

BENCHMARK(BM_CloudWalk)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();
BENCHMARK(BM_SequentialReadSingleBlock)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Reorganise)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
