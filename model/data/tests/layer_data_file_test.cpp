// The layer data file (.shape): what the writer puts into the DXF file, how the reader
// merges it into the model, and the file as ezdxf (an independent reader) sees it.
#include <gtest/gtest.h>

#include <sstream>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "model/data/tests/model_test_support.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"

namespace {

// Vertices go in first and the smoothing kind is set last, on the complete polyline. Kind 0, the
// default, means no smoothing, so callers that leave it out get straight segments.
CPolyline Line(const std::string& layer, std::vector<CXYZ0> points, int smoothKind = 0) {
    CPolyline pl;
    pl.layer = layer;
    for (const CXYZ0& p : points)
        pl.AddVertex(CVertex(p.x, p.y, p.z));
    pl.SetSmoothKind(smoothKind);
    return pl;
}

// A layer is shown unless the caller passes 0 for the last argument, as the tests do for Hidden
// and Off.
CLayer Layer(const std::string& name, int colour, const std::string& lineType, int on = 1) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    l.lineType = lineType;
    l.on = on;
    return l;
}

// The order matters because the tests use fixed indexes: layer 2 is the hidden one, polyline 0 is
// closed and plain, polyline 1 is smoothed. The third corner of Walls has z 1 while the others
// have 0, so a lost height shows up.
void FillSmallModel(CModelData& m) {
    m.m_layers = {Layer("0", 7, "CONTINUOUS"), Layer("Walls", 1, "DASHED"),
                  Layer("Hidden", 5, "DOT", 0)};
    m.m_polylines.push_back(Line("Walls", {{0, 0, 0}, {10, 0, 0}, {10, 5, 1}}));
    m.m_polylines.back().SetClosed();
    m.m_polylines.push_back(
        Line("Hidden", {{0, 0, 2}, {1, 2, 2}, {3, 3, 2}, {5, 1, 2}}, CPolyline::kSmoothCatmullRom));
}

// The densified test passes the same flags except the fourth one after the path, false there and
// true here. That flag decides whether a smoothed polyline keeps its control vertices and kind or
// is replaced by its curve.
bool WriteShape(CModelData& m, const std::string& path) {
    return m.WriteLayerDataFile(path, false, true, false, true, false, false, true);
}

TEST(LayerDataFile, SmoothedPolylineReadsBackWithItsControlVerticesAndKind) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    FillSmallModel(model);
    ASSERT_TRUE(WriteShape(model, dir.File("m.shape")));

    // A second, empty model does the reading, so whatever it holds afterwards came from the file.
    CModelData back(model_test::Settings(dir));
    ASSERT_TRUE(back.ReadLayerDataFile(dir.File("m.shape"), false, true, false));
    ASSERT_EQ(back.m_polylines.size(), 2u);
    const CPolyline& walls = back.m_polylines[0];
    EXPECT_EQ(walls.GetSmoothKind(), 0);
    EXPECT_TRUE(walls.IsClosed());
    ASSERT_EQ(walls.GetCount(), 3);
    EXPECT_EQ(walls.vertices[2].z, 1.0);
    const CPolyline& hidden = back.m_polylines[1];
    EXPECT_EQ(hidden.layer, "Hidden");
    EXPECT_EQ(hidden.GetSmoothKind(), CPolyline::kSmoothCatmullRom);
    ASSERT_EQ(hidden.GetCount(), 4);  // the curve vertices in the file are not read
    // Exact comparison works because the control vertices have small whole coordinates, which
    // survive the trip through text unchanged.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hidden.vertices[i].x, model.m_polylines[1].vertices[i].x);
        EXPECT_EQ(hidden.vertices[i].y, model.m_polylines[1].vertices[i].y);
    }
    ASSERT_EQ(back.m_layers.size(), 3u);
    // A hidden layer is still written by these flags and keeps its off state; the clipped write
    // further down leaves such layers out.
    EXPECT_EQ(back.m_layers[2].on, 0);
    EXPECT_EQ(back.m_layers[1].lineType, "DASHED");
    EXPECT_EQ(back.m_currentLayer, "0");
}

