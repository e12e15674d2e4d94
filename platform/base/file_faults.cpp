/*
 * Each wrapper asks Check for an errno before making its system call, and on a non-zero answer
 * reports that failure instead. Check decides from one plan per operation, kept in a shared array
 * that gFaultsMutex guards. FailNth and FailAlways fill in a plan and raise an atomic flag; while
 * the flag is down, Check returns without touching the lock. Reset clears the plans and the flag
 * together.
 */
#include "platform/base/file_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform::file_faults {

namespace {

struct FaultPlan {
    int nth = 0;         // the call to fail, counted from the arming; 0 for none
    int always = 0;      // errno every call fails with; 0 for none
    int err = 0;         // errno of the nth call
    int calls = 0;       // calls seen since the arming
    std::string within;  // only paths holding this text count; empty for all
};

// Relaxed order is enough because the flag only says whether to look: the plans themselves are
// read and written under the mutex.
std::atomic<bool> gFaultsActive{false};
std::mutex gFaultsMutex;
// Indexed by the numeric value of Op, so kOpCount must grow with the enumeration or PlanOf reaches
// past the end.
std::array<FaultPlan, kOpCount> gFaultPlans;

FaultPlan& PlanOf(Op op) {
    return gFaultPlans[static_cast<size_t>(op)];
}

const char* OpName(Op op) {
    switch (op) {
        case Op::Write:
            return "write";
        case Op::Flush:
            return "flush";
        case Op::Close:
            return "close";
        case Op::Rename:
            return "rename";
        case Op::Chmod:
            return "chmod";
        case Op::Link:
            return "link";
    }
    return "?";
}

// Fails the call with err when err is not 0.
int Failed(int err) {
    errno = err;
    return -1;
}

}  // namespace

// Restarts the count, so nth is relative to this call: after five earlier writes, nth 3 fails the
// eighth. An errno left by FailAlways stays set and takes precedence in Check.
void FailNth(Op op, int nth, int err, const std::string& within) {
    std::lock_guard lock(gFaultsMutex);
    FaultPlan& plan = PlanOf(op);
    plan.calls = 0;
    plan.nth = nth;
    plan.err = err;
    plan.within = within;
    gFaultsActive.store(true, std::memory_order_relaxed);
}

// Replaces the path filter that FailNth may have set for the same operation, as both share one
// plan. With err 0 the flag stays up, so calls are still counted.
void FailAlways(Op op, int err, const std::string& within) {
    std::lock_guard lock(gFaultsMutex);
    PlanOf(op).always = err;
    PlanOf(op).within = within;
    gFaultsActive.store(true, std::memory_order_relaxed);
}

void Watch() {
    gFaultsActive.store(true, std::memory_order_relaxed);
}

// The count also restarts at FailNth, and calls that the plan's path filter turned away are not in
// it.
int Calls(Op op) {
    std::lock_guard lock(gFaultsMutex);
    return PlanOf(op).calls;
}

void Reset() {
    std::lock_guard lock(gFaultsMutex);
    gFaultPlans = {};
    gFaultsActive.store(false, std::memory_order_relaxed);
}

bool Armed() {
    return gFaultsActive.load(std::memory_order_relaxed);
}

int Check(Op op, std::string_view path) {
    if (!gFaultsActive.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(gFaultsMutex);
    FaultPlan& plan = PlanOf(op);
    // Filtering comes before counting, so calls on other files do not use up nth. An empty path
    // never matches a non-empty filter.
    if (!plan.within.empty() && path.find(plan.within) == std::string_view::npos)
        return 0;
    ++plan.calls;
    if (plan.always != 0)
        return plan.always;
    if (plan.nth != 0 && plan.calls == plan.nth) {
        // Disarms the plan so that the failure happens once: with nth 2 the first call passes, the
        // second returns err and the third passes again.
        plan.nth = 0;
        return plan.err;
    }
    return 0;
}

long Write(int fd, const void* data, unsigned long count, std::string_view path) {
    if (const int err = Check(Op::Write, path))
        return Failed(err);
    return ::write(fd, data, count);
}

int Fsync(int fd, std::string_view path) {
    if (const int err = Check(Op::Flush, path))
        return Failed(err);
    return ::fsync(fd);
}

int Fdatasync(int fd, std::string_view path) {
    if (const int err = Check(Op::Flush, path))
        return Failed(err);
    return ::fdatasync(fd);
}

int Close(int fd, std::string_view path) {
    // The descriptor is really closed even when the failure is faked, otherwise it would leak.
    // Failed runs afterwards, so errno holds the injected value and not one left by ::close.
    if (const int err = Check(Op::Close, path)) {
        ::close(fd);
        return Failed(err);
    }
    return ::close(fd);
}

// The filter is matched against the new name, so a text found only in the old name does not select
// this call.
int Rename(const char* from, const char* to) {
    if (const int err = Check(Op::Rename, to))
        return Failed(err);
    return ::rename(from, to);
}

int Fchmod(int fd, unsigned mode, std::string_view path) {
    if (const int err = Check(Op::Chmod, path))
        return Failed(err);
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

int Chmod(const char* path, unsigned mode) {
    if (const int err = Check(Op::Chmod, path))
        return Failed(err);
    return ::chmod(path, static_cast<mode_t>(mode));
}

int Link(const char* from, const char* to) {
    if (const int err = Check(Op::Link, to))
        return Failed(err);
    return ::link(from, to);
}

// An nth of 0 is left out and an errno outside the table is printed as its number: Op::Rename, 0,
// EACCES gives "rename EACCES".
std::string Describe(Op op, int nth, int err) {
    std::string text = OpName(op);
    if (nth > 0)
        text += " " + std::to_string(nth);
    const char* name = err == ENOSPC   ? "ENOSPC"
                       : err == EIO    ? "EIO"
                       : err == EPERM  ? "EPERM"
                       : err == EACCES ? "EACCES"
                       : err == EROFS  ? "EROFS"
                                       : nullptr;
    text += " ";
    text += name ? std::string(name) : std::to_string(err);
    return text;
}

}  // namespace platform::file_faults
