// Input in the framework's terms: virtual-key codes, mouse-button and key flags, the
// state of keys (pressed, toggled), cursors (standard, wait, from resources) and
// context menus tracked from menu resources.
#pragma once

#include <QCursor>

#include <string>

#include "platform/ui/device_context.h"
#include "platform/ui/resources.h"

class QKeyEvent;
class QWidget;

namespace platform {

class MessageWindow;

// Mouse-message flags.
enum MouseFlags : unsigned {
    MK_LBUTTON = 0x01,
    MK_RBUTTON = 0x02,
    MK_SHIFT = 0x04,
    MK_CONTROL = 0x08,
    MK_MBUTTON = 0x10
};

// Virtual-key codes; letters and digits are their upper-case ASCII codes.
enum VirtualKey : unsigned {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_KANA = 0x15,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91
};

// The virtual-key code of a Qt key event (0 when it has none).
unsigned VirtualKeyOf(const QKeyEvent& event);

// The state of a key as last seen by the program: bit 15 (negative) while it is down,
// bit 0 while a toggle key (Caps Lock, Num Lock, Scroll Lock, Kana) is on. Mouse
// buttons report their down state.
short GetKeyState(unsigned virtual_key);
// Records a key change; the application's input filter calls it for every key event,
// tests may call it to set a starting state.
void SetKeyState(unsigned virtual_key, bool down, bool toggled);
// Installs the application-wide input filter once (the application and every view
// call it): it records key states and passes each input event through
// Application::PreTranslateMessage, which may swallow it.
void EnsureInputFilter();
// The MK_* flags of the current buttons and modifier keys.
unsigned CurrentMouseFlags();

// A mouse cursor: a standard shape or an image from the program's cursor resources.
class Cursor {
public:
    Cursor() = default;
    Cursor(Qt::CursorShape shape) : cursor_(shape), shape_(shape) {}
    Cursor(const QCursor& cursor, unsigned resource_id)
        : cursor_(cursor), shape_(Qt::BitmapCursor), resource_id_(resource_id) {}

    const QCursor& qt() const { return cursor_; }
    Qt::CursorShape shape() const { return shape_; }
    unsigned resource_id() const { return resource_id_; }  // 0: a standard cursor
    bool operator==(const Cursor& o) const {
        return shape_ == o.shape_ && resource_id_ == o.resource_id_;
    }

private:
    QCursor cursor_{Qt::ArrowCursor};
    Qt::CursorShape shape_ = Qt::ArrowCursor;
    unsigned resource_id_ = 0;
};

// Standard cursors.
inline Cursor ArrowCursor() {
    return Cursor(Qt::ArrowCursor);
}
inline Cursor SizeAllCursor() {
    return Cursor(Qt::SizeAllCursor);
}
inline Cursor CrossCursor() {
    return Cursor(Qt::CrossCursor);
}
inline Cursor WaitCursorShape() {
    return Cursor(Qt::WaitCursor);
}
// The cursor resource `id` of the running program; the arrow when it has none.
Cursor LoadCursor(unsigned id);
// Sets the cursor of the window under the mouse (the view whose OnSetCursor runs);
// returns the previous one.
Cursor SetCursor(const Cursor& cursor);
Cursor GetCursor();

// The hourglass while a long operation runs on the user-interface thread; nests.
void BeginWaitCursor();
void EndWaitCursor();
bool IsWaitCursorShown();
class WaitCursor {
public:
    WaitCursor() { BeginWaitCursor(); }
    ~WaitCursor() { EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Context menus. Flags of TrackPopupMenu.
enum TrackPopupFlags : unsigned {
    TPM_LEFTALIGN = 0x0000,
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100
};

// Pop-up `position` of menu resource `menu_id` of the running program, or null.
const MenuItem* GetSubMenu(unsigned menu_id, int position);
// Shows `popup` at the screen point, runs the update handlers of its items along
// `owner`'s command route first (disabled items cannot be chosen), texts through the
// installed translation. The chosen command is sent to `owner` as a command message,
// or, with TPM_RETURNCMD, returned instead. 0 when nothing was chosen.
unsigned TrackPopupMenu(const MenuItem& popup, unsigned flags, Point screen, MessageWindow* owner);

// Window geometry in screen coordinates.
Rect GetWindowRect(const QWidget* window);
Point ClientToScreen(const QWidget* window, Point client);
Point ScreenToClient(const QWidget* window, Point screen);
// Moves and sizes a window to a rectangle in screen coordinates (its frame, for a
// top-level window).
void MoveWindow(QWidget* window, const Rect& screen);

}  // namespace platform
