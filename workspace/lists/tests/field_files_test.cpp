// Field files: point files with swapped horizontal columns, tags and messages, pairs and layers,
// polyline files, scan areas with and without their tag, occupation info and scan points.
#include "workspace/lists/field_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::WriteFileBytes;

// GoogleTest builds a new fixture for each test, so the temporary folder and the recorded prompts
// are not shared between tests.
class FieldFiles : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"field"};
    platform::RecordingPrompts prompts_;
    std::string Path(const std::string& name) const { return dir_ / name; }
    // Returns the path so that writing a file and reading it fit in one expression. It uses
    // EXPECT_TRUE because ASSERT_TRUE can only stand in a function that returns void.
    std::string Write(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(WriteFileBytes(Path(name), bytes));
        return Path(name);
    }
};

// The second column goes to x and the third to y in reverse: "P1, 100.0, 200.0, 5.0" gives x 200
// and y 100, with z left in its place. Rows without a name and empty rows are skipped, so the
// first file gives one point.
TEST_F(FieldFiles, PointFilesSwapTheHorizontalColumns) {
    std::vector<CXYZ> points;
    ASSERT_TRUE(ReadFieldOriOccFile(
        Write("a.occ", "FIELD_ORI_OCC_FILEVER1.0\r\nP1, 100.0, 200.0, 5.0\r\n,1,2,3\r\n\r\n"),
        points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, "P1");
    EXPECT_DOUBLE_EQ(points[0].x, 200.0);
    EXPECT_DOUBLE_EQ(points[0].y, 100.0);
    EXPECT_DOUBLE_EQ(points[0].z, 5.0);

    // The tag is accepted with blanks around it, and a row that ends after two coordinates gets z
    // 0.
    ASSERT_TRUE(ReadFieldOriMptFile(
        Write("a.mpt", " FIELD_ORI_MPT_FILEVER1.0 \r\n\x93\x5F,1,2\r\n"), points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, "点");
    EXPECT_DOUBLE_EQ(points[0].z, 0.0);

    // This format has a layer as its fifth field; text after it is dropped.
    ASSERT_TRUE(ReadFieldOriSubptFile(
        Write("a.sup", "FIELD_ORI_SUBPT_FILEVER1.0\r\nS1,1,2,3,Walls,extra\r\n"), points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].layer, "Walls");
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(FieldFiles, TagsAndMessages) {
    // Starts with one point in it, so the empty check below shows that a failed read clears the
    // caller's array.
    std::vector<CXYZ> points = {CXYZ()};
    EXPECT_FALSE(
        ReadFieldOriOccFile(Write("b.occ", "FIELD_ORI_MPT_FILEVER1.0\r\nP1,1,2,3\r\n"), points));
    EXPECT_TRUE(points.empty());
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "'" + Path("b.occ") + "'\nDifferent file version.");
    // An empty file has no tag line at all and gets a different message from a file with another
    // format's tag.
    EXPECT_FALSE(ReadFieldOriOccFile(Write("e.occ", ""), points));
    ASSERT_EQ(prompts_.shown().size(), 2u);
    EXPECT_EQ(prompts_.shown()[1].text, "'" + Path("e.occ") + "'\nFailed to read file.");
    // Neither a missing file nor an empty path adds a message, so the count stays at 2.
    EXPECT_FALSE(ReadFieldOriOccFile(Path("missing.occ"), points));
    EXPECT_FALSE(ReadFieldOriOccFile("", points));
    EXPECT_EQ(prompts_.shown().size(), 2u);
}

// Each pair name is joined from two columns, the later one first: A,B,C,D gives "B_A" and "D_C". A
// row of commas alone therefore gives "_" and stays a pair, while a layer row without a name is
// dropped. A layer row that holds just its name gets colour 0, and on is 1 although the file has
// no column for it.
TEST_F(FieldFiles, PairsAndLayers) {
    std::vector<CLength> pairs;
    ASSERT_TRUE(ReadFieldOriPairFile(
        Write("a.pir", "FIELD_ORI_PIR_FILEVER1.0\r\nA,B,C,D\r\n,,,\r\n"), pairs));
    ASSERT_EQ(pairs.size(), 2u);  // the pair file keeps rows without a first field
    EXPECT_EQ(pairs[0].firstName, "B_A");
    EXPECT_EQ(pairs[0].secondName, "D_C");
    EXPECT_EQ(pairs[1].firstName, "_");

    std::vector<CLayer> layers;
    ASSERT_TRUE(ReadFieldOriLayerFile(
        Write("a.lyr", "FIELD_ORI_LAYER_FILEVER1.0\r\n\x95\xC7,DASHED,3,2\r\nL2\r\n,DOT,1,1\r\n"),
        layers));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "壁");
    EXPECT_EQ(layers[0].lineType, "DASHED");
    EXPECT_EQ(layers[0].colour, 3);
    EXPECT_EQ(layers[0].width, 2);
    EXPECT_EQ(layers[0].on, 1);
    EXPECT_EQ(layers[1].name, "L2");
    EXPECT_EQ(layers[1].colour, 0);
}

// After the tag come the layer line, the flag line and then the vertices, whose horizontal columns
// are swapped as in the point files: V1,10,20,30,16 gives x 20, y 10 and flags 16. The vertices
// have layer "0", not the layer of the polyline, and V2 without a fifth field gets flags 0.
TEST_F(FieldFiles, PolylineFileAndFolder) {
    const std::string tag = "FIELD_ORI_POLYLINE_FILEVER1.0\r\n";
    // Written before a.pln on purpose of the order check below: the folder read must return a's
    // polyline first, although b was created earlier.
    Write("b.pln", tag + "Kerb\r\n1\r\nV1,10,20,30,16\r\nV2,11,21,31\r\n");
    Write("a.pln", tag + "Wall\r\n0\r\nW1,1,2,3,0\r\nW2,4,5,6,0\r\n\nW3,7,8,9,0\r\n");
    Write("c.pln", tag + "One\r\n0\r\nX1,1,2,3,0\r\n");
    Write("d.pln", "FIELD_ORI_LAYER_FILEVER1.0\r\n");

    CPolyline kerb;
    ASSERT_TRUE(ReadFieldOriPolylineFile(Path("b.pln"), kerb));
    EXPECT_EQ(kerb.layer, "Kerb");
    EXPECT_TRUE(kerb.IsClosed());
    ASSERT_EQ(kerb.GetCount(), 2);
    EXPECT_EQ(kerb.GetVertex(0)->name, "V1");
    EXPECT_DOUBLE_EQ(kerb.GetVertex(0)->x, 20.0);
    EXPECT_DOUBLE_EQ(kerb.GetVertex(0)->y, 10.0);
    EXPECT_EQ(kerb.GetVertex(0)->flags, 16);
    EXPECT_EQ(kerb.GetVertex(0)->layer, "0");
    EXPECT_EQ(kerb.GetVertex(1)->flags, 0);

    // Cleared so that the count after the folder read covers the messages of that read alone.
    prompts_.Clear();
    std::vector<CPolyline> polylines;
    // A file that fails or gives too few vertices is left out without failing the whole folder:
    // four files give two polylines and the result is still true. Only the wrong tag is reported;
    // the single vertex of c.pln is dropped silently.
    ASSERT_TRUE(ReadPolylineFolder(dir_.path(), polylines));
    ASSERT_EQ(polylines.size(), 2u);  // c has one vertex, d another tag
    EXPECT_EQ(polylines[0].layer, "Wall");
    EXPECT_EQ(polylines[0].GetCount(), 2);  // a bare line feed ends the rows
    EXPECT_EQ(polylines[1].layer, "Kerb");
    EXPECT_EQ(prompts_.shown().size(), 1u);  // d's version message

    struct Case {
        std::string rest;
        bool ok;
        int vertices;
    };
    // The text after the tag, line by line. An absent or blank flag line fails, but a flag that is
    // no number reads as 0 and succeeds. Lines holding only CR LF count as vertices, unlike the
    // bare LF in a.pln, which ends the rows. In the last case the overlong row must still count as
    // one vertex, and the row after it needs no line end.
    const Case cases[] = {
        {"", false, 0},                             // no layer line
        {"L\r\n", false, 0},                        // no flag line
        {"L\r\n  \r\n", false, 0},                  // empty flag line
        {"L\r\nclosed\r\nA,1,2,3,0\r\n", true, 1},  // flag word 0
        {"L\r\n1\r\n\r\n\r\n", true, 2},            // rows of a lone CR
        {"L\r\n1\r\nA,12" + std::string(600, ' ') + ",5,6,7\r\nB,1,1,1,1", true, 2},
    };
    for (const Case& c : cases) {
        // A new polyline for each case, so the vertex counts cannot come from an earlier read.
        CPolyline p;
        EXPECT_EQ(ReadFieldOriPolylineFile(Write("t.pln", tag + c.rest), p), c.ok) << c.rest;
        EXPECT_EQ(p.GetCount(), c.vertices) << c.rest;
    }
    CPolyline p;
    // A polyline without vertex rows is still read successfully; the word on its flag line leaves
    // the flags at 0.
    ASSERT_TRUE(ReadFieldOriPolylineFile(Write("t.pln", tag + "L\r\nclosed\r\n"), p));
    EXPECT_EQ(p.flags, 0);
    ASSERT_TRUE(ReadFieldOriPolylineFile(Write("t.pln", tag + cases[5].rest), p));
    // The cut falls inside the 600 blanks, so "12" survives and is trimmed, while the fields
    // behind the blanks are lost and x becomes 0.
    EXPECT_DOUBLE_EQ(p.GetVertex(0)->y, 12.0);  // the row is cut to 491 bytes
    EXPECT_DOUBLE_EQ(p.GetVertex(0)->x, 0.0);
    EXPECT_EQ(p.GetVertex(1)->name, "B");
    EXPECT_FALSE(ReadFieldOriPolylineFile(Write("t.pln", ""), p));
}

// The header is three lines: columns and rows, then p1, then p2. After it come columns times rows
// records of two numbers and a name, here 2 * 3 = 6, so index 5 is the last.
TEST_F(FieldFiles, ScanAreaWithAndWithoutTag) {
    const std::string body =
        "2 3\n1.5 2.5\n3.5 4.5\n"
        "1 2 a\n3 4 b\n5 6 c\n7 8 d\n9 10 e\n11 12 f\n";
    int columns = 0, rows = 0;
    std::vector<double> p1, p2, v1, v2;
    std::vector<std::string> names;
    // The same body is read without and with the tag line and must give the same result. The
    // outputs are shared by both rounds, so a reader that appended would fail the size check in
    // the second.
    for (const std::string& file : {body, "RT_FSCAN_AREA_FORMAT_V2\n" + body}) {
        ASSERT_TRUE(ReadFieldScanArea(Write("s.area", file), columns, rows, p1, p2, v1, v2, names));
        EXPECT_EQ(columns, 2);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(p1, (std::vector<double>{1.5, 2.5}));
        EXPECT_EQ(p2, (std::vector<double>{3.5, 4.5}));
        ASSERT_EQ(v1.size(), 6u);
        EXPECT_DOUBLE_EQ(v2[5], 12.0);
        EXPECT_EQ(names[5], "f");
    }
    // Two blanks make an empty field; missing records at the end read as empty.
    ASSERT_TRUE(ReadFieldScanArea(Write("s.area", "1  2\n1 2\n3 4\n5 6 n\n"), columns, rows, p1, p2,
                                  v1, v2, names));
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(v1.empty());
    // 2 * 2 = 4 records are wanted and one is there; the other three are filled in and the read
    // still succeeds.
    ASSERT_TRUE(ReadFieldScanArea(Write("s.area", "2 2\n1 2\n3 4\n5 6 n\n"), columns, rows, p1, p2,
                                  v1, v2, names));
    EXPECT_EQ(names, (std::vector<std::string>{"n", "", "", ""}));
    // An incomplete header, and a count far beyond the file.
    EXPECT_FALSE(
        ReadFieldScanArea(Write("s.area", "2 2\n1 2\n"), columns, rows, p1, p2, v1, v2, names));
    // 100000 * 100000 is 10,000,000,000, more than a 32-bit int can hold. The read must fail
    // without filling up to that count: the one record present is all that v1 holds.
    EXPECT_FALSE(ReadFieldScanArea(Write("s.area", "100000 100000\n1 2\n3 4\n1 2 a\n"), columns,
                                   rows, p1, p2, v1, v2, names));
    EXPECT_EQ(v1.size(), 1u);
}

// The occupation file has a fixed layout of five lines: two points, a line of two values, a line
// of one and a line of names.
TEST_F(FieldFiles, OccupationInfoAndScanPoints) {
    std::vector<CXYZ> points;
    double a = 9, b = 9, c = 9;
    std::vector<std::string> names;
    // The names line is absent, so the result is false, yet the two points read before that are
    // kept. Their coordinates are not swapped, unlike those of the point files above.
    EXPECT_FALSE(ReadOccupationInfo(Write("OccInfo.inf", "S1,1,2,3\nS2,4,5,6\n7,8\n9\n"), points, a,
                                    b, c, names));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].x, 1.0);  // name, X, Y, Z in this order
    EXPECT_DOUBLE_EQ(points[0].y, 2.0);
    // The empty second line takes the place of the second point, so "7,8" is still read as the
    // third line and b becomes 8.
    ASSERT_TRUE(ReadOccupationInfo(Write("OccInfo.inf", "S1,1,2,3\n\n7,8\n9\nn1,n2,n3\n"), points,
                                   a, b, c, names));
    EXPECT_EQ(points.size(), 1u);  // an empty line counts and sets nothing
    EXPECT_DOUBLE_EQ(b, 8.0);
    EXPECT_DOUBLE_EQ(c, 9.0);
    EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2", "n3"}));

    std::vector<double> f1, f2;
    std::vector<int> i1, i2, i3, i4;
    // The first line is a heading and is skipped. The fifth field lands in f2 and the ninth in i4.
    // The empty last line is a record too, with zeros, so the parallel arrays keep one entry for
    // each point.
    ASSERT_TRUE(ReadScanPointRecords(Write("scan.csv", "x,y,z,...\n1,2,3,4.5,5.5,6,7,8,9\n\n"),
                                     points, f1, f2, i1, i2, i3, i4));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].x, 1.0);
    EXPECT_DOUBLE_EQ(f2[0], 5.5);
    EXPECT_EQ(i4[0], 9);
    EXPECT_EQ(i1[1], 0);
    // Without even a heading line the read fails.
    EXPECT_FALSE(ReadScanPointRecords(Write("empty.csv", ""), points, f1, f2, i1, i2, i3, i4));
}

}  // namespace
