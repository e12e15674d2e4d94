// The OBJ and MTL writer and the VRML 2.0 writer: their lines where the numbering, the
// colours and the texture choice matter, and the OBJ files read back by assimp's
// command-line tool. Debian's assimp has no VRML reader, so the worlds are read by a VRML97
// reader of the tests' own (tests/support/vrml97_read.py), which shares nothing with the
// writer: it walks the scene graph and sums up every viewpoint and shape it reaches.
#include "exchange/mesh/mesh_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "platform/base/progress.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a TIN in the order its parts depend on: corners first, because a triangle names them by
// index from 0, then the triangles, and the neighbours once every triangle is in.
std::unique_ptr<CTin> MakeTin(const std::string& name, const std::string& layer,
                              const std::vector<CXYZ0>& corners,
                              const std::vector<std::array<int, 3>>& triangles) {
    auto tin = std::make_unique<CTin>();
    for (const CXYZ0& c : corners)
        tin->AddPoint(c.x, c.y, c.z);
    tin->TrimPoints();
    for (const auto& t : triangles)
        tin->AddTriangle(t[0], t[1], t[2]);
    tin->LinkNeighbours();
    tin->name = name;
    tin->layer = layer;
    // Corner i gets u = 0.25 * i and v = 0.5. Corner 1 therefore gives the pair 0.250000 0.500000
    // that the texture tests look for, and corner 0 the vt line that an OBJ without texture must
    // not have.
    for (int i = 0; i < tin->points.GetSize(); ++i) {
        tin->points.At(i).u = 0.25f * i;
        tin->points.At(i).v = 0.5f;
    }
    return tin;
}

CLayer Layer(const std::string& name, int colour) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    return l;
}

// Splits at LF and drops one CR before it, so expected lines are written without line ends. The
// line end that closes the file adds no empty line, and a last line without one still counts.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, so the leading blanks of an expected line count: the VRML tests must give
// the exact indentation.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The independent reader's summary of a world, and its exit status (0 read, 1 refused).
int ReadWorld(const std::string& path, std::string& summary) {
    return testsupport::RunCapture(
        {"/usr/bin/python3", testsupport::SourceDir() + "/tests/support/vrml97_read.py", path},
        summary);
}

// Summary lines compared word by word, numbers within 1e-5 (the writer prints six decimals
// about each TIN's centre, so a corner comes back as -0.000000 or 0.000001).
::testing::AssertionResult SameSummary(const std::vector<std::string>& actual,
                                       const std::vector<std::string>& expected) {
    // The counts are compared first because the loop uses the same index for both lists.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " lines, not " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        std::istringstream a(actual[i]), e(expected[i]);
        std::string wa, we;
        while (true) {
            // Both lines are read one word ahead and must run out together, so an extra word on
            // either side is a mismatch.
            const bool more = static_cast<bool>(a >> wa);
            if (more != static_cast<bool>(e >> we))
                return ::testing::AssertionFailure() << actual[i] << "\nnot\n" << expected[i];
            if (!more)
                break;
            // A word is a number only when strtod uses it up to its end. "-0.000000" and "0" thus
            // compare as equal numbers, while "T1.jpg" or "-" must match as text.
            char* endA = nullptr;
            char* endE = nullptr;
            const double na = std::strtod(wa.c_str(), &endA);
            const double ne = std::strtod(we.c_str(), &endE);
            const bool numbers = *endA == 0 && *endE == 0 && !wa.empty() && !we.empty();
            if (numbers ? std::fabs(na - ne) > 1e-5 : wa != we)
                return ::testing::AssertionFailure() << actual[i] << "\nnot\n" << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Two small TINs with 7 corners and 3 triangles together, counts on which several expected values
// below rest. `tins` owns them and `list` holds the plain pointers that the writers take, in the
// same order. A test that adds a TIN must put it into both.
class MeshFiles : public ::testing::Test {
protected:
    void SetUp() override {
        tins.push_back(MakeTin("T1", "Ground", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 1, 2}}));
        tins.push_back(MakeTin("T2", "Wall", {{10, 0, 0}, {11, 0, 0}, {11, 1, 2}, {10, 1, 3}},
                               {{0, 1, 2}, {0, 2, 3}}));
        layers = {Layer("Ground", 7), Layer("Wall", 1)};
        for (auto& t : tins)
            list.push_back(t.get());
    }
    // A failed command is recorded without ending the test, so the caller still gets the output
    // and can show it in its own messages.
    std::string Run(const std::vector<std::string>& argv) {
        std::string output;
        EXPECT_EQ(testsupport::RunCapture(argv, output), 0) << argv[0];
        return output;
    }
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<CTin>> tins;
    std::vector<CTin*> list;
    std::vector<CLayer> layers;
};

