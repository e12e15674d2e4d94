// Versions of a cloud's file set inside its set: deleting points writes new files, undo and
// redo switch between versions, saving brings the current version under the document
// names, and a deletion that cannot be written loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The point numbers of a .ix table: sub-block k, entry i.
std::vector<std::vector<std::int32_t>> ReadTable(const std::string& path) {
    CPtCldIXFile file;
    std::vector<std::vector<std::int32_t>> table;
    if (!file.Open(path))
        return table;
    for (std::size_t k = 0; k < file.sub_blocks().size(); ++k) {
        table.emplace_back();
        for (std::int32_t i = 0; i < file.sub_blocks()[k].count; ++i) {
            std::int32_t v = 0;
            file.GetValue(static_cast<std::int32_t>(k), i, v);
            table.back().push_back(v);
        }
    }
    return table;
}

bool WriteTable(const std::string& path, const std::vector<std::vector<std::int32_t>>& table) {
    CPtCldIXFile file;
    if (!file.Create(path))
        return false;
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (!file.AppendEntry(static_cast<std::int32_t>(table[k].size())))
            return false;
        for (std::size_t i = 0; i < table[k].size(); ++i)
            if (!file.SetValue(static_cast<std::int32_t>(k), static_cast<std::int32_t>(i),
                               table[k][i]))
                return false;
    }
    return true;
}

// A model folder with its clouds and the set's working folder for versions.
struct Model {
    testsupport::TempDir dir;
    std::string folder = dir.path() + "/";
    std::string work = dir.File("pointcloud_tmp") + "/";
    CPtCldSet set;
    Model() {
        std::filesystem::create_directories(work);
        set.SetFolder(work);
    }
    std::string File(const std::string& name) const { return folder + name; }
};

// Blocks of 5, 3 and 4 points; all of the second block and points 1 and 3 of the third
// selected, point 2 of the third outside the clip region.
void SelectFiveThreeFour(CPtCldEx& cloud) {
    cloud.SelectAll(1);
    cloud.GetSelectionBits(2).Set(1, true);
    cloud.GetSelectionBits(2).Set(3, true);
    cloud.GetFlagBits(2).Set(2, false);
}

TEST(CloudVersions, RandomDeletionWritesBlocksFiveAndTwoWithTheirClipBitsAndTable) {
    Model m;
    const std::string cl3 = m.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {5, 3, 4}));
    // Point numbers counted backwards, so that a value shows which point it followed.
    ASSERT_TRUE(WriteTable(m.File("R.ix"), {{12, 11, 10, 9, 8}, {7, 6, 5}, {4, 3, 2, 1}}));
    const std::string before = testsupport::ReadFileBytes(cl3);
    ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
    CPtCldEx& cloud = m.set.GetCloud(0);
    SelectFiveThreeFour(cloud);

    EXPECT_EQ(m.set.DeleteSelectedPoints(true), 5u);
    ASSERT_EQ(m.set.GetCloudCount(), 1);
    EXPECT_NE(cloud.GetFilePath(), cl3) << "a new version, not an edit in place";
    EXPECT_EQ(testsupport::ReadFileBytes(cl3), before);
    ASSERT_EQ(cloud.GetBlockCount(), 2u);
    EXPECT_EQ(cloud.GetBlock(0).count, 5u);
    EXPECT_EQ(cloud.GetBlock(1).count, 2u);
    // The second block is the old third one without points 1 and 3.
    EXPECT_DOUBLE_EQ(cloud.GetRawPoint(1, 0)->x, cloudtest::ListPoint(8).x);
    EXPECT_DOUBLE_EQ(cloud.GetRawPoint(1, 1)->x, cloudtest::ListPoint(10).x);
    const CPtCldBits& flags = cloud.GetFlagBits(1);
    ASSERT_EQ(flags.GetCount(), 2u);
    EXPECT_EQ(flags.Test(0), 1);
    EXPECT_EQ(flags.Test(1), 0) << "old point 2 was outside the clip region";
    EXPECT_EQ(cloud.GetSelectedCount(UINT32_MAX), 0u);
    EXPECT_EQ(ReadTable(cloud.GetIXPath()),
              (std::vector<std::vector<std::int32_t>>{{12, 11, 10, 9, 8}, {4, 2}}));
    // The extents come from the remaining points: x of points 8 and 10.
    CXYZ0 max, min;
    cloud.GetBlockExtent(1, max, min);
    EXPECT_DOUBLE_EQ(max.x, 10.0);
    EXPECT_DOUBLE_EQ(min.x, 8.0);
}

