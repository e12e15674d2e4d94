// The laser scanner's camera view window.
#include "instrument/ui/scanner_camera_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>

#include "image/raster/dib.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/scanner_service_dlgs.h"
#include "instrument/ui/scanner_service_windows.h"
#include "model/doc/mensura_doc.h"
#include "orientation/camera/image.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input.h"

namespace {

// The wait before the next frame fetch. The timer is single-shot and re-armed after each tick, so
// the time a fetch takes adds to these 10 ms.
constexpr int kFramePeriodMs = 10;
// The scanner sheet's status period is stretched to 5 s while the camera streams and goes back to
// 1 s when the stream stops or the view goes away.
constexpr int kStreamingStatusMs = 5000, kIdleStatusMs = 1000;
const platform::ColorRef kCameraBlack = platform::Rgb(0, 0, 0);
const platform::ColorRef kCameraCrosshair = platform::Rgb(255, 0, 0);
const platform::ColorRef kCameraText = platform::Rgb(255, 0, 0);

// Gates closing the camera window, and is one half of ScannerBusy, which adds the scanner
// control's own scan and worker flags.
bool ScanningNow() {
    return ModelHost().IsScanning() || ModelHost().IsInstrumentBusy();
}

// A click turns the head only while no scan or worker of the scanner control runs.
bool ScannerBusy(const CScanComm& s) {
    return ScanningNow() || s.m_bScanning || s.m_nWorker != 0;
}

}  // namespace

// Commands look the scanner up at each use instead of keeping a pointer, because ServiceScanner()
// can return null; the menu entries are then disabled.
CLSMovieView::CLSMovieView() {
    set_background(kCameraBlack);
    timer_ = new QTimer(this);
    // Single-shot, so a tick cannot come again until OnTimerTick has finished and called
    // StartTimer.
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { OnTimerTick(); });

    for (unsigned id : {kId1200x1600, kId600x800, kId300x400}) {
        // The three ids are consecutive, so the difference is the size index held in m_nCamSize:
        // 33940 gives 0, 33941 gives 1 and 33942 gives 2.
        const int index = static_cast<int>(id - kId1200x1600);
        OnCommand(id, [this, index] { SetSize(index); });
        OnUpdateCommand(id, [index](platform::CmdUI& ui) {
            const CScanComm* s = ServiceScanner();
            ui.Enable(s && s->m_hScanner);
            ui.SetCheck(s && s->m_nCamSize == index ? 1 : 0);
        });
    }
    OnCommand(kIdPlotCrosshair, [this] { OnPlotCrosshair(); });
    OnUpdateCommand(kIdPlotCrosshair, [this](platform::CmdUI& ui) {
        const CScanComm* s = ServiceScanner();
        ui.Enable(s && s->m_hScanner);
        ui.SetCheck(plotMode_ ? 1 : 0);
    });
    OnCommand(kIdInputCrosshair, [this] { OnInputCrosshair(); });
    OnUpdateCommand(kIdInputCrosshair, [](platform::CmdUI& ui) {
        const CScanComm* s = ServiceScanner();
        ui.Enable(s && s->m_hScanner);
    });
}

// The timer stops first so that no tick asks for a frame once the camera view is being shut down.
// The timer object is still valid here: as a child of this view it is deleted later, by the base
// destructor.
CLSMovieView::~CLSMovieView() {
    StopTimer();
    if (CScanComm* s = ServiceScanner()) {
        SetStatusPeriod(kIdleStatusMs);
        s->StopCameraView();
    }
}

// Null when the view has no document or one of another type, so callers test the result.
CMensuraDoc* CLSMovieView::GetModel() const {
    return dynamic_cast<CMensuraDoc*>(GetDocument());
}

bool CLSMovieView::timer_running() const {
    return timer_->isActive();
}

void CLSMovieView::StartTimer() {
    timer_->start(kFramePeriodMs);
}

