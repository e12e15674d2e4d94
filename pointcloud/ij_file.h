// The .ij grid index file: the scan grid cut into square blocks of bs x bs cells, each
// cell holding the 1-based number of its point among the points of the .cl3 block of the
// same number, or 0 for no return.
//
// Layout (little-endian): version text 32 ("CL3_IJ_0.2"), block count, grid rows, grid
// columns, block size bs (int32 each); then per block a 12-byte record (I, J, valid count)
// and its cell table of bs x bs int32, row-major. Blocks are stored in row-major order of
// the block grid.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/raster/mapped_image_file.h"
#include "pointcloud/mapped_file_io.h"

inline constexpr char kIJVersion[] = "CL3_IJ_0.2";

struct PTCLD_IJ_HEADER {
    static constexpr std::size_t kSize = 48;
    char version[32] = {};
    std::int32_t block_count = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t block_size = 256;

    std::string GetVersion() const;
    std::array<unsigned char, kSize> Encode() const;
    void Decode(const unsigned char* bytes);
};

// The 12-byte block record: block row I, block column J, number of occupied cells.
struct PTCLD_IJ_BLOCK {
    static constexpr std::size_t kSize = 12;
    std::int32_t I = 0;
    std::int32_t J = 0;
    std::int32_t valid = 0;
};

class CPtCldIJFile {
public:
    // The largest block size whose cell index r x bs + c fits an int32.
    static constexpr std::int32_t kMaxBlockSize = 46340;

    // Header "CL3_IJ_0.2", counts 0, block size 256; no block shown.
    CPtCldIJFile();

    void InitV01();
    void InitV02();
    void CopyHeaderFrom(const PTCLD_IJ_HEADER& header) { header_ = header; }

    // Creates or truncates the file (read/write, others may not write) with the length of
    // a header; plane 0 shows the header.
    bool Create(const std::string& path);
    // Opens an existing file and reads its header (any version text). Fails silently when
    // the file is missing or cannot be mapped, and when the header's counts cannot be true:
    // a block size outside 1 to 46340 (with blocks), negative counts, or fewer bytes than
    // the header's blocks need. Sets the view size from min(length, bs x bs x 4).
    bool Open(const std::string& path);
    bool ReadHeader();
    // Copies the given header first when one is given, then writes it at offset 0.
    bool WriteHeader(const PTCLD_IJ_HEADER* header = nullptr);
    // WriteHeader, then makes the file exactly as long as the header's blocks need.
    bool Resize(const PTCLD_IJ_HEADER* header = nullptr);

    // 48 + a x (bs x bs + 3) x 4. Inline: the walk asks for it at every cell.
    std::uint64_t BlockOffset(std::int32_t a) const {
        const std::uint64_t bs = std::uint64_t(header_.block_size);
        return PTCLD_IJ_HEADER::kSize + std::uint64_t(a) * ((bs * bs + 3) * 4);
    }
    bool ReadBlockRecord(std::int32_t a, PTCLD_IJ_BLOCK& record);
    bool WriteBlockRecord(std::int32_t a, const PTCLD_IJ_BLOCK& record);

