// The point types and their small companions: arithmetic that keeps or drops a point's
// attributes, the TIN point's narrowed flags, tolerance comparisons and rounding, point-name
// increments, the last-error message and the mouse-button state.
#include "core/geometry/xyz.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/geometry/last_error.h"
#include "core/geometry/mouse_button_state.h"
#include "core/geometry/point_name.h"
#include "core/geometry/tolerance.h"
#include "platform/base/prompt.h"

namespace {

// The comparison is exact, so callers have to use coordinates whose results are exact in doubles.
void ExpectCoords(const CXYZ0& p, double x, double y, double z) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

// Each attribute gets a value different from the one ExpectDefaultAttributes looks for, so kept
// and dropped attributes can be told apart. A new attribute needs an entry here and in both checks
// below, or its loss would go unnoticed.
CXYZ Attributed() {
    CXYZ p("P7", 1.0, 2.0, 3.0);
    p.layer = "walls";
    p.u = 0.25f;
    p.v = 0.75f;
    p.off = 1;
    p.mark = 5;
    p.selected = 1;
    p.shown = 0;
    p.station = 3;
    p.note = "n";
    return p;
}

void ExpectDefaultAttributes(const CXYZ& p) {
    EXPECT_TRUE(p.layer.empty());
    EXPECT_TRUE(p.name.empty());
    EXPECT_TRUE(p.note.empty());
    EXPECT_EQ(p.u, 0.0f);
    EXPECT_EQ(p.v, 0.0f);
    EXPECT_EQ(p.off, 0);
    EXPECT_EQ(p.mark, 0);
    EXPECT_EQ(p.selected, 0);
    // A default point is visible, so shown is the one numeric attribute that does not start at 0.
    EXPECT_EQ(p.shown, 1);
    EXPECT_EQ(p.station, 0);
}

void ExpectSameAttributes(const CXYZ& p, const CXYZ& q) {
    EXPECT_EQ(p.layer, q.layer);
    EXPECT_EQ(p.name, q.name);
    EXPECT_EQ(p.note, q.note);
    EXPECT_EQ(p.u, q.u);
    EXPECT_EQ(p.v, q.v);
    EXPECT_EQ(p.off, q.off);
    EXPECT_EQ(p.mark, q.mark);
    EXPECT_EQ(p.selected, q.selected);
    EXPECT_EQ(p.shown, q.shown);
    EXPECT_EQ(p.station, q.station);
}

TEST(Xyz0, DivisionByZeroLeavesCoordinatesInPlace) {
    CXYZ0 p(4, 5, 8);
    // In-place division by zero changes nothing, while the operator that returns a new point gives
    // (0, 0, 0), as ArithmeticKeepsOrDropsAttributes shows.
    p /= 0.0;
    ExpectCoords(p, 4, 5, 8);
    p /= 2.0;
    ExpectCoords(p, 2, 2.5, 4);

    CXYZ0 q(4, 5, 8);
    // A zero divisor affects only its own component: y stays 5 while x and z are divided. The
    // returning form, DivideComponents, puts 0 in that place instead.
    q.DivideComponentsInPlace(CXYZ0(2, 0, 4));
    ExpectCoords(q, 2, 5, 2);
}

TEST(Xyz0, IsNonZeroAtTheEpsilonBoundary) {
    struct Case {
        CXYZ0 p;
        bool nonZero;
    };
    // The limit itself counts as non-zero, in either sign, and the nearest double below it does
    // not. One component reaching it is enough.
    const Case cases[] = {
        {{0, 0, 0}, false},
        {{1e-16, -1e-16, 0}, false},
        {{DBL_EPSILON, 0, 0}, true},
        {{0, -DBL_EPSILON, 0}, true},
        {{0, 0, std::nextafter(DBL_EPSILON, 0.0)}, false},
        {{0, 0, -1.0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.p.IsNonZero(), c.nonZero) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(Xyz0, MetricsAndInPlaceArithmetic) {
    // The difference is (3, 4, 0), so the distance is exactly 5, and IsWithin accepts a distance
    // equal to its limit.
    const CXYZ0 a(1, 2, 2), b(4, 6, 2);
    EXPECT_EQ(a.Length(), 3.0);
    EXPECT_EQ(a.Distance(b), 5.0);
    EXPECT_TRUE(a.IsWithin(b, 5.0));
    EXPECT_FALSE(a.IsWithin(b, 4.999));
    EXPECT_EQ(a.Dot(b), 20.0);
    ExpectCoords(b - a, 3, 4, 0);

    CXYZ0 c = a;
    c += b;
    ExpectCoords(c, 5, 8, 4);
    c -= a;
    ExpectCoords(c, 4, 6, 2);
    c *= 0.5;
    ExpectCoords(c, 2, 3, 1);
    c.SwapXY();
    ExpectCoords(c, 3, 2, 1);
    c.Construct();
    ExpectCoords(c, 0, 0, 0);
}

TEST(Xyz, ArithmeticKeepsOrDropsAttributes) {
    const CXYZ p = Attributed();
    const CXYZ0 d(1, 1, 1);

    // Sum, difference, scaling and negation keep the left operand's attributes.
    const CXYZ kept[] = {p + d, p - d, p * 2.0, p.Negated()};
    // These rows stand in the same order as the points above, so both arrays have to be changed
    // together.
    const CXYZ0 keptCoords[] = {{2, 3, 4}, {0, 1, 2}, {2, 4, 6}, {-1, -2, -3}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectSameAttributes(kept[i], p);
        ExpectCoords(kept[i], keptCoords[i].x, keptCoords[i].y, keptCoords[i].z);
    }

    // Cross product and the divisions give points with default attributes.
    const CXYZ fresh[] = {p.Cross(CXYZ0(0, 0, 1)), p / 2.0, p / 0.0,
                          p.DivideComponents(CXYZ0(2, 0, 4))};
    // The cross product (1, 2, 3) x (0, 0, 1) is (2, -1, 0). Dividing by zero gives the origin,
    // and a single zero divisor gives 0 for that component alone: (0.5, 0, 0.75).
    const CXYZ0 freshCoords[] = {{2, -1, 0}, {0.5, 1, 1.5}, {0, 0, 0}, {0.5, 0, 0.75}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectDefaultAttributes(fresh[i]);
        ExpectCoords(fresh[i], freshCoords[i].x, freshCoords[i].y, freshCoords[i].z);
    }

    CXYZ q(4, 5, 8);
    ExpectCoords(q.DivideComponents(CXYZ0(2, 0, 4)), 2, 0, 2);
}

TEST(Xyz, ConstructAssignAndClear) {
    const CXYZ named("A1", 1, 2, 3);
    EXPECT_EQ(named.name, "A1");
    ExpectCoords(named, 1, 2, 3);

    CXYZ p = Attributed();
    // Assigning a point to itself must leave its strings and flags whole; comparing with a new
    // Attributed point shows it.
    p.Assign(p);
    ExpectSameAttributes(p, Attributed());
    CXYZ q;
    q.Assign(p);
    ExpectSameAttributes(q, p);
    ExpectCoords(q, 1, 2, 3);

    q.Clear();
    ExpectDefaultAttributes(q);
    ExpectCoords(q, 0, 0, 0);
}

TEST(Xyz0F, FloatVectorOperations) {
    CXYZ0F n(3, 4, 0);
    EXPECT_EQ(n.Length(), 5.0f);
    EXPECT_EQ(n.Dot(CXYZ0F(1, 1, 1)), 7.0);
    n /= 0.0f;
    EXPECT_EQ(n.x, 3.0f);
    // The zero division above left (3, 4, 0), so the sum is (4, 4, 2) and half of it (2, 2, 1).
    n += CXYZ0F(1, 0, 2);
    n /= 2.0f;
    EXPECT_EQ(n.x, 2.0f);
    EXPECT_EQ(n.y, 2.0f);
    EXPECT_EQ(n.z, 1.0f);

    // Dot products are summed in double: 16777217 is not a float.
    const CXYZ0F big(4096.0f, 1.0f, 0.0f);
    // 4096 * 4096 + 1 is 2^24 + 1, one more than a float can hold exactly. A sum kept in float
    // would come out as 16777216.
    EXPECT_EQ(big.Dot(CXYZ0F(4096.0f, 1.0f, 0.0f)), 16777217.0);
}

TEST(XyzTin, FlagsNarrowToBytesAndSignExtendBack) {
    struct Case {
        int flag;
        int back;
    };
    // A flag keeps only its low eight bits and is read back as a signed byte: 127 survives, 128
    // becomes -128, 200 becomes 200 - 256 = -56, and 256 becomes 0. A shown value of 256 would
    // thus come back as hidden.
    const Case cases[] = {{0, 0},     {1, 1},    {127, 127}, {128, -128},
                          {200, -56}, {255, -1}, {256, 0},   {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        CXYZ p = Attributed();
        p.mark = c.flag;
        p.selected = c.flag;
        p.shown = c.flag;
        const CXYZTin t(p);
        ExpectCoords(t, 1, 2, 3);
        EXPECT_EQ(t.u, 0.25f);
        EXPECT_EQ(t.v, 0.75f);

        // The receiving point is filled with other values first. ToCXYZ overwrites the
        // coordinates, u, v and the three flags, while name, layer, off, station and note, which
        // the TIN point does not hold, must stay as they were.
        CXYZ back("keep", 9, 9, 9);
        back.layer = "L";
        back.off = 1;
        back.station = 4;
        back.note = "x";
        t.ToCXYZ(back);
        EXPECT_EQ(back.mark, c.back);
        EXPECT_EQ(back.selected, c.back);
        EXPECT_EQ(back.shown, c.back);
        ExpectCoords(back, 1, 2, 3);
        EXPECT_EQ(back.u, 0.25f);
        EXPECT_EQ(back.name, "keep");
        EXPECT_EQ(back.layer, "L");
        EXPECT_EQ(back.off, 1);
        EXPECT_EQ(back.station, 4);
        EXPECT_EQ(back.note, "x");
    }
}

TEST(XyzTin, ArithmeticAndDefaults) {
    const CXYZTin d;
    EXPECT_EQ(d.mark, 0);
    EXPECT_EQ(d.selected, 0);
    EXPECT_EQ(d.shown, 1);

    CXYZTin a(1, 2, 3);
    a.u = 0.5f;
    a.mark = 7;
    a.shown = 0;
    // Sum and difference keep the left operand's texture values and flags, here mark 7 and hidden.
    // The cross product and the divisions below start from defaults, so a hidden point yields a
    // visible one.
    const CXYZTin sum = a + CXYZTin(1, 1, 1);
    ExpectCoords(sum, 2, 3, 4);
    EXPECT_EQ(sum.u, 0.5f);
    EXPECT_EQ(sum.mark, 7);
    EXPECT_EQ(sum.shown, 0);
    const CXYZTin diff = a - CXYZTin(1, 1, 1);
    ExpectCoords(diff, 0, 1, 2);
    EXPECT_EQ(diff.mark, 7);

    const CXYZTin cross = a.Cross(CXYZTin(0, 0, 1));
    ExpectCoords(cross, 2, -1, 0);
    EXPECT_EQ(cross.mark, 0);
    EXPECT_EQ(cross.shown, 1);
    const CXYZTin zero = a / 0.0;
    ExpectCoords(zero, 0, 0, 0);
    EXPECT_EQ(zero.shown, 1);
    ExpectCoords(a / 2.0, 0.5, 1, 1.5);

    a.Clear();
    ExpectCoords(a, 0, 0, 0);
    EXPECT_EQ(a.u, 0.0f);
    EXPECT_EQ(a.shown, 1);
}

TEST(Tolerance, ComparisonsAtTiesAndNaN) {
    const double nan = std::nan("");
    struct Case {
        double v, a, tol;
        bool less, lessEqual, greaterEqual;
    };
    // The tests amount to v < a - tol, v <= a + tol and v >= a - tol, so a value right on a limit
    // is within it. With a NaN in any place all three are false, which means IsLessThanTol cannot
    // be replaced by negating IsGreaterEqualTol.
    const Case cases[] = {
        {1.0, 1.0, 0.0, false, true, true},
        {0.9, 1.0, 0.1, false, true, true},  // 1.0 - 0.1 is 0.9 exactly in doubles
        {0.8, 1.0, 0.1, true, true, false},
        {1.1, 1.0, 0.1, false, true, true},  // 1.0 + 0.1 rounds to 1.1
        {1.2, 1.0, 0.1, false, false, true},
        {1.0, 1.0 + DBL_EPSILON, DBL_EPSILON, false, true, true},
        {nan, 1.0, 0.0, false, false, false},
        {1.0, nan, 0.0, false, false, false},
        {1.0, 1.0, nan, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.a << " " << c.tol);
        EXPECT_EQ(IsLessThanTol(c.v, c.a, c.tol), c.less);
        EXPECT_EQ(IsLessEqualTol(c.v, c.a, c.tol), c.lessEqual);
        EXPECT_EQ(IsGreaterEqualTol(c.v, c.a, c.tol), c.greaterEqual);
    }
}

TEST(Tolerance, RoundToHalvesAwayFromZero) {
    struct Case {
        double x;
        int n;
        double expected;
    };
    // Ties go away from zero in both directions, so -2.5 becomes -3. A negative n rounds to the
    // left of the decimal point: 1250 with -2 is a tie between 1200 and 1300 and gives 1300. The
    // tied inputs, such as 1.25 and 0.125, are exact in binary.
    const Case cases[] = {
        {1.25, 1, 1.3},       {-1.25, 1, -1.3},       {-2.5, 0, -3.0},      {2.5, 0, 3.0},
        {0.0, 3, 0.0},        {-0.0, 3, -0.0},        {2.4, 0, 2.0},        {-2.4, 0, -2.0},
        {1250.0, -2, 1300.0}, {-1250.0, -2, -1300.0}, {1249.0, -2, 1200.0}, {0.125, 2, 0.13},
        {-0.125, 2, -0.13},   {3.14159, 3, 3.142},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " to " << c.n);
        EXPECT_EQ(RoundTo(c.x, c.n), c.expected);
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the rows above cannot show that the sign is kept.
    EXPECT_TRUE(std::signbit(RoundTo(-0.0, 2)));
}

TEST(PointName, IncrementKeepsWidthAndStopsAtLimits) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the digits at the very end count, so A1B2 becomes A1B3, and leading zeros hold the
    // width until a carry needs more. The limit goes by the number of digits as well as the value:
    // P0123456789 stays unchanged because it ends in ten digits, although the number itself is
    // small.
    const Case cases[] = {
        {"P001", "P002"},
        {"P099", "P100"},
        {"P9", "P10"},
        {"A", "A1"},
        {"", "1"},
        {"0", "1"},
        {"007", "008"},
        {"999", "1000"},
        {"A1B2", "A1B3"},
        {"P999999998", "P999999999"},
        {"P999999999", "P999999999"},    // at the limit: unchanged
        {"123456789", "123456790"},      // nine digits still counted
        {"P0123456789", "P0123456789"},  // ten trailing digits: unchanged
        {"X12345678901", "X12345678901"},
        {"000000001", "000000002"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IncrementName(c.in), c.out) << c.in;
    }
}

TEST(LastError, ShowsSystemTextAsInformation) {
    platform::RecordingPrompts prompts;
    // errno is set after the recorder has been built and right before the call, so nothing in
    // between can overwrite it.
    errno = ENOENT;
    ShowLastError();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].caption, "Error");
    EXPECT_EQ(prompts.shown()[0].text, "No such file or directory");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Information);
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::Ok);
}

