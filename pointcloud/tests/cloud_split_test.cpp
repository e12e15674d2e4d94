// Splitting clouds into grid tiles and random blocks, and a cancel that leaves the set as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

// The file's bytes, or a mark when it does not exist: a set may lack its optional files,
// and a check that they stay absent is as strong as one that they keep their bytes.
std::string FileOrAbsent(const std::string& path) {
    return std::filesystem::exists(path) ? testsupport::ReadFileBytes(path) : "<absent>";
}

using cloudtest::GridPoint;
using cloudtest::ListPoint;

// Given to GetTotalPointCount, it asks for the points of the whole cloud.
constexpr std::uint32_t kAllSplitPoints = UINT32_MAX;

// Sorted because a directory iterator gives no fixed order, and the tests compare whole lists.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The paths of one file set. ix starts empty and is filled in by the split, which takes the paths
// by reference; that is why Split() needs a Set it can change.
struct Set {
    explicit Set(const testsupport::TempDir& dir, const std::string& name = "S")
        : cl3(dir.File(name + ".cl3")), ij(dir.File(name + ".ij")), alg(dir.File(name + ".alg")) {}
    std::string cl3, ij, ix, alg;
};

// Returns the split's own result: 1 when the set is in several blocks, whether split now or
// before; 2 when its single block is small enough to stay; 0 after a cancel or a failure. The
// cloud object ends with the call, so the tests read the result back from the files through a new
// one.
int Split(const std::string& work, Set& set, bool delete_old = true,
          platform::ProgressSink* progress = nullptr) {
    CPtCldEx cloud;
    return cloud.OpenAndSplitBlocks(work, set.cl3, set.ij, set.ix, set.alg, delete_old, progress);
}

// A fixed pattern that the tests can compute again for any cell. In each row one of every five
// neighbouring columns is empty: in row 0 these are columns 0, 5, 10 and so on.
bool Sparse(int r, int c) {
    return (r * 7 + c * 3) % 5 != 0;
}

