// The clock and the events that every wait of the networked link goes through. The
// system clock serves the program; tests install a manual clock that moves only when
// told, so a 75 s keep-alive or a 6.5 s picture wait is checked without waiting for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace total_station {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // Milliseconds on a monotonic scale.
    virtual int64_t NowMs() const = 0;
    // The one lock that guards the state of every event on this clock.
    std::mutex& mutex() { return mutex_; }
    // Called with mutex() held through `lock`: returns when `cv` was notified, spuriously,
    // or once the clock reached `deadline`.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           int64_t deadline) = 0;
    // Called with mutex() held when `cv` is notified because its event was set.
    virtual void Notified(std::condition_variable* /*cv*/) {}

private:
    std::mutex mutex_;
};

class SystemLinkClock final : public LinkClock {
public:
    int64_t NowMs() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   int64_t deadline) override;
};

// The clock shared by all links that were given none.
std::shared_ptr<LinkClock> SystemClock();

// A clock for tests: time stands still until Advance.
class ManualLinkClock final : public LinkClock {
public:
    int64_t NowMs() const override { return now_.load(); }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   int64_t deadline) override;
    void Notified(std::condition_variable* cv) override;
    // Moves time on and wakes every waiter so that it sees its deadline.
    void Advance(int64_t ms);
    // Number of waits in progress that nothing has ended yet (a wait whose event was set
    // or whose deadline passed no longer counts, even before its thread runs again).
    std::size_t Waiters();
    // Blocks (in real time, at most `real_limit`) until exactly `count` waits are in
    // progress; true when they are.
    bool AwaitWaiters(std::size_t count, std::chrono::milliseconds real_limit);

private:
    struct Wait {
        std::condition_variable* cv;
        int64_t deadline;
        bool active;
    };
    void End(Wait& w);
    std::atomic<int64_t> now_{0};
    std::list<Wait> waits_;   // guarded by mutex()
    std::size_t active_ = 0;  // guarded by mutex()
    std::condition_variable waiters_changed_;
};

// A Win32-style event: manual-reset events stay set until Reset, auto-reset events wake
// one wait and clear themselves.
class LinkEvent {
public:
    LinkEvent(std::shared_ptr<LinkClock> clock, bool manual_reset, bool initially_set = false)
        : clock_(std::move(clock)), manual_(manual_reset), set_(initially_set) {}
    LinkEvent(const LinkEvent&) = delete;
    LinkEvent& operator=(const LinkEvent&) = delete;

    void Set();
    void Reset();
    // Waits at most `ms` clock milliseconds (0: only looks); true when the event was set.
    bool Wait(int64_t ms);

private:
    std::shared_ptr<LinkClock> clock_;
    bool manual_;
    bool set_;  // guarded by clock_->mutex()
    std::condition_variable cv_;
};

}  // namespace total_station
