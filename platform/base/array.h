// A growable array whose element access checks the index and raises
// InvalidArgumentException, as the framework's array did; callers rely on that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"

namespace platform {

template <class T>
class Array {
public:
    Array() = default;

    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }

    // Sets the size; new elements are value-initialised. grow_by >= 0 sets the step by
    // which room grows (0: the library's own rule). A negative size raises.
    void SetSize(int size, int grow_by = -1) {
        if (size < 0)
            throw InvalidArgumentException("negative array size");
        if (grow_by >= 0)
            grow_by_ = grow_by;
        if (grow_by_ > 0 && static_cast<size_t>(size) > items_.capacity())
            items_.reserve(std::max(static_cast<size_t>(size), items_.capacity() + grow_by_));
        items_.resize(static_cast<size_t>(size));
    }
    void FreeExtra() { items_.shrink_to_fit(); }
    void RemoveAll() { items_.clear(); }

    const T& GetAt(int i) const { return items_[Check(i)]; }
    T& ElementAt(int i) { return items_[Check(i)]; }
    T& operator[](int i) { return items_[Check(i)]; }
    const T& operator[](int i) const { return items_[Check(i)]; }
    void SetAt(int i, const T& value) { items_[Check(i)] = value; }
    // Grows to i + 1 elements first when i is past the end; a negative i raises.
    void SetAtGrow(int i, const T& value) {
        if (i < 0)
            throw InvalidArgumentException("negative array index");
        if (i >= GetSize()) {
            T copy = value;  // value may be an element of this array, moved by the growth
            SetSize(i + 1);
            items_[static_cast<size_t>(i)] = std::move(copy);
            return;
        }
        items_[static_cast<size_t>(i)] = value;
    }
    // Appends; returns the new element's index.
    int Add(const T& value) {
        items_.push_back(value);
        return GetSize() - 1;
    }
    // Inserts count copies at i (i may equal the size; past it the array grows first).
    void InsertAt(int i, const T& value, int count = 1) {
        if (i < 0 || count < 0)
            throw InvalidArgumentException("negative array index");
        if (i > GetSize())
            SetSize(i);
        items_.insert(items_.begin() + i, static_cast<size_t>(count), value);
    }
    // Removes count elements from i; raises when the range is not inside the array.
    void RemoveAt(int i, int count = 1) {
        if (i < 0 || count < 0 || i + count > GetSize())
            throw InvalidArgumentException("array range out of bounds");
        items_.erase(items_.begin() + i, items_.begin() + i + count);
    }
    void Copy(const Array& other) {
        if (this != &other)
            items_ = other.items_;
    }
    // Appends other's elements; returns the index of the first appended one.
    int Append(const Array& other) {
        int first = GetSize();
        std::vector<T> copy = other.items_;
        items_.insert(items_.end(), copy.begin(), copy.end());
        return first;
    }

    T* GetData() { return items_.data(); }
    const T* GetData() const { return items_.data(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<T>& vector() { return items_; }
    const std::vector<T>& vector() const { return items_; }

private:
    size_t Check(int i) const {
        if (i < 0 || i >= GetSize())
            throw InvalidArgumentException("array index " + std::to_string(i) + " out of range");
        return static_cast<size_t>(i);
    }

    std::vector<T> items_;
    int grow_by_ = 0;
};

}  // namespace platform
