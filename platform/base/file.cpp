/*
 * Implements file access over POSIX descriptors in layers. File makes the system calls and turns
 * errno into FileException; StdioFile adds one read buffer and one write buffer, which must be
 * reconciled with the descriptor's position whenever the direction changes. SiblingFile holds a
 * temporary file beside a target, and the replacement routines write there, flush it and rename it
 * over the target, so a failure before the rename leaves the old file. FileFind takes a sorted
 * snapshot of a folder, and the remaining functions answer questions about paths, folders and free
 * space.
 */
#include "platform/base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <utility>

#include "platform/base/disk_space.h"
#include "platform/base/error_texts.h"
#include "platform/base/file_faults.h"
#include "platform/base/paths.h"

namespace platform {

namespace {

// Builds the English what() text, such as "File not found: a.dat"; without a name the colon is
// left out too.
std::string CauseMessage(FileException::Cause cause, const std::string& name) {
    std::string text = FileException::CauseText(cause);
    if (!name.empty())
        text += ": " + name;
    return text;
}

// Gives the index where the file name begins, not that of the slash: 2 for "a/b.txt", and 0 when
// there is no slash, so substr works on the result either way.
size_t LastSlash(const std::string& path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? 0 : p + 1;
}

// Cuts at the last dot only: "model.old.dat" gives "model.old". A name whose single dot comes
// first gives an empty title.
std::string TitleOf(const std::string& name) {
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

FileException::FileException(Cause cause, std::string file_name, int os_error)
    : std::runtime_error(CauseMessage(cause, file_name)),
      cause_(cause),
      file_name_(std::move(file_name)),
      os_error_(os_error) {}

// Folds errno values into the framework's coarser causes. A value not listed, EEXIST for example,
// becomes Generic, so a caller that must tell such cases apart reads os_error(), as CopyFile does.
FileException::Cause FileException::CauseFromErrno(int err) {
    switch (err) {
        case 0:
            return Cause::None;
        case ENOENT:
            return Cause::NotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return Cause::BadPath;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return Cause::AccessDenied;
        case EMFILE:
        case ENFILE:
            return Cause::TooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return Cause::DiskFull;
        case EIO:
            return Cause::HardIO;
        // Open asks for its share lock without waiting, so a lock held by another opener arrives
        // here as EWOULDBLOCK.
        case EWOULDBLOCK:
            return Cause::SharingViolation;
        case ESPIPE:
            return Cause::BadSeek;
        case EBADF:
            return Cause::InvalidFile;
        default:
            return Cause::Generic;
    }
}

const char* FileException::CauseText(Cause cause) {
    // The table is indexed by the enum's value. A cause added without its text, or the reverse,
    // stops the build here; the order of the two must still be kept by hand.
    static_assert(std::size(kFileCauseTexts) == static_cast<size_t>(Cause::EndOfFile) + 1);
    const auto index = static_cast<size_t>(cause);
    // A value outside the table falls back to entry 1, "File error".
    return kFileCauseTexts[index < std::size(kFileCauseTexts) ? index : 1].text;
}

std::string ShownCauseText(FileException::Cause cause) {
    const auto index = static_cast<unsigned>(cause);
    // String numbers run parallel to the enum: index 2 gives 61480 + 2 = 61482, "File not found".
    // Out-of-range values use 61481, the same fallback as CauseText.
    return LoadString(index < std::size(kFileCauseTexts) ? ids::kFileCauseFirst + index
                                                         : ids::kFileCauseFirst + 1,
                      kFileCauseTexts);
}

// ---- File -------------------------------------------------------------------------

File::File(const std::string& path, unsigned flags) {
    FileException error(FileException::Cause::None, {});
    if (!File::Open(path, flags, &error))
        throw error;
}

// Closes the descriptor without reporting an error; a caller that must know whether the close
// succeeded calls Close first.
File::~File() {
    File::Abort();
}

// The source is left with descriptor -1, so its destructor does not close the descriptor that now
// belongs to this object.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), flags_(other.flags_), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        File::Abort();
        fd_ = std::exchange(other.fd_, -1);
        flags_ = other.flags_;
        path_ = std::move(other.path_);
    }
    return *this;
}

// Opens in a fixed order: open without truncating, refuse folders, take the share lock, then
// truncate. The members change only after the last step succeeds, and each failing step after the
// open closes the descriptor first. Failures are returned as false, with details in error when it
// is given.
bool File::Open(const std::string& path, unsigned flags, FileException* error) {
    using namespace open_flags;
    if (IsOpen())
        Abort();
    int mode = O_RDONLY;
    // kReadWrite is tested first and wins when both it and kWrite are set; with neither, the file
    // is opened for reading.
    if (flags & kReadWrite)
        mode = O_RDWR;
    else if (flags & kWrite)
        mode = O_WRONLY;
    if (flags & kCreate) {
        mode |= O_CREAT;
        if (flags & kCreateNew)
            mode |= O_EXCL;
        else if (!(flags & kNoTruncate))
            mode |= O_TRUNC;
    }
    // Keeps the descriptor from being inherited by programs this process starts with exec.
    mode |= O_CLOEXEC;
    auto fail = [&](int err) {
        if (error)
            *error = FileException(FileException::CauseFromErrno(err), path, err);
        return false;
    };
    if (path.empty())
        return fail(ENOENT);
    // Truncation must wait until the share lock is held, or a denied open would
    // already have destroyed the other holder's data.
    bool truncate = (mode & O_TRUNC) != 0;
    int fd = ::open(path.c_str(), mode & ~O_TRUNC, 0666);
    if (fd < 0)
        return fail(errno);
    struct stat st {};
    // The system lets a folder be opened for reading, so that case is refused here; EISDIR is then
    // reported as AccessDenied.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    // With kShareDenyWrite a reader takes a shared lock and a writer an exclusive one, so several
    // readers coexist while a writer excludes them and is excluded by them. flock is advisory: it
    // binds only openers that also take the lock. The lock lasts until the descriptor's open file
    // is closed.
    int lock = 0;
    if (flags & kShareExclusive)
        lock = LOCK_EX;
    else if (flags & kShareDenyWrite)
        lock = (mode & (O_WRONLY | O_RDWR)) ? LOCK_EX : LOCK_SH;
    if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
        // close may change errno, so the value is saved before the descriptor is released.
        int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? EWOULDBLOCK : err);
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    fd_ = fd;
    flags_ = flags;
    path_ = path;
    // A reopened object starts with no recorded failure, so FirstFailure speaks of the current
    // file alone.
    failed_cause_ = FileException::Cause::None;
    failed_errno_ = 0;
    return true;
}

