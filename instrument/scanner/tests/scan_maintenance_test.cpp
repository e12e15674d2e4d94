// The scanner's maintenance against the simulated scanner: the camera orientation file
// written and uploaded back to the same record, short and foreign files refused without a
// write, the firmware upgrade passes and the tilt calibration sequence with its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "platform/base/file.h"
#include "tests/support/file_bytes.h"

namespace scan_test {
namespace {

using namespace scan_maintenance;

// A record whose values the file's six decimals and six-digit exponents carry exactly.
std::vector<uint8_t> SampleRecord() {
    CamCalib272 r;
    r.base.focalLength = 7.25;
    r.base.pixelX = r.base.pixelY = 0.0025;
    r.frontPosition = CXYZ0(0.125, -0.0625, 0.5);
    r.frontRotation.r11 = 0.5, r.frontRotation.r12 = -0.25, r.frontRotation.r13 = 0.75;
    r.frontRotation.r21 = 0.125, r.frontRotation.r22 = 1.0, r.frontRotation.r23 = -0.5;
    r.frontRotation.r31 = 0.0, r.frontRotation.r32 = 0.375, r.frontRotation.r33 = 0.25;
    r.backPosition = CXYZ0(-0.25, 0.75, 1.5);
    r.backRotation.r11 = -1.0, r.backRotation.r22 = -1.0, r.backRotation.r33 = 1.0;
    r.backRotation.r12 = 0.0625;
    std::vector<uint8_t> raw(kCamCalibExBytes);
    r.Write(raw.data());
    return raw;
}

int MaintenanceRequestCount(Rig& rig, int32_t command) {
    int n = 0;
    for (const auto& r : rig.sim.requests())
        n += r.command == command;
    return n;
}

TEST(ScanMaintenance, AnOrientationFileWrittenAndUploadedGivesTheSameRecord) {
    const std::vector<uint8_t> raw = SampleRecord();
    CamCalib272 record;
    ASSERT_TRUE(record.Read(raw.data(), raw.size()));
    testsupport::TempDir dir;
    const std::string path = dir.File("VSR2500.ori");
    ASSERT_TRUE(WriteOriFile(path, record));
    const auto bytes = testsupport::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 26), "VSR_CAM_ORIENT_FILE_VER1\r\n");
    EXPECT_NE(text.find("0.125000 -0.062500 0.500000\t// front camera position\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("5.000000e-01 -2.500000e-01 7.500000e-01\t// front camera matrix\r\n"),
              std::string::npos);

    // The scanner holds other mountings; the upload puts the file's back, keeping its
    // camera fields.
    Rig rig;
    std::vector<uint8_t> held = raw;
    std::memset(held.data() + 80, 0, held.size() - 80);
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", held);
    rig.Connect();
    EXPECT_EQ(UploadCameraOrientation(rig.comm, path), 1);
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& r : rig.sim.requests())
        if (r.command == 28)
            sent.push_back(r.block);
    ASSERT_GE(sent.size(), 2u);
    const std::string ex(sent[0].begin(), sent[0].end());
    ASSERT_GE(sent[0].size(), static_cast<std::size_t>(kCamCalibExBytes));
    EXPECT_EQ(std::vector<uint8_t>(sent[0].end() - kCamCalibExBytes, sent[0].end()), raw);
    EXPECT_EQ(rig.Shown(),
              (std::vector<std::string>{"VSR2500 parameters have been set successfully.",
                                        "VSR2000 parameters have been set successfully."}));
}