    // Address of the cell, through the plane's window over block a's table; null beyond the
    // end of the file (callers take that as an empty cell).
    std::int32_t* GetCell(std::int32_t a, std::uint64_t cell, int plane) {
        // The caller may write through the address.
        ahead_.Drop();
        return const_cast<std::int32_t*>(GetCellToRead(a, cell, plane));
    }
    // GetCell for a reader: the read-ahead run stays.
    const std::int32_t* GetCellToRead(std::int32_t a, std::uint64_t cell, int plane) {
        if (shown_[plane] != a && !ShowBlock(a, plane))
            return nullptr;
        return reinterpret_cast<const std::int32_t*>(mapped_.GetRowPtr(cell, plane));
    }
    std::int32_t* GetCellAt(std::int32_t a, std::int32_t row, std::int32_t column, int plane) {
        return GetCell(a, std::uint64_t(row) * std::uint64_t(header_.block_size) + column, plane);
    }
    bool SetCell(std::int32_t a, std::int32_t row, std::int32_t column, std::int32_t value,
                 int plane);
    // The cell's value, read ahead in runs of the table (as the point records are); false
    // beyond the end of the file, as GetCell's null. Every member that writes or remaps
    // the file drops the run.
    bool ReadAheadCell(std::int32_t a, std::int32_t row, std::int32_t column, std::int32_t& value) {
        if (a < 0)
            return false;
        const std::uint64_t base = BlockOffset(a) + PTCLD_IJ_BLOCK::kSize;
        const std::uint64_t cell = std::uint64_t(row) * std::uint64_t(header_.block_size) + column;
        const unsigned char* at = ahead_.Find(base, 4, cell);
        if (at == nullptr)
            at = ReadAheadRun(base, cell, TableCells());
        if (at == nullptr)
            return false;
        std::memcpy(&value, at, 4);
        return true;
    }
    void DropReadAhead() { ahead_.Drop(); }
    // The read-ahead run when it holds cells of block a's table, and the count of its drops
    // (see ptcld_io::ReadAhead).
    ptcld_io::ReadAhead::Run ReadAheadCells(std::int32_t a) const {
        if (a < 0)
            return {};
        return ahead_.Current(BlockOffset(a) + PTCLD_IJ_BLOCK::kSize, 4);
    }
    void ZeroOnReadAheadDrop(std::uint32_t* count) { ahead_.ZeroOnDrop(count); }
    // Copies count cells from cell first on out of or into block a's table with one
    // positioned read or write; false, after the cells that are there, at the mapped end
    // of the file. The plane is not moved.
    bool ReadCells(std::int32_t a, std::uint64_t first, std::int32_t* cells, std::size_t count,
                   int plane);
    bool WriteCells(std::int32_t a, std::uint64_t first, const std::int32_t* cells,
                    std::size_t count, int plane);

    // Unmaps plane 0 and forgets its block.
    void Unmap();
    void Close();
    bool IsOpen() const { return mapped_.IsMapped(); }
    // Closes the file and copies it to the path (an existing target is overwritten).
    bool CopyFileTo(const std::string& path);

    // Header of a single-block grid of rows x columns (bs = the larger), resized, with block
    // record 0 written as {0, 0, 0}; the cells of the lengthened file read as zeros. A
    // negative side or one above kMaxBlockSize (which Open refuses) gives false, file and
    // header untouched.
    bool InitIJHeader(std::int32_t rows, std::int32_t columns);
    // One block more at block row I, column J: resized, its record {I, J, 0} written and
    // every cell set to 0.
    bool AddIJBlock(std::int32_t I, std::int32_t J);

    // Cell rows and columns of a block at block row I, column J of the grid: bs, but what
    // is left of the grid in the last block row or column.
    std::int32_t BlockRows(std::int32_t I) const;
    std::int32_t BlockColumns(std::int32_t J) const;

    PTCLD_IJ_HEADER& header() { return header_; }
    const PTCLD_IJ_HEADER& header() const { return header_; }
    // The length of the file as it is mapped.
    std::uint64_t GetLength() const { return mapped_.GetFileSize(); }
    std::uint64_t GetViewSize() const { return mapped_.GetViewSize(); }
    const std::string& GetFilePath() const { return mapped_.GetFilePath(); }

private:
    // ReadAheadCell's miss: reads the run of the table at base (of table cells) from the
    // cell on.
    const unsigned char* ReadAheadRun(std::uint64_t base, std::uint64_t cell, std::uint64_t table);
    std::uint64_t TableCells() const {
        return std::uint64_t(header_.block_size) * std::uint64_t(header_.block_size);
    }
    void ShowHeader(int plane);
    // Re-bases the plane onto block a's cell table; false, with the plane left as it was,
    // when the table would start beyond the end of the file.
    bool ShowBlock(std::int32_t a, int plane);

    PTCLD_IJ_HEADER header_;
    CMappedImageFile mapped_;
    std::int32_t shown_[2] = {-1, -1};
    ptcld_io::ReadAhead ahead_;
};