TEST(CloudVersions, GridDeletionWritesOnlyANewIndexAndAlignment) {
    Model m;
    const std::string cl3 = m.File("G.cl3");
    ASSERT_TRUE(
        cloudtest::WriteGridSet(cl3, m.File("G.ij"), 4, 4, 2, [](int, int) { return true; }));
    const std::string points = testsupport::ReadFileBytes(cl3);
    ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
    CPtCldEx& cloud = m.set.GetCloud(0);
    const std::vector<std::string> workBefore = Files(m.work);
    const std::int32_t kept = cloud.GetPointIndex(0, 1, 1);
    cloud.GetSelectionBits(0).Set(0, true);  // cell (0, 0) of block 0
    cloud.GetSelectionBits(3).Set(3, true);  // cell (1, 1) of block 3

    EXPECT_EQ(m.set.DeleteSelectedPoints(true), 2u);
    EXPECT_EQ(cloud.GetFilePath(), cl3) << "the grid keeps its point file";
    EXPECT_EQ(testsupport::ReadFileBytes(cl3), points);
    EXPECT_EQ(Files(m.work).size(), workBefore.size() + 2) << "one new .ij and one new .alg";
    EXPECT_NE(cloud.ij_file().GetFilePath(), m.File("G.ij"));
    EXPECT_NE(cloud.GetAlgPath(), m.File("G.alg"));
    EXPECT_EQ(cloud.GetPointIndex(0, 0, 0), 0);
    EXPECT_EQ(cloud.GetPointIndex(3, 1, 1), 0);
    EXPECT_EQ(cloud.GetPointIndex(0, 1, 1), kept);
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 14u);
    EXPECT_EQ(cloud.GetFlaggedCount(UINT32_MAX), 14u) << "deleted cells are no longer flagged";
}

TEST(CloudVersions, DeletingEveryPointOfTheFileLeavesHeaderAndFloatLimits) {
    Model m;
    const std::string cl3 = m.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {2, 3}));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(cl3));
    cloud.SelectAll(UINT32_MAX);
    ASSERT_TRUE(cloud.WriteWithoutSelected(m.File("N.cl3"), "", "", m.File("N.alg")));
    CPtCldEx empty;
    ASSERT_TRUE(empty.Open(m.File("N.cl3"), "", "", m.File("N.alg")));
    EXPECT_EQ(empty.GetBlockCount(), 0u);
    EXPECT_FLOAT_EQ(empty.alignment().max_intensity, -3.4028235e38f);
    EXPECT_FLOAT_EQ(empty.alignment().min_intensity, 3.4028235e38f);
}

TEST(CloudVersions, UndoAndRedoReopenThePreviousAndTheNewFiles) {
    Model m;
    const std::string cl3 = m.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {5, 3, 4}));
    ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
    CPtCldEx& cloud = m.set.GetCloud(0);
    SelectFiveThreeFour(cloud);
    ASSERT_EQ(m.set.DeleteSelectedPoints(true), 5u);
    const std::string version = cloud.GetFilePath();

    ASSERT_TRUE(m.set.Undo());
    EXPECT_EQ(cloud.GetFilePath(), cl3);
    EXPECT_EQ(cloud.GetBlockCount(), 3u);
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 12u);
    // Nothing earlier to go to: the cloud is not reopened, its selection stays.
    cloud.GetSelectionBits(0).Set(4, true);
    ASSERT_TRUE(m.set.Undo());
    EXPECT_EQ(cloud.GetSelectedCount(UINT32_MAX), 1u);

    ASSERT_TRUE(m.set.Redo());
    EXPECT_EQ(cloud.GetFilePath(), version);
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 7u);
    EXPECT_EQ(cloud.GetSelectedCount(UINT32_MAX), 0u);
}

