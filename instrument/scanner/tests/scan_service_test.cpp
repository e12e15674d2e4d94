// The scanner's service commands against the simulated scanner: their texts, the values
// they send, the order of the servo settings, and every command against a scanner that
// says no or says nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "instrument/scanner/scan_checks.h"
#include "instrument/scanner/scan_service.h"
#include "instrument/scanner/tests/scan_rig.h"

namespace scan_test {
namespace {

using namespace scan_service;

// Dialogs that accept what they are preset with (or the values a test gives), recording the
// presets.
struct FakeServiceUi : ScanServiceUi {
    // One switch stands for OK or Cancel in each Edit method and in AskCsvFile, so a test cannot
    // accept one dialog and cancel another within the same command unless it changes the flag in
    // between.
    bool accept = true;
    // A preset is stored on entry, before a test's own value overwrites the argument, so the map
    // holds what the command offered and not what the dialog gave back. A later run of the same
    // command replaces the entry.
    std::map<std::string, double> presets;
    double setMetres = 0;
    // The value in setMetres is handed back only while this is true. Otherwise the dialog returns
    // the preset unchanged, as a user would who presses OK at once. giveServo does the same for
    // the two servo velocities.
    bool giveMetres = false;
    uint32_t setAzimuth = 0, setElevation = 0;
    bool giveServo = false;
    std::string folder;
    bool cameraView = false;
    // Kept in call order because a test compares the whole vector: stopping the stream after
    // starting it would fail, although both calls had been made.
    std::vector<std::string> calls;
    std::vector<int> intensities;

