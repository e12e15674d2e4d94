// A window with a backing image that stands for its screen. Painting draws into the
// image (OnDraw through a paint context) and shows it; a client context draws into
// the same image at any time, XOR included, and the window shows the change at its
// next repaint, so rubber bands and progressive drawing work as the programs expect.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/ui/device_context.h"
#include "platform/ui/window.h"

namespace platform {

class Canvas : public QWidget, public MessageWindow {
public:
    explicit Canvas(QWidget* parent = nullptr);

    // The image of the window's client area (its size follows the window's).
    QImage& backing();
    // Asks for OnDraw at the next repaint; `erase` fills with the background first.
    void Invalidate(bool erase = true);
    // Repaints now when a repaint is pending.
    void UpdateWindow();
    Rect GetClientRect() const { return Rect{0, 0, width(), height()}; }
    void set_background(ColorRef c) { background_ = c; }
    ColorRef background() const { return background_; }

protected:
    // The view's drawing, in the context prepared by OnPrepareDC.
    virtual void OnDraw(DC& dc);
    virtual void OnPrepareDC(DC& dc);

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Redraw();
    // Matches the image to the window's size, keeping what it shows.
    void SyncBacking();

    QImage backing_;
    ColorRef background_ = Rgb(255, 255, 255);
    bool draw_pending_ = true;
    bool erase_pending_ = true;
};

// Draws on a canvas outside painting; the window shows it at its next repaint.
class ClientDC : public DC {
public:
    explicit ClientDC(Canvas* canvas);
    ~ClientDC() override;

private:
    Canvas* canvas_;
};

}  // namespace platform
