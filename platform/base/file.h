// Files: binary files with 64-bit positions, text files with CR LF line ends, file status
// and find-file. Paths use '/'; names are UTF-8, passed to the system as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file operation failed; cause() says why, in the terms callers branch on.
class FileException : public std::runtime_error {
public:
    enum class Cause {
        None,
        Generic,
        NotFound,
        BadPath,
        TooManyOpenFiles,
        AccessDenied,
        InvalidFile,
        DirectoryFull,
        BadSeek,
        HardIO,
        SharingViolation,
        LockViolation,
        DiskFull,
        EndOfFile,
    };

    FileException(Cause cause, std::string file_name, int os_error = 0);

    Cause cause() const { return cause_; }
    const std::string& file_name() const { return file_name_; }
    int os_error() const { return os_error_; }  // errno, 0 when none

    // The cause an errno value stands for.
    static Cause CauseFromErrno(int err);
    // A short English description of a cause ("Access denied").
    static const char* CauseText(Cause cause);

private:
    Cause cause_;
    std::string file_name_;
    int os_error_;
};

// File status as callers read it; times are seconds since 1970-01-01 UTC.
struct FileStatus {
    std::string path;
    uint64_t size = 0;
    int64_t modified = 0;
    bool is_directory = false;
    bool read_only = false;  // the owner cannot write
};

// Open flags; combine one access, optional creation, an optional share mode and a type.
namespace open_flags {
inline constexpr unsigned kRead = 0x0000;
inline constexpr unsigned kWrite = 0x0001;
inline constexpr unsigned kReadWrite = 0x0002;
// Sharing is advisory (flock): an open that asks to deny others fails with a sharing
// violation while another handle holds a conflicting lock. Opens without a share flag
// take no lock.
inline constexpr unsigned kShareExclusive = 0x0010;
inline constexpr unsigned kShareDenyWrite = 0x0020;
inline constexpr unsigned kShareDenyNone = 0x0040;
inline constexpr unsigned kCreate = 0x1000;      // create, truncating an existing file
inline constexpr unsigned kNoTruncate = 0x2000;  // with kCreate: keep an existing file
// With kCreate: fail when the file exists, decided by the system in the same step that
// creates it (the failure's os_error is EEXIST).
inline constexpr unsigned kCreateNew = 0x10000;
inline constexpr unsigned kText = 0x4000;  // StdioFile: CR LF line ends
inline constexpr unsigned kBinary = 0x8000;
}  // namespace open_flags

enum class SeekFrom { Begin, Current, End };

class SiblingFile;

// An open file handle. Read, Write, Seek, length and close raise FileException on failure.
class File {
public:
    File() = default;
    // Opens or raises FileException.
    File(const std::string& path, unsigned flags);
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens a file; on failure returns false and fills *error when given.
    virtual bool Open(const std::string& path, unsigned flags, FileException* error = nullptr);
    // Opens the side file of a replacement for writing; GetFilePath and every failure then
    // name the target the user chose, not the side file nobody sees.
    bool OpenSide(const SiblingFile& side, unsigned flags, FileException* error = nullptr);

    // Reads up to count bytes; fewer only at the end of the file.
    virtual size_t Read(void* buffer, size_t count);
    // Writes all bytes (a full disk raises Cause::DiskFull).
    virtual void Write(const void* buffer, size_t count);
    // Moves the position; returns the new position from the start.
    virtual uint64_t Seek(int64_t offset, SeekFrom from);
    uint64_t SeekToBegin() { return Seek(0, SeekFrom::Begin); }
    uint64_t SeekToEnd() { return Seek(0, SeekFrom::End); }
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    // Truncates or extends (with zeros) the file.
    virtual void SetLength(uint64_t length);
    // As SetLength, but the blocks of the bytes added are allocated first (posix_fallocate),
    // so that a file written through a mapping cannot fault on a full disk later: no room
    // raises Cause::DiskFull and leaves the length as it was.
    void SetLengthReserved(uint64_t length);
    virtual void Flush();
    // Closes; raises when buffered data cannot be written.
    virtual void Close();
    // Closes without raising errors.
    virtual void Abort();

