// The scanner's files as its maintenance writes them (Get Camera Parameters saving the
// camera orientation file) against the simulated scanner, while the file layer fails a write,
// a flush, a close or a rename of that file: the old file stays byte for byte, a message
// names the file and the cause, the list of saved files does not name it, nothing raises and
// no side file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/tests/scan_rig.h"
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
            Rig rig;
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

}  // namespace
}  // namespace scan_test
