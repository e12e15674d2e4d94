// Folding angles in radians into one turn, down to values that round up to a whole turn, and
// the azimuth and elevation of a direction.
#include "instrument/geometry/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(InstrumentAngles, FoldsIntoOneTurn) {
    struct Case {
        double in, out;
    } cases[] = {
        {0.0, 0.0},    {kTwoPi, 0.0}, {-kPi / 2, 1.5 * kPi}, {3 * kTwoPi + 1.0, 1.0},
        {-1e-18, 0.0},  // rounds up to a whole turn, which is folded to 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NormalizeAngle2Pi(c.in), c.out, 1e-12) << c.in;
    const double far = NormalizeAngle2Pi(1e300);
    EXPECT_GE(far, 0.0);
    EXPECT_LT(far, kTwoPi);
    EXPECT_TRUE(std::isinf(NormalizeAngle2Pi(std::numeric_limits<double>::infinity())));

    double d = -30.0;
    NormalizeAngle360(d);
    EXPECT_EQ(d, 330.0);
    d = 720.0;
    NormalizeAngle360(d);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(ComplementAngle90(100.0), 350.0);
    EXPECT_EQ(ComplementAngle90(80.0), 10.0);
}

TEST(InstrumentAngles, AzimuthAndElevation) {
    const CXYZ origin(0, 0, 0);
    double elevation = 7.0, azimuth = 7.0;
    EXPECT_EQ(CalcAzimuthElevationRad(origin, CXYZ(5, 0, 0), 0.0, &elevation, &azimuth), 1);
    EXPECT_EQ(azimuth, kPi / 2);
    EXPECT_EQ(elevation, 0.0);
    EXPECT_EQ(CalcAzimuthElevationRad(origin, CXYZ(0, -5, 0), 0.0, &elevation, &azimuth), 1);
    EXPECT_EQ(azimuth, kPi);
    EXPECT_EQ(CalcAzimuthElevationRad(origin, CXYZ(-3, 0, 0), 0.0, &elevation, &azimuth), 1);
    EXPECT_EQ(azimuth, -kPi / 2);
    EXPECT_EQ(CalcAzimuthElevationRad(origin, CXYZ(1, 1, 2.5), 1.0, &elevation, &azimuth), 1);
    EXPECT_DOUBLE_EQ(azimuth, kPi / 4);
    EXPECT_DOUBLE_EQ(elevation, std::atan(1.5 / std::sqrt(2.0)));

    elevation = 7.0;
    EXPECT_EQ(CalcAzimuthElevationRad(origin, CXYZ(0, 0, 9), 0.0, &elevation, &azimuth), -1);
    EXPECT_EQ(elevation, 7.0);  // not written
    EXPECT_EQ(azimuth, 0.0);
}
