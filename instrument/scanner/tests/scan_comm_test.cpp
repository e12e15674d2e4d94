// The scanner session against the simulated scanner: the angle systems and their round trips,
// the connect sequences over network and USB, a calibrating or unreachable scanner, retries
// while busy and the measurement wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "instrument/scanner/tests/scan_rig.h"
#include "tests/support/file_bytes.h"

namespace scan_test {
namespace {

using scanner_sim::ReplyValue;
using scanner_sim::Request;

constexpr const char* kCalibrating =
    "Scannser is performing calibration. Please wait for a moment, then retry connection.";

// ---------------------------------------------------------------- angle systems

TEST(ScanAngles, WordsCarryTheFullRangeAndRoundHalfAwayFromZero) {
    // The scale is 2147483647 for 180 degrees, so both half turns have words of equal size and the
    // lowest 32-bit value is left over. It appears below for -720, where the angle is out of
    // range.
    EXPECT_EQ(AngleToInt(180.0), 2147483647);
    EXPECT_EQ(AngleToInt(-180.0), -2147483647);
    EXPECT_EQ(AngleFromInt(2147483647), 180.0);
    EXPECT_EQ(AngleFromInt(-2147483647), -180.0);
    EXPECT_EQ(AngleToInt(90.0), 1073741824);  // 1073741823.5 rounds up
    EXPECT_EQ(AngleToInt(-90.0), -1073741824);
    EXPECT_EQ(AngleToInt(0.0), 0);
    // Beyond a half turn the word holds its end value instead of wrapping.
    EXPECT_EQ(AngleToInt(720.0), 2147483647);
    EXPECT_EQ(AngleToInt(-720.0), -2147483647 - 1);
    // A double holds a 32-bit word and its angle closely enough that rounding gives back the same
    // word, so angles can be read and sent again without drifting.
    for (int32_t w : {1, -1, 123456789, -2000000000})
        EXPECT_EQ(AngleToInt(AngleFromInt(w)), w);
}

TEST(ScanAngles, NormalizeWrapsAtAHalfTurn) {
    struct Case {
        double in, out;
    };
    // The result lies in [-180, 180): 180 itself becomes -180, while -180 stays. 725 loses two
    // turns and becomes 5; -181 gains one and becomes 179.
    for (Case c : {Case{180, -180}, Case{-540, -180}, Case{-180, -180}, Case{179.5, 179.5},
                   Case{540, -180}, Case{359, -1}, Case{-181, 179}, Case{725, 5}}) {
        double a = c.in;
        NormalizeDegrees180(a);
        EXPECT_DOUBLE_EQ(a, c.out) << c.in;
    }
}

TEST(ScanAngles, HeadAnglesFoldTheBeamIntoTheMirrorRange) {
    struct Case {
        double V, v;
    };
    // From -90 up, the mirror angle is half the beam angle. Below -90 a full turn is added first:
    // (-100 + 360) / 2 = 130. The way back doubles and wraps: 2 * 130 - 360 = -100.
    for (Case c : {Case{-100, 130}, Case{0, 0}, Case{90, 45}, Case{-90, -45}, Case{179, 89.5},
                   Case{-91, 134.5}}) {
        double h = 370, v = c.V;
        CScanComm::ToHeadAngles(h, v);
        EXPECT_DOUBLE_EQ(h, 10);
        EXPECT_DOUBLE_EQ(v, c.v) << c.V;
        CScanComm::FromHeadAngles(h, v);
        EXPECT_DOUBLE_EQ(v, c.V) << c.V;
    }
}

TEST(ScanAngles, BackFaceTurnsHalfWayRoundAndBack) {
    for (double H : {-179.0, -30.0, 0.0, 45.0, 179.0}) {
        double h = H, v = 60;
        // The horizontal angle turns by 180 and is wrapped, and the vertical one becomes 180 - v,
        // so 60 gives 120. FromBackFace applies the same turn again to get back.
        CScanComm::ToBackFace(h, v);
        EXPECT_GE(h, -180.0);
        EXPECT_DOUBLE_EQ(v, 120);
        CScanComm::FromBackFace(h, v);
        EXPECT_NEAR(h, H, 1e-12);
        EXPECT_DOUBLE_EQ(v, 60);
    }
    double h = 0, v = 0;
    CScanComm::ToBackFace(h, v);
    // The turn of 0 lands on -180 and not on 180, in keeping with the half-open range of
    // NormalizeDegrees180.
    EXPECT_DOUBLE_EQ(h, -180);
    EXPECT_DOUBLE_EQ(v, 180);
}

TEST(ScanAngles, PolarAndCartesianAreInverse) {
    double h, v, d, x, y, z;
    XYZToPolar(1, 0, 0, h, v, d);
    // The point on the x axis has the horizontal angle 90, so that angle counts from the y axis
    // towards x; the vertical angle counts from the horizontal plane.
    EXPECT_DOUBLE_EQ(h, 90);
    EXPECT_DOUBLE_EQ(v, 0);
    EXPECT_DOUBLE_EQ(d, 1);
    XYZToPolar(3, -4, 12, h, v, d);
    // 9 + 16 + 144 = 169 = 13 * 13. The negative y brings the quadrant into the round trip.
    EXPECT_DOUBLE_EQ(d, 13);
    AnglesDistanceToXYZ(h, v, d, x, y, z);
    EXPECT_NEAR(x, 3, 1e-12);
    EXPECT_NEAR(y, -4, 1e-12);
    EXPECT_NEAR(z, 12, 1e-12);
}

// Camera angles on both faces, and the turn back that SetTelescopeAngles makes.
TEST(ScanAngles, CameraAnglesOnBothFacesTurnBackToTheSameHead) {
    Rig rig;
    rig.Connect();
    for (int face : {0, 1}) {
        // The face is set directly, so the same head pose is read once for each face.
        rig.comm.m_bBackFace = face;
        ASSERT_EQ(rig.comm.SetAngles(30, -60), 1);
        double h = 0, v = 0;
        ASSERT_EQ(rig.comm.GetCamAngles(h, v), 1);
        if (face == 0) {
            EXPECT_NEAR(h, 30, 1e-6);
            // The camera looks level at mirror angle -78.5, and the view turns by twice the
            // mirror: (-60 + 78.5) * 2 = 37.
            EXPECT_NEAR(v, (-60 + 78.5) * 2, 1e-6);
        } else {
            EXPECT_NEAR(h, 30 - 180, 1e-6);
            // On the back face the mirror angle is first moved by 90 and the sign turns: -((-60 +
            // 90 + 78.5) * 2) = -217. The value is not wrapped into a half turn, and
            // SetTelescopeAngles has to accept it like that.
            EXPECT_NEAR(v, -((-60 + 90 + 78.5) * 2), 1e-6);
        }
        // Moves the head away first; otherwise the last check would also pass if
        // SetTelescopeAngles did nothing.
        ASSERT_EQ(rig.comm.SetAngles(0, 0), 1);
        ASSERT_EQ(rig.comm.SetTelescopeAngles(h, v), 1);
        double hh = 0, hv = 0;
        ASSERT_EQ(rig.comm.GetAngles(hh, hv), 1);
        EXPECT_NEAR(hh, 30, 1e-6);
        EXPECT_NEAR(hv, -60, 1e-6);
    }
}

// ---------------------------------------------------------------- connecting

std::vector<Request> ConnectRequests(int revision) {
    // The setup that both links share, in the order it must be sent. The second request carries
    // the simulator's answer to the first, so it cannot be right unless the query came before it.
    // The capabilities are asked as 1, 0, 3, 2 and then 4 to 7. The last two reads are the user
    // tilt and the tilt correction.
    const std::vector<Request> setup = {
        {57, {48, 1}, {}},       {13, {48, 2, ReplyValue(57, 481), 0}, {}},
        {13, {51, 1, 0, 0}, {}}, {11, {10, 0}, {}},
        {31, {1}, {}},           {31, {0}, {}},
        {31, {3}, {}},           {31, {2}, {}},
        {31, {4}, {}},           {31, {5}, {}},
        {31, {6}, {}},           {31, {7}, {}},
        {52, {9}, {}},           {52, {1}, {}},
    };
    std::vector<Request> out = setup;
    // The library reads the software revision before its first recalibration switch.
    out.push_back({1, {}, {}});
    // From software revision 4 on, recalibration is switched through command 51; older scanners
    // get command 42.
    out.push_back(revision >= 4 ? Request{51, {2, 1}, {}} : Request{42, {1}, {}});
    // The log pull that closes the connect; 1024 is the size of one piece.
    out.push_back({58, {1024}, {}});
    return out;
}

TEST(ScanConnect, NetworkSequenceRunsInOrderAndSetsTheState) {
    Rig rig;
    // Starts on the back face, so the check for 0 further down shows that Connect puts the session
    // on the front face.
    rig.comm.m_bBackFace = 1;
    ASSERT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 1);
    EXPECT_TRUE(rig.Shown().empty());
    auto sent = rig.sim.requests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, 0);  // handshake
    EXPECT_EQ(sent[1].command, 1);  // version
    // Over the network the log is pulled first, then the scanner time-out is set to 120 seconds,
    // and the shared setup follows.
    std::vector<Request> expected = {{58, {1024}, {}}, {51, {0, 120}, {}}};
    for (const Request& r : ConnectRequests(5))
        expected.push_back(r);
    // The handshake and version requests were checked by command number above and are left out of
    // the exact comparison.
    EXPECT_EQ(std::vector<Request>(sent.begin() + 2, sent.end()), expected);
    EXPECT_EQ(rig.comm.m_bBackFace, 0);
    // A capability's slot follows its number and not the order of asking: 1 and 2 go to the same
    // index among the angles, and 7 goes to index 7 - 4 = 3 among the values.
    EXPECT_DOUBLE_EQ(rig.comm.m_dCapAngle[1], AngleFromInt(ReplyValue(31, 1)));
    EXPECT_DOUBLE_EQ(rig.comm.m_dCapAngle[2], AngleFromInt(ReplyValue(31, 2)));
    EXPECT_EQ(rig.comm.m_nCapValue[3], ReplyValue(31, 7));
    // The log was pulled after the open and at the end.
    EXPECT_EQ(testsupport::ReadFileBytes(rig.LogPath()).size(),
              2 * std::string("scanner log").size());
}