TEST(MouseButtonState, FlagsAndReset) {
    MouseButtonState m;
    EXPECT_FALSE(m.IsAnyDown());
    EXPECT_EQ(m.lastX, -1);
    EXPECT_EQ(m.downY, -1);

    // The middle button counts for IsAnyDown but not for IsLeftOrRightDown.
    m.SetMiddleDown();
    EXPECT_TRUE(m.IsAnyDown());
    EXPECT_FALSE(m.IsLeftOrRightDown());
    m.ClearMiddleDown();
    m.SetRightDown();
    EXPECT_TRUE(m.IsRightDown());
    EXPECT_TRUE(m.IsLeftOrRightDown());
    m.ClearRightDown();
    m.SetLeftDown();
    m.SetCtrl();
    m.SetShift();
    m.SetDownPoint(10, 20);
    m.SetLastPoint(11, 21);
    EXPECT_TRUE(m.IsLeftDown());
    EXPECT_EQ(m.ctrlDown, 1);
    EXPECT_EQ(m.shiftDown, 1);
    EXPECT_EQ(m.downX, 10);
    EXPECT_EQ(m.lastY, 21);
    m.ClearCtrl();
    m.ClearShift();
    EXPECT_EQ(m.ctrlDown + m.shiftDown, 0);

    // The left button is still down here and both points are set, so Reset has real state to
    // clear. It puts the coordinates back to -1, their starting value, because 0 is a possible
    // position.
    m.Reset();
    EXPECT_FALSE(m.IsAnyDown());
    EXPECT_EQ(m.downX, -1);
    EXPECT_EQ(m.lastY, -1);
}

}  // namespace