// Opens the temporary file but presents the target's name. Errors are rebuilt with the target as
// their file name, and path_ is switched after the open, so later exceptions name the file the
// user knows instead of the temporary one.
bool File::OpenSide(const SiblingFile& side, unsigned flags, FileException* error) {
    if (side.path().empty()) {
        if (IsOpen())
            Abort();
        if (error)
            *error = FileException(FileException::CauseFromErrno(side.error()), side.target(),
                                   side.error());
        return false;
    }
    if (!Open(side.path(), flags, error)) {
        if (error)
            *error = FileException(error->cause(), side.target(), error->os_error());
        return false;
    }
    path_ = side.target();
    return true;
}

// Throws for the current error but records only the first one. The record survives a caller that
// catches the exception, which is how WriteReplacement learns of a failure its callback swallowed.
void File::Raise(int err) const {
    if (failed_cause_ == FileException::Cause::None) {
        failed_cause_ = FileException::CauseFromErrno(err);
        failed_errno_ = err;
    }
    throw FileException(FileException::CauseFromErrno(err), path_, err);
}

void File::Raise(FileException::Cause cause) const {
    if (failed_cause_ == FileException::Cause::None)
        failed_cause_ = cause;
    throw FileException(cause, path_, 0);
}

FileException File::FirstFailure() const {
    return FileException(failed_cause_, path_, failed_errno_);
}

// Loops over short reads, so a result below count means the end of the file was reached. An
// interrupted call is repeated, and other errors raise, leaving the buffer partly filled.
size_t File::Read(void* buffer, size_t count) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // A single read call is defined only for counts up to SSIZE_MAX; a larger request is split
        // by the loop.
        ssize_t n = ::read(fd_, out + done, std::min<size_t>(count - done, SSIZE_MAX));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Raise(errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Returns only when count bytes have been handed to the system. When it raises part way, the bytes
// of earlier rounds are already in the file, so callers that need all or nothing write to a
// SiblingFile.
void File::Write(const void* buffer, size_t count) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n =
            file_faults::Write(fd_, in + done, std::min<size_t>(count - done, SSIZE_MAX), path_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Raise(errno);
        }
        // A write that accepts nothing would make this loop run forever; it is reported as a full
        // disk instead.
        if (n == 0)
            Raise(ENOSPC);
        done += static_cast<size_t>(n);
    }
}

uint64_t File::Seek(int64_t offset, SeekFrom from) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    int whence = from == SeekFrom::Begin     ? SEEK_SET
                 : from == SeekFrom::Current ? SEEK_CUR
                                             : SEEK_END;
    off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0)
        Raise(FileException::Cause::BadSeek);
    return static_cast<uint64_t>(pos);
}

