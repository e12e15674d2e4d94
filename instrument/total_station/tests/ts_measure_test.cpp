// The measurement object against the simulated instrument: turns, measurements, jogs and
// line jobs, with the link dropping under them.
#include "instrument/total_station/ts_measure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "instrument/total_station/tests/ts_rig.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using station_test::MeasureRig;

// Counts commands equal to the whole text. A command that merely begins with it does not count.
int Count(const std::vector<std::string>& commands, const std::string& text) {
    return int(std::count(commands.begin(), commands.end(), text));
}

TEST(TSMeasureTurn, Confirmed) {
    MeasureRig rig;
    // 370.25 is folded to 10.25, and both angles are packed as degrees, minutes and seconds: 85.5
    // becomes 0853000 and 10.25 becomes 0101500, the vertical angle first.
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(85.5, 370.25, 0, 0); }), 1);
    const auto c = rig.instrument.Commands();
    // Folded and packed; the second turn catches an early end of the first.
    EXPECT_EQ(Count(c, "T1a08530000101500d"), 2);
    EXPECT_EQ(c.front(), "T30");
    EXPECT_EQ(Count(c, "C50"), 6);
    // An arrival confirmed through C50 needs no reading of the position, so C32 is absent.
    EXPECT_EQ(Count(c, "C32"), 0);
    // The angle is remembered as it was asked for, not folded, while the instrument itself stands
    // at 10.25.
    EXPECT_EQ(rig.measure->current_h(), 370.25);
    EXPECT_NEAR(rig.instrument.State().horizontal, 10.25, 1e-9);

    rig.instrument.ClearCommands();
    // The third argument is 1 here, which leaves out the repeated turn: the command is sent once
    // instead of twice.
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(80, 10, 1, 0); }), 1);
    EXPECT_EQ(Count(rig.instrument.Commands(), "T1a08000000100000d"), 1);  // skipped second
}

TEST(TSMeasureTurn, UnconfirmedButWithinOneDegree) {
    MeasureRig rig;
    rig.instrument.Update([](auto& s) {
        s.busyPolls = -1;  // never says it arrived
        s.missHorizontal = 0.8;
    });
    // 359.5 requested, 0.3 reported: within one degree across the seam.
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 359.5, 0, 0); }), 1);
    auto c = rig.instrument.Commands();
    EXPECT_EQ(Count(c, "C32"), 1);
    EXPECT_EQ(Count(c, "T1a09000003593000d"), 1);  // one attempt sufficed
    EXPECT_EQ(rig.measure->current_h(), 359.5);

    rig.instrument.ClearCommands();
    // 1.2 degrees is past the limit of one degree, so each attempt ends in a C32 that does not
    // confirm it. After the third the result is -3, and the remembered angle stays at the last
    // turn that succeeded.
    rig.instrument.Update([](auto& s) { s.missHorizontal = 1.2; });
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 20, 0, 0); }), -3);
    c = rig.instrument.Commands();
    EXPECT_EQ(Count(c, "C32"), 3);  // three attempts
    EXPECT_EQ(rig.measure->current_h(), 359.5);

    rig.instrument.ClearCommands();
    // A position reply with status '?' ends the turn at once with -7. The single C32 shows that it
    // is not tried again, unlike a plain miss.
    rig.instrument.Update([](auto& s) { s.targetStatus = '?'; });
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 20, 0, 0); }), -7);
    EXPECT_EQ(Count(rig.instrument.Commands(), "C32"), 1);
}

TEST(TSMeasureTurn, AReplyFailingItsChecksumConfirmsNothing) {
    MeasureRig rig;
    // The C50 replies arrive but fail their checksum. If they were taken as an arrival, the turn
    // would return 1 with the telescope five degrees away.
    rig.instrument.Update([](auto& s) {
        s.c50BadChecksum = true;
        s.missHorizontal = 5.0;  // the telescope stopped short
    });
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 10, 0, 0); }), -3);
    EXPECT_EQ(Count(rig.instrument.Commands(), "C32"), 3);  // each attempt asks where it is
    EXPECT_NE(rig.measure->current_h(), 10.0);

    // Where the telescope did arrive, the position read back confirms the turn.
    rig.instrument.ClearCommands();
    rig.instrument.Update([](auto& s) { s.missHorizontal = 0.0; });
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 10, 0, 0); }), 1);
    EXPECT_EQ(Count(rig.instrument.Commands(), "C32"), 1);
    EXPECT_EQ(rig.measure->current_h(), 10.0);
}

