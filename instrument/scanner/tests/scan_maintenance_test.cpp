// The scanner's maintenance against the simulated scanner: the camera orientation file
// written and uploaded back to the same record, short and foreign files refused without a
// write, the firmware upgrade passes and the tilt calibration sequence with its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
    // The camera fields, here the focal length and pixel size, are no part of an .ori file. They
    // travel in the first 80 bytes of the record and come from whatever the scanner holds when the
    // file is uploaded.
    CamCalib272 r;
    r.base.focalLength = 7.25;
    r.base.pixelX = r.base.pixelY = 0.0025;
    r.frontPosition = CXYZ0(0.125, -0.0625, 0.5);
    // The nine front values are all different and do not form a real rotation (the first row's
    // squares add up to 0.875). A transposed, shifted or dropped element therefore changes the
    // bytes, and nothing may normalise the matrix on its way through the file.
    r.frontRotation.r11 = 0.5, r.frontRotation.r12 = -0.25, r.frontRotation.r13 = 0.75;
    r.frontRotation.r21 = 0.125, r.frontRotation.r22 = 1.0, r.frontRotation.r23 = -0.5;
    r.frontRotation.r31 = 0.0, r.frontRotation.r32 = 0.375, r.frontRotation.r33 = 0.25;
    r.backPosition = CXYZ0(-0.25, 0.75, 1.5);
    r.backRotation.r11 = -1.0, r.backRotation.r22 = -1.0, r.backRotation.r33 = 1.0;
    r.backRotation.r12 = 0.0625;
    // Write is given a bare pointer, so the buffer must have its full size before the call.
    std::vector<uint8_t> raw(kCamCalibExBytes);
    r.Write(raw.data());
    return raw;
}

// Counts from the simulator's log of requests, adding each comparison as 0 or 1. The tests use it
// mostly with command 28, the file write, where a count of 0 proves that the scanner's records
// were left alone.
int MaintenanceRequestCount(Rig& rig, int32_t command) {
    int n = 0;
    for (const auto& r : rig.sim.requests())
        n += r.command == command;
    return n;
}

// Follows the record through the text file and back. The test takes the bytes apart into a record,
// writes that as .ori text, uploads it to a scanner with blank mountings and compares the bytes
// sent with the ones it began with.
TEST(ScanMaintenance, AnOrientationFileWrittenAndUploadedGivesTheSameRecord) {
    const std::vector<uint8_t> raw = SampleRecord();
    CamCalib272 record;
    ASSERT_TRUE(record.Read(raw.data(), raw.size()));
    testsupport::TempDir dir;
    const std::string path = dir.File("VSR2500.ori");
    ASSERT_TRUE(WriteOriFile(path, record));
    const auto bytes = testsupport::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // The header has 24 characters and the file ends its lines with CR LF, which makes 26. The
    // text from FormatOriText has a bare newline instead, so the next test cuts its header off at
    // 25.
    EXPECT_EQ(text.substr(0, 26), "VSR_CAM_ORIENT_FILE_VER1\r\n");
    // Positions are written as plain decimals and matrix rows with exponents, each line closing
    // with a tab and a remark that the reader has to step over.
    EXPECT_NE(text.find("0.125000 -0.062500 0.500000\t// front camera position\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("5.000000e-01 -2.500000e-01 7.500000e-01\t// front camera matrix\r\n"),
              std::string::npos);

    // The scanner holds other mountings; the upload puts the file's back, keeping its
    // camera fields.
    Rig rig;
    std::vector<uint8_t> held = raw;
    // Byte 80 is where the mountings begin: 80 bytes of camera fields and two mountings of 3 + 9
    // doubles make 80 + 2 x 12 x 8 = 272. Zeroing the rest means a correct upload must take the
    // mountings from the file and the camera fields from the scanner.
    std::memset(held.data() + 80, 0, held.size() - 80);
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", held);
    rig.Connect();
    EXPECT_EQ(UploadCameraOrientation(rig.comm, path), 1);
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& r : rig.sim.requests())
        if (r.command == 28)
            sent.push_back(r.block);
    // One write goes out for each of the two records, the VSR2500 one first, so sent[0] is the
    // record to compare.
    ASSERT_GE(sent.size(), 2u);
    const std::string ex(sent[0].begin(), sent[0].end());
    // Checked first, because stepping back kCamCalibExBytes from the end of a shorter block would
    // leave the vector.
    ASSERT_GE(sent[0].size(), static_cast<std::size_t>(kCamCalibExBytes));
    // A write's block carries the destination path as well as the contents, so the comparison
    // takes the last kCamCalibExBytes bytes and not the whole block.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].end() - kCamCalibExBytes, sent[0].end()), raw);
    EXPECT_EQ(rig.Shown(),
              (std::vector<std::string>{"VSR2500 parameters have been set successfully.",
                                        "VSR2000 parameters have been set successfully."}));
}

// A file is refused as a whole: one line too few, or one number too few in a line, must stop the
// upload before its first write. Otherwise the scanner would get a mounting made partly of old
// values.
TEST(ScanMaintenance, ShortOrForeignOrientationFilesWriteNothing) {
    const std::vector<uint8_t> raw = SampleRecord();
    CamCalib272 record;
    ASSERT_TRUE(record.Read(raw.data(), raw.size()));
    const std::string full = FormatOriText(record);
    // Searching back from size() - 2 steps over the final newline and finds the one before it, so
    // the cut drops exactly the last line. A full text has nine lines, the header and two faces of
    // one position and three matrix rows, which leaves eight.
    const std::string eight = full.substr(0, full.rfind('\n', full.size() - 2) + 1);
    testsupport::TempDir dir;
    struct Case {
        std::string text;
        std::vector<std::string> shown;
    };
    // The cases are a missing last row, a wrong version, an empty file and a front position with
    // two numbers instead of three. A bad header is reported as an unknown version, while missing
    // numbers give the result 0 without any message from the upload.
    for (const Case& c :
         {Case{eight, {}},
          Case{"VSR_CAM_ORIENT_FILE_VER2\n" + full.substr(25), {"Error: Unknown file version"}},
          Case{"", {"Error: Unknown file version"}},
          Case{full.substr(0, 25) + "1 2\n" + full.substr(full.find('\n', 25) + 1), {}}}) {
        const std::string path = dir.File("bad.ori");
        platform::ReplaceFileContents(path, c.text, false);
        Rig rig;
        // The scanner holds a good record, so a refusal can come from the file alone and not from
        // a failed read.
        rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", raw);
        rig.Connect();
        EXPECT_EQ(UploadCameraOrientation(rig.comm, path), 0);
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0) << c.text;
        EXPECT_EQ(rig.Shown(), c.shown);
        // The parser is also tried directly, on a fresh copy, so that one case cannot leave values
        // behind for the next.
        CamCalib272 kept = record;
        EXPECT_NE(ParseOriText(c.text, kept), OriParse::Ok);
    }
}