TEST(ScanMaintenance, ShortOrForeignOrientationFilesWriteNothing) {
    const std::vector<uint8_t> raw = SampleRecord();
    CamCalib272 record;
    ASSERT_TRUE(record.Read(raw.data(), raw.size()));
    const std::string full = FormatOriText(record);
    const std::string eight = full.substr(0, full.rfind('\n', full.size() - 2) + 1);
    testsupport::TempDir dir;
    struct Case {
        std::string text;
        std::vector<std::string> shown;
    };
    for (const Case& c :
         {Case{eight, {}},
          Case{"VSR_CAM_ORIENT_FILE_VER2\n" + full.substr(25), {"Error: Unknown file version"}},
          Case{"", {"Error: Unknown file version"}},
          Case{full.substr(0, 25) + "1 2\n" + full.substr(full.find('\n', 25) + 1), {}}}) {
        const std::string path = dir.File("bad.ori");
        platform::ReplaceFileContents(path, c.text, false);
        Rig rig;
        rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", raw);
        rig.Connect();
        EXPECT_EQ(UploadCameraOrientation(rig.comm, path), 0);
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0) << c.text;
        EXPECT_EQ(rig.Shown(), c.shown);
        CamCalib272 kept = record;
        EXPECT_NE(ParseOriText(c.text, kept), OriParse::Ok);
    }
}

std::vector<uint8_t> SampleRecord128() {
    CamCalib128 r;
    r.base.focalLength = 8.5;
    r.base.principalX = 0.01;
    r.base.principalY = -0.02;
    r.base.distortionModel = 1;
    r.base.coef[0] = 1.5e-3;
    r.base.pixelX = r.base.pixelY = 0.0059;
    r.position = CXYZ0(0.1, -0.2, 0.3);
    r.anglesDeg = CWPK(90.0, -2.5, 180.0);
    std::vector<uint8_t> raw(kCamCalibBytes);
    r.Write(raw.data());
    return raw;
}

// Get Camera Param shows what the scanner holds and writes the two camera file pairs; a
// record the scanner cannot give drops its boxes and its files only.
TEST(ScanMaintenance, CameraParametersAreShownAndSavedAsTwoFilePairs) {
    struct Case {
        bool old, ex;
        std::vector<std::string> files;
        std::vector<std::string> firstLines;  // of each box, the warnings whole
    };
    const Case cases[] = {
        {true,
         true,
         {"VSR2000.cmr", "VSR2000.ext", "VSR2500.cmr", "VSR2500.ori"},
         {"[VSR-2000 Camera Parameters]", "[VSR-2500 Camera Parameters(1/2)]",
          "[VSR-2500 Camera Parameters(2/2)]", "Save files?", "Following files have been saved."}},
        {false,
         true,
         {"VSR2500.cmr", "VSR2500.ori"},
         {"Warning: Failed to read VSR-2000 parameters.", "[VSR-2500 Camera Parameters(1/2)]",
          "[VSR-2500 Camera Parameters(2/2)]", "Save files?", "Following files have been saved."}},
        {true,
         false,
         {"VSR2000.cmr", "VSR2000.ext"},
         {"[VSR-2000 Camera Parameters]", "Warning: Failed to read VSR-2500 parameters.",
          "Save files?", "Following files have been saved."}},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.old)
            rig.sim.SetFile("/usr/local/cfg/camcal.bin", SampleRecord128());
        if (c.ex)
            rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", SampleRecord());
        rig.Connect();  // unscripted, the recorder answers Yes to "Save files?"
        RunGetCameraParam(rig.comm, rig.dir.path());
        std::vector<std::string> first;
        for (const std::string& text : rig.Shown())
            first.push_back(text.substr(0, text.find('\n')));
        EXPECT_EQ(first, c.firstLines);
        std::string list = "Following files have been saved.\n\n";
        for (const std::string& f : c.files)
            list += f + "\n";
        EXPECT_EQ(rig.Shown().back(), list);
        for (const char* name : {"VSR2000.cmr", "VSR2000.ext", "VSR2500.cmr", "VSR2500.ori"})
            EXPECT_EQ(platform::IsFile(rig.dir.File(name)),
                      std::find(c.files.begin(), c.files.end(), name) != c.files.end())
                << name;
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0);  // nothing is written to the scanner
    }
}

