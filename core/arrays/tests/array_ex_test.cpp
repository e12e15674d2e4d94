// The block array over reserved virtual memory, with an allocator that can be made to refuse:
// stable addresses, growth and shrink rules, whole pages given back, and an array left
// consistent after a failed allocation.
#include "core/arrays/array_ex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A default triangle record: six indices -1, mark 0, last field 1.
struct Tri {
    int index[6] = {-1, -1, -1, -1, -1, -1};
    int mark = 0;
    int last = 1;
};

constexpr int kIntsPerBlock = 65536 / sizeof(int);

// Refuses requests once a budget of allowed ones is spent (negative: unlimited).
int g_budget = -1;
bool Budget(VirtualMemoryRequest, size_t) {
    if (g_budget < 0)
        return true;
    if (g_budget == 0)
        return false;
    --g_budget;
    return true;
}

class ArrayExTest : public ::testing::Test {
protected:
    void SetUp() override { SetVirtualMemoryHook(&Budget); }
    void TearDown() override {
        g_budget = -1;
        SetVirtualMemoryHook(nullptr);
    }
    static void Fill(CArrayEx<int>& a) {
        for (int i = 0; i < a.GetSize(); ++i)
            a[i] = i;
    }
    static std::vector<int> BlockSizes(const CArrayEx<int>& a) {
        std::vector<int> sizes;
        for (int k = 0; k < a.GetBlockCount(); ++k)
            sizes.push_back(a.GetBlock(k).GetSize());
        return sizes;
    }
};

TEST_F(ArrayExTest, OneGranulePerBlockAndStableAddresses) {
    CArrayEx<int> a;
    EXPECT_EQ(a.GetPerBlock(), kIntsPerBlock);
    EXPECT_EQ(CArrayEx<Tri>().GetPerBlock(), 65536 / static_cast<int>(sizeof(Tri)));
    ASSERT_TRUE(a.SetSize(1));
    EXPECT_EQ(a.GetCapacity(), kIntsPerBlock);
    EXPECT_EQ(a.GetBlock(0).GetCapacity(), kIntsPerBlock);
    int* first = &a[0];
    a[0] = 17;
    ASSERT_TRUE(a.SetSize(kIntsPerBlock + 1));
    EXPECT_EQ(a.GetBlockCount(), 2);
    EXPECT_EQ(a.GetCapacity(), 2 * kIntsPerBlock);
    EXPECT_EQ(&a[0], first);
    EXPECT_EQ(a[0], 17);
    EXPECT_EQ(&a[kIntsPerBlock], a.GetBlock(1).GetData());
    Fill(a);
    int* last = &a[kIntsPerBlock];
    ASSERT_TRUE(a.SetSize(5 * kIntsPerBlock));
    EXPECT_EQ(&a[kIntsPerBlock], last);
    EXPECT_EQ(a[kIntsPerBlock], kIntsPerBlock);
}

TEST_F(ArrayExTest, GrowthAndShrinkRules) {
    const int P = kIntsPerBlock;
    struct Step {
        int size, grow_by;
        int want_capacity;
        std::vector<int> want_blocks;
    };
    // One array driven through a sequence of sizes.
    const Step steps[] = {
        {10, 3 * P - 5, 3 * P, {10, 0, 0}},          // first allocation reserves growBy
        {P + 5, -1, 3 * P, {P, 5, 0}},               // within the capacity
        {3 * P, -1, 3 * P, {P, P, P}},               // exactly full
        {3 * P + 1, 0, 4 * P, {P, P, P, 1}},         // past it with no step: one more block
        {3 * P + 2, P + 10, 4 * P, {P, P, P, 2}},    // the step only matters past capacity
        {4 * P + 1, -1, 6 * P, {P, P, P, P, 1, 0}},  // capacity + growBy, in whole blocks
        {P, -1, 6 * P, {P, 0, 0, 0, 0, 0}},          // shrinking keeps the reservations
        {P - 1, -1, 6 * P, {P - 1, 0, 0, 0, 0, 0}},
        {2 * P + 3, -1, 6 * P, {P, P, 3, 0, 0, 0}},
        {0, -1, 0, {}},  // releases every block
        {5, 0, P, {5}},  // a first allocation again
    };
    CArrayEx<int> a;
    for (const auto& s : steps) {
        ASSERT_TRUE(a.SetSize(s.size, s.grow_by)) << s.size;
        EXPECT_EQ(a.GetSize(), s.size);
        EXPECT_EQ(a.GetCapacity(), s.want_capacity) << s.size;
        EXPECT_EQ(BlockSizes(a), s.want_blocks) << s.size;
    }
}

