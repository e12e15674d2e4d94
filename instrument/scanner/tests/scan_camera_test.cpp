// The scanner's camera against a simulated scanner, with frames written and decoded by
// ImageMagick: video sizes, live frames, bad frames kept inside the image, the frame rate, the
// calibration records' byte layout and the photo records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry/angles.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"

namespace scan_test {
namespace {

using scanner_sim::Request;

// A landscape JPEG of w x h written by ImageMagick, with ImageMagick's own decoding of it.
struct Frame {
    std::vector<uint8_t> jpeg;
    // Three bytes a pixel in red, green, blue order without row padding, so pixel (r, c) starts at
    // 3 * (r * width + c).
    std::vector<uint8_t> rgb;  // top-down
    int width = 0, height = 0;
};

// Red grows with the column, green with the row, and blue jumps at the middle column, so a
// flipped, turned or channel-swapped picture differs from the right one. For w = 200, column 100
// has red 100 * 255 / 200 = 127 and blue 220. The file name is fixed: a second call with the same
// folder overwrites the file.
Frame MakeFrame(const testsupport::TempDir& dir, int w, int h) {
    std::vector<uint8_t> rgb;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            rgb.insert(rgb.end(),
                       {static_cast<uint8_t>(c * 255 / w), static_cast<uint8_t>(r * 255 / h),
                        static_cast<uint8_t>(c < w / 2 ? 40 : 220)});
    const std::string path = dir.File("frame.jpg");
    Frame f;
    EXPECT_TRUE(testsupport::MagickWrite(rgb, w, h, 3, {"-quality", "95"}, path));
    auto bytes = testsupport::ReadFileBytes(path);
    f.jpeg.assign(bytes.begin(), bytes.end());
    // JPEG is lossy, so the reference pixels come from decoding the written file and not from the
    // generated buffer.
    EXPECT_TRUE(testsupport::MagickRgb(path, f.width, f.height, f.rgb));
    return f;
}

// Every JPEG pixel (row r, column c) sits at column r, row W - 1 - c, as blue, green, red.
void ExpectPortrait(const CDib& image, const Frame& f) {
    int width = 0, height = 0;
    image.GetDimensions(width, height);
    // The sides swap, 200 x 150 becoming 150 x 200. A failure here ends this helper before the
    // pixel loop, but not the calling test.
    ASSERT_EQ(width, f.height);
    ASSERT_EQ(height, f.width);
    int wrong = 0;
    for (int r = 0; r < f.height; ++r)
        for (int c = 0; c < f.width; ++c) {
            uint8_t bgr[3];
            // In a 200 x 150 frame, JPEG row 0, column 0 is looked up at column 0, row 199, and
            // row 0, column 199 at column 0, row 0.
            ASSERT_TRUE(image.GetPixel(bgr, r, f.width - 1 - c, kChannelBgr));
            const uint8_t* rgb = &f.rgb[3 * (static_cast<std::size_t>(r) * f.width + c)];
            // Adds at most 1 for a pixel, so a wrong turn gives one failure with a count instead
            // of thousands of messages. The match with ImageMagick's values is exact.
            wrong += bgr[0] != rgb[2] || bgr[1] != rgb[1] || bgr[2] != rgb[0];
        }
    EXPECT_EQ(wrong, 0);
}

// Gives the simulator the built-in kinematics as raw bytes. The copy length is kKinematicsBytes,
// so the words array must be at least that long.
void UseDefaultKinematics(Rig& rig) {
    std::vector<uint8_t> bytes(kKinematicsBytes);
    const ScanKinematics k = CScanComm::DefaultKinematics();
    std::memcpy(bytes.data(), k.words, bytes.size());
    rig.sim.SetKinematics(bytes);
}

TEST(ScanCamera, VideoSizesAndTheirCameraRequests) {
    struct Case {
        int index, width, height;
    };
    // Index 9 has no size of its own and must behave like index 2, 400 x 300.
    for (Case c : {Case{0, 1600, 1200}, Case{1, 800, 600}, Case{2, 400, 300}, Case{3, 200, 150},
                   Case{9, 400, 300}}) {
        Rig rig;
        rig.Connect();
        ASSERT_EQ(rig.comm.SetCameraSize(c.index), 1);
        // The whole request list is compared, so the order counts and an extra request fails too.
        // The sizes sent are the camera's landscape ones.
        EXPECT_EQ(rig.sim.requests(), (std::vector<Request>{{22, {SCN_CAM_FORMAT, 1}, {}},
                                                            {22, {SCN_CAM_WIDTH, c.width}, {}},
                                                            {22, {SCN_CAM_HEIGHT, c.height}, {}},
                                                            {22, {4, 1}, {}},
                                                            {22, {5, 1}, {}},
                                                            {50, {}, {}},
                                                            {32, {}, {}}}));
        EXPECT_EQ(rig.comm.m_bStreaming, 1);
        // The live image is portrait, so the sides are crossed: index 0 asks the camera for 1600 x
        // 1200 and holds 1200 x 1600.
        EXPECT_EQ(rig.comm.m_liveFrame.m_image.Width(), c.height);
        EXPECT_EQ(rig.comm.m_liveFrame.m_image.Height(), c.width);
    }
    Rig rig;
    rig.Connect();
    // The refusal meets the first camera parameter, the format. SetCameraSize must stop there,
    // with one message and none for width or height.
    rig.sim.faults().refuse_command = 22;
    rig.sim.faults().refuse_status = -508;
    EXPECT_EQ(rig.comm.SetCameraSize(1), 0);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{"SCN_SetCamParam(SCN_CAM_FORMAT) : Failed"});
}

TEST(ScanCamera, LiveFrameDecodesToThePortraitImage) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    Rig rig;
    const Frame f = MakeFrame(rig.dir, 200, 150);
    rig.sim.SetCameraImage(f.jpeg);
    rig.Connect();
    ASSERT_EQ(rig.comm.SetCameraSize(3), 1);
    ASSERT_EQ(rig.comm.DecodeCameraFrame(), 1);
    ExpectPortrait(rig.comm.m_liveFrame.m_image, f);
}

