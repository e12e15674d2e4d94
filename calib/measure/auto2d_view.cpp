/*
 * Shows one photograph with its measured points in a splitter frame and turns clicks into
 * measurements. Drawing starts the process: the first draw fits the scale and then, through a zero
 * timer, puts the document in standard-mark mode. A left click goes to mark entry or to
 * remeasuring, depending on two mode fields of the document, and both paths end in one check that
 * starts the sheet measurement once marks 1 to 4 are valid. Points, modes and selection live in
 * the document, which the panes share, while scale and scroll position belong to each view.
 * Positions are stored in image pixels and converted with the scale and scroll offset.
 */
#include "calib/measure/auto2d_view.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include "calib/app/bundle_app.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/gamma_dlg.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/point_dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/input.h"

namespace lensfit {

namespace {

// Colour values hold red in the lowest byte, then green, then blue, so 0x00FFFF is red plus green,
// which shows as yellow, and 0xFF0000 is pure blue.
constexpr platform::ColorRef kPointColour = 0x00FFFF;     // yellow
constexpr platform::ColorRef kTemplateColour = 0x00FF00;  // green
constexpr platform::ColorRef kSearchColour = 0xFF0000;    // blue
constexpr platform::ColorRef kSelectedColour = 0xFFFF00;  // cyan
constexpr platform::ColorRef kFlaggedColour = 0x0000FF;   // red
// Scales below this count as zero. Mark entry and drawing stop with a message there, because
// client positions are divided by the scale.
constexpr double kTinyScale = 1e-10;

// Without an application object the answer is false, so the view then behaves as in ordinary
// measurement.
bool InImageCalibrationMode() {
    const CBundleApp* app = GetBundleApp();
    return app && app->m_nAppMode == app_mode::kImageCalibration;
}

// Falls back to 1, automatic adjustment on, when there is no application object to hold the
// setting.
int AutoAdjustSetting() {
    const CBundleApp* app = GetBundleApp();
    return app ? app->m_nAutoAdjustPosition : 1;
}

void StoreAutoAdjustSetting(int on) {
    if (CBundleApp* app = GetBundleApp())
        app->m_nAutoAdjustPosition = on;
}

// Also serves as the bounds check before a point number is used directly as an index into the mark
// template and search sizes.
bool IsMarkNumber(int number) {
    return number >= 1 && number <= 4;
}

std::string TwoDecimals(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- frame

bool CAuto2DFrame::OnCreateClient(platform::CreateContext& context) {
    splitter_ = new platform::SplitterWnd(this);
    // A failed Create returns before the splitter is installed as the frame's widget, so the pane
    // at row 0, column 0 is only asked for once the panes exist.
    if (!splitter_->Create(this, 2, 2, platform::Size{10, 10}, context))
        return false;
    setWidget(splitter_);
    SetActiveView(splitter_->GetView(0, 0));
    return true;
}

void CAuto2DFrame::PreCreateWindow() {
    if (InImageCalibrationMode()) {
        // The framework's default place: three quarters of the window area, each further
        // window a step down and right of the one before.
        QMdiArea* area = mdiArea();
        const QSize size = area ? area->size() : QSize(1024, 768);
        // The remainder restarts the cascade after eight steps: with three windows in the area the
        // offset is 2 * 24 = 48 pixels, with nine it is back to 0.
        const int step = 24 * (area ? static_cast<int>(area->subWindowList().size() - 1) % 8 : 0);
        setGeometry(step, step, size.width() * 3 / 4, size.height() * 3 / 4);
        return;
    }
    // Ordinary measurement sizes the frame from the primary screen, not from the window area. A
    // screen of 1920 by 1080 gives position 96, 180 and size 1772 by 720; multiplying before
    // dividing keeps the integer arithmetic from losing the fraction.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    const int w = size.width(), h = size.height();
    setGeometry(w / 20, h / 6, w * 12 / 13, h * 2 / 3);
}

void CAuto2DFrame::ActivateFrame(Show show) {
    // Placement happens at the first activation only, so a frame the user has moved or resized
    // keeps its place when it is activated again.
    if (!placed_) {
        PreCreateWindow();
        placed_ = true;
    }
    MdiChildFrame::ActivateFrame(show);
}

// ---------------------------------------------------------------- view

CAuto2DView::CAuto2DView() {
    const auto hasImage = [this](platform::CmdUI& ui) {
        const CAuto2DDoc* doc = GetDocument();
        ui.Enable(doc && doc->HasImage());
    };
    // Point commands need at least one point and are off during image calibration. The lambda is
    // copied into the handlers, so it outlives the constructor.
    const auto hasPoints = [this](platform::CmdUI& ui) {
        const CAuto2DDoc* doc = GetDocument();
        ui.Enable(doc && doc->GetPointCount() > 0 && !InImageCalibrationMode());
    };
    OnCommand(kIdScale, [this] { OnScale(); });
    OnUpdateCommand(kIdScale, hasImage);
    OnCommand(kIdZoomOut, [this] { OnZoomOut(); });
    OnCommand(kIdZoomOutButton, [this] { OnZoomOut(); });
    OnUpdateCommand(kIdZoomOut, hasImage);
    OnCommand(kIdZoomIn, [this] { OnZoomIn(); });
    OnCommand(kIdZoomInButton, [this] { OnZoomIn(); });
    OnUpdateCommand(kIdZoomIn, hasImage);
    OnCommand(kIdDeletePoint, [this] { OnDeletePoint(); });
    OnUpdateCommand(kIdDeletePoint, hasPoints);
    OnCommand(kIdRemeasurePoint, [this] { OnRemeasurePoint(); });
    // The check mark follows the document's mode separately from enabling, so the item can be
    // checked while it is disabled.
    OnUpdateCommand(kIdRemeasurePoint, [this, hasPoints](platform::CmdUI& ui) {
        hasPoints(ui);
        const CAuto2DDoc* doc = GetDocument();
        ui.SetCheck(doc && doc->remeasureMode_ != 0 ? 1 : 0);
    });
    OnCommand(kIdMeasureStandardMarks, [this] { OnMeasureStandardMarks(); });
    OnUpdateCommand(kIdMeasureStandardMarks, [this](platform::CmdUI& ui) {
        const CAuto2DDoc* doc = GetDocument();
        ui.Enable(doc && doc->HasImage() && !InImageCalibrationMode());
        ui.SetCheck(doc && doc->standardMarkMode_ != 0 ? 1 : 0);
    });
    OnCommand(kIdContrastAdjustment, [this] { OnContrastAdjustment(); });
    OnUpdateCommand(kIdContrastAdjustment, hasImage);
    EnablePrintCommands();
}

// Yields null both without a document and for a document of another type, which is why handlers
// that can run early or late test the result.
CAuto2DDoc* CAuto2DView::GetDocument() const {
    return dynamic_cast<CAuto2DDoc*>(View::GetDocument());
}

void CAuto2DView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    if (CAuto2DDoc* doc = GetDocument())
        doc->SetView(this);
    // A starting size that does not depend on the image; UpdateScrollSizes replaces it with the
    // scaled image size.
    SetScrollSizes(platform::MM_TEXT, platform::Size{100, 100});
}

// Runs the step from the event loop once the current paint has returned, so message boxes and
// document changes never happen inside drawing. The view is the timer's context object, so Qt
// drops the step if the view is destroyed first.
void CAuto2DView::AfterPaint(std::function<void()> step) {
    QTimer::singleShot(0, this, std::move(step));
}

// Adds the scroll offset before dividing by the scale: client x 50 with scroll 150 at scale 0.5 is
// image x 400. The scale must not be zero.
void CAuto2DView::ClientToImage(platform::Point client, double& x, double& y) const {
    const platform::Point scroll = GetScrollPosition();
    x = (client.x + scroll.x) / m_dScale;
    y = (client.y + scroll.y) / m_dScale;
}

// ---- scale, zoom and scrolling

void CAuto2DView::FitScaleToWindow() {
    const CAuto2DDoc* doc = GetDocument();
    if (!doc || !doc->HasImage())
        return;
    const DibPoint size = doc->image_.GetDimensions();
    const platform::Rect client = GetClientRect();
    // The smaller ratio makes the whole image fit. An image of 4000 by 3000 in a window of 800 by
    // 750 gives 0.25 for the height and 0.2 for the width, so the scale is 0.2 and zooming is
    // limited to about 0.067 up to 0.6.
    const double a = static_cast<double>(client.Height()) / size.y;
    const double b = static_cast<double>(client.Width()) / size.x;
    m_dScale = std::min(a, b);
    m_dMaxScale = 3.0 * m_dScale;
    m_dMinScale = m_dScale / 3.0;
}

void CAuto2DView::UpdateScrollSizes() {
    const CAuto2DDoc* doc = GetDocument();
    if (!doc)
        return;
    const DibPoint size = doc->image_.GetDimensions();
    // The sizes must be set before scrolling, because ScrollToImagePoint reads the total size to
    // decide whether an axis scrolls at all. Each call returns the view to the middle of the
    // image, so zooming does not keep the former position.
    SetScrollSizes(platform::MM_TEXT, platform::Size{static_cast<int>(size.x * m_dScale),
                                                     static_cast<int>(size.y * m_dScale)});
    ScrollToImagePoint(size.x / 2, size.y / 2);
    Invalidate();
}

// Brings an image position to the middle of the window. At scale 0.5 in a window 600 wide, x 2000
// scrolls to 1000 - 300 = 700; an axis on which the image fits the window goes to 0.
void CAuto2DView::ScrollToImagePoint(int x, int y) {
    const platform::Rect client = GetClientRect();
    const platform::Size total = GetTotalSize();
    const int px =
        client.Width() < total.cx ? static_cast<int>(x * m_dScale) - client.Width() / 2 : 0;
    const int py =
        client.Height() < total.cy ? static_cast<int>(y * m_dScale) - client.Height() / 2 : 0;
    ScrollToPosition(platform::Point{px, py});
}

void CAuto2DView::OnZoomIn() {
    // With the limit at three times the fitted scale, the second step from the fit is cut short:
    // 0.2 becomes 0.4, then 0.6 instead of 0.8.
    m_dScale *= 2.0;
    if (m_dScale >= m_dMaxScale)
        m_dScale = m_dMaxScale;
    UpdateScrollSizes();
}

void CAuto2DView::OnZoomOut() {
    // The lower limit works the same way: from a fitted 0.2 the steps are 0.1 and then about 0.067
    // instead of 0.05.
    m_dScale *= 0.5;
    if (m_dScale <= m_dMinScale)
        m_dScale = m_dMinScale;
    UpdateScrollSizes();
}

void CAuto2DView::OnScale() {
    CImageScaleDlg dlg;
    // Rounds to two decimals for the dialog: 0.237 becomes trunc(24.2) / 100 = 0.24.
    dlg.m_dScale = std::trunc(m_dScale * 100.0 + 0.5) / 100.0;
    if (dlg.DoModal() == platform::kIdOk) {
        const double v = dlg.m_dScale;
        // The lower limit itself is refused and the upper one accepted. A refused value leaves the
        // scale as it was.
        if (m_dMinScale < v && v <= m_dMaxScale) {
            m_dScale = v;
        } else {
            // The table's two number places take the filler's string places.
            const std::string table = MeasureText(kMsgScaleRange);
            // FillMessage is given ready-made strings, so each number place is rewritten first:
            // "%.2lf to %.2lf" would become "%s to %s". The text after the last place is appended
            // behind the loop.
            const std::string place = "%.2lf";
            std::string text;
            size_t from = 0;
            for (size_t at; (at = table.find(place, from)) != std::string::npos;
                 from = at + place.size())
                text += table.substr(from, at - from) + "%s";
            text += table.substr(from);
            platform::ShowMessage(
                platform::FillMessage(text, {TwoDecimals(m_dMinScale), TwoDecimals(m_dMaxScale)}));
        }
    }
    UpdateScrollSizes();
}

// ---- drawing

void CAuto2DView::OnDraw(platform::DC& dc) {
    CAuto2DDoc* doc = GetDocument();
    if (!doc)
        return;
    CBundleApp* app = GetBundleApp();
    if (!InImageCalibrationMode() && !doc->GetProjectDocument()) {
        // An image document belongs to its project: said once, and the document goes.
        if (app && app->m_nProjectMissingShown)
            return;
        if (app)
            app->m_nProjectMissingShown = 1;
        AfterPaint([this] {
            ShowMeasureMessage(kMsgViewNoProject);
            // The document is fetched again because the message box runs an event loop, during
            // which it may have gone.
            if (CAuto2DDoc* d = GetDocument())
                d->OnCloseDocument();
        });
        return;
    }
    // The image comes first so that frames and crosses lie on top of it. It must also precede the
    // change of scaleFitted_ below, since DrawImage computes the fitted scale only while that
    // field is 0.
    DrawImage(dc);
    // In full automatic mode the field is not set here, so manual mark entry does not start from
    // drawing.
    if (doc->scaleFitted_ == 0 && (!app || app->m_nFullAuto == 0)) {
        doc->scaleFitted_ = 1;
        AfterPaint([this] { StartMeasurementOnFirstDraw(); });
    }
    if (doc->searchFrame_)
        DrawSearchFrames(dc);
    if (doc->showTemplateFrame_)
        DrawTemplateFrames(dc);
    DrawPoints(dc);
    if (doc->showSelected_) {
        DrawSelectedPoint(dc);
        // -1 means no click is remembered. The stored position already includes scale and scroll
        // offset, so it is drawn without conversion.
        if (doc->lastClickX_ != -1 && doc->lastClickY_ != -1)
            DrawCross(dc, doc->lastClickX_, doc->lastClickY_, kPointColour);
    }
}

void CAuto2DView::DrawImage(platform::DC& dc) {
    CAuto2DDoc* doc = GetDocument();
    if (!doc->HasImage()) {
        // Said once, not at every repaint the message box itself causes.
        if (!noImageShown_) {
            noImageShown_ = true;
            AfterPaint([] { ShowMeasureMessage(kMsgNoImageData); });
        }
        return;
    }
    noImageShown_ = false;
    // Until the document is marked as fitted, each draw adapts the scale to the current window
    // size.
    if (doc->scaleFitted_ == 0)
        FitScaleToWindow();
    if (m_dScale < kTinyScale) {
        if (!smallScaleShown_) {
            smallScaleShown_ = true;
            AfterPaint([] { ShowMeasureMessage(kMsgScaleTooSmall); });
        }
        return;
    }
    smallScaleShown_ = false;
    const DibPoint size = doc->image_.GetDimensions();
    doc->image_.Draw(&dc, 0, 0, static_cast<int>(size.x * m_dScale),
                     static_cast<int>(size.y * m_dScale));
}

// Takes positions already in drawing units; callers that hold image positions multiply by the
// scale first. Selecting the stock pen afterwards takes the coloured one out of the context.
void CAuto2DView::DrawCross(platform::DC& dc, int x, int y, platform::ColorRef colour) {
    dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, colour));
    dc.MoveTo(x - kCrossArm, y);
    dc.LineTo(x + kCrossArm, y);
    dc.MoveTo(x, y - kCrossArm);
    dc.LineTo(x, y + kCrossArm);
    dc.SelectStockObject(platform::BLACK_PEN);
}

