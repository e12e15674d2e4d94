// The clip volume's windowless arithmetic: slider positions from the steps per unit, intervals
// kept inside the data and never crossing, and points on a face counted inside.
#include "dialogs/clip_volume.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipVolumeTest, BoxSlidersFollowTheStepsPerUnit) {
    // Extent 0..10 with 2 steps per unit (a zoom of 4).
    const clip::SliderAxis s = clip::BoxSliders(2.5, 10.0, 0.0, 10.0, 2.0);
    EXPECT_EQ(s.range, 20);
    EXPECT_EQ(s.lower, 5);
    EXPECT_EQ(s.upper, 20);
    const struct {
        int p;
        double lower, upper;
    } positions[] = {{0, 0.0, 0.0}, {5, 2.5, 2.5}, {20, 10.0, 10.0}};
    for (const auto& c : positions) {
        EXPECT_DOUBLE_EQ(clip::LowerAt(c.p, 0, 20, 0.0, 10.0), c.lower) << c.p;
        EXPECT_DOUBLE_EQ(clip::UpperAt(c.p, 0, 20, 0.0, 10.0), c.upper) << c.p;
    }
    // A slider without range stands for the ends.
    EXPECT_DOUBLE_EQ(clip::LowerAt(0, 0, 0, 3.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(clip::UpperAt(0, 0, 0, 3.0, 7.0), 7.0);
}

TEST(ClipVolumeTest, IntervalsAreKeptInsideTheDataAndNeverCross) {
    const struct {
        double lower, upper, wantLower, wantUpper;
    } cases[] = {{-5, 20, 0, 10}, {8, 3, 3, 8}, {12, 15, 10, 10}, {2, 4, 2, 4}};
    for (const auto& c : cases) {
        double lo = c.lower, hi = c.upper;
        clip::ClampInterval(lo, hi, 0.0, 10.0);
        EXPECT_DOUBLE_EQ(lo, c.wantLower) << c.lower << " " << c.upper;
        EXPECT_DOUBLE_EQ(hi, c.wantUpper) << c.lower << " " << c.upper;
    }
}

TEST(ClipVolumeTest, PointsOnAFaceAreInsideAndJustOutsideAreNot) {
    const CXYZ0 lower(0, 0, 0), upper(10, 10, 10);
    EXPECT_TRUE(clip::IsInsideBox(lower, upper, 10, 5, 0));
    EXPECT_TRUE(clip::IsInsideBox(lower, upper, 0, 0, 0));
    EXPECT_FALSE(clip::IsInsideBox(lower, upper, 10 + 1e-10, 5, 5));
    EXPECT_FALSE(clip::IsInsideBox(lower, upper, 5, -1e-10, 5));
    EXPECT_TRUE(clip::IsInsideSlice(lower, upper, 1, 99, 10, -99));
    EXPECT_FALSE(clip::IsInsideSlice(lower, upper, 1, 5, 10 + 1e-10, 5));
    EXPECT_FALSE(clip::IsInsideSlice(lower, upper, 3, 5, 5, 5));
}

}  // namespace
