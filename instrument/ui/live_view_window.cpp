/*
 * Shows the instrument's camera picture with an overlay on top and turns mouse, keyboard and strip
 * input into instrument commands. The worker pulls frames over the view's own link and asks for
 * repaints. A timer reads the angles through the shared measurement object and feeds them to the
 * worker, the overlay and the status bar. The caller binds the link, sets the measurement object
 * and reads the camera before going live; the measurement object is not owned and must be detached
 * before it goes. Jogging, click turns and point marks pause while a scan or instrument job runs,
 * and the jog state is shared by keys and drag.
 */
#include "instrument/ui/live_view_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/geometry/point_name.h"
#include "dialogs/message_boxes.h"
#include "instrument/geometry/angles.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/instrument_menu.h"
#include "instrument/ui/instrument_session.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/instrument_windows.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"

namespace {

// The gap left of the picture. ImageRect and UpdateArea both use it, as they both use the 3 pixels
// under the strip, so the area given to the worker matches where the picture is drawn.
constexpr int kMargin = 2;

platform::ColorRef LayerColour(unsigned colour) {
    return static_cast<platform::ColorRef>(colour);
}

}  // namespace

// ---------------------------------------------------------------- the focus buttons

void CFocusButton::Attach(QAbstractButton* button, CMovieView* view, uint16_t level) {
    // View and level are stored even without a button, so OnPressed and OnReleased still work when
    // called directly. The connections capture this object, which must therefore stay at its
    // address while the button can signal. A second call for the same button would add a second
    // pair of connections, and each press would send twice.
    view_ = view;
    level_ = level;
    if (!button)
        return;
    QObject::connect(button, &QAbstractButton::pressed, button, [this] { OnPressed(); });
    QObject::connect(button, &QAbstractButton::released, button, [this] { OnReleased(); });
}

void CFocusButton::OnPressed() {
    if (!link_)
        return;
    if (view_)
        view_->ClearAutofocus();
    link_->SetLevel(level_);
}

void CFocusButton::OnReleased() {
    // Level 0 ends the drive that OnPressed began; without it the last level sent would stay in
    // force.
    if (link_)
        link_->SetLevel(0);
}

// ---------------------------------------------------------------- drawing

void DrawLiveOverlay(platform::DC& dc, const LiveOverlay& o, int clientWidth, int clientHeight) {
    using platform::Pen;
    const int x = o.crossX, y = o.crossY;
    dc.SelectObject(Pen(platform::PS_SOLID, 1, o.crossColour));
    if (o.tele) {
        // Double lines left of the centre and below it, single lines right and above.
        for (int dy : {-2, 2}) {
            dc.MoveTo(0, y + dy);
            dc.LineTo(x - 11, y + dy);
        }
        // Single lines stop 11 or 12 pixels from the centre, leaving room for the small cross of 5
        // pixels each way drawn last.
        dc.MoveTo(x + 12, y);
        dc.LineTo(clientWidth, y);
        dc.MoveTo(x, 0);
        dc.LineTo(x, y - 11);
        for (int dx : {-2, 2}) {
            dc.MoveTo(x + dx, y + 12);
            dc.LineTo(x + dx, clientHeight);
        }
        dc.MoveTo(x - 5, y);
        dc.LineTo(x + 6, y);
        dc.MoveTo(x, y - 5);
        dc.LineTo(x, y + 6);
    } else {
        // Full lines with a gap of 35 pixels around the centre, and the triangle below it.
        dc.MoveTo(0, y);
        dc.LineTo(x - 35, y);
        dc.MoveTo(x + 35, y);
        dc.LineTo(clientWidth, y);
        dc.MoveTo(x, 0);
        dc.LineTo(x, y - 35);
        dc.MoveTo(x, y + 35);
        dc.LineTo(x, clientHeight);
        dc.MoveTo(x, y);
        dc.LineTo(x - 16, y + 31);
        dc.LineTo(x + 16, y + 31);
        dc.LineTo(x, y);
    }
    if (o.ruler) {
        // The first tick lies just outside the centre gap. On a 640 by 480 client in the wide
        // camera the ticks run from 40 in steps of 12 up to 628. The larger client side is the
        // limit because the crosshair need not be in the middle; ticks beyond an edge are simply
        // off the canvas.
        const int start = o.tele ? 15 : 40;
        const int shortTick = o.tele ? 6 : 4, longTick = o.tele ? 10 : 9;
        for (int i = 0; start + 12 * i < std::max(clientWidth, clientHeight); ++i) {
            const int d = start + 12 * i;
            // Every fifth tick is long, starting with i = 4: 88 pixels from the centre in the wide
            // camera (40 + 48) and 63 in the telescope (15 + 48).
            const int len = i % 5 == 4 ? longTick : shortTick;
            for (int s : {-1, 1}) {
                dc.MoveTo(x + s * d, y);
                dc.LineTo(x + s * d, y - len);
                dc.MoveTo(x, y + s * d);
                dc.LineTo(x + len, y + s * d);
            }
        }
    }
    for (const auto& line : o.lines) {
        dc.SelectObject(Pen(platform::PS_SOLID, 1, o.lineColour));
        // A run of fewer than two vertices has nothing to join.
        if (line.size() >= 2)
            dc.Polyline(line);
    }
    dc.SetBkMode(platform::TRANSPARENT);
    dc.SetTextColor(o.textColour);
    for (const LiveOverlay::Mark& m : o.points) {
        // The arms grow with the layer's line width, and a width of 0 or less counts as 1. A width
        // of 2 gives arms of 10 pixels. The extra pixel at the far end keeps the cross symmetric
        // where LineTo leaves out its end point, as in GDI.
        const int half = 5 * std::max(1, m.width);
        dc.SelectObject(Pen(platform::PS_SOLID, std::max(1, m.width), m.colour));
        dc.MoveTo(m.x - half, m.y);
        dc.LineTo(m.x + half + 1, m.y);
        dc.MoveTo(m.x, m.y - half);
        dc.LineTo(m.x, m.y + half + 1);
        platform::Rect box{m.x + 5, m.y + 5, m.x + 325, m.y + 105};
        dc.DrawText(m.name, box, platform::DT_LEFT | platform::DT_SINGLELINE);
    }
    if (o.jogging) {
        // The jog marker: a ring with a cross where the drag began.
        dc.SelectObject(Pen(platform::PS_SOLID, 2, o.crossColour));
        dc.SelectStockObject(platform::NULL_BRUSH);
        dc.Ellipse(o.jogX - 15, o.jogY - 15, o.jogX + 16, o.jogY + 16);
        dc.MoveTo(o.jogX - 6, o.jogY);
        dc.LineTo(o.jogX + 7, o.jogY);
        dc.MoveTo(o.jogX, o.jogY - 6);
        dc.LineTo(o.jogX, o.jogY + 7);
    }
}

