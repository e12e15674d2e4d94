// PTX text scans: a header (grid rows, grid columns, scanner position and axes, the 4 x 4
// matrix by columns) and one line per grid cell, row after row, "0 0 0 0 0 0 0" for a
// missing return. Point lines carry the stored scanner coordinates; the header's matrix
// maps them into the model.
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "pointcloud/cloud.h"
#include "pointcloud/import_support.h"

using namespace ptcld_import;

namespace {

// Cuts the text at the end of the buffer instead of overrunning it, since snprintf never writes
// more than the size it is given.
std::string Printf(const char* format, double a, double b, double c) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

std::string Printf(const char* format, double a, double b, double c, double d) {
    char buffer[320];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

// The block of each block cell of the grid, 1-based, 0 where the set has none.
struct BlockTable {
    // Edge length of a block in cells. At divides by it, so ExportPtx fills it with at least 1.
    std::int32_t bs = 1;
    std::int32_t block_rows = 0;
    std::int32_t block_columns = 0;
    // Row-major over the block grid. An entry is the index into m_blocks plus one, so that 0 stays
    // free for "no block".
    std::vector<std::uint32_t> entries;

    // Takes 0-based cell coordinates. With bs 256 and 4 block columns, cell (300, 10) lies in
    // block row 1, block column 0 and reads entry 4. Cells past the last block row or column give
    // 0, but negative coordinates are not caught.
    std::uint32_t At(std::int32_t r, std::int32_t c) const {
        const std::int32_t I = r / bs;
        const std::int32_t J = c / bs;
        if (I >= block_rows || J >= block_columns)
            return 0;
        return entries[std::size_t(I) * std::size_t(block_columns) + std::size_t(J)];
    }
};

}  // namespace

// Writes the grid as one scan, taking each step-th row and column. The header states the line
// count before any point is written, so the crop and the cell counts must be settled first. With
// crop the grid is walked twice: once to find the bounds of the cells that pass, once to write
// them. Returns false for a cloud without grid layout and when a write or the final flush throws.
bool CPtCldEx::ExportPtx(platform::StdioFile& file, std::int32_t step, bool crop, std::int32_t mode,
                         platform::ProgressSink* progress) {
    if (!IsGridLayout())
        return false;
    // A step of zero or less counts as 1; the loops below add n and would otherwise not advance.
    const std::int32_t n = std::max(1, step);
    if (progress != nullptr)
        progress->SetStatus(FileStatus(file.GetFilePath(), kIdsExporting));
    std::int32_t Gr = 0;
    std::int32_t Gc = 0;
    GetGridSize(Gr, Gc);
    BlockTable table;
    table.bs = std::max(1, m_ijFile.header().block_size);
    GetBlockGridDims(table.block_rows, table.block_columns);
    table.entries.assign(std::size_t(table.block_rows) * std::size_t(table.block_columns), 0);
    for (std::uint32_t b = 0; b < m_blocks.size(); ++b) {
        const CPtCldBlock& block = m_blocks[b];
        // Blocks with a position outside the block grid are left out, which keeps the index inside
        // the table. If two blocks claim the same position, the later one wins.
        if (block.I >= 0 && block.I < table.block_rows && block.J >= 0 &&
            block.J < table.block_columns) {
            table.entries[std::size_t(block.I) * std::size_t(table.block_columns) +
                          std::size_t(block.J)] = b + 1;
        }
    }
    // The mode is state of the cloud object, not of this export, so it is put back after the
    // loops, also when a write has thrown.
    const std::int32_t saved_mode = m_accessMode;
    SetAccessMode(mode);
    const std::int32_t bs = table.bs;
    // The stored point of a cell that passes the mode's test, or null.
    const auto cell_point = [&](std::int32_t r, std::int32_t c) -> const PTCLD_POINT* {
        const std::uint32_t entry = table.At(r, c);
        if (entry == 0)
            return nullptr;
        const std::uint32_t b = entry - 1;
        // Point numbers in the grid start at 1, and anything lower is an empty cell.
        // GetPointByMode serves only as the test here; the point handed out is the raw one,
        // because the file carries stored coordinates next to the matrix.
        const std::int32_t q = GetPointIndex(b, r % bs, c % bs);
        if (q < 1 || GetPointByMode(b, r % bs, c % bs, 1) == nullptr)
            return nullptr;
        return GetRawPoint(b, static_cast<std::uint64_t>(q - 1));
    };

    // Bounds are 1-based and inclusive, while cell_point takes 0-based cells; hence the r + 1
    // below and the r0 - 1 where the writing loop starts.
    std::int32_t r0 = 1, r1 = Gr, c0 = 1, c1 = Gc;
    // Rounds up, because the first row is always taken: 10 rows with step 3 give rows 1, 4, 7 and
    // 10, so (10 + 2) / 3 = 4.
    std::int64_t written_rows = (std::int64_t{Gr} + n - 1) / n;
    std::int64_t written_columns = (std::int64_t{Gc} + n - 1) / n;
    if (crop) {
        // The bounds start inverted, so the first passing cell sets all four, and r1 still at 0
        // afterwards means that no cell passed.
        r0 = INT32_MAX;
        r1 = 0;
        c0 = INT32_MAX;
        c1 = 0;
        for (std::int32_t r = 0; r < Gr; ++r) {
            for (std::int32_t c = 0; c < Gc; ++c) {
                if (cell_point(r, c) == nullptr)
                    continue;
                r0 = std::min(r0, r + 1);
                r1 = std::max(r1, r + 1);
                c0 = std::min(c0, c + 1);
                c1 = std::max(c1, c + 1);
            }
        }
        if (r1 == 0) {
            // No cell passes: an empty scan of 0 x 0 cells.
            r0 = 1;
            c0 = 1;
            written_rows = 0;
            written_columns = 0;
        } else {
            // Rows snap inwards to multiples of the step: with n = 3, rows 4 to 11 become 6 to 9,
            // two rows. If no multiple lies between them, as for rows 4 to 5, r0 becomes 6 and r1
            // becomes 3, and the count comes out as 0. Columns are not snapped; they start at the
            // first passing column.
            r0 = (r0 + n - 1) / n * n;
            r1 = r1 / n * n;
            written_rows = std::max(0, (r1 - r0) / n + 1);
            written_columns = (c1 - c0) / n + 1;
        }
    }
    bool ok = true;
    try {
        if (progress != nullptr) {
            progress->SetRange(0, r1 - r0 + 1);
            progress->SetStatus(
                GridStatus(file.GetFilePath(), written_rows, written_columns, kIdsExporting));
        }
        // The matrix is held row by row, so elements 3, 7 and 11 are the translation, written as
        // the scanner position. Stepping the index by 4 walks down a column, which puts one column
        // on each text line; the translation thus ends up on the last of the four matrix lines.
        const double* M = m_alignment.matrix;
        std::string head = std::to_string(written_rows) + "\n" + std::to_string(written_columns) +
                           "\n" + Printf("%f %f %f\n", M[3], M[7], M[11]);
        for (int k = 0; k < 3; ++k)
            head += Printf("%lf %lf %lf\n", M[k], M[4 + k], M[8 + k]);
        for (int k = 0; k < 4; ++k)
            head += Printf("%lf %lf %lf %lf\n", M[k], M[4 + k], M[8 + k], M[12 + k]);
        file.WriteString(head);
        std::string line;
        char buffer[256];
        // Must visit exactly as many rows as the header announced. The test on written_rows keeps
        // an empty scan from writing cells.
        for (std::int32_t i = r0 - 1; i < r1 && written_rows > 0; i += n) {
            if (Cancelled(progress))
                break;
            if (progress != nullptr)
                progress->SetPos(i - r0 + 2);
            line.clear();
            for (std::int32_t j = c0 - 1; j < c1; j += n) {
                const PTCLD_POINT* p = cell_point(i, j);
                if (p == nullptr) {
                    // A skipped cell still needs its line, since a reader finds the row and column
                    // of a point only by counting lines.
                    line += "0 0 0 0 0 0 0\n";
                    continue;
                }
                std::snprintf(buffer, sizeof buffer, "%.6lf %.6lf %.6lf %f %d %d %d\n", p->x, p->y,
                              p->z, static_cast<double>(p->intensity), int{p->R}, int{p->G},
                              int{p->B});
                line += buffer;
            }
            file.WriteString(line);
        }
    } catch (const platform::FileException&) {
        ok = false;
    }
    SetAccessMode(saved_mode);
    // Flushing can fail on its own after all writes succeeded, for instance on a full disk, so it
    // has its own handler and also decides the result.
    try {
        file.Flush();
    } catch (const platform::FileException&) {
        ok = false;
    }
    return ok;
}

// Reads scan after scan until the file ends or a scan of no cells appears, and turns each into its
// own set of cloud, grid and alignment files. The three name lists grow in step, one entry per
// finished scan, and entries already there on entry are left alone. A cancel counts as a failure
// and also removes the scans finished before it.
bool CPtCldEx::ImportPtxText(const std::string& ptx_path, const std::string& base_path,
                             std::vector<std::string>& cl3_names,
                             std::vector<std::string>& ij_names,
                             std::vector<std::string>& alg_names,
                             platform::ProgressSink* progress) {
    platform::StdioFile file;
    if (!file.Open(ptx_path, platform::open_flags::kRead | platform::open_flags::kText))
        return false;
    // Marks where this call's names begin, so fail removes only files made here and cuts the lists
    // back to their old length.
    const std::size_t listed = cl3_names.size();
    std::string cl3;
    std::string ij;
    std::string alg;
    // Every failure removes what this call made: a caller that gets false opens nothing.
    const auto fail = [&] {
        // Closes first, because the files of the current scan may still be open when they are to
        // be deleted.
        Close();
        RemoveFiles({cl3, ij, alg});
        for (std::size_t k = listed; k < cl3_names.size(); ++k)
            RemoveFiles({cl3_names[k], ij_names[k], alg_names[k]});
        cl3_names.resize(listed);
        ij_names.resize(listed);
        alg_names.resize(listed);
        return false;
    };
    LineReader reader(file);
    std::string_view line;
    try {
        for (;;) {
            if (!reader.Next(line))
                return true;
            // A file that ends before this line is a normal end. Once a nonzero row count has been
            // read, a missing line in the rest of the header is a failure.
            const std::int64_t Nr = ParseInt(line);
            // A scan of no rows ends the file: also a blank line after the last scan, which
            // has no column count after it.
            if (Nr == 0)
                return true;
            if (!reader.Next(line))
                return fail();
            const std::int64_t Nc = ParseInt(line);
            if (Nr * Nc == 0)
                return true;
            if (progress != nullptr) {
                progress->SetRange(0, static_cast<int>(std::max<std::int64_t>(0, Nr)));
                progress->SetStatus(GridStatus(ptx_path, Nr, Nc, kIdsImporting));
            }
            cl3.clear();
            ij.clear();
            alg.clear();
            // Every cell is at least a line end: a grid the rest of the file cannot hold
            // is damaged, and its count would size the new files.
            const std::uint64_t left =
                file.GetLength() - std::min(file.GetLength(), reader.Position());
            if (Nr < 0 || Nc < 0 || std::uint64_t(Nr * Nc) > left ||
                !Create(base_path, static_cast<std::int32_t>(Nr), static_cast<std::int32_t>(Nc))) {
                return fail();
            }
            // From here on fail can remove this scan's files, as their paths are now known.
            cl3 = m_file.GetFilePath();
            ij = m_ijFile.GetFilePath();
            alg = m_algPath;
            // Skips the scanner position and the three axes, which are not used; only the matrix
            // that follows is kept.
            for (int k = 0; k < 4; ++k) {
                if (!reader.Next(line))
                    return fail();
            }
            // Starts as the identity, so elements missing from a short matrix line keep their
            // identity value.
            double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            for (int k = 0; k < 4; ++k) {
                if (!reader.Next(line))
                    return fail();
                double v[4];
                const int got = ScanNumbers(line, "ffff", v);
                // Text line k is column k: a fourth line "10 20 5 1" sets M[3] = 10, M[7] = 20,
                // M[11] = 5 and M[15] = 1, the reverse of what ExportPtx writes.
                for (int e = 0; e < got; ++e)
                    M[4 * e + k] = v[e];
            }
            std::copy(std::begin(M), std::end(M), m_alignment.matrix);
            CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
            CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
            std::uint32_t p = 0;
            // Large grids look for a cancel and move the progress only at every hundredth column,
            // small ones at every cell. Column 0 always qualifies, so each row checks at least
            // once.
            const std::int64_t u = Nr * Nc > 1000 ? 100 : 1;
            bool at_end = false;
            PointRun run(m_file, m_blocks[0].offset);
            std::vector<std::int32_t> cells(static_cast<std::size_t>(Nc));
            for (std::int64_t r = 0; r < Nr && !at_end; ++r) {
                // The row buffer is reused, so a cell left over from the row before would
                // otherwise show up in a cell without a return.
                std::fill(cells.begin(), cells.end(), 0);
                for (std::int64_t c = 0; c < Nc; ++c) {
                    if (c % u == 0) {
                        if (Cancelled(progress))
                            return fail();
                        if (progress != nullptr)
                            progress->SetPos(static_cast<int>(r));
                    }
                    // The rest of the grid stays empty at the end of the file.
                    if (!reader.Next(line)) {
                        // Leaves only the column loop. The row begun is still written with the
                        // cells read so far, and then the flag ends the row loop.
                        at_end = true;
                        break;
                    }
                    // Zeros stand in for values a line does not have: three numbers are enough for
                    // a point, which then gets intensity 0 and black.
                    double v[7] = {0, 0, 0, 0, 0, 0, 0};
                    if (ScanNumbers(line, "ffffddd", v) < 3)
                        continue;
                    PTCLD_POINT point;
                    point.x = v[0];
                    point.y = v[1];
                    point.z = v[2];
                    point.intensity = ToFloat(v[3]);
                    point.R = static_cast<std::uint8_t>(static_cast<int>(v[4]) & 0xFF);
                    point.G = static_cast<std::uint8_t>(static_cast<int>(v[5]) & 0xFF);
                    point.B = static_cast<std::uint8_t>(static_cast<int>(v[6]) & 0xFF);
                    // The origin marks a missing return, so such a cell stays 0 in the grid and
                    // takes no point.
                    if (!IsValidCloudPoint(&point) ||
                        (point.x == 0 && point.y == 0 && point.z == 0)) {
                        continue;
                    }
                    if (!StoreGridPoint(point, cells[std::size_t(c)], p, run, max, min))
                        return fail();
                }
                if (!WriteGridRow(static_cast<std::int32_t>(r), cells))
                    return fail();
            }
            // Points still held in the run must reach the file before the scan is finished and
            // closed.
            if (!run.Flush())
                return fail();
            CL3_HEADER header;
            if (!FinishGridImport(header, p, max, min))
                return fail();
            Close();
            cl3_names.push_back(cl3);
            ij_names.push_back(ij);
            alg_names.push_back(alg);
            // The finished scan is now covered by the lists. Clearing the names keeps a later fail
            // from handling its files twice.
            cl3.clear();
            ij.clear();
            alg.clear();
        }
    } catch (const platform::FileException&) {
        return fail();
    }
}
