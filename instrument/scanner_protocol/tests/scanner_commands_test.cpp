// Every scanner command over both TCP and USB against the simulated scanner: the words each
// sends and the reply it parses, file blocks by hardware kind, and the older revision's command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "instrument/scanner_protocol/tests/scanner_rig.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace scanner_test {
namespace {

// Runs a table of scanner calls, each paired with the requests the simulator should have decoded,
// in order on one open handle. Many getter rows read back what an earlier setter row left in the
// scanner, so the order of the table matters. Further tests open their own rig with changed
// settings, to count USB reads per hardware kind and to see the command chosen for an older
// revision. A last test checks the frequency and period arithmetic with no connection at all.
class CommandLink : public OverBothLinks {};

using scanner_sim::ReplyValue;
using scanner_sim::Request;

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
// Appends a real NUL, because the path length the scanner is told counts the terminator:
// "/tmp/a.txt" has 10 characters and is sent as 11 bytes, which is the 11 in the PutFile and
// GetFile rows.
std::vector<uint8_t> Path(const char* p) {
    return Bytes(std::string(p) + '\0');
}
// Stepping by 7 modulo 256 makes neighbouring bytes differ and visits each byte value once per
// 256, so a dropped or shifted byte shows up. The seed sets the first byte: seed 1 starts 1, 8,
// 15.
std::vector<uint8_t> Pattern(std::size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}
// Takes the first vector by value, so the append works on a private copy and the caller's path or
// header bytes stay as they were.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Row {
    const char* name;
    std::function<void(SCN_HANDLE)> run;  // calls the operation, checks result and outputs
    // Each entry is the command number, then the words that follow it, then the byte payload,
    // which stays empty unless the request carries a path or file contents.
    std::vector<Request> sent;            // requests as the scanner understood them
};