void CLSMovieView::StopTimer() {
    timer_->stop();
}

// Does nothing when no scanner sheet is open.
void CLSMovieView::SetStatusPeriod(int ms) {
    if (ScannerSheetHost* sheet = GetScannerSheetHost())
        sheet->SetStatusPeriod(ms);
}

// Pauses only the polling and the streaming flag; unlike the destructor it does not call
// StopCameraView. With m_bStreaming at 0, left clicks outside the Zoom tool are ignored.
void CLSMovieView::StopStream() {
    StopTimer();
    if (CScanComm* s = ServiceScanner()) {
        s->m_bStreaming = 0;
        SetStatusPeriod(kIdleStatusMs);
    }
}

// Resumes after StopStream. Without an open scanner nothing is started, the timer included.
void CLSMovieView::StartStream() {
    CScanComm* s = ServiceScanner();
    if (!s || !s->m_hScanner)
        return;
    SetStatusPeriod(kStreamingStatusMs);
    // The live frame's angles are read afresh, since the head may have turned while the stream was
    // paused; the status lines and the model view take them from there.
    s->GetCamAngles(s->m_liveFrame.m_dH, s->m_liveFrame.m_dV);
    s->SetCameraSize(s->m_nCamSize);
    StartTimer();
}

// The early return comes before the wait cursor begins, so Begin and End stay paired on each path.
void CLSMovieView::OnInitialUpdate() {
    View::OnInitialUpdate();
    CScanComm* s = ServiceScanner();
    if (!s || !s->m_hScanner)
        return;
    platform::BeginWaitCursor();
    SetStatusPeriod(kStreamingStatusMs);
    if (!s->BeginCameraView())
        platform::ShowMessage("Failed to initialize video stream.");
    // Without a stream the timer still runs, and the view says "No Image" until a frame comes.
    StartTimer();
    platform::EndWaitCursor();
}

// Fetches one frame and re-arms the timer whether or not it succeeded, so polling goes on through
// failures.
void CLSMovieView::OnTimerTick() {
    StopTimer();
    CScanComm* s = ServiceScanner();
    // A frame that cannot be fetched leaves the last picture on the screen.
    if (s && s->UpdateCameraFrame())
        InvalidateRect(nullptr, false);
    StartTimer();
}

// Sends the size to the scanner and leaves zoom_ as it is; the next repaint takes the new index
// from m_nCamSize.
void CLSMovieView::SetSize(int index) {
    CScanComm* s = ServiceScanner();
    if (!s || !s->m_hScanner)
        return;
    platform::BeginWaitCursor();
    s->SetCameraSize(index);
    platform::EndWaitCursor();
    InvalidateRect(nullptr, false);
}

