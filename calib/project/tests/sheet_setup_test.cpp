// The sheet set-up: the A1 control points, sheet names and the pixel size from the sensor.
#include "calib/project/sheet_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace lensfit {
namespace {

// The 165 points are 25 mark points, five marks with four neighbours each, followed by 140 grid
// targets numbered 101 to 240. The grid has 15 columns and 11 rows, and 25 of its 165 places are
// left out for the marks and their grid neighbours.
TEST(SheetSetup, A1ControlPointsInOrder) {
    const SheetSize* a1 = FindSheetSize("A1");
    ASSERT_NE(a1, nullptr);
    std::vector<CPoint3D> p = MakeSheetControlPoints(*a1);
    // An ASSERT, because the loops below index p up to 164 and would run past the end of a shorter
    // vector.
    ASSERT_EQ(p.size(), 165u);
    std::vector<int> head;
    for (int i = 0; i < 25; ++i)
        head.push_back(p[i].number);
    EXPECT_EQ(head,
              (std::vector<int>{1,   2,   3,   4,   5,   -11, -21, -31, -41, -12, -22, -32, -42,
                                -13, -23, -33, -43, -14, -24, -34, -44, -15, -25, -35, -45}));
    for (int i = 25; i < 165; ++i)
        EXPECT_EQ(p[i].number, 101 + (i - 25));
    // A number that is not found records a failure and yields a default point, so the remaining
    // spots are still checked. An ASSERT macro cannot stand here, as it needs a function returning
    // void.
    auto at = [&](int number) {
        for (const CPoint3D& c : p)
            if (c.number == number)
                return c;
        ADD_FAILURE() << number;
        return CPoint3D{};
    };
    struct Spot {
        int number;
        double x, y;
    } spots[] = {
        {101, 0.0, 0.0},
        {115, 0.7, 0.0},
        {240, 0.7, -0.47059},
        {5, 0.35, -0.235295},
        {1, 0.15, -0.141177},
        {4, 0.55, -0.329413},
        {-11, 0.15 + 0.04441176470588236, -0.141177},
        {-21, 0.15 - 0.04441176470588236, -0.141177},
        {-31, 0.15, -0.141177 + 0.04215702083333333},
        {-45, 0.35, -0.235295 - 0.04215702083333333},
        // Row 2 leaves out (3, 2) and (11, 2), the neighbours above marks 1 and 2.
        {133, 0.1, -0.094118},
        {134, 0.2, -0.094118},
        // Row 3 also leaves out the marks' left and right neighbours.
        {145, 0.05, -0.141177},
        {146, 0.25, -0.141177},
    };
    for (const Spot& s : spots) {
        CPoint3D c = at(s.number);
        EXPECT_NEAR(c.x, s.x, 1e-12) << s.number;
        EXPECT_NEAR(c.y, s.y, 1e-12) << s.number;
        EXPECT_EQ(c.z, 0.0);
    }
    // No grid target lies on a mark or next to one.
    std::set<std::pair<long, long>> seen;
    // Metres become whole micrometres (0.05 gives 50000), and insert reports false in `second`
    // when that pair is already present.
    for (const CPoint3D& c : p)
        EXPECT_TRUE(seen.insert({std::lround(c.x * 1e6), std::lround(c.y * 1e6)}).second)
            << c.number;
}

TEST(SheetSetup, SheetNamesAndComboTexts) {
    ASSERT_EQ(SheetSizes().size(), 8u);
    const char* names[] = {"A0", "A1", "A3", "A4", "B5", "B6", "B7", "LT"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(SheetSizes()[i].name, names[i]);
        EXPECT_EQ(MakeSheetControlPoints(SheetSizes()[i]).size(), 165u);
    }
    // Names are case sensitive. A combo text may carry more text after the name, but "A" alone
    // matches no sheet.
    EXPECT_EQ(FindSheetSize("a1"), nullptr);
    EXPECT_EQ(SheetFromComboText("a1"), nullptr);
    EXPECT_EQ(SheetFromComboText("A1anything"), FindSheetSize("A1"));
    EXPECT_EQ(SheetFromComboText("A"), nullptr);
    EXPECT_EQ(FindSheetSize("LT")->scale, FindSheetSize("A4")->scale);
    EXPECT_EQ(FindSheetSize("A3")->textId, 2148u);
}

// For the inch mode the diagonal is factor * A / B: 1/2.7 gives 17.82 / 2.7 = 6.6 mm, over a pixel
// diagonal of 4080 that is about 1.618 micrometres, expected as 1.6. The millimetre mode is width
// over pixels: 6.4 mm / 1600 = 4.0 micrometres.
TEST(SheetSetup, PixelSizeFromTheSensor) {
    struct Case {
        PixelSizeInput in;
        unsigned message;
        double xr;
    } cases[] = {
        {{pixel_mode::kEntered, 1.55, 1.65, 0, 0, 0, 0, 0, 0}, 0, 1.55},
        {{pixel_mode::kSensorMm, 0, 0, 6.4, 4.8, 0, 0, 1600, 1200}, 0, 4.0},
        {{pixel_mode::kSensorInch, 0, 0, 0, 0, 1.0, 2.7, 3264, 2448}, 0, 1.6},
        {{pixel_mode::kSensorInch, 0, 0, 0, 0, 1.0, 1.0, 4000, 3000}, 0, 3.2},  // 16 mm
        {{pixel_mode::kSensorInch, 0, 0, 0, 0, 1.0, 1.7, 4000, 3000}, 0, 1.9},  // 16.5 mm
        {{pixel_mode::kSensorInch, 0, 0, 0, 0, 1.0, 2.0, 4000, 3000}, 0, 1.6},  // 16 mm
        {{pixel_mode::kSensorInch, 0, 0, 0, 0, 1.0, 3.0, 4000, 3000}, 0, 1.2},  // 18 mm
        {{pixel_mode::kSensorMm, 0, 0, 6.4, 4.8, 0, 0, 1600, 0}, 2059, 0},
        {{pixel_mode::kSensorInch, 0, 0, 0, 0, 1.0, 2.7, 0, 2448}, 2059, 0},
        {{pixel_mode::kAutomatic, 0, 0, 0, 0, 0, 0, 1600, 1200}, 2060, 0},
        {{-1, 0, 0, 0, 0, 0, 0, 1600, 1200}, 2060, 0},
    };
    for (const Case& c : cases) {
        // The -7 is a marker that no case expects as a result, so the check in the else branch
        // shows that a failing call leaves xr untouched.
        double xr = -7, yr = -7;
        EXPECT_EQ(CalculatePixelSize(c.in, xr, yr), c.message) << c.in.mode;
        if (c.message == 0) {
            EXPECT_NEAR(xr, c.xr, 1e-12) << c.in.mode << " " << c.in.inchB;
            // Only entered sizes may differ by axis (1.55 and 1.65 here); computed pixels are
            // square.
            if (c.in.mode != pixel_mode::kEntered) {
                EXPECT_EQ(yr, xr);
            }
        } else {
            EXPECT_EQ(xr, -7);
        }
    }
    EXPECT_EQ(InchDiagonalFactor(0.37037), 17.82);
    EXPECT_EQ(InchDiagonalFactor(0.5), 16.0);
    EXPECT_EQ(InchDiagonalFactor(0.349), 18.0);
}

}  // namespace
}  // namespace lensfit
