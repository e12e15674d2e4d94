// Target aiming: convergence within a pixel, the measurement cap, tilt errors and the
// directions it refuses.
#include "instrument/ui/target_aim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/matching/img_feature.h"
#include "instrument/geometry/angles.h"
#include "instrument/ui/scan_strategy.h"
#include "instrument/ui/tests/aim_scene.h"
#include "instrument/ui/tests/fake_measure.h"
#include "platform/base/file.h"
#include "tests/support/temp_dir.h"

namespace {

using instrument_ui_test::AimScene;
using instrument_ui_test::FakeMeasure;

// An instrument at the camera's centre that lands each turn short of where it was sent
// (by `gain` of the change), and measures the sphere of the scene's radius.
struct Rig {
    explicit Rig(double gain = 1.0) {
        // The lambda holds this and the job is given the address of m, so a Rig must stay where it
        // was built. The point follows the angles the fake currently reports, not the ones it was
        // asked to turn to.
        m.onMeasure = [this](CXYZ& p) {
            PolarSDToXYZ(p, m.current_h(), scene.radius, m.current_v(), CXYZ(), 0.0, 0.0, 0);
        };
        job.SetMeasure(&m);
        this->gain = gain;
        m.Report(scene.axisZenith, scene.axisH);
    }
    int Run(CXYZ& target) {
        // Run takes the target by pointer and may write it, so each pass starts from a fresh copy.
        // That is why the tests may pass in a default CXYZ.
        target = scene.Target();
        return job.Run(scene.StartPixel(), scene.axisZenith, scene.axisH, &target, scene.feature,
                       1);
    }
    AimScene scene;
    FakeMeasure m;
    CTargetAimJob job;
    double gain = 1.0;
};

// Lets the base class handle the turn and supply the answer, then overwrites the reported position
// with one only part of the way there. A gain of 1 arrives exactly, 0 stays put.
class ShortTurns : public FakeMeasure {
public:
    double gain = 0.6;
    int TurnTo(double v, double h, int skip, int relative) override {
        // Read before the base call, which may already move the reported position.
        const double v0 = current_v(), h0 = current_h();
        const int r = FakeMeasure::TurnTo(v, h, skip, relative);
        // With a gain of 0.6, a turn from V 90 to 80 ends at 90 + 0.6 * (-10) = 84. The horizontal
        // change goes through SignedAngleDiff because those angles wrap at the full circle.
        Report(v0 + gain * (v - v0), h0 + gain * SignedAngleDiff(h0, h));
        return r;
    }
};

TEST(CTargetAimJob, ConvergesWithinOnePixel) {
    for (double gain : {1.0, 0.6}) {
        SCOPED_TRACE(gain);
        AimScene scene;
        ShortTurns m;
        m.gain = gain;
        m.Report(scene.axisZenith, scene.axisH);
        m.onMeasure = [&](CXYZ& p) {
            PolarSDToXYZ(p, m.current_h(), scene.radius, m.current_v(), CXYZ(), 0.0, 0.0, 0);
        };
        CTargetAimJob job;
        job.SetMeasure(&m);
        CXYZ target = scene.Target();
        ASSERT_EQ(
            job.Run(scene.StartPixel(), scene.axisZenith, scene.axisH, &target, scene.feature, 1),
            1);
        // x and y come back in the model's order; one pixel is 2 cm at 20 m.
        EXPECT_NEAR(target.x, scene.target.x, 0.02);
        EXPECT_NEAR(target.y, scene.target.y, 0.02);
        EXPECT_NEAR(target.z, scene.target.z, 0.02);
        if (gain == 1.0) {
            EXPECT_EQ(m.measures, 1);  // the first measurement projects onto the target
        } else {
            // Each turn leaves four tenths of the requested change undone, so a single correction
            // cannot be enough.
            EXPECT_GT(m.measures, 1);
        }
        EXPECT_LE(m.measures, 11);
    }
}

TEST(CTargetAimJob, StopsAfterTheEleventhMeasurement) {
    AimScene scene;
    ShortTurns m;
    // Every measurement then returns the same point off the target, so only the cap can end the
    // loop, and it ends as a miss (0), not as an abort (-1).
    m.gain = 0.0;  // the telescope never moves
    m.Report(scene.axisZenith, scene.axisH);
    m.onMeasure = [&](CXYZ& p) {
        PolarSDToXYZ(p, m.current_h(), scene.radius, m.current_v(), CXYZ(), 0.0, 0.0, 0);
    };
    CTargetAimJob job;
    job.SetMeasure(&m);
    CXYZ target = scene.Target();
    EXPECT_EQ(job.Run(scene.StartPixel(), scene.axisZenith, scene.axisH, &target, scene.feature, 1),
              0);
    EXPECT_EQ(m.measures, 11);
}

TEST(CTargetAimJob, TenTiltErrorsStopTheRunAndGoodPointsDoNotResetTheCount) {
    Rig rig;
    // Each -7 ends its run after one measurement, so these four results serve exactly the four
    // runs below.
    rig.m.measureResults = {-7, -7, -7, 1};
    CXYZ target;
    EXPECT_EQ(rig.Run(target), 0);
    EXPECT_EQ(rig.Run(target), 0);
    EXPECT_EQ(rig.Run(target), 0);
    EXPECT_EQ(rig.Run(target), 1);
    rig.m.defaultMeasure = -7;
    // i is the running number of the tilt error: three came before the good point, so this loop
    // starts at the fourth. Had the good point reset the count, the last run would be only the
    // seventh error and return 0.
    for (int i = 4; i <= 10; ++i)
        EXPECT_EQ(rig.Run(target), i == 10 ? -1 : 0) << i;
    EXPECT_EQ(rig.job.tilt_errors(), 10);
    EXPECT_EQ(rig.m.tracking(), 0);
}

TEST(CTargetAimJob, FallbackFlagsOfNpWithLnp) {
    Rig rig;
    ASSERT_EQ(rig.job.SetMode(kModeNpLnp, 4), 1);
    rig.m.measureResults = {0, 1};
    // Drops any waits recorded so far, so that the comparison below sees those of the first run
    // alone.
    rig.m.waits.clear();
    CXYZ target;
    EXPECT_EQ(rig.Run(target), 1);
    EXPECT_EQ(rig.job.fallback(), 1);
    EXPECT_EQ(rig.m.waits, (std::vector<int>{20000, 10000}));
    // The scripted results are used up, so this run gets the default one. It needs no second try,
    // and the flag set by the run before must be cleared.
    EXPECT_EQ(rig.Run(target), 1);
    EXPECT_EQ(rig.job.fallback(), 0);
    EXPECT_EQ(rig.m.waits.back(), 5000);
    // A switch the instrument refuses misses the target.
    rig.m.prismAccepted = false;
    rig.m.measureResults = {-5};
    EXPECT_EQ(rig.Run(target), 0);
}

TEST(CTargetAimJob, ADirectionJustAboveTheHorizonIsNotTurnedTo) {
    // The start V that the first correction brings to an elevation of e.
    for (const auto& [e, turned] : {std::pair{0.005, false}, std::pair{0.0, false},
                                    std::pair{0.02, true}, std::pair{-5.0, true}}) {
        SCOPED_TRACE(e);
        Rig rig;
        const double targetZenith = std::acos(rig.scene.target.z / rig.scene.radius) * 180.0 / kPi;
        // The first correction adds targetZenith - axisZenith to the start V, which leaves 90 - e.
        // For e = 0.02 that is 89.98 and is turned to; for e = 0.005 it is 89.995 and is refused.
        // At e = -5 it is 95, below the horizon, and is turned to again.
        const double v0 = 90.0 - e + rig.scene.axisZenith - targetZenith;
        CXYZ target = rig.scene.Target();
        const int r =
            rig.job.Run(rig.scene.StartPixel(), v0, rig.scene.axisH, &target, rig.scene.feature, 1);
        EXPECT_EQ(rig.m.turns.empty(), !turned);
        // The turned cases claim only that a turn was made; their result is left open.
        if (!turned) {
            EXPECT_EQ(r, 0);
        }
    }
}

TEST(CTargetAimJob, EstimateSeconds) {
    EXPECT_EQ(CTargetAimJob::EstimateSeconds(10, kModeNp, 0), 96);
    // For the same count LNP adds 60, both here (96 to 156) and with a last argument of 2 (0 to
    // 60).
    EXPECT_EQ(CTargetAimJob::EstimateSeconds(10, kModeLnp, 0), 156);
    EXPECT_EQ(CTargetAimJob::EstimateSeconds(10, kModeNp, 1), 86);
    EXPECT_EQ(CTargetAimJob::EstimateSeconds(10, kModeNp, 2), 0);
    EXPECT_EQ(CTargetAimJob::EstimateSeconds(10, kModeLnp, 2), 60);
}

std::string ReadLog(const std::string& path) {
    platform::File f;
    // Binary, so that the "\r\n" ending the log line reaches the comparison unchanged.
    if (!f.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return {};
    std::string text(static_cast<std::size_t>(f.GetLength()), '\0');
    f.Read(text.data(), text.size());
    return text;
}

// "           hh:mm:ss   " then the rest; the clock part is checked by its shape.
std::string AfterClock(const std::string& line) {
    EXPECT_GE(line.size(), 22u);
    EXPECT_EQ(line.substr(0, 11), std::string(11, ' '));
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line[16], ':');
    // Eleven blanks and eight clock characters end at 19; the three blanks after the clock stay in
    // the result, so the expected texts begin with them.
    return line.substr(19);
}

TEST(RecoverLink, LogLines) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        // Answers to successive pings, 1 for a reply and 0 for none.
        std::deque<int> pings;
        int reconnect;
        bool liveView;
        bool battery;
        bool expected;
        std::string rest;
    };
    const Case cases[] = {
        {"recovered with a live view",
         {1},
         1,
         true,
         true,
         true,
         "   SUCCESS  TIME:0.02[s]  Battery : OK\r\n"},
        {"recovered after the second ping, no live view",
         {0, 1},
         1,
         false,
         true,
         true,
         "   SUCCESS  TIME:45.00[s]  Battery : OK\r\n"},
        {"no answer to either ping",
         {0, 0},
         1,
         true,
         false,
         false,
         "   FAILED   TIME:25.00[s]  Battery : LOW\r\n"},
        {"reconnection refused",
         {1},
         0,
         true,
         true,
         false,
         "   FAILED   TIME:0.01[s]  Battery : OK\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMeasure m;
        m.SetLogFolder(dir.path() + "/");
        // A job name of its own gives each case its own log file, which must hold exactly one line
        // to match.
        const std::string job = "JOB" + std::to_string(++n);
        m.SetJobName(job);
        m.pingResults = c.pings;
        m.reconnectResult = c.reconnect;
        if (c.liveView)
            m.onPause = [&m](int64_t) {
                // Plays the live view's part during a pause: it takes up a request of 2 by setting
                // it to 0. Without this handler the request is still 2 at the end, yet the
                // recovery succeeds.
                if (m.liveViewRequest == 2)
                    m.liveViewRequest = 0;
            };
        m.Battery(c.battery);
        EXPECT_EQ(RecoverLink(m), c.expected);
        // The flag must be down after failures as well as after successes.
        EXPECT_EQ(m.reconnecting(), 0);
        // In the order of the cases this expects 0, 2, 0 and 1: a refused reconnection leaves 1,
        // while missing ping replies after an accepted one leave 0.
        EXPECT_EQ(m.liveViewRequest.load(),
                  c.expected ? (c.liveView ? 0 : 2) : (c.reconnect ? 0 : 1));
        EXPECT_EQ(AfterClock(ReadLog(dir.File(job + ".txt"))), c.rest);
    }
}

// The log is a by-product: failing to write it must not change the result of the recovery.
TEST(RecoverLink, ALogThatCannotBeOpenedIsSkipped) {
    FakeMeasure m;
    m.SetLogFolder("/nonexistent-folder/");
    m.SetJobName("JOB");
    m.pingResults = {1};
    EXPECT_TRUE(RecoverLink(m, 0));
}

TEST(CTargetAimJob, ATurnWithoutAnswerRecoversTheLinkAndEndsThePass) {
    for (int reconnect : {1, 0}) {
        Rig rig;
        rig.m.turnResults = {0};
        rig.m.reconnectResult = reconnect;
        CXYZ target;
        // Even a recovered link does not resume the pass: it counts as a miss (0) and the caller
        // has to run again, while a lost link gives -1.
        EXPECT_EQ(rig.Run(target), reconnect ? 0 : -1);
        EXPECT_EQ(rig.m.measures, 0);
    }
}

}  // namespace
