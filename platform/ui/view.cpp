/*
 * Turns Qt widget events into message-style virtual calls and keeps each view's picture in an
 * image that paint events copy to the window. Invalidation collects regions in dirty_ and erase_;
 * a paint or UpdateWindow first fits the image to the client size, then lets OnDraw redraw those
 * regions. The scrolling view adds bars and a device-pixel offset, which it applies as the
 * viewport origin before OnDraw. Bar actions, wheel turns and ScrollToPosition meet in OnScrollBy,
 * which clamps the offset and invalidates the view.
 */
#include "platform/ui/view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"

namespace platform {

namespace {

// One capture holder is shared by all views. The QPointer turns null by itself when the view is
// destroyed, so it can't dangle.
QPointer<View>& CaptureView() {
    static QPointer<View> view;
    return view;
}

unsigned Flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    unsigned f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Floors rather than casts, because a captured mouse may be left of or above the view: -0.5 must
// become -1, outside, where a cast would give 0, inside.
Point ClientPoint(const QPointF& p) {
    return Point{int(std::floor(p.x())), int(std::floor(p.y()))};
}

QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

// ---- View ----

View::View(QWidget* parent) : QWidget(parent), MessageWindow(this) {
    // Qt then skips filling the widget before a paint, which would flicker, as paintEvent copies
    // finished pixels over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down, and neither OnSetCursor nor
    // OnMouseMove would run on a plain hover.
    setMouseTracking(true);
    EnsureInputFilter();
    // Starts with one dirty pixel so that a painter always has a real image; the first SyncBacking
    // replaces it with one of the client's size.
    backing_ = QImage(1, 1, QImage::Format_RGB32);
    backing_.fill(ToQColor(background_));
    dirty_ = erase_ = QRegion(0, 0, 1, 1);
}

View::~View() {
    // Both links are cut while the object is still a View: the mouse grab ends, and the document
    // drops its pointer before it would dangle.
    if (CaptureView() == this)
        ReleaseCapture();
    if (document_)
        document_->RemoveView(this);
}

// Walks up the parents to the nearest child frame, so widgets in between, such as splitters, don't
// matter.
MdiChildFrame* View::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<MdiChildFrame*>(w))
            return f;
    return nullptr;
}

void View::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void View::OnUpdate(View*, LParam, void*) {
    Invalidate(true);
}

void View::OnActivateView(bool, View*, View*) {}

void View::OnRemoveFromDocument(Document&) {}

void View::OnDraw(DC&) {}

// With an unknown page count, page 1 prints and the call for page 2 clears continue_printing,
// which ends the job. A view with more pages overrides this and sets the flag itself.
void View::OnPrepareDC(DC&, PrintInfo* info) {
    if (info && info->max_page == PrintInfo::kUnknownMaxPage && info->current_page > 1)
        info->continue_printing = false;
}

bool View::OnPreparePrinting(PrintInfo&) {
    return true;
}
void View::OnBeginPrinting(DC&, PrintInfo&) {}
void View::OnPrint(DC& dc, PrintInfo&) {
    OnDraw(dc);
}
void View::OnEndPrinting(DC&, PrintInfo&) {}
void View::OnEndPrintPreview() {}

void View::OnFilePrint() {
    PrintWithDialog(*this, this);
}

void View::OnFilePrintDirect() {
    PrintToDefaultPrinter(*this);
}

void View::OnFilePrintPreview() {
    PrintPreview(*this, this);
}

void View::EnablePrintCommands() {
    OnCommand(cmd::kFilePrint, [this] { OnFilePrint(); });
    OnCommand(cmd::kFilePrintDirect, [this] { OnFilePrintDirect(); });
    OnCommand(cmd::kFilePrintPreview, [this] { OnFilePrintPreview(); });
}

// The view's own handlers win over the document's for the same id; a view without a document
// reports the command as unhandled.
bool View::OnCmdMsg(unsigned id, CmdUI* ui) {
    if (DispatchOwn(id, ui))
        return true;
    return document_ && document_->OnCmdMsg(id, ui);
}

QImage& View::backing() {
    SyncBacking();
    return backing_;
}