// Puts the chosen picture pixel under the middle of the client area, then draws the crosshair, the
// model's points and the status text on top in that order. It also sets corner_, which DrawPoints
// and the next mouse click depend on.
void CLSMovieView::OnDraw(platform::DC& dc) {
    CScanComm* s = ServiceScanner();
    if (!s)
        return;
    const platform::Rect client = GetClientRect();
    const CDibEx& frame = s->m_liveFrame.m_image;
    const int sizeIndex = s->m_nCamSize;
    // Returns before corner_ is updated, so the corner of the last drawn picture stays in force.
    if (frame.IsEmpty() || frame.Width() < 1 || frame.Height() < 1) {
        dc.FillSolidRect(client, kCameraBlack);
        dc.SetBkMode(platform::TRANSPARENT);
        const platform::ColorRef old = dc.SetTextColor(kCameraText);
        dc.TextOut(100, 100, "No Image");
        dc.SetTextColor(old);
        return;
    }
    const scan_camera_view::Size drawn =
        scan_camera_view::DrawnSize(frame.Width(), frame.Height(), sizeIndex, zoom_);
    // While plotting, the picture is centred on the plotted position instead of the stored
    // crosshair, so a clicked pixel moves under the cross at the next repaint.
    const double rx = plotMode_ ? plotted_.x : s->m_nCrosshairX;
    const double ry = plotMode_ ? plotted_.y : s->m_nCrosshairY;
    corner_ = scan_camera_view::ImageCorner(client.right, client.bottom, rx, ry, zoom_);
    // Black around the picture, the picture, and the crosshair across the whole client.
    const int left = corner_.x, top = corner_.y;
    const int right = left + drawn.width, bottom = top + drawn.height;
    // The top and bottom bands span the full width and the side bands only the picture's height.
    // In an 800 x 600 client, a 400 x 300 picture at corner (200, 150) leaves bands of 150 rows
    // above and below and 200 columns at each side.
    dc.FillSolidRect(platform::Rect{0, 0, client.right, std::max(0, top)}, kCameraBlack);
    dc.FillSolidRect(platform::Rect{0, bottom, client.right, client.bottom}, kCameraBlack);
    dc.FillSolidRect(platform::Rect{0, top, std::max(0, left), bottom}, kCameraBlack);
    dc.FillSolidRect(platform::Rect{right, top, client.right, bottom}, kCameraBlack);
    frame.Draw(&dc, left, top, drawn.width, drawn.height);
    {
        // The cross stays fixed at the middle of the client; it is the picture that is shifted
        // beneath it.
        const int cx = client.right / 2, cy = client.bottom / 2;
        const platform::Pen old =
            dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, kCameraCrosshair));
        dc.MoveTo(0, cy);
        dc.LineTo(client.right, cy);
        dc.MoveTo(cx, 0);
        dc.LineTo(cx, client.bottom);
        dc.SelectObject(old);
    }

    // Needs the corner_ computed above, and comes before the text so that the status lines stay
    // readable over the points.
    DrawPoints(dc, *s, sizeIndex, frame.Width(), frame.Height());

    dc.SetBkMode(platform::TRANSPARENT);
    const platform::ColorRef oldText = dc.SetTextColor(kCameraText);
    const std::vector<std::string> lines =
        scan_camera_view::StatusLines(sizeIndex, s->m_nFrameRate, s->m_liveFrame.m_dH,
                                      s->m_liveFrame.m_dV, zoom_, s->m_bBackFace != 0, status_);
    // The line height comes from the current font and is at least 1, so the lines advance even if
    // the measured height is 0.
    const int step = std::max(1, dc.GetTextExtent("Ag").cy);
    int y = 10;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        dc.TextOut(10, y, lines[i]);
        // An extra 10 pixels follow the first line only. With a step of 16 the lines start at y =
        // 10, 36, 52, 68.
        y += i == 0 ? 10 + step : step;
    }
    dc.SetTextColor(oldText);
}

