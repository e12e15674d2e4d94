// The angle helpers' cases, each checked under the C locale and again under a locale whose
// decimal separator is a comma, where a printf/scanf round trip would go wrong.
#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <functional>
#include <string>

#include "instrument/geometry/angles.h"
#include "platform/base/prompt.h"

namespace {

// The value is a function and not a number, so that it is computed when RunCases calls it, under
// the locale in force at that moment.
struct Case {
    const char* name;
    std::function<double()> value;
    double expected;
    double tolerance;  // 0: exactly
};

// Builds an outline with H in x and V in y. The first corner is not repeated at the end, because
// the inside test joins the last vertex to the first itself.
CPolyline Area(std::initializer_list<std::pair<double, double>> corners) {
    CPolyline area;
    for (const auto& [h, v] : corners)
        area.vertices.emplace_back(h, v, 0.0, CVertex::k3DPolylineVertex);
    return area;
}

// The height of 1.5 enters only z, so it must not show in the result.
double PolarX(double zenith, double h, double sd) {
    CXYZ out;
    PolarToXYZ(CXYZ(0, 0, 0), 1.5, zenith, h, sd, out);
    return out.x;
}

// The table is built once, on the first call, and serves both locale runs. Cases with several
// outputs pack them into one double with different weights, so that a wrong output shows in its
// own digits.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"diff 350->10", [] { return SignedAngleDiff(350, 10); }, 20, 0},
        {"diff 10->350", [] { return SignedAngleDiff(10, 350); }, -20, 0},
        {"diff 0->180", [] { return SignedAngleDiff(0, 180); }, -180, 0},
        {"diff 180->0", [] { return SignedAngleDiff(180, 0); }, 180, 0},
        {"diff 90->270", [] { return SignedAngleDiff(90, 270); }, -180, 0},
        {"diff 270->90", [] { return SignedAngleDiff(270, 90); }, 180, 0},
        {"diff tiny", [] { return SignedAngleDiff(5, 5 + 1e-16); }, 0, 0},
        {"diff360 10->350", [] { return AngleDiff360(10, 350); }, 340, 0},
        {"diffneg 350->10", [] { return AngleDiffNeg360(350, 10); }, -340, 0},
        {"complement 100", [] { return ComplementAngle90(100); }, 350, 0},
        {"elevation 90", [] { return double(IsElevationInRange(90)); }, 1, 0},
        {"elevation -50", [] { return double(IsElevationInRange(-50)); }, 1, 0},
        {"elevation 90.0001", [] { return double(IsElevationInRange(90.0001)); }, 0, 0},
        {"elevation -50.0001", [] { return double(IsElevationInRange(-50.0001)); }, 0, 0},
        {"gon", [] { return DegToGon(90); }, 100, 0},
        {"mil", [] { return DegToMil(90); }, 1600, 0},
        {"gon back", [] { return GonToDeg(DegToGon(33.3)); }, 33.3, 1e-12},
        {"mil back", [] { return MilToDeg(3200); }, 180, 0},
        {"dms 12.5", [] { return DegToPackedDMS(12.5, 0); }, 12.3, 1e-12},
        {"dms carry", [] { return DegToPackedDMS(359.99999, 1); }, 360.0, 1e-12},
        {"dms rounds half up", [] { return DegToPackedDMS(10.0 + 59.6 / 3600.0, 0); }, 10.0100,
         1e-12},
        {"dms folded", [] { return DegToPackedDMS(-0.5, 1); }, 359.3, 1e-12},
        {"dms 45.3015", [] { return PackedDMSToDeg(45.3015, 0); }, 45.0 + 30.25 / 60.0, 1e-12},
        // 45.30149999 prints as 045.3015 and reads as 30' 15", as the instrument's text does.
        {"dms text rounding", [] { return PackedDMSToDeg(45.30149999, 0); }, 45.0 + 30.25 / 60.0,
         1e-12},
        {"dms folded in", [] { return PackedDMSToDeg(370.3, 1); }, 10.5, 1e-12},
        {"dms 1000+", [] { return PackedDMSToDeg(1234.3000, 0); }, 1234.5, 1e-12},
        {"dms negative", [] { return PackedDMSToDeg(-12.3000, 0); }, -12.5, 1e-12},
        {"round 4", [] { return RoundTo4Decimals(1.23456789); }, 1.2346, 0},
        {"round 4 neg", [] { return RoundTo4Decimals(-0.00005001); }, -0.0001, 0},
        {"polar x", [] { return PolarX(90, 0, 10); }, 10.0, 0},
        {"polar x rounded", [] { return PolarX(90, 30, 10); }, 8.6603, 0},
        {"polar y rounded",
         [] {
             // sin 30 * 10 + 2 = 7, which can be compared exactly because y is rounded to four
             // decimals.
             CXYZ out;
             PolarToXYZ(CXYZ(1, 2, 3), 1.5, 90, 30, 10, out);
             return out.y;
         },
         7.0, 0},
        {"polar z not rounded",
         [] {
             // The expected z is cos 60 * 10 + 1.5, about 6.5.
             CXYZ out;
             PolarToXYZ(CXYZ(0, 0, 0), 1.5, 60, 0, 10, out);
             return out.z;
         },
         std::cos(60 * 0.017453292519943295) * 10 + 1.5, 1e-15},
        {"polar SD zenith 0",
         [] {
             // The nines show what gets written: x becomes 1, y becomes 2 and z stays 9 with
             // result 0, so the sum is 0 + 10 + 2 + 0.09 = 12.09.
             CXYZ out(9, 9, 9);
             const int r = PolarSDToXYZ(out, 0, 5, 0, CXYZ(1, 2, 3), 1, 0, 0);
             return r * 1000 + out.x * 10 + out.y + out.z / 100;
         },
         10 + 2 + 0.09, 1e-12},
        {"polar HD elevation",
         [] {
             // Kind 1 makes 45 an elevation angle. The distance of 10 goes wholly into y, and z is
             // 100 + 10 + 1.5 = 111.5.
             CXYZ out;
             PolarHDToXYZ(out, 80, 10, 45, CXYZ(0, 0, 100), 1.5, 10, 1);
             return out.y * 1000 + out.z;  // H 90 with the offset; elevation 45
         },
         10 * 1000 + 111.5, 1e-9},
        {"HV due -Y",
         [] {
             // With dx = 0 the angle comes from a constant and not from atan, so it can be
             // compared exactly.
             double z = 0, h = 0;
             CalcHVAnglesToTarget(CXYZ(0, 0, 0), CXYZ(0, -5, 0), 0, &z, &h);
             return h;
         },
         270, 0},
        {"HV 2nd quadrant",
         [] {
             // The target height of 1.5 is taken off first, leaving a rise of √2 over a distance
             // of √2, which is zenith 45. atan gives -45 for the horizontal angle, and 180 is
             // added for the negative dx.
             double z = 0, h = 0;
             CalcHVAnglesToTarget(CXYZ(0, 0, 0), CXYZ(-1, 1, 1.5 + std::sqrt(2.0)), 1.5, &z, &h);
             return h * 1000 + z;
         },
         135 * 1000 + 45, 1e-9},
        {"azimuth +X",
         [] {
             // This azimuth runs clockwise from +y, so +x is π/2, while CalcHVAnglesToTarget
             // counts from +x and would give 0.
             double e = 0, a = 0;
             CalcAzimuthElevationRad(CXYZ(0, 0, 0), CXYZ(3, 0, 0), 0, &e, &a);
             return a;
         },
         kPi / 2, 0},
        {"azimuth -Y",
         [] {
             double e = 0, a = 0;
             CalcAzimuthElevationRad(CXYZ(0, 0, 0), CXYZ(0, -3, 0), 0, &e, &a);
             return a;
         },
         kPi, 0},
        {"area H min",
         [] {
             // The bounds 10, 20, 80 and 100 are packed into 10020080100.
             double a, b, c, d;
             GetScanAreaAngleRange(Area({{10, 80}, {20, 80}, {20, 100}}), &a, &b, &c, &d);
             return a * 1e9 + b * 1e6 + c * 1e3 + d;
         },
         10 * 1e9 + 20 * 1e6 + 80 * 1e3 + 100, 0},
        {"area inside",
         [] {
             // At V 85 the triangle reaches from H 12.5 on its slanted side to H 20, and 15 lies
             // between them.
             return double(IsAngleInsideScanArea(Area({{10, 80}, {20, 80}, {20, 100}}), 15, 85));
         },
         1, 0},
        {"area right",
         [] {
             // Measured from H 10 the direction is at 15, beyond both crossings at 2.5 and 10, so
             // none is counted.
             return double(IsAngleInsideScanArea(Area({{10, 80}, {20, 80}, {20, 100}}), 25, 85));
         },
         0, 0},
        {"area below",
         [] {
             // All three vertices lie above V 79, so no edge changes side and the count stays 0.
             return double(IsAngleInsideScanArea(Area({{10, 80}, {20, 80}, {20, 100}}), 15, 79));
         },
         0, 0},
        {"seam bounds",
         [] {
             double a, b, c, d;
             // The running sums are 0, 20, 20 and 0, so the upper bound is 350 + 20 = 370, folded
             // to 10. The minimum stays 350, above the maximum.
             GetScanAreaAngleRange(Area({{350, 80}, {10, 80}, {10, 100}, {350, 100}}), &a, &b, &c,
                                   &d);
             return a * 1e9 + b * 1e6 + c * 1e3 + d;
         },
         350 * 1e9 + 10 * 1e6 + 80 * 1e3 + 100, 0},
        {"seam north inside",
         [] {
             // Measured from 350 the sides lie at 0 and 20 and the direction at 10, so only the
             // far side is counted.
             return double(
                 IsAngleInsideScanArea(Area({{350, 80}, {10, 80}, {10, 100}, {350, 100}}), 0, 90));
         },
         1, 0},
        {"seam 355 inside",
         [] {
             // H 355 is 5 degrees past the lower bound, and V 99 is one degree inside the upper
             // one.
             return double(IsAngleInsideScanArea(Area({{350, 80}, {10, 80}, {10, 100}, {350, 100}}),
                                                 355, 99));
         },
         1, 0},
        {"seam south outside",
         [] {
             // H 180 lies 190 degrees past the lower bound, far beyond the side at 20.
             return double(IsAngleInsideScanArea(Area({{350, 80}, {10, 80}, {10, 100}, {350, 100}}),
                                                 180, 90));
         },
         0, 0},
        {"seam 11 outside",
         [] {
             // One degree past the side: 11 is measured as 21 against 20.
             return double(
                 IsAngleInsideScanArea(Area({{350, 80}, {10, 80}, {10, 100}, {350, 100}}), 11, 90));
         },
         0, 0},
        {"full turn refused",
         [] {
             double a, b, c, d;
             // The steps in H are 120, 120, 119, 0 and 1. Their sum reaches 360 at the last
             // vertex, and the area is refused although its V span is only 10.
             return double(GetScanAreaAngleRange(
                 Area({{0, 80}, {120, 80}, {240, 80}, {359, 80}, {359, 90}, {0, 90}}), &a, &b, &c,
                 &d));
         },
         0, 0},
        {"half turn in V refused",
         [] {
             double a, b, c, d;
             // V climbs by 90 twice, so its span reaches the limit of 180 at the third vertex
             // while H spans only 10.
             return double(GetScanAreaAngleRange(Area({{0, 0}, {10, 90}, {10, 180}, {0, 180}}), &a,
                                                 &b, &c, &d));
         },
         0, 0},
        {"two vertices refused",
         [] {
             // The outputs start at 1, so the expected sum of 0 shows that a refusal also clears
             // all four.
             double a = 1, b = 1, c = 1, d = 1;
             const int r = GetScanAreaAngleRange(Area({{0, 0}, {10, 10}}), &a, &b, &c, &d);
             return r + a + b + c + d;
         },
         0, 0},
    };
    return cases;
}