TEST_F(MeshFiles, ObjNumbersCornersOverTheTinsWrittenAndWritesOneMtlEach) {
    COBJFile obj;
    obj.SetData(&layers, &list);
    const std::string path = dir.File("model.obj");
    ASSERT_TRUE(obj.Write(path, false, dir.path() + "/"));
    const std::string bytes = testsupport::ReadFileBytes(path);
    // rfind with position 0 can match only at the start, so this checks how the file begins.
    EXPECT_EQ(bytes.rfind("# OBJ File\r\ng T1\r\nv 0.000000 0.000000 0.000000\r\n", 0), 0u);
    const std::vector<std::string> lines = Lines(bytes);
    // T1 has three corners, so T2's numbering starts at 4 and its triangle 0, 2, 3 becomes 4, 6,
    // 7. The slot between the slashes is empty because no texture coordinates are written.
    for (const char* l : {"mtllib T1.mtl", "usemtl T1", "s off", "f 1//1 2//2 3//3", "g T2",
                          "f 4//4 5//5 6//6", "f 4//4 6//6 7//7"})
        EXPECT_TRUE(Has(lines, l)) << l;
    EXPECT_FALSE(Has(lines, "vt 0.000000 0.500000"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("T2.mtl")), "newmtl T2\r\n");

    // assimp loads both groups with the right counts (its info lists vertices / bones /
    // faces per mesh), and its STL export of what it read puts every face's corners where
    // our triangles put them.
    const std::string info = Run({"/bin/sh", "-c", "assimp info \"$0\" 2>&1", path});
    EXPECT_NE(info.find("(T1): [3 / 0 / 1 | triangle]"), std::string::npos) << info;
    EXPECT_NE(info.find("(T2): [4 / 0 / 2 | triangle]"), std::string::npos) << info;
    const std::string stl = dir.File("model.stl");
    Run({"/bin/sh", "-c", "assimp export \"$0\" \"$1\" -fstl >/dev/null 2>&1", path, stl});
    std::vector<std::string> corners;
    // The prefix "  vertex " is nine characters long, so substr(9) leaves the coordinates alone.
    for (const std::string& l : Lines(testsupport::ReadFileBytes(stl)))
        if (l.rfind("  vertex ", 0) == 0)
            corners.push_back(l.substr(9));
    // STL repeats the corners for each triangle: three triangles give nine entries, and T2's
    // corners 0 and 2 come twice.
    EXPECT_EQ(corners, (std::vector<std::string>{"0 0 0", "1 0 0", "0 1 1", "10 0 0", "11 0 0",
                                                 "11 1 2", "10 0 0", "11 1 2", "10 1 3"}));
}

TEST_F(MeshFiles, ObjWithTextureCopiesTheImageAndATinWithoutLayerIsLeftOut) {
    // The images have a directory of their own, so a T2.jpg found beside the OBJ can only be the
    // writer's copy.
    testsupport::TempDir textures;
    testsupport::WriteFileBytes(textures.File("T2.jpg"), "jpeg bytes");
    layers = {Layer("Wall", 1)};  // T1's layer is gone
    COBJFile obj;
    obj.SetData(&layers, &list);
    ASSERT_TRUE(obj.Write(dir.File("t.obj"), true, textures.path() + "/"));
    const std::vector<std::string> lines = Lines(testsupport::ReadFileBytes(dir.File("t.obj")));
    EXPECT_FALSE(Has(lines, "g T1"));
    EXPECT_TRUE(Has(lines, "f 1/1/1 2/2/2 3/3/3"));  // T2 numbers from 1
    EXPECT_TRUE(Has(lines, "vt 0.250000 0.500000"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("T2.mtl")), "newmtl T2\r\nmap_Kd T2.jpg\r\n");
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("T2.jpg")), "jpeg bytes");
}

