// Internal: the QObject that carries a window's posted messages and timers.
#pragma once

#include <QObject>

#include <map>

#include "platform/ui/window.h"

namespace platform::detail {

class WindowPump : public QObject {
public:
    explicit WindowPump(MessageWindow* owner) : owner_(owner) {}

    void Post(unsigned message, WParam wparam, LParam lparam);
    unsigned SetTimer(unsigned id, int ms);
    bool KillTimer(unsigned id);
    const std::map<unsigned, std::pair<int, int>>& timers() const { return timers_; }

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    MessageWindow* owner_;
    std::map<unsigned, std::pair<int, int>> timers_;  // id -> (Qt timer id, interval)
};

}  // namespace platform::detail