// ---------------------------------------------------------------- the strip

CMovieStrip::CMovieStrip(CMovieView& view) : Dialog(kIdd, &view), view_(view) {
    // The combo box index is handed on as the quality value itself, so the order of the strings
    // added in OnInitDialog must match the quality constants of live_view.
    OnNotify(kIdQuality, platform::notify::kSelChange, [this] {
        view_.OnQualityChange(platform::ComboBox(GetDlgItem(kIdQuality)).GetCurSel());
    });
    OnClicked(kIdWide, [this] { view_.OnCameraRadio(false); });
    OnClicked(kIdTele, [this] { view_.OnCameraRadio(true); });
    OnClicked(kIdAutoFocus, [this] { view_.OnAutoFocus(); });
    OnClicked(kIdCapture, [this] { view_.OnCapture(); });
    OnClicked(kIdZoomIn, [this] { view_.OnZoom(1); });
    OnClicked(kIdZoomOut, [this] { view_.OnZoom(-1); });
    OnClicked(kIdRuler, [this] { view_.OnRuler(IsDlgButtonChecked(kIdRuler) != 0); });
}

bool CMovieStrip::OnInitDialog() {
    Dialog::OnInitDialog();
    CheckDlgButton(kIdWide, 1);
    platform::ComboBox quality(GetDlgItem(kIdQuality));
    quality.ResetContent();
    for (const char* q : {"Fine", "Normal", "Low"})
        quality.AddString(q);
    quality.SetCurSel(live_view::kNormal);
    // The zoom buttons are hidden here, though their handlers stay connected.
    ShowDlgItem(kIdZoomIn, false);
    ShowDlgItem(kIdZoomOut, false);
    return true;
}

// ---------------------------------------------------------------- the view

namespace {

// The live views that exist, on the user-interface thread only.
std::vector<CMovieView*>& LiveViews() {
    static std::vector<CMovieView*> views;
    return views;
}

}  // namespace

// Walks the list without changing it, since DetachMeasure leaves the view registered. The null
// test matters: a view that has no measurement object would otherwise match a null argument.
void DetachLiveViews(const CTSMeasure* measure) {
    for (CMovieView* view : LiveViews())
        if (measure && view->measure() == measure)
            view->DetachMeasure();
}

CMovieView::CMovieView() {
    LiveViews().push_back(this);
    set_background(platform::Rgb(0, 0, 0));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    worker_.SetFrameCallback([this] {
        // One repaint queued at a time: the window draws the newest picture.
        if (repaintPosted_.exchange(1) == 0)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The flag is cleared before the repaint is asked for, so a picture arriving
                    // from now on queues a new one. If three pictures arrive before this runs, the
                    // first sets the flag and posts, and the other two find it set and post
                    // nothing.
                    repaintPosted_ = 0;
                    InvalidateRect(nullptr, false);
                },
                Qt::QueuedConnection);
    });
    refresh_ = new QTimer(this);
    refresh_->setInterval(100);
    QObject::connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    accelerate_ = new QTimer(this);
    // Single shot, so one key press is accelerated once at most.
    accelerate_->setSingleShot(true);
    QObject::connect(accelerate_, &QTimer::timeout, this, [this] { OnAccelerate(); });
}

