// A scanner control wired to the simulated scanner over loopback TCP (or the simulated USB
// device), with a host whose clock moves only when the control sleeps, and the prompts
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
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

    explicit Rig(Link l = Link::Tcp) : link(l) {
        ScnTransportSettings t;
        t.second = std::chrono::milliseconds(100);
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

}  // namespace scan_test
