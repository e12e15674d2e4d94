// Memory mapping of files with 64-bit offsets: one mapping over a file's length and
// views of parts of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/file.h"

namespace platform {

// A mapped part of a file. Unmapped on destruction; independent of the mapping and the
// file it came from, which may be closed while the view lives.
class MappedView {
public:
    MappedView() = default;
    ~MappedView();
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;

    // Start of the requested bytes; nullptr for an empty view.
    char* data() const { return data_; }
    size_t size() const { return size_; }
    uint64_t offset() const { return offset_; }  // file offset of data()
    explicit operator bool() const { return data_ != nullptr; }

    // Writes changed pages of a read-write view back to the file.
    bool Flush();
    void Unmap();

private:
    friend class FileMapping;
    void* map_base_ = nullptr;
    size_t map_size_ = 0;
    char* data_ = nullptr;
    size_t size_ = 0;
    uint64_t offset_ = 0;
};

// A mapping over a file's length as it was when the mapping was made. Views never reach
// past that length, so a view cannot touch pages beyond the end of the file; after the
// file grows, Remap takes the new length. A file must not be shortened below a live view.
class FileMapping {
public:
    enum class Access { ReadOnly, ReadWrite };

    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;

    // Maps an open file over its current length; raises FileException when the file is not
    // open or a read-write mapping is asked of a file not open for writing.
    void Create(const File& file, Access access);
    // Takes the file's current length again.
    void Remap();
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    uint64_t GetLength() const { return length_; }
    Access access() const { return access_; }

    // Maps bytes from offset (any offset: the view is aligned internally). A range past
    // the mapped length is cut at it; an empty view results when offset lies at or past
    // the length, bytes is 0, or the system refuses.
    MappedView MapView(uint64_t offset, size_t bytes) const;

private:
    int fd_ = -1;
    uint64_t length_ = 0;
    Access access_ = Access::ReadOnly;
    std::string path_;
};

}  // namespace platform
