// The clouds' bit sets: counts, access beyond the words, growth and shrinking.
#include "pointcloud/bits.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/exceptions.h"

namespace {

CPtCldBits FromPattern(const std::vector<int>& pattern, std::uint32_t default_value = 0) {
    CPtCldBits bits(default_value);
    bits.SetSize(static_cast<std::uint32_t>(pattern.size()));
    bits.Clear();
    for (std::size_t i = 0; i < pattern.size(); ++i)
        bits.Set(static_cast<std::uint32_t>(i), pattern[i]);
    return bits;
}

std::vector<int> Pattern(const CPtCldBits& bits) {
    std::vector<int> out;
    for (std::uint32_t i = 0; i < bits.GetCount(); ++i)
        out.push_back(bits.Test(i));
    return out;
}

TEST(PtCldBits, CountBitsMatchesPopcount) {
    for (std::uint32_t w :
         {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x55555555u, 0x12345678u, 0xF0F00F0Fu}) {
        EXPECT_EQ(CountBits(w), static_cast<std::uint32_t>(__builtin_popcount(w))) << std::hex << w;
    }
}

TEST(PtCldBits, NewSetHasNoWordsAndRefusesAccess) {
    CPtCldBits bits;
    EXPECT_EQ(bits.GetCount(), 0u);
    EXPECT_EQ(bits.GetSetCount(), 0u);
    EXPECT_EQ(bits.GetDefault(), 1u);
    EXPECT_FALSE(bits.Set(0, true));
    EXPECT_THROW(bits.Test(0), platform::InvalidArgumentException);
}

TEST(PtCldBits, SetBeyondTheWordsChangesNothingAndTestThrows) {
    CPtCldBits bits(1);
    bits.SetSize(40);  // two words: bits 0 to 63 addressable
    EXPECT_FALSE(bits.Set(64, true));
    EXPECT_EQ(bits.GetSetCount(), 40u);
    EXPECT_EQ(bits.words().size(), 2u);
    EXPECT_THROW(bits.Test(64), platform::InvalidArgumentException);
}

TEST(PtCldBits, SetAdjustsTheCountOnlyOnChange) {
    CPtCldBits bits(0);
    bits.SetSize(10);
    EXPECT_TRUE(bits.Set(3, true));
    EXPECT_TRUE(bits.Set(3, true));
    EXPECT_EQ(bits.GetSetCount(), 1u);
    EXPECT_TRUE(bits.Set(3, false));
    EXPECT_TRUE(bits.Set(3, false));
    EXPECT_EQ(bits.GetSetCount(), 0u);
}

TEST(PtCldBits, GrowSetsDefaultAndShrinkRecounts) {
    CPtCldBits bits(1);
    bits.SetSize(40);
    bits.Clear();
    for (std::uint32_t i : {2u, 17u, 39u})
        bits.Set(i, true);
    ASSERT_EQ(bits.GetSetCount(), 3u);
    bits.SetSize(70);
    EXPECT_EQ(bits.GetSetCount(), 33u);
    EXPECT_EQ(bits.words().size(), 70u / 32 + 1);
    for (std::uint32_t i = 40; i < 70; ++i)
        EXPECT_EQ(bits.Test(i), 1) << i;
    bits.SetSize(40);
    EXPECT_EQ(bits.GetSetCount(), 3u);
    // Shrinking below a set bit drops it from the count but keeps the word.
    bits.SetSize(17);
    EXPECT_EQ(bits.GetSetCount(), 1u);
    EXPECT_EQ(bits.Test(17), 1);
    EXPECT_THROW(bits.Test(39), platform::InvalidArgumentException);  // its word is gone

    CPtCldBits zeros(0);
    zeros.SetSize(50);
    EXPECT_EQ(zeros.GetSetCount(), 0u);
    EXPECT_EQ(zeros.Test(49), 0);
}

// Growth fills whole words at once: every added bit takes the default, across word ends
// and from either side of one, and the bits below the old size keep their values.
TEST(PtCldBits, GrowthOverWholeWordsSetsEveryAddedBit) {
    struct Case {
        std::uint32_t from, to;
    };
    for (std::uint32_t value : {0u, 1u}) {
        for (const Case& c : {Case{0, 32}, Case{0, 1000}, Case{5, 100}, Case{32, 96}, Case{31, 33},
                              Case{64, 65}, Case{7, 31}}) {
            CPtCldBits bits(value);
            bits.SetSize(c.from);
            for (std::uint32_t i = 0; i < c.from; ++i)
                bits.Set(i, i % 3 == 0);
            const std::uint32_t before = bits.GetSetCount();
            bits.SetSize(c.to);
            for (std::uint32_t i = 0; i < c.to; ++i)
                ASSERT_EQ(bits.Test(i), i < c.from ? (i % 3 == 0 ? 1 : 0) : int(value))
                    << value << ": " << c.from << " to " << c.to << ", bit " << i;
            EXPECT_EQ(bits.GetSetCount(), before + value * (c.to - c.from));
            EXPECT_EQ(bits.words().size(), c.to / 32 + 1);
        }
    }
}

TEST(PtCldBits, ClearKeepsTheSize) {
    CPtCldBits bits(1);
    bits.SetSize(100);
    bits.Clear();
    EXPECT_EQ(bits.GetCount(), 100u);
    EXPECT_EQ(bits.GetSetCount(), 0u);
    EXPECT_EQ(bits.Test(99), 0);
}

TEST(PtCldBits, RemoveWhereAndClearWhere) {
    struct Case {
        const char* name;
        std::vector<int> self;
        std::vector<int> other;
        bool remove;
        std::vector<int> expected;
    };
    std::vector<int> long_self(70), long_other(70), long_removed, long_cleared(70);
    for (int i = 0; i < 70; ++i) {
        long_self[i] = (i % 3) == 0;
        long_other[i] = (i % 5) == 1;
        if (!long_other[i])
            long_removed.push_back(long_self[i]);
        long_cleared[i] = long_self[i] && !long_other[i];
    }
    const std::vector<Case> cases = {
        {"remove 1 and 3", {1, 0, 1, 1, 0}, {0, 1, 0, 1, 0}, true, {1, 1, 0}},
        {"remove all", {1, 0, 1}, {1, 1, 1}, true, {}},
        {"remove across words", long_self, long_other, true, long_removed},
        {"remove needs a set bit", {1, 0, 1}, {0, 0, 0}, true, {1, 0, 1}},
        {"remove needs equal size", {1, 0, 1}, {1, 1}, true, {1, 0, 1}},
        {"clear 0 and 2", {1, 1, 1, 0}, {1, 0, 1, 1}, false, {0, 1, 0, 0}},
        {"clear across words", long_self, long_other, false, long_cleared},
        {"clear needs equal size", {1, 1, 1}, {1, 1, 1, 1}, false, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        CPtCldBits self = FromPattern(c.self);
        const CPtCldBits other = FromPattern(c.other);
        if (c.remove) {
            self.RemoveWhere(other);
        } else {
            self.ClearWhere(other);
        }
        EXPECT_EQ(Pattern(self), c.expected) << c.name;
        std::uint32_t set = 0;
        for (int v : c.expected)
            set += v;
        EXPECT_EQ(self.GetSetCount(), set) << c.name;
    }
}

}  // namespace
