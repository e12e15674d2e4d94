// The DXF file: the fixture model written byte for byte and read back, extents, application
// data, points, lines, layers and faces, and damaged files.
#include "exchange/dxf/dxf_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "exchange/dxf/palette.h"
#include "exchange/dxf/tests/dxf_fixture.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Lines joined with CR LF, as the writer ends them.
std::string Dxf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

class DxfFileTest : public ::testing::Test {
protected:
    // Reads the bytes through a file; the prompts shown land in prompts_.
    bool ReadBytes(CDxfFile& dxf, const std::string& bytes, CTinArray& tins,
                   platform::ProgressSink* progress = nullptr) {
        const std::string path = dir_.File("in.dxf");
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        dxf.SetTinTarget(&tins);
        return dxf.Read(path, progress);
    }

    testsupport::TempDir dir_;
    platform::RecordingPrompts prompts_;
};

TEST_F(DxfFileTest, FixtureModelWritesTheHandWrittenBytesAndReadsBackToEqualLists) {
    CDxfFile model;
    dxf_fixture::Fill(model);
    const std::string path = dir_.File("model.dxf");
    ASSERT_TRUE(model.Write(path));
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(dxf_fixture::HandWrittenPath()));
    EXPECT_TRUE(prompts_.shown().empty());
    // The writer added the layer of the name texts.
    ASSERT_EQ(model.layers.size(), 3u);
    EXPECT_EQ(model.layers[2].name, "POINT_NAME");

    CDxfFile back;
    CTinArray tins;
    back.SetTinTarget(&tins);
    ASSERT_TRUE(back.Read(path));
    EXPECT_TRUE(prompts_.shown().empty());

    ASSERT_EQ(back.layers.size(), model.layers.size());
    for (size_t i = 0; i < model.layers.size(); ++i) {
        const CLayer &a = model.layers[i], &b = back.layers[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.lineType, a.lineType);
        EXPECT_EQ(b.colour, a.colour);
        EXPECT_EQ(b.on, a.on) << a.name;
        EXPECT_EQ(b.width, a.width) << a.name;
    }
    ASSERT_EQ(back.points.size(), model.points.size());
    for (size_t i = 0; i < model.points.size(); ++i) {
        const CXYZ &a = model.points[i], &b = back.points[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.layer, a.layer);
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.z, a.z);
    }
    ASSERT_EQ(back.polylines.size(), 1u);
    const CPolyline &a = model.polylines[0], &b = back.polylines[0];
    EXPECT_EQ(b.layer, a.layer);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_TRUE(b.IsClosed());
    EXPECT_EQ(b.smoothKind, CPolyline::kSmoothBSpline);
    EXPECT_EQ(b.station, a.station);
    EXPECT_EQ(b.elevation, a.elevation);
    ASSERT_EQ(b.GetCount(), a.GetCount());
    for (int i = 0; i < a.GetCount(); ++i) {
        EXPECT_EQ(b.vertices[i].layer, a.vertices[i].layer);
        EXPECT_EQ(b.vertices[i].flags, a.vertices[i].flags);
        EXPECT_EQ(b.vertices[i].x, a.vertices[i].x);
        EXPECT_EQ(b.vertices[i].y, a.vertices[i].y);
        EXPECT_EQ(b.vertices[i].z, a.vertices[i].z);
    }
    // Faces come back as one TIN per face layer, in order of first appearance; texts are
    // written only.
    EXPECT_TRUE(back.faces.empty());
    EXPECT_TRUE(back.texts.empty());
    ASSERT_EQ(tins.size(), 2u);
    EXPECT_EQ(back.tinsCreated, 2);
    EXPECT_EQ(back.facesRead, 3);
    EXPECT_EQ(tins[0]->layer, "Ground");
    EXPECT_EQ(tins[1]->layer, "Roof");
    for (auto& tin : tins)
        ASSERT_TRUE(tin->FlushSearchIndex());
    EXPECT_EQ(tins[0]->points.GetSize(), 4);
    EXPECT_EQ(tins[0]->triangles.GetSize(), 2);
    EXPECT_EQ(tins[1]->points.GetSize(), 3);
    EXPECT_EQ(tins[1]->triangles.GetSize(), 1);
    const CTriInfo& roof = tins[1]->triangles[0];
    EXPECT_EQ(tins[1]->points[roof.corner[2]].z, 6.0);

    EXPECT_EQ(back.extentMax.x, 10.0);
    EXPECT_EQ(back.extentMax.y, 5.0);
    EXPECT_EQ(back.extentMax.z, 6.0);
    EXPECT_EQ(back.limitsMax.x, 10.0);
    EXPECT_EQ(back.limitsMax.y, 5.0);
}

