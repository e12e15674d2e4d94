/*
 * Lets events wait with a timeout on either the steady clock or a clock moved by hand. The clock's
 * one mutex guards each event's flag and the manual clock's wait records, so no Set or Advance can
 * slip in between a waiter's check and its sleep.
 */
#include "instrument/total_station/link_clock.h"

namespace total_station {

int64_t SystemLinkClock::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SystemLinkClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                int64_t deadline) {
    cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline)));
}

std::shared_ptr<LinkClock> SystemClock() {
    static const std::shared_ptr<LinkClock> clock = std::make_shared<SystemLinkClock>();
    return clock;
}

void ManualLinkClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                int64_t deadline) {
    if (now_.load() >= deadline)
        return;
    auto it = waits_.insert(waits_.end(), Wait{&cv, deadline, true});
    ++active_;
    waiters_changed_.notify_all();
    // Sleeps once and may return before the deadline, so the caller must loop as LinkEvent::Wait
    // does.
    cv.wait(lock);
    End(*it);
    waits_.erase(it);
}

// Notified and Advance end a record before its thread runs; the flag keeps that thread's own later
// call from lowering the count twice.
void ManualLinkClock::End(Wait& w) {
    if (w.active) {
        w.active = false;
        --active_;
        waiters_changed_.notify_all();
    }
}

void ManualLinkClock::Notified(std::condition_variable* cv) {
    for (auto& w : waits_)
        if (w.cv == cv)
            End(w);
}

void ManualLinkClock::Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex());
    now_ += ms;
    for (auto& w : waits_) {
        if (w.deadline <= now_.load())
            End(w);
        // Waiters not yet due wake too, and LinkEvent::Wait puts them back to sleep.
        w.cv->notify_all();
    }
}

std::size_t ManualLinkClock::Waiters() {
    std::lock_guard<std::mutex> lock(mutex());
    return active_;
}

bool ManualLinkClock::AwaitWaiters(std::size_t count, std::chrono::milliseconds real_limit) {
    std::unique_lock<std::mutex> lock(mutex());
    return waiters_changed_.wait_for(lock, real_limit, [&] { return active_ == count; });
}

void LinkEvent::Set() {
    std::lock_guard<std::mutex> lock(clock_->mutex());
    set_ = true;
    clock_->Notified(&cv_);
    cv_.notify_all();
}

void LinkEvent::Reset() {
    std::lock_guard<std::mutex> lock(clock_->mutex());
    set_ = false;
}

bool LinkEvent::Wait(int64_t ms) {
    std::unique_lock<std::mutex> lock(clock_->mutex());
    // Fixed once, so early wakes don't extend it: at 100 with ms 50 it is 150, and Advance(20)
    // only leads to another wait. Zero or negative ms just polls.
    const int64_t deadline = clock_->NowMs() + (ms < 0 ? 0 : ms);
    while (!set_ && clock_->NowMs() < deadline)
        clock_->WaitUntil(lock, cv_, deadline);
    if (!set_)
        return false;
    // Unless manual_ is set, the first waiter to get the lock uses up the signal.
    if (!manual_)
        set_ = false;
    return true;
}

}  // namespace total_station
