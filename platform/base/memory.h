// Address-space reservation with commit and decommit at stable addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The system page size in bytes.
size_t PageSize();
// The granule in which address space is reserved and views of mapped files start:
// 64 KiB, whatever the page size, so block arithmetic is the same on every machine.
constexpr size_t kAllocationGranularity = 64 * 1024;
inline size_t AllocationGranularity() {
    return kAllocationGranularity;
}

// A reserved range of address space. Nothing is usable until committed; committed pages
// are read-write and read as zero when first committed. The range never moves.
class ReservedMemory {
public:
    ReservedMemory() = default;
    // Reserves bytes rounded up to the granularity; check IsReserved for success.
    explicit ReservedMemory(size_t bytes);
    ~ReservedMemory();
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;
    ReservedMemory(ReservedMemory&& other) noexcept;
    ReservedMemory& operator=(ReservedMemory&& other) noexcept;

    // Reserves a new range (releasing any old one); false when the system refuses.
    bool Reserve(size_t bytes);
    // Makes [offset, offset + bytes) usable, widened to whole pages; false when the range
    // lies outside the reservation or the system refuses. Already committed pages keep
    // their contents.
    bool Commit(size_t offset, size_t bytes);
    // Returns the pages wholly or partly inside the range to the system; they read as
    // zero after a later commit. Zero bytes does nothing and succeeds.
    bool Decommit(size_t offset, size_t bytes);
    // Releases the whole reservation.
    void Release();

    bool IsReserved() const { return base_ != nullptr; }
    char* data() const { return base_; }
    size_t size() const { return size_; }

private:
    char* base_ = nullptr;
    size_t size_ = 0;
};

// The same services by address, for code that keeps only the start of a reservation.
// Reserves bytes (rounded up to the granularity) without committing; nullptr on failure.
void* ReserveAddressSpace(size_t bytes);
// Commits the pages holding [address, address + bytes) inside one reservation; returns
// address, or nullptr when the range is not reserved or the system refuses.
void* CommitAddressSpace(void* address, size_t bytes);
// Decommits the pages wholly or partly inside the range; zero bytes succeeds at once.
bool DecommitAddressSpace(void* address, size_t bytes);
// Releases the reservation that starts at address; false when none starts there.
bool ReleaseAddressSpace(void* address);

// Asks for large pages over the whole pages inside [address, address + bytes): advice only,
// nothing changes where the system offers none. Large blocks written at once (a new image)
// then take a fault every large page instead of every page.
void AdviseLargePages(void* address, size_t bytes);

}  // namespace platform
