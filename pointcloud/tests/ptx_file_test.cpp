// PTX files: export read by an independent reader, crops, cancels, and import of one or more
// scans with failures removing every set made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes the grid set and exports it; the PTX text.
std::string Export(const testsupport::TempDir& dir, int rows, int columns, int bs,
                   const std::function<bool(int, int)>& has, int step, bool crop,
                   platform::ProgressSink* progress = nullptr, bool* result = nullptr) {
    // The names are fixed within the folder, so a second export into the same folder replaces the
    // set and the text of the first.
    const std::string cl3 = dir.File("g.cl3");
    EXPECT_TRUE(cloudtest::WriteGridSet(cl3, dir.File("g.ij"), rows, columns, bs, has));
    CPtCldEx cloud;
    EXPECT_TRUE(cloud.Open(cl3));
    platform::StdioFile out;
    EXPECT_TRUE(out.Open(dir.File("out.ptx"),
                         platform::open_flags::kWrite | platform::open_flags::kCreate));
    const bool ok = cloud.ExportPtx(out, step, crop, 0, progress);
    // A caller that passes result judges the outcome itself; for the others a failed export fails
    // the test here.
    if (result != nullptr)
        *result = ok;
    else
        EXPECT_TRUE(ok);
    // Closing comes before reading, because buffered text may not be on disk until then.
    out.Close();
    return testsupport::ReadFileBytes(dir.File("out.ptx"));
}

// What one import returned: the success flag and three path lists with one entry a scan, so the
// same index in each list belongs to the same scan. After a failure the tests expect cl3 to be
// empty.
struct PtxImported {
    bool ok = false;
    std::vector<std::string> cl3, ij, alg;
};

PtxImported ImportPtx(const std::string& ptx, const std::string& base,
                      platform::ProgressSink* progress = nullptr) {
    PtxImported r;
    CPtCldEx work;
    r.ok = work.ImportPtxText(ptx, base, r.cl3, r.ij, r.alg, progress);
    return r;
}

// The ten header lines of a scan: row count, column count, position, three axes and a 4 by 4
// identity matrix. The cell lines must follow directly, rows * columns of them.
std::string Header(int rows, int columns) {
    return std::to_string(rows) + "\n" + std::to_string(columns) +
           "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
}

TEST(PtxExport, ThreeByFourGridIsReadByAnIndependentNumpyReader) {
    testsupport::TempDir dir;
    // Leaves out the cells (0, 0), (0, 3), (1, 2) and (2, 1), so 8 of the 12 hold points and each
    // row has a gap.
    const auto has = [](int r, int c) { return (r + c) % 3 != 0; };
    const std::string text = Export(dir, 3, 4, 256, has, 1, false);
    const std::vector<std::string> lines = testsupport::SplitLines(text);
    // Ten header lines and 3 * 4 cells. Empty cells still take a line, because a cell is
    // identified solely by its place in the sequence.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1], "4");
    EXPECT_EQ(lines[2], "0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[3], "1.000000 0.000000 0.000000");
    EXPECT_EQ(lines[6], "1.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[9], "0.000000 0.000000 0.000000 1.000000");
    EXPECT_EQ(lines[10], "0 0 0 0 0 0 0");  // cell (0, 0) is empty
    // The second cell line is row 0, column 1: columns run faster than rows.
    EXPECT_EQ(lines[11], "1.000000 0.000000 0.001000 2.000000 51 153 204");

    std::string output;
    const std::string script = testsupport::SourceDir() + "/pointcloud/tests/ptx_numpy_reader.py";
    // The reader is a separate Python program, so an error shared by this project's own export and
    // import cannot hide here. The test needs python3 with numpy on the machine.
    ASSERT_EQ(testsupport::RunCapture({"/usr/bin/python3", script, dir.File("out.ptx")}, output), 0)
        << "python3-numpy comes with scripts/deps/pointcloud.txt";
    // The reader reports the scan number, the 3 by 4 grid and its 8 filled cells. Its output is
    // compared whole, so the text and order of these lines must match the script.
    std::vector<std::string> expected = {"SCAN 0 3 4 points 8",
                                         "MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "POSITION 0 0 0",
                                         "AXES 1 0 0 0 1 0 0 0 1"};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!has(r, c))
                continue;
            const PTCLD_POINT p = cloudtest::GridPoint(r, c);
            char line[160];
            // The intensity uses %g here, which drops trailing zeros, while the export itself
            // writes six decimals.
            std::snprintf(line, sizeof line, "P %d %d %.6f %.6f %.6f %g 51 153 204", r, c, p.x, p.y,
                          p.z, static_cast<double>(p.intensity));
            expected.push_back(line);
        }
    }
    expected.push_back("SCANS 1 LINES 22");
    EXPECT_EQ(testsupport::SplitLines(output), expected);
}

