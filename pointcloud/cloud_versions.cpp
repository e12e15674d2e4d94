// Versions of a cloud's file set: a cloud is never edited in place. Deleting points writes
// a new version under new entry names of the owner's histories; undo and redo only move the
// cloud between versions, and saving the model brings the current version under the
// document names.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "pointcloud/cloud.h"
#include "workspace/history/history.h"
#include "workspace/paths.h"

namespace {

// Points moved per file call while a block is copied.
constexpr std::size_t kRunPoints = 32768;

// Best effort: an empty path or a missing file is a no-op and a failed delete is swallowed, so
// cleanup code can call this without adding an error of its own. Callers cannot tell whether the
// file is gone.
void RemoveQuietly(const std::string& path) {
    if (path.empty() || !platform::PathExists(path))
        return;
    try {
        platform::File::Remove(path);
    } catch (const platform::FileException&) {
    }
}

// A rename that throws leaves both names as they are for the caller to find out;
// SyncFilesWithHistory chains three of these and learns the outcome only when it looks for the
// document file.
void RenameQuietly(const std::string& from, const std::string& to) {
    try {
        platform::File::Rename(from, to);
    } catch (const platform::FileException&) {
    }
}

// Turns the path of a missing file into an empty string, so the code that opens a version sees "no
// such file" and never a stale name.
std::string ExistingOrEmpty(const std::string& path) {
    return !path.empty() && platform::PathExists(path) ? path : std::string();
}

// Callers start from an inverted box, max at -DBL_MAX and min at DBL_MAX, so the first point sets
// both corners. With x values 2 and then 5 the box ends at min 2, max 5.
void WidenBounds(CXYZ0& max, CXYZ0& min, const PTCLD_POINT& p) {
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
}

// Whether the file `open` is this version's own: the current entry of the history names it
// and no other version does. (Without versions, undo off, the saved file is edited in place.)
bool OwnsCurrentFile(const CHistoryFileEx& history, const std::string& open) {
    const int current = history.GetCurrentIndex();
    const std::string path = history.GetEntryPath(current);
    if (path.empty() || !platform::EqualsNoCase(path, open))
        return false;
    // Two entries can name one file: deleting from a grid cloud enters the same point file again
    // for the new version. Writing to such a file would change the other version too, so it does
    // not count as owned.
    for (int i = 0; i < history.GetEntryCount(); ++i)
        if (i != current && platform::EqualsNoCase(history.GetEntryPath(i), path))
            return false;
    return true;
}

// A block record as a fresh open of its files makes it: the counts of the files, the
// grid cells, the extents of the alignment file, no point selected and every one flagged.
CPtCldBlock AsOpened(const CPtCldBlock& block, bool grid) {
    CPtCldBlock opened;
    opened.count = block.count;
    opened.header = block.header;
    opened.offset = block.offset;
    opened.max = block.max;
    opened.min = block.min;
    // The bit arrays are sized per point in the plain layout but per cell in a grid, where bits
    // are addressed by row and column. A block of 3 rows and 4 columns needs 12 bits even if it
    // has only 9 points.
    std::uint32_t cells = block.count;
    if (grid) {
        opened.I = block.I;
        opened.J = block.J;
        opened.valid = block.valid;
        opened.rows = block.rows;
        opened.columns = block.columns;
        cells = static_cast<std::uint32_t>(block.rows) * static_cast<std::uint32_t>(block.columns);
    }
    opened.selection.SetSize(cells);
    opened.flags.SetSize(cells);
    return opened;
}

}  // namespace

// Takes a new entry name from the history and creates an empty file there to hold it. The history
// may already have changed when this returns an empty path, so callers copy the history first and
// put the copy back on failure.
std::string MakeHeldEntryPath(CHistoryFileEx& history) {
    const std::string path = history.PrepareFileEntry();
    if (path.empty())
        return path;
    platform::File hold;
    if (!hold.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite |
                             platform::open_flags::kNoTruncate))
        return {};
    return path;
}

// Counterpart of MakeHeldEntryPath: only a file of size zero is removed, so a held name that was
// never written disappears while a file with content stays.
void DropEmptyFile(const std::string& path) {
    platform::FileStatus status;
    if (!path.empty() && platform::File::GetStatus(path, status) && !status.is_directory &&
        status.size == 0)
        RemoveQuietly(path);
}

