/*
 * Keeps a window's picture in a backing image that outlives single paint events. Invalidate and
 * size changes set the pending flags; the next paint or UpdateWindow then runs OnPrepareDC and
 * OnDraw into the image and shows it, while a ClientDC draws into it directly.
 */
#include "platform/ui/canvas.h"

#include <QPainter>
#include <QResizeEvent>

namespace platform {

Canvas::Canvas(QWidget* parent) : QWidget(parent), MessageWindow(this) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    backing_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    backing_.fill(ToQColor(background_));
}

QImage& Canvas::backing() {
    SyncBacking();
    return backing_;
}

void Canvas::SyncBacking() {
    // At least 1 by 1, because QPainter cannot paint on a null image.
    const QSize want(std::max(1, width()), std::max(1, height()));
    if (backing_.size() == want)
        return;
    QImage next(want, QImage::Format_RGB32);
    next.fill(ToQColor(background_));
    {
        QPainter p(&next);
        p.drawImage(0, 0, backing_);
    }
    backing_ = next;
    Invalidate(true);
}

void Canvas::Invalidate(bool erase) {
    draw_pending_ = true;
    erase_pending_ = erase_pending_ || erase;
    update();
}

void Canvas::UpdateWindow() {
    SyncBacking();
    if (draw_pending_)
        Redraw();
    repaint();
}

void Canvas::OnDraw(DC&) {}
void Canvas::OnPrepareDC(DC&) {}

void Canvas::Redraw() {
    if (erase_pending_)
        backing_.fill(ToQColor(background_));
    // Cleared before OnDraw, so an Invalidate made while drawing stays pending for the next paint.
    draw_pending_ = erase_pending_ = false;
    DC dc(&backing_, kScreenDpi);
    OnPrepareDC(dc);
    OnDraw(dc);
}

void Canvas::paintEvent(QPaintEvent*) {
    SyncBacking();
    if (draw_pending_)
        Redraw();
    QPainter p(this);
    p.drawImage(0, 0, backing_);
}

void Canvas::resizeEvent(QResizeEvent*) {
    SyncBacking();
}

ClientDC::ClientDC(Canvas* canvas) : DC(&canvas->backing(), kScreenDpi), canvas_(canvas) {}

ClientDC::~ClientDC() {
    End();
    // Asks for update and not Invalidate: a full redraw would wipe what was just drawn.
    canvas_->update();
}

}  // namespace platform
