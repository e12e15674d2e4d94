// The point file layouts: the column layouts read by the user's column list and written
// field by field (and read back by Python's csv module), the apa and sim records as the
// export writes them, and the default layer a file gives its points.
#include "exchange/points/point_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialogs/csv_layout.h"
#include "platform/base/progress.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "workspace/lists/coordinate_files.h"

namespace {

using namespace pointfile;

// The column count is taken from the kinds themselves, so the two cannot disagree. The comma is a
// delimiter in both modes; with csv false the blank and the tab split fields as well.
CCSVItemSettings ImportLayout(std::vector<int> kinds, bool csv = true) {
    CCSVItemSettings layout;
    layout.m_nSettingKind = kCsv3DImport;
    layout.m_arItemKind = kinds;
    layout.m_nColumnNum = static_cast<int>(kinds.size());
    layout.m_bDelimComma = 1;
    layout.m_bDelimSpace = csv ? 0 : 1;
    layout.m_bDelimTab = csv ? 0 : 1;
    return layout;
}

// Runs each line through a real file, because the reader takes a path. A line whose field count
// differs from the column list is dropped, and the read still succeeds: "a,,2" without merging
// gives three fields for two columns, so no point comes back while the result stays true.
TEST(ColumnPointFile, LinesAreSplitAndTakenOnlyWhenTheyFillTheColumnList) {
    testsupport::TempDir dir;
    struct Case {
        const char* line;
        std::vector<int> kinds;
        int consecutiveComma;
        size_t count;
        const char* name;
        double x;
    };
    // A field that is no number does not cost the line its point: "a,b," has the two fields the
    // list asks for, so it is taken with x left at 0.
    const Case cases[] = {
        {"a,b,", {kInName, kInX}, 0, 1, "a", 0.0},  // 'b' is no number; the end adds no field
        {"a,,2", {kInName, kInX}, 0, 0, "", 0.0},   // three fields, the middle one a blank
        {"a,,2", {kInName, kInX}, 1, 1, "a", 2.0},  // consecutive commas merged
        {",5", {kInName, kInX}, 1, 1, "", 5.0},     // a leading comma is always a field
        {" P7 , 1.5", {kInName, kInX}, 0, 1, "P7", 1.5},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.csv");
        testsupport::WriteFileBytes(path, std::string(c.line) + "\r\n");
        CCSVItemSettings layout = ImportLayout(c.kinds);
        // The general merging flag is on in every case, so the two "a,,2" rows differ only in the
        // comma flag. They show that commas are merged only when their own flag is set too.
        layout.m_bConsecutive = 1;
        layout.m_bConsecutiveComma = c.consecutiveComma;
        std::vector<CXYZ> points;
        ASSERT_TRUE(ReadColumnPointFile(path, layout, points)) << c.line;
        ASSERT_EQ(points.size(), c.count) << c.line;
        // The dropped line leaves the vector empty, so the element may be looked at only when a
        // point is expected.
        if (c.count) {
            EXPECT_EQ(points[0].name, c.name) << c.line;
            EXPECT_DOUBLE_EQ(points[0].x, c.x) << c.line;
        }
    }
}

// Blank and tab both split here, and the layer is the fifth column. The same file path and vector
// are used for all the reads, so each later check also shows that a read replaces the points of
// the one before.
TEST(ColumnPointFile, HeaderLinesEmptyLinesAndKindsTheListLacks) {
    testsupport::TempDir dir;
    const std::string path = dir.File("pts.txt");
    // Six lines: two headers, an empty one, P1 split by blanks, P2 split mostly by tabs, and P3
    // with no line end. P3 has four fields for five columns and is dropped, which leaves P1 and
    // P2.
    testsupport::WriteFileBytes(
        path, "name x y z\r\nhead 2\r\n\r\nP1 1 2 3 Walls\r\nP2\t4\t5\t6 Roof\r\nP3 7 8 9");
    CCSVItemSettings layout = ImportLayout({kInName, kInX, kInY, kInZ, kInLayer}, false);
    layout.m_nHeaderLines = 2;
    std::vector<CXYZ> points;
    platform::RecordingProgress progress;
    ASSERT_TRUE(ReadColumnPointFile(path, layout, points, &progress));
    EXPECT_EQ(progress.upper(), 6);  // the empty line and the last one without a line end count
    ASSERT_EQ(points.size(), 2u);    // the last line has four fields
    EXPECT_EQ(points[1].name, "P2");
    EXPECT_EQ(points[1].layer, "Roof");
    EXPECT_DOUBLE_EQ(points[1].z, 6.0);

    // Without a layer column the layer stays empty: the import gives it the default one.
    layout = ImportLayout({kInName, kInX, kInY, kInZ}, false);
    // The rewritten file has one record and no header, so nothing may be skipped.
    layout.m_nHeaderLines = 0;
    testsupport::WriteFileBytes(path, "P1 1 2 3\r\n");
    ASSERT_TRUE(ReadColumnPointFile(path, layout, points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].layer, "");

    // As many header lines as lines or more: nothing, and still a success.
    layout.m_nHeaderLines = 5;
    // The vector still holds P1 from the read before, so finding it empty shows that it is cleared
    // even when the header count, 5, exceeds the single line of the file. A missing file, in
    // contrast, is a failure.
    ASSERT_TRUE(ReadColumnPointFile(path, layout, points));
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(ReadColumnPointFile(dir.File("missing.txt"), layout, points));
}

// The file has 2500 lines to lie well above the thousand from which progress moves. The first read
// runs to the end, the second is cancelled part way.
TEST(ColumnPointFile, ProgressMovesEveryHundredLinesAboveAThousandAndCancelEmpties) {
    testsupport::TempDir dir;
    const std::string path = dir.File("big.csv");
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += "P" + std::to_string(i) + ",1,2,3\r\n";
    testsupport::WriteFileBytes(path, text);
    const CCSVItemSettings layout = ImportLayout({kInName, kInX, kInY, kInZ});
    platform::RecordingProgress progress;
    std::vector<CXYZ> points;
    ASSERT_TRUE(ReadColumnPointFile(path, layout, points, &progress, "Importing..."));
    EXPECT_EQ(points.size(), 2500u);
    EXPECT_EQ(progress.upper(), 2500);
    // One position for each hundred lines: 2500 / 100 = 25.
    EXPECT_EQ(progress.positions.size(), 25u);
    ASSERT_FALSE(progress.statuses.empty());
    // The status is built from the file name without its folder, the number of points and the
    // caller's text, in that order.
    EXPECT_EQ(progress.statuses.back(), "big.csv (Points : 2500) Importing...");

    platform::RecordingProgress cancelling;
    // The vector enters this read with the 2500 points of the first one. After the cancel neither
    // those nor the points read so far may remain, so a caller never sees half a file.
    cancelling.CancelAtCheck(5);
    EXPECT_FALSE(ReadColumnPointFile(path, layout, points, &cancelling));
    EXPECT_TRUE(points.empty());
}

// Delimiters stand between columns, not after the last one, and coordinates are written with six
// decimals.
TEST(ColumnPointLine, FieldsFollowTheColumnListWithNoneAsADelimiter) {
    CPointFileRecord r;
    r.name = "P1";
    r.layer = "Walls";
    r.x = 12.0;
    r.y = -3.5;
    r.z = 0.25;
    r.tinFlag = 1;
    r.colour = 0x00FF8001;  // red 1, green 128, blue 255
    // A none column writes a delimiter of its own in addition to those around it: three columns
    // need two commas, the none column adds a third, hence "P1,,,".
    EXPECT_EQ(FormatColumnLine(r, {kOutName, kOutNone, kOutX}, ','), "P1,,,12.000000\n");
    EXPECT_EQ(FormatColumnLine(r, {kOutName, kOutX, kOutY, kOutZ, kOutTin, kOutLayer}, ' '),
              "P1 12.000000 -3.500000 0.250000 1 Walls\n");
    // The colour keeps red in its lowest byte, so 0x00FF8001 splits into 0x01, 0x80 and 0xFF.
    EXPECT_EQ(FormatColumnLine(r, {kOutRed, kOutGreen, kOutBlue}, '\t'), "1\t128\t255\n");
    // A name ending in nothing still keeps its delimiters inside the line.
    r.name.clear();
    EXPECT_EQ(FormatColumnLine(r, {kOutName, kOutTin}, ','), ",1\n");
}

// Checks the written lines with an independent reader, so a fault shared by this program's writer
// and reader would still show. It needs python3 at the path given below.
TEST(ColumnPointLine, PythonsCsvModuleReadsTheSameValues) {
    testsupport::TempDir dir;
    const std::string path = dir.File("out.csv");
    std::vector<CPointFileRecord> records(3);
    records[0] = {"P1", "Walls", 1.25, -2.5, 100.125, 0, 0x0000FF};
    // Large values must come out as plain digits and not in exponent form, and -0.000001 is the
    // smallest step that six decimals can hold.
    records[1] = {"L0-1", "Roof", 1e6, 2e6, -0.000001, 0, 0x00FF00};
    records[2] = {"", "Tin", 0.0, 0.0, 0.0, 0, 0xFF0000};
    const std::vector<int> columns = {kOutName,  kOutX,   kOutY,     kOutZ,
                                      kOutLayer, kOutRed, kOutGreen, kOutBlue};
    std::string text;
    for (const CPointFileRecord& r : records)
        text += FormatColumnLine(r, columns, ',');
    testsupport::WriteFileBytes(path, text);
    std::string output;
    // Printing repr of the parsed floats compares values and not their spelling: 1.250000 comes
    // back as 1.25. The path is passed as an argument of its own, so it needs no quoting.
    ASSERT_EQ(testsupport::RunCapture(
                  {"/usr/bin/python3", "-c",
                   "import csv,sys\n"
                   "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                   "    print('|'.join([row[0], repr(float(row[1])), repr(float(row[2])),\n"
                   "                    repr(float(row[3])), row[4], row[5], row[6], row[7]]))\n",
                   path},
                  output),
              0);
    EXPECT_EQ(output,
              "P1|1.25|-2.5|100.125|Walls|255|0|0\n"
              "L0-1|1000000.0|2000000.0|-1e-06|Roof|0|255|0\n"
              "|0.0|0.0|0.0|Tin|0|0|255\n");
}

// Writing puts y before x, while the reader takes the first number as x. A point written with x
// 200 and y 100 therefore comes back with x 100 and y 200; the swap is expected here.
TEST(ApaPointFile, RecordsCarryYFirstAndTheirCheckCharacter) {
    // The record text ends with the comma after z; the check character is worked out from this
    // text and follows it in the file.
    EXPECT_EQ(ApaRecordText("P1", 200, 100, 5), "G,P1,100.000,200.000,5.000,");
    testsupport::TempDir dir;
    const std::string path = dir.File("p.apa");
    std::vector<CPointFileRecord> records(2);
    records[0].name = "P1";
    records[0].x = 200;
    records[0].y = 100;
    records[0].z = 5;
    ASSERT_TRUE(WritePointFileApa(path, records));  // the second is a TIN vertex at 0
    // Records end in CR LF, but the closing Z line has no line end. The unnamed record keeps its
    // empty name field.
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "G,P1,100.000,200.000,5.000,V,\r\nG,,0.000,0.000,0.000,M,\r\nZ,&,");
    // Read back, the first number is x.
    std::vector<CXYZ> back;
    ASSERT_TRUE(ReadGRecordFile(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "P1");
    EXPECT_DOUBLE_EQ(back[0].x, 100);
    EXPECT_DOUBLE_EQ(back[0].y, 200);
    EXPECT_DOUBLE_EQ(back[0].z, 5);
    // Every check character is printable, from the blank to the underscore.
    for (int i = 0; i < 200; ++i) {
        // Varies name length, sign and fraction together: the names run from N0 to N1393, y goes
        // down to -199 and x moves in steps of 1.5.
        const std::string text = ApaRecordText("N" + std::to_string(i * 7), i * 1.5, -i, i);
        const char c = GRecordCheckCharacter(text);
        EXPECT_GE(c, ' ');
        EXPECT_LE(c, '_');
    }
}

// As in the apa file, y is written before x, so reading back exchanges the two. The header carries
// the name passed in, and records are numbered from 1 in a field five characters wide.
TEST(SimPointFile, HeaderRecordsAndEndInTheCodePage) {
    testsupport::TempDir dir;
    const std::string path = dir.File("p.sim");
    std::vector<CPointFileRecord> records(2);
    records[0] = {"P1", "", 1.0, 2.0, 3.0, 0, 0};
    records[1] = {"", "", 4.0, 5.0, 6.0, 0, 0};
    ASSERT_TRUE(WritePointFileSim(path, records, "Site"));
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "G00,02,Site,\r\n"
              "Z00,/\x8D\xC0\x95\x57/,\r\n"
              "A00\r\n"
              "A01,    1,P1,2.000000,1.000000,3.000000,\r\n"
              "A01,    2,,5.000000,4.000000,6.000000,\r\n"
              "A99\r\n");
    std::vector<CXYZ> back;
    ASSERT_TRUE(ReadSimaFile(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back[0].x, 2.0);  // y came first
    EXPECT_DOUBLE_EQ(back[0].y, 1.0);
    EXPECT_EQ(back[1].name, "");
}

// The folder is dropped and the dot before the extension becomes an underscore. The flag decides
// whether blanks are replaced too; when it is set, the three-byte ideographic space of the last
// name becomes a single underscore, like the ordinary blank.
TEST(DefaultPointLayer, TitleUnderscoreAndExtensionWithBlanksMadeUnderscores) {
    EXPECT_EQ(DefaultPointLayer("/m/survey.csv", true), "survey_csv");
    EXPECT_EQ(DefaultPointLayer("/m/survey points.gcp", false), "survey points_gcp");
    EXPECT_EQ(DefaultPointLayer("/m/my survey\xE3\x80\x80north.txt", true), "my_survey_north_txt");
}

}  // namespace
