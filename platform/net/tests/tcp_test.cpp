// TCP on the loopback: dotted IPv4 only, large blocks whole, connect failures and time-outs,
// deadlines over the whole transfer, closed peers without a signal and shutdown waking a reader.
#include "platform/net/tcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <numeric>
#include <thread>
#include <vector>

namespace platform::net {
namespace {

using std::chrono::milliseconds;

TEST(NetAddress, OnlyDottedIPv4IsAccepted) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"127.0.0.1", true}, {"192.168.0.10", true}, {"localhost", false},
                 {"1.2.3", false},    {"256.1.1.1", false},   {"", false},
                 {"::1", false},      {"127.0.0.1 ", false}};
    for (const auto& c : cases) {
        uint32_t a = 0;
        EXPECT_EQ(ParseIPv4(c.text, &a), c.ok) << c.text;
    }
}

// A loopback listener and one accepted connection to it.
struct Pair {
    TcpListener listener;
    TcpStream client, server;
    Pair() {
        EXPECT_TRUE(listener.Listen("127.0.0.1", 0));
        EXPECT_EQ(client.Connect("127.0.0.1", listener.port(), milliseconds(2000)),
                  ConnectStatus::Ok);
        server = listener.Accept(milliseconds(2000));
        EXPECT_TRUE(server.IsOpen());
    }
};

TEST(TcpStream, LargeBlockArrivesWhole) {
    Pair p;
    std::vector<unsigned char> out(300000), in(out.size());
    std::iota(out.begin(), out.end(), 0);
    std::thread writer([&] { EXPECT_EQ(p.server.SendAll(out.data(), out.size()), IoStatus::Ok); });
    EXPECT_EQ(p.client.RecvAll(in.data(), in.size()), IoStatus::Ok);
    writer.join();
    EXPECT_EQ(in, out);
}

TEST(TcpStream, ConnectFailuresAreTold) {
    TcpStream s;
    EXPECT_EQ(s.Connect("scanner.local", 4500, milliseconds(10)), ConnectStatus::BadAddress);
    EXPECT_FALSE(s.IsOpen());

    uint16_t closed_port;
    {
        TcpListener l;
        ASSERT_TRUE(l.Listen("127.0.0.1", 0));
        closed_port = l.port();
    }
    EXPECT_EQ(s.Connect("127.0.0.1", closed_port, milliseconds(2000)), ConnectStatus::Failed);
    EXPECT_EQ(s.last_error(), ECONNREFUSED);
    EXPECT_FALSE(s.IsOpen());
}

TEST(TcpStream, ConnectTimesOutWhenThePeerNeverAnswers) {
    // A listener whose accept queue is full drops further connection requests, so the
    // connect stays pending until the wait runs out.
    TcpListener l;
    ASSERT_TRUE(l.Listen("127.0.0.1", 0, 0));
    std::vector<TcpStream> fillers;
    ConnectStatus last = ConnectStatus::Ok;
    for (int i = 0; i < 8 && last == ConnectStatus::Ok; ++i) {
        fillers.emplace_back();
        last = fillers.back().Connect("127.0.0.1", l.port(), milliseconds(50));
    }
    EXPECT_EQ(last, ConnectStatus::TimedOut);
    EXPECT_FALSE(fillers.back().IsOpen());
}

TEST(TcpStream, ReceiveEndsOnTimeOutOrPeerClose) {
    {
        Pair p;
        ASSERT_EQ(p.client.SetTimeouts(milliseconds(20), milliseconds(20)), 0);
        char buf[4];
        EXPECT_EQ(p.client.RecvAll(buf, 4), IoStatus::TimedOut);
    }
    {
        Pair p;
        const char half[2] = {1, 2};
        ASSERT_EQ(p.server.SendAll(half, 2), IoStatus::Ok);
        p.server.Close();
        char buf[4];
        EXPECT_EQ(p.client.RecvAll(buf, 4), IoStatus::Closed);
    }
}

TEST(TcpStream, DeadlineBoundsTheWholeTransferNotEachCall) {
    Pair p;
    // A reply trickled one byte at a time: every single receive is quick, the whole (eight
    // bytes 15 ms apart) is not.
    std::atomic<int> sent{0};
    std::thread writer([&] {
        for (char b = 0; b < 8; ++b) {
            std::this_thread::sleep_for(milliseconds(15));
            if (p.server.SendAll(&b, 1) != IoStatus::Ok)
                return;
            ++sent;
        }
    });
    char buf[8];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.client.RecvAll(buf, 8, start + milliseconds(40)), IoStatus::TimedOut);
    // It ended at the deadline, while the bytes were still coming: counted against the
    // writer, which a loaded machine slows as much as the reader, not against the clock.
    EXPECT_LT(sent.load(), 8);
    writer.join();

    // A peer that never reads: the send stops at the deadline instead of blocking.
    std::vector<char> block(64 << 20);
    EXPECT_EQ(p.client.SendAll(block.data(), block.size(),
                               std::chrono::steady_clock::now() + milliseconds(30)),
              IoStatus::TimedOut);
}

TEST(TcpStream, SendToClosedPeerFailsWithoutSignal) {
    Pair p;
    p.server.Close();
    std::vector<char> block(1 << 20);
    IoStatus s = IoStatus::Ok;
    for (int i = 0; i < 16 && s == IoStatus::Ok; ++i)
        s = p.client.SendAll(block.data(), block.size());
    EXPECT_EQ(s, IoStatus::Failed);
}

TEST(TcpStream, ZeroLengthTransfersReturnAtOnce) {
    Pair p;
    EXPECT_EQ(p.client.SendAll(nullptr, 0), IoStatus::Ok);
    EXPECT_EQ(p.client.RecvAll(nullptr, 0), IoStatus::Ok);
    EXPECT_FALSE(p.client.Readable(milliseconds(0)));
    const char b = 7;
    ASSERT_EQ(p.server.SendAll(&b, 1), IoStatus::Ok);
    EXPECT_TRUE(p.client.Readable(milliseconds(2000)));
}

TEST(TcpStream, RecvSomeTakesWhatIsWaitingAndNeverBlocks) {
    Pair p;
    char buf[16];
    std::size_t got = 99;
    EXPECT_EQ(p.client.RecvSome(buf, sizeof buf, &got), IoStatus::TimedOut);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(p.server.SendAll("abc", 3), IoStatus::Ok);
    ASSERT_TRUE(p.client.Readable(milliseconds(2000)));
    EXPECT_EQ(p.client.RecvSome(buf, sizeof buf, &got), IoStatus::Ok);
    EXPECT_EQ(std::string(buf, got), "abc");
    p.server.Close();
    ASSERT_TRUE(p.client.Readable(milliseconds(2000)));
    EXPECT_EQ(p.client.RecvSome(buf, sizeof buf, &got), IoStatus::Closed);
}

TEST(TcpStream, ShutdownWakesAWaitingReader) {
    Pair p;
    std::thread reader([&] { EXPECT_TRUE(p.client.Readable(milliseconds(60000))); });
    p.client.Shutdown();
    reader.join();
}

TEST(NetAddress, LoopbackNameResolves) {
    std::string dotted;
    ASSERT_TRUE(ResolveIPv4("localhost", &dotted));
    EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
    EXPECT_TRUE(ResolveIPv4("127.0.0.1", &dotted));
    EXPECT_EQ(dotted, "127.0.0.1");
}

}  // namespace
}  // namespace platform::net