uint64_t File::GetPosition() const {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0)
        Raise(FileException::Cause::BadSeek);
    return static_cast<uint64_t>(pos);
}

uint64_t File::GetLength() const {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        Raise(errno);
    return static_cast<uint64_t>(st.st_size);
}

void File::SetLength(uint64_t length) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        Raise(errno);
}

// Sets the length and, when growing, has the file system allocate the blocks, so a lack of room
// shows here and not in a later write. Growing from 100 to 300 bytes reserves 200 bytes from
// offset 100.
void File::SetLengthReserved(uint64_t length) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    // The length as the file's own class sees it, so that writes it buffers count. Nothing
    // is synchronised to the disk: allocating blocks does not need the data there, and a
    // sync here made every growth or trim of a large file wait for all of it.
    const uint64_t current = GetLength();
    // Also covers an equal length, which matters because posix_fallocate rejects a range of zero
    // bytes.
    if (length <= current) {
        SetLength(length);
        return;
    }
    int err = 0;
    do {
        // posix_fallocate returns the error number itself and does not set errno, so err is tested
        // and passed on directly.
        err = ::posix_fallocate(fd_, static_cast<off_t>(current),
                                static_cast<off_t>(length - current));
    } while (err == EINTR);
    if (err != 0) {
        // A partial reservation must not leave the file longer than before.
        const int restored = ::ftruncate(fd_, static_cast<off_t>(current));
        (void)restored;
        Raise(err);
    }
}

void File::Flush() {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    // The data reach the disk before Flush returns (fdatasync): the journal's order of
    // writes depends on it. A read-only handle has nothing of its own to flush.
    if ((flags_ & (open_flags::kWrite | open_flags::kReadWrite)) == 0)
        return;
    // The sync is repeated after an interruption, because returning early would break the promise
    // that the data are on the disk.
    while (file_faults::Fdatasync(fd_, path_) != 0) {
        // A pipe or device that cannot be synchronised has nothing on a disk to wait for.
        if (errno == EINVAL || errno == EROFS)
            return;
        if (errno != EINTR)
            Raise(errno);
    }
}

void File::Close() {
    if (!IsOpen())
        return;
    // fd_ is cleared before the close, so a close that fails is not tried again by the destructor,
    // by which time the number could belong to another file. EINTR is not treated as a failure,
    // since Linux has already released the descriptor then.
    int fd = std::exchange(fd_, -1);
    const bool written = (flags_ & (open_flags::kWrite | open_flags::kReadWrite)) != 0;
    if ((written ? file_faults::Close(fd, path_) : ::close(fd)) != 0 && errno != EINTR)
        Raise(errno);
}

void File::Abort() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::string File::GetFileName() const {
    return path_.substr(LastSlash(path_));
}

std::string File::GetFileTitle() const {
    return TitleOf(GetFileName());
}

void File::Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        throw FileException(FileException::CauseFromErrno(errno), path, errno);
}

void File::Rename(const std::string& from, const std::string& to) {
    if (file_faults::Rename(from.c_str(), to.c_str()) != 0)
        throw FileException(FileException::CauseFromErrno(errno), from, errno);
}

// Follows symbolic links, so the status is that of the file pointed to. An empty path or a failed
// look-up gives false and leaves status untouched. read_only looks at the owner's write permission
// alone, not at whether this process may write.
bool File::GetStatus(const std::string& path, FileStatus& status) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    status.path = path;
    status.size = static_cast<uint64_t>(st.st_size);
    status.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    status.is_directory = S_ISDIR(st.st_mode);
    status.read_only = (st.st_mode & S_IWUSR) == 0;
    return true;
}

void File::SetModifiedTime(const std::string& path, int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set, to a whole second.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw FileException(FileException::CauseFromErrno(errno), path, errno);
}

// ---- StdioFile --------------------------------------------------------------------

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

StdioFile::StdioFile(const std::string& path, unsigned flags) {
    FileException error(FileException::Cause::None, {});
    if (!StdioFile::Open(path, flags, &error))
        throw error;
}

// Writes out what is still buffered; the base destructor then closes the descriptor. A failure is
// dropped here, so code that depends on the data calls Close beforehand.
StdioFile::~StdioFile() {
    try {
        FlushWrites();
    } catch (const FileException&) {
        // A destructor cannot report; callers that care call Close.
    }
}

StdioFile::StdioFile(StdioFile&& other) noexcept
    : File(std::move(other)),
      read_buf_(std::move(other.read_buf_)),
      read_pos_(other.read_pos_),
      write_buf_(std::move(other.write_buf_)) {}

