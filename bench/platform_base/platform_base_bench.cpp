// Throughput of the archive, text-mode line reading and code-page conversion, each against
// the floor of the same work done plainly in the same run, in alternating rounds: the same
// records' bytes written from one buffer and read back with stdio, the same lines found in
// blocks of the file with memchr, the same bytes converted by one iconv descriptor opened
// beforehand. "ratio" is the median of the rounds' CPU time ratios (ours over the floor's), each
// side's own peak memory beside it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_measure.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"

namespace {

using namespace platform::open_flags;

constexpr char kName[] = "point name";

// The floor of the archive's round trip: each record's integer, double and counted name put
// into one buffer, written in one call, read back in one and taken apart again.
size_t PlainStoreAndLoad(const std::string& path, int records) {
    const size_t nameBytes = sizeof kName - 1;
    const size_t recordBytes = sizeof(int32_t) + sizeof(double) + 1 + nameBytes;
    std::vector<char> buffer(recordBytes * static_cast<size_t>(records));
    char* at = buffer.data();
    for (int i = 0; i < records; ++i) {
        const int32_t n = i;
        const double x = 0.5 * i;
        std::memcpy(at, &n, sizeof n);
        std::memcpy(at + sizeof n, &x, sizeof x);
        at[sizeof n + sizeof x] = static_cast<char>(nameBytes);
        std::memcpy(at + sizeof n + sizeof x + 1, kName, nameBytes);
        at += recordBytes;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
        std::abort();
    std::fclose(out);
    std::vector<char> back(buffer.size());
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || std::fread(back.data(), 1, back.size(), in) != back.size())
        std::abort();
    std::fclose(in);
    double x = 0.0;
    std::string name;
    for (const char* p = back.data(); p < back.data() + back.size(); p += recordBytes) {
        std::memcpy(&x, p + sizeof(int32_t), sizeof x);
        name.assign(p + sizeof(int32_t) + sizeof x + 1,
                    static_cast<size_t>(static_cast<unsigned char>(p[sizeof(int32_t) + sizeof x])));
    }
    benchmark::DoNotOptimize(x);
    return back.size();
}

void BM_ArchiveStoreAndLoadRecords(benchmark::State& state) {
    platform::ScopedTempFolder dir("bench");
    const std::string path = dir / "records.bin";
    const std::string plainPath = dir / "plain.bin";
    const int records = static_cast<int>(state.range(0));
    benchmeasure::Side ours, plain;
    size_t plainBytes = 0;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                {
                    platform::File f(path, kWrite | kCreate);
                    platform::Archive ar(f, platform::Archive::Mode::Store);
                    for (int i = 0; i < records; ++i)
                        ar << int32_t{i} << 0.5 * i << std::string_view(kName);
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
            },
            plain, [&] { plainBytes = PlainStoreAndLoad(plainPath, records); });
    // The floor moves as many bytes as the archive holds, or it is not the same work.
    std::FILE* stored = std::fopen(path.c_str(), "rb");
    std::fseek(stored, 0, SEEK_END);
    const long archiveBytes = std::ftell(stored);
    std::fclose(stored);
    if (archiveBytes != static_cast<long>(plainBytes))
        state.SkipWithError("the archive and the floor hold different bytes");
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["bytes"] = static_cast<double>(archiveBytes);
    benchmeasure::PairCounters(state, ours, "ours", plain, "plain");
}
BENCHMARK(BM_ArchiveStoreAndLoadRecords)->Arg(100000)->Iterations(31);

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
    size_t ourTotal = 0, plainTotal = 0;
    benchmeasure::Side ours, plain;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                platform::StdioFile f(path, kRead | kText);
                std::string line;
                ourTotal = 0;
                while (f.ReadString(line))
                    ourTotal += line.size();
            },
            plain,
            [&] {
                // The file in blocks of 1 MiB, its lines found with memchr, each copied out
                // without its line end.
                const int fd = ::open(path.c_str(), O_RDONLY);
                if (fd < 0)
                    std::abort();
                std::vector<char> block(1 << 20);
                std::string line;
                plainTotal = 0;
                for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) {
                    const char* at = block.data();
                    const char* end = at + got;
                    while (at < end) {
                        const char* eol = static_cast<const char*>(std::memchr(at, '\n', end - at));
                        const char* stop = eol ? eol : end;
                        line.append(at, stop);
                        at = stop;
                        if (eol) {
                            ++at;
                            if (!line.empty() && line.back() == '\r')
                                line.pop_back();
                            plainTotal += line.size();
                            line.clear();
                        }
                    }
                }
                plainTotal += line.size();
                ::close(fd);
            });
    if (ourTotal != plainTotal)
        state.SkipWithError("the lines read differ");
    state.SetItemsProcessed(state.iterations() * lines);
    benchmeasure::PairCounters(state, ours, "ours", plain, "blocks");
}
BENCHMARK(BM_TextModeReadLines)->Arg(100000)->Iterations(31);

void BM_CodePageToUtf8(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "\x93\xFA\x96\x7B layer \x81\x40";
    iconv_t cd = ::iconv_open("UTF-8", platform::SystemCodePage().c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("no iconv descriptor for the code page");
        return;
    }
    std::string converted(4 * text.size(), '\0');
    size_t convertedBytes = 0, oursBytes = 0;
    benchmeasure::Side ours, plain;
    // Each round converts the text this many times: one conversion is a few microseconds.
    constexpr int kTimes = 200;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    const std::string out = platform::CodePageToUtf8(text);
                    oursBytes = out.size();
                    benchmark::DoNotOptimize(out.data());
                }
            },
            plain,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    char* in = text.data();
                    size_t inLeft = text.size();
                    char* out = converted.data();
                    size_t outLeft = converted.size();
                    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    ::iconv(cd, &in, &inLeft, &out, &outLeft);
                    convertedBytes = converted.size() - outLeft;
                    benchmark::DoNotOptimize(converted.data());
                }
            });
    ::iconv_close(cd);
    if (oursBytes != convertedBytes)
        state.SkipWithError("the conversions made different bytes");
    state.SetBytesProcessed(state.iterations() * kTimes * static_cast<int64_t>(text.size()));
    benchmeasure::PairCounters(state, ours, "ours", plain, "iconv");
}
BENCHMARK(BM_CodePageToUtf8)->Iterations(51);

}  // namespace
