// The scanner's field files: station text, camera calibration with the first cameras' pixel
// rule, angle and rotation files, target files, the photograph's image record named by its
// size, the raw 5-6-5 picture checked against ImageMagick's own reading of the raw file,
// and the turned photograph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/scanner/cam_calib.h"
#include "instrument/scanner/scan_field_files.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace scan_field;

// Keeps the order in which the prompts were shown, so one comparison with an expected list checks
// number, wording and order together.
std::vector<std::string> ShownTexts(const platform::RecordingPrompts& prompts) {
    std::vector<std::string> out;
    for (const auto& p : prompts.shown())
        out.push_back(p.text);
    return out;
}

// Builds the calibration file's bytes by filling the record and letting its own Write lay them
// out, so the tests depend on Write and the reader agreeing. Only the pixel size varies between
// callers; the other values are fixed and are the ones checked after reading.
std::vector<uint8_t> CamCalibBytes(double pixelX, double pixelY) {
    CamCalib128 r;
    r.base.focalLength = 8.5;
    r.base.principalX = 0.01, r.base.principalY = -0.02;
    r.base.distortionModel = 1;
    r.base.coef[0] = 1e-3;
    r.base.pixelX = pixelX, r.base.pixelY = pixelY;
    r.position = CXYZ0(0.1, 0.2, 0.3);
    // The record holds degrees. The reader turns them to radians, so 90 here comes back as pi/2 in
    // the image record's omega.
    r.anglesDeg = CWPK(90.0, 0.0, 0.0);
    std::vector<uint8_t> bytes(kCamCalibBytes);
    r.Write(bytes.data());
    return bytes;
}

TEST(ScanFieldFiles, CameraCalibrationHalvesOnlyTheFirstCamerasPixel) {
    struct Case {
        double x, y;        // in the file
        double camX, camY;  // the camera's
    };
    // Equal sides of 0.0059 are halved to 0.00295. With 0.0060 in y the same x stays as it is, so
    // the rule needs both sides to match. The third case, already 0.00295, must not be halved
    // again.
    for (Case c : {Case{0.0059, 0.0059, 0.00295, 0.00295}, Case{0.0059, 0.0060, 0.0059, 0.0060},
                   Case{0.00295, 0.00295, 0.00295, 0.00295}}) {
        testsupport::TempDir dir;
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("camcal.bin"), CamCalibBytes(c.x, c.y)));
        CImage record;
        ASSERT_EQ(ReadCamCalibFile(dir.File("camcal.bin"), record), 1);
        EXPECT_EQ(record.camera.name, "VSR2000");
        EXPECT_EQ(record.camera.fiducialFlag, 0);
        EXPECT_DOUBLE_EQ(record.camera.resolution.x, c.camX);
        EXPECT_DOUBLE_EQ(record.camera.resolution.y, c.camY);
        // The image record's own pixel size keeps the file's number even where the camera's
        // resolution was halved: 0.0059 beside 0.00295 in the first case.
        EXPECT_DOUBLE_EQ(record.pixelSize.x, c.x);
        EXPECT_DOUBLE_EQ(record.pixelSize.y, c.y);
        // CamCalibBytes sets no picture size, so 1200 x 1600 is what the reader is expected to
        // supply.
        EXPECT_EQ(record.width, 1200);
        EXPECT_EQ(record.height, 1600);
        EXPECT_DOUBLE_EQ(record.camera.focalLength, 8.5);
        EXPECT_EQ(record.camera.distortion.GetType(), 1);
        EXPECT_DOUBLE_EQ(record.center.z, 0.3);
        EXPECT_NEAR(record.angles.omega, M_PI / 2, 1e-12);
        // Rx(a) has -sin(a) in row 2, column 3, so the -1 fixes the sign convention as well as the
        // angle; a transposed matrix would give +1.
        EXPECT_NEAR(record.rotation.r23, -1.0, 1e-12);  // Rx(90 degrees)
    }
    // A short file leaves the missing fields 0; an empty or missing one is refused.
    testsupport::TempDir dir;
    std::vector<uint8_t> bytes = CamCalibBytes(0.0059, 0.0059);
    // Eight bytes hold just one double. That the focal length still reads back as 8.5 shows it is
    // the first field of the file.
    bytes.resize(8);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("short.bin"), bytes));
    CImage record;
    ASSERT_EQ(ReadCamCalibFile(dir.File("short.bin"), record), 1);
    EXPECT_DOUBLE_EQ(record.camera.focalLength, 8.5);
    EXPECT_EQ(record.camera.resolution.x, 0.0);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("empty.bin"), std::string()));
    EXPECT_EQ(ReadCamCalibFile(dir.File("empty.bin"), record), 0);
    // Made after the empty file was read, so the count below is about the missing file alone.
    platform::RecordingPrompts prompts;
    EXPECT_EQ(ReadCamCalibFile(dir.File("missing.bin"), record), 0);
    EXPECT_EQ(prompts.shown().size(), 1u);  // the file error
}

