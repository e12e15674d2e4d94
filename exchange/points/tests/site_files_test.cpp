// The artifact and feature records: the cut layer field, numbering across features, the
// closure word in the code page, what is left out, and the surveying coordinate order.
#include "exchange/points/site_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace sitefile;

// A layer table in memory that answers the writers' layer question. The function from Lookup
// refers to this object and returns pointers into its map, so the object must outlive both. Layers
// added later are seen by a function already handed out.
struct Layers {
    std::map<std::string, CLayer> layers;
    std::map<std::string, bool> hidden;
    ShownLayer Lookup() const {
        return [this](const std::string& name, int) -> const CLayer* {
            auto it = layers.find(name);
            // Being listed in hidden is what counts, not the value stored there: an entry set to
            // false would hide the layer as well.
            if (it == layers.end() || hidden.count(name))
                return nullptr;
            return &it->second;
        };
    }
    void Add(const std::string& name, int colour, int width = 1,
             const std::string& lineType = "CONTINUOUS") {
        CLayer l;
        l.name = name;
        l.colour = colour;
        l.width = width;
        l.lineType = lineType;
        layers[name] = l;
    }
};

CXYZ Point(const std::string& layer, const std::string& name, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    p.layer = layer;
    return p;
}

// The corners are given without repeating the first one, even for a closed line; the writer adds
// the closing record itself.
CPolyline Line(const std::string& layer, std::vector<CXYZ0> corners, bool closed) {
    CPolyline l;
    l.layer = layer;
    for (const CXYZ0& c : corners) {
        CVertex v;
        v.x = c.x;
        v.y = c.y;
        v.z = c.z;
        l.AddVertex(v);
    }
    if (closed)
        l.SetClosed();
    return l;
}

// The four points cover both ways to be left out: a layer with colour index 20 and a hidden layer.
// Numbers are given only to written points, so A2 is number 2 although it is fourth in the list.
TEST(SiteArtifacts, LayerCutNumberingColourNamesAndLeftOutPoints) {
    Layers layers;
    layers.Add("Excavation-Trench-North", 7, 2);
    layers.Add("Finds", 1);
    layers.Add("Odd", 20);
    layers.Add("Hidden", 3);
    layers.hidden["Hidden"] = true;
    const std::vector<CXYZ> points = {Point("Excavation-Trench-North", "A1", 1, 2, 3),
                                      Point("Odd", "X", 0, 0, 0), Point("Hidden", "H", 0, 0, 0),
                                      Point("Finds", "A2", 10, 20, 30.5)};
    // "Excavation-Trenc" is exactly 16 bytes: ten letters, the hyphen and five more letters.
    const std::string text = ArtifactText(points, layers.Lookup(), {"2026/12/16", false});
    EXPECT_EQ(text,
              "Excavation-Trenc,A1,1,1.000000,2.000000,3.000000,2026/12/16,Black,2\n"
              "Finds,A2,2,10.000000,20.000000,30.500000,2026/12/16,Red,1\n");
    // The surveying order swaps x and y.
    const std::string swapped =
        ArtifactText({Point("Finds", "S", 10, 20, 0)}, layers.Lookup(), {"2026/12/16", true});
    // Only x and y change places; z keeps its column.
    EXPECT_EQ(swapped, "Finds,S,1,20.000000,10.000000,0.000000,2026/12/16,Red,1\n");
}

TEST(SiteArtifacts, TheLayerFieldIsCutInWholeCharactersOfTheCodePage) {
    Layers layers;
    // Nine double-byte characters: 18 bytes in the code page, cut to eight (16 bytes).
    const std::string layer = "掘削範囲北側一二三";
    layers.Add(layer, 0);
    // The date is copied into the record as given, so any short text will do. Leaving out the
    // second option keeps the normal coordinate order.
    const std::string text = ArtifactText({Point(layer, "P", 0, 0, 0)}, layers.Lookup(), {"d"});
    // The limit is counted in code-page bytes, but the returned text is still UTF-8, where each of
    // these characters takes three bytes: eight characters are 16 bytes in the one and 24 in the
    // other.
    EXPECT_EQ(text.substr(0, text.find(',')), layer.substr(0, 24));
}