// Every operation in turn on one connection; the rows build on each other where the
// scanner keeps state (angles, modes, parameters, files).
std::vector<Row> Rows(const std::vector<uint8_t>& image, const std::string& firmware_path,
                      const std::vector<uint8_t>& firmware) {
    // The lambdas capture these two by value because they die when the function returns, while the
    // rows run later. The image is captured by reference instead, so the caller's vector must
    // outlive the rows.
    auto calib = Pattern(128, 1), calib_ex = Pattern(272, 2);
    return {
        {"SetAngles",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetAngles(h, 1073741823, -5), 0); },
         {{7, {1073741823, -5}, {}}}},
        {"GetAngles",
         [](SCN_HANDLE h) {
             // The expected pair is what the SetAngles row stored. One large and one negative
             // value show that full signed 32-bit words survive both directions.
             int32_t a = 0, b = 0;
             EXPECT_EQ(SCN_GetAngles(h, &a, &b), 0);
             EXPECT_EQ(a, 1073741823);
             EXPECT_EQ(b, -5);
         },
         {{10, {}, {}}}},
        {"MoveHead",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_MoveHead(h, 100, 200), 0); },
         {{30, {100, 200}, {}}}},
        {"AngleReadStart",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_AngleReadStart(h), 0); },
         {{16, {1, 1}, {}}}},
        {"AngleReadPoll",
         [](SCN_HANDLE h) {
             // The expected angles are now those of the MoveHead row, 100 and 200, and no longer
             // the pair from SetAngles.
             int32_t a = 0, b = 0;
             EXPECT_EQ(SCN_AngleReadPoll(h, &a, &b), 0);
             EXPECT_EQ(a, 100);
             EXPECT_EQ(b, 200);
         },
         {{25, {}, {}}}},
        {"AngleReadStop",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_AngleReadStop(h), 0); },
         {{16, {1, 0}, {}}}},
        {"SetPeepOffset",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetPeepOffset(h, 3, -4), 0); },
         {{53, {3, -4}, {}}}},
        {"GetPeepOffset",
         [](SCN_HANDLE h) {
             int32_t a = 0, b = 0;
             EXPECT_EQ(SCN_GetPeepOffset(h, &a, &b), 0);
             EXPECT_EQ(a, 3);
             EXPECT_EQ(b, -4);
         },
         {{54, {}, {}}}},
        {"SetMode",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetMode(h, 9, 777), 0); },
         {{16, {9, 777}, {}}}},
        {"GetMode",
         [](SCN_HANDLE h) {
             // The output pointer comes before the mode number here, unlike SCN_SetMode, where the
             // mode comes first. Only the mode number goes out; 777 is what the SetMode row stored
             // under mode 9.
             int32_t v = 0;
             EXPECT_EQ(SCN_GetMode(h, &v, 9), 0);
             EXPECT_EQ(v, 777);
         },
         {{17, {9}, {}}}},
        {"SelectAngleScan",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SelectAngleScan(h), 0); },
         {{16, {2, 1}, {}}}},
        {"SetAzimuthServoVel",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetAzimuthServoVel(h, 50000), 0); },
         {{16, {4, 50000}, {}}}},
        {"SetElevationServoVel",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetElevationServoVel(h, 50000000), 0); },
         {{16, {5, 50000000}, {}}}},
        {"GetAzimuthServoVel",
         [](SCN_HANDLE h) {
             // The servo velocity calls travel as the general mode commands: azimuth is mode 4 and
             // elevation mode 5, written with command 16 and read with command 17.
             int32_t v = 0;
             EXPECT_EQ(SCN_GetAzimuthServoVel(h, &v), 0);
             EXPECT_EQ(v, 50000);
         },
         {{17, {4}, {}}}},
        {"GetElevationServoVel",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_GetElevationServoVel(h, &v), 0);
             EXPECT_EQ(v, 50000000);
         },
         {{17, {5}, {}}}},
        {"ShutterCtl",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_ShutterCtl(h, 51, 1, 0, 0), 0); },
         {{13, {51, 1, 0, 0}, {}}}},
        {"SetStepZoom",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetStepZoom(h, 9), 0); },
         {{13, {48, 2, 9, 0}, {}}}},
        {"SetRecvAtten",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetRecvAtten(h, 2, 33), 0); },
         {{13, {51, 2, 33, 0}, {}}}},
        {"ShutterQuery",
         [](SCN_HANDLE h) {
             // The expected answer comes from ReplyValue, not from the 33 that the SetRecvAtten
             // row sent for the same pair 51 and 2.
             int32_t v = 0;
             EXPECT_EQ(SCN_ShutterQuery(h, 51, 2, &v), 0);
             EXPECT_EQ(v, ReplyValue(57, 512));
         },
         {{57, {51, 2}, {}}}},
        {"SetHoldoff",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetHoldoff(h, 123), 0); },
         {{11, {10, 123}, {}}}},
        {"SetParam", [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetParam(h, 3, 4), 0); }, {{51, {3, 4}, {}}}},
        {"SetScannerTimeout",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetScannerTimeout(h, 120), 0); },
         {{51, {0, 120}, {}}}},
        {"TiltCorrectionOn",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_TiltCorrectionOn(h), 0); },
         {{51, {1, 1}, {}}}},
        {"TiltCorrectionOff",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_TiltCorrectionOff(h), 0); },
         {{51, {1, 0}, {}}}},
        {"GetTiltCorrection",
         [](SCN_HANDLE h) {
             // Starts at 9 because the right answer is 0, left by the TiltCorrectionOff row; from
             // a start of 0, a call that never wrote its output would pass.
             int32_t v = 9;
             EXPECT_EQ(SCN_GetTiltCorrection(h, &v), 0);
             EXPECT_EQ(v, 0);
         },
         {{52, {1}, {}}}},
        {"GetRecalState",
         [](SCN_HANDLE h) {
             // This row has to stay above the rows that set parameter 2. Parameters already set by
             // a row read back the stored value, while this one still gives the simulator's
             // generated answer.
             int32_t v = 0;
             EXPECT_EQ(SCN_GetRecalState(h, &v), 0);
             EXPECT_EQ(v, ReplyValue(52, 2));
         },
         {{52, {2}, {}}}},
        {"SetRecalStateLearnsRevision",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetRecalState(h, 1), 0); },
         {{1, {}, {}}, {51, {2, 1}, {}}}},
        {"SetRecalStateAgain",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetRecalState(h, 0), 0); },
         {{51, {2, 0}, {}}}},
        {"SetLaserState",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetLaserState(h, 1), 0); },
         {{51, {7, 1}, {}}}},
        {"GetLaserState",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_GetLaserState(h, &v), 0);
             EXPECT_EQ(v, 1);
         },
         {{52, {7}, {}}}},
        {"GetTemperature2",
         [](SCN_HANDLE h) {
             // No row sets parameters 8 to 11, so their reads expect generated values. The numbers
             // do not follow the names: temperatures 2, 3 and 4 are parameters 8, 10 and 11, with
             // the user tilt at 9 between them.
             int32_t v = 0;
             EXPECT_EQ(SCN_GetTemperature2(h, &v), 0);
             EXPECT_EQ(v, ReplyValue(52, 8));
         },
         {{52, {8}, {}}}},
        {"GetUserTilt",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_GetUserTilt(h, &v), 0);
             EXPECT_EQ(v, ReplyValue(52, 9));
         },
         {{52, {9}, {}}}},
        {"GetTemperature3",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_GetTemperature3(h, &v), 0);
             EXPECT_EQ(v, ReplyValue(52, 10));
         },
         {{52, {10}, {}}}},
        {"GetTemperature4",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_GetTemperature4(h, &v), 0);
             EXPECT_EQ(v, ReplyValue(52, 11));
         },
         {{52, {11}, {}}}},
        {"SetFireFreq",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetFireFreq(h, 20000), 0); },
         {{51, {13, 50}, {}}}},
        {"GetFireFreq",
         [](SCN_HANDLE h) {
             // The scanner holds a period, not a frequency: 20000 went out as 1000000 / 20000 = 50
             // in the row above, and the getter turns that 50 back into 20000.
             int32_t v = 0;
             EXPECT_EQ(SCN_GetFireFreq(h, &v), 0);
             EXPECT_EQ(v, 20000);
         },
         {{52, {13}, {}}}},
        {"GetTemperature",
         [](SCN_HANDLE h) {
             // This temperature has a command of its own, 43, and does not go through the
             // parameter read used by the other three.
             int32_t v = 0;
             EXPECT_EQ(SCN_GetTemperature(h, &v), 0);
             EXPECT_EQ(v, ReplyValue(43, 0));
         },
         {{43, {}, {}}}},
        {"GetTilt",
         [](SCN_HANDLE h) {
             int32_t x = 0, y = 0;
             EXPECT_EQ(SCN_GetTilt(h, &x, &y), 0);
             EXPECT_EQ(x, ReplyValue(63, 0));
             EXPECT_EQ(y, ReplyValue(63, 1));
         },
         {{63, {}, {}}}},
        {"GetBattery",
         [](SCN_HANDLE h) {
             int32_t i = 0, e = 0;
             EXPECT_EQ(SCN_GetBattery(h, &i, &e), 0);
             EXPECT_EQ(i, ReplyValue(41, 0));
             EXPECT_EQ(e, ReplyValue(41, 1));
         },
         {{41, {}, {}}}},
        {"GetStatus",
         [](SCN_HANDLE h) {
             // Five separate output pointers are aimed at one array so that a loop can match each
             // to its place in the reply; the index is printed to tell which one failed.
             int32_t v[5] = {};
             EXPECT_EQ(SCN_GetStatus(h, &v[0], &v[1], &v[2], &v[3], &v[4]), 0);
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(v[i], ReplyValue(49, i)) << i;
         },
         {{49, {}, {}}}},
        {"QueryCapability",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_QueryCapability(h, 6, &v), 0);
             EXPECT_EQ(v, ReplyValue(31, 6));
         },
         {{31, {6}, {}}}},
        {"GetFirmwareVersion",
         [](SCN_HANDLE h) {
             // The expected indexes are 4 and 5 for the argument 2, that is 2 * 2 and 2 * 2 + 1,
             // which ties the answer to the number sent.
             int32_t major = 0, minor = 0;
             EXPECT_EQ(SCN_GetFirmwareVersion(h, 2, &major, &minor), 0);
             EXPECT_EQ(major, ReplyValue(56, 4));
             EXPECT_EQ(minor, ReplyValue(56, 5));
         },
         {{56, {2}, {}}}},
        {"MeasureAngles",
         [](SCN_HANDLE h) {
             int32_t a = 0, b = 0, c = 0;
             EXPECT_EQ(SCN_MeasureAngles(h, 1, 2, 30000, &a, &b, &c), 0);
             EXPECT_EQ(a, ReplyValue(37, 0));
             EXPECT_EQ(b, ReplyValue(37, 1));
             EXPECT_EQ(c, ReplyValue(37, 2));
         },
         {{37, {1, 2, 30000}, {}}}},
        {"ConvertXYZ",
         [](SCN_HANDLE h) {
             int32_t a = 0, b = 0, c = 0;
             EXPECT_EQ(SCN_ConvertXYZ(h, 10, -20, 30, 0, &a, &b, &c), 0);
             EXPECT_EQ(a, ReplyValue(36, 0));
             EXPECT_EQ(b, ReplyValue(36, 1));
             EXPECT_EQ(c, ReplyValue(36, 2));
         },
         {{36, {10, -20, 30, 0}, {}}}},
        {"GetRanges",
         [](SCN_HANDLE h) {
             int32_t r[6] = {};
             EXPECT_EQ(SCN_GetRanges(h, 5, r), 0);
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(r[i], ReplyValue(38, i));
             // The array has one element more than the count asked for; its staying 0 shows that
             // the call writes no further than five ranges.
             EXPECT_EQ(r[5], 0);
         },
         {{38, {5}, {}}}},
        {"GetRawSamples",
         [](SCN_HANDLE h) {
             // Each sample is three words, so asking for 4 fills 12 elements, and the thirteenth
             // is there to catch a write past the end.
             int32_t s[13] = {};
             EXPECT_EQ(SCN_GetRawSamples(h, 4, s), 0);
             for (int i = 0; i < 12; ++i)
                 EXPECT_EQ(s[i], ReplyValue(6, i));
             EXPECT_EQ(s[12], 0);
         },
         {{6, {4}, {}}}},
        {"GetRotationMatrix",
         [](SCN_HANDLE h) {
             // The matrix arrives as nine signed integers scaled so that 2147483647, the largest
             // int32, means 1.0. The comparison is exact, so the library has to do the same
             // division in double.
             double m[9] = {};
             EXPECT_EQ(SCN_GetRotationMatrix(h, m), 0);
             for (int i = 0; i < 9; ++i)
                 EXPECT_EQ(m[i], ReplyValue(55, i) / 2147483647.0);
         },
         {{55, {}, {}}}},
        {"SetDistanceOffset",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetDistanceOffset(h, -250), 0); },
         {{59, {-250}, {}}}},
        {"GetDistanceOffset",
         [](SCN_HANDLE h) {
             int32_t v = 0;
             EXPECT_EQ(SCN_GetDistanceOffset(h, &v), 0);
             EXPECT_EQ(v, -250);
         },
         {{60, {}, {}}}},
        {"FiberCalibrate",
         [](SCN_HANDLE h) {
             int32_t a = 0, b = 0;
             EXPECT_EQ(SCN_FiberCalibrate(h, &a, &b), 0);
             EXPECT_EQ(a, ReplyValue(15, 0));
             EXPECT_EQ(b, ReplyValue(15, 1));
         },
         {{15, {}, {}}}},
        {"TiltCalibrate",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_TiltCalibrate(h, 2), 0); },
         {{39, {2}, {}}}},
        {"GetKinematics",
         [](SCN_HANDLE h) {
             // The expected bytes wrap at 256, so index 86 gives 258 and is stored as 2. The 0 in
             // the request is the client accepting the announced length; it sends -1 there when
             // the length is not the 104 bytes of the record.
             uint8_t rec[104] = {};
             EXPECT_EQ(SCN_GetKinematics(h, rec), 0);
             for (int i = 0; i < 104; ++i)
                 EXPECT_EQ(rec[i], static_cast<uint8_t>(i * 3));
         },
         {{62, {0}, {}}}},
        {"SetCamParam",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetCamParam(h, SCN_CAM_WIDTH, 640), 0); },
         {{22, {1, 640}, {}}}},
        {"SetCamRegister",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_SetCamRegister(h, 0x12, 5), 0); },
         {{19, {0x12, 5}, {}}}},
        {"CameraCmd32", [](SCN_HANDLE h) { EXPECT_EQ(SCN_CameraCmd32(h), 0); }, {{32, {}, {}}}},
        {"CameraCmd47", [](SCN_HANDLE h) { EXPECT_EQ(SCN_CameraCmd47(h), 0); }, {{47, {}, {}}}},
        {"CameraCmd48", [](SCN_HANDLE h) { EXPECT_EQ(SCN_CameraCmd48(h), 0); }, {{48, {}, {}}}},
        {"CameraCmd50", [](SCN_HANDLE h) { EXPECT_EQ(SCN_CameraCmd50(h), 0); }, {{50, {}, {}}}},
        {"CameraReady",
         [&image](SCN_HANDLE h) {
             int32_t size = 0;
             EXPECT_EQ(SCN_CameraReady(h, &size), 0);
             EXPECT_EQ(size, static_cast<int32_t>(image.size()));
         },
         {{33, {}, {}}}},
        {"CameraGetData",
         [&image](SCN_HANDLE h) {
             // The caller provides the buffer here, sized from the image that the CameraReady row
             // reported, and that size is sent along as the request's one word.
             std::vector<uint8_t> frame(image.size());
             EXPECT_EQ(SCN_CameraGetData(h, static_cast<int32_t>(frame.size()), frame.data()), 0);
             EXPECT_EQ(frame, image);
         },
         {{34, {static_cast<int32_t>(image.size())}, {}}}},
        {"GetCameraImage",
         [&image](SCN_HANDLE h) {
             int32_t size = 0;
             uint8_t* data = nullptr;
             // A fatal assertion leaves only this lambda, which keeps the null pointer from being
             // read below; the loop over the rows then carries on with the next one.
             ASSERT_EQ(SCN_GetCameraImage(h, &size, &data), 0);
             EXPECT_EQ(std::vector<uint8_t>(data, data + size), image);
             // The library allocates the image and hands it over, so the caller releases it with
             // free, as with the data from SCN_GetFile.
             std::free(data);
         },
         {{21, {}, {}}}},
        {"PutFile",
         [](SCN_HANDLE h) { EXPECT_EQ(SCN_PutFile(h, "/tmp/a.txt", "hello", 5), 0); },
         {{28, {11, 5}, Join(Path("/tmp/a.txt"), Bytes("hello"))}}},
        {"GetFile",
         [](SCN_HANDLE h) {
             // Reads the file stored by the PutFile row. In the request, 11 is the path length
             // with its NUL and 0 accepts the announced file length; a refused length would put -1
             // there.
             uint8_t* data = nullptr;
             int32_t n = 0;
             ASSERT_EQ(SCN_GetFile(h, "/tmp/a.txt", &data, &n), 0);
             // The string is built from the returned length, so the check does not depend on a
             // terminator after the data.
             EXPECT_EQ(std::string(reinterpret_cast<char*>(data), n), "hello");
             std::free(data);
         },
         {{29, {11, 0}, Path("/tmp/a.txt")}}},
        {"SetCamCalib",
         [calib](SCN_HANDLE h) { EXPECT_EQ(SCN_SetCamCalib(h, calib.data()), 0); },
         {{28, {26, 128}, Join(Path("/usr/local/cfg/camcal.bin"), calib)}}},
        {"GetCamCalib",
         [calib](SCN_HANDLE h) {
             // The calibration getters are file reads from a fixed path, copied into the caller's
             // record. The file must have exactly the record's size: 128 bytes here, 272 for the
             // extended one.
             uint8_t rec[128] = {};
             EXPECT_EQ(SCN_GetCamCalib(h, rec), 0);
             EXPECT_EQ(std::vector<uint8_t>(rec, rec + 128), calib);
         },
         {{29, {26, 0}, Path("/usr/local/cfg/camcal.bin")}}},
        {"SetCamCalibEx",
         [calib_ex](SCN_HANDLE h) { EXPECT_EQ(SCN_SetCamCalibEx(h, calib_ex.data()), 0); },
         {{28, {27, 272}, Join(Path("/usr/local/cfg/ncamcal.bin"), calib_ex)}}},
        {"GetCamCalibEx",
         [calib_ex](SCN_HANDLE h) {
             uint8_t rec[272] = {};
             EXPECT_EQ(SCN_GetCamCalibEx(h, rec), 0);
             EXPECT_EQ(std::vector<uint8_t>(rec, rec + 272), calib_ex);
         },
         {{29, {27, 0}, Path("/usr/local/cfg/ncamcal.bin")}}},
        {"UpgradeFirmware",
         [firmware_path](SCN_HANDLE h) {
             // One call makes two requests: the local file is first stored on the scanner under a
             // temporary path, then command 18 names the component, 3, and that path, whose 14
             // characters and NUL give the 15.
             EXPECT_EQ(SCN_UpgradeFirmware(h, 3, firmware_path.c_str()), 0);
         },
         {{28, {15, static_cast<int32_t>(firmware.size())}, Join(Path("/tmp/turfw.bin"), firmware)},
          {18, {3, 15}, Path("/tmp/turfw.bin")}}},
        {"ReadLog",
         [](SCN_HANDLE h) {
             // Left uninitialised on purpose of the check below, which reads only the n bytes that
             // the call reports as written.
             char text[1024];
             int32_t n = 0;
             EXPECT_EQ(SCN_ReadLog(h, 1024, text, &n), 0);
             EXPECT_EQ(std::string(text, n), "scanner log");
         },
         {{58, {1024}, {}}}},
    };
}

