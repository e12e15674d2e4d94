// The map layout: extent fallbacks for empty, single-point and flat data, size and origin with
// bands, fit zoom, page tiling, ortho parts within the image, depth order and shading.
#include "views/geometry/map_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

TEST(MapExtent, FallbacksForEmptyPointAndFlatData) {
    // No data at all.
    CMapExtent none;
    EXPECT_EQ(none.Finish(), 0);
    EXPECT_EQ(none.min.x, -99.999999);
    EXPECT_EQ(none.min.y, -99.999999);
    EXPECT_EQ(none.max.x, 99.999999);
    EXPECT_EQ(none.max.y, 99.999999);
    EXPECT_EQ(none.min.z, 0.0);
    EXPECT_EQ(none.max.z, 0.0);

    // One point: 200 x 200 around it, z kept.
    CMapExtent one;
    one.Add(10, 20, 3);
    EXPECT_EQ(one.Finish(), 0);
    EXPECT_EQ(one.min.x, -90);
    EXPECT_EQ(one.max.x, 110);
    EXPECT_EQ(one.min.y, -80);
    EXPECT_EQ(one.max.y, 120);
    EXPECT_EQ(one.min.z, 3);

    // Points on one vertical line: x widened by 1e-8 on each side only.
    CMapExtent line;
    line.Add(5, 1, 0);
    line.Add(5, 9, 2);
    EXPECT_EQ(line.Finish(), 0);
    EXPECT_EQ(line.min.x, 5 - 1e-8);
    EXPECT_EQ(line.max.x, 5 + 1e-8);
    EXPECT_EQ(line.min.y, 1);
    EXPECT_EQ(line.max.y, 9);

    // A horizontal line within the tolerance widens y.
    CMapExtent flatY;
    flatY.Add(0, 7, 0);
    flatY.Add(4, 7 + 5e-9, 0);
    EXPECT_EQ(flatY.Finish(), 0);
    EXPECT_EQ(flatY.min.y, 7 - 1e-8);
    EXPECT_EQ(flatY.max.x, 4);

    // Only images (plan only): z becomes 0 and the extent is valid.
    CMapExtent image;
    image.AddXY(0, 0);
    image.AddXY(3, 2);
    EXPECT_EQ(image.Finish(), 1);
    EXPECT_EQ(image.min.z, 0.0);
    EXPECT_EQ(image.max.x, 3);
}

CMapFrameBands Bands(double x0, double y0, double x1, double y1) {
    CMapFrameBands b;
    b.min.Set(x0, y0, 0);
    b.max.Set(x1, y1, 0);
    return b;
}

TEST(MapLayout, SizeAndOriginWithBands) {
    CMapFrameBands b = Bands(10, 20, 30, 30);
    b.labelBandX = 60;
    b.labelBandY = 40;
    b.titleBand = 24;
    CMapLayout out;
    // 1:100 -> 100 logical units per model unit.
    ASSERT_EQ(ComputeMapLayout(b, 0.01, false, out), 1);
    EXPECT_DOUBLE_EQ(out.zoom, 0.01);
    EXPECT_EQ(out.cx, 60 + 2000 + 100);
    EXPECT_EQ(out.cy, 1000 + 24 + 100 + 40);
    EXPECT_EQ(out.originX, 1000 - 50 - 30);
    EXPECT_EQ(out.originY, 3000 + 50 + 20);
    // The data's top-left corner is a margin plus half a band inside, every data
    // coordinate at x > 0 and y < 0.
    EXPECT_EQ(int(10 * 100.0) - out.originX, 80);
    EXPECT_EQ(int(20 * 100.0) - out.originY, -1070);
}

TEST(MapLayout, ClampLandsExactlyOnTheLargerSide) {
    const CMapFrameBands wide = Bands(0, 0, 100, 40);
    CMapLayout out;
    // 1:1 needs 1,000,100 units across.
    EXPECT_EQ(ComputeMapLayout(wide, 1.0, false, out), 0);
    EXPECT_EQ(out.cx, 0);  // untouched
    ASSERT_EQ(ComputeMapLayout(wide, 1.0, true, out), 1);
    EXPECT_EQ(out.cx, 32767);
    EXPECT_LT(out.cy, 32767);
    EXPECT_DOUBLE_EQ(out.zoom, (32767 - 100) / 100.0 / 10000.0);
    EXPECT_EQ(out.cy, int(40 * out.zoom * 10000) + 100);

    const CMapFrameBands tall = Bands(0, 0, 40, 100);
    ASSERT_EQ(ComputeMapLayout(tall, 1.0, true, out), 1);
    EXPECT_EQ(out.cy, 32767);
    EXPECT_LT(out.cx, 32767);

    // A deep title band can make the other side the limiting one.
    CMapFrameBands titled = Bands(0, 0, 100, 99.9);
    titled.titleBand = 3000;
    ASSERT_EQ(ComputeMapLayout(titled, 1.0, true, out), 1);
    EXPECT_LE(out.cx, 32767);
    EXPECT_EQ(out.cy, 32767);

    // Just inside the limit nothing changes.
    ASSERT_EQ(ComputeMapLayout(Bands(0, 0, 100, 40), (32767 - 100) / 100.0 / 10000.0, false, out),
              1);
    EXPECT_LE(out.cx, 32767);
}

TEST(MapLayout, FlatExtentGivesTheSmallSquare) {
    CMapLayout out;
    ASSERT_EQ(ComputeMapLayout(Bands(0, 0, 0, 10), 0.01, false, out), 1);
    EXPECT_EQ(out.cx, 100);
    EXPECT_EQ(out.cy, 100);
}

