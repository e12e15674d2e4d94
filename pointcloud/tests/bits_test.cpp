// The clouds' bit sets: counts, access beyond the words, growth and shrinking.
#include "pointcloud/bits.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/exceptions.h"

namespace {

// Clears after sizing, since with a default of 1 the growth would have set the bits; the size is
// then fixed and the count follows the pattern's ones.
CPtCldBits FromPattern(const std::vector<int>& pattern, std::uint32_t default_value = 0) {
    CPtCldBits bits(default_value);
    bits.SetSize(static_cast<std::uint32_t>(pattern.size()));
    bits.Clear();
    for (std::size_t i = 0; i < pattern.size(); ++i)
        bits.Set(static_cast<std::uint32_t>(i), pattern[i]);
    return bits;
}

// Reads as many bits as the set counts, so comparing the result with a vector checks size, order
// and values at once.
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

// Before the first SetSize there is no word to address. Both accesses are refused, but in
// different ways: Set returns false, Test throws.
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
    // Bit 64 would be in a third word, while 40 / 32 + 1 gives two. The refused call must not add
    // words or change the count of 40 default ones.
    EXPECT_FALSE(bits.Set(64, true));
    EXPECT_EQ(bits.GetSetCount(), 40u);
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_THROW(bits.Test(64), platform::InvalidArgumentException);
}

// The count is kept alongside the bits, so setting a bit that is set, or clearing a clear one,
// must not move it.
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
    // The 30 added bits take the default 1 and join the 3 set before: 33. Going back to 40
    // recounts, and 3 shows that growth left the lower bits alone.
    bits.SetSize(70);
    EXPECT_EQ(bits.GetSetCount(), 33u);
    EXPECT_EQ(bits.WordCount(), 70u / 32 + 1);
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
            // Sets each third bit, a pattern that a plain fill with either default does not give,
            // so overwritten old bits are noticed.
            for (std::uint32_t i = 0; i < c.from; ++i)
                bits.Set(i, i % 3 == 0);
            const std::uint32_t before = bits.GetSetCount();
            bits.SetSize(c.to);
            for (std::uint32_t i = 0; i < c.to; ++i)
                ASSERT_EQ(bits.Test(i), i < c.from ? (i % 3 == 0 ? 1 : 0) : int(value))
                    << value << ": " << c.from << " to " << c.to << ", bit " << i;
            // Growing from 5 to 100 with default 1: bits 0 and 3 were set and 95 are added, so 97
            // is expected.
            EXPECT_EQ(bits.GetSetCount(), before + value * (c.to - c.from));
            EXPECT_EQ(bits.WordCount(), c.to / 32 + 1);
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
    // Seventy bits reach into three words. Multiples of 3 are set in self and i % 5 == 1 selects,
    // so bits that stay move across word ends when others are removed.
    std::vector<int> long_self(70), long_other(70), long_removed, long_cleared(70);
    for (int i = 0; i < 70; ++i) {
        long_self[i] = (i % 3) == 0;
        long_other[i] = (i % 5) == 1;
        if (!long_other[i])
            long_removed.push_back(long_self[i]);
        long_cleared[i] = long_self[i] && !long_other[i];
    }
    // Removing closes the gaps: 1 0 1 1 0 without positions 1 and 3 leaves 1 1 0. Clearing keeps
    // the positions: 1 1 1 0 loses bits 0 and 2 and becomes 0 1 0 0. With unequal sizes or no bit
    // set in the other, the call changes nothing.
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

// A plain model of the set: a word per 32 bits always stored, changed bit by bit.
struct PlainBits {
    // A new model has no word, while SetSize(0) gives it one, as n / 32 + 1 is at least 1;
    // WordCount must show the same difference.
    std::uint32_t size = 0, count = 0, value = 0;
    std::vector<std::uint32_t> words;

    bool Bit(std::uint32_t i) const { return (words[i >> 5] >> (i & 31)) & 1u; }
    void Put(std::uint32_t i, bool v) {
        if (v)
            words[i >> 5] |= 1u << (i & 31);
        else
            words[i >> 5] &= ~(1u << (i & 31));
    }
    std::uint32_t CountBelow(std::uint32_t n) const {
        std::uint32_t c = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            c += Bit(i);
        return c;
    }
    void SetSize(std::uint32_t n) {
        const std::uint32_t old = size;
        words.resize(std::size_t{n} / 32 + 1, 0u);
        size = n;
        // Bits above the size can be left over from a larger size or a Set, so growth writes each
        // added bit, also for a default of 0.
        for (std::uint32_t i = old; i < n; ++i)
            Put(i, value != 0);
        if (n > old)
            count += value * (n - old);
        else if (n < old)
            count = CountBelow(n);
    }
    bool Set(std::uint32_t i, bool v) {
        // The limit is the words, not the size: with 10 bits, Set(20, true) succeeds and raises
        // the count.
        if ((i >> 5) >= words.size())
            return false;
        if (Bit(i) != v)
            count = v ? count + 1 : count - 1;
        Put(i, v);
        return true;
    }
    void Clear() {
        for (auto& w : words)
            w = 0;
        count = 0;
    }
    // Combining needs equal sizes, at least one bit and a nonzero count in the other; otherwise
    // both combinations leave the set as it is.
    bool Applies(const PlainBits& o) const { return o.size != 0 && o.size == size && o.count != 0; }
    void ClearWhere(const PlainBits& o) {
        if (!Applies(o))
            return;
        for (std::uint32_t i = 0; i < size; ++i) {
            if (o.Bit(i))
                Put(i, false);
        }
        count = CountBelow(size);
    }
    void RemoveWhere(const PlainBits& o) {
        if (!Applies(o))
            return;
        // Compacts in place: to does not run ahead of j, so a bit is read before its place is
        // overwritten.
        std::uint32_t to = 0;
        for (std::uint32_t j = 0; j < size; ++j) {
            if (!o.Bit(j))
                Put(to++, Bit(j));
        }
        SetSize(size - o.count);
    }
};