StdioFile& StdioFile::operator=(StdioFile&& other) noexcept {
    if (this != &other) {
        // Buffered writes of the file being overwritten are discarded, as Abort does, and not
        // written out.
        StdioFile::Abort();
        File::operator=(std::move(other));
        read_buf_ = std::move(other.read_buf_);
        read_pos_ = other.read_pos_;
        write_buf_ = std::move(other.write_buf_);
    }
    return *this;
}

bool StdioFile::Open(const std::string& path, unsigned flags, FileException* error) {
    if (IsOpen())
        Abort();
    read_buf_.clear();
    read_pos_ = 0;
    write_buf_.clear();
    return File::Open(path, flags, error);
}

// The descriptor stands at the end of what was read ahead, not where the caller has got to. With
// 65536 bytes buffered and 100 consumed, it moves back 65436 bytes, so a following write lands at
// offset 100.
void StdioFile::DropReadBuffer() {
    if (read_pos_ < read_buf_.size()) {
        off_t back = static_cast<off_t>(read_buf_.size() - read_pos_);
        if (::lseek(fd_, -back, SEEK_CUR) < 0)
            Raise(FileException::Cause::BadSeek);
    }
    read_buf_.clear();
    read_pos_ = 0;
}

// The buffer is emptied before the write, so a failed write is not repeated by a later flush or by
// the destructor. It is const because GetPosition and GetLength must flush before they can answer.
void StdioFile::FlushWrites() const {
    if (write_buf_.empty() || fd_ < 0)
        return;
    std::string pending;
    pending.swap(write_buf_);
    const_cast<StdioFile*>(this)->File::Write(pending.data(), pending.size());
}

// Replaces a fully consumed buffer with the next block and returns false at the end of the file.
// Pending writes go out first, since reads and writes share the descriptor's position.
bool StdioFile::FillReadBuffer() {
    FlushWrites();
    read_pos_ = 0;
    // The last fill was a full block, so the buffer already has the right size and is read into
    // directly. At the end of the file it shrinks to the bytes received.
    if (read_buf_.size() == kBufferSize) {
        size_t n = 0;
        try {
            n = File::Read(read_buf_.data(), kBufferSize);
        } catch (...) {
            read_buf_.clear();  // what was read before is never handed out again
            throw;
        }
        read_buf_.resize(n);
        return n > 0;
    }
    // Growing the buffer would zero 64 KiB before every read of a small file and again at its
    // end; a short read lands in a scratch buffer of the thread and only its bytes are copied.
    static thread_local const std::unique_ptr<char[]> scratch(new char[kBufferSize]);
    const size_t n = File::Read(scratch.get(), kBufferSize);
    read_buf_.assign(scratch.get(), scratch.get() + n);
    return n > 0;
}