TEST(TSMeasureTurn, StopButtonAbortsTheWait) {
    MeasureRig rig;
    // The instrument never reports its arrival, so the wait lasts until the message pump calls
    // AbortWait.
    rig.instrument.Update([](auto& s) { s.busyPolls = -1; });
    rig.measure->SetMessagePump([&] { rig.measure->AbortWait(); });
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 20, 0, 0); }), -1);
    // An aborted wait must not leave the telescope moving, so the last command is the stop.
    EXPECT_EQ(rig.instrument.Commands().back(), "T30");
}

TEST(TSMeasureTurn, WithoutWaiting) {
    MeasureRig rig;
    // With 0 as third argument the turn is absolute and -10 is folded to 350. With 1 it is
    // relative: the signs are kept, and -1.5 becomes -0013000, one degree and thirty minutes. The
    // list of just two commands shows that no stop and no arrival poll is sent.
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnToPoint(95, -10, 0); }), 1);
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnToPoint(-1.5, 2.5, 1); }), 1);
    const std::vector<std::string> expected = {"T1a09500003500000d", "T10-0013000+0023000d"};
    EXPECT_EQ(rig.instrument.Commands(), expected);
}

TEST(TSMeasureJog, ClampsTheSpeeds) {
    MeasureRig rig;
    // Speeds are limited to 127 either way, sign kept, and sent as a sign and three digits. Values
    // within the limit, such as -3, pass unchanged.
    EXPECT_EQ(rig.Run([&] { return rig.measure->Jog(200, -200); }), 1);
    EXPECT_EQ(rig.Run([&] { return rig.measure->Jog(-3, 127); }), 1);
    const std::vector<std::string> expected = {"T1C+127-127", "T1C-003+127"};
    EXPECT_EQ(rig.instrument.Commands(), expected);
    EXPECT_EQ(JogSpeedToDegPerSec(40), 3.45);
    EXPECT_EQ(JogSpeedToDegPerSec(0), 0);
    // A speed past 40 gives 0 and not the rate of 40, so a result of 0 does not prove that the
    // speed was zero.
    EXPECT_EQ(JogSpeedToDegPerSec(41), 0);
}

TEST(TSMeasureModes, WaitTimes) {
    MeasureRig rig;
    EXPECT_EQ(rig.Run([&] { return rig.measure->StartMeasure(2); }), 1);
    // Modes 2 and 3 raise the wait to 60 seconds. Mode 0 must bring it back to 10, or later
    // measurements would keep the long wait.
    EXPECT_EQ(rig.measure->wait_time(), 60000);
    rig.Run([&] { return rig.measure->StartMeasure(3); });
    EXPECT_EQ(rig.measure->wait_time(), 60000);
    rig.Run([&] { return rig.measure->StartMeasure(0); });
    EXPECT_EQ(rig.measure->wait_time(), 10000);
    EXPECT_EQ(rig.Run([&] { return rig.measure->SetMeasureMode(8); }), 1);
    // An unknown mode is refused before it reaches the instrument: the expected list ends with the
    // command of the accepted mode 8.
    EXPECT_EQ(rig.Run([&] { return rig.measure->SetMeasureMode(3); }), 0);
    const std::vector<std::string> expected = {"ZBA2", "ZBA3", "ZBA0", "ZB22"};
    EXPECT_EQ(rig.instrument.Commands(), expected);
}

// Where the station at (100, 200, 50) with height 1.5 and orientation offset 30 puts a
// point seen at zenith 80, horizontal 60 and 10 m.
void ExpectPoint(const CXYZ& p) {
    // The offset is already added: 60 + 30 = 90 degrees. With x along the cosine and y along the
    // sine, the point lies at about x 100, y 209.8481 and z 53.2365, where 51.5 is the station's
    // 50 plus its height of 1.5.
    const double z = 80 * 3.141592653589793 / 180, h = 90 * 3.141592653589793 / 180;
    EXPECT_NEAR(p.x, 100 + std::cos(h) * std::sin(z) * 10, 0.5e-4);
    EXPECT_NEAR(p.y, 200 + std::sin(h) * std::sin(z) * 10, 0.5e-4);
    EXPECT_NEAR(p.z, 51.5 + std::cos(z) * 10, 0.5e-4);
    // Coordinates are rounded to four decimals, which is also why the tolerances above are half of
    // the last place.
    EXPECT_EQ(p.x * 10000, std::round(p.x * 10000));
}

