// A link connected to the simulated station over loopback, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "instrument/total_station/link_clock.h"
#include "instrument/total_station/net_link.h"
#include "instrument/total_station/tests/sim/sim_station.h"

namespace station_test {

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
template <class F>
auto Drive(total_station::ManualLinkClock& clock, F&& f, int64_t step = 100,
           std::size_t others = 0) {
    auto done = std::async(std::launch::async, std::forward<F>(f));
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (clock.Waiters() > others)
            clock.Advance(step);
    return done.get();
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
};

}  // namespace station_test