void CAuto2DView::DrawPoints(platform::DC& dc) {
    for (const CPoint2D& p : GetDocument()->Points())
        if (p.number > 0)
            DrawCross(dc, static_cast<int>(p.x * m_dScale), static_cast<int>(p.y * m_dScale),
                      p.flag != kFlagValid ? kFlaggedColour : kPointColour);
}

void CAuto2DView::DrawSelectedPoint(platform::DC& dc) {
    const CAuto2DDoc* doc = GetDocument();
    DrawCross(dc, static_cast<int>(doc->selectedX_ * m_dScale),
              static_cast<int>(doc->selectedY_ * m_dScale), kSelectedColour);
}

// Centre and side are in image pixels, so the square grows with the zoom. With x 100, side 21 and
// scale 0.5 the left edge is 89.5 * 0.5, cut to 44, and the right edge is 110.5 * 0.5, cut to 55.
void CAuto2DView::DrawSquare(platform::DC& dc, double x, double y, int side) {
    const double h = side / 2.0;
    const int l = static_cast<int>((x - h) * m_dScale), t = static_cast<int>((y - h) * m_dScale);
    const int r = static_cast<int>((x + h) * m_dScale), b = static_cast<int>((y + h) * m_dScale);
    dc.MoveTo(l, t);
    dc.LineTo(r, t);
    dc.LineTo(r, b);
    dc.LineTo(l, b);
    dc.LineTo(l, t);
}