// The older record has one position and three angles instead of two mountings with matrices. Its
// values come out within six decimals or six-digit exponents, which lets the tests below look for
// exact texts such as 8.500000 and 1.500000e-03.
std::vector<uint8_t> SampleRecord128() {
    CamCalib128 r;
    r.base.focalLength = 8.5;
    r.base.principalX = 0.01;
    r.base.principalY = -0.02;
    r.base.distortionModel = 1;
    r.base.coef[0] = 1.5e-3;
    r.base.pixelX = r.base.pixelY = 0.0059;
    r.position = CXYZ0(0.1, -0.2, 0.3);
    // The record keeps its angles in degrees, while CImage works in radians. The tests convert
    // between the two wherever they compare them.
    r.anglesDeg = CWPK(90.0, -2.5, 180.0);
    std::vector<uint8_t> raw(kCamCalibBytes);
    r.Write(raw.data());
    return raw;
}

// Get Camera Param shows what the scanner holds and writes the two camera file pairs; a
// record the scanner cannot give drops its boxes and its files only.
TEST(ScanMaintenance, CameraParametersAreShownAndSavedAsTwoFilePairs) {
    // The two flags say which records the simulated scanner is given. A record left out makes its
    // read fail, which is how the warnings are brought about.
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
    // A new rig for each case gives an empty folder and an empty log, so files saved by one case
    // cannot satisfy the next.
    for (const Case& c : cases) {
        Rig rig;
        if (c.old)
            rig.sim.SetFile("/usr/local/cfg/camcal.bin", SampleRecord128());
        if (c.ex)
            rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", SampleRecord());
        rig.Connect();  // unscripted, the recorder answers Yes to "Save files?"
        RunGetCameraParam(rig.comm, rig.dir.path());
        std::vector<std::string> first;
        // The first line is enough to identify a box. A text without a newline makes find return
        // npos, and substr then gives the whole text, so the one-line warnings are compared in
        // full.
        for (const std::string& text : rig.Shown())
            first.push_back(text.substr(0, text.find('\n')));
        EXPECT_EQ(first, c.firstLines);
        // The closing message is built from the same list as the expected files, one name to a
        // line with a newline after the last, so the names must also come in that order.
        std::string list = "Following files have been saved.\n\n";
        for (const std::string& f : c.files)
            list += f + "\n";
        EXPECT_EQ(rig.Shown().back(), list);
        // All four names are checked in each case, for presence and for absence, so a file written
        // for a record that could not be read fails the test as well.
        for (const char* name : {"VSR2000.cmr", "VSR2000.ext", "VSR2500.cmr", "VSR2500.ori"})
            EXPECT_EQ(platform::IsFile(rig.dir.File(name)),
                      std::find(c.files.begin(), c.files.end(), name) != c.files.end())
                << name;
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0);  // nothing is written to the scanner
    }
}

// Checks the saved files with the program's own readers: the .cmr and .ext files must load with
// the record's values, and the .ori file must upload to the same bytes as the record it was saved
// from.
TEST(ScanMaintenance, SavedCameraFilesReadBackAndTheOriUploadsTheSameRecord) {
    Rig rig;
    rig.sim.SetFile("/usr/local/cfg/camcal.bin", SampleRecord128());
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", SampleRecord());
    rig.Connect();
    RunGetCameraParam(rig.comm, rig.dir.path());
    // With both records present, box 0 is the VSR-2000 one and boxes 1 and 2 are the two halves of
    // the VSR-2500 one. The back mounting and the matrices are therefore looked up in box 2.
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
    // The -2.5 degrees of the record must come back as about -0.043633 radians. The tolerance
    // allows for the limited decimals of the text file.
    EXPECT_NEAR(ext.angles.phi, -2.5 * M_PI / 180.0, 1e-6);
    // The same object is read into again, so the 7.25 also shows that Read replaces the 8.5 left
    // by the first file.
    ASSERT_TRUE(camera.Read(rig.dir.File("VSR2500.cmr")));
    EXPECT_DOUBLE_EQ(camera.focalLength, 7.25);

    // Uploading the saved .ori puts the very record back.
    rig.sim.ClearRequests();
    // Drops the boxes shown while saving, and with them the earlier prompt state, so the upload
    // starts from a clear recorder.
    rig.prompts.Clear();
    EXPECT_EQ(UploadCameraOrientation(rig.comm, rig.dir.File("VSR2500.ori")), 1);
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& r : rig.sim.requests())
        if (r.command == 28)
            sent.push_back(r.block);
    ASSERT_FALSE(sent.empty());
    ASSERT_GE(sent[0].size(), static_cast<std::size_t>(kCamCalibExBytes));
    // The upload reads the camera fields from the scanner and the mountings from the file. Both
    // came from SampleRecord, so the bytes must agree to the last one.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].end() - kCamCalibExBytes, sent[0].end()),
              SampleRecord());
}

TEST(ScanMaintenance, CameraParametersNotSavedOnNo) {
    Rig rig;
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", SampleRecord());
    rig.Connect();
    // Answers are used up in the order of the prompts. Three boxes come before the question: the
    // warning for the VSR-2000 record this scanner lacks and the two VSR-2500 pages. The fourth
    // answer, No, is thus the one for "Save files?", and one box more or less would move it to the
    // wrong prompt.
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::No);
    RunGetCameraParam(rig.comm, rig.dir.path());
    EXPECT_EQ(rig.Shown().back(), "Save files?");
    EXPECT_FALSE(platform::IsFile(rig.dir.File("VSR2500.ori")));
}

// Stands in for the sheet's dialog, status text and timer. It logs the calls in order, and the
// tests read the end of a procedure from calls.back(): "disconnect" after an upgrade that worked,
// "start timer" after a failure or a tilt calibration.
struct FakeMaintenanceUi : ScanMaintenanceUi {
    std::vector<std::pair<std::string, int>> files;  // what the dialog gives, in turn
    std::vector<std::string> calls;
    // Waits are added up and not slept, so a test can check the total of 20000 ms without taking
    // that long.
    int waited = 0;
    // Hands out the scripted files from the front and returns false once none are left, which the
    // upgrade takes as a cancel. An unexpected extra pass therefore ends by itself and does not
    // hang the test.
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
    // Not logged, so the checks on the last call do not depend on when the status text is hidden.
    void HideStatus() override {}
    void StopStatusTimer() override { calls.push_back("stop timer"); }
    void StartStatusTimer() override { calls.push_back("start timer"); }
    void Disconnect() override { calls.push_back("disconnect"); }
    void Wait(int ms) override { waited += ms; }
};

// Cancelling must come before any side effect. The log holds the dialog alone, so the status timer
// was not stopped, the scanner was not let go and not even the time-out settings were sent.
TEST(ScanMaintenance, CancellingTheFirstFirmwareDialogTouchesNothing) {
    Rig rig;
    rig.Connect();
    FakeMaintenanceUi ui;
    EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 0);
    EXPECT_TRUE(rig.sim.requests().empty());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"dialog"}));
    EXPECT_TRUE(rig.Shown().empty());
}

