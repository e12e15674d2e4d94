// The sheet's point list file: fields, code-page names, six decimals, failures, and names the
// code page cannot hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "calib/core/point_list.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// GoogleTest builds a new fixture for each test, so the recorded messages and the folder are not
// shared between tests. The checks on shown() count only the messages of their own test.
class PointListTest : public ::testing::Test {
protected:
    platform::RecordingPrompts prompts_;
    testsupport::TempDir dir_;
};

TEST_F(PointListTest, ReadsFieldsTrimsBlanksAndPassesOverNamelessLines) {
    const std::string path = dir_.File("points.csv");
    // Of these eight lines, the empty one and the two whose name is missing or blank are passed
    // over, which leaves five points. Both line endings, with and without a carriage return, occur
    // in the one file.
    ASSERT_TRUE(WriteFileBytes(path,
                               "P1,1,2,3\r\n"
                               "\r\n"
                               " P7 , 1.5 , 2.5 , 3.5 ,9,9\r\n"
                               ",4,5,6\r\n"
                               "  ,4,5,6\n"
                               "Q\n"
                               "R,abc,7\n"
                               "S,1e2,-0.25,+4x\n"));
    // The list starts with three points so that the size of 5 proves the import replaces the
    // content; appending would give 8.
    std::vector<CXYZ> points(3);
    ASSERT_TRUE(ImportPointsCsv(path, points));
    ASSERT_EQ(points.size(), 5u);
    struct Expected {
        const char* name;
        double x, y, z;
    };
    // Missing fields read as 0, and so does "abc", without shifting the 7 that follows it out of
    // y. A number ends at the first character that does not fit, so "+4x" gives 4. The two extra
    // fields of P7 are ignored.
    const Expected expected[] = {{"P1", 1, 2, 3},
                                 {"P7", 1.5, 2.5, 3.5},
                                 {"Q", 0, 0, 0},
                                 {"R", 0, 7, 0},
                                 {"S", 100, -0.25, 4}};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].name, expected[i].name);
        EXPECT_EQ(points[i].x, expected[i].x) << i;
        EXPECT_EQ(points[i].y, expected[i].y) << i;
        EXPECT_EQ(points[i].z, expected[i].z) << i;
        // Layer and attributes keep their defaults; the extra 9,9 on the P7 line must not end up
        // in attr.
        EXPECT_EQ(points[i].layer, "");
        EXPECT_EQ(points[i].attr, (std::array<int, 5>{}));
    }
    // Nameless lines and unreadable numbers are accepted without a message.
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(PointListTest, NamesAreCodePageTextInTheFile) {
    const std::string path = dir_.File("jp.csv");
    // "点1" in CP932.
    ASSERT_TRUE(WriteFileBytes(path, "\x93\x5f\x31,1,2,3\r\n"));
    std::vector<CXYZ> points;
    ASSERT_TRUE(ImportPointsCsv(path, points));
    ASSERT_EQ(points.size(), 1u);
    // In memory the name has the encoding of this source literal; the conversion takes place on
    // reading and again on writing.
    EXPECT_EQ(points[0].name, "点1");

    ASSERT_TRUE(ExportPointsCsv(dir_.File("out.csv"), points));
    // The digit is written as \x31 because a plain 1 after \x5f would be taken into that hex
    // escape.
    EXPECT_EQ(ReadFileBytes(dir_.File("out.csv")), "\x93\x5f\x31,1.000000,2.000000,3.000000\r\n");
}

TEST_F(PointListTest, WritesSixDecimalsAndReadsBack) {
    // The values exercise rounding at the sixth decimal: 1234567.0000004 loses its tail, 1e-7
    // becomes 0.000000, and -0.00000151 rounds away from zero to -0.000002.
    std::vector<CXYZ> points = {CXYZ("101", 0.1, -2.5, 1234567.0000004),
                                CXYZ("102", 1e-7, 0, -0.00000151)};
    points[0].layer = "chart";
    const std::string path = dir_.File("round.csv");
    ASSERT_TRUE(ExportPointsCsv(path, points));
    EXPECT_EQ(ReadFileBytes(path),
              "101,0.100000,-2.500000,1234567.000000\r\n"
              "102,0.000000,0.000000,-0.000002\r\n");
    std::vector<CXYZ> back;
    ASSERT_TRUE(ImportPointsCsv(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "101");
    EXPECT_EQ(back[0].layer, "");  // the layer is not stored
    EXPECT_DOUBLE_EQ(back[0].y, -2.5);

    // Exporting an empty list over the file just written succeeds and leaves zero bytes: the old
    // lines go, and there is no heading line.
    ASSERT_TRUE(ExportPointsCsv(path, {}));
    EXPECT_EQ(ReadFileBytes(path), "");
}

TEST_F(PointListTest, FailuresEmptyTheListAndReportOnlyRefusedAccess) {
    std::vector<CXYZ> points(2);
    EXPECT_FALSE(ImportPointsCsv("", points));
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(ExportPointsCsv("", {CXYZ("a", 1, 2, 3)}));

    // The list is filled again because the failed import above emptied it; otherwise the next
    // check for an empty list would prove nothing.
    points.resize(2);
    EXPECT_FALSE(ImportPointsCsv(dir_.File("missing.csv"), points));
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(ExportPointsCsv(dir_.File("no/such/folder/x.csv"), {CXYZ("a", 1, 2, 3)}));
    EXPECT_TRUE(prompts_.shown().empty()) << "a missing file or folder fails silently";

    // A folder in the file's place is refused access.
    const std::string taken = dir_.File("taken.csv");
    // A directory cannot be opened for writing even by root, so this refusal does not depend on
    // the user running the test, as permission bits would.
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    EXPECT_FALSE(ExportPointsCsv(taken, {CXYZ("a", 1, 2, 3)}));
    // The count of 1 covers the whole test, so it also confirms that the earlier failures added no
    // message.
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "[" + taken + "] \nFile access error.");
}

TEST_F(PointListTest, ANameTheCodePageCannotHoldKeepsTheOldFile) {
    const std::string path = dir_.File("keep.csv");
    ASSERT_TRUE(WriteFileBytes(path, "old\r\n"));
    // The emoji has no form in the code page, so the export must fail before the existing file is
    // touched; the next check finds its old bytes unchanged.
    EXPECT_FALSE(ExportPointsCsv(path, {CXYZ("😀", 1, 2, 3)}));
    EXPECT_EQ(ReadFileBytes(path), "old\r\n");
    EXPECT_EQ(prompts_.shown().size(), 1u);
}

}  // namespace
}  // namespace lensfit