TEST(CloudSplitGrid, TileSizesOfTheGridShapes) {
    struct Case {
        int rows, columns;
        std::vector<std::pair<int, int>> tiles;  // rows x columns of each new block
    };
    // Tiles are listed row by row: 300 rows give 256 + 44, and 600 columns give 256 + 256 + 88.
    // The number of block rows is rows / 256 + 1 without rounding, so 512 rows give 3 and the last
    // one has no rows.
    const Case cases[] = {
        {300, 600, {{256, 256}, {256, 256}, {256, 88}, {44, 256}, {44, 256}, {44, 88}}},
        {257, 10, {{256, 10}, {1, 10}}},
        {512, 100, {{256, 100}, {256, 100}, {0, 100}}},  // a third, empty, block row
    };
    for (const Case& test : cases) {
        testsupport::TempDir dir;
        testsupport::TempDir work;
        Set set(dir);
        // With the larger side as block size the whole grid lies in one block, which is the form
        // that gets split.
        const int bs = std::max(test.rows, test.columns);
        ASSERT_TRUE(cloudtest::WriteGridSet(set.cl3, set.ij, test.rows, test.columns, bs, Sparse));
        platform::RecordingProgress progress;
        ASSERT_EQ(Split(work.path(), set, true, &progress), 1)
            << test.rows << " x " << test.columns;
        EXPECT_EQ(set.alg, dir.File("S.alg"));
        EXPECT_EQ(set.ix, dir.File("S.ix"));
        EXPECT_EQ(progress.statuses, std::vector<std::string>{"S Organizing..."});
        // Progress counts tiles for a grid, the empty ones included.
        EXPECT_EQ(progress.upper(), static_cast<int>(test.tiles.size()));
        EXPECT_TRUE(FilesIn(work.path()).empty()) << "the old files are removed";

        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(set.cl3));
        ASSERT_TRUE(cloud.IsGridLayout());
        ASSERT_EQ(cloud.GetBlockCount(), test.tiles.size());
        EXPECT_EQ(cloud.ij_file().header().block_size, 256);
        EXPECT_EQ(cloud.ij_file().header().rows, test.rows);
        EXPECT_EQ(cloud.ij_file().header().columns, test.columns);
        // Counted from the pattern and not from the file, so a point lost or doubled in the split
        // shows up.
        std::uint64_t expected_total = 0;
        for (int r = 0; r < test.rows; ++r) {
            for (int c = 0; c < test.columns; ++c)
                expected_total += Sparse(r, c) ? 1 : 0;
        }
        EXPECT_EQ(cloud.GetTotalPointCount(kAllSplitPoints), expected_total);
        for (std::uint32_t b = 0; b < test.tiles.size(); ++b) {
            const CPtCldBlock& block = cloud.GetBlock(b);
            std::uint32_t cells = 0;
            for (int r = 0; r < test.tiles[b].first; ++r) {
                // Block indexes turn a tile's cell into a grid cell: the last tile of the 300 x
                // 600 case has I = 1 and J = 2, so it starts at row 256, column 512.
                for (int c = 0; c < test.tiles[b].second; ++c)
                    cells += Sparse(256 * block.I + r, 256 * block.J + c) ? 1 : 0;
            }
            EXPECT_EQ(block.count, cells) << "block " << b;
            EXPECT_EQ(block.valid, static_cast<std::int32_t>(cells));
            if (test.tiles[b].first > 0) {
                EXPECT_EQ(cloud.GetBlockColCount(b), test.tiles[b].second);
            }
            if (test.tiles[b].first > 0 && test.tiles[b].first < 256) {
                EXPECT_EQ(cloud.GetBlockRowCount(b), test.tiles[b].first);
            }
            // A block without points has zero corners, not the start values of a minimum and
            // maximum search.
            if (cells == 0) {
                EXPECT_DOUBLE_EQ(block.max.x, 0.0);
                EXPECT_DOUBLE_EQ(block.min.y, 0.0);
            }
        }
        // Every point is where it was in the grid, unchanged, and numbered in row-major
        // order of its tile's cells.
        for (int r = 0; r < test.rows; r += 7) {
            for (int c = 0; c < test.columns; c += 5) {
                const PTCLD_POINT* p = cloud.GetPointAtGrid(r, c);
                ASSERT_EQ(p != nullptr, Sparse(r, c)) << r << "," << c;
                if (p != nullptr) {
                    EXPECT_DOUBLE_EQ(p->x, GridPoint(r, c).x);
                    EXPECT_DOUBLE_EQ(p->z, GridPoint(r, c).z);
                }
            }
        }
        EXPECT_EQ(*cloud.ij_file().GetCellAt(0, 0, 1, 0), 1);  // (0, 0) is empty: 0 x 7 % 5
        // Point numbers are dense: cell (0, 1) is the tile's first point and (0, 2) its second,
        // although (0, 0) comes before them.
        EXPECT_EQ(*cloud.ij_file().GetCellAt(0, 0, 2, 0), 2);
    }
}

TEST(CloudSplitGrid, SmallGridsAndSeveralBlocksAreLeftAlone) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    Set small(dir, "small");
    // Exactly one full tile, so there is nothing to divide; the 65536 points further down are the
    // same limit for a random set.
    ASSERT_TRUE(cloudtest::WriteGridSet(small.cl3, small.ij, 256, 256, 256, Sparse));
    Set tiled(dir, "tiled");
    ASSERT_TRUE(cloudtest::WriteGridSet(tiled.cl3, tiled.ij, 300, 300, 256, Sparse));
    Set list(dir, "list");
    ASSERT_TRUE(cloudtest::WriteRandomSet(list.cl3, {65536}));
    Set lists(dir, "lists");
    // The first block is over 65536 points, but a set that already has several blocks is not
    // divided again.
    ASSERT_TRUE(cloudtest::WriteRandomSet(lists.cl3, {70000, 3}));
    struct Case {
        Set* set;
        int result;
    };
    for (const Case& test : {Case{&small, 2}, Case{&tiled, 1}, Case{&list, 2}, Case{&lists, 1}}) {
        const std::string cl3 = FileOrAbsent(test.set->cl3);
        const std::string ij = FileOrAbsent(test.set->ij);
        EXPECT_EQ(Split(work.path(), *test.set), test.result) << test.set->cl3;
        EXPECT_EQ(FileOrAbsent(test.set->cl3), cl3) << test.set->cl3;
        // The random sets have no .ij file, so for them this checks that the split does not make
        // one.
        EXPECT_EQ(FileOrAbsent(test.set->ij), ij);
    }
}

