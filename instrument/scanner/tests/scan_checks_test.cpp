// The range finder's service checks against the simulated scanner: their log names, the
// laser and shutter sequence around them, the 30,100 rows of the attenuator-intensity log,
// the points the intensity-range charts keep, and the attenuator chart's zoom and panning.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "instrument/scanner/scan_checks.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "tests/support/file_bytes.h"

namespace scan_test {
namespace {

using namespace scan_checks;

// A fixed time, so the log names can be compared as whole strings. tm counts years from 1900 and
// months from 0, so tm_mon = 11 prints as 12; the hour 1 and second 7 must come out padded as 01
// and 07.
std::tm CheckTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = 1;
    t.tm_min = 45;
    t.tm_sec = 7;
    return t;
}

// Splits at line feeds and drops one carriage return before each, so both line endings read alike.
// Text after the last line feed is not returned, which means an unfinished last row lowers the
// count that the tests check.
std::vector<std::string> CsvLines(const std::string& path) {
    auto bytes = testsupport::ReadFileBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    return lines;
}

TEST(ScanChecks, LogNamesTakeTheFolderTheKindAndTheTime) {
    EXPECT_EQ(CheckLogName("/m/Model", "RangeCheck", CheckTime()),
              "/m/Model/RangeCheck20261217014507.csv");
    // A folder that already ends in a slash gets no second one, and an empty folder gets none at
    // all, so the name stays relative.
    EXPECT_EQ(CheckLogName("/m/Model/", "AttenuatorIntensityCheck", CheckTime()),
              "/m/Model/AttenuatorIntensityCheck20261217014507.csv");
    EXPECT_EQ(CheckLogName("", "RangeCheck", CheckTime()), "RangeCheck20261217014507.csv");
}

TEST(ScanChecks, AttenuatorIntensityCheckLogsEverySampleOfEveryStep) {
    Rig rig;
    // Each sample is three words: range, start intensity, return intensity. The log writes them in
    // the reverse order after the attenuator. The range grows with the sample number and the
    // return falls with the attenuator, so each row can be traced to its step and sample.
    rig.sim.SetRawSamples([](int32_t attenuator, int32_t n) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < n; ++i)
            out.insert(out.end(), {70000 + i, 800, 3000 - 10 * attenuator});
        return out;
    });
    rig.Connect();
    std::vector<int> intensities;
    std::string path;
    ASSERT_TRUE(
        RunAttenuatorIntensityCheck(rig.comm, rig.dir.path(), CheckTime(), intensities, path));
    EXPECT_EQ(path, rig.dir.path() + "/AttenuatorIntensityCheck20261217014507.csv");
    const auto lines = CsvLines(path);
    // 301 attenuator steps of 100 samples and the heading: 301 * 100 + 1 = 30101.
    ASSERT_EQ(lines.size(), 30101u);
    EXPECT_EQ(lines[0], "attenuator,startInt,retInt,range[psec]");
    EXPECT_EQ(lines[1], "0,800,3000,70000");
    // The last sample of the last step: return 3000 - 10 * 300 = 0 and range 70000 + 99. A return
    // of 0 is still logged here.
    EXPECT_EQ(lines[30100], "300,800,0,70099");
    ASSERT_EQ(intensities.size(), 30100u);
    // Index 100 is the first sample of step 1, 3000 - 10 = 2990.
    EXPECT_EQ(intensities[100], 2990);

    // Laser on and shutters open first, attenuator steps 0..300, then all back.
    std::vector<std::vector<int32_t>> shutters;
    std::vector<std::vector<int32_t>> params;
    // The two commands are gathered in separate lists, so the order is checked within each list
    // but not between them.
    for (const auto& r : rig.sim.requests()) {
        if (r.command == 13)
            shutters.push_back(r.words);
        if (r.command == 51)
            params.push_back(r.words);
    }
    ASSERT_EQ(shutters.size(), 2u + 301u + 2u);
    EXPECT_EQ(shutters[0], (std::vector<int32_t>{51, 0, 0, 0}));
    EXPECT_EQ(shutters[1], (std::vector<int32_t>{52, 1, 1, 1}));
    EXPECT_EQ(shutters[2], (std::vector<int32_t>{50, 2, 0, 0}));
    EXPECT_EQ(shutters[302], (std::vector<int32_t>{50, 2, 300, 300}));
    EXPECT_EQ(shutters[303], (std::vector<int32_t>{51, 1, 1, 1}));
    EXPECT_EQ(shutters[304], (std::vector<int32_t>{52, 0, 0, 0}));
    EXPECT_EQ(params, (std::vector<std::vector<int32_t>>{{7, 1}, {7, 0}}));
}

TEST(ScanChecks, ALaserThatCannotBeSwitchedEndsTheCheckWithItsMessage) {
    Rig rig;
    rig.Connect();
    // Set after Connect, because connecting sends command 51 as well and would meet the refusal
    // first.
    rig.sim.faults().refuse_command = 51;
    rig.sim.faults().refuse_status = 4;
    std::vector<int> intensities;
    std::string path;
    EXPECT_FALSE(
        RunAttenuatorIntensityCheck(rig.comm, rig.dir.path(), CheckTime(), intensities, path));
    EXPECT_EQ(rig.Shown(), (std::vector<std::string>{"SCN_SetLaserState failed (4)"}));
    EXPECT_TRUE(intensities.empty());
}