    bool IsOpen() const { return fd_ >= 0; }
    // The first failure this handle raised since it was opened (cause None when none), so
    // that a write a caller swallowed is still reported with its cause.
    FileException FirstFailure() const;
    int Handle() const { return fd_; }
    unsigned flags() const { return flags_; }
    const std::string& GetFilePath() const { return path_; }
    // The last component of the path ("b.txt" of "/a/b.txt").
    std::string GetFileName() const;
    // The file name without its extension ("b" of "/a/b.txt").
    std::string GetFileTitle() const;

    // Removes a file; raises FileException on failure.
    static void Remove(const std::string& path);
    // Renames (moves) a file; raises FileException on failure.
    static void Rename(const std::string& from, const std::string& to);
    // Fills status; false when the path does not exist.
    static bool GetStatus(const std::string& path, FileStatus& status);
    // Sets the last-modification time (seconds since 1970 UTC); raises on failure.
    static void SetModifiedTime(const std::string& path, int64_t seconds);

protected:
    [[noreturn]] void Raise(int err) const;
    void Raise(FileException::Cause cause) const;

    int fd_ = -1;
    unsigned flags_ = 0;
    std::string path_;
    mutable FileException::Cause failed_cause_ = FileException::Cause::None;
    mutable int failed_errno_ = 0;
};

// A buffered file with line reading and writing. In text mode (open_flags::kText)
// WriteString and Write turn "\n" into CR LF, and ReadString accepts CR LF and LF.
// Read returns the stored bytes untranslated.
class StdioFile : public File {
public:
    StdioFile() = default;
    StdioFile(const std::string& path, unsigned flags);
    ~StdioFile() override;
    StdioFile(StdioFile&&) noexcept;
    StdioFile& operator=(StdioFile&&) noexcept;

    bool Open(const std::string& path, unsigned flags, FileException* error = nullptr) override;

    // Reads the next line without its line end; false at the end of the file when
    // nothing was left to read. In binary mode a CR before the LF is kept.
    bool ReadString(std::string& line);
    // Writes text; in text mode each "\n" becomes CR LF.
    void WriteString(std::string_view text);

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekFrom from) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;
    void SetLength(uint64_t length) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    bool IsText() const { return (flags_ & open_flags::kText) != 0; }

private:
    void DropReadBuffer();
    void FlushWrites() const;
    bool FillReadBuffer();

    std::vector<char> read_buf_;
    size_t read_pos_ = 0;
    mutable std::string write_buf_;
};

// A File written through a SiblingFile: put in the target's place only when complete, so a
// failed or abandoned write keeps the old file.
class ReplacementFile : public File {
public:
    ReplacementFile() = default;
    // Discards the side file unless Commit succeeded.
    ~ReplacementFile() override;

    // Creates the side file for the target; false (with *error filled when given) when it
    // cannot be made. GetFilePath and every failure then name the target.
    bool Create(const std::string& target, FileException* error = nullptr);
    // Flushes to disk, closes and renames over the target; raises FileException after
    // removing the side file.
    void Commit();
    // Closes and removes the side file; the target stays as it was.
    void Discard();

    const std::string& GetTargetPath() const;

private:
    std::unique_ptr<SiblingFile> side_;
};

// Directory entries matching a wildcard pattern ("folder/*.cmr"). '*' and '?' match
// without regard to ASCII case; "*.*" and "*" match every name. Results are sorted by
// name; "." and ".." are left out.
class FileFind {
public:
    // Starts a search; false when nothing matches or the folder cannot be read.
    bool FindFile(const std::string& pattern = "*.*");
    // Steps to the next match; false after the last one.
    bool FindNextFile();
    void Close();

    std::string GetFileName() const;
    std::string GetFilePath() const;
    std::string GetFileTitle() const;
    bool IsDirectory() const;
    // True when the entry itself is a symbolic link (whatever it points to), as the listing
    // found it.
    bool IsSymbolicLink() const;
    uint64_t GetLength() const;
    int64_t GetLastWriteTime() const;

private:
    struct Entry {
        FileStatus status;
        bool link = false;
    };
    std::string folder_;
    std::vector<Entry> found_;
    size_t index_ = 0;
    bool started_ = false;
};