TEST(ScanFieldFiles, PhotographRecordsAreNamedByTheirSize) {
    CImage camera;
    camera.width = 1200, camera.height = 1600;
    camera.camera.resolution.x = camera.camera.resolution.y = 0.00295;
    struct Case {
        int w, h;
        const char* name;
        double factor;
    };
    // The name needs both sides to shrink by the same factor: 1200/600 and 1600/800 are both 2,
    // which gives Normal and a pixel of 0.0059. At 600 x 1600 the ratios are 2 and 1, and 1600 x
    // 1200 has the sides swapped, so both are Custom and keep the camera's pixel.
    for (Case c : {Case{1200, 1600, "VSR2000_Fine", 1}, Case{600, 800, "VSR2000_Normal", 2},
                   Case{300, 400, "VSR2000_Low", 4}, Case{600, 1600, "VSR2000_Custom", 1},
                   Case{1600, 1200, "VSR2000_Custom", 1}}) {
        CImage out;
        // Both head angles are zero here, so the cases differ in picture size alone.
        ASSERT_EQ(MakeScannerImageRecord(camera, 0, 0, c.w, c.h, out), 1);
        EXPECT_EQ(out.camera.name, c.name) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(out.camera.resolution.x, 0.00295 * c.factor);
        EXPECT_DOUBLE_EQ(out.pixelSize.y, 0.00295 * c.factor);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
    }
}

TEST(ScanFieldFiles, PhotographPoseTurnsWithTheHeadAngles) {
    // A camera 1 m along X looking along the frame: after H = 90 degrees (kappa -90) it sits
    // at (0, -1, 0); after V = 90 degrees (omega -90) at (1, 0, 0) still, its matrix turned.
    CImage camera;
    camera.width = 1200, camera.height = 1600;
    camera.center.x = 1.0;
    CImage out;
    // The centre is turned by Rz(-90), which takes (1, 0, 0) to (0, -1, 0). The head angles are
    // given in degrees, while the angles in the record are radians.
    MakeScannerImageRecord(camera, 90, 0, 1200, 1600, out);
    EXPECT_NEAR(out.center.x, 0.0, 1e-12);
    EXPECT_NEAR(out.center.y, -1.0, 1e-12);
    EXPECT_NEAR(out.angles.kappa, M_PI / 2, 1e-12);  // (Rz(-90) I)^T = Rz(90)
    // The centre moves to the Y axis because a turn about X would leave a point on X where it was.
    // Rx(-90) takes (0, 1, 0) to (0, 0, -1).
    camera.center.x = 0.0, camera.center.y = 1.0;
    // The pose is worked out afresh from the camera record, so the earlier 90 degree H turn, still
    // held in out, does not add to this one.
    MakeScannerImageRecord(camera, 0, 90, 1200, 1600, out);
    EXPECT_NEAR(out.center.y, 0.0, 1e-12);
    EXPECT_NEAR(out.center.z, -1.0, 1e-12);
    EXPECT_NEAR(out.angles.omega, M_PI / 2, 1e-12);
    // A rotation file's turn applies the same way.
    CRot r;
    r.SetRotZ(M_PI / 2);
    // This turns the record in place, on top of the V turn already in it. The centre (0, 0, -1)
    // lies on the Z axis, so a turn about Z must leave it there.
    RotateImageRecord(r, out);
    EXPECT_NEAR(out.center.z, -1.0, 1e-12);
    // Rebuilds the matrix independently: Rx(90) from the V turn, combined with the transpose of
    // the new turn. The order of the factors matters: the two possible products of Rz(-90) and
    // Rx(90) have r12 and r21 equal to 1 and 0, or to 0 and -1, so the two checks below tell them
    // apart.
    CRot expected;
    expected.FromAngles(kRotXYZ, CWPK(M_PI / 2, 0, 0));
    CRot rt = r;
    rt.Transpose();
    expected.Multiply(rt, expected);
    EXPECT_NEAR(out.rotation.r12, expected.r12, 1e-12);
    EXPECT_NEAR(out.rotation.r21, expected.r21, 1e-12);
}