// Writes the cloud without its selected points as a new version and opens it. The files of the
// previous version are not written to, which is what lets undo return to them. On failure the
// histories, the block records and the selection are put back, and files made for the new version
// are removed.
bool CPtCldEx::DeleteSelectedPoints() {
    if (m_owner == nullptr)
        return false;
    CHistoryFileEx* histories[4] = {GetCl3History(), GetIJHistory(), GetIXHistory(),
                                    GetAlgHistory()};
    // What a failure puts back: the histories and the records with their selection.
    std::vector<CHistoryFileEx> before;
    // Copied by value before any entry is made, since taking new names changes the history objects
    // themselves.
    for (CHistoryFileEx* history : histories)
        before.push_back(*history);
    // A full copy is needed because WriteWithoutSelected clears selections and changes flags and
    // extents in m_blocks when the layout is a grid.
    const std::vector<CPtCldBlock> blocks = m_blocks;
    const std::string openCl3 = m_file.GetFilePath();
    const std::string openIJ = m_ijFile.GetFilePath();
    const std::string openIX = m_ixFile.path();
    const std::string openAlg = m_algPath;

    std::string cl3, ij, ix;
    // In a grid, deleting only empties cells of the index file, so the point file is shared and
    // its path is entered again. In the other layout the point file is rewritten. The file a
    // layout does not use gets an empty entry, so all four histories still take a step together
    // and one undo moves them all.
    if (IsGridLayout()) {
        cl3 = openCl3;
        histories[0]->SetCurrentEntry(cl3);
        ij = MakeHeldEntryPath(*histories[1]);
        histories[2]->SetCurrentEntry(ix);
    } else {
        cl3 = MakeHeldEntryPath(*histories[0]);
        histories[1]->SetCurrentEntry(ij);
        ix = MakeHeldEntryPath(*histories[2]);
    }
    const std::string alg = MakeHeldEntryPath(*histories[3]);
    const auto restore = [&] {
        for (int k = 0; k < 4; ++k)
            *histories[k] = before[static_cast<std::size_t>(k)];
        m_blocks = blocks;
    };
    // Without names for the new version nothing can be written.
    const bool named = !alg.empty() && !cl3.empty() && (IsGridLayout() ? !ij.empty() : !ix.empty());
    if (!named || !WriteWithoutSelected(cl3, ij, ix, alg)) {
        for (const std::string* made :
             std::initializer_list<const std::string*>{&cl3, &ij, &ix, &alg}) {
            // In a grid cl3 is the point file still in use, so a path that matches an open file
            // must not be removed. Empty paths fall through to RemoveQuietly, which ignores them.
            if (!platform::EqualsNoCase(*made, openCl3) && !platform::EqualsNoCase(*made, openIJ) &&
                !platform::EqualsNoCase(*made, openIX) && !platform::EqualsNoCase(*made, openAlg))
                RemoveQuietly(*made);
        }
        restore();
        return false;
    }
    DropEmptyFile(ix);  // a cloud without a table gets none
    // Collected before Open, which replaces the layout, the alignment and the open paths with
    // those of the new version.
    KeptVersion previous;
    previous.cl3 = openCl3;
    previous.ij = IsGridLayout() ? openIJ : std::string();
    previous.ix = openIX;
    previous.alg = openAlg;
    previous.layout = m_layout;
    previous.alignment = m_alignment;
    if (!Open(cl3, ij, ix, alg, false)) {
        // The new version does not read back: the cloud goes back to the files it had.
        restore();
        Open(openCl3, openIJ, openIX, openAlg, true);
        // Open has just read fresh records with nothing selected, so the saved ones go in again to
        // give the user the selection back.
        m_blocks = blocks;
        return false;
    }
    ClearSelection(UINT32_MAX);
    // The undo of the deletion comes back to the previous version as it was read.
    previous.blocks.reserve(blocks.size());
    for (const CPtCldBlock& block : blocks)
        previous.blocks.push_back(AsOpened(block, previous.layout == 1));
    // The listing must be taken again now that the histories have new entries. Otherwise the next
    // ReloadFromHistory would see a difference and throw away the version kept just below.
    m_keptListing = VersionListing();
    // RestoreKeptVersion refuses a version whose alignment file is missing, so keeping one would
    // only use up a slot.
    if (!previous.alg.empty() && platform::PathExists(previous.alg))
        KeepVersion(std::move(previous));
    return true;
}

