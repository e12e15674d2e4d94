// Deleting 10% of a 50-million-point cloud as a new version of its file set (the random
// layout: a new .cl3 file and .alg file beside the old ones), against a plain sequential
// copy of the same .cl3 file (read and write calls of 1 MiB) measured in the same
// iteration. Counters: copy_ms the reference, ratio deletion / copy, peak_rss_MiB the
// process's peak resident memory so far (the cloud's block records with their bits
// included). SW_BENCH_CLOUD_BLOCKS (default 763, i.e. 50,003,968 points) makes the cloud
// smaller where the disk is tight. All files live in a private temporary folder removed at
// exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pointcloud/bench_cloud.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud_set.h"

namespace {

using namespace benchcloud;

std::uint32_t Blocks() {
    const char* text = std::getenv("SW_BENCH_CLOUD_BLOCKS");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 && n <= static_cast<long>(kBlocks) ? static_cast<std::uint32_t>(n) : kBlocks;
}

// A random-layout cloud of Blocks() blocks of 65,536 points: no .ij file.
struct RandomCloud {
    platform::ScopedTempFolder folder{"swversions"};
    std::string cl3 = folder / "big.cl3";
    std::string work = folder / "work/";
    RandomCloud() {
        const std::uint32_t blocks = Blocks();
        CPtCldFile file;
        if (!file.Create(cl3) || !platform::CreateDirectory(work))
            std::abort();
        CL3_HEADER header;
        header.block_count = static_cast<std::int32_t>(blocks);
        file.WriteHeader(&header);
        std::vector<PTCLD_POINT> run(kPointsPerBlock);
        std::uint64_t n = 0;
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const std::uint64_t offset = file.GetLength();
            if (!file.GrowForBlock(kPointsPerBlock) ||
                !file.WriteBlockCount(offset, kPointsPerBlock))
                std::abort();
            for (auto& p : run)
                p = MakePoint(n++);
            if (!file.WritePoints(offset, 0, run.data(), run.size(), 0))
                std::abort();
        }
        file.Close();
        CPtCldEx cloud;
        if (!cloud.Open(cl3))  // writes the .alg file
            std::abort();
    }
};

RandomCloud& Cloud() {
    static RandomCloud cloud;
    return cloud;
}

double SequentialCopy(const std::string& from, const std::string& to) {
    static char buffer[1 << 20];
    const auto start = std::chrono::steady_clock::now();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        std::abort();
    for (ssize_t n = 0; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        if (::write(out, buffer, static_cast<std::size_t>(n)) != n)
            std::abort();
    ::close(in);
    ::close(out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RemoveFiles(const std::string& folder) {
    platform::FileFind find;
    std::vector<std::string> doomed;
    for (bool more = find.FindFile(folder + "*") && find.FindNextFile(); more;
         more = find.FindNextFile())
        if (!find.IsDirectory())
            doomed.push_back(folder + find.GetFileName());
    for (const std::string& path : doomed)
        platform::File::Remove(path);
}

void BM_DeleteTenPercentAsNewVersion(benchmark::State& state) {
    RandomCloud& big = Cloud();
    double copySeconds = 0;
    double ratio = 0;
    std::uint64_t deleted = 0;
    for (auto _ : state) {
        CPtCldSet set;
        set.SetFolder(big.work);
        if (!set.AddClouds({big.cl3}, {"0"}, {0}, {1}, true))
            std::abort();
        CPtCldEx& cloud = set.GetCloud(0);
        for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b)
            for (std::uint32_t i = 0; i < kPointsPerBlock; i += 10)
                cloud.GetSelectionBits(b).Set(i, true);

        // Each timed part starts without another's dirty pages still being written back.
        ::sync();
        copySeconds = SequentialCopy(big.cl3, big.work + "reference.cl3");
        platform::File::Remove(big.work + "reference.cl3");
        ::sync();
        const auto start = std::chrono::steady_clock::now();
        bool failed = false;
        deleted = set.DeleteSelectedPoints(true, &failed);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed || deleted == 0)
            std::abort();
        state.SetIterationTime(seconds);
        ratio = seconds / copySeconds;
        RemoveFiles(big.work);
    }
    state.counters["points"] = static_cast<double>(Blocks()) * kPointsPerBlock;
    state.counters["deleted"] = static_cast<double>(deleted);
    state.counters["copy_ms"] = copySeconds * 1000.0;
    state.counters["ratio"] = ratio;
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_DeleteTenPercentAsNewVersion)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();