TEST_F(ArrayExTest, ShrinkDecommitsWholePagesOnly) {
    CArrayEx<int> a;
    ASSERT_TRUE(a.SetSize(kIntsPerBlock));
    Fill(a);
    const int per_page = static_cast<int>(VirtualPageSize() / sizeof(int));
    ASSERT_TRUE(a.SetSize(100));
    ASSERT_TRUE(a.SetSize(kIntsPerBlock));
    EXPECT_EQ(a[99], 99);
    EXPECT_EQ(a[per_page - 1], per_page - 1);  // its page stayed committed
    EXPECT_EQ(a[per_page], 0);                 // a fresh page reads zero
    EXPECT_EQ(a[kIntsPerBlock - 1], 0);
}

TEST_F(ArrayExTest, NewElementsAreDefaultConstructed) {
    CArrayEx<Tri> t;
    ASSERT_TRUE(t.SetSize(3));
    t[1].mark = 9;
    ASSERT_TRUE(t.SetSize(t.GetPerBlock() + 2));
    for (int i : {0, 2, t.GetPerBlock() + 1}) {
        EXPECT_EQ(t[i].index[5], -1) << i;
        EXPECT_EQ(t[i].last, 1) << i;
    }
    EXPECT_EQ(t[1].mark, 9);
    Tri x;
    x.mark = 4;
    EXPECT_EQ(t.Add(x), t.GetPerBlock() + 2);
    EXPECT_EQ(t[t.GetSize() - 1].mark, 4);
    EXPECT_EQ(t.SetAt(0, t[0]), 1);  // assignment to itself
}

TEST_F(ArrayExTest, RemoveCopyAppendAcrossBlocks) {
    const int P = kIntsPerBlock;
    CArrayEx<int> a;
    ASSERT_TRUE(a.SetSize(2 * P + 100));
    Fill(a);
    ASSERT_TRUE(a.RemoveAt(P - 4, 10));
    EXPECT_EQ(a.GetSize(), 2 * P + 90);
    EXPECT_EQ(a[P - 5], P - 5);
    EXPECT_EQ(a[P - 4], P + 6);
    EXPECT_EQ(a[2 * P], 2 * P + 10);
    EXPECT_EQ(a[a.GetSize() - 1], 2 * P + 99);
    EXPECT_FALSE(a.RemoveAt(a.GetSize() - 5, 6));
    EXPECT_EQ(a.GetSize(), 2 * P + 90);

    CArrayEx<int> b;
    ASSERT_TRUE(b.Copy(a));
    EXPECT_EQ(b.GetSize(), a.GetSize());
    EXPECT_EQ(b[P], a[P]);
    ASSERT_TRUE(b.Append(b));  // appending itself doubles it
    EXPECT_EQ(b.GetSize(), 2 * a.GetSize());
    EXPECT_EQ(b[a.GetSize() + P - 4], P + 6);
    EXPECT_TRUE(b.Copy(b));
}

