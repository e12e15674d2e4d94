/*
 * Keeps the grid index of a cloud in a mapped file: a header, then for each block a record of
 * three integers and a square table of int32 cells. Single cells are reached through two planes,
 * each laid over one block, with shown_ holding that block or -1; records and runs of cells go by
 * file position. Offsets follow from the header in memory, so Resize must bring the file to length
 * before a new block is written. ahead_ holds cells read in advance and is dropped before
 * positioned writes and changes of length.
 */
#include "pointcloud/ij_file.h"

#include <algorithm>
#include <cstring>

#include "pointcloud/cl3_file.h"
#include "pointcloud/mapped_file_io.h"

namespace {

// Views each plane keeps: a block's records (or cells) start a new layout, and the views
// already mapped over the blocks before and after it serve it without a remap; a walk that
// turns between a few blocks far apart does not remap at every turn either.
constexpr int kIjViewCount = 4;

constexpr std::uint64_t kMinViewSize = 2000000;
constexpr std::uint64_t kMaxViewSize = 16000000;

// The square table plus the three integers of the record, 4 bytes each: a block size of 256 gives
// (65536 + 3) * 4 = 262156. Widened first, as the product can overflow 32 bits.
std::uint64_t BlockBytes(std::int32_t bs) {
    return (std::uint64_t(bs) * std::uint64_t(bs) + 3) * 4;
}

// Cells of one block that lie in the grid, along one side. With 600 rows in blocks of 256, index 2
// starts at 512 and holds 88, while indexes 0 and 1 hold the full 256. An index beyond the grid
// also gives the full size.
std::int32_t Remainder(std::int32_t bs, std::int32_t index, std::int32_t total) {
    const std::int64_t start = std::int64_t(bs) * index;
    if (start < total && total < start + bs)
        return static_cast<std::int32_t>(total - start);
    return bs;
}

}  // namespace

std::string PTCLD_IJ_HEADER::GetVersion() const {
    return std::string(version, strnlen(version, sizeof version));
}

// Fields go to fixed offsets one at a time, so padding in the struct never reaches the file;
// Decode must use the same offsets.
std::array<unsigned char, PTCLD_IJ_HEADER::kSize> PTCLD_IJ_HEADER::Encode() const {
    std::array<unsigned char, kSize> out{};
    std::memcpy(out.data(), version, 32);
    std::memcpy(out.data() + 32, &block_count, 4);
    std::memcpy(out.data() + 36, &rows, 4);
    std::memcpy(out.data() + 40, &columns, 4);
    std::memcpy(out.data() + 44, &block_size, 4);
    return out;
}

void PTCLD_IJ_HEADER::Decode(const unsigned char* p) {
    std::memcpy(version, p, 32);
    std::memcpy(&block_count, p + 32, 4);
    std::memcpy(&rows, p + 36, 4);
    std::memcpy(&columns, p + 40, 4);
    std::memcpy(&block_size, p + 44, 4);
}

// InitV02 changes only the version text; the zero counts and the block size of 256 come from
// InitV01, which must run first.
CPtCldIJFile::CPtCldIJFile() {
    InitV01();
    InitV02();
}

void CPtCldIJFile::InitV01() {
    std::memset(header_.version, 0, sizeof header_.version);
    std::memcpy(header_.version, "CL3_IJ_0.1", 10);
    header_.block_count = 0;
    header_.rows = 0;
    header_.columns = 0;
    header_.block_size = 256;
}

void CPtCldIJFile::InitV02() {
    std::memset(header_.version, 0, sizeof header_.version);
    std::memcpy(header_.version, kIJVersion, sizeof kIJVersion - 1);
}

void CPtCldIJFile::ShowHeader(int plane) {
    mapped_.SetLayout(PTCLD_IJ_HEADER::kSize, 1, plane);
    shown_[plane] = -1;
}

bool CPtCldIJFile::Create(const std::string& path) {
    ahead_.Drop();
    Close();
    ShowHeader(0);
    mapped_.SetViewCount(kIjViewCount);
    return mapped_.CreateFile(path, PTCLD_IJ_HEADER::kSize);
}

