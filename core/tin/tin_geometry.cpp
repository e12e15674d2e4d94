#include "core/tin/tin_geometry.h"

#include <algorithm>
#include <numeric>

void SortIndexByValue(std::vector<double>& values, std::vector<int>& indices, bool ascending) {
    const size_t n = values.size();
    indices.resize(n);
    std::iota(indices.begin(), indices.end(), 0);
    // Ties go by index, so repeated runs give the same order.
    if (ascending) {
        std::sort(indices.begin(), indices.end(), [&](int i, int j) {
            return values[i] < values[j] || (values[i] == values[j] && i < j);
        });
    } else {
        std::sort(indices.begin(), indices.end(), [&](int i, int j) {
            return values[i] > values[j] || (values[i] == values[j] && i < j);
        });
    }
    std::vector<double> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = values[static_cast<size_t>(indices[i])];
    values.swap(sorted);
}