CMovieView::~CMovieView() {
    auto& views = LiveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    StopRefreshTimer(1);
    // The worker holds a reference to link_, so its thread has to end before the link is
    // disconnected. Stopping it here also ends the frame callbacks while the members they use
    // still exist.
    worker_.Stop();
    link_.Disconnect();
}

CMensuraDoc* CMovieView::GetModel() const {
    return dynamic_cast<CMensuraDoc*>(GetDocument());
}

// Drops any earlier connection before duplicating the given link, so the view can be bound again.
// The focus buttons point at the member link_, not at the caller's link, and stay valid as long as
// the view.
int CMovieView::BindInstrument(CTSLink& link) {
    link_.Disconnect();
    link_.Startup();
    link_.Duplicate(link);
    near_.SetLink(&link_);
    far_.SetLink(&link_);
    return 1;
}

// View and worker keep the same raw pointer. Its owner has to call DetachLiveViews before
// destroying the object.
int CMovieView::SetMeasureObject(CTSMeasure* measure) {
    measure_ = measure;
    worker_.SetMeasure(measure);
    return 1;
}

bool CMovieView::ReadCamera() {
    uint16_t sw = 1;
    // Switch value 0 means autofocus on, the same value OnAutoFocus sends. If the switch cannot be
    // read, the check box stays as it was.
    if (strip_ && link_.GetSwitch(&sw))
        strip_->CheckDlgButton(CMovieStrip::kIdAutoFocus, sw == 0 ? 1 : 0);
    // The second block is read only if the first succeeded. If either fails, the defaults replace
    // the whole record, so the view has parameters to calculate with even though the result is
    // still false.
    bool ok =
        link_.ReadParameters(camera_record_.camera) && link_.ReadParameterBlock(camera_record_);
    if (!ok)
        link_.SetDefaultCameraParams(camera_record_);
    const CCamera& c = camera_record_.camera;
    // Values that arrived but cannot describe a camera are refused too: a principal point equal to
    // the focal length, pixels that are not square, or a size that is not positive. The negated
    // comparison also catches NaN. In this case the record keeps what was read.
    if (ok && (c.principalPoint.x == c.focalLength || c.resolution.x != c.resolution.y ||
               !(c.resolution.x > 0.0)))
        ok = false;
    if (!ok)
        platform::ShowMessage(kFailedCameraParams);
    return ok;
}

// The view begins with the wide camera, where the focus controls have no use; OnCameraRadio
// enables them for the telescope.
void CMovieView::StartLive() {
    if (strip_) {
        for (int id : {CMovieStrip::kIdAutoFocus, CMovieStrip::kIdNear, CMovieStrip::kIdFar})
            strip_->EnableDlgItem(id, false);
    }
    if (CMensuraDoc* doc = GetModel())
        worker_.SetVerticalFlag(doc->m_zenithType == 1 ? 1 : 0);
    UpdateArea();
    worker_.Start();
    // Has to be set before the timer call, because StartRefreshTimer does not start the timer of a
    // view that is not live.
    live_ = true;
    StartRefreshTimer(1);
}

void CMovieView::DetachMeasure() {
    StopRefreshTimer(1);
    // The thread is stopped before its pointer is cleared, so it cannot be using the measurement
    // object while that goes away. Clearing live_ then keeps a later StartRefreshTimer from
    // starting the timer again.
    worker_.Stop();
    worker_.SetMeasure(nullptr);
    measure_ = nullptr;
    live_ = false;
}

// Mode 1 makes Refresh read the angles from the instrument; in another mode it uses the values the
// measurement object already holds. The mode is stored even if the timer is already running or may
// not start.
void CMovieView::StartRefreshTimer(int mode) {
    if (!refresh_->isActive() && live_)
        refresh_->start();
    refreshMode_ = mode;
}

bool CMovieView::refreshing() const {
    return refresh_ && refresh_->isActive();
}

// Only mode 1 really stops the timer. Mode 0 leaves it running but keeps Refresh from sending
// angle requests, which is what OnClickTurn needs while it sends a turn.
void CMovieView::StopRefreshTimer(int mode) {
    if (mode == 1)
        refresh_->stop();
    refreshMode_ = mode;
}

bool CMovieView::autofocus() const {
    return strip_ && strip_->IsDlgButtonChecked(CMovieStrip::kIdAutoFocus) != 0;
}

void CMovieView::ClearAutofocus() {
    if (strip_)
        strip_->CheckDlgButton(CMovieStrip::kIdAutoFocus, 0);
}

// For callers other than the strip: sets both radio buttons to match and then takes the same path
// as a click on them. Asking for the current camera does nothing.
void CMovieView::SetCameraMode(int camera) {
    if (camera == camera_)
        return;
    if (strip_) {
        strip_->CheckDlgButton(CMovieStrip::kIdWide, camera == 0 ? 1 : 0);
        strip_->CheckDlgButton(CMovieStrip::kIdTele, camera == 1 ? 1 : 0);
    }
    OnCameraRadio(camera == 1);
}