    bool EditAngles(double& h, double& v) override {
        presets["h"] = h, presets["v"] = v;
        return accept;
    }
    bool EditZoom(int32_t& z) override {
        presets["zoom"] = z;
        return accept;
    }
    bool EditAttenuator(int32_t& a) override {
        presets["attenuator"] = a;
        return accept;
    }
    bool EditRangeMeasurement(RangeMeasurement& m) override {
        presets["count"] = m.count;
        return accept;
    }
    bool AskCsvFile(const std::string&, std::string&) override { return accept; }
    bool EditAttenuatorAdjustment(AttenuatorAdjustment& a) override {
        presets["measurements"] = a.measurements;
        return accept;
    }
    bool EditHoldoff(int& ns) override {
        presets["holdoff"] = ns;
        return accept;
    }
    // The line is appended even when accept is false. A cancelled dialog therefore still hands
    // back a changed list, and the camera register test can show that the command drops it instead
    // of storing it.
    bool EditCameraRegisters(std::vector<std::string>& r) override {
        r.push_back("3,4");
        return accept;
    }
    bool EditRecalibration(int& i) override {
        presets["recal"] = i;
        return accept;
    }
    bool EditServoVelocity(uint32_t& az, uint32_t& el) override {
        presets["az"] = az, presets["el"] = el;
        if (giveServo)
            az = setAzimuth, el = setElevation;
        return accept;
    }
    bool EditDistanceOffset(double& m) override {
        presets["offset"] = m;
        if (giveMetres)
            m = setMetres;
        return accept;
    }
    bool EditLaserState(int& i) override {
        presets["laser"] = i;
        return accept;
    }
    bool EditFireFrequency(uint32_t& hz) override {
        presets["frequency"] = hz;
        return accept;
    }
    bool EditTiltCorrection(int& i) override {
        presets["tilt"] = i;
        return accept;
    }
    void RunIntensityMonitor(CScanComm&) override { calls.push_back("monitor"); }
    // Runs the real check from scan_checks instead of just noting the call, so the requests and
    // failure texts of the check itself appear in the test. The time passed in has all its fields
    // zero, which keeps the run independent of the clock.
    void RunIntensityRangeCheck(CScanComm& s, const std::string& f) override {
        std::tm t{};
        scan_checks::RangeCheckResult r;
        std::string path;
        scan_checks::RunIntensityRangeCheck(s, f, t, r, path);
    }
    void RunAttenuatorIntensityCheck(CScanComm& s, const std::string& f) override {
        std::tm t{};
        std::string path;
        scan_checks::RunAttenuatorIntensityCheck(s, f, t, intensities, path);
    }
    bool HasCameraView() override { return cameraView; }
    void StopCameraStream() override { calls.push_back("stop stream"); }
    void StartCameraStream() override { calls.push_back("start stream"); }
    void StopStatusTimer() override { calls.push_back("stop timer"); }
    void StartStatusTimer() override { calls.push_back("start timer"); }
    std::string ModelFolder() override { return folder; }
};

// Returns copies in the order of rig.sim.requests(), so the result stays valid after ClearRequests
// and callers may read meaning into positions, such as azimuth first or the last shutter request.
std::vector<scanner_sim::Request> RequestsWith(Rig& rig, int32_t command) {
    std::vector<scanner_sim::Request> out;
    for (const auto& r : rig.sim.requests())
        if (r.command == command)
            out.push_back(r);
    return out;
}

TEST(ScanService, VersionInformationShowsTheVersionsOrUnknown) {
    Rig rig;
    rig.Connect();
    FakeServiceUi ui;
    ASSERT_TRUE(RunServiceCommand(kIdVersionInformation, rig.comm, ui));
    ASSERT_EQ(rig.Shown().size(), 1u);
    // A component's two numbers sit side by side in the replies to command 56: component 2 uses
    // values 4 and 5, component 3 uses 6 and 7. The box lists components 2 to 5 first and then 0
    // and 1, so its lines do not follow the numbering.
    auto fw = [](int component) {
        char t[32];
        std::snprintf(t, sizeof t, "%d.%d", scanner_sim::ReplyValue(56, 2 * component),
                      scanner_sim::ReplyValue(56, 2 * component + 1));
        return std::string(t);
    };
    EXPECT_EQ(rig.Shown()[0],
              "[Version Information]\n\nH/W\t\t: 2\nS/W\t\t: 5\n\n"
              "Base Firmware\t: " +
                  fw(2) + "\nTurret Firmware\t: " + fw(3) + "\nServo Firmware\t: " + fw(4) +
                  "\nLaser Firmware\t: " + fw(5) + "\nBase FPGA\t: " + fw(0) +
                  "\nTurret FPGA\t: " + fw(1) + "\n");
    EXPECT_EQ(rig.prompts.shown()[0].icon, platform::PromptIcon::Information);

    // Without clearing the prompts, the box of the first run would still be counted and the size
    // check below would see two.
    rig.prompts.Clear();
    // The status 7 appears nowhere in the expected text. A refused version query does not end the
    // command; each field falls back to Unknown and the box is still shown.
    rig.sim.faults().refuse_all = 7;
    RunServiceCommand(kIdVersionInformation, rig.comm, ui);
    ASSERT_EQ(rig.Shown().size(), 1u);
    EXPECT_EQ(rig.Shown()[0],
              "[Version Information]\n\nH/W\t\t: Unknown\nS/W\t\t: Unknown\n\n"
              "Base Firmware\t: Unknown\nTurret Firmware\t: Unknown\nServo Firmware\t: "
              "Unknown\nLaser Firmware\t: Unknown\nBase FPGA\t: Unknown\nTurret FPGA\t: "
              "Unknown\n");
}

TEST(ScanService, ShutterPositionShowsFiveMotorsOrNothingAtAll) {
    Rig rig;
    rig.Connect();
    FakeServiceUi ui;
    RunServiceCommand(kIdGetShutterPosition, rig.comm, ui);
    ASSERT_EQ(rig.Shown().size(), 1u);
    // Each motor takes three queries, numbered motor * 10 plus 0, 1 and 2: motor 48 uses 480 for
    // the position and 481 and 482 for the pair in brackets. The box shows motor 51 before motor
    // 50, so the calls below are not in numeric order.
    auto line = [](const char* name, int motor) {
        char t[128];
        std::snprintf(t, sizeof t, "%s:%d ( %d - %d )\n", name,
                      scanner_sim::ReplyValue(57, motor * 10 + 0),
                      scanner_sim::ReplyValue(57, motor * 10 + 1),
                      scanner_sim::ReplyValue(57, motor * 10 + 2));
        return std::string(t);
    };
    EXPECT_EQ(rig.Shown()[0], "[Shutter Position]\n\n" + line("Step Zoom\t\t", 48) +
                                  line("Start Shutter\t\t", 49) + line("Receiv Shutter\t\t", 51) +
                                  line("Fiber Variable Shutter\t", 50) +
                                  line("Fiber Step Shutter\t\t", 52));
    EXPECT_EQ(RequestsWith(rig, 57).size(), 15u);

    // Any one of the fifteen queries failing, the first, the eighth or the last: no box.
    for (int skip : {0, 7, 14}) {
        SCOPED_TRACE(skip);
        rig.prompts.Clear();
        rig.sim.ClearRequests();
        // refuse_skip lets that many requests of command 57 through and refuse_times limits the
        // refusal to one. With a skip of 7 the first seven succeed and the eighth fails, so eight
        // requests are expected: the command stops at the first failure and asks for nothing more.
        rig.sim.faults().refuse_command = 57;
        rig.sim.faults().refuse_skip = skip;
        rig.sim.faults().refuse_status = 3;
        rig.sim.faults().refuse_times = 1;
        RunServiceCommand(kIdGetShutterPosition, rig.comm, ui);
        EXPECT_TRUE(rig.Shown().empty());
        EXPECT_EQ(RequestsWith(rig, 57).size(), static_cast<std::size_t>(skip + 1));
    }
}

TEST(ScanService, GetDistanceAdjustsTheAttenuatorMeasuresAndResetsIt) {
    Rig rig;
    // The simulator answers with n triples of words. The third word is 1200 plus the attenuator
    // position, so the Intensity of 1200 in the box fits only with the attenuator at 0, which the
    // box must show as well.
    rig.sim.SetRawSamples([](int32_t attenuator, int32_t n) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < n; ++i)
            out.insert(out.end(), {66700, 900, 1200 + attenuator});
        return out;
    });
    rig.sim.SetRanges({123450, 123460, 123470});
    rig.Connect();
    FakeServiceUi ui;
    RunServiceCommand(kIdGetDistance, rig.comm, ui);
    ASSERT_EQ(rig.Shown().size(), 1u);
    // The median filter leaves the middle words; their mean and deviations in metres.
    double mean = 0, stdDev = 0, maxDev = 0;
    int32_t valid = 0;
    // The statistics are fetched once more, straight from the scanner object and with the same
    // count of 3000, to build the expected text. This checks the formatting of the box without
    // repeating the arithmetic here.
    ASSERT_EQ(rig.comm.GetRangeStats(3000, mean, stdDev, maxDev, valid, 1), 1);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "[Distance Measurement]\n\nDistance:\t\t%.4lf [m]\nError(STD):\t%.4lf [m]\n"
                  "Error(MAX):\t%.4lf [m]\nMeasurements:\t%d/3000\nAttenuator:\t0\n"
                  "Intensity:\t1200\n",
                  mean, stdDev, maxDev, valid);
    EXPECT_EQ(rig.Shown()[0], expected);
    // A check against a fixed number, because the expected text above comes from the same
    // GetRangeStats as the box and would share its mistakes. The middle range word 123460 has to
    // read as 12.346 m, which is 0.0001 m per unit.
    EXPECT_NE(rig.Shown()[0].find("Distance:\t\t12.346"), std::string::npos);
    // The last attenuator request puts it back to automatic (mode 1).
    const auto shutters = RequestsWith(rig, 13);
    ASSERT_FALSE(shutters.empty());
    // The words are compared as a whole: shutter 51, mode 1, and two zeros. Only the last request
    // counts, since the adjustment before it may send any number of its own.
    EXPECT_EQ(shutters.back().words, (std::vector<int32_t>{51, 1, 0, 0}));
}