// Builds one text from the document path, top index and entries of the four histories. The current
// index is left out, because the text is meant to show a change in what the entries name, not a
// move between them.
std::string CPtCldEx::VersionListing() {
    std::string listing;
    for (CHistoryFileEx* history :
         {GetCl3History(), GetIJHistory(), GetIXHistory(), GetAlgHistory()}) {
        if (history == nullptr)
            continue;
        listing += history->GetDocumentPath();
        listing += '\n';
        listing += std::to_string(history->GetTopIndex());
        for (int i = 0; i < history->GetEntryCount(); ++i) {
            listing += '\n';
            listing += history->GetEntryText(i);
        }
        // The form feed closes each history, so an entry that moves from the end of one history to
        // the next changes the text.
        listing += '\f';
    }
    return listing;
}

// Keeps the list ordered from oldest to newest. A version with the same point and alignment paths
// is dropped first, so replacing it does not push out another one; only then is the oldest removed
// if the list is full.
void CPtCldEx::KeepVersion(KeptVersion version) {
    std::erase_if(m_kept, [&](const KeptVersion& kept) {
        return kept.cl3 == version.cl3 && kept.alg == version.alg;
    });
    if (m_kept.size() >= kKeptVersions)
        m_kept.erase(m_kept.begin());
    m_kept.push_back(std::move(version));
}

// Puts the version now open into the kept list, so that moving back to it can skip reading its
// block records. Selection is not part of what is kept.
void CPtCldEx::KeepCurrentVersion() {
    const std::string cl3 = m_file.GetFilePath();
    // Without its alignment file a version is opened again, which writes one.
    if (cl3.empty() || m_algPath.empty() || !platform::PathExists(m_algPath))
        return;
    KeptVersion version;
    version.cl3 = cl3;
    version.ij = IsGridLayout() ? m_ijFile.GetFilePath() : std::string();
    version.ix = m_ixFile.path();
    version.alg = m_algPath;
    version.layout = m_layout;
    version.alignment = m_alignment;
    version.blocks.reserve(m_blocks.size());
    for (const CPtCldBlock& block : m_blocks)
        version.blocks.push_back(AsOpened(block, IsGridLayout()));
    KeepVersion(std::move(version));
}

// Tries to make a kept version current without reading its block records. It may fail after m_file
// or m_ijFile has already been opened on the new paths, so after a false result the caller must
// open the version in full.
bool CPtCldEx::RestoreKeptVersion(const std::string& cl3_path, const std::string& ij_path,
                                  const std::string& ix_path, const std::string& alg_path) {
    if (cl3_path.empty())
        return false;
    const std::string alg = alg_path.empty() ? MakeAlgFileName(cl3_path, 0) : alg_path;
    // Both paths are needed as the key: grid versions made by a deletion share one point file, and
    // only the alignment path tells them apart.
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](const KeptVersion& k) {
        return k.cl3 == cl3_path && k.alg == alg;
    });
    if (kept == m_kept.end() || !platform::PathExists(alg))
        return false;
    // The files are opened as Open opens them; only the records are not read again.
    if (!m_file.Open(cl3_path) || m_file.GetFilePath() != cl3_path ||
        m_file.header().block_count < 0 ||
        static_cast<std::size_t>(m_file.header().block_count) != kept->blocks.size())
        return false;
    const std::int32_t B = m_file.header().block_count;
    const std::string ij = ij_path.empty() ? MakeIJFileName(cl3_path, 0) : ij_path;
    const std::string ix = ix_path.empty() ? MakeIXFileName(cl3_path, 0) : ix_path;
    // The layout is found from the files: a grid needs an index file that opens and has as many
    // blocks as the point file.
    const std::int32_t layout = (m_ijFile.Open(ij) && m_ijFile.header().block_count == B) ? 1 : 0;
    if (layout == 0)
        m_ijFile.Close();
    const std::string ixKept = platform::PathExists(ix) ? ix : std::string();
    // The records fit only the file set they were read from, so a different layout, index or table
    // rejects the kept version before any member below is changed.
    if (layout != kept->layout || (layout == 1 && ij != kept->ij) || ixKept != kept->ix)
        return false;
    m_rowCountSource = kFixedRows;
    m_algPath = alg;
    m_ixFile.set_path(ixKept);
    m_layout = layout;
    // The blocks are moved out of the kept entry, which must therefore leave the list. The erase
    // comes last because it invalidates the iterator the alignment is still read through.
    m_blocks = std::move(kept->blocks);
    m_alignment = kept->alignment;
    m_kept.erase(kept);
    return true;
}