TEST(CloudSplitGrid, CellWithoutRecordBecomesEmpty) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    Set set(dir);
    ASSERT_TRUE(
        cloudtest::WriteGridSet(set.cl3, set.ij, 260, 3, 260, [](int, int) { return true; }));
    {
        CPtCldIJFile ij;
        ASSERT_TRUE(ij.Open(set.ij));
        // The block has 260 x 3 = 780 records, so the number 999999 refers to none. The inner
        // scope closes the file before the split opens it.
        ASSERT_TRUE(ij.SetCell(0, 0, 1, 999999, 0));
    }
    ASSERT_EQ(Split(work.path(), set), 1);
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(set.cl3));
    EXPECT_EQ(cloud.GetPointAtGrid(0, 1), nullptr);
    // The numbers close up over the lost cell: (0, 2) held 3 before the split and holds 2 after
    // it.
    EXPECT_EQ(*cloud.ij_file().GetCellAt(0, 0, 2, 0), 2);
    EXPECT_EQ(cloud.GetBlock(0).count, 256u * 3 - 1);
}

TEST(CloudSplitGrid, KeepingTheOldFilesInTheWorkFolder) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    Set set(dir);
    ASSERT_TRUE(cloudtest::WriteGridSet(set.cl3, set.ij, 300, 20, 300, Sparse));
    const std::string cl3 = FileOrAbsent(set.cl3);
    const std::string ij = FileOrAbsent(set.ij);
    ASSERT_EQ(Split(work.path(), set, false), 1);
    // The names in the work folder are not assumed; the old files are recognised by their bytes.
    std::vector<std::string> kept;
    for (const std::string& name : FilesIn(work.path()))
        kept.push_back(FileOrAbsent(work.File(name)));
    ASSERT_EQ(kept.size(), 3u);  // .cl3, .ij and .alg
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), cl3) != kept.end());
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), ij) != kept.end());
    // No S.ix is listed: the split hands back a path for it even when there is no such file.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"S.alg", "S.cl3", "S.ij"}));
}

TEST(CloudSplitRandom, BlocksOf65536TransformedWithIdentityAlignment) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    Set set(dir);
    // One point more than a block holds, so the second block gets exactly one point.
    ASSERT_TRUE(cloudtest::WriteRandomSet(set.cl3, {65537}));
    {
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(set.cl3));
        // The matrix is stored by rows: entry 3 moves x by 1000, entry 5 mirrors y and entry 11
        // raises z by 0.5. It has to be written to the .alg file, because the split opens the set
        // from disk.
        double* M = cloud.alignment().matrix;
        M[3] = 1000;
        M[5] = -1;
        M[11] = 0.5;
        ASSERT_TRUE(cloud.WriteAlgFile());
    }
    platform::RecordingProgress progress;
    ASSERT_EQ(Split(work.path(), set, true, &progress), 1);
    // For a random set progress counts points, not blocks.
    EXPECT_EQ(progress.upper(), 65537);
    EXPECT_EQ(progress.checks, 656);  // before points 0, 100, ..., 65500
    EXPECT_TRUE(FilesIn(work.path()).empty());

    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(set.cl3));
    EXPECT_FALSE(cloud.IsGridLayout());
    ASSERT_EQ(cloud.GetBlockCount(), 2u);
    EXPECT_EQ(cloud.GetBlock(0).count, 65536u);
    EXPECT_EQ(cloud.GetBlock(1).count, 1u);
    const double* M = cloud.alignment().matrix;
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The transform is now part of the stored coordinates. The old matrix left in place would move
    // the points a second time.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(M[i], identity[i]) << i;
    const PTCLD_POINT* last = cloud.GetRawPoint(1, 0);
    ASSERT_NE(last, nullptr);
    // Point 65536 was (65536, -32768, 2) and becomes (66536, 32768, 2.5).
    EXPECT_DOUBLE_EQ(last->x, 65536.0 + 1000);
    EXPECT_DOUBLE_EQ(last->y, 65536.0 * 0.5);
    EXPECT_DOUBLE_EQ(last->z, 2.5);
    EXPECT_DOUBLE_EQ(cloud.GetBlock(1).max.x, 66536.0);
    EXPECT_DOUBLE_EQ(cloud.GetBlock(0).min.x, 1000.0);
    // Intensities are n % 100 + 1, so the highest is 100, first reached at point 99.
    EXPECT_FLOAT_EQ(cloud.alignment().max_intensity, 100.0f);
}

