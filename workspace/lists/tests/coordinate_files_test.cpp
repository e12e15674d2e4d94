// Coordinate files: every format round trips, G-record and SIMA files match files written by hand,
// CSV rows keep their defaults, the control-point file and the angle file.
#include "workspace/lists/coordinate_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// GoogleTest builds a new fixture for each test, so files from one test are not seen by the next
// and the recorded prompts start anew.
class CoordinateFiles : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"coords"};
    platform::RecordingPrompts prompts_;
    std::string Path(const std::string& name) const { return dir_ / name; }
};

// Sets just the name and coordinates; the other fields keep what the CXYZ constructor gives them,
// which the tests rely on when they expect an empty layer or off 0.
CXYZ Point(const std::string& name, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    return p;
}

// Sends the same two points through each format and checks what that format keeps. The first point
// fills the optional fields and has a name outside ASCII, so the code page conversion is covered
// in both directions; the second has a zero, a large and a negative coordinate and leaves the
// optional fields alone.
TEST_F(CoordinateFiles, EveryFormatRoundTrips) {
    CXYZ a = Point("基準点1", 1234.5678901, -0.25, 98.125);
    a.layer = "地形";
    a.off = 1;
    a.station = 3;
    a.note = "IMG_0001.JPG";
    const std::vector<CXYZ> points = {a, Point("P2", 0, 1e6, -3.5)};

    // Reused for all the reads without being cleared. A reader that appended instead of replacing
    // would give 4 points at the second format and fail the size check.
    std::vector<CXYZ> back;
    ASSERT_TRUE(WriteCsvPointList(Path("p.csv"), points));
    ASSERT_TRUE(ReadCsvPointList(Path("p.csv"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, a.name);
    EXPECT_DOUBLE_EQ(back[0].x, 1234.56789);  // "%.6lf"
    EXPECT_DOUBLE_EQ(back[0].z, 98.125);
    EXPECT_EQ(back[0].layer, "地形");
    EXPECT_EQ(back[0].off, 1);
    EXPECT_EQ(back[0].station, 3);
    EXPECT_EQ(back[0].note, "IMG_0001.JPG");
    EXPECT_EQ(back[1].layer, "");

    // Three decimals are kept here, so 1234.5678901 comes back as 1234.568, while the CSV file
    // above gave 1234.56789. The layer is empty although the CSV read had just filled it, so the
    // points are built anew.
    ASSERT_TRUE(WriteGRecordFile(Path("p.txt"), points));
    ASSERT_TRUE(ReadGRecordFile(Path("p.txt"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, a.name);
    EXPECT_DOUBLE_EQ(back[0].x, 1234.568);  // "%.3lf"
    EXPECT_DOUBLE_EQ(back[1].y, 1e6);
    EXPECT_EQ(back[0].layer, "");  // not carried

    ASSERT_TRUE(WriteSimaFile(Path("p.sim"), points, "現場"));
    ASSERT_TRUE(ReadSimaFile(Path("p.sim"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, a.name);
    EXPECT_DOUBLE_EQ(back[0].y, -0.25);
    EXPECT_DOUBLE_EQ(back[1].z, -3.5);

    ASSERT_TRUE(WritePointTextFile(Path("p.gcp"), points));
    ASSERT_TRUE(ReadPointTextFile(Path("p.gcp"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, a.name);
    EXPECT_DOUBLE_EQ(back[0].z, 98.125);
    EXPECT_EQ(back[0].off, 1);
    EXPECT_EQ(back[1].off, 0);
    // Elevation texts have no name: their values must not move into the name's place.
    std::vector<CXYZ> unnamed = points;
    unnamed[0].name.clear();
    ASSERT_TRUE(WritePointTextFile(Path("e.gcp"), unnamed));
    ASSERT_TRUE(ReadPointTextFile(Path("e.gcp"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "");
    EXPECT_DOUBLE_EQ(back[0].x, 1234.56789);
    EXPECT_DOUBLE_EQ(back[0].z, 98.125);
    EXPECT_EQ(back[0].off, 1);
    EXPECT_EQ(back[1].name, unnamed[1].name);

    double h = 0, v = 0;
    // The bytes are checked as well as the values: one angle a line, six decimals, CR LF after
    // both.
    ASSERT_TRUE(WriteAngleFile(Path("i.hv"), 123.456789, -4.5));
    EXPECT_EQ(ReadFileBytes(Path("i.hv")), "123.456789\r\n-4.500000\r\n");
    ASSERT_TRUE(ReadAngleFile(Path("i.hv"), h, v));
    EXPECT_DOUBLE_EQ(h, 123.456789);
    EXPECT_DOUBLE_EQ(v, -4.5);
    EXPECT_TRUE(prompts_.shown().empty());
}

// Compares whole files byte for byte, so field order, the decimals, the check character and the
// line ends are all fixed. The closing Z line has no line end after it.
TEST_F(CoordinateFiles, GRecordBytesMatchAFileWrittenByHand) {
    // Byte sums of the G texts: "G,P,0.000,0.000,0.000," is 1085 -> 1085 % 64 + 32 = 93 ']';
    // "G,点,1.000,2.000,3.000," with 点 = 93 5F is 1253 -> 69 'E'.
    const std::string expected =
        "A,01,Z,\r\n"
        "G,P,0.000,0.000,0.000,],\r\n"
        "G,\x93\x5F,1.000,2.000,3.000,E,\r\n"
        "Z,&,";
    ASSERT_TRUE(WriteGRecordFile(Path("g.txt"), {Point("P", 0, 0, 0), Point("点", 1, 2, 3)}));
    EXPECT_EQ(ReadFileBytes(Path("g.txt")), expected);
    EXPECT_EQ(GRecordCheckCharacter("G,P,0.000,0.000,0.000,"), ']');
    // The sum modulo 64 plus 32 lies between 32 (' ') and 95 ('_'). The empty text gives the lower
    // end. The byte FF must count as 255, which gives 63 + 32 = 95; taken as a signed char it
    // would be -1, and -1 % 64 + 32 = 31 falls out of the range.
    for (char c : {GRecordCheckCharacter(""), GRecordCheckCharacter(std::string(1, '\xFF'))})
        EXPECT_TRUE(c >= ' ' && c <= '_');
}

// Eight lines go in and three points come out. A number counts only when a comma follows it, so P2
// loses its z and P3 its x, yet both stay as points with 0 in that place. The check character is
// not verified on reading, and a line holding just the code gives no point.
TEST_F(CoordinateFiles, GRecordReaderUsesOnlyGLinesAndFieldsFollowedByCommas) {
    ASSERT_TRUE(WriteFileBytes(Path("g.txt"),
                               "A,01,Z,\r\n"
                               "G, P1 ,1,2,3,!,\r\n"  // any check character
                               "G,P2,1,2,3\r\n"       // no comma after z: z 0
                               "G,P3,4\r\n"           // x not followed by a comma
                               " G,P4,1,2,3,\r\n"     // blanks around the code: not a G line
                               "GG,P5,1,2,3,\r\n"
                               "G\r\n"
                               "Z,&,"));
    std::vector<CXYZ> points;
    ASSERT_TRUE(ReadGRecordFile(Path("g.txt"), points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].name, "P1");
    EXPECT_DOUBLE_EQ(points[0].z, 3.0);
    EXPECT_EQ(points[1].name, "P2");
    EXPECT_DOUBLE_EQ(points[1].y, 2.0);
    EXPECT_DOUBLE_EQ(points[1].z, 0.0);
    EXPECT_EQ(points[2].name, "P3");
    EXPECT_DOUBLE_EQ(points[2].x, 0.0);
}

TEST_F(CoordinateFiles, SimaBytesMatchAFileWrittenByHand) {
    std::vector<CXYZ> points;
    // Twelve points, so that the numbering reaches two digits and shows the padding: "    1" and "
    // 12" both take five places.
    for (int i = 1; i <= 12; ++i)
        points.push_back(Point("P" + std::to_string(i), i, 2 * i, 0.5));
    points[0].name = "点";
    ASSERT_TRUE(WriteSimaFile(Path("s.sim"), points, "T"));
    const std::string bytes = ReadFileBytes(Path("s.sim"));
    const std::string head =
        "G00,02,T,\r\n"
        "\x5A\x30\x30\x2C\x2F\x8D\xC0\x95\x57\x2F\x2C\r\n"
        "A00\r\n"
        "A01,    1,\x93\x5F,1.000000,2.000000,0.500000,\r\n";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // The line end in front and the A99 behind pin the last point as a complete line directly
    // followed by the end record.
    EXPECT_NE(bytes.find("\r\nA01,   12,P12,12.000000,24.000000,0.500000,\r\nA99\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "A99\r\n");

    // Written by hand to differ from the writer's output: the numbers are not padded, the name has
    // blanks around it, and the first point has no comma after z. That last case keeps its z of
    // 30.5, where the G-record reader would give 0. The A02 line gives no point.
    ASSERT_TRUE(WriteFileBytes(Path("r.sim"),
                               "G00,02,x,\r\nZ00,/\x8D\xC0\x95\x57/,\r\nA00\r\n"
                               "A01,1, \x93\x5F ,10.5,20.5,30.5\r\n"  // z ends the line
                               "A02,2,Q,1,1,1,\r\n"
                               "A01,2,R,-1,-2,-3,\r\nA99\r\n"));
    ASSERT_TRUE(ReadSimaFile(Path("r.sim"), points));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name, "点");
    EXPECT_DOUBLE_EQ(points[0].x, 10.5);  // file order, no exchange of axes
    EXPECT_DOUBLE_EQ(points[0].z, 30.5);
    EXPECT_EQ(points[1].name, "R");
}

// The columns are name, x, y, z, layer, off, station and note. The empty line is skipped, the row
// with a blank name is not, and the ninth field of P3 is dropped, so four lines give three points.
TEST_F(CoordinateFiles, CsvRowsKeepTheDefaultsTheyDoNotCarry) {
    ASSERT_TRUE(
        WriteFileBytes(Path("c.csv"), "P1,1,2,3\r\n\r\n  ,4,5,6\r\nP3,1,2,3,L,1,2,note,extra\r\n"));
    std::vector<CXYZ> points;
    ASSERT_TRUE(ReadCsvPointList(Path("c.csv"), points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].layer, "");
    EXPECT_EQ(points[0].off, 0);
    EXPECT_EQ(points[0].station, 0);
    EXPECT_EQ(points[0].shown, 1);
    EXPECT_EQ(points[0].note, "");
    EXPECT_EQ(points[1].name, "");  // an empty name is a point too
    EXPECT_DOUBLE_EQ(points[1].z, 6.0);
    EXPECT_EQ(points[2].note, "note");
    EXPECT_EQ(points[2].station, 2);
}

TEST_F(CoordinateFiles, ControlPointFileCountsAndRows) {
    ASSERT_TRUE(WritePointTextFile(Path("w.gcp"), {Point("A", 1, 2, 3)}));
    // The first line is the number of points. After the name come x, y, z, a value that is added
    // to z on reading, and the off mark.
    EXPECT_EQ(ReadFileBytes(Path("w.gcp")), "1\r\nA  1.000000 2.000000 3.000000 0.000000 0\r\n");

    // Announces 3, holds 2: false, and the array keeps the 3.
    ASSERT_TRUE(WriteFileBytes(Path("short.gcp"), "3\nA 1 2 3 0.5 0\nB 4 5 6 0 1\n"));
    std::vector<CXYZ> points;
    // The array takes its size from the announced count, so the place of the absent third point is
    // filled with a default point.
    EXPECT_FALSE(ReadPointTextFile(Path("short.gcp"), points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].z, 3.5);  // the addition raises z
    EXPECT_EQ(points[1].off, 1);
    EXPECT_EQ(points[1].name, "B");
    EXPECT_EQ(points[2].name, "");
    EXPECT_DOUBLE_EQ(points[2].x, 0.0);
    EXPECT_EQ(points[2].shown, 1);

    struct Case {
        std::string bytes;
        bool ok;
        size_t size;
    };
    // The order is relied on below: the test reads cases[5] again by its index. The first five
    // have a count that is zero, absent, no number, negative or too large, and must leave the
    // array empty.
    const Case cases[] = {
        {"0\nA 1 2 3 0 0\n", false, 0},
        {"", false, 0},
        {"x\nA 1 2 3 0 0\n", false, 0},
        {"-2\nA\nB\n", false, 0},
        {"2000000000\nA 1 2 3 0 0\n", false, 0},  // more than the file could hold
        {"2\r\n\x93\x5F\t7 8 9 1e-13 0\r\nonly-a-name\r\n", true, 2},
        {"1\nA " + std::string(300, '9') + "\n", true, 1},  // cut to 255 bytes
    };
    // The array arrives with the 3 points of the short file, so the sizes of 0 also prove that a
    // failing read drops what was there before.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes(Path("t.gcp"), c.bytes));
        EXPECT_EQ(ReadPointTextFile(Path("t.gcp"), points), c.ok) << c.bytes.substr(0, 20);
        EXPECT_EQ(points.size(), c.size) << c.bytes.substr(0, 20);
    }
    // Holds the result of the last case, whose overlong row still gives its name.
    EXPECT_EQ(points[0].name, "A");
    // The loop compared only the result and the size; this second read looks at the values of that
    // case.
    ASSERT_TRUE(WriteFileBytes(Path("t.gcp"), cases[5].bytes));
    ASSERT_TRUE(ReadPointTextFile(Path("t.gcp"), points));
    EXPECT_EQ(points[0].name, "点");
    // EXPECT_DOUBLE_EQ allows 4 units in the last place, about 7e-15 near 9, so the check would
    // fail if 1e-13 had been added.
    EXPECT_DOUBLE_EQ(points[0].z, 9.0);  // 1e-13 is not above the threshold
    EXPECT_EQ(points[1].name, "only-a-name");
    EXPECT_FALSE(ReadPointTextFile(Path("missing.gcp"), points));
    EXPECT_TRUE(prompts_.shown().empty());  // the control-point file fails silently
}

// The first angle is stored as soon as its line is read, blanks trimmed, although the call then
// returns false. The second keeps the caller's 7, so a caller must not use either value after a
// false.
TEST_F(CoordinateFiles, AngleFileNeedsBothLines) {
    ASSERT_TRUE(WriteFileBytes(Path("a.hv"), "  12.5  \r\n"));
    double h = 0, v = 7;
    EXPECT_FALSE(ReadAngleFile(Path("a.hv"), h, v));
    EXPECT_DOUBLE_EQ(h, 12.5);
    EXPECT_DOUBLE_EQ(v, 7.0);
    EXPECT_FALSE(ReadAngleFile("", h, v));
}

}  // namespace
