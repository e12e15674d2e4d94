// The job files' syntax: code tables, flattening, cutting at codes, values and angle converters.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/angles.h"
#include "exchange/job/job_data_set.h"
#include "platform/base/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Goes through a real file because ReadFlatText takes an open StdioFile. The checks are EXPECT,
// since ASSERT needs a function returning void, so the caller gets out back even after a failed
// read.
std::string Flatten(const std::string& bytes, size_t* codePageBytes = nullptr) {
    testsupport::TempDir dir;
    const std::string path = dir.File("flat.txt");
    EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
    platform::StdioFile file(path, platform::open_flags::kRead | platform::open_flags::kText);
    std::string out;
    EXPECT_EQ(CJobDataSet::ReadFlatText(&file, &out, codePageBytes), 1);
    return out;
}

TEST(JobCodes, TablesHoldTheCodesAtTheirSlots) {
    EXPECT_EQ(JobCode(0), "_!!");
    EXPECT_EQ(JobCode(37), "_t *:");
    EXPECT_EQ(JobCode(41), "_t !");
    EXPECT_EQ(JobCode(42), "_r ");
    EXPECT_EQ(JobCode(73), "_r?");
    EXPECT_EQ(JobCode(74), "_s ");
    EXPECT_EQ(JobCode(121), "_sO");
    EXPECT_EQ(JobCode(122), "_r@");
    EXPECT_EQ(JobCode(137), "_rO");
    EXPECT_EQ(JobCode(138), "_ l");
    EXPECT_EQ(JobCode(139), "");
    EXPECT_EQ(JobCode(153), "");
    // Slot 154 starts the second table, so 154 + 40 is that table's slot 40; 211 and -1 give an
    // empty text.
    EXPECT_EQ(JobCode(154), "t{");
    EXPECT_EQ(JobCode(154 + 25), "_1a");
    EXPECT_EQ(JobCode(154 + 40), "_1p");
    EXPECT_EQ(JobCode(154 + 56), "_ z");
    EXPECT_EQ(JobCode(211), "");
    EXPECT_EQ(JobCode(-1), "");

    // Each comparison adds 0 or 1. The expected counts make 133 + 5 + 1 = 139 codes, in step with
    // slot 138 being filled and 139 empty.
    int three = 0, four = 0, five = 0;
    for (int i = 0; i < kJobFirstTableSize; ++i) {
        const size_t n = JobCode(i).size();
        three += n == 3;
        four += n == 4;
        five += n == 5;
    }
    EXPECT_EQ(three, 133);
    EXPECT_EQ(four, 5);
    EXPECT_EQ(five, 1);
}