// True when name matches a wildcard pattern ('*', '?') without regard to ASCII case;
// "*.*" matches every name.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// True when the path names an existing file or folder.
bool PathExists(const std::string& path);
// True when the path names an existing folder.
bool IsDirectory(const std::string& path);
// True when the path names an existing file (anything but a folder).
bool IsFile(const std::string& path);
// Removes the file when there is one; a missing path, a folder or a file that cannot be
// removed is left as it is (callers that must know look again).
void RemoveFileIfPresent(const std::string& path);
// The folder with a '/' at its end; an empty folder (the current one) stays empty.
std::string WithTrailingSlash(std::string folder);
// True when the path itself is a symbolic link (whatever it points to).
bool IsSymbolicLink(const std::string& path);
// Makes one folder level; false when it cannot be made (an existing folder is a failure).
bool CreateDirectory(const std::string& path);
// Makes the folder and every missing parent; true when the folder exists afterwards.
bool CreateDirectories(const std::string& path);
// Removes an empty folder; false on failure.
bool RemoveDirectory(const std::string& path);
// True when both paths exist and name the same file on disk (device and inode), however
// they are spelt: "a", "dir/./a", a hard link or a symbolic link to it.
bool IsSameFile(const std::string& a, const std::string& b);

// Copies a file's bytes and modification time; false on failure, with *error filled
// when given. With fail_if_exists an existing target is a failure (cause AccessDenied,
// os_error EEXIST), decided atomically when the target is created. A copy onto the source
// itself, under whatever name, is refused (cause AccessDenied, os_error EINVAL) and leaves
// the file untouched. An existing target is replaced only by a complete copy (written
// beside it and renamed over it); a new target that fails half-way is removed.
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists,
              FileException* error = nullptr);

// A new file made beside a target and renamed over it once it is complete, so that a
// failed write leaves the old file as it was. The side file lies in the target's folder
// (the rename stays on one file system), has a unique name and the permissions of the
// file it replaces (those of a new file otherwise). It is removed on destruction unless
// committed.
class SiblingFile {
public:
    explicit SiblingFile(std::string target);
    ~SiblingFile();
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    // The side file's path; "" when none could be made (error() then says why).
    const std::string& path() const { return side_; }
    const std::string& target() const { return target_; }
    int error() const { return error_; }
    // Flushes the side file to disk and renames it over the target; false (errno in
    // error()) when that fails, and the side file is removed.
    bool Commit();
    // The side file open for writing (empty), for a writer that writes, flushes and closes
    // it itself and then calls CommitFlushed: the side file is not opened again by name.
    // -1 when there is no side file or it was taken already.
    int TakeHandle();
    // Renames the side file, which its writer flushed to disk, over the target; as Commit
    // otherwise.
    bool CommitFlushed();

private:
    std::string target_;
    std::string side_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
};

// Replaces a file with the given contents in one step through a SiblingFile (in text mode
// line ends become CR LF). A failed write keeps the old file and removes the side file;
// the replacement keeps the old file's permissions. Raises FileException; an open failure
// carries the target's path.
void ReplaceFileContents(const std::string& path, std::string_view contents, bool text);

// Writes a user's file the one way: `write` fills a StdioFile (kText or kBinary as `mode`
// says) opened on a side file beside `path`, which is then flushed to disk and renamed over
// `path`. True once the file is replaced; false, with the old file kept, when `write`
// returned false without a failure of the file (cancelled). A failure of the file, even one
// `write` caught, raises FileException naming `path` with its cause; the old file is kept
// and the side file removed whatever happens.
bool WriteReplacement(const std::string& path, unsigned mode,
                      const std::function<bool(StdioFile&)>& write);

// The process's current folder, and a change of it (false when the folder does not exist).
std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

}  // namespace platform