void CAuto2DView::DrawTemplateFrames(platform::DC& dc) {
    const CAuto2DDoc* doc = GetDocument();
    const platform::Pen old =
        dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, kTemplateColour));
    for (const CPoint2D& p : doc->Points())
        if (IsMarkNumber(p.number))
            DrawSquare(dc, p.x, p.y, doc->markTemplateSize_[p.number]);
    dc.SelectObject(old);
}

void CAuto2DView::DrawSearchFrames(platform::DC& dc) {
    CAuto2DDoc* doc = GetDocument();
    // Five entries let a mark number serve as the index, with entry 0 unused. Marks that are
    // absent or have no template size stay at 0, 0.
    std::array<DibPoint, 5> marks{};
    for (int k = 1; k <= 4; ++k) {
        const CPoint2D* p = doc->FindPoint(k);
        if (p && doc->markTemplateSize_[k] != 0)
            marks[k] = DibPoint{static_cast<int>(p->x), static_cast<int>(p->y)};
    }
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, kSearchColour));
    for (const CPoint2D& p : doc->Points()) {
        // Each point takes the search size of the mark chosen for it here, not one of its own. The
        // range check must come before the index, as the result need not be a mark number.
        const int k = doc->NearestMarkTemplate(p.x, p.y, marks);
        if (IsMarkNumber(k) && doc->markSearchSize_[k] > 0)
            DrawSquare(dc, p.x, p.y, doc->markSearchSize_[k]);
    }
    dc.SelectObject(old);
}