// To be called before the alignment file is written: if another version shares it, the history
// gets a new entry and m_algPath moves to that name. No content is copied, as the writer produces
// the whole file. True means m_algPath may be written.
bool CPtCldEx::OwnAlignmentFile() {
    CHistoryFileEx* history = GetAlgHistory();
    if (history == nullptr || OwnsCurrentFile(*history, m_algPath))
        return true;
    const CHistoryFileEx before = *history;
    const std::string path = MakeHeldEntryPath(*history);
    if (path.empty()) {
        *history = before;
        return false;
    }
    // The writer replaces the empty file that holds the name.
    m_algPath = path;
    return true;
}

// Copy on write for the point file. If the open file belongs to this version alone, or there is no
// history or no file, nothing happens. Otherwise the file is copied to a new entry and the copy is
// opened.
bool CPtCldEx::OwnPointFile() {
    CHistoryFileEx* history = GetCl3History();
    const std::string open = m_file.GetFilePath();
    if (history == nullptr || open.empty() || OwnsCurrentFile(*history, open))
        return true;
    const CHistoryFileEx before = *history;
    const std::string path = MakeHeldEntryPath(*history);
    // Only the point file is opened again: the block records, the bits and the walk stay.
    if (!path.empty() && m_file.CopyFileTo(path) && m_file.Open(path))
        return true;
    RemoveQuietly(path);
    *history = before;
    // The failed attempt may have moved m_file off the original file, so it is opened again.
    m_file.Open(open);
    return false;
}