TEST(ScanCamera, BadFramesFailWithoutTouchingMemoryBeyondTheImage) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    Rig rig;
    const Frame f = MakeFrame(rig.dir, 200, 150);
    rig.Connect();
    ASSERT_EQ(rig.comm.SetCameraSize(1), 1);  // 800 x 600 expected: the frame is too small
    // A sound JPEG, but 200 x 150 where 800 x 600 is set. Filling the larger image from it would
    // read past its decoded pixels, so decoding has to fail.
    rig.sim.SetCameraImage(f.jpeg);
    EXPECT_EQ(rig.comm.DecodeCameraFrame(), 0);
    rig.sim.SetCameraImage({1, 2, 3, 4, 5});
    EXPECT_EQ(rig.comm.DecodeCameraFrame(), 0);
    // A frame that arrives but cannot be used fails without a message; the message below belongs
    // to a frame of zero bytes.
    EXPECT_TRUE(rig.Shown().empty());
    rig.sim.SetCameraImage({});
    EXPECT_EQ(rig.comm.DecodeCameraFrame(), 0);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{"SCN_CameraReady failed : imgSize=0\n"});
}

TEST(ScanCamera, FrameRateCountsTheFramesOfTheLastSecond) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    Rig rig;
    rig.sim.SetCameraImage(MakeFrame(rig.dir, 200, 150).jpeg);
    rig.Connect();
    ASSERT_EQ(rig.comm.SetCameraSize(3), 1);
    for (int i = 0; i < 5; ++i) {
        rig.host.now += 200;
        ASSERT_EQ(rig.comm.UpdateCameraFrame(), 1);
    }
    // After exactly 1000 ms the rate is still 0. The next frame, at 1200 ms, passes the full
    // second, and the six frames from 200 to 1200 ms are counted.
    EXPECT_EQ(rig.comm.m_nFrameRate, 0);
    rig.host.now += 200;  // 1200 ms since the start
    ASSERT_EQ(rig.comm.UpdateCameraFrame(), 1);
    EXPECT_EQ(rig.comm.m_nFrameRate, 6);
    rig.host.now += 3000;  // no frame for three seconds: the rate waits for the next one
    EXPECT_EQ(rig.comm.m_nFrameRate, 6);
    ASSERT_EQ(rig.comm.UpdateCameraFrame(), 1);
    // The six earlier frames have no part in the new rate; the single frame after the gap gives 1.
    EXPECT_EQ(rig.comm.m_nFrameRate, 1);
    // A worker owns the camera: no frame is fetched.
    rig.sim.ClearRequests();
    rig.comm.m_nWorker = 2;
    EXPECT_EQ(rig.comm.UpdateCameraFrame(), 0);
    EXPECT_TRUE(rig.sim.requests().empty());
    rig.comm.m_nWorker = 0;
}