TEST(ScanFieldFiles, StationTextFileHasThreeTrimmedLines) {
    struct Case {
        std::string text;
        int result;
        const char* station;
        const char* backsight;
        double height;
    };
    // Both line endings are accepted, and the last line needs none. Blanks and tabs are cut at the
    // ends only, so the space inside "ST 2" stays. An empty backsight line is valid, but a file
    // without the third line is refused. The CP932 bytes 93 8C must come back as UTF-8 E6 9D B1.
    for (const Case& c : {Case{"ST1\r\nBS1\r\n1.523\r\n", 1, "ST1", "BS1", 1.523},
                          Case{"  ST 2 \n\tBS\n 1.5", 1, "ST 2", "BS", 1.5},
                          Case{"\x93\x8c\n\n0\n", 1, "\xE6\x9D\xB1", "", 0.0},  // CP932 name
                          Case{"ST1\nBS1\n", 0, "", "", 0.0}, Case{"", 0, "", "", 0.0}}) {
        testsupport::TempDir dir;
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("s.sta"), c.text));
        std::string s, b;
        // Starts at -1 so that the case with height 0 passes only if the reader really stores the
        // value.
        double h = -1;
        platform::RecordingPrompts prompts;
        EXPECT_EQ(ReadStationTextFile(dir.File("s.sta"), s, b, h), c.result) << c.text;
        // Holds for the refused files too: the return value is the only sign that a station file
        // was rejected.
        EXPECT_TRUE(prompts.shown().empty());
        if (c.result) {
            EXPECT_EQ(s, c.station);
            EXPECT_EQ(b, c.backsight);
            EXPECT_DOUBLE_EQ(h, c.height);
        }
    }
}

// The count includes the version and name lines, so 14 gives all twelve values and 13 drops the
// last one. More than 14 would read past the end of the array.
std::string TargetText(int lines, const std::string& version = kTargetVersion,
                       const std::string& name = "T1") {
    // In file order: x, y, z, h, v, d, value, then the five ellipse numbers. Each value is written
    // with a leading space, which the reader has to accept.
    const char* values[] = {"1.5", "2.5", "3.5", "10", "-4", "25", "0.7", "1", "2", "3", "4", "5"};
    std::string text = version + "\r\n" + name + "\r\n";
    for (int i = 0; i < lines - 2; ++i)
        text += std::string(" ") + values[i] + "\r\n";
    return text;
}

TEST(ScanFieldFiles, TargetFilesAndTheirRefusals) {
    testsupport::TempDir dir;
    // One path serves every case, because the version message quotes it and the expected texts are
    // built from it.
    const std::string path = dir.File("t.trg");
    struct Case {
        std::string text;
        int result;
        std::vector<std::string> shown;
    };
    // A file one line short is refused without a message, while a wrong version or a blank name is
    // reported. An empty file has no version line to match and so gets the version message.
    for (const Case& c :
         {Case{TargetText(14), 1, {}}, Case{TargetText(13), 0, {}},
          Case{TargetText(14, "TARGET_VERSION_2.00"), 0, {"Unknown file version : " + path}},
          Case{TargetText(14, kTargetVersion, "  "), 0, {"Invalid target name"}},
          Case{"", 0, {"Unknown file version : " + path}}}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.text));
        platform::RecordingPrompts prompts;
        ScanTarget t;
        EXPECT_EQ(ReadTargetFile(path, t), c.result) << c.text;
        // The list is compared for good files as well, so a successful read must show nothing.
        EXPECT_EQ(ShownTexts(prompts), c.shown);
        if (c.result) {
            EXPECT_EQ(t.point.name, "T1");
            EXPECT_DOUBLE_EQ(t.point.x, 1.5);
            EXPECT_DOUBLE_EQ(t.point.z, 3.5);
            EXPECT_DOUBLE_EQ(t.h, 10);
            EXPECT_DOUBLE_EQ(t.v, 8);  // -2 x -4
            EXPECT_DOUBLE_EQ(t.d, 25);
            EXPECT_DOUBLE_EQ(t.value, 0.7);
            EXPECT_DOUBLE_EQ(t.ellipse[0], 1);
            EXPECT_DOUBLE_EQ(t.ellipse[4], 5);
        }
    }
}