// What a reader of the cloud sees of it, against a fresh open of copies of its files (the
// cloud holds the files themselves open).
void ExpectSameAsOpened(CPtCldEx& cloud, const std::string& folder, const std::string& label) {
    const auto copy = [&](const std::string& path, const std::string& name) {
        if (path.empty())
            return std::string();
        std::filesystem::copy_file(path, folder + name,
                                   std::filesystem::copy_options::overwrite_existing);
        return folder + name;
    };
    CPtCldEx opened;
    ASSERT_TRUE(
        opened.Open(copy(cloud.GetFilePath(), "look.cl3"),
                    copy(cloud.IsGridLayout() ? cloud.ij_file().GetFilePath() : "", "look.ij"),
                    copy(cloud.GetIXPath(), "look.ix"), copy(cloud.GetAlgPath(), "look.alg")))
        << label;
    ASSERT_EQ(cloud.IsGridLayout(), opened.IsGridLayout()) << label;
    ASSERT_EQ(cloud.GetBlockCount(), opened.GetBlockCount()) << label;
    for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b) {
        const CPtCldBlock& x = cloud.GetBlock(b);
        const CPtCldBlock& y = opened.GetBlock(b);
        EXPECT_EQ(x.count, y.count) << label << " block " << b;
        EXPECT_EQ(x.offset, y.offset) << label << " block " << b;
        EXPECT_EQ(x.valid, y.valid) << label << " block " << b;
        EXPECT_EQ(x.rows, y.rows) << label << " block " << b;
        EXPECT_EQ(x.columns, y.columns) << label << " block " << b;
        EXPECT_EQ(x.max.x, y.max.x) << label << " block " << b;
        EXPECT_EQ(x.min.y, y.min.y) << label << " block " << b;
        EXPECT_TRUE(x.selection == y.selection) << label << " block " << b;
        EXPECT_TRUE(x.flags == y.flags) << label << " block " << b;
    }
    EXPECT_EQ(cloud.alignment().max_intensity, opened.alignment().max_intensity) << label;
    EXPECT_EQ(cloud.alignment().matrix[3], opened.alignment().matrix[3]) << label;
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), opened.GetTotalPointCount(UINT32_MAX)) << label;
    EXPECT_EQ(cloud.GetFlaggedCount(UINT32_MAX), opened.GetFlaggedCount(UINT32_MAX)) << label;
    EXPECT_EQ(cloud.GetSelectedCount(UINT32_MAX), 0u) << label;
}

// Undo and redo come back to versions the cloud has left; walking between them twice, the
// cloud must read as a fresh open of the version's files, in both layouts.
TEST(CloudVersions, UndoAndRedoBringBackTheVersionsAsTheirFilesRead) {
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "random");
        Model m;
        const std::string cl3 = m.File("C.cl3");
        if (grid)
            ASSERT_TRUE(cloudtest::WriteGridSet(cl3, m.File("C.ij"), 4, 4, 2,
                                                [](int r, int c) { return r != c; }));
        else
            ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {5, 3, 4}));
        ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
        std::filesystem::create_directories(m.dir.File("look"));
        CPtCldEx& cloud = m.set.GetCloud(0);
        // A clip flag and a selection on the version that is left must not come back.
        cloud.GetFlagBits(0).Set(1, false);
        cloud.GetSelectionBits(1).Set(1, true);
        cloud.GetSelectionBits(0).Set(0, true);
        ASSERT_GT(m.set.DeleteSelectedPoints(true), 0u);
        const std::string deleted = cloud.GetAlgPath();
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(m.set.Undo());
            EXPECT_NE(cloud.GetAlgPath(), deleted);
            ExpectSameAsOpened(cloud, m.dir.File("look") + "/", "undo " + std::to_string(round));
            cloud.GetSelectionBits(0).Set(2, true);
            ASSERT_TRUE(m.set.Redo());
            EXPECT_EQ(cloud.GetAlgPath(), deleted);
            ExpectSameAsOpened(cloud, m.dir.File("look") + "/", "redo " + std::to_string(round));
            cloud.GetFlagBits(0).Set(0, false);
        }
    }
}