// The confirmation stands between choosing a file and the first request. A No leaves the scanner
// unaware of the attempt, and the link stays up.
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
    // Kind 5 is the laser firmware, as the confirmation text below shows. The kind picks both that
    // name and the place on the scanner.
    ui.files = {{file, 5}};
    // The scripted answers belong, in order, to the confirmation, the result message and the
    // question about another pass. The closing reboot message is left to the recorder's default.
    rig.prompts.Answer(platform::PromptAnswer::Yes);  // send it
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::No);  // no further pass
    EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 1);
    // One copy of the log serves both lists, so a position found in commands is also the right
    // index into requests.
    const auto requests = rig.sim.requests();
    std::vector<int32_t> commands;
    for (const auto& r : requests)
        commands.push_back(r.command);
    // Time-outs off and recalibration off once, then the file, then the install.
    auto put = std::find(commands.begin(), commands.end(), 28);
    ASSERT_NE(put, commands.end());
    // A distance of 1 means that the install follows the file directly, with no other request in
    // between.
    ASSERT_EQ(std::find(put, commands.end(), 18) - put, 1);
    const auto& putRequest = requests[static_cast<std::size_t>(put - commands.begin())];
    const std::string block(putRequest.block.begin(), putRequest.block.end());
    EXPECT_NE(block.find("FIRMWARE"), std::string::npos);
    EXPECT_NE(block.find("/tmp/"), std::string::npos);
    EXPECT_EQ(rig.Shown(), (std::vector<std::string>{
                               "Send this file to the scanner as Firmware Laser?\n\n" + file,
                               "Firmware has been upgraded successfully.",
                               "Do you continue upgrading firmware?", "Please reboot scanner."}));
    // After a successful upgrade the scanner has to be rebooted, so the last act is to disconnect
    // and not to start the status timer again.
    EXPECT_EQ(ui.calls.back(), "disconnect");
}

// A refused install names the status and the file; a file name with a printf place shows as
// it is, since the message is filled, never formatted.
TEST(ScanMaintenance, ARefusedInstallShowsItsStatusAndTheFile) {
    Rig rig;
    rig.Connect();
    // If the message were built by passing the path through a format call, %s and %d would be
    // taken as places to fill and the exact comparison below would fail.
    const std::string file = rig.dir.File("laser%s%d.bin");
    platform::ReplaceFileContents(file, "FIRMWARE", false);
    FakeMaintenanceUi ui;
    ui.files = {{file, 5}};
    // The file itself is accepted and just the install is refused, so the status in the message
    // has to be the -500 from command 18.
    rig.sim.faults().refuse_command = 18;  // the install
    rig.sim.faults().refuse_status = -500;
    rig.prompts.Answer(platform::PromptAnswer::Yes);  // send it
    rig.prompts.Answer(platform::PromptAnswer::Ok);
    rig.prompts.Answer(platform::PromptAnswer::No);  // no further pass
    EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 0);
    const std::vector<std::string> shown = rig.Shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Failed to upgrage firmware(-500):\n" + file),
              shown.end())
        << ::testing::PrintToString(shown);
}

// Each kind of firmware lands at its component's place on the scanner, whatever the file is
// called, and command 18 installs that component.
TEST(ScanMaintenance, EachFirmwareKindGoesToItsComponentsTmpPath) {
    // The index is the kind, so the order of this table has to follow the numbering used by the
    // firmware dialog and by the first word of command 18.
    const char* const remote[6] = {"/tmp/basefpga.bin", "/tmp/turfpga.bin", "/tmp/basefw.bin",
                                   "/tmp/turfw.bin",    "/tmp/srvfw.bin",   "/tmp/lsrfw.bin"};
    // A fresh simulator for each kind keeps a file or an install request of the previous kind from
    // being found by mistake.
    for (int kind = 0; kind < 6; ++kind) {
        Rig rig;
        rig.Connect();
        const std::string file = rig.dir.File("image.bin");
        // The contents differ by kind, while the local file name stays the same. The path on the
        // scanner can therefore not have been derived from the name.
        const std::string contents = "FIRMWARE-" + std::to_string(kind);
        platform::ReplaceFileContents(file, contents, false);
        FakeMaintenanceUi ui;
        ui.files = {{file, kind}};
        rig.prompts.Answer(platform::PromptAnswer::Yes);
        rig.prompts.Answer(platform::PromptAnswer::Ok);
        rig.prompts.Answer(platform::PromptAnswer::No);
        EXPECT_EQ(RunFirmwareUpgrade(rig.comm, ui), 1) << kind;
        const std::vector<uint8_t> held = rig.sim.File(remote[kind]);
        EXPECT_EQ(std::string(held.begin(), held.end()), contents) << kind;
        // The install names its component in its first word. The check for empty words comes
        // before the access, since command 18 is looked for among requests of many shapes.
        bool installed = false;
        for (const auto& r : rig.sim.requests())
            installed = installed || (r.command == 18 && !r.words.empty() && r.words[0] == kind);
        EXPECT_TRUE(installed) << kind;
        EXPECT_EQ(ui.calls.back(), "disconnect");
    }
}

// Covers the full run and a refusal half-way. In both, the status timer must be stopped first and
// started last, or the sheet would be left without its status updates.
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
    // The first word of command 39 is the step number, and the three steps must be sent once each
    // and in this order.
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3}));
    // The waits the procedure asks for add up to 20 seconds, whatever their number.
    EXPECT_EQ(ui.waited, 20000);
    EXPECT_EQ(ui.calls.front(), "stop timer");
    EXPECT_EQ(ui.calls[1], "show Calibrating tilt sensor at angles : 0.000000, 0.000000");
    EXPECT_EQ(ui.calls.back(), "start timer");
    EXPECT_EQ(rig.Shown().back(), "Tilt calibration completed successfully.");

    // Step 2 refused: the second command's text, and recalibration comes back on.
    Rig refused;
    refused.Connect();
    refused.sim.faults().refuse_command = 39;
    // One command 39 is let through before the refusal, so step 1 succeeds and step 2 fails with
    // status 12.
    refused.sim.faults().refuse_skip = 1;
    refused.sim.faults().refuse_status = 12;
    refused.prompts.Answer(platform::PromptAnswer::Yes);
    FakeMaintenanceUi ui2;
    EXPECT_FALSE(RunTiltCalibration(refused.comm, ui2));
    // The number in the text is not the step number: a failure of step 1 is reported as command 1,
    // but one of step 2 as command 3.
    EXPECT_EQ(refused.Shown().back(), "Error: Command 3 returned status (12)");
    EXPECT_EQ(ui2.calls.back(), "start timer");
}

// A scanner that stops answering, trickles or hangs up in the middle of a maintenance
// procedure: the procedure answers within the library's time-out and a second, says what
// happened and gives the link and the sheet back what it took from them.
// The library's second: 20 ms, stretched by the suite's time scale.
std::chrono::milliseconds MaintenanceSecond() {
    return std::chrono::milliseconds(20) * TimeScale();
}

