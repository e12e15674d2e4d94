// The survey database file: its header, deleted records, chunked reads, damaged files and text
// fields.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "exchange/survey_db/survey_file.h"
#include "exchange/survey_db/tests/survey_fixtures.h"
#include "exchange/survey_db/tests/survey_test_disk.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives `CSFile` over real files in a temporary folder and checks return codes, parsed points and
// raw bytes on disk. Tests that need stored data copy a fixture first, open it into a vector of
// `CSPoint`, change it through `CSFile`, then reread the file independently. The disk object
// handed over through `Place()` is shared with the test, which can inspect the reads made or
// arrange a failing write. Record n starts at byte 32 + (n - 1) * 256, and most byte offsets below
// follow from that.
class SurveyFile : public ::testing::Test {
protected:
    // The fixture folder is shared by the whole test program, so a test that writes in place must
    // work on its own copy.
    std::string Copy(const std::string& fixture) {
        const std::string path = dir_.File(fixture);
        EXPECT_TRUE(testsupport::WriteFileBytes(
            path, testsupport::ReadFileBytes(SurveyFixtures() + fixture)));
        return path;
    }
    // Work files go into the same folder as the database, which lets a test find leftovers by
    // listing that folder. The pointer refers to the fixture's own disk, so a `CSFile` must not
    // outlive the test.
    CSDBPlace Place() { return {dir_.path() + "/", &disk_}; }

    testsupport::TempDir dir_;
    CrashingDisk disk_;
    platform::RecordingPrompts prompts_;
};

TEST_F(SurveyFile, NewFileIsJustTheHeader) {
    CSFile file(Place());
    // Starts with three points to show that opening empties the vector instead of appending to it.
    std::vector<CSPoint> points(3);
    const std::string path = dir_.File("new.dbs");
    EXPECT_EQ(file.Open(&points, false, &path), 0);
    EXPECT_TRUE(points.empty());
    const std::string bytes = testsupport::ReadFileBytes(path);
    // The explicit length of 32 is needed because the text holds NUL bytes. After the 16-byte
    // signature field come 256 and 32 as little-endian 32-bit numbers, equal to the record and
    // header sizes used in the other tests.
    const std::string expected(
        "SFILE_VER01\0\0\0\0\0"
        "\x00\x01\0\0"
        "\x20\0\0\0"
        "\0\0\0\0"
        "\0\0\0\0",
        32);
    EXPECT_EQ(bytes, expected);
}

TEST_F(SurveyFile, DeletedRecordIsSkippedAndItsSlotReused) {
    const std::string path = Copy("three.dbs");
    CSFile file(Place());
    std::vector<CSPoint> points;
    ASSERT_EQ(file.Open(&points, true, &path), 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name, "A");
    EXPECT_EQ(points[0].recordNumber, 1);
    EXPECT_EQ(points[0].position, 1);
    EXPECT_EQ(points[0].text1, "first");
    EXPECT_EQ(points[0].text2, "second");
    EXPECT_EQ(points[0].code, "LAYER");
    EXPECT_EQ(points[0].value, 7);
    EXPECT_EQ(points[0].state, ' ');
    EXPECT_EQ(points[1].name, "東京");
    // `recordNumber` is the slot in the file and `position` the place among live points: slot 2 is
    // deleted, so the second live point has record number 3 and position 2.
    EXPECT_EQ(points[1].recordNumber, 3);
    EXPECT_EQ(points[1].position, 2);
    EXPECT_EQ(points[1].x, -1.5);
    EXPECT_EQ(points[1].y, 0.25);
    EXPECT_EQ(points[1].code, "境界");
    EXPECT_EQ(points[1].value, -2);
    ASSERT_EQ(file.GetFreeList()->GetCount(), 1u);
    // `Find` gives an index in the free list, not a record number: slot 2 is the first entry.
    EXPECT_EQ(file.GetFreeList()->Find(2), 0);

    CSPoint added;
    added.name = "C";
    added.x = 8.0;
    // The freed slot is used before the file grows, and the number is also stored in the point
    // passed in. The size therefore stays at three records.
    EXPECT_EQ(file.AppendRecord(added), 2);
    EXPECT_EQ(added.recordNumber, 2);
    std::string bytes = testsupport::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 32u + 3 * 256);
    EXPECT_EQ(bytes.substr(32 + 256, 2), std::string("C\0", 2));
    // Byte 184 of a record is its state: a blank for a live record, 'D' for a deleted one. Reusing
    // the slot must reset it, or the new point would be skipped at the next open.
    EXPECT_EQ(bytes[32 + 256 + 184], ' ');
    EXPECT_EQ(file.AppendRecord(added), 4);  // no free slot left: at the end
    EXPECT_EQ(testsupport::ReadFileBytes(path).size(), 32u + 4 * 256);

    // A deleted record is marked in place; its number is the next to be reused.
    EXPECT_EQ(file.DeleteRecord(points[0]), 1);
    bytes = testsupport::ReadFileBytes(path);
    EXPECT_EQ(bytes[32 + 184], 'D');
    // Only the state byte marks the deletion; the name is still in the slot.
    EXPECT_EQ(bytes.substr(32, 2), std::string("A\0", 2));
    CSPoint again;
    again.name = "D";
    EXPECT_EQ(file.AppendRecord(again), 1);
}

