// The DXF reader and writer against an independent library: ezdxf (Debian's python3-ezdxf)
// opens what we write, and we read what it writes.
#include <gtest/gtest.h>
#include "tests/support/file_bytes.h"

#include <sstream>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "exchange/dxf/tests/dxf_fixture.h"
#include "platform/base/prompt.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the ezdxf helper script; its output, or a failure naming what went wrong.
::testing::AssertionResult RunEzdxf(const std::vector<std::string>& args, std::string& output) {
    // The script is taken from the source tree, so the test needs the checkout at run time.
    const std::string script = testsupport::SourceDir() + "/exchange/dxf/tests/ezdxf_tool.py";
    // The interpreter is named by its full path, so the search path does not choose which Python
    // runs.
    std::vector<std::string> argv = {"/usr/bin/python3", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = testsupport::RunCapture(argv, output);
    if (status != 0)
        return ::testing::AssertionFailure()
               << "ezdxf_tool.py failed with status " << status
               << " (python3-ezdxf comes with scripts/deps/exchange.txt)";
    return ::testing::AssertionSuccess();
}

// Splits a dump into lines for a line-by-line comparison. The blank after the name in each prefix
// matters: "LAYER 0 " drops layer 0 but keeps a layer called 01.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        // ezdxf adds the layers every drawing has.
        if (line.rfind("LAYER 0 ", 0) != 0 && line.rfind("LAYER Defpoints ", 0) != 0)
            lines.push_back(line);
    return lines;
}

TEST(DxfAgainstEzdxf, EzdxfOpensTheFixtureWithTheSameLayersEntitiesAndCoordinates) {
    testsupport::TempDir dir;
    CDxfFile model;
    dxf_fixture::Fill(model);
    const std::string path = dir.File("model.dxf");
    ASSERT_TRUE(model.Write(path));
    std::string dump;
    ASSERT_TRUE(RunEzdxf({"dump", path}, dump));
    // The third layer is not in the fixture; Write adds it for the name texts. An unnamed point,
    // such as the one on Hidden, has no TEXT line before it. Polyline flags 9 are 1 (closed) plus
    // 8 (3D polyline). Each 3DFACE repeats its first corner as the fourth, which marks a triangle.
    // The name literal is split before its final 1 because the hex escape would otherwise take in
    // that digit.
    const std::vector<std::string> expected = {
        "LAYER Walls 1 CONTINUOUS 1 2",
        "LAYER Hidden 5 DASHED 0 1",
        "LAYER POINT_NAME 7 CONTINUOUS 1 1",
        "TEXT POINT_NAME 1.0 2.0 3.0 0.05 P1",
        "POINT Walls 1.0 2.0 3.0",
        "POINT Hidden 4.0 0.0 1.0",
        "TEXT POINT_NAME 2.5 1.25 0.125 0.05 \xE5\x9F\xBA\xE6\xBA\x96"
        "1",
        "POINT Walls 2.5 1.25 0.125",
        "POLYLINE Walls 9 4",
        "VERTEX 0.0 0.0 0.0 16",
        "VERTEX 10.0 0.0 0.0 16",
        "VERTEX 10.0 5.0 0.0 16",
        "VERTEX 0.0 5.0 0.0 16",
        "3DFACE Ground 0.0 0.0 0.0 10.0 0.0 0.0 10.0 5.0 1.0 0.0 0.0 0.0",
        "3DFACE Ground 0.0 0.0 0.0 10.0 5.0 1.0 0.0 5.0 1.0 0.0 0.0 0.0",
        "3DFACE Roof 0.0 0.0 4.0 10.0 0.0 4.0 5.0 5.0 6.0 0.0 0.0 4.0",
        "TEXT Walls 2.25 2.5 0.0 0.5 Entrance",
    };
    // Comparing the whole lists makes a missing, extra or reordered entity fail too.
    EXPECT_EQ(Lines(dump), expected);
}

