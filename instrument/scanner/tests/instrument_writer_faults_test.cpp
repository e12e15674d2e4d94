// The scanner's files as its commands write them against the simulated scanner (Get Camera
// Parameters saving the camera orientation file, a target scan's ellipse fit), while the file
// layer fails a write, a flush, a close or a rename of that file: the old file stays byte for
// byte, a message names the file and the cause, the command goes on as it says, nothing raises
// and no side file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/scan_target.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "instrument/scanner/tests/target_scene.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace scan_test {
namespace {

namespace fs = std::filesystem;
using Op = platform::file_faults::Op;

// The scanner's VSR-2500 record: a camera and its two mountings.
std::vector<uint8_t> MountedCameraRecord() {
    CamCalib272 r;
    r.base.focalLength = 7.25;
    r.base.pixelX = r.base.pixelY = 0.0025;
    r.frontPosition = CXYZ0(0.125, -0.0625, 0.5);
    r.frontRotation.r11 = r.frontRotation.r22 = r.frontRotation.r33 = 1.0;
    r.backPosition = CXYZ0(-0.25, 0.75, 1.5);
    r.backRotation.r11 = -1.0, r.backRotation.r22 = -1.0, r.backRotation.r33 = 1.0;
    std::vector<uint8_t> raw(kCamCalibExBytes);
    r.Write(raw.data());
    return raw;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct MaintenanceWriter {
    const char* site;  // the function of the tree that writes the file
    const char* file;
};

const MaintenanceWriter kMaintenanceWriters[] = {
    {"instrument/scanner/scan_maintenance.cpp:WriteOriFile", "VSR2500.ori"},
};

TEST(InstrumentWriterFaults, GetCameraParametersKeepsTheOldFileAndNamesTheFileAndTheCause) {
    const struct {
        Op op;
        int err;
        const char* cause;
    } faults[] = {
        {Op::Write, ENOSPC, "disk full"}, {Op::Write, EIO, "i/o error"},
        {Op::Flush, EIO, "i/o error"},    {Op::Close, ENOSPC, "disk full"},
        {Op::Rename, EIO, "i/o error"},
    };
    const std::string earlier = "the surveyor's earlier file\r\n";
    for (const MaintenanceWriter& w : kMaintenanceWriters)
        for (const auto& f : faults) {
            const std::string what =
                std::string(w.site) + ", " + platform::file_faults::Describe(f.op, 1, f.err);
            Rig rig(Link::Tcp, std::chrono::milliseconds(1000));
            rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", MountedCameraRecord());
            rig.Connect();
            const std::string path = rig.dir.File(w.file);
            testsupport::WriteFileBytes(path, earlier);
            rig.prompts.Clear();
            {
                // Only the one file fails; the others of the same save are written.
                testsupport::FileFaults injected;
                injected.FailNth(f.op, 1, f.err, path);
                EXPECT_NO_THROW(scan_maintenance::RunGetCameraParam(rig.comm, rig.dir.path()))
                    << what;
            }
            EXPECT_EQ(testsupport::ReadFileBytes(path), earlier) << what;
            const std::vector<std::string> shown = rig.Shown();
            const bool named = std::any_of(shown.begin(), shown.end(), [&](const std::string& t) {
                return t.find(path) != std::string::npos &&
                       Lower(t).find(f.cause) != std::string::npos;
            });
            EXPECT_TRUE(named) << what << ": " << testing::PrintToString(shown);
            // The closing list of what was saved leaves the failed file out.
            ASSERT_FALSE(shown.empty()) << what;
            EXPECT_EQ(shown.back().rfind("Following files have been saved.", 0), 0u) << what;
            EXPECT_EQ(shown.back().find(w.file), std::string::npos) << what << ": " << shown.back();
            for (const auto& entry : fs::directory_iterator(rig.dir.path()))
                EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
                    << what << ": " << entry.path();
        }
}

class WriterFaultsTargetDocument : public CPtCldSetDocument {
public:
    bool IsLayerShown(const std::string&, std::int32_t, const CPtCldSetDocument*) const override {
        return true;
    }
    std::int32_t GetCurrentStationId() const override { return 0; }
    int GetUndoDepth() const override { return 3; }
    std::string GetCurrentLayerName() const override { return "0"; }
    void ShowCannotOpen(const std::string&) override {}
};

// The simulated scanner aimed at its target, with a cloud set for the scan's passes.
struct WriterFaultsTargetRig : Rig {
    WriterFaultsTargetDocument doc;
    CPtCldSet set;
    // A library second of one second: a loaded machine must not fail the connection.
    WriterFaultsTargetRig() : Rig(Link::Tcp, std::chrono::milliseconds(1000)) {
        fs::create_directories(dir.path() + "/pointcloud_tmp");
        set.SetDocument(&doc);
        set.SetFolder(dir.path() + "/pointcloud_tmp/");
        sim.SetScanScene(target_scene::SimTarget{});
        sim.SetRawSamples(target_scene::RangeSamples);
    }
    TARGET_SCAN_JOB Job() {
        TARGET_SCAN_JOB job;
        std::snprintf(job.name, sizeof job.name, "%s", "T1");
        std::snprintf(job.folder, sizeof job.folder, "%s", dir.path().c_str());
        job.H = 12.3, job.V = -3.2;
        job.searchWidth = 2.0;
        job.initialInterval = 0.016;
        job.zoomSwitch = job.attenSwitch = job.medianSwitch = 1;
        job.target = &set;
        return job;
    }
};

TEST(InstrumentWriterFaults, ATargetScanKeepsTheOldEllipseFitAndNamesTheFileAndTheCause) {
    const char* const site = "instrument/scanner/scan_target.cpp:FindTargetCentre";
    // Where the fine pass's fit goes, relative to the job's folder.
    std::string fit;
    {
        WriterFaultsTargetRig rig;
        rig.Connect();
        TARGET_SCAN_RESULT r;
        ASSERT_EQ(rig.comm.BatchTargetScan(rig.Job(), r), 1) << testing::PrintToString(rig.Shown());
        ASSERT_EQ(rig.set.GetCloudCount(), 1);
        fit = rig.set.GetCloud(0).GetFilePath().substr(rig.dir.path().size()) + ".ellipse.csv";
        ASSERT_TRUE(fs::exists(rig.dir.path() + fit));
        EXPECT_TRUE(rig.Shown().empty()) << testing::PrintToString(rig.Shown());
    }
    const struct {
        Op op;
        int err;
        const char* cause;
    } faults[] = {
        {Op::Write, ENOSPC, "disk full"}, {Op::Write, EIO, "i/o error"},
        {Op::Flush, EIO, "i/o error"},    {Op::Close, ENOSPC, "disk full"},
        {Op::Rename, EIO, "i/o error"},
    };
    const std::string earlier = "the surveyor's earlier file\r\n";
    for (const auto& f : faults) {
        const std::string what =
            std::string(site) + ", " + platform::file_faults::Describe(f.op, 1, f.err);
        WriterFaultsTargetRig rig;
        rig.Connect();
        const std::string path = rig.dir.path() + fit;
        testsupport::WriteFileBytes(path, earlier);
        TARGET_SCAN_RESULT r;
        int found = 0;
        {
            testsupport::FileFaults injected;
            injected.FailNth(f.op, 1, f.err, path);
            EXPECT_NO_THROW(found = rig.comm.BatchTargetScan(rig.Job(), r)) << what;
        }
        // The fit is a record beside the scan: the target is still found.
        EXPECT_EQ(found, 1) << what;
        EXPECT_EQ(testsupport::ReadFileBytes(path), earlier) << what;
        const std::vector<std::string> shown = rig.Shown();
        const bool named = std::any_of(shown.begin(), shown.end(), [&](const std::string& t) {
            return t.find(path) != std::string::npos && Lower(t).find(f.cause) != std::string::npos;
        });
        EXPECT_TRUE(named) << what << ": " << testing::PrintToString(shown);
        for (const auto& entry : fs::directory_iterator(rig.dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
                << what << ": " << entry.path();
    }
}

}  // namespace
}  // namespace scan_test
