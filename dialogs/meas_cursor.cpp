/*
 * Draws a cross-hair straight onto a window and removes it by copying saved pixels back. Attach
 * prepares two memory strips, and must succeed before Draw has any effect. Draw then erases the
 * old lines, saves the pixels at the new place and draws there, while m_bShown and m_last tell the
 * next Erase whether and where to restore.
 */
#include "dialogs/meas_cursor.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/view.h"

namespace {

platform::Size ScreenSize(const platform::View& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return {screen->geometry().width(), screen->geometry().height()};
    const platform::Rect r = window.GetClientRect();
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

CMeasCursor::~CMeasCursor() {
    ReleaseStrips();
}

bool CMeasCursor::Attach(platform::View* window) {
    ReleaseStrips();
    if (!window)
        return false;
    m_pWnd = window;
    platform::ClientDC dc(window);
    const platform::Size screen = ScreenSize(*window);
    m_rowDC = platform::DC::CreateCompatibleDC(&dc);
    m_columnDC = platform::DC::CreateCompatibleDC(&dc);
    // The strips take the screen's size, not the window's, so enlarging the window within the
    // screen needs no new strips.
    m_rowBitmap = platform::DC::CreateCompatibleBitmap(&dc, screen.cx, 1);
    m_columnBitmap = platform::DC::CreateCompatibleBitmap(&dc, 1, screen.cy);
    m_oldRowBitmap = m_rowDC->SelectObject(&m_rowBitmap);
    m_oldColumnBitmap = m_columnDC->SelectObject(&m_columnBitmap);
    return true;
}

void CMeasCursor::ReleaseStrips() {
    // The former bitmaps are selected back first, so no context still holds a strip when both are
    // dropped.
    if (m_rowDC)
        m_rowDC->SelectObject(m_oldRowBitmap);
    if (m_columnDC)
        m_columnDC->SelectObject(m_oldColumnBitmap);
    m_rowDC.reset();
    m_columnDC.reset();
    m_rowBitmap = {};
    m_columnBitmap = {};
    m_oldRowBitmap = m_oldColumnBitmap = nullptr;
    m_bShown = false;
    m_pWnd = nullptr;
}

void CMeasCursor::RestoreBackground() {
    if (!m_pWnd || !m_rowDC)
        return;
    const platform::Rect client = m_pWnd->GetClientRect();
    platform::ClientDC dc(m_pWnd);
    // The strips return to where they were taken: with m_last at (40, 25) the row goes to y 25 and
    // the column to x 40.
    dc.BitBlt(0, m_last.y, client.right, 1, m_rowDC.get(), 0, 0, platform::SRCCOPY);
    dc.BitBlt(m_last.x, 0, 1, client.bottom, m_columnDC.get(), 0, 0, platform::SRCCOPY);
}

void CMeasCursor::Erase() {
    if (m_bShown)
        RestoreBackground();
    m_bShown = false;
}

void CMeasCursor::SaveBackground(platform::Point p) {
    if (!m_pWnd || !m_rowDC)
        return;
    const platform::Rect client = m_pWnd->GetClientRect();
    platform::ClientDC dc(m_pWnd);
    m_rowDC->BitBlt(0, 0, client.right, 1, &dc, 0, p.y, platform::SRCCOPY);
    m_columnDC->BitBlt(0, 0, 1, client.bottom, &dc, p.x, 0, platform::SRCCOPY);
}

void CMeasCursor::Draw(platform::Point p, platform::ColorRef colour) {
    if (!m_pWnd)
        return;
    // Erasing must come before saving, or the old lines would be stored as background. Both strips
    // are saved before either line is drawn, so the crossing pixel is background in both.
    Erase();
    SaveBackground(p);
    const platform::Rect client = m_pWnd->GetClientRect();
    platform::ClientDC dc(m_pWnd);
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, colour));
    dc.MoveTo(client.left, p.y);
    dc.LineTo(client.right, p.y);
    dc.MoveTo(p.x, client.top);
    dc.LineTo(p.x, client.bottom);
    dc.SelectObject(old);
    m_bShown = true;
    m_last = p;
}