TEST(ScanService, GetDistanceWithoutACameraViewDoesNotTurnTheHead) {
    Rig rig;
    rig.Connect();
    FakeServiceUi ui;
    RunServiceCommand(kIdGetDistance, rig.comm, ui);
    // Command 7 turns the head. With cameraView false neither a turn nor a stream call may occur,
    // since there is no camera picture to interrupt or return to.
    EXPECT_TRUE(RequestsWith(rig, 7).empty());
    EXPECT_TRUE(ui.calls.empty());

    rig.sim.ClearRequests();
    ui.cameraView = true;
    RunServiceCommand(kIdGetDistance, rig.comm, ui);
    EXPECT_EQ(RequestsWith(rig, 7).size(), 2u);  // to the laser and back to the camera
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"stop stream", "start stream"}));
}

// A word is 0.0001 m. So 0.0123 m gives 123, while -0.00005 m is half a unit below zero and
// becomes -1 and not 0. Values too large for 32 bits stop at the limits: 1e9 m would be 1e13 units
// and gives 2147483647.
TEST(ScanService, DistanceOffsetRoundsHalfAwayFromZero) {
    struct Case {
        double metres;
        int32_t word;
    };
    for (const Case& c : {Case{-0.00005, -1}, Case{0.00004, 0}, Case{0.00005, 1}, Case{-0.00004, 0},
                          Case{0.0123, 123}, Case{1e9, 2147483647}, Case{-1e9, -2147483647 - 1}}) {
        SCOPED_TRACE(c.metres);
        EXPECT_EQ(DistanceOffsetWord(c.metres), c.word);
    }

    Rig rig;
    rig.Connect();
    FakeServiceUi ui;
    ui.giveMetres = true;
    // The order of these two cases matters to the preset check after the loop. The first run
    // stores -1 on the scanner, and the second run's dialog opens with that value, -0.0001 m,
    // before its own 0.00004 m is sent as 0.
    for (const Case& c : {Case{-0.00005, -1}, Case{0.00004, 0}}) {
        rig.sim.ClearRequests();
        ui.setMetres = c.metres;
        RunServiceCommand(kIdSetDistanceOffset, rig.comm, ui);
        const auto sets = RequestsWith(rig, 59);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].words, (std::vector<int32_t>{c.word}));
    }
    // The dialog is preset with what the scanner holds, in metres.
    EXPECT_DOUBLE_EQ(ui.presets["offset"], -0.0001);
    EXPECT_TRUE(rig.Shown().empty());
}

