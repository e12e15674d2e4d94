// The arrays of a TIN (vertices, triangles, normals, index lists). The TIN code reaches
// them only through this subset of the paged-array interface: size, resize with a
// failure result, element access, append, removal of a range, copy and append of a
// whole array. Growing keeps the elements' values; a failed resize leaves the array as
// it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/base/exceptions.h"

template <class T>
class TinArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }

    // New elements are default elements. growBy >= 0 is stored as the step by which
    // room grows past the current capacity (0: one element at a time). False when memory
    // runs out; the array is then unchanged.
    bool SetSize(int newSize, int growBy = -1) {
        if (growBy >= 0)
            growBy_ = growBy;
        if (newSize < 0)
            return false;
        try {
            const size_t n = static_cast<size_t>(newSize);
            if (n > items_.capacity() && growBy_ > 0)
                items_.reserve(std::max(n, items_.capacity() + static_cast<size_t>(growBy_)));
            items_.resize(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Element i; callers keep i inside 0..size-1.
    T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    T& ElementAt(int i) { return (*this)[i]; }
    const T& GetAt(int i) const { return (*this)[i]; }
    // Copies the element into place i; an index outside the array raises
    // platform::InvalidArgumentException.
    void SetAt(int i, const T& value) {
        if (i < 0 || i >= GetSize())
            throw platform::InvalidArgumentException("array index out of range");
        items_[static_cast<size_t>(i)] = value;
    }
    // Grows to i + 1 elements when needed (nothing happens when that fails).
    bool SetAtGrow(int i, const T& value) {
        if (i < 0)
            return false;
        if (i >= GetSize() && !SetSize(i + 1))
            return false;
        items_[static_cast<size_t>(i)] = value;
        return true;
    }
    // The new element's index, or -1 when memory ran out.
    int Add(const T& value) {
        const int i = GetSize();
        return SetAtGrow(i, value) ? i : -1;
    }
    // Removes n elements from i; false (nothing changes) when i + n passes the end.
    bool RemoveAt(int i, int n = 1) {
        if (i < 0 || n < 0 || i + n > GetSize())
            return false;
        items_.erase(items_.begin() + i, items_.begin() + i + n);
        return true;
    }
    bool Copy(const TinArray& other) {
        if (&other == this)
            return true;
        try {
            items_ = other.items_;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool Append(const TinArray& other) {
        try {
            if (&other == this) {
                const std::vector<T> copy(items_);
                items_.insert(items_.end(), copy.begin(), copy.end());
                return true;
            }
            items_.insert(items_.end(), other.items_.begin(), other.items_.end());
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    std::vector<T> items_;
    int growBy_ = 0;
};