TEST_F(MeshFiles, CancelStopsTheWriteWithFalse) {
    COBJFile obj;
    obj.SetData(&layers, &list);
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);
    obj.SetProgress(&progress);
    EXPECT_FALSE(obj.Write(dir.File("c.obj"), false, dir.path() + "/"));
    EXPECT_TRUE(obj.IsCancelled());
    // The range counts each of the 7 corners twice and each of the 3 triangles once, 17 steps in
    // all.
    EXPECT_EQ(progress.upper(), 2 * 7 + 3);
    // A writer that was given no layers and TINs returns false as well, without any cancelling.
    COBJFile empty;
    EXPECT_FALSE(empty.Write(dir.File("n.obj"), false, {}));
}

// The divisor grows by powers of ten until the range fits: 7000000 / 100 is 70000 and still too
// large, so the result is 1000. An empty range gives 1, never 0, so the result can be divided by.
TEST(MeshProgress, DivisorKeepsTheRangeWithin65535) {
    EXPECT_EQ(ProgressDivisor(0), 1);
    EXPECT_EQ(ProgressDivisor(65535), 1);
    EXPECT_EQ(ProgressDivisor(65536), 10);
    EXPECT_EQ(ProgressDivisor(7000000), 1000);
}

TEST_F(MeshFiles, VrmlColoursViewpointAndCreaseAngle) {
    // x 0..100, y 0..50, highest z 10.
    tins.push_back(MakeTin("Big", "Missing", {{0, 0, 0}, {100, 0, 5}, {100, 50, 10}}, {{0, 1, 2}}));
    list.push_back(tins.back().get());
    CVrmlFile vrml;
    vrml.SetData(&layers, &list);
    const std::string path = dir.File("world.wrl");
    ASSERT_TRUE(vrml.Write(path, false, dir.path() + "/"));
    const std::vector<std::string> lines = Lines(testsupport::ReadFileBytes(path));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "#VRML V2.0 utf8");
    char position[128];
    // The viewpoint stands over the middle of all the TINs, at 50, 25. Its height is the highest z
    // plus the distance at which the width of 100 fills the view: half the width over the tangent
    // of half the angle, 50 / tan(0.262), about 186.45, which gives z = 196.45.
    std::snprintf(position, sizeof position, "position %lf %lf %lf", 50.0, 25.0,
                  10 + 100 / (2 * std::tan(0.262)));
    EXPECT_EQ(lines[4], position);
    // Twice the half angle 0.262 used for the height. The two must change together, or the model
    // no longer fills the view.
    EXPECT_EQ(lines[6], "fieldOfView 0.524000");
    EXPECT_TRUE(Has(lines, "   diffuseColor 1.000000 1.000000 1.000000"));  // black and missing
    EXPECT_TRUE(Has(lines, "   diffuseColor 1.000000 0.000000 0.000000"));  // red
    // 3.2 is more than pi, so no angle between two faces reaches it and a viewer shades smoothly
    // across every edge.
    EXPECT_TRUE(Has(lines, "  creaseAngle 3.2"));
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("texCoord"), std::string::npos) << l;

    // The independent reader finds the viewpoint and the three shapes where the TINs are,
    // in world space through their Transforms: colour 7 and a missing layer white, colour 1 red.
    std::string summary;
    ASSERT_EQ(ReadWorld(path, summary), 0) << summary;
    char viewpoint[160];
    // The rotation 0 0 1 0 turns by nothing, and an unturned VRML viewer looks along minus z, here
    // straight down on the model.
    std::snprintf(viewpoint, sizeof viewpoint, "viewpoint 50 25 %.9f 0 0 1 0 0.524",
                  10 + 100 / (2 * std::tan(0.262)));
    EXPECT_TRUE(SameSummary(
        Lines(summary),
        {viewpoint, "shape 1 1 1 points 3 faces 1 texture - texcoords 0 min 0 0 0 max 1 1 1",
         "shape 1 0 0 points 4 faces 2 texture - texcoords 0 min 10 0 0 max 11 1 3",
         "shape 1 1 1 points 3 faces 1 texture - texcoords 0 min 0 0 0 max 100 50 10"}))
        << summary;
}