// Runs the upgrade against five faults and checks four things: it returns in time, it names the
// status and the file, it starts the status timer again, and the link is either given its settings
// back or fails fast from then on.
TEST(ScanMaintenance, AFirmwarePassThatFailsEndsInTimeAndRestoresTheTimeOutsAndTheTimer) {
    struct Case {
        const char* name;
        int32_t command;  // 28 the file sent, 18 the install
        // Silent, Trickle and Cut lose the link, while Refuse is a proper answer that leaves it
        // usable. The checks at the end differ along this line.
        enum { Silent, Trickle, Cut, Refuse } fault;
    };
    const Case cases[] = {{"file silent", 28, Case::Silent},
                          {"install silent", 18, Case::Silent},
                          {"install trickled", 18, Case::Trickle},
                          {"link cut while sending", 28, Case::Cut},
                          {"install refused", 18, Case::Refuse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Link::Tcp, MaintenanceSecond());
        rig.Connect();
        rig.comm.m_nFirmwareTimeoutSeconds = 50;
        // Fifty library seconds of 20 ms are 1 second at a time scale of 1. That is the longest
        // the pass may wait, apart from the slack.
        const std::chrono::milliseconds passTimeOut = MaintenanceSecond() * 50;
        const std::string file = rig.dir.File("base.bin");
        platform::ReplaceFileContents(file, "FIRMWARE", false);
        FakeMaintenanceUi ui;
        ui.files = {{file, 2}};
        auto& f = rig.sim.faults();
        if (c.fault == Case::Silent) {
            f.silent_command = c.command;
        } else if (c.fault == Case::Trickle) {
            f.trickle_command = c.command;
            // A quarter of the time-out, 250 ms at a time scale of 1. The delay alone stays below
            // the limit, so the pass has to be ended by its total time and not by a single long
            // pause.
            f.trickle_delay = passTimeOut / 4;
        } else if (c.fault == Case::Cut) {
            f.cut_command = c.command;
            f.cut_bytes = 0;
        } else {
            f.refuse_command = c.command;
            f.refuse_status = -30;
        }
        rig.prompts.Answer(platform::PromptAnswer::Yes);  // send it
        rig.prompts.Answer(platform::PromptAnswer::Ok);
        rig.prompts.Answer(platform::PromptAnswer::No);  // no further pass
        // Starts at a value that is neither 0 nor 1, so the 0 checked below must have come from
        // the call.
        int upgraded = -1;
        const auto took = ReturnsWithin(rig, passTimeOut + Slack(),
                                        [&] { upgraded = RunFirmwareUpgrade(rig.comm, ui); });
        // Fatal, because the checks that follow make sense only once the upgrade has returned.
        ASSERT_TRUE(took) << "still waiting on the scanner";
        EXPECT_EQ(upgraded, 0);
        const std::vector<std::string> shown = rig.Shown();
        // The refusal's status, or the lost link's (-516 receiving, -517 sending).
        const std::string said = c.fault == Case::Refuse ? "Failed to upgrage firmware(-30):\n"
                                                         : "Failed to upgrage firmware(-51";
        // Looks for a text that begins with the expected words and ends with the file's path. The
        // size is compared first, since the subtraction would otherwise wrap around for a shorter
        // text and compare would throw. Matching on "(-51" accepts both -516 and -517, as either
        // may come first when a link is lost.
        EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                               [&](const std::string& text) {
                                   return text.rfind(said, 0) == 0 && text.size() >= file.size() &&
                                          text.compare(text.size() - file.size(), file.size(),
                                                       file) == 0;
                               }),
                  shown.end())
            << ::testing::PrintToString(shown);
        // The status timer runs again.
        ASSERT_FALSE(ui.calls.empty());
        // A failed pass ends with the timer and not with a disconnect, so the sheet goes back to
        // watching the scanner.
        EXPECT_EQ(ui.calls.back(), "start timer");
        if (c.fault != Case::Refuse) {
            // The link was lost: what comes next fails at once instead of waiting again.
            double h = 0, v = 0;
            // The limit is half a second at a time scale of 1, half of what the pass itself was
            // allowed. A call that started another firmware wait would overrun it.
            const auto next = ReturnsWithin(rig, std::chrono::milliseconds(500) * TimeScale(),
                                            [&] { rig.comm.GetAngles(h, v); });
            EXPECT_TRUE(next) << "a later operation waited on the lost link";
        } else {
            // Still in step: the link has its own time-out back, the scanner its time-out and
            // its recalibration.
            EXPECT_EQ(rig.comm.m_hScanner->api_timeout, CScanComm::kApiTimeoutSeconds);
            // Still in step: the scanner got its time-out and its recalibration back.
            const auto requests = rig.sim.requests();
            // The settings are restored by the last two requests, first the scanner's time-out and
            // then its recalibration. The size is checked before, as size() - 2 would wrap around
            // on a shorter log.
            ASSERT_GE(requests.size(), 2u);
            EXPECT_EQ(requests[requests.size() - 2],
                      (scanner_sim::Request{51, {0, CScanComm::kScannerTimeoutSeconds}, {}}));
            EXPECT_EQ(requests.back().command, 51);
            EXPECT_EQ(requests.back().words, (std::vector<int32_t>{2, 1}));
        }
    }
}

// The same promises as for the firmware pass, here for head turns and calibration steps: one
// time-out at most, a message that names the failing command, no word of success and the status
// timer running at the end.
TEST(ScanMaintenance, TiltCalibrationAgainstAFailingScannerEndsInTimeAndRestarts) {
    struct Case {
        const char* name;
        int32_t command;  // 7 the head turned, 39 a calibration step
        enum { Silent, Cut, Trickle, Nonsense } fault;
        std::string shown;
    };
    // The expected text is matched as a beginning, which lets the trickled case leave the last
    // digit of its status open. The two cut cases fail on the second request of their command,
    // since the fault serves one first.
    const Case cases[] = {
        {"turn silent", 7, Case::Silent, "SetAngles failed."},
        {"second turn cut", 7, Case::Cut, "SetAngles failed."},
        {"first step silent", 39, Case::Silent, "Error: Command 1 returned status (-516)"},
        {"link cut in the second step", 39, Case::Cut, "Error: Command 3 returned status (-516)"},
        // Lost receiving (-516) or sending what the step sends after its first answer (-517).
        {"first step trickled", 39, Case::Trickle, "Error: Command 1 returned status (-51"},
        {"nonsense status of the first step", 39, Case::Nonsense,
         "Error: Command 1 returned status (2021161080)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Link::Tcp, MaintenanceSecond());
        rig.Connect();
        const std::chrono::milliseconds timeOut =
            MaintenanceSecond() * CScanComm::kApiTimeoutSeconds;
        auto& f = rig.sim.faults();
        switch (c.fault) {
            case Case::Cut:
                f.cut_command = c.command;
                // The first request of the command is answered and the link is cut at the second.
                // For command 7 that is the second turn, for command 39 the second step, reported
                // as command 3.
                f.cut_skip = 1;
                f.cut_bytes = 0;
                break;
            case Case::Silent:
                f.silent_command = c.command;
                break;
            case Case::Trickle:
                f.trickle_command = c.command;
                f.trickle_delay = timeOut / 4;
                break;
            case Case::Nonsense:
                f.refuse_command = c.command;
                // As a signed 32-bit number this is 120 x 16843009 = 2021161080, the status
                // expected in the table. A positive status must count as a failure just like the
                // negative ones and be shown unchanged.
                f.refuse_status = 0x78787878;
                break;
        }
        rig.prompts.Answer(platform::PromptAnswer::Yes);
        FakeMaintenanceUi ui;
        // Set to the opposite of the expected result, so the check below cannot pass unless the
        // call has assigned it.
        bool ok = true;
        const auto took =
            ReturnsWithin(rig, timeOut + Slack(), [&] { ok = RunTiltCalibration(rig.comm, ui); });
        ASSERT_TRUE(took) << "still waiting on the scanner";
        EXPECT_FALSE(ok);
        const std::vector<std::string> shown = rig.Shown();
        EXPECT_NE(
            std::find_if(shown.begin(), shown.end(),
                         [&](const std::string& text) { return text.rfind(c.shown, 0) == 0; }),
            shown.end())
            << ::testing::PrintToString(shown);
        // A failure in a late step must not be followed by the closing message of success.
        for (const std::string& text : shown)
            EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
        EXPECT_EQ(ui.calls.back(), "start timer");
        if (c.fault == Case::Nonsense) {
            // Still in step: the link keeps its time-out and the scanner gets its
            // recalibration back.
            EXPECT_EQ(rig.comm.m_hScanner->api_timeout, CScanComm::kApiTimeoutSeconds);
            // A refusal, however odd its status, leaves the link in step, so the procedure can
            // still send its last request: command 51 with the words 2 and 1, which turns
            // recalibration back on.
            const auto requests = rig.sim.requests();
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.back(), (scanner_sim::Request{51, {2, 1}, {}}));
        }
    }
}

