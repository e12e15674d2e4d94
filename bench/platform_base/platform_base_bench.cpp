// Throughput of the archive, text-mode line reading and code-page conversion.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"

namespace {

using namespace platform::open_flags;

void BM_ArchiveStoreAndLoadRecords(benchmark::State& state) {
    platform::ScopedTempFolder dir("bench");
    const std::string path = dir / "records.bin";
    const int records = static_cast<int>(state.range(0));
    for (auto _ : state) {
        {
            platform::File f(path, kWrite | kCreate);
            platform::Archive ar(f, platform::Archive::Mode::Store);
            for (int i = 0; i < records; ++i)
                ar << int32_t{i} << 0.5 * i << "point name";
            ar.Close();
        }
        platform::File f(path, kRead);
        platform::Archive ar(f, platform::Archive::Mode::Load);
        int32_t n = 0;
        double x = 0;
        std::string name;
        for (int i = 0; i < records; ++i)
            ar >> n >> x >> name;
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ArchiveStoreAndLoadRecords)->Arg(100000);

void BM_TextModeReadLines(benchmark::State& state) {
    platform::ScopedTempFolder dir("bench");
    const std::string path = dir / "lines.txt";
    const int lines = static_cast<int>(state.range(0));
    {
        platform::StdioFile f(path, kWrite | kCreate | kText);
        for (int i = 0; i < lines; ++i)
            f.WriteString(platform::Format("P%d %20.10lf %20.10lf\n", i, 1.5 * i, -2.5 * i));
        f.Close();
    }
    for (auto _ : state) {
        platform::StdioFile f(path, kRead | kText);
        std::string line;
        size_t total = 0;
        while (f.ReadString(line))
            total += line.size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_TextModeReadLines)->Arg(100000);

void BM_CodePageToUtf8(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "\x93\xFA\x96\x7B layer \x81\x40";
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::CodePageToUtf8(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CodePageToUtf8);

}  // namespace