TEST_P(CommandLink, EveryCommandSendsItsWordsAndParsesItsReply) {
    testsupport::TempDir dir;
    // The link name keeps the file names of the TCP and USB runs apart. The directory object must
    // live until the loop ends, since the file is opened only when the UpgradeFirmware row runs.
    const std::string firmware_path = dir.File("scanner_fw_" + LinkName(GetParam()));
    // 1500 is not a multiple of 512: two full blocks leave a remainder of 476 bytes.
    std::vector<uint8_t> firmware = Pattern(1500, 9);
    ASSERT_TRUE(testsupport::WriteFileBytes(firmware_path, firmware));
    std::vector<uint8_t> image = Pattern(70001, 3);  // odd, above one USB request
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.SetCameraImage(image);
    // The loop keeps the returned vector alive until it ends, and the image, captured by
    // reference, is a local declared before it.
    for (const Row& row : Rows(image, firmware_path, firmware)) {
        SCOPED_TRACE(row.name);
        // Drops the requests of earlier rows, which would otherwise stand in front of this row's
        // own in the comparison.
        rig.sim.ClearRequests();
        row.run(rig.h);
        // Compares the whole list, so an extra, missing or reordered request fails as surely as a
        // wrong word. The check is not fatal, so later rows still run.
        EXPECT_EQ(rig.sim.requests(), row.sent);
    }
    // Looks at what the scanner actually stored, beyond what the request log says it received.
    EXPECT_EQ(rig.sim.File("/tmp/turfw.bin"), firmware);
}