// An upload is one read of the held record followed by two writes. A failed read must stop it with
// a single message, while a failed write is reported for its own record without hiding what was
// already set.
TEST(ScanMaintenance, AnOrientationUploadToAFailingScannerEndsInTimeAndSaysSo) {
    const std::vector<uint8_t> raw = SampleRecord();
    CamCalib272 record;
    ASSERT_TRUE(record.Read(raw.data(), raw.size()));
    struct Case {
        const char* name;
        int32_t command;  // 29 the record read, 28 a record written
        int skip;         // requests of that command served first; below 0 see the table
        std::vector<std::string> shown;
    };
    // When the first write is lost, both records are reported as not set. When the second is lost,
    // the first one's success still stands and is shown before the failure.
    const Case cases[] = {
        {"record read silent", 29, 0, {"Error: Failed to read camera parameters."}},
        {"first write silent",
         28,
         0,
         {"Error: Failed to set VSR2500 parameters.", "Error: Failed to set VSR2000 parameters."}},
        {"second write silent",
         28,
         1,
         {"VSR2500 parameters have been set successfully.",
          "Error: Failed to set VSR2000 parameters."}},
        // -1: the reply trickles in; -2: it announces a length no record has.
        {"record read trickled", 29, -1, {"Error: Failed to read camera parameters."}},
        {"nonsense record length", 29, -2, {"Error: Failed to read camera parameters."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Link::Tcp, MaintenanceSecond());
        rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", raw);
        rig.Connect();
        const std::string path = rig.dir.File("VSR2500.ori");
        ASSERT_TRUE(WriteOriFile(path, record));
        // The negative values of skip select a fault of another sort, 0 selects silence, and a
        // positive value is the number of writes served before the link is cut.
        if (c.skip == -1) {
            rig.sim.faults().trickle_command = c.command;
            rig.sim.faults().trickle_delay =
                MaintenanceSecond() * CScanComm::kApiTimeoutSeconds / 4;
        } else if (c.skip == -2) {
            // The reply announces 1,073,741,824 bytes. The reader has to judge the length against
            // the record's size and not wait for that much data.
            rig.sim.faults().file_length = 1 << 30;
        } else if (c.skip == 0) {
            rig.sim.faults().silent_command = c.command;
        } else {
            // The first write is served, then the scanner hangs up in the second.
            rig.sim.faults().cut_command = c.command;
            rig.sim.faults().cut_skip = c.skip;
            rig.sim.faults().cut_bytes = 0;
        }
        // The limit is a single time-out although two writes may fail. Once the first has lost the
        // link, the second must fail at once and not wait a time-out of its own.
        const auto took =
            ReturnsWithin(rig, MaintenanceSecond() * CScanComm::kApiTimeoutSeconds + Slack(),
                          [&] { UploadCameraOrientation(rig.comm, path); });
        ASSERT_TRUE(took) << "still waiting on the scanner";
        // What was and was not set, in order; the kinematic record's and the camera model's
        // reads add their own notes on what they could not read.
        const std::vector<std::string> shown = rig.Shown();
        // Each search goes on from the last hit, so other notes may stand between the expected
        // texts but their order must hold.
        auto at = shown.begin();
        for (const std::string& text : c.shown) {
            at = std::find(at, shown.end(), text);
            if (at == shown.end()) {  // the other cases are still tried
                ADD_FAILURE() << text << " in " << ::testing::PrintToString(shown);
                break;
            }
        }
    }
}

// ---- the camera parameter commands

constexpr const char* kNewRecordPath = "/usr/local/cfg/ncamcal.bin";
// The older 128-byte record. The tests below read both records back from the simulator by these
// paths, so they check what the scanner ends up holding and not just what was sent.
constexpr const char* kOldRecordPath = "/usr/local/cfg/camcal.bin";

// Lays out the 26 words as 104 bytes, lowest byte first. This is the form the simulator holds, and
// the mosaic test compares it with what WriteKinFile puts into a .kin file.
std::vector<uint8_t> KinematicBytes(const ScanKinematics& k) {
    std::vector<uint8_t> out(kKinematicsBytes);
    // The cast to unsigned comes before the shift, so a negative word gives its two's complement
    // bytes on any host. For example, -2 in word 13 becomes FE FF FF FF at bytes 52 to 55.
    for (int i = 0; i < 26; ++i)
        for (int b = 0; b < 4; ++b)
            out[static_cast<std::size_t>(4 * i + b)] =
                static_cast<uint8_t>(static_cast<uint32_t>(k.words[i]) >> (8 * b));
    return out;
}

// A kinematic record other than the default one: the mirror plane tilted and moved.
ScanKinematics TiltedKinematics() {
    ScanKinematics k = CScanComm::DefaultKinematics();
    // Word 13 is 1 in the default record. The mosaic tests rely on that difference to tell which
    // of the two records was used or kept.
    k.words[13] = -2, k.words[14] = 1;
    k.words[15] = 80, k.words[17] = 30;
    return k;
}

// A scanner holding both camera records and the kinematic record.
void HoldCameraRecords(Rig& rig, const ScanKinematics& k = CScanComm::DefaultKinematics()) {
    // The tests call this before Connect, so the scanner has its records from the start.
    // SampleRecord and SampleRecord128 differ in focal length, 7.25 against 8.5, which shows which
    // record a value came from.
    rig.sim.SetFile(kOldRecordPath, SampleRecord128());
    rig.sim.SetFile(kNewRecordPath, SampleRecord());
    rig.sim.SetKinematics(KinematicBytes(k));
}

// Expanded along the first row. A proper rotation gives +1 and a mirrored one -1, so the sign
// alone shows whether a stored matrix has been mirrored.
double RotationDeterminant(const CRot& r) {
    return r.r11 * (r.r22 * r.r33 - r.r23 * r.r32) - r.r12 * (r.r21 * r.r33 - r.r23 * r.r31) +
           r.r13 * (r.r21 * r.r32 - r.r22 * r.r31);
}

void ExpectSamePosition(const CXYZ0& a, const CXYZ0& b) {
    EXPECT_DOUBLE_EQ(a.x, b.x);
    EXPECT_DOUBLE_EQ(a.y, b.y);
    EXPECT_DOUBLE_EQ(a.z, b.z);
}

CImage SamplePose(double x, double omegaDeg) {
    CImage pose;
    pose.center.Set(x, -0.1, 0.05);
    pose.angles.Set(omegaDeg * M_PI / 180.0, 0.2, -0.1);
    // The matrix is computed from the angles and must come after them. The .ext file is checked
    // through the angles and the mirrored mountings through the matrix, so the two have to
    // describe the same pose.
    pose.rotation.FromAngles(kRotXYZ, pose.angles);
    return pose;
}

// Reads the record back from the simulator's file. EXPECT is used because an ASSERT cannot stand
// in a function that returns a value.
CamCalib272 HeldNewRecord(Rig& rig) {
    CamCalib272 r;
    const std::vector<uint8_t> raw = rig.sim.File(kNewRecordPath);
    EXPECT_TRUE(r.Read(raw.data(), raw.size()));
    return r;
}

CamCalib128 HeldOldRecord(Rig& rig) {
    CamCalib128 r;
    const std::vector<uint8_t> raw = rig.sim.File(kOldRecordPath);
    EXPECT_TRUE(r.Read(raw.data(), raw.size()));
    return r;
}

// The pose mirrored back: mirroring is its own inverse, so the stored mounting mirrored
// once more must be the pose the file gave.
void ExpectMirrorOf(const ScanKinematics& k, const CImage& pose, const CXYZ0& position,
                    const CRot& rotation) {
    CImage stored;
    stored.center.Set(position.x, position.y, position.z);
    stored.rotation = rotation;
    // This undoes the mirroring only if k and the angle of -78.5 degrees, about -1.3701 radians,
    // are the ones the stored mounting was made with. A command that used another kinematic record
    // for a face would fail here.
    CScanComm::MirrorCamera(k, -78.5 * M_PI / 180.0, stored);
    EXPECT_NEAR(stored.center.x, pose.center.x, 1e-9);
    EXPECT_NEAR(stored.center.y, pose.center.y, 1e-9);
    EXPECT_NEAR(stored.center.z, pose.center.z, 1e-9);
    const double a[9] = {stored.rotation.r11, stored.rotation.r12, stored.rotation.r13,
                         stored.rotation.r21, stored.rotation.r22, stored.rotation.r23,
                         stored.rotation.r31, stored.rotation.r32, stored.rotation.r33};
    const double b[9] = {pose.rotation.r11, pose.rotation.r12, pose.rotation.r13,
                         pose.rotation.r21, pose.rotation.r22, pose.rotation.r23,
                         pose.rotation.r31, pose.rotation.r32, pose.rotation.r33};
    // One unit in the sixth decimal of a degree is about 1.7e-8 radians, so 1e-7 leaves room for
    // the rounding of three angles. The positions are held to the tighter 1e-9.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-7) << i;  // the file's six decimals of a degree
    // A mirror image: the stored matrix turns handedness.
    EXPECT_NEAR(RotationDeterminant(rotation), -1.0, 1e-9);
}

TEST(ScanMaintenance, AnExtFileSetsBothMountingsMirroredAndTheOldRecordAsRead) {
    // The extension's case does not choose the branch.
    for (const char* name : {"pose.ext", "pose.EXT"}) {
        Rig rig;
        HoldCameraRecords(rig);
        rig.Connect();
        const CImage pose = SamplePose(0.02, 30.0);
        const std::string path = rig.dir.File(name);
        ASSERT_TRUE(pose.WriteExtFile(path));
        RunSetCameraOrientation(rig.comm, path);
        EXPECT_EQ(
            rig.Shown(),
            std::vector<std::string>{"Camera orientation parameters have been set successfully."})
            << name;
        const CamCalib272 ex = HeldNewRecord(rig);
        // The same file for both faces: identical mountings.
        ExpectSamePosition(ex.frontPosition, ex.backPosition);
        // Compared exactly, because both faces come from the same pose by the same computation.
        // Any difference would mean that they were treated differently.
        EXPECT_EQ(ex.frontRotation.r12, ex.backRotation.r12);
        EXPECT_EQ(ex.frontRotation.r31, ex.backRotation.r31);
        ExpectMirrorOf(CScanComm::DefaultKinematics(), pose, ex.frontPosition, ex.frontRotation);
        // The camera fields stay the scanner's.
        EXPECT_DOUBLE_EQ(ex.base.focalLength, 7.25);
        const CamCalib128 old = HeldOldRecord(rig);
        // The older record takes the pose as the file gives it, without mirroring and with its
        // angles in degrees.
        EXPECT_NEAR(old.position.x, 0.02, 1e-12);
        EXPECT_NEAR(old.anglesDeg.omega, 30.0, 1e-9);
        // The 0.2 radians are 11.459156 degrees when cut to the file's six decimals, hence the
        // wider tolerance. The 30 degrees above need no rounding.
        EXPECT_NEAR(old.anglesDeg.phi, 0.2 * 180.0 / M_PI, 1e-6);
    }
}

TEST(ScanMaintenance, SetCameraOrientationChoosesItsReaderByTheExtension) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> shown;
        int writes;
    };
    CamCalib272 record;
    const std::vector<uint8_t> raw = SampleRecord();
    ASSERT_TRUE(record.Read(raw.data(), raw.size()));
    // The first name mixes upper and lower case and must still be taken as an .ori file. The
    // second holds a valid .ori header under another extension, which shows that the name decides
    // and not the contents.
    const Case cases[] = {
        {"VSR2500.Ori",
         FormatOriText(record),
         {"VSR2500 parameters have been set successfully.",
          "VSR2000 parameters have been set successfully."},
         2},
        {"notes.txt", "VSR_CAM_ORIENT_FILE_VER1\n", {"Unknown file type"}, 0},
        {"noextension", "", {"Unknown file type"}, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        HoldCameraRecords(rig);
        rig.Connect();
        const std::string path = rig.dir.File(c.name);
        platform::ReplaceFileContents(path, c.text, false);
        RunSetCameraOrientation(rig.comm, path);
        EXPECT_EQ(rig.Shown(), c.shown) << c.name;
        // An accepted .ori file causes two writes, one for each record, and an unknown type none.
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), c.writes) << c.name;
    }
}

