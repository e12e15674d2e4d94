// Replacing a cloud's set of files: all in place, or every old file back after a failure.
#include "pointcloud/file_set_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Counts every entry directly in the folder, subfolders included, without descending into them.
// The tests use it to show that no side file or backup is left over.
std::size_t CountFilesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(CloudFileSetReplacement, AllFilesTakeTheirPlaces) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    ASSERT_TRUE(WriteFileBytes(dir.File("a.cl3"), "old a"));
    FileSetReplacement replacement;
    // Add returns the path of a side file for the caller to fill. The target keeps its old bytes
    // until Commit.
    ASSERT_TRUE(WriteFileBytes(replacement.Add(dir.File("a.cl3")), "new a"));
    ASSERT_TRUE(WriteFileBytes(replacement.Add(dir.File("a.alg")), "new alg"));
    // With true as the last argument the replaced file is still in the work folder after the
    // commit, as the count below shows.
    ASSERT_TRUE(replacement.Commit(work.path(), "a", true));
    EXPECT_EQ(ReadFileBytes(dir.File("a.cl3")), "new a");
    EXPECT_EQ(ReadFileBytes(dir.File("a.alg")), "new alg");
    // Exactly the two targets remain, so no side file stays beside them.
    EXPECT_EQ(CountFilesIn(dir.path()), 2u);
    ASSERT_EQ(CountFilesIn(work.path()), 1u);  // the old .cl3; there was no old .alg
    // The backup's name is not part of the test, so the loop reads whichever single entry is
    // there.
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        EXPECT_EQ(ReadFileBytes(entry.path().string()), "old a");
}

TEST(CloudFileSetReplacement, AFailurePartWayPutsEveryOldFileBack) {
    testsupport::TempDir dir;
    testsupport::TempDir work;
    ASSERT_TRUE(WriteFileBytes(dir.File("a.cl3"), "old a"));
    ASSERT_TRUE(WriteFileBytes(dir.File("a.ij"), "old ij"));
    {
        // The inner scope destroys the replacement before the checks, so they see the folders
        // after its cleanup too.
        FileSetReplacement replacement;
        ASSERT_TRUE(WriteFileBytes(replacement.Add(dir.File("a.cl3")), "new a"));
        // This target has no old file, so undoing the commit means removing it, not restoring it.
        ASSERT_TRUE(WriteFileBytes(replacement.Add(dir.File("new.alg")), "new alg"));
        const std::string ij_side = replacement.Add(dir.File("a.ij"));
        // The last new file vanished: it cannot take its place, so none may.
        std::filesystem::remove(ij_side);
        EXPECT_FALSE(replacement.Commit(work.path(), "a", false));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("a.cl3")), "old a");
    EXPECT_EQ(ReadFileBytes(dir.File("a.ij")), "old ij");
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.alg")));
    // Only the two old files may remain; a leftover side file would raise the count.
    EXPECT_EQ(CountFilesIn(dir.path()), 2u);
    // An old file moved aside during the attempt must not stay here once it is back in place.
    EXPECT_EQ(CountFilesIn(work.path()), 0u);
}

TEST(CloudFileSetReplacement, UncommittedSideFilesAreRemoved) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("a.cl3"), "old a"));
    {
        // Commit is never called: leaving the scope must drop the side file and leave the target
        // alone.
        FileSetReplacement replacement;
        ASSERT_TRUE(WriteFileBytes(replacement.Add(dir.File("a.cl3")), "new a"));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("a.cl3")), "old a");
    EXPECT_EQ(CountFilesIn(dir.path()), 1u);
}

}  // namespace