TEST(JobCodes, LongestCodeAndLowerSlotWin) {
    struct Case {
        int table;
        // The text after the leading underscore: "t *:0" finds the code "_t *:". The Find
        // functions below are given the underscore too.
        const char* field;
        // Counted from the start of its own table, so "1p" gives 40 where JobCode has it at 154 +
        // 40; -1 means no code fits.
        int slot;
    } cases[] = {
        {0, "t *:0", 37},  {0, "t *5", 40},  {0, "!,1.5", 11}, {0, "!", -1},  {0, "", -1},
        {0, " x+01", 33},  {1, " x+01", 42}, {1, "0o", 1},     {0, "0o", -1}, {2, "!,1", -1},
        {0, "s@123", 106}, {0, "zz", -1},    {0, "!.P1", 13},  {1, "1p", 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CJobDataSet::IdentifyFieldCode(c.table, c.field), c.slot) << c.field;
    EXPECT_EQ(CJobDataSet::FindSecondTableCode("_ x"), 42);  // never 54
    EXPECT_EQ(CJobDataSet::FindFirstTableCode("_t *:0"), 37);
    EXPECT_EQ(CJobDataSet::FindCode(1, "_0o"), 1);
    EXPECT_EQ(CJobDataSet::FindCode(0, "_T("), -1);  // case matters
}

// The last four characters of a line go whatever they are: "xyzT123" keeps "xyz", and "ab12"
// leaves nothing. Control characters do not count among the four.
TEST(JobSyntax, FlatteningDropsControlsAndTrailers) {
    size_t bytes = 0;
    // The literal is split because a hex escape takes in the hex digits after it, and A, B and C
    // are such digits.
    EXPECT_EQ(Flatten("\x02"
                      "ABC_0.P1_ x+0001234567_1234\x03\r\n",
                      &bytes),
              "ABC_0.P1_ x+0001234567_");
    EXPECT_EQ(bytes, 23u);
    // Short lines contribute nothing; lines are joined without a separator; LF alone ends
    // a line too.
    EXPECT_EQ(Flatten("ab12\r\nxyzT123\nQ\x02\x03"
                      "1234\n"),
              "xyzQ");
    // The file's double-byte text is decoded; the byte count is the file's.
    EXPECT_EQ(Flatten("_!*\x93\x8c\x8b\x9e_9999\r\n", &bytes), "_!*東京_");
    // 3 bytes for "_!*", 2 for each of the two double-byte characters and 1 for the closing
    // underscore.
    EXPECT_EQ(bytes, 8u);
}

TEST(JobSyntax, CuttingAtACode) {
    std::string text = "HEAD_!!A_x_!!B_y";
    std::vector<std::string> pieces;
    // The last "_!!" gives the first piece. Each piece keeps its code and gains a closing
    // underscore, and text shrinks to what stood before the first cut.
    CJobDataSet::SplitAtCode("_!!", &text, &pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], "_!!B_y_");
    EXPECT_EQ(pieces[1], "_!!A_x_");
    EXPECT_EQ(text, "HEAD");

    text = "HEAD_!!A_x_!!B_y";
    std::vector<std::string> blocks;
    CJobDataSet::SplitBlocks(&text, &blocks, 0);
    ASSERT_EQ(blocks.size(), 3u);
    // SplitBlocks puts the rest before the first cut into the last block, where SplitAtCode leaves
    // it in text.
    EXPECT_EQ(blocks[2], "HEAD");

    // A code that ends the text is no cut; nor one at the very start with nothing after it.
    text = "AB_!!";
    pieces.clear();
    CJobDataSet::SplitAtCode("_!!", &text, &pieces);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(text, "AB_!!");
    text = "_!!X";
    pieces.clear();
    CJobDataSet::SplitAtCode("_!!", &text, &pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], "_!!X_");
    EXPECT_EQ(text, "");

    text.clear();
    blocks.clear();
    // With 1 the cut falls at "_0o" instead of "_!!". An empty text still gives one block, an
    // empty one.
    CJobDataSet::SplitBlocks(&text, &blocks, 1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], "");
    text = "Z_0oJ";
    blocks.clear();
    CJobDataSet::SplitBlocks(&text, &blocks, 1);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "_0oJ_");
}

TEST(JobSyntax, ValuesAfterCodes) {
    std::string out = "unchanged";
    // A value runs to the next underscore and loses the blanks around it. Without that underscore
    // the lookup fails, as for "_0.P1" below; the one SplitAtCode appends ends the last value of a
    // piece.
    EXPECT_TRUE(CJobDataSet::GetCodedValue("_0. P1 _ x+1_", 31, &out));
    EXPECT_EQ(out, "P1");
    EXPECT_TRUE(CJobDataSet::GetCodedValue("_0.P1_ x+0001500_", 33, &out));
    EXPECT_EQ(out, "+0001500");
    out = "unchanged";
    EXPECT_FALSE(CJobDataSet::GetCodedValue("_0.P1_ x+0001500_", 35, &out));
    EXPECT_FALSE(CJobDataSet::GetCodedValue("_0.P1", 31, &out));
    EXPECT_EQ(out, "unchanged");

    // What stays is the text after the last backquote, which is nothing when the backquote comes
    // last.
    EXPECT_EQ(CJobDataSet::StripValuePrefix("abc`def`1.5"), "1.5");
    EXPECT_EQ(CJobDataSet::StripValuePrefix("1.5"), "1.5");
    EXPECT_EQ(CJobDataSet::StripValuePrefix("1.5`"), "");
}

