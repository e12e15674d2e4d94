// Folding angles in degrees into one turn, and signed differences the short way round, at
// multiples of a turn and far beyond.
#include "instrument/geometry/angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NormalizeAngle360, FoldsIntoOneTurn) {
    struct Case {
        double in, out;
    };
    // The last two inputs lie a million turns away from the range, where an error in the folding
    // would add up.
    const Case cases[] = {{-720.5, 359.5}, {360.0, 0.0}, {0.0, 0.0},         {359.75, 359.75},
                          {-0.25, 359.75}, {725.0, 5.0}, {360e6 + 5.0, 5.0}, {-360e6 - 5.0, 355.0}};
    for (const Case& c : cases) {
        double a = c.in;
        NormalizeAngle360(a);
        EXPECT_NEAR(a, c.out, 1e-6) << c.in;
        // The tolerance alone would let 360 or a tiny negative value pass, so these two lines pin
        // the half-open range.
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 360.0);
    }
    double nan = std::nan("");
    NormalizeAngle360(nan);  // returns rather than looping
    EXPECT_TRUE(std::isnan(nan));
}

TEST(SignedAngleDiff, ShortWayRoundWithItsSign) {
    struct Case {
        double a, b, d;
    };
    // At exactly half a turn the result has the opposite sign of b − a: 0 to 180 gives -180, and
    // 180 to 0 gives 180.
    const Case cases[] = {
        {350, 10, 20}, {10, 350, -20}, {0, 180, -180}, {180, 0, 180},  {90, 90, 0},
        {-10, 10, 20}, {370, 5, -5},   {0, 179, 179},  {0, 181, -179}, {45, 30, -15},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SignedAngleDiff(c.a, c.b), c.d) << c.a << " " << c.b;
    // 1.0 + 1e-16 rounds to 1.0 in a double, so both arguments are equal.
    EXPECT_EQ(SignedAngleDiff(1.0, 1.0 + 1e-16), 0.0);
}

TEST(AngleDiffs, IntoOneSignedTurn) {
    // The first function counts upwards and the second downwards, so for the same pair their
    // results differ by 360.
    EXPECT_DOUBLE_EQ(AngleDiff360(10, 350), 340);
    EXPECT_DOUBLE_EQ(AngleDiff360(350, 10), 20);
    EXPECT_DOUBLE_EQ(AngleDiffNeg360(350, 10), -340);
    EXPECT_DOUBLE_EQ(AngleDiffNeg360(10, 350), -20);
    EXPECT_DOUBLE_EQ(ComplementAngle90(100), 350);
    EXPECT_DOUBLE_EQ(ComplementAngle90(30), 60);
}

}  // namespace