void CMovieView::OnCameraRadio(bool tele) {
    camera_ = tele ? 1 : 0;
    worker_.SetTele(tele);
    if (strip_)
        for (int id : {CMovieStrip::kIdAutoFocus, CMovieStrip::kIdNear, CMovieStrip::kIdFar})
            strip_->EnableDlgItem(id, tele);
    // Marks are projected for the wide camera only, and BuildOverlay returns before projecting in
    // the telescope, so the stored ones may be out of date on the way back.
    if (!tele)
        overlayChanged_ = true;
}

void CMovieView::OnAutoFocus() {
    // Unchecking the box sends focus level 0, the same command as releasing a focus button.
    if (autofocus())
        link_.SetSwitch(0);
    else
        link_.SetLevel(0);
}

void CMovieView::OnQualityChange(int quality) {
    // A negative index means that nothing is selected in the combo box.
    if (quality < 0)
        return;
    worker_.SetQuality(quality);
    overlayChanged_ = true;
}

void CMovieView::OnZoom(int step) {
    // Holds the step between 1 and 5, so zooming in at 5 or out at 1 sends the same value again.
    zoom_ = std::clamp(zoom_ + step, 1, 5);
    worker_.SetZoom(zoom_);
}

void CMovieView::OnInitialUpdate() {
    View::OnInitialUpdate();
    // The strip is built once only; a repeated initial update would otherwise connect the focus
    // buttons twice.
    if (!strip_) {
        strip_ = std::make_unique<CMovieStrip>(*this);
        strip_->Create(this);
        strip_->move(0, 0);
        // The view paints black behind the picture; the strip keeps the window colour so
        // its labels stay readable.
        strip_->setAutoFillBackground(true);
        strip_->setBackgroundRole(QPalette::Window);
        strip_->show();
        // The cast gives null if the control is missing or not a button, which Attach accepts.
        near_.Attach(qobject_cast<QAbstractButton*>(strip_->GetDlgItem(CMovieStrip::kIdNear)), this,
                     1);
        far_.Attach(qobject_cast<QAbstractButton*>(strip_->GetDlgItem(CMovieStrip::kIdFar)), this,
                    2);
    }
    UpdateArea();
}

// The rectangle follows the frame size times the quality factor. With a strip 40 high, a factor of
// 2 and a frame of 320 by 240 it runs from (2, 43) to (642, 523).
platform::Rect CMovieView::ImageRect() const {
    const int top = (strip_ ? strip_->height() : 0) + 3;
    const int f = live_view::QualityFactor(worker_.quality());
    return platform::Rect{kMargin, top, kMargin + f * worker_.frame_width(),
                          top + f * worker_.frame_height()};
}

// Converts pixels of the camera record to screen pixels. BuildOverlay multiplies by it and
// OnClickTurn divides by it: at a scale of 0.5, camera column 800 is drawn 400 pixels from the
// picture's left edge, and a click there gives 800 again.
double CMovieView::DrawScale() const {
    return live_view::QualityFactor(worker_.quality()) * worker_.picture_scale();
}

void CMovieView::UpdateArea() {
    const int top = (strip_ ? strip_->height() : 0) + 3;
    // A window smaller than the strip would give a negative height, so both sides stop at 0.
    worker_.SetArea(std::max(0, width() - kMargin), std::max(0, height() - top));
}

void CMovieView::OnSize(int cx, int cy) {
    View::OnSize(cx, cy);
    UpdateArea();
}

void CMovieView::OnUpdate(platform::View*, platform::LParam, void*) {
    overlayChanged_ = true;
    InvalidateRect(nullptr, false);
}

bool CMovieView::Scanning() const {
    return ModelHost().IsScanning() || ModelHost().IsInstrumentBusy();
}

bool CMovieView::Elevation() const {
    const CMensuraDoc* doc = GetModel();
    return doc && doc->m_zenithType == 1;
}