TEST_F(SurveyFile, FiveThousandRecordsAreReadInTwoChunks) {
    const std::string path = Copy("five_thousand.dbs");
    CSFile file(Place());
    std::vector<CSPoint> points;
    // Clears the log so that it holds just the reads made by `Open`.
    disk_.reads.clear();
    ASSERT_EQ(file.Open(&points, true, &path), 5000);
    // The header is read alone, then at most 4096 records at a time: 4096 + 904 = 5000.
    const std::vector<size_t> expected = {32, 4096 * 256, 904 * 256};
    EXPECT_EQ(disk_.reads, expected);
    // These two points lie on either side of the chunk boundary, where a slip in the index or
    // numbering would show.
    EXPECT_EQ(points[4095].name, "P4096");
    EXPECT_EQ(points[4096].name, "P4097");
    EXPECT_EQ(points[4096].recordNumber, 4097);
    EXPECT_EQ(points[4999].name, "P5000");
    EXPECT_EQ(points[4999].x, 5000.0);
    EXPECT_EQ(points[4999].z, 2500.0);
}

TEST_F(SurveyFile, DamagedFilesAreRefused) {
    for (const char* name :
         {"short33.dbs", "bad_signature.dbs", "torn.dbs", "header_only_part.dbs"}) {
        const std::string path = Copy(name);
        const std::string before = testsupport::ReadFileBytes(path);
        CSFile file(Place());
        std::vector<CSPoint> points(1);
        EXPECT_EQ(file.Open(&points, true, &path), -3) << name;
        EXPECT_TRUE(points.empty()) << name;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(testsupport::ReadFileBytes(path), before) << name;  // never repaired here
    }
    CSFile file(Place());
    std::vector<CSPoint> points;
    const std::string missing = dir_.File("missing.dbs");
    // Opening with true requires an existing file and must not create one.
    EXPECT_EQ(file.Open(&points, true, &missing), -3);
    EXPECT_FALSE(platform::PathExists(missing));
    EXPECT_EQ(file.Open(nullptr, false, &missing), -1);
    EXPECT_EQ(file.Open(&points, false), -1);  // no path at all
}

TEST_F(SurveyFile, TextWithoutItsTerminatorEndsAtTheField) {
    const std::string path = Copy("unterminated.dbs");
    CSFile file(Place());
    std::vector<CSPoint> points;
    ASSERT_EQ(file.Open(&points, true, &path), 1);
    // The name field has 32 bytes with the last kept for the terminator, so reading stops after 31
    // characters instead of running into the next field.
    EXPECT_EQ(points[0].name, std::string(31, 'N'));
}

TEST_F(SurveyFile, RecordsRoundTripAndTextsAreCutToTheirFields) {
    CSPoint p;
    p.name = std::string(40, 'n');
    p.text1 = std::string(30, 'a') + "東京東京東京東京東京東京東京東京東京東京";  // 30 + 40 bytes
    // A character that the code page cannot hold is stored as a question mark, so this text comes
    // back changed.
    p.code = "✓ok";  // no CP932 form for the check mark
    p.value = -123456;
    p.x = 1e300;
    uint8_t record[256];
    BuildSurveyRecord(p, 'Q', record);
    EXPECT_EQ(record[31], 0);
    EXPECT_EQ(record[184], 'Q');
    const CSPoint back = ParseSurveyRecord(record);
    EXPECT_EQ(back.name, std::string(31, 'n'));
    // 30 + 16 double-byte characters: a 17th would pass the 63 bytes.
    EXPECT_EQ(back.text1.substr(0, 30), std::string(30, 'a'));
    // The length is counted in code page bytes, as stored in the record: 30 + 16 * 2 = 62.
    EXPECT_EQ(platform::CodePageLength(back.text1), 62u);
    EXPECT_EQ(back.code, "?ok");
    EXPECT_EQ(back.value, -123456);
    EXPECT_EQ(back.x, 1e300);

    CXYZ xyz;
    xyz.note = "kept";
    back.ToXYZ(&xyz);
    EXPECT_EQ(xyz.name, back.name);
    EXPECT_EQ(xyz.layer, "?ok");
    EXPECT_EQ(xyz.off, -123456);
    // `ToXYZ` leaves fields without a counterpart in the point as they were.
    EXPECT_EQ(xyz.note, "kept");
}