TEST(ScanFieldFiles, AngleAndRotationFiles) {
    testsupport::TempDir dir;
    // Two little-endian 32-bit signed numbers, h first: FF FF FF 7F is 0x7FFFFFFF, and 01 00 00 80
    // is 0x80000001, or -2147483647. The ninth byte, 55, is surplus and must not make the read
    // fail.
    const std::vector<uint8_t> ang = {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80, 0x55};
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("a.ang"), ang));
    int32_t h = 0, v = 0;
    ASSERT_EQ(ReadAngFile(dir.File("a.ang"), h, v), 1);
    EXPECT_EQ(h, 2147483647);
    EXPECT_EQ(v, -2147483647);
    // Seven bytes are one short of the two numbers, so the file is refused.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("b.ang"),
                                            std::vector<uint8_t>(ang.begin(), ang.begin() + 7)));
    EXPECT_EQ(ReadAngFile(dir.File("b.ang"), h, v), 0);
    EXPECT_EQ(ReadAngFile(dir.File("none.ang"), h, v), 0);

    // Nine doubles, 1 to 9, stored row by row. r13 = 3 and r21 = 4 prove that order; column by
    // column they would be 7 and 2.
    std::vector<uint8_t> tor(kRotationBytes);
    for (int i = 0; i < 9; ++i) {
        const double d = i + 1;
        std::memcpy(tor.data() + 8 * i, &d, 8);  // the test machine is little-endian
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("a.tor"), tor));
    CRot r;
    ASSERT_EQ(ReadRotationFile(dir.File("a.tor"), r), 1);
    EXPECT_EQ(r.r11, 1);
    EXPECT_EQ(r.r13, 3);
    EXPECT_EQ(r.r21, 4);
    EXPECT_EQ(r.r33, 9);
    // Spoils the matrix first, so that the 1 found afterwards must come from the failed read. r12
    // held 2 from the good file and must return to 0, as in the identity matrix.
    r.r11 = 5;
    platform::RecordingPrompts prompts;
    EXPECT_EQ(ReadRotationFile(dir.File("none.tor"), r), 0);
    EXPECT_EQ(r.r11, 1);  // reset
    EXPECT_EQ(r.r12, 0);
    EXPECT_TRUE(prompts.shown().empty());
}

// A raw picture whose colours run smoothly over the frame.
std::vector<uint8_t> Raw565() {
    std::vector<uint8_t> raw(k565Bytes);
    for (int y = 0; y < k565Height; ++y)
        for (int x = 0; x < k565Width; ++x) {
            // Red grows across, green down and blue along the diagonal. Integer division keeps
            // each within its field: at x = 599 red is 599 * 32 / 600 = 31, at y = 799 green is
            // 63, and blue at the far corner is 31. The fields can therefore be joined below
            // without masks.
            const unsigned r = x * 32 / k565Width, g = y * 64 / k565Height,
                           b = (x + y) * 32 / (k565Width + k565Height);
            const unsigned word = r << 11 | g << 5 | b;
            const std::size_t at = 2 * (static_cast<std::size_t>(y) * k565Width + x);
            // High byte first, the order Decode565 expects; the second cast keeps just the low
            // eight bits of the word.
            raw[at] = static_cast<uint8_t>(word >> 8);
            raw[at + 1] = static_cast<uint8_t>(word);
        }
    return raw;
}