TEST_F(DxfFileTest, EmptyObjectWritesHugeExtentsAndNoNameLayer) {
    CDxfFile empty;
    const std::string path = dir_.File("empty.dxf");
    ASSERT_TRUE(empty.Write(path));
    const std::string big = "100000000000000000000.000000", neg = "-" + big;
    EXPECT_EQ(ReadFileBytes(path),
              Dxf({"  0", "SECTION",  "  2", "HEADER",  "  9", "$EXTMIN", " 10", big,
                   " 20", big,        " 30", big,       "  9", "$EXTMAX", " 10", neg,
                   " 20", neg,        " 30", neg,       "  9", "$LIMMIN", " 10", big,
                   " 20", big,        "  9", "$LIMMAX", " 10", neg,       " 20", neg,
                   "  0", "ENDSEC",   "  0", "SECTION", "  2", "TABLES",  "  0", "TABLE",
                   "  2", "LAYER",    " 70", "0",       "  0", "ENDTAB",  "  0", "ENDSEC",
                   "  0", "SECTION",  "  2", "BLOCKS",  "  0", "ENDSEC",  "  0", "SECTION",
                   "  2", "ENTITIES", "  0", "ENDSEC",  "  0", "EOF"}));
    double e[6];
    EXPECT_FALSE(empty.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]));
    EXPECT_TRUE(empty.layers.empty());
}

TEST_F(DxfFileTest, WithoutApplicationDataNo102GroupsAndEveryLayerReadsVisible) {
    CDxfFile model;
    dxf_fixture::Fill(model);
    model.writeApplicationData = 0;
    const std::string path = dir_.File("plain.dxf");
    ASSERT_TRUE(model.Write(path));
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.find("\r\n102\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("10001"), std::string::npos);

    CDxfFile back;
    CTinArray tins;
    back.SetTinTarget(&tins);
    ASSERT_TRUE(back.Read(path));
    ASSERT_EQ(back.layers.size(), 3u);
    for (const CLayer& l : back.layers) {
        EXPECT_EQ(l.on, 1) << l.name;
        EXPECT_EQ(l.width, 1) << l.name;
    }
    EXPECT_EQ(back.polylines.at(0).station, 0);
}

// A small ENTITIES file around the given entity lines.
std::string EntitiesFile(const std::vector<std::string>& entities) {
    std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES"};
    lines.insert(lines.end(), entities.begin(), entities.end());
    lines.insert(lines.end(), {"0", "ENDSEC", "0", "EOF"});
    return Dxf(lines);
}

TEST_F(DxfFileTest, PointNamesLinesAndLayerEntries) {
    // The pending name is dropped by the LINE between it and the POINT; LF line ends and
    // blanks around values are accepted.
    std::string bytes =
        EntitiesFile({"0",  "TEXT",  "8",  "POINT_NAME", "1",  "Lost", "0",  "LINE",
                      "8",  "L",     "10", "0",          "20", "0",    "30", "0",
                      "11", "1",     "21", "1",          "31", "1",    "0",  "POINT",
                      "8",  "A",     "10", "5",          "0",  "TEXT", "8",  " POINT_NAME ",
                      "1",  "  P1 ", "0",  "POINT",      "8",  "A",    "10", "1",
                      "20", "2",     "30", "3"});
    for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;)
        bytes.erase(at, 1);
    CDxfFile dxf;
    CTinArray tins;
    ASSERT_TRUE(ReadBytes(dxf, bytes, tins));
    ASSERT_EQ(dxf.points.size(), 2u);
    EXPECT_EQ(dxf.points[0].name, "");
    EXPECT_EQ(dxf.points[0].x, 5.0);
    EXPECT_EQ(dxf.points[1].name, "P1");
    EXPECT_EQ(dxf.points[1].layer, "A");
    ASSERT_EQ(dxf.polylines.size(), 1u);
    const CPolyline& line = dxf.polylines[0];
    EXPECT_EQ(line.layer, "L");
    EXPECT_FALSE(line.IsClosed());
    ASSERT_EQ(line.GetCount(), 2);
    EXPECT_EQ(line.vertices[1].x, 1.0);
    EXPECT_EQ(line.vertices[1].z, 1.0);
    EXPECT_EQ(line.vertices[0].flags, 32);
    EXPECT_EQ(line.vertices[1].layer, "L");

    const std::string tables =
        Dxf({"0",  "SECTION", "2",  "TABLES", "0", "TABLE",  "2",  "LAYER", "0",  "LAYER",
             "2",  "Neg",     "62", "-3",     "0", "LAYER",  "2",  "Big",   "62", "25",
             "6",  "DOT",     "0",  "LAYER",  "2", "Neg",    "62", "4",     "0",  "LAYER",
             "62", "1",       "0",  "ENDTAB", "0", "ENDSEC", "0",  "EOF"});
    ASSERT_TRUE(ReadBytes(dxf, tables, tins));
    ASSERT_EQ(dxf.layers.size(), 2u);
    EXPECT_EQ(dxf.layers[0].name, "Neg");
    EXPECT_EQ(dxf.layers[0].colour, 3);
    EXPECT_EQ(dxf.layers[1].colour, 7);
    EXPECT_EQ(dxf.layers[1].lineType, "DOT");
    // The reused object holds only the last file.
    EXPECT_TRUE(dxf.points.empty());
    EXPECT_TRUE(dxf.polylines.empty());
}