// Collects one line across as many buffers as it needs and drops the line feed. The result tells
// an empty line from the end: "a\n\nb" gives "a", "" and "b" with true, then false.
bool StdioFile::ReadString(std::string& line) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    line.clear();
    bool any = false;
    for (;;) {
        if (read_pos_ >= read_buf_.size() && !FillReadBuffer())
            break;
        any = true;
        const char* begin = read_buf_.data() + read_pos_;
        const char* end = read_buf_.data() + read_buf_.size();
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
        if (lf) {
            line.append(begin, lf);
            read_pos_ += static_cast<size_t>(lf - begin) + 1;
            // The carriage return is removed from the assembled line, not from the buffer, so a CR
            // that ends one buffer and an LF that starts the next are still handled as a pair.
            if (IsText() && !line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line.append(begin, end);
        read_pos_ = read_buf_.size();
    }
    // The last line may lack a line feed; it is still returned, with the same treatment of a
    // trailing CR.
    if (IsText() && !line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

void StdioFile::WriteString(std::string_view text) {
    Write(text.data(), text.size());
}

// Serves bytes from the buffer first and goes to the file for the rest. The bytes are handed over
// as stored, in text mode too; carriage returns are removed only by ReadString.
size_t StdioFile::Read(void* buffer, size_t count) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    FlushWrites();
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (read_pos_ < read_buf_.size()) {
            const size_t n = std::min(count - done, read_buf_.size() - read_pos_);
            std::memcpy(out + done, read_buf_.data() + read_pos_, n);
            read_pos_ += n;
            done += n;
            continue;
        }
        // A request of a buffer's size or more goes straight to the file; small ones refill
        // the buffer, so reading byte by byte costs one system call per buffer, not per byte.
        if (count - done >= kBufferSize) {
            // The buffer is used up at this point, so the descriptor stands at the logical
            // position. File::Read stops short only at the end of the file, so no further round is
            // needed.
            done += File::Read(out + done, count - done);
            break;
        }
        if (!FillReadBuffer())
            break;
    }
    return done;
}

void StdioFile::Write(const void* buffer, size_t count) {
    if (!IsOpen())
        Raise(FileException::Cause::InvalidFile);
    // Must come before anything is buffered for writing: it puts the descriptor back at the
    // caller's position. It also means unread bytes and pending writes never exist together.
    DropReadBuffer();
    const char* in = static_cast<const char*>(buffer);
    // In text mode each line feed gets a carriage return before it, so "a\nb" takes four bytes in
    // the file. Positions and lengths count these stored bytes.
    if (IsText()) {
        for (size_t i = 0; i < count; ++i) {
            if (in[i] == '\n')
                write_buf_.push_back('\r');
            write_buf_.push_back(in[i]);
        }
    } else {
        write_buf_.append(in, count);
    }
    // Small writes gather until 64 KiB are waiting. Their errors therefore appear in a later
    // Write, Flush, Seek or Close, not necessarily in the call that supplied the bytes.
    if (write_buf_.size() >= kBufferSize)
        FlushWrites();
}

uint64_t StdioFile::Seek(int64_t offset, SeekFrom from) {
    FlushWrites();
    // A relative seek counts from the caller's position, while the descriptor is ahead by the
    // unread bytes. With 65536 buffered and 100 consumed, an offset of 10 becomes 10 - 65436 =
    // -65426, which ends at 110.
    if (from == SeekFrom::Current)
        offset -= static_cast<int64_t>(read_buf_.size() - read_pos_);
    read_buf_.clear();
    read_pos_ = 0;
    return File::Seek(offset, from);
}

uint64_t StdioFile::GetPosition() const {
    FlushWrites();
    // Pending writes are flushed to move the descriptor forward, then the unread bytes are
    // subtracted to get the caller's position.
    return File::GetPosition() - (read_buf_.size() - read_pos_);
}

uint64_t StdioFile::GetLength() const {
    FlushWrites();
    return File::GetLength();
}

void StdioFile::SetLength(uint64_t length) {
    // Buffered writes are applied at the old length first, so that the new length has the last
    // word over them.
    FlushWrites();
    DropReadBuffer();
    File::SetLength(length);
}

void StdioFile::Flush() {
    FlushWrites();
    File::Flush();
}

void StdioFile::Close() {
    if (!IsOpen())
        return;
    try {
        FlushWrites();
    } catch (...) {
        // A failed flush still closes the descriptor; Abort drops the buffers and the exception
        // then goes on to the caller.
        Abort();
        throw;
    }
    read_buf_.clear();
    read_pos_ = 0;
    File::Close();
}

void StdioFile::Abort() {
    write_buf_.clear();
    read_buf_.clear();
    read_pos_ = 0;
    File::Abort();
}

// ---- find-file and folder services ------------------------------------------------

namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Matches without recursion by remembering the latest star and letting it absorb one more byte
// after each mismatch. For "a*bc" and "abbc" the star first takes nothing, c fails against the
// second b, then the star takes one b and the rest fits. Case is ignored for ASCII letters only,
// and '?' takes exactly one byte.
bool MatchFrom(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || FoldAscii(p[pi]) == FoldAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern may match nothing; anything else left over means
    // no match.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    // A trailing ".*" also matches a name without any dot, as the system's search does.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos &&
        MatchFrom(pattern.substr(0, pattern.size() - 2), name))
        return true;
    return MatchFrom(pattern, name);
}

// Reads the whole folder at once and keeps the matches, so files created or removed later do not
// disturb the walk. Wildcards count only in the part after the last slash. Returns false both when
// the folder cannot be opened and when nothing matches.
bool FileFind::FindFile(const std::string& pattern_in) {
    Close();
    const std::string pattern = ForwardSlashes(pattern_in);
    size_t slash = pattern.find_last_of('/');
    std::string mask;
    if (slash == std::string::npos) {
        folder_.clear();
        mask = pattern;
    } else {
        folder_ = pattern.substr(0, slash + 1);
        mask = pattern.substr(slash + 1);
    }
    DIR* dir = ::opendir(folder_.empty() ? "." : folder_.c_str());
    if (!dir)
        return false;
    // Each entry is looked up beside the open folder, not by its whole path again.
    const int at = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!MatchWildcard(mask, name))
            continue;
        struct stat st {};
        // This look-up follows links, so a link whose target is missing is left out of the
        // results.
        if (::fstatat(at, name.c_str(), &st, 0) != 0)
            continue;
        Entry entry;
        entry.status.size = static_cast<uint64_t>(st.st_size);
        entry.status.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
        entry.status.is_directory = S_ISDIR(st.st_mode);
        entry.status.read_only = (st.st_mode & S_IWUSR) == 0;
        // Some file systems do not give the entry type while listing; only then is a second
        // look-up needed to see whether the entry itself is a link.
        if (e->d_type == DT_UNKNOWN) {
            struct stat own {};
            entry.link =
                ::fstatat(at, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        } else {
            entry.link = e->d_type == DT_LNK;
        }
        entry.status.path = std::move(name);
        found_.push_back(std::move(entry));
    }
    ::closedir(dir);
    // The system lists entries in no fixed order; sorting by name bytes makes the walk repeatable.
    std::sort(found_.begin(), found_.end(),
              [](const Entry& a, const Entry& b) { return a.status.path < b.status.path; });
    return !found_.empty();
}

