#include "pointcloud/bits.h"

#include <algorithm>

#include "platform/base/exceptions.h"

std::uint32_t CountBits(std::uint32_t word) {
    word = (word & 0x55555555u) + ((word >> 1) & 0x55555555u);
    word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
    word = (word & 0x0F0F0F0Fu) + ((word >> 4) & 0x0F0F0F0Fu);
    word = (word & 0x00FF00FFu) + ((word >> 8) & 0x00FF00FFu);
    return (word & 0x0000FFFFu) + (word >> 16);
}

std::uint32_t CPtCldBits::Word(std::size_t w) const {
    if (!uniform_)
        return words_[w];
    if (!fill_)
        return 0u;
    const std::size_t whole = size_ / 32;
    if (w < whole)
        return ~0u;
    const std::uint32_t rest = size_ & 31;
    return w == whole && rest != 0 ? (1u << rest) - 1u : 0u;
}

void CPtCldBits::Materialize() {
    if (!uniform_)
        return;
    const std::size_t n = WordCount();
    words_.assign(n, 0u);
    if (fill_) {
        for (std::size_t w = 0; w < n; ++w)
            words_[w] = Word(w);
    }
    uniform_ = false;
}

bool CPtCldBits::operator==(const CPtCldBits& other) const {
    if (size_ != other.size_ || set_count_ != other.set_count_ || default_ != other.default_ ||
        WordCount() != other.WordCount())
        return false;
    if (uniform_ && other.uniform_)
        return size_ == 0 || fill_ == other.fill_;
    for (std::size_t w = 0; w < WordCount(); ++w) {
        if (Word(w) != other.Word(w))
            return false;
    }
    return true;
}

int CPtCldBits::Test(std::uint32_t i) const {
    if ((i >> 5) >= WordCount())
        throw platform::InvalidArgumentException("bit index out of range");
    return Bit(i) ? 1 : 0;
}

bool CPtCldBits::Set(std::uint32_t i, bool value) {
    if ((i >> 5) >= WordCount())
        return false;
    if (uniform_) {
        if (Bit(i) == value)
            return true;
        Materialize();
    }
    const std::uint32_t mask = 1u << (i & 31);
    std::uint32_t& word = words_[i >> 5];
    const bool was = (word & mask) != 0;
    if (was == value)
        return true;
    if (value) {
        word |= mask;
        ++set_count_;
    } else {
        word &= ~mask;
        --set_count_;
    }
    return true;
}

void CPtCldBits::SetSize(std::uint32_t n) {
    const std::uint32_t old = size_;
    // A set never sized, or uniform in the default, stays uniform when it grows; a set
    // of zeros stays uniform when it shrinks.
    if (!uniform_ && words_.empty() && old == 0) {
        uniform_ = true;
        fill_ = default_;
    }
    if (uniform_ && ((n >= old && fill_ == default_) || (n <= old && fill_ == 0) || old == 0)) {
        if (old == 0)
            fill_ = default_;
        size_ = n;
        set_count_ = fill_ ? n : 0;
        return;
    }
    Materialize();
    words_.resize(std::size_t{n} / 32 + 1, 0u);
    size_ = n;
    if (n > old) {
        // Bit by bit up to a word boundary, whole words, then the bits of the last word: a
        // cloud reopened at undo sizes millions of bits.
        const auto setBit = [this](std::uint32_t i) {
            const std::uint32_t mask = 1u << (i & 31);
            if (default_)
                words_[i >> 5] |= mask;
            else
                words_[i >> 5] &= ~mask;
        };
        std::uint32_t i = old;
        for (; i < n && (i & 31) != 0; ++i)
            setBit(i);
        for (; n - i >= 32; i += 32)
            words_[i >> 5] = default_ ? ~0u : 0u;
        for (; i < n; ++i)
            setBit(i);
        // Bits of the old range that were already set beyond the old size were not counted,
        // so every added bit counts.
        if (default_)
            set_count_ += n - old;
    } else if (n < old) {
        std::uint32_t count = 0;
        const std::uint32_t whole = n / 32;
        for (std::uint32_t w = 0; w < whole; ++w)
            count += CountBits(words_[w]);
        for (std::uint32_t i = whole * 32; i < n; ++i)
            count += Bit(i) ? 1 : 0;
        set_count_ = count;
    }
}

void CPtCldBits::Clear() {
    // All words 0 is the uniform pattern of zeros; a set never sized keeps no words.
    if (uniform_ || !words_.empty()) {
        uniform_ = true;
        fill_ = 0;
        std::vector<std::uint32_t>().swap(words_);
    }
    set_count_ = 0;
}

void CPtCldBits::ClearWhere(const CPtCldBits& other) {
    if (other.size_ == 0 || other.size_ != size_ || other.set_count_ == 0)
        return;
    Materialize();
    std::uint32_t count = 0;
    const std::uint32_t whole = size_ / 32;
    for (std::uint32_t w = 0; w < whole; ++w) {
        words_[w] &= ~other.Word(w);
        count += CountBits(words_[w]);
    }
    for (std::uint32_t i = whole * 32; i < size_; ++i) {
        if (other.Bit(i))
            words_[i >> 5] &= ~(1u << (i & 31));
        count += Bit(i) ? 1 : 0;
    }
    set_count_ = count;
}

void CPtCldBits::RemoveWhere(const CPtCldBits& other) {
    if (other.size_ == 0 || other.size_ != size_ || other.set_count_ == 0)
        return;
    Materialize();
    std::uint32_t k = 0;
    for (std::uint32_t j = 0; j < size_; ++j) {
        if (other.Bit(j)) {
            ++k;
            continue;
        }
        if (k == 0)
            continue;
        const std::uint32_t to = j - k;
        const std::uint32_t mask = 1u << (to & 31);
        if (Bit(j)) {
            words_[to >> 5] |= mask;
        } else {
            words_[to >> 5] &= ~mask;
        }
    }
    // Shrinking recounts the bits that remain, so the moved bits are counted afresh.
    SetSize(size_ - other.set_count_);
}