// Collects what is drawn over the picture. Crosshair, ruler and jog marker are worked out on each
// call, while the projected marks are kept in projected_ until overlayChanged_ is set.
LiveOverlay CMovieView::BuildOverlay() {
    LiveOverlay o;
    const platform::Rect r = ImageRect();
    const double s = DrawScale();
    const bool tele = camera_ == 1;
    int cx = 0, cy = 0;
    live_view::CrosshairPixel(camera_record_, tele, worker_.face2(), &cx, &cy);
    o.crossX = r.left + int(s * cx + 0.5);
    o.crossY = r.top + int(s * cy + 0.5);
    o.tele = tele;
    o.ruler = ruler_;
    // Keys set the jog state too, but the ring belongs to a drag, so the right button must also be
    // down.
    o.jogging = jogState_ != 0 && rightDown_;
    o.jogX = rightAt_.x;
    o.jogY = rightAt_.y;
    CMensuraDoc* doc = GetModel();
    // Returns without marks but with crosshair, ruler and jog marker. overlayChanged_ is left as
    // it is, so a pending projection is made later.
    if (tele || !doc || Scanning() || s <= 0.0)
        return o;
    // Catches points added or removed without an update call; a change that keeps the count has to
    // arrive through OnUpdate.
    if (doc->m_points.size() != pointCount_)
        overlayChanged_ = true;
    if (overlayChanged_) {
        overlayChanged_ = false;
        pointCount_ = doc->m_points.size();
        projected_.clear();
        // h_ is the instrument's own circle reading; the orientation offset turns it into the
        // direction used by the model's coordinates.
        const double h = h_ + (measure_ ? measure_->orientation_offset() : 0.0);
        CXYZ origin = doc->GetStationOrigin();
        origin.SwapXY();
        const CImage image =
            live_view::OverlayImage(h, v_, origin, camera_record_, false, Elevation());
        for (const CXYZ& p : doc->m_points) {
            unsigned colour = 0;
            int lineWidth = 1;
            // Points whose layer gives no draw information are left out.
            if (!doc->GetLayerDrawInfo(p.layer, p.station, false, &colour, &lineWidth))
                continue;
            CXYZ q = p;
            // Swapped just as the station origin was, so that both are in the same axis order.
            q.SwapXY();
            int x = 0, y = 0;
            if (live_view::ProjectToScreen(image, q, s, r.left, r.top, &x, &y))
                projected_.push_back({x, y, p.name, LayerColour(colour), lineWidth});
        }
    }
    o.points = projected_;
    return o;
}

void CMovieView::OnDraw(platform::DC& dc) {
    const platform::Rect client = GetClientRect();
    const platform::Rect r = ImageRect();
    {
        // QImage wraps the worker's buffer without copying it, so the lock must be held until the
        // drawing is done; otherwise the worker could change the buffer in the middle of it.
        std::lock_guard<std::mutex> lock(worker_.frame_lock());
        if (!worker_.frame().empty()) {
            const QImage picture(worker_.frame().data(), worker_.frame_width(),
                                 worker_.frame_height(), worker_.frame_stride(),
                                 QImage::Format_BGR888);
            dc.DrawImage(r, picture);
        }
    }
    // The margins around the picture.
    const platform::ColorRef black = platform::Rgb(0, 0, 0);
    // Repaints are requested without erasing, so these strips are filled here or old pixels would
    // remain. It has to happen before the overlay, whose lines run on to the window's edges.
    dc.FillSolidRect(platform::Rect{0, r.top, r.left, client.bottom}, black);
    dc.FillSolidRect(platform::Rect{r.right, r.top, client.right, client.bottom}, black);
    dc.FillSolidRect(platform::Rect{r.left, r.bottom, r.right, client.bottom}, black);
    DrawLiveOverlay(dc, BuildOverlay(), client.right, client.bottom);
}

void CMovieView::Refresh() {
    // The timer is stopped for the whole pass and restarted at the end, so a slow reading cannot
    // be overlapped by another pass, and the 100 ms count from the end of the work.
    refresh_->stop();
    if (!measure_)
        return;
    // Shows the state before the reading, which may take time. Only the texts of this result are
    // used; whether the link is lost is decided further down.
    ShowWatchStatus(live_view::WatchLink(measure_->reconnecting() != 0, measure_->battery(),
                                         measure_->tracking(), false, 0)
                        .statusTexts);
    double h = measure_->current_h(), v = measure_->current_v();
    bool read = true;
    if (refreshMode_ == 1) {
        int status = 0;
        read = measure_->ReadAngles(&v, &h, &status, 0, 0) == 1;
    }
    if (read) {
        // Keeps every good reading, whereas h_ and v_ change only when the worker accepts the
        // angles as new. A failed reading leaves all of them alone.
        readV_ = v;
        if (worker_.UpdateAngles(h, v, Elevation())) {
            h_ = h;
            v_ = v;
            overlayChanged_ = true;
            InvalidateRect(nullptr, false);
        }
        ShowAngles(h, v);
    }
    // The watch after the reading, which is what finds a station gone away.
    const live_view::LinkWatch watch = live_view::WatchLink(
        measure_->reconnecting() != 0, measure_->battery(), measure_->tracking(),
        measure_->link().IsLinkConnected() != 0 && link_.IsLinkConnected() != 0,
        measure_->liveViewFailures.load());
    if (watch.lost) {
        OnLinkLost();  // may close this view: nothing of it is touched afterwards
        return;
    }
    refresh_->start();
}

// Runs on every refresh, so the box is created at the first need, then reused, and shown again
// only if it is hidden or its text differs. An empty list hides it.
void CMovieView::ShowWatchStatus(const std::vector<unsigned>& texts) {
    if (texts.empty()) {
        if (statusBox_ && statusBox_->isVisible())
            statusBox_->hide();
        return;
    }
    std::string text;
    for (unsigned id : texts)
        text += (text.empty() ? "" : "\n") + instrument_text::Text(id);
    if (!statusBox_) {
        statusBox_ = std::make_unique<CModelessMessageBox>();
        statusBox_->Create(window());
    }
    if (!statusBox_->isVisible() || statusBox_->m_strMessage != text)
        statusBox_->Show(text);
}

