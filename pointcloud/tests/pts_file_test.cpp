// PTS and delimited point files: export steps and columns, import of counts, pieces, huge
// counts and cancels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Exports small cloud sets to text and imports text into new sets, then checks the lines or the
// reopened sets. Successful exports go through this helper, which closes the file before reading
// it back so that buffered text has reached the disk. The import tests write literal input into a
// temporary folder, let a work object build the .cl3 files and read these through a second object,
// so the checks see what was stored. The cancel tests pass a recording progress sink told at which
// check to stop, then look for files left behind.
std::string ExportText(CPtCldEx& cloud, const std::string& path, bool marker, int step,
                       const std::vector<int>& codes, char separator, bool swap) {
    platform::StdioFile out;
    EXPECT_TRUE(out.Open(path, platform::open_flags::kWrite | platform::open_flags::kCreate));
    EXPECT_TRUE(cloud.ExportPts(out, marker, step, 0, codes, separator, swap));
    out.Close();
    return testsupport::ReadFileBytes(path);
}

TEST(PtsExport, StepTakesEveryNSquaredPointAndAnnouncesTheWalkedCount) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("r.cl3"), {10}));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("r.cl3")));
    // Step 2 takes one point in 2 * 2 = 4, so ten points leave indices 0, 4 and 8. The count line
    // must announce those 3, not the 10 in the set.
    const std::vector<std::string> lines =
        testsupport::SplitLines(ExportText(cloud, dir.File("o.pts"), true, 2, {}, ',', false));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "3");
    for (int k = 0; k < 3; ++k) {
        const PTCLD_POINT p = cloudtest::ListPoint(std::uint64_t(4 * k));
        char line[160];
        // The alignment maps -0 to 0.
        std::snprintf(line, sizeof line, "%.6lf %.6lf %.6lf %f 51 153 204", p.x, p.y + 0.0, p.z,
                      static_cast<double>(p.intensity));
        EXPECT_EQ(lines[1 + k], line);
    }
    // Without the count marker an empty column list is an error, although the same empty list was
    // accepted above with the marker. The helper cannot be used here because it expects the export
    // to succeed.
    EXPECT_FALSE([&] {
        platform::StdioFile out;
        out.Open(dir.File("none.txt"),
                 platform::open_flags::kWrite | platform::open_flags::kCreate);
        return cloud.ExportPts(out, false, 1, 0, {}, ',', false);
    }());
}

TEST(PtsExport, DelimitedColumnsWithTabsAndExchangedAxes) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("r.cl3"), {2}));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("r.cl3")));
    // Column codes 0, 1 and 2 stand for x, y and z. Index 1 is the second line, a point with three
    // different coordinates, so a mixed-up column order would show.
    EXPECT_EQ(testsupport::SplitLines(
                  ExportText(cloud, dir.File("a.txt"), false, 1, {0, 1, 2}, '\t', false))[1],
              "1.000000\t-0.500000\t2.000000");
    // The swap flag exchanges the first two values and leaves z in place.
    EXPECT_EQ(testsupport::SplitLines(
                  ExportText(cloud, dir.File("b.txt"), false, 1, {0, 1, 2}, '\t', true))[1],
              "-0.500000\t1.000000\t2.000000");
}

TEST(PtsImport, CountFiveWithThreeLinesGivesThreePointsAndASecondSegmentANewSet) {
    testsupport::TempDir dir;
    // The first segment announces 5 points but has 3, and the blank line inside it neither ends it
    // nor adds a point. A line with the single field 2 starts the next segment, where 1e13 lies
    // beyond the valid range and is dropped, leaving one point of two.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        dir.File("in.pts"), "  5 \n1 2 3 4 10 20 30\n4 5 6\n\n7 8 9 1\n2\n1e13 0 0\n10 11 12\n"));
    CPtCldEx work;
    std::vector<std::string> cl3;
    ASSERT_TRUE(work.BuildFromPointsText(dir.File("in.pts"), dir.File("b"), cl3));
    ASSERT_EQ(cl3, (std::vector<std::string>{dir.File("b.cl3"), dir.File("b_2.cl3")}));
    CPtCldEx first;
    ASSERT_TRUE(first.Open(cl3[0]));
    EXPECT_FALSE(first.IsGridLayout());
    ASSERT_EQ(first.GetTotalPointCount(UINT32_MAX), 3u);
    const PTCLD_POINT* p = first.GetRawPoint(0, 0);
    EXPECT_EQ(p->x, 1);
    EXPECT_EQ(p->intensity, 4);
    EXPECT_EQ(p->G, 20);
    // Index 2 is the point after the blank line. Its fourth and last field is the intensity, so a
    // line may stop before the colours.
    p = first.GetRawPoint(0, 2);
    EXPECT_EQ(p->x, 7);
    EXPECT_EQ(p->intensity, 1);
    CPtCldEx second;
    ASSERT_TRUE(second.Open(cl3[1]));
    EXPECT_EQ(second.GetTotalPointCount(UINT32_MAX), 1u);
}