TEST(JobSyntax, AngleConverters) {
    const double a = (123 + 45 / 60.0 + 30 / 3600.0) * kDegToRad;
    // ParseAngle7 wants exactly DDDMMSS and gives 0 for six or eight digits. A negative direction
    // is brought into one turn, -10 to 350. A signed vertical text is an elevation turned into a
    // zenith angle, 90 - 10 = 80 or 90 + 10 = 100; an empty one gives 90.
    struct Case {
        double got, want;
    } cases[] = {
        {CJobDataSet::ParseAngle7("1234530"), a},
        {CJobDataSet::ParseAngle7("123453"), 0.0},
        {CJobDataSet::ParseAngle7("12345300"), 0.0},
        {CJobDataSet::ParseAngle8("123.4530"), a},
        {CJobDataSet::ParseAngle8("1234530"), 0.0},
        {CJobDataSet::ParseSignedAngle("-0100000"), 350 * kDegToRad},
        {CJobDataSet::ParseSignedAngle("0100000"), 10 * kDegToRad},
        {CJobDataSet::ParseSignedAngle("+1234530"), a},
        {CJobDataSet::ParseSignedAngle(""), 0.0},
        {CJobDataSet::ParseVerticalAngle("+100000", 0), 80 * kDegToRad},
        {CJobDataSet::ParseVerticalAngle("-100000", 0), 100 * kDegToRad},
        {CJobDataSet::ParseVerticalAngle("0900000", 9), 90 * kDegToRad},
        {CJobDataSet::ParseVerticalAngle("0900000", 5), 0.0},
        {CJobDataSet::ParseVerticalAngle("", 0), 90 * kDegToRad},
    };
    // Near 6 radians neighbouring doubles lie about 9e-16 apart, so 1e-15 allows a miss of one
    // step there.
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-15);
    // An elevation above 90 degrees folds its zenith angle into one turn.
    EXPECT_NEAR(CJobDataSet::ParseVerticalAngle("+950000", 0), 355 * kDegToRad, 1e-12);
}

TEST(JobSyntax, DistanceAndTripleConverters) {
    // Unit 0 reads the digits as thousandths and unit 1 as ten-thousandths, so 12345 is 12.345 or
    // 1.2345; unit 2 takes the number as written. Units 3 and -1 give the marker -9999.999, but an
    // empty text gives 0.
    EXPECT_DOUBLE_EQ(CJobDataSet::ParseDistance("+000012345", true, 0), 12.345);
    EXPECT_DOUBLE_EQ(CJobDataSet::ParseDistance("-000012345", true, 0), -12.345);
    EXPECT_DOUBLE_EQ(CJobDataSet::ParseDistance("000012345", false, 0), 12.345);
    EXPECT_DOUBLE_EQ(CJobDataSet::ParseDistance("+000012345", true, 1), 1.2345);
    EXPECT_DOUBLE_EQ(CJobDataSet::ParseDistance("+12.5", true, 2), 12.5);
    EXPECT_EQ(CJobDataSet::ParseDistance("+000012345", true, 3), -9999.999);
    EXPECT_EQ(CJobDataSet::ParseDistance("+000012345", true, -1), -9999.999);
    EXPECT_EQ(CJobDataSet::ParseDistance("", true, 0), 0.0);

    double mm = 7.0;
    EXPECT_EQ(CJobDataSet::ParseMillimetres("-0001500", &mm), 1);
    EXPECT_DOUBLE_EQ(mm, -1.5);
    EXPECT_EQ(CJobDataSet::ParseMillimetres("0.0", &mm), 1);  // the sign place is always dropped
    EXPECT_EQ(mm, 0.0);
    EXPECT_EQ(CJobDataSet::ParseMillimetres("", &mm), 1);
    EXPECT_EQ(mm, 0.0);

    CXYZ p("P", 9, 9, 9);
    // Three fields of equal width, sign included: 27 characters split as 3 x 9, and 30 as 3 x 10.
    // The first goes to y, the second to x.
    EXPECT_EQ(CJobDataSet::ParseCoordinateTriple("+00001000-00002000+00000500", &p), 1);
    EXPECT_DOUBLE_EQ(p.y, 1.0);
    EXPECT_DOUBLE_EQ(p.x, -2.0);
    EXPECT_DOUBLE_EQ(p.z, 0.5);
    EXPECT_EQ(p.name, "P");
    EXPECT_EQ(CJobDataSet::ParseCoordinateTriple("+000010000-000020000+000005000", &p), 1);
    EXPECT_DOUBLE_EQ(p.y, 10.0);
    EXPECT_DOUBLE_EQ(p.x, -20.0);
    const CXYZ before = p;
    // 26 characters fit neither layout, so the call fails and must leave p as it was.
    EXPECT_EQ(CJobDataSet::ParseCoordinateTriple("+00001000-00002000+0000050", &p), -1);
    EXPECT_EQ(p.x, before.x);
    EXPECT_EQ(p.y, before.y);
    EXPECT_EQ(p.z, before.z);
}

