// The sheet's drawing types: line-type codes, smoothing kinds, vertex access and copies.
#include "calib/sheet/drawing.h"

#include <gtest/gtest.h>

namespace lensfit {
namespace {

// Names are matched whole and in capitals: "DA" and "dashed" give 0 like any name without a code,
// while "DASHED" gives 1.
TEST(Drawing, LineTypeCodes) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"DOT", 2},      {"DASHDOT", 3},        {"ACAD_ISO09W100", 0}, {"CONTINUOUS", 0},
        {"DA", 0},       {"dashed", 0},         {"DASHED", 1},         {"HIDDENX2", 1},
        {"PHANTOM2", 4}, {"ACAD_ISO15W100", 4}, {"CENTER", 3},         {"ACAD_ISO07W100", 2},
        {"", 0},         {"BORDERX3", 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CLayer::LineTypeCode(k.name), k.code) << k.name;
    // A layer nobody has filled in is visible, continuous, of colour 7 and width 2.
    const CLayer layer;
    EXPECT_EQ(layer.lineType, "CONTINUOUS");
    EXPECT_EQ(layer.colour, 7);
    EXPECT_EQ(layer.visible, 1);
    EXPECT_EQ(layer.width, 2);
}

TEST(Drawing, SmoothKinds) {
    struct Case {
        int stored, kind;
    } cases[] = {{7, 6}, {1006, 6}, {5, 0}, {1000, 1000}, {1001, 1000}, {0, 0}, {6, 6}};
    // The stored number is set directly, past SetSmoothKind, to show how reading maps it: 7 and
    // 1006 count as 6, 1001 as 1000, and 5 as no smoothing.
    for (const Case& k : cases) {
        CPolyline p;
        p.smoothKind = k.stored;
        EXPECT_EQ(p.GetSmoothKind(), k.kind) << k.stored;
    }
    CPolyline p;
    EXPECT_TRUE(p.SetSmoothKind(1000));
    EXPECT_EQ(p.smoothKind, 1000);
    // Setting is stricter than reading: 7 is refused, and the refusal resets the kind to 0 instead
    // of keeping the 1000 set before.
    EXPECT_FALSE(p.SetSmoothKind(7));
    EXPECT_EQ(p.smoothKind, 0);
}

TEST(Drawing, VerticesFlagsAndCopies) {
    CPolyline p;
    EXPECT_EQ(p.flags, 8);
    EXPECT_EQ(p.layer, "0");
    EXPECT_EQ(p.GetVertex(0), nullptr);
    EXPECT_EQ(p.GetVertex(-1), nullptr);
    EXPECT_FALSE(p.RemoveVertex(0));
    // AddVertex returns the index of the new vertex, here 0 and then 1.
    EXPECT_EQ(p.AddVertex(CVertex(1, 2, 3, 0)), 0);
    EXPECT_EQ(p.AddVertex(CVertex(4, 5, 6, 16)), 1);
    EXPECT_EQ(p.GetVertex(0)->layer, "0");
    EXPECT_EQ(IsFlag16(*p.GetVertex(1)), 1);
    EXPECT_EQ(p.GetVertex(2), nullptr);
    p.SetClosed();
    EXPECT_EQ(p.IsClosed(), 1);
    // Closing adds bit 1 to the initial flags 8, hence 9.
    EXPECT_TRUE(p.HasFlags(9));
    p.SetOpen();
    EXPECT_EQ(p.IsClosed(), 0);

    // A copy owns its vertices.
    CPolyline copy = p;
    copy.GetVertex(0)->x = 99;
    // Changing a value and removing a vertex in the copy covers both ways in which shared storage
    // would show in the original.
    copy.RemoveVertex(1);
    EXPECT_EQ(p.GetVertex(0)->x, 1.0);
    EXPECT_EQ(p.GetCount(), 2);
    EXPECT_EQ(copy.GetCount(), 1);

    CVertex v(0);
    SetFlag16(v, true);
    SetFlag8(v, true);
    // The two bits are independent: 16 + 8 make 24, and clearing 16 leaves 8.
    EXPECT_EQ(v.flags, 24);
    EXPECT_TRUE(v.HasFlags(24));
    SetFlag16(v, false);
    EXPECT_EQ(v.flags, 8);
    EXPECT_EQ(IsFlag16(v), 0);
}

}  // namespace
}  // namespace lensfit