TEST(PtsImport, LinesAcrossReadPiecesWithCarriageReturnsAndNoLastLineFeed) {
    // Enough lines that some cross the reader's piece boundary; CR LF endings and a last
    // line without its line feed, as other programs write them.
    testsupport::TempDir dir;
    constexpr int kCount = 70000;
    std::string text = std::to_string(kCount) + "\r\n";
    for (int k = 0; k < kCount; ++k)
        text += std::to_string(k) + ".25 " + std::to_string(2 * k) + " 3.5 " +
                std::to_string(k % 100) + " 1 2 3" + (k + 1 < kCount ? "\r\n" : "");
    // Guards the premise of the test: if the generated text shrank below 1 MiB, it might no longer
    // reach across a piece boundary.
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("in.pts"), text));
    CPtCldEx work;
    std::vector<std::string> cl3;
    ASSERT_TRUE(work.BuildFromPointsText(dir.File("in.pts"), dir.File("b"), cl3));
    ASSERT_EQ(cl3.size(), 1u);
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(cl3[0]));
    ASSERT_EQ(cloud.GetTotalPointCount(UINT32_MAX), std::uint64_t{kCount});
    for (int k : {0, 1, 40000, kCount - 1}) {
        const PTCLD_POINT* p = cloud.GetRawPoint(0, static_cast<std::uint64_t>(k));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->x, k + 0.25) << k;
        EXPECT_EQ(p->y, 2.0 * k) << k;
        EXPECT_EQ(p->intensity, float(k % 100)) << k;
        // Blue is the last field, next to the line ending, so a carriage return or the end of the
        // file disturbing the parse would show here.
        EXPECT_EQ(p->B, 3) << k;
    }
}

TEST(PtsImport, AHugeCountReservesOnlyWhatTheFileCanHoldAndCancelRemovesAll) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("big.pts"), "2000000000\n1 2 3\n");
    CPtCldEx work;
    std::vector<std::string> cl3;
    ASSERT_TRUE(work.BuildFromPointsText(dir.File("big.pts"), dir.File("b"), cl3));
    ASSERT_EQ(cl3.size(), 1u);
    // The size is 115 bytes of file header, 5 of block header and one 31-byte colour record, 151
    // in all. Space for the announced 2000000000 records would be about 62 GB.
    EXPECT_EQ(std::filesystem::file_size(cl3[0]), 115u + 5u + 31u);

    testsupport::TempDir other;
    testsupport::WriteFileBytes(other.File("in.pts"), "1\n1 2 3\n1\n4 5 6\n");
    platform::RecordingProgress progress;
    progress.CancelAtCheck(2);
    // The list still holds the path from the first import, which would spoil the emptiness check
    // after the cancelled one.
    cl3.clear();
    EXPECT_FALSE(work.BuildFromPointsText(other.File("in.pts"), other.File("b"), cl3, &progress));
    EXPECT_TRUE(cl3.empty());
    // Listing the whole folder catches a leftover under whatever name, not just the expected set
    // names.
    EXPECT_EQ(other.FileNames(), std::vector<std::string>{"in.pts"});
}