void View::SyncBacking() {
    const QSize client = ClientSize();
    // At least 1 by 1, since a QImage with a zero side is null and can't be painted on: a client
    // of 300 by 0 gets an image of 300 by 1.
    const QSize want(std::max(1, client.width()), std::max(1, client.height()));
    if (backing_.size() == want)
        return;
    QImage next(want, QImage::Format_RGB32);
    next.fill(ToQColor(background_));
    {
        // The old picture is kept at the top left, so drawing code that reads the image before the
        // next redraw still finds it. The inner block ends the painter before the image is
        // assigned.
        QPainter p(&next);
        p.drawImage(0, 0, backing_);
    }
    backing_ = next;
    // Must follow the assignment: a whole-view invalidation takes its rectangle from backing_, and
    // would mark the old size if made earlier.
    Invalidate(true);
}

void View::Invalidate(bool erase) {
    InvalidateRect(nullptr, erase);
}

// Records the area twice: dirty_ and erase_ tell Redraw what to draw, and update() makes Qt send
// the paint event. A call with erase false leaves an erase already pending for the same area in
// force.
void View::InvalidateRect(const Rect* rect, bool erase) {
    QRegion r = rect ? QRegion(ToQRect(*rect)) : QRegion(backing_.rect());
    dirty_ += r;
    if (erase)
        erase_ += r;
    if (rect)
        update(ToQRect(*rect));
    else
        update();
    OnInvalidated();
}

void View::InvalidateRgn(const Region* region, bool erase) {
    if (!region) {
        Invalidate(erase);
        return;
    }
    dirty_ += region->qt();
    if (erase)
        erase_ += region->qt();
    update(region->qt());
    OnInvalidated();
}

// Takes the area off the pending work but doesn't cancel Qt's paint event, which then only copies
// the image as it stands.
void View::ValidateRect(const Rect* rect) {
    if (!rect) {
        dirty_ = erase_ = QRegion();
        return;
    }
    dirty_ -= QRegion(ToQRect(*rect));
    erase_ -= QRegion(ToQRect(*rect));
}

