// Sorting of double arrays that carries an index array along, so that callers learn
// where every value came from.
#pragma once

#include "platform/base/array.h"

// Ascending bubble sort of the first n values, in place; stable. n < 2 changes nothing.
void SortValues(double* values, int n);
// Sets index to 0..n-1, then sorts the values ascending as SortValues does, applying
// every swap to index too: index[k] is the original position of the k-th smallest.
void SortValuesWithIndex(double* values, int* index, int n);

// Resizes `index` to the number of values, sets it to 0..count-1 and sorts both arrays
// together by quicksort: order 1 ascending, 0 descending. Not stable.
void SortIndexByValue(platform::Array<double>& values, platform::Array<int>& index, int order);
// Quicksort of the entries lo..hi of both arrays (indices outside the arrays throw
// platform::InvalidArgumentException).
void QuickSortByValue(platform::Array<double>& values, platform::Array<int>& index, int lo, int hi,
                      int order);
// Median-of-three partition of lo..hi; the final position of the pivot.
int PartitionByValue(platform::Array<double>& values, platform::Array<int>& index, int lo, int hi,
                     int order);
