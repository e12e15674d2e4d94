// PTX and PTS import of 2 and 20 million points, each against a plain buffered parse of the
// same text in the same run: 1 MiB reads, lines cut at their line feeds and the seven
// numbers of each line converted (std::from_chars), summed and dropped. The ratio of an
// import to its reference is the import's own cost: the cells, the mapped point writes,
// the extents and the .alg file. peak_rss_MiB is the process's peak resident memory so far;
// the 2 million runs go first, so an equal figure after the 20 million runs shows the
// memory does not grow with the cloud. Files live in a private temporary folder removed at
// exit; the new sets are removed after every iteration.
//
// Each import line states its own ratio: vs_parse is its wall time over the wall time of the
// Parse line of the same file, which runs just before it in the same process.
//
// Run with --benchmark_filter='(Parse|Import)'.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud.h"

namespace {

platform::ScopedTempFolder& Folder() {
    static platform::ScopedTempFolder folder("swimport");
    return folder;
}

// A square scan of the points (the single block of an import is square): every 17th cell
// empty.
std::int64_t Side(std::int64_t points) {
    std::int64_t side = 1;
    while (side * side < points)
        ++side;
    return side;
}

std::string Line(std::int64_t k, std::int64_t columns, bool empty_cell) {
    if (empty_cell)
        return "0 0 0 0 0 0 0\n";
    char buffer[128];
    const double x = double(k % columns) * 0.01;
    const double y = double(k / columns) * 0.01;
    std::snprintf(buffer, sizeof buffer, "%.6f %.6f %.6f %f %d %d %d\n", x, y, 2.5 + x * 0.001,
                  double(k % 2000), int(k % 256), int((k / 3) % 256), 77);
    return buffer;
}

const std::string& Text(bool ptx, std::int64_t points) {
    static std::map<std::pair<bool, std::int64_t>, std::string> made;
    auto [it, fresh] = made.try_emplace({ptx, points});
    if (!fresh)
        return it->second;
    const std::string path = Folder() / (std::string(ptx ? "in_" : "in_") + std::to_string(points) +
                                         (ptx ? ".ptx" : ".pts"));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    const std::int64_t side = Side(points);
    if (ptx)
        std::fprintf(f,
                     "%lld\n%lld\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n",
                     static_cast<long long>(points / side), static_cast<long long>(side));
    else
        std::fprintf(f, "%lld\n", static_cast<long long>(points));
    std::string chunk;
    const std::int64_t lines = ptx ? points / side * side : points;
    for (std::int64_t k = 0; k < lines; ++k) {
        chunk += Line(k, side, ptx && k % 17 == 0);
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    it->second = path;
    return it->second;
}

std::uint64_t FileSize(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.size : 0;
}

// The reference: the text read in 1 MiB pieces, every number of every line converted.
double PlainParse(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        std::abort();
    std::vector<char> buffer(1 << 20);
    std::string carry;
    double sum = 0;
    const auto parse_line = [&](const char* at, const char* end) {
        for (int n = 0; n < 7 && at < end; ++n) {
            while (at < end && *at == ' ')
                ++at;
            double v = 0;
            auto [next, error] = std::from_chars(at, end, v);
            if (next == at)
                break;
            sum += v;
            at = next;
        }
    };
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        if (got == 0)
            break;
        const char* at = buffer.data();
        const char* end = at + got;
        while (at < end) {
            const char* lf = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
            if (lf == nullptr) {
                carry.append(at, end);
                break;
            }
            if (!carry.empty()) {
                carry.append(at, lf);
                parse_line(carry.data(), carry.data() + carry.size());
                carry.clear();
            } else {
                parse_line(at, lf);
            }
            at = lf + 1;
        }
    }
    std::fclose(f);
    return sum;
}

// Mean wall seconds per parse of each file, for the ratio of the import that follows.
std::map<std::string, double>& ParseSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void Report(benchmark::State& state, const std::string& path, std::int64_t points) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

void ParseTimed(benchmark::State& state, const std::string& path) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainParse(path));
        total += Seconds(std::chrono::steady_clock::now() - start);
    }
    ParseSeconds()[path] = total / double(state.iterations());
    Report(state, path, state.range(0));
}

// The import's mean wall time over its file's parse time.
void ReportRatio(benchmark::State& state, const std::string& path, double total) {
    const auto parse = ParseSeconds().find(path);
    if (parse != ParseSeconds().end() && parse->second > 0)
        state.counters["vs_parse"] = total / double(state.iterations()) / parse->second;
    Report(state, path, state.range(0));
}

void BM_ParsePtx(benchmark::State& state) {
    const std::string& path = Text(true, state.range(0));
    ParseTimed(state, path);
}

void BM_ImportPtx(benchmark::State& state) {
    const std::string& path = Text(true, state.range(0));
    double total = 0;
    for (auto _ : state) {
        std::vector<std::string> cl3, ij, alg;
        CPtCldEx work;
        const auto start = std::chrono::steady_clock::now();
        if (!work.ImportPtxText(path, Folder() / "ptx", cl3, ij, alg))
            state.SkipWithError("import failed");
        total += Seconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        for (std::size_t k = 0; k < cl3.size(); ++k) {
            platform::File::Remove(cl3[k]);
            platform::File::Remove(ij[k]);
            platform::File::Remove(alg[k]);
        }
        state.ResumeTiming();
    }
    ReportRatio(state, path, total);
}

void BM_ParsePts(benchmark::State& state) {
    const std::string& path = Text(false, state.range(0));
    ParseTimed(state, path);
}

void BM_ImportPts(benchmark::State& state) {
    const std::string& path = Text(false, state.range(0));
    double total = 0;
    for (auto _ : state) {
        std::vector<std::string> cl3;
        CPtCldEx work;
        const auto start = std::chrono::steady_clock::now();
        if (!work.BuildFromPointsText(path, Folder() / "pts", cl3))
            state.SkipWithError("import failed");
        total += Seconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        for (const std::string& name : cl3)
            platform::File::Remove(name);
        state.ResumeTiming();
    }
    ReportRatio(state, path, total);
}

// Each size's reference runs right before its import, so both see the same page cache.
BENCHMARK(BM_ParsePtx)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportPtx)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ParsePts)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportPts)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ParsePtx)->Arg(20'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportPtx)->Arg(20'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParsePts)->Arg(20'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportPts)->Arg(20'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