TEST_F(DxfFileTest, FacesGoToOneTinPerLayerAndAnIncompleteFaceEndsTheSection) {
    auto face = [](const std::string& layer, double z, bool complete) {
        std::vector<std::string> f = {
            "0",  "3DFACE", "8",  layer, "10", "0", "20", "0", "30", std::to_string(z),
            "11", "1",      "21", "0",   "31", "0", "12", "0", "22", "1",
            "32", "0"};
        if (complete)
            f.insert(f.end(), {"13", "0", "23", "1", "33", "0"});
        return f;
    };
    std::vector<std::string> entities;
    for (const auto& f : {face("T1", 0, true), face("T2", 0, true), face("T1", 1, true),
                          face("T1", 2, false), face("T3", 0, true)})
        entities.insert(entities.end(), f.begin(), f.end());
    entities.insert(entities.end(), {"0", "POINT", "10", "1"});
    CDxfFile dxf;
    CTinArray tins;
    ASSERT_TRUE(ReadBytes(dxf, EntitiesFile(entities), tins));
    EXPECT_TRUE(prompts_.shown().empty());
    // The counting pass saw T3 and made its TIN; loading stopped before its face and the POINT.
    ASSERT_EQ(tins.size(), 3u);
    EXPECT_EQ(tins[0]->layer, "T1");
    EXPECT_EQ(tins[1]->layer, "T2");
    EXPECT_EQ(dxf.facesRead, 3);
    EXPECT_TRUE(dxf.points.empty());
    tins[0]->FlushSearchIndex();
    tins[2]->FlushSearchIndex();
    // Corner (0, 1, 0) repeats as the fourth corner: one triangle per face, the shared
    // corners merged.
    EXPECT_EQ(tins[0]->triangles.GetSize(), 2);
    EXPECT_EQ(tins[0]->points.GetSize(), 4);
    EXPECT_EQ(tins[2]->triangles.GetSize(), 0);
}

TEST_F(DxfFileTest, MissingEndOfFileShowsTheLineAndKeepsWhatWasRead) {
    const std::string bytes =
        Dxf({"0", "SECTION", "2", "ENTITIES", "0", "POINT", "8", "A", "10", "1"});
    CDxfFile dxf;
    CTinArray tins;
    EXPECT_FALSE(ReadBytes(dxf, bytes, tins));
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Failed to read file. (Line:11)");
    ASSERT_EQ(dxf.points.size(), 1u);
    EXPECT_EQ(dxf.points[0].x, 1.0);

    // A blank code line fails there; a code line without a number keeps the previous code.
    prompts_.Clear();
    EXPECT_FALSE(ReadBytes(
        dxf, Dxf({"0", "SECTION", "2", "ENTITIES", "0", "POINT", "10", "1", "  ", "POINT"}), tins));
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Failed to read file. (Line:9)");
    EXPECT_EQ(dxf.points.size(), 1u);
    prompts_.Clear();
    EXPECT_TRUE(ReadBytes(dxf,
                          Dxf({"0", "SECTION", "2", "ENTITIES", "0", "POINT", "x", "POINT", "0",
                               "ENDSEC", "0", "EOF"}),
                          tins));
    EXPECT_EQ(dxf.points.size(), 2u);

    // Without a TIN target or a file: false, no message.
    prompts_.Clear();
    CDxfFile lone;
    EXPECT_FALSE(lone.Read(dir_.File("in.dxf")));
    lone.SetTinTarget(&tins);
    EXPECT_FALSE(lone.Read(dir_.File("missing.dxf")));
    EXPECT_TRUE(prompts_.shown().empty());
    // A file with nothing to count reads as done.
    EXPECT_TRUE(ReadBytes(lone, "", tins));
}

