// Reorganising a single-block cloud into blocks: a grid into tiles of 256 x 256 cells, an
// unstructured cloud into blocks of 65,536 points.
//
// The new files are built beside the files they replace and put in their place together
// only when all of them are complete; a cancel, a failure or a failed rename leaves the
// whole set as it was.
#include <algorithm>
#include <cfloat>
#include <climits>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud.h"
#include "pointcloud/file_set_replacement.h"
#include "workspace/paths.h"

namespace {

constexpr int kPlane = 0;

std::string OrganizingStatus(const std::string& cl3_path) {
    return SplitPath(cl3_path, 1) + " " + "Organizing...";
}

// Without a progress sink there is nobody to ask, so a null pointer counts as "not cancelled" and
// the split runs to its end.
bool Cancelled(platform::ProgressSink* progress) {
    return progress != nullptr && progress->CheckCancelButton();
}

// Grows the corners to take in p. The caller must start from an inverted box (max at -DBL_MAX, min
// at DBL_MAX), so that the first point sets both corners.
void Widen(CXYZ0& max, CXYZ0& min, const PTCLD_POINT& p) {
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
}

}  // namespace

// Returns 0 when the cloud does not open, the user cancels or a file step fails. Returns 1 when
// the split is done, and also when the cloud does not have exactly one block and so is left alone.
// Returns 2 when the single block is already small enough.
int CPtCldEx::OpenAndSplitBlocks(const std::string& work_folder, const std::string& cl3_path,
                                 const std::string& ij_path, std::string& ix_path,
                                 std::string& alg_path, bool delete_old,
                                 platform::ProgressSink* progress) {
    if (!Open(cl3_path, ij_path, ix_path, alg_path, true))
        return 0;
    // Filled in only after Open, which therefore sees the paths as the caller gave them. Both
    // strings are references, so the caller gets the derived names back; the .ij name is const and
    // its fallback stays local.
    if (alg_path.empty())
        alg_path = MakeAlgFileName(cl3_path, 0);
    if (ix_path.empty())
        ix_path = MakeIXFileName(cl3_path, 0);
    if (m_layout == 1) {
        const std::string ij = ij_path.empty() ? MakeIJFileName(cl3_path, 0) : ij_path;
        return SplitGridBlocks(work_folder, cl3_path, ij, alg_path, delete_old, progress);
    }
    return SplitRandomBlocks(work_folder, cl3_path, ix_path, alg_path, delete_old, progress);
}