TEST(ScanFieldFiles, Raw565PixelsTakeTheirBitsInPlace) {
    // Starts all zero, so the pixels not named in the cases are black.
    std::vector<uint8_t> raw(k565Bytes);
    struct Case {
        int x, y;
        uint8_t p0, p1;
        uint8_t r, g, b;
    };
    // The fields are shifted up and the low bits left at 0, so FFFF gives F8 FC F8 and not full
    // white. In 8421 red is 16, green 33 and blue 1, which become 16 * 8 = 0x80, 33 * 4 = 0x84 and
    // 1 * 8 = 0x08. The pixels at the ends of the first row and column would show a mirrored or
    // upside-down picture.
    const Case cases[] = {{0, 0, 0xF8, 0x00, 0xF8, 0, 0},
                          {599, 0, 0x07, 0xE0, 0, 0xFC, 0},
                          {0, 799, 0x00, 0x1F, 0, 0, 0xF8},
                          {1, 1, 0xFF, 0xFF, 0xF8, 0xFC, 0xF8},
                          {300, 400, 0x84, 0x21, 0x80, 0x84, 0x08}};
    for (const Case& c : cases) {
        const std::size_t at = 2 * (static_cast<std::size_t>(c.y) * k565Width + c.x);
        raw[at] = c.p0;
        raw[at + 1] = c.p1;
    }
    CDib image;
    ASSERT_TRUE(Decode565(raw.data(), raw.size(), image));
    EXPECT_EQ(image.Width(), 600);
    EXPECT_EQ(image.Height(), 800);
    for (const Case& c : cases) {
        uint8_t bgr[3];
        ASSERT_TRUE(image.GetPixel(bgr, c.x, c.y, kChannelBgr));
        EXPECT_EQ(bgr[2], c.r) << c.x << "," << c.y;
        EXPECT_EQ(bgr[1], c.g) << c.x << "," << c.y;
        EXPECT_EQ(bgr[0], c.b) << c.x << "," << c.y;
    }
    // Anything but the whole picture is refused.
    EXPECT_FALSE(Decode565(raw.data(), raw.size() - 1, image));
    // Now one byte too long; the check before this passed a length one byte too short.
    raw.push_back(0);
    EXPECT_FALSE(Decode565(raw.data(), raw.size(), image));
}

