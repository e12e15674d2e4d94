// A scanner control wired to the simulated scanner over loopback TCP (or the simulated USB
// device), with a host whose clock moves only when the control sleeps, and the prompts
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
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
    // Connects, then forgets what the connection sent and showed.
    void Connect() {
        ASSERT_EQ(comm.Connect(link == Link::Tcp ? 0 : 1, "127.0.0.1", LogPath()), 1);
        ASSERT_NE(comm.m_hScanner, nullptr);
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