TEST(PointListImport, FieldCountMustMatchTheColumns) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("in.csv"),
                                "name,x,y,z\nP1,10,20,30\nP2,1,2\nP3,1,2,3,4\nP4,4,5,6\n");
    CPtCldEx::DelimitedColumns columns;
    // Four codes mean that a line must have exactly four fields. Code 7 takes the name column,
    // which supplies no coordinate, and x, y and z follow it.
    columns.codes = {7, 0, 1, 2};
    columns.header_lines = 1;
    CPtCldEx work;
    ASSERT_TRUE(work.ImportPointListB(dir.File("in.csv"), dir.File("l.cl3"), columns, false));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(dir.File("l.cl3")));
    // P2 has three fields and P3 has five, so both are dropped; P1 and P4 remain as points 0 and
    // 1.
    ASSERT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 2u);
    const PTCLD_POINT* p = cloud.GetRawPoint(0, 0);
    EXPECT_EQ(p->x, 10);
    EXPECT_EQ(p->y, 20);
    EXPECT_EQ(p->z, 30);
    // The list has no colour columns, so the points keep the default colour 51 153 204.
    EXPECT_EQ(p->R, 51);
    EXPECT_EQ(p->G, 153);
    EXPECT_EQ(p->B, 204);
    EXPECT_EQ(cloud.GetRawPoint(0, 1)->x, 4);

    // Cancel removes the new file.
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);
    EXPECT_FALSE(
        work.ImportPointListB(dir.File("in.csv"), dir.File("c.cl3"), columns, true, &progress));
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.cl3")));
}

// Named point lists: a name and x, y, z a line, further fields ignored, then the X/Y mode
// and the unit.
TEST(PointListImport, NamedListsTakeFourFieldsOrMoreThenModeAndUnit) {
    testsupport::TempDir dir;
    // P2 has too few fields, the empty line is skipped, and P4 is separated by blanks instead of
    // commas, so it does not count as four fields. P3 stays: the blanks around its 4 are harmless
    // and its fifth field is ignored, unlike in the column import above, which drops longer lines.
    testsupport::WriteFileBytes(dir.File("in.vud"),
                                "P1,10,20,30\r\nP2,1,2\r\n\r\nP3, 4 ,5,6,extra\r\nP4 5 6 7\r\n");
    struct Case {
        int mode;
        double factor;
        CXYZ0 first, second;
    };
    // The factor scales all three coordinates and mode 1 exchanges x and y, so with 0.3048 the y
    // of 20 arrives as x = 6.096.
    const Case cases[] = {
        {0, 1.0, {10, 20, 30}, {4, 5, 6}},
        {1, 1.0, {20, 10, 30}, {5, 4, 6}},
        {2, 1.0, {10, 20, 30}, {4, 5, 6}},  // only mode 1 exchanges
        {1, 0.3048, {20 * 0.3048, 10 * 0.3048, 30 * 0.3048}, {5 * 0.3048, 4 * 0.3048, 6 * 0.3048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", factor " << c.factor);
        // Removing the previous result ensures that the set opened below was made by this case.
        std::filesystem::remove(dir.File("v.cl3"));
        CPtCldEx work;
        ASSERT_TRUE(work.ImportPointListA(c.mode, c.factor, dir.File("in.vud"), dir.File("v.cl3")));
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(dir.File("v.cl3")));
        ASSERT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 2u);
        for (const auto& [index, want] : {std::pair{0u, c.first}, std::pair{1u, c.second}}) {
            const PTCLD_POINT* p = cloud.GetRawPoint(0, index);
            // The scaled values are rounded products, so the check allows a few units in the last
            // place instead of exact equality.
            EXPECT_DOUBLE_EQ(p->x, want.x);
            EXPECT_DOUBLE_EQ(p->y, want.y);
            EXPECT_DOUBLE_EQ(p->z, want.z);
            EXPECT_EQ(p->R, 51);
            EXPECT_EQ(p->G, 153);
            EXPECT_EQ(p->B, 204);
        }
    }

    // A list that cannot be opened makes nothing; Cancel removes what it made.
    CPtCldEx work;
    EXPECT_FALSE(work.ImportPointListA(0, 1.0, dir.File("none.vud"), dir.File("n.cl3")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("n.cl3")));
    platform::RecordingProgress progress;
    // The input is the same list that imported successfully above, so the refusal comes from the
    // cancel and not from the text.
    progress.CancelAtCheck(3);
    EXPECT_FALSE(work.ImportPointListA(0, 1.0, dir.File("in.vud"), dir.File("c.cl3"), &progress));
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.cl3")));
}

}  // namespace
