// A scanner control wired to the simulated scanner over loopback TCP (or the simulated USB
// device), with a host whose clock moves only when the control sleeps, and the prompts
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "platform/base/prompt.h"
#include "tests/support/temp_dir.h"

namespace scan_test {

// How many times longer than on an idle machine the suite lets a wait on real time take: its
// SW_JOURNEY_TIME_SCALE (3 when the suite runs on a loaded machine), never below 1. Tests of
// time-outs stretch both the library's second and their slack by it, so that a starved
// thread neither loses a reply nor misses its bound, while the bound stays the time-out and
// one second in the library's own seconds.
inline int TimeScale() {
    const char* text = std::getenv("SW_JOURNEY_TIME_SCALE");
    const int scale = text ? std::atoi(text) : 1;
    return std::clamp(scale, 1, 20);
}
// The one second of real time a caller may wait beyond a time-out, stretched as above.
inline std::chrono::milliseconds Slack() {
    return std::chrono::milliseconds(1000) * TimeScale();
}

struct FakeHost : ScanCommHost {
    std::vector<int> sleeps;
    int pumps = 0;
    int64_t now = 0;
    std::function<void()> onPump;
    void PumpMessages() override {
        ++pumps;
        if (onPump)
            onPump();
    }
    void SleepMs(int ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    int64_t TickMs() override { return now; }
};

enum class Link { Tcp, Usb };

struct Rig {
    scanner_sim::SimScanner sim;
    std::unique_ptr<scanner_sim::TcpScannerServer> tcp;
    std::unique_ptr<scanner_sim::UsbScannerDevice> usb;
    FakeHost host;
    platform::RecordingPrompts prompts;
    testsupport::TempDir dir;
    CScanComm comm{&host};
    Link link;

    // `second`: the length of the library's seconds over TCP.
    explicit Rig(Link l = Link::Tcp,
                 std::chrono::milliseconds second = std::chrono::milliseconds(100))
        : link(l) {
        ScnTransportSettings t;
        t.second = second;
        if (link == Link::Tcp) {
            tcp = std::make_unique<scanner_sim::TcpScannerServer>(sim);
            t.tcp_port = tcp->port();
        } else {
            usb = std::make_unique<scanner_sim::UsbScannerDevice>(sim);
            t.usb_bus = [this] { return usb->MakeBus(); };
            t.usb_timeout = std::chrono::milliseconds(5000);
            // Over USB the second bounds only the open's version request (one second),
            // which ends as soon as the reply is in; a loaded machine may take longer than
            // 100 ms, and the late reply would then be read by the next command.
            t.second = t.usb_timeout;
        }
        SetScannerTransportSettings(t);
    }
    ~Rig() {
        comm.m_bScanning = 0;
        comm.Disconnect();
        SetScannerTransportSettings({});
    }
    std::string LogPath() const { return dir.path() + "/device.log"; }
    // Connects, then forgets what the connection sent and showed. Over TCP the connection is
    // made with whole seconds, so that a starved machine does not lose the open's replies and
    // with them the link; the link is then given the rig's own second, on which every wait of
    // the test runs.
    void Connect() {
        const ScnTransportSettings own = ScannerTransportSettings();
        if (link == Link::Tcp) {
            ScnTransportSettings patient = own;
            patient.second = std::max(own.second, std::chrono::milliseconds(1000));
            SetScannerTransportSettings(patient);
        }
        const int connected = comm.Connect(link == Link::Tcp ? 0 : 1, "127.0.0.1", LogPath());
        SetScannerTransportSettings(own);
        ASSERT_EQ(connected, 1);
        ASSERT_NE(comm.m_hScanner, nullptr);
        if (link == Link::Tcp) {
            comm.m_hScanner->second = own.second;
            ASSERT_EQ(SCN_SetAPITimeout(comm.m_hScanner, CScanComm::kApiTimeoutSeconds), 0);
        }
        sim.ClearRequests();
        prompts.Clear();
        host.sleeps.clear();
        host.pumps = 0;
    }
    std::vector<int32_t> Commands() {
        std::vector<int32_t> out;
        for (const auto& r : sim.requests())
            out.push_back(r.command);
        return out;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const auto& p : prompts.shown())
            out.push_back(p.text);
        return out;
    }
};

// Runs `call` on a thread of its own and waits at most `limit` for it; the time it took, or
// nothing when it was still waiting: the scanner is then stopped, which hangs up on the
// call, so that a wait without end fails the test instead of holding it.
inline std::optional<std::chrono::milliseconds> ReturnsWithin(Rig& rig,
                                                              std::chrono::milliseconds limit,
                                                              const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool inTime = ended.wait_for(limit) == std::future_status::ready;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (!inTime)
        rig.sim.Stop();
    worker.join();
    if (!inTime)
        return std::nullopt;
    return took;
}

}  // namespace scan_test
