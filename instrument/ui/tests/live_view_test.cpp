// The live camera view's arithmetic (picture scale, stream settings, face, jog speeds,
// capture cameras and names, the click turn) and its picture worker against the simulated
// station streaming JPEG pictures over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "instrument/total_station/tests/link_rig.h"
#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/live_view.h"
#include "instrument/ui/live_view_worker.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "platform/base/byte_order.h"

namespace {

using namespace live_view;

// Checks the live view in two layers. The arithmetic is called directly with plain values, where
// the expected numbers can be worked out by hand. The worker cases build a LiveRig, which connects
// a measurement object to the simulated station, duplicates its link for the view and hands that
// link to the picture worker. The worker's results arrive some time after Start, so those cases
// poll its counters through WaitFor, and they hold the frame lock while reading pixels. This
// steady millisecond clock times both the polling and the simulated instrument.
int64_t RealMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Polls until the condition holds or the time is up. The condition is tried before the clock, so
// one that already holds returns at once. It runs again on every round, so a condition with side
// effects must bear repeated calls.
template <class F>
bool WaitFor(F&& done, int ms = 5000) {
    const int64_t until = RealMs() + ms;
    while (!done()) {
        if (RealMs() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(LiveViewScale, FollowsTheAreaQualityAndZoom) {
    struct Case {
        int w, h, quality, zoom;
        double scale;
    };
    // The fitted scale is divided by the quality factor, multiplied by the zoom and cut down to
    // steps of 0.025. For 1000 x 800 at normal quality, 0.78125 / 2 = 0.390625 is 15.6 steps, so
    // 15 * 0.025 = 0.375; zoom 2 brings back 0.78125, which is 31 steps or 0.775. Areas too small
    // for one step, even an empty one, still get 0.025, so the scale does not reach zero.
    const Case cases[] = {
        {1000, 800, kNormal, 1, 0.375},  // min(800/1024, 1000/1280) = 0.78125 -> 15 steps
        {1000, 800, kFine, 1, 0.775},   {1000, 800, kLow, 1, 0.175}, {1000, 800, kNormal, 2, 0.775},
        {1280, 1024, kFine, 1, 1.0},    {10, 10, kNormal, 1, 0.025}, {0, 0, kLow, 1, 0.025},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LiveScale(c.w, c.h, 1280, 1024, c.quality, c.zoom), c.scale, 1e-12)
            << c.w << " x " << c.h << " quality " << c.quality << " zoom " << c.zoom;
    EXPECT_EQ(QualityFactor(kFine), 1);
    EXPECT_EQ(QualityFactor(kNormal), 2);
    EXPECT_EQ(QualityFactor(kLow), 4);
}

TEST(LiveViewSettings, StreamRecordFaceAndRedrawRules) {
    uint8_t b[16];
    // The first argument picks the telescope camera, the second sets the face 2 flag. The record
    // starts with its own length of 16, then has the camera at offset 2 (1 wide, 0 telescope) and
    // the face at offset 8, all little-endian.
    BuildStreamSettings(false, true, b);
    EXPECT_EQ(platform::GetLE16(b), 16);
    EXPECT_EQ(platform::GetLE16(b + 2), 1);  // wide
    EXPECT_EQ(platform::GetLE32(b + 8), 1u);
    BuildStreamSettings(true, false, b);
    EXPECT_EQ(platform::GetLE16(b + 2), 0);
    EXPECT_EQ(platform::GetLE32(b + 8), 0u);

    // 0.0001 degrees is 0.36 arc-seconds, while 0.002 degrees is 7.2.
    EXPECT_FALSE(AngleMoved(30.0, 30.0001));  // under one arc-second
    EXPECT_TRUE(AngleMoved(30.0, 30.002));
    EXPECT_FALSE(IsFace2(80.0, false));
    EXPECT_TRUE(IsFace2(280.0, false));
    // Face 2 starts above 180, so exactly 180 is still face 1, and it lasts right up to 360.
    EXPECT_FALSE(IsFace2(180.0, false));
    EXPECT_TRUE(IsFace2(360.0 - 1e-9, false));
    EXPECT_TRUE(IsFace2(-100.0, true));  // elevation -100 is zenith 190

    CInstrumentCamera cam;
    cam.width1 = 600;
    cam.height1 = 500;
    cam.width2 = 620;
    cam.height2 = 530;
    int x = 0, y = 0;
    // The wide camera takes width2 and height2, the telescope width1 and height1. On face 2 the
    // position is mirrored in the 1280 x 1024 picture, here to 660 and 494.
    CrosshairPixel(cam, false, true, &x, &y);
    EXPECT_EQ(x, 1280 - 620);
    EXPECT_EQ(y, 1024 - 530);
    CrosshairPixel(cam, true, false, &x, &y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 500);
}

TEST(LiveViewWatch, TheBoxLinesAndWhenTheLinkCountsAsLost) {
    using instrument_text::kIdsLowBattery;
    using instrument_text::kIdsNowReconnecting;
    using instrument_text::kIdsTiltError;
    struct Case {
        bool reconnecting;
        int battery, tracking;
        bool connected;
        int failures;
        std::vector<unsigned> texts;
        bool lost;
    };
    // The texts keep a fixed order: reconnecting, battery, tilt. A battery or tracking value of 0
    // raises its text but does not make the link lost. The failure limit itself is still
    // tolerated; only one more counts as lost.
    const Case cases[] = {
        {false, 1, 1, true, 0, {}, false},
        {false, 0, 1, true, 0, {kIdsLowBattery}, false},
        {false, 1, 0, true, 0, {kIdsTiltError}, false},
        {true, 0, 0, true, 0, {kIdsNowReconnecting, kIdsLowBattery, kIdsTiltError}, false},
        // A link gone while it is being made again is not lost yet.
        {true, 1, 1, false, 0, {kIdsNowReconnecting}, false},
        {false, 1, 1, false, 0, {}, true},
        {false, 1, 1, true, kMaxLiveFailures, {}, false},
        {false, 1, 1, true, kMaxLiveFailures + 1, {}, true},
    };
    for (const Case& c : cases) {
        const LinkWatch w =
            WatchLink(c.reconnecting, c.battery, c.tracking, c.connected, c.failures);
        EXPECT_EQ(w.statusTexts, c.texts) << c.reconnecting << c.battery << c.tracking;
        EXPECT_EQ(w.lost, c.lost) << c.connected << " " << c.failures;
    }
}

TEST(LiveViewJog, KeysAccelerationAndDrags) {
    // The first speed is vertical with up positive, the second horizontal with right positive. A
    // key gives 30, or 1 with the flag set, and acceleration multiplies that by 2 or by 4.
    EXPECT_EQ(KeyJog(JogKey::Right, false), (JogSpeeds{0, 30}));
    EXPECT_EQ(Accelerate(KeyJog(JogKey::Right, false), false), (JogSpeeds{0, 60}));
    EXPECT_EQ(Accelerate(KeyJog(JogKey::Right, false), true), (JogSpeeds{0, 120}));
    EXPECT_EQ(KeyJog(JogKey::Left, true), (JogSpeeds{0, -1}));
    EXPECT_EQ(KeyJog(JogKey::Up, true), (JogSpeeds{1, 0}));
    EXPECT_EQ(KeyJog(JogKey::Down, false), (JogSpeeds{-30, 0}));
    struct Drag {
        int dx, dy;
        bool tele;
        JogSpeeds speeds;
    };
    // A drag counts in whole steps of 20 pixels, cut toward zero: -45 gives -2, and 19 either way
    // gives no movement. Each step is worth 1 with the telescope and 30 without, so 40 right and
    // 60 up become 2 * 30 = 60 and 3 * 30 = 90. Screen y grows downward, hence the sign change for
    // the vertical speed.
    const Drag drags[] = {
        {-45, 0, true, {0, -2}},    {-19, 0, true, {0, 0}}, {19, 0, true, {0, 0}},
        {40, -60, false, {90, 60}}, {0, 45, true, {-2, 0}},
    };
    for (const Drag& d : drags)
        EXPECT_EQ(DragJog(100, 100, 100 + d.dx, 100 + d.dy, d.tele), d.speeds)
            << d.dx << ", " << d.dy;
}

// The principal point matches the crosshair: 3.584 / 0.0056 = 640 and 2.8672 / 0.0056 = 512, the
// middle of a 1280 x 1024 picture. Cases that need to see a mirrored position move the crosshair
// off this centre first.
CInstrumentCamera SampleCamera() {
    CInstrumentCamera cam;
    cam.camera.name = "RT";
    cam.camera.focalLength = 8.0;
    cam.camera.principalPoint.Set(3.584, 2.8672, 0.0);
    cam.camera.resolution.Set(0.0056, 0.0056, 0.0);
    cam.width1 = cam.width2 = 640;
    cam.height1 = cam.height2 = 512;
    return cam;
}

TEST(LiveViewCapture, CameraNamesAndRecords) {
    struct Name {
        bool tele;
        int resolution;
        bool face2;
        const char* name;
    };
    // Face 2 repeats the whole suffix before adding _R, so RT_NORMAL_T becomes
    // RT_NORMAL_T_NORMAL_T_R.
    const Name names[] = {
        {false, 0, false, "RT_FINE"},       {false, 1, false, "RT_NORMAL"},
        {true, 0, false, "RT_FINE_T"},      {true, 1, false, "RT_NORMAL_T"},
        {false, 0, true, "RT_FINE_FINE_R"}, {true, 1, true, "RT_NORMAL_T_NORMAL_T_R"},
    };
    for (const Name& n : names)
        EXPECT_EQ(CaptureCameraName("RT", n.tele, n.resolution, n.face2), n.name);

    CInstrumentCamera cam = SampleCamera();
    cam.width1 = 630;
    cam.height1 = 500;
    const CCamera tele = CaptureCamera(cam, true, 1, false);
    EXPECT_EQ(tele.name, "RT_NORMAL_T");
    // The telescope has its own focal length and no distortion, and takes its principal point from
    // the crosshair. Resolution 1 doubles the pixel size to 0.0112, but the principal point is a
    // length and stays at 630 * 0.0056 = 3.528.
    EXPECT_DOUBLE_EQ(tele.focalLength, 248.46);
    EXPECT_DOUBLE_EQ(tele.resolution.x, 0.0112);
    EXPECT_DOUBLE_EQ(tele.resolution.y, 0.0112);
    EXPECT_DOUBLE_EQ(tele.principalPoint.x, 630 * 0.0056);
    EXPECT_DOUBLE_EQ(tele.principalPoint.y, 500 * 0.0056);
    EXPECT_EQ(tele.distortion.GetType(), 0);
    const CCamera teleBack = CaptureCamera(cam, true, 0, true);
    // On face 2 the crosshair is mirrored across the full width: 1280 - 630 = 650 pixels, or 3.64.
    EXPECT_DOUBLE_EQ(teleBack.principalPoint.x, (1280 - 630) * 0.0056);
    EXPECT_DOUBLE_EQ(teleBack.resolution.x, 0.0056);

    cam.camera.distortion.SetType(kDistRadial2Decentring);
    cam.camera.distortion.coef = {1e-3, 2e-5, 3e-6, 4e-6};
    const CCamera wideBack = CaptureCamera(cam, false, 0, true);
    EXPECT_DOUBLE_EQ(wideBack.principalPoint.x, 0.0056 * 1280 - 3.584);
    // A half turn of the picture reverses both image axes. The decentring terms change sign with
    // them, while the radial terms depend on the squared radius and stay as they are.
    EXPECT_DOUBLE_EQ(wideBack.distortion.coef[2], -3e-6);
    EXPECT_DOUBLE_EQ(wideBack.distortion.coef[3], -4e-6);
    EXPECT_DOUBLE_EQ(wideBack.distortion.coef[0], 1e-3);
}

TEST(LiveViewCapture, NewNamesCountOnPastTheModelsImages) {
    std::set<std::string> have;
    // Captures the set by reference, so names put in later are seen by the next call.
    auto exists = [&](const std::string& n) { return have.count(n) > 0; };
    EXPECT_EQ(NewImageName(exists), "IMAGE001");
    have = {"IMAGE001", "IMAGE002"};
    EXPECT_EQ(NewImageName(exists), "IMAGE003");
    EXPECT_EQ(ImageNumber("IMAGE003"), 3);
    EXPECT_EQ(ImageNumber("IMAGE000"), 0);
    // A name without the IMAGE prefix gives 1000, which is above what three digits can reach.
    EXPECT_EQ(ImageNumber("IMG_1"), 1000);
}

TEST(LiveViewTurn, AClickOnTheCrosshairKeepsTheAnglesAndOthersTurnTowardIt) {
    const CInstrumentCamera cam = SampleCamera();
    double h = 0, v = 0;
    // The crosshair is pixel 640, 512 for both cameras, so either one has to give back the angles
    // it was handed.
    ASSERT_TRUE(ClickTurnAngles(cam, true, 30.0, 80.0, 640, 512, &h, &v));
    EXPECT_NEAR(h, 30.0, 1e-9);
    EXPECT_NEAR(v, 80.0, 1e-9);
    ASSERT_TRUE(ClickTurnAngles(cam, false, 30.0, 80.0, 640, 512, &h, &v));
    EXPECT_NEAR(h, 30.0, 1e-9);
    EXPECT_NEAR(v, 80.0, 1e-9);
    // Right of the crosshair turns clockwise (H grows), above it lifts the telescope (the
    // zenith angle falls): by the pixel's angle at the focal length.
    ASSERT_TRUE(ClickTurnAngles(cam, false, 30.0, 90.0, 640 + 100, 512, &h, &v));
    // 100 pixels are 0.56 at a focal length of 8, and atan(0.07) is about 4.004 degrees, so H
    // becomes 34.004. With a level line of sight the sideways offset leaves V alone.
    EXPECT_NEAR(h, 30.0 + std::atan(100 * 0.0056 / 8.0) * 57.29577951308232, 1e-9);
    EXPECT_NEAR(v, 90.0, 1e-9);
    ASSERT_TRUE(ClickTurnAngles(cam, false, 30.0, 90.0, 640, 512 - 100, &h, &v));
    EXPECT_NEAR(h, 30.0, 1e-9);
    // The same 4.004 degrees are taken from the zenith angle, which gives about 85.996.
    EXPECT_NEAR(v, 90.0 - std::atan(100 * 0.0056 / 8.0) * 57.29577951308232, 1e-9);
}

TEST(LiveViewOverlay, APointStraightAheadLandsOnThePrincipalPoint) {
    const CInstrumentCamera cam = SampleCamera();
    // H 0 looks along +y, zenith 90 level: a point 10 m ahead at instrument height.
    const CImage image = OverlayImage(0.0, 90.0, CXYZ(0, 0, 0), cam, false, false);
    int x = 0, y = 0;
    ASSERT_TRUE(ProjectToScreen(image, CXYZ(0, 10, 0), 1.0, 0, 0, &x, &y));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 512);
    // Scaled by the quality factor times the picture scale and moved to the corner.
    ASSERT_TRUE(ProjectToScreen(image, CXYZ(0, 10, 0), 0.75, 2, 30, &x, &y));
    // 640 * 0.75 + 2 = 482 and 512 * 0.75 + 30 = 414.
    EXPECT_EQ(x, 482);
    EXPECT_EQ(y, 414);
    // Behind the camera: not drawn.
    EXPECT_FALSE(ProjectToScreen(image, CXYZ(0, -10, 0), 1.0, 0, 0, &x, &y));
    // To the right (east, +x) of the line of sight: right of the centre.
    ASSERT_TRUE(ProjectToScreen(image, CXYZ(1, 10, 0), 1.0, 0, 0, &x, &y));
    // One metre aside at ten metres moves the point by 8 / 10 / 0.0056, about 143 pixels; the
    // height is unchanged, so y stays at 512.
    EXPECT_GT(x, 640);
    EXPECT_EQ(y, 512);
}

// ---------------------------------------------------------------- the worker on the simulator

struct LiveRig {
    station_sim::SimStation sim;
    station_sim::SimInstrument instrument{sim, RealMs};
    CTSMeasure measure;
    CTSLink viewLink;
    CLiveImageWorker worker{viewLink};

    LiveRig() {
        // Connect is given only an address, so the simulator's port has to be in the shared link
        // settings beforehand.
        SetNetLinkSettings(station_test::TestSettings(nullptr, sim.port()));
        station_sim::CameraConfig camera;
        // No frame number is passed on, so each picture has the same bands and their colours can
        // be checked at fixed pixels.
        camera.picture = [](int w, int h) { return live_jpeg::Scene(w, h); };
        instrument.SetCamera(camera);
        // ASSERT macros cannot be used in a constructor. A failed step here is recorded and the
        // case still runs on.
        EXPECT_TRUE(measure.StartWinsock());
        int asked = -1;
        EXPECT_EQ(measure.Connect("127.0.0.1", "", &asked), 1);
        EXPECT_TRUE(viewLink.Startup());
        // The view's link is made from the measurement link, so that one has to be connected
        // first.
        viewLink.Duplicate(measure.link());
        worker.SetMeasure(&measure);
        worker.SetArea(1000, 800);
        worker.SetReadTimeouts(150, 1000);
    }
    ~LiveRig() {
        // The worker stops before the link it reads from is closed. The shared settings are reset
        // last, so that later cases do not keep this simulator's port.
        worker.Stop();
        viewLink.Disconnect();
        measure.Disconnect();
        SetNetLinkSettings({});
    }
};

TEST(LiveViewWorker, StreamsJpegPicturesAtTheScaleOfTheWindow) {
    LiveRig rig;
    rig.worker.Start();
    ASSERT_TRUE(WaitFor([&] { return rig.worker.frame_count() >= 3; }))
        << "pictures: " << rig.instrument.pictures_sent();
    EXPECT_DOUBLE_EQ(rig.worker.picture_scale(), 0.375);
    EXPECT_EQ(rig.worker.image_width(), 1280);
    EXPECT_EQ(rig.worker.image_height(), 1024);
    {
        // The worker fills this buffer while the case runs, so size and pixels are read under its
        // lock. The block ends early to release the lock before the waits below. The expected size
        // is 1280 * 0.375 = 480 by 1024 * 0.375 = 384.
        std::lock_guard<std::mutex> lock(rig.worker.frame_lock());
        ASSERT_EQ(rig.worker.frame_width(), 480);
        ASSERT_EQ(rig.worker.frame_height(), 384);
        // The first band of the scene is red, stored blue-green-red.
        const uint8_t* p = rig.worker.frame().data() + 10 * rig.worker.frame_stride() + 3 * 10;
        // Pixel 10, 10 lies well inside the first band, which is a quarter of the width or 120
        // pixels. The margin of 12 allows for JPEG loss.
        EXPECT_NEAR(p[2], 200, 12);
        EXPECT_NEAR(p[1], 40, 12);
    }
    // The descriptor asked for the whole picture at that scale, in the raw stream.
    const auto descriptors = rig.instrument.Descriptors();
    ASSERT_FALSE(descriptors.empty());
    EXPECT_EQ(platform::GetLE32(descriptors[0].data() + 12), 1280u);
    EXPECT_EQ(platform::GetLE32(descriptors[0].data() + 16), 1024u);
    // The first settings record: the wide camera, face 1.
    auto settings = rig.instrument.StreamSettings();
    // At least three pictures have come by now, yet there is one record: settings are not sent
    // again with each picture.
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(platform::GetLE16(settings[0].data() + 2), 1);
    EXPECT_EQ(platform::GetLE32(settings[0].data() + 8), 0u);

    // V folding onto face 2 sends the settings again with the face flag.
    EXPECT_TRUE(rig.worker.UpdateAngles(10.0, 80.0, false));
    // 0.0001 degrees is under the one arc-second limit and reports no change.
    EXPECT_FALSE(rig.worker.UpdateAngles(10.0001, 80.0, false));
    EXPECT_TRUE(rig.worker.UpdateAngles(190.0, 280.0, false));
    EXPECT_TRUE(rig.worker.face2());
    // The worker sends the new record in its own time, so the case waits for it.
    ASSERT_TRUE(WaitFor([&] { return rig.instrument.StreamSettings().size() >= 2; }));
    settings = rig.instrument.StreamSettings();
    EXPECT_EQ(platform::GetLE32(settings[1].data() + 8), 1u);

    // A smaller window asks for a new picture size.
    rig.worker.SetArea(20, 20);
    ASSERT_TRUE(WaitFor([&] { return rig.worker.picture_scale() == 0.025; }));
}

TEST(LiveViewWorker, FailedReadsAfterAReconnectionRebuildThePicturePath) {
    LiveRig rig;
    rig.worker.Start();
    ASSERT_TRUE(WaitFor([&] { return rig.worker.frame_count() >= 1; }));
    // Taken before the fault, to show later that the recovery opened a new connection.
    const std::size_t connections = rig.sim.Connections();
    // Request word 1: failed reads neither count nor rebuild anything.
    rig.measure.liveViewRequest = 1;
    // The word is set before the pictures stop, so the failures that follow already fall under it.
    // liveViewPause going to 0 is the sign that reads are failing.
    rig.instrument.PausePictures(true);
    ASSERT_TRUE(WaitFor([&] { return rig.measure.liveViewPause == 0; }));
    std::this_thread::yield();
    EXPECT_EQ(rig.measure.liveViewFailures, 0);
    EXPECT_EQ(rig.worker.recoveries(), 0);
    // Request word 2 (the measurement object reconnected): after more than 3 failures the
    // view connects again, runs its stages and clears the count and the word.
    // A picture still on its way when the pause began clears the word: it is asked again.
    rig.measure.liveViewRequest = 2;
    int64_t seen = rig.worker.frame_count();
    // The condition also keeps the request alive: whenever the frame count has moved, it sets the
    // word to 2 again. More than 3 reads have to fail first, hence the longer limit of 10 seconds.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (rig.worker.frame_count() != seen) {
                seen = rig.worker.frame_count();
                rig.measure.liveViewRequest = 2;
            }
            return rig.worker.recoveries() >= 1;
        },
        10000));
    EXPECT_GT(rig.sim.Connections(), connections);
    EXPECT_EQ(rig.measure.liveViewRequest, 0);
    EXPECT_EQ(rig.measure.liveViewFailures, 0);
    // Counted while pictures are still paused, so a higher number proves that the rebuilt path
    // delivers.
    const int64_t before = rig.worker.frame_count();
    rig.instrument.PausePictures(false);
    ASSERT_TRUE(WaitFor([&] { return rig.worker.frame_count() > before; }))
        << "running " << rig.worker.running() << " width " << rig.worker.frame_width() << " sent "
        << rig.instrument.pictures_sent() << " connections " << rig.sim.Connections();
    EXPECT_EQ(rig.measure.liveViewPause, 1);
}

