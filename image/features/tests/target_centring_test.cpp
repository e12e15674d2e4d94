// Target centring by moments on generated targets: a single pixel's centre, the threshold, noisy
// round targets within a tenth of a pixel, joined pixels only, and windows at the border.
#include "image/features/target_centring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "image/features/tests/synthetic_images.h"

namespace {

// The window is a plain row-major block without padding, so one copy fills it. The size checks
// must come first: a failed ASSERT returns before the copy could overrun the window.
void Fill(CMoment& m, const synth::Image& img) {
    ASSERT_EQ(m.Width(), img.width);
    ASSERT_EQ(m.Height(), img.height);
    std::memcpy(m.GetWindow(), img.data(), img.pixels.size());
}

TEST(Moment, SinglePixelCentreLiesHalfAPixelInside) {
    struct Case {
        int dark;
        uint8_t bg, target;
    } cases[] = {{0, 0, 255}, {0, 10, 90}, {1, 240, 3}, {1, 200, 150}};
    // Both polarities are covered, with the strongest contrast and with weaker ones. The last case
    // has a dark target of 150 on 200.
    for (const Case& c : cases) {
        synth::Image img(9, 9, c.bg);
        img.at(4, 4) = c.target;
        for (int unit : {0, 1}) {
            CMoment m(9, 9, c.dark, unit, 50);
            Fill(m, img);
            double x = 0, y = 0;
            ASSERT_EQ(m.FindCentre(x, y), 1);
            // Only one pixel is selected, so its weight cancels out and both unit settings give
            // index 4 plus the half pixel to its centre.
            EXPECT_DOUBLE_EQ(x, 4.5);
            EXPECT_DOUBLE_EQ(y, 4.5);
            ASSERT_EQ(m.FindCentreCircular(4, 4, x, y), 1);
            EXPECT_DOUBLE_EQ(x, 4.5);
            EXPECT_DOUBLE_EQ(y, 4.5);
        }
    }
}

TEST(Moment, ThresholdAtPercentageOfTheRange) {
    // Values 0 and 200 at 50 %: threshold 100, the 200 pixels are selected. At 100 % the
    // threshold equals the maximum and nothing is selected.
    synth::Image img(6, 4, 0);
    img.at(1, 1) = 200;
    img.at(4, 2) = 200;
    img.at(2, 3) = 100;  // at the threshold: not above it
    CMoment half(6, 4, 0, 1, 50);
    Fill(half, img);
    double x, y;
    ASSERT_EQ(half.FindCentre(x, y), 1);
    // Two equal pixels average to column 2.5, and the half pixel makes it 3.0. If the 100 at (2,
    // 3) were counted, x would be about 2.83.
    EXPECT_DOUBLE_EQ(x, (1 + 4) / 2.0 + 0.5);
    EXPECT_DOUBLE_EQ(y, (1 + 2) / 2.0 + 0.5);
    CMoment full(6, 4, 0, 1, 100);
    Fill(full, img);
    EXPECT_EQ(full.FindCentre(x, y), 0);
}

TEST(Moment, NoisyRoundTargetsWithinATenthOfAPixel) {
    struct Case {
        double cx, cy, radius;
        bool dark;
    } cases[] = {{15.5, 15.5, 6.0, false},
                 {15.27, 16.81, 7.3, false},
                 {14.62, 15.09, 7.4, true},
                 {16.03, 14.4, 6.6, true},
                 {15.81, 15.33, 9.1, false}};
    // The seed advances once per case, so each target has its own noise, repeatable from run to
    // run, and both unit settings measure the same image.
    unsigned seed = 1;
    for (const Case& c : cases) {
        uint8_t bg = c.dark ? 215 : 35, fg = c.dark ? 30 : 225;
        // Disc takes continuous coordinates in which pixel j covers [j, j+1). The centres reported
        // by CMoment include the same half pixel, so they compare with cx and cy directly.
        synth::Image img = synth::Disc(31, 31, c.cx, c.cy, c.radius, bg, fg);
        synth::AddNoise(img, 3.0, seed++);
        for (int unit : {0, 1}) {
            CMoment m(31, 31, c.dark ? 1 : 0, unit, 50);
            Fill(m, img);
            double x, y;
            ASSERT_EQ(m.FindCentre(x, y), 1);
            EXPECT_NEAR(x, c.cx, 0.1) << c.cx << "," << c.cy << " unit " << unit;
            EXPECT_NEAR(y, c.cy, 0.1) << c.cx << "," << c.cy << " unit " << unit;
            // The seed pixel (15, 15) lies inside every one of these discs, as the joined search
            // requires.
            ASSERT_EQ(m.FindCentreCircular(15, 15, x, y), 1);
            EXPECT_NEAR(x, c.cx, 0.1) << "circular " << c.cx << "," << c.cy;
            EXPECT_NEAR(y, c.cy, 0.1) << "circular " << c.cx << "," << c.cy;
        }
    }
}

TEST(Moment, CircularSearchCountsOnlyPixelsJoinedToTheSeed) {
    // A target at the centre and a bright blob beyond a dark ring, inside the circle.
    synth::Image img = synth::Disc(25, 25, 12.5, 12.5, 4.0, 30, 220);
    // The disc ends at 16.5 and the blob starts at column 20, so the background between them
    // breaks each line from the seed. The blob's 9 pixels against the disc's 50 or so pull the
    // whole-window centre about 1.4 pixels to the right.
    for (int y = 11; y < 14; ++y)
        for (int x = 20; x < 23; ++x)
            img.at(x, y) = 220;
    CMoment m(25, 25, 0, 0, 50);
    Fill(m, img);
    double x, y;
    ASSERT_EQ(m.FindCentre(x, y), 1);
    EXPECT_GT(x, 13.0) << "the whole-window centre is pulled towards the blob";
    ASSERT_EQ(m.FindCentreCircular(12, 12, x, y), 1);
    EXPECT_NEAR(x, 12.5, 0.05);
    EXPECT_NEAR(y, 12.5, 0.05);
}

TEST(Moment, TargetTouchingTheWindowBorder) {
    // Half a disc cut by the left border: the moment is that of the visible half, still
    // exact across the cut.
    synth::Image img = synth::Disc(21, 21, 0.0, 10.5, 6.0, 20, 230);
    CMoment m(21, 21, 0, 0, 50);
    Fill(m, img);
    double x, y;
    ASSERT_EQ(m.FindCentre(x, y), 1);
    EXPECT_NEAR(y, 10.5, 0.05);
    // The centroid of a half disc lies 4r / (3 pi) from the cut, 2.55 for r = 6. The x tolerance
    // is wider than that for y, where the shape is symmetric.
    EXPECT_NEAR(x, 4.0 * 6.0 / (3.0 * M_PI), 0.25) << "centroid of a half disc";
}

TEST(Moment, FailuresAndSmallWindows) {
    double x = -1, y = -1;
    CMoment flat(7, 7, 0, 0, 50);
    std::memset(flat.GetWindow(), 90, 49);
    // A flat window has no range between its darkest and brightest value, so both searches report
    // failure.
    EXPECT_EQ(flat.FindCentre(x, y), 0);
    EXPECT_EQ(flat.FindCentreCircular(3, 3, x, y), 0);

    CMoment low(7, 7, 0, 0, 50);
    std::memset(low.GetWindow(), 90, 49);
    low.GetWindow()[3 * 7 + 3] = 94;  // contrast 4
    // The whole-window search accepts any contrast above zero here, while the circular one needs
    // at least 5: 94 against 90 is refused and 95 is accepted.
    EXPECT_EQ(low.FindCentre(x, y), 1);
    EXPECT_EQ(low.FindCentreCircular(3, 3, x, y), 0);
    low.GetWindow()[3 * 7 + 3] = 95;
    EXPECT_EQ(low.FindCentreCircular(3, 3, x, y), 1);
    // One seed left of the window, one on the row just below it and one on the column just right
    // of it; the last valid index is 6.
    for (auto [sx, sy] : {std::pair{-1, 3}, {3, 7}, {7, 0}}) {
        EXPECT_EQ(low.FindCentreCircular(sx, sy, x, y), 0) << "seed outside the window";
    }

    // A single pixel has no contrast with anything, and a window of zero width has no pixels; both
    // must end in a plain 0.
    CMoment one(1, 1, 0, 0, 50);
    EXPECT_EQ(one.FindCentre(x, y), 0);
    EXPECT_EQ(one.FindCentreCircular(0, 0, x, y), 0);
    CMoment none(0, 5, 0, 0, 50);
    EXPECT_EQ(none.FindCentre(x, y), 0);
    // A window one row high still has a whole-window centre: column 2 and row 0, each plus a half.
    CMoment line(5, 1, 0, 0, 50);
    const uint8_t row[5] = {0, 0, 200, 0, 0};
    std::memcpy(line.GetWindow(), row, 5);
    ASSERT_EQ(line.FindCentre(x, y), 1);
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
}

TEST(Moment, LoadWindowRefusesWindowsReachingOutsideTheImage) {
    synth::Image img = synth::Disc(40, 30, 20.3, 14.8, 4.0, 20, 230);
    CMoment m(11, 11, 0, 0, 50);
    // An 11 x 11 window fits a 40 x 30 image up to left 29 and top 19, so left 30 and top 20 are
    // the first positions refused on each axis.
    for (auto [left, top] : {std::pair{-1, 0}, {0, -1}, {30, 0}, {0, 20}, {35, 25}}) {
        EXPECT_FALSE(m.LoadWindow(img.data(), 40, 30, left, top)) << left << "," << top;
    }
    // The last position that fits, which touches both the right and the bottom border.
    ASSERT_TRUE(m.LoadWindow(img.data(), 40, 30, 29, 19));
    ASSERT_TRUE(m.LoadWindow(img.data(), 40, 30, 15, 9));
    double x, y;
    ASSERT_EQ(m.FindCentre(x, y), 1);
    // The centre is relative to the window, so the window's origin is added back before comparing
    // with the image position.
    EXPECT_NEAR(x + 15, 20.3, 0.1);
    EXPECT_NEAR(y + 9, 14.8, 0.1);
}

}  // namespace