TEST_P(CommandLink, FileBlocksFollowTheHardwareKind) {
    for (int kind : {2, 1}) {
        // Settings are handed over when the rig is built, so each hardware kind gets a fresh
        // scanner and connection.
        scanner_sim::Settings s;
        s.hardware_kind = kind;
        Rig rig(GetParam(), s);
        ASSERT_TRUE(rig.h);
        auto contents = Pattern(600, kind);
        rig.sim.SetFile("/usr/local/cfg/x.bin", contents);
        // Set only on the USB link. Clearing here leaves out the reads made while opening, so the
        // count below belongs to the file transfer alone; over TCP only the contents are checked.
        if (rig.usb)
            rig.usb->function()->ClearRequests();
        uint8_t* data = nullptr;
        int32_t n = 0;
        ASSERT_EQ(SCN_GetFile(rig.h, "/usr/local/cfg/x.bin", &data, &n), 0);
        EXPECT_EQ(std::vector<uint8_t>(data, data + n), contents);
        std::free(data);
        if (rig.usb) {
            // Kind 2: one 512-byte block and an 88-byte remainder, each one packet read;
            // kind 1: 600 single bytes.
            std::size_t packet_reads = 0;
            // The comparison adds 0 or 1. Bit 7 of the endpoint address marks the device-to-host
            // direction in USB, and the length is the one asked for, so a read that brings a
            // single word or byte still counts.
            for (const auto& r : rig.usb->function()->requests())
                packet_reads += r.endpoint == 0x86 && r.length == 512;
            std::size_t words = 4;  // acceptance, two path statuses, length; and the final status
            // Every word costs one packet read whatever the kind, so kind 2 makes 4 + 1 + 2 = 7
            // reads and kind 1 makes 4 + 1 + 600 = 605.
            EXPECT_EQ(packet_reads, words + 1 + (kind == 2 ? 2u : 600u)) << kind;
        }
    }
}