// Projects each model point through a camera record built for the current frame size and marks it
// with a cross in its layer's colour. Points that are hidden by their layer or fail to project are
// skipped one by one.
void CLSMovieView::DrawPoints(platform::DC& dc, CScanComm& s, int sizeIndex, int frameWidth,
                              int frameHeight) {
    CMensuraDoc* doc = GetModel();
    // The camera record asks the scanner for its angles: never while a worker talks to it.
    if (!doc || !doc->m_showPoints || !s.m_hScanner || s.m_bScanning || s.m_nWorker != 0 ||
        s.m_nStatus != 0)
        return;
    CImage camera;
    if (!s.MakePhotoCamera(frameWidth, frameHeight, camera))
        return;
    for (const CXYZ& p : doc->m_points) {
        unsigned colour = 0;
        int width = 1;
        if (!doc->GetLayerDrawInfo(p.layer, p.station, false, &colour, &width))
            continue;
        if (!scan_camera_view::PointDrawn(p.x, p.y, p.z))
            continue;
        // Works on a copy, as the model's own point must keep its coordinates. The camera is given
        // values 1000 times the model's, so 12.345 becomes 12345, while PointDrawn above tests the
        // unscaled ones.
        CXYZ ground = p, photo, pixel;
        ground.x *= 1000.0;
        ground.y *= 1000.0;
        ground.z *= 1000.0;
        if (!camera.GroundToPhoto(ground, photo) || !camera.PhotoToPixel(photo, pixel, true, 1e-12))
            continue;
        const scan_camera_view::Point at =
            scan_camera_view::PixelToClient(pixel.x, pixel.y, sizeIndex, zoom_, corner_);
        const platform::Pen old = dc.SelectObject(
            platform::Pen(platform::PS_SOLID, width, static_cast<platform::ColorRef>(colour)));
        // LineTo leaves out its end pixel, so running from -10 to +11 gives a symmetric cross of
        // 21 pixels.
        dc.MoveTo(at.x - 10, at.y);
        dc.LineTo(at.x + 11, at.y);
        dc.MoveTo(at.x, at.y - 10);
        dc.LineTo(at.x, at.y + 11);
        dc.SelectObject(old);
        if (doc->m_showPointNames) {
            dc.SetBkMode(platform::TRANSPARENT);
            const platform::ColorRef oldText =
                dc.SetTextColor(static_cast<platform::ColorRef>(colour));
            dc.TextOut(at.x + 10, at.y + 10, p.name);
            dc.SetTextColor(oldText);
        }
    }
}

// The tool is a mode of the main window, not of this view, so it is asked for at each mouse event.
bool CLSMovieView::ZoomTool() const {
    return ModelHost().GetNavigationMode() == static_cast<int>(kIdZoomTool);
}

bool CLSMovieView::OnSetCursor(unsigned hitTest) {
    // Hit code 1 is the client area; borders and title keep their usual cursors.
    if (hitTest == 1 && ZoomTool()) {
        platform::SetCursor(platform::LoadCursor(kCursorZoom));
        return true;
    }
    return View::OnSetCursor(hitTest);
}

// A left click zooms in, plots the crosshair or turns the scanner, tested in that order. Zooming
// needs no scanner; the other two need an open one that is streaming.
void CLSMovieView::OnLButtonDown(unsigned, platform::Point point) {
    if (ZoomTool()) {
        zoom_ = scan_camera_view::ZoomIn(zoom_);
        InvalidateRect(nullptr, false);
        return;
    }
    CScanComm* s = ServiceScanner();
    if (!s || !s->m_hScanner || !s->m_bStreaming || zoom_ <= 0.0)
        return;
    double px = 0, py = 0;
    // Uses the corner_ and zoom_ of the picture on the screen to turn the client position into a
    // picture pixel.
    scan_camera_view::ClickPixel(point.x, point.y, corner_, zoom_, px, py);
    if (plotMode_) {
        // Rounds to the nearest whole pixel: 600.4 becomes 600 and 600.6 becomes 601. Only the
        // plotted position changes here; the stored crosshair waits for the right click.
        plotted_ = {static_cast<int>(px + 0.5), static_cast<int>(py + 0.5)};
        status_ = scan_camera_view::CenterLines(plotted_.x, plotted_.y);
        InvalidateRect(nullptr, false);
        return;
    }
    if (ScannerBusy(*s))
        return;
    if (!s->CenterOnImagePoint(px, py))
        return;
    // The model view looks where the camera now looks.
    if (CMensuraDoc* doc = GetModel()) {
        // The vertical angle is taken relative to 90 degrees: 90 gives a tilt of 0 and 75 gives
        // -15. The horizontal angle is passed on unchanged.
        const double angles[3] = {s->m_liveFrame.m_dV - 90.0, 0.0, s->m_liveFrame.m_dH};
        ModelHost().SetModelViewAngles(*doc, angles);
    }
    InvalidateRect(nullptr, false);
}

