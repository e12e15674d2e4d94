// A file with a file mapping and two planes of fixed-size rows addressed by 64-bit row
// numbers, for files far larger than memory: images of several gigabytes, point-cloud
// block files, TIN files. Only a view of about 16 MiB per plane is mapped at a time;
// asking for a row outside its plane's view moves that view: after the row when the walk
// goes forwards, before it when it goes backwards, so a walk either way maps each part
// once. A caller that works at a few places far apart may let each plane keep a few views
// alive (SetViewCount): a row inside any of them moves none. The bytes before a plane's
// data offset are the file's header, read and written with ordinary file input and output.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/file.h"
#include "platform/base/mapping.h"

class CMappedImageFile : public platform::File {
public:
    CMappedImageFile();
    ~CMappedImageFile() override;

    // Target bytes per view (16 MiB after construction); always true.
    bool SetViewSize(uint32_t bytes);
    // Views each plane keeps alive, 1 to kMaxViews (1 after construction). With more than
    // one, a row outside every view of its plane replaces the one used longest ago, a
    // pointer stays valid until its view is replaced, and SetLayout keeps the views (they
    // are parts of the file, whatever the layout). Drops every view.
    static constexpr int kMaxViews = 8;
    void SetViewCount(int views);
    int GetViewCount() const { return viewCount_; }
    // Sets a plane's data offset and row stride, drops its view and recomputes the row
    // counts (a file shorter than the offset stays open, with no rows); always true.
    bool SetLayout(uint64_t dataOffset, uint64_t rowStride, int plane);

    // Creates or truncates the file (read-write, other writers denied) at the size, its
    // blocks reserved so that writes through the mapping cannot fault on a full disk, and
    // maps it. A size that cannot be had is reported and the half-made file deleted. False
    // also when the file is shorter than plane 0's data offset.
    bool CreateFile(const std::string& path, uint64_t size);
    // Opens an existing file read-write, other writers denied, and maps its length. False
    // when it cannot be opened or is shorter than plane 0's data offset.
    // The open failure's cause goes to *error when given.
    bool OpenFile(const std::string& path, platform::FileException* error = nullptr);
    // Opens an existing file for reading only (other writers denied) and maps it read-only,
    // so that files on read-only media or without write permission can be read. Rows must
    // not be written through GetRowPtr; WriteRow fails.
    bool OpenFileReadOnly(const std::string& path, platform::FileException* error = nullptr);
    bool IsReadOnly() const { return readOnly_; }
    // Maps the file's current length again (after it was extended).
    bool Remap();
    // Sets the file length to hold that many rows of the plane (added blocks reserved) and
    // maps it again; no room is reported and gives false.
    bool SetPlaneRows(uint64_t rows, int plane);

    // Address of a row inside its plane's view, moving the view when needed; null at or
    // beyond the row count or when no view can be mapped. Valid until the next request of
    // the same plane that moves its view (with several views: that replaces its view).
    uint8_t* GetRowPtr(uint64_t row, int plane = 0);
    // Copies one row stride of bytes into the row.
    bool WriteRow(uint64_t row, const void* buffer, int plane = 0);

    // Reads or writes the header: the plane's data offset bytes from the file start.
    uint64_t ReadHeader(void* buffer, int plane = 0);
    void WriteHeader(const void* buffer, int plane = 0);

    // Unmaps a plane's view and clears its row count (layout kept).
    void ReleaseView(int plane);
    // Releases both views and the mapping; the file stays open.
    void ReleaseMapping();
    // Closes the file without raising errors, then releases the mapping.
    void CloseMapping();
    // Closes as above and deletes the file; a failure to delete is ignored.
    void CloseAndDelete();
    // The open file now has this name (a side file renamed over its target).
    void SetRenamedPath(const std::string& path) { path_ = path; }
    // Recomputes both row counts; closes the mapping and fails when the file is shorter
    // than plane 0's data offset.
    bool UpdateRowCounts();

    bool IsMapped() const { return mapping_.IsOpen(); }
    uint64_t GetFileSize() const { return fileSize_; }
    uint64_t GetRowCount(int plane = 0) const { return plane_[plane & 1].rows; }
    uint64_t GetDataOffset(int plane = 0) const { return plane_[plane & 1].dataOffset; }
    uint64_t GetRowStride(int plane = 0) const { return plane_[plane & 1].stride; }
    uint32_t GetViewSize() const { return viewSize_; }
    // One past the last row of the plane's current view (0 without view): the rows from the
    // one last asked for up to there lie one after another at the stride.
    uint64_t ViewEndRow(int plane = 0) const { return plane_[plane & 1].endRow; }
    // How often a view was mapped (both planes), for callers that watch view movement.
    uint64_t GetViewMapCount() const { return viewMaps_; }

private:
    struct View {
        platform::MappedView map;
        uint64_t lastUse = 0;
    };
    struct Plane {
        uint64_t rows = 0;
        uint64_t dataOffset = 0;
        uint64_t stride = 1;
        // The current view's rows: the first and one past the last complete row in it,
        // and where the first starts in it.
        uint64_t firstRow = 0;
        uint64_t endRow = 0;
        uint64_t firstRowOffset = 0;
        uint8_t* base = nullptr;
        View views[kMaxViews];
    };

    bool MapViewForRow(uint64_t row, Plane& plane);
    // Makes a mapped view the plane's current one and derives its row range.
    void UseView(Plane& plane, View& view);
    // Forgets the current view's rows (the views stay mapped).
    static void DropCurrent(Plane& plane);
    void CountRows();
    bool CreateMapping();

    uint64_t fileSize_ = 0;
    platform::FileMapping mapping_;
    uint32_t viewSize_ = 16u << 20;
    uint32_t granularity_;
    Plane plane_[2];
    int viewCount_ = 1;
    uint64_t useClock_ = 0;
    uint64_t viewMaps_ = 0;
    bool readOnly_ = false;
};

// Copies a file through two mappings, view by view. The same path (ignoring case) gives
// true, or false with keepExisting; a missing source fails, and with keepExisting so does
// an existing target.
bool CopyMappedImageFile(const std::string& source, const std::string& target, bool keepExisting);
