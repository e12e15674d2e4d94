// The Moravec interest operator on small drawn images.
#include "calib/image/moravec.h"

#include <gtest/gtest.h>

#include <vector>

namespace lensfit {
namespace {

struct Grey {
    int w;
    int h;
    std::vector<uint8_t> pixels;
    Grey(int w, int h, uint8_t value) : w(w), h(h), pixels(static_cast<size_t>(w) * h, value) {}
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }
};

struct Interest {
    std::vector<uint8_t> diff;
    std::vector<uint8_t> values;
    int at(const Grey& g, int x, int y) const { return values[static_cast<size_t>(y) * g.w + x]; }
};

Interest Compute(const Grey& g, int threshold = 7) {
    Interest r;
    r.diff.assign(4 * g.pixels.size(), 0);
    r.values.assign(g.pixels.size(), 0xEE);
    CMorabec::ComputeInterest(g.pixels.data(), r.diff.data(), r.values.data(), g.w, g.h, 0, 0, g.w,
                              g.h, threshold);
    return r;
}

int Count(const Interest& r) {
    int n = 0;
    for (uint8_t v : r.values)
        n += v != 0;
    return n;
}

TEST(Moravec, UniformImagesAndStraightEdgesHaveNoInterest) {
    Grey uniform(40, 30, 120);
    Interest r = Compute(uniform);
    EXPECT_EQ(Count(r), 0);
    EXPECT_EQ(CMorabec::SuppressNonMaxima(r.values.data(), 40, 30, 0, 0, 40, 30, 3), 0);

    // Dark above, bright below: along the edge nothing changes, so no window has a
    // minimum above 0.
    Grey edge(40, 30, 10);
    for (int y = 15; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            edge.at(x, y) = 200;
    EXPECT_EQ(Count(Compute(edge)), 0);
    Grey vertical(40, 30, 10);
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            vertical.at(x, y) = 200;
    EXPECT_EQ(Count(Compute(vertical)), 0);
}

TEST(Moravec, TheCornerOfABrightSquareIsFound) {
    Grey g(60, 50, 20);
    for (int y = 20; y < 50; ++y)
        for (int x = 25; x < 60; ++x)
            g.at(x, y) = 220;
    Interest r = Compute(g);
    EXPECT_GT(r.at(g, 25, 20), 0);
    EXPECT_EQ(r.at(g, 40, 20), 0);  // on the top edge, away from the corner
    EXPECT_EQ(r.at(g, 25, 35), 0);  // on the left edge
    const int n = CMorabec::SuppressNonMaxima(r.values.data(), g.w, g.h, 0, 0, g.w, g.h, 3);
    ASSERT_GE(n, 1);
    std::vector<int> v(static_cast<size_t>(n));
    std::vector<int> xs(static_cast<size_t>(n));
    std::vector<int> ys(static_cast<size_t>(n));
    CMorabec::CollectPoints(r.values.data(), g.w, g.h, 0, 0, g.w, g.h, v.data(), xs.data(),
                            ys.data(), 3);
    CMorabec::SortByValue(v.data(), xs.data(), ys.data(), n);
    EXPECT_NEAR(xs[0], 25, 1);
    EXPECT_NEAR(ys[0], 20, 1);
}

TEST(Moravec, TheThresholdIsStrict) {
    // A single bright pixel at (10, 10): the window centred one pixel to its right sees it
    // once in planes 0 and 1 and twice in 2 and 3, so its minimum is the spot's contrast.
    for (const auto& [contrast, expected] : {std::pair{63, 0}, std::pair{64, 7}}) {
        Grey g(24, 24, 50);
        g.at(10, 10) = static_cast<uint8_t>(50 + contrast);
        const Interest r = Compute(g);
        EXPECT_EQ(r.at(g, 11, 10), expected) << "minimum " << contrast;
        // At the spot itself every plane sees it twice.
        EXPECT_EQ(r.at(g, 10, 10), 2 * contrast / 9);
    }
    // Outside the window centres the interest image is cleared.
    Grey g(24, 24, 50);
    g.at(10, 10) = 200;
    EXPECT_EQ(Compute(g).at(g, 2, 2), 0);
}

TEST(Moravec, SuppressionKeepsTheLaterOfTwoEqualMaxima) {
    const int w = 30;
    const int h = 20;
    std::vector<uint8_t> interest(static_cast<size_t>(w) * h, 0);
    interest[10 * w + 10] = 40;
    interest[10 * w + 12] = 40;  // closer than r = 3 in the same row
    interest[10 * w + 11] = 5;
    EXPECT_EQ(CMorabec::SuppressNonMaxima(interest.data(), w, h, 0, 0, w, h, 3), 1);
    EXPECT_EQ(interest[10 * w + 10], 0);
    EXPECT_EQ(interest[10 * w + 11], 0);
    EXPECT_EQ(interest[10 * w + 12], 40);
}

TEST(Moravec, SelectionSortsAndKeepsPointsApart) {
    int values[] = {30, 90, 60, 90};
    int xs[] = {0, 100, 114, 300};
    int ys[] = {0, 50, 50, 50};
    CMorabec::SortByValue(values, xs, ys, 4);
    EXPECT_EQ(values[0], 90);
    EXPECT_EQ(xs[0], 100);  // the first of the equal values first
    EXPECT_EQ(xs[1], 300);
    EXPECT_EQ(xs[2], 114);
    int ov[4];
    int ox[4];
    int oy[4];
    // (114, 50) lies 14 pixels from the stronger (100, 50).
    EXPECT_EQ(CMorabec::SelectSeparated(values, xs, ys, ov, ox, oy, 4, 200, 15), 3);
    EXPECT_EQ(ox[0], 100);
    EXPECT_EQ(ox[1], 300);
    EXPECT_EQ(ox[2], 0);
    EXPECT_EQ(CMorabec::SelectSeparated(values, xs, ys, ov, ox, oy, 4, 200, 14), 4);
    EXPECT_EQ(CMorabec::SelectSeparated(values, xs, ys, ov, ox, oy, 4, 2, 15), 2);
}

}  // namespace
}  // namespace lensfit
