// Ordinary file access beside the mapped rows of the point-cloud files: their headers and
// block records are read and written with positioned file calls, and their length changes
// pass through an unmapped file. A file error is shown with the framework's file-error
// report (the file and the cause) and gives false; the file stays usable.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace ptcld_io