TEST(ScanCamera, CameraViewTurnsToTheCameraAndStartsTheVideo) {
    Rig rig;
    UseDefaultKinematics(rig);
    rig.Connect();
    rig.comm.m_nCamSize = 3;
    // A crosshair off the middle: BeginCameraView has to put it back to 600, half of the 1200
    // full-resolution columns.
    rig.comm.m_nCrosshairX = 5;
    ASSERT_EQ(rig.comm.BeginCameraView(), 1);
    EXPECT_EQ(rig.comm.m_bStreaming, 1);
    EXPECT_EQ(rig.comm.m_nVideoWidth, 200);
    EXPECT_EQ(rig.comm.m_nCrosshairX, 600);
    EXPECT_NEAR(rig.comm.m_liveFrame.m_dV, 0.0, 1e-6);  // mirror at -78.5: camera level
    double h = 0, v = 0;
    ASSERT_EQ(rig.comm.GetAngles(h, v), 1);
    EXPECT_NEAR(v, -78.5, 1e-6);
    rig.comm.StopCameraView();
    EXPECT_EQ(rig.comm.m_bStreaming, 0);
    EXPECT_TRUE(rig.comm.m_liveFrame.m_image.IsEmpty());
    EXPECT_EQ(rig.comm.DecodeCameraFrame(), 0);
}

TEST(ScanCamera, RegistersAreWrittenFromTheirCommaEntries) {
    Rig rig;
    rig.Connect();
    // An entry is two numbers split at the comma. "12" has no comma and is skipped without failing
    // the call, and the blanks around 7 and 9 are dropped, so three entries give two requests.
    rig.comm.m_camRegisters = {"12, 5", "12", " 7 ,  9 "};
    EXPECT_EQ(rig.comm.ApplyCameraRegisters(), 1);
    EXPECT_EQ(rig.sim.requests(), (std::vector<Request>{{19, {12, 5}, {}}, {19, {7, 9}, {}}}));
    rig.comm.m_camRegisters.clear();
    EXPECT_EQ(rig.comm.ApplyCameraRegisters(), 1);
}

// The values differ from field to field and some are negative, so swapped fields or a lost sign
// show up in the conversions and byte records.
CamCalib128 SampleCalib() {
    CamCalib128 c;
    c.base.focalLength = 12.3;
    c.base.principalX = 1.7;
    c.base.principalY = 2.2;
    c.base.distortionModel = 2;
    c.base.coefficientCount = 4;
    c.base.coef[0] = 1e-3, c.base.coef[1] = -2e-5, c.base.coef[2] = 3e-6, c.base.coef[3] = 4e-7;
    c.base.pixelX = 0.0028, c.base.pixelY = 0.0029;
    c.position.Set(0.012, -0.095, 0.031);
    c.anglesDeg.Set(-87.5, 2.25, -1.75);
    return c;
}