TEST(ScanConnect, UsbSequenceSetsNoTimeOuts) {
    Rig rig(Link::Usb);
    ASSERT_EQ(rig.comm.Connect(1, "", rig.LogPath()), 1);
    auto sent = rig.sim.requests();
    // After the open's own requests: the log, then the setup without time-outs.
    auto first =
        std::find_if(sent.begin(), sent.end(), [](const Request& r) { return r.command == 58; });
    // Compared with the network list, the request {51, {0, 120}} is missing; the rest is the same.
    std::vector<Request> expected = {{58, {1024}, {}}};
    for (const Request& r : ConnectRequests(5))
        expected.push_back(r);
    EXPECT_EQ(std::vector<Request>(first, sent.end()), expected);
    // Before the first log pull just the handshake and the version may be sent.
    for (auto it = sent.begin(); it != first; ++it)
        EXPECT_LE(it->command, 1);
}

TEST(ScanConnect, CalibratingScannerIsShownOnceAndTheHandleStaysOpen) {
    Rig rig;
    rig.sim.faults().refuse_command = 51;  // SCN_SetScannerTimeout
    rig.sim.faults().refuse_status = -514;
    EXPECT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 0);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{kCalibrating});
    // A refused step after the open leaves the handle in place, so the session can still be asked
    // for its last error and used.
    ASSERT_NE(rig.comm.m_hScanner, nullptr);
    EXPECT_EQ(rig.comm.GetLastError(), -514);
    // The open handle still works, and the next connect closes it first.
    int32_t kind = 0, revision = 0;
    EXPECT_EQ(rig.comm.GetVersion(kind, revision), 1);
    EXPECT_EQ(revision, 5);
    rig.prompts.Clear();
    // The refusal set above does not meet this second connect, so it runs through on a newly
    // opened handle.
    EXPECT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 1);
    EXPECT_TRUE(rig.Shown().empty());
}

