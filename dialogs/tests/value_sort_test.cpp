// Sorting values with their original indices: both orders, large inputs sorted completely,
// indices outside the arrays refused, and the stable bubble sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dialogs/value_sort.h"
#include "platform/base/exceptions.h"

namespace {

platform::Array<double> Values(std::vector<double> v) {
    platform::Array<double> a;
    for (double x : v)
        a.Add(x);
    return a;
}

template <typename T>
std::vector<T> ToVector(const platform::Array<T>& a) {
    return std::vector<T>(a.GetData(), a.GetData() + a.GetSize());
}

TEST(SortIndexByValue, BothOrdersCarryTheOriginalPositions) {
    struct Case {
        std::vector<double> in;
        // 1 sorts upwards, 0 downwards; index[k] is the place in the input where values[k] stood,
        // so 3, 1, 2 sorted upwards gives 1, 2, 0.
        int order;
        std::vector<double> values;
        std::vector<int> index;
    };
    // Four equal values come back as 2, 3, 1, 0: this sort does not keep ties in their input
    // order, and the case pins the order it does give.
    const std::vector<Case> cases = {
        {{3.0, 1.0, 2.0}, 1, {1.0, 2.0, 3.0}, {1, 2, 0}},
        {{3.0, 1.0, 2.0}, 0, {3.0, 2.0, 1.0}, {0, 2, 1}},
        {{5.0, 5.0, 5.0, 5.0}, 1, {5.0, 5.0, 5.0, 5.0}, {2, 3, 1, 0}},
        {{7.0}, 1, {7.0}, {0}},
        {{}, 1, {}, {}},
    };
    for (const Case& c : cases) {
        auto v = Values(c.in);
        platform::Array<int> idx;
        idx.Add(99);  // resized away
        SortIndexByValue(v, idx, c.order);
        EXPECT_EQ(ToVector(v), c.values);
        EXPECT_EQ(ToVector(idx), c.index);
    }
}

TEST(SortIndexByValue, LargeInputsSortCompletelyInBothOrders) {
    std::vector<double> in;
    unsigned s = 12345;
    for (int i = 0; i < 1000; ++i) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same 1000
        // values on each run, with at most 200 distinct ones among them.
        s = s * 1103515245u + 12345u;
        in.push_back(double(s % 200));  // many ties
    }
    for (int order : {1, 0}) {
        auto v = Values(in);
        platform::Array<int> idx;
        SortIndexByValue(v, idx, order);
        std::vector<double> got = ToVector(v);
        std::vector<double> want = in;
        if (order == 1)
            std::sort(want.begin(), want.end());
        else
            std::sort(want.rbegin(), want.rend());
        EXPECT_EQ(got, want);
        // Ties leave more than one right index order, so the test looks each index up in the input
        // instead of comparing with a fixed list.
        for (int k = 0; k < idx.GetSize(); ++k)
            EXPECT_EQ(in[size_t(idx[k])], got[size_t(k)]);
    }
}

TEST(QuickSortByValue, IndicesOutsideTheArraysThrow) {
    auto v = Values({1.0, 2.0});
    platform::Array<int> idx;
    idx.Add(0);
    idx.Add(1);
    EXPECT_THROW(QuickSortByValue(v, idx, 0, 5, 1), platform::InvalidArgumentException);
}

TEST(SortValues, BubbleSortIsStableAndCarriesTheIndex) {
    double v[] = {2.0, 1.0, 2.0};
    // The index array needs no starting values: the sort numbers it itself, as the 7 turned into 0
    // below shows.
    int idx[3];
    SortValuesWithIndex(v, idx, 3);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1.0, 2.0, 2.0}));
    // The two 2.0 values stood at 0 and 2 and keep that order behind the 1.0 from place 1.
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{1, 0, 2}));
    double w[] = {4.0, -1.0, 3.5, 0.0};
    SortValues(w, 4);
    EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{-1.0, 0.0, 3.5, 4.0}));
    double one[] = {9.0};
    int one_idx[1] = {7};
    SortValuesWithIndex(one, one_idx, 1);
    EXPECT_EQ(one_idx[0], 0);
    SortValues(one, 0);
    EXPECT_EQ(one[0], 9.0);
}

}  // namespace
