// The sheet's DXF reader: files written by hand for each rule, and one written by ezdxf.
#include "calib/sheet/dxf_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

// Groups as DXF lays them out: code line, value line.
std::string Groups(std::initializer_list<std::pair<int, const char*>> groups) {
    // Codes are written without padding and lines end in a bare LF; a test that needs another
    // layout changes the text itself.
    std::string text;
    for (const auto& [code, value] : groups)
        text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

// No "EOF" is added, so that each test can choose whether the file ends properly.
std::string Section(const char* name, const std::string& body) {
    return Groups({{0, "SECTION"}, {2, name}}) + body + Groups({{0, "ENDSEC"}});
}

const std::string kEof = Groups({{0, "EOF"}});

// The count in group 70 stays 3 whatever the entries are; the test below passes five, so the
// reader must go by the entries and not by the count.
std::string LayerTable(const std::string& entries) {
    return Section("TABLES", Groups({{0, "TABLE"}, {2, "LAYER"}, {70, "3"}}) + entries +
                                 Groups({{0, "ENDTAB"}}));
}

TEST(DxfIO, ReadsTheLayerTableWithItsDefaultsAndRules) {
    CDxfIO dxf;
    // The first name has blanks round it and must be trimmed before names are compared, or the
    // later "Targets" would pass as a new layer.
    const std::string text = LayerTable(Groups({{0, "LAYER"},
                                                {2, " Targets "},
                                                {70, "0"},
                                                {62, "256"},
                                                {6, "DOT"},
                                                {0, "LAYER"},
                                                {2, "Frame"},
                                                {62, "-3"},
                                                {0, "LAYER"},
                                                {2, "Targets"},
                                                {62, "1"},
                                                {6, "DASHED"},
                                                {0, "LAYER"},
                                                {62, "2"},
                                                {0, "LAYER"},
                                                {2, "Marks"},
                                                {62, "19"}})) +
                             kEof;
    ASSERT_TRUE(dxf.ReadText(text));
    ASSERT_EQ(dxf.layers.size(), 3u);
    // Colour 256 and -3 become 7 and the layers stay visible; the first of two "Targets"
    // stays; an entry without a name is not kept.
    EXPECT_EQ(dxf.layers[0].name, "Targets");
    EXPECT_EQ(dxf.layers[0].colour, 7);
    // "DOT" and not "DASHED": the second "Targets" entry is dropped whole and does not update the
    // first.
    EXPECT_EQ(dxf.layers[0].lineType, "DOT");
    EXPECT_EQ(dxf.layers[0].visible, 1);
    EXPECT_EQ(dxf.layers[0].width, 2);
    EXPECT_EQ(dxf.layers[1].name, "Frame");
    EXPECT_EQ(dxf.layers[1].colour, 7);
    // This entry has no group 6, so it takes the default line type and not the "DOT" of the entry
    // before it.
    EXPECT_EQ(dxf.layers[1].lineType, "CONTINUOUS");
    EXPECT_EQ(dxf.layers[2].name, "Marks");
    // 19 is the last palette index and is kept as it is; larger or negative numbers become 7.
    EXPECT_EQ(dxf.layers[2].colour, 19);
}

TEST(DxfIO, ReadsPointsPolylinesAndLinesInFileOrder) {
    CDxfIO dxf;
    // The entities are a line, a point, a 3DFACE, a polyline with three vertices and a last point
    // that has only an x. The 3DFACE is of a kind the reader does not know and must be passed over
    // with its groups, without disturbing the entities on either side.
    const std::string entities = Section(
        "ENTITIES",
        Groups({{0, "LINE"},      {8, "Frame"},    {10, "0"},      {20, "0"},     {30, "0"},
                {11, "10"},       {21, "5"},       {31, "0"},      {0, "POINT"},  {8, "Marks"},
                {10, "  12.5  "}, {20, "seven"},   {30, "1"},      {0, "3DFACE"}, {8, "Frame"},
                {10, "9"},        {0, "POLYLINE"}, {8, "Targets"}, {66, "1"},     {10, "99"},
                {20, "99"},       {30, "2.5"},     {70, "1"},      {75, "6"},     {0, "VERTEX"},
                {8, "Targets"},   {10, "1"},       {20, "2"},      {70, "16"},    {0, "VERTEX"},
                {10, "4.5"},      {20, "2"},       {0, "VERTEX"},  {10, "4.5"},   {20, "6.25"},
                {0, "SEQEND"},    {0, "POINT"},    {10, "3"}}));
    // The POINT inside the BLOCKS section must not be read: it would add a third point, with x =
    // 7, to the two expected below.
    ASSERT_TRUE(dxf.ReadText(
        Section("HEADER", Groups({{9, "$EXTMIN"},
                                  {10, "1"},
                                  {20, "2"},
                                  {30, "3"},
                                  {9, "$LIMMAX"},
                                  {10, "841"},
                                  {20, "594"}})) +
        Section("BLOCKS", Groups({{0, "BLOCK"}, {0, "POINT"}, {10, "7"}, {0, "ENDBLK"}})) +
        entities + kEof));
    // Groups 10, 20 and 30 belong to the variable named by the group 9 before them, so the same
    // codes fill extMin first and limMax after it.
    EXPECT_EQ(dxf.extMin.z, 3.0);
    EXPECT_EQ(dxf.limMax.x, 841.0);
    EXPECT_EQ(dxf.limMax.y, 594.0);

    // The blanks round a number are passed over; a value without one reads 0.
    ASSERT_EQ(dxf.points.size(), 2u);
    EXPECT_EQ(dxf.points[0].layer, "Marks");
    EXPECT_EQ(dxf.points[0].x, 12.5);
    EXPECT_EQ(dxf.points[0].y, 0.0);
    EXPECT_EQ(dxf.points[0].z, 1.0);
    // The last point names no layer and gets an empty one; "Marks" from the earlier point must not
    // carry over.
    EXPECT_EQ(dxf.points[1].layer, "");
    EXPECT_EQ(dxf.points[1].x, 3.0);

    // The order is that of the file, with the LINE before the POLYLINE, and the 3DFACE between
    // them leaves nothing behind.
    ASSERT_EQ(dxf.polylines.size(), 2u);
    // The line: two vertices with flags 32 on its layer, the polyline's flags 8.
    const CPolyline& line = dxf.polylines[0];
    EXPECT_EQ(line.layer, "Frame");
    EXPECT_EQ(line.flags, 8);
    EXPECT_EQ(line.GetSmoothKind(), 0);
    ASSERT_EQ(line.GetCount(), 2);
    // The file gives no flags for a line; the reader itself sets 32 on both ends.
    EXPECT_EQ(line.vertices[0].flags, 32);
    EXPECT_EQ(line.vertices[1].flags, 32);
    EXPECT_EQ(line.vertices[0].layer, "Frame");
    EXPECT_EQ(line.vertices[1].x, 10.0);
    EXPECT_EQ(line.vertices[1].y, 5.0);
    // The polyline: closed, three vertices, its own 10 and 20 left aside.
    const CPolyline& poly = dxf.polylines[1];
    EXPECT_EQ(poly.layer, "Targets");
    // Bit 1 of the polyline's group 70 closes it; the same code inside a VERTEX sets that vertex's
    // own flags, 16 for the first one.
    EXPECT_EQ(poly.IsClosed(), 1);
    // Of the polyline's own coordinates only group 30 is used, as its elevation.
    EXPECT_EQ(poly.elevation, 2.5);
    EXPECT_EQ(poly.GetSmoothKind(), 6);
    ASSERT_EQ(poly.GetCount(), 3);
    EXPECT_EQ(poly.vertices[0].layer, "Targets");
    EXPECT_EQ(IsFlag16(poly.vertices[0]), 1);
    // The second vertex has no group 8, and its layer stays empty instead of taking the polyline's
    // "Targets".
    EXPECT_EQ(poly.vertices[1].layer, "");
    EXPECT_EQ(poly.vertices[2].y, 6.25);
}

TEST(DxfIO, EndsAndEmptiesGiveTheirAnswers) {
    // One reader goes through all the cases, so each call has to start afresh, also after a text
    // that was refused halfway.
    CDxfIO dxf;
    // One complete section without the "EOF" after it; the cases add the ending they are about.
    const std::string point = Section("ENTITIES", Groups({{0, "POINT"}, {10, "1"}}));
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"empty file", "", true},
        {"no drawing at all, no EOF", Section("HEADER", Groups({{9, "$ACADVER"}, {1, "AC1009"}})),
         true},
        {"a point and EOF", point + kEof, true},
        {"a point, no EOF", point, false},
        {"a section that runs into EOF",
         Groups({{0, "SECTION"}, {2, "ENTITIES"}, {0, "POINT"}, {10, "1"}}) + kEof, false},
        {"a blank code line ends the file", point + "  \n" + kEof, false},
        {"CR LF line ends",
         [&] {
             std::string t;
             // Each LF gets a CR in front of it. A CR left on a value must not keep keywords such
             // as "EOF" from matching.
             for (char c : point + kEof) {
                 if (c == '\n')
                     t += '\r';
                 t += c;
             }
             return t;
         }(),
         true},
    };
    for (const Case& k : cases) {
        // The case's name is printed on failure, since the line number is the same for all of
        // them.
        EXPECT_EQ(dxf.ReadText(k.text), k.ok) << k.name;
    }
    // A file that cannot be opened.
    EXPECT_FALSE(dxf.Read("/nonexistent/2Dchart.dxf"));
    EXPECT_TRUE(dxf.layers.empty());
}

