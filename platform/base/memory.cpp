/*
 * Reserves ranges of address space without access rights, then opens and drops pages inside them
 * on request. ReservedMemory does the work and owns its range. The free functions offer the same
 * by plain address: they keep ReservedMemory objects in a map keyed by start address, and a single
 * mutex guards each lookup together with the operation on what it found.
 */
#include "platform/base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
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

// Any earlier reservation is released first, so it is gone even when this call fails.
bool ReservedMemory::Reserve(size_t bytes) {
    Release();
    if (bytes == 0)
        return false;
    size_t g = kAllocationGranularity;
    size_t size = (bytes + g - 1) / g * g;
    // Near the top of size_t the rounding wraps round to a small size, which this comparison
    // catches.
    if (size < bytes)
        return false;
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    base_ = static_cast<char*>(p);
    size_ = size;
    return true;
}

// Rounds outward to whole pages: with 4096-byte pages, offset 5000 and 4000 bytes open 4096 to
// 12288. Committing pages again keeps their contents, as only the protection changes. Testing
// offset first keeps size_ - offset from wrapping.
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

// Also rounds outward, so data next to the range but on the same pages is lost too.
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

namespace {

std::mutex& ReservationLock() {
    static std::mutex lock;
    return lock;
}

// Start address to reservation, so that a release by address knows the length.
std::map<char*, ReservedMemory>& Reservations() {
    static std::map<char*, ReservedMemory> reservations;
    return reservations;
}

// The reservation holding [address, address + bytes), or nullptr; offset set on success.
ReservedMemory* Holding(void* address, size_t bytes, size_t& offset) {
    char* p = static_cast<char*>(address);
    auto& all = Reservations();
    // upper_bound finds the first reservation starting after p, so the one before it is the only
    // candidate. With starts 0x10000 and 0x50000, address 0x20000 steps back to 0x10000 with
    // offset 0x10000. The pointer returned stays usable only while the caller holds
    // ReservationLock.
    auto it = all.upper_bound(p);
    if (it == all.begin())
        return nullptr;
    --it;
    offset = static_cast<size_t>(p - it->first);
    if (offset > it->second.size() || bytes > it->second.size() - offset)
        return nullptr;
    return &it->second;
}

}  // namespace

void* ReserveAddressSpace(size_t bytes) {
    ReservedMemory mem;
    if (!mem.Reserve(bytes))
        return nullptr;
    // Read before the move, which leaves mem empty.
    char* base = mem.data();
    std::lock_guard<std::mutex> guard(ReservationLock());
    Reservations().emplace(base, std::move(mem));
    return base;
}

void* CommitAddressSpace(void* address, size_t bytes) {
    std::lock_guard<std::mutex> guard(ReservationLock());
    size_t offset = 0;
    ReservedMemory* mem = Holding(address, bytes, offset);
    return mem && mem->Commit(offset, bytes) ? address : nullptr;
}

bool DecommitAddressSpace(void* address, size_t bytes) {
    if (bytes == 0)
        return true;
    std::lock_guard<std::mutex> guard(ReservationLock());
    size_t offset = 0;
    ReservedMemory* mem = Holding(address, bytes, offset);
    return mem && mem->Decommit(offset, bytes);
}

// Erasing the entry runs the ReservedMemory destructor, which unmaps the range. Only the exact
// start address matches; an address inside a reservation, or one already released, gives false.
bool ReleaseAddressSpace(void* address) {
    std::lock_guard<std::mutex> guard(ReservationLock());
    return Reservations().erase(static_cast<char*>(address)) == 1;
}

void ReservedMemory::Release() {
    if (base_)
        ::munmap(base_, size_);
    base_ = nullptr;
    size_ = 0;
}

void AdviseLargePages(void* address, size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Rounds inward, unlike Commit, so the advice touches only pages wholly inside the range: with
    // 4096-byte pages, 0x2000 bytes at 0x1100 leave 0x2000 to 0x3000. A range holding no whole
    // page is skipped. The result of madvise is ignored because it is only a hint.
    const uintptr_t page = PageSize();
    const uintptr_t first = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
    if (address != nullptr && end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

}  // namespace platform