TEST(ScanChecks, IntensityRangeCheckChartsOnlyStepsWithIntensityAndRange) {
    Rig rig;
    // Steps below 10 give no return; the rest a range growing with the intensity.
    rig.sim.SetRawSamples([](int32_t attenuator, int32_t n) {
        std::vector<int32_t> out;
        // Step 10 returns 2900 and step 299 returns 10; steps 0 to 9 and step 300 return 0.
        const int32_t ret = attenuator < 10 ? 0 : 3000 - 10 * attenuator;
        for (int32_t i = 0; i < n; ++i)
            out.insert(out.end(), {66700 + ret / 100, 800, ret});
        return out;
    });
    rig.Connect();
    RangeCheckResult result;
    std::string path;
    ASSERT_TRUE(RunIntensityRangeCheck(rig.comm, rig.dir.path(), CheckTime(), result, path));
    const auto lines = CsvLines(path);
    ASSERT_EQ(lines.size(), 302u);
    EXPECT_EQ(lines[0], "attenuator,startInt,retInt,range[psec],stdErr[psec],count");
    // A step without a usable sample still gets its row, with zeros and count 0, but no point in
    // the chart.
    EXPECT_EQ(lines[1], "0,800,0,0.000000,0.000000,0");
    // Steps 10..299 have a return (300 gives 0): 290 points, sorted by intensity.
    ASSERT_EQ(result.points.size(), 290u);
    EXPECT_DOUBLE_EQ(result.points.front().intensity, 10);
    EXPECT_DOUBLE_EQ(result.points.back().intensity, 2900);
    // Step 10 has range 66700 + 2900 / 100 = 66729 ps. Light covers about 3e-4 m in a picosecond
    // and goes there and back, hence 1.5e-4: about 10.009 m.
    EXPECT_NEAR(result.points.back().range, (66700 + 29) * 1.5e-4, 1e-12);
}

TEST(ScanChecks, MeanRangeOfTheMiddleIntensitiesOrTheMidpoint) {
    RangeCheckResult r;
    // The intensities 1000 and 600 count as middle ones, giving (3 + 4) / 2 = 3.5; 2500 and 100
    // are left out. The points come back sorted by rising intensity.
    FinishRangeCheck({{2500, 5.0, 0}, {1000, 3.0, 0}, {600, 4.0, 0}, {100, 1.0, 0}}, r);
    EXPECT_DOUBLE_EQ(r.meanRange, 3.5);
    EXPECT_DOUBLE_EQ(r.points[0].intensity, 100);
    FinishRangeCheck({{500, 2.0, 0}, {2200, 6.0, 0}}, r);  // limits excluded
    // With no point strictly between 500 and 2200, the midpoint of the smallest and largest range
    // stands in: (2 + 6) / 2 = 4.
    EXPECT_DOUBLE_EQ(r.meanRange, 4.0);
    // The same result object is used again: old points must be cleared when there is no input.
    FinishRangeCheck({}, r);
    EXPECT_TRUE(r.points.empty());
}

TEST(ScanChecks, ChartZoomKeepsTheCentreAndZoomOneResetsTheOffset) {
    const ChartRect rect{20, 10, 380, 310};
    CAttenChartView view;
    view.Press(100, 100, rect);
    ASSERT_TRUE(view.Release(130, 80, rect));
    // The argument is a step and not the factor: 0, 1 and 2 give zoom 1, 2 and 4.
    view.SetZoom(1, rect);
    EXPECT_DOUBLE_EQ(view.zoom(), 2);
    view.SetZoom(0, rect);
    EXPECT_EQ(view.offsetX(), 0);
    EXPECT_EQ(view.offsetY(), 0);

    view.SetZoom(1, rect);
    // A drag while zoomed moves the chart off its start, so the centre check below does not pass
    // merely because the offset is 0.
    view.Press(200, 200, rect);
    view.Release(170, 230, rect);
    // The middle of the chart: (20 + 380) / 2 = 200 and (10 + 310) / 2 = 160.
    const double cx = 200, cy = 160;
    const double a = view.AttenuatorAt(cx, rect), i = view.IntensityAt(cy, rect);
    view.SetZoom(2, rect);
    EXPECT_DOUBLE_EQ(view.zoom(), 4);
    // The value under the centre stays there (to the pixel the offset is truncated to).
    EXPECT_NEAR(view.X(a, rect), cx, 1);
    EXPECT_NEAR(view.Y(i, rect), cy, 1);
}

TEST(ScanChecks, ADragEndingOutsideTheChartDoesNotMoveIt) {
    const ChartRect rect{20, 10, 380, 310};
    CAttenChartView view;
    view.Press(100, 100, rect);
    EXPECT_FALSE(view.Release(500, 100, rect));
    EXPECT_EQ(view.offsetX(), 0);
    // That release ended the drag: the next one inside moves nothing either.
    EXPECT_FALSE(view.Release(120, 100, rect));
    view.Press(5, 5, rect);  // outside: no drag
    EXPECT_FALSE(view.Release(100, 100, rect));
}

}  // namespace
}  // namespace scan_test