// Writes the new version through a temporary cloud. The plain layout rewrites the point file and
// drops emptied blocks; a grid writes a new index over the same point file and keeps every block.
// In a grid it also changes this cloud's own records, so the caller must hold a copy to restore on
// failure.
bool CPtCldEx::WriteWithoutSelected(const std::string& cl3_path, const std::string& ij_path,
                                    const std::string& ix_path, const std::string& alg_path) {
    CPtCldEx out;
    float maxI = -FLT_MAX;
    float minI = FLT_MAX;
    const auto widenIntensity = [&](float v) {
        maxI = std::max(maxI, v);
        minI = std::min(minI, v);
    };
    if (!IsGridLayout()) {
        if (!out.m_file.Create(cl3_path) || !out.m_file.WriteHeader(&m_file.header()))
            return false;
        CPtCldIXFile sourceIX;
        // A table that does not describe these blocks is not carried into the new version.
        bool withIX = !m_ixFile.path().empty() && sourceIX.Open(m_ixFile.path()) &&
                      sourceIX.sub_blocks().size() == m_blocks.size();
        // The table is addressed by block and point number, so each block must have the same count
        // in both files. One mismatch drops the table from the new version.
        for (std::size_t i = 0; withIX && i < m_blocks.size(); ++i)
            withIX = sourceIX.sub_blocks()[i].count == static_cast<std::int32_t>(m_blocks[i].count);
        if (withIX && !out.m_ixFile.Create(ix_path))
            return false;
        // Records are moved as stored bytes: the kept ones close up within the run buffer.
        const std::size_t recordBytes = static_cast<std::size_t>(m_file.RecordSize());
        // One buffer of 32768 records serves all blocks. With records of 28 bytes it would take
        // 917504 bytes.
        std::vector<unsigned char> run(kRunPoints * recordBytes);
        const double* M = m_alignment.matrix;
        // With an identity matrix the stored coordinates are already the aligned ones, and the
        // call to ApplyAlignment is saved for every point.
        const bool identity = M[0] == 1 && M[1] == 0 && M[2] == 0 && M[3] == 0 && M[4] == 0 &&
                              M[5] == 1 && M[6] == 0 && M[7] == 0 && M[8] == 0 && M[9] == 0 &&
                              M[10] == 1 && M[11] == 0;
        // The new file's length is known from the selection: it grows (and is reserved)
        // once, not once per block.
        const std::uint64_t r = m_file.RecordSize();
        std::uint64_t length = CL3_HEADER::kSize;
        for (const CPtCldBlock& block : m_blocks) {
            // The min guards an unsigned subtraction: 12 set bits on a block of 10 points give 0
            // left, where 10 - 12 would wrap to 4294967294.
            const std::uint32_t c =
                block.count - std::min(block.selection.GetSetCount(), block.count);
            // A block with nothing left takes no space, not even for its count. The writing loop
            // skips the same blocks, and the two must agree or the offsets would not match the
            // reserved length.
            if (c > 0)
                length += PTCLD_BLOCK_STATE::kSize + std::uint64_t{c} * r;
        }
        if (!out.m_file.SetLength(length))
            return false;
        std::uint64_t offset = CL3_HEADER::kSize;
        for (std::uint32_t i = 0; i < m_blocks.size(); ++i) {
            const CPtCldBlock& block = m_blocks[i];
            const std::uint32_t n = block.count;
            const std::uint32_t s = std::min(block.selection.GetSetCount(), n);
            const std::uint32_t c = n - s;
            if (c == 0)
                continue;
            // New block numbers close up over dropped blocks: if block 1 of 0, 1, 2 is emptied,
            // source block 2 is written as block 1. Source reads use i, table writes use k.
            const auto k = static_cast<std::int32_t>(out.m_blocks.size());
            if (withIX && !out.m_ixFile.AppendEntry(static_cast<std::int32_t>(c)))
                return false;
            out.m_blocks.emplace_back();
            CPtCldBlock& target = out.m_blocks.back();
            target.offset = offset;
            target.count = c;
            // Moves on to the next block written. With 28-byte records and 100 points kept, it
            // starts 2800 bytes plus one block state after this one.
            offset += PTCLD_BLOCK_STATE::kSize + std::uint64_t{c} * r;
            if (!out.m_file.WriteBlockCount(target.offset, c))
                return false;
            CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
            CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
            std::uint32_t p = 0;
            // Reads the block in runs: 70000 points take runs of 32768, 32768 and 4464. Deleted
            // records are read as well and skipped in the buffer.
            for (std::uint32_t first = 0; first < n;) {
                const std::uint32_t count =
                    std::min<std::uint32_t>(static_cast<std::uint32_t>(kRunPoints), n - first);
                if (!m_file.ReadRecordBytes(block.offset, first, run.data(), count))
                    return false;
                std::size_t kept = 0;
                for (std::uint32_t j = 0; j < count; ++j) {
                    const std::uint32_t at = first + j;
                    // A bit array shorter than the block is not read past its end; points beyond
                    // it count as not selected and are kept.
                    if (s > 0 && at < block.selection.GetCount() && block.selection.Test(at))
                        continue;
                    const unsigned char* record = run.data() + std::size_t{j} * recordBytes;
                    float intensity = 0;
                    // A record starts with three 8-byte coordinates, so the intensity is at byte
                    // 24. It is copied out because the byte buffer gives no alignment for a float.
                    std::memcpy(&intensity, record + 24, 4);
                    widenIntensity(intensity);
                    // Extents can only change if a point was removed, so an untouched block skips
                    // this and takes over its old ones after the loop.
                    if (s > 0) {
                        PTCLD_POINT point;
                        std::memcpy(&point.x, record, 8);
                        std::memcpy(&point.y, record + 8, 8);
                        std::memcpy(&point.z, record + 16, 8);
                        WidenBounds(max, min, identity ? point : *ApplyAlignment(&point));
                    }
                    if (withIX) {
                        std::int32_t value = 0;
                        // The value follows its point to the new number: p counts the points
                        // written in earlier runs and kept those of this run. Point 5 with two
                        // deleted before it becomes point 3.
                        if (!sourceIX.GetValue(static_cast<std::int32_t>(i),
                                               static_cast<std::int32_t>(at), value) ||
                            !out.m_ixFile.SetValue(k, static_cast<std::int32_t>(p + kept), value))
                            return false;
                    }
                    // Since kept never passes j, a record moves only towards the front and
                    // overwrites one already handled. With record 1 of 0 to 3 deleted, 2 moves to
                    // 1 and 3 to 2.
                    if (kept != j)
                        std::memmove(run.data() + kept * recordBytes, record, recordBytes);
                    ++kept;
                }
                if (kept > 0 && !out.m_file.WriteRecordBytes(target.offset, p, run.data(), kept))
                    return false;
                p += static_cast<std::uint32_t>(kept);
                first += count;
            }
            if (s == 0) {
                max = block.max;
                min = block.min;
            }
            target.max = max;
            target.min = min;
        }
        if (withIX)
            out.m_ixFile.Close();
        sourceIX.Close();
        // The header written at the start was the source's. Only now is the number of blocks that
        // still have points known, so it is written a second time.
        out.m_file.header().block_count = static_cast<std::int32_t>(out.m_blocks.size());
        if (!out.m_file.WriteHeader())
            return false;
    } else {
        if (!out.m_ijFile.Create(ij_path) || !out.m_ijFile.WriteHeader(&m_ijFile.header()) ||
            !out.m_ijFile.Resize())
            return false;
        out.m_blocks = m_blocks;
        const std::int32_t bs = m_ijFile.header().block_size;
        // The file stores block_size by block_size cells for a block, even one with fewer rows or
        // columns in use.
        std::vector<std::int32_t> cells(static_cast<std::size_t>(bs) *
                                        static_cast<std::size_t>(bs));
        for (std::uint32_t i = 0; i < m_blocks.size(); ++i) {
            CPtCldBlock& block = m_blocks[i];
            CPtCldBlock& target = out.m_blocks[i];
            const auto a = static_cast<std::int32_t>(i);
            const std::uint32_t s = block.selection.GetSetCount();
            const std::int32_t rows = GetBlockRowCount(i);
            const std::int32_t columns = GetBlockColCount(i);
            // The buffer is shared by all blocks, so it is cleared to keep cells of the previous
            // one out.
            std::fill(cells.begin(), cells.end(), 0);
            if (!m_ijFile.ReadCells(a, 0, cells.data(), cells.size(), 0))
                return false;
            CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
            CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
            std::int32_t kept = 0;
            for (std::int32_t r = 0; r < rows; ++r) {
                for (std::int32_t col = 0; col < columns; ++col) {
                    // Bits are packed by the columns in use, while cells are stored with a stride
                    // of the full block size. With block size 4 and 3 columns, row 2, column 1 is
                    // bit 7 but cell 9.
                    const auto b = static_cast<std::uint32_t>(r * columns + col);
                    std::int32_t& cell = cells[static_cast<std::size_t>(r) * bs + col];
                    // A damaged index may name a record of another block or none.
                    const std::int32_t q =
                        cell < 0 || static_cast<std::uint32_t>(cell) > block.count ? 0 : cell;
                    const bool selected =
                        s > 0 && b < block.selection.GetCount() && block.selection.Test(b);
                    // A cell holds a record number counted from 1, and 0 means no point. Deleting
                    // writes 0 here and leaves the record in the point file, where the previous
                    // version still uses it.
                    if (q < 1 || selected) {
                        cell = 0;
                        block.flags.Set(b, false);
                        continue;
                    }
                    cell = q;
                    ++kept;
                    const PTCLD_POINT* point =
                        GetTransformedPoint(i, static_cast<std::uint64_t>(q - 1));
                    if (point == nullptr)
                        return false;
                    widenIntensity(point->intensity);
                    WidenBounds(max, min, *point);
                }
            }
            // An emptied grid block stays in the index, so its inverted starting box is replaced
            // by zeros before it is stored.
            if (kept == 0) {
                max.Set(0, 0, 0);
                min.Set(0, 0, 0);
            } else if (s == 0) {
                max = block.max;
                min = block.min;
            }
            // Only valid drops to the cells still filled; count stays, as it describes the records
            // in the shared point file.
            target.valid = kept;
            target.max = block.max = max;
            target.min = block.min = min;
            block.selection.Clear();
            if (!out.m_ijFile.WriteBlockRecord(a, PTCLD_IJ_BLOCK{block.I, block.J, kept}) ||
                !out.m_ijFile.WriteCells(a, 0, cells.data(), cells.size(), 0))
                return false;
        }
        out.m_ijFile.Close();
    }
    // The placement is carried over unchanged; only the intensity range is taken anew from the
    // points that were kept.
    out.m_alignment = m_alignment;
    out.m_alignment.max_intensity = maxI;
    out.m_alignment.min_intensity = minI;
    out.WriteAlgFile(alg_path);
    return true;
}