// --- nothing is lost --------------------------------------------------------------------

TEST(CloudSplitSafety, CancelLeavesTheSetAsItWas) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    Set grid(dir, "grid");
    ASSERT_TRUE(cloudtest::WriteGridSet(grid.cl3, grid.ij, 600, 300, 600, Sparse));
    Set list(dir, "list");
    ASSERT_TRUE(cloudtest::WriteRandomSet(list.cl3, {200000}));
    for (Set* set : {&grid, &list}) {
        CPtCldEx opened;  // writes the .alg file the split starts from
        ASSERT_TRUE(opened.Open(set->cl3));
    }
    // Listed after the sets were opened, so the .alg files written by opening belong to the state
    // to be kept.
    const std::vector<std::string> before = FilesIn(dir.path());
    for (Set* set : {&grid, &list}) {
        // One cancel at the very first check and one after work has begun; for the random set the
        // fourth check comes before point 300. The second cancel starts from the files the first
        // one left, so those must still be usable.
        for (int at : {1, 4}) {
            const std::string cl3 = FileOrAbsent(set->cl3);
            const std::string ij = FileOrAbsent(set->ij);
            const std::string alg = FileOrAbsent(set->alg);
            platform::RecordingProgress progress;
            progress.CancelAtCheck(at);
            EXPECT_EQ(Split(work.path(), *set, true, &progress), 0);
            EXPECT_EQ(FileOrAbsent(set->cl3), cl3);
            EXPECT_EQ(FileOrAbsent(set->ij), ij);
            EXPECT_EQ(FileOrAbsent(set->alg), alg);
            EXPECT_EQ(FilesIn(dir.path()), before) << "no file is left behind";
            EXPECT_TRUE(FilesIn(work.path()).empty());
        }
    }
}

TEST(CloudSplitSafety, FailureToGrowLeavesTheSetAsItWas) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    Set grid(dir, "grid");
    ASSERT_TRUE(cloudtest::WriteGridSet(grid.cl3, grid.ij, 600, 300, 600, Sparse));
    Set list(dir, "list");
    ASSERT_TRUE(cloudtest::WriteRandomSet(list.cl3, {200000}));
    for (Set* set : {&grid, &list}) {
        CPtCldEx opened;
        ASSERT_TRUE(opened.Open(set->cl3));
    }
    const std::vector<std::string> before = FilesIn(dir.path());
    for (Set* set : {&grid, &list}) {
        const std::string cl3 = FileOrAbsent(set->cl3);
        const std::string ij = FileOrAbsent(set->ij);
        const std::string alg = FileOrAbsent(set->alg);
        // The new files cannot reach the size the points need, as on a full disk.
        const auto result = testsupport::RunWithFileSizeLimit(1 << 20, [&] {
            platform::RecordingPrompts prompts;
            return Split(work.path(), *set);
        });
        ASSERT_TRUE(result.ran);
        // Writing past a file size limit raises SIGXFSZ, which ends a process by default. No
        // signal means the split met the failure as an error and returned.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(FileOrAbsent(set->cl3), cl3);
        EXPECT_EQ(FileOrAbsent(set->ij), ij);
        EXPECT_EQ(FileOrAbsent(set->alg), alg);
        EXPECT_EQ(FilesIn(dir.path()), before);
        // Equal bytes are not the whole check: the set must also open again, still in its one
        // block.
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(set->cl3));
        EXPECT_EQ(cloud.GetBlockCount(), 1u);
    }
}

TEST(CloudGrowSafety, FailedCreateKeepsTheExistingSet) {
    testsupport::TempDir dir;
    Set old(dir, "SCAN");
    ASSERT_TRUE(cloudtest::WriteRandomSet(old.cl3, {10}));
    const std::string bytes = FileOrAbsent(old.cl3);
    const auto result = testsupport::RunWithFileSizeLimit(1 << 20, [&] {
        platform::RecordingPrompts prompts;
        CPtCldEx cloud;
        // The base name leads to the same SCAN.cl3 that already exists. A million cells cannot fit
        // under the limit, so Create has to fail, and the 0 expected below stands for its false.
        return cloud.Create(dir.File("SCAN"), 1000, 1000) ? 1 : 0;
    });
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(FileOrAbsent(old.cl3), bytes);
    // The listing also shows that the failed attempt left no file of its own beside the old one.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"SCAN.cl3"});
}

}  // namespace
