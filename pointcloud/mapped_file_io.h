// Ordinary file access beside the mapped rows of the point-cloud files: their headers and
// block records are read and written with positioned file calls, and their length changes
// pass through an unmapped file. A file error is shown with the framework's file-error
// report (the file and the cause) and gives false; the file stays usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/raster/mapped_image_file.h"

namespace ptcld_io {

// Reads count bytes at the offset; false also when fewer bytes are there.
bool ReadAt(CMappedImageFile& file, std::uint64_t offset, void* bytes, std::size_t count);
bool WriteAt(CMappedImageFile& file, std::uint64_t offset, const void* bytes, std::size_t count);
// The length of the file on disk, which may differ from the mapped length while the file
// is being resized.
bool FileLength(CMappedImageFile& file, std::uint64_t& length);
// Unmaps both planes, sets the file length (the blocks of added bytes reserved, so a full
// disk is reported here rather than faulting a write through the mapping) and maps the
// file again. When plane 0 starts
// beyond the new end it is put back to the file start (offset 0, stride 1) first: the
// mapping refuses a file shorter than plane 0's data offset and would close it.
bool SetFileLength(CMappedImageFile& file, std::uint64_t length);

// Items of one table of a file (the records of a block, the cells of a grid block) read
// ahead in runs with positioned reads: long runs while the reader goes forward, short ones
// when it jumps about, so a walk in file order costs a copy of the bytes rather than a page
// fault a page. The owner drops the run whenever it writes or remaps the file.
class ReadAhead {
public:
    // Address of item index of the table at base (items of size bytes), of which
    // available lie in the file from index on; null when none does or the read fails.
    // Valid until the next call.
    const unsigned char* Get(CMappedImageFile& file, std::uint64_t base, std::uint64_t size,
                             std::uint64_t index, std::uint64_t available);
    // The item's address when the current run holds it, else null.
    const unsigned char* Find(std::uint64_t base, std::uint64_t size, std::uint64_t index) const {
        return count_ > 0 && base == base_ && size == size_ && index >= first_ &&
                       index - first_ < count_
                   ? bytes_.data() + (index - first_) * size
                   : nullptr;
    }
    void Drop() {
        count_ = 0;
        if (on_drop_ != nullptr)
            *on_drop_ = 0;
    }
    // A count of items its reader holds from the runs, set to 0 at every drop: the reader
    // learns of a write without asking at every item. Null for none.
    void ZeroOnDrop(std::uint32_t* count) { on_drop_ = count; }
    // The current run when it is one of the table at base with items of size bytes (count
    // 0 otherwise), for a reader that takes many items of it in one loop.
    struct Run {
        const unsigned char* bytes = nullptr;
        std::uint64_t first = 0;
        std::uint64_t count = 0;
    };
    Run Current(std::uint64_t base, std::uint64_t size) const {
        if (count_ == 0 || base != base_ || size != size_)
            return Run{};
        return Run{bytes_.data(), first_, count_};
    }

private:
    std::vector<unsigned char> bytes_;
    std::uint64_t base_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t first_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t run_ = 0;  // bytes read at the next miss
    std::uint32_t* on_drop_ = nullptr;
};

}  // namespace ptcld_io