// Both ends of each range belong to it, so each limit is tested together with its neighbour
// outside: 2000 passes and 1999 does not, 50000000 passes and 50000001 does not.
TEST(ScanService, ValueRangesOfTheSettingDialogs) {
    EXPECT_FALSE(FireFrequencyInRange(1999));
    EXPECT_TRUE(FireFrequencyInRange(2000));
    EXPECT_TRUE(FireFrequencyInRange(35000));
    EXPECT_FALSE(FireFrequencyInRange(35001));
    EXPECT_FALSE(ServoVelocityInRange(49999));
    EXPECT_TRUE(ServoVelocityInRange(50000));
    EXPECT_TRUE(ServoVelocityInRange(50000000));
    EXPECT_FALSE(ServoVelocityInRange(50000001));
}

TEST(ScanService, ElevationServoVelocityFollowsOnlyASuccessfulAzimuthOne) {
    Rig rig;
    rig.Connect();
    FakeServiceUi ui;
    ui.giveServo = true;
    ui.setAzimuth = 60000;
    ui.setElevation = 70000;
    RunServiceCommand(kIdSetServoVelocity, rig.comm, ui);
    auto sets = RequestsWith(rig, 16);
    ASSERT_EQ(sets.size(), 2u);
    // The first word selects the axis, 4 for azimuth and 5 for elevation, and the second is the
    // velocity unchanged. The two dialog values differ so that a mix-up of the axes would show.
    EXPECT_EQ(sets[0].words, (std::vector<int32_t>{4, 60000}));
    EXPECT_EQ(sets[1].words, (std::vector<int32_t>{5, 70000}));
    EXPECT_TRUE(rig.Shown().empty());

    // The azimuth refused: the elevation is not sent, and the user is told.
    rig.sim.ClearRequests();
    rig.sim.faults().refuse_command = 16;
    rig.sim.faults().refuse_status = 9;
    RunServiceCommand(kIdSetServoVelocity, rig.comm, ui);
    EXPECT_EQ(RequestsWith(rig, 16).size(), 1u);
    ASSERT_EQ(rig.Shown().size(), 1u);
    EXPECT_EQ(rig.Shown()[0], "SCN_SetAzimuthServoVel failed (9)");

    // The elevation refused after the azimuth was set: the half-set state is said.
    rig.prompts.Clear();
    rig.sim.faults().refuse_command = 16;
    // One request is let through, so the azimuth succeeds and the elevation meets the refusal. The
    // status 9 set for the previous step still applies, as the expected text shows.
    rig.sim.faults().refuse_skip = 1;
    RunServiceCommand(kIdSetServoVelocity, rig.comm, ui);
    ASSERT_EQ(rig.Shown().size(), 1u);
    EXPECT_EQ(rig.Shown()[0],
              "SCN_SetElevationServoVel failed (9)\nThe azimuth velocity has been set.");

    // Cancel sends nothing.
    rig.prompts.Clear();
    rig.sim.ClearRequests();
    // The simulator would accept the settings if they came, but a cancelled dialog must keep the
    // command from sending either of them.
    ui.accept = false;
    RunServiceCommand(kIdSetServoVelocity, rig.comm, ui);
    EXPECT_TRUE(RequestsWith(rig, 16).empty());
}

