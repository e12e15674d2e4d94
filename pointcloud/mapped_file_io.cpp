#include "pointcloud/mapped_file_io.h"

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

}  // namespace ptcld_io