// The first call after FindFile stands on the first entry and later calls advance, so a loop of
// the form while (FindNextFile()) visits each match once. Past the end the accessors give empty,
// false or zero values.
bool FileFind::FindNextFile() {
    if (!started_) {
        started_ = true;
        index_ = 0;
    } else {
        ++index_;
    }
    return index_ < found_.size();
}

void FileFind::Close() {
    found_.clear();
    index_ = 0;
    started_ = false;
}

std::string FileFind::GetFileName() const {
    return index_ < found_.size() ? found_[index_].status.path : std::string();
}

std::string FileFind::GetFilePath() const {
    return folder_ + GetFileName();
}

std::string FileFind::GetFileTitle() const {
    return TitleOf(GetFileName());
}

bool FileFind::IsDirectory() const {
    return index_ < found_.size() && found_[index_].status.is_directory;
}

bool FileFind::IsSymbolicLink() const {
    return index_ < found_.size() && found_[index_].link;
}

uint64_t FileFind::GetLength() const {
    return index_ < found_.size() ? found_[index_].status.size : 0;
}

int64_t FileFind::GetLastWriteTime() const {
    return index_ < found_.size() ? found_[index_].status.modified : 0;
}

std::string ForwardSlashes(std::string path) {
    // '\\' is never a byte of a multibyte UTF-8 character.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Looks at the first two characters only, so "C:" and "C:name" both count, and IsAbsolutePath
// treats them as absolute.
bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsAbsolutePath(std::string_view path) {
    return (!path.empty() && path[0] == '/') || HasDriveLetter(path);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsFile(const std::string& path) {
    // One look-up: a model's open and save ask this of every file they name.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A missing path or a folder is left alone, and a failed removal is not reported; a caller that
// must know uses File::Remove.
void RemoveFileIfPresent(const std::string& path) {
    if (!IsFile(path))
        return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string WithTrailingSlash(std::string folder) {
    // An empty folder stays empty: adding a slash would turn a relative path into one from the
    // root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateDirectory(const std::string& path) {
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

// Creates the missing parents from left to right: for "a/b/c" first "a", then "a/b", then the
// whole path. The search starts at index 1 to skip a leading slash. mkdir's own results are
// ignored and the last check decides, so a folder made meanwhile by another process counts as
// success.
bool CreateDirectories(const std::string& path) {
    if (path.empty())
        return false;
    if (IsDirectory(path))
        return true;
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
        std::string part = path.substr(0, p);
        if (!IsDirectory(part))
            ::mkdir(part.c_str(), 0777);
    }
    if (!IsDirectory(path))
        ::mkdir(path.c_str(), 0777);
    return IsDirectory(path);
}

bool RemoveDirectory(const std::string& path) {
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

// Compares device and inode numbers, which sees through links and different spellings of one path.
// Both files must exist.
bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Creates the temporary file in the target's own folder, where the later rename stays within one
// file system and replaces the target in a single step. On failure path() is empty and error()
// holds the errno; callers test this before writing.
SiblingFile::SiblingFile(std::string target) : target_(std::move(target)) {
    // O_EXCL makes the name ours; mode 0666 gives a new file what the umask allows, and a
    // replacement then takes the permissions of the file it replaces.
    // One generator a thread: seeding one from the system's entropy on every save cost the
    // save more than writing a small file.
    static thread_local std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 100 && side_.empty(); ++attempt) {
        std::string name = target_ + ".~" + std::to_string(rng() % 1000000u);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error_ = errno;
            // A name already in use is simply drawn again, up to 100 times. Other errors would
            // repeat for any name, so they end the search at once.
            if (error_ == EEXIST)
                continue;
            return;
        }
        error_ = 0;
        // A file system without permissions (FAT) refuses fchmod: the replacement then keeps
        // what the file system gives every file rather than refusing the save.
        struct stat st {};
        if (::stat(target_.c_str(), &st) == 0)
            (void)file_faults::Fchmod(fd, st.st_mode & 07777, target_);
        // Kept open for a writer that takes it; closed on destruction otherwise.
        fd_ = fd;
        side_ = std::move(name);
    }
}

// Unless a commit succeeded, the temporary file is removed, which is how early returns and
// exceptions in the callers clean up.
SiblingFile::~SiblingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!side_.empty() && !committed_)
        ::unlink(side_.c_str());
}

// Hands ownership of the descriptor to the caller, who must close it. A second call gives -1.
int SiblingFile::TakeHandle() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// For writers that have closed the file without syncing it. The data must be on the disk before
// the rename, or a power loss could leave the target's name on incomplete contents. Syncing
// through a newly opened descriptor works because fsync covers the file's data, whichever
// descriptor wrote them.
bool SiblingFile::Commit() {
    if (side_.empty())
        return false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    int fd = ::open(side_.c_str(), O_RDONLY | O_CLOEXEC);
    error_ = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (file_faults::Fsync(fd, target_) != 0)
            error_ = errno;
        ::close(fd);
    }
    if (error_ != 0) {
        ::unlink(side_.c_str());
        side_.clear();
        return false;
    }
    return CommitFlushed();
}