TEST_F(SurveyFile, SaveAsWritesOnlyLivePoints) {
    const std::string path = Copy("three.dbs");
    CSFile file(Place());
    std::vector<CSPoint> points;
    ASSERT_EQ(file.Open(&points, true, &path), 2);

    const std::string copy = dir_.File("copy.dbs");
    EXPECT_EQ(file.SaveAs(points, &copy), 2);
    const std::string bytes = testsupport::ReadFileBytes(copy);
    // The copy is compacted: three slots with one deleted become two records.
    ASSERT_EQ(bytes.size(), 32u + 512);
    EXPECT_EQ(bytes.substr(0, 11), "SFILE_VER01");
    EXPECT_EQ(bytes.substr(32, 2), std::string("A\0", 2));
    // The name 東京 in CP932, now in slot 2 of the copy.
    EXPECT_EQ(bytes.substr(32 + 256, 4), "\x93\x8c\x8b\x9e");
    // The points still carry the slot numbers of the open file, so they must not be used as record
    // numbers in the copy.
    EXPECT_EQ(points[1].recordNumber, 3);  // the table keeps its numbers
    EXPECT_FALSE(platform::PathExists(file.WorkFile()));

    // Naming the open database itself as the target is refused; replacing it is done by leaving
    // the path out.
    EXPECT_EQ(file.SaveAs(points, &path), -8);
    // Without a path the file replaces itself through the work file and closes.
    EXPECT_EQ(file.SaveAs(points), 2);
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(platform::PathExists(file.WorkFile()));
    EXPECT_FALSE(platform::PathExists(file.DeletedWorkFile()));
    // The replacing save closed the file, so record writes fail until it is opened again.
    EXPECT_EQ(file.WriteRecord(points[0]), -4);

    CSFile none(Place());
    // Saving with no database opened has its own code, distinct from the -4 of the record and
    // stamp calls.
    EXPECT_EQ(none.SaveAs(points), -9);
    int date = 0, time = 0;
    EXPECT_EQ(none.WriteStamps(1, 2), -4);
    EXPECT_EQ(none.ReadStamps(&date, &time), -4);
    CSPoint p;
    EXPECT_EQ(none.AppendRecord(p), -4);
}

TEST_F(SurveyFile, SaveAsIntoAMissingFolderFailsCleanly) {
    const std::string path = Copy("three.dbs");
    CSFile file(Place());
    std::vector<CSPoint> points;
    ASSERT_EQ(file.Open(&points, true, &path), 2);
    const std::string copy = dir_.File("no_such_folder/copy.dbs");
    EXPECT_EQ(file.SaveAs(points, &copy), -3);
    EXPECT_FALSE(platform::PathExists(copy));
}

TEST_F(SurveyFile, SaveAsKeepsThePermissionsAndAFailedSaveTheOldFile) {
    const std::string path = Copy("three.dbs");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::string before = testsupport::ReadFileBytes(path);
    {
        CSFile file(Place());
        std::vector<CSPoint> points;
        ASSERT_EQ(file.Open(&points, true, &path), 2);
        // The disk fills while the new file is written: the old one stays, nothing beside it.
        disk_.FailAt(2);
        EXPECT_EQ(file.SaveAs(points), -7);
        // Disarms the disk and resets its step count, so the second save can succeed.
        disk_.CrashAt(0);
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
        // The database is the only file left, so the half-written work file was removed.
        EXPECT_EQ(testsupport::ReadFolderBytes(dir_.path()).size(), 1u);
        // Changes a text so that the comparison at the end can tell the new file from the old. The
        // retry uses the same object, which shows that a failed save leaves it usable.
        points[0].text1 = "again";
        EXPECT_EQ(file.SaveAs(points), 2);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private database was made readable to others";
    EXPECT_NE(testsupport::ReadFileBytes(path), before);
}

TEST_F(SurveyFile, WritesPastTheFileAreRefused) {
    const std::string path = Copy("three.dbs");
    CSFile file(Place());
    std::vector<CSPoint> points;
    ASSERT_EQ(file.Open(&points, true, &path), 2);
    CSPoint p = points[0];
    p.recordNumber = 99;
    // Record numbers run from 1 to the number of slots, here 3. Writing 99 would leave a gap, and
    // 0 would point before the first record.
    EXPECT_EQ(file.WriteRecord(p), -6);
    p.recordNumber = 0;
    EXPECT_EQ(file.WriteRecord(p), -6);
    EXPECT_EQ(testsupport::ReadFileBytes(path).size(), 32u + 3 * 256);
}

TEST(SurveyFreeList, OrderAndDuplicates) {
    CSDBFat fat;
    EXPECT_EQ(fat.TakeFirst(false), -1);
    EXPECT_EQ(fat.Add(5), 0);
    EXPECT_EQ(fat.Add(2), 0);
    EXPECT_EQ(fat.Add(5), -1);
    // Entries keep the order in which they were added, not numeric order: 5 is at index 0 and 2 at
    // index 1.
    EXPECT_EQ(fat.Find(2), 1);
    EXPECT_EQ(fat.Find(9), -1);
    // With true the first entry is only looked at; with false it is also removed, so 5 comes back
    // twice before 2.
    EXPECT_EQ(fat.TakeFirst(true), 5);
    EXPECT_EQ(fat.TakeFirst(false), 5);
    EXPECT_EQ(fat.TakeFirst(false), 2);
    EXPECT_EQ(fat.GetCount(), 0u);
}

}  // namespace