// The parameter is the version name handed to the script's "make" command.
class DxfFromEzdxf : public ::testing::TestWithParam<const char*> {};

TEST_P(DxfFromEzdxf, FilesWrittenByEzdxfReadAsTheFormatSays) {
    testsupport::TempDir dir;
    const std::string path = dir.File("ezdxf.dxf");
    std::string ignored;
    ASSERT_TRUE(RunEzdxf({"make", path, GetParam()}, ignored));

    platform::RecordingPrompts prompts;
    CDxfFile dxf;
    CTinArray tins;
    dxf.SetTinTarget(&tins);
    ASSERT_TRUE(dxf.Read(path));
    EXPECT_TRUE(prompts.shown().empty());

    // Returns a pointer into dxf.layers, valid only while that list is unchanged, or nullptr when
    // no layer has the name.
    auto layer = [&](const std::string& name) -> const CLayer* {
        for (const CLayer& l : dxf.layers)
            if (l.name == name)
                return &l;
        return nullptr;
    };
    ASSERT_NE(layer("Edges"), nullptr);
    EXPECT_EQ(layer("Edges")->colour, 3);
    EXPECT_EQ(layer("Terrain")->colour, 2);
    EXPECT_EQ(layer("Edges")->on, 1);

    // The name text stands before its point; the other text clears the pending name.
    ASSERT_EQ(dxf.points.size(), 2u);
    EXPECT_EQ(dxf.points[0].name, "N1");
    EXPECT_EQ(dxf.points[0].layer, "Survey");
    EXPECT_EQ(dxf.points[0].z, 9.0);
    EXPECT_EQ(dxf.points[1].name, "");
    EXPECT_EQ(dxf.points[1].x, -1.0);

    // LINE and POLYLINE; an LWPOLYLINE is not one of the entities read.
    ASSERT_EQ(dxf.polylines.size(), 2u);
    const CPolyline& line = dxf.polylines[0];
    EXPECT_EQ(line.layer, "Edges");
    // A LINE is stored as a polyline of two vertices; the assertion guards the indexing below.
    ASSERT_EQ(line.GetCount(), 2);
    // These coordinates are exact in binary, so they are compared without a tolerance.
    EXPECT_EQ(line.vertices[0].x, 0.5);
    EXPECT_EQ(line.vertices[0].z, 2.5);
    EXPECT_EQ(line.vertices[1].y, 4.75);
    EXPECT_EQ(line.vertices[1].z, -1.0);
    const CPolyline& poly = dxf.polylines[1];
    EXPECT_EQ(poly.layer, "Edges");
    EXPECT_TRUE(poly.IsClosed());
    EXPECT_TRUE(poly.IsFlagSet(CPolyline::k3DPolyline));
    ASSERT_EQ(poly.GetCount(), 3);
    EXPECT_EQ(poly.vertices[1].z, 0.5);
    EXPECT_EQ(poly.vertices[2].y, 1.0);

    // A repeated fourth corner gives one triangle, four corners two.
    ASSERT_EQ(tins.size(), 2u);
    EXPECT_EQ(tins[0]->layer, "Terrain");
    EXPECT_EQ(tins[1]->layer, "Quad");
    // Flushed before the counts are checked; a failed flush ends the test here.
    for (auto& tin : tins)
        ASSERT_TRUE(tin->FlushSearchIndex());
    EXPECT_EQ(tins[0]->triangles.GetSize(), 1);
    EXPECT_EQ(tins[0]->points.GetSize(), 3);
    // Two triangles have six corners, but the two on the shared edge are merged, which leaves four
    // points.
    EXPECT_EQ(tins[1]->triangles.GetSize(), 2);
    EXPECT_EQ(tins[1]->points.GetSize(), 4);
}

// Both versions run through the same body, so its expectations must hold for each of them.
INSTANTIATE_TEST_SUITE_P(Versions, DxfFromEzdxf, ::testing::Values("R12", "R2000"));

}  // namespace