TEST_F(ArrayExTest, IndexOutsideTheArrayRaises) {
    CArrayEx<int> a;
    EXPECT_THROW(a.GetAt(0), platform::InvalidArgumentException);
    ASSERT_TRUE(a.SetSize(10));
    for (int bad : {-1, 10, kIntsPerBlock, 1 << 30}) {
        EXPECT_THROW(a.GetAt(bad), platform::InvalidArgumentException) << bad;
        EXPECT_THROW(a.SetAt(bad, 1), platform::InvalidArgumentException) << bad;
    }
    EXPECT_THROW(a.SetAtGrow(-1, 1), platform::InvalidArgumentException);
}

TEST_F(ArrayExTest, FailedAllocationsLeaveTheArrayConsistent) {
    const int P = kIntsPerBlock;
    {
        CArrayEx<int> a;
        g_budget = 3;  // block 0: reserve + commit; block 1: reserve; its commit fails
        EXPECT_FALSE(a.SetSize(3 * P));
        EXPECT_EQ(a.GetSize(), 0);
        EXPECT_EQ(a.GetCapacity(), 0);
        EXPECT_EQ(a.GetBlockCount(), 0);
    }
    g_budget = -1;
    CArrayEx<int> a;
    ASSERT_TRUE(a.SetSize(P + 10));
    Fill(a);
    g_budget = 0;
    // Growing within the pages already committed needs no commit at all.
    EXPECT_TRUE(a.SetSize(P + 20));
    ASSERT_TRUE(a.SetSize(P + 10));
    // Within capacity but onto new pages: the commit is refused.
    EXPECT_FALSE(a.SetSize(P + 2000));
    EXPECT_EQ(a.GetSize(), P + 10);
    EXPECT_FALSE(a.SetSize(5 * P));  // past capacity
    EXPECT_EQ(a.GetSize(), P + 10);
    EXPECT_EQ(a.GetCapacity(), 2 * P);
    EXPECT_EQ(a.GetBlockCount(), 2);
    g_budget = 2;  // fills the old capacity; the first new block reserves, its commit fails
    EXPECT_FALSE(a.SetSize(5 * P));
    EXPECT_EQ(a.GetSize(), P + 10);
    EXPECT_EQ(a.GetCapacity(), 2 * P);
    EXPECT_EQ(BlockSizes(a), (std::vector<int>{P, 10}));
    EXPECT_EQ(a[P + 9], P + 9);
    g_budget = 0;
    EXPECT_FALSE(a.SetAtGrow(2 * P + 5, 1));
    CArrayEx<int> full;
    EXPECT_EQ(full.Add(1), -1);
    g_budget = -1;
    EXPECT_EQ(full.Add(1), 0);
    ASSERT_TRUE(a.SetSize(5 * P));
    EXPECT_EQ(a[P + 9], P + 9);
}

TEST_F(ArrayExTest, OneAllocationIsOneFlatRegion) {
    const int P = kIntsPerBlock;
    CArrayEx<int> a;
    EXPECT_FALSE(a.IsFlat());
    ASSERT_TRUE(a.SetSize(P + 5, 3 * P));
    ASSERT_TRUE(a.IsFlat());
    Fill(a);
    int* data = a.GetData();
    EXPECT_EQ(data, &a[0]);
    EXPECT_EQ(&a.At(P + 4), data + P + 4);  // past the first block, within the size
    EXPECT_EQ(a.GetBlock(2).GetData(), data + 2 * P);
    // A second reservation ends the flat access, but no element moves.
    ASSERT_TRUE(a.SetSize(3 * P + 1));
    EXPECT_FALSE(a.IsFlat());
    EXPECT_EQ(&a[P], data + P);
    EXPECT_EQ(a.At(P + 4), P + 4);
    a.At(3 * P) = 7;
    EXPECT_EQ(a[3 * P], 7);
    ASSERT_TRUE(a.RemoveAt(1, 2));
    EXPECT_EQ(a[P + 2], P + 4);
    ASSERT_TRUE(a.SetSize(0));
    ASSERT_TRUE(a.SetSize(10));
    EXPECT_TRUE(a.IsFlat());
}