TEST_F(DxfFileTest, EveryCutOfTheFixtureFailsWithALineOrStopsNeverCrashes) {
    const std::string whole = ReadFileBytes(dxf_fixture::HandWrittenPath());
    ASSERT_FALSE(whole.empty());
    // Without faces (each face layer opens a TIN index) every line end is tried; the whole
    // fixture at coarser steps.
    CDxfFile faceless;
    dxf_fixture::Fill(faceless);
    faceless.faces.clear();
    ASSERT_TRUE(faceless.Write(dir_.File("faceless.dxf")));
    const std::string small = ReadFileBytes(dir_.File("faceless.dxf"));
    std::vector<std::pair<const std::string*, size_t>> cuts;
    for (size_t at = 0; (at = small.find('\n', at)) != std::string::npos; ++at)
        cuts.push_back({&small, at - 3});
    for (size_t cut = 0; cut < whole.size(); cut += 97)
        cuts.push_back({&whole, cut});
    int failures = 0;
    for (const auto& [bytes, cut] : cuts) {
        CDxfFile dxf;
        CTinArray tins;
        prompts_.Clear();
        const bool ok = ReadBytes(dxf, bytes->substr(0, cut), tins);
        if (ok) {
            // A cut before the first layer leaves nothing to count, which reads as done;
            // so does a cut in the last line break.
            EXPECT_TRUE((dxf.layers.empty() && tins.empty()) || cut + 2 >= bytes->size()) << cut;
            EXPECT_TRUE(prompts_.shown().empty());
            continue;
        }
        ++failures;
        ASSERT_EQ(prompts_.shown().size(), 1u) << cut;
        EXPECT_EQ(prompts_.shown()[0].text.rfind("Failed to read file. (Line:", 0), 0u);
        EXPECT_LE(dxf.points.size(), 3u);
    }
    EXPECT_GT(failures, 200);

    // Damage inside: a number line turned into text reads as 0, a lost group code shifts the
    // pairs; either way the read ends with a result.
    std::string damaged = whole;
    damaged.replace(damaged.find("10.000000"), 9, "ten......");
    CDxfFile dxf;
    CTinArray tins;
    EXPECT_TRUE(ReadBytes(dxf, damaged, tins));
    EXPECT_EQ(dxf.extentMax.x, 0.0);
    damaged = whole;
    damaged.erase(damaged.find(" 10\r\n1.000000"), 5);
    prompts_.Clear();
    ReadBytes(dxf, damaged, tins);
}

TEST_F(DxfFileTest, CancelStopsTheReadQuietlyAndTheWriteKeepsTheOldFile) {
    // Enough points that the read ticks several times between progress steps.
    CDxfFile big;
    for (int i = 0; i < 500; ++i)
        big.points.emplace_back("P" + std::to_string(i), i, 2 * i, 0.5);
    const std::string path = dir_.File("big.dxf");
    ASSERT_TRUE(big.Write(path));
    const std::string before = ReadFileBytes(path);

    CDxfFile dxf;
    CTinArray tins;
    dxf.SetTinTarget(&tins);
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);
    EXPECT_FALSE(dxf.Read(path, &progress));
    EXPECT_TRUE(dxf.cancelled);
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_GT(dxf.pointsRead, 0);
    EXPECT_LT(dxf.pointsRead, 500);
    EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Checking file...", "Loading..."}));
    // Layers 1 (POINT_NAME) + points 500: step 5.
    EXPECT_EQ(progress.ranges.back(), std::make_pair(0, 501));

    // A cancelled write leaves the existing file as it was, and no side file behind.
    CDxfFile other;
    other.points.emplace_back("Q", 1, 1, 1);
    platform::RecordingProgress cancelWrite;
    cancelWrite.CancelAtCheck(2);
    EXPECT_FALSE(other.Write(path, &cancelWrite));
    EXPECT_EQ(cancelWrite.statuses, std::vector<std::string>{"Saving..."});
    EXPECT_EQ(ReadFileBytes(path), before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // Read to the end with progress: every position up to the range.
    platform::RecordingProgress full;
    ASSERT_TRUE(dxf.Read(path, &full));
    EXPECT_EQ(dxf.points.size(), 500u);
    EXPECT_EQ(full.positions.back(), 501);
}

TEST_F(DxfFileTest, LargeTotalsAreScaledIntoTheProgressRange) {
    CDxfFile dxf;
    dxf.points.resize(70000);
    platform::RecordingProgress progress;
    ASSERT_TRUE(dxf.Write(dir_.File("scaled.dxf"), &progress));
    // 70,000 points and the POINT_NAME layer added while writing: total 70,000 / 10.
    EXPECT_EQ(progress.ranges.back(), std::make_pair(0, 7000));
    EXPECT_EQ(progress.positions.back(), 7000);
}

