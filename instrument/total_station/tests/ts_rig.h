// A measurement object connected to the simulated instrument over loopback, on a manual
// clock that moves only while something waits on it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

#include "instrument/total_station/tests/link_rig.h"
#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/total_station/ts_measure.h"

namespace station_test {

// Runs `body` on a thread and moves the clock on by `step` whenever more than `others` waits
// are in progress (the link's keep-alive always waits), or when any wait has gone unserved
// for 20 ms of real time (while a link is replaced, its keep-alive is gone for a moment).
// After each step `tick` may send what the instrument sends at that time; when it did, the
// clock stands still until the waiter it woke has run (or 20 ms of real time: a quick reader
// may be waiting again before the count is looked at), so a slow machine does not make
// replies arrive late on the clock. Not a template, so that each test's lambda does not
// compile the thread and future machinery again.
inline void DriveBody(total_station::ManualLinkClock& clock, std::function<void()> body,
                      int64_t step, std::function<bool()> tick, std::size_t others) {
    auto done = std::async(std::launch::async, std::move(body));
    auto last = std::chrono::steady_clock::now();
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        const std::size_t waiting = clock.Waiters();
        const auto now = std::chrono::steady_clock::now();
        if (waiting > others || (waiting > 0 && now - last > std::chrono::milliseconds(20))) {
            clock.Advance(step);
            last = now;
            if (tick && tick()) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                while (clock.Waiters() >= waiting && std::chrono::steady_clock::now() < limit &&
                       done.wait_for(std::chrono::microseconds(100)) != std::future_status::ready)
                    ;
                last = std::chrono::steady_clock::now();
            }
        }
    }
    done.get();
}

// DriveBody for a `f` with a result: returns what `f` returned (rethrows what it threw).
template <class F>
auto DriveAll(total_station::ManualLinkClock& clock, F&& f, int64_t step = 25,
              std::function<bool()> tick = {}, std::size_t others = 1) {
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        std::function<void()> body = [&f] { f(); };
        DriveBody(clock, std::move(body), step, std::move(tick), others);
    } else {
        std::optional<Result> result;
        std::function<void()> body = [&f, &result] { result.emplace(f()); };
        DriveBody(clock, std::move(body), step, std::move(tick), others);
        return std::move(*result);
    }
}

// Answers every echo as told.
class FakeReach : public platform::net::Reachability {
public:
    bool Echo(const std::string&, std::chrono::milliseconds) override {
        ++echoes;
        return answer;
    }
    std::atomic<bool> answer{true};
    std::atomic<int> echoes{0};
};

struct MeasureRig {
    std::shared_ptr<total_station::ManualLinkClock> clock =
        std::make_shared<total_station::ManualLinkClock>();
    station_sim::SimStation sim;
    station_sim::SimInstrument instrument{sim, [c = clock] { return c->NowMs(); }};
    std::shared_ptr<FakeReach> reach = std::make_shared<FakeReach>();
    std::unique_ptr<CTSMeasure> measure;

    MeasureRig() {
        SetNetLinkSettings(TestSettings(clock, sim.port()));
        measure = std::make_unique<CTSMeasure>();
        measure->SetReachability(reach);
        EXPECT_TRUE(measure->StartWinsock());
        int asked = -1;
        EXPECT_EQ(DriveAll(*clock, [&] { return measure->Connect("127.0.0.1", "", &asked); }), 1);
        EXPECT_EQ(asked, 0);
        instrument.ClearCommands();
    }
    ~MeasureRig() {
        DriveAll(*clock, [&] {
            measure.reset();
            return 0;
        });
        SetNetLinkSettings({});
    }
    template <class F>
    auto Run(F&& f, int64_t step = 25) {
        return DriveAll(*clock, std::forward<F>(f), step, [this] { return instrument.Tick(); });
    }
};

}  // namespace station_test