TEST(MapLayout, FitZoomShowsTheExtent) {
    // The empty-data extent in a 2000 x 1500 logical window.
    CMapExtent none;
    none.Finish();
    CMapFrameBands b;
    b.min = none.min;
    b.max = none.max;
    const double zoom = ComputeMapFitZoom(b, 2000, 1500);
    EXPECT_DOUBLE_EQ(zoom, (1500 - 100) / 199.999998 / 10000.0);
    CMapLayout out;
    ASSERT_EQ(ComputeMapLayout(b, zoom, true, out), 1);
    EXPECT_LE(out.cy, 1500);

    // A single point fits too.
    CMapExtent one;
    one.Add(5, 5, 0);
    one.Finish();
    b.min = one.min;
    b.max = one.max;
    EXPECT_DOUBLE_EQ(ComputeMapFitZoom(b, 2100, 1100), 1000 / 200.0 / 10000.0);

    // No room or no extent: the tiny zoom.
    EXPECT_EQ(ComputeMapFitZoom(b, 50, 50), 1e-6);
    EXPECT_EQ(ComputeMapFitZoom(Bands(0, 0, 0, 1), 2000, 2000), 1e-6);
}

TEST(MapPageTiling, PagesInRowOrder) {
    // 2.5 page widths and 1.2 page heights.
    const CMapPageTiling t = TileMapPages(2500, 1440, 1000, 1200);
    EXPECT_EQ(t.nx, 3);
    EXPECT_EQ(t.ny, 2);
    ASSERT_EQ(t.Count(), 6);
    const int expected[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(t.Column(p), expected[p][0]) << p;
        EXPECT_EQ(t.Row(p), expected[p][1]) << p;
    }
    // Smaller than a page: one page; no page size: one page.
    EXPECT_EQ(TileMapPages(999, 10, 1000, 1200).Count(), 1);
    EXPECT_EQ(TileMapPages(0, 0, 1000, 1200).Count(), 1);
    EXPECT_EQ(TileMapPages(5000, 5000, 0, 0).Count(), 1);
}

TEST(OrthoPart, OnePixelToSpareWithinTheImage) {
    COrthoPlacement img;
    img.width = 100;
    img.height = 50;
    img.pixelX = img.pixelY = 0.5;
    img.x0 = 10;
    img.y0 = 20;  // top at 45
    // A window over columns 10.2 .. 30.6 and rows 4.4 .. 20.
    COrthoPart p = ComputeOrthoPart(img, 15.1, 42.8, 25.3, 35.0);
    EXPECT_EQ(p.col0, 9);
    EXPECT_EQ(p.col1, 32);
    EXPECT_EQ(p.row0, 3);
    EXPECT_EQ(p.row1, 21);
    EXPECT_DOUBLE_EQ(p.left, 14.5);
    EXPECT_DOUBLE_EQ(p.top, 43.5);
    EXPECT_DOUBLE_EQ(p.right, 26.0);
    EXPECT_DOUBLE_EQ(p.bottom, 34.5);

    // A window larger than the image takes all of it.
    p = ComputeOrthoPart(img, 0, 100, 200, 0);
    EXPECT_EQ(p.col0, 0);
    EXPECT_EQ(p.row0, 0);
    EXPECT_EQ(p.col1, 100);
    EXPECT_EQ(p.row1, 50);

    // The image wholly right of the window: a one-pixel sliver at its left edge.
    p = ComputeOrthoPart(img, 0, 40, 5, 30);
    EXPECT_EQ(p.col0, 0);
    EXPECT_EQ(p.col1, 1);
    EXPECT_DOUBLE_EQ(p.right, 10.5);

    // A window wholly right of the image: the part begins past the image (nothing to draw).
    p = ComputeOrthoPart(img, 80, 40, 90, 30);
    EXPECT_GE(p.col0, p.col1);
}

TEST(OrderByDepth, AscendingWithTiesInIndexOrder) {
    const std::vector<double> depths = {3.5, -1.0, 0.0, 3.5, -0.0, 1e300, -1e-300, -2.0, 0.0, 3.5};
    std::vector<int> expected(depths.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return depths[size_t(a)] < depths[size_t(b)]; });
    EXPECT_EQ(OrderByDepth(depths), expected);
    EXPECT_TRUE(OrderByDepth({}).empty());
    // Many values sharing their high bits, as the heights of one surface do.
    std::vector<double> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(100.0 + (i * 7919 % 1000) * 0.001);
    std::vector<int> order = OrderByDepth(many);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [&](int a, int b) {
        return many[size_t(a)] < many[size_t(b)] || (many[size_t(a)] == many[size_t(b)] && a < b);
    }));
}

TEST(Shading, EdgeOnAndFacingTheLight) {
    EXPECT_EQ(ShadeIntensity(0.0), 102);
    EXPECT_EQ(ShadeIntensity(1.0), 240);
    EXPECT_EQ(ShadeIntensity(0.5), 171);
    EXPECT_EQ(ShadeIntensity(5.0), 255);
    EXPECT_EQ(ShadeIntensity(-5.0), 0);
    EXPECT_EQ(ShadeColor(0xFFFFFF, 102), 0x666666u);
    EXPECT_EQ(ShadeColor(0x0000FF, 240), 0x0000F0u);
    EXPECT_EQ(ShadeColor(0x804020, 255), 0x804020u);
}

}  // namespace
