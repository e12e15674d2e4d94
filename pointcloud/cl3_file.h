// The .cl3 point file: a 115-byte header, then blocks one after the other, each a 5-byte
// block header (point count, a zero byte) followed by its point records (31 bytes with
// colour, 28 without). Point i of the block whose header lies at offset B is at
// B + 5 + i x r.
//
// Headers go through ordinary file calls; points are read and written in place through
// the mapped windows, so a cloud is walked without being loaded. Plane 0 serves readers
// and ordinary writers, plane 1 the writer that appends scan lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/raster/mapped_image_file.h"
#include "pointcloud/cl3_header.h"
#include "pointcloud/mapped_file_io.h"
#include "pointcloud/point_record.h"

class CPtCldFile {
public:
    static constexpr std::uint64_t kMinViewSize = 2000000;
    static constexpr std::uint64_t kMaxViewSize = 16000000;

    CPtCldFile();

    // Closes what is open, creates or truncates the file (read/write, others may not
    // write) with the length of a header and maps it; a half-created file is removed.
    bool Create(const std::string& path);
    // Opens an existing file. Fails silently when it is missing, cannot be opened and mapped,
    // is shorter than a header, has a colour flag other than 0 or 1, or its block count
    // cannot be true of its length (every block needs at least its 5-byte header); a
    // version other than "CL3_0.7" is shown as
    // "<version>\nPoint Cloud File Version Error". Sets the view size from the length.
    bool Open(const std::string& path);
    // Unmaps, closes the file and resets plane 0 to base 0, stride 1.
    void Close();
    // Unmaps both planes and the mapping, keeping the file open.
    void Unmap();
    bool IsOpen() const { return mapped_.IsMapped(); }

    // Reads the 115 header bytes (plane 0 moves to base 115, stride 1).
    bool ReadHeader();
    // Copies the given header first when one is given, then writes it at offset 0.
    bool WriteHeader(const CL3_HEADER* header = nullptr);
    // Reads the block header at the offset; false when it cannot be read or when the
    // block's records would run past the end of the file.
    bool ReadBlockHeader(std::uint64_t offset, PTCLD_BLOCK_STATE& state);
    bool WriteBlockHeader(std::uint64_t offset, const PTCLD_BLOCK_STATE& state);
    // Writes the block header {count, 0} at the offset.
    bool WriteBlockCount(std::uint64_t offset, std::uint32_t count);
    // Writes {count, 0} at the offset and makes the file end right after that block's count
    // records, closing the last block of a file.
    bool EnsureLength(std::uint64_t offset, std::uint32_t count);
    // Lengthens the file by count records and a block header: room for a new block at the
    // current end.
    bool GrowForBlock(std::uint32_t count);
    // Makes the file that long in one step (its blocks reserved), for a writer that knows
    // the length of all its blocks beforehand.
    bool SetLength(std::uint64_t length);

    // Address of record index of the block whose header is at block_offset, through the
    // plane's window; null beyond the end of the file.
    unsigned char* MapPoint(std::uint64_t block_offset, std::uint64_t index, int plane) {
        // The caller may write through the address.
        DropReadAhead();
        return const_cast<unsigned char*>(MapPointToRead(block_offset, index, plane));
    }
    // MapPoint for a reader: the read-ahead run stays.
    const unsigned char* MapPointToRead(std::uint64_t block_offset, std::uint64_t index,
                                        int plane) {
        const std::uint64_t base = block_offset + PTCLD_BLOCK_STATE::kSize;
        if (mapped_.GetDataOffset(plane) != base || mapped_.GetRowStride(plane) != RecordSize()) {
            // A plane 0 based beyond the end would make the mapping close the file.
            if (base > mapped_.GetFileSize())
                return nullptr;
            mapped_.SetLayout(base, RecordSize(), plane);
        }
        return mapped_.GetRowPtr(index, plane);
    }
    // Copies the record (r bytes of the current colour flag) into the file.
    bool WritePoint(std::uint64_t block_offset, std::uint64_t index, const PTCLD_POINT& point,
                    int plane) {
        unsigned char* at = MapPoint(block_offset, index, plane);
        if (at == nullptr)
            return false;
        point.EncodeTo(at, RecordSize());
        return true;
    }
    // Reads a record; false when it cannot be mapped.
    bool ReadPoint(std::uint64_t block_offset, std::uint64_t index, PTCLD_POINT& point, int plane) {
        const unsigned char* at = MapPointToRead(block_offset, index, plane);
        if (at == nullptr)
            return false;
        point.DecodeFrom(at, RecordSize());
        return true;
    }

