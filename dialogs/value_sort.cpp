/*
 * Orders doubles in place and mirrors every exchange in an index array, so a sorted position can
 * be traced back to its source. Raw arrays go through bubble passes. Platform arrays go through a
 * quicksort that recurses into the part left of the pivot and loops on the right part.
 */
#include "dialogs/value_sort.h"

#include <utility>

void SortValues(double* values, int n) {
    // After each pass the largest of values[0..m] sits at m. The strict comparison leaves equal
    // values in order.
    for (int m = n - 1; m >= 1; --m)
        for (int i = 1; i <= m; ++i)
            if (values[i] < values[i - 1])
                std::swap(values[i], values[i - 1]);
}

void SortValuesWithIndex(double* values, int* index, int n) {
    for (int i = 0; i < n; ++i)
        index[i] = i;
    for (int m = n - 1; m >= 1; --m)
        for (int i = 1; i <= m; ++i)
            if (values[i] < values[i - 1]) {
                std::swap(values[i], values[i - 1]);
                std::swap(index[i], index[i - 1]);
            }
}

namespace {

void SwapEntries(platform::Array<double>& v, platform::Array<int>& idx, int a, int b) {
    std::swap(v[a], v[b]);
    std::swap(idx[a], idx[b]);
}

bool StrictlyBetween(double x, double a, double b) {
    return (a < x && x < b) || (b < x && x < a);
}

}  // namespace

int PartitionByValue(platform::Array<double>& v, platform::Array<int>& idx, int lo, int hi,
                     int order) {
    const int mid = (lo + hi) / 2;
    // Puts the median at hi. With {1, 2, 3} the 2 moves there, the scans stop at i = 1, and the
    // last swap restores {1, 2, 3} and returns 1.
    if (StrictlyBetween(v[mid], v[lo], v[hi]))
        SwapEntries(v, idx, mid, hi);
    else if (StrictlyBetween(v[lo], v[mid], v[hi]))
        SwapEntries(v, idx, lo, hi);
    const double pivot = v[hi];
    int i = lo - 1, j = hi;
    for (;;) {
        if (order == 1) {
            // Needs no bound: the pivot at hi stops it.
            while (v[++i] < pivot) {
            }
            while (--j > i && v[j] > pivot) {
            }
        } else {
            while (v[++i] > pivot) {
            }
            while (--j > i && v[j] < pivot) {
            }
        }
        if (i >= j)
            break;
        SwapEntries(v, idx, i, j);
    }
    SwapEntries(v, idx, i, hi);
    return i;
}

void QuickSortByValue(platform::Array<double>& v, platform::Array<int>& idx, int lo, int hi,
                      int order) {
    while (lo < hi) {
        int p = PartitionByValue(v, idx, lo, hi, order);
        QuickSortByValue(v, idx, lo, p - 1, order);
        lo = p + 1;
    }
}

void SortIndexByValue(platform::Array<double>& values, platform::Array<int>& index, int order) {
    const int n = values.GetSize();
    index.SetSize(n);
    for (int i = 0; i < n; ++i)
        index[i] = i;
    QuickSortByValue(values, index, 0, n - 1, order);
}
