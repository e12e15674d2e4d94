// Labelling edge chains in hand-drawn edge images: short chains dropped, labels in raster order
// and reused, open-chain statistics, loops and the outermost rows and columns left alone.
#include "image/features/label_edge.h"

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A row-major mask of bytes, 0 for no edge and 1 for an edge pixel. Set does not check its
// coordinates, so a test must keep its shapes inside width and height.
struct EdgeImage {
    int width, height;
    std::vector<uint8_t> px;
    EdgeImage(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, 0) {}
    void Set(int x, int y) { px[static_cast<size_t>(y) * width + x] = 1; }
    // Marks x0 to x0 + length - 1 on row y: Run(3, 4, 5) sets columns 3 to 7.
    void Run(int x0, int y, int length) {
        for (int x = x0; x < x0 + length; ++x)
            Set(x, y);
    }
    // The thin diamond |x - cx| + |y - cy| = r (4r pixels, each with two neighbours).
    void Diamond(int cx, int cy, int r) {
        // Each of the four lines draws one side, starting from its own corner (top, right, bottom,
        // left). Since t stops before r, no corner is set twice, so r = 6 gives exactly 24 pixels.
        for (int t = 0; t < r; ++t) {
            Set(cx + t, cy - r + t);
            Set(cx + r - t, cy + t);
            Set(cx - t, cy + r - t);
            Set(cx - r + t, cy - t);
        }
    }
};

// Neighbours count in all eight directions. Equal points are excluded, so a trace that repeats a
// point does not pass as connected.
bool Adjacent(CPoint a, CPoint b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && !(a == b);
}

// The trace holds every pixel of the label once, each next to the one before.
void ExpectGaplessTrace(const CLabelingEdge& lab, int label) {
    // Points() holds the chain traced last and PixelCount comes from the statistics, so callers
    // run CollectStats and TraceChain(label) first. A failed ASSERT here leaves only this helper;
    // the calling test goes on.
    const auto& pts = lab.Points();
    ASSERT_EQ(static_cast<int>(pts.size()), lab.PixelCount(label));
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(lab.LabelAt(pts[i].x, pts[i].y), label);
        // The insert reports false for a pixel already in the set. With no repeats, the right
        // label everywhere and a size equal to the pixel count, the trace must cover the whole
        // chain.
        EXPECT_TRUE(seen.insert({pts[i].x, pts[i].y}).second) << "pixel visited twice";
        if (i > 0) {
            EXPECT_TRUE(Adjacent(pts[i - 1], pts[i])) << "gap after point " << i - 1;
        }
    }
}

TEST(LabelingEdge, EmptyImageLabelsNothing) {
    EdgeImage img(16, 12);
    CLabelingEdge lab;
    ASSERT_EQ(lab.Label(img.px.data(), img.width, img.height, 4), 1);
    // Label 1 is the mark of dropped pixels and real chains start at 2, so a highest label of 1
    // means that no chain was kept.
    EXPECT_EQ(lab.HighestLabel(), 1);
    EXPECT_EQ(lab.CollectStats(100000), 1);
}

// The minimum is exclusive: 4 pixels with a minimum of 4 are dropped and read as 1, while 5 pixels
// are kept as label 2. With a minimum of 0 even a single pixel is a chain.
TEST(LabelingEdge, ChainsOfAtMostMinimumLengthAreDropped) {
    struct Case {
        int length, minLength;
        int expectedLabel;
    } cases[] = {{4, 4, 1}, {5, 4, 2}, {2, 2, 1}, {3, 2, 2}, {1, 0, 2}};
    for (const Case& c : cases) {
        EdgeImage img(20, 8);
        img.Run(3, 4, c.length);
        CLabelingEdge lab;
        ASSERT_EQ(lab.Label(img.px.data(), img.width, img.height, c.minLength), 1);
        for (int x = 3; x < 3 + c.length; ++x) {
            EXPECT_EQ(lab.LabelAt(x, 4), c.expectedLabel)
                << "length " << c.length << ", minimum " << c.minLength;
        }
        EXPECT_EQ(lab.HighestLabel(), c.expectedLabel == 1 ? 1 : 2);
    }
}