TEST(LiveViewWorker, AStillIsTakenAtTheCaptureResolution) {
    LiveRig rig;
    rig.worker.Start();
    ASSERT_TRUE(WaitFor([&] { return rig.worker.frame_count() >= 1; }));
    rig.worker.SetCaptureResolution(1);
    // Resolution 1 halves each side of the full picture, giving 640 x 512; resolution 0 below
    // gives 1280 x 1024.
    ASSERT_EQ(rig.worker.PrepareCapture({}), 1);
    EXPECT_EQ(rig.worker.capture_image().Width(), 640);
    EXPECT_EQ(rig.worker.capture_image().Height(), 512);
    // Back to live pictures afterwards.
    const int64_t before = rig.worker.frame_count();
    // No second Start is needed: live pictures resume after the still, at the scale that fits the
    // window.
    ASSERT_TRUE(WaitFor([&] { return rig.worker.frame_count() > before; }));
    EXPECT_DOUBLE_EQ(rig.worker.picture_scale(), 0.375);
    rig.worker.SetCaptureResolution(0);
    ASSERT_EQ(rig.worker.PrepareCapture({}), 1);
    EXPECT_EQ(rig.worker.capture_image().Width(), 1280);
    EXPECT_EQ(rig.worker.capture_image().Height(), 1024);
}