bool CPtCldIJFile::Open(const std::string& path) {
    ahead_.Drop();
    Close();
    ShowHeader(0);
    mapped_.SetViewCount(kIjViewCount);
    if (!platform::PathExists(path) || !mapped_.OpenFile(path) || !ReadHeader()) {
        Close();
        return false;
    }
    const PTCLD_IJ_HEADER& h = header_;
    const std::uint64_t length = mapped_.GetFileSize();
    const bool sizes_sound = h.block_count >= 0 && h.rows >= 0 && h.columns >= 0 &&
                             h.block_size >= 0 && h.block_size <= kMaxBlockSize &&
                             (h.block_size > 0 || h.block_count == 0);
    // Dividing the room after the header, instead of multiplying the count, cannot overflow. Room
    // for two blocks and a half admits a count of 2 and refuses 3.
    if (!sizes_sound ||
        (h.block_count > 0 && std::uint64_t(h.block_count) >
                                  (length - PTCLD_IJ_HEADER::kSize) / BlockBytes(h.block_size))) {
        Close();
        return false;
    }
    // The view is fitted to one block's table. A block size of 1000 gives 4000000 bytes if the
    // file is that long; one of 256 needs only 262144 and, when the view is already larger than
    // that, gets 2000000.
    const std::uint64_t w = std::min(length, std::uint64_t(h.block_size) * h.block_size * 4);
    if (w >= mapped_.GetViewSize()) {
        mapped_.SetViewSize(static_cast<std::uint32_t>(std::min(w, kMaxViewSize)));
    } else {
        mapped_.SetViewSize(static_cast<std::uint32_t>(std::max(w, kMinViewSize)));
    }
    return true;
}

bool CPtCldIJFile::ReadHeader() {
    if (shown_[0] >= 0)
        ShowHeader(0);
    unsigned char bytes[PTCLD_IJ_HEADER::kSize];
    if (!ptcld_io::ReadAt(mapped_, 0, bytes, sizeof bytes))
        return false;
    header_.Decode(bytes);
    return true;
}

bool CPtCldIJFile::WriteHeader(const PTCLD_IJ_HEADER* header) {
    ahead_.Drop();
    if (header != nullptr)
        header_ = *header;
    if (shown_[0] >= 0 || mapped_.GetDataOffset(0) != PTCLD_IJ_HEADER::kSize)
        ShowHeader(0);
    const auto bytes = header_.Encode();
    return ptcld_io::WriteAt(mapped_, 0, bytes.data(), bytes.size());
}

bool CPtCldIJFile::Resize(const PTCLD_IJ_HEADER* header) {
    ahead_.Drop();
    if (!WriteHeader(header))
        return false;
    // The offset of the block after the last is the length the file must have; a smaller count
    // cuts the file.
    const std::uint64_t length = BlockOffset(header_.block_count);
    std::uint64_t current = 0;
    if (!ptcld_io::FileLength(mapped_, current))
        return false;
    if (current == length)
        return true;
    // The length changes under both planes, so neither may go on counting as set to a block.
    shown_[0] = -1;
    shown_[1] = -1;
    return ptcld_io::SetFileLength(mapped_, length);
}

bool CPtCldIJFile::ReadBlockRecord(std::int32_t a, PTCLD_IJ_BLOCK& record) {
    std::int32_t v[3];
    if (!ptcld_io::ReadAt(mapped_, BlockOffset(a), v, sizeof v))
        return false;
    record.I = v[0];
    record.J = v[1];
    record.valid = v[2];
    return true;
}

bool CPtCldIJFile::WriteBlockRecord(std::int32_t a, const PTCLD_IJ_BLOCK& record) {
    ahead_.Drop();
    const std::int32_t v[3] = {record.I, record.J, record.valid};
    return ptcld_io::WriteAt(mapped_, BlockOffset(a), v, sizeof v);
}

bool CPtCldIJFile::ShowBlock(std::int32_t a, int plane) {
    const std::uint64_t base = BlockOffset(a) + PTCLD_IJ_BLOCK::kSize;
    // A plane 0 based beyond the end would make the mapping close the file.
    if (a < 0 || base > mapped_.GetFileSize())
        return false;
    mapped_.SetLayout(base, 4, plane);
    shown_[plane] = a;
    return true;
}

bool CPtCldIJFile::SetCell(std::int32_t a, std::int32_t row, std::int32_t column,
                           std::int32_t value, int plane) {
    std::int32_t* cell = GetCellAt(a, row, column, plane);
    if (cell == nullptr)
        return false;
    *cell = value;
    return true;
}

namespace {

// The cells of count from cell first on of a table at base that lie inside the length.
// Counted in cells, never as an offset first * 4, which a far cell would wrap into the file.
std::uint64_t CellsInFile(std::uint64_t base, std::uint64_t first, std::uint64_t count,
                          std::uint64_t length) {
    if (base >= length)
        return 0;
    // Whole cells only: with 100 cells in the file, 20 asked from cell 90 give 10, and from cell
    // 100 none.
    const std::uint64_t cells = (length - base) / 4;
    if (first >= cells)
        return 0;
    return std::min(count, cells - first);
}

}  // namespace