TEST(LabelingEdge, LabelsFollowRasterOrderAndDroppedNumbersAreReused) {
    EdgeImage img(30, 10);
    // Rows 2 and 6 are too far apart to touch, so these are two chains, and both exceed the
    // minimum of 4.
    img.Run(2, 2, 8);  // first in raster order
    img.Run(4, 6, 9);
    CLabelingEdge lab;
    ASSERT_EQ(lab.Label(img.px.data(), img.width, img.height, 4), 1);
    EXPECT_EQ(lab.LabelAt(2, 2), 2);
    EXPECT_EQ(lab.LabelAt(4, 6), 3);
    EXPECT_EQ(lab.HighestLabel(), 3);

    // The same lab object is used again, so labels of the first image must not survive. The
    // 3-pixel run is dropped and its number 2 goes to the run on row 6.
    EdgeImage shortFirst(30, 10);
    shortFirst.Run(2, 2, 3);
    shortFirst.Run(4, 6, 9);
    ASSERT_EQ(lab.Label(shortFirst.px.data(), 30, 10, 4), 1);
    EXPECT_EQ(lab.LabelAt(2, 2), 1);
    EXPECT_EQ(lab.LabelAt(4, 6), 2);
    EXPECT_EQ(lab.HighestLabel(), 2);
}

TEST(LabelingEdge, OpenChainStatisticsAndGaplessTrace) {
    // A staircase with diagonal and straight steps, ends at (3, 3) and (14, 9).
    EdgeImage img(20, 14);
    // Consecutive points touch and no others do, so every inner pixel has exactly two neighbours
    // and the chain can be followed in one way only.
    const int path[][2] = {{3, 3}, {4, 3},  {5, 4},  {6, 5},  {6, 6},  {7, 7}, {8, 7},
                           {9, 7}, {10, 8}, {11, 9}, {12, 9}, {13, 9}, {14, 9}};
    for (auto& p : path)
        img.Set(p[0], p[1]);
    CLabelingEdge lab;
    ASSERT_EQ(lab.Label(img.px.data(), img.width, img.height, 4), 1);
    ASSERT_EQ(lab.CollectStats(100000), 1);
    ASSERT_EQ(lab.HighestLabel(), 2);
    EXPECT_EQ(lab.PixelCount(2), 13);
    EXPECT_TRUE(lab.HasEnds(2));
    // Of the two ends, the one met first in raster order is the first end, and the trace below has
    // to start there too.
    EXPECT_EQ(lab.FirstEnd(2), (CPoint{3, 3}));
    EXPECT_EQ(lab.SecondEnd(2), (CPoint{14, 9}));
    EXPECT_EQ(lab.MinX(2), 3);
    EXPECT_EQ(lab.MaxX(2), 14);
    EXPECT_EQ(lab.MinY(2), 3);
    EXPECT_EQ(lab.MaxY(2), 9);

    ASSERT_EQ(lab.TraceChain(2), 1);
    EXPECT_EQ(lab.CurrentLabel(), 2);
    ExpectGaplessTrace(lab, 2);
    EXPECT_EQ(lab.Points().front(), (CPoint{3, 3}));
    EXPECT_EQ(lab.Points().back(), (CPoint{14, 9}));
}

