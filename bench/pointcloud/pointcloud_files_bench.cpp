// Writing and reading a cloud of 50 million points through the mapped .cl3 and .ij files,
// against a plain sequential write and read of the same number of bytes. The files go in
// a private temporary folder that is deleted afterwards. The peak resident memory of the
// process is reported as a counter: it must stay far below the 1.5 GB the points take.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "bench/pointcloud/bench_cloud.h"
#include "platform/base/temp.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"

namespace {

using namespace benchcloud;

double ReadCloud(const std::string& cl3_path, const std::string& ij_path) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    if (!cl3.Open(cl3_path) || !ij.Open(ij_path))
        std::abort();
    double sum = 0;
    std::uint64_t offset = CL3_HEADER::kSize;
    std::uint64_t points = 0;
    for (std::int32_t b = 0; b < cl3.header().block_count; ++b) {
        PTCLD_BLOCK_STATE state;
        if (!cl3.ReadBlockHeader(offset, state))
            std::abort();
        for (std::uint32_t c = 0; c < kPointsPerBlock; ++c) {
            const std::int32_t* cell = ij.GetCell(b, c, 0);
            if (cell == nullptr || *cell == 0)
                continue;
            PTCLD_POINT p;
            if (!cl3.ReadPoint(offset, static_cast<std::uint64_t>(*cell - 1), p, 0))
                std::abort();
            sum += p.x + p.intensity;
            ++points;
        }
        offset += PTCLD_BLOCK_STATE::kSize + std::uint64_t{state.count} * cl3.RecordSize();
    }
    if (points != kPoints)
        std::abort();
    return sum;
}

void BM_MappedCloudWrite(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    for (auto _ : state) {
        WriteCloud(folder / "big.cl3", folder / "big.ij");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
    state.counters["points"] = static_cast<double>(kPoints);
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void BM_MappedCloudRead(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    WriteCloud(folder / "big.cl3", folder / "big.ij");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadCloud(folder / "big.cl3", folder / "big.ij"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

// The reference: the same number of bytes as the .cl3 file, written and read with plain
// sequential write and read calls of 1 MiB.
constexpr std::size_t kChunk = 1 << 20;

void BM_SequentialWrite(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    std::vector<char> buffer(kChunk, 7);
    for (auto _ : state) {
        const int fd = ::open((folder / "plain.bin").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        for (std::uint64_t done = 0; done < kCl3Bytes;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kCl3Bytes - done));
            if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n))
                std::abort();
            done += n;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
}

void BM_SequentialRead(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    std::vector<char> buffer(kChunk, 7);
    {
        const int fd = ::open((folder / "plain.bin").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        for (std::uint64_t done = 0; done < kCl3Bytes;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kCl3Bytes - done));
            if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n))
                std::abort();
            done += n;
        }
        ::close(fd);
    }
    for (auto _ : state) {
        const int fd = ::open((folder / "plain.bin").c_str(), O_RDONLY);
        std::uint64_t sum = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), kChunk)) > 0)
            sum += static_cast<unsigned char>(buffer[0]);
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
}

BENCHMARK(BM_MappedCloudWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MappedCloudRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
