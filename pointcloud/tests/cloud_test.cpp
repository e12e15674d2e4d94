// Clouds: names, creation of a grid, and rows growing as a scan arrives.
#include "pointcloud/cloud.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "workspace/history/history.h"

namespace {

using cloudtest::GridPoint;
using cloudtest::ListPoint;

std::uint64_t CloudFileLength(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.size : 0;
}

void Touch(const std::string& path) {
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "x"));
}

constexpr std::uint32_t kAll = UINT32_MAX;

// Every point of a walk, as (block, row, column) of the walk position.
std::vector<std::tuple<std::uint32_t, int, int>> WalkPositions(CPtCldEx& cloud, int want = 1) {
    std::vector<std::tuple<std::uint32_t, int, int>> seen;
    for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(want); p != nullptr;
         p = cloud.GetNextCloudPoint(want)) {
        std::uint32_t b = 0;
        std::int32_t r = 0;
        std::int32_t c = 0;
        cloud.GetCurrentPosition(b, r, c);
        seen.emplace_back(b, r, c);
    }
    return seen;
}

// The walk as the cloud is set, each point handed out checked against the plain reader at
// the walk's position (coordinates, intensity, colour); the number of points walked.
std::uint64_t WalkMeetsThePlainReader(CPtCldEx& cloud, int want) {
    std::uint64_t n = 0;
    for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(want); p != nullptr;
         p = cloud.GetNextCloudPoint(want), ++n) {
        const PTCLD_POINT walked = *p;
        std::uint32_t b = 0;
        std::int32_t r = 0;
        std::int32_t c = 0;
        cloud.GetCurrentPosition(b, r, c);
        const PTCLD_POINT* read = cloud.GetPointByMode(b, r, c, want);
        if (read == nullptr ||
            std::make_tuple(walked.x, walked.y, walked.z, walked.intensity, walked.GetColor()) !=
                std::make_tuple(read->x, read->y, read->z, read->intensity, read->GetColor())) {
            ADD_FAILURE() << "the walk's point at " << b << " " << r << " " << c
                          << (read == nullptr ? " has no cell" : " is not the cell's");
            return n;
        }
    }
    return n;
}

// Every cell the access mode lets through at the increment, counted with the plain reader.
std::uint64_t CellsThePlainReaderLetsThrough(CPtCldEx& cloud, int want, std::int32_t d) {
    std::uint64_t n = 0;
    for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b)
        for (int r = 0; r < cloud.GetBlockRowCount(b); r += d)
            for (int c = 0; c < cloud.GetBlockColCount(b); c += d)
                n += cloud.GetPointByMode(b, r, c, want) != nullptr ? 1 : 0;
    return n;
}

// One walk of the cloud in a mode, for points inside or outside the clip box, at a step.
struct WalkCase {
    int mode, want, step;
};

// Each case's walk meets the plain reader at every position and hands out every cell the
// plain reader lets through, at least one; a random layout steps through cells at the
// square of the step.
void ExpectWalksMeetThePlainReader(CPtCldEx& cloud, std::initializer_list<WalkCase> cases,
                                   bool random = false) {
    for (const WalkCase test : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << test.mode << " want " << test.want << " step " << test.step);
        cloud.SetAccessMode(test.mode);
        cloud.SetDisplayStep(test.step);
        const std::uint64_t n = WalkMeetsThePlainReader(cloud, test.want);
        const std::int32_t d = random ? test.step * test.step : test.step;
        EXPECT_EQ(n, CellsThePlainReaderLetsThrough(cloud, test.want, d));
        EXPECT_GT(n, 0u);
    }
}

TEST(CloudNames, TableOfNames) {
    EXPECT_EQ(MakeCl3FileName("/d/SCAN01", 1), "/d/SCAN01.cl3");
    EXPECT_EQ(MakeCl3FileName("/d/SCAN01", 2), "/d/SCAN01_2.cl3");
    EXPECT_EQ(MakeIJFileName("/d/SCAN01.cl3", 0), "/d/SCAN01.ij");
    EXPECT_EQ(MakeIXFileName("/d/SCAN01", 3), "/d/SCAN01_3.ix");
    EXPECT_EQ(MakeAlgFileName("/d/SCAN01.cl3", 1), "/d/SCAN01.alg");
    EXPECT_EQ(MakeAlgFileName("/d/SCAN01.cl3", 12), "/d/SCAN01_12.alg");
}

TEST(CloudCreate, PicksTheNextFreeName) {
    testsupport::TempDir dir;
    const std::string base = dir.File("SCAN01");
    Touch(base + ".cl3");
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Create(base, 2, 3));
        EXPECT_EQ(cloud.GetFilePath(), dir.File("SCAN01_2.cl3"));
        EXPECT_TRUE(platform::PathExists(dir.File("SCAN01_2.ij")));
        EXPECT_EQ(cloud.GetAlgPath(), dir.File("SCAN01_2.alg"));
        EXPECT_FALSE(platform::PathExists(dir.File("SCAN01_2.alg")));
    }
    // Any of the four names taken moves on to the next number; the existing file is untouched.
    Touch(dir.File("SCAN01_3.ix"));
    CPtCldEx next;
    ASSERT_TRUE(next.Create(base, 2, 3));
    EXPECT_EQ(next.GetFilePath(), dir.File("SCAN01_4.cl3"));
    EXPECT_EQ(testsupport::ReadFileBytes(base + ".cl3"), "x");
}