// Undo of a deletion costs the same on a cloud of ten blocks as on one of ten thousand: the
// version left behind is not read again from its files, which no command edits once left.
TEST(CloudVersions, UndoTakesTheVersionItLeftWithoutReadingItsFilesAgain) {
    Model m;
    const std::string cl3 = m.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {5, 3, 4}));
    ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
    CPtCldEx& cloud = m.set.GetCloud(0);
    const std::string alg = cloud.GetAlgPath();
    SelectFiveThreeFour(cloud);
    ASSERT_EQ(m.set.DeleteSelectedPoints(true), 5u);
    // The previous version's alignment file is changed behind the set's back: a reopen
    // would show the shift of 100 in x.
    {
        CPtCldEx other;
        ASSERT_TRUE(other.Open(cl3, "", "", alg));
        other.alignment().matrix[3] = 100.0;
        ASSERT_TRUE(other.WriteAlgFile());
    }
    ASSERT_TRUE(m.set.Undo());
    ASSERT_EQ(cloud.GetAlgPath(), alg);
    EXPECT_EQ(cloud.alignment().matrix[3], 0.0);
    EXPECT_DOUBLE_EQ(cloud.GetTransformedPoint(0, 0)->x, cloudtest::ListPoint(0).x);
}

TEST(CloudVersions, SavingExchangesTheCurrentVersionWithTheDocumentFile) {
    Model m;
    const std::string cl3 = m.File("R.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {5, 3, 4}));
    ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
    CPtCldEx& cloud = m.set.GetCloud(0);
    SelectFiveThreeFour(cloud);
    ASSERT_EQ(m.set.DeleteSelectedPoints(true), 5u);
    const std::string e = cloud.GetFilePath();
    const std::string d = testsupport::ReadFileBytes(cl3);
    const std::string content = testsupport::ReadFileBytes(e);

    ASSERT_TRUE(m.set.SyncFilesWithHistory());
    EXPECT_EQ(cloud.GetFilePath(), cl3);
    EXPECT_EQ(testsupport::ReadFileBytes(cl3), content);
    EXPECT_EQ(testsupport::ReadFileBytes(e), d);
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 7u);
    // Undo after the save still reaches the version before the deletion, now under E.
    ASSERT_TRUE(m.set.Undo());
    EXPECT_EQ(cloud.GetFilePath(), e);
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 12u);
}

TEST(CloudVersions, SaveFileSetIntoAFolderLeavesTheCloudOnItsOwnFiles) {
    Model m;
    const std::string cl3 = m.File("base.cl3");
    ASSERT_TRUE(
        cloudtest::WriteGridSet(cl3, m.File("base.ij"), 3, 3, 3, [](int, int) { return true; }));
    ASSERT_TRUE(WriteTable(m.File("base.ix"), {{1}}));
    ASSERT_TRUE(m.set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true));
    CPtCldEx& cloud = m.set.GetCloud(0);
    const std::string other = m.dir.File("copy");
    std::filesystem::create_directories(other);
    ASSERT_TRUE(cloud.SaveFileSet(other + "/"));
    EXPECT_EQ(Files(other),
              (std::vector<std::string>{"base.alg", "base.cl3", "base.ij", "base.ix"}));
    EXPECT_EQ(testsupport::ReadFileBytes(other + "/base.cl3"), testsupport::ReadFileBytes(cl3));
    EXPECT_EQ(cloud.GetFilePath(), cl3);
    EXPECT_EQ(cloud.ij_file().GetFilePath(), m.File("base.ij"));
    EXPECT_NE(cloud.GetPoint(0, 1, 1), nullptr);
}