TEST(PtxExport, CropAlignsRowsToTheStepButNotColumns) {
    testsupport::TempDir dir;
    // Points only in rows 3 to 9 and columns 2 to 7 (1-based), in blocks of 4.
    const auto has = [](int r, int c) { return r >= 2 && r <= 8 && c >= 1 && c <= 6; };
    const std::vector<std::string> lines =
        testsupport::SplitLines(Export(dir, 12, 10, 4, has, 2, true));
    // Ten header lines and 3 * 3 cells remain from the 12 by 10 grid. The used rows 3 to 9 start
    // at 4, the first multiple of the step, giving 4, 6 and 8; the columns start at 2 and give 2,
    // 4 and 6.
    ASSERT_EQ(lines.size(), 10u + 9u);
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1], "3");
    // Rows 4, 6, 8 and columns 2, 4, 6: the grid point of (row - 1, column - 1).
    std::vector<std::string> points(lines.begin() + 10, lines.end());
    std::vector<std::string> expected;
    for (int r : {4, 6, 8}) {
        for (int c : {2, 4, 6}) {
            // The loop values count from 1 and GridPoint counts from 0, hence the subtraction.
            const PTCLD_POINT p = cloudtest::GridPoint(r - 1, c - 1);
            char line[160];
            std::snprintf(line, sizeof line, "%.6lf %.6lf %.6lf %f 51 153 204", p.x, p.y, p.z,
                          static_cast<double>(p.intensity));
            expected.push_back(line);
        }
    }
    EXPECT_EQ(points, expected);

    // Nothing passes: an empty scan, header only.
    testsupport::TempDir empty;
    const std::vector<std::string> none = testsupport::SplitLines(Export(
        empty, 3, 3, 4, [](int, int) { return false; }, 1, true));
    // With no cell filled there is no crop area, yet the header is still written in full, with
    // both counts 0.
    ASSERT_EQ(none.size(), 10u);
    EXPECT_EQ(none[0], "0");
    EXPECT_EQ(none[1], "0");
}

TEST(PtxExport, CancelKeepsTheRowsWrittenAndSucceeds) {
    testsupport::TempDir dir;
    platform::RecordingProgress progress;
    // The export asks for cancel once a row, so stopping at the third check leaves two complete
    // rows.
    progress.CancelAtCheck(3);
    bool ok = false;
    const std::vector<std::string> lines = testsupport::SplitLines(Export(
        dir, 5, 2, 256, [](int, int) { return true; }, 1, false, &progress, &ok));
    EXPECT_TRUE(ok);
    // The header still announces 5 rows, so after a cancel the counts in the file say more than
    // the cell lines that follow: 10 + 2 * 2 = 14 lines.
    EXPECT_EQ(lines[0], "5");
    EXPECT_EQ(lines.size(), 10u + 2u * 2u);
}

TEST(PtxImport, ExportedCloudReadsBackWithItsMatrix) {
    testsupport::TempDir dir;
    const auto has = [](int r, int c) { return r != c; };
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("g.cl3"), dir.File("g.ij"), 4, 3, 256, has));
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(dir.File("g.cl3")));
        // A quarter turn about z with the shift 5, 6, 7 in elements 3, 7 and 11. The matrix is not
        // symmetric, so a transposed write or read would put 1 instead of -1 in element 1.
        const double m[16] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
        std::copy(std::begin(m), std::end(m), cloud.alignment().matrix);
        platform::StdioFile out;
        ASSERT_TRUE(out.Open(dir.File("a.ptx"),
                             platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(cloud.ExportPtx(out, 1, false, 0));
    }
    // The import starts after the inner scope has ended, because the output file is not closed
    // explicitly and its lifetime ends there.
    const PtxImported r = ImportPtx(dir.File("a.ptx"), dir.File("base"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.cl3.size(), 1u);
    CPtCldEx back;
    ASSERT_TRUE(back.Open(r.cl3[0]));
    EXPECT_EQ(back.alignment().matrix[1], -1);
    EXPECT_EQ(back.alignment().matrix[3], 5);
    EXPECT_EQ(back.alignment().matrix[7], 6);
    EXPECT_EQ(back.alignment().matrix[11], 7);
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 3; ++c) {
            const PTCLD_POINT* p = back.GetRawPointAt(0, row, c);
            // The empty diagonal cells must come back as null, not as points at the origin.
            if (!has(row, c)) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            const PTCLD_POINT e = cloudtest::GridPoint(row, c);
            // The coordinates match the untransformed grid points, so the matrix travels beside
            // them and is not applied to them. The text holds six decimals, hence the tolerance.
            EXPECT_NEAR(p->x, e.x, 1e-6);
            EXPECT_NEAR(p->z, e.z, 1e-6);
            EXPECT_EQ(p->intensity, e.intensity);
        }
    }
}