TEST(CloudCreate, ReservesAFullGridAndShowsNothingYet) {
    testsupport::TempDir dir;
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Create(dir.File("S"), 500, 1000));
    ASSERT_EQ(cloud.GetBlockCount(), 1u);
    EXPECT_EQ(cloud.GetBlock(0).count, 500000u);
    EXPECT_EQ(cloud.GetBlock(0).offset, 115u);
    EXPECT_EQ(CloudFileLength(dir.File("S.cl3")), 115u + 5u + 500000u * 31u);
    EXPECT_EQ(cloud.ij_file().header().block_size, 1000);
    EXPECT_EQ(cloud.ij_file().header().rows, 500);
    EXPECT_EQ(cloud.ij_file().header().columns, 1000);
    EXPECT_TRUE(cloud.IsGridLayout());
    EXPECT_EQ(cloud.GetRowCountSource(), CPtCldEx::kNoRows);
    EXPECT_EQ(cloud.GetBlockRowCount(0), 0);
    EXPECT_EQ(cloud.GetFirstCloudPoint(1), nullptr);
}

TEST(CloudCreate, RefusedGridLeavesNoFile) {
    testsupport::TempDir dir;
    CPtCldEx cloud;
    EXPECT_FALSE(cloud.Create(dir.File("S"), -1, 10));
    EXPECT_FALSE(cloud.Create(dir.File("S"), 10, CPtCldIJFile::kMaxBlockSize + 1));
    EXPECT_FALSE(platform::PathExists(dir.File("S.cl3")));
    EXPECT_FALSE(platform::PathExists(dir.File("S.ij")));
}

SCAN_BLOCK_INFO Raw(int x, int return_intensity) {
    SCAN_BLOCK_INFO r;
    r.x = x;
    r.y = 2 * x;
    r.z = 30000;
    r.return_intensity = return_intensity;
    return r;
}

TEST(CloudGrow, OddRowArrivesReversedAndSkipsMissingReturns) {
    testsupport::TempDir dir;
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Create(dir.File("S"), 4, 3));
    const SCAN_BLOCK_INFO line[3] = {Raw(10000, 5), Raw(20000, 0), Raw(30000, 7)};
    ASSERT_TRUE(cloud.AddRawPoints(line, 1, 3));

    // (cell, expected value): record 2 is point 0 at column 0, record 0 point 1 at column 2.
    struct Cell {
        int row, column, value;
    };
    for (const Cell& cell : {Cell{1, 0, 1}, Cell{1, 1, 0}, Cell{1, 2, 2}, Cell{0, 0, 0}}) {
        const std::int32_t* v = cloud.ij_file().GetCellAt(0, cell.row, cell.column, 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, cell.value) << cell.row << "," << cell.column;
    }
    const CPtCldBlock& block = cloud.GetBlock(0);
    EXPECT_EQ(block.rows_filled, 2);
    EXPECT_EQ(block.valid, 2);
    EXPECT_EQ(cloud.GetRowCountSource(), CPtCldEx::kRowsFilled);
    const PTCLD_POINT* first = cloud.GetRawPoint(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->x, 3.0);
    EXPECT_FLOAT_EQ(first->intensity, 7.0f);
    EXPECT_DOUBLE_EQ(cloud.GetRawPoint(0, 1)->x, 1.0);
    EXPECT_DOUBLE_EQ(block.max.x, 3.0);
    EXPECT_DOUBLE_EQ(block.min.x, 1.0);
    EXPECT_FLOAT_EQ(cloud.alignment().max_intensity, 7.0f);
    EXPECT_FLOAT_EQ(cloud.alignment().min_intensity, 5.0f);

    // The header on disk counts the points so far: a crash now leaves a readable set.
    PTCLD_BLOCK_STATE state;
    ASSERT_TRUE(cloud.file().ReadBlockHeader(115, state));
    EXPECT_EQ(state.count, 2u);
}

TEST(CloudGrow, WalkShowsTheRowsFilledSoFar) {
    testsupport::TempDir dir;
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Create(dir.File("S"), 6, 2));
    for (int row = 0; row < 3; ++row) {
        PTCLD_POINT p = GridPoint(row, 0);
        p.x += 1;  // never at the origin
        ASSERT_TRUE(cloud.AddPointArray({p, p}, row));
    }
    const auto seen = WalkPositions(cloud);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(std::get<1>(seen.back()), 2);
    // A point at the origin is no point; a line beyond the grid is refused.
    ASSERT_TRUE(cloud.AddOnePoint(PTCLD_POINT{}, 3, 0));
    EXPECT_EQ(cloud.GetBlock(0).valid, 6);
    EXPECT_FALSE(cloud.AddOnePoint(GridPoint(1, 1), 6, 0));
    EXPECT_FALSE(cloud.AddPoints(nullptr, 0, nullptr, 0, 0));
}

TEST(CloudGrow, APointIntoALineKeepsTheCellsItsLineHolds) {
    testsupport::TempDir dir;
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Create(dir.File("S"), 2, 4));
    PTCLD_POINT p = GridPoint(0, 0);
    p.x += 1;
    ASSERT_TRUE(cloud.AddPointArray({p, PTCLD_POINT{}, p}, 0));
    p.x += 1;
    ASSERT_TRUE(cloud.AddOnePoint(p, 0, 3));
    ASSERT_TRUE(cloud.AddOnePoint(p, 1, 1));
    // (row, column, point number + 1): the point at the origin left its cell empty.
    const int expected[2][4] = {{1, 0, 2, 3}, {0, 4, 0, 0}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            const std::int32_t* v = cloud.ij_file().GetCellAt(0, row, column, 0);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(*v, expected[row][column]) << row << "," << column;
        }
    EXPECT_DOUBLE_EQ(cloud.GetRawPoint(0, 2)->x, p.x);
    EXPECT_EQ(cloud.GetBlock(0).valid, 4);
}