TEST(ScanCameraCalibration, ConversionAndItsInverseReturnTheOriginalPose) {
    ScanKinematics tilted = CScanComm::DefaultKinematics();
    // These words give a direction, not a unit vector: (3, 998, -1004) is about 1415.6 long and
    // scales to about (0.002, 0.705, -0.709), slightly off the default (0, 0.707, -0.707).
    tilted.words[12] = 3, tilted.words[13] = 998, tilted.words[14] = -1004;  // mirror normal
    tilted.words[9] = 7, tilted.words[17] = -480;
    for (const ScanKinematics& k : {CScanComm::DefaultKinematics(), tilted}) {
        const CamCalib128 in = SampleCalib();
        CamCalib272 ex;
        CScanComm::ConvertCamCalib(in, k, ex);
        // The base part must come through unchanged and is compared exactly; the pose below goes
        // through reflections and trigonometry and gets a tolerance.
        EXPECT_EQ(ex.base.focalLength, in.base.focalLength);
        EXPECT_EQ(ex.base.distortionModel, 2);
        // The pose after the mirror is a reflection: the matrix is improper.
        const CRot& R = ex.frontRotation;
        // Determinant by expansion along the first row. A pure rotation gives +1; a single
        // reflection turns the sign.
        const double det = R.r11 * (R.r22 * R.r33 - R.r23 * R.r32) -
                           R.r12 * (R.r21 * R.r33 - R.r23 * R.r31) +
                           R.r13 * (R.r21 * R.r32 - R.r22 * R.r31);
        EXPECT_NEAR(det, -1.0, 1e-12);
        // The large record holds a front and a back pose, and both must lead back to the same
        // input.
        for (int face : {0, 1}) {
            CamCalib128 back;
            CScanComm::ConvertCamCalibBack(ex, face, k, back);
            EXPECT_NEAR(back.position.x, in.position.x, 1e-9);
            EXPECT_NEAR(back.position.y, in.position.y, 1e-9);
            EXPECT_NEAR(back.position.z, in.position.z, 1e-9);
            EXPECT_NEAR(back.anglesDeg.omega, in.anglesDeg.omega, 1e-9);
            EXPECT_NEAR(back.anglesDeg.phi, in.anglesDeg.phi, 1e-9);
            EXPECT_NEAR(back.anglesDeg.kappa, in.anglesDeg.kappa, 1e-9);
            EXPECT_EQ(back.base.coef[3], in.base.coef[3]);
        }
    }
}

TEST(ScanCameraCalibration, RecordsKeepTheirByteLayout) {
    const CamCalib128 in = SampleCalib();
    uint8_t bytes[kCamCalibBytes];
    in.Write(bytes);
    double focal;
    std::memcpy(&focal, bytes, 8);
    EXPECT_EQ(focal, 12.3);
    int32_t model;
    // The model follows three 8-byte doubles, the focal length and the principal point, hence
    // offset 24.
    std::memcpy(&model, bytes + 24, 4);
    EXPECT_EQ(model, 2);
    double kappa;
    std::memcpy(&kappa, bytes + 120, 8);
    EXPECT_EQ(kappa, -1.75);
    CamCalib128 again;
    ASSERT_TRUE(again.Read(bytes, sizeof bytes));
    uint8_t bytes2[kCamCalibBytes];
    again.Write(bytes2);
    // The whole record is compared, so fields that SampleCalib leaves alone must survive the round
    // trip too.
    EXPECT_EQ(std::memcmp(bytes, bytes2, sizeof bytes), 0);
    EXPECT_FALSE(again.Read(bytes, sizeof bytes - 1));

    CamCalib272 ex;
    ex.frontRotation.r12 = 0.25;  // [row 0][column 1] at index 0 + 3 x 1
    ex.backPosition.Set(1, 2, 3);
    uint8_t big[kCamCalibExBytes];
    ex.Write(big);
    double e;
    // The front rotation starts at 104 and is stored column by column, so r12 is its fourth
    // double, at 104 + 24 = 128.
    std::memcpy(&e, big + 104 + 8 * 3, 8);
    EXPECT_EQ(e, 0.25);
    // The rotation's nine doubles end at 104 + 72 = 176. The back position follows, with z at 176
    // + 16 = 192.
    std::memcpy(&e, big + 192, 8);
    EXPECT_EQ(e, 3.0);
    EXPECT_FALSE(ex.Read(big, 128));
}

