/*
 * Passes memory requests on to the platform layer, but lets an installed hook refuse a reserve or
 * commit first. A refusal returns nullptr before the platform is called, so callers see it as an
 * ordinary failure. Decommit and release bypass the hook.
 */
#include "core/arrays/virtual_memory.h"

#include <atomic>

#include "platform/base/memory.h"

namespace {

std::atomic<VirtualMemoryHook> g_hook{nullptr};

bool Allowed(VirtualMemoryRequest request, size_t bytes) {
    // Loaded once, so that a concurrent change of the hook cannot null the pointer between test
    // and call.
    VirtualMemoryHook hook = g_hook.load();
    return !hook || hook(request, bytes);
}

}  // namespace

void* ReserveMemory(size_t bytes) {
    if (!Allowed(VirtualMemoryRequest::Reserve, bytes))
        return nullptr;
    return platform::ReserveAddressSpace(bytes);
}

void* CommitMemory(void* address, size_t bytes) {
    if (!Allowed(VirtualMemoryRequest::Commit, bytes))
        return nullptr;
    return platform::CommitAddressSpace(address, bytes);
}

bool DecommitMemory(void* address, size_t bytes) {
    return platform::DecommitAddressSpace(address, bytes);
}

bool ReleaseMemory(void* address) {
    return platform::ReleaseAddressSpace(address);
}

void AdviseLargePages(void* address, size_t bytes) {
    platform::AdviseLargePages(address, bytes);
}

size_t VirtualPageSize() {
    return platform::PageSize();
}

size_t VirtualAllocationGranularity() {
    return platform::AllocationGranularity();
}

void SetVirtualMemoryHook(VirtualMemoryHook hook) {
    g_hook.store(hook);
}