TEST(JobSyntax, PolarPoint) {
    CXYZ out("T", 7, 7, 7);
    out.layer = "L";
    // The angle counts from the y axis towards x: 90 degrees moves the point 10 along x, and 0
    // degrees in the second call moves it 5 along y, from 200 to 205.
    CJobDataSet::ComputeTargetPoint(CXYZ(0, 0, 0), 1.5, 2.0, 90 * kDegToRad, 1.0, 10.0, &out);
    EXPECT_DOUBLE_EQ(out.x, 10.0);
    EXPECT_NEAR(out.y, 0.0, 1e-14);
    EXPECT_DOUBLE_EQ(out.z, 0.5);
    EXPECT_EQ(out.name, "T");
    EXPECT_EQ(out.layer, "L");
    CJobDataSet::ComputeTargetPoint(CXYZ(100, 200, 10), 0, 0, 0.0, 0.0, 5.0, &out);
    EXPECT_DOUBLE_EQ(out.x, 100.0);
    EXPECT_DOUBLE_EQ(out.y, 205.0);
    EXPECT_DOUBLE_EQ(out.z, 10.0);
}

TEST(JobSyntax, PackedRecords) {
    POINT_DATA o;
    // slope 12.345 m, blank, V 090°00'00", H -010°00'00", blank, horizontal 10.000 m
    CJobDataSet::ParseSlopeRecord("+00012345 0900000-0100000 +00010000", &o);
    EXPECT_DOUBLE_EQ(o.slopeDistance, 12.345);
    EXPECT_NEAR(o.verticalAngle, 90 * kDegToRad, 1e-15);
    EXPECT_NEAR(o.horizontalAngle, 350 * kDegToRad, 1e-15);
    EXPECT_DOUBLE_EQ(o.horizontalDistance, 10.0);
    // The sum checks the four flags together; the height difference has no place in this layout,
    // so its flag stays 0.
    EXPECT_EQ(o.slopeDistanceMeasured + o.verticalAngleMeasured + o.horizontalAngleMeasured +
                  o.horizontalDistanceMeasured,
              4);
    EXPECT_EQ(o.heightDifferenceMeasured, 0);

    POINT_DATA d;
    // The same places as in a slope record, but the first holds the horizontal distance and the
    // last the height difference.
    CJobDataSet::ParseDistanceRecord("+00010000 0850000+0450000 -00001500", &d);
    EXPECT_DOUBLE_EQ(d.horizontalDistance, 10.0);
    EXPECT_DOUBLE_EQ(d.heightDifference, -1.5);
    EXPECT_NEAR(d.horizontalAngle, 45 * kDegToRad, 1e-15);
    EXPECT_EQ(d.heightDifferenceMeasured, 1);

    POINT_DATA a;
    CJobDataSet::ParseAngleRecord("0850000+0450000", &a);
    EXPECT_NEAR(a.verticalAngle, 85 * kDegToRad, 1e-15);
    EXPECT_NEAR(a.horizontalAngle, 45 * kDegToRad, 1e-15);

    POINT_DATA c;
    CJobDataSet::ParseCoordinateRecord("+00001000-00002000+00000500 +0300000", &c);
    EXPECT_DOUBLE_EQ(c.point.y, 1.0);
    EXPECT_DOUBLE_EQ(c.point.x, -2.0);
    EXPECT_EQ(c.coordinatesMeasured, 1);
    EXPECT_NEAR(c.horizontalAngle, 30 * kDegToRad, 1e-15);

    // A value shorter than its layout gives what the converters give for short texts.
    POINT_DATA s;
    CJobDataSet::ParseSlopeRecord("+0001", &s);
    EXPECT_DOUBLE_EQ(s.slopeDistance, 0.001);
    EXPECT_EQ(s.verticalAngle, 0.0);
    // The flag follows the kind of record, not what the text held, so a record cut short sets it
    // too.
    EXPECT_EQ(s.horizontalDistanceMeasured, 1);
    POINT_DATA t;
    CJobDataSet::ParseCoordinateRecord("+0001", &t);
    EXPECT_EQ(t.coordinatesMeasured, 1);
    EXPECT_EQ(t.point.x, 0.0);
}

}  // namespace