TEST(ScanCameraCalibration, WrittenFilesReadBackAsTheCameraRecords) {
    Rig rig;
    UseDefaultKinematics(rig);
    rig.Connect();
    CImage front;
    CScanComm::BuildCameraModel(front, CScanComm::DefaultKinematics());
    front.camera.focalLength = 12.5;
    front.camera.distortion.SetType(1);
    front.camera.distortion.coef[0] = 1e-4;
    CImage back = front;
    // The back camera differs from the front in center.x alone, so finding 0.5 in m_camera[1]
    // shows that the faces are not mixed up.
    back.center.x = 0.5;
    ASSERT_EQ(rig.comm.WriteCamCalib(front, back), 1);
    EXPECT_EQ(rig.sim.File("/usr/local/cfg/ncamcal.bin").size(), 272u);
    EXPECT_EQ(rig.sim.File("/usr/local/cfg/camcal.bin").size(), 128u);
    const CImage& f = rig.comm.m_camera[0];
    EXPECT_EQ(f.camera.name, "VSR2500");
    EXPECT_EQ(f.camera.focalLength, 12.5);
    EXPECT_EQ(f.camera.distortion.GetType(), 1);
    EXPECT_EQ(f.camera.distortion.coef[0], 1e-4);
    EXPECT_EQ(f.width, 1200);
    EXPECT_EQ(f.height, 1600);
    EXPECT_NEAR(f.center.y, front.center.y, 1e-15);
    EXPECT_NEAR(f.rotation.r23, front.rotation.r23, 1e-15);
    EXPECT_EQ(rig.comm.m_camera[1].center.x, 0.5);

    // Without the large file the small one is converted, which keeps the front pose.
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", {});
    // The front pose now passes through the conversion from the small record, with its reflection,
    // so the tolerance is 1e-12 instead of 1e-15. One usable file is enough to avoid the warning.
    ASSERT_EQ(rig.comm.UpdateCamParam(), 1);
    EXPECT_NEAR(rig.comm.m_camera[0].center.y, front.center.y, 1e-12);
    EXPECT_NEAR(rig.comm.m_camera[0].rotation.r23, front.rotation.r23, 1e-12);
    EXPECT_TRUE(rig.Shown().empty());
}

TEST(ScanCameraCalibration, MissingFilesFallBackToTheDefaultCamera) {
    Rig rig;
    rig.Connect();
    ASSERT_EQ(rig.comm.UpdateCamParam(), 1);
    EXPECT_EQ(rig.Shown(), std::vector<std::string>{
                               "Failed to read camera parameters.\nDefault parameters are used."});
    const CImage& c = rig.comm.m_camera[0];
    EXPECT_EQ(c.camera.name, "VSR2000");
    EXPECT_EQ(c.camera.focalLength, 12.0);
    EXPECT_DOUBLE_EQ(c.camera.principalPoint.x, 1.68);
    EXPECT_DOUBLE_EQ(c.camera.principalPoint.y, 2.24);
    EXPECT_EQ(rig.comm.m_camera[1].camera.name, "VSR2000");
}

