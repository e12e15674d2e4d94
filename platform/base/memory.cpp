#include "platform/base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace platform {

size_t PageSize() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

ReservedMemory::ReservedMemory(size_t bytes) {
    Reserve(bytes);
}

ReservedMemory::~ReservedMemory() {
    Release();
}

ReservedMemory::ReservedMemory(ReservedMemory&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ReservedMemory& ReservedMemory::operator=(ReservedMemory&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool ReservedMemory::Reserve(size_t bytes) {
    Release();
    if (bytes == 0)
        return false;
    size_t g = kAllocationGranularity;
    size_t size = (bytes + g - 1) / g * g;
    if (size < bytes)
        return false;
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    base_ = static_cast<char*>(p);
    size_ = size;
    return true;
}

bool ReservedMemory::Commit(size_t offset, size_t bytes) {
    if (!base_ || offset > size_ || bytes > size_ - offset)
        return false;
    if (bytes == 0)
        return true;
    size_t page = PageSize();
    size_t begin = offset / page * page;
    size_t end = (offset + bytes + page - 1) / page * page;
    if (end > size_)
        end = size_;
    return ::mprotect(base_ + begin, end - begin, PROT_READ | PROT_WRITE) == 0;
}

bool ReservedMemory::Decommit(size_t offset, size_t bytes) {
    if (bytes == 0)
        return true;
    if (!base_ || offset > size_ || bytes > size_ - offset)
        return false;
    size_t page = PageSize();
    size_t begin = offset / page * page;
    size_t end = (offset + bytes + page - 1) / page * page;
    if (end > size_)
        end = size_;
    // A fresh anonymous mapping over the range drops the pages and their contents.
    void* p = ::mmap(base_ + begin, end - begin, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return p != MAP_FAILED;
}

void ReservedMemory::Release() {
    if (base_)
        ::munmap(base_, size_);
    base_ = nullptr;
    size_ = 0;
}

}  // namespace platform