TEST(CloudGrow, FinishLeavesTheExactFileAndReopensAsGrid) {
    testsupport::TempDir dir;
    std::string cl3;
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Create(dir.File("S"), 4, 3));
        const SCAN_BLOCK_INFO line[3] = {Raw(10000, 5), Raw(20000, 0), Raw(30000, 7)};
        ASSERT_TRUE(cloud.AddRawPoints(line, 1, 3));
        ASSERT_TRUE(cloud.AddRawPoints(line, 2, 3));
        CL3_HEADER header;
        ASSERT_TRUE(cloud.FinishLastBlock(header));
        EXPECT_EQ(header.block_count, 1);
        EXPECT_EQ(cloud.GetRowCountSource(), CPtCldEx::kFixedRows);
        cl3 = cloud.GetFilePath();
        EXPECT_EQ(CloudFileLength(cl3), 115u + 5u + 4u * 31u);
        EXPECT_TRUE(platform::PathExists(dir.File("S.alg")));
    }
    CPtCldEx again;
    ASSERT_TRUE(again.Open(cl3));
    EXPECT_TRUE(again.IsGridLayout());
    EXPECT_EQ(again.GetBlockRowCount(0), 4);
    EXPECT_EQ(again.GetBlockColCount(0), 3);
    EXPECT_EQ(again.GetTotalPointCount(kAll), 4u);
    EXPECT_EQ(again.GetBlock(0).flags.GetCount(), 12u);
    // Row 2 is even: record 0 went to column 0.
    const PTCLD_POINT* p = again.GetPoint(0, 2, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->x, 1.0);
    EXPECT_EQ(again.GetPoint(0, 2, 1), nullptr);
    EXPECT_DOUBLE_EQ(again.GetMaxCorner().x, 3.0);
    EXPECT_DOUBLE_EQ(again.GetMinCorner().y, 2.0);
}

TEST(CloudGrow, BlockOperationsWithoutBlocksRaise) {
    CPtCldEx cloud;
    EXPECT_THROW(cloud.AddOnePoint(GridPoint(1, 1), 0, 0), platform::InvalidArgumentException);
    CL3_HEADER header;
    EXPECT_THROW(cloud.FinishLastBlock(header), platform::InvalidArgumentException);
    CXYZ0 a;
    CXYZ0 b;
    EXPECT_THROW(cloud.GetBlockExtent(0, a, b), platform::InvalidArgumentException);
    EXPECT_THROW(cloud.GetBlockRowCount(0), platform::InvalidArgumentException);
}

TEST(CloudOpen, LayoutAndAlignmentFile) {
    testsupport::TempDir dir;
    const std::string cl3 = dir.File("G.cl3");
    ASSERT_TRUE(cloudtest::WriteGridSet(cl3, dir.File("G.ij"), 5, 5, 4,
                                        [](int r, int c) { return (r + c) % 3 != 0; }));
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(cl3));
        EXPECT_TRUE(cloud.IsGridLayout());
        ASSERT_EQ(cloud.GetBlockCount(), 4u);
        // The last block row and column hold what is left of the grid.
        EXPECT_EQ(cloud.GetBlockRowCount(3), 1);
        EXPECT_EQ(cloud.GetBlockColCount(1), 1);
        EXPECT_EQ(cloud.GetBlockColCount(0), 4);
        // A missing .alg file is computed and written.
        EXPECT_TRUE(platform::PathExists(dir.File("G.alg")));
        EXPECT_DOUBLE_EQ(cloud.GetBlock(3).max.y, 4.0);
        EXPECT_DOUBLE_EQ(cloud.GetBlock(3).min.y, 4.0);
        std::int32_t rows = 0;
        std::int32_t columns = 0;
        cloud.GetGridSize(rows, columns);
        EXPECT_EQ(rows, 5);
        EXPECT_EQ(columns, 5);
        cloud.GetBlockGridDims(rows, columns);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(columns, 2);
    }
    // A .ij file of another block count: the blocks are plain lists.
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("other.cl3"), dir.File("G.ij"), 5, 5, 8,
                                        [](int, int) { return true; }));
    CPtCldEx random;
    ASSERT_TRUE(random.Open(cl3));
    EXPECT_FALSE(random.IsGridLayout());
    EXPECT_EQ(random.GetBlockRowCount(0), 1);
    EXPECT_EQ(random.GetBlockColCount(0), static_cast<std::int32_t>(random.GetBlock(0).count));
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    random.GetGridSize(rows, columns);
    EXPECT_EQ(rows, static_cast<std::int32_t>(random.GetTotalPointCount(kAll)));
    EXPECT_EQ(columns, 1);
}

TEST(CloudOpen, WalkAppliesTheAlignment) {
    testsupport::TempDir dir;
    const std::string cl3 = dir.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {3}));
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(cl3));
        double* M = cloud.alignment().matrix;
        M[0] = 0, M[1] = -1, M[4] = 1, M[5] = 0;  // a quarter turn about z
        M[3] = 100, M[7] = 200, M[11] = -5;
        ASSERT_TRUE(cloud.WriteAlgFile());
    }
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(cl3));
    const PTCLD_POINT* p = cloud.GetTransformedPoint(0, 2);  // (2, -1, 2)
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->x, 101.0);
    EXPECT_DOUBLE_EQ(p->y, 202.0);
    EXPECT_DOUBLE_EQ(p->z, -3.0);
    EXPECT_DOUBLE_EQ(cloud.GetRawPoint(0, 2)->x, 2.0);
    EXPECT_EQ(cloud.GetTransformedPoint(0, 3), nullptr);
}