// A DXF file written by the DXF writer itself, to hand the reader what the model writer
// never writes.
void WriteDxf(const std::string& path, const std::vector<CLayer>& layers,
              const std::vector<CPolyline>& polylines, const std::vector<CXYZ>& points = {}) {
    CDxfFile dxf;
    dxf.writeApplicationData = 1;
    dxf.layers = layers;
    dxf.polylines = polylines;
    dxf.points = points;
    // A failed ASSERT leaves just this helper, not the calling test, which is marked as failed but
    // carries on to its own read.
    ASSERT_TRUE(dxf.Write(path));
}

TEST(LayerDataFile, ReaderMergesLayersByExactNameAndDropsShortPolylines) {
    testsupport::TempDir dir;
    CPolyline flagged = Line("Walls", {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}});
    // In DXF, vertex flag 8 marks a curve vertex and 16 a control vertex. The polyline itself has
    // no smoothing kind, so a reader that filtered on these flags alone would wrongly drop
    // vertices here.
    flagged.vertices[0].flags = 8;
    flagged.vertices[1].flags = 16;
    WriteDxf(dir.File("m.dxf"), {Layer("Walls", 3, "DASHDOT")},
             {flagged, Line("Walls", {{5, 5, 5}}), Line("", {{0, 0, 0}, {1, 0, 0}})});

    CModelData model(model_test::Settings(dir));
    // The two names differ in case alone. A comparison that ignored case would overwrite the
    // second layer too, or merge into the wrong one.
    model.m_layers = {Layer("Walls", 1, "CONTINUOUS"), Layer("walls", 2, "DOT")};
    ASSERT_TRUE(model.ReadLayerDataFile(dir.File("m.dxf"), false, true, false));
    // Two layers were there and the file's Walls replaces one in place, so the single addition is
    // layer 0.
    ASSERT_EQ(model.m_layers.size(), 3u);
    EXPECT_EQ(model.m_layers[0].colour, 3);  // Walls replaced
    EXPECT_EQ(model.m_layers[0].lineType, "DASHDOT");
    EXPECT_EQ(model.m_layers[1].colour, 2);   // walls is another layer
    EXPECT_EQ(model.m_layers[2].name, "0");   // made for the polyline without a layer
    ASSERT_EQ(model.m_polylines.size(), 2u);  // the one-vertex polyline is dropped
    // Without a smoothing kind every vertex stays, whatever its flags.
    EXPECT_EQ(model.m_polylines[0].GetCount(), 3);
    EXPECT_EQ(model.m_polylines[0].vertices[0].flags, 8);
    EXPECT_EQ(model.m_polylines[1].layer, "0");
    EXPECT_EQ(model.m_currentLayer, "Walls");
}

TEST(LayerDataFile, PointsGetTheirLayersAndReplaceEmptiesTheModelFirst) {
    testsupport::TempDir dir;
    CXYZ p("P1", 1, 2, 3);
    // Survey is not in the layer list handed to the writer, and the second point names no layer.
    // Both layers must therefore come into being through the points.
    p.layer = "Survey";
    CXYZ q("P2", 4, 5, 6);
    WriteDxf(dir.File("m.dxf"), {Layer("Walls", 1, "CONTINUOUS")}, {}, {p, q});

    CModelSettings settings = model_test::Settings(dir);
    // Reserved layers are passed over when the current layer is chosen, which is why the last
    // check expects the third layer and not Walls.
    settings.reservedLayerNames = {"Walls", CDxfFile::kPointNameLayer};
    CModelData model(settings);
    model.m_layers = {Layer("Old", 4, "DOT")};
    model.m_points.push_back(CXYZ("OLD", 0, 0, 0));
    model.m_polylines.push_back(Line("Old", {{0, 0, 0}, {1, 0, 0}}));
    // The first flag after the path is true here: the old point, polyline and layer go before the
    // file's data come in. With false, as in the merging test, existing layers stay.
    ASSERT_TRUE(model.ReadLayerDataFile(dir.File("m.dxf"), true, true, false));
    ASSERT_EQ(model.m_points.size(), 2u);
    EXPECT_EQ(model.m_points[0].layer, "Survey");
    EXPECT_EQ(model.m_points[1].layer, "0");
    EXPECT_TRUE(model.m_polylines.empty());
    // The writer adds the layer of the point-name texts; the old layer is gone.
    std::vector<std::string> names;
    for (const CLayer& l : model.m_layers)
        names.push_back(l.name);
    // The order is checked as well: the layers the DXF writer put out, then the first point's
    // layer, then 0 for the second point.
    EXPECT_EQ(names, (std::vector<std::string>{"Walls", CDxfFile::kPointNameLayer, "Survey", "0"}));
    EXPECT_EQ(model.m_layers[2].lineType, "CONTINUOUS");
    EXPECT_EQ(model.m_currentLayer, "Survey");  // the first two are reserved
}

