// A link connected to the simulated station over loopback, on a manual clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "instrument/total_station/link_clock.h"
#include "instrument/total_station/net_link.h"
#include "instrument/total_station/net_link_internal.h"
#include "instrument/total_station/tests/sim/sim_station.h"

namespace station_test {

// Ends the test program with a failure when a test has run for two minutes of real time:
// on the manual clock a wait that nothing ends (a reply lost, a clock no one moves) would
// otherwise hang the suite. Installed for every test of a program that includes this file.
class Watchdog : public ::testing::EmptyTestEventListener {
public:
    static constexpr std::chrono::seconds kLimit{120};

    void OnTestStart(const ::testing::TestInfo& test) override {
        done_ = false;
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!ended_.wait_for(lock, kLimit, [this] { return done_; })) {
                std::fprintf(stderr, "watchdog: %s did not finish within %lld s; it hangs\n",
                             name_.c_str(), static_cast<long long>(kLimit.count()));
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::string name_;
    std::thread thread_;
};

inline const bool kWatchdogInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

inline NetLinkSettings TestSettings(std::shared_ptr<total_station::ManualLinkClock> clock,
                                    uint16_t port) {
    NetLinkSettings s;
    s.port = port;
    s.clock = std::move(clock);
    s.connect_wait = std::chrono::milliseconds(2000);
    s.send_deadline = std::chrono::milliseconds(5000);
    s.poll_slice = std::chrono::milliseconds(5);
    s.broadcast_address = "127.0.0.1";
    s.discovery_bind_address = "127.0.0.1";
    s.discovery_port = 0;
    return s;
}

// Runs `f` on a thread and moves the clock on by `step` whenever something waits on it,
// until `f` returns. Real time passes only while threads work. Waits of other threads
// that go on meanwhile (`others`, such as the keep-alive) do not count.
// `quiet`, when given, must hold too before each step.
template <class F>
auto Drive(total_station::ManualLinkClock& clock, F&& f, int64_t step = 100, std::size_t others = 0,
           const std::function<bool()>& quiet = {}) {
    auto done = std::async(std::launch::async, std::forward<F>(f));
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (clock.Waiters() > others && (!quiet || quiet()))
            clock.Advance(step);
    return done.get();
}

// Whether the link has taken in every byte that reached its socket: none waits unread and
// its receiver is not routing any. A link that is no longer connected takes in nothing more.
inline bool TookInAll(NetLink* link) {
    if (!link->connected)
        return true;
    int unread = 0;
    if (ioctl(link->socket.fd(), FIONREAD, &unread) != 0 || unread != 0)
        return false;
    std::unique_lock<std::mutex> receiving(link->receive_section, std::try_to_lock);
    return receiving.owns_lock();
}

struct Rig {
    std::shared_ptr<total_station::ManualLinkClock> clock =
        std::make_shared<total_station::ManualLinkClock>();
    station_sim::SimStation sim;
    NetLink* link = nullptr;
    int password_needed = -1;

    explicit Rig(station_sim::Config config = {}, bool connect = true) : sim(std::move(config)) {
        SetNetLinkSettings(TestSettings(clock, sim.port()));
        if (connect) {
            link = NetLink_Connect("127.0.0.1", &password_needed);
            EXPECT_NE(link, nullptr);
        }
    }
    ~Rig() {
        if (link)
            Drive(*clock, [this] { return NetLink_Close(link); });
        SetNetLinkSettings({});
    }
    // Drive, with the clock moved only while nothing is on its way: the station has answered
    // every frame and the link has taken in every answer. Otherwise, on a loaded machine,
    // the clock runs out a wait while its reply is still in flight.
    template <class F>
    auto DriveQuiet(F&& f, int64_t step = 100, std::size_t others = 0) {
        return Drive(*clock, std::forward<F>(f), step, others,
                     [this] { return sim.Idle() && TookInAll(link); });
    }
};

}  // namespace station_test