// A calibration changes the camera fields in both records and nothing else. The poses are compared
// with what the scanner held before, since they must be read from it and written back.
TEST(ScanMaintenance, CameraCalibrationGoesIntoBothMountingsKeepingThePoses) {
    Rig rig;
    HoldCameraRecords(rig);
    rig.Connect();
    CCamera camera;
    camera.fiducialFlag = 0;
    camera.focalLength = 10.5;
    camera.principalPoint.x = 1.75;
    camera.principalPoint.y = 2.25;
    camera.resolution.x = camera.resolution.y = 0.003;
    camera.distortion.SetType(1);
    camera.distortion.coef[0] = 2e-4;
    const std::string path = rig.dir.File("lens.cmr");
    ASSERT_TRUE(camera.Write(path));
    EXPECT_EQ(RunSetCameraCalibration(rig.comm, path), 1);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{
                               "Camera calibration parameters have been set successfully."});
    const CamCalib272 ex = HeldNewRecord(rig);
    // The values differ from those in SampleRecord, for instance 10.5 against 7.25, so a record
    // that was simply written back unchanged would not pass.
    EXPECT_DOUBLE_EQ(ex.base.focalLength, 10.5);
    EXPECT_DOUBLE_EQ(ex.base.principalY, 2.25);
    EXPECT_DOUBLE_EQ(ex.base.coef[0], 2e-4);
    EXPECT_DOUBLE_EQ(ex.base.pixelX, 0.003);
    // The mountings the scanner held stay.
    CamCalib272 before;
    const std::vector<uint8_t> raw = SampleRecord();
    ASSERT_TRUE(before.Read(raw.data(), raw.size()));
    ExpectSamePosition(ex.frontPosition, before.frontPosition);
    ExpectSamePosition(ex.backPosition, before.backPosition);
    EXPECT_EQ(ex.frontRotation.r13, before.frontRotation.r13);
    // The older record must get the same camera. If just one were updated, the two would describe
    // different lenses.
    EXPECT_DOUBLE_EQ(HeldOldRecord(rig).base.focalLength, 10.5);
}