Rect View::GetUpdateRect() const {
    // Clipped to the image, as callers may invalidate beyond it. With nothing pending the bounding
    // rectangle is empty and the result is 0, 0, 0, 0.
    QRect r = (dirty_ & QRegion(backing_.rect())).boundingRect();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Redraws the image itself before asking for the repaint, because Qt sends no paint event to a
// hidden widget. For a visible one, paintEvent then finds dirty_ empty and only copies.
void View::UpdateWindow() {
    SyncBacking();
    if (!dirty_.isEmpty())
        Redraw();
    repaint();
}

Rect View::GetClientRect() const {
    QSize s = ClientSize();
    return Rect{0, 0, s.width(), s.height()};
}

void View::Redraw() {
    const QRegion area = dirty_ & QRegion(backing_.rect());
    const QRegion erase = erase_ & area;
    // Cleared before OnDraw runs, so that an invalidation made while drawing stays pending for the
    // next paint instead of being wiped afterwards.
    dirty_ = erase_ = QRegion();
    if (area.isEmpty())
        return;
    if (!erase.isEmpty()) {
        QPainter p(&backing_);
        for (const QRect& r : erase)
            p.fillRect(r, ToQColor(background_));
    }
    DC dc(&backing_, kScreenDpi);
    // Only the invalid part is drawn, as a paint's update region clips it.
    Region r;
    for (const QRect& rc : area) {
        // QRect's right() and bottom() are the last pixels inside, while Rect's are one past them:
        // left 10 and width 20 give right() 29, so 30 goes into the Rect.
        Region part = Region::FromRect(Rect{rc.left(), rc.top(), rc.right() + 1, rc.bottom() + 1});
        r.Combine(r, part, RGN_OR);
    }
    dc.SelectClipRgn(&r);
    OnPrepareDC(dc, nullptr);
    OnDraw(dc);
}

void View::paintEvent(QPaintEvent* e) {
    SyncBacking();
    if (!dirty_.isEmpty())
        Redraw();
    // Copies just the part Qt asks for. When a window is merely uncovered, dirty_ is empty and the
    // pixels come from the image without a call to OnDraw.
    QPainter p(this);
    const QRect area = e->rect() & backing_.rect();
    p.drawImage(area.topLeft(), backing_, area);
}

void View::resizeEvent(QResizeEvent*) {
    SyncBacking();
    QSize s = ClientSize();
    OnSize(s.width(), s.height());
}

// Takes the capture from another view first. A hidden view becomes the holder without a grab,
// since Qt can grab the mouse only for a visible widget.
void View::SetCapture() {
    if (CaptureView() && CaptureView() != this)
        CaptureView()->releaseMouse();
    CaptureView() = this;
    if (isVisible())
        grabMouse();
}

void View::ReleaseCapture() {
    if (View* v = CaptureView()) {
        // The holder is cleared before the grab ends, so code that runs during releaseMouse
        // already sees HasCapture() as false.
        CaptureView() = nullptr;
        v->releaseMouse();
    }
}

bool View::HasCapture() const {
    return CaptureView() == this;
}

// Falls back to the class cursor when OnSetCursor returns false. It is set both on the widget and
// through platform::SetCursor, so the two agree.
void View::RefreshCursor() {
    if (!OnSetCursor(1 /* HTCLIENT */)) {
        setCursor(class_cursor_.qt());
        platform::SetCursor(class_cursor_);
    }
}

void View::OnLButtonDown(unsigned, Point) {}
void View::OnLButtonUp(unsigned, Point) {}
// A double click takes the place of the second press in Qt, so by default it counts as a press;
// otherwise a view without a double-click handler would miss every second fast click.
void View::OnLButtonDblClk(unsigned flags, Point p) {
    OnLButtonDown(flags, p);
}
void View::OnRButtonDown(unsigned, Point) {}
void View::OnRButtonUp(unsigned, Point) {}
void View::OnRButtonDblClk(unsigned flags, Point p) {
    OnRButtonDown(flags, p);
}
void View::OnMButtonDown(unsigned, Point) {}
void View::OnMButtonUp(unsigned, Point) {}
void View::OnMButtonDblClk(unsigned flags, Point p) {
    OnMButtonDown(flags, p);
}
void View::OnMouseMove(unsigned, Point) {}
bool View::OnMouseWheel(unsigned, int, Point) {
    return false;
}
void View::OnMouseLeave() {}
bool View::OnSetCursor(unsigned) {
    return false;
}
void View::OnContextMenu(Point) {}
void View::OnKeyDown(unsigned, unsigned, unsigned) {}
void View::OnKeyUp(unsigned, unsigned, unsigned) {}
void View::OnChar(unsigned, unsigned, unsigned) {}
void View::OnSetFocus() {}
void View::OnKillFocus() {}
void View::OnSize(int, int) {}

void View::mousePressEvent(QMouseEvent* e) {
    // Qt's buttons() already includes the button going down here, so OnLButtonDown sees
    // MK_LBUTTON; in mouseReleaseEvent the released button is no longer in it.
    const unsigned flags = Flags(e->buttons(), e->modifiers());
    const Point p = ClientPoint(e->position());
    if (focusPolicy() != Qt::NoFocus) {
        // A click in a view gives it the keyboard also when another window had it: the
        // view's picture may sit on a surface that takes no focus, and no window manager
        // need be there to move it.
        if (!window()->isActiveWindow())
            window()->activateWindow();
        setFocus(Qt::MouseFocusReason);
    }
    switch (e->button()) {
        case Qt::LeftButton:
            OnLButtonDown(flags, p);
            break;
        case Qt::RightButton:
            OnRButtonDown(flags, p);
            break;
        case Qt::MiddleButton:
            OnMButtonDown(flags, p);
            break;
        default:
            break;
    }
}

void View::mouseReleaseEvent(QMouseEvent* e) {
    const unsigned flags = Flags(e->buttons(), e->modifiers());
    const Point p = ClientPoint(e->position());
    switch (e->button()) {
        case Qt::LeftButton:
            OnLButtonUp(flags, p);
            break;
        case Qt::RightButton:
            OnRButtonUp(flags, p);
            // The context menu follows the right button's release, in screen points.
            OnContextMenu(ClientToScreen(this, p));
            break;
        case Qt::MiddleButton:
            OnMButtonUp(flags, p);
            break;
        default:
            break;
    }
}

void View::mouseDoubleClickEvent(QMouseEvent* e) {
    const unsigned flags = Flags(e->buttons(), e->modifiers());
    const Point p = ClientPoint(e->position());
    switch (e->button()) {
        case Qt::LeftButton:
            OnLButtonDblClk(flags, p);
            break;
        case Qt::RightButton:
            OnRButtonDblClk(flags, p);
            break;
        case Qt::MiddleButton:
            OnMButtonDblClk(flags, p);
            break;
        default:
            break;
    }
}

void View::mouseMoveEvent(QMouseEvent* e) {
    // The cursor is settled before the move handler runs, so a cursor the handler sets through
    // setCursor isn't overwritten by the same move.
    RefreshCursor();
    OnMouseMove(Flags(e->buttons(), e->modifiers()), ClientPoint(e->position()));
}

void View::wheelEvent(QWheelEvent* e) {
    const QPointF g = e->globalPosition();
    const int delta = e->angleDelta().y();
    // An ignored event goes on to the parent widget, so a view that returns false lets an
    // enclosing one scroll.
    if (OnMouseWheel(Flags(e->buttons(), e->modifiers()), delta, Point{int(g.x()), int(g.y())}))
        e->accept();
    else
        e->ignore();
}

void View::leaveEvent(QEvent*) {
    OnMouseLeave();
}

void View::keyPressEvent(QKeyEvent* e) {
    // Bit 14 (0x4000) marks auto-repeat, for OnKeyDown and OnChar alike.
    const unsigned repeat = e->isAutoRepeat() ? 1u << 14 : 0u;
    if (unsigned vk = VirtualKeyOf(*e))
        OnKeyDown(vk, 1, repeat);
    const QString text = e->text();
    // A key may yield both calls, OnKeyDown first. Going through UCS-4 makes a surrogate pair one
    // OnChar. Control characters other than Enter, Backspace, Tab and Escape are dropped: Ctrl+C,
    // whose text is 0x03, arrives only as a key.
    for (char32_t c : text.toUcs4())
        if ((c >= 0x20 && c != 0x7F) || c == '\r' || c == '\b' || c == '\t' || c == 0x1B)
            OnChar(unsigned(c), 1, repeat);
}

void View::keyReleaseEvent(QKeyEvent* e) {
    if (unsigned vk = VirtualKeyOf(*e))
        OnKeyUp(vk, 1, 0xC000);
}

void View::contextMenuEvent(QContextMenuEvent* e) {
    // Mouse-made menus come from the right button's release above; this is the key.
    if (e->reason() != QContextMenuEvent::Mouse)
        OnContextMenu(Point{e->globalPos().x(), e->globalPos().y()});
}

void View::focusInEvent(QFocusEvent*) {
    // The frame learns of its active view before OnSetFocus runs, so that handler can already rely
    // on it. Views outside a child frame skip this.
    if (MdiChildFrame* f = GetParentFrame())
        f->SetActiveView(this);
    OnSetFocus();
}

void View::focusOutEvent(QFocusEvent*) {
    OnKillFocus();
}

// ---- ScrollView ----

ScrollView::ScrollView(QWidget* parent)
    : View(parent),
      hbar_(new QScrollBar(Qt::Horizontal, this)),
      vbar_(new QScrollBar(Qt::Vertical, this)) {
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setFocusPolicy(Qt::NoFocus);
        QObject::connect(bar, &QScrollBar::actionTriggered, this,
                         [this, bar](int action) { BarAction(bar, action); });
        // The end of a thumb drag. The base OnScroll leaves the position alone for
        // SB_THUMBPOSITION, as tracking has already moved it; an override may act on it.
        // UpdateBars then puts the thumb where the view really is.
        QObject::connect(bar, &QScrollBar::sliderReleased, this, [this, bar] {
            unsigned code = SB_THUMBPOSITION;
            unsigned pos = unsigned(bar->sliderPosition());
            OnScroll(bar == hbar_ ? MakeScrollCode(code, SB_NONE) : MakeScrollCode(SB_NONE, code),
                     pos);
            UpdateBars();
        });
    }
    UpdateBars();
}