void CAuto2DView::StartMeasurementOnFirstDraw() {
    CAuto2DDoc* doc = GetDocument();
    if (!doc)
        return;
    if (!doc->HasImage()) {
        // DrawImage has usually scheduled this message already; its flag prevents a second one.
        if (!noImageShown_)
            ShowMeasureMessage(kMsgNoImageData);
        return;
    }
    const CBundleApp* app = GetBundleApp();
    // Continuous measurement starts each image afresh, so points that came with the document are
    // removed before the marks are taken.
    if (doc->GetPointCount() > 0 && app && app->m_nContinuousMeasure > 0) {
        doc->UpdateAllViews(nullptr);
        doc->DeleteAllPoints();
        doc->SetModifiedFlag(true);
        doc->UpdateAllViews(nullptr);
    }
    // The two modes are switched as a pair, so that the next click goes to mark entry.
    doc->standardMarkMode_ = 1;
    doc->remeasureMode_ = 0;
}

// ---- mouse

void CAuto2DView::OnLButtonDown(unsigned flags, platform::Point point) {
    CAuto2DDoc* doc = GetDocument();
    // The comparison is exact, so a click with Shift, Ctrl or another button held is ignored.
    if (!doc || InImageCalibrationMode() || flags != platform::MK_LBUTTON)
        return;
    // With no points there is nothing to remeasure, so the click becomes mark entry whatever mode
    // was set.
    if (doc->GetPointCount() == 0) {
        doc->standardMarkMode_ = 1;
        doc->remeasureMode_ = 0;
    }
    {
        // Marks the click at once, in client coordinates. The inner block releases the device
        // context before any dialog opens.
        platform::ClientDC dc(this);
        DrawCross(dc, point.x, point.y, kPointColour);
    }
    // Remeasuring needs its own mode on and mark mode off; every other combination enters a mark.
    if (doc->remeasureMode_ != 1 || doc->standardMarkMode_ != 0) {
        MeasureStandardMark(point);
    } else {
        RemeasurePoint(point);
        // The measurement that the marks started may have closed the document.
        if (CAuto2DDoc* still = GetDocument())
            still->FlagClosePoints();
    }
}

