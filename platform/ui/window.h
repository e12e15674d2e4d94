// The window side of the framework: private messages (sent at once or posted to the
// event queue) and window timers, for any Qt widget that mixes this in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/ui/command.h"

class QWidget;

namespace platform {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

namespace detail {
class WindowPump;
}

class MessageWindow : public CommandTarget {
public:
    // `widget` is the Qt widget this object is (the mixing class passes `this`).
    explicit MessageWindow(QWidget* widget);
    ~MessageWindow() override;

    QWidget* widget() const { return widget_; }

    // Runs the handler of `message` now and returns its result; 0 when there is none.
    // kCommand routes the command id in `wparam` through `OnCommandMessage`.
    LResult SendMessage(unsigned message, WParam wparam = 0, LParam lparam = 0);
    // Queues the message; it is handled when the event loop next runs, and dropped
    // when the window is destroyed first.
    void PostMessage(unsigned message, WParam wparam = 0, LParam lparam = 0);

    // Starts (or restarts) timer `id`, calling `OnTimer(id)` every `ms` milliseconds
    // until `KillTimer`. Returns the id.
    unsigned SetTimer(unsigned id, int ms);
    bool KillTimer(unsigned id);
    bool HasTimer(unsigned id) const;
    int TimerInterval(unsigned id) const;  // -1 when not running

    // The framework's handling of a message that nobody mapped: `kCommand` goes
    // through `OnCommandMessage`, `kTimer` to `OnTimer`; others answer 0.
    virtual LResult DefWindowProc(unsigned message, WParam wparam, LParam lparam);

protected:
    // Message-map entry for a private message.
    void OnMessage(unsigned message, std::function<LResult(WParam, LParam)> handler);
    virtual void OnTimer(unsigned id);
    // Where a command that reaches this window goes; frames route it.
    virtual bool OnCommandMessage(unsigned id);

private:
    QWidget* widget_;
    std::unique_ptr<detail::WindowPump> pump_;
    std::unordered_map<unsigned, std::function<LResult(WParam, LParam)>> handlers_;
    friend class detail::WindowPump;
};

// Owner semantics of modeless windows. `window` (a top-level window) stays above the
// window of `owner`, as a transient window the window manager keeps over it, without
// becoming its child: a child would be disabled and destroyed with the owner.
// A null owner releases it.
void SetWindowOwner(QWidget* window, QWidget* owner);
// Enables or disables the window of `owner` for input. Disabling leaves the owner's
// tool windows (floating tool bars and palettes) as they were, because they are
// windows of their own; enabling again gives the owner back everything it had.
void EnableOwnerWindow(QWidget* owner, bool enable);

}  // namespace platform
