/*
 * Keeps fixed-size rows in a file that lives no longer than its object, reading and writing each
 * at row * rowBytes_, with rows_ as the limit both row calls check.
 */
#include "core/tin/tin_vertex_file.h"

#include <unistd.h>

#include <cstdio>

TinRowFile::~TinRowFile() {
    CloseAndDelete();
}

bool TinRowFile::CreateFile(const std::string& path, uint64_t bytes) {
    CloseAndDelete();
    using namespace platform::open_flags;
    if (!file_.Open(path, kReadWrite | kCreate | kShareDenyWrite | kBinary))
        return false;
    // Recorded only once Open has succeeded, so a failed open never deletes whatever already
    // stands at that path.
    path_ = path;
    try {
        file_.SetLength(bytes);
    } catch (const platform::FileException&) {
        CloseAndDelete();
        return false;
    }
    // A trailing part of a row is not counted: 100 bytes at 24 a row give 4 rows.
    rows_ = bytes / rowBytes_;
    return true;
}

bool TinRowFile::SetPlaneRows(uint64_t rows) {
    if (!file_.IsOpen())
        return false;
    try {
        file_.SetLength(rows * rowBytes_);
    } catch (const platform::FileException&) {
        return false;
    }
    rows_ = rows;
    return true;
}

bool TinRowFile::WriteRow(uint64_t row, const void* buffer) {
    if (!file_.IsOpen() || row >= rows_)
        return false;
    const off_t at = static_cast<off_t>(row * rowBytes_);
    return ::pwrite(file_.Handle(), buffer, rowBytes_, at) == static_cast<ssize_t>(rowBytes_);
}

bool TinRowFile::ReadRow(uint64_t row, void* buffer) const {
    if (!file_.IsOpen() || row >= rows_)
        return false;
    const off_t at = static_cast<off_t>(row * rowBytes_);
    return ::pread(file_.Handle(), buffer, rowBytes_, at) == static_cast<ssize_t>(rowBytes_);
}

void TinRowFile::CloseAndDelete() {
    if (file_.IsOpen())
        file_.Abort();
    if (!path_.empty())
        std::remove(path_.c_str());
    // With the path forgotten, a second call or the destructor cannot remove a later file of the
    // same name.
    path_.clear();
    rows_ = 0;
}
