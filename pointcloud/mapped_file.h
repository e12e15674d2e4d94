// A file whose rows are reached through moving mapped windows, two planes of them: the
// point-cloud files are far larger than what is mapped at a time. A plane is a run of
// fixed-size rows from a base offset; each plane keeps its own window, so a reader on
// plane 0 and the scan writer on plane 1 never move each other's view. The bytes before a
// plane are read and written with ordinary file calls.
//
// Row pointers stay valid until the next request on the same plane that moves its view,
// and never across a length change: SetLength and the close calls unmap every view first,
// as a view must not outlive the part of the file it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/file.h"
#include "platform/base/mapping.h"

class PtCldMappedFile {
public:
    static constexpr std::uint64_t kDefaultViewSize = 16777216;

    PtCldMappedFile();
    ~PtCldMappedFile();
    PtCldMappedFile(const PtCldMappedFile&) = delete;
    PtCldMappedFile& operator=(const PtCldMappedFile&) = delete;

    // Creates or truncates the file (read/write, others may not write), sets its length and
    // maps it. A file error is reported, the half-made file removed, and false returned.
    bool CreateFile(const std::string& path, std::uint64_t length);
    // Opens an existing file read/write (others may not write) and maps its whole length;
    // false without a message.
    bool OpenFile(const std::string& path);
    // Maps the file again at its current length.
    bool Remap();
    // Unmaps every view, sets the file length and maps again; a file error is reported and
    // gives false.
    bool SetLength(std::uint64_t length);
    // Unmaps both planes' views and closes the mapping; the file stays open.
    void ReleaseMapping();
    // Closes mapping and file without raising errors.
    void CloseMapping();
    // Closes and removes the file; errors are swallowed.
    void CloseAndDelete();

    bool IsOpen() const { return mapping_.IsOpen(); }
    // The length of the file as it was mapped.
    std::uint64_t GetLength() const { return mapping_.GetLength(); }
    platform::File& file() { return file_; }
    const std::string& GetFilePath() const { return file_.GetFilePath(); }

    // Sets a plane's base and stride and drops its view.
    void SetLayout(std::uint64_t base, std::uint64_t stride, int plane);
    std::uint64_t GetBase(int plane) const { return planes_[plane].base; }
    std::uint64_t GetStride(int plane) const { return planes_[plane].stride; }
    // Whole rows of the plane within the mapped length.
    std::uint64_t GetRowCount(int plane) const;
    // Bytes a plane maps at a time (rounded up to whole rows; at least one row).
    void SetViewSize(std::uint64_t bytes) { view_size_ = bytes; }
    std::uint64_t GetViewSize() const { return view_size_; }

    // Address of a row, moving the plane's view when the row lies outside it; null beyond
    // the plane's rows or when no view can be mapped.
    unsigned char* GetRowPtr(std::uint64_t row, int plane) {
        Plane& p = planes_[plane];
        if (p.view && row >= p.first_row && row < p.end_row) {
            return reinterpret_cast<unsigned char*>(p.view.data()) + (row - p.first_row) * p.stride;
        }
        return MapRow(row, plane);
    }
    // Copies one stride of bytes into the row; false when the row cannot be mapped.
    bool WriteRow(std::uint64_t row, const void* bytes, int plane);

    // Plain positioned file access beside the mapping (headers, appends); a file error is
    // reported to the user and gives false.
    bool ReadAt(std::uint64_t offset, void* bytes, std::size_t count);
    bool WriteAt(std::uint64_t offset, const void* bytes, std::size_t count);

private:
    struct Plane {
        std::uint64_t base = 0;
        std::uint64_t stride = 1;
        platform::MappedView view;
        std::uint64_t first_row = 0;  // rows first_row to end_row - 1 lie in the view
        std::uint64_t end_row = 0;
    };
    void DropViews();
    // Moves the plane's view to start at the row.
    unsigned char* MapRow(std::uint64_t row, int plane);

    platform::File file_;
    platform::FileMapping mapping_;
    Plane planes_[2];
    std::uint64_t view_size_ = kDefaultViewSize;
};

// Shows a file error with the file's name and the cause.
void ReportFileException(const platform::FileException& error);