// The context has no image; it serves only to convert logical units under the view's mapping mode.
Size ScrollView::DeviceTotal() const {
    DC dc(nullptr, kScreenDpi);
    dc.SetMapMode(map_mode_);
    return dc.LPtoDP(total_);
}

// A page size that isn't positive falls back to the client size, for each direction on its own.
Size ScrollView::DevicePage() const {
    DC dc(nullptr, kScreenDpi);
    dc.SetMapMode(map_mode_);
    Size s = dc.LPtoDP(page_);
    QSize c = ClientSize();
    return Size{s.cx > 0 ? s.cx : c.width(), s.cy > 0 ? s.cy : c.height()};
}

// Without a positive line size, a line is a tenth of the page, and at least one pixel so that
// arrows still move: a 250-pixel page gives 25, a 6-pixel page gives 1.
Size ScrollView::DeviceLine() const {
    DC dc(nullptr, kScreenDpi);
    dc.SetMapMode(map_mode_);
    Size s = dc.LPtoDP(line_);
    Size page = DevicePage();
    return Size{s.cx > 0 ? s.cx : std::max(1, page.cx / 10),
                s.cy > 0 ? s.cy : std::max(1, page.cy / 10)};
}

void ScrollView::SetScrollSizes(int map_mode, Size total, Size page, Size line) {
    map_mode_ = map_mode;
    total_ = Size{std::max(0, total.cx), std::max(0, total.cy)};
    page_ = page;
    line_ = line;
    UpdateBars();
    Invalidate(true);
}

