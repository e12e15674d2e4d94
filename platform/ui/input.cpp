/*
 * Gives Qt programs virtual-key, cursor, pop-up menu and window-rectangle functions in the Windows
 * style. An application-wide filter records key events in a shared table and then offers each
 * input event to Application::PreTranslateMessage, which can stop it. Key queries combine that
 * table with what Qt and the window system report. Cursor calls share a current cursor and a
 * nesting count for the wait cursor. Pop-up menus are built from resource items, with the owner's
 * handlers setting their state. The shared state sits in function-local statics without locks, so
 * use it from the GUI thread.
 */
#include "platform/ui/input.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <array>

#include "platform/ui/application.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace platform {

namespace {

// State of one virtual key: whether it is held, and the on/off state that a lock key flips with
// each press.
struct KeyBits {
    bool down = false;
    bool toggled = false;
};

// Indexed by virtual-key code, so a code from outside has to be checked against 256 first.
std::array<KeyBits, 256>& Keys() {
    static std::array<KeyBits, 256> keys;
    return keys;
}

Cursor& CurrentCursor() {
    static Cursor cursor;
    return cursor;
}

int& WaitDepth() {
    static int depth = 0;
    return depth;
}

bool IsInput(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
    }
}

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        // Qt also sends input to QWindow objects before the widgets; those deliveries are left
        // out, so that only widget targets count.
        if (!IsInput(e->type()) || !target->isWidgetType())
            return false;
        // Qt hands a key event to each widget on the way up to the one that takes it:
        // record and filter it once.
        if (e == last_)
            return false;
        last_ = e;
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Keys without a virtual code give 0 and are not recorded, but the event still goes to
            // PreTranslateMessage.
            if (unsigned vk = VirtualKeyOf(*k); vk && vk < 256) {
                KeyBits& bits = Keys()[vk];
                const bool press = e->type() == QEvent::KeyPress;
                const bool toggle_key =
                    vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL || vk == VK_KANA;
                // Auto-repeat presses do not count, or holding a lock key down would keep flipping
                // its state.
                if (press && !k->isAutoRepeat() && toggle_key)
                    bits.toggled = !bits.toggled;
                bits.down = press;
            }
        }
        // Runs after the table is updated, so a GetKeyState call made in there already sees this
        // key as pressed or released. Returning true keeps the event from its target.
        Application* app = Application::Get();
        return app && app->PreTranslateMessage(target, e);
    }

private:
    QEvent* last_ = nullptr;
};

}  // namespace

// Repeated calls are harmless: one filter is installed at most. Called before the application
// object exists it does nothing, and a later call can still install the filter.
void EnsureInputFilter() {
    static InputFilter* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new InputFilter;
    QCoreApplication::instance()->installEventFilter(filter);
}

unsigned VirtualKeyOf(const QKeyEvent& e) {
    const int key = e.key();
    const bool keypad = e.modifiers() & Qt::KeypadModifier;
    // Must come before the plain digit test, since Qt uses the same key codes for both: 5 on the
    // keypad gives VK_NUMPAD0 + 5, in the main row '5'.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + unsigned(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return unsigned('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return unsigned('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + unsigned(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; here it is Tab, with the shift state asked for
        // separately.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Pause:
            return VK_PAUSE;
        case Qt::Key_CapsLock:
            return VK_CAPITAL;
        case Qt::Key_Kana_Lock:
        case Qt::Key_Katakana:
        case Qt::Key_Hiragana_Katakana:
            return VK_KANA;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        // These characters have a virtual key here only on the keypad; typed elsewhere they give
        // 0, which means no code.
        case Qt::Key_Asterisk:
            return keypad ? unsigned(VK_MULTIPLY) : 0u;
        case Qt::Key_Plus:
            return keypad ? unsigned(VK_ADD) : 0u;
        case Qt::Key_Minus:
            return keypad ? unsigned(VK_SUBTRACT) : 0u;
        case Qt::Key_Period:
            return keypad ? unsigned(VK_DECIMAL) : 0u;
        case Qt::Key_Slash:
            return keypad ? unsigned(VK_DIVIDE) : 0u;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        case Qt::Key_ScrollLock:
            return VK_SCROLL;
        default:
            return 0;
    }
}