// The feature number moves on with each polyline while the point number runs through: the second
// line starts at feature 2, point 4.
TEST(SiteFeatures, NumberingAcrossFeaturesAndTheClosedRing) {
    Layers layers;
    layers.Add("Wall", 5, 3, "DASHED");
    const std::vector<CPolyline> open = {Line("Wall", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false),
                                         Line("Wall", {{5, 5, 0}, {6, 5, 0}}, false)};
    std::string text = FeatureText(open, layers.Lookup(), {"2026/01/02", false});
    // Cuts the text at its line feeds. Anything after the last one would be ignored, so the count
    // of five relies on each record ending its line.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 5u);
    const char* heads[] = {"Wall,1,1,", "Wall,1,2,", "Wall,1,3,", "Wall,2,4,", "Wall,2,5,"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i].rfind(heads[i], 0), 0u) << lines[i];
    // An open feature keeps the comma before its empty closure field, so the number of columns is
    // the same for all records.
    EXPECT_EQ(lines[3], "Wall,2,4,5.000000,5.000000,0.000000,2026/01/02,DASHED,3,");

    // A closed polyline of four vertices: five records with the closure word, the last one
    // back at the first vertex; one of two vertices is not closed.
    const std::vector<CPolyline> closed = {
        Line("Wall", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, true),
        Line("Wall", {{9, 9, 9}, {8, 8, 8}}, true)};
    text = FeatureText(closed, layers.Lookup(), {"d", false});
    const std::string word = kClosureWord;
    // The repeated first vertex takes point number 5, so the next feature starts at 6.
    EXPECT_EQ(text, "Wall,1,1,0.000000,0.000000,1.000000,d,DASHED,3," + word + "\n" +
                        "Wall,1,2,1.000000,0.000000,1.000000,d,DASHED,3," + word + "\n" +
                        "Wall,1,3,1.000000,1.000000,1.000000,d,DASHED,3," + word + "\n" +
                        "Wall,1,4,0.000000,1.000000,1.000000,d,DASHED,3," + word + "\n" +
                        "Wall,1,5,0.000000,0.000000,1.000000,d,DASHED,3," + word + "\n" +
                        "Wall,2,6,9.000000,9.000000,9.000000,d,DASHED,3,\n" +
                        "Wall,2,7,8.000000,8.000000,8.000000,d,DASHED,3,\n");

    // Stored, the closure word is the code-page bytes 95 C2 8D 87.
    testsupport::TempDir dir;
    // Line feeds become CR LF and the UTF-8 closure word becomes code-page bytes only in this
    // call; the text built above has neither.
    ASSERT_TRUE(WriteSiteFile(dir.File("f.csv"), text));
    const std::string bytes = testsupport::ReadFileBytes(dir.File("f.csv"));
    EXPECT_NE(bytes.find(",DASHED,3,\x95\xC2\x8D\x87\r\n"), std::string::npos);
}

// The written line has feature number 2 but point number 1, because the empty polyline before it
// used up a feature number without writing a record. The swapped order turns 3,4 into 4,3.
TEST(SiteFeatures, SkippedPolylinesTakeNoFeatureNumber) {
    Layers layers;
    layers.Add("Wall", 5);
    layers.Add("Odd", 25);
    const std::vector<CPolyline> lines = {Line("Odd", {{0, 0, 0}, {1, 1, 1}}, false),
                                          Line("Wall", {}, false),
                                          Line("Wall", {{3, 4, 5}}, false)};
    // The empty polyline takes a number; the one on the odd colour does not.
    EXPECT_EQ(FeatureText(lines, layers.Lookup(), {"d", true}),
              "Wall,2,1,4.000000,3.000000,5.000000,d,CONTINUOUS,1,\n");
}

TEST(SiteDate, PartsThatAreNotKnownAreZero) {
    EXPECT_EQ(FormatDate(2026, 3, 9), "2026/03/09");
    EXPECT_EQ(FormatDate(-1, -1, -1), "0000/00/00");
    // Four digits for the year, two each for month and day, and two slashes make ten.
    EXPECT_EQ(Today().size(), 10u);
    EXPECT_EQ(ColourName(19), std::string("MediumGray"));
    // Index 19 is the last with a name, so 20 checks the edge.
    EXPECT_EQ(ColourName(20), nullptr);
}

}  // namespace
