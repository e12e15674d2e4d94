#include "core/tin/tin_geometry.h"

#include <algorithm>
#include <utility>

void SortIndexByValue(std::vector<double>& values, std::vector<int>& indices, bool ascending) {
    const size_t n = values.size();
    // The values travel with their indices: comparing through the index would fetch a
    // value from anywhere in memory on every comparison, which dominates at millions.
    std::vector<std::pair<double, int>> keyed(n);
    for (size_t i = 0; i < n; ++i)
        keyed[i] = {values[i], static_cast<int>(i)};
    // Ties go by index, so repeated runs give the same order.
    if (ascending) {
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
    } else {
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
    }
    indices.resize(n);
    for (size_t i = 0; i < n; ++i)
        indices[i] = keyed[i].second;
    for (size_t i = 0; i < n; ++i)
        values[i] = keyed[i].first;
}
