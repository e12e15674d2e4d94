// Cloud helpers: angles by quadrant, polar coordinates, the lower median and text columns.
#include "pointcloud/cloud_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/exceptions.h"
#include "pointcloud/cloud.h"

namespace {

// Checks the free angle and median functions and the static helpers of CPtCldEx on values small
// enough to work out by hand. Angles are in degrees, and normalised ones lie above -180 and up to
// 180 inclusive, so -180 itself becomes 180.
TEST(CloudAngles, NormalizeAndDifference) {
    const double cases[][2] = {{180, 180}, {-180, 180}, {540, 180},  {-190, 170},
                               {0, 0},     {359, -1},   {-540, 180}, {3600 + 90, 90}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NormalizeAngle180(c[0]), c[1]) << c[0];
    // Second minus first, normalised: 10 - 350 = -340, which becomes 20.
    EXPECT_DOUBLE_EQ(AngleDifference180(350, 10), 20);
    EXPECT_DOUBLE_EQ(AngleDifference180(10, 350), -20);
}

TEST(CloudAngles, DirectionAnglesByQuadrant) {
    struct Case {
        CXYZ0 target;
        double height, horizontal, zenith;
    };
    // The height is taken off the target's z: for (2, 0, 3) with height 1 the rise is 2 over a
    // distance of 2, so the zenith angle is 45.
    const Case cases[] = {
        {{0, -5, 0}, 0, 270, 90},
        {{3, 4, 5}, 0, 53.13010235415598, 45},
        {{-3, 4, 0}, 0, 126.86989764584402, 90},
        {{-3, -4, 0}, 0, 233.13010235415598, 90},
        {{3, -4, 0}, 0, 306.86989764584402, 90},
        {{0, 2, 0}, 0, 90, 90},
        {{2, 0, 3}, 1, 0, 45},
        {{0, 0, 7}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, outside the expected results, so an output left unset fails.
        double zenith = -1;
        double horizontal = -1;
        EXPECT_TRUE(
            CPtCldEx::DirectionAngles(CXYZ0(0, 0, 0), c.target, c.height, zenith, horizontal));
        EXPECT_NEAR(horizontal, c.horizontal, 1e-9) << c.target.x << "," << c.target.y;
        EXPECT_NEAR(zenith, c.zenith, 1e-9) << c.target.x << "," << c.target.y;
    }
}

TEST(CloudAngles, PolarToXYZ) {
    PTCLD_POINT p;
    p.intensity = 9;
    // At zenith 0 the horizontal angle 123 has no effect, and the distance 2 goes wholly into z: 3
    // + 2 = 5.
    EXPECT_TRUE(CPtCldEx::PolarToXYZ(p, 123, 0, 2, 1, 2, 3));
    EXPECT_DOUBLE_EQ(p.x, 1);
    EXPECT_DOUBLE_EQ(p.y, 2);
    EXPECT_DOUBLE_EQ(p.z, 5);
    EXPECT_FLOAT_EQ(p.intensity, 9);
    CPtCldEx::PolarToXYZ(p, 90, 90, 4, 0, 0, 0);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 4, 1e-12);
    EXPECT_NEAR(p.z, 0, 1e-12);
}

TEST(CloudMedian, LowerMedianSortsInPlace) {
    std::vector<double> four{5, 1, 4, 2};
    // Sorted, the values are 1, 2, 4, 5; the lower of the middle two is returned, not their mean
    // 3.
    EXPECT_EQ(MedianOfValues(four), 2);
    EXPECT_EQ(four, (std::vector<double>{1, 2, 4, 5}));
    std::vector<double> three{3, 9, 1};
    EXPECT_EQ(MedianOfValues(three), 3);
    std::vector<double> none;
    EXPECT_THROW(MedianOfValues(none), platform::InvalidArgumentException);
}

TEST(CloudTextLine, ColumnsAndSeparator) {
    PTCLD_POINT p;
    p.x = 1.5;
    p.y = 2;
    p.z = 3;
    p.intensity = 7;
    p.R = 10;
    p.G = 20;
    p.B = 30;
    EXPECT_EQ(CPtCldEx::FormatPointLine(p, {0, 1, 2, 3}, ','),
              "1.500000,2.000000,3.000000,7.000000\n");
    // Column 7 has no value but adds a separator of its own, so three commas stand between x and
    // y.
    EXPECT_EQ(CPtCldEx::FormatPointLine(p, {0, 7, 1}, ','), "1.500000,,,2.000000\n");
    EXPECT_EQ(CPtCldEx::FormatPointLine(p, {4, 5, 6}, ' '), "10 20 30\n");
    EXPECT_EQ(CPtCldEx::FormatPointLine(p, {}, ','), "\n");
}

}  // namespace