TEST(CloudOpen, ReopenAfterDeletingSelectedPointsKeepsClipBits) {
    testsupport::TempDir dir;
    const std::string cl3 = dir.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {5, 3, 2}));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(cl3));
    // Block 0: clip bits 1 0 1 1 0, points 1 and 3 selected; block 1 wholly selected.
    cloud.GetFlagBits(0).Set(1, false);
    cloud.GetFlagBits(0).Set(4, false);
    cloud.GetSelectionBits(0).Set(1, true);
    cloud.GetSelectionBits(0).Set(3, true);
    cloud.SelectAll(1);
    cloud.file().Close();
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {3, 2}));
    ASSERT_TRUE(cloud.Open(cl3, {}, {}, {}, false));
    ASSERT_EQ(cloud.GetBlockCount(), 2u);
    const CPtCldBits& flags = cloud.GetFlagBits(0);
    ASSERT_EQ(flags.GetCount(), 3u);
    EXPECT_EQ(flags.Test(0), 1);
    EXPECT_EQ(flags.Test(1), 1);
    EXPECT_EQ(flags.Test(2), 0);
    EXPECT_EQ(cloud.GetSelectionBits(0).GetSetCount(), 0u);
    EXPECT_EQ(cloud.GetFlagBits(1).GetCount(), 2u);
}

TEST(CloudDelete, MissingAlgIsNoError) {
    testsupport::TempDir dir;
    const std::string cl3 = dir.File("G.cl3");
    ASSERT_TRUE(
        cloudtest::WriteGridSet(cl3, dir.File("G.ij"), 3, 3, 3, [](int, int) { return true; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(cl3));
    platform::File::Remove(dir.File("G.alg"));
    Touch(dir.File("G.ix"));
    cloud.DeleteFiles();
    EXPECT_FALSE(platform::PathExists(cl3));
    EXPECT_FALSE(platform::PathExists(dir.File("G.ij")));
    EXPECT_TRUE(platform::PathExists(dir.File("G.ix")));
    EXPECT_EQ(cloud.GetBlockCount(), 0u);
}

// --- the walk -----------------------------------------------------------------------------

TEST(CloudWalk, DisplayStepByLayout) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("R.cl3"), {10}));
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 5, 5, 5,
                                        [](int, int) { return true; }));
    struct Case {
        const char* file;
        int step;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"R.cl3", 2, {{0, 0}, {0, 4}, {0, 8}}},
        {"R.cl3",
         1,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}},
        {"R.cl3", 4, {{0, 0}}},
        {"G.cl3", 2, {{0, 0}, {0, 2}, {0, 4}, {2, 0}, {2, 2}, {2, 4}, {4, 0}, {4, 2}, {4, 4}}},
        {"G.cl3", 3, {{0, 0}, {0, 3}, {3, 0}, {3, 3}}},
        // Steps whose square or sum with a position leaves 32 bits.
        {"R.cl3", 50000, {{0, 0}}},
        {"R.cl3", std::numeric_limits<std::int32_t>::max(), {{0, 0}}},
        {"G.cl3", std::numeric_limits<std::int32_t>::max(), {{0, 0}}},
    };
    for (const Case& test : cases) {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(dir.File(test.file)));
        cloud.SetDisplayStep(test.step);
        std::vector<std::pair<int, int>> seen;
        for (const auto& [b, r, c] : WalkPositions(cloud))
            seen.emplace_back(r, c);
        EXPECT_EQ(seen, test.expected) << test.file << " step " << test.step;
        std::uint32_t b = 0;
        std::int32_t r = 0;
        std::int32_t c = 0;
        cloud.GetCurrentPosition(b, r, c);
        EXPECT_EQ(r, test.expected.back().first) << "the walk stays on its last row";
    }
}

TEST(CloudWalk, GridWalkReportsPointIndexAndSkipsEmptyCells) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 3, 3, 3,
                                        [](int r, int c) { return r != c; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    int n = 0;
    for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1); p != nullptr;
         p = cloud.GetNextCloudPoint(1), ++n) {
        std::uint32_t b = 0;
        std::int32_t index = 0;
        ASSERT_TRUE(cloud.GetCurrentPointIndex(b, index));
        EXPECT_EQ(index, n);
        EXPECT_NE(p->x, p->y);
    }
    EXPECT_EQ(n, 6);
}

// A walk over more records than one read of the files holds, at several display steps,
// meets the points, in the walk's order, that the per-point reader gives at the walk's
// positions; and what the cloud writes while a walk is under way is what the walk reads.
TEST(CloudWalk, LongWalksReadWhatThePointReaderReads) {
    testsupport::TempDir dir;
    // 2 x 2 blocks of 240 x 240 cells, every seventh cell empty: 57,600 cells a block.
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 480, 480, 240,
                                        [](int r, int c) { return (r * 480 + c) % 7 != 3; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    for (const int step : {1, 2, 5}) {
        cloud.SetDisplayStep(step);
        std::uint64_t n = 0;
        for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1); p != nullptr;
             p = cloud.GetNextCloudPoint(1), ++n) {
            std::uint32_t b = 0;
            std::int32_t r = 0;
            std::int32_t c = 0;
            cloud.GetCurrentPosition(b, r, c);
            const PTCLD_POINT walked = *p;
            const PTCLD_POINT* read = cloud.GetPoint(b, r, c);
            ASSERT_NE(read, nullptr) << step << ": " << b << " " << r << " " << c;
            ASSERT_EQ(std::make_tuple(walked.x, walked.y, walked.z, walked.intensity),
                      std::make_tuple(read->x, read->y, read->z, read->intensity))
                << step << ": " << b << " " << r << " " << c;
        }
        std::uint64_t cells = 0;
        for (int r = 0; r < 480; r += step)
            for (int c = 0; c < 480; c += step)
                cells += (r * 480 + c) % 7 != 3 ? 1 : 0;
        // Steps count within each block: the blocks are 240 wide, a multiple of every step.
        EXPECT_EQ(n, cells) << step;
    }

    cloud.SetDisplayStep(1);
    const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1);
    ASSERT_NE(p, nullptr);
    // Two records ahead of the walk get new values and a cell further on is emptied, through
    // the cloud's own files.
    PTCLD_POINT changed = *p;
    changed.x = 1e6;
    ASSERT_TRUE(cloud.WritePointAt(0, 2, changed, 0));
    ASSERT_TRUE(cloud.ij_file().SetCell(0, 0, 4, 0, 0));
    // The writes leave the walk where it was.
    std::uint32_t b = 1;
    std::int32_t r = 1;
    std::int32_t c = 1;
    cloud.GetCurrentPosition(b, r, c);
    EXPECT_EQ(std::make_tuple(b, r, c), std::make_tuple(0u, 0, 0));
    std::vector<double> xs;
    for (int k = 0; k < 4; ++k) {
        p = cloud.GetNextCloudPoint(1);
        ASSERT_NE(p, nullptr);
        xs.push_back(p->x);
    }
    // Row 0 of block 0: cells 0, 1, 2 hold records 1 to 3 (x = the column), cell 3 is empty,
    // cells 4, 5, 6 hold records 4 to 6. After (0, 0) the walk meets (0, 1), (0, 2) with
    // record 3 rewritten, skips (0, 3) and the emptied (0, 4), and meets (0, 5), (0, 6).
    EXPECT_EQ(xs, (std::vector<double>{1, 1e6, 5, 6}));
}