// All five histories step together, so that their current entries again describe one version
// before the files are reloaded.
bool CPtCldEx::UndoFiles() {
    if (m_owner == nullptr)
        return false;
    for (CHistoryFileEx* history :
         {GetCl3History(), GetIJHistory(), GetAlgHistory(), GetIXHistory(), GetNameHistory()})
        history->Undo();
    ReloadFromHistory();
    return true;
}

bool CPtCldEx::RedoFiles() {
    if (m_owner == nullptr)
        return false;
    for (CHistoryFileEx* history :
         {GetCl3History(), GetIJHistory(), GetAlgHistory(), GetIXHistory(), GetNameHistory()})
        history->Redo();
    ReloadFromHistory();
    return true;
}

// Brings the open files in line with the current history entries. It tries the cheapest way first:
// nothing if the same files are open, then a kept version, then a full open.
bool CPtCldEx::ReloadFromHistory() {
    if (m_owner == nullptr)
        return true;
    const std::string cl3 = ExistingOrEmpty(GetCl3History()->GetCurrentPath());
    const std::string ij = ExistingOrEmpty(GetIJHistory()->GetCurrentPath());
    const std::string ix = ExistingOrEmpty(GetIXHistory()->GetCurrentPath());
    const std::string alg = ExistingOrEmpty(GetAlgHistory()->GetCurrentPath());
    const std::string name = GetNameHistory()->GetCurrentPath();
    if (name != m_name)
        m_name = name;
    bool same =
        platform::EqualsNoCase(cl3, m_file.GetFilePath()) && platform::EqualsNoCase(alg, m_algPath);
    // Grid versions can share the point file, so the index path has to match as well.
    if (IsGridLayout())
        same = same && platform::EqualsNoCase(ij, m_ijFile.GetFilePath());
    if (same)
        return true;
    // Another entry in the histories may name a file that holds something else now.
    const std::string listing = VersionListing();
    if (listing != m_keptListing)
        m_kept.clear();
    m_keptListing = listing;
    // Must come before the restore, which overwrites the current records; this way a redo after an
    // undo can find them.
    KeepCurrentVersion();
    if (RestoreKeptVersion(cl3, ij, ix, alg))
        return true;
    // A fresh open starts every point flagged and none selected, so undo costs the blocks'
    // records, not a pass over the points.
    std::vector<KeptVersion> kept = std::move(m_kept);
    Open(cl3, ij, ix, alg, true);
    // The kept versions were set aside during Open and go back now, so whatever Open does to
    // m_kept cannot lose them.
    m_kept = std::move(kept);
    return true;
}

