// Range measurement against the simulated scanner: the median filter and its log, statistics of
// returns without range, range words in metres, and the attenuator search with its failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instrument/scanner/tests/scan_rig.h"
#include "tests/support/file_bytes.h"

namespace scan_test {
namespace {

// Checks the scanner control's range statistics and attenuator search against a simulated scanner.
// The first test calls the static median filters on plain arrays; the others build a Rig, script
// what the simulator returns, connect, and compare return codes, output arguments and log
// contents. The attenuator tests make the return intensity a function of the attenuator, so the
// path of a search follows from numbers that can be worked out by hand. Logs go to the rig's
// temporary directory and are compared as whole strings, with CRLF line ends.
std::string FileText(const std::string& path) {
    auto bytes = testsupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Every one of the n samples is (range, start, return intensity of the attenuator).
std::function<std::vector<int32_t>(int32_t, int32_t)> Samples(
    std::function<int32_t(int32_t)> returnIntensity) {
    // The callback is captured by value because the simulator calls this lambda after Samples has
    // returned.
    return [returnIntensity](int32_t attenuator, int32_t n) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < n; ++i)
            out.insert(out.end(), {1000, 900, returnIntensity(attenuator)});
        return out;
    };
}

TEST(ScanRange, MedianFilterCopiesTheMedianSampleForward) {
    // The ranges 10, 30 and 20 have the median 20, so sample 0 becomes a copy of the whole third
    // sample, 102 and 502 included. The last three samples have no full window ahead of them: they
    // keep range and start, and only their return becomes -1.
    std::vector<int32_t> s = {10, 101, 501, 30, 103, 503, 20, 102, 502, 40, 104, 504};
    CScanComm::MedianFilterSamples(4, s.data());
    EXPECT_EQ(s, (std::vector<int32_t>{20, 102, 502, 30, 103, -1, 20, 102, -1, 40, 104, -1}));

    // Forward in place: sample 1 is formed from samples 2 and 3 not yet filtered.
    std::vector<int32_t> t = {5, 1, 1, 9, 1, 1, 7, 1, 1, 8, 1, 1, 6, 1, 1};
    CScanComm::MedianFilterSamples(5, t.data());
    EXPECT_EQ(t[0], 7);
    EXPECT_EQ(t[3], 8);
    // An invalid neighbour makes the sample invalid.
    std::vector<int32_t> u = {5, 1, 1, 0, 1, 1, 7, 1, 1, 8, 1, 1};
    CScanComm::MedianFilterSamples(4, u.data());
    // A window containing range 0 gives 0, -1, -1, unlike the tail samples, which keep their range
    // and start.
    EXPECT_EQ((std::vector<int32_t>(u.begin(), u.begin() + 3)), (std::vector<int32_t>{0, -1, -1}));
    // Fewer than four samples: all become invalid.
    std::vector<int32_t> v = {5, 1, 1, 6, 1, 1};
    CScanComm::MedianFilterSamples(2, v.data());
    EXPECT_EQ(v, (std::vector<int32_t>{5, 1, -1, 6, 1, -1}));

    // The variant for bare ranges marks invalid entries with -1 in the range itself. Indexes 0 and
    // 1 give the medians 20 and 30, the windows of 2 and 3 contain the 0, and the last three have
    // no full window.
    std::vector<int32_t> r = {10, 30, 20, 40, 0, 50, 60};
    CScanComm::MedianFilterRanges(7, r.data());
    EXPECT_EQ(r, (std::vector<int32_t>{20, 30, -1, -1, -1, -1, -1}));
}

TEST(ScanRange, FilteredSamplesAndTheirLog) {
    Rig rig;
    rig.sim.SetRawSamples([](int32_t, int32_t) {
        return std::vector<int32_t>{10, 101, 501, 30, 103, 503, 20, 102, 502, 40, 104, 504};
    });
    rig.Connect();
    CScanComm::RangeStats s;
    const std::string log = rig.dir.File("range.csv");
    ASSERT_EQ(rig.comm.MeasureRawSamples(4, s, 1, log), 1);
    // Only sample 0 still has a return after filtering, so it alone counts for range and return,
    // while all four starts count. The starts add up to 411, and the mean 102.75 is cut to 102.
    EXPECT_EQ(s.validRanges, 1);
    EXPECT_DOUBLE_EQ(s.meanRange, 20);
    EXPECT_DOUBLE_EQ(s.stdDev, 0);
    EXPECT_DOUBLE_EQ(s.maxDev, 0);
    EXPECT_EQ(s.meanStart, 102);  // (102 + 103 + 102 + 104) / 4
    EXPECT_EQ(s.meanReturn, 502);
    EXPECT_EQ(s.validStarts, 4);
    EXPECT_EQ(s.validReturns, 1);
    EXPECT_EQ(FileText(log),
              "Total Measurements,4\r\n"
              "Valid Measurements,1\r\n"
              "StartInt(Ave),102\r\n"
              "RetInt(Ave),502\r\n"
              "Range(Ave),20\r\n"
              "StdError,0.000000\r\n"
              "MaxError,0.000000\r\n"
              "\r\n"
              "Range,StartInt,RetInt\r\n"
              "20,102,502\r\n"
              "30,103,-1\r\n"
              "20,102,-1\r\n"
              "40,104,-1\r\n");
}

TEST(ScanRange, StatisticsCountReturnsWithoutRange) {
    Rig rig;
    rig.sim.SetRawSamples([](int32_t, int32_t) {
        // Each word is counted by its own rule: returns 500, 300 and 400, starts 10, 20 and 30. A
        // range counts only when its sample also has a return, so 130 drops out and 100 and 160
        // remain, with mean 130 and deviation 30.
        return std::vector<int32_t>{0, 0, 500, 100, 10, 300, 130, 20, 0, 160, 30, 400};
    });
    rig.Connect();
    CScanComm::RangeStats s;
    ASSERT_EQ(rig.comm.MeasureRawSamples(4, s, 0, {}), 1);
    EXPECT_EQ(s.validReturns, 3);
    EXPECT_EQ(s.meanReturn, 400);
    EXPECT_EQ(s.validStarts, 3);
    EXPECT_EQ(s.meanStart, 20);
    EXPECT_EQ(s.validRanges, 2);
    EXPECT_DOUBLE_EQ(s.meanRange, 130);
    EXPECT_DOUBLE_EQ(s.stdDev, 30);
    EXPECT_DOUBLE_EQ(s.maxDev, -30);  // the first of equal magnitude stays

    // Zero samples and a log that cannot be created both return 0. The two calls together show one
    // prompt, and the statistics of the earlier measurement stay in place.
    EXPECT_EQ(rig.comm.MeasureRawSamples(0, s, 0, {}), 0);
    EXPECT_EQ(rig.comm.MeasureRawSamples(4, s, 0, rig.dir.path() + "/no/such/dir.csv"), 0);
    EXPECT_EQ(rig.Shown().size(), 1u);
    EXPECT_EQ(s.validRanges, 2);
}

TEST(ScanRange, RangeWordsInMetres) {
    Rig rig;
    // One metre is 10000 units, so the three positive words are 10, 12 and 11 m; 0 and -5 are left
    // out. The deviation divides by the count, giving the root of 2/3, and of the equal deviations
    // -1 and +1 the first is kept.
    rig.sim.SetRanges({100000, 0, 120000, 110000, -5});
    rig.Connect();
    double mean = 0, sd = 0, maxDev = 0;
    int32_t valid = 0;
    ASSERT_EQ(rig.comm.GetRangeStats(5, mean, sd, maxDev, valid, 0), 1);
    EXPECT_EQ(valid, 3);
    EXPECT_DOUBLE_EQ(mean, 11.0);
    EXPECT_NEAR(sd, std::sqrt(2.0 / 3.0), 1e-12);
    EXPECT_NEAR(maxDev, -1.0, 1e-12);
    // Without a single valid range the call returns 0.
    rig.sim.SetRanges({0});
    EXPECT_EQ(rig.comm.GetRangeStats(5, mean, sd, maxDev, valid, 0), 0);
}

const char* const kAttenHeader =
    "Atten,Range(Ave),RangeErr(StdDev),RangeErr(Max),StartInt(Ave),RetInt(Ave),"
    "ValidRangeCount,ValidStartIntCount,ValidRetIntCount\r\n";

TEST(ScanAttenuator, SearchHalvesItsStepWhenItOvershoots) {
    Rig rig;
    // At 100 the return 1250 is below the window 1300 to 1700, so the search goes down by 10. At
    // 90 it is 1800, too high, so the step is halved to 5 and the search turns back to 95, which
    // gives 1500.
    rig.sim.SetRawSamples(Samples([](int32_t a) {
        return a == 100 ? 1250 : a == 90 ? 1800 : 1500;
    }));
    rig.Connect();
    int32_t current = 0, result = 0;
    const std::string log = rig.dir.File("atten.csv");
    ASSERT_EQ(rig.comm.RunAttenuatorRangeTest(2, 100, 0, 200, 1300, 1700, current, result, log), 1);
    EXPECT_EQ(current, 95);
    EXPECT_EQ(result, 1500);
    EXPECT_EQ(FileText(log), std::string(kAttenHeader) +
                                 "100,1000.000000,0.000000,0.000000,900,1250,2,2,2\r\n"
                                 "90,1000.000000,0.000000,0.000000,900,1800,2,2,2\r\n"
                                 "95,1000.000000,0.000000,0.000000,900,1500,2,2,2\r\n");
    // Connect cleared the recorded requests, so this list holds just the attenuators sent by the
    // search, taken from the third word.
    std::vector<int32_t> set;
    for (const auto& r : rig.sim.requests())
        if (r.command == 13 && r.words[0] == 51)
            set.push_back(r.words[2]);
    EXPECT_EQ(set, (std::vector<int32_t>{100, 90, 95}));
}

TEST(ScanAttenuator, LowestAttenuatorStillTooLowEndsWithThatIntensity) {
    Rig rig;
    rig.sim.SetRawSamples(Samples([](int32_t) { return 1000; }));
    rig.Connect();
    int32_t current = 0, result = 0;
    // From 15 a full step of 10 would reach 5, but the lower limit holds it at 10. Ending there
    // counts as success, although 1000 is below the window.
    ASSERT_EQ(rig.comm.RunAttenuatorRangeTest(3, 15, 10, 200, 1300, 1700, current, result, {}), 1);
    EXPECT_EQ(current, 10);
    EXPECT_EQ(result, 1000);
}

TEST(ScanAttenuator, StepHalvedToZeroEndsWithoutAResult) {
    Rig rig;
    // Too low above 100, too high at and below: the search swings and its step runs out.
    rig.sim.SetRawSamples(Samples([](int32_t a) { return a > 100 ? 1000 : 2000; }));
    rig.Connect();
    // The start value -7 shows that the call itself writes the 0.
    int32_t current = 0, result = -7;
    ASSERT_EQ(rig.comm.RunAttenuatorRangeTest(1, 105, 0, 200, 1300, 1700, current, result, {}), 1);
    EXPECT_EQ(result, 0);
    // Halving at each change of direction leads through 105, 95, 100, 105, 103, 101, 99, 100 and
    // 101, where the step of 1 halves to 0. The call still returns 1, so a caller must look at the
    // result to see that no intensity was found.
    EXPECT_EQ(current, 101);
}

TEST(ScanAttenuator, NoWindowWithin300StepsFails) {
    Rig rig;
    rig.sim.SetRawSamples(Samples([](int32_t) { return 100; }));
    rig.Connect();
    int32_t current = 0, result = 0;
    EXPECT_EQ(
        rig.comm.RunAttenuatorRangeTest(1, 0, -100000, 100000, 1300, 1700, current, result, {}), 0);
    EXPECT_EQ(current, -3000);
}

TEST(ScanAttenuator, NoReturnAtAllOrARefusedAttenuatorFails) {
    Rig rig;
    rig.sim.SetRawSamples(Samples([](int32_t) { return 0; }));
    rig.Connect();
    int32_t current = 0, result = 0;
    const std::string log = rig.dir.File("atten.csv");
    EXPECT_EQ(rig.comm.RunAttenuatorRangeTest(1, 50, 0, 200, 1300, 1700, current, result, log), 0);
    // The step is logged before the search gives up, and its start still counts as valid.
    EXPECT_EQ(FileText(log),
              std::string(kAttenHeader) + "50,0.000000,0.000000,0.000000,900,0,0,1,0\r\n");
    rig.sim.faults().refuse_command = 13;
    rig.sim.faults().refuse_status = -512;
    EXPECT_EQ(rig.comm.RunAttenuatorRangeTest(1, 60, 0, 200, 1300, 1700, current, result, log), 0);
    // The second run replaces the log, and a refused attenuator leaves its bare number without
    // measurements.
    EXPECT_EQ(FileText(log), std::string(kAttenHeader) + "60\r\n");
}

// The link drops while the search runs: the error is clear, the steps measured so far stay
// in the log, and the control keeps its handle until it is disconnected.
TEST(ScanAttenuator, DroppedLinkMidRunKeepsTheHandleAndTheStepsSoFar) {
    Rig rig;
    // The return stays at 1000 down to 100, so the search is still stepping down through 120, 110
    // and 100 when the link breaks.
    rig.sim.SetRawSamples(
        Samples([](int32_t a) { return a >= 100 ? 1000 : 1000 + 10 * (100 - a); }));
    rig.Connect();
    rig.sim.faults().cut_command = 6;  // the third sample request breaks off
    rig.sim.faults().cut_skip = 2;
    rig.sim.faults().cut_bytes = 10;
    int32_t current = 0, result = 0;
    const std::string log = rig.dir.File("atten.csv");
    EXPECT_EQ(rig.comm.RunAttenuatorRangeTest(2, 120, 0, 200, 1300, 1700, current, result, log), 0);
    EXPECT_EQ(rig.comm.GetLastError(), SCN_ERR_RECV);
    EXPECT_EQ(CScanComm::ErrorText(rig.comm.GetLastError()), "Communication error");
    // The attenuator of the broken step is already in current, but unlike a refused one it leaves
    // nothing in the log.
    EXPECT_EQ(current, 100);
    EXPECT_EQ(FileText(log), std::string(kAttenHeader) +
                                 "120,1000.000000,0.000000,0.000000,900,1000,2,2,2\r\n"
                                 "110,1000.000000,0.000000,0.000000,900,1000,2,2,2\r\n");
    ASSERT_NE(rig.comm.m_hScanner, nullptr);
    EXPECT_TRUE(rig.Shown().empty());
    // Further requests fail cleanly on the dead link; disconnecting frees the handle.
    double h = 0, v = 0;
    EXPECT_EQ(rig.comm.GetAngles(h, v), 0);
    EXPECT_EQ(rig.comm.Disconnect(), 1);
    EXPECT_EQ(rig.comm.m_hScanner, nullptr);
}

}  // namespace
}  // namespace scan_test
