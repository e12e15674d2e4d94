/*
 * Maps parts of a file into memory as shared pages. FileMapping holds its own duplicate of the
 * file's descriptor and the length last read by Remap; MapView cuts each request to that length
 * and hands the pages to a MappedView, which alone unmaps them. Create has to come first: without
 * a descriptor Remap raises and MapView returns an empty view.
 */
#include "platform/base/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/memory.h"

namespace platform {

MappedView::~MappedView() {
    Unmap();
}

// The source is left empty, so its destructor does not unmap pages that now belong to this view.
MappedView::MappedView(MappedView&& other) noexcept
    : map_base_(std::exchange(other.map_base_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      offset_(std::exchange(other.offset_, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    if (this != &other) {
        Unmap();
        map_base_ = std::exchange(other.map_base_, nullptr);
        map_size_ = std::exchange(other.map_size_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        offset_ = std::exchange(other.offset_, 0);
    }
    return *this;
}

// Works on map_base_ rather than data_, because msync needs a page-aligned address. MS_SYNC waits
// for the write; an empty view counts as success.
bool MappedView::Flush() {
    return map_base_ == nullptr || ::msync(map_base_, map_size_, MS_SYNC) == 0;
}

// Clearing the fields makes a second call, or the destructor after an explicit call, do nothing.
void MappedView::Unmap() {
    if (map_base_)
        ::munmap(map_base_, map_size_);
    map_base_ = nullptr;
    map_size_ = 0;
    data_ = nullptr;
    size_ = 0;
    offset_ = 0;
}

FileMapping::~FileMapping() {
    Close();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      length_(std::exchange(other.length_, 0)),
      access_(other.access_),
      path_(std::move(other.path_)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        length_ = std::exchange(other.length_, 0);
        access_ = other.access_;
        path_ = std::move(other.path_);
    }
    return *this;
}

// The old mapping is closed before any check, so a refused Create leaves this object closed rather
// than on its former file.
void FileMapping::Create(const File& file, Access access) {
    Close();
    if (!file.IsOpen())
        throw FileException(FileException::Cause::InvalidFile, file.GetFilePath());
    unsigned f = file.flags();
    bool writable = (f & (open_flags::kWrite | open_flags::kReadWrite)) != 0;
    // kRead is 0 and cannot be tested as a bit, so readable means that kWrite is absent. A
    // write-only file is refused even for ReadOnly, since mmap needs a descriptor open for
    // reading.
    bool readable = (f & open_flags::kWrite) == 0;
    if (!readable || (access == Access::ReadWrite && !writable))
        throw FileException(FileException::Cause::AccessDenied, file.GetFilePath());
    // Our own descriptor keeps the mapping valid when the caller closes its file.
    int fd = ::fcntl(file.Handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw FileException(FileException::CauseFromErrno(errno), file.GetFilePath(), errno);
    fd_ = fd;
    access_ = access;
    path_ = file.GetFilePath();
    Remap();
}

// Changes only the limit for later MapView calls; views already handed out keep their range.
void FileMapping::Remap() {
    if (fd_ < 0)
        throw FileException(FileException::Cause::InvalidFile, path_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw FileException(FileException::CauseFromErrno(errno), path_, errno);
    length_ = static_cast<uint64_t>(st.st_size);
}

void FileMapping::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    length_ = 0;
}

MappedView FileMapping::MapView(uint64_t offset, size_t bytes) const {
    MappedView view;
    // Rejecting offset >= length_ here keeps the subtraction below from wrapping.
    if (fd_ < 0 || bytes == 0 || offset >= length_)
        return view;
    if (bytes > length_ - offset)
        bytes = static_cast<size_t>(length_ - offset);
    // mmap takes only page-aligned offsets, so the mapping starts at the page holding offset and
    // data_ skips the lead. With 4096-byte pages, offset 5000 and 100 bytes give start 4096, lead
    // 904 and a map_size of 1004.
    uint64_t page = PageSize();
    uint64_t start = offset / page * page;
    size_t lead = static_cast<size_t>(offset - start);
    size_t map_size = lead + bytes;
    int prot = access_ == Access::ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
    void* p = ::mmap(nullptr, map_size, prot, MAP_SHARED, fd_, static_cast<off_t>(start));
    if (p == MAP_FAILED)
        return view;
    view.map_base_ = p;
    view.map_size_ = map_size;
    view.data_ = static_cast<char*>(p) + lead;
    view.size_ = bytes;
    view.offset_ = offset;
    return view;
}

}  // namespace platform
