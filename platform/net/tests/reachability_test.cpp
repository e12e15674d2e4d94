// Reachability on the loopback: an answer by whichever method is permitted, the TCP probe that
// counts a refusal as an answer, and bad addresses.
#include "platform/net/reachability.h"

#include <gtest/gtest.h>

#include "platform/net/tcp.h"

namespace platform::net {
namespace {

using std::chrono::milliseconds;

TEST(Reachability, LoopbackAnswersWhicheverMethodIsPermitted) {
    SystemReachability r(1);
    EXPECT_TRUE(r.Echo("127.0.0.1", milliseconds(2000)));
    EXPECT_NE(r.last_method(), ReachMethod::None);
}

TEST(Reachability, TcpProbeCountsConnectionAndRefusalAsAnswers) {
    TcpListener open;
    ASSERT_TRUE(open.Listen("127.0.0.1", 0));
    uint16_t closed_port;
    {
        TcpListener l;
        ASSERT_TRUE(l.Listen("127.0.0.1", 0));
        closed_port = l.port();
    }
    for (uint16_t port : {open.port(), closed_port}) {
        SystemReachability r(port, /*allow_icmp=*/false);
        EXPECT_TRUE(r.Echo("127.0.0.1", milliseconds(2000))) << port;
        EXPECT_EQ(r.last_method(), ReachMethod::TcpProbe);
    }
}

TEST(Reachability, BadAddressIsNotReachable) {
    SystemReachability r(1);
    EXPECT_FALSE(r.Echo("station", milliseconds(10)));
    EXPECT_EQ(r.last_method(), ReachMethod::None);
}

}  // namespace
}  // namespace platform::net