void CAuto2DView::MeasureStandardMark(platform::Point click) {
    CAuto2DDoc* doc = GetDocument();
    if (m_dScale < kTinyScale) {
        ShowMeasureMessage(kMsgScaleTooSmall);
        return;
    }
    double x = 0.0, y = 0.0;
    ClientToImage(click, x, y);
    CAddMarkPointDlg dlg;
    dlg.m_dX = x;
    dlg.m_dY = y;
    dlg.m_nMarkNumber = doc->NextMarkNumber();
    // With four or more points and no number proposed, the click adds nothing. After OK the list
    // is empty, so the following click starts mark entry again.
    if (doc->GetPointCount() >= 4 && dlg.m_nMarkNumber == 0) {
        if (platform::ShowMessage(MeasureText(kMsgPointsExist), {},
                                  platform::PromptButtons::OkCancel) ==
            platform::PromptAnswer::Ok) {
            doc->DeleteAllPoints();
            doc->SetModifiedFlag(true);
        }
        doc->UpdateAllViews(nullptr);
        return;
    }
    // Below scale 1 a screen pixel spans more than one image pixel, so the fraction carries no
    // information: client 100 at scale 0.3 gives 333.33, used as 333. The dialog still shows the
    // untruncated values.
    if (m_dScale < 1.0) {
        x = std::trunc(x);
        y = std::trunc(y);
    }
    // Asks again after a number outside 1 to 4 or one already in use. Cancel or an added point
    // ends the loop.
    for (;;) {
        // Read anew in each round, so the choice stored after the previous OK is offered again,
        // also at the next click.
        dlg.m_nAutoAdjust = AutoAdjustSetting();
        if (dlg.DoModal() != platform::kIdOk)
            break;
        StoreAutoAdjustSetting(dlg.m_nAutoAdjust);
        const int mark = dlg.m_nMarkNumber;
        if (!IsMarkNumber(mark)) {
            ShowMeasureMessage(kMsgCheckMarkNumber);
            continue;
        }
        if (dlg.m_nAutoAdjust) {
            double cx = 0.0, cy = 0.0;
            if (doc->FindTargetCentre(x, y, cx, cy)) {
                doc->SetMarkTemplateSize(mark);
                if (doc->AddPoint(mark, cx, cy, kFlagValid, 0.0)) {
                    doc->SetModifiedFlag(true);
                    break;
                }
                ShowMeasureMessage(kMsgSameNumber);
                continue;
            }
            // Without a centre the clicked position is kept but flagged, and zero sizes mean the
            // mark has no search frame. The mode changes to remeasuring so that the next click can
            // correct the point.
            doc->markTemplateSize_[mark] = doc->markSearchSize_[mark] = 0;
            const bool added = doc->AddPoint(mark, x, y, kFlagNoCentre, 0.0);
            if (added)
                doc->SetModifiedFlag(true);
            else
                ShowMeasureMessage(kMsgSameNumber);
            doc->UpdateAllViews(nullptr);
            ShowMeasureMessage(kMsgNoCentre);
            doc->remeasureMode_ = 1;
            doc->standardMarkMode_ = 0;
            if (added)
                break;
            continue;
        }
        // Without adjustment the clicked position counts as valid as it stands; no target was
        // examined, so the mark gets no sizes.
        doc->markTemplateSize_[mark] = doc->markSearchSize_[mark] = 0;
        if (doc->AddPoint(mark, x, y, kFlagValid, 0.0)) {
            doc->SetModifiedFlag(true);
            break;
        }
        ShowMeasureMessage(kMsgSameNumber);
    }
    FinishStandardMarks(true);
}