TEST(ScanCameraCalibration, KinematicRecordFallsBackToTheDefault) {
    Rig rig;
    rig.Connect();
    rig.sim.faults().refuse_command = 62;
    rig.sim.faults().refuse_status = -506;
    ScanKinematics k;
    // A refused record is no error for the caller: GetKinematics returns 1 with the default words.
    // Status -506 adds a warning; -514, a calibrating scanner, does not.
    EXPECT_EQ(rig.comm.GetKinematics(k), 1);
    EXPECT_EQ(k.words[16], 50);
    EXPECT_EQ(k.words[17], -50);
    EXPECT_EQ(rig.Shown(),
              std::vector<std::string>{
                  "Warning: Failed to get kinematic parameters. Default values are used."});
    rig.prompts.Clear();
    rig.sim.faults().refuse_command = 62;
    rig.sim.faults().refuse_status = -514;
    EXPECT_EQ(rig.comm.GetKinematics(k), 1);
    EXPECT_TRUE(rig.Shown().empty());

    const KinematicAxes axes = CScanComm::UnpackKinematics(CScanComm::DefaultKinematics());
    EXPECT_DOUBLE_EQ(axes.mirrorNormal.y, 1 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(axes.planePoint.y, 0.005);
    const CRot M = CScanComm::MakeReflectionMatrix(axes.mirrorNormal);
    // A reflection turns its own normal round. The default normal has x = 0, so y and z are enough
    // to check.
    double x, y, z;
    M.Transform(axes.mirrorNormal.x, axes.mirrorNormal.y, axes.mirrorNormal.z, x, y, z);
    EXPECT_NEAR(y, -axes.mirrorNormal.y, 1e-15);
    EXPECT_NEAR(z, -axes.mirrorNormal.z, 1e-15);
    // A direction of length zero cannot be a unit vector: the default stands in.
    ScanKinematics zero = CScanComm::DefaultKinematics();
    zero.words[12] = zero.words[13] = zero.words[14] = 0;
    EXPECT_DOUBLE_EQ(CScanComm::UnpackKinematics(zero).mirrorNormal.z, -1 / std::sqrt(2.0));
}

// Turning the mirror to the camera's own angle reflects the default camera back where it
// was built: the two reflections in one plane cancel.
TEST(ScanCameraRecord, PhotoCameraAtTheCameraMirrorAngleUndoesTheMirror) {
    Rig rig;
    UseDefaultKinematics(rig);
    rig.sim.SetParam(9, 0);  // no user tilt
    rig.Connect();
    rig.comm.UpdateCamParam();
    ASSERT_EQ(rig.comm.SetAngles(0, -78.5), 1);
    CImage photo;
    ASSERT_EQ(rig.comm.MakePhotoCamera(1200, 1600, photo), 1);
    EXPECT_EQ(photo.camera.name, "VSR2000_Fine");
    EXPECT_NEAR(photo.center.x, 0, 1e-9);
    EXPECT_NEAR(photo.center.y, -0.1, 1e-9);
    EXPECT_NEAR(photo.center.z, 0, 1e-9);
    EXPECT_NEAR(photo.angles.omega, -kPi / 2, 1e-8);
    EXPECT_NEAR(photo.angles.phi, 0, 1e-8);
    EXPECT_NEAR(photo.angles.kappa, 0, 1e-8);

    // A turn of the head turns the camera about the vertical axis with it.
    ASSERT_EQ(rig.comm.SetAngles(90, -78.5), 1);
    ASSERT_EQ(rig.comm.MakePhotoCamera(1200, 1600, photo), 1);
    // The distance from the vertical axis stays 0.1 and the height 0; which way the camera went
    // round is not checked.
    EXPECT_NEAR(std::hypot(photo.center.x, photo.center.y), 0.1, 1e-9);
    EXPECT_NEAR(photo.center.z, 0, 1e-9);
}

TEST(ScanCameraRecord, SmallPhotoGetsItsNameAndFourTimesTheResolution) {
    Rig rig;
    UseDefaultKinematics(rig);
    rig.sim.SetParam(9, 0);
    CamCalib272 ex;
    ex.base.focalLength = 12;
    ex.base.pixelX = ex.base.pixelY = 0.0059;
    std::vector<uint8_t> bytes(kCamCalibExBytes);
    ex.Write(bytes.data());
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", bytes);
    rig.Connect();
    ASSERT_EQ(rig.comm.UpdateCamParam(), 1);
    // The file's 0.0059 stays the pixel size, while the camera resolution is half of it.
    EXPECT_DOUBLE_EQ(rig.comm.m_camera[0].camera.resolution.x, 0.00295);
    EXPECT_DOUBLE_EQ(rig.comm.m_camera[0].pixelSize.x, 0.0059);
    CImage photo;
    ASSERT_EQ(rig.comm.MakePhotoCamera(300, 400, photo), 1);
    EXPECT_EQ(photo.camera.name, "VSR2000_Low");
    // 1200 / 300 = 4 full-resolution pixels go into one photo pixel: 4 * 0.00295 = 0.0118. The
    // photo's pixel size takes the same value, not 4 * 0.0059.
    EXPECT_DOUBLE_EQ(photo.camera.resolution.x, 4 * 0.00295);
    EXPECT_DOUBLE_EQ(photo.camera.resolution.y, 4 * 0.00295);
    EXPECT_DOUBLE_EQ(photo.pixelSize.x, 4 * 0.00295);
    EXPECT_EQ(photo.width, 300);
    EXPECT_EQ(photo.height, 400);
    ASSERT_EQ(rig.comm.MakePhotoCamera(600, 800, photo), 1);
    EXPECT_EQ(photo.camera.name, "VSR2000_Normal");
    // A size that matches none of the named ones is still accepted and gets the Custom name.
    ASSERT_EQ(rig.comm.MakePhotoCamera(640, 480, photo), 1);
    EXPECT_EQ(photo.camera.name, "VSR2000_Custom");
}

TEST(ScanCameraRecord, PhotoComesWithItsStatusAndCamera) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    Rig rig;
    UseDefaultKinematics(rig);
    rig.sim.SetParam(9, 0);
    const Frame f = MakeFrame(rig.dir, 400, 300);
    rig.sim.SetCameraImage(f.jpeg);
    // Of these five words the second comes back as tiltX, the third as tiltY and the fifth as
    // batteryExt.
    rig.sim.SetReply(49, {0, 11, -12, 3, 4});
    rig.Connect();
    CDib image;
    CImage camera;
    SCAN_STATUS status;
    ASSERT_EQ(rig.comm.TakePhoto(2, image, camera, status), 1);
    ExpectPortrait(image, f);
    EXPECT_EQ(camera.camera.name, "VSR2000_Low");
    EXPECT_EQ(status.tiltX, 11);
    EXPECT_EQ(status.tiltY, -12);
    EXPECT_EQ(status.batteryExt, 4);

    // A damaged still fails and leaves the previous image in place.
    rig.sim.SetCameraImage({0xFF, 0xD8, 0xFF, 0x00});
    CImage other;
    EXPECT_EQ(rig.comm.TakePhoto(2, image, other, status), 0);
    // The still has to be decoded before the caller's image is replaced, so the old picture
    // survives the failure pixel for pixel.
    ExpectPortrait(image, f);
}