// A right click zooms out, switches the scanner's face or ends plotting, depending on the tool and
// mode.
void CLSMovieView::OnRButtonDown(unsigned, platform::Point) {
    if (ZoomTool()) {
        zoom_ = scan_camera_view::ZoomOut(zoom_);
        InvalidateRect(nullptr, false);
        return;
    }
    CScanComm* s = ServiceScanner();
    if (!plotMode_) {
        if (!s || !s->m_hScanner || ScannerBusy(*s))
            return;
        // The angles are read before the face flag is toggled, then sent again under the new flag,
        // so the telescope returns to the same direction on the other face. If they cannot be
        // read, the face is left as it was.
        double h = 0, v = 0;
        if (!s->GetCamAngles(h, v))
            return;
        s->m_bBackFace = s->m_bBackFace ? 0 : 1;
        s->SetTelescopeAngles(h, v);
        InvalidateRect(nullptr, false);
        return;
    }
    if (platform::ShowMessage("Do you accept current position?", {},
                              platform::PromptButtons::YesNo) == platform::PromptAnswer::Yes &&
        s) {
        s->m_nCrosshairX = plotted_.x;
        s->m_nCrosshairY = plotted_.y;
    }
    // Plotting ends on either answer. After No the stored crosshair is unchanged, and the next
    // repaint centres on it again.
    plotMode_ = 0;
    status_.clear();
    InvalidateRect(nullptr, false);
}

void CLSMovieView::OnPlotCrosshair() {
    CScanComm* s = ServiceScanner();
    if (!s || !s->m_hScanner)
        return;
    platform::ShowMessage("Plot center position on the movie screen.\n\nRight Click -> Complete",
                          {}, platform::PromptButtons::Ok, platform::PromptIcon::Information);
    plotMode_ = 1;
    // Starts from the stored crosshair, so accepting without a click keeps the present position.
    plotted_ = {s->m_nCrosshairX, s->m_nCrosshairY};
    const std::vector<std::string> lines = scan_camera_view::CenterLines(plotted_.x, plotted_.y);
    status_.insert(status_.end(), lines.begin(), lines.end());
    InvalidateRect(nullptr, false);
}

// Cancelling leaves the crosshair untouched, because the dialog works on its own copies of the two
// numbers.
void CLSMovieView::OnInputCrosshair() {
    CScanComm* s = ServiceScanner();
    if (!s)
        return;
    CLSSetCrosshairDlg dialog;
    dialog.m_nX = s->m_nCrosshairX;
    dialog.m_nY = s->m_nCrosshairY;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    s->m_nCrosshairX = dialog.m_nX;
    s->m_nCrosshairY = dialog.m_nY;
    InvalidateRect(nullptr, false);
}

// ---------------------------------------------------------------- the frame

void CLSMovieFrame::OnClose() {
    if (ScanningNow()) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsNowScanning));
        return;
    }
    // Another child window, if there is one, is shown maximized before this one closes.
    if (QMdiArea* area = mdiArea())
        for (QMdiSubWindow* w : area->subWindowList(QMdiArea::StackingOrder))
            if (w != this) {
                w->showMaximized();
                break;
            }
    platform::MdiChildFrame::OnClose();
}

platform::DocTemplate* ScannerCameraTemplate(
    std::function<std::unique_ptr<platform::Document>()> makeModel) {
    // Built on the first call and owned here until the program ends, so callers must not delete
    // the result. The argument of later calls is ignored.
    static std::unique_ptr<platform::DocTemplate> camera;
    if (!camera)
        camera = std::make_unique<platform::DocTemplate>(
            541, std::move(makeModel), [] { return new CLSMovieFrame; },
            [] { return new CLSMovieView; });
    return camera.get();
}

// Returns the first match in the document's view list.
CLSMovieView* FindLSMovieView(CMensuraDoc& doc) {
    for (platform::View* v : doc.GetViews())
        if (auto* view = dynamic_cast<CLSMovieView*>(v))
            return view;
    return nullptr;
}