// The walk that reads its points ahead (modes 0 and 3) against the plain reader at every
// position: across cells left empty, several blocks, read-ahead runs longer than one of its
// own runs, an alignment and stored colours; and a matrix, clip box or mode changed in the
// middle of a walk is in force from the next point on.
TEST(CloudWalk, ReadAheadMeetsThePlainReaderPointByPoint) {
    testsupport::TempDir dir;
    // 2 x 2 blocks of 100 x 100 cells, every fifth cell empty.
    const auto has_point = [](int r, int c) { return (r * 200 + c) % 5 != 2; };
    ASSERT_TRUE(
        cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 200, 200, 100, has_point));
    {
        // Colours of their own, so that a point handed out from the wrong record shows.
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
        for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b) {
            for (std::uint32_t i = 0; i < cloud.GetBlock(b).count; ++i) {
                PTCLD_POINT p = *cloud.GetRawPoint(b, i);
                p.SetColor(b * 0x10000u + i);
                ASSERT_TRUE(cloud.WritePointAt(b, i, p, 0));
            }
        }
        double* M = cloud.alignment().matrix;
        M[0] = 0.6, M[1] = -0.8, M[4] = 0.8, M[5] = 0.6, M[10] = -1;
        M[3] = 1000.25, M[7] = -3.5, M[11] = 7;
        ASSERT_TRUE(cloud.WriteAlgFile());
    }
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    cloud.SetClipBox(CXYZ0(1100, 1e6, 1e6), CXYZ0(-1e6, -1e6, -1e6));
    ExpectWalksMeetThePlainReader(cloud, {{0, 1, 1}, {0, 0, 3}, {3, 1, 1}, {3, 0, 2}});

    // Changes between two calls of one walk.
    cloud.SetAccessMode(0);
    cloud.SetDisplayStep(1);
    ASSERT_NE(cloud.GetFirstCloudPoint(1), nullptr);
    ASSERT_NE(cloud.GetNextCloudPoint(1), nullptr);
    cloud.alignment().matrix[3] += 1;
    const PTCLD_POINT* p = cloud.GetNextCloudPoint(1);
    ASSERT_NE(p, nullptr);
    std::uint32_t b = 0;
    std::int32_t r = 0;
    std::int32_t c = 0;
    cloud.GetCurrentPosition(b, r, c);
    EXPECT_EQ(std::make_tuple(b, r, c), std::make_tuple(0u, 0, 3));  // (0, 2) is empty
    EXPECT_DOUBLE_EQ(p->x, 0.6 * 3 + 1001.25);
    // A box that leaves out the rest of row 0 in mode 3, then mode 0 again.
    cloud.SetAccessMode(3);
    cloud.SetClipBox(CXYZ0(1e6, -3.5 + 0.8 * 10 - 1e-9, 1e6), CXYZ0(-1e6, -1e6, -1e6));
    p = cloud.GetNextCloudPoint(1);
    ASSERT_NE(p, nullptr);
    cloud.GetCurrentPosition(b, r, c);
    EXPECT_EQ(std::make_tuple(b, r, c), std::make_tuple(0u, 0, 4));
    std::uint64_t inside = 1;
    while ((p = cloud.GetNextCloudPoint(1)) != nullptr) {
        cloud.GetCurrentPosition(b, r, c);
        if (b != 0 || r != 0)
            break;
        ++inside;
    }
    // Row 0 holds columns 0 .. 99 without 2, 7, 12, ...; y = 0.8 x - 3.5 stays below the box's
    // top for x = column < 10: columns 4, 5, 6, 8, 9 after (0, 3).
    EXPECT_EQ(inside, 5u);
    cloud.SetAccessMode(0);
    p = cloud.GetNextCloudPoint(1);
    ASSERT_NE(p, nullptr);
}