TEST(ScanCameraRecord, ClickOnTheCrosshairKeepsTheHeadWhereItIs) {
    Rig rig;
    UseDefaultKinematics(rig);
    rig.sim.SetParam(9, 0);
    rig.Connect();
    rig.comm.UpdateCamParam();
    ASSERT_EQ(rig.comm.SetAngles(20, -70), 1);
    ASSERT_EQ(rig.comm.CenterOnImagePoint(600, 800), 1);
    double h = 0, v = 0;
    ASSERT_EQ(rig.comm.GetAngles(h, v), 1);
    EXPECT_NEAR(h, 20, 1e-6);
    EXPECT_NEAR(v, -70, 1e-6);
    // The crosshair stands at the middle of the 1200 x 1600 image. The live frame's angle is set
    // although the head stays: (-70 + 78.5) * 2 = 17.
    EXPECT_NEAR(rig.comm.m_liveFrame.m_dV, (-70 + 78.5) * 2, 1e-6);
    // Off the crosshair the head moves.
    ASSERT_EQ(rig.comm.CenterOnImagePoint(900, 300), 1);
    ASSERT_EQ(rig.comm.GetAngles(h, v), 1);
    // Adds the two angle changes; neither the direction nor the target of the move is checked.
    EXPECT_GT(std::fabs(h - 20) + std::fabs(v + 70), 1.0);
}

}  // namespace
}  // namespace scan_test