TEST(TSMeasurePoint, FromAStationWithOrientationOffset) {
    MeasureRig rig;
    rig.measure->SetStation(CXYZ(100, 200, 50), 1.5, CXYZ(0, 0, 0), 30);
    rig.instrument.Update([](auto& s) {
        s.zenith = 80;
        s.horizontal = 60;
    });
    CXYZ p;
    // The name is set before the measurement to show that filling in the coordinates does not wipe
    // it.
    p.name = "P7";
    ASSERT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(p, 0, 1); }), 1);
    ExpectPoint(p);
    EXPECT_EQ(p.name, "P7");
    EXPECT_EQ(p.u, 10.0f);
    EXPECT_EQ(rig.measure->last_distance(), 10);
    EXPECT_EQ(rig.measure->current_h(), 60);
    const std::vector<std::string> expected = {"ZB24", "C11", "ZB24"};
    EXPECT_EQ(rig.instrument.Commands(), expected);

    // The instrument reporting elevations gives the same point.
    rig.Run([&] { return rig.measure->SetVerticalFlag(1); });
    CXYZ q;
    ASSERT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(q, 1, 2); }), 1);
    ExpectPoint(q);
    // The shorter form of the C11 reply has to lead to the same coordinates.
    rig.instrument.Update([](auto& s) { s.c11Short = true; });
    CXYZ r;
    ASSERT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(r, 1, 2); }), 1);
    ExpectPoint(r);
}

TEST(TSMeasurePoint, RefusedReadings) {
    MeasureRig rig;
    CXYZ p(1, 2, 3);
    rig.instrument.Update([](auto& s) { s.targetStatus = '?'; });
    // A reading with status '?' gives -7, and the caller's point keeps its old coordinates.
    EXPECT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(p, 1, 0); }), -7);
    EXPECT_EQ(p.x, 1);
    // The status is put back to 't' first, since '?' would be reported as -7 before the zero
    // distances could show as -5.
    rig.instrument.Update([](auto& s) {
        s.targetStatus = 't';
        s.zeroDistances = true;
    });
    EXPECT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(p, 1, 0); }), -5);
    rig.instrument.Update([](auto& s) {
        s.zeroDistances = false;
        s.slope = 300;
        s.battery = '3';
    });
    // The allowed range is 0 to 250 m and the slope distance is 300, so the reading is refused
    // with -8.
    rig.measure->SetRangeCheck(1, 0.0, 250.0);
    EXPECT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(p, 1, 0); }), -8);
    EXPECT_EQ(rig.measure->battery(), 0);
    // Looking straight up: no point can be computed.
    rig.measure->SetRangeCheck(0, 0, 0);
    rig.instrument.Update([](auto& s) { s.zenith = 0; });
    EXPECT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(p, 1, 0); }), -5);
}

TEST(TSMeasurePoint, LostPeerEndsWithinTheTimeOut) {
    MeasureRig rig;
    // The connection stays open but silent, so no error comes from the socket and only the
    // time-outs can end the call.
    rig.sim.MuteConnections();
    CXYZ p(1, 2, 3);
    const int64_t start = rig.clock->NowMs();
    EXPECT_EQ(rig.Run([&] { return rig.measure->MeasurePoint(p, 0, 0); }, 100), 0);
    // Three tries of the request's 4 s for each of the three commands, and the pauses.
    EXPECT_LE(rig.clock->NowMs() - start, 3 * 3 * 4000 + 5000);
    EXPECT_EQ(p.x, 1);
}

TEST(TSMeasureTurn, LostPeerEndsWithinTheTimeOut) {
    MeasureRig rig;
    rig.sim.MuteConnections();
    const int64_t start = rig.clock->NowMs();
    EXPECT_EQ(rig.Run([&] { return rig.measure->TurnTo(90, 20, 0, 0); }, 200), 0);
    // Three attempts, each a stop and a turn that fail after the link's three 4 s tries.
    EXPECT_LE(rig.clock->NowMs() - start, 3 * 2 * 3 * 4000 + 1000);
    EXPECT_EQ(rig.measure->busy(), 0);
}

TEST(TSMeasureAngles, ReadAnglesAndStatus) {
    MeasureRig rig;
    rig.instrument.Update([](auto& s) {
        s.zenith = 91.5;
        s.horizontal = 270.25;
    });
    double v = 0, h = 0;
    int status = -1;
    // The measured horizontal angle also becomes the remembered one, as after a turn that
    // succeeded.
    EXPECT_EQ(rig.Run([&] { return rig.measure->ReadAngles(&v, &h, &status, 1, 1); }), 1);
    EXPECT_NEAR(v, 91.5, 1e-12);
    EXPECT_NEAR(h, 270.25, 1e-12);
    EXPECT_EQ(status, 5);  // the digit after the target status
    EXPECT_EQ(rig.measure->current_h(), h);
    const std::vector<std::string> expected = {"C32", "ZB24"};
    EXPECT_EQ(rig.instrument.Commands(), expected);
}