QSize ScrollView::ClientSize() const {
    int w = width(), h = height();
    // Asks isHidden, not isVisible: before the window is shown no child is visible, yet a bar that
    // will appear must already count.
    if (hbar_ && !hbar_->isHidden())
        h -= hbar_->height();
    if (vbar_ && !vbar_->isHidden())
        w -= vbar_->width();
    return QSize(std::max(0, w), std::max(0, h));
}

Point ScrollView::MaxPosition() const {
    Size total = DeviceTotal();
    QSize c = ClientSize();
    // The furthest offset that still fills the window: a total of 1000 in a client of 300 gives
    // 700. Contents smaller than the client give 0, so that direction can't scroll.
    return Point{std::max(0, total.cx - c.width()), std::max(0, total.cy - c.height())};
}

void ScrollView::UpdateBars() {
    if (!hbar_ || !vbar_)
        return;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const Size total = DeviceTotal();
    bool need_h = total.cx > width();
    bool need_v = total.cy > height();
    // A bar takes room from the other direction and may make that one needed too.
    if (need_h && !need_v)
        need_v = total.cy > height() - extent;
    // At most one of these two checks can apply. With a 200 by 200 view, 15-pixel bars and a total
    // of 250 by 190, the horizontal bar leaves 185 rows, so 190 now needs a vertical bar as well.
    if (need_v && !need_h)
        need_h = total.cx > width() - extent;
    // Visibility is set before ClientSize and MaxPosition are used, since both depend on which
    // bars are hidden.
    hbar_->setVisible(need_h);
    vbar_->setVisible(need_v);
    const QSize c = ClientSize();
    hbar_->setGeometry(0, height() - extent, c.width(), extent);
    vbar_->setGeometry(width() - extent, 0, extent, c.height());
    const Point max = MaxPosition();
    // A larger window or smaller contents lower the maximum, so the old offset is pulled back into
    // range before the bars receive it.
    device_pos_.x = std::clamp(device_pos_.x, 0, max.x);
    device_pos_.y = std::clamp(device_pos_.y, 0, max.y);
    const Size page = DevicePage(), line = DeviceLine();
    // Keeps valueChanged from reaching listeners while range and value are only being brought in
    // line with the view.
    QSignalBlocker bh(hbar_), bv(vbar_);
    hbar_->setRange(0, max.x);
    vbar_->setRange(0, max.y);
    hbar_->setPageStep(std::max(1, page.cx));
    vbar_->setPageStep(std::max(1, page.cy));
    hbar_->setSingleStep(std::max(1, line.cx));
    vbar_->setSingleStep(std::max(1, line.cy));
    hbar_->setValue(device_pos_.x);
    vbar_->setValue(device_pos_.y);
}

void ScrollView::BarAction(QScrollBar* bar, int action) {
    unsigned code;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        default:
            return;
    }
    // Qt emits actionTriggered after moving sliderPosition but before taking it as the value, so
    // the position set at the end of this method is the one the bar keeps.
    const unsigned pos = unsigned(bar->sliderPosition());
    OnScroll(bar == hbar_ ? MakeScrollCode(code, SB_NONE) : MakeScrollCode(SB_NONE, code), pos);
    // The view's position, not the bar's own arithmetic, decides where the thumb sits
    // (a view may ignore a code); a drag keeps the thumb under the mouse.
    if (action != QAbstractSlider::SliderMove)
        bar->setSliderPosition(bar == hbar_ ? device_pos_.x : device_pos_.y);
}

