// The sheet's chart: scales, scroll sizes, the page mapping and the merge of a drawing.
#include "calib/sheet/chart.h"

#include <gtest/gtest.h>

namespace lensfit {
namespace {

TEST(SheetChart, ScalesScrollSizesAndTheMapping) {
    double scale = 0.0;
    ASSERT_TRUE(SheetScaleOf("A1", scale));
    EXPECT_EQ(SheetScrollSize(scale), (SheetExtent{5658, 8487}));
    ASSERT_TRUE(SheetScaleOf("A0", scale));
    EXPECT_EQ(SheetScrollSize(scale), (SheetExtent{8000, 12000}));
    EXPECT_EQ(SheetToLogical(0, 0, scale), (LogicalPoint{450, -400}));
    // (-40, -45) falls on the page origin; a value of 0 rounds down.
    EXPECT_EQ(SheetToLogical(-40, -45, scale), (LogicalPoint{0, 0}));
    ASSERT_TRUE(SheetScaleOf("LT", scale));
    EXPECT_EQ(scale, 279.0 / 1189.0);
    EXPECT_EQ(SheetToLogical(0, 0, scale), (LogicalPoint{106, -94}));
    // An unknown name takes the A4 factor.
    EXPECT_FALSE(SheetScaleOf("A2", scale));
    EXPECT_EQ(scale, 0.24978973927670312);
    EXPECT_FALSE(SheetScaleOf("a1", scale));
}

TEST(SheetChart, MergesLayersAddsMissingOnesAndKeepsSplineFrames) {
    SheetChart chart;
    CLayer kept;
    kept.name = "Frame";
    kept.colour = 3;
    chart.layers.push_back(kept);
    chart.points.push_back(CXYZ{});

    CDxfIO dxf;
    CLayer frame;
    frame.name = "Frame";
    frame.colour = 5;
    dxf.layers.push_back(frame);
    CXYZ point(1, 2, 0);
    point.layer = "Marks";
    dxf.points.push_back(point);
    CPolyline spline;
    spline.layer = "Curves";
    spline.smoothKind = 6;
    spline.AddVertex(CVertex(0, 0, 0, 16));
    spline.AddVertex(CVertex(1, 0, 0, 8));
    spline.AddVertex(CVertex(2, 0, 0, 16));
    dxf.polylines.push_back(spline);
    CPolyline plain;
    plain.AddVertex(CVertex(0, 0, 0, 8));
    plain.layer = "Frame";
    dxf.polylines.push_back(plain);

    // Without replace, the layers held before are matched by name.
    chart.Merge(dxf, false);
    ASSERT_EQ(chart.layers.size(), 3u);
    EXPECT_EQ(chart.layers[0].colour, 5);
    EXPECT_EQ(chart.layers[1].name, "Marks");
    EXPECT_EQ(chart.layers[1].colour, 7);
    EXPECT_EQ(chart.layers[2].name, "Curves");
    EXPECT_EQ(chart.points.size(), 2u);
    ASSERT_EQ(chart.polylines.size(), 2u);
    ASSERT_EQ(chart.polylines[0].GetCount(), 2);
    EXPECT_EQ(chart.polylines[0].vertices[1].x, 2.0);
    EXPECT_EQ(chart.polylines[1].GetCount(), 1);  // no smoothing: all kept
    EXPECT_TRUE(dxf.polylines.empty());
    EXPECT_EQ(chart.FindLayer("Curves"), 2);
    EXPECT_EQ(chart.FindLayer("curves"), -1);

    // With replace, nothing held before stays.
    CDxfIO again;
    again.layers.push_back(frame);
    chart.Merge(again, true);
    EXPECT_EQ(chart.layers.size(), 1u);
    EXPECT_TRUE(chart.points.empty());
    EXPECT_TRUE(chart.polylines.empty());
}

}  // namespace
}  // namespace lensfit