TEST(TSMeasureLink, ReconnectAfterASilentDrop) {
    MeasureRig rig;
    // Flag 1 is sent as ZB60, so the flag runs opposite to the number in the command. It is set
    // before the drop so that the reconnection has a setting to restore.
    rig.Run([&] { return rig.measure->SetVerticalFlag(1); });
    rig.sim.MuteConnections();
    // The list is emptied after the flag was sent, so the ZB60 found below can only come from the
    // reconnection.
    rig.instrument.ClearCommands();
    EXPECT_EQ(rig.Run([&] { return rig.measure->Reconnect(); }, 100), 1);
    EXPECT_EQ(rig.sim.Connections(), 2u);
    EXPECT_EQ(rig.measure->link().IsConnected(), 1);
    // The vertical convention again on the new connection, and the text on the display.
    EXPECT_EQ(rig.instrument.Commands(), std::vector<std::string>{"ZB60"});
    EXPECT_GE(rig.sim.Count(kMsgSetText), 1u);

    // Without an answer from the reach check no connection is tried: the count stays at 2 although
    // the station would accept a third.
    rig.reach->answer = false;
    rig.sim.MuteConnections();
    EXPECT_EQ(rig.Run([&] { return rig.measure->Reconnect(); }, 500), 0);
    EXPECT_EQ(rig.sim.Connections(), 2u);
}

// Common ground for the line jobs, which sweep from 350 over north to 10 degrees at jog speed 10.
// Job log and prompts are kept in the fixture so that tests can check them.
class LineJob : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.measure->SetLogFolder(dir_.path() + "/");
        rig_.measure->SetJobName("line");
        // At 0.05 degrees for each unit of speed, speed 10 moves half a degree between readings,
        // so the 20 degrees of the line give about 40 readings.
        rig_.instrument.Update([](auto& s) { s.sweepPerSpeed = 0.05; });
        // At the line's start, the telescope just below north.
        ASSERT_EQ(rig_.Run([&] { return rig_.measure->TurnToPoint(90, 350, 0); }), 1);
        // Drops the turn to the start, so that the first command in the list belongs to the job.
        rig_.instrument.ClearCommands();
        rig_.measure->SetWrap(1);
    }
    // The log is named after the job, here line.txt in the folder given in SetUp.
    std::string Log() { return testsupport::ReadFileBytes(dir_.File("line.txt")); }

    testsupport::TempDir dir_;
    MeasureRig rig_;
    platform::RecordingPrompts prompts_;
};

TEST_F(LineJob, AcrossNorth) {
    // -4 is the result of a sweep that reached its end; the jobs cut short further down return 0.
    EXPECT_EQ(rig_.Run([&] { return rig_.measure->StartLineJob(350, 10, 1, 10); }), -4);
    const auto items = rig_.measure->ReceivedItems();
    // About 40 readings are expected, with two to spare on either side.
    ASSERT_GE(items.size(), 38u);
    EXPECT_LE(items.size(), 42u);
    int before = 0, after = 0;
    for (const auto& item : items) {
        // Angles above 300 lie before north and the others after it. About 20 are expected on each
        // side, so a job that stopped at the seam would fail.
        EXPECT_EQ(item.slopeDistance, 10);
        (item.horizontalAngle > 300 ? before : after)++;
        EXPECT_TRUE(item.horizontalAngle > 350 || item.horizontalAngle < 10.6)
            << item.horizontalAngle;
    }
    EXPECT_GT(before, 15);
    EXPECT_GT(after, 15);
    const auto c = rig_.instrument.Commands();
    EXPECT_EQ(c[0], "T30");
    // The stream of readings is switched on before the jog starts, so the beginning of the sweep
    // is not lost, and it is switched off as the last command.
    EXPECT_EQ(c[1], "C4B15");
    EXPECT_EQ(c[2], "T1C+000+010");
    EXPECT_EQ(c.back(), "C4B05");
    EXPECT_NE(Log().find("NO.001 Line Start \r\n"), std::string::npos);
    EXPECT_EQ(rig_.measure->reconnect_count(), 0);
}

