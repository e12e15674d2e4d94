// Axis choices, the conversion of points and cloud matrices by them, and the split of a free
// transformation matrix into scale, rotation and shift.
#include "core/geometry/axis_transform.h"

#include <gtest/gtest.h>

namespace {

// A failed parse is reported here but does not stop the calling test, which goes on with whatever
// out then holds.
std::array<CAxisChoice, 3> Choices(const CAxisChoices& texts) {
    std::array<CAxisChoice, 3> out;
    EXPECT_TRUE(ParseAxisChoices(texts, out));
    return out;
}

TEST(AxisTransform, ChoicesConvertPointsAndRefuseRepeatedAxes) {
    // Each choice names the old axis that feeds the new one: x takes 2 from y, y takes 1 from x,
    // and z takes 3 with its sign turned.
    const CXYZ0 p = ConvertPointAxes({1, 2, 3}, Choices({"Y", "X", "-Z"}));
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 1);
    EXPECT_EQ(p.z, -3);
    std::array<CAxisChoice, 3> out;
    EXPECT_FALSE(ParseAxisChoices({"X", "-X", "Z"}, out));
    EXPECT_FALSE(ParseAxisChoices({"X", "Y", "W"}, out));
    EXPECT_FALSE(ParseAxisChoices({"X", "Y", "+Z"}, out));
    EXPECT_TRUE(IsIdentityAxes({"X", "Y", "Z"}));
    EXPECT_FALSE(IsIdentityAxes({"X", "Y", "-Z"}));
}

TEST(AxisTransform, SurveyingChoicesBecomeStoredAxes) {
    struct Case {
        CAxisChoices shown, stored;
    } cases[] = {
        {{"X", "Y", "Z"}, {"X", "Y", "Z"}},
        {{"Y", "X", "-Z"}, {"Y", "X", "-Z"}},
        {{"-X", "Y", "Z"}, {"X", "-Y", "Z"}},
        {{"Z", "-Y", "X"}, {"-X", "Z", "Y"}},
    };
    // The stored form exchanges x and y both in the order of the choices and in their letters. For
    // {"Z", "-Y", "X"} the second choice, -Y, comes first as -X, Z comes second, and the third
    // choice X becomes Y.
    for (const Case& c : cases)
        EXPECT_EQ(SurveyingToStoredAxes(c.shown), c.stored) << c.shown[0] << c.shown[1];
}

TEST(AxisTransform, MatrixStepsActOnTheRowsOfTheAlignment) {
    double m[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    // The shift is added before the scaling and is scaled with the rest: (5 + 1) * 2 = 12, (6 + 2)
    // * 2 = 16, (7 + 3) * 2 = 20. The other order would give 11 in m[3].
    ShiftMatrix4(m, 1, 2, 3);
    ScaleMatrix4(m, 2, 2, 2);
    EXPECT_EQ(m[3], 12);
    EXPECT_EQ(m[7], 16);
    EXPECT_EQ(m[11], 20);
    EXPECT_EQ(m[15], 1);
    const double xToY[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    RotateMatrix4(m, xToY);
    // A cloud point (1, 0, 0) now lands at R (2 (1, 0, 0) + (12, 16, 20)).
    const double x = m[0] + m[3], y = m[4] + m[7], z = m[8] + m[11];
    // Before the turn the point lies at (14, 16, 20); turning x into y gives (-16, 14, 20).
    EXPECT_EQ(x, -16);
    EXPECT_EQ(y, 14);
    EXPECT_EQ(z, 20);
    ConvertMatrix4Axes(m, Choices({"Y", "X", "-Z"}));
    EXPECT_EQ(m[0] + m[3], 14);
    EXPECT_EQ(m[4] + m[7], -16);
    EXPECT_EQ(m[8] + m[11], -20);
    EXPECT_EQ(m[15], 1);
}

TEST(AxisTransform, SplitTransformMatrixGivesScaleRotationAndShift) {
    const double m[16] = {0, -2, 0, 10, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The upper 3x3 block is a quarter turn about z times 2, so its elements are halved in the
    // rotation while the shift of 10 stays undivided.
    const CMatrixParts parts = SplitTransformMatrix(m);
    EXPECT_DOUBLE_EQ(parts.scale, 2.0);
    EXPECT_EQ(parts.shift.x, 10);
    EXPECT_EQ(parts.rotation[1][0], 1.0);
    EXPECT_EQ(parts.rotation[0][1], -1.0);
    EXPECT_EQ(parts.rotation[2][2], 1.0);
    // Rounding that pushes an element past 1 is held to 1.
    const double over[16] = {1.0000000001, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_LE(SplitTransformMatrix(over).rotation[0][0], 1.0);
}

}  // namespace