    // Address of record index of the block whose header is at block_offset, read ahead: a
    // miss reads a run of the records from there on with one positioned call (long runs
    // while the reader goes forward, short ones when it jumps about), so a walk in record
    // order costs a copy of the file, not a page fault per page. Null beyond the end of the
    // file or when it cannot be read. Valid until the next call that is not const; every
    // member that writes or remaps drops the run.
    const unsigned char* ReadAheadPoint(std::uint64_t block_offset, std::uint64_t index) {
        const unsigned char* at =
            ahead_.Find(block_offset + PTCLD_BLOCK_STATE::kSize, RecordSize(), index);
        return at != nullptr ? at : ReadAheadRun(block_offset, index);
    }
    void DropReadAhead() { ahead_.Drop(); }
    // The read-ahead run when it holds records of the block at block_offset, and a count
    // set to 0 at each of its drops (see ptcld_io::ReadAhead).
    ptcld_io::ReadAhead::Run ReadAheadRecords(std::uint64_t block_offset) const {
        return ahead_.Current(block_offset + PTCLD_BLOCK_STATE::kSize, RecordSize());
    }
    void ZeroOnReadAheadDrop(std::uint32_t* count) { ahead_.ZeroOnDrop(count); }

    // Copies count records from index first on out of or into the block, about 1 MiB of
    // them per file call; false, after the records that are there, when one lies beyond
    // the mapped end of the file. The plane is not moved.
    bool ReadPoints(std::uint64_t block_offset, std::uint64_t first, PTCLD_POINT* points,
                    std::size_t count, int plane);
    bool WritePoints(std::uint64_t block_offset, std::uint64_t first, const PTCLD_POINT* points,
                     std::size_t count, int plane);

    // The stored bytes of count records from index first on (count x RecordSize() bytes),
    // read or written with one positioned file call; false when they do not all lie in
    // the file.
    bool ReadRecordBytes(std::uint64_t block_offset, std::uint64_t first, unsigned char* bytes,
                         std::size_t count);
    bool WriteRecordBytes(std::uint64_t block_offset, std::uint64_t first,
                          const unsigned char* bytes, std::size_t count);

    // Closes the file and copies it to the path (an existing target is overwritten; a copy
    // onto itself succeeds and does nothing).
    bool CopyFileTo(const std::string& path);
    // Brings a file without colour to 31-byte records with the default colour. When the
    // source already has colour: without copy the target becomes the source path, with
    // copy the file is copied there.
    static bool ConvertToColorRecords(const std::string& source, std::string& target, bool copy);

    CL3_HEADER& header() { return header_; }
    const CL3_HEADER& header() const { return header_; }
    std::uint64_t RecordSize() const { return record_size_[header_.color ? 1 : 0]; }
    // The length of the file as it is mapped.
    std::uint64_t GetLength() const { return mapped_.GetFileSize(); }
    std::uint64_t GetViewSize() const { return mapped_.GetViewSize(); }
    const std::string& GetFilePath() const { return mapped_.GetFilePath(); }

private:
    // ReadAheadPoint's miss: reads the run from the record on.
    const unsigned char* ReadAheadRun(std::uint64_t block_offset, std::uint64_t index);
    void GrowRunBuffer(std::uint64_t bytes);

    CL3_HEADER header_;
    std::uint64_t record_size_[2] = {kPtCldRecordSizeNoColor, kPtCldRecordSizeColor};
    CMappedImageFile mapped_;
    // Staging bytes of ReadPoints and WritePoints.
    std::vector<unsigned char> run_buffer_;
    ptcld_io::ReadAhead ahead_;
};

// Copies a file through the mapped-file copy. The same file (also under another name)
// gives true, or false with keep_existing; with keep_existing an existing target gives
// false, a missing source false.
bool CopyPointCloudFile(const std::string& source, const std::string& target, bool keep_existing);