TEST(ScanService, DialogsArePresetFromTheScanner) {
    Rig rig;
    rig.sim.SetParam(2, 1);  // periodic calibration on
    rig.sim.SetParam(1, 0);  // tilt correction off
    rig.sim.SetParam(7, 1);  // laser on
    // The frequency dialog is expected to open with 20000 for this stored 50, so the parameter
    // does not hold the frequency itself and the command has to convert it.
    rig.sim.SetParam(13, 50);
    rig.Connect();
    FakeServiceUi ui;
    ui.accept = false;
    for (unsigned id : {kIdPeriodicCalibration, kIdTiltCorrection, kIdLaserOnOff,
                        kIdSetFireFrequency, kIdSetZoom, kIdSetAngle})
        RunServiceCommand(id, rig.comm, ui);
    // The dialogs work with list positions, not with the scanner's on and off values. For
    // calibration and tilt the list starts with the enabled entry, so a stored 1 becomes 0 and a
    // stored 0 becomes 1. The laser entry keeps its value: stored 1, position 1.
    EXPECT_EQ(ui.presets["recal"], 0);  // "Enable"
    EXPECT_EQ(ui.presets["tilt"], 1);   // "Disable"
    EXPECT_EQ(ui.presets["laser"], 1);  // "On"
    EXPECT_EQ(ui.presets["frequency"], 20000);
    // Query 480 is the first of the three for motor 48, the same one that gives the Step Zoom
    // position in the shutter box.
    EXPECT_EQ(ui.presets["zoom"], scanner_sim::ReplyValue(57, 480));
    EXPECT_TRUE(rig.Shown().empty());
    // Cancelling changed nothing on the scanner: only queries went out.
    for (const auto& r : rig.sim.requests())
        EXPECT_TRUE(r.command == 52 || r.command == 57 || r.command == 10) << r.command;
}

// The list starts with "3,4" and the dialog appends another "3,4"; both must remain, so the
// command may not weed out duplicates. The cancelled run makes the dialog append a third, which
// must not reach m_camRegisters.
TEST(ScanService, CameraRegistersAddedTwiceReachTheControlTwice) {
    Rig rig;
    rig.Connect();
    rig.comm.m_camRegisters = {"3,4"};
    FakeServiceUi ui;
    RunServiceCommand(kIdSetCameraRegister, rig.comm, ui);
    EXPECT_EQ(rig.comm.m_camRegisters, (std::vector<std::string>{"3,4", "3,4"}));
    ui.accept = false;
    RunServiceCommand(kIdSetCameraRegister, rig.comm, ui);
    EXPECT_EQ(rig.comm.m_camRegisters.size(), 2u);
}

// The return value says whether the id belongs to this module, not whether anything was done: each
// known command returns true although no scanner is connected, while 33939 is not among them and
// returns false.
TEST(ScanService, NothingHappensWithoutAConnectedScanner) {
    Rig rig;
    FakeServiceUi ui;
    for (unsigned id : kServiceCommands)
        EXPECT_TRUE(RunServiceCommand(id, rig.comm, ui));
    EXPECT_FALSE(RunServiceCommand(33939, rig.comm, ui));
    EXPECT_TRUE(rig.Shown().empty());
    EXPECT_TRUE(ui.presets.empty());
}