namespace {

// The circular centre by its definition, pixel by pixel: the circle's range, the polarity
// of the centre pixel, and for every pixel beyond the threshold the whole digital line
// from the seed walked.
int CircularByDefinition(const synth::Image& img, int seedX, int seedY, int unit, int percentage,
                         double& x, double& y) {
    // The largest circle that fits, measured from pixel indices and not from pixel centres. In a
    // 32 x 32 window column 0 on row 16 lies exactly on the circle and counts as inside.
    const int w = img.width, h = img.height;
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(cx, cy);
    auto inside = [&](int j, int i) { return (j - cx) * (j - cx) + (i - cy) * (i - cy) <= r * r; };
    // Starting with the bounds reversed lets the first pixel inside the circle set both.
    int lo = 255, hi = 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            if (inside(j, i)) {
                lo = std::min<int>(lo, img.at(j, i));
                hi = std::max<int>(hi, img.at(j, i));
            }
    // Too little contrast ends the search before x and y are written.
    if (hi - lo < 5)
        return 0;
    const int centre = img.at(w / 2, h / 2);
    // The centre pixel decides the polarity by the nearer extreme: with range 30 to 220 and a
    // centre of 200, 170 < 20 is false, so the target is bright. A centre exactly halfway also
    // counts as bright.
    const bool dark = centre - lo < hi - centre;
    const double span = static_cast<double>(hi - lo) * percentage / 100.0;
    // The percentage is measured from the far extreme towards the target's. For range 30 to 220 at
    // 30 % the span is 57, so the threshold is 87 for a bright target and 163 for a dark one.
    const int t = static_cast<int>(dark ? hi - span : lo + span);
    // Here the threshold itself counts as target, unlike in the summing loop below. A pixel
    // exactly at the threshold can therefore carry a line but adds nothing to the sums.
    auto target = [&](int v) { return dark ? v <= t : v >= t; };
    auto joined = [&](int j, int i) {
        // Steps one pixel along the longer axis each time and moves along the shorter axis when
        // the error exceeds half a pixel. From (0, 0) to (3, 1) it visits (0, 0), (1, 0), (2, 1)
        // and (3, 1).
        const int dx = std::abs(j - seedX), dy = std::abs(i - seedY);
        const int sx = j >= seedX ? 1 : -1, sy = i >= seedY ? 1 : -1;
        const int longer = std::max(dx, dy), shorter = std::min(dx, dy);
        int px = seedX, py = seedY, e = 0;
        // Both ends are tested, so a seed that is not on the target rejects every pixel. The
        // position reached after the last test is not read.
        for (int s = 0; s <= longer; ++s) {
            if (!target(img.at(px, py)))
                return false;
            (dx >= dy ? px : py) += dx >= dy ? sx : sy;
            e += 2 * shorter;
            if (e > longer) {
                (dx >= dy ? py : px) += dx >= dy ? sy : sx;
                e -= 2 * longer;
            }
        }
        return true;
    };
    double sum = 0, sxw = 0, syw = 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int v = img.at(j, i);
            if (!inside(j, i) || (dark ? v >= t : v <= t) || !joined(j, i))
                continue;
            // With unit set every pixel counts the same; otherwise a pixel weighs more the further
            // it is from black, or from white for a dark target.
            const double wt = unit ? 1.0 : (dark ? 255 - v : v);
            sum += wt;
            sxw += wt * j;
            syw += wt * i;
        }
    // No pixel was joined, or all weights were zero. Written this way, the test avoids the
    // division and leaves x and y alone.
    if (!(sum > 0))
        return 0;
    x = sxw / sum + 0.5;
    y = syw / sum + 0.5;
    return 1;
}

}  // namespace

