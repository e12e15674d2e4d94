// A bit set with a running count of its set bits: the selection and clip flags of the
// cells or points of a cloud block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Population count of a 32-bit word by pairwise sums.
std::uint32_t CountBits(std::uint32_t word);

// A bit set that keeps its count of set bits current, so counting selected or clipped
// points never scans the words. Bit i is bit (i mod 32) of word i / 32; there are always
// size / 32 + 1 words once sized. While every bit below the size holds one value (and the
// bits above it are 0) the words are not stored: a cloud reopened at undo sizes millions
// of bits that nobody has touched, and allocating and filling them would make the undo
// grow with the cloud. The words are made on the first change that breaks the pattern.
class CPtCldBits {
public:
    // Size 0, no words, default 1.
    CPtCldBits() = default;
    explicit CPtCldBits(std::uint32_t default_value) : default_(default_value ? 1u : 0u) {}

    // 0 or 1; raises platform::InvalidArgumentException when i / 32 is not below the
    // number of words.
    int Test(std::uint32_t i) const;
    // Sets or clears bit i; false (nothing changed) when i / 32 is not below the number of
    // words.
    bool Set(std::uint32_t i, bool value);
    // Resizes to n bits. New bits take the default; on shrinking the set count is recounted
    // over bits 0 to n - 1, and bits beyond n keep their values without being counted.
    void SetSize(std::uint32_t n);
    // Every word 0, set count 0; the size stays.
    void Clear();

    std::uint32_t GetCount() const { return size_; }
    std::uint32_t GetSetCount() const { return set_count_; }
    std::uint32_t GetDefault() const { return default_; }
    void SetDefault(std::uint32_t value) { default_ = value ? 1u : 0u; }
    std::size_t WordCount() const { return uniform_ ? std::size_t{size_} / 32 + 1 : words_.size(); }
    // Word w (below WordCount()) as if the words were stored.
    std::uint32_t Word(std::size_t w) const;

    // When other has this size (non-zero) and at least one set bit: clears every bit of
    // this set that is set in other. Otherwise nothing.
    void ClearWhere(const CPtCldBits& other);
    // With the same preconditions: drops every position set in other, moving the later bits
    // down, and shrinks the set by other's set count. Keeps the bits in step with a point
    // file from which the points marked in other were deleted.
    void RemoveWhere(const CPtCldBits& other);

    // Equal sizes, counts, defaults and words, stored or not.
    bool operator==(const CPtCldBits& other) const;

private:
    bool Bit(std::uint32_t i) const { return (Word(i >> 5) >> (i & 31)) & 1u; }
    // Stores the words of a uniform set, so they can change one by one.
    void Materialize();

    std::uint32_t size_ = 0;
    std::uint32_t set_count_ = 0;
    std::vector<std::uint32_t> words_;
    std::uint32_t default_ = 1;
    // No words stored: bits 0 to size - 1 are all fill_, the rest of the last word 0.
    bool uniform_ = false;
    std::uint32_t fill_ = 0;
};