TEST_F(DxfFileTest, TextsTheCodePageCannotHoldAreRefusedAndNothingIsWritten) {
    const std::string path = dir_.File("keep.dxf");
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    for (const std::string& bad :
         {std::string("smile \xF0\x9F\x98\x80"), std::string("two\nlines")}) {
        prompts_.Clear();
        CDxfFile dxf;
        dxf.points.emplace_back(bad, 1, 2, 3);
        EXPECT_FALSE(dxf.Write(path));
        ASSERT_EQ(prompts_.shown().size(), 1u);
        EXPECT_NE(prompts_.shown()[0].text.find("Failed to save file."), std::string::npos);
        EXPECT_NE(prompts_.shown()[0].text.find(bad), std::string::npos);
        EXPECT_EQ(ReadFileBytes(path), "old");
    }
    // A folder that does not exist: false without a message.
    prompts_.Clear();
    CDxfFile dxf;
    EXPECT_FALSE(dxf.Write(dir_.File("none/x.dxf")));
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(DxfFileTest, PointStoreTakesThePointsInstead) {
    CDxfFile out;
    out.usePointStore = 1;
    ASSERT_TRUE(out.pointStore.CreateFile(dir_.File("store.tmp"), 0));
    ASSERT_TRUE(out.pointStore.SetPlaneRows(2, 0));
    CXYZ a(1, 2, 3), b(4, 5, 6);
    a.layer = "Cloud";
    b.layer = std::string(70, 'x');
    ASSERT_TRUE(out.SetStorePoint(0, a));
    ASSERT_TRUE(out.SetStorePoint(1, b));
    const std::string path = dir_.File("store.dxf");
    ASSERT_TRUE(out.Write(path));
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.find("POINT_NAME"), std::string::npos);
    EXPECT_NE(bytes.find("  0\r\nPOINT\r\n  8\r\nCloud\r\n 10\r\n1.000000\r\n"), std::string::npos);

    CDxfFile in;
    in.usePointStore = 1;
    ASSERT_TRUE(in.pointStore.CreateFile(dir_.File("store2.tmp"), 0));
    CTinArray tins;
    in.SetTinTarget(&tins);
    ASSERT_TRUE(in.Read(path));
    EXPECT_TRUE(in.points.empty());
    ASSERT_EQ(in.pointStore.GetRowCount(0), 2u);
    CXYZ p;
    ASSERT_TRUE(in.GetStorePoint(1, p));
    EXPECT_EQ(p.z, 6.0);
    EXPECT_EQ(p.layer, std::string(63, 'x'));
}

// The writer's buffer grows with what it is handed: values shorter and longer than any
// buffer it starts with, many short groups that run past a whole piece, and a value longer
// than a piece, all come out as they went in.
TEST_F(DxfFileTest, GroupsOfEveryLengthComeOutWhole) {
    const std::string path = dir_.File("long.dxf");
    std::string expected;
    {
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::open_flags::kWrite | platform::open_flags::kCreate));
        CDxfWriter out(file);
        for (const size_t length : {size_t(5), size_t(20000), size_t(70000), size_t(3) << 20}) {
            const std::string value(length, char('a' + length % 26));
            out.Group(1, value);
            expected += "  1\r\n" + value + "\r\n";
        }
        for (int i = 0; i < 120000; ++i) {
            out.Group(10, 1.5);
            out.Group(70, i);
            expected += " 10\r\n1.500000\r\n 70\r\n" + std::to_string(i) + "\r\n";
        }
        out.Line("EOF");
        expected += "EOF\r\n";
        out.Flush();
        file.Close();
    }
    const std::string written = ReadFileBytes(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST(Palette, TwentyFixedColoursAndBlackOutside) {
    const std::vector<std::pair<unsigned, uint32_t>> cases = {
        {0, 0xFFFFFF},  {1, 0x0000FF},   {2, 0x00FFFF},  {3, 0x00FF00},  {4, 0xFFFF00},
        {5, 0xFF0000},  {6, 0xFF00FF},   {7, 0x000000},  {8, 0x800000},  {11, 0x000080},
        {14, 0x808080}, {16, 0xC0DCC0},  {17, 0xF0CAA6}, {18, 0xF0FBFF}, {19, 0xA4A0A0},
        {20, 0},        {0xFFFFFFFFu, 0}};
    for (const auto& [index, colour] : cases)
        EXPECT_EQ(GetPaletteColor(index), colour) << index;
}

}  // namespace
