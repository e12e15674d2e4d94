// Paged virtual-memory arrays for large TIN data. A CArrayEx is a list of CArrayVirtual
// blocks, each at most one allocation granule of address space committed only as far as
// elements are in use. Growing never moves elements; shrinking decommits pages but keeps
// the address space; a failed allocation leaves the array consistent. Elements are plain
// records, moved as raw memory.
//
// Blocks hold a power of two of elements (the largest that fits a granule), and the array
// keeps a table of block addresses, so that an element is found with a shift, a mask and
// two loads. Where a block is a whole number of pages, the blocks that one allocation
// reserves lie back to back in one reservation (a region), each block a view of its part;
// while all blocks lie in one region, element i is simply the region's element i, and At()
// is that single indexed load. Large regions are aligned to and committed in steps of
// 2 MiB and asked for large pages, which spares the system one page fault per 4 KiB.
//
// The members that grow and shrink are defined outside the classes and instantiated once for
// the element types in use (extern template below and beside those types), so that the many
// units that include a TIN do not each compile them again; other types still instantiate them
// where they are used.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/arrays/virtual_memory.h"
#include "platform/base/exceptions.h"

// One block: a reservation of capacity elements of which the first size are committed.
template <class T>
class CArrayVirtual {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw memory");

public:
    CArrayVirtual() : page_size_(static_cast<uint32_t>(VirtualPageSize())) {}
    ~CArrayVirtual() { RemoveAll(); }
    CArrayVirtual(const CArrayVirtual&) = delete;
    CArrayVirtual& operator=(const CArrayVirtual&) = delete;
    CArrayVirtual(CArrayVirtual&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          grow_by_(std::exchange(other.grow_by_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          committed_(std::exchange(other.committed_, 0)),
          page_size_(other.page_size_),
          owned_(std::exchange(other.owned_, true)) {}
    CArrayVirtual& operator=(CArrayVirtual&&) = delete;

    // Resizes to count elements; growBy >= 0 sets the growth step (0 or less: chosen by
    // the requested count when the block must grow). New elements are default-constructed
    // when construct is set. False when memory cannot be had; the block is unchanged then.
    bool SetSize(int count, int growBy = -1, bool construct = true);

    // Reserves n elements without committing any; only on a block with neither elements
    // nor a reservation, and for n > 0.
    bool Reserve(int n);

    // Decommits the used elements and sets the size to 0, keeping the reservation.
    bool DecommitAll();

    void RemoveAll() { SetSize(0, -1, true); }

    // Makes an empty block without a reservation a view of n elements at data, part of a
    // reservation that its owner keeps and releases; data lies on a page boundary.
    bool Place(T* data, int n) {
        if (data_ || size_ != 0 || n <= 0 || !data)
            return false;
        data_ = data;
        capacity_ = n;
        grow_by_ = 0;
        committed_ = 0;
        owned_ = false;
        return true;
    }
    // False for a view placed in another's reservation.
    bool OwnsReservation() const { return owned_; }

    // Appends a copy of element when it fits the reservation and its page is committed
    // already (the common step of growing one element at a time); false otherwise, with
    // nothing changed.
    bool AppendWithinCommitted(const T& element) {
        if (!data_ || size_ >= capacity_ || Bytes(size_ + 1) > committed_)
            return false;
        ::new (static_cast<void*>(data_ + size_)) T(element);
        ++size_;
        return true;
    }

    T* GetData() const { return data_; }
    int GetSize() const { return size_; }
    int GetGrowBy() const { return grow_by_; }
    int GetCapacity() const { return capacity_; }
    uint32_t GetPageSize() const { return page_size_; }

private:
    static size_t Bytes(int n) { return static_cast<size_t>(n) * sizeof(T); }
    size_t RoundUp(size_t bytes) const {
        return (bytes + page_size_ - 1) / page_size_ * page_size_;
    }
    void Construct(int from, int to, bool construct) {
        if (!construct)
            return;
        // Default-initialisation: plain ints keep what their page holds.
        for (int i = from; i < to; ++i)
            ::new (static_cast<void*>(data_ + i)) T;
    }

    T* data_ = nullptr;
    int size_ = 0;
    int grow_by_ = 0;
    int capacity_ = 0;
    size_t committed_ = 0;  // bytes from data_ that are committed (whole pages)
    uint32_t page_size_;
    bool owned_ = true;  // false: a view placed in a region (Place)
};

template <class T>
bool CArrayVirtual<T>::SetSize(int count, int growBy, bool construct) {
    if (growBy >= 0)
        grow_by_ = growBy;
    if (count < 0)
        return false;
    if (!owned_) {
        // A view of a region: its owner releases the memory, and the view never
        // outgrows its part.
        if (count == 0) {
            data_ = nullptr;
            size_ = capacity_ = 0;
            committed_ = 0;
            owned_ = true;
            return true;
        }
        if (count > capacity_)
            return false;
    }
    if (count == 0) {
        if (data_) {
            DecommitMemory(data_, Bytes(capacity_));
            ReleaseMemory(data_);
        }
        data_ = nullptr;
        size_ = capacity_ = 0;
        committed_ = 0;
        return true;
    }
    if (count == size_)
        return true;
    if (!data_) {
        int reserve = std::max(grow_by_, count);
        T* p = static_cast<T*>(ReserveMemory(Bytes(reserve)));
        if (!p)
            return false;
        if (!CommitMemory(p, Bytes(count))) {
            ReleaseMemory(p);
            return false;
        }
        data_ = p;
        Construct(0, count, construct);
        size_ = count;
        capacity_ = reserve;
        committed_ = RoundUp(Bytes(count));
        return true;
    }
    if (count > capacity_) {
        if (grow_by_ <= 0)
            grow_by_ = count < 32 ? 4 : count < 8200 ? count / 8 : 1024;
        int64_t wanted = std::max<int64_t>(int64_t{capacity_} + grow_by_, count);
        if (wanted > INT32_MAX)
            return false;
        int new_capacity = static_cast<int>(wanted);
        T* p = static_cast<T*>(ReserveMemory(Bytes(new_capacity)));
        if (!p)
            return false;
        if (!CommitMemory(p, Bytes(count))) {
            ReleaseMemory(p);
            return false;
        }
        std::memcpy(static_cast<void*>(p), data_, Bytes(size_));
        DecommitMemory(data_, Bytes(capacity_));
        ReleaseMemory(data_);
        data_ = p;
        Construct(size_, count, construct);
        size_ = count;
        capacity_ = new_capacity;
        committed_ = RoundUp(Bytes(count));
        return true;
    }
    if (count > size_) {
        // Growing within the committed pages costs no system call. Growing one element
        // at a time commits up to 16 pages ahead (within the reservation), so that
        // appending does not cost a system call per page.
        const size_t needed = Bytes(count);
        if (needed > committed_) {
            size_t target = needed;
            if (count == size_ + 1)
                target =
                    std::min(RoundUp(Bytes(capacity_)), RoundUp(needed) + 15 * size_t{page_size_});
            if (!CommitMemory(reinterpret_cast<char*>(data_) + committed_, target - committed_))
                return false;
            committed_ = RoundUp(target);
        }
        Construct(size_, count, construct);
        size_ = count;
        return true;
    }
    // Shrinking: give back the whole pages past the new end.
    size_t from = RoundUp(Bytes(count));
    size_t to = RoundUp(Bytes(capacity_));
    if (to > from)
        DecommitMemory(reinterpret_cast<char*>(data_) + from, to - from);
    committed_ = std::min(committed_, from);
    size_ = count;
    return true;
}

template <class T>
bool CArrayVirtual<T>::Reserve(int n) {
    if (data_ || size_ != 0 || n <= 0)
        return false;
    T* p = static_cast<T*>(ReserveMemory(Bytes(n)));
    if (!p)
        return false;
    data_ = p;
    capacity_ = n;
    size_ = 0;
    grow_by_ = 0;
    committed_ = 0;
    return true;
}

template <class T>
bool CArrayVirtual<T>::DecommitAll() {
    if (!data_)
        return false;
    if (size_ == 0)
        return true;
    if (!DecommitMemory(data_, committed_))
        return false;
    size_ = 0;
    committed_ = 0;
    return true;
}

// The paged array. Element i lies in block i / perBlock at offset i % perBlock.
template <class T>
class CArrayEx {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw memory");

public:
    CArrayEx()
        : per_block_(static_cast<int>(
              std::bit_floor(std::max<size_t>(VirtualAllocationGranularity() / sizeof(T), 1)))),
          shift_(std::countr_zero(static_cast<unsigned>(per_block_))),
          block_bytes_(static_cast<size_t>(per_block_) * sizeof(T)),
          use_regions_(block_bytes_ % VirtualPageSize() == 0) {}
    virtual ~CArrayEx() { SetSize(0); }
    CArrayEx(const CArrayEx&) = delete;
    CArrayEx& operator=(const CArrayEx&) = delete;

    // Element access. An index outside [0, size) raises the invalid-argument exception.
    virtual T& GetAt(int i) { return *Locate(i); }
    virtual const T& GetAtConst(int i) const { return *Locate(i); }
    virtual T& ElementAt(int i) { return GetAt(i); }
    virtual const T& ElementAtConst(int i) const { return GetAtConst(i); }
    virtual T& operator[](int i) { return GetAt(i); }
    const T& operator[](int i) const { return GetAtConst(i); }
    const T& GetAt(int i) const { return GetAtConst(i); }
    // Copies element into position i (assignment to itself is skipped); returns 1.
    virtual int SetAt(int i, const T& element) {
        T* p = Locate(i);
        if (p != &element)
            std::memcpy(static_cast<void*>(p), &element, sizeof(T));
        return 1;
    }

    // Resizes; growBy >= 0 sets the growth step in elements. False when memory cannot be
    // had; the array keeps its last consistent state.
    bool SetSize(int newSize, int growBy = -1);

    // Grows to i + 1 elements first when i is at or past the end; false (nothing stored)
    // when that fails.
    bool SetAtGrow(int i, const T& element) {
        if (i >= size_) {
            T copy = element;  // element may live in this array's memory
            if (!SetSize(i + 1))
                return false;
            SetAt(i, copy);
            return true;
        }
        SetAt(i, element);
        return true;
    }

    // Appends; returns the new element's index, or -1 when the array could not grow.
    int Add(const T& element) {
        int index = size_;
        if (index < capacity_) {
            // Within the committed pages of the last block no system call is needed.
            CArrayVirtual<T>& block = blocks_[static_cast<unsigned>(index) >> shift_];
            if (block.GetSize() == (index & (per_block_ - 1)) &&
                block.AppendWithinCommitted(element)) {
                ++size_;
                return index;
            }
        }
        return SetAtGrow(index, element) ? index : -1;
    }

    // Removes n elements from i, moving the tail down; false when i + n > size.
    bool RemoveAt(int i, int n = 1);

    bool Copy(const CArrayEx& other);

    bool Append(const CArrayEx& other);

    // Element i, 0 <= i < size, without the checks of GetAt: for inner loops. While all
    // blocks lie in one region this is one indexed load.
    [[gnu::always_inline]] T& At(int i) {
        assert(static_cast<unsigned>(i) < static_cast<unsigned>(size_));
        if (flat_) [[likely]]
            return flat_[static_cast<unsigned>(i)];
        return ptrs_[static_cast<unsigned>(i) >> shift_]
                    [static_cast<unsigned>(i) & (per_block_ - 1)];
    }
    [[gnu::always_inline]] const T& At(int i) const {
        assert(static_cast<unsigned>(i) < static_cast<unsigned>(size_));
        if (flat_) [[likely]]
            return flat_[static_cast<unsigned>(i)];
        return ptrs_[static_cast<unsigned>(i) >> shift_]
                    [static_cast<unsigned>(i) & (per_block_ - 1)];
    }
    // True while every block lies in one region, element i at GetData() + i.
    bool IsFlat() const { return flat_ != nullptr; }
    // The first element when flat, else nullptr.
    T* GetData() const { return flat_; }

    int GetSize() const { return size_; }
    int GetCapacity() const { return capacity_; }
    int GetGrowBy() const { return grow_by_; }
    int GetPerBlock() const { return per_block_; }
    int GetBlockCount() const { return static_cast<int>(blocks_.size()); }
    const CArrayVirtual<T>& GetBlock(int k) const { return blocks_.at(static_cast<size_t>(k)); }

private:
    // Regions of at least this size are aligned to, committed in steps of and advised to
    // use large pages of kLargeStep bytes.
    static constexpr size_t kLargeRegion = size_t{4} << 20;
    static constexpr size_t kLargeStep = size_t{2} << 20;

    // One reservation holding blocks [firstBlock, firstBlock + blocks) back to back.
    struct Region {
        void* base;  // the reservation, released by this address
        T* data;     // the first block's first element
        int firstBlock;
        int blocks;
        bool large;
        size_t ahead;  // bytes from data committed in large steps (large regions only)
    };

    T* Locate(int i) const {
        if (i < 0 || i >= size_)
            throw platform::InvalidArgumentException("paged array index out of range");
        if (flat_)
            return flat_ + i;
        const size_t k = static_cast<unsigned>(i) >> shift_;
        if (k >= ptrs_.size())
            throw platform::InvalidArgumentException("paged array block out of range");
        return ptrs_[k] + (i & (per_block_ - 1));
    }

    // The address table follows the block list; a block's address changes only when it is
    // reserved or released.
    void SyncPointers();

    // Reserves one region for blocks [first, first + count), which must be empty, and
    // places the blocks in it. False when the address space cannot be had.
    bool AddRegion(size_t first, size_t count);

    // Releases the regions from block first on; their blocks must be empty views by now.
    void ReleaseRegionsFrom(size_t first);

    // Before elements [from, to) are committed: commits the large regions they fall in up
    // to the next large step, so that their pages can be large ones.
    bool CommitAhead(int64_t from, int64_t to);

    // After shrinking to n elements: gives back what large regions committed past them.
    void TrimAhead(int64_t n);

    void ReleaseAll();

    int64_t WholeBlocks(int64_t n) const { return (n + per_block_ - 1) / per_block_; }

    // Fills blocks [first, blocks_.size()) for a used size of n elements: full blocks,
    // the partial last one, bare reservations after it. Returns the first failing block
    // or -1; *reached gets the elements committed in those blocks.
    int FillBlocks(size_t first, int n, int64_t* reached);

    bool FirstAllocation(int n);

    bool GrowPastCapacity(int n);

    bool GrowWithin(int n);

    bool Shrink(int n);

    // Moves count elements as raw memory in chunks that cross no block boundary of either
    // side. Overlapping ranges of one array are handled for moves towards the front.
    static void CopyBlocks(CArrayEx& dst, int to, const CArrayEx& src, int from, int count);

    std::vector<CArrayVirtual<T>> blocks_;
    std::vector<T*> ptrs_;  // blocks_[k].GetData()
    std::vector<Region> regions_;
    T* flat_ = nullptr;  // regions_[0].data while it holds every block
    int size_ = 0;
    int grow_by_ = 0;
    int capacity_ = 0;
    int per_block_;
    int shift_;
    size_t block_bytes_;
    bool use_regions_;  // blocks are whole pages, so views of one region can share it
};

template <class T>
bool CArrayEx<T>::SetSize(int newSize, int growBy) {
    if (growBy >= 0)
        grow_by_ = growBy;
    if (newSize < 0)
        return false;
    if (newSize == size_)
        return true;
    if (newSize == 0) {
        ReleaseAll();
        return true;
    }
    if (capacity_ == 0)
        return FirstAllocation(newSize);
    if (newSize > capacity_)
        return GrowPastCapacity(newSize);
    if (newSize > size_)
        return GrowWithin(newSize);
    return Shrink(newSize);
}

template <class T>
bool CArrayEx<T>::RemoveAt(int i, int n) {
    if (i < 0 || n < 0 || int64_t{i} + n > size_)
        return false;
    if (n == 0)
        return true;
    CopyBlocks(*this, i, *this, i + n, size_ - (i + n));
    return SetSize(size_ - n);
}

template <class T>
bool CArrayEx<T>::Copy(const CArrayEx& other) {
    if (&other == this)
        return true;
    if (!SetSize(other.size_))
        return false;
    CopyBlocks(*this, 0, other, 0, other.size_);
    return true;
}

template <class T>
bool CArrayEx<T>::Append(const CArrayEx& other) {
    int old = size_;
    int n = other.size_;
    if (int64_t{old} + n > INT32_MAX)
        return false;
    if (!SetSize(old + n))
        return false;
    CopyBlocks(*this, old, other, 0, n);
    return true;
}

template <class T>
void CArrayEx<T>::SyncPointers() {
    ptrs_.resize(blocks_.size());
    for (size_t k = 0; k < blocks_.size(); ++k)
        ptrs_[k] = blocks_[k].GetData();
    const bool one = regions_.size() == 1 && regions_[0].firstBlock == 0 &&
                     static_cast<size_t>(regions_[0].blocks) == blocks_.size();
    flat_ = one ? regions_[0].data : nullptr;
}

template <class T>
bool CArrayEx<T>::AddRegion(size_t first, size_t count) {
    const size_t bytes = count * block_bytes_;
    const bool large = bytes >= kLargeRegion;
    void* base = ReserveMemory(bytes + (large ? kLargeStep : 0));
    if (!base)
        return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (large)
        start = (start + kLargeStep - 1) & ~uintptr_t{kLargeStep - 1};
    T* data = reinterpret_cast<T*>(start);
    for (size_t j = 0; j < count; ++j)
        blocks_[first + j].Place(data + j * static_cast<size_t>(per_block_), per_block_);
    regions_.push_back({base, data, static_cast<int>(first), static_cast<int>(count), large, 0});
    return true;
}

template <class T>
void CArrayEx<T>::ReleaseRegionsFrom(size_t first) {
    while (!regions_.empty() && static_cast<size_t>(regions_.back().firstBlock) >= first) {
        ReleaseMemory(regions_.back().base);
        regions_.pop_back();
    }
}

template <class T>
bool CArrayEx<T>::CommitAhead(int64_t from, int64_t to) {
    for (Region& r : regions_) {
        if (!r.large)
            continue;
        const int64_t first = int64_t{r.firstBlock} * per_block_;
        const int64_t end = first + int64_t{r.blocks} * per_block_;
        if (to <= first || from >= end)
            continue;
        const size_t used = static_cast<size_t>(std::min(to, end) - first) * sizeof(T);
        const size_t target = std::min((used + kLargeStep - 1) / kLargeStep * kLargeStep,
                                       static_cast<size_t>(r.blocks) * block_bytes_);
        if (target <= r.ahead)
            continue;
        char* at = reinterpret_cast<char*>(r.data) + r.ahead;
        if (!CommitMemory(at, target - r.ahead))
            return false;
        AdviseLargePages(at, target - r.ahead);
        r.ahead = target;
    }
    return true;
}

template <class T>
void CArrayEx<T>::TrimAhead(int64_t n) {
    const size_t page = VirtualPageSize();
    for (Region& r : regions_) {
        if (!r.large)
            continue;
        const int64_t first = int64_t{r.firstBlock} * per_block_;
        const size_t used = static_cast<size_t>(std::max<int64_t>(n - first, 0)) * sizeof(T);
        const size_t keep = (used + page - 1) / page * page;
        if (r.ahead > keep) {
            DecommitMemory(reinterpret_cast<char*>(r.data) + keep, r.ahead - keep);
            r.ahead = keep;
        }
    }
}

template <class T>
void CArrayEx<T>::ReleaseAll() {
    for (size_t k = blocks_.size(); k-- > 0;)
        blocks_[k].SetSize(0);
    ReleaseRegionsFrom(0);
    blocks_.clear();
    ptrs_.clear();
    flat_ = nullptr;
    size_ = capacity_ = 0;
}

template <class T>
int CArrayEx<T>::FillBlocks(size_t first, int n, int64_t* reached) {
    size_t last_used = static_cast<size_t>((n - 1) / per_block_);
    *reached = int64_t(first) * per_block_;
    for (size_t k = first; k < blocks_.size(); ++k) {
        bool ok;
        if (k < last_used) {
            ok = blocks_[k].SetSize(per_block_, per_block_);
            if (ok)
                *reached += per_block_;
        } else if (k == last_used) {
            int count = n - static_cast<int>(k) * per_block_;
            ok = blocks_[k].SetSize(count, per_block_);
            if (ok)
                *reached += count;
        } else {
            ok = blocks_[k].GetData() != nullptr || blocks_[k].Reserve(per_block_);
        }
        if (!ok)
            return static_cast<int>(k);
    }
    return -1;
}

template <class T>
bool CArrayEx<T>::FirstAllocation(int n) {
    int64_t blocks = WholeBlocks(std::max(n, grow_by_));
    if (blocks * per_block_ > INT32_MAX)
        return false;
    blocks_.resize(static_cast<size_t>(blocks));
    if (use_regions_ && (!AddRegion(0, static_cast<size_t>(blocks)) || !CommitAhead(0, n))) {
        ReleaseAll();
        return false;
    }
    int64_t reached = 0;
    int failed = FillBlocks(0, n, &reached);
    if (failed >= 0) {
        size_ = static_cast<int>(std::min<int64_t>(reached, n));
        capacity_ = failed * per_block_;
        ReleaseAll();
        return false;
    }
    SyncPointers();
    size_ = n;
    capacity_ = static_cast<int>(blocks * per_block_);
    return true;
}

template <class T>
bool CArrayEx<T>::GrowPastCapacity(int n) {
    int old_size = size_;
    int old_capacity = capacity_;
    if (size_ < capacity_ && !GrowWithin(capacity_))
        return false;
    int64_t blocks = WholeBlocks(std::max<int64_t>(n, int64_t{capacity_} + std::max(grow_by_, 0)));
    if (blocks * per_block_ > INT32_MAX) {
        if (old_size < size_)
            Shrink(old_size);
        return false;
    }
    size_t first_new = blocks_.size();
    blocks_.resize(static_cast<size_t>(blocks));
    int64_t reached = 0;
    const bool placed =
        !use_regions_ || AddRegion(first_new, static_cast<size_t>(blocks) - first_new);
    if (!placed || !CommitAhead(int64_t(first_new) * per_block_, n) ||
        FillBlocks(first_new, n, &reached) >= 0) {
        for (size_t k = blocks_.size(); k-- > first_new;)
            blocks_[k].SetSize(0);
        ReleaseRegionsFrom(first_new);
        blocks_.resize(first_new);
        if (old_size < size_)
            Shrink(old_size);
        size_ = old_size;
        capacity_ = old_capacity;
        return false;
    }
    SyncPointers();
    size_ = n;
    capacity_ = static_cast<int>(blocks * per_block_);
    return true;
}

template <class T>
bool CArrayEx<T>::GrowWithin(int n) {
    if (!CommitAhead(size_, n))
        return false;
    int first_block = size_ / per_block_;
    int first_count = size_ - first_block * per_block_;
    for (int pos = size_; pos < n;) {
        int k = pos / per_block_;
        int end = std::min((k + 1) * per_block_, n);
        if (!blocks_[static_cast<size_t>(k)].SetSize(end - k * per_block_)) {
            // Give back what this call committed.
            for (int j = first_block; j < k; ++j) {
                if (j == first_block && first_count > 0)
                    blocks_[static_cast<size_t>(j)].SetSize(first_count);
                else
                    blocks_[static_cast<size_t>(j)].DecommitAll();
            }
            return false;
        }
        pos = end;
    }
    size_ = n;
    return true;
}

template <class T>
bool CArrayEx<T>::Shrink(int n) {
    int k = n / per_block_;
    int keep = n - k * per_block_;
    int last_block = (size_ - 1) / per_block_;
    if (keep > 0) {
        if (!blocks_[static_cast<size_t>(k)].SetSize(keep)) {
            size_ = std::min(size_, (k + 1) * per_block_);
            return false;
        }
    } else if (!blocks_[static_cast<size_t>(k)].DecommitAll()) {
        size_ = std::min(size_, (k + 1) * per_block_);
        return false;
    }
    for (int j = k + 1; j <= last_block; ++j) {
        if (!blocks_[static_cast<size_t>(j)].DecommitAll()) {
            size_ = std::min(size_, (j + 1) * per_block_);
            return false;
        }
    }
    size_ = n;
    TrimAhead(n);
    return true;
}

template <class T>
void CArrayEx<T>::CopyBlocks(CArrayEx& dst, int to, const CArrayEx& src, int from, int count) {
    if (dst.flat_ && src.flat_ && count > 0) {
        std::memmove(static_cast<void*>(dst.flat_ + to), src.flat_ + from,
                     static_cast<size_t>(count) * sizeof(T));
        return;
    }
    while (count > 0) {
        int dst_room = dst.per_block_ - to % dst.per_block_;
        int src_room = src.per_block_ - from % src.per_block_;
        int chunk = std::min({count, dst_room, src_room});
        T* d = dst.ptrs_[static_cast<size_t>(to / dst.per_block_)] + to % dst.per_block_;
        const T* s = src.ptrs_[static_cast<size_t>(from / src.per_block_)] + from % src.per_block_;
        std::memmove(static_cast<void*>(d), s, static_cast<size_t>(chunk) * sizeof(T));
        to += chunk;
        from += chunk;
        count -= chunk;
    }
}

// Instantiated in array_ex.cpp.
extern template class CArrayVirtual<int>;
extern template class CArrayEx<int>;