bool CPtCldIJFile::ReadCells(std::int32_t a, std::uint64_t first, std::int32_t* cells,
                             std::size_t count, int /*plane*/) {
    // Cells are stored as they are in memory (little-endian int32): one positioned read.
    if (a < 0)
        return false;
    const std::uint64_t base = BlockOffset(a) + PTCLD_IJ_BLOCK::kSize;
    const std::uint64_t there = CellsInFile(base, first, count, mapped_.GetFileSize());
    if (there > 0 &&
        !ptcld_io::ReadAt(mapped_, base + first * 4, cells, static_cast<std::size_t>(there * 4))) {
        return false;
    }
    // Cells that exist are read even when the run goes past the end; the result is then false, and
    // the caller's buffer is filled only in part.
    return there == count;
}

bool CPtCldIJFile::WriteCells(std::int32_t a, std::uint64_t first, const std::int32_t* cells,
                              std::size_t count, int /*plane*/) {
    ahead_.Drop();
    if (a < 0)
        return false;
    const std::uint64_t base = BlockOffset(a) + PTCLD_IJ_BLOCK::kSize;
    const std::uint64_t there = CellsInFile(base, first, count, mapped_.GetFileSize());
    if (there > 0 &&
        !ptcld_io::WriteAt(mapped_, base + first * 4, cells, static_cast<std::size_t>(there * 4))) {
        return false;
    }
    // A write never lengthens the file: cells beyond the end are left out and the result is false.
    return there == count;
}

// A cell at or past table has no end of table to stop at, so only the end of the file limits the
// run.
const unsigned char* CPtCldIJFile::ReadAheadRun(std::uint64_t base, std::uint64_t cell,
                                                std::uint64_t table) {
    // A run ends with its block's table: the next table has a base of its own, so the cells
    // past the end would be read only to be read again.
    const std::uint64_t wanted = cell < table ? table - cell : UINT64_MAX;
    return ahead_.Get(mapped_, base, 4, cell,
                      CellsInFile(base, cell, wanted, mapped_.GetFileSize()));
}

void CPtCldIJFile::Unmap() {
    ahead_.Drop();
    mapped_.ReleaseView(0);
    shown_[0] = -1;
}

void CPtCldIJFile::Close() {
    ahead_.Drop();
    mapped_.CloseMapping();
    shown_[0] = -1;
    shown_[1] = -1;
}

bool CPtCldIJFile::CopyFileTo(const std::string& path) {
    ahead_.Drop();
    // Taken before Close, and the file is closed before it is copied; this object stays closed
    // afterwards.
    const std::string source = GetFilePath();
    Close();
    return CopyPointCloudFile(source, path, false);
}

bool CPtCldIJFile::InitIJHeader(std::int32_t rows, std::int32_t columns) {
    ahead_.Drop();
    // The limit Open applies: a grid it would refuse is never written.
    if (rows < 0 || columns < 0 || std::max(rows, columns) > kMaxBlockSize)
        return false;
    header_.block_count = 1;
    header_.rows = rows;
    header_.columns = columns;
    // One square block covers the grid, so its side is the longer one: 300 rows by 200 columns
    // give a table of 300 by 300.
    header_.block_size = std::max(rows, columns);
    if (!Resize())
        return false;
    return WriteBlockRecord(0, PTCLD_IJ_BLOCK{});
}

bool CPtCldIJFile::AddIJBlock(std::int32_t I, std::int32_t J) {
    ahead_.Drop();
    const std::int32_t a = header_.block_count;
    // Raised first, as Resize takes the new length from the count; a is then the index of the new
    // last block.
    header_.block_count = a + 1;
    if (!Resize())
        return false;
    if (!WriteBlockRecord(a, PTCLD_IJ_BLOCK{I, J, 0}))
        return false;
    const std::int32_t bs = header_.block_size;
    // Zero stands for a cell without a point: the grid imports number their points from 1.
    for (std::int32_t r = 0; r < bs; ++r) {
        for (std::int32_t c = 0; c < bs; ++c) {
            if (!SetCell(a, r, c, 0, 0))
                return false;
        }
    }
    return true;
}

std::int32_t CPtCldIJFile::BlockRows(std::int32_t I) const {
    return Remainder(header_.block_size, I, header_.rows);
}

std::int32_t CPtCldIJFile::BlockColumns(std::int32_t J) const {
    return Remainder(header_.block_size, J, header_.columns);
}