TEST(ScanMaintenance, InitializeCameraParamWritesTheDefaultModelOnlyAfterYes) {
    {
        Rig rig;
        HoldCameraRecords(rig);
        rig.Connect();
        // The question comes before any write, so after a No the scanner's records are untouched
        // and no further message appears.
        rig.prompts.Answer(platform::PromptAnswer::No);
        EXPECT_EQ(RunInitializeCameraParam(rig.comm), 0);
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0);
        EXPECT_EQ(rig.Shown(), std::vector<std::string>{
                                   "Are you sure you want to initialize camera parameters?"});
    }
    Rig rig;
    HoldCameraRecords(rig);
    rig.Connect();
    // No answer is scripted here, so the recorder's own Yes lets the command go on.
    EXPECT_EQ(RunInitializeCameraParam(rig.comm), 1);
    EXPECT_EQ(rig.Shown(),
              (std::vector<std::string>{"Are you sure you want to initialize camera parameters?",
                                        "Camera parameters have been initialized."}));
    const CamCalib272 ex = HeldNewRecord(rig);
    CImage model;
    // The expected mounting is computed from the same kinematic record that HoldCameraRecords put
    // on the scanner. Both faces of the new record must hold this one pose.
    CScanComm::BuildCameraModel(model, CScanComm::DefaultKinematics());
    EXPECT_DOUBLE_EQ(ex.base.focalLength, 12.0);
    EXPECT_DOUBLE_EQ(ex.base.pixelX, 0.0028);
    ExpectSamePosition(ex.frontPosition, ex.backPosition);
    EXPECT_NEAR(ex.frontPosition.x, model.center.x, 1e-12);
    EXPECT_NEAR(ex.frontPosition.y, model.center.y, 1e-12);
    EXPECT_NEAR(ex.frontRotation.r23, model.rotation.r23, 1e-12);
}

// A scanner that refuses or stops answering: each command ends within the link's time-out
// with its message, and a record left set while the other is not is said.
TEST(ScanMaintenance, CameraWritesThatFailEndInTimeAndSayWhatWasSet) {
    enum Command { Calibration, Initialize, FromExt };
    struct Case {
        Command command;
        bool silent;  // the scanner stops answering the writes; else it refuses them
        int skip;     // writes served before the failing one
        std::string shown;
    };
    // Shown when the second write fails after the first was accepted. The two records then
    // disagree, and the message has to say which of them is new.
    const std::string halfSet =
        "Failed to set camera parameters\n(the VSR-2500 parameters have been set, the VSR-2000 "
        "parameters have not)";
    // The order of the writes decides the texts. Calibration and initialisation write the VSR-2500
    // record first, so a refusal after one served write gives halfSet. The .ext command writes the
    // VSR-2000 record first, so the same skip makes it name the VSR-2500 parameters.
    const Case cases[] = {
        {Calibration, false, 0, "Failed to set camera parameters"},
        {Calibration, false, 1, halfSet},
        {Calibration, true, 0, "Failed to set camera parameters"},
        {Initialize, false, 1, halfSet},
        {Initialize, true, 0, "Failed to set camera parameters"},
        {FromExt, false, 0, "Failed to set VSR-2000 parameters"},
        {FromExt, false, 1, "Failed to set VSR-2500 parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.command << " silent " << c.silent << " skip " << c.skip);
        Rig rig;
        HoldCameraRecords(rig);
        rig.Connect();
        // Both input files are made for every case, whichever command it runs, so a failure cannot
        // come from a missing file.
        const std::string cmr = rig.dir.File("lens.cmr");
        CCamera camera;
        camera.focalLength = 9;
        ASSERT_TRUE(camera.Write(cmr));
        const std::string ext = rig.dir.File("pose.ext");
        ASSERT_TRUE(SamplePose(0.01, 5).WriteExtFile(ext));
        if (c.silent) {
            // The silent cases have a skip of 0, so the scanner goes quiet at the first write and
            // no count needs to be set.
            rig.sim.faults().silent_command = 28;
        } else {
            rig.sim.faults().refuse_command = 28;
            rig.sim.faults().refuse_skip = c.skip;
            rig.sim.faults().refuse_status = -3;
        }
        const auto start = std::chrono::steady_clock::now();
        if (c.command == Calibration)
            EXPECT_EQ(RunSetCameraCalibration(rig.comm, cmr), 0);
        else if (c.command == Initialize)
            EXPECT_EQ(RunInitializeCameraParam(rig.comm), 0);
        else
            RunSetCameraOrientation(rig.comm, ext);
        // This rig runs with its default time-out, so the limit is in real seconds and wide enough
        // for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        const auto shown = rig.Shown();
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.shown), shown.end());
        for (const std::string& text : shown)
            EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
        rig.sim.Stop();
    }
}