TEST_F(LineJob, LinkDropReconnectsAndGoesOn) {
    rig_.instrument.Update([](auto& s) { s.dropAfter = 10; });
    // The drop after ten readings does not change the result: the job still ends with -4, now over
    // a second connection.
    EXPECT_EQ(rig_.Run([&] { return rig_.measure->StartLineJob(350, 10, 1, 10); }), -4);
    EXPECT_EQ(rig_.sim.Connections(), 2u);
    EXPECT_EQ(rig_.measure->reconnect_count(), 1);
    const std::string log = Log();
    EXPECT_NE(log.find("   [001]  SUCCESS  TIME:"), std::string::npos) << log;
    EXPECT_NE(log.find("[s]  Battery : OK\r\n"), std::string::npos) << log;
    // The ten readings before the drop are kept and the sweep went on to its end.
    const auto items = rig_.measure->ReceivedItems();
    // More than 20 readings cannot come from the first connection alone, which broke off after
    // ten.
    ASSERT_GT(items.size(), 20u);
    EXPECT_GT(items.front().horizontalAngle, 350.25);
    EXPECT_LT(items.front().horizontalAngle, 351.25);
    EXPECT_LT(items.back().horizontalAngle, 11);
    const auto c = rig_.instrument.Commands();
    // On the new connection: the vertical convention again, the run-out turn back, C31.
    EXPECT_GE(Count(c, "ZB61"), 1);
    EXPECT_EQ(Count(c, "C31"), 1);
}

TEST_F(LineJob, FailedReconnectionKeepsWhatWasMeasured) {
    rig_.instrument.Update([](auto& s) { s.dropAfter = 10; });
    // With the reach check failing, the job gives up after the drop, but the readings taken so far
    // stay available.
    rig_.reach->answer = false;
    const int64_t start = rig_.clock->NowMs();
    EXPECT_EQ(rig_.Run([&] { return rig_.measure->StartLineJob(350, 10, 1, 10); }, 200), 0);
    EXPECT_EQ(rig_.measure->job_aborted(), 1);
    EXPECT_EQ(rig_.measure->job_state(), 4000);
    // Every sweep reading before the drop that shows the turn; on a loaded machine more
    // than one reading may come before the jog command reaches the instrument.
    const std::size_t kept = rig_.measure->ReceivedItems().size();
    EXPECT_EQ(kept, static_cast<std::size_t>(rig_.instrument.turning_sweep_replies()));
    EXPECT_GE(kept, 5u);
    EXPECT_LE(kept, 10u);
    EXPECT_NE(Log().find("   [001]  FAILED  TIME:"), std::string::npos);
    // The silence, the 20 s wait before the second ping, and closing the silent link.
    EXPECT_LE(rig_.clock->NowMs() - start, 60000);
}

TEST_F(LineJob, StopButtonEndsTheJobAndKeepsItsPoints) {
    rig_.measure->SetMessagePump([&] {
        // Waiting for five readings makes sure that the stop falls in the middle of the sweep.
        // Fewer than 38 readings in the end show that it was cut short.
        if (rig_.measure->ReceivedItems().size() >= 5)
            rig_.measure->AbortWait();
    });
    EXPECT_EQ(rig_.Run([&] { return rig_.measure->StartLineJob(350, 10, 1, 10); }), 0);
    const auto items = rig_.measure->ReceivedItems();
    EXPECT_GE(items.size(), 5u);
    EXPECT_LT(items.size(), 38u);
    // The stream is switched off even when the operator stops the job.
    EXPECT_EQ(rig_.instrument.Commands().back(), "C4B05");
    EXPECT_EQ(rig_.measure->busy(), 0);
}

TEST_F(LineJob, StopRequestBecomesState5000) {
    rig_.measure->SetMessagePump([&] {
        if (rig_.measure->ReceivedItems().size() >= 3)
            rig_.measure->RequestStop();
    });
    EXPECT_EQ(rig_.Run([&] { return rig_.measure->StartLineJob(350, 10, 1, 10); }), 0);
    EXPECT_EQ(rig_.measure->job_state(), 5000);
    EXPECT_GE(rig_.measure->ReceivedItems().size(), 3u);
}

TEST_F(LineJob, LongTiltEndsTheJob) {
    // With status '?' no reading can be used. The job must end by itself with a single prompt, and
    // nothing may be stored.
    rig_.instrument.Update([](auto& s) { s.targetStatus = '?'; });
    EXPECT_EQ(rig_.Run([&] { return rig_.measure->StartLineJob(350, 10, 1, 10); }), 0);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Tilt Error!\nCannot continue scanning.");
    EXPECT_TRUE(rig_.measure->ReceivedItems().empty());
}

}  // namespace