TEST(ScanMaintenance, SavedCameraFilesReadBackAndTheOriUploadsTheSameRecord) {
    Rig rig;
    rig.sim.SetFile("/usr/local/cfg/camcal.bin", SampleRecord128());
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", SampleRecord());
    rig.Connect();
    RunGetCameraParam(rig.comm, rig.dir.path());
    const std::string shown = rig.Shown()[0];
    EXPECT_NE(shown.find("Focal Length:\t8.500000 [mm]\n"), std::string::npos);
    EXPECT_NE(shown.find("Distortion Param #1:\t1.500000e-03\n"), std::string::npos);
    EXPECT_NE(shown.find("Camera Rotation Y:\t-2.500000 [deg]\n"), std::string::npos);
    EXPECT_NE(rig.Shown()[2].find("<Camera Orientation - Back>\n"), std::string::npos);
    EXPECT_NE(rig.Shown()[2].find("  5.000000e-01  -2.500000e-01  7.500000e-01\n"),
              std::string::npos);

    CCamera camera;
    ASSERT_TRUE(camera.Read(rig.dir.File("VSR2000.cmr")));
    EXPECT_DOUBLE_EQ(camera.focalLength, 8.5);
    EXPECT_DOUBLE_EQ(camera.resolution.x, 0.0059);  // the record's own, not halved
    EXPECT_EQ(camera.distortion.GetType(), 1);
    CImage ext;
    ASSERT_TRUE(ext.ReadExtFile(rig.dir.File("VSR2000.ext")));
    EXPECT_NEAR(ext.center.y, -0.2, 1e-6);
    EXPECT_NEAR(ext.angles.phi, -2.5 * M_PI / 180.0, 1e-6);
    ASSERT_TRUE(camera.Read(rig.dir.File("VSR2500.cmr")));
    EXPECT_DOUBLE_EQ(camera.focalLength, 7.25);

    // Uploading the saved .ori puts the very record back.
    rig.sim.ClearRequests();
    rig.prompts.Clear();
    EXPECT_EQ(UploadCameraOrientation(rig.comm, rig.dir.File("VSR2500.ori")), 1);
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& r : rig.sim.requests())
        if (r.command == 28)
            sent.push_back(r.block);
    ASSERT_FALSE(sent.empty());
    ASSERT_GE(sent[0].size(), static_cast<std::size_t>(kCamCalibExBytes));
    EXPECT_EQ(std::vector<uint8_t>(sent[0].end() - kCamCalibExBytes, sent[0].end()),
              SampleRecord());
}

TEST(ScanMaintenance, CameraParametersNotSavedOnNo) {
    Rig rig;
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", SampleRecord());
    rig.Connect();
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::No);
    RunGetCameraParam(rig.comm, rig.dir.path());
    EXPECT_EQ(rig.Shown().back(), "Save files?");
    EXPECT_FALSE(platform::IsFile(rig.dir.File("VSR2500.ori")));
}

struct FakeMaintenanceUi : ScanMaintenanceUi {
    std::vector<std::pair<std::string, int>> files;  // what the dialog gives, in turn
    std::vector<std::string> calls;
    int waited = 0;
    bool ChooseFirmwareFile(std::string& path, int& kind) override {
        calls.push_back("dialog");
        if (files.empty())
            return false;
        path = files.front().first;
        kind = files.front().second;
        files.erase(files.begin());
        return true;
    }
    void ShowStatus(const std::string& text) override { calls.push_back("show " + text); }
    void HideStatus() override {}
    void StopStatusTimer() override { calls.push_back("stop timer"); }
    void StartStatusTimer() override { calls.push_back("start timer"); }
    void Disconnect() override { calls.push_back("disconnect"); }
    void Wait(int ms) override { waited += ms; }
};