TEST(ScanConnect, FailingStepShowsItsTextThenTheErrorText) {
    struct Case {
        int32_t command;
        std::string text;
    };
    // Each refused command stands for one step of the setup. The first message names the step and
    // the status, the second is ErrorText of that status. One text covers both the shutter query
    // and the step zoom that depends on it.
    for (const Case& c : {Case{51, "SCN_SetScannerTimeout : Failed(-506)."},
                          Case{57, "SCN_ShutterQuery/SCN_SetStepZoom : Failed(-506)."},
                          Case{11, "SCN_SetHoldoff : Failed(-506)."},
                          Case{31, "SCN_QueryCapability : Failed(-506)."}}) {
        Rig rig;
        rig.sim.faults().refuse_command = c.command;
        rig.sim.faults().refuse_status = -506;
        EXPECT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 0);
        EXPECT_EQ(rig.Shown(), (std::vector<std::string>{c.text, "Scanning error"}));
        EXPECT_NE(rig.comm.m_hScanner, nullptr);
    }
}

TEST(ScanConnect, UnreachableScannerIsRefusedWithTheNullHandle) {
    Rig rig;
    ScnTransportSettings t;
    // Shortens the library's second, so that giving up on a port without a listener takes little
    // time.
    t.second = std::chrono::milliseconds(20);
    t.tcp_port = 1;  // nothing listens there
    SetScannerTransportSettings(t);
    EXPECT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 0);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{"Could not connect to scanner (0)"});
    EXPECT_EQ(rig.comm.m_hScanner, nullptr);
}

TEST(ScanConnect, TiltCorrectionOffWithUserTiltOnIsAnErrorButConnectGoesOn) {
    Rig rig;
    // Parameter 9 is the user tilt and parameter 1 the tilt correction. This pair contradicts
    // itself, so Connect shows a message but still returns 1.
    rig.sim.SetParam(9, 1);  // user tilt on
    rig.sim.SetParam(1, 0);  // tilt correction off
    EXPECT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 1);
    EXPECT_EQ(rig.Shown(),
              std::vector<std::string>{"Tilt status error\n\nUser Tilt = ON\nTilt Corr = OFF"});
    int reads = 0;
    for (const auto& r : rig.sim.requests())
        reads += r.command == 52 && r.words == std::vector<int32_t>{1};
    // Connect reads the tilt correction once when all is well. Here it reads it five times before
    // it accepts the OFF state as an error.
    EXPECT_EQ(reads, 5);
}

TEST(ScanConnect, DisconnectIsRefusedDuringAScanAndSendsNothing) {
    Rig rig;
    rig.Connect();
    // The flag is set by hand, so no real scan runs. The empty request list shows that Disconnect
    // gives up before it talks to the scanner.
    rig.comm.m_bScanning = 1;
    EXPECT_EQ(rig.comm.Disconnect(), 0);
    EXPECT_TRUE(rig.sim.requests().empty());
    EXPECT_NE(rig.comm.m_hScanner, nullptr);
    // Closing the sheet asks the run to stop and tries again later.
    EXPECT_EQ(rig.comm.RequestClose(), 0);
    // RequestClose returns 0 and leaves a stop request for the run. The second call, once the scan
    // flag is down, disconnects and clears m_bClosing.
    EXPECT_EQ(rig.comm.m_bStopRequest, 1);
    rig.comm.m_bScanning = 0;
    EXPECT_EQ(rig.comm.RequestClose(), 1);
    EXPECT_EQ(rig.comm.m_hScanner, nullptr);
    EXPECT_EQ(rig.comm.m_bClosing, 0);
}

