/*
 * Gives access to rows of a large file by mapping a limited part of it at a time. A layout turns
 * row numbers into file offsets, and opening or remapping the file sets its length, from which the
 * row counts follow. GetRowPtr answers from the plane's current view and otherwise has
 * MapViewForRow reuse or map another, with UseView working out which complete rows it holds. Set
 * plane 0's layout before opening, because a file shorter than its data offset is closed again.
 */
#include "image/raster/mapped_image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "image/raster/image_messages.h"

namespace {

constexpr unsigned kReadWriteDenyWrite = platform::open_flags::kReadWrite |
                                         platform::open_flags::kShareDenyWrite |
                                         platform::open_flags::kBinary;

}  // namespace

// A view must start at a multiple of the page size, so that size is the unit for view offsets.
CMappedImageFile::CMappedImageFile() : granularity_(static_cast<uint32_t>(sysconf(_SC_PAGESIZE))) {}

CMappedImageFile::~CMappedImageFile() {
    CloseMapping();
}

// Takes effect when the next view is mapped; views already mapped keep their size.
bool CMappedImageFile::SetViewSize(uint32_t bytes) {
    viewSize_ = bytes;
    return true;
}

void CMappedImageFile::SetViewCount(int views) {
    // Out-of-range requests are clamped: 0 becomes 1 and 20 becomes 8.
    viewCount_ = std::clamp(views, 1, kMaxViews);
    for (Plane& p : plane_) {
        DropCurrent(p);
        for (View& v : p.views)
            v.map.Unmap();
    }
}

// A null base with the empty row range 0 to 0 makes the next GetRowPtr look for a view again.
void CMappedImageFile::DropCurrent(Plane& p) {
    p.base = nullptr;
    p.firstRow = p.endRow = p.firstRowOffset = 0;
}

bool CMappedImageFile::SetLayout(uint64_t dataOffset, uint64_t rowStride, int plane) {
    Plane& p = plane_[plane & 1];
    p.dataOffset = dataOffset;
    p.stride = rowStride;
    // Row ranges depend on the layout but mapped views are plain file ranges. With several views
    // only the current range is forgotten, and UseView derives it again under the new layout.
    if (viewCount_ > 1)
        DropCurrent(p);
    else
        ReleaseView(plane);
    // A layout set before the file is extended to it must not close the file.
    CountRows();
    return true;
}

bool CMappedImageFile::CreateMapping() {
    try {
        mapping_.Create(*this, readOnly_ ? platform::FileMapping::Access::ReadOnly
                                         : platform::FileMapping::Access::ReadWrite);
    } catch (const platform::FileException&) {
        return false;
    }
    fileSize_ = mapping_.GetLength();
    return true;
}

bool CMappedImageFile::CreateFile(const std::string& path, uint64_t size) {
    CloseMapping();
    readOnly_ = false;
    if (!Open(path, kReadWriteDenyWrite | platform::open_flags::kCreate))
        return false;
    try {
        SetLengthReserved(size);
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        // The file is closed before its name is removed.
        Abort();
        ::unlink(path.c_str());
        return false;
    }
    if (!CreateMapping()) {
        CloseMapping();
        return false;
    }
    return UpdateRowCounts();
}

bool CMappedImageFile::OpenFile(const std::string& path, platform::FileException* error) {
    CloseMapping();
    readOnly_ = false;
    if (!Open(path, kReadWriteDenyWrite, error))
        return false;
    if (!CreateMapping()) {
        CloseMapping();
        return false;
    }
    return UpdateRowCounts();
}

bool CMappedImageFile::OpenFileReadOnly(const std::string& path, platform::FileException* error) {
    CloseMapping();
    readOnly_ = true;
    if (!Open(path,
              platform::open_flags::kRead | platform::open_flags::kShareDenyWrite |
                  platform::open_flags::kBinary,
              error))
        return false;
    if (!CreateMapping()) {
        CloseMapping();
        return false;
    }
    return UpdateRowCounts();
}

bool CMappedImageFile::Remap() {
    // Views and row counts describe the old length, so they go first. Row pointers handed out
    // earlier are invalid afterwards, even if the length is unchanged.
    ReleaseMapping();
    if (!IsOpen() || !CreateMapping())
        return false;
    return UpdateRowCounts();
}

