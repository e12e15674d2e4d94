/*
 * Talks to the X server over the display connection Qt already holds, to control the screen saver,
 * read lock-key indicators and show the main window for the first time. Without that display the
 * functions fall back to a neutral answer or do nothing, so callers need no check of their own.
 * Saver settings pass from the begin call to the end call through one process-wide slot, which
 * makes the two calls a pair.
 */
#include "platform/ui/window_system.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/ui/input.h"
// Xlib comes last: its names (None, KeyPress, Bool, Cursor) would clash with Qt's and ours.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

Display* XDisplay() {
    // The application object must exist before it can be asked for its native interface, which is
    // null on a platform other than X11.
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The screen saver's settings before the run switched it off.
struct SavedScreenSaver {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
};
SavedScreenSaver& ScreenSaverBeforeRun() {
    static SavedScreenSaver saved;
    return saved;
}

}  // namespace

void KeepAwakeBegin(bool& wasActive) {
    wasActive = false;
    Display* dpy = XDisplay();
    if (!dpy)
        return;
    SavedScreenSaver now;
    XGetScreenSaver(dpy, &now.timeout, &now.interval, &now.blanking, &now.exposures);
    // A timeout of 0 means the saver is already off. Returning here keeps the slot intact, so a
    // second begin during a run reports false and its end restores nothing.
    if (now.timeout == 0)
        return;
    wasActive = true;
    ScreenSaverBeforeRun() = now;
    XSetScreenSaver(dpy, 0, now.interval, now.blanking, now.exposures);
    // Xlib buffers requests; without the flush the change could wait unsent until later X traffic.
    XFlush(dpy);
}

void KeepAwakeEnd(bool wasActive) {
    Display* dpy = XDisplay();
    if (!dpy || !wasActive)
        return;
    const SavedScreenSaver& saved = ScreenSaverBeforeRun();
    XSetScreenSaver(dpy, saved.timeout, saved.interval, saved.blanking, saved.exposures);
    XFlush(dpy);
}

std::optional<bool> WindowSystemLockState(unsigned vk) {
    const char* name = vk == VK_CAPITAL   ? "Caps Lock"
                       : vk == VK_NUMLOCK ? "Num Lock"
                       : vk == VK_SCROLL  ? "Scroll Lock"
                                          : nullptr;
    Display* dpy = name ? XDisplay() : nullptr;
    if (!dpy)
        return std::nullopt;
    // True looks up an existing atom without creating one, so 0 means the server knows no such
    // name.
    const Atom indicator = XInternAtom(dpy, name, True);
    Bool on = False;
    if (indicator == 0 || !XkbGetNamedIndicator(dpy, indicator, nullptr, &on, nullptr, nullptr))
        return std::nullopt;
    return on != False;
}

bool WindowManagerRunning() {
    Display* dpy = XDisplay();
    if (!dpy)
        return true;
    // A window manager that follows the desktop conventions names its check window on
    // the root window.
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A property of another type comes back with a count of 0 and so reads as no window manager.
    const bool found =
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data)
        XFree(data);
    return found;
}

void ShowMainWindowMaximized(QWidget* window) {
    if (!window)
        return;
    if (!WindowManagerRunning()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry());
        window->show();
        window->activateWindow();
        return;
    }
    window->showMaximized();
}

}  // namespace platform
