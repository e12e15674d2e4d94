// UDP on the loopback: a broadcast sender reaches a receiver, receives time out and bad
// addresses fail.
#include "platform/net/udp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform::net {
namespace {

using std::chrono::milliseconds;

TEST(UdpSocket, BroadcastSenderReachesLoopbackReceiver) {
    UdpSocket rx, tx;
    ASSERT_TRUE(rx.Open());
    ASSERT_TRUE(rx.Bind("127.0.0.1", 0));
    ASSERT_TRUE(tx.Open());
    // Broadcast must be off on a fresh socket, or the check after EnableBroadcast would prove
    // nothing.
    EXPECT_FALSE(tx.BroadcastEnabled());
    ASSERT_TRUE(tx.EnableBroadcast());
    EXPECT_TRUE(tx.BroadcastEnabled());
    ASSERT_TRUE(tx.Bind("127.0.0.1", 0));

    // The count 9 leaves out the terminating null of the literal, so the received size must be
    // exactly 9. The destination is plain loopback, so this checks delivery and not broadcasting
    // itself.
    ASSERT_EQ(tx.SendTo("127.0.0.1", rx.port(), "LRemoteDS", 9), IoStatus::Ok);
    char buf[256] = {};
    UdpSocket::Datagram got;
    ASSERT_EQ(rx.RecvFrom(buf, sizeof buf, &got, milliseconds(2000)), IoStatus::Ok);
    EXPECT_EQ(got.size, 9u);
    EXPECT_EQ(std::memcmp(buf, "LRemoteDS", 9), 0);
    EXPECT_EQ(got.sender, "127.0.0.1");
    EXPECT_EQ(got.sender_port, tx.port());
}

TEST(UdpSocket, ReceiveTimesOutAndBadAddressFails) {
    UdpSocket s;
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.Bind("127.0.0.1", 0));
    char buf[16];
    UdpSocket::Datagram got;
    EXPECT_EQ(s.RecvFrom(buf, sizeof buf, &got, milliseconds(10)), IoStatus::TimedOut);
    // The address is parsed before anything is sent, so the unfilled buffer is never read.
    EXPECT_EQ(s.SendTo("not-an-address", 1, buf, 1), IoStatus::Failed);
    EXPECT_FALSE(s.Bind("nowhere", 0));
}

}  // namespace
}  // namespace platform::net