bool ScrollView::OnScroll(unsigned code, unsigned pos, bool do_scroll) {
    const Size page = DevicePage(), line = DeviceLine();
    const Point max = MaxPosition();
    // Computes a wanted offset without clamping. SB_NONE and codes without a case keep the current
    // one, which leaves that direction still. From offset 10 with a line of 25, SB_LINEUP gives
    // -15, which OnScrollBy stops at 0.
    auto step = [&](unsigned c, int now, int pg, int ln, int mx) {
        switch (c) {
            case SB_TOP:
                return 0;
            case SB_BOTTOM:
                return mx;
            case SB_LINEUP:
                return now - ln;
            case SB_LINEDOWN:
                return now + ln;
            case SB_PAGEUP:
                return now - pg;
            case SB_PAGEDOWN:
                return now + pg;
            case SB_THUMBTRACK:
                return int(pos);
            default:
                return now;
        }
    };
    // One code word carries both directions: MakeScrollCode(SB_NONE, SB_LINEDOWN) is 0x01FF, so x
    // gets 0xFF and stays, and y gets 1 and moves down a line.
    const int x = step(code & 0xFF, device_pos_.x, page.cx, line.cx, max.x);
    const int y = step(code >> 8 & 0xFF, device_pos_.y, page.cy, line.cy, max.y);
    return OnScrollBy(Size{x - device_pos_.x, y - device_pos_.y}, do_scroll);
}

bool ScrollView::OnScrollBy(Size d, bool do_scroll) {
    const Point max = MaxPosition();
    const Point next{std::clamp(device_pos_.x + d.cx, 0, max.x),
                     std::clamp(device_pos_.y + d.cy, 0, max.y)};
    // Compared after clamping: at 690 of 700 a step of 30 ends at 700 and counts, but the next one
    // changes nothing and returns false.
    if (next == device_pos_)
        return false;
    if (!do_scroll)
        return true;
    device_pos_ = next;
    {
        QSignalBlocker bh(hbar_), bv(vbar_);
        hbar_->setValue(device_pos_.x);
        vbar_->setValue(device_pos_.y);
    }
    Invalidate(true);
    return true;
}

// The helper context has no viewport offset, so this is a pure unit conversion; in modes with y
// up, a view scrolled down reports a negative y.
Point ScrollView::GetScrollPosition() const {
    DC dc(nullptr, kScreenDpi);
    dc.SetMapMode(map_mode_);
    return dc.DPtoLP(device_pos_);
}

void ScrollView::ScrollToPosition(Point logical) {
    DC dc(nullptr, kScreenDpi);
    dc.SetMapMode(map_mode_);
    Point d = dc.LPtoDP(logical);
    // Goes through OnScrollBy for the clamping, and so that an override there sees these scrolls
    // as well.
    OnScrollBy(Size{d.x - device_pos_.x, d.y - device_pos_.y});
}

void ScrollView::OnPrepareDC(DC& dc, PrintInfo* info) {
    dc.SetMapMode(map_mode_);
    // The negative origin shifts the contents: at offset 120, the contents' pixel row 120 lands on
    // client row 0. Printed pages skip it, or they would depend on how far the screen is scrolled.
    if (!dc.IsPrinting())
        dc.SetViewportOrg(-device_pos_.x, -device_pos_.y);
    View::OnPrepareDC(dc, info);
}

bool ScrollView::OnMouseWheel(unsigned flags, int delta, Point) {
    // Three lines a notch, as the desktop's default; Ctrl or a missing vertical bar
    // scrolls sideways.
    const Size line = DeviceLine();
    // Whole notches only: a delta of 60 gives 0 and goes unhandled. One notch away from the user
    // is 120, so with a 20-pixel line the view moves by -60, towards the top.
    const int notches = delta / 120;
    if (notches == 0)
        return false;
    if ((flags & MK_CONTROL) || vbar_->isHidden())
        return OnScrollBy(Size{-notches * 3 * line.cx, 0});
    return OnScrollBy(Size{0, -notches * 3 * line.cy});
}

void ScrollView::resizeEvent(QResizeEvent* e) {
    // The bars come first, as the base sizes the image and reports OnSize from ClientSize, which
    // depends on them.
    UpdateBars();
    View::resizeEvent(e);
}

// ---- ClientDC ----

ClientDC::ClientDC(View* view) : DC(&view->backing(), kScreenDpi), view_(view) {}

// Painting ends before the window is told to copy the image. A plain update() leaves dirty_ alone,
// so OnDraw isn't run over what was just drawn. The view must outlive this object.
ClientDC::~ClientDC() {
    End();
    view_->update();
}

}  // namespace platform
