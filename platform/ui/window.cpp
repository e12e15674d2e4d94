#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "platform/ui/window_pump.h"

namespace platform {

namespace detail {

namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage : QEvent {
    PostedMessage(unsigned m, WParam w, LParam l)
        : QEvent(kPostedMessage), message(m), wparam(w), lparam(l) {}
    unsigned message;
    WParam wparam;
    LParam lparam;
};

}  // namespace

void WindowPump::Post(unsigned message, WParam wparam, LParam lparam) {
    QCoreApplication::postEvent(this, new PostedMessage(message, wparam, lparam));
}

bool WindowPump::event(QEvent* e) {
    if (e->type() == kPostedMessage) {
        auto* m = static_cast<PostedMessage*>(e);
        owner_->SendMessage(m->message, m->wparam, m->lparam);
        return true;
    }
    return QObject::event(e);
}

unsigned WindowPump::SetTimer(unsigned id, int ms) {
    KillTimer(id);
    int qt_id = startTimer(ms < 0 ? 0 : ms, Qt::PreciseTimer);
    timers_[id] = {qt_id, ms};
    return id;
}

bool WindowPump::KillTimer(unsigned id) {
    auto it = timers_.find(id);
    if (it == timers_.end())
        return false;
    killTimer(it->second.first);
    timers_.erase(it);
    return true;
}

void WindowPump::timerEvent(QTimerEvent* e) {
    for (auto& [id, t] : timers_)
        if (t.first == e->timerId()) {
            owner_->SendMessage(msg::kTimer, id, 0);
            return;
        }
}

}  // namespace detail

MessageWindow::MessageWindow(QWidget* widget)
    : widget_(widget), pump_(std::make_unique<detail::WindowPump>(this)) {}

MessageWindow::~MessageWindow() = default;

LResult MessageWindow::SendMessage(unsigned message, WParam wparam, LParam lparam) {
    if (auto it = handlers_.find(message); it != handlers_.end()) {
        auto handler = it->second;
        return handler(wparam, lparam);
    }
    return DefWindowProc(message, wparam, lparam);
}

void MessageWindow::PostMessage(unsigned message, WParam wparam, LParam lparam) {
    pump_->Post(message, wparam, lparam);
}

LResult MessageWindow::DefWindowProc(unsigned message, WParam wparam, LParam) {
    if (message == msg::kCommand)
        return OnCommandMessage(unsigned(wparam & 0xFFFF)) ? 1 : 0;
    if (message == msg::kTimer)
        OnTimer(unsigned(wparam));
    return 0;
}

void MessageWindow::OnMessage(unsigned message, std::function<LResult(WParam, LParam)> handler) {
    handlers_.emplace(message, std::move(handler));
}

void MessageWindow::OnTimer(unsigned) {}

bool MessageWindow::OnCommandMessage(unsigned id) {
    // A command sent or posted as a message obeys its update handler, as a menu item or
    // a key does: a disabled command does not run.
    CmdUI state(id);
    if (OnCmdMsg(id, &state) && !state.enabled())
        return false;
    return OnCmdMsg(id, nullptr);
}

unsigned MessageWindow::SetTimer(unsigned id, int ms) {
    return pump_->SetTimer(id, ms);
}

bool MessageWindow::KillTimer(unsigned id) {
    return pump_->KillTimer(id);
}

bool MessageWindow::HasTimer(unsigned id) const {
    return pump_->timers().count(id) != 0;
}

int MessageWindow::TimerInterval(unsigned id) const {
    auto it = pump_->timers().find(id);
    return it == pump_->timers().end() ? -1 : it->second.second;
}

void SetWindowOwner(QWidget* window, QWidget* owner) {
    if (!window)
        return;
    window->winId();  // the native window the window manager is told about
    QWindow* transient = nullptr;
    if (owner) {
        owner->window()->winId();
        transient = owner->window()->windowHandle();
    }
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(transient);
}

void EnableOwnerWindow(QWidget* owner, bool enable) {
    if (!owner)
        return;
    owner = owner->window();
    // Qt hands a disabled state down to child windows too; the windows the owner keeps
    // (tool windows, modeless boxes such as the warning box) that were enabled get it back
    // at once (a window may be enabled under a disabled parent), as owned windows stay
    // usable while their owner is disabled.
    std::vector<QWidget*> tools;
    if (!enable)
        for (QWidget* w : owner->findChildren<QWidget*>())
            if (w->isWindow() && w->windowType() != Qt::Popup && w->isEnabled())
                tools.push_back(w);
    owner->setEnabled(enable);
    for (QWidget* w : tools)
        w->setEnabled(true);
}

}  // namespace platform