TEST(ScanMaintenance, CancellingTheFirstFirmwareDialogTouchesNothing) {
    Rig rig;
    rig.Connect();
    FakeMaintenanceUi ui;
    EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 0);
    EXPECT_TRUE(rig.sim.requests().empty());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"dialog"}));
    EXPECT_TRUE(rig.Shown().empty());
}

TEST(ScanMaintenance, AFirmwareFileNotConfirmedIsNotSent) {
    Rig rig;
    rig.Connect();
    const std::string file = rig.dir.File("base.bin");
    platform::ReplaceFileContents(file, "FIRMWARE", false);
    FakeMaintenanceUi ui;
    ui.files = {{file, 2}};
    rig.prompts.Answer(platform::PromptAnswer::No);
    EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 0);
    EXPECT_TRUE(rig.sim.requests().empty());
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "disconnect"), 0);
}

TEST(ScanMaintenance, FirmwareGoesToTheComponentsPathThenIsInstalledAndTheScannerLetGo) {
    Rig rig;
    rig.Connect();
    const std::string file = rig.dir.File("laser.bin");
    platform::ReplaceFileContents(file, "FIRMWARE", false);
    FakeMaintenanceUi ui;
    ui.files = {{file, 5}};
    rig.prompts.Answer(platform::PromptAnswer::Yes);  // send it
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::No);  // no further pass
    EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 1);
    const auto requests = rig.sim.requests();
    std::vector<int32_t> commands;
    for (const auto& r : requests)
        commands.push_back(r.command);
    // Time-outs off and recalibration off once, then the file, then the install.
    auto put = std::find(commands.begin(), commands.end(), 28);
    ASSERT_NE(put, commands.end());
    ASSERT_EQ(std::find(put, commands.end(), 18) - put, 1);
    const auto& putRequest = requests[static_cast<std::size_t>(put - commands.begin())];
    const std::string block(putRequest.block.begin(), putRequest.block.end());
    EXPECT_NE(block.find("FIRMWARE"), std::string::npos);
    EXPECT_NE(block.find("/tmp/"), std::string::npos);
    EXPECT_EQ(rig.Shown(), (std::vector<std::string>{
                               "Send this file to the scanner as Firmware Laser?\n\n" + file,
                               "Firmware has been upgraded successfully.",
                               "Do you continue upgrading firmware?", "Please reboot scanner."}));
    EXPECT_EQ(ui.calls.back(), "disconnect");
}

TEST(ScanMaintenance, TiltCalibrationTurnsWaitsAndCalibratesInThreeSteps) {
    Rig rig;
    rig.Connect();
    FakeMaintenanceUi ui;
    rig.prompts.Answer(platform::PromptAnswer::Yes);
    EXPECT_TRUE(RunTiltCalibration(rig.comm, ui));
    std::vector<int32_t> steps;
    for (const auto& r : rig.sim.requests())
        if (r.command == 39)
            steps.push_back(r.words.at(0));
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ui.waited, 20000);
    EXPECT_EQ(ui.calls.front(), "stop timer");
    EXPECT_EQ(ui.calls[1], "show Calibrating tilt sensor at angles : 0.000000, 0.000000");
    EXPECT_EQ(ui.calls.back(), "start timer");
    EXPECT_EQ(rig.Shown().back(), "Tilt calibration completed successfully.");

    // Step 2 refused: the second command's text, and recalibration comes back on.
    Rig refused;
    refused.Connect();
    refused.sim.faults().refuse_command = 39;
    refused.sim.faults().refuse_skip = 1;
    refused.sim.faults().refuse_status = 12;
    refused.prompts.Answer(platform::PromptAnswer::Yes);
    FakeMaintenanceUi ui2;
    EXPECT_FALSE(RunTiltCalibration(refused.comm, ui2));
    EXPECT_EQ(refused.Shown().back(), "Error: Command 3 returned status (12)");
    EXPECT_EQ(ui2.calls.back(), "start timer");
}

}  // namespace
}  // namespace scan_test