TEST(LiveViewWorker, AStillThatNeverComesTimesOutAfterTenSeconds) {
    CTSLink link;
    CLiveImageWorker worker(link);
    int64_t now = 0;
    // Time moves only when the worker sleeps, so the ten seconds pass without real waiting. The
    // sleep function has to advance the clock, or the wait would have no end. The worker is not
    // started and the link not connected, so no still can arrive.
    worker.SetClock([&] { return now; }, [&](int64_t ms) { now += ms; });
    EXPECT_EQ(worker.PrepareCapture({}), 0);
    EXPECT_GE(now, 10000);
    // The wait may overshoot its limit by less than 300 ms.
    EXPECT_LT(now, 10300);
    EXPECT_TRUE(worker.capture_image().IsEmpty());
}

TEST(LiveViewJpeg, DecodesIntoTheFrameAndRefusesWhatIsNoPicture) {
    const std::vector<uint8_t> jpeg = live_jpeg::Scene(64, 32);
    std::vector<uint8_t> rows(std::size_t(64 * 3) * 32);
    ASSERT_TRUE(DecodeLiveJpeg(jpeg.data(), jpeg.size(), rows.data(), 64 * 3, 64, 32));
    // Rows are stored blue-green-red, so index 2 is the red of the first pixel.
    EXPECT_NEAR(rows[2], 200, 12);
    // A picture larger than the frame fills what fits.
    std::vector<uint8_t> small(std::size_t(16 * 3) * 8);
    // The buffer holds exactly 16 x 8 pixels, so writing even one column or row more of the 64 x
    // 32 picture would run past it.
    EXPECT_TRUE(DecodeLiveJpeg(jpeg.data(), jpeg.size(), small.data(), 16 * 3, 16, 8));
    // Cut short: the end-of-image marker is supplied.
    EXPECT_TRUE(DecodeLiveJpeg(jpeg.data(), jpeg.size() - 40, rows.data(), 64 * 3, 64, 32));
    const std::vector<uint8_t> junk(500, 0x5A);
    // A JPEG stream starts with the bytes FF D8; this one has no such marker.
    EXPECT_FALSE(DecodeLiveJpeg(junk.data(), junk.size(), rows.data(), 64 * 3, 64, 32));
    // RGB565: full components give 255.
    const uint8_t white[2] = {0xFF, 0xFF};
    uint8_t out[3];
    Rgb565ToRows(white, out, 3, 1, 1);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    // The low byte comes first: 0x8410 is 10000 100000 10000 in binary. Integer division then
    // gives 4080 / 31 = 131 and 8160 / 63 = 129.
    const uint8_t mid[2] = {0x10, 0x84};  // r 16, g 32, b 16
    Rgb565ToRows(mid, out, 3, 1, 1);
    EXPECT_EQ(out[2], 16 * 255 / 31);
    EXPECT_EQ(out[1], 32 * 255 / 63);
}

}  // namespace