TEST(CloudVersions, WithoutOwnerNothingHappens) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("R.cl3"), {3}));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("R.cl3")));
    cloud.SelectAll(UINT32_MAX);
    EXPECT_FALSE(cloud.DeleteSelectedPoints());
    EXPECT_FALSE(cloud.UndoFiles());
    EXPECT_FALSE(cloud.RedoFiles());
    EXPECT_FALSE(cloud.SaveFileSet(""));
    EXPECT_EQ(cloud.GetSelectedCount(UINT32_MAX), 3u);
}

// --- nothing lost ------------------------------------------------------------------------

// Exit codes of the child.
constexpr int kKept = 0;       // the deletion failed, the previous version open and intact
constexpr int kSetUp = 1;      // the cloud could not be made
constexpr int kReported = 2;   // "succeeded" although the new file could not be written
constexpr int kDamaged = 3;    // failed, but the cloud or its files changed
constexpr int kLeftFiles = 4;  // failed, but half-written files stayed behind

int DeleteOnAFullDisk(const std::string& folder, const std::string& expected) {
    platform::RecordingPrompts quiet;
    CPtCldSet set;
    set.SetFolder(folder + "work/");
    const std::string cl3 = folder + "R.cl3";
    if (!set.AddClouds({cl3}, {"Walls"}, {0}, {1}, true))
        return kSetUp;
    CPtCldEx& cloud = set.GetCloud(0);
    for (std::uint32_t i = 0; i < 3000; i += 10)
        cloud.GetSelectionBits(0).Set(i, true);
    const std::vector<std::string> work = Files(folder + "work");
    bool failed = false;
    set.DeleteSelectedPoints(true, &failed);
    if (!failed)
        return kReported;
    if (cloud.GetFilePath() != cl3 || cloud.GetTotalPointCount(UINT32_MAX) != 3000 ||
        cloud.GetSelectedCount(UINT32_MAX) != 300 || cloud.GetRawPoint(0, 2999) == nullptr ||
        testsupport::ReadFileBytes(cl3) != expected)
        return kDamaged;
    // The next attempt starts from the same version: undo stays where it was.
    if (set.GetHistory(PtCldHistoryKind::kCl3, 0).GetCurrentPath() != cl3)
        return kDamaged;
    return Files(folder + "work") == work ? kKept : kLeftFiles;
}

TEST(CloudVersionsFullDisk, AFailedDeletionKeepsThePreviousVersionOpenAndIntact) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    std::filesystem::create_directories(folder + "work");
    ASSERT_TRUE(cloudtest::WriteRandomSet(folder + "R.cl3", {3000}));  // 93 kB of points
    const std::string expected = testsupport::ReadFileBytes(folder + "R.cl3");
    CPtCldEx scratch;
    ASSERT_TRUE(scratch.Open(folder + "R.cl3"));  // writes the .alg file before the limit
    scratch.Close();
    const auto result = testsupport::RunWithFileSizeLimit(
        60 * 1024, [&] { return DeleteOnAFullDisk(folder, expected); });
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, kKept);
}

TEST(CloudVersionsFullDisk, OnASmallFileSystem) {
    testsupport::TempDir dir;
    const std::string mount = dir.File("tiny");
    std::filesystem::create_directories(mount);
    const auto result = testsupport::RunOnTinyFileSystem(mount, 128 * 1024, [&] {
        const std::string folder = mount + "/";
        std::filesystem::create_directories(folder + "work");
        if (!cloudtest::WriteRandomSet(folder + "R.cl3", {3000}))
            return kSetUp;
        CPtCldEx scratch;
        if (!scratch.Open(folder + "R.cl3"))
            return kSetUp;
        scratch.Close();
        return DeleteOnAFullDisk(folder, testsupport::ReadFileBytes(folder + "R.cl3"));
    });
    if (!result.ran)
        GTEST_SKIP() << "no unprivileged mounts here";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, kKept);
}

}  // namespace