TEST(ScanMaintenance, CameraFilesThatCannotBeReadSendNothing) {
    Rig rig;
    HoldCameraRecords(rig);
    rig.Connect();
    const std::string missing = rig.dir.File("missing.cmr");
    EXPECT_EQ(RunSetCameraCalibration(rig.comm, missing), 0);
    EXPECT_EQ(rig.Shown().back(), "'" + missing + "'\nFailed to read file.");
    EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0);

    // Without the kinematic record the .ext branch stops before its first write.
    rig.prompts.Clear();
    const std::string ext = rig.dir.File("pose.ext");
    ASSERT_TRUE(SamplePose(0.01, 5).WriteExtFile(ext));
    // Command 62 is refused, and the kinematic record cannot be read. Without it the mirroring has
    // no plane to work with, so neither record may be written, not even the older one, which needs
    // no mirroring.
    rig.sim.faults().refuse_command = 62;
    RunSetCameraOrientation(rig.comm, ext);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{"Error: Failed to read kinematic parameters."});
    EXPECT_EQ(MaintenanceRequestCount(rig, 28), 0);
}

// The two faces get different poses and different kinematic records. Exchanging the faces, or
// using one record for both, would therefore show up in one of the two mirror checks.
TEST(ScanMaintenance, MosaicPosesAreMirroredWithTheirOwnKinematicFiles) {
    Rig rig;
    HoldCameraRecords(rig);
    rig.Connect();
    const CImage front = SamplePose(0.03, 12.0), back = SamplePose(-0.04, -20.0);
    const ScanKinematics frontKin = CScanComm::DefaultKinematics(), backKin = TiltedKinematics();
    ASSERT_TRUE(front.WriteExtFile(rig.dir.File("FRONT001.ext")));
    ASSERT_TRUE(back.WriteExtFile(rig.dir.File("BACK001.ext")));
    ASSERT_TRUE(WriteKinFile(rig.dir.File("FRONT001.kin"), frontKin));
    ASSERT_TRUE(WriteKinFile(rig.dir.File("BACK001.kin"), backKin));
    const std::vector<uint8_t> backBytes = KinematicBytes(backKin);
    // A .kin file is the bare 104 bytes of the record, with no header and no text.
    EXPECT_EQ(testsupport::ReadFileBytes(rig.dir.File("BACK001.kin")),
              std::string(backBytes.begin(), backBytes.end()));
    // The call gets the two .ext paths alone. The .kin file of each face is found beside its .ext
    // file under the same base name.
    EXPECT_EQ(SetOrientationFromMosaics(rig.comm, rig.dir.File("FRONT001.ext"),
                                        rig.dir.File("BACK001.ext")),
              1);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{
                               "Camera orientation parameters have been set successfully."});
    const CamCalib272 ex = HeldNewRecord(rig);
    ExpectMirrorOf(frontKin, front, ex.frontPosition, ex.frontRotation);
    ExpectMirrorOf(backKin, back, ex.backPosition, ex.backRotation);
    // The older record has room for one pose and takes the front one, 12 degrees and not the
    // back's -20.
    EXPECT_NEAR(HeldOldRecord(rig).anglesDeg.omega, 12.0, 1e-9);
}

// The VSR-2000 record needs the front .ext file alone and is written before the back face is read.
// Any trouble with the back face thus leaves the scanner half set, and the last message must say
// so.
TEST(ScanMaintenance, MosaicsWithoutAUsableKinematicFileStopAndSaySo) {
    struct Case {
        std::string backKin;  // empty: no file
        bool present;
        std::string shownStart;
        bool backExt = true;  // false: the back face's .ext is damaged
    };
    const std::string onlyOld =
        "The VSR-2000 parameters have been set; the VSR-2500 parameters have not.";
    // In turn: no back .kin file, an empty one, one with 50 of the 104 bytes, and a back .ext file
    // that is not an orientation. The first case leaves its text open, because the words depend on
    // the system.
    const Case cases[] = {
        {"", false, ""},  // the framework's file error, whatever its words
        {"", true, "Failed to read kinpar file"},
        {std::string(50, '\x01'), true, "Failed to read kinpar file"},
        {"", false, "'BACK001.ext'\nFailed to read file.", false},
    };
    for (const Case& c : cases) {
        Rig rig;
        HoldCameraRecords(rig);
        rig.Connect();
        // Taken before the call, so the check at the end compares the record with what this
        // scanner really held.
        const std::vector<uint8_t> heldNew = rig.sim.File(kNewRecordPath);
        ASSERT_TRUE(SamplePose(0.03, 12.0).WriteExtFile(rig.dir.File("FRONT001.ext")));
        if (c.backExt)
            ASSERT_TRUE(SamplePose(0.01, 2.0).WriteExtFile(rig.dir.File("BACK001.ext")));
        else
            platform::ReplaceFileContents(rig.dir.File("BACK001.ext"), "not an orientation\n",
                                          false);
        ASSERT_TRUE(WriteKinFile(rig.dir.File("FRONT001.kin"), CScanComm::DefaultKinematics()));
        if (c.present)
            platform::ReplaceFileContents(rig.dir.File("BACK001.kin"), c.backKin, false);
        EXPECT_EQ(SetOrientationFromMosaics(rig.comm, rig.dir.File("FRONT001.ext"),
                                            rig.dir.File("BACK001.ext")),
                  0);
        // The last message tells what was set and the one before it gives the reason. The size
        // check above the accesses keeps size() - 2 from wrapping around.
        auto shown = rig.Shown();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.back(), onlyOld);
        // The reason comes right before (a damaged file may also be told by its reader).
        std::string reason = shown[shown.size() - 2];
        // The temporary folder differs from run to run and is cut out of the message, so that the
        // table can hold fixed texts.
        const std::string folder = rig.dir.path() + "/";
        if (reason.find(folder) != std::string::npos)
            reason.erase(reason.find(folder), folder.size());
        if (!c.shownStart.empty())
            EXPECT_EQ(reason, c.shownStart);
        else
            EXPECT_NE(reason.find("BACK001.kin"), std::string::npos) << reason;
        // Only the 128-byte record went out.
        EXPECT_EQ(MaintenanceRequestCount(rig, 28), 1);
        EXPECT_EQ(rig.sim.File(kNewRecordPath), heldNew);
    }
    // Starts from a record whose word 13 is -2, so a read that fails can be told from one that
    // filled in the default's 1.
    ScanKinematics k = TiltedKinematics();
    EXPECT_EQ(ReadKinBytes("", k), KinFile::Empty);
    // One byte short of the 26 x 4 = 104 the record needs. Refused files must leave k as it was,
    // which the next check confirms.
    EXPECT_EQ(ReadKinBytes(std::string(103, '\0'), k), KinFile::Short);
    EXPECT_EQ(k.words[13], -2);  // untouched
    const std::vector<uint8_t> def = KinematicBytes(CScanComm::DefaultKinematics());
    // Bytes after the first 104 are ignored, so a longer file is accepted and word 13 becomes the
    // default's 1.
    EXPECT_EQ(ReadKinBytes(std::string(def.begin(), def.end()) + "more", k), KinFile::Ok);
    EXPECT_EQ(k.words[13], 1);
}

}  // namespace
}  // namespace scan_test