// With an empty folder the current version is copied to the histories' current paths and the cloud
// goes on working there. With a folder the set is exported under the document's file name and the
// cloud stays on its own files.
bool CPtCldEx::SaveFileSet(const std::string& folder) {
    if (m_owner == nullptr)
        return false;
    std::string cl3, ij, ix, alg;
    if (folder.empty()) {
        cl3 = GetCl3History()->GetCurrentPath();
        ij = GetIJHistory()->GetCurrentPath();
        ix = GetIXHistory()->GetCurrentPath();
        alg = GetAlgHistory()->GetCurrentPath();
    } else {
        std::string base = folder;
        if (base.back() != '/')
            base += '/';
        cl3 = base + SplitPath(GetHistoryCl3Path(), 0);
        ij = MakeIJFileName(cl3, 0);
        ix = MakeIXFileName(cl3, 0);
        alg = MakeAlgFileName(cl3, 0);
    }
    // Noted before copying, because both the way back after a failure and the end of an export
    // need the paths the cloud worked on.
    const std::string ownCl3 = m_file.GetFilePath();
    const std::string ownIJ = m_ijFile.GetFilePath();
    bool copied = true;
    if (!ownCl3.empty() && !cl3.empty())
        copied = m_file.CopyFileTo(cl3) && copied;
    if (!ownIJ.empty() && !ij.empty())
        copied = m_ijFile.CopyFileTo(ij) && copied;
    if (!m_ixFile.path().empty() && !ix.empty() && !platform::EqualsNoCase(m_ixFile.path(), ix)) {
        // The table is copied by path and not through its object, so it is closed first.
        m_ixFile.Close();
        // Shown as the other files' copies are: a failure here went without a word.
        platform::FileException error(platform::FileException::Cause::None, ix);
        if (!platform::CopyFile(m_ixFile.path(), ix, false, &error)) {
            platform::ReportError(platform::FileException(error.cause(), ix, error.os_error()));
            copied = false;
        }
    }
    // The alignment file is written from memory and not copied, so the saved set has the alignment
    // and block records as they are now.
    if (!alg.empty())
        copied = ::WriteAlgFile(alg, m_alignment, m_blocks) && copied;
    // Names held for files this cloud does not have.
    DropEmptyFile(ij);
    DropEmptyFile(ix);
    if (folder.empty()) {
        // A copy that failed part way must not become the version the cloud works on.
        if (!copied) {
            Open(ownCl3, ownIJ, m_ixFile.path(), m_algPath, true);
            return false;
        }
        return Open(cl3, ExistingOrEmpty(ij), ExistingOrEmpty(ix), alg, true);
    }
    bool reopened = true;
    // After an export the cloud's own point and index files are opened again. The result is true
    // only if these opens and all the copies worked.
    if (!ownCl3.empty())
        reopened = m_file.Open(ownCl3) && reopened;
    if (!ownIJ.empty())
        reopened = m_ijFile.Open(ownIJ) && reopened;
    return reopened && copied;
}

