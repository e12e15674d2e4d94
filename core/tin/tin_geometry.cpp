#include "core/tin/tin_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// An unsigned key in the order of the values: zeros of either sign are one key, so equal
// values stay equal and keep their positions' order.
std::uint64_t OrderedKey(double v, bool ascending) {
    if (v == 0.0)
        v = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    return ascending ? bits : ~bits;
}

}  // namespace

void SortIndexByValue(std::vector<double>& values, std::vector<int>& indices, bool ascending) {
    const size_t n = values.size();
    // The values travel with their indices: comparing through the index would fetch a
    // value from anywhere in memory on every comparison, which dominates at millions.
    std::vector<std::pair<std::uint64_t, int>> keyed(n);
    for (size_t i = 0; i < n; ++i)
        keyed[i] = {OrderedKey(values[i], ascending), static_cast<int>(i)};
    if (n < 1024) {
        // Ties go by index, so repeated runs give the same order.
        std::sort(keyed.begin(), keyed.end());
    } else {
        // Millions of heights: four stable passes of 16 bits, which keep equal keys in the
        // order of their indices; a pass where every key has the same digit is skipped.
        std::vector<std::pair<std::uint64_t, int>> other(n);
        std::vector<size_t> counts(65536);
        for (int shift = 0; shift < 64; shift += 16) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const auto& k : keyed)
                ++counts[(k.first >> shift) & 0xFFFFu];
            if (counts[(keyed[0].first >> shift) & 0xFFFFu] == n)
                continue;
            size_t at = 0;
            for (size_t& c : counts) {
                const size_t here = c;
                c = at;
                at += here;
            }
            for (const auto& k : keyed)
                other[counts[(k.first >> shift) & 0xFFFFu]++] = k;
            keyed.swap(other);
        }
    }
    indices.resize(n);
    for (size_t i = 0; i < n; ++i)
        indices[i] = keyed[i].second;
    std::vector<double> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = values[static_cast<size_t>(indices[i])];
    values.swap(sorted);
}