// The caller puts the locale in force first; the name passed in is used only in the failure
// messages.
void RunCases(const char* locale) {
    for (const Case& c : Cases()) {
        const double got = c.value();
        // A tolerance of 0 asks for the exact double, with no allowance for rounding.
        if (c.tolerance == 0)
            EXPECT_EQ(got, c.expected) << c.name << " under " << locale;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance) << c.name << " under " << locale;
    }
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours are not folded into days, so 360000 seconds give 100
    // hours.
    EXPECT_EQ(FormatSecondsHMS(3725), "01:02:05") << locale;
    EXPECT_EQ(FormatSecondsHMS(59), "00:00:59") << locale;
    EXPECT_EQ(FormatSecondsHMS(360000), "100:00:00") << locale;
}

TEST(AngleCases, CLocale) {
    platform::RecordingPrompts prompts;
    RunCases("C");
}

TEST(AngleCases, CommaDecimalLocale) {
    locale_t comma = nullptr;
    // Systems differ in which locales they have and how they spell them, so the first name that
    // loads is used, and the test is skipped when none does.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if ((comma = newlocale(LC_ALL_MASK, name, nullptr)))
            break;
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    const locale_t previous = uselocale(comma);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");  // the locale is really in force
    platform::RecordingPrompts prompts;
    RunCases("comma locale");
    // RunCases uses only EXPECT checks, which do not leave the function, so control reaches this
    // point even after a failure. The locale must be out of use before it is freed.
    uselocale(previous);
    freelocale(comma);
}