TEST(LabelingEdge, LoopStartsAtItsFirstRasterPixel) {
    EdgeImage img(24, 24);
    // The diamond spans 5 to 17 in both directions, clear of the image border. Its top (11, 5) is
    // the only pixel on row 5, hence the first in raster order.
    img.Diamond(11, 11, 6);
    CLabelingEdge lab;
    ASSERT_EQ(lab.Label(img.px.data(), img.width, img.height, 4), 1);
    ASSERT_EQ(lab.CollectStats(100000), 1);
    ASSERT_EQ(lab.HighestLabel(), 2);
    EXPECT_FALSE(lab.HasEnds(2));
    EXPECT_EQ(lab.PixelCount(2), 24);
    // A loop has no ends, yet FirstEnd still gives a pixel: the one where the trace starts.
    EXPECT_EQ(lab.FirstEnd(2), (CPoint{11, 5}));
    ASSERT_EQ(lab.TraceChain(2), 1);
    ExpectGaplessTrace(lab, 2);
    EXPECT_EQ(lab.Points().front(), (CPoint{11, 5}));
    // ExpectGaplessTrace compares successive points only, so the step from the last point back to
    // the first is checked here.
    EXPECT_TRUE(Adjacent(lab.Points().back(), lab.Points().front())) << "loop not closed";
}

TEST(LabelingEdge, OutermostRowsAndColumnsAreNeverLabelled) {
    EdgeImage img(12, 10);
    img.Run(0, 0, 12);  // top row
    img.Run(0, 9, 12);  // bottom row
    for (int y = 0; y < 10; ++y)
        img.Set(11, y);  // right column
    // Covers columns 0 to 10 and so touches the set pixels of column 11. If border pixels took
    // part, this run would join the frame drawn above.
    img.Run(0, 5, 11);   // runs from the left border into the right one
    CLabelingEdge lab;
    ASSERT_EQ(lab.Label(img.px.data(), img.width, img.height, 2), 1);
    ASSERT_EQ(lab.CollectStats(100000), 1);
    // Border pixels read 0, not the 1 of a dropped chain, although they are set in the image.
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(lab.LabelAt(x, 0), 0);
        EXPECT_EQ(lab.LabelAt(x, 9), 0);
    }
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(lab.LabelAt(0, y), 0);
        EXPECT_EQ(lab.LabelAt(11, y), 0);
    }
    // The interior part of the row-5 run is one chain.
    EXPECT_EQ(lab.LabelAt(1, 5), 2);
    EXPECT_EQ(lab.LabelAt(10, 5), 2);
    // The run has 11 pixels; without (0, 5) on the border, columns 1 to 10 remain.
    EXPECT_EQ(lab.PixelCount(2), 10);
}

// Images less than 3 pixels wide or high have no interior at all, and 3 x 3 has one interior
// pixel, so at most one chain, label 2, can arise.
TEST(LabelingEdge, TinyImagesAndLimits) {
    struct Case {
        int width, height;
    } sizes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {3, 3}};
    for (const Case& c : sizes) {
        std::vector<uint8_t> full(static_cast<size_t>(c.width) * c.height, 1);
        CLabelingEdge lab;
        ASSERT_EQ(lab.Label(full.data(), c.width, c.height, 0), 1);
        ASSERT_EQ(lab.CollectStats(100000), 1);
        EXPECT_LE(lab.HighestLabel(), 2) << c.width << "x" << c.height;
    }
    CLabelingEdge lab;
    uint8_t one = 1;
    // These calls must come before the successful Label below, because they check that a refused
    // image leaves nothing for CollectStats or TraceChain to work on.
    EXPECT_EQ(lab.Label(&one, 0, 5, 4), 0);
    EXPECT_EQ(lab.Label(nullptr, 5, 5, 4), 0);
    EXPECT_EQ(lab.CollectStats(100000), 0) << "nothing labelled";
    EXPECT_EQ(lab.TraceChain(2), 0);

    EdgeImage img(30, 10);
    img.Run(2, 2, 8);
    img.Run(4, 6, 9);
    ASSERT_EQ(lab.Label(img.px.data(), 30, 10, 4), 1);
    EXPECT_EQ(lab.CollectStats(3), 0) << "highest label 3 needs a limit of 4";
    EXPECT_EQ(lab.CollectStats(4), 1);
    // Label 1 marks dropped pixels and 4 lies beyond the highest label 3, so neither names a chain
    // to trace.
    EXPECT_EQ(lab.TraceChain(1), 0);
    EXPECT_EQ(lab.TraceChain(4), 0);
}

}  // namespace
