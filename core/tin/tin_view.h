// Direct element access to a paged array for the inner loops of the triangulation. A
// view keeps the address of every block, so an access is a multiplication and two loads
// instead of a checked division. Blocks never move while an array grows, so the view
// stays valid while the array grows, once Refresh has picked up the new blocks; it must
// not outlive a release of the array (a resize to 0).
#pragma once

#include <cstdint>
#include <vector>

#include "core/arrays/array_ex.h"

template <class T>
class PagedView {
public:
    explicit PagedView(CArrayEx<T>& array)
        : array_(array),
          perBlock_(static_cast<uint32_t>(array.GetPerBlock())),
          magic_((uint64_t{1} << 48) / perBlock_ + 1) {
        Refresh();
    }
    PagedView(const PagedView&) = delete;
    PagedView& operator=(const PagedView&) = delete;

    // Takes the blocks the array gained since the last call.
    void Refresh() {
        for (int k = static_cast<int>(blocks_.size()); k < array_.GetBlockCount(); ++k)
            blocks_.push_back(array_.GetBlock(k).GetData());
    }

    // Element i of blocks as a view hands them out; i must lie inside the array as of the
    // last Refresh.
    [[gnu::always_inline]] static T& At(T* const* blocks, uint32_t perBlock, uint64_t magic,
                                        int i) {
        const uint32_t u = static_cast<uint32_t>(i);
        // u / perBlock, exact for every u below 2^32 since perBlock <= 2^16.
        const uint32_t k = static_cast<uint32_t>((static_cast<unsigned __int128>(u) * magic) >> 48);
        return blocks[k][u - k * perBlock];
    }
    T& operator[](int i) { return At(blocks_.data(), perBlock_, magic_, i); }

    T* const* Blocks() const { return blocks_.data(); }
    uint32_t PerBlock() const { return perBlock_; }
    uint64_t Magic() const { return magic_; }

private:
    CArrayEx<T>& array_;
    uint32_t perBlock_;
    uint64_t magic_;
    std::vector<T*> blocks_;
};
