// The laser scanner's scan area page and sheet without windows: spans, the grid and its
// checks, the field checks, the progress texts and the battery warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/ui/laser_scan_page.h"
#include "platform/base/prompt.h"

namespace {

// Sets the scan page's public members directly and reads back what its calculations leave there.
// The page cases keep one order: fill the members, let ComputeScanGrid store interval and count,
// then ask ValidateScanGrid, which returns an empty string or the message of the refused check.
// The field checks, progress texts and battery warnings are free functions called with plain
// values.
TEST(LaserScanPage, TheDefaultsGiveAHundredLinesOfAHundredPoints) {
    CScanAreaPageCore page;
    page.SetDefaults();
    page.ComputeScanGrid();
    EXPECT_EQ(page.m_nCountH, 100);
    EXPECT_EQ(page.m_nCountV, 100);
    EXPECT_DOUBLE_EQ(page.m_dIntervalH, 0.2);
    EXPECT_DOUBLE_EQ(page.m_dIntervalV, 0.2);
    EXPECT_EQ(page.ValidateScanGrid(), "");
}

TEST(LaserScanPage, SpansRunClockwiseAndElevationsAreSorted) {
    struct Case {
        double s, e, span;
    };
    // A negative difference gets a full turn added: 170 to -170 is -340 + 360 = 20, and 10 to 5 is
    // 355. Equal azimuths count as 1 degree, neither empty nor a full circle.
    for (Case c : {Case{170, -170, 20}, Case{10, 5, 355}, Case{-10, -20, 350}, Case{3, 3, 1}}) {
        CScanAreaPageCore page;
        page.m_dUpperLeftH = c.s;
        page.m_dLowerRightH = c.e;
        EXPECT_DOUBLE_EQ(page.AzimuthSpan(), c.span) << c.s << " " << c.e;
    }
    CScanAreaPageCore page;
    page.m_dUpperLeftV = 20;
    page.m_dLowerRightV = -20;
    // The call also puts the two limits in ascending order in the page itself, so the members have
    // to be read after it.
    EXPECT_DOUBLE_EQ(page.ElevationSpan(), 40);
    EXPECT_DOUBLE_EQ(page.m_dUpperLeftV, -20) << "swapped before the job is filled";
    EXPECT_DOUBLE_EQ(page.m_dLowerRightV, 20);
    page.m_dUpperLeftV = 190;
    page.m_dLowerRightV = -200;
    // 190 and -200 are sorted to -200 and 190, then cut to -180 and 180, which spans 360.
    EXPECT_DOUBLE_EQ(page.ElevationSpan(), 360);
    EXPECT_DOUBLE_EQ(page.m_dUpperLeftV, -180);
}

TEST(LaserScanPage, GridChecksTakeTheFirstFailure) {
    struct Case {
        double ulH, lrH;
        double density;
        int unit;
        std::string message;
    };
    // Messages print three decimals, so 0.000277 reads as 0.000. A span of 20.0002 holds two
    // intervals of 10.0001, so the count is not what refuses that row.
    const std::vector<Case> cases = {
        // Intervals: 0.000277 refused, 0.000278 accepted, 10 accepted, 10.0001 refused.
        {0, 20, 0.000277, kDensityDeg, "Invalid interval in azimuth. 0.000 [deg]"},
        {0, 20, 0.000278, kDensityDeg, ""},
        {0, 20, 10, kDensityDeg, ""},
        {0, 20.0002, 10.0001, kDensityDeg, "Invalid interval in azimuth. 10.000 [deg]"},
        // A density larger than the span in "deg": no line at all.
        {0, 20, 30, kDensityDeg, "Invalid # of points in azimuth range. 0 points"},
        // Equal azimuths span 1 degree; a count there still passes until the range check.
        {5, 5, 10, kDensityPts, "Scan Range Err"},
    };
    for (const Case& c : cases) {
        CScanAreaPageCore page;
        page.m_dUpperLeftH = c.ulH;
        page.m_dLowerRightH = c.lrH;
        page.m_dDensityH = c.density;
        page.m_nUnit = c.unit;
        page.ComputeScanGrid();
        EXPECT_EQ(page.ValidateScanGrid(), c.message) << c.ulH << " " << c.lrH << " " << c.density;
    }
}

TEST(LaserScanPage, MillimetresAtADistanceGiveTheAngleTheySubtend) {
    CScanAreaPageCore page;
    page.m_nUnit = page.m_nUnitV = kDensityMm;
    page.m_dDensityH = page.m_dDensityV = 10;
    page.m_dDistance = 50;
    page.ComputeScanGrid();
    // atan(0.010 m / 50 m) is about 0.0002 rad, or 0.011459 degrees; with the fraction dropped, 20
    // degrees hold 1745 points.
    EXPECT_NEAR(page.m_dIntervalH, 0.011459, 5e-7);
    EXPECT_EQ(page.m_nCountH, static_cast<int>(20 / page.m_dIntervalH));
    page.m_dDistance = 0;
    page.ComputeScanGrid();
    EXPECT_EQ(page.m_nCountH, 0) << "no distance, no interval";
}

TEST(LaserScanPage, FieldChecksRewriteWhatTheyRefuse) {
    platform::RecordingPrompts prompts;
    // Checking goes on after a refusal: fields 2, 4, 5 and 6 each give one message, in field
    // order, from a single call.
    ScanAreaTexts fields{{"-10", "-10", "190", "10", "12abc", "-1", "0"}};
    std::array<double, 7> values{};
    EXPECT_FALSE(CheckAreaFields(fields, values));
    std::vector<std::string> shown;
    for (const auto& p : prompts.shown())
        shown.push_back(p.text);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Please input the value within the range.[-180.000000 - 180.000000]",
                         "It is not possible to convert it. num=12.000000, char=abc\n",
                         "Please input the value within the range.[ 0.000000 or more]",
                         "Please input the value within the range.[ larger than 0.000000 ]",
                     }));
    EXPECT_EQ(fields.text[2], "180.000000");
    // The 12 read before the letters is not kept; the text becomes zero.
    EXPECT_EQ(fields.text[4], "0.000000");
    EXPECT_EQ(fields.text[5], "0.000000");

    prompts.Clear();
    // Both ends of the angle range are accepted.
    ScanAreaTexts good{{"-180", "180", "0", "1e-300", "0", "5", "0.001"}};
    EXPECT_TRUE(CheckAreaFields(good, values));
    EXPECT_TRUE(prompts.shown().empty());
    ScanAreaTexts huge{{"1e999", "0", "0", "0", "0", "0", "1"}};
    EXPECT_FALSE(CheckAreaFields(huge, values));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "The value expressible by the double value was exceeded.\n");
}