// ImageMagick reads the raw file as 600 x 800 big-endian 16-bit words and takes the three
// fields apart; our JPEG, decoded by ImageMagick, agrees with that within what JPEG loses.
TEST(ScanFieldFiles, Raw565ToJpgAgreesWithImageMagicksReading) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    testsupport::TempDir dir;
    const std::vector<uint8_t> raw = Raw565();
    const std::string path = dir.File("shot.565");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, raw));
    const std::string expectedPath = dir.File("expected.png");
    // In -fx, u runs from 0 to 1, so floor(u*65535+0.5) restores the 16-bit word. Dividing by 2048
    // leaves the top five bits, dividing by 32 and taking the remainder of 64 the middle six, and
    // the remainder of 32 the low five. For 0x8421 = 33825 that gives 16, 33 and 1. The clones are
    // made in red, green, blue order for -combine, and the source must be deleted first or it
    // would count as a channel.
    ASSERT_EQ(testsupport::RunTool("convert", {"-size",
                                               "600x800",
                                               "-depth",
                                               "16",
                                               "-endian",
                                               "MSB",
                                               "gray:" + path,
                                               "(",
                                               "-clone",
                                               "0",
                                               "-fx",
                                               "floor(floor(u*65535+0.5)/2048)*8/255",
                                               ")",
                                               "(",
                                               "-clone",
                                               "0",
                                               "-fx",
                                               "(floor(floor(u*65535+0.5)/32)%64)*4/255",
                                               ")",
                                               "(",
                                               "-clone",
                                               "0",
                                               "-fx",
                                               "(floor(u*65535+0.5)%32)*8/255",
                                               ")",
                                               "-delete",
                                               "0",
                                               "-combine",
                                               "-depth",
                                               "8",
                                               "PNG24:" + expectedPath}),
              0);
    int ew = 0, eh = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(testsupport::MagickRgb(expectedPath, ew, eh, expected));
    ASSERT_EQ(ew, 600);
    ASSERT_EQ(eh, 800);

    // The picture itself agrees exactly.
    CDib image;
    ASSERT_TRUE(Decode565(raw.data(), raw.size(), image));
    // Matches are counted and checked once, so a wrong decoder gives one failure with a number and
    // not up to 480000 messages.
    int exact = 0;
    for (int y = 0; y < eh; ++y)
        for (int x = 0; x < ew; ++x) {
            uint8_t bgr[3];
            image.GetPixel(bgr, x, y, kChannelBgr);
            // The tool's pixels are packed as red, green, blue, while GetPixel was asked for blue
            // first, so indices 0 and 2 are compared crosswise.
            const uint8_t* e = &expected[3 * (static_cast<std::size_t>(y) * ew + x)];
            exact += bgr[2] == e[0] && bgr[1] == e[1] && bgr[0] == e[2];
        }
    EXPECT_EQ(exact, ew * eh);

    // The picture is written beside the source with the extension replaced: shot.565 becomes
    // shot.jpg.
    ASSERT_TRUE(Convert565ToJpg(path));
    int jw = 0, jh = 0;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(testsupport::MagickRgb(dir.File("shot.jpg"), jw, jh, jpeg));
    ASSERT_EQ(jw, 600);
    ASSERT_EQ(jh, 800);
    int worst = 0;
    double sum = 0;
    // Both buffers hold 600 x 800 x 3 samples, as the size checks made sure, so one index names
    // the same pixel and channel in each.
    for (std::size_t i = 0; i < jpeg.size(); ++i) {
        const int d = std::abs(int(jpeg[i]) - int(expected[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    // The two limits catch different faults: the first a local error in a single sample, the
    // second a slight shift over the whole picture that would stay below 16 everywhere.
    EXPECT_LE(worst, 16);
    EXPECT_LE(sum / static_cast<double>(jpeg.size()), 1.0);

    // A file that is not a whole picture writes nothing.
    const std::string shortPath = dir.File("cut.565");
    // 1000 bytes are 500 pixels, less than a single row of 600.
    ASSERT_TRUE(testsupport::WriteFileBytes(shortPath,
                                            std::vector<uint8_t>(raw.begin(), raw.begin() + 1000)));
    EXPECT_FALSE(Convert565ToJpg(shortPath));
    EXPECT_FALSE(platform::IsFile(dir.File("cut.jpg")));
}

TEST(ScanFieldFiles, PhotographsTurnCounterClockwise) {
    // 3 x 2: the new picture is 2 x 3, its pixel (j, i) the old (W - 1 - i, j).
    CDib photo, turned;
    ASSERT_TRUE(photo.CreateImage(3, 2, 24, 0, false, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The blue value names the pixel it came from: (2, 1) holds 21. Any wrong move
            // therefore shows which pixel was taken.
            const uint8_t bgr[3] = {static_cast<uint8_t>(10 * x + y), 0, 0};
            photo.SetPixel(bgr, x, y, kChannelBgr);
        }
    ASSERT_TRUE(TurnCounterClockwise(photo, turned));
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            uint8_t bgr[3];
            turned.GetPixel(bgr, j, i, kChannelBgr);
            // The old top right corner (2, 0), value 20, lands at the new top left, and the old
            // bottom left (0, 1), value 1, at the new bottom right (1, 2). A clockwise turn would
            // put 1 at the top left.
            EXPECT_EQ(bgr[0], 10 * (2 - i) + j) << j << "," << i;
        }
}

TEST(ScanFieldFiles, FoldersAreToldByTheirPlainFiles) {
    testsupport::TempDir dir;
    // The extension is in capitals and must still be found.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("a.CLR"), std::string("x")));
    ASSERT_TRUE(platform::CreateDirectory(dir.File("b.jpg")));  // a folder is no photograph
    EXPECT_TRUE(FolderHasClrFiles(dir.path()));
    // A folder path that already ends in a slash has to give the same answer.
    EXPECT_TRUE(FolderHasClrFiles(dir.path() + "/"));
    EXPECT_FALSE(FolderHasJpgFiles(dir.path()));
    EXPECT_FALSE(FolderHasTrgFiles(dir.path()));
}

}  // namespace