void ExpectSame(const CPtCldBits& bits, const PlainBits& plain, int step) {
    ASSERT_EQ(bits.GetCount(), plain.size) << "step " << step;
    ASSERT_EQ(bits.GetSetCount(), plain.count) << "step " << step;
    ASSERT_EQ(bits.WordCount(), plain.words.size()) << "step " << step;
    // Bits above the size in the last word are reachable too.
    for (std::uint32_t i = 0; i < plain.words.size() * 32; ++i) {
        ASSERT_EQ(bits.Test(i), plain.Bit(i) ? 1 : 0) << "step " << step << ", bit " << i;
    }
    if (!plain.words.empty()) {
        EXPECT_THROW(bits.Test(static_cast<std::uint32_t>(plain.words.size() * 32)),
                     platform::InvalidArgumentException);
    }
}

// Sets whose words are not stored until a change needs them answer every read, count,
// comparison and combination exactly as sets changed bit by bit would, through a long
// mixed walk of growth, shrinking, clearing, setting and combining.
TEST(PtCldBits, UnstoredWordsReadAsStoredOnes) {
    // A fixed seed makes the walk the same on each run, so a reported step can be reached again.
    // The generator drops its low 8 bits, which repeat with short periods modulo a power of two.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (std::uint32_t start : {0u, 1u}) {
        // The two sets start with opposite defaults, so growth at first fills one with ones and
        // the other with zeros.
        CPtCldBits a(start), b(1 - start);
        PlainBits pa, pb;
        pa.value = start;
        pb.value = 1 - start;
        for (int step = 0; step < 3000; ++step) {
            const bool first = next(2) == 0;
            CPtCldBits& bits = first ? a : b;
            PlainBits& plain = first ? pa : pb;
            CPtCldBits& other = first ? b : a;
            PlainBits& plainOther = first ? pb : pa;
            switch (next(9)) {
                case 0:
                case 1: {
                    // One draw in five asks for size 0 to visit empty sets often; the rest stay
                    // below 150, at most 5 words.
                    const std::uint32_t n = next(5) == 0 ? 0 : next(150);
                    bits.SetSize(n);
                    plain.SetSize(n);
                    break;
                }
                case 2:
                case 3: {
                    // Reaches up to 159, the last bit of 5 words, so smaller sets also see indexes
                    // past their words and must refuse them.
                    const std::uint32_t i = next(160);
                    const bool v = next(2) == 0;
                    ASSERT_EQ(bits.Set(i, v), plain.Set(i, v)) << "step " << step;
                    break;
                }
                case 4:
                    bits.Clear();
                    plain.Clear();
                    break;
                case 5:
                    // Affects later growth; the bits in place keep their values.
                    plain.value = next(2);
                    bits.SetDefault(plain.value);
                    break;
                case 6:
                    // Sizes that match, so the combinations act.
                    bits.SetSize(other.GetCount());
                    plain.SetSize(plainOther.size);
                    break;
                case 7:
                    bits.ClearWhere(other);
                    plain.ClearWhere(plainOther);
                    break;
                default:
                    bits.RemoveWhere(other);
                    plain.RemoveWhere(plainOther);
                    break;
            }
            // Both pairs are compared after each step, so a change that leaks into the untouched
            // set is noticed too.
            ExpectSame(a, pa, step);
            ExpectSame(b, pb, step);
            // Equality covers size, count, default and whole words, including bits above the size.
            const bool same = pa.size == pb.size && pa.count == pb.count && pa.value == pb.value &&
                              pa.words == pb.words;
            ASSERT_EQ(a == b, same) << "step " << step;
        }
    }
}

// A set sized and set back bit by bit equals one sized alone, and two cleared sets are
// equal whatever was set in them before.
TEST(PtCldBits, EqualityIgnoresWhetherTheWordsAreStored) {
    CPtCldBits sized(1), changed(1);
    sized.SetSize(100);
    changed.SetSize(100);
    // Clearing a bit makes changed differ from the default fill, and setting it again restores the
    // same contents by another route.
    changed.Set(40, false);
    EXPECT_FALSE(sized == changed);
    changed.Set(40, true);
    EXPECT_TRUE(sized == changed);
    sized.Clear();
    changed.Set(3, false);
    changed.Clear();
    EXPECT_TRUE(sized == changed);
}

}  // namespace
