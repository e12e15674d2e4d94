// The fine scan and the target-aim job against the simulated instrument over loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/total_station/tests/ts_rig.h"
#include "instrument/ui/scan_strategy.h"
#include "instrument/ui/target_aim.h"
#include "instrument/ui/tests/aim_scene.h"
#include "platform/base/file.h"
#include "tests/support/temp_dir.h"

namespace {

using station_test::MeasureRig;

// A file that cannot be opened gives an empty text, so a missing log shows up as a failed search
// in the test and not as a crash. The buffer takes the file's whole length, and binary mode keeps
// the bytes read equal to that length.
std::string ReadText(const std::string& path) {
    platform::File f;
    if (!f.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return {};
    std::string text(static_cast<std::size_t>(f.GetLength()), '\0');
    f.Read(text.data(), text.size());
    return text;
}

TEST(StationRuns, TheTargetAimReachesTheTargetOnTheInstrument) {
    MeasureRig rig;
    instrument_ui_test::AimScene scene;
    // The simulated instrument gets the scene's distance and axis angles before the job runs, so
    // that what it measures agrees with the picture the job searches for the target.
    rig.instrument.Update([&](auto& s) {
        s.slope = scene.radius;
        s.zenith = scene.axisZenith;
        s.horizontal = scene.axisH;
    });
    CTargetAimJob job;
    job.SetMeasure(rig.measure.get());
    CXYZ target = scene.Target();
    EXPECT_EQ(rig.Run([&] {
        return job.Run(scene.StartPixel(), scene.axisZenith, scene.axisH, &target, scene.feature,
                       1);
    }),
              1);
    EXPECT_NEAR(target.x, scene.target.x, 0.02);
    EXPECT_NEAR(target.y, scene.target.y, 0.02);
    EXPECT_NEAR(target.z, scene.target.z, 0.02);
}

TEST(StationRuns, AFineScanRecoversASilentDropAndKeepsWhatItMeasured) {
    testsupport::TempDir dir;
    MeasureRig rig;
    rig.measure->SetLogFolder(dir.path() + "/");
    rig.measure->SetJobName("SCAN001");
    CCleverFineScan scan;
    scan.SetMeasure(rig.measure.get());
    // One row at zenith 80, from horizontal 0 to 4 with a pitch of 1. Both ends count, so the grid
    // has the five columns 0, 1, 2, 3 and 4.
    scan.SetArea(80, 0, 80, 4, 1);
    scan.SetPitch(1, 1, 1);
    ASSERT_EQ(scan.BuildGrid(), 5);

    std::vector<std::pair<int, CXYZ>> measured;
    std::vector<int> results;
    bool dropped = false;
    while (scan.Next() == 1) {
        CXYZ p;
        const int r = rig.Run([&] { return scan.MeasureCurrent(p); }, 100);
        results.push_back(r);
        if (r == 1)
            measured.emplace_back(scan.GetColumn(), p);
        if (r == -1)
            break;
        // The missed point adds nothing to measured, so its size is still 2 after the recovery.
        // Without the dropped flag the new connection would be muted as well.
        if (measured.size() == 2 && !dropped) {
            rig.sim.MuteConnections();
            dropped = true;
        }
    }
    // Two points, then a turn nobody answers: the link is recovered and the point missed,
    // and the scan goes on over the new connection.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(rig.sim.Connections(), 2u);
    ASSERT_EQ(measured.size(), 4u);
    EXPECT_EQ(measured[0].first, 0);
    EXPECT_EQ(measured[1].first, 1);
    // Column 2 was the turn that got no answer. It is not tried again, so the third measured point
    // belongs to column 3.
    EXPECT_EQ(measured[2].first, 3);
    // At a slope distance of 10 and zenith 80 the horizontal distance is 10 x sin 80, about 9.848,
    // whatever the column.
    for (const auto& [column, p] : measured)
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0 * std::sin(80.0 * kPi / 180.0), 1e-3) << column;
    const std::string log = ReadText(dir.File("SCAN001.txt"));
    EXPECT_NE(log.find("   SUCCESS  TIME:"), std::string::npos) << log;
}

TEST(StationRuns, AFineScanEndsWhenTheInstrumentIsGone) {
    testsupport::TempDir dir;
    MeasureRig rig;
    rig.measure->SetLogFolder(dir.path() + "/");
    rig.measure->SetJobName("SCAN002");
    CCleverFineScan scan;
    scan.SetMeasure(rig.measure.get());
    scan.SetArea(80, 0, 80, 2, 1);
    scan.SetPitch(1, 1, 1);
    ASSERT_EQ(scan.BuildGrid(), 3);
    ASSERT_EQ(scan.Next(), 1);
    CXYZ first;
    ASSERT_EQ(rig.Run([&] { return scan.MeasureCurrent(first); }), 1);
    // With the address no longer reachable, the muted link cannot be replaced. That is what turns
    // the result from 0, a missed point, into -1, the end of the scan.
    rig.reach->answer = false;
    rig.sim.MuteConnections();
    ASSERT_EQ(scan.Next(), 1);
    CXYZ p;
    EXPECT_EQ(rig.Run([&] { return scan.MeasureCurrent(p); }, 500), -1);
    EXPECT_NE(ReadText(dir.File("SCAN002.txt")).find("   FAILED   TIME:"), std::string::npos);
    EXPECT_NEAR(std::hypot(first.x, first.y), 10.0 * std::sin(80.0 * kPi / 180.0), 1e-3);
}

}  // namespace