// Swaps each open file that is not the document file with the document file, so the document names
// hold the open version and the other names hold what the document had. Then everything is opened
// under the document names.
bool CPtCldEx::SyncFilesWithHistory() {
    if (m_owner == nullptr)
        return false;
    struct Member {
        CHistoryFileEx* history;
        std::string open;
    };
    // The order counts: the loop below picks the file to close by its position here.
    Member members[4] = {{GetCl3History(), m_file.GetFilePath()},
                         {GetIJHistory(), m_ijFile.GetFilePath()},
                         {GetIXHistory(), m_ixFile.path()},
                         {GetAlgHistory(), m_algPath}};
    for (int k = 0; k < 4; ++k) {
        Member& member = members[k];
        const std::string document = member.history->GetDocumentPath();
        if (member.open.empty() || platform::EqualsNoCase(member.open, document))
            continue;
        // The file is closed before it is renamed, since a platform such as Windows may refuse to
        // rename an open file. The alignment entry has only a path here, so there is nothing to
        // close.
        if (k == 0)
            m_file.Close();
        else if (k == 1)
            m_ijFile.Close();
        else if (k == 2)
            m_ixFile.Close();
        const std::string temp =
            platform::GetTempFileName(SplitPath(document, 5), SplitPath(document, 1), 0);
        if (temp.empty())
            return false;
        // The temporary name must be free, or the rename onto it could fail.
        RemoveQuietly(temp);
        // A three-way swap: if the document holds A and the open file B, A goes to the temporary
        // name, B to the document, and A to the name B had. The history entry is swapped
        // afterwards to match.
        RenameQuietly(document, temp);
        RenameQuietly(member.open, document);
        RenameQuietly(temp, member.open);
        member.history->SwapDocumentEntry();
    }
    // Without a point file under the document name there is no cloud to open. The other three
    // files may be missing and are then passed as empty paths.
    const std::string cl3 = GetHistoryCl3Path();
    if (cl3.empty() || !platform::PathExists(cl3))
        return false;
    return Open(cl3, ExistingOrEmpty(GetHistoryIJPath()), ExistingOrEmpty(GetHistoryIXPath()),
                ExistingOrEmpty(GetHistoryAlgPath()), true);
}

bool CPtCldEx::SaveHistorySnapshots() {
    if (m_owner == nullptr)
        return false;
    for (CHistoryFileEx* history :
         {GetCl3History(), GetIJHistory(), GetAlgHistory(), GetIXHistory(), GetNameHistory()})
        history->Advance(true, false);
    // This history stores the name itself, not a file, so its entry is filled from m_name after
    // the step.
    GetNameHistory()->SetCurrentEntry(m_name);
    return true;
}