// Shapes where lines from the seed leave the target (a ring's hole, a notch, a second blob,
// noise, a seed off the target) in square and oblong windows, odd and even: the centre is
// to the last bit the one the definition gives.
TEST(Moment, CircularCentreIsTheOneEveryLineWalkGives) {
    // The seeds matter as much as the shapes: (2, 3) lies outside its disc, and (20, 20) lies in
    // the hole of its ring.
    const struct Case {
        int w, h;
        const char* shape;
        int seedX, seedY;
    } cases[] = {
        {31, 31, "disc", 15, 15},  {32, 32, "disc", 14, 17}, {78, 78, "disc", 40, 37},
        {31, 31, "ring", 15, 9},   {40, 40, "ring", 20, 20}, {29, 29, "notch", 14, 14},
        {45, 45, "two", 22, 22},   {20, 14, "disc", 10, 7},  {14, 21, "notch", 7, 10},
        {33, 33, "noise", 16, 16}, {31, 31, "disc", 2, 3},   {7, 7, "disc", 3, 3},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        for (bool bright : {false, true}) {
            const uint8_t bg = bright ? 30 : 210, fg = bright ? 220 : 40;
            // The offsets keep the shape off the pixel grid and off the middle of the window, so
            // mistakes that cancel by symmetry still show.
            const double cx = c.w / 2.0 + 0.3, cy = c.h / 2.0 - 0.2;
            const double radius = 0.33 * std::min(c.w, c.h);
            synth::Image img = synth::Disc(c.w, c.h, cx, cy, radius, bg, fg);
            const std::string shape = c.shape;
            for (int i = 0; i < c.h; ++i)
                for (int j = 0; j < c.w; ++j) {
                    const double d = std::hypot(j + 0.5 - cx, i + 0.5 - cy);
                    // The hole gives the centre pixel the background grey, so the polarity follows
                    // the hole and not the ring.
                    if ((shape == "ring" && d < 0.45 * radius) ||
                        (shape == "notch" && j > cx && std::abs(i + 0.5 - cy) < 0.25 * radius))
                        img.at(j, i) = bg;
                    if (shape == "two" && std::hypot(j + 0.5 - 0.85 * c.w, i + 0.5 - 0.5 * c.h) < 3)
                        img.at(j, i) = fg;
                }
            // The noise case has ten times the spread, enough to break up many of the lines from
            // the seed.
            synth::AddNoise(img, shape == "noise" ? 40.0 : 4.0, seed++);
            for (int unit : {0, 1})
                for (int percentage : {50, 30}) {
                    // The dark flag stays 0 for dark shapes too, because the circular search takes
                    // its polarity from the centre pixel.
                    CMoment m(c.w, c.h, 0, unit, percentage);
                    Fill(m, img);
                    double x = -1, y = -1, ex = -1, ey = -1;
                    const int found = m.FindCentreCircular(c.seedX, c.seedY, x, y);
                    const int expected =
                        CircularByDefinition(img, c.seedX, c.seedY, unit, percentage, ex, ey);
                    const std::string what = shape + " " + std::to_string(c.w) + "x" +
                                             std::to_string(c.h) + (bright ? " bright" : " dark") +
                                             " unit " + std::to_string(unit) + " at " +
                                             std::to_string(percentage);
                    ASSERT_EQ(found, expected) << what;
                    if (found) {
                        // Exact equality is reasonable here: weights and indices are whole
                        // numbers, so the sums are exact in a double whatever the order of
                        // summation, and only the final division rounds.
                        EXPECT_EQ(x, ex) << what;
                        EXPECT_EQ(y, ey) << what;
                    }
                }
        }
    }
}

TEST(Moment, ALargerMinimumRangeRefusesALowContrast) {
    // Contrast 40 inside the circle: enough for the default minimum, not for 64.
    synth::Image img = synth::Disc(21, 21, 10.5, 10.5, 5.0, 120, 160);
    CMoment m(21, 21, 0, 0, 50);
    Fill(m, img);
    double x = 0, y = 0;
    EXPECT_EQ(m.FindCentreCircular(10, 10, x, y), 1);
    // The minimum is inclusive: the contrast of 160 - 120 = 40 passes at 40 and is refused from 41
    // on.
    EXPECT_EQ(m.FindCentreCircular(10, 10, x, y, 41), 0);
    EXPECT_EQ(m.FindCentreCircular(10, 10, x, y, 40), 1);
    EXPECT_EQ(m.FindCentreCircular(10, 10, x, y, 64), 0);
}
