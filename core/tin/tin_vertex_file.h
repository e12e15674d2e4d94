// The file behind the coordinate search index: fixed-size rows in one plane at data
// offset 0, addressed by 64-bit row numbers, so the stored vertices may exceed what the
// address space holds until they are flushed into the TIN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/file.h"

class TinRowFile {
public:
    explicit TinRowFile(size_t rowBytes) : rowBytes_(rowBytes) {}
    ~TinRowFile();
    TinRowFile(const TinRowFile&) = delete;
    TinRowFile& operator=(const TinRowFile&) = delete;

    // Creates or truncates the file for reading and writing at bytes length; on failure
    // nothing is left open and a half-made file is deleted.
    bool CreateFile(const std::string& path, uint64_t bytes);
    // Sets the length to rows whole rows.
    bool SetPlaneRows(uint64_t rows);
    bool WriteRow(uint64_t row, const void* buffer);
    bool ReadRow(uint64_t row, void* buffer) const;
    uint64_t GetRowCount() const { return rows_; }
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& GetPath() const { return path_; }
    // Closes the file and deletes it; a failure to delete is swallowed.
    void CloseAndDelete();

private:
    size_t rowBytes_;
    uint64_t rows_ = 0;
    mutable platform::File file_;
    std::string path_;
};