TEST_F(ArrayExTest, LargeRegionsGiveBackWhatTheyCommitted) {
    // 32 MiB of address space: aligned and committed in 2 MiB steps.
    const int n = 8 << 20;
    CArrayEx<int> a;
    ASSERT_TRUE(a.SetSize(1, n));
    ASSERT_TRUE(a.IsFlat());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.GetData()) % (2u << 20), 0u);
    ASSERT_TRUE(a.SetSize(3 << 20));
    Fill(a);
    const int per_page = static_cast<int>(VirtualPageSize() / sizeof(int));
    ASSERT_TRUE(a.SetSize(1000));
    ASSERT_TRUE(a.SetSize(3 << 20));
    EXPECT_EQ(a[999], 999);
    EXPECT_EQ(a[per_page], 0);  // shrinking gave the pages back
    EXPECT_EQ(a[(3 << 20) - 1], 0);
    for (int i = 0; i < a.GetSize(); ++i)
        a.At(i) = -i;
    ASSERT_TRUE(a.SetSize(n));
    EXPECT_EQ(a[(3 << 20) - 1], -((3 << 20) - 1));
    EXPECT_EQ(a[n - 1], 0);
    // A refused commit leaves the large array as it was.
    CArrayEx<int> b;
    ASSERT_TRUE(b.SetSize(5, n));
    b[4] = 4;
    g_budget = 0;
    EXPECT_FALSE(b.SetSize(n));
    EXPECT_EQ(b.GetSize(), 5);
    EXPECT_EQ(b[4], 4);
    g_budget = 1;  // the reservation only
    CArrayEx<int> c;
    EXPECT_FALSE(c.SetSize(n));
    EXPECT_EQ(c.GetSize(), 0);
    EXPECT_EQ(c.GetBlockCount(), 0);
}

TEST(ArrayVirtual, GrowthStepRuleAndReserve) {
    CArrayVirtual<int> b;
    ASSERT_TRUE(b.SetSize(40, 0));
    EXPECT_EQ(b.GetCapacity(), 40);
    struct Step {
        int count, grow_by_after, capacity_after;
    };
    const Step steps[] = {
        {50, 6, 50},  // 50 / 8 = 6; 40 + 6 < 50
        {51, 6, 56},  // the step stays
        {56, 6, 56},
        {20, 6, 56},
    };
    b.GetData()[0] = 5;
    for (const auto& s : steps) {
        ASSERT_TRUE(b.SetSize(s.count)) << s.count;
        EXPECT_EQ(b.GetGrowBy(), s.grow_by_after) << s.count;
        EXPECT_EQ(b.GetCapacity(), s.capacity_after) << s.count;
    }
    EXPECT_EQ(b.GetData()[0], 5);  // carried across the move
    EXPECT_FALSE(b.Reserve(10));   // holds elements
    CArrayVirtual<int> small;
    ASSERT_TRUE(small.SetSize(10));
    ASSERT_TRUE(small.SetSize(11));
    EXPECT_EQ(small.GetGrowBy(), 4);
    EXPECT_EQ(small.GetCapacity(), 14);
    CArrayVirtual<int> big;
    ASSERT_TRUE(big.SetSize(9000));
    ASSERT_TRUE(big.SetSize(9001));
    EXPECT_EQ(big.GetGrowBy(), 1024);
    EXPECT_EQ(big.GetCapacity(), 10024);
    CArrayVirtual<int> fresh;
    EXPECT_FALSE(fresh.DecommitAll());
    EXPECT_FALSE(fresh.Reserve(0));
    ASSERT_TRUE(fresh.Reserve(100));
    EXPECT_EQ(fresh.GetSize(), 0);
    EXPECT_EQ(fresh.GetCapacity(), 100);
    EXPECT_TRUE(fresh.DecommitAll());
    EXPECT_FALSE(fresh.Reserve(100));  // already reserved
}

}  // namespace
