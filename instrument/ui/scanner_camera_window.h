// The laser scanner's camera watched live: the MDI child `CLSMovieFrame` with the view
// `CLSMovieView` over the scanner control's live frame (scan_comm.h). The view polls the
// control every 10 ms, draws the newest frame centred on the crosshair at its zoom, the
// crosshair, the model's points and the status lines, and lets the user pick the video
// size, zoom (in the Zoom tool), centre the scanner on a clicked pixel, switch the face
// and plot or type the crosshair position. The arithmetic is `scan_camera_view`'s.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instrument/scanner/scan_camera_view.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

class CMensuraDoc;
class CScanComm;
class QTimer;

class CLSMovieView : public platform::View {
public:
    static constexpr unsigned kId1200x1600 = 33940, kId600x800 = 33941, kId300x400 = 33942,
                              kIdPlotCrosshair = 33947, kIdInputCrosshair = 33950;
    static constexpr unsigned kCursorZoom = 319;
    static constexpr unsigned kIdZoomTool = 1;  // the main frame's navigation mode "Zoom"

    CLSMovieView();
    ~CLSMovieView() override;

    // Other scanner commands pause the stream and resume it afterwards.
    void StopStream();
    void StartStream();

    double zoom() const { return zoom_; }
    bool plot_mode() const { return plotMode_ != 0; }
    scan_camera_view::Point plotted() const { return plotted_; }
    const std::vector<std::string>& status_lines() const { return status_; }
    scan_camera_view::Point image_corner() const { return corner_; }
    bool timer_running() const;
    CMensuraDoc* GetModel() const;

    // One tick of timer 1: draws when the control has a new frame.
    void OnTimerTick();
    void OnPlotCrosshair();
    void OnInputCrosshair();
    // The drawing of a repaint on any context (tests compare what it draws).
    void DrawForTest(platform::DC& dc) { OnDraw(dc); }
    // The mouse as the window gets it (tests drive the view through these).
    void LeftClick(platform::Point point) { OnLButtonDown(0, point); }
    void RightClick(platform::Point point) { OnRButtonDown(0, point); }

protected:
    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    bool OnSetCursor(unsigned hitTest) override;

private:
    void StartTimer();
    void StopTimer();
    void SetStatusPeriod(int ms);
    void SetSize(int index);
    bool ZoomTool() const;
    void DrawPoints(platform::DC& dc, CScanComm& scanner, int sizeIndex, int frameWidth,
                    int frameHeight);

    QTimer* timer_ = nullptr;
    double zoom_ = scan_camera_view::kInitialZoom;
    int plotMode_ = 0;
    scan_camera_view::Point plotted_;
    std::vector<std::string> status_;
    scan_camera_view::Point corner_;
};

class CLSMovieFrame : public platform::MdiChildFrame {
public:
    void OnClose() override;
};

// The scanner camera's template (541) over model documents made by `makeModel` (the first
// call's).
platform::DocTemplate* ScannerCameraTemplate(
    std::function<std::unique_ptr<platform::Document>()> makeModel);
// The model's scanner camera view, or null.
CLSMovieView* FindLSMovieView(CMensuraDoc& doc);
