// A scanner library handle connected to the simulated scanner over loopback TCP or the
// simulated USB device, with time-outs short enough for tests.
#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "instrument/scanner_protocol/scanner_protocol.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"

namespace scanner_test {

enum class Link { Tcp, Usb };

inline std::string LinkName(Link l) {
    return l == Link::Tcp ? "Tcp" : "Usb";
}
inline void PrintTo(Link l, std::ostream* os) {
    *os << LinkName(l);
}

struct Rig {
    scanner_sim::SimScanner sim;
    std::unique_ptr<scanner_sim::TcpScannerServer> tcp;
    std::unique_ptr<scanner_sim::UsbScannerDevice> usb;
    SCN_HANDLE h = nullptr;

    // `faults` are in force from the open on.
    explicit Rig(Link link, scanner_sim::Settings settings = {},
                 std::chrono::milliseconds usb_timeout = std::chrono::milliseconds(5000),
                 scanner_sim::Faults faults = {})
        : sim(settings) {
        sim.faults() = faults;
        ScnTransportSettings t;
        t.second = std::chrono::milliseconds(100);
        // The open's handshake and version request get 50 of these seconds: each ends as
        // soon as its reply is in, and a loaded machine easily takes longer than one to
        // answer. A version reply that came after the open gave up on it would be read by
        // the test's first command instead of its own reply.
        constexpr int kOpenSeconds = 50;
        if (link == Link::Tcp) {
            tcp = std::make_unique<scanner_sim::TcpScannerServer>(sim);
            t.tcp_port = tcp->port();
            SetScannerTransportSettings(t);
            h = SCN_Open("127.0.0.1", 0, kOpenSeconds);
        } else {
            usb = std::make_unique<scanner_sim::UsbScannerDevice>(sim);
            t.usb_bus = [this] { return usb->MakeBus(); };
            t.usb_timeout = usb_timeout;
            SetScannerTransportSettings(t);
            h = SCN_Open(nullptr, 0, kOpenSeconds);
        }
        sim.ClearRequests();
        if (usb)
            usb->function()->ClearRequests();
    }
    ~Rig() {
        if (h)
            SCN_Close(h);
        SetScannerTransportSettings({});
    }
};

class OverBothLinks : public ::testing::TestWithParam<Link> {};

}  // namespace scanner_test