TEST(DxfIO, ReadsADrawingWrittenByEzdxf) {
    // Only a missing interpreter skips the test; without the ezdxf module the script fails, and
    // the test with it.
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 missing";
    testsupport::TempDir dir;
    const std::string path = dir.File("fixture.dxf");
    std::string out;
    // The script writes its drawing to the path it is given, and a non-zero exit code stops the
    // test before the reader is tried.
    ASSERT_EQ(testsupport::RunCapture(
                  {"/usr/bin/python3",
                   testsupport::SourceDir() + "/calib/sheet/tests/dxf_fixture.py", path},
                  out),
              0)
        << "python3-ezdxf comes with scripts/deps";
    CDxfIO dxf;
    ASSERT_TRUE(dxf.Read(path));
    // Returns a pointer into dxf.layers, valid until the reader is used again, or null for a
    // missing name; the assertions on it therefore come before each first use.
    auto layer = [&](const std::string& name) -> const CLayer* {
        for (const CLayer& l : dxf.layers)
            if (l.name == name)
                return &l;
        return nullptr;
    };
    ASSERT_TRUE(layer("Targets"));
    EXPECT_EQ(layer("Targets")->colour, 5);
    EXPECT_EQ(layer("Targets")->lineType, "DASHED");
    // Checks that the name written by ezdxf is one that LineTypeCode knows, so that the layer is
    // drawn dashed.
    EXPECT_EQ(CLayer::LineTypeCode(layer("Targets")->lineType), 1);
    ASSERT_TRUE(layer("Frame"));
    EXPECT_EQ(layer("Frame")->colour, 7);  // switched off: -3
    EXPECT_EQ(layer("Frame")->visible, 1);
    ASSERT_EQ(dxf.polylines.size(), 2u);
    // The LINE comes first as a polyline of two vertices with flags 32, as in the handwritten text
    // above.
    EXPECT_EQ(dxf.polylines[0].layer, "Frame");
    ASSERT_EQ(dxf.polylines[0].GetCount(), 2);
    EXPECT_EQ(dxf.polylines[0].vertices[0].flags, 32);
    EXPECT_EQ(dxf.polylines[0].vertices[1].x, 10.0);
    EXPECT_EQ(dxf.polylines[1].layer, "Targets");
    EXPECT_EQ(dxf.polylines[1].IsClosed(), 1);
    ASSERT_EQ(dxf.polylines[1].GetCount(), 3);
    EXPECT_EQ(dxf.polylines[1].vertices[2].y, 6.25);
    ASSERT_EQ(dxf.points.size(), 2u);
    EXPECT_EQ(dxf.points[0].x, 450.0);
    EXPECT_EQ(dxf.points[0].y, -400.0);
    EXPECT_EQ(dxf.points[1].layer, "Marks");
    EXPECT_EQ(dxf.points[1].z, 1.0);
}