void CMovieView::ShowAngles(double h, double v) {
    auto* main = dynamic_cast<platform::MdiFrame*>(window());
    // Several live views can share one main frame; only the one in the active child window may
    // write to the pane.
    if (!main || main->MDIGetActive() != GetParentFrame())
        return;
    double horizontal = h + measure_->orientation_offset();
    NormalizeAngle360(horizontal);
    main->SetPaneText(1,
                      platform::FillNumbers(instrument_text::Text(instrument_text::kIdsLiveAngles),
                                            {horizontal, v}));
}

void CMovieView::OnLinkLost() {
    CMensuraDoc* doc = GetModel();
    // Reset so that failures already counted do not report the same loss again.
    measure_->liveViewFailures = 0;
    if (statusBox_)
        statusBox_->hide();
    // A job or a measurement of the sheet ends by itself and reports the loss there.
    CInstrumentSession& session = CInstrumentSession::Get();
    // These cases return without a message, and Refresh does not restart the timer after any of
    // them.
    if (!session.HasSheet() || session.sheet().m_nBusy == 1 || measure_->busy())
        return;
    measure_->StopJog();
    instrument_text::Show(instrument_text::kIdsDeviceConnectionError);
    // Comes last because the command may close this view. The document pointer was fetched at the
    // start, so no member is needed here.
    if (doc)
        doc->OnCmdMsg(instrument_menu::kIdDisconnect, nullptr);
}

// ---------------------------------------------------------------- jogging and turning

void CMovieView::JogKeyDown(live_view::JogKey key) {
    // A held key repeats its key-down event; the state test lets only the first one start a jog.
    // jogState_ is 0 at rest, 1 while jogging and 2 once accelerated.
    if (!measure_ || Scanning() || jogState_ != 0)
        return;
    jog_ = live_view::KeyJog(key, camera_ == 1);
    jogState_ = 1;
    measure_->Jog(jog_.v, jog_.h);
    // After two seconds of holding, OnAccelerate raises the speed.
    accelerate_->start(2000);
}

void CMovieView::JogKeyUp() {
    if (jogState_ == 0)
        return;
    StopJog();
}

void CMovieView::OnAccelerate() {
    if (jogState_ != 1 || !measure_)
        return;
    // Set even if a scan keeps the faster command from being sent. Shift is looked up in two
    // places, and either one is enough.
    jogState_ = 2;
    const bool shift = (platform::GetKeyState(platform::VK_SHIFT) & 0x8000) != 0 ||
                       (QApplication::keyboardModifiers() & Qt::ShiftModifier);
    jog_ = live_view::Accelerate(jog_, shift);
    if (!Scanning())
        measure_->Jog(jog_.v, jog_.h);
}

void CMovieView::StopJog() {
    // The timer goes first, so no acceleration can follow the stop. Speeds of 0 on both axes halt
    // the motion, and the repaint removes the drag marker.
    accelerate_->stop();
    jogState_ = 0;
    jog_ = {};
    if (measure_)
        measure_->Jog(0, 0);
    InvalidateRect(nullptr, false);
}

void CMovieView::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    using live_view::JogKey;
    switch (key) {
        case platform::VK_LEFT:
            JogKeyDown(JogKey::Left);
            break;
        case platform::VK_RIGHT:
            JogKeyDown(JogKey::Right);
            break;
        case platform::VK_UP:
            JogKeyDown(JogKey::Up);
            break;
        case platform::VK_DOWN:
            JogKeyDown(JogKey::Down);
            break;
        default:
            View::OnKeyDown(key, repeat, flags);
    }
}

void CMovieView::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    // Releasing any arrow key ends the jog, even if another is still held.
    if (key == platform::VK_LEFT || key == platform::VK_RIGHT || key == platform::VK_UP ||
        key == platform::VK_DOWN)
        JogKeyUp();
    else
        View::OnKeyUp(key, repeat, flags);
}

void CMovieView::OnLButtonDown(unsigned flags, platform::Point point) {
    View::OnLButtonDown(flags, point);
    setFocus();
    OnClickTurn(point);
}

