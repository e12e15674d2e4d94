// Unpacking of packed scan chunks: one pass, no allocation, 250 points per chunk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "instrument/scanner_protocol/scanner_protocol.h"

namespace {

// A chunk of 250 points whose fields need 1- to 4-byte differences in turn.
std::vector<uint8_t> MakeChunk() {
    std::vector<uint8_t> chunk;
    for (int p = 0; p < 250; ++p) {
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

void BM_DecodePackedChunk(benchmark::State& state) {
    std::vector<uint8_t> chunk = MakeChunk();
    std::vector<int32_t> out(5 * 250);
    for (auto _ : state) {
        int r =
            ScnDecodePackedPoints(chunk.data(), static_cast<int>(chunk.size()), out.data(), 250);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 250);
}
BENCHMARK(BM_DecodePackedChunk);

}  // namespace