// Cuts the grid into tiles row by row, copying the points unaligned and carrying the alignment
// matrix over to the new set. Cells without a point take no room in the new point file.
int CPtCldEx::SplitGridBlocks(const std::string& work_folder, const std::string& cl3_path,
                              const std::string& ij_path, const std::string& alg_path,
                              bool delete_old, platform::ProgressSink* progress) {
    if (m_blocks.size() != 1)
        return 1;
    constexpr std::int32_t T = kSplitTileSize;
    // Both sides must fit for the grid to stay whole: 256 x 256 is left alone, 257 x 10 is split.
    if (GetBlockRowCount(0) <= T && GetBlockColCount(0) <= T)
        return 2;
    const std::int32_t Nr = m_ijFile.header().rows;
    const std::int32_t Nc = m_ijFile.header().columns;
    // A single block holds at most bs x bs cells: a larger grid is a damaged header, and
    // would have the split write tiles for cells that do not exist.
    if (Nr > m_ijFile.header().block_size || Nc > m_ijFile.header().block_size)
        return 0;

    FileSetReplacement replacement;
    const std::string cl3_side = replacement.Add(cl3_path);
    const std::string ij_side = replacement.Add(ij_path);
    const std::string alg_side = replacement.Add(alg_path);
    if (cl3_side.empty() || ij_side.empty() || alg_side.empty())
        return 0;

    CPtCldEx N;
    if (!N.m_file.Create(cl3_side) || !N.m_ijFile.Create(ij_side))
        return 0;
    N.m_layout = 1;
    N.m_alignment.max_intensity = m_alignment.max_intensity;
    N.m_alignment.min_intensity = m_alignment.min_intensity;
    // The points are copied raw below, so the new set needs the same matrix to place them where
    // they were.
    std::copy(std::begin(m_alignment.matrix), std::end(m_alignment.matrix), N.m_alignment.matrix);
    PTCLD_IJ_HEADER ij_header = N.m_ijFile.header();
    ij_header.block_size = T;
    ij_header.block_count = 0;
    N.m_ijFile.CopyHeaderFrom(ij_header);

    // floor + 1, not ceil: a side that is a multiple of 256 gets one more, empty, tile row.
    const std::int32_t g = Nr / T + 1;
    const std::int32_t h = Nc / T + 1;
    if (progress != nullptr) {
        progress->SetStatus(OrganizingStatus(cl3_path));
        progress->SetRange(0, g * h);
    }
    for (std::int32_t I = 0; I < g; ++I) {
        for (std::int32_t J = 0; J < h; ++J) {
            if (Cancelled(progress))
                return 0;
            if (progress != nullptr)
                progress->SetPos(I * h + J);
            // Each tile adds one block to both files in step, so one index serves the point block
            // and its cell table (b and Nb).
            if (!N.AddBlock(kSplitBlockPoints) || !N.m_ijFile.AddIJBlock(I, J))
                return 0;
            const std::uint32_t b = N.GetBlockCount() - 1;
            const std::int32_t Nb = static_cast<std::int32_t>(b);
            // Inverted on purpose: any point replaces both corners, and a tile that stays empty
            // can be recognised afterwards by min.x > max.x.
            CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
            CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
            std::int32_t n = 0;
            // The last tile takes what is left. With Nr = 600 the tiles have 256, 256 and 88 rows;
            // with Nr = 512 the third has 0 rows, so its loops do nothing and an empty block is
            // recorded.
            const std::int32_t rows = std::min(T, Nr - T * I);
            const std::int32_t columns = std::min(T, Nc - T * J);
            for (std::int32_t r = 0; r < rows; ++r) {
                for (std::int32_t c = 0; c < columns; ++c) {
                    // Tile coordinates are turned back into those of the whole grid: I = 1, r = 3
                    // reads source row 259. The index found is 1-based, with 0 for a cell without
                    // a point.
                    const std::int32_t q = GetPointIndex(0, T * I + r, T * J + c);
                    const PTCLD_POINT* raw =
                        q == 0 ? nullptr : GetRawPoint(0, static_cast<std::uint64_t>(q - 1));
                    // New cells read 0 already: only cells with a point are written.
                    if (raw == nullptr)
                        continue;
                    ++n;
                    // The cell holds the 1-based number and the point goes one place lower: the
                    // first filled cell of a tile gets 1 and its point position 0. Changing only
                    // one of the two would shift every lookup.
                    if (!N.m_ijFile.SetCell(Nb, r, c, n, kPlane) ||
                        !N.WritePointAt(b, static_cast<std::uint64_t>(n - 1), *raw, kPlane)) {
                        return 0;
                    }
                    // The corners are taken from aligned coordinates, although the file keeps the
                    // raw ones.
                    Widen(max, min, *ApplyAlignment(raw));
                }
            }
            // An empty tile must not keep the huge starting values, which would spoil any extent
            // built from its corners.
            if (min.x > max.x) {
                max.Set(0, 0, 0);
                min.Set(0, 0, 0);
            }
            CPtCldBlock& block = N.m_blocks[b];
            if (!N.m_file.EnsureLength(block.offset, static_cast<std::uint32_t>(n)))
                return 0;
            block.count = static_cast<std::uint32_t>(n);
            // Equal to the count because only filled cells were copied.
            block.valid = n;
            block.I = I;
            block.J = J;
            block.max = max;
            block.min = min;
            if (!N.m_ijFile.WriteBlockRecord(Nb, PTCLD_IJ_BLOCK{I, J, n}))
                return 0;
        }
    }
    if (progress != nullptr)
        progress->SetPos(g * h);

    // The instrument and scan fields of the header stay with the points.
    CL3_HEADER header = m_file.header();
    header.SetVersion(kCl3Version);
    header.color = 1;
    header.block_count = static_cast<std::int32_t>(N.m_blocks.size());
    if (!N.m_file.WriteHeader(&header))
        return 0;
    // Taken afresh, since the earlier copy still says block_count = 0 and writing it would lose
    // the tiles added since.
    ij_header = N.m_ijFile.header();
    ij_header.rows = Nr;
    ij_header.columns = Nc;
    ij_header.block_size = T;
    if (!N.m_ijFile.WriteHeader(&ij_header))
        return 0;
    if (!N.WriteAlgFile(alg_side))
        return 0;

    // Both sets let go of their files before Commit, because files still open can block the
    // exchange on some platforms.
    N.m_file.Close();
    N.m_ijFile.Close();
    m_file.Close();
    m_ijFile.Close();
    if (!replacement.Commit(work_folder, SplitPath(cl3_path, 1), !delete_old)) {
        // The old set is back in place: open it again as it was.
        platform::ReportError(replacement.failure());
        return 0;
    }
    return 1;
}

