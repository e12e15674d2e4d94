// The scanner camera's view window against the simulated scanner's camera: the frame drawn
// centred on the crosshair (compared with an expected image), the zoom tool's ladder, the
// plotted crosshair, the face switch, the stream pauses and "No Image" without a frame.
#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "instrument/scanner/scan_camera_view.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "instrument/ui/scanner_camera_window.h"
#include "instrument/ui/tests/fake_scanner_sheet.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/device_context.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"

namespace {

constexpr int kClientWidth = 400, kClientHeight = 300;

class ScannerCameraWindow : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // 800 x 600 pictures for the size 600 x 800: bands across the landscape picture.
        rig_.sim.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
        rig_.Connect();
        sheet_.emplace(&rig_.comm);
        view_ = std::make_unique<CLSMovieView>();
        view_->resize(kClientWidth, kClientHeight);
    }
    void TearDown() override {
        view_.reset();
        ModelHost().SetNavigationMode(0);
        sheet_.reset();
        UiTest::TearDown();
    }
    // The stream started at 600 x 800 and one frame fetched, as the view's timer does.
    void Stream() {
        ASSERT_EQ(rig_.comm.SetCameraSize(1), 1);
        ASSERT_EQ(rig_.comm.UpdateCameraFrame(), 1);
    }
    QImage Draw() {
        QImage shot(view_->width(), view_->height(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        platform::DC dc(&shot);
        view_->DrawForTest(dc);
        return shot;
    }
    // The full-resolution pixel under the client centre as the view placed the frame.
    std::pair<double, double> CentrePixel() {
        double x = 0, y = 0;
        scan_camera_view::ClickPixel(view_->width() / 2, view_->height() / 2, view_->image_corner(),
                                     view_->zoom(), x, y);
        return {x, y};
    }

    scan_test::Rig rig_;
    std::optional<instrument_ui_test::FakeScannerSheet> sheet_;
    std::unique_ptr<CLSMovieView> view_;
};

TEST_F(ScannerCameraWindow, TheFrameIsDrawnAroundTheCrosshairAtTheClientCentre) {
    Stream();
    const QImage shot = Draw();
    // Zoom 0.5 at 600 x 800: the frame keeps 600 x 800 on the screen, its corner puts the
    // crosshair pixel (600, 800) under the centre (200, 150).
    EXPECT_EQ(view_->image_corner().x, 200 - 300);
    EXPECT_EQ(view_->image_corner().y, 150 - 400);
    EXPECT_EQ(CentrePixel(), (std::pair<double, double>{600, 800}));
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(shot.pixel(3, kClientHeight / 2), red);
    EXPECT_EQ(shot.pixel(kClientWidth - 3, kClientHeight / 2), red);
    EXPECT_EQ(shot.pixel(kClientWidth / 2, kClientHeight - 3), red);

    // The whole picture at a quarter, the crosshair moved to (680, 800): the picture lies
    // 170 x 200 screen pixels up and left of the centre of a 400 x 500 client, black around.
    view_->resize(400, 500);
    ModelHost().SetNavigationMode(static_cast<int>(CLSMovieView::kIdZoomTool));
    view_->RightClick({0, 0});
    ModelHost().SetNavigationMode(0);
    rig_.comm.m_nCrosshairX = 680;
    const QImage whole = Draw();
    EXPECT_EQ(view_->image_corner().x, 200 - 170);
    EXPECT_EQ(view_->image_corner().y, 250 - 200);
    EXPECT_EQ(whole.pixel(10, 480), qRgb(0, 0, 0));
    EXPECT_EQ(whole.pixel(390, 480), qRgb(0, 0, 0));
    platform::testing::ExpectImageIn("instrument/ui/tests/expected/", whole,
                                     "scanner_camera_view.png", 6, 40);
}

TEST_F(ScannerCameraWindow, TheZoomToolDoublesToFourHalvesToAQuarterAndKeepsTheCentre) {
    Stream();
    ModelHost().SetNavigationMode(static_cast<int>(CLSMovieView::kIdZoomTool));
    struct Step {
        bool in;
        double zoom;
    };
    const platform::Point anywhere{37, 211};
    for (const Step& s :
         {Step{true, 1}, Step{true, 2}, Step{true, 4}, Step{true, 4}, Step{false, 2},
          Step{false, 1}, Step{false, 0.5}, Step{false, 0.25}, Step{false, 0.25}}) {
        SCOPED_TRACE(s.zoom);
        if (s.in)
            view_->LeftClick(anywhere);
        else
            view_->RightClick(anywhere);
        EXPECT_DOUBLE_EQ(view_->zoom(), s.zoom);
        Draw();
        // Whatever the zoom, the crosshair pixel stays under the client centre.
        EXPECT_EQ(CentrePixel(), (std::pair<double, double>{600, 800}));
    }
    // The zoom tool never turns the scanner.
    for (const auto& r : rig_.sim.requests())
        EXPECT_NE(r.command, 7) << "a turn was sent";
}

TEST_F(ScannerCameraWindow, APlottedCrosshairIsKeptOnlyWhenAccepted) {
    Stream();
    Draw();
    struct Case {
        int dx, dy;
        platform::PromptAnswer answer;
        int x, y;  // the crosshair afterwards
    };
    // At zoom 0.5 a client pixel is two frame pixels.
    for (const Case& c : {Case{0, 0, platform::PromptAnswer::Yes, 600, 800},
                          Case{10, -20, platform::PromptAnswer::No, 600, 800},
                          Case{10, -20, platform::PromptAnswer::Yes, 620, 760}}) {
        responder().AnswerPrompt(platform::PromptAnswer::Ok);
        view_->OnPlotCrosshair();
        EXPECT_TRUE(view_->plot_mode());
        EXPECT_EQ(responder().prompts().back().text,
                  "Plot center position on the movie screen.\n\nRight Click -> Complete");
        view_->LeftClick({kClientWidth / 2 + c.dx, kClientHeight / 2 + c.dy});
        EXPECT_EQ(view_->status_lines(),
                  scan_camera_view::CenterLines(600 + 2 * c.dx, 800 + 2 * c.dy));
        responder().AnswerPrompt(c.answer);
        view_->RightClick({5, 5});
        EXPECT_EQ(responder().prompts().back().text, "Do you accept current position?");
        EXPECT_FALSE(view_->plot_mode());
        EXPECT_TRUE(view_->status_lines().empty());
        EXPECT_EQ(rig_.comm.m_nCrosshairX, c.x);
        EXPECT_EQ(rig_.comm.m_nCrosshairY, c.y);
        Draw();
        EXPECT_EQ(CentrePixel(), (std::pair<double, double>{double(c.x), double(c.y)}));
    }
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ScannerCameraWindow, ARightClickSwitchesTheFaceAtTheSameCameraAngles) {
    Stream();
    rig_.sim.ClearRequests();
    EXPECT_EQ(rig_.comm.m_bBackFace, 0);
    view_->RightClick({100, 100});
    EXPECT_EQ(rig_.comm.m_bBackFace, 1);
    bool turned = false;
    for (const auto& r : rig_.sim.requests())
        turned = turned || r.command == 7;
    EXPECT_TRUE(turned) << "the head was not turned to the other face";
    const QImage shot = Draw();
    (void)shot;
    view_->RightClick({100, 100});
    EXPECT_EQ(rig_.comm.m_bBackFace, 0);
}

TEST_F(ScannerCameraWindow, ClicksTurnNothingWhileAScanOrWorkerRuns) {
    Stream();
    Draw();
    struct Case {
        const char* what;
        int scanning, worker;
    };
    for (const Case& c : {Case{"scan", 1, 0}, Case{"photographing worker", 0, 2}}) {
        SCOPED_TRACE(c.what);
        rig_.comm.m_bScanning = c.scanning;
        rig_.comm.m_nWorker = c.worker;
        rig_.sim.ClearRequests();
        view_->LeftClick({kClientWidth / 2 + 40, kClientHeight / 2});
        view_->RightClick({kClientWidth / 2, kClientHeight / 2});
        Draw();
        EXPECT_EQ(rig_.comm.m_bBackFace, 0);
        EXPECT_TRUE(rig_.sim.requests().empty()) << "the view talked to a busy scanner";
    }
    rig_.comm.m_bScanning = 0;
    rig_.comm.m_nWorker = 0;
}

TEST_F(ScannerCameraWindow, StreamPausesSetTheStatusPeriodAndTheTimer) {
    Stream();
    view_->StartStream();
    EXPECT_TRUE(view_->timer_running());
    EXPECT_EQ(rig_.comm.m_bStreaming, 1);
    view_->StopStream();
    EXPECT_FALSE(view_->timer_running());
    EXPECT_EQ(rig_.comm.m_bStreaming, 0);
    EXPECT_EQ(sheet_->periods, (std::vector<int>{5000, 1000}));
    // Closed: the period back at 1000 and the camera view stopped in the control.
    view_.reset();
    EXPECT_EQ(sheet_->periods.back(), 1000);
    EXPECT_TRUE(rig_.comm.m_liveFrame.m_image.IsEmpty());
}

TEST_F(ScannerCameraWindow, WithoutAFrameTheViewSaysNoImage) {
    const QImage shot = Draw();
    int red = 0;
    for (int y = 100; y < 120; ++y)
        for (int x = 100; x < 160; ++x)
            red += qRed(shot.pixel(x, y)) > 120 && qGreen(shot.pixel(x, y)) < 60;
    EXPECT_GT(red, 10) << "no text at (100, 100)";
    EXPECT_EQ(shot.pixel(300, 250), qRgb(0, 0, 0));
    // A frame the camera cannot deliver leaves the view as it was: no redraw is asked.
    rig_.sim.SetCameraImage({});
    view_->OnTimerTick();
    EXPECT_TRUE(view_->timer_running());
}

}  // namespace