// The read-ahead's two passes, one decoder a record size and clip test, against the plain
// reader at every position: records with and without colour, in grid blocks whose cells
// name their records back to front (a run of records ends within every read-ahead) or name
// none that is there, and in random blocks.
TEST(CloudWalk, ReadAheadOfEachRecordSizeAndLayoutMeetsThePlainReader) {
    for (const std::uint8_t colour : {1, 0}) {
        for (const bool grid : {true, false}) {
            SCOPED_TRACE(testing::Message() << "colour " << int(colour) << " grid " << grid);
            testsupport::TempDir dir;
            const std::string cl3 = dir.File("S.cl3");
            if (grid) {
                // 2 x 2 blocks of 100 x 100 cells, every fifth cell empty.
                ASSERT_TRUE(cloudtest::WriteGridSet(
                    cl3, dir.File("S.ij"), 200, 200, 100,
                    [](int r, int c) { return (r * 200 + c) % 5 != 2; }, colour));
            } else {
                ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {700, 5, 1300}, colour));
            }
            CPtCldEx cloud;
            ASSERT_TRUE(cloud.Open(cl3));
            ASSERT_EQ(cloud.file().RecordSize(),
                      colour ? kPtCldRecordSizeColor : kPtCldRecordSizeNoColor);
            if (grid) {
                // Block 1 back to front; cells of block 2 that name no record of it.
                const auto n1 = static_cast<std::int32_t>(cloud.GetBlock(1).count);
                for (int r = 0; r < 100; ++r) {
                    for (int c = 0; c < 100; ++c) {
                        const std::int32_t q = cloud.GetPointIndex(1, r, c);
                        if (q != 0) {
                            ASSERT_TRUE(cloud.ij_file().SetCell(1, r, c, n1 + 1 - q, 0));
                        }
                    }
                }
                const auto n2 = static_cast<std::int32_t>(cloud.GetBlock(2).count);
                for (const auto& [r, c, q] :
                     {std::tuple{0, 0, -5}, {0, 1, n2 + 1}, {3, 3, INT32_MIN}, {7, 7, n2}}) {
                    ASSERT_TRUE(cloud.ij_file().SetCell(2, r, c, q, 0));
                }
            }
            double* M = cloud.alignment().matrix;
            M[0] = 0.6, M[1] = -0.8, M[4] = 0.8, M[5] = 0.6, M[10] = -1;
            M[3] = 1000.25, M[7] = -3.5, M[11] = 7;
            cloud.SetClipBox(CXYZ0(1100, 1e6, 1e6), CXYZ0(-1e6, -1e6, -1e6));
            ExpectWalksMeetThePlainReader(cloud, {{0, 1, 1}, {0, 1, 2}, {3, 1, 1}, {3, 0, 3}},
                                          !grid);
        }
    }
}

// The read-ahead decodes cells that name consecutive records straight from the run of
// records: spans broken by an empty cell, by records out of order, by a record named twice
// or far away, spans over the end of a run of records (the runs start short, so many end
// within a row), over the end of a read-ahead and at the block's end all meet the plain
// reader at every position; a write in the middle of a span is read from the next point on.
TEST(CloudWalk, ConsecutiveRecordsMeetThePlainReaderWhereverTheirSpanEnds) {
    testsupport::TempDir dir;
    // 1 x 2 blocks of 160 x 160 cells, all full: 25,600 records a block.
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 160, 320, 160,
                                        [](int, int) { return true; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    const auto n0 = static_cast<std::int32_t>(cloud.GetBlock(0).count);
    struct Edit {
        int row, column, value;
    };
    for (const Edit& e : {Edit{0, 10, 0},                                        // an empty cell
                          Edit{1, 20, 2 * 160 + 22}, Edit{1, 21, 2 * 160 + 21},  // swapped
                          Edit{2, 30, 2 * 160 + 30},  // the record of the cell before
                          Edit{3, 40, n0},            // the block's last record
                          Edit{3, 159, 0},            // a row's last cell empty
                          Edit{4, 0, 0}, Edit{159, 159, 0}}) {
        ASSERT_TRUE(cloud.ij_file().SetCell(0, e.row, e.column, e.value, 0));
    }
    double* M = cloud.alignment().matrix;
    M[0] = 0.6, M[1] = -0.8, M[4] = 0.8, M[5] = 0.6, M[3] = 10.5;
    cloud.SetClipBox(CXYZ0(60, 1e6, 1e6), CXYZ0(-1e6, -1e6, -1e6));
    ExpectWalksMeetThePlainReader(cloud, {{0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {3, 1, 1}, {3, 0, 2}});

    // Five points into row 0, record 8 (cell (0, 7)) ahead of the walk is rewritten.
    cloud.SetAccessMode(0);
    cloud.SetDisplayStep(1);
    const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1);
    for (int k = 0; k < 5; ++k)
        p = cloud.GetNextCloudPoint(1);
    ASSERT_NE(p, nullptr);
    PTCLD_POINT changed = *cloud.GetRawPoint(0, 7);
    changed.x = 1e6;
    ASSERT_TRUE(cloud.WritePointAt(0, 7, changed, 0));
    std::vector<std::tuple<std::int32_t, double>> seen;
    for (int k = 0; k < 3; ++k) {
        p = cloud.GetNextCloudPoint(1);
        ASSERT_NE(p, nullptr);
        std::uint32_t b = 0;
        std::int32_t r = 0;
        std::int32_t c = 0;
        cloud.GetCurrentPosition(b, r, c);
        seen.emplace_back(c, p->x);
    }
    const double x7 = 0.6 * 1e6 - 0.8 * changed.y + 10.5;
    EXPECT_EQ(std::get<0>(seen[0]), 6);
    EXPECT_EQ(seen[1], std::make_tuple(7, x7));
    EXPECT_EQ(std::get<0>(seen[2]), 8);

    // What GetNextPoint read ahead in another block is not handed out by the cloud walk.
    ASSERT_NE(cloud.GetFirstCloudPoint(1), nullptr);
    ASSERT_NE(cloud.GetNextPoint(1, 1), nullptr);
    p = cloud.GetNextCloudPoint(1);
    ASSERT_NE(p, nullptr);
    std::uint32_t b = 1;
    std::int32_t r = 0;
    std::int32_t c = 0;
    cloud.GetCurrentPosition(b, r, c);
    ASSERT_EQ(b, 0u);
    const PTCLD_POINT* read = cloud.GetPointByMode(b, r, c, 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::make_tuple(p->x, p->y), std::make_tuple(read->x, read->y));
}

// A cloud object that read a coloured set and then opens one without colour shows that set in
// the default colour.
TEST(CloudWalk, RecordsWithoutColourReadInTheDefaultColour) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("C.cl3"), {4}));
    {
        CPtCldEx coloured;
        ASSERT_TRUE(coloured.Open(dir.File("C.cl3")));
        for (std::uint32_t i = 0; i < 4; ++i) {
            PTCLD_POINT p = *coloured.GetRawPoint(0, i);
            p.SetColor(0x123456);
            ASSERT_TRUE(coloured.WritePointAt(0, i, p, 0));
        }
    }
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("N.cl3"), {4}));
    const std::string plain = dir.File("N.cl3");
    {
        CPtCldFile file;
        ASSERT_TRUE(file.Open(plain));
        CL3_HEADER header = file.header();
        header.color = 0;
        ASSERT_TRUE(file.WriteHeader(&header));
        file.Close();
    }
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("C.cl3")));
    EXPECT_EQ(cloud.GetRawPoint(0, 3)->GetColor(), 0x123456u);
    EXPECT_EQ(cloud.GetFirstCloudPoint(1)->GetColor(), 0x123456u);
    ASSERT_TRUE(cloud.Open(plain));
    ASSERT_EQ(cloud.file().RecordSize(), kPtCldRecordSizeNoColor);
    EXPECT_EQ(cloud.GetRawPoint(0, 0)->GetColor(), kPtCldDefaultColor);
    EXPECT_EQ(cloud.GetTransformedPoint(0, 1)->GetColor(), kPtCldDefaultColor);
    for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1); p != nullptr;
         p = cloud.GetNextCloudPoint(1)) {
        EXPECT_EQ(p->GetColor(), kPtCldDefaultColor);
    }
}

