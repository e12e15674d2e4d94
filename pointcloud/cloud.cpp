#include "pointcloud/cloud.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "workspace/history/history.h"
#include "workspace/paths.h"

namespace {

// Names of n > 1 carry "_<n>"; a number of 1 or less names the plain file.
std::string Numbered(const std::string& stem, int n, const char* extension) {
    if (n <= 1)
        return stem + extension;
    return stem + "_" + std::to_string(n) + extension;
}

std::string FolderAndName(const std::string& path) {
    return SplitPath(path, 5) + SplitPath(path, 1);
}

// A file name whose four files may all be missing is looked for this far before giving up.
constexpr int kMaxSetNumber = 1000000;

}  // namespace

std::string MakeCl3FileName(const std::string& base_path, int n) {
    return Numbered(base_path, n, ".cl3");
}
std::string MakeIJFileName(const std::string& path, int n) {
    return Numbered(FolderAndName(path), n, ".ij");
}
std::string MakeIXFileName(const std::string& path, int n) {
    return Numbered(FolderAndName(path), n, ".ix");
}
std::string MakeAlgFileName(const std::string& path, int n) {
    return Numbered(FolderAndName(path), n, ".alg");
}

CPtCldEx::CPtCldEx() {
    // A write through either file drops the points the walk read ahead.
    m_file.ZeroOnReadAheadDrop(&m_ahead.count);
    m_ijFile.ZeroOnReadAheadDrop(&m_ahead.count);
}

CPtCldEx::~CPtCldEx() {
    m_file.Close();
    m_ijFile.Close();
    m_ixFile.Close();
    m_file.ZeroOnReadAheadDrop(nullptr);
    m_ijFile.ZeroOnReadAheadDrop(nullptr);
}

void CPtCldEx::BlockOutOfRange() {
    throw platform::InvalidArgumentException("block index out of range");
}

// --- life cycle -------------------------------------------------------------------------

bool CPtCldEx::Create(const std::string& base_path, std::int32_t rows, std::int32_t columns) {
    Close();
    m_rowCountSource = kNoRows;
    if (rows < 0 || columns < 0 || rows > CPtCldIJFile::kMaxBlockSize ||
        columns > CPtCldIJFile::kMaxBlockSize) {
        return false;
    }
    std::string cl3;
    std::string ij;
    std::string alg;
    int n = 1;
    for (;; ++n) {
        if (n > kMaxSetNumber)
            return false;
        cl3 = MakeCl3FileName(base_path, n);
        ij = MakeIJFileName(base_path, n);
        alg = MakeAlgFileName(base_path, n);
        if (!platform::PathExists(cl3) && !platform::PathExists(ij) &&
            !platform::PathExists(MakeIXFileName(base_path, n)) && !platform::PathExists(alg)) {
            break;
        }
    }
    const auto fail = [&] {
        m_file.Close();
        m_ijFile.Close();
        m_blocks.clear();
        try {
            if (platform::PathExists(cl3))
                platform::File::Remove(cl3);
            if (platform::PathExists(ij))
                platform::File::Remove(ij);
        } catch (const platform::FileException&) {
        }
        return false;
    };
    if (!m_file.Create(cl3) || !m_ijFile.Create(ij))
        return fail();
    CL3_HEADER header;
    header.block_count = 1;
    if (!m_file.WriteHeader(&header))
        return fail();
    m_algPath = alg;
    m_layout = 1;
    const std::uint32_t cells =
        static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(columns);
    if (!AddBlock(cells) || !m_ijFile.InitIJHeader(rows, columns))
        return fail();
    CPtCldBlock& block = m_blocks[0];
    block.rows = rows;
    block.columns = columns;
    m_alignment.max_intensity = FLT_MIN;
    m_alignment.min_intensity = FLT_MAX;
    block.max.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    block.min.Set(DBL_MAX, DBL_MAX, DBL_MAX);
    return true;
}