// Deals the points out in walk order, filling one block before starting the next. Unlike the grid
// split, it writes the points with the alignment already applied.
int CPtCldEx::SplitRandomBlocks(const std::string& work_folder, const std::string& cl3_path,
                                const std::string& /*ix_path*/, const std::string& alg_path,
                                bool delete_old, platform::ProgressSink* progress) {
    if (m_blocks.size() != 1)
        return 1;
    const std::uint64_t count = GetTotalPointCount(UINT32_MAX);
    // 65,536 points stay as they are; 65,537 give two blocks, the second with a single point.
    if (count <= kSplitBlockPoints)
        return 2;

    FileSetReplacement replacement;
    const std::string cl3_side = replacement.Add(cl3_path);
    const std::string alg_side = replacement.Add(alg_path);
    if (cl3_side.empty() || alg_side.empty())
        return 0;

    CPtCldEx N;
    if (!N.m_file.Create(cl3_side))
        return 0;
    N.m_layout = 0;
    if (progress != nullptr) {
        progress->SetStatus(OrganizingStatus(cl3_path));
        // The sink takes an int, so larger counts are capped here and in each later position.
        progress->SetRange(0, static_cast<int>(std::min<std::uint64_t>(count, INT_MAX)));
        progress->SetPos(0);
    }
    // The walk obeys both settings. A display step above 1 left over from viewing would thin the
    // points, and the new files would lack the skipped ones.
    SetAccessMode(0);
    SetDisplayStep(1);
    std::uint64_t written = 0;
    const PTCLD_POINT* p = GetFirstCloudPoint(1);
    // A block is added only while a point is waiting, so 131,072 points make exactly two blocks
    // with no empty one behind them.
    while (p != nullptr) {
        if (!N.AddBlock(kSplitBlockPoints))
            return 0;
        const std::uint32_t b = N.GetBlockCount() - 1;
        std::uint32_t k = 0;
        // k is the place within the block, written the total over all blocks. When the block is
        // full, p already holds the first point of the next one and must not be fetched again.
        for (; p != nullptr && k < kSplitBlockPoints; ++k, ++written) {
            // Cancel and progress are looked at once per 100 points, to keep their cost out of the
            // copying.
            if (written % 100 == 0) {
                if (Cancelled(progress))
                    return 0;
                if (progress != nullptr)
                    progress->SetPos(static_cast<int>(std::min<std::uint64_t>(written, INT_MAX)));
            }
            if (!N.WritePointAt(b, k, *p, kPlane))
                return 0;
            p = GetNextCloudPoint(1);
        }
        if (!N.m_file.EnsureLength(N.m_blocks[b].offset, k))
            return 0;
        // Must be set before the extents are computed and the files finished, as nothing else here
        // tells how far the block is filled.
        N.m_blocks[b].count = k;
    }
    if (progress != nullptr)
        progress->SetPos(static_cast<int>(std::min<std::uint64_t>(written, INT_MAX)));

    // The points now carry the alignment: the new set's matrix is the identity.
    N.ComputeExtents();
    // Starts from the old header to keep its other fields; the block count has to come from the
    // new set.
    CL3_HEADER header = m_file.header();
    header.SetVersion(kCl3Version);
    header.color = 1;
    header.block_count = static_cast<std::int32_t>(N.m_blocks.size());
    if (!N.m_file.WriteHeader(&header))
        return 0;
    if (!N.WriteAlgFile(alg_side))
        return 0;

    // Only now, with the walk finished and the header copied, can the source be closed; the
    // exchange follows once the new point file is closed too.
    Close();
    N.m_file.Close();
    if (!replacement.Commit(work_folder, SplitPath(cl3_path, 1), !delete_old)) {
        platform::ReportError(replacement.failure());
        return 0;
    }
    return 1;
}