// Renames without syncing, so the caller must already have synced the contents, as
// ReplaceFileContents and Commit do. A failure removes the temporary file and leaves the reason in
// error().
bool SiblingFile::CommitFlushed() {
    if (side_.empty())
        return false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    error_ = 0;
    if (file_faults::Rename(side_.c_str(), target_.c_str()) != 0)
        error_ = errno;
    if (error_ != 0) {
        ::unlink(side_.c_str());
        side_.clear();
        return false;
    }
    committed_ = true;
    return true;
}

void ReplaceFileContents(const std::string& path, std::string_view contents, bool text) {
    std::string crlf;
    if (text) {
        crlf.reserve(contents.size() + contents.size() / 16);
        for (char c : contents) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        // The view now points into crlf, which is declared outside this block so that it lives
        // until the writing is done.
        contents = crlf;
    }
    SiblingFile side(path);
    if (side.path().empty())
        throw FileException(FileException::CauseFromErrno(side.error()), path, side.error());
    // Written, flushed and closed through the descriptor that made the side file: a model's
    // save writes a dozen small files, and opening each twice more by name cost it more
    // than the writing.
    int fd = side.TakeHandle();
    // From here err keeps the first failure and each later step runs only while it is zero, except
    // the close, which is needed in either case. The exception is thrown at the end, and side's
    // destructor then removes the temporary file.
    int err = fd < 0 ? EBADF : 0;
    for (size_t done = 0; err == 0 && done < contents.size();) {
        ssize_t n = file_faults::Write(fd, contents.data() + done, contents.size() - done, path);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        else if (n == 0)
            err = ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    if (err == 0 && file_faults::Fsync(fd, path) != 0)
        err = errno;
    if (fd >= 0 && file_faults::Close(fd, path) != 0 && err == 0)
        err = errno;
    if (err == 0 && !side.CommitFlushed())
        err = side.error();
    if (err != 0)
        throw FileException(FileException::CauseFromErrno(err), path, err);
}

// Lets a callback write the new contents and replaces the target only if it returns true. False
// abandons the new file and leaves the target alone; an exception does the same and is passed on.
// Of mode, only the text and binary flags are used.
bool WriteReplacement(const std::string& path, unsigned mode,
                      const std::function<bool(StdioFile&)>& write) {
    SiblingFile side(path);
    // Declared after side, so it is destroyed first and the descriptor is closed before the
    // temporary file is removed.
    StdioFile file;
    FileException error(FileException::Cause::None, {});
    if (!file.OpenSide(side,
                       open_flags::kWrite | open_flags::kCreate |
                           (mode & (open_flags::kText | open_flags::kBinary)),
                       &error))
        throw error;
    bool complete = false;
    try {
        complete = write(file);
        // Closing inside the try writes out the last buffer, so a failure there is seen before the
        // commit.
        if (complete)
            file.Close();
    } catch (...) {
        file.Abort();
        throw;
    }
    // The callback may have caught a write error itself and still returned true. The recorded
    // first failure stops an incomplete file from replacing the target.
    if (file.FirstFailure().cause() != FileException::Cause::None) {
        file.Abort();
        throw file.FirstFailure();
    }
    if (!complete) {
        file.Abort();
        return false;
    }
    if (!side.Commit())
        throw FileException(FileException::CauseFromErrno(side.error()), path, side.error());
    return true;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

// Starts a replacement, dropping any unfinished one first. If the open fails, the local side
// object removes its temporary file on return; side_ is set only when the file is ready for
// writing.
bool ReplacementFile::Create(const std::string& target, FileException* error) {
    Discard();
    auto side = std::make_unique<SiblingFile>(target);
    if (side->path().empty()) {
        if (error)
            *error =
                FileException(FileException::CauseFromErrno(side->error()), target, side->error());
        return false;
    }
    if (!OpenSide(*side, open_flags::kWrite | open_flags::kCreate | open_flags::kBinary, error))
        return false;
    side_ = std::move(side);
    return true;
}

// Closes the file to push out its data, then syncs and renames. Without this call the destructor
// discards the new contents and the target stays as it was.
void ReplacementFile::Commit() {
    if (!IsOpen() || !side_)
        throw FileException(FileException::Cause::InvalidFile, GetTargetPath());
    const std::string target = side_->target();
    try {
        Close();
    } catch (const FileException&) {
        Discard();
        throw;
    }
    const bool renamed = side_->Commit();
    // The error is read before side_ is destroyed; the target's name was copied above for the same
    // reason.
    const int err = side_->error();
    side_.reset();
    if (!renamed)
        throw FileException(FileException::CauseFromErrno(err), target, err);
}

const std::string& ReplacementFile::GetTargetPath() const {
    static const std::string none;
    return side_ ? side_->target() : none;
}

void ReplacementFile::Discard() {
    // The file is closed before side_ is destroyed, since destroying it removes the temporary
    // file.
    if (IsOpen())
        Abort();
    side_.reset();
}

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists,
              FileException* error) {
    auto refuse = [&](int err) {
        // Names the cause outright: EEXIST and EINVAL would become Generic through CauseFromErrno.
        if (error)
            *error = FileException(FileException::Cause::AccessDenied, to, err);
        return false;
    };
    auto copy = [](File& in, File& out) {
        std::vector<char> buf(1 << 20);
        for (;;) {
            size_t n = in.Read(buf.data(), buf.size());
            if (n == 0)
                break;
            out.Write(buf.data(), n);
        }
    };
    bool created = false;  // a new target made here, removed again when the copy fails
    try {
        File in(from, open_flags::kRead);
        struct stat source {};
        if (::fstat(in.Handle(), &source) != 0)
            throw FileException(FileException::CauseFromErrno(errno), from, errno);
        if (fail_if_exists) {
            File out;
            FileException open_error(FileException::Cause::None, {});
            if (!out.Open(to, open_flags::kWrite | open_flags::kCreate | open_flags::kCreateNew,
                          &open_error)) {
                if (open_error.os_error() == EEXIST)
                    return refuse(EEXIST);
                throw open_error;
            }
            // Set only after the exclusive create succeeded, so the cleanup below cannot remove a
            // file that was there before. When the catch block runs, out has already been closed
            // by the unwinding.
            created = true;
            copy(in, out);
            out.Close();
            File::SetModifiedTime(to, static_cast<int64_t>(source.st_mtim.tv_sec));
            return true;
        }
        // A target that is the source itself, under whatever name, is refused untouched.
        struct stat target {};
        if (::stat(to.c_str(), &target) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino)
            return refuse(EINVAL);
        // An existing target is replaced only by a complete copy: a full disk keeps it.
        SiblingFile side(to);
        File out;
        FileException open_error(FileException::Cause::None, {});
        if (!out.OpenSide(side, open_flags::kWrite | open_flags::kCreate | open_flags::kBinary,
                          &open_error))
            throw open_error;
        copy(in, out);
        out.Close();
        // The time is set on the temporary file after its last write and before the rename, so the
        // target appears with the source's time already in place.
        File::SetModifiedTime(side.path(), static_cast<int64_t>(source.st_mtim.tv_sec));
        if (!side.Commit())
            throw FileException(FileException::CauseFromErrno(side.error()), to, side.error());
        return true;
    } catch (const FileException& e) {
        if (created)
            ::unlink(to.c_str());
        if (error)
            *error = e;
        return false;
    }
}

std::string GetCurrentDirectory() {
    std::vector<char> buf(4096);
    // Doubles the buffer, 4096 to 8192 and so on, while the path does not fit. Another failure,
    // such as a current folder that has been deleted, gives an empty string.
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool SetCurrentDirectory(const std::string& path) {
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

bool GetFreeDiskSpace(const std::string& path, std::uint64_t& bytes) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return false;
    // f_bavail leaves out the blocks reserved for privileged users and counts in units of
    // f_frsize. Both are widened before multiplying so that the product is formed in 64 bits.
    bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    return true;
}

}  // namespace platform