bool CPtCldEx::Open(const std::string& cl3_path, const std::string& ij_path,
                    const std::string& ix_path, const std::string& alg_path, bool fresh) {
    // Files opened from outside the version walk may be any: what was kept may not match.
    m_kept.clear();
    m_rowCountSource = kFixedRows;
    if (!platform::PathExists(cl3_path) || !m_file.Open(cl3_path))
        return false;
    const std::int32_t B = m_file.header().block_count;
    const std::string P = m_file.GetFilePath();
    const std::string ij = ij_path.empty() ? MakeIJFileName(P, 0) : ij_path;
    const std::string ix = ix_path.empty() ? MakeIXFileName(P, 0) : ix_path;
    m_algPath = alg_path.empty() ? MakeAlgFileName(P, 0) : alg_path;
    // A stale path would have the version operations copy another cloud's table.
    m_ixFile.set_path(platform::PathExists(ix) ? ix : std::string());

    m_layout = (m_ijFile.Open(ij) && m_ijFile.header().block_count == B) ? 1 : 0;
    if (m_layout == 0)
        m_ijFile.Close();
    if (fresh) {
        m_blocks.clear();
    } else {
        // The points marked in the selection bits were deleted from the .cl3 file: the
        // clip bits of the others move down, and a block left without points is gone from
        // the file, so its record goes before the records are matched to the file's blocks.
        for (std::size_t i = 0; i < m_blocks.size();) {
            CPtCldBlock& block = m_blocks[i];
            if (m_layout == 0) {
                block.flags.RemoveWhere(block.selection);
                block.selection.SetSize(block.flags.GetCount());
            } else {
                block.flags.ClearWhere(block.selection);
            }
            // The selected points are gone: a bit left set would select a survivor.
            block.selection.Clear();
            if (block.flags.GetCount() == 0) {
                m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
    }
    m_blocks.resize(static_cast<std::size_t>(B));

    std::uint64_t offset = CL3_HEADER::kSize;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        CPtCldBlock& block = m_blocks[i];
        block.offset = offset;
        PTCLD_BLOCK_STATE state;
        if (!m_file.ReadBlockHeader(offset, state))
            return false;
        std::int32_t rows = 1;
        std::int32_t columns = 0;
        if (m_layout == 1) {
            PTCLD_IJ_BLOCK record;
            if (!m_ijFile.ReadBlockRecord(static_cast<std::int32_t>(i), record))
                return false;
            block.I = record.I;
            block.J = record.J;
            block.valid = record.valid;
            rows = m_ijFile.BlockRows(record.I);
            columns = m_ijFile.BlockColumns(record.J);
            block.rows = rows;
            block.columns = columns;
        }
        if (m_layout == 0)
            columns = static_cast<std::int32_t>(state.count);
        block.SetState(state, rows, columns, fresh);
        offset += PTCLD_BLOCK_STATE::kSize + std::uint64_t{state.count} * m_file.RecordSize();
        // Block rows and columns never exceed bs, so the cells fit 32 bits.
        const std::uint32_t cells =
            m_layout == 1 ? static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(columns)
                          : state.count;
        if (block.selection.GetCount() != cells)
            block.selection.SetSize(cells);
        if (block.flags.GetCount() != cells)
            block.flags.SetSize(cells);
    }
    m_alignment.block_count = static_cast<std::int32_t>(m_blocks.size());
    if (platform::PathExists(m_algPath) && ReadAlgFile(m_algPath))
        return true;
    ComputeExtents();
    return WriteAlgFile(m_algPath);
}

void CPtCldEx::Close() {
    m_kept.clear();
    m_file.Close();
    m_blocks.clear();
    m_ijFile.Close();
    m_alignment = PTCLD_ALIGNMENT{};
}

void CPtCldEx::DeleteFiles() {
    const std::string cl3 = m_file.GetFilePath();
    const std::string ij = m_ijFile.GetFilePath();
    Close();
    try {
        for (const std::string* path : {&cl3, &ij, static_cast<const std::string*>(&m_algPath)}) {
            if (!path->empty() && platform::PathExists(*path))
                platform::File::Remove(*path);
        }
    } catch (const platform::FileException&) {
        // The removal stops at the first file that cannot be removed, without a message.
    }
}

// --- growing ----------------------------------------------------------------------------

bool CPtCldEx::AddBlock(std::uint32_t count) {
    CPtCldBlock block;
    block.offset = m_file.GetLength();
    block.count = count;
    if (!m_file.GrowForBlock(count))
        return false;
    m_blocks.push_back(std::move(block));
    m_alignment.block_count = static_cast<std::int32_t>(m_blocks.size());
    return true;
}

void CPtCldEx::WidenIntensity(float intensity) {
    if (intensity > m_alignment.max_intensity)
        m_alignment.max_intensity = intensity;
    if (intensity < m_alignment.min_intensity)
        m_alignment.min_intensity = intensity;
}

bool CPtCldEx::AddPoints(const SCAN_BLOCK_INFO* raw, std::int32_t raw_count,
                         const std::vector<PTCLD_POINT>* points, std::int32_t row,
                         std::int32_t column) {
    if (m_blocks.empty())
        throw platform::InvalidArgumentException("cloud without blocks");
    const std::int32_t b = static_cast<std::int32_t>(m_blocks.size() - 1);
    CPtCldBlock& block = m_blocks.back();
    std::int64_t count = 0;
    if (raw != nullptr) {
        count = raw_count;
    } else if (points != nullptr) {
        count = static_cast<std::int64_t>(points->size());
    } else {
        return false;
    }
    // A line outside the grid would write into another line's cells or past the table.
    if (row < 0 || row >= block.rows)
        return false;
    constexpr double kZero = 2.220446e-16;
    CXYZ0 max = block.max;
    CXYZ0 min = block.min;
    bool added = false;
    std::int32_t w = block.written;
    // The line's points and grid cells go out in one positioned write each: stored point by
    // point through the mappings, every fresh page of the growing files faulted and was
    // zeroed on its own, and a scan's receiver fell behind its scanner.
    // Kept per thread between lines: a scan's worker stores line after line.
    thread_local std::vector<PTCLD_POINT> run;
    thread_local std::vector<std::int32_t> cells;
    run.clear();
    std::int64_t firstColumn = -1, lastColumn = -1;
    for (std::int64_t k = 0; k < count; ++k) {
        PTCLD_POINT p;
        bool valid = false;
        if (raw != nullptr) {
            const SCAN_BLOCK_INFO& record = raw[(row % 2 == 0) ? k : count - 1 - k];
            valid = ScanRecordToPoint(record, p);
        } else {
            p = (*points)[static_cast<std::size_t>(k)];
            valid = std::fabs(p.x) > kZero || std::fabs(p.y) > kZero || std::fabs(p.z) > kZero;
        }
        if (!valid)
            continue;
        const std::int64_t c = column >= 0 ? column : k;
        if (c >= block.columns || static_cast<std::uint32_t>(w) >= block.count)
            continue;
        if (firstColumn < 0) {
            // The cells between this line's points keep what they hold: the span is read
            // first and only the points' cells change.
            firstColumn = c;
            lastColumn = column >= 0 ? c : std::min<std::int64_t>(count, block.columns) - 1;
            cells.assign(static_cast<std::size_t>(lastColumn - firstColumn + 1), 0);
            const std::uint64_t bs =
                static_cast<std::uint64_t>(std::max(1, m_ijFile.header().block_size));
            if (!m_ijFile.ReadCells(b, std::uint64_t(row) * bs + std::uint64_t(firstColumn),
                                    cells.data(), cells.size(), 1))
                return false;
        }
        run.push_back(p);
        cells[static_cast<std::size_t>(c - firstColumn)] = w + 1;
        WidenIntensity(p.intensity);
        max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
        min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        added = true;
        ++w;
    }
    if (added) {
        const std::uint64_t bs =
            static_cast<std::uint64_t>(std::max(1, m_ijFile.header().block_size));
        if (!m_file.WritePoints(block.offset, static_cast<std::uint64_t>(block.written), run.data(),
                                run.size(), 1) ||
            !m_ijFile.WriteCells(b, std::uint64_t(row) * bs + std::uint64_t(firstColumn),
                                 cells.data(), cells.size(), 1))
            return false;
    }
    block.written = w;
    block.valid = w;
    block.rows_filled = std::max(block.rows_filled, row + 1);
    if (added) {
        block.max = max;
        block.min = min;
    }
    const bool written = m_file.WriteBlockCount(block.offset, static_cast<std::uint32_t>(w));
    m_ijFile.WriteBlockRecord(b, PTCLD_IJ_BLOCK{0, 0, w});
    m_rowCountSource = kRowsFilled;
    return written;
}

bool CPtCldEx::AddPointArray(const std::vector<PTCLD_POINT>& points, std::int32_t row) {
    return AddPoints(nullptr, 0, &points, row, -1);
}

bool CPtCldEx::AddOnePoint(const PTCLD_POINT& point, std::int32_t row, std::int32_t column) {
    const std::vector<PTCLD_POINT> one{point};
    return AddPoints(nullptr, 0, &one, row, column);
}

bool CPtCldEx::AddRawPoints(const SCAN_BLOCK_INFO* raw, std::int32_t row, std::int32_t count) {
    return AddPoints(raw, count, nullptr, row, -1);
}

bool CPtCldEx::FinishLastBlock(CL3_HEADER& header) {
    if (m_blocks.empty())
        throw platform::InvalidArgumentException("cloud without blocks");
    CPtCldBlock& block = m_blocks.back();
    const std::int32_t b = static_cast<std::int32_t>(m_blocks.size() - 1);
    m_rowCountSource = kNoRows;
    const auto w = static_cast<std::uint32_t>(block.written);
    if (!m_file.EnsureLength(block.offset, w))
        return false;
    header.block_count = static_cast<std::int32_t>(m_blocks.size());
    if (!m_file.WriteHeader(&header))
        return false;
    PTCLD_IJ_BLOCK record;
    if (m_ijFile.ReadBlockRecord(b, record)) {
        record.valid = static_cast<std::int32_t>(w);
        m_ijFile.WriteBlockRecord(b, record);
    }
    PTCLD_BLOCK_STATE state;
    state.count = w;
    block.SetState(state, block.rows, block.columns, true);
    block.valid = static_cast<std::int32_t>(w);
    const bool result = WriteAlgFile(m_algPath);
    m_rowCountSource = kFixedRows;
    return result;
}

// --- owner and histories ----------------------------------------------------------------

CHistoryFileEx* CPtCldEx::History(PtCldHistoryKind kind) {
    return m_owner == nullptr ? nullptr : &m_owner->GetHistory(kind, m_ownerIndex);
}

std::string CPtCldEx::HistoryPath(PtCldHistoryKind kind) {
    CHistoryFileEx* history = History(kind);
    return history == nullptr ? std::string() : history->GetDocumentPath();
}

void CPtCldEx::StoreFileNamesInHistory(const std::string& cl3_path) {
    if (m_owner == nullptr)
        return;
    GetCl3History()->SetDocumentPathEntry(cl3_path);
    GetIJHistory()->SetDocumentPathEntry(MakeIJFileName(cl3_path, 0));
    GetIXHistory()->SetDocumentPathEntry(MakeIXFileName(cl3_path, 0));
    GetAlgHistory()->SetDocumentPathEntry(MakeAlgFileName(cl3_path, 0));
    GetNameHistory()->SetCurrentEntry(m_name);
}

void CPtCldEx::SetName(const std::string& name) {
    m_name = name;
    if (m_owner != nullptr)
        GetNameHistory()->SetCurrentEntry(name);
}

// --- blocks -----------------------------------------------------------------------------

std::size_t CPtCldEx::SetBlocksDisplayFlag(std::int32_t value) {
    for (auto& block : m_blocks)
        block.display = value;
    return m_blocks.size();
}

bool CPtCldEx::GetBlockExtent(std::uint32_t b, CXYZ0& max, CXYZ0& min) const {
    const CPtCldBlock& block = Block(b);
    max = block.max;
    min = block.min;
    return true;
}

// --- alignment file ---------------------------------------------------------------------

bool CPtCldEx::ReadAlgFile(const std::string& path) {
    if (!path.empty())
        m_algPath = path;
    m_ahead.count = 0;
    return ::ReadAlgFile(m_algPath, m_alignment, m_blocks);
}

bool CPtCldEx::WriteAlgFile(const std::string& path) {
    if (!path.empty())
        m_algPath = path;
    return ::WriteAlgFile(m_algPath, m_alignment, m_blocks);
}

void CPtCldEx::ComputeExtents() {
    SetAccessMode(0);
    SetDisplayStep(1);
    // The extents are what the clip test judges blocks by, so they are taken from every
    // point whatever clip box is in force.
    const std::int32_t clipTest = m_clipTest;
    m_clipTest = 0;
    float max_i = -FLT_MAX;
    float min_i = FLT_MAX;
    for (std::uint32_t b = 0; b < m_blocks.size(); ++b) {
        CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
        bool any = false;
        for (const PTCLD_POINT* p = GetFirstPoint(b, 1); p != nullptr; p = GetNextPoint(b, 1)) {
            any = true;
            max.Set(std::max(max.x, p->x), std::max(max.y, p->y), std::max(max.z, p->z));
            min.Set(std::min(min.x, p->x), std::min(min.y, p->y), std::min(min.z, p->z));
            max_i = std::max(max_i, p->intensity);
            min_i = std::min(min_i, p->intensity);
        }
        if (!any) {
            max.Set(0, 0, 0);
            min.Set(0, 0, 0);
        }
        m_blocks[b].max = max;
        m_blocks[b].min = min;
    }
    m_clipTest = clipTest;
    if (max_i >= min_i) {
        m_alignment.max_intensity = max_i;
        m_alignment.min_intensity = min_i;
    } else {
        m_alignment.max_intensity = 0;
        m_alignment.min_intensity = 0;
    }
}
