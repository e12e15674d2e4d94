// The scanner transports: the opening handshake and hardware kind, words in each transport's byte
// order, refused commands, and hosts or handles that are refused before anything moves.
#include <gtest/gtest.h>

#include "instrument/scanner_protocol/tests/scanner_rig.h"

namespace scanner_test {
namespace {

// Checks the layer beneath the scans: what an open leaves in the handle, which bytes cross each
// link, and which calls fail before any traffic. The tests that run on both links use a Rig and
// compare the library's results with the requests and raw bytes the simulator recorded. The open
// tests build their own listener or USB bus and install it with SetScannerTransportSettings. Those
// settings are global, so each such test puts the defaults back at its end, as the Rig's
// destructor does.
class TransportLink : public OverBothLinks {};

using scanner_sim::Request;
using std::chrono::milliseconds;

TEST_P(TransportLink, OpenLearnsHardwareKindAndHandshakes) {
    scanner_sim::Settings s;
    s.hardware_kind = 1;
    s.software_revision = 3;
    Rig rig(GetParam(), s);
    ASSERT_TRUE(rig.h);
    EXPECT_EQ(rig.h->transport, GetParam() == Link::Tcp ? SCN_TRANSPORT_TCP : SCN_TRANSPORT_USB);
    EXPECT_EQ(rig.h->hardware_kind, 1);
    EXPECT_EQ(rig.h->software_revision, 0);  // learnt later, when an operation needs it

    // The handshake sends 0x1234 as its one argument and hands back the scanner's answer.
    int32_t reply = 0;
    EXPECT_EQ(SCN_Handshake(rig.h, &reply), 0);
    EXPECT_EQ(reply, 0x4321);
    int32_t kind = 0, revision = 0;
    EXPECT_EQ(SCN_GetVersion(rig.h, &kind, &revision), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(revision, 3);
    // The rig discarded the requests of the open, so the list holds just these two calls; the
    // version request carries no argument.
    EXPECT_EQ(rig.sim.requests(), (std::vector<Request>{{0, {0x1234}, {}}, {1, {}, {}}}));
}

// Command 7 and both angles appear as bytes in the order they were sent. For -2, or 0xFFFFFFFE,
// the odd byte FE comes last on TCP and first on USB.
TEST_P(TransportLink, WordsTravelInTheTransportsByteOrder) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    ASSERT_EQ(SCN_SetAngles(rig.h, 0x01020304, -2), 0);
    std::vector<uint8_t> want =
        GetParam() == Link::Tcp
            ? std::vector<uint8_t>{0, 0, 0, 7, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}
            : std::vector<uint8_t>{7, 0, 0, 0, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rig.sim.raw_input(), want);
    if (rig.usb) {
        // Each word is its own write; each reply word is read as a whole packet.
        using R = platform::usb::SimUsbFunction::Request;
        // The order shows the exchange: command out, status in, two arguments out, final status
        // in. Arguments are sent only after the command is accepted.
        EXPECT_EQ(rig.usb->function()->requests(),
                  (std::vector<R>{{0x02, 4}, {0x86, 512}, {0x02, 4}, {0x02, 4}, {0x86, 512}}));
    }
}

// A refusal is two words, a status and a detail. If the detail stayed unread, the next command
// would take it for its own status; the angles 5 and 6 read back correctly only when both sides
// are in step.
TEST_P(TransportLink, RefusedCommandConsumesItsDetailWordOnly) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().refuse_command = 10;
    int32_t hz = 11, v = 12;
    EXPECT_EQ(SCN_GetAngles(rig.h, &hz, &v), SCN_STATUS_CALIBRATING);
    // A refused query leaves the caller's variable as it was.
    EXPECT_EQ(hz, 11);
    EXPECT_EQ(SCN_SetAngles(rig.h, 5, 6), 0);
    EXPECT_EQ(SCN_GetAngles(rig.h, &hz, &v), 0);
    EXPECT_EQ(hz, 5);
    EXPECT_EQ(v, 6);
}

// On USB the call is refused and the stored value stays 0, so the handle never shows a time-out
// that is not in force.
TEST_P(TransportLink, ApiTimeoutOnlyOnTcp) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    if (GetParam() == Link::Tcp) {
        EXPECT_EQ(SCN_SetAPITimeout(rig.h, 60), 0);
        EXPECT_EQ(rig.h->api_timeout, 60);
    } else {
        EXPECT_EQ(SCN_SetAPITimeout(rig.h, 60), SCN_ERR_UNSUPPORTED);
        EXPECT_EQ(rig.h->api_timeout, 0);
    }
    EXPECT_EQ(SCN_SetAPITimeout(nullptr, 1), SCN_ERR_NULL);
}

