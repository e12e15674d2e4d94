// A layer's defaults, copies and line-type codes with their stipple patterns, and the point
// names that forbid a merge of layers.
#include "core/geometry/layer.h"
#include "core/geometry/layer_merge.h"

#include <gtest/gtest.h>

namespace {

TEST(Layer, DefaultIsShownBlackContinuousOnePointWide) {
    CLayer layer;
    EXPECT_TRUE(layer.name.empty());
    EXPECT_EQ(layer.lineType, "CONTINUOUS");
    EXPECT_EQ(layer.colour, 7);
    EXPECT_EQ(layer.on, 1);
    EXPECT_EQ(layer.extra, 0);
    EXPECT_EQ(layer.width, 1);

    layer.name = "walls";
    layer.lineType = "DOT";
    layer.colour = 1;
    layer.on = 0;
    layer.extra = 9;
    layer.width = 3;
    CLayer copy(layer);
    CLayer& self = copy;
    copy = self;  // self-assignment keeps the values
    EXPECT_EQ(copy.name, "walls");
    EXPECT_EQ(copy.lineType, "DOT");
    EXPECT_EQ(copy.extra, 9);
    EXPECT_EQ(copy.width, 3);

    copy.SetDefault();
    EXPECT_TRUE(copy.name.empty());
    EXPECT_EQ(copy.lineType, "CONTINUOUS");
    EXPECT_EQ(copy.colour, 7);
    EXPECT_EQ(copy.on, 1);
    EXPECT_EQ(copy.extra, 0);
    EXPECT_EQ(copy.width, 1);
}

TEST(Layer, LineTypeCodesAndStipples) {
    struct Case {
        const char* lineType;
        int code;
        std::uint16_t pattern;
        int factor;
    };
    const Case cases[] = {
        {"CONTINUOUS", 0, 0xFFFF, 1}, {"DASHED", 1, 0xEEEE, 3}, {"DOT", 2, 0xCCCC, 2},
        {"DASHDOT", 3, 0xFAFA, 3},    {"DIVIDE", 4, 0xEAEA, 3}, {"dot", 0, 0xFFFF, 1},
        {"DO", 0, 0xFFFF, 1},         {"", 0, 0xFFFF, 1},       {"DOTS", 0, 0xFFFF, 1},
        {"HIDDEN", 0, 0xFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineType);
        EXPECT_EQ(CLayer::LineTypeCode(c.lineType), c.code);
        CLayer layer;
        layer.lineType = c.lineType;
        std::uint16_t pattern = 0;
        int factor = 0;
        layer.GetLineStipple(pattern, factor);
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(factor, c.factor);
    }
}

}  // namespace

TEST(LayerMerge, PointNamesSharedOnTheMergedLayersBlockTheMerge) {
    auto at = [](const char* name, const char* layer) {
        CXYZ p;
        p.name = name;
        p.layer = layer;
        return p;
    };
    const std::vector<CXYZ> points = {at("11", "A"), at("12", "A"), at("12", "C"),  at("13", "B"),
                                      at("", "A"),   at("", "B"),   at("13", "Old")};
    const struct {
        std::vector<std::pair<std::string, std::string>> renamed;
        std::vector<std::string> selected;
        const char* clash;
    } cases[] = {
        {{}, {"A", "B"}, ""},      // 12 lies on C, which is not merged; blank names never clash
        {{}, {"A", "C"}, "12"},    // the same name on two merged layers
        {{}, {"B", "Old"}, "13"},  //
        {{{"Old", "D"}}, {"B", "Old"}, ""},            // after the rename the point is on D
        {{{"Old", "D"}}, {"B", "D"}, "13"},            // and counts there
        {{{"C", "E"}, {"E", "B"}}, {"A", "B"}, "12"},  // renames apply in order
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindMergeOverlap(points, c.renamed, c.selected), c.clash)
            << c.selected.front() << "+" << c.selected.back();
}