// A scanner that falls silent, trickles, hangs up or answers nonsense at one step of the
// connect, or before a disconnect: the call answers within the library's time-out and a
// second, and says what happened. Over TCP the socket has no time-out of its own after the
// open, so nothing but the control's own time-out ends these waits. The library's second is
// 20 ms stretched by the suite's time scale.
std::chrono::milliseconds ShortSecond() {
    return std::chrono::milliseconds(20) * TimeScale();
}
// The control's time-out counted in shortened seconds, so the wait under test shrinks along with
// the library's second.
std::chrono::milliseconds ApiTimeOut() {
    return ShortSecond() * CScanComm::kApiTimeoutSeconds;
}

TEST(ScanConnect, AScannerFailingAtAnyStepIsAnsweredWithinTheTimeOut) {
    using scanner_sim::Faults;
    struct Case {
        const char* name;
        std::function<void(Faults&)> fault;
        // The expected return of Connect: of these faults the nonsense log length alone lets it
        // succeed.
        int connected;
        std::vector<std::string> shown;
    };
    // A failed log pull gives no message of its own. The lost link shows at the next step, the
    // scanner time-out, which is why that step is named although the fault hits command 58.
    const std::vector<std::string> lost = {"SCN_SetScannerTimeout : Failed(-516).",
                                           "Communication error"};
    const Case cases[] = {
        {"first log pull silent", [](Faults& f) { f.silent_command = 58; }, 0, lost},
        {"first log pull trickled",
         [](Faults& f) {
             f.trickle_command = 58;
             // One delay is far shorter than the time-out, so a limit that started afresh with
             // each piece would not end this wait; the limit has to cover the whole answer.
             f.trickle_delay = ApiTimeOut() / 8;
         },
         0, lost},
        {"link cut in the first log pull",
         [](Faults& f) {
             f.cut_command = 58;
             // Cuts the link after six bytes, so the answer has begun but is not complete.
             f.cut_bytes = 6;
         },
         0, lost},
        // A length no log can have: the log is left off and the connection goes on.
        {"nonsense log length", [](Faults& f) { f.log_length = -5; }, 1, {}},
        {"scanner time-out silent",
         [](Faults& f) { f.silent_command = 51; },
         0,
         {"SCN_SetScannerTimeout : Failed(-516).", "Communication error"}},
        {"nonsense status of the scanner time-out",
         [](Faults& f) {
             f.refuse_command = 51;
             // 0x78787878 is 2021161080, the number in the message. No error text belongs to it,
             // so the general one follows.
             f.refuse_status = 0x78787878;
         },
         0,
         {"SCN_SetScannerTimeout : Failed(2021161080).", "Function failed."}},
        {"step zoom query silent",
         [](Faults& f) { f.silent_command = 57; },
         0,
         {"SCN_ShutterQuery/SCN_SetStepZoom : Failed(-516).", "Communication error"}},
        {"capabilities silent",
         [](Faults& f) { f.silent_command = 31; },
         0,
         {"SCN_QueryCapability : Failed(-516).", "Communication error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Link::Tcp, ShortSecond());
        c.fault(rig.sim.faults());
        // Starts at -1, which Connect does not return in these tests, so a value left untouched is
        // not taken for a failed connect.
        int connected = -1;
        const auto took = ReturnsWithin(rig, ApiTimeOut() + Slack(), [&] {
            connected = rig.comm.Connect(0, "127.0.0.1", rig.LogPath());
        });
        // Stops here when the call did not come back in time; the results below mean something
        // only after it has returned.
        ASSERT_TRUE(took) << "still waiting on the scanner";
        EXPECT_EQ(connected, c.connected);
        EXPECT_EQ(rig.Shown(), c.shown);
    }
}

TEST(ScanConnect, DisconnectFromASilentScannerEndsWithinTheTimeOut) {
    using scanner_sim::Faults;
    // 16 stops the angle reading, the first request of the disconnect.
    const std::pair<const char*, std::function<void(Faults&)>> cases[] = {
        {"silent", [](Faults& f) { f.silent_all = true; }},
        {"angle-read stop trickled",
         [](Faults& f) {
             f.trickle_command = 16;
             f.trickle_delay = ApiTimeOut() / 4;
         }},
        {"link cut in the angle-read stop",
         [](Faults& f) {
             f.cut_command = 16;
             f.cut_bytes = 2;
         }},
        {"nonsense status of the angle-read stop",
         [](Faults& f) {
             f.refuse_command = 16;
             f.refuse_status = 0x78787878;
         }},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        Rig rig(Link::Tcp, ShortSecond());
        // Connects without a fault first, so the fault set afterwards meets the disconnect and not
        // the connect.
        rig.Connect();
        fault(rig.sim.faults());
        int result = -1;
        const auto took =
            ReturnsWithin(rig, ApiTimeOut() + Slack(), [&] { result = rig.comm.Disconnect(); });
        ASSERT_TRUE(took) << "still waiting on the scanner";
        // The user asked to let the scanner go: it is let go, whatever it answered.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(rig.comm.m_hScanner, nullptr);
    }
}

// ---------------------------------------------------------------- busy retry and turning

TEST(ScanBusy, CalibratingScannerIsAskedAgainEvery500ms) {
    Rig rig;
    rig.Connect();
    rig.sim.faults().refuse_command = 7;  // SCN_SetAngles
    rig.sim.faults().refuse_status = -514;
    rig.sim.faults().refuse_times = 3;
    EXPECT_EQ(rig.comm.SetAngles(10, 20), 1);
    EXPECT_EQ(rig.host.sleeps, (std::vector<int>{500, 500, 500}));
    EXPECT_EQ(rig.host.pumps, 3);
    // Three refused requests and the accepted one, then command 10, which reads the angles back.
    // Each refusal costs one sleep of 500 ms and one pump of the window's messages.
    EXPECT_EQ(rig.Commands(), (std::vector<int32_t>{7, 7, 7, 7, 10}));
    EXPECT_TRUE(rig.Shown().empty());
}

TEST(ScanBusy, RetryEndsWhenTheScannerIsClosedMeanwhile) {
    Rig rig;
    rig.Connect();
    rig.sim.faults().refuse_command = 30;  // SCN_MoveHead
    rig.sim.faults().refuse_times = 1000;
    // Pumping messages between the tries lets the user close the scanner in the middle of
    // MoveHead. The retry must look at the handle again after each pump; otherwise it would send
    // to a closed scanner.
    rig.host.onPump = [&] {
        if (rig.host.pumps == 4)
            rig.comm.Disconnect();
    };
    EXPECT_EQ(rig.comm.MoveHead(1, 2), 0);
    EXPECT_EQ(rig.comm.m_hScanner, nullptr);
    // The count stays at the pump that closed the scanner, so no further try was made, though the
    // simulator would have gone on refusing far longer.
    EXPECT_EQ(rig.host.pumps, 4);
}

// A scanner that calibrates for ever would hold the window for ever: the retry gives up
// after the scanner time-out of the connection (120 s) with the busy status.
TEST(ScanBusy, RetryGivesUpAfterTheScannerTimeOut) {
    struct Case {
        int32_t command;
        std::function<int(CScanComm&)> run;
    };
    const Case cases[] = {
        {7, [](CScanComm& c) { return c.SetAngles(10, 20); }},
        {10,
         [](CScanComm& c) {
             double h = 0, v = 0;
             return c.GetAngles(h, v);
         }},
        {30, [](CScanComm& c) { return c.MoveHead(1, 2); }},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Connect();
        rig.sim.faults().refuse_command = c.command;
        rig.sim.faults().refuse_status = -514;
        // So many refusals that none of these calls can use them up; the time limit alone ends the
        // retry.
        rig.sim.faults().refuse_times = 1 << 30;
        EXPECT_EQ(c.run(rig.comm), 0) << c.command;
        EXPECT_EQ(rig.comm.GetLastError(), -514);
        // The clock is the rig's and advances with the sleeps: 240 sleeps of 500 ms make 120000
        // ms, and no real time is spent.
        EXPECT_EQ(rig.host.now, 120000) << c.command;
        EXPECT_EQ(rig.host.sleeps.size(), 240u);
        EXPECT_NE(rig.comm.m_hScanner, nullptr);  // still connected: the user may retry
        // A shorter bound is kept as well, and each operation gets it anew.
        rig.host.now = 0;
        rig.host.sleeps.clear();
        // A limit of 1000 ms allows two sleeps of 500 ms. The refusals are still active, so the
        // second call shows that the waiting time is counted from its own start.
        rig.comm.m_nBusyRetryLimitMs = 1000;
        EXPECT_EQ(c.run(rig.comm), 0);
        EXPECT_EQ(rig.host.sleeps, (std::vector<int>{500, 500}));
    }
}

TEST(ScanBusy, SetAnglesGivesUpAfterTenAttemptsAndReportsSuccess) {
    Rig rig;
    rig.Connect();
    // The readback misses the target by more than the allowed 0.01 degree each time. SetAngles
    // tries ten times and then returns 1, so a return of 1 does not prove that the head is on
    // target.
    rig.sim.faults().angle_error = AngleToInt(0.02);  // the head stops 0.02 degree short
    EXPECT_EQ(rig.comm.SetAngles(200, -10), 1);
    auto sent = rig.sim.requests();
    // Ten attempts with two requests each: command 7 turns the head and command 10 reads it back.
    // 200 degrees is sent as 200 - 360 = -160.
    ASSERT_EQ(sent.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(sent[2 * i], (Request{7, {AngleToInt(-160), AngleToInt(-10)}, {}}));
        EXPECT_EQ(sent[2 * i + 1].command, 10);
    }
    // Within 0.01 degree one attempt is enough.
    rig.sim.ClearRequests();
    rig.sim.faults().angle_error = AngleToInt(0.005);
    EXPECT_EQ(rig.comm.SetAngles(5, 5), 1);
    EXPECT_EQ(rig.Commands(), (std::vector<int32_t>{7, 10}));
}

TEST(ScanBusy, SwitchingToTheCameraTurnsTheMirrorBy78AndAHalfDegrees) {
    struct Case {
        double v;   // mirror before
        double h2;  // after
        double v2;
    };
    for (Case c :
         {Case{0, 15, -78.5}, Case{-50, 15, -50}, Case{40, 0, -78.5}, Case{-130, 0, -78.5}}) {
        Rig rig;
        rig.Connect();
        ASSERT_EQ(rig.comm.SetAngles(15, c.v), 1);
        // Drops the waits of SetAngles, so the check below counts those of the switch alone. It
        // makes both 200 ms waits even when the mirror stays at -50.
        rig.host.sleeps.clear();
        ASSERT_EQ(rig.comm.SwitchToCamAngles(), 1);
        double h = 0, v = 0;
        ASSERT_EQ(rig.comm.GetAngles(h, v), 1);
        EXPECT_NEAR(h, c.h2, 1e-6) << c.v;
        EXPECT_NEAR(v, c.v2, 1e-6) << c.v;
        EXPECT_EQ(rig.host.sleeps, (std::vector<int>{200, 200}));
    }
}

TEST(ScanBusy, AngleSensorPollsUntilReadyAndStopsOnABrokenLink) {
    Rig rig;
    rig.Connect();
    ASSERT_EQ(rig.comm.MoveHead(45, -30), 1);
    rig.sim.faults().refuse_command = 25;  // not ready twice
    rig.sim.faults().refuse_status = 3;
    rig.sim.faults().refuse_times = 2;
    double h = 0, v = 0;
    EXPECT_EQ(rig.comm.ReadAngleSensor(h, v), 1);
    EXPECT_NEAR(h, 45, 1e-6);
    EXPECT_NEAR(v, -30, 1e-6);
    // Three askings, two not ready and one answered, with one wait of 500 ms each; the successful
    // one waits too.
    EXPECT_EQ(rig.host.sleeps, (std::vector<int>{500, 500, 500}));

    rig.sim.faults().cut_command = 25;
    EXPECT_EQ(rig.comm.ReadAngleSensor(h, v), 0);
    // The failed call clears the outputs: h held 45 from the reading before. A broken link also
    // ends the polling at once instead of counting as not ready.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(rig.comm.GetLastError(), SCN_ERR_RECV);
}

TEST(ScanWrappers, MeasurementsSendWordsAndScaleTheReplies) {
    Rig rig;
    rig.Connect();
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(rig.comm.MeasureXYZ(90, -45, 12.5, x, y, z), 1);
    // Coordinates travel as whole numbers of 1/10000, in the requests and in the replies.
    EXPECT_DOUBLE_EQ(x, ReplyValue(37, 0) / 10000.0);
    EXPECT_DOUBLE_EQ(z, ReplyValue(37, 2) / 10000.0);
    double h = 0, v = 0, r = 0;
    ASSERT_EQ(rig.comm.XYZToAngles(1.23456, -0.25, 2, h, v, r), 1);
    EXPECT_DOUBLE_EQ(h, AngleFromInt(ReplyValue(36, 0)));
    // The vertical angle changes its sign between the reply and the caller, while the distance in
    // r is passed on unscaled.
    EXPECT_DOUBLE_EQ(v, -AngleFromInt(ReplyValue(36, 1)));
    EXPECT_DOUBLE_EQ(r, ReplyValue(36, 2));
    ASSERT_EQ(rig.comm.SetAnglePair(1.5, -2.5), 1);
    double a = 0, b = 0;
    ASSERT_EQ(rig.comm.GetAnglePair(a, b), 1);
    EXPECT_NEAR(a, 1.5, 1e-7);
    EXPECT_NEAR(b, -2.5, 1e-7);
    // The third word of the first request is 12.5 rounded to 13. In the second, 1.23456 * 10000 =
    // 12345.6 becomes 12346 and -0.25 becomes -2500.
    EXPECT_EQ(rig.sim.requests(),
              (std::vector<Request>{{37, {AngleToInt(90), AngleToInt(-45), 13}, {}},
                                    {36, {12346, -2500, 20000, 0}, {}},
                                    {53, {AngleToInt(1.5), AngleToInt(-2.5)}, {}},
                                    {54, {}, {}}}));
}

TEST(ScanWrappers, CapabilitiesReadSoFarStayWhenOneFails) {
    Rig rig;
    rig.Connect();
    rig.comm.m_dCapAngle[1] = rig.comm.m_dCapAngle[0] = 0;
    rig.sim.faults().refuse_command = 31;
    rig.sim.faults().refuse_status = -508;
    rig.sim.faults().refuse_times = 1;
    EXPECT_EQ(rig.comm.QueryCapabilities(), 0);
    EXPECT_EQ(rig.comm.GetLastError(), -508);
    // One request: the query stops at the first refusal and does not ask for the remaining
    // capabilities.
    EXPECT_EQ(rig.Commands(), std::vector<int32_t>{31});
    ASSERT_EQ(rig.comm.QueryCapabilities(), 1);
    // Capability 4 is the first one stored among the values, so it goes to index 0.
    EXPECT_EQ(rig.comm.m_nCapValue[0], ReplyValue(31, 4));
}

TEST(ScanWrappers, EveryOperationFailsWithoutAScanner) {
    Rig rig;
    double h = 0, v = 0, r = 0;
    int32_t a = 0, b = 0;
    EXPECT_EQ(rig.comm.SetAngles(1, 2), 0);
    EXPECT_EQ(rig.comm.GetAngles(h, v), 0);
    EXPECT_EQ(rig.comm.MoveHead(1, 2), 0);
    EXPECT_EQ(rig.comm.ReadAngleSensor(h, v), 0);
    EXPECT_EQ(rig.comm.XYZToAngles(1, 2, 3, h, v, r), 0);
    EXPECT_EQ(rig.comm.GetVersion(a, b), 0);
    EXPECT_EQ(rig.comm.SetRecalState(1), 0);
    EXPECT_EQ(rig.comm.PullDeviceLog(), 0);
    // With no scanner connected there is nothing to let go, so closing reports success while the
    // operations above report failure.
    EXPECT_EQ(rig.comm.Disconnect(), 1);
    EXPECT_EQ(rig.comm.RequestClose(), 1);
    rig.comm.PollStatus();
    EXPECT_TRUE(rig.Shown().empty());
}

// ---------------------------------------------------------------- status texts

TEST(ScanStatus, TiltTextsInDegreesMinutesAndSeconds) {
    Rig rig;
    std::string x, y;
    rig.comm.FormatTilt(x, y);
    EXPECT_EQ(x, "Tilt X:");
    EXPECT_EQ(y, "Tilt Y:");
    rig.Connect();
    // The words are tenths of an arc second. 12345 gives 1234 whole seconds, 20 minutes 34
    // seconds; 1234 gives 123 seconds, 2 minutes 3 seconds. The fraction is cut off, not rounded,
    // and the sign is written separately.
    rig.sim.SetReply(63, {-12345, 1234});
    ASSERT_EQ(rig.comm.UpdateTilt(), 1);
    rig.comm.FormatTilt(x, y);
    EXPECT_EQ(x, "Tilt X:\t-  0.20'34\"(Tilt Over)");
    EXPECT_EQ(y, "Tilt Y:\t+  0.02'03\"");
    // 3599 is 359.9 seconds, shown as 5'59" without the tilt mark; 36000 is exactly one degree and
    // gets it.
    rig.sim.SetReply(63, {3599, 36000});
    ASSERT_EQ(rig.comm.UpdateTilt(), 1);
    rig.comm.FormatTilt(x, y);
    EXPECT_EQ(x, "Tilt X:\t+  0.05'59\"");
    EXPECT_EQ(y, "Tilt Y:\t+  1.00'00\"(Tilt Over)");
    // A failed reading shows the bare captions again.
    rig.sim.faults().refuse_command = 63;
    rig.sim.faults().refuse_status = -506;
    EXPECT_EQ(rig.comm.UpdateTilt(), 0);
    // The refusal's status is kept, and FormatTilt shows no old reading while it is set.
    EXPECT_EQ(rig.comm.m_nTiltStatus, -506);
    rig.comm.FormatTilt(x, y);
    EXPECT_EQ(x, "Tilt X:");
}

TEST(ScanStatus, BatteryLevelsAsPercentages) {
    EXPECT_EQ(CScanComm::BatteryPercent(0), 0);
    EXPECT_EQ(CScanComm::BatteryPercent(1), 25);
    EXPECT_EQ(CScanComm::BatteryPercent(2), 50);
    EXPECT_EQ(CScanComm::BatteryPercent(3), 75);
    EXPECT_EQ(CScanComm::BatteryPercent(4), 100);
    // Levels 0 to 4 are steps of 25 percent. A level outside them, negative ones included, shows
    // as 100.
    EXPECT_EQ(CScanComm::BatteryPercent(7), 100);
    EXPECT_EQ(CScanComm::BatteryPercent(-1), 100);
    Rig rig;
    std::string in, ex;
    rig.comm.FormatBattery(in, ex);
    EXPECT_EQ(in, "Internal Battery:");
    EXPECT_EQ(ex, "External Battery:");
    rig.Connect();
    rig.sim.SetReply(41, {4, 1});
    ASSERT_EQ(rig.comm.UpdateBattery(), 1);
    rig.comm.FormatBattery(in, ex);
    EXPECT_EQ(in, "Internal Battery:\t100 %");
    // The number is padded to three places, so 25 gets a leading blank and lines up with 100.
    EXPECT_EQ(ex, "External Battery:\t 25 %");
}

TEST(ScanStatus, PollReadsTemperaturesOnlyWhileNoRunIsActive) {
    Rig rig;
    rig.sim.SetReply(43, {235});
    rig.sim.SetParam(8, -52);
    rig.Connect();
    rig.comm.PollStatus();
    EXPECT_FLOAT_EQ(rig.comm.m_fTemperature[0], 23.5f);
    // Temperatures arrive as tenths of a degree: -52 gives -5.2. The second comes from parameter 8
    // and the third from parameter 10.
    EXPECT_FLOAT_EQ(rig.comm.m_fTemperature[1], -5.2f);
    EXPECT_FLOAT_EQ(rig.comm.m_fTemperature[2], ReplyValue(52, 10) / 10.0f);
    // One poll in order: tilt, battery, temperature, three parameter reads and then the device
    // log.
    EXPECT_EQ(rig.Commands(), (std::vector<int32_t>{63, 41, 43, 52, 52, 52, 58}));

    rig.sim.ClearRequests();
    rig.comm.m_nWorker = 1;
    rig.comm.PollStatus();
    EXPECT_TRUE(rig.sim.requests().empty());
    rig.comm.m_nWorker = 0;
    rig.comm.m_bScanning = 1;
    // A paused scan leaves the scanner free, so the poll sends its seven requests again. An active
    // worker, checked above, blocks it completely.
    rig.comm.m_bPaused = 1;
    rig.comm.PollStatus();
    EXPECT_EQ(rig.Commands().size(), 7u);
    // While this flag is set, Disconnect refuses to let the scanner go.
    rig.comm.m_bScanning = 0;
}

TEST(ScanStatus, ErrorTexts) {
    EXPECT_EQ(CScanComm::ErrorText(0), "");
    EXPECT_EQ(CScanComm::ErrorText(-500), "Function failed");
    EXPECT_EQ(CScanComm::ErrorText(-514), "Scanner is performing calibration. Please wait...");
    EXPECT_EQ(CScanComm::ErrorText(-516), "Communication error");
    EXPECT_EQ(CScanComm::ErrorText(-517), "Communication error");
    EXPECT_EQ(CScanComm::ErrorText(-518), "Rotary link error");
    // -519 and 7 have no text of their own and get the general one with a full stop; the text of
    // -500 has none, so the two can be told apart.
    EXPECT_EQ(CScanComm::ErrorText(-519), "Function failed.");
    EXPECT_EQ(CScanComm::ErrorText(7), "Function failed.");
}

// ---------------------------------------------------------------- device log

TEST(ScanDeviceLog, PiecesAreAppendedUntilTheFileOutgrowsItsLimit) {
    Rig rig;
    std::string log;
    // A running alphabet, so a lost, doubled or swapped piece changes the text and not just its
    // length.
    for (int i = 0; i < 3000; ++i)
        log += static_cast<char>('a' + i % 26);
    rig.sim.SetLogPieces(log);
    // Set before Connect, whose first pull would otherwise work with the usual limit.
    rig.comm.m_nDeviceLogLimit = 2000;
    ASSERT_EQ(rig.comm.Connect(0, "127.0.0.1", rig.LogPath()), 1);
    auto bytes = testsupport::ReadFileBytes(rig.LogPath());
    // The limit is checked before a pull and not between its pieces: the first pull starts on an
    // empty file and writes all 3000 bytes past the limit of 2000.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), log);
    int reads = 0;
    for (const auto& r : rig.sim.requests())
        reads += r.command == 58;
    EXPECT_EQ(reads, 3);  // 1024 + 1024 + 952; the pull at the end found the file too big

    rig.sim.ClearRequests();
    rig.sim.SetLogPieces("more");
    // The file is over its limit, so the pull returns 0 without asking the scanner, and the poll
    // leaves out command 58. The log stays switched on; raising the limit is enough to go on.
    EXPECT_EQ(rig.comm.PullDeviceLog(), 0);
    rig.comm.PollStatus();
    EXPECT_EQ(rig.Commands(), (std::vector<int32_t>{63, 41, 43, 52, 52, 52}));
    EXPECT_EQ(testsupport::ReadFileBytes(rig.LogPath()).size(), 3000u);
    EXPECT_EQ(rig.comm.m_bDeviceLog, 1);

    rig.comm.m_nDeviceLogLimit = 256000000;
    EXPECT_EQ(rig.comm.PullDeviceLog(), 4);
    EXPECT_EQ(testsupport::ReadFileBytes(rig.LogPath()).size(), 3004u);
}

TEST(ScanDeviceLog, OnePullReadsAtMostAHundredPieces) {
    Rig rig;
    rig.Connect();
    rig.sim.SetLogPieces(std::string(150 * 1024, 'x'));
    // The bound keeps one call from running on while the scanner has more log to give. The
    // remaining 50 pieces are not lost; the next pull fetches them.
    EXPECT_EQ(rig.comm.PullDeviceLog(), 100 * 1024);
    EXPECT_EQ(rig.comm.PullDeviceLog(), 50 * 1024);
}

TEST(ScanDeviceLog, AFailedReadOrAnUnwritableFileSwitchesTheLogOff) {
    Rig rig;
    rig.Connect();
    rig.sim.faults().refuse_command = 58;
    rig.sim.faults().refuse_status = -506;
    EXPECT_EQ(rig.comm.PullDeviceLog(), 0);
    // A refused read switches the log off without a message, so polling does not repeat the
    // failure. An unwritable file, below, switches it off as well but tells the user once.
    EXPECT_EQ(rig.comm.m_bDeviceLog, 0);
    EXPECT_TRUE(rig.Shown().empty());

    // The log is off after the failure above and has to be switched on again, or the next pull
    // would not reach the file.
    rig.comm.m_bDeviceLog = 1;
    rig.comm.m_strDeviceLog = rig.dir.path() + "/missing/folder/device.log";
    EXPECT_EQ(rig.comm.PullDeviceLog(), 0);
    EXPECT_EQ(rig.comm.m_bDeviceLog, 0);
    EXPECT_EQ(rig.Shown().size(), 1u);
}

}  // namespace
}  // namespace scan_test