INSTANTIATE_TEST_SUITE_P(Scanner, TransportLink, ::testing::Values(Link::Tcp, Link::Usb),
                         [](const auto& i) { return LinkName(i.param); });

TEST(ScannerOpen, HostThatIsNotDottedIPv4ConnectsNowhere) {
    // The listener is real and its port is configured, so a host name that was resolved after all
    // would show up as a waiting connection.
    platform::net::TcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    ScnTransportSettings t;
    t.tcp_port = listener.port();
    SetScannerTransportSettings(t);
    for (const char* host : {"localhost", "127.0.0", "scanner-1", ""})
        EXPECT_EQ(SCN_Open(host, 0, 1), nullptr) << host;
    // A wait of zero only asks whether a connection is already queued.
    EXPECT_FALSE(listener.Accept(milliseconds(0)).IsOpen());
    platform::net::TcpStream s;
    EXPECT_EQ(SCN_TcpConnect("localhost", 1, &s), -4);
    SetScannerTransportSettings({});
}

TEST(ScannerOpen, NothingListeningOrNoUsbDeviceGivesNull) {
    uint16_t closed_port;
    {
        // The system picks a free port, and the listener closes at the end of this block, which
        // leaves a port number with nothing behind it.
        platform::net::TcpListener l;
        ASSERT_TRUE(l.Listen("127.0.0.1", 0));
        closed_port = l.port();
    }
    ScnTransportSettings t;
    t.tcp_port = closed_port;
    // This device differs from the simulated scanner in its second number, 0x0002 where
    // UsbScannerDevice has 0x0001, so the bus is not empty but holds no match.
    t.usb_bus = [] {
        auto bus = std::make_unique<platform::usb::SimUsbBus>();
        bus->Add(std::make_shared<platform::usb::SimUsbFunction>(
            platform::usb::DeviceInfo{0x11D0, 0x0002, {0x86, 0x02}}));
        return bus;
    };
    SetScannerTransportSettings(t);
    EXPECT_EQ(SCN_Open("127.0.0.1", 0, 1), nullptr);
    EXPECT_EQ(SCN_Open(nullptr, 0, 1), nullptr);
    ScnConnection c;
    EXPECT_EQ(SCN_UsbOpen(&c), -1);
    SetScannerTransportSettings({});
}

TEST(ScannerOpen, ClosedOrNullHandleIsRefusedBeforeAnythingMoves) {
    // A default-constructed connection counts as closed.
    ScnConnection closed;
    int32_t a = 0, b = 0;
    EXPECT_EQ(SCN_GetAngles(&closed, &a, &b), SCN_ERR_NOT_OPEN);
    EXPECT_EQ(SCN_SetAngles(&closed, 1, 2), SCN_ERR_NOT_OPEN);
    EXPECT_EQ(SCN_SendInt(&closed, 1), SCN_ERR_NOT_OPEN);
    EXPECT_EQ(SCN_GetAngles(nullptr, &a, &b), SCN_ERR_NULL);
    // A null result pointer is reported ahead of the closed handle.
    EXPECT_EQ(SCN_GetAngles(&closed, nullptr, &b), SCN_ERR_NULL);
    EXPECT_EQ(SCN_Close(nullptr), SCN_ERR_NULL);
}

}  // namespace
}  // namespace scanner_test