// The chart the program ships: ezdxf reads it as a valid drawing with the same layers and
// lines as our reader (ezdxf adds its own "0" and "Defpoints").
TEST(DxfIO, TheShippedChartReadsAlikeInEzdxf) {
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 missing";
    testsupport::TempDir dir;
    const std::string path = dir.File("2Dchart.dxf");
    std::string out;
    // The chart is made afresh by running the chart program with the output path as its only
    // argument, so the test follows any change to that program.
    ASSERT_EQ(testsupport::RunCapture({SW_LENSFIT_CHART, path}, out), 0) << out;
    // The script prints one line: the DXF version, the number of errors found by the audit, the
    // number of LINE entities, how many of them lie on "Targets", and the sorted layer names.
    ASSERT_EQ(testsupport::RunCapture({"/usr/bin/python3", "-c",
                                       "import sys, ezdxf\n"
                                       "from ezdxf import recover\n"
                                       "doc, auditor = recover.readfile(sys.argv[1])\n"
                                       "lines = doc.modelspace().query('LINE')\n"
                                       "print(doc.dxfversion, len(auditor.errors), len(lines),\n"
                                       "      len(lines.query('*[layer==\"Targets\"]')),\n"
                                       "      ' '.join(sorted(l.dxf.name for l in doc.layers if "
                                       "l.dxf.name not in ('0', 'Defpoints'))))\n",
                                       path},
                                      out),
              0)
        << out;
    CDxfIO dxf;
    ASSERT_TRUE(dxf.Read(path));
    ASSERT_EQ(dxf.layers.size(), 3u);
    size_t targets = 0;
    // Each comparison counts as 1 or 0, so the sum is the number of lines on that layer.
    for (const CPolyline& p : dxf.polylines)
        targets += p.layer == "Targets";
    // The chart program writes LINE entities only, hatching included, so no point may appear.
    EXPECT_TRUE(dxf.points.empty());
    // The counts come from our reader and the line from ezdxf, so they agree only if both find the
    // same lines. That works because each LINE becomes one polyline; the 0 stands for an audit
    // without errors.
    EXPECT_EQ(out, "AC1009 0 " + std::to_string(dxf.polylines.size()) + " " +
                       std::to_string(targets) + " Marks SideMarks Targets\n");
}

TEST(DxfIO, ThePalette) {
    EXPECT_EQ(GetPaletteColor(0), 0xFFFFFFu);
    // Red is in the lowest byte and blue in the highest: index 1 is pure red, index 5 pure blue.
    EXPECT_EQ(GetPaletteColor(1), 0x0000FFu);
    EXPECT_EQ(GetPaletteColor(5), 0xFF0000u);
    // Black, the colour of a layer that names none or one outside the palette.
    EXPECT_EQ(GetPaletteColor(7), 0x000000u);
    EXPECT_EQ(GetPaletteColor(17), 0xF0CAA6u);
    EXPECT_EQ(GetPaletteColor(19), 0xA4A0A0u);
    // The first index past either end gives black instead of reading outside the table.
    EXPECT_EQ(GetPaletteColor(20), 0u);
    EXPECT_EQ(GetPaletteColor(-1), 0u);
}

}  // namespace
}  // namespace lensfit