bool CMappedImageFile::SetPlaneRows(uint64_t rows, int plane) {
    const Plane& p = plane_[plane & 1];
    ReleaseMapping();
    try {
        // The views are released before the length changes, since touching mapped pages beyond a
        // shortened end would fault. With offset 1078 and stride 1000, 50 rows need 51078 bytes.
        // If this fails the file stays open but unmapped, with no rows until it is mapped again.
        SetLengthReserved(p.dataOffset + p.stride * rows);
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
    return Remap();
}

bool CMappedImageFile::UpdateRowCounts() {
    // Only plane 0 decides; a plane 1 that starts beyond the end merely has no rows.
    if (IsMapped() && fileSize_ < plane_[0].dataOffset) {
        CloseMapping();
        return false;
    }
    CountRows();
    return true;
}

void CMappedImageFile::CountRows() {
    for (Plane& p : plane_) {
        // Incomplete rows at the end do not count: 1000 bytes with offset 100 and stride 256 give
        // 900 / 256 = 3 rows.
        p.rows =
            p.stride != 0 && fileSize_ >= p.dataOffset ? (fileSize_ - p.dataOffset) / p.stride : 0;
    }
}

void CMappedImageFile::UseView(Plane& p, View& v) {
    // Stamped when a view becomes current, not at each row taken from it.
    v.lastUse = ++useClock_;
    const uint64_t start = v.map.offset();
    const uint64_t end = start + v.map.size();
    p.base = reinterpret_cast<uint8_t*>(v.map.data());
    // Rounds the first row up and the end down, so that only complete rows count. A view of bytes
    // 4096 to 12288 with offset 100 and stride 1000 has first row 4, end row 12 and row 4 at byte
    // 4 of the view.
    p.firstRow = start > p.dataOffset ? (start - p.dataOffset + p.stride - 1) / p.stride : 0;
    p.endRow = end >= p.dataOffset + p.stride ? (end - p.dataOffset) / p.stride : 0;
    p.firstRowOffset = p.firstRow * p.stride + p.dataOffset - start;
}

bool CMappedImageFile::MapViewForRow(uint64_t row, Plane& p) {
    if (!IsMapped() || p.stride == 0)
        return false;
    const uint64_t rowStart = row * p.stride + p.dataOffset;
    const uint64_t rowEnd = rowStart + p.stride;
    View* slot = &p.views[0];
    if (viewCount_ > 1) {
        for (int i = 0; i < viewCount_; ++i) {
            View& v = p.views[i];
            // The row must lie wholly inside a view; one that straddles its edge does not match.
            if (v.map && v.map.offset() <= rowStart && rowEnd <= v.map.offset() + v.map.size()) {
                UseView(p, v);
                return true;
            }
        }
        // An unused view, else the one used longest ago.
        for (int i = 0; i < viewCount_; ++i) {
            View& v = p.views[i];
            if (!v.map) {
                slot = &v;
                break;
            }
            if (v.lastUse < slot->lastUse)
                slot = &v;
        }
    }
    // A view holds at least one row beyond a granule, whatever view size was asked for.
    const uint64_t target = std::max<uint64_t>(viewSize_, p.stride + granularity_);
    // With 4096-byte granules, stride 10000 and a tiny view size, the target is 14096 bytes: one
    // row per view, 20000 / 4096 = 4 blocks, and a view of 5 granules or 20480 bytes.
    const uint64_t rowsPerView = target / p.stride;
    const uint64_t blocks = ((rowsPerView + 1) * p.stride) / granularity_;
    uint64_t viewBytes = (blocks + 1) * granularity_;
    // Forwards the view starts at the row's granule; a row before the current view (a walk
    // going backwards) gets a view that ends just after it. Either holds the whole row:
    // viewBytes is at least a row and a granule.
    const bool backwards = p.base != nullptr && row < p.firstRow;
    uint64_t from = rowStart;
    // One granule less than the view is subtracted because rounding down moves the start back by
    // up to a granule. In that example a row ending at 100000 gives 83616, rounded to 81920, and
    // the view ends at 102400, past the row.
    if (backwards)
        from = rowEnd > viewBytes - granularity_ ? rowEnd - (viewBytes - granularity_) : 0;
    const uint64_t start = (from / granularity_) * granularity_;
    if (start >= fileSize_)
        return false;
    // At the end of the file the view is cut to what exists.
    if (start + viewBytes > fileSize_)
        viewBytes = fileSize_ - start;
    // The current range is cleared before the unmapping, so a failed MapView leaves no pointer
    // into released memory.
    DropCurrent(p);
    slot->map.Unmap();
    slot->map = mapping_.MapView(start, static_cast<size_t>(viewBytes));
    if (!slot->map)
        return false;
    ++viewMaps_;
    UseView(p, *slot);
    return true;
}

uint8_t* CMappedImageFile::GetRowPtr(uint64_t row, int plane) {
    Plane& p = plane_[plane & 1];
    if (row >= p.rows)
        return nullptr;
    auto inView = [&] { return p.base != nullptr && p.firstRow <= row && row < p.endRow; };
    // One remap at most: a row the fresh view still lacks (a file cut short) is no row.
    if (!inView() && (!MapViewForRow(row, p) || !inView()))
        return nullptr;
    // In the UseView example row 6 lies at base + 4 + 2 * 1000, which is file offset 6100.
    return p.base + p.firstRowOffset + (row - p.firstRow) * p.stride;
}

bool CMappedImageFile::WriteRow(uint64_t row, const void* buffer, int plane) {
    // Tested first, because storing into a read-only mapping would fault instead of failing.
    if (readOnly_)
        return false;
    uint8_t* p = GetRowPtr(row, plane);
    if (p == nullptr)
        return false;
    // The buffer must hold a full stride, including any padding of the row.
    std::memcpy(p, buffer, plane_[plane & 1].stride);
    return true;
}

uint64_t CMappedImageFile::ReadHeader(void* buffer, int plane) {
    SeekToBegin();
    return Read(buffer, plane_[plane & 1].dataOffset);
}

void CMappedImageFile::WriteHeader(const void* buffer, int plane) {
    SeekToBegin();
    Write(buffer, plane_[plane & 1].dataOffset);
}

void CMappedImageFile::ReleaseView(int plane) {
    Plane& p = plane_[plane & 1];
    DropCurrent(p);
    for (View& v : p.views)
        v.map.Unmap();
    // Makes GetRowPtr refuse every row of the plane until the rows are counted again.
    p.rows = 0;
}

void CMappedImageFile::ReleaseMapping() {
    ReleaseView(0);
    ReleaseView(1);
    // Closed after both planes have given up their views.
    mapping_.Close();
    fileSize_ = 0;
}

void CMappedImageFile::CloseMapping() {
    Abort();
    ReleaseMapping();
}

void CMappedImageFile::CloseAndDelete() {
    // The name is taken while the file is still open; without a name nothing is deleted.
    std::string path = GetFilePath();
    CloseMapping();
    if (!path.empty())
        ::unlink(path.c_str());
}

bool CopyMappedImageFile(const std::string& source, const std::string& target, bool keepExisting) {
    // Names that differ only in case are two files here, so sameness is asked of the file
    // system rather than of the names.
    if (platform::IsSameFile(source, target))
        return !keepExisting;
    if (!platform::PathExists(source))
        return false;
    if (keepExisting && platform::PathExists(target))
        return false;
    CMappedImageFile from;
    // With offset 0 and stride 1 a row is a byte, so row numbers are file offsets and the row
    // count is the length.
    from.SetLayout(0, 1, 0);
    if (!from.OpenFile(source))
        return false;
    const uint64_t length = from.GetFileSize();
    // Written beside the target with ordinary writes (so a full disk is an error of the
    // write, not a fault of a mapping) and renamed over it once whole: a copy that fails keeps
    // the file it was to replace.
    platform::SiblingFile side(target);
    platform::File to;
    platform::FileException error(platform::FileException::Cause::None, target);
    if (!to.OpenSide(side, platform::open_flags::kWrite | platform::open_flags::kBinary, &error)) {
        image_text::ReportFileException(error);
        return false;
    }
    try {
        for (uint64_t p = 0; p < length;) {
            // The bytes of the source's current view from p on.
            const uint8_t* src = from.GetRowPtr(p);
            if (src == nullptr)
                return false;
            // Never zero, since the row just returned lies below the view's end, so the loop
            // advances. With 4096-byte pages a file of 41943040 bytes goes out as two runs of
            // 16781312 and one of 8380416.
            const uint64_t run = from.ViewEndRow(0) - p;
            to.Write(src, static_cast<size_t>(run));
            p += run;
        }
        // Closing may still report a write error, and has to succeed before the side file takes
        // the target's name.
        to.Close();
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
    if (!side.Commit()) {
        image_text::ReportFileException(platform::FileException(
            platform::FileException::CauseFromErrno(side.error()), target, side.error()));
        return false;
    }
    return true;
}
