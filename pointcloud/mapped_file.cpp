/*
 * Holds one open file, one mapping over it and a moving view per plane, and turns row numbers into
 * addresses inside those views. A row outside its plane's view goes to MapRow, which checks it
 * against the mapped length and moves the view. A length change follows a fixed order: views
 * unmapped, mapping closed, file resized, mapping made again. Plane bases and strides survive that
 * cycle, row pointers do not.
 */
#include "pointcloud/mapped_file.h"

#include <algorithm>
#include <cstring>

#include "platform/base/prompt.h"

namespace {

constexpr unsigned kReadWriteDenyWrite =
    platform::open_flags::kReadWrite | platform::open_flags::kShareDenyWrite |
    platform::open_flags::kBinary;

}  // namespace

void ReportFileException(const platform::FileException& error) {
    platform::ShowMessage(error.what(), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Error);
}

PtCldMappedFile::PtCldMappedFile() = default;

PtCldMappedFile::~PtCldMappedFile() { CloseMapping(); }

bool PtCldMappedFile::CreateFile(const std::string& path, std::uint64_t length) {
    CloseMapping();
    platform::FileException error(platform::FileException::Cause::None, path);
    if (!file_.Open(path, kReadWriteDenyWrite | platform::open_flags::kCreate, &error)) {
        ReportFileException(error);
        return false;
    }
    try {
        file_.SetLength(length);
        mapping_.Create(file_, platform::FileMapping::Access::ReadWrite);
        return true;
    } catch (const platform::FileException& e) {
        ReportFileException(e);
        CloseAndDelete();
        return false;
    }
}

bool PtCldMappedFile::OpenFile(const std::string& path) {
    CloseMapping();
    if (!file_.Open(path, kReadWriteDenyWrite)) return false;
    try {
        mapping_.Create(file_, platform::FileMapping::Access::ReadWrite);
        return true;
    } catch (const platform::FileException&) {
        CloseMapping();
        return false;
    }
}

bool PtCldMappedFile::Remap() {
    if (!file_.IsOpen()) return false;
    DropViews();
    try {
        // After SetLength the mapping is closed, so the Create branch runs; the other branch
        // serves a direct call while the mapping is still open.
        if (mapping_.IsOpen()) {
            mapping_.Remap();
        } else {
            mapping_.Create(file_, platform::FileMapping::Access::ReadWrite);
        }
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool PtCldMappedFile::SetLength(std::uint64_t length) {
    if (!file_.IsOpen()) return false;
    ReleaseMapping();
    try {
        file_.SetLength(length);
    } catch (const platform::FileException& e) {
        ReportFileException(e);
        // Mapping again at whatever length the file now has keeps its rows reachable after a
        // failed resize; the result is dropped because the call has failed already.
        Remap();
        return false;
    }
    return Remap();
}

void PtCldMappedFile::DropViews() {
    for (Plane& p : planes_) {
        p.view.Unmap();
        p.first_row = p.end_row = 0;
    }
}

void PtCldMappedFile::ReleaseMapping() {
    DropViews();
    mapping_.Close();
}

void PtCldMappedFile::CloseMapping() {
    ReleaseMapping();
    file_.Abort();
}

void PtCldMappedFile::CloseAndDelete() {
    // Taken before the close, while the file object still holds it.
    const std::string path = file_.GetFilePath();
    CloseMapping();
    if (path.empty()) return;
    try {
        platform::File::Remove(path);
    } catch (const platform::FileException&) {
    }
}

void PtCldMappedFile::SetLayout(std::uint64_t base, std::uint64_t stride, int plane) {
    Plane& p = planes_[plane];
    p.view.Unmap();
    p.first_row = p.end_row = 0;
    p.base = base;
    p.stride = stride;
}

std::uint64_t PtCldMappedFile::GetRowCount(int plane) const {
    const Plane& p = planes_[plane];
    const std::uint64_t length = mapping_.GetLength();
    // The base is tested before the subtraction, which would wrap around in unsigned arithmetic. A
    // partial last row is not counted: length 1000, base 100 and stride 28 give 900 / 28 = 32
    // rows.
    if (!mapping_.IsOpen() || p.stride == 0 || length < p.base) return 0;
    return (length - p.base) / p.stride;
}

unsigned char* PtCldMappedFile::MapRow(std::uint64_t row, int plane) {
    Plane& p = planes_[plane];
    if (row >= GetRowCount(plane)) return nullptr;
    // The view starts at the row asked for: walks go forward through a block.
    const std::uint64_t rows_per_view = std::max<std::uint64_t>(1, view_size_ / p.stride);
    // Ends the view at the plane's last whole row. With 28-byte rows the default view holds 599186
    // rows, so in a plane of 600000 a view starting at row 599186 covers the remaining 814.
    const std::uint64_t rows = std::min(rows_per_view, GetRowCount(plane) - row);
    p.view.Unmap();
    p.view = mapping_.MapView(p.base + row * p.stride, static_cast<std::size_t>(rows * p.stride));
    p.first_row = row;
    // The end comes from the size the view really has; a failed view gives an empty range, and the
    // next test returns null.
    p.end_row = p.view ? row + p.view.size() / p.stride : row;
    if (row >= p.end_row) return nullptr;
    return reinterpret_cast<unsigned char*>(p.view.data());
}

bool PtCldMappedFile::WriteRow(std::uint64_t row, const void* bytes, int plane) {
    unsigned char* at = GetRowPtr(row, plane);
    if (at == nullptr) return false;
    // The source must hold a full stride, since that is what gets copied.
    std::memcpy(at, bytes, static_cast<std::size_t>(planes_[plane].stride));
    return true;
}

bool PtCldMappedFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t count) {
    try {
        file_.Seek(static_cast<std::int64_t>(offset), platform::SeekFrom::Begin);
        return file_.Read(bytes, count) == count;
    } catch (const platform::FileException& e) {
        ReportFileException(e);
        return false;
    }
}

bool PtCldMappedFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count) {
    try {
        file_.Seek(static_cast<std::int64_t>(offset), platform::SeekFrom::Begin);
        file_.Write(bytes, count);
        return true;
    } catch (const platform::FileException& e) {
        ReportFileException(e);
        return false;
    }
}