TEST(CloudWalk, AccessModes) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("R.cl3"), {6}));  // x = 0 .. 5
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("R.cl3")));
    cloud.GetFlagBits(0).Set(1, false);
    cloud.GetFlagBits(0).Set(4, false);
    cloud.GetSelectionBits(0).Set(2, true);
    cloud.SetClipBox(CXYZ0(3, 10, 10), CXYZ0(1, -10, -10));  // x 1 .. 3 inside
    struct Case {
        int mode, want;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {0, 0, {0, 1, 2, 3, 4, 5}},
        {1, 1, {0, 2, 3, 5}},
        {1, 0, {1, 4}},  // the points outside the clip region
        {2, 1, {2}},
        {2, 0, {0, 1, 3, 4, 5}},
        {3, 1, {1, 2, 3}},  // x = 3 lies on the box's max x
        {3, 0, {0, 4, 5}},
        {4, 1, {2, 3}},
        {4, 0, {4}},
    };
    for (const Case& test : cases) {
        cloud.SetAccessMode(test.mode);
        std::vector<double> xs;
        for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(test.want); p != nullptr;
             p = cloud.GetNextCloudPoint(test.want)) {
            xs.push_back(p->x);
        }
        EXPECT_EQ(xs, test.xs) << "mode " << test.mode << " want " << test.want;
    }
    cloud.SetAccessMode(1);
    EXPECT_EQ(cloud.GetPointCount(kAll), 4u);
    cloud.SetAccessMode(2);
    EXPECT_EQ(cloud.GetPointCount(kAll), 6u);
    EXPECT_EQ(cloud.GetSelectedCount(kAll), 1u);
    EXPECT_EQ(cloud.GetFlaggedCount(0), 4u);
    cloud.ClearFlags(kAll);
    cloud.SetAccessMode(1);
    EXPECT_EQ(cloud.GetFirstCloudPoint(1), nullptr);
    cloud.FlagAll(kAll);
    EXPECT_EQ(cloud.GetFlaggedCount(kAll), 6u);
    cloud.ClearSelection(7);  // outside the array: every block
    EXPECT_EQ(cloud.GetSelectedCount(0), 0u);
    cloud.SelectAll(0);
    EXPECT_EQ(cloud.GetSelectedCount(0), 6u);
}