// Both functions get a target straight above the station. The first shows one message and returns
// 0; the second reports through -1 alone, so the message count stays at 1. Neither may write its
// vertical angle.
TEST(AngleCases, SameStationAndTargetAsksNothingOfTheCaller) {
    platform::RecordingPrompts prompts;
    double z = -1, h = -1;
    EXPECT_EQ(CalcHVAnglesToTarget(CXYZ(1, 2, 3), CXYZ(1, 2, 9), 0, &z, &h), 0);
    EXPECT_EQ(z, -1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Invalid value is set up.");
    double e = -1, a = -1;
    EXPECT_EQ(CalcAzimuthElevationRad(CXYZ(1, 2, 3), CXYZ(1, 2, 9), 0, &e, &a), -1);
    EXPECT_EQ(e, -1);
    EXPECT_EQ(prompts.shown().size(), 1u);
}

// The function assigns the coordinates one by one and not the whole point, so the name survives.
// At zenith 0 the sine is 0 and z is not assigned either.
TEST(AngleCases, PolarKeepsTheOtherFields) {
    CXYZ out;
    out.name = "P1";
    out.z = 42;
    PolarToXYZ(CXYZ(0, 0, 0), 0, 0, 0, 10, out);  // straight up: z stays
    EXPECT_EQ(out.z, 42);
    EXPECT_EQ(out.name, "P1");
    // Mode 1 exchanges x and y, so x becomes 2. Mode 2 returns its own number and leaves x as it
    // was.
    CXYZ p(1, 2, 3);
    EXPECT_EQ(SwapXYByMode(1, p), 1);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(SwapXYByMode(2, p), 2);
    EXPECT_EQ(p.x, 2);
}

// The walk starts on the upper H side, so the sum runs down to -20 and the lower bound comes out
// as 40 − 20 = 20. The sampled directions keep at least half a degree from each side, so the
// result does not depend on how the border itself is counted.
TEST(ScanArea, RectangleDrawnFromItsUpperSide) {
    // Vertex 0 on the upper H bound, vertex 3 on the lower one.
    const CPolyline area = Area({{40, 70}, {40, 95}, {20, 95}, {20, 70}});
    for (double h = 20.5; h < 40; h += 2.5)
        for (double v = 70.5; v < 95; v += 2.5)
            EXPECT_EQ(IsAngleInsideScanArea(area, h, v), 1) << h << " " << v;
    // Half a degree outside each of the four sides in turn.
    EXPECT_EQ(IsAngleInsideScanArea(area, 19.5, 80), 0);
    EXPECT_EQ(IsAngleInsideScanArea(area, 40.5, 80), 0);
    EXPECT_EQ(IsAngleInsideScanArea(area, 30, 95.5), 0);
    EXPECT_EQ(IsAngleInsideScanArea(area, 30, 69.5), 0);
}

// The angles π and 2π cancel in the pose function, which leaves only the change of units and, in
// the second call, the turn for the other face.
TEST(CameraPose, LevelSightNorth) {
    // The camera straight on the instrument axis: its position is the rotated offset.
    CXYZ position;
    CWPK angles;
    CRot r;
    EXPECT_EQ(
        InstrumentAnglesToCameraPose(kPi, kTwoPi, CXYZ(0, 0, 100), CWPK(), 0, position, angles, r),
        1);
    // w = (0, 0, 0): identity; 100 mm becomes 0.1 m.
    EXPECT_NEAR(position.z, 0.1, 1e-15);
    EXPECT_NEAR(r.r11, 1, 1e-15);
    // The half turn changes the sign of r11. Kappa may come out as π or -π, which are the same
    // rotation, so its absolute value is checked.
    CRot face;
    InstrumentAnglesToCameraPose(kPi, kTwoPi, CXYZ(0, 0, 100), CWPK(), 1, position, angles, face);
    EXPECT_NEAR(face.r11, -1, 1e-15);
    EXPECT_NEAR(std::fabs(angles.kappa), kPi, 1e-12);
}

// With no offset, no camera rotation and a zero direction, the pose holds the instrument's
// rotation alone. The values of h and v differ, so exchanged results would show.
TEST(CameraPose, DirectionAnglesRoundTrip) {
    // An image rotated as the instrument turned it gives its instrument angles back.
    const double h = 1.0, v = 1.3;
    CXYZ position;
    CWPK angles;
    CRot r;
    InstrumentAnglesToCameraPose(h, v, CXYZ(), CWPK(), 0, position, angles, r);
    double first = 0, second = 0;
    DirectionToInstrumentAnglesRad(angles, CXYZ(), CWPK(), &first, &second);
    EXPECT_NEAR(first, h, 1e-9);
    EXPECT_NEAR(second, v, 1e-9);
    // The degree variant must give the same pair scaled, about 57.3 and 74.5; the tolerance is
    // wider because the numbers are larger.
    double fd = 0, sd = 0;
    DirectionToInstrumentAnglesDeg(angles, CXYZ(), CWPK(), &fd, &sd);
    EXPECT_NEAR(fd, h * 57.29577951308232, 1e-7);
    EXPECT_NEAR(sd, v * 57.29577951308232, 1e-7);
}

}  // namespace