TEST(PtxImport, TwoScansMakeNumberedSetsAndAZeroHeaderEnds) {
    testsupport::TempDir dir;
    // The first scan has three cells: an empty one, one out of range and a valid one. In the
    // second scan the blank line stands for its second cell, and the row count 0 after it ends the
    // file without an error, so the 5 is not taken for a scan.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        dir.File("two.ptx"), Header(1, 3) + "0 0 0 0 0 0 0\n1e13 1 1 1 1 1 1\n1 2 3\n" +
                                 Header(2, 1) + "4 5 6 7 300 2 3\n\n0\n5\n"));
    const PtxImported r = ImportPtx(dir.File("two.ptx"), dir.File("base"));
    ASSERT_TRUE(r.ok);
    // A blank line after the last scan ends the file as well.
    testsupport::TempDir blank;
    ASSERT_TRUE(testsupport::WriteFileBytes(blank.File("b.ptx"), Header(1, 1) + "1 2 3\n\n"));
    EXPECT_EQ(ImportPtx(blank.File("b.ptx"), blank.File("base")).cl3.size(), 1u);
    EXPECT_EQ(r.cl3, (std::vector<std::string>{dir.File("base.cl3"), dir.File("base_2.cl3")}));
    EXPECT_EQ(r.ij, (std::vector<std::string>{dir.File("base.ij"), dir.File("base_2.ij")}));
    EXPECT_EQ(r.alg, (std::vector<std::string>{dir.File("base.alg"), dir.File("base_2.alg")}));
    CPtCldEx first;
    ASSERT_TRUE(first.Open(r.cl3[0]));
    EXPECT_EQ(first.GetTotalPointCount(UINT32_MAX), 1u);
    EXPECT_EQ(first.GetRawPointAt(0, 0, 0), nullptr);  // seven zeros
    EXPECT_EQ(first.GetRawPointAt(0, 0, 1), nullptr);  // x beyond 1e12
    const PTCLD_POINT* p = first.GetRawPointAt(0, 0, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 1);
    // A cell line of three fields gives intensity 0 and black, not the default colour that the
    // point list imports use.
    EXPECT_EQ(p->intensity, 0);
    EXPECT_EQ(p->R, 0);
    EXPECT_EQ(p->B, 0);
    CPtCldEx second;
    ASSERT_TRUE(second.Open(r.cl3[1]));
    p = second.GetRawPointAt(0, 0, 0);
    ASSERT_NE(p, nullptr);
    // Colour fields keep their low byte: 300 becomes 44 and is not limited to 255.
    EXPECT_EQ(p->R, 300 & 0xFF);
    EXPECT_EQ(second.GetRawPointAt(0, 1, 0), nullptr);  // the empty line
}

TEST(PtxImport, FailuresAndCancelRemoveEverySetMade) {
    struct Case {
        const char* name;
        std::string text;
        int cancel_at;
    };
    // The texts open with a complete 1 by 1 scan, so the trouble comes in the second one, after a
    // first set may have been made. The large grid asks for 1.6 billion cells from a file that
    // ends right after the counts. In the last case the single cells take one check each, so check
    // 2 falls in the second scan.
    const Case cases[] = {
        {"row count without column count", Header(1, 1) + "1 1 1\n3\n", 0},
        {"matrix lines missing", Header(1, 1) + "1 1 1\n1\n1\n0 0 0\n1 0 0\n", 0},
        {"grid beyond the file", Header(1, 1) + "1 1 1\n40000\n40000\n", 0},
        {"cancel in the second scan", Header(1, 1) + "1 1 1\n" + Header(1, 1) + "2 2 2\n", 2},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        testsupport::WriteFileBytes(dir.File("in.ptx"), c.text);
        platform::RecordingProgress progress;
        progress.CancelAtCheck(c.cancel_at);
        const PtxImported r = ImportPtx(dir.File("in.ptx"), dir.File("base"), &progress);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.cl3.empty()) << c.name;
        // The input must be the sole file left, which covers the .cl3, .ij and .alg files of both
        // scans.
        EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"in.ptx"}) << c.name;
    }
    testsupport::TempDir dir;
    EXPECT_FALSE(ImportPtx(dir.File("missing.ptx"), dir.File("base")).ok);
}

TEST(PtxImport, CancelIsCheckedPerRowOnLargeScansAndPerCellOnSmallOnes) {
    // Both scans have 30 columns. With 40 rows there is one check a row, 40 in all; with 20 rows
    // there is one a cell, 20 * 30 = 600.
    for (auto [rows, checks] : {std::pair{40, 40}, std::pair{20, 600}}) {
        testsupport::TempDir dir;
        std::string text = Header(rows, 30);
        for (int k = 0; k < rows * 30; ++k)
            text += "1 1 1 1 1 1 1\n";
        testsupport::WriteFileBytes(dir.File("in.ptx"), text);
        platform::RecordingProgress progress;
        ASSERT_TRUE(ImportPtx(dir.File("in.ptx"), dir.File("b"), &progress).ok);
        // The exact count matters beyond this test: the cancel tests name their stopping point by
        // check number, so a change in how often the import asks would move where they stop.
        EXPECT_EQ(progress.checks, checks) << rows;
    }
}

}  // namespace