// Turns the clicked pixel into angles and sends the instrument there. Clicks outside the picture,
// without a measurement object or during a scan send nothing and return false.
bool CMovieView::OnClickTurn(platform::Point point) {
    if (Scanning() || !measure_)
        return false;
    const platform::Rect r = ImageRect();
    const double s = DrawScale();
    if (s <= 0.0 || point.x < r.left || point.x >= r.right || point.y < r.top ||
        point.y >= r.bottom)
        return false;
    const int px = static_cast<int>((point.x - r.left) / s);
    const int py = static_cast<int>((point.y - r.top) / s);
    // A refresh that runs while the turn is being sent then uses stored angles and does not add a
    // reading of its own; mode 1 is restored below.
    StopRefreshTimer(0);
    bool sent = false;
    if (CMensuraDoc* doc = GetModel()) {
        double v = measure_->current_v();
        // The calculation works with zenith angles. In a model that uses elevations, 10 degrees
        // goes in as 80, and the result is converted back before it is sent.
        if (doc->m_zenithType == 1)
            v = ComplementAngle90(v);
        double h = measure_->current_h() + measure_->orientation_offset();
        NormalizeAngle360(h);
        double hn = 0.0, vn = 0.0;
        if (live_view::ClickTurnAngles(camera_record_, camera_ == 1, h, v, px, py, &hn, &vn)) {
            if (doc->m_zenithType == 1)
                vn = ComplementAngle90(vn);
            // The offset added above is taken off again, since the instrument turns by its own
            // circle. With a reading of 100 and an offset of 30, the calculation sees 130; a
            // target of 132 is sent as 102.
            hn -= measure_->orientation_offset();
            measure_->link().Stop();
            measure_->TurnToPoint(vn, hn, 0);
            sent = true;
        }
    }
    StartRefreshTimer(1);
    return sent;
}

void CMovieView::OnRButtonDown(unsigned flags, platform::Point point) {
    View::OnRButtonDown(flags, point);
    // Only marks where the drag starts; the motion begins with the first mouse move.
    rightDown_ = true;
    rightAt_ = point;
}

void CMovieView::OnMouseMove(unsigned flags, platform::Point point) {
    View::OnMouseMove(flags, point);
    if (!rightDown_ || Scanning() || !measure_)
        return;
    const live_view::JogSpeeds speeds =
        live_view::DragJog(rightAt_.x, rightAt_.y, point.x, point.y, camera_ == 1);
    // Mouse moves come in quickly, so a command is sent only when the speeds differ from those in
    // force.
    if (jogState_ == 1 && speeds == jog_)
        return;
    jog_ = speeds;
    jogState_ = 1;
    measure_->Jog(jog_.v, jog_.h);
    InvalidateRect(nullptr, false);
}

void CMovieView::OnRButtonUp(unsigned flags, platform::Point point) {
    View::OnRButtonUp(flags, point);
    rightDown_ = false;
    if (!Scanning() && jogState_ != 0)
        StopJog();
}

// Leaving the window counts as releasing the button. Only the jog state is tested, so a jog
// started by a key ends as well.
void CMovieView::OnMouseLeave() {
    View::OnMouseLeave();
    rightDown_ = false;
    if (!Scanning() && jogState_ != 0)
        StopJog();
}

// ---------------------------------------------------------------- capture

int CMovieView::PrepareCapture() {
    // Events are processed while the worker waits for the still, so other handlers of this view
    // can run before this returns.
    const int ok = worker_.PrepareCapture(pump ? pump : [] { QApplication::processEvents(); });
    if (ok && strip_)
        strip_->EnableDlgItem(CMovieStrip::kIdCapture, true);
    return ok;
}