TEST_P(CommandLink, RecalStateOnOldRevisionUsesItsOwnCommand) {
    scanner_sim::Settings s;
    s.software_revision = 3;
    Rig rig(GetParam(), s);
    ASSERT_TRUE(rig.h);
    EXPECT_EQ(SCN_SetRecalState(rig.h, 1), 0);
    // The client first asks for the revision with command 1, then chooses: revision 3 gets command
    // 42 with the state alone, where the table's scanner gets command 51 with parameter 2 and the
    // state. The answer is remembered, so a second call in the table sends no command 1.
    EXPECT_EQ(rig.sim.requests(), (std::vector<Request>{{1, {}, {}}, {42, {1}, {}}}));
}

TEST(ScannerFireFrequency, PeriodRoundsThroughFloats) {
    // The period is a million divided by the frequency with the fraction dropped: 35000 gives
    // 28.57 and becomes 28, 3000 gives 333.33 and becomes 333. Zero is not tried because
    // SCN_SetFireFreq refuses it before sending.
    struct Case {
        uint32_t hertz;
        int32_t period;
    } cases[] = {{20000, 50}, {10000, 100}, {2000, 500}, {35000, 28}, {3000, 333}};
    for (const auto& c : cases)
        EXPECT_EQ(ScnFirePeriodFromHertz(c.hertz), c.period) << c.hertz;
    // Going back does not always restore the frequency: 35000 became 28, and 28 gives 35714. A
    // period of 0 yields 0 instead of dividing by it.
    struct Back {
        uint32_t period;
        int32_t hertz;
    } backs[] = {{50, 20000},
                 {100, 10000},
                 {28, 35714},
                 {0, 0},
                 // 500e-6 rounds up as a float, so its reciprocal truncates below 2000.
                 {500, 1999}};
    for (const auto& b : backs)
        EXPECT_EQ(ScnHertzFromFirePeriod(b.period), b.hertz) << b.period;
}

INSTANTIATE_TEST_SUITE_P(Scanner, CommandLink, ::testing::Values(Link::Tcp, Link::Usb),
                         [](const auto& i) { return LinkName(i.param); });

}  // namespace
}  // namespace scanner_test
