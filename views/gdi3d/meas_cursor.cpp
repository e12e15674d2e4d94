/*
 * Paints a two-cross mark straight onto a window through client DCs and keeps the pixels it covers
 * in four off-screen strips. Attach makes the strips; Draw erases the old mark, saves the
 * background, paints both crosses and records where they went; Erase copies the strips back to
 * those places. m_bShown tells whether a saved background is still to be put back. Growing a strip
 * discards its pixels, so Draw erases before it saves.
 */
#include "views/gdi3d/meas_cursor.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "platform/ui/input.h"
#include "platform/ui/view.h"

using platform::Point;

C3DMeasCursor::~C3DMeasCursor() {
    ReleaseStrips();
}

int C3DMeasCursor::Attach(platform::View* window) {
    ReleaseStrips();
    m_pWnd = window;
    if (!window)
        return 0;
    platform::ClientDC dc(window);
    for (auto& stripDC : m_stripDC)
        stripDC = platform::DC::CreateCompatibleDC(&dc);
    m_stripBitmap = {};
    SizeStrips(dc);
    return 1;
}

void C3DMeasCursor::SizeStrips(platform::DC& dc) {
    // A strip keeps each pixel at the x (or y) it was taken from, so it must reach over the
    // whole client area; the screen's size serves any window on it, and a window spanning
    // more than the screen grows the strips.
    int width = m_pWnd->width(), height = m_pWnd->height();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        width = std::max(width, screen->availableGeometry().width());
        height = std::max(height, screen->availableGeometry().height());
    }
    for (size_t i = 0; i < 4; ++i) {
        const bool horizontal = i % 2 == 0;
        platform::Bitmap& strip = m_stripBitmap[i];
        const int want = horizontal ? width : height;
        if (!strip.IsNull() && (horizontal ? strip.width() : strip.height()) >= want)
            continue;
        platform::DC& stripDC = *m_stripDC[i];
        // The bitmap leaves its context before it is replaced. The first time, the context hands
        // back its own original, which is kept for ReleaseStrips; on later growth it hands back
        // the strip itself, which must not overwrite that original.
        platform::Bitmap* previous = stripDC.SelectObject(static_cast<platform::Bitmap*>(nullptr));
        if (previous != &strip)
            m_pOldStripBitmap[i] = previous;
        strip = horizontal ? platform::DC::CreateCompatibleBitmap(&dc, want, 1)
                           : platform::DC::CreateCompatibleBitmap(&dc, 1, want);
        stripDC.SelectObject(&strip);
    }
}

void C3DMeasCursor::ReleaseStrips() {
    for (size_t i = 0; i < 4; ++i)
        if (m_stripDC[i])
            m_stripDC[i]->SelectObject(m_pOldStripBitmap[i]);
    m_pOldStripBitmap = {};
}

int C3DMeasCursor::RowParity(int row, int parity) const {
    const int screenRow = platform::ClientToScreen(m_pWnd, Point{0, row}).y;
    // In C++ the remainder of a negative number is negative or zero: screen row -3 with parity 0
    // gives -1, and adding 2 makes it 1.
    return ((screenRow + parity) % 2 + 2) % 2;
}

void C3DMeasCursor::Draw(const Point& leftRef, const Point& rightRef, const Point& shift,
                         const Point& leftMark, const Point& rightMark, platform::ColorRef colour,
                         int parity) {
    if (!m_pWnd)
        return;
    const int h = m_nHalfSize;
    Erase();
    platform::ClientDC dc(m_pWnd);
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, colour));

    Point l = leftMark;
    // The left cross needs a row of parity 0. Moving up one row reaches it, and the row below,
    // taken by the right cross, then has parity 1.
    if (RowParity(l.y, parity) == 1)
        l.y -= 1;
    // With rightMark.x 100, reference x 10 left and 30 right, and shift.x 5, the right cross lands
    // at x 115.
    const Point r{rightMark.x + (rightRef.x - leftRef.x - shift.x), l.y + 1};

    // Both backgrounds are saved before anything is drawn, so where the crosses overlap neither
    // strip picks up the other's pixels.
    SaveBackground(dc, l, r);
    dc.MoveTo(l.x - h, l.y);
    dc.LineTo(l.x + h, l.y);
    dc.MoveTo(r.x - h, r.y);
    dc.LineTo(r.x + h, r.y);
    // The vertical arms share the rows: the left eye's rows carry the left cross's arm.
    for (int i = l.y - h; i < l.y + h; ++i)
        dc.SetPixel(RowParity(i, parity) == 0 ? l.x : r.x, i, colour);

    dc.SelectObject(oldPen);
    // The adjusted positions are kept, not the arguments, because Erase must restore the same
    // pixels that were saved.
    m_ptLeftMark = l;
    m_ptRightMark = r;
    m_bShown = 1;
}

void C3DMeasCursor::Erase() {
    if (!m_bShown || !m_pWnd)
        return;
    platform::ClientDC dc(m_pWnd);
    RestoreBackground(dc, m_ptLeftMark, m_ptRightMark);
    m_bShown = 0;
}

void C3DMeasCursor::SaveBackground(platform::DC& dc, const Point& leftMark,
                                   const Point& rightMark) {
    SizeStrips(dc);
    // Half size 10 gives 21 pixels, from 10 before the centre to 10 after it. RestoreBackground
    // computes the same span, so m_nHalfSize must not change while a mark is shown.
    const int h = m_nHalfSize, n = 2 * h + 1;
    const Point marks[2] = {leftMark, rightMark};
    for (int k = 0; k < 2; ++k) {
        const Point& m = marks[k];
        m_stripDC[size_t(2 * k)]->BitBlt(m.x - h, 0, n, 1, &dc, m.x - h, m.y, platform::SRCCOPY);
        m_stripDC[size_t(2 * k + 1)]->BitBlt(0, m.y - h, 1, n, &dc, m.x, m.y - h,
                                             platform::SRCCOPY);
    }
}

void C3DMeasCursor::RestoreBackground(platform::DC& dc, const Point& leftMark,
                                      const Point& rightMark) {
    const int h = m_nHalfSize, n = 2 * h + 1;
    const Point marks[2] = {leftMark, rightMark};
    for (int k = 0; k < 2; ++k) {
        const Point& m = marks[k];
        dc.BitBlt(m.x - h, m.y, n, 1, m_stripDC[size_t(2 * k)].get(), m.x - h, 0,
                  platform::SRCCOPY);
        dc.BitBlt(m.x, m.y - h, 1, n, m_stripDC[size_t(2 * k + 1)].get(), 0, m.y - h,
                  platform::SRCCOPY);
    }
}