TEST(LaserScanPage, ProgressTexts) {
    // 3000 ms for 2 of 10 leaves 8 at 1500 ms each, which is 12000 ms.
    EXPECT_EQ(EstimateRemainingMs(10, 2, 3000), 12000);
    EXPECT_EQ(EstimateRemainingMs(10, 10, 3000), 0);
    EXPECT_EQ(EstimateRemainingMs(3, 4, 3000), 0);
    EXPECT_EQ(EstimateRemainingMs(10, 2, 0), 0);
    // 3723 whole seconds are 3600 + 120 + 3; the last 999 ms are dropped, not rounded up.
    EXPECT_EQ(LaserRemainingText(3723999), "1 h 2 min 3 sec");
    EXPECT_EQ(MeasuredPointsText(2, 100, 3), "200 / 300 total");
    // A fourth line of three is held at the total of 300.
    EXPECT_EQ(MeasuredPointsText(4, 100, 3), "300 / 300 total");
}

TEST(LaserScanSheet, BatteryWarnings) {
    struct Case {
        bool closing;
        int32_t status, internal, external;
        BatteryWarning warning;
    };
    // With a valid reading, the higher of the two levels decides in these rows: 1 is low, 0 is
    // empty, 2 gives no warning.
    for (Case c : {
             Case{false, 0, 1, 1, BatteryWarning::Low}, Case{false, 0, 0, 1, BatteryWarning::Low},
             Case{false, 0, 1, 0, BatteryWarning::Low}, Case{false, 0, 0, 0, BatteryWarning::Empty},
             Case{false, 0, 2, 0, BatteryWarning::None},
             Case{false, -516, 0, 0, BatteryWarning::None},  // no reading, no warning
             Case{true, -516, 4, 4, BatteryWarning::Empty},  // closing repeats the empty box
         }) {
        EXPECT_EQ(CheckBatteries(c.closing, c.status, c.internal, c.external), c.warning)
            << c.closing << " " << c.status << " " << c.internal << " " << c.external;
    }
}

}  // namespace