TEST(LayerDataFile, DamagedFileIsRefusedWithTheReadersMessageAndChangesNothing) {
    testsupport::TempDir dir;
    WriteDxf(dir.File("m.dxf"), {Layer("Walls", 1, "CONTINUOUS")},
             {Line("Walls", {{0, 0, 0}, {1, 0, 0}})});
    std::string text = testsupport::ReadFileBytes(dir.File("m.dxf"));
    // The file is cut at its first VERTEX, and an empty line follows where the next group code
    // number belongs. Reading thus fails in the middle of a polyline, after some of the file has
    // already been parsed.
    text = text.substr(0, text.find("VERTEX")) + "VERTEX\r\n\r\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("bad.dxf"), text));

    platform::RecordingPrompts prompts;
    CModelData model(model_test::Settings(dir));
    FillSmallModel(model);
    // Replacing is asked for on purpose. If the model were emptied before the file had been read
    // to its end, the three layers and two polylines checked below would be lost.
    EXPECT_FALSE(model.ReadLayerDataFile(dir.File("bad.dxf"), true, true, false));
    EXPECT_EQ(model.m_layers.size(), 3u);
    EXPECT_EQ(model.m_polylines.size(), 2u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // that leaves the reported line number open.
    EXPECT_EQ(prompts.shown()[0].text.rfind("Failed to read file. (Line:", 0), 0u);
    EXPECT_FALSE(model.ReadLayerDataFile(dir.File("missing.dxf"), true, true, false));
}

// A model whose clip keeps everything with x below 4.5.
class ClippedModel : public CModelData {
public:
    using CModelData::CModelData;
    bool IsClipOn() const override { return true; }
    // The limit lies between the test's x values 3 and 9, so no vertex falls on it and rounding
    // plays no part.
    bool IsInsideClip(double x, double, double) const override { return x < 4.5; }
};

TEST(LayerDataFile, VisibleDataCutAtTheClipBecomesRuns) {
    testsupport::TempDir dir;
    ClippedModel model(model_test::Settings(dir));
    model.m_layers = {Layer("A", 1, "DASHED"), Layer("Off", 2, "DOT", 0)};
    // The vertex at x 9 is outside and splits the line into the runs 0, 1 and 2, 3. With the uncut
    // second polyline that makes three; the one on the hidden layer is not written.
    model.m_polylines.push_back(Line("A", {{0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    model.m_polylines.push_back(Line("A", {{0, 0, 0}, {1, 1, 0}}));
    model.m_polylines.push_back(Line("Off", {{0, 0, 0}, {1, 1, 0}}));
    ASSERT_TRUE(
        model.WriteLayerDataFile(dir.File("v.dxf"), false, true, false, false, true, false, false));
    CModelData back(model_test::Settings(dir));
    ASSERT_TRUE(back.ReadLayerDataFile(dir.File("v.dxf"), true, false, false));
    ASSERT_EQ(back.m_polylines.size(), 3u);
    EXPECT_EQ(back.m_polylines[0].GetCount(), 2);
    EXPECT_EQ(back.m_polylines[1].GetCount(), 2);
    // The second run starts at the next vertex inside, x 2. No vertex is made at 4.5, where the
    // segment crosses the limit.
    EXPECT_EQ(back.m_polylines[1].vertices[0].x, 2.0);
    EXPECT_EQ(back.m_polylines[2].GetCount(), 2);
    // Hidden layers are left out; without keep line types every layer is continuous.
    ASSERT_EQ(back.m_layers.size(), 1u);
    EXPECT_EQ(back.m_layers[0].lineType, "CONTINUOUS");
}

TEST(LayerDataFile, DensifiedFormReplacesTheCurveByItsVertices) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    FillSmallModel(model);
    ASSERT_TRUE(
        model.WriteLayerDataFile(dir.File("d.dxf"), false, true, false, false, false, false, true));
    // The DXF reader is used directly here, so the flags can be checked as they stand in the file,
    // before the model merges anything.
    CDxfFile dxf;
    CTinArray tins;
    dxf.SetTinTarget(&tins);
    ASSERT_TRUE(dxf.Read(dir.File("d.dxf")));
    ASSERT_EQ(dxf.polylines.size(), 2u);
    const CPolyline& curve = dxf.polylines[1];
    EXPECT_EQ(curve.smoothKind, 0);
    // 8 marks a 3D polyline and 32, below, a vertex of one. Neither the fitted-curve bit nor a
    // control vertex flag is left, so other programs see an ordinary polyline.
    EXPECT_EQ(curve.flags, 8);
    CPolyline expected = model.m_polylines[1];
    // The curve is worked out on a copy, leaving the model's control vertices alone. The 5 has to
    // agree with the density used by the writer, otherwise the vertex counts differ.
    expected.SmoothCatmullRom(5);
    ASSERT_EQ(curve.GetCount(), expected.GetCount());
    for (int i = 0; i < curve.GetCount(); ++i) {
        EXPECT_EQ(curve.vertices[i].flags, 32);
        EXPECT_EQ(curve.vertices[i].layer, "Hidden");
        // Curve points are computed fractions that pass through text, hence a tolerance in place
        // of exact equality.
        EXPECT_NEAR(curve.vertices[i].x, expected.vertices[i].x, 1e-6);
    }
}

// ---- against ezdxf

::testing::AssertionResult DumpWithEzdxf(const std::string& path, std::string& output) {
    const std::string script = testsupport::SourceDir() + "/exchange/dxf/tests/ezdxf_tool.py";
    // A missing Python module fails the test with a hint instead of skipping it, so the
    // independent check cannot drop out unnoticed.
    if (testsupport::RunCapture({"/usr/bin/python3", script, "dump", path}, output) != 0)
        return ::testing::AssertionFailure()
               << "ezdxf_tool.py failed (python3-ezdxf comes with scripts/deps/exchange.txt)";
    return ::testing::AssertionSuccess();
}

TEST(LayerDataFile, EzdxfSeesTheSameLayersAndPolylines) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    FillSmallModel(model);
    ASSERT_TRUE(WriteShape(model, dir.File("m.shape")));
    std::string dump;
    ASSERT_TRUE(DumpWithEzdxf(dir.File("m.shape"), dump));

    std::vector<std::string> lines;
    std::istringstream in(dump);
    // Defpoints is not a layer of the model, so its line is taken out before the positions are
    // compared.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("LAYER Defpoints ", 0) != 0)
            lines.push_back(line);
    CPolyline curve = model.m_polylines[1];
    curve.SmoothBSpline(5);
    // The polyline flags are sums: 9 is 8 for 3D plus 1 for closed, 12 is 8 plus 4 for added curve
    // vertices. The count of Hidden covers its 4 control vertices, flagged 16, and the curve after
    // them.
    std::vector<std::string> expected = {
        "LAYER 0 7 CONTINUOUS 1 1", "LAYER Walls 1 DASHED 1 1",
        "LAYER Hidden 5 DOT 0 1",   "POLYLINE Walls 9 3",
        "VERTEX 0.0 0.0 0.0 0",     "VERTEX 10.0 0.0 0.0 0",
        "VERTEX 10.0 5.0 1.0 0",    "POLYLINE Hidden 12 " + std::to_string(4 + curve.GetCount()),
        "VERTEX 0.0 0.0 2.0 16",    "VERTEX 1.0 2.0 2.0 16",
        "VERTEX 3.0 3.0 2.0 16",    "VERTEX 5.0 1.0 2.0 16",
    };
    // Checked with ASSERT because the loop below indexes the lines and would run past the end of a
    // shorter dump.
    ASSERT_GE(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    // Then the curve, marked as fitted vertices.
    ASSERT_EQ(lines.size(), expected.size() + curve.GetCount());
    // Just the last word of each line, the vertex flags, is compared; the curve's coordinates are
    // not checked here.
    for (size_t i = expected.size(); i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(lines[i].rfind(' ') + 1),
                  std::to_string(curve.vertices[i - expected.size()].flags | 8));
}

}  // namespace

namespace {

// Exactly three corners are expected: the loop reads four, the fourth being the copy added below.
std::string Face(const std::string& layer, std::vector<CXYZ0> corners) {
    corners.push_back(corners.back());  // a triangle repeats its third corner
    std::string out = "  0\n3DFACE\n  8\n" + layer + "\n";
    for (size_t i = 0; i < 4; ++i) {
        // The corner number is the second digit of the group code: corner 2 gets 12, 22 and 32 for
        // x, y and z.
        const int g = static_cast<int>(i);
        out += " 1" + std::to_string(g) + "\n" + std::to_string(corners[i].x) + "\n";
        out += " 2" + std::to_string(g) + "\n" + std::to_string(corners[i].y) + "\n";
        out += " 3" + std::to_string(g) + "\n" + std::to_string(corners[i].z) + "\n";
    }
    return out;
}

TEST(LayerDataFile, FacesOfTwoSeparatePatchesBecomeTwoTinsOnTheirLayer) {
    testsupport::TempDir dir;
    CModelData m(model_test::Settings(dir));
    // There is no layer table, so Ground and Roof exist in the model only if the reader makes them
    // for the faces.
    std::string dxf = "  0\nSECTION\n  2\nENTITIES\n";
    // The first two faces share the edge from (0,0,0) to (10,10,2) and belong together. The third
    // lies far off and touches neither, so the same layer yields two tins, with 2 triangles and 1.
    dxf += Face("Ground", {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}});
    dxf += Face("Ground", {{0, 0, 0}, {10, 10, 2}, {0, 10, 1}});
    dxf += Face("Ground", {{50, 50, 5}, {60, 50, 5}, {55, 58, 6}});
    dxf += Face("Roof", {{0, 0, 9}, {4, 0, 9}, {2, 3, 10}});
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("faces.shape"), dxf));
    ASSERT_TRUE(m.ReadLayerDataFile(dir.File("faces.shape"), false, true, false));
    std::vector<std::string> names, layers;
    std::vector<int> triangles;
    for (const auto& tin : m.m_tins) {
        names.push_back(tin->name);
        layers.push_back(tin->layer);
        triangles.push_back(tin->triangles.GetSize());
    }
    // A tin's name is its layer's name plus a number that starts again at 1 for each layer.
    EXPECT_EQ(names, (std::vector<std::string>{"Ground1", "Ground2", "Roof1"}));
    EXPECT_EQ(layers, (std::vector<std::string>{"Ground", "Ground", "Roof"}));
    EXPECT_EQ(triangles, (std::vector<int>{2, 1, 1}));
    EXPECT_NE(m.FindLayer("Roof"), nullptr);
    EXPECT_EQ(m.m_tinDisplay, 1);
}

}  // namespace