// The high bit says the key is down, which makes the result negative, and the low bit says it is
// toggled on. Caps Lock held while on gives 0x8001.
short GetKeyState(unsigned vk) {
    // Mouse buttons are asked from Qt at the time of the call; they have no entry in the key table
    // and no toggled bit.
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) {
        Qt::MouseButtons b = QApplication::mouseButtons();
        bool down = vk == VK_LBUTTON   ? bool(b & Qt::LeftButton)
                    : vk == VK_RBUTTON ? bool(b & Qt::RightButton)
                                       : bool(b & Qt::MiddleButton);
        return down ? short(0x8000) : short(0);
    }
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
        // The modifiers Qt reports win over what the key events said (a key released
        // while another window had the focus).
        Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        bool down = vk == VK_SHIFT     ? bool(m & Qt::ShiftModifier)
                    : vk == VK_CONTROL ? bool(m & Qt::ControlModifier)
                                       : bool(m & Qt::AltModifier);
        return short((down ? 0x8000 : 0) | (Keys()[vk].toggled ? 1 : 0));
    }
    if (vk > 255)
        return 0;
    const KeyBits& k = Keys()[vk];
    // The keyboard knows the lock state; presses counted here miss those made while
    // another window had the keys.
    const bool toggled = WindowSystemLockState(vk).value_or(k.toggled);
    return short((k.down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

// Overwrites the recorded state, which GetKeyState does not use in full: mouse buttons ignore it,
// Shift, Control and Alt take only the toggled bit, and a lock state known to the window system
// wins over the toggled bit.
void SetKeyState(unsigned vk, bool down, bool toggled) {
    if (vk > 255)
        return;
    Keys()[vk] = KeyBits{down, toggled};
}

// Reports the buttons and modifiers as Qt knows them at the time of the call, not those of a
// particular event.
unsigned CurrentMouseFlags() {
    unsigned f = 0;
    Qt::MouseButtons b = QApplication::mouseButtons();
    Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
    if (b & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (b & Qt::RightButton)
        f |= MK_RBUTTON;
    if (b & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (m & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (m & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Falls back to the arrow when there is no application, no such resource or an image that cannot
// be decoded, so callers need no check of their own.
Cursor LoadCursor(unsigned id) {
    Application* app = Application::Get();
    const ImageResource* res = app ? app->resources().FindCursor(id) : nullptr;
    if (!res)
        return ArrowCursor();
    QImage image = DecodeImageResource(*res);
    if (image.isNull())
        return ArrowCursor();
    return Cursor(QCursor(QPixmap::fromImage(image), res->hot_x, res->hot_y), id);
}

// Returns the cursor set before, so that a caller can restore it. Only the widget under the
// pointer gets the new shape; with none there, the cursor is just remembered for GetCursor.
Cursor SetCursor(const Cursor& cursor) {
    Cursor previous = CurrentCursor();
    CurrentCursor() = cursor;
    if (QWidget* w = QApplication::widgetAt(QCursor::pos()))
        w->setCursor(cursor.qt());
    return previous;
}

Cursor GetCursor() {
    return IsWaitCursorShown() ? WaitCursorShape() : CurrentCursor();
}

// Calls nest. Qt keeps override cursors on a stack, so only the outermost Begin pushes one and
// only its matching End pops it: after Begin, Begin, End the wait cursor still shows.
void BeginWaitCursor() {
    if (WaitDepth()++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
    // A surplus End is ignored. Were the depth to drop to -1, the next Begin would not find 0 and
    // would show nothing.
    if (WaitDepth() == 0)
        return;
    if (--WaitDepth() == 0)
        QApplication::restoreOverrideCursor();
}

bool IsWaitCursorShown() {
    return WaitDepth() > 0;
}

// Positions start at 0 and count every item, separators included: in a menu of command, separator,
// pop-up, the pop-up is at 2. An item of another kind at that position gives null. The result
// points into the application's resources and is not the caller's to delete.
const MenuItem* GetSubMenu(unsigned menu_id, int position) {
    Application* app = Application::Get();
    const MenuResource* menu = app ? app->resources().FindMenu(menu_id) : nullptr;
    if (!menu || position < 0)
        return nullptr;
    int at = 0;
    for (const MenuItem& item : menu->items) {
        if (at++ == position)
            return item.kind == MenuItem::Popup ? &item : nullptr;
    }
    return nullptr;
}

namespace {

void FillPopup(QMenu* menu, const std::vector<MenuItem>& items, MessageWindow* owner) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Separator:
                menu->addSeparator();
                break;
            case MenuItem::Popup:
                FillPopup(menu->addMenu(ToQt(TranslateUiText(item.text))), item.items, owner);
                break;
            case MenuItem::Command: {
                QAction* a = menu->addAction(ToQt(TranslateUiText(item.text)));
                // TrackPopupMenu reads the command id back from here.
                a->setData(item.id);
                if (owner) {
                    // The owner's handler can change the item through ui before the menu is shown.
                    // An item nobody handles is disabled; without an owner all commands stay
                    // enabled.
                    CmdUI ui(item.id, a);
                    if (!owner->OnCmdMsg(item.id, &ui))
                        a->setEnabled(false);
                }
                break;
            }
        }
    }
}

}  // namespace

unsigned TrackPopupMenu(const MenuItem& popup, unsigned flags, Point screen, MessageWindow* owner) {
    QMenu menu(owner ? owner->widget() : nullptr);
    FillPopup(&menu, popup.items, owner);
    // Blocks in a nested event loop until the menu closes, and gives null when it was dismissed,
    // which the caller sees as 0.
    QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
    if (!chosen || !chosen->isEnabled())
        return 0;
    unsigned id = chosen->data().toUInt();
    // With TPM_RETURNCMD the command is left to the caller. Otherwise it is posted to the owner
    // and the id is still returned, so the caller must not run it a second time.
    if (!(flags & TPM_RETURNCMD) && owner)
        owner->PostMessage(msg::kCommand, id, 0);
    return id;
}

Rect GetWindowRect(const QWidget* w) {
    QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    // Right and bottom are exclusive, unlike QRect::right(): left 10 with width 100 gives 110, not
    // 109.
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Point ClientToScreen(const QWidget* w, Point p) {
    QPoint q = w->mapToGlobal(QPoint(p.x, p.y));
    return Point{q.x(), q.y()};
}

Point ScreenToClient(const QWidget* w, Point p) {
    QPoint q = w->mapFromGlobal(QPoint(p.x, p.y));
    return Point{q.x(), q.y()};
}

void MoveWindow(QWidget* w, const Rect& r) {
    if (w->isWindow()) {
        // Places the frame: the client area sits inside it by the frame's margins.
        QRect frame = w->frameGeometry(), client = w->geometry();
        int dl = client.left() - frame.left(), dt = client.top() - frame.top();
        int dw = frame.width() - client.width(), dh = frame.height() - client.height();
        // With a frame 8 wide at the left, 16 in total across, a rectangle from 0 to 216 puts the
        // client at 8 with a width of 200. A rectangle smaller than the frame gives a size of 0,
        // not a negative one.
        w->setGeometry(r.left + dl, r.top + dt, std::max(0, r.Width() - dw),
                       std::max(0, r.Height() - dh));
        return;
    }
    // The rectangle is in screen coordinates for child widgets too, as GetWindowRect returns it,
    // while setGeometry wants the parent's.
    QPoint tl = w->parentWidget() ? w->parentWidget()->mapFromGlobal(QPoint(r.left, r.top))
                                  : QPoint(r.left, r.top);
    w->setGeometry(tl.x(), tl.y(), r.Width(), r.Height());
}

}  // namespace platform