// The reader is no rubber stamp: the same world, spoilt in the ways a faulty writer would
// spoil it, is refused.
TEST_F(MeshFiles, TheIndependentVrmlReaderRefusesASpoiltWorld) {
    CVrmlFile vrml;
    vrml.SetData(&layers, &list);
    const std::string good = dir.File("good.wrl");
    ASSERT_TRUE(vrml.Write(good, false, dir.path() + "/"));
    const std::string bytes = testsupport::ReadFileBytes(good);
    std::string summary;
    // The unspoilt world must be accepted first, otherwise the refusals below would prove nothing.
    ASSERT_EQ(ReadWorld(good, summary), 0) << summary;

    // Changes only the first match, in a copy of the good world. When the text is not found the
    // test fails here, so a change in the writer's format cannot quietly turn a case into an
    // unspoilt world.
    const auto replaced = [&bytes](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? bytes : std::string(bytes).replace(at, from.size(), to);
    };
    // The corner case relies on T1 being written first: it has points 0 to 2, so index 3 is out of
    // range there, whereas in T2 with its four points the same change would be valid.
    const struct {
        const char* what;
        std::string world;
    } cases[] = {
        {"last brace gone", bytes.substr(0, bytes.rfind('}'))},
        {"corner past the points", replaced("0 1 2 -1", "0 1 3 -1")},
        {"colour above 1", replaced("diffuseColor 1.000000 0.000000", "diffuseColor 2.0 0.0")},
        {"field of another node", replaced("creaseAngle", "skyColor")},
        {"header", replaced("#VRML V2.0", "#VRML V1.0")},
        {"a word where a number goes", replaced("translation ", "translation 1e99x ")},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("bad.wrl");
        testsupport::WriteFileBytes(path, c.world);
        EXPECT_EQ(ReadWorld(path, summary), 1) << c.what;
        // Python also exits with 1 on an uncaught exception, so the status alone does not show a
        // deliberate refusal. The message has to begin with the reader's own "error: ".
        EXPECT_EQ(summary.rfind("error: ", 0), 0u) << c.what << ": " << summary;
    }
}

TEST_F(MeshFiles, VrmlWithTextureNamesTheCopiedImageAndWritesTextureCoordinates) {
    testsupport::TempDir textures;
    testsupport::WriteFileBytes(textures.File("T1.jpg"), "jpeg");
    CVrmlFile vrml;
    vrml.SetData(&layers, &list);
    ASSERT_TRUE(vrml.Write(dir.File("t.wrl"), true, textures.path() + "/"));
    const std::vector<std::string> lines = Lines(testsupport::ReadFileBytes(dir.File("t.wrl")));
    // T2's image is missing: only its ImageTexture line goes.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  texture ImageTexture{url \"T1.jpg\"}"), 1);
    // Both TINs get texture coordinates, whether or not their image was found.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  texCoord TextureCoordinate{"), 2);
    EXPECT_TRUE(Has(lines, "    0.250000 0.500000,"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("T1.jpg")), "jpeg");
    std::string summary;
    ASSERT_EQ(ReadWorld(dir.File("t.wrl"), summary), 0) << summary;
    // The TINs span x 0 to 11 and y 0 to 1 with highest z 3, so the viewpoint is at 5.5, 0.5 and
    // about 23.51. The six decimals of std::to_string are enough for the tolerance of SameSummary.
    EXPECT_TRUE(SameSummary(
        Lines(summary),
        {"viewpoint 5.5 0.5 " + std::to_string(3 + 11 / (2 * std::tan(0.262))) + " 0 0 1 0 0.524",
         "shape 1 1 1 points 3 faces 1 texture T1.jpg texcoords 3 min 0 0 0 max 1 1 1",
         "shape 1 0 0 points 4 faces 2 texture - texcoords 4 min 10 0 0 max 11 1 3"}))
        << summary;

    float r, g, b;
    // Colour 7, "Black" in sitefile::ColourName, comes out as white here. Exact comparison works
    // because 0 and 1 have exact float values.
    LayerColorToRGB(7, r, g, b);
    EXPECT_EQ(r + g + b, 3.0f);
    LayerColorToRGB(5, r, g, b);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(r + g, 0.0f);
}

}  // namespace
