/*
 * Does positioned reads, writes and length changes on a mapped image file, turning file exceptions
 * into a report and false. ReadAhead builds on ReadAt: it keeps a copy of consecutive items of one
 * table and sizes its next run by where the request falls relative to the last one.
 */
#include "pointcloud/mapped_file_io.h"

#include <algorithm>

#include "image/raster/image_messages.h"

namespace ptcld_io {

bool ReadAt(CMappedImageFile& file, std::uint64_t offset, void* bytes, std::size_t count) {
    try {
        file.Seek(static_cast<std::int64_t>(offset), platform::SeekFrom::Begin);
        return file.Read(bytes, count) == count;
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
}

bool WriteAt(CMappedImageFile& file, std::uint64_t offset, const void* bytes, std::size_t count) {
    try {
        file.Seek(static_cast<std::int64_t>(offset), platform::SeekFrom::Begin);
        file.Write(bytes, count);
        return true;
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
}

bool FileLength(CMappedImageFile& file, std::uint64_t& length) {
    try {
        length = file.GetLength();
        return true;
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
}

bool SetFileLength(CMappedImageFile& file, std::uint64_t length) {
    if (!file.IsOpen())
        return false;
    file.ReleaseMapping();
    // An offset equal to the new length is kept, leaving a plane without rows. After a reset the
    // caller has to set plane 0's layout again before asking for records.
    if (file.GetDataOffset(0) > length)
        file.SetLayout(0, 1, 0);
    try {
        // Reserved, not sparse: points are written through the mapping, where a full
        // disk would be a SIGBUS instead of this report.
        file.SetLengthReserved(length);
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        file.Remap();
        return false;
    }
    return file.Remap();
}

namespace {

constexpr std::uint64_t kLongestRun = 1u << 20;
constexpr std::uint64_t kShortestRun = 4096;

}  // namespace

const unsigned char* ReadAhead::Get(CMappedImageFile& file, std::uint64_t base, std::uint64_t size,
                                    std::uint64_t index, std::uint64_t available) {
    if (count_ > 0 && base == base_ && size == size_) {
        if (index >= first_ && index - first_ < count_)
            return bytes_.data() + (index - first_) * size;
        // Going on just past the run doubles the next one; a jump quarters it.
        const bool onward = index >= first_ + count_ && index - first_ < 2 * count_;
        // With 50 items held from index 100, indexes 150 to 199 go onward, while 200 or 99 is a
        // jump. A jump after a 65536-byte run makes the next one 16384.
        run_ = onward ? std::min(2 * run_, kLongestRun) : std::max(run_ / 4, kShortestRun);
    } else if (run_ == 0) {
        // A change of table or a Drop keeps the run length reached so far.
        run_ = kShortestRun;
    }
    // Cleared before anything can fail, so Find and Current never hand out a buffer that a failed
    // read has overwritten.
    count_ = 0;
    // The record size is checked before it divides anything.
    if (size == 0)
        return nullptr;
    // An item larger than the run is still read whole: size 8192 with a run of 4096 gives one
    // item.
    const std::uint64_t n = std::min(available, std::max<std::uint64_t>(run_ / size, 1));
    if (n == 0)
        return nullptr;
    bytes_.resize(static_cast<std::size_t>(n * size));
    if (!ReadAt(file, base + index * size, bytes_.data(), bytes_.size()))
        return nullptr;
    base_ = base;
    size_ = size;
    first_ = index;
    count_ = n;
    return bytes_.data();
}

}  // namespace ptcld_io
