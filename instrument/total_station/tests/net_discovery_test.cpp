// Finding total stations on the network against a simulated responder and a manual clock: the
// broadcast every 800 ms for the time-out, and one entry per address.
#include "instrument/total_station/net_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "instrument/total_station/tests/link_rig.h"
#include "platform/net/udp.h"

namespace station_test {
namespace {

// Starts a network search against a simulated responder on a manual clock and checks when it
// broadcasts and which answers it lists. The rig installs the settings before starting the search.
// It can tell the responder its reply port only afterwards, because the search binds to port 0 and
// the real number is known once it runs. Teardown stops the search before the settings are reset.
struct DiscoveryRig {
    std::shared_ptr<total_station::ManualLinkClock> clock =
        std::make_shared<total_station::ManualLinkClock>();
    station_sim::SimDiscoveryResponder station{"127.0.0.1", "RT-4400 North",
                                               [this] { return clock->NowMs(); }};
    NetLinkDiscovery* discovery = nullptr;

    explicit DiscoveryRig(int64_t timeout) {
        auto s = TestSettings(clock, 0);
        s.broadcast_port = station.port();
        s.discovery_bind_address = "0.0.0.0";
        SetNetLinkSettings(s);
        discovery = NetLink_StartDiscovery(timeout);
        EXPECT_NE(discovery, nullptr);
        station.SetReplyPort(NetLink_DiscoveryPort(discovery));
    }
    ~DiscoveryRig() {
        NetLink_StopDiscovery(discovery);
        SetNetLinkSettings({});
    }
};

// With 2000 ms, broadcasts fall at 0, 800 and 1600, and the next would come at 2400, too late.
// With 799 ms just the first one goes out.
TEST(NetLinkDiscovery, BroadcastsEvery800MsForTheTimeOut) {
    for (auto [timeout, sends] : {std::pair<int64_t, std::size_t>{2000, 3}, {799, 1}}) {
        DiscoveryRig rig(timeout);
        for (std::size_t i = 0; i < sends; ++i) {
            ASSERT_TRUE(rig.station.AwaitRequests(i + 1)) << timeout;
            // The search must already be waiting before the clock moves, or its next wait would
            // start from the later time and shift the stamps.
            ASSERT_TRUE(rig.clock->AwaitWaiters(1, std::chrono::seconds(5)));
            rig.clock->Advance(800);
        }
        ASSERT_TRUE(rig.clock->AwaitWaiters(0, std::chrono::seconds(5)));
        std::vector<int64_t> want;
        for (std::size_t i = 0; i < sends; ++i)
            want.push_back(int64_t(800 * i));
        EXPECT_EQ(rig.station.Stamps(), want) << timeout;
    }
}

TEST(NetLinkDiscovery, OneEntryPerAddressAndOnlyNameReplies) {
    DiscoveryRig rig(2000);
    rig.station.SetRepeats(2);
    ASSERT_TRUE(rig.station.AwaitRequests(1));
    const uint16_t port = NetLink_DiscoveryPort(rig.discovery);
    // Binding to a different loopback host gives the datagram its own source address. A failed
    // ASSERT here leaves the lambda, not the test.
    auto from = [&](const char* host, const station_sim::Bytes& bytes) {
        platform::net::UdpSocket s;
        ASSERT_TRUE(s.Open() && s.Bind(host, 0));
        s.SendTo("127.0.0.1", port, bytes.data(), bytes.size());
    };
    from("127.0.0.3", station_sim::Frame(11, std::string("wrong id")));
    from("127.0.0.4", station_sim::Frame(12, std::string(20, 'L')));  // length 29
    // The header claims 28 bytes but 11 arrive.
    from("127.0.0.5", station_sim::Bytes{28, 0, 0, 0, 12, 0, 0, 0, 'c', 'u', 't'});
    from("127.0.0.2", station_sim::Frame(12, std::string("RT-4400 South-East")));
    std::vector<std::pair<std::string, std::string>> found;
    std::string name, address;
    while (Drive(*rig.clock, [&] { return NetLink_GetDiscovered(rig.discovery, &name, &address); }))
        found.emplace_back(name, address);
    ASSERT_EQ(found.size(), 2u);
    // Replies arrive in no fixed order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found[0], std::make_pair(std::string("RT-4400 North"), std::string("127.0.0.1")));
    // The 18-character name is cut to 16.
    EXPECT_EQ(found[1], std::make_pair(std::string("RT-4400 South-Ea"), std::string("127.0.0.2")));
}

}  // namespace
}  // namespace station_test