// What each command shows when every request fails with `status`.
std::vector<std::string> FailureTexts(unsigned id, int status) {
    const std::string s = std::to_string(status);
    switch (id) {
        case kIdGetAngle:
        case kIdSetAngle:
        case kIdGetMirrorAngle:
        case kIdSetMirrorAngle:
            return {"Failed to read angles"};
        case kIdSetAngleNonBlocking:
            return {"SCN_GetAngles Failed"};
        case kIdSetAngleWithPeepsight:
            return {"SetAngles failed"};
        // Two texts mean that the command goes on after the failed read: the dialog opens, the
        // fake accepts it, and the setting then fails too. Commands with a single text for
        // reading, such as the fire frequency, stop before they try to set.
        case kIdSetZoom:
            return {"Failed to get current zoom position.", "Failed to set zoom position."};
        case kIdGetDistance:
        case kIdAdjustAttenuator:
            return {"Failed to adjust attenuator"};
        case kIdGetRanges:
            return {"Failed to measure ranges"};
        case kIdSetAttenuator:
            return {"Failed to get current receive attenuator position.",
                    "Failed to set attenuator."};
        case kIdSetHoldoffTime:
            return {"Failed to set holdoff time."};
        case kIdIntensityRangeCheck:
        case kIdAttenuatorIntensityCheck:
            return {"SCN_SetLaserState failed (" + s + ")"};
        // The first text is the question, not a failure. It is followed by the second one only
        // because the test has answered Yes in advance.
        case kIdPeepsightReset:
            return {"Are you sure you want to reset peep sight offset?", "SetPeepOffset Failed"};
        case kIdPeriodicCalibration:
            return {"Failed to get status of fiber calibration."};
        case kIdFiberCalibration:
            return {"Fiber Calibration Error"};
        case kIdSetDistanceOffset:
            return {"Cannot read distance offset.", "Cannot set distance offset."};
        case kIdLaserOnOff:
            return {"Cannot read laser state.", "Cannot set laser state."};
        case kIdSetFireFrequency:
            return {"SCN_GetFireFreq failed (" + s + ")"};
        case kIdTiltCorrection:
            return {"Failed to get status of tilt correction."};
        case kIdGetUserTilt:
            return {"Failed to get status of user tilt state."};
        case kIdVersionInformation:
            return {
                "[Version Information]\n\nH/W\t\t: Unknown\nS/W\t\t: Unknown\n\nBase "
                "Firmware\t: Unknown\nTurret Firmware\t: Unknown\nServo Firmware\t: "
                "Unknown\nLaser Firmware\t: Unknown\nBase FPGA\t: Unknown\nTurret FPGA\t: "
                "Unknown\n"};
        default:  // peepsight adjust, shutter position, servo: silent; the others ask nothing
            return {};
    }
}

// The parameter is true for a scanner that does not answer and false for one that refuses each
// request.
class ScanServiceFailure : public ::testing::TestWithParam<bool> {};

// Every command, against a scanner that refuses every request or answers none, ends within
// its time-out and shows the texts of its failure, nothing more.
TEST_P(ScanServiceFailure, EveryCommandEndsWithItsMessage) {
    const bool silent = GetParam();
    // Each command gets its own rig and dialogs, so faults, prompts and settings left by one
    // command cannot change the texts of the next.
    for (unsigned id : kServiceCommands) {
        SCOPED_TRACE(id);
        Rig rig;
        rig.Connect();
        // Seconds of 25 ms: each request of the command waits 50 ms at most.
        rig.comm.m_hScanner->second = std::chrono::milliseconds(25);
        ASSERT_EQ(SCN_SetAPITimeout(rig.comm.m_hScanner, 2), 0);
        FakeServiceUi ui;
        ui.folder = rig.dir.path();
        rig.prompts.Answer(platform::PromptAnswer::Yes);
        // The fault is switched on only after Connect, which needs a scanner that answers. From
        // here on the command meets nothing but failures.
        if (silent)
            rig.sim.faults().silent_all = true;
        else
            rig.sim.faults().refuse_all = 6;
        const auto start = std::chrono::steady_clock::now();
        RunServiceCommand(id, rig.comm, ui);
        const auto took = std::chrono::steady_clock::now() - start;
        // Two seconds are forty waits of 50 ms, which leaves room for commands that send several
        // requests but catches one that keeps retrying.
        EXPECT_LT(took, std::chrono::seconds(2));
        // The status in a text depends on the kind of failure: the refusal's own 6, or
        // SCN_ERR_RECV when no answer comes. The whole list is compared, so an additional box
        // fails the test as much as a missing one.
        EXPECT_EQ(rig.Shown(), FailureTexts(id, silent ? SCN_ERR_RECV : 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScanServiceFailure, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "Refusing"; });

}  // namespace
}  // namespace scan_test
