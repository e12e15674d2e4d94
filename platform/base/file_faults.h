// Failures the file layer can be told to fake, so that tests can see what a writer does on a
// full disk, a failing device or a file system that refuses chmod and hard links (FAT).
// Off unless a test arms it; the layer then pays one relaxed atomic load per operation.
// Tests use the RAII guard tests/support/file_faults.h rather than these calls directly.
#pragma once

#include <string>
#include <string_view>

namespace platform::file_faults {

// The operations that can be made to fail. Write covers every write(2) of the layer,
// Flush fsync/fdatasync, Close close(2) of a file opened for writing, Rename rename(2),
// Chmod fchmod/chmod and Link link(2).
enum class Op { Write, Flush, Close, Rename, Chmod, Link };
inline constexpr int kOpCount = 6;

// From now on the nth call (1 = the next one) of op fails with err (errno), once. With a
// `within` text only calls on files whose path holds it count (a test's export folder, so
// that the program's own settings file is not the one that fails).
void FailNth(Op op, int nth, int err, const std::string& within = {});
// From now on every call of op fails with err (0 lets it work again), with `within` as above.
void FailAlways(Op op, int err, const std::string& within = {});
// Counts calls without failing any, so that a test can learn how many a writer makes.
void Watch();
// Calls of op seen since the last Reset while the seam was armed or watching.
int Calls(Op op);
// Stops every injected failure and clears the counts.
void Reset();
// True while anything is armed or watched.
bool Armed();

// The layer's check before it performs op on the file at `path` (empty when the caller
// does not know it): 0 to go ahead, else the errno to fail with.
int Check(Op op, std::string_view path = {});

// The same system calls as the layer makes, each asking Check first (errno set on a
// failure). Code outside platform/base that calls the system directly uses these. A failed
// Close still closes the descriptor, as close(2) does.
long Write(int fd, const void* data, unsigned long count, std::string_view path = {});
int Fsync(int fd, std::string_view path = {});
int Fdatasync(int fd, std::string_view path = {});
int Close(int fd, std::string_view path = {});
int Rename(const char* from, const char* to);
int Fchmod(int fd, unsigned mode, std::string_view path = {});
int Chmod(const char* path, unsigned mode);
int Link(const char* from, const char* to);

// The name a test gives a failure in a table ("write 3 ENOSPC").
std::string Describe(Op op, int nth, int err);

}  // namespace platform::file_faults
