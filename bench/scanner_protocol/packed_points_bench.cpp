// Unpacking of packed scan chunks: one pass, no allocation, 250 points per chunk. The floor,
// in the same run in alternating rounds, is a plain loop over a chunk it trusts (no bound
// checked) making the same words; "ratio" is the median of the rounds' CPU time ratios
// (ours over the floor's), each side's own peak memory beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_measure.h"
#include "instrument/scanner_protocol/scanner_protocol.h"

namespace {

constexpr int kPoints = 250;

// A chunk of 250 points whose fields need 1- to 4-byte differences in turn.
std::vector<uint8_t> MakeChunk() {
    std::vector<uint8_t> chunk;
    for (int p = 0; p < kPoints; ++p) {
        int c = p % 4;
        chunk.push_back(static_cast<uint8_t>((c << 6) | (c << 4) | (c << 2) | ((p & 1) << 1)));
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b <= c; ++b)
                chunk.push_back(static_cast<uint8_t>(p + k + b));
        for (int b = 0; b <= (p & 1); ++b)
            chunk.push_back(static_cast<uint8_t>(p));
        chunk.push_back(1);
    }
    return chunk;
}

// The same words from a chunk known to be whole: each field's sign-extended big-endian bytes,
// absolute at its widest code and a difference from the point before otherwise.
void PlainUnpack(const uint8_t* in, int32_t* out, int count) {
    uint32_t previous[5] = {};
    for (int p = 0; p < count; ++p) {
        const unsigned codes = *in++;
        const unsigned sizes[5] = {codes >> 6, (codes >> 4) & 3, (codes >> 2) & 3, (codes >> 1) & 1,
                                   codes & 1};
        const unsigned widest[5] = {3, 3, 3, 1, 1};
        for (int k = 0; k < 5; ++k) {
            uint32_t v = static_cast<uint32_t>(-static_cast<int32_t>(in[0] >> 7));
            for (unsigned b = 0; b <= sizes[k]; ++b)
                v = (v << 8) | *in++;
            previous[k] = sizes[k] == widest[k] ? v : previous[k] + v;
            *out++ = static_cast<int32_t>(previous[k]);
        }
    }
}

void BM_DecodePackedChunk(benchmark::State& state) {
    const std::vector<uint8_t> chunk = MakeChunk();
    std::vector<int32_t> out(5 * kPoints), plain(5 * kPoints);
    // One chunk is well under a microsecond: each round unpacks it this many times.
    constexpr int kTimes = 20000;
    int r = 0;
    benchmeasure::Side ours, floor;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    r |= ScnDecodePackedPoints(chunk.data(), static_cast<int>(chunk.size()),
                                               out.data(), kPoints);
                    benchmark::DoNotOptimize(out.data());
                    benchmark::ClobberMemory();
                }
            },
            floor,
            [&] {
                for (int k = 0; k < kTimes; ++k) {
                    PlainUnpack(chunk.data(), plain.data(), kPoints);
                    benchmark::DoNotOptimize(plain.data());
                    benchmark::ClobberMemory();
                }
            });
    if (r != 0 || out != plain)
        state.SkipWithError("the floor made other words");
    state.SetItemsProcessed(state.iterations() * kTimes * kPoints);
    benchmeasure::PairCounters(state, ours, "ours", floor, "floor");
}
BENCHMARK(BM_DecodePackedChunk)->Iterations(31);

}  // namespace
