// The coordinate search index taking in 1.3 million vertices in random order, as a face
// import does: every vertex offered twice, scattered. Time per insertion is reported for
// growing counts (the items_per_second counter) and must stay flat. The reference is a
// std::unordered_map on the exact coordinates over the same offers, measured in the same
// run in alternating rounds: the ratio counter is the median of the index's CPU time over the
// map's; each side's own peak memory beside it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"
#include "core/tin/xyz_search.h"

namespace {

struct Offer {
    double x, y, z;
};

// n distinct survey-like vertices, each offered twice, in random order.
std::vector<Offer> Offers(int n) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 2000.0);
    std::vector<Offer> distinct(static_cast<size_t>(n));
    for (Offer& o : distinct)
        o = {600000.0 + u(rng), 4000000.0 + u(rng), 100.0 + u(rng) * 0.01};
    std::vector<Offer> offers(distinct);
    offers.insert(offers.end(), distinct.begin(), distinct.end());
    std::shuffle(offers.begin(), offers.end(), rng);
    return offers;
}

struct Key {
    double x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        uint64_t h[3];
        std::memcpy(h, &k, sizeof h);
        return static_cast<size_t>((h[0] * 0x9E3779B97F4A7C15ULL) ^ (h[1] * 0xC2B2AE3D27D4EB4FULL) ^
                                   (h[2] * 0x165667B19E3779F9ULL));
    }
};

void SearchIndex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Offer> offers = Offers(n);
    benchmeasure::Side index, map;
    for (auto _ : state) {
        bool opened = false, merged = false;
        size_t mapped = 0;
        benchmeasure::RunRound(
            index,
            [&] {
                CTin tin;
                opened = tin.OpenSearchIndex();
                if (!opened)
                    return;
                for (const Offer& o : offers)
                    benchmark::DoNotOptimize(tin.search.FindOrAdd(o.x, o.y, o.z));
                merged = tin.search.GetStoredCount() == n;
                tin.CloseSearchIndex();
            },
            map,
            [&] {
                std::unordered_map<Key, int, KeyHash> reference;
                reference.reserve(static_cast<size_t>(n));
                int next = 0;
                for (const Offer& o : offers) {
                    const auto [at, added] = reference.try_emplace(Key{o.x, o.y, o.z}, next);
                    next += added ? 1 : 0;
                    benchmark::DoNotOptimize(at->second);
                }
                mapped = reference.size();
            });
        if (!opened) {
            state.SkipWithError("no index file");
            return;
        }
        if (!merged || mapped != static_cast<size_t>(n))
            state.SkipWithError("duplicates not merged");
    }
    const double offered = static_cast<double>(offers.size());
    state.counters["ns_per_offer"] = 1e6 * benchmeasure::Median(index.cpuMs) / offered;
    state.counters["ref_ns_per_offer"] = 1e6 * benchmeasure::Median(map.cpuMs) / offered;
    benchmeasure::PairCounters(state, index, "index", map, "map");
}

}  // namespace

// 100 thousand to 1.3 million distinct vertices (twice as many offers).
BENCHMARK(SearchIndex)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(1300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