// Takes the still already held by the worker, so PrepareCapture has to succeed first. h must
// include the orientation offset; v is the raw vertical angle and is converted here if the model
// uses elevations.
int CMovieView::CaptureImage(double h, double v, int index) {
    CMensuraDoc* doc = GetModel();
    if (!doc || !measure_)
        return 0;
    CDibEx& picture = worker_.capture_image();
    if (picture.IsEmpty())
        return 0;
    auto exists = [doc](const std::string& name) {
        int c = -1, p = -1;
        return doc->FindImage(name, c, p);
    };
    std::string name = live_view::NewImageName(exists);
    const double zenith = doc->m_zenithType == 1 ? ComplementAngle90(v) : v;
    // A zenith angle above 180 means the telescope is in the second face: 270 is face two, 90 is
    // face one.
    const bool face2 = zenith > 180.0 && zenith < 360.0;
    const bool tele = camera_ == 1;
    const int resolution = worker_.capture_resolution();
    CXYZ origin = doc->GetStationOrigin();
    origin.SwapXY();
    CImage record;
    live_view::ExteriorOrientation(h, zenith, origin, camera_record_, tele, record);
    CCamera camera = live_view::CaptureCamera(camera_record_, tele, resolution, face2);
    record.camera = camera;
    record.pixelSize = camera.resolution;

    if (m_bCaptureFromPage) {
        if (m_bPlotMark && tele) {
            // A green cross on the telescope's crosshair.
            const int half = resolution == 1 ? 15 : 30;
            // The record's size matches a still of resolution 1; other resolutions count as twice
            // that. With width1 = 640 the centre column is 320 or 640, and the cross arms double
            // from 15 to 30 pixels.
            const int cx = resolution == 1 ? camera_record_.width1 / 2 : camera_record_.width1;
            const int cy = resolution == 1 ? camera_record_.height1 / 2 : camera_record_.height1;
            const uint8_t green[3] = {0, 255, 0};
            for (int d = -half; d <= half; ++d) {
                picture.SetPixel(green, cx + d, cy, -1);
                picture.SetPixel(green, cx, cy + d, -1);
            }
        }
        int n = live_view::ImageNumber(name);
        CCaptureSlot& slot = tele ? m_teleSlot : m_wideSlot;
        // Pictures in slots are not in the model yet, so the name search cannot see the wide
        // slot's name. If both would be IMAGE005, the telescope picture tries IMAGE006 and goes on
        // until a name is free. The loop also ends if IncrementName can no longer change the name.
        if (tele && m_wideSlot.filled && name == m_wideSlot.name) {
            char next[24];
            std::snprintf(next, sizeof next, "IMAGE%03d", n + 1);
            name = next;
            while (exists(name) && IncrementName(name) != name)
                name = IncrementName(name);
            n = live_view::ImageNumber(name);
        }
        slot.image = record;
        slot.camera = camera;
        slot.name = name;
        slot.h = h;
        slot.v = v;
        slot.picture = picture;
        slot.filled = true;
        // Emptying the worker's still means a second call without a new PrepareCapture returns 0
        // instead of storing the same picture twice.
        picture.Empty();
        return n;
    }

    int result = 0;
    CMensuraDoc* linked = doc->GetLinkedDocument();
    if (index < 0) {
        // Each document gets its own copies of record and camera, so changes made by one call
        // cannot reach the other. The return value comes from the model alone; the linked
        // document's result only decides whether that document is saved.
        CImage rec = record;
        CCamera cam = camera;
        result = doc->AddInstrumentImage(picture, rec, cam, name, h, v);
        if (result > 0)
            doc->OnSaveDocument(doc->GetPathName());
        if (linked) {
            CImage rec2 = record;
            CCamera cam2 = camera;
            if (linked->AddInstrumentImage(picture, rec2, cam2, name, h, v) > 0)
                linked->OnSaveDocument(linked->GetPathName());
        }
    } else {
        CImage rec = record;
        CCamera cam = camera;
        // The same index is used in both documents, so it must mean the same image in each.
        result = doc->ReplaceInstrumentImage(picture, rec, cam, index);
        if (result > 0)
            doc->OnSaveDocument(doc->GetPathName());
        if (linked) {
            CImage rec2 = record;
            CCamera cam2 = camera;
            if (linked->ReplaceInstrumentImage(picture, rec2, cam2, index) > 0)
                linked->OnSaveDocument(linked->GetPathName());
        }
    }
    picture.Empty();
    return result;
}

void CMovieView::OnCapture() {
    CMensuraDoc* doc = GetModel();
    if (!measure_ || !doc)
        return;
    // Events run while the still is awaited, so the button is disabled to keep a second capture
    // from starting inside this one. It is enabled again below whether or not the capture worked.
    if (strip_)
        strip_->EnableDlgItem(CMovieStrip::kIdCapture, false);
    platform::BeginWaitCursor();
    if (PrepareCapture()) {
        const int r = CaptureImage(measure_->current_h() + measure_->orientation_offset(),
                                   measure_->current_v(), -1);
        if (r > 0)
            doc->UpdateAllViews(nullptr);
    }
    if (strip_)
        strip_->EnableDlgItem(CMovieStrip::kIdCapture, true);
    platform::EndWaitCursor();
}

// ---------------------------------------------------------------- the frame

void CMovieFrame::OnUpdateFrameTitle(bool addToTitle) {
    platform::MdiChildFrame::OnUpdateFrameTitle(addToTitle);
    for (platform::View* v : GetViews())
        if (auto* movie = dynamic_cast<CMovieView*>(v))
            if (CMensuraDoc* doc = movie->GetModel()) {
                std::string title = ImageFileTitle(doc->GetPathName());
                // Without a usable title from the path, as with a document not saved yet, the
                // document's own title is used.
                if (title.empty())
                    title = doc->GetTitle();
                setWindowTitle(QString::fromStdString(platform::FillMessage(
                    platform::LoadTranslatedString(CMovieView::kIdsTitle), title)));
            }
}

void CMovieFrame::OnClose() {
    // The window stays open while a scan or instrument job runs, because the base class handler is
    // never reached.
    if (ModelHost().IsScanning() || ModelHost().IsInstrumentBusy()) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsNowScanning));
        return;
    }
    platform::MdiChildFrame::OnClose();
}

platform::DocTemplate* LiveViewTemplate(
    std::function<std::unique_ptr<platform::Document>()> makeModel) {
    // Built on the first call and kept until the program ends; later calls ignore their argument.
    // The static pointer owns the template, so callers must not delete it.
    static std::unique_ptr<platform::DocTemplate> live;
    if (!live)
        live = std::make_unique<platform::DocTemplate>(
            541, std::move(makeModel), [] { return new CMovieFrame; },
            [] { return new CMovieView; });
    return live.get();
}

// Returns the first live view in the document's list if there are several.
CMovieView* FindLiveView(CMensuraDoc& doc) {
    for (platform::View* v : doc.GetViews())
        if (auto* movie = dynamic_cast<CMovieView*>(v))
            return movie;
    return nullptr;
}
