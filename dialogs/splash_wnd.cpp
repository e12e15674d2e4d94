/*
 * Shows a startup picture, one window at a time, and takes it down again. ShowSplash creates the
 * window and CreateSplash loads the picture, centres it and starts the timer; the timer and the
 * first key or mouse press both end in HideSplash. The enable flag and the picture number are
 * file-wide variables read when the splash is created, so they must be set before ShowSplash.
 */
#include "dialogs/splash_wnd.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/ui/application.h"
#include "platform/ui/frame.h"

namespace {
bool g_enabled = false;
unsigned g_bitmap_id = CSplashWnd::kIdbSceneWeaver;
CSplashWnd* g_current = nullptr;
}  // namespace

CSplashWnd::CSplashWnd() : QWidget(nullptr), MessageWindow(this) {}

CSplashWnd::~CSplashWnd() {
    if (g_current == this)
        g_current = nullptr;
}

void CSplashWnd::EnableSplashScreen(bool enable) {
    g_enabled = enable;
}
void CSplashWnd::SetBitmapResource(unsigned id) {
    g_bitmap_id = id;
}
CSplashWnd* CSplashWnd::Current() {
    return g_current;
}

void CSplashWnd::ShowSplash(QWidget* parent) {
    if (!g_enabled || g_current)
        return;
    g_current = new CSplashWnd();
    if (!g_current->CreateSplash(parent)) {
        // The destructor clears g_current, so a later call can try again.
        delete g_current;
        return;
    }
    // Paints at once instead of waiting for the event loop, which may not be running yet during
    // startup.
    g_current->repaint();
}

bool CSplashWnd::CreateSplash(QWidget* parent) {
    m_bitmap = platform::Bitmap::Load(g_bitmap_id);
    if (m_bitmap.IsNull())
        return false;
    if (parent)
        setParent(parent->window(), Qt::SplashScreen | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(m_bitmap.width(), m_bitmap.height());
    if (QScreen* s = QApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    SetTimer(1, 4000);
    return true;
}

void CSplashWnd::HideSplash() {
    KillTimer(1);
    hide();
    // Cleared before the deferred deletion, so that no later event is sent to a window on its way
    // out.
    if (g_current == this)
        g_current = nullptr;
    // Deletion waits for the event loop because this can run inside the window's own timer
    // handler.
    deleteLater();
    if (auto* app = platform::Application::Get(); app && app->main_window())
        app->main_window()->repaint();
}

void CSplashWnd::OnTimer(unsigned) {
    HideSplash();
}

bool CSplashWnd::PreTranslateStartupMessage(QEvent* e) {
    if (!g_current || !e)
        return false;
    switch (e->type()) {
        case QEvent::KeyPress:
            g_current->HideSplash();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick: {
            const Qt::MouseButton b = static_cast<QMouseEvent*>(e)->button();
            // Other buttons, such as the side buttons of a mouse, neither close the splash nor are
            // swallowed.
            if (b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton)
                return false;
            g_current->HideSplash();
            return true;
        }
        default:
            return false;
    }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap.image());
}