void CAuto2DView::RemeasurePoint(platform::Point click) {
    CAuto2DDoc* doc = GetDocument();
    const platform::Point scroll = GetScrollPosition();
    // Kept in scrolled drawing units, as OnDraw expects, unlike the image position computed below.
    doc->lastClickX_ = click.x + scroll.x;
    doc->lastClickY_ = click.y + scroll.y;
    double x = 0.0, y = 0.0;
    ClientToImage(click, x, y);
    const CPoint2D* found = doc->NearestPoint(x, y);
    if (!found)
        return;
    // A copy, because the pointer refers into the point list, which changes below and may change
    // while a dialog is open.
    const CPoint2D nearest = *found;
    CentreOtherPane(nearest);
    CReMajorePointDlg dlg;
    dlg.m_dX = x;
    dlg.m_dY = y;
    dlg.m_nNumber = nearest.number;
    if (nearest.number < 0) {
        ShowMeasureMessage(kMsgRemeasureNumber);
        return;
    }
    if (m_dScale < 1.0) {
        x = std::trunc(x);
        y = std::trunc(y);
    }
    doc->selectedX_ = static_cast<int>(nearest.x);
    doc->selectedY_ = static_cast<int>(nearest.y);
    doc->showSelected_ = 1;
    const bool nearestIsMark = IsMarkNumber(nearest.number);
    for (;;) {
        doc->UpdateAllViews(nullptr);
        dlg.m_nAutoAdjust = AutoAdjustSetting();
        if (dlg.DoModal() != platform::kIdOk) {
            doc->showSelected_ = 0;
            doc->UpdateAllViews(nullptr);
            break;
        }
        StoreAutoAdjustSetting(dlg.m_nAutoAdjust);
        const int number = dlg.m_nNumber;
        // The number comes back from the dialog and may differ from the nearest point's, so it is
        // looked up again; an unknown number changes no point and asks once more.
        if (!doc->FindPoint(number)) {
            ShowMeasureMessage(kMsgRemeasureNotFound);
            doc->showSelected_ = 0;
            continue;
        }
        const int i = doc->IndexOfPoint(number);
        if (i == -1) {
            ShowMeasureMessage(kMsgNoPointInformation);
            return;
        }
        // Only the marks 1 to 4 have template and search sizes.
        const auto clearSizes = [&] {
            if (nearestIsMark && IsMarkNumber(number))
                doc->markTemplateSize_[number] = doc->markSearchSize_[number] = 0;
        };
        if (!dlg.m_nAutoAdjust) {
            clearSizes();
            // Moves the selection cross to the position about to be replaced, so this must be read
            // before SetPointAt.
            doc->selectedX_ = static_cast<int>(doc->Points()[i].x);
            doc->selectedY_ = static_cast<int>(doc->Points()[i].y);
            doc->UpdateAllViews(nullptr);
            doc->SetPointAt(i, CPoint2D(number, x, y, kFlagValid, 0.0));
        } else {
            double cx = 0.0, cy = 0.0;
            // A failed search still replaces the point, with the clicked position and the
            // no-centre flag, and ends the loop instead of asking again.
            if (!doc->FindTargetCentre(x, y, cx, cy)) {
                clearSizes();
                doc->SetPointAt(i, CPoint2D(number, x, y, kFlagNoCentre, 0.0));
                doc->showSelected_ = 0;
                doc->UpdateAllViews(nullptr);
                doc->SetModifiedFlag(true);
                ShowMeasureMessage(kMsgNoCentre);
                break;
            }
            if (nearestIsMark)
                doc->SetMarkTemplateSize(number);
            doc->SetPointAt(i, CPoint2D(number, cx, cy, kFlagValid, 0.0));
        }
        // While no more than four points exist, correcting a mark returns to mark entry, so the
        // next click can add a mark that is still absent.
        if (doc->GetPointCount() <= 4 && nearestIsMark) {
            doc->standardMarkMode_ = 1;
            doc->remeasureMode_ = 0;
        }
        doc->SetModifiedFlag(true);
        doc->UpdateAllViews(nullptr);
        break;
    }
    doc->lastClickX_ = doc->lastClickY_ = -1;
    doc->showSelected_ = 0;
    doc->UpdateAllViews(nullptr);
    // Passes false because OnLButtonDown flags close points itself afterwards, if the document is
    // still there.
    FinishStandardMarks(false);
}