TEST(CloudWalk, ClipTestSkipsWholeBlocks) {
    testsupport::TempDir dir;
    // Four 4 x 4 tiles of an 8 x 8 grid: x = column, y = row.
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 8, 8, 4,
                                        [](int, int) { return true; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    cloud.SetClipBox(CXYZ0(3.5, 3.5, 100), CXYZ0(-1, -1, -100));  // only the first tile
    cloud.SetClipTest(true);
    std::vector<std::uint32_t> blocks;
    for (const auto& [b, r, c] : WalkPositions(cloud))
        blocks.push_back(b);
    EXPECT_EQ(blocks, std::vector<std::uint32_t>(16, 0));
    EXPECT_EQ(cloud.GetFirstPoint(3, 1), nullptr);
    EXPECT_EQ(cloud.GetPointCount(3), 0u);
    EXPECT_EQ(cloud.GetPointCount(0), 16u);
    EXPECT_EQ(cloud.GetPointCount(kAll), 16u);
    EXPECT_EQ(cloud.GetTotalPointCount(kAll), 64u);
}

TEST(CloudWalk, ExtentsComputedUnderAClipBoxCoverEveryBlock) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 8, 8, 4,
                                        [](int, int) { return true; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    cloud.SetClipBox(CXYZ0(3.5, 3.5, 100), CXYZ0(-1, -1, -100));  // only the first tile
    cloud.SetClipTest(true);
    cloud.ComputeExtents();
    // Tile 3 holds columns and rows 4 .. 7.
    CXYZ0 max, min;
    ASSERT_TRUE(cloud.GetBlockExtent(3, max, min));
    EXPECT_EQ(min.x, 4.0);
    EXPECT_EQ(max.x, 7.0);
    EXPECT_EQ(min.y, 4.0);
    EXPECT_EQ(max.y, 7.0);
    EXPECT_EQ(cloud.GetTotalPointCount(kAll), 64u);
    // The clip box stays in force, and a later walk inside a wider box sees every block.
    EXPECT_EQ(cloud.GetPointCount(kAll), 16u);
    cloud.SetClipBox(CXYZ0(100, 100, 100), CXYZ0(-100, -100, -100));
    EXPECT_EQ(cloud.GetPointCount(kAll), 64u);
    EXPECT_EQ(cloud.GetPointCount(3), 16u);
}

TEST(CloudWalk, GridToBlockAndPointAtGrid) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 400, 300, 256,
                                        [](int r, int c) { return (r * 31 + c) % 97 == 0; }));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    std::uint32_t b = 0;
    std::int32_t r = 0;
    std::int32_t c = 0;
    cloud.GridToBlock(300, 260, b, r, c);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(r, 44);
    EXPECT_EQ(c, 4);
    // (0, 0) holds a point, (0, 1) none; (291, 97): 31 x 291 + 97 = 97 x 94.
    ASSERT_NE(cloud.GetPointAtGrid(0, 0), nullptr);
    EXPECT_EQ(cloud.GetPointAtGrid(0, 1), nullptr);
    const PTCLD_POINT* p = cloud.GetPointAtGrid(291, 97);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->y, 291.0);
    EXPECT_DOUBLE_EQ(p->x, 97.0);
}

TEST(CloudWalk, GridHeaderLargerThanItsBlocksGivesNoPoint) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("G.cl3"), dir.File("G.ij"), 3, 3, 3,
                                        [](int, int) { return true; }));
    {
        CPtCldIJFile ij;
        ASSERT_TRUE(ij.Open(dir.File("G.ij")));
        PTCLD_IJ_HEADER header = ij.header();
        header.rows = 10;
        header.columns = 10;
        ASSERT_TRUE(ij.WriteHeader(&header));
    }
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("G.cl3")));
    EXPECT_EQ(cloud.GetPointAtGrid(9, 9), nullptr);
    EXPECT_EQ(cloud.GetPointAtGrid(-1, 0), nullptr);
    EXPECT_NE(cloud.GetPointAtGrid(2, 2), nullptr);
    // Block columns of a header this large overflow a row-major block number.
    cloud.Close();
    {
        CPtCldIJFile ij;
        ASSERT_TRUE(ij.Open(dir.File("G.ij")));
        PTCLD_IJ_HEADER header = ij.header();
        header.rows = INT32_MAX;
        header.columns = INT32_MAX;
        ASSERT_TRUE(ij.WriteHeader(&header));
    }
    CPtCldEx huge;
    ASSERT_TRUE(huge.Open(dir.File("G.cl3")));
    EXPECT_EQ(huge.GetPointAtGrid(INT32_MAX - 1, INT32_MAX - 1), nullptr);
}

TEST(CloudCorners, OnlyBlocksWithPointsCount) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("R.cl3"), {0, 1, 0}));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("R.cl3")));
    // The single point is ListPoint(0) = (0, -0, 2): its block corner, not "no corner".
    EXPECT_DOUBLE_EQ(cloud.GetMinCorner().z, 2.0);
    EXPECT_DOUBLE_EQ(cloud.GetMaxCorner().z, 2.0);
    CPtCldEx empty;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("E.cl3"), {0}));
    ASSERT_TRUE(empty.Open(dir.File("E.cl3")));
    EXPECT_DOUBLE_EQ(empty.GetMaxCorner().x, 0.0);
    EXPECT_FLOAT_EQ(empty.alignment().max_intensity, 0.0f);
    EXPECT_FLOAT_EQ(empty.alignment().min_intensity, 0.0f);
}

// --- owner --------------------------------------------------------------------------------

class FakeOwner : public CPtCldOwner {
public:
    CHistoryFileEx& GetHistory(PtCldHistoryKind kind, int index) override {
        if (index != 0)
            throw platform::InvalidArgumentException("no such cloud");
        return histories[static_cast<int>(kind)];
    }
    CHistoryFileEx histories[5];
};

TEST(CloudOwner, HistoriesThroughTheOwnerOnly) {
    CPtCldEx cloud;
    EXPECT_EQ(cloud.GetCl3History(), nullptr);
    EXPECT_EQ(cloud.GetHistoryAlgPath(), "");
    cloud.StoreFileNamesInHistory("/d/S.cl3");
    cloud.SetName("Layer 1");
    EXPECT_EQ(cloud.GetName(), "Layer 1");

    FakeOwner owner;
    cloud.SetOwner(&owner, 0);
    cloud.StoreFileNamesInHistory("/d/S.cl3");
    EXPECT_EQ(cloud.GetHistoryCl3Path(), "/d/S.cl3");
    EXPECT_EQ(cloud.GetHistoryIJPath(), "/d/S.ij");
    EXPECT_EQ(cloud.GetHistoryIXPath(), "/d/S.ix");
    EXPECT_EQ(cloud.GetHistoryAlgPath(), "/d/S.alg");
    cloud.SetName("Layer 2");
    EXPECT_EQ(owner.histories[4].GetCurrentPath(), "Layer 2");
    cloud.SetOwner(&owner, 3);
    EXPECT_THROW(cloud.GetIJHistory(), platform::InvalidArgumentException);
}

}  // namespace
