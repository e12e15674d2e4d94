// Virtual-memory primitives of the paged arrays: reserve address space, commit and
// decommit pages of it (read-write), release it. Addresses never move.
#pragma once

#include <cstddef>

// Reserves bytes of address space without committing any; nullptr on failure.
void* ReserveMemory(size_t bytes);
// Commits the pages holding [address, address + bytes); returns address or nullptr.
void* CommitMemory(void* address, size_t bytes);
// Decommits the pages wholly or partly inside the range; 0 bytes does nothing and succeeds.
bool DecommitMemory(void* address, size_t bytes);
// Releases the whole reservation starting at address.
bool ReleaseMemory(void* address);

// Asks for large pages over the committed range (advice only: nothing changes where the
// system offers none).
void AdviseLargePages(void* address, size_t bytes);

// The system's page size and allocation granularity in bytes.
size_t VirtualPageSize();
size_t VirtualAllocationGranularity();

// Tests make the primitives refuse: the hook sees each reserve or commit request before
// the system does and refuses it by returning false. nullptr removes the hook.
enum class VirtualMemoryRequest { Reserve, Commit };
using VirtualMemoryHook = bool (*)(VirtualMemoryRequest request, size_t bytes);
void SetVirtualMemoryHook(VirtualMemoryHook hook);