void CAuto2DView::FinishStandardMarks(bool flagClosePoints) {
    CAuto2DDoc* doc = GetDocument();
    doc->UpdateAllViews(nullptr);
    if (flagClosePoints)
        doc->FlagClosePoints();
    // Exactly four valid points start the measurement. With three the user goes on clicking, and
    // with a whole measured sheet a corrected point does not start it again.
    if (doc->CountValidPoints() != 4)
        return;
    // Four valid points are not enough if their numbers are, say, 1, 2, 3 and 7: each mark must be
    // present.
    for (int k = 1; k <= 4; ++k) {
        if (!doc->FindPoint(k)) {
            ShowMeasureMessage(kMsgCheckMarkNumber);
            return;
        }
    }
    if (doc->CheckMarkTemplates()) {
        // Nothing may use the document after this call, since the measurement can close it.
        doc->MeasureFromStandardMarks();
        return;
    }
    // When the template check fails, all points go and the marks have to be entered from the
    // beginning.
    doc->DeleteAllPoints();
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr);
}

void CAuto2DView::CentreOtherPane(const CPoint2D& point) {
    const CAuto2DDoc* doc = GetDocument();
    const std::vector<platform::View*>& views = doc->GetViews();
    // Only the second view in the document's list is moved; an action in that view itself scrolls
    // nothing.
    if (views.size() < 2 || views[1] == this)
        return;
    auto* other = dynamic_cast<CAuto2DView*>(views[1]);
    if (!other)
        return;
    // Uses the other pane's window and scale, as its zoom can differ: image x 1000 at its scale
    // 0.5 in a width of 400 scrolls to 300.
    const platform::Rect client = other->GetClientRect();
    other->ScrollToPosition(
        platform::Point{static_cast<int>(point.x * other->m_dScale) - client.Width() / 2,
                        static_cast<int>(point.y * other->m_dScale) - client.Height() / 2});
}

void CAuto2DView::OnRButtonDown(unsigned flags, platform::Point point) {
    if (!GetDocument() || InImageCalibrationMode() || flags != platform::MK_RBUTTON)
        return;
    // Remembered in client coordinates for the menu commands; ClientToImage applies scroll offset
    // and scale when the deletion runs.
    m_dRightClickX = point.x;
    m_dRightClickY = point.y;
    ShowContextMenu(point);
}

void CAuto2DView::ShowContextMenu(platform::Point click) {
    const platform::MenuItem* popup = platform::GetSubMenu(kIdrMenu, kContextPopup);
    if (!popup)
        return;
    // The main frame receives the chosen command when there is one; the view is the fallback.
    platform::MessageWindow* owner = this;
    if (platform::Application* app = platform::Application::Get())
        if (platform::MdiFrame* main = app->main_window())
            owner = main;
    platform::TrackPopupMenu(*popup, platform::TPM_LEFTALIGN | platform::TPM_LEFTBUTTON,
                             platform::ClientToScreen(this, click), owner);
}

// ---- commands

void CAuto2DView::OnRemeasurePoint() {
    // Negative coordinates stand for no right click so far. The command itself only sets the mode;
    // the point is measured at the next left click.
    if (m_dRightClickX < 0 || m_dRightClickY < 0) {
        ShowMeasureMessage(kMsgRightClickRemeasure);
        return;
    }
    if (m_dScale < kTinyScale) {
        ShowMeasureMessage(kMsgScaleTooSmall);
        return;
    }
    CAuto2DDoc* doc = GetDocument();
    doc->remeasureMode_ = 1;
    doc->standardMarkMode_ = 0;
    doc->UpdateAllViews(nullptr);
}

void CAuto2DView::OnMeasureStandardMarks() {
    CAuto2DDoc* doc = GetDocument();
    if (!doc->HasImage()) {
        ShowMeasureMessage(kMsgNoImageData);
        return;
    }
    doc->standardMarkMode_ = 1;
    doc->remeasureMode_ = 0;
    doc->UpdateAllViews(nullptr);
}

void CAuto2DView::OnDeletePoint() {
    if (m_dRightClickX < 0 || m_dRightClickY < 0) {
        ShowMeasureMessage(kMsgRightClickDelete);
        return;
    }
    if (m_dScale < kTinyScale) {
        ShowMeasureMessage(kMsgScaleTooSmall);
        return;
    }
    CAuto2DDoc* doc = GetDocument();
    double x = 0.0, y = 0.0;
    ClientToImage(
        platform::Point{static_cast<int>(m_dRightClickX), static_cast<int>(m_dRightClickY)}, x, y);
    const CPoint2D* found = doc->NearestPoint(x, y);
    if (!found)
        return;
    // Copied because the list can change before the values are used for the dialog.
    const CPoint2D point = *found;
    CentreOtherPane(point);
    doc->selectedX_ = static_cast<int>(point.x);
    doc->selectedY_ = static_cast<int>(point.y);
    doc->showSelected_ = 1;
    doc->UpdateAllViews(nullptr);
    CDelPointDlg dlg;
    dlg.m_nNumber = point.number;
    dlg.m_dX = point.x;
    dlg.m_dY = point.y;
    // The dialog works on its own copy of the points, so nothing in the document changes until OK.
    for (const CPoint2D& p : doc->Points())
        dlg.m_points.emplace_back(p.number, p.x, p.y, p.flag, 0.0);
    if (dlg.DoModal() == platform::kIdOk) {
        // The number may have been changed in the dialog, so the index is looked up from it and
        // not from the point that was clicked.
        const int i = doc->IndexOfPoint(dlg.m_nNumber);
        if (i < 0) {
            ShowMeasureMessage(kMsgNoPointInformation);
        } else {
            doc->RemovePointAt(i);
            // Runs after the removal so that closeness is judged on the remaining points.
            doc->FlagClosePoints();
            doc->SetModifiedFlag(true);
        }
    }
    doc->showSelected_ = 0;
    doc->UpdateAllViews(nullptr);
}

void CAuto2DView::OnContrastAdjustment() {
    CBundleApp* app = GetBundleApp();
    if (!app || app->m_currentImagePath.empty()) {
        ShowMeasureMessage(kMsgNoCurrentImage);
        return;
    }
    // The adjustment applies to the application's current image, which can belong to another
    // document than this view's; this view's document is used only if that one is not found.
    CAuto2DDoc* doc = dynamic_cast<CAuto2DDoc*>(app->FindImageDocument(app->m_currentImagePath));
    if (!doc)
        doc = GetDocument();
    CGammaDlg dlg;
    dlg.SetDocument(doc);
    if (dlg.DoModal() != platform::kIdOk) {
        // Any answer but OK loads the photograph again from its path, which replaces the image the
        // dialog was working on.
        doc->OpenImage(doc->imagePath_);
        doc->UpdateAllViews(nullptr);
    }
}

}  // namespace lensfit
