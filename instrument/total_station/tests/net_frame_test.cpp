// The total station's network frames: the header and its sum, merged and split frames routed
// once, impossible lengths dropped, the bulk buffer and the channel ring.
#include "instrument/total_station/net_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace total_station {
namespace {

// Checks how frames are built, cut out of a byte stream and queued for a channel. A frame is a
// little-endian length, a little-endian id, the payload and one sum byte, so the payload adds to a
// fixed nine bytes. The receive buffer tests feed raw bytes and then drain them, with a callback
// that records what was routed and says how to go on. The ring tests push whole frames and pop
// payloads.
std::vector<uint8_t> Frame(int32_t id, const std::string& payload) {
    return BuildFrame(id, payload.data(), payload.size());
}

TEST(NetFrame, EmptyPayloadIsNineBytesWithTheHeaderSum) {
    auto f = Frame(11, "");
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(platform::GetLE32(f.data()), 9u);
    EXPECT_EQ(platform::GetLE32(f.data() + 4), 11u);
    EXPECT_EQ(f[8], (9 + 11) & 0xFF);
    // Id 300 is 0x012C, so both of its low bytes enter the sum: 11 + 44 + 1 + 79 + 75 = 210.
    auto g = Frame(300, "OK");
    EXPECT_EQ(g.size(), 11u);
    EXPECT_EQ(g.back(), static_cast<uint8_t>(11 + 0x2C + 0x01 + 'O' + 'K'));
}

// Records id and full length of a routed frame; returning Next lets the drain go on to the
// following one.
struct Routed {
    std::vector<std::pair<int32_t, std::size_t>> frames;
    FrameReceiveBuffer::After operator()(const uint8_t* f, std::size_t n) {
        frames.emplace_back(static_cast<int32_t>(platform::GetLE32(f + 4)), n);
        return FrameReceiveBuffer::After::Next;
    }
};

// Copies without checking for room, so the bytes must fit in what the current buffer has free.
// Commit is what makes them count as held.
void Feed(FrameReceiveBuffer& buffer, const std::vector<uint8_t>& bytes) {
    std::memcpy(buffer.free_space(), bytes.data(), bytes.size());
    buffer.Commit(bytes.size());
}

TEST(NetFrame, MergedFramesRouteEachAndSplitOnesOnceWhole) {
    FrameReceiveBuffer buffer;
    Routed routed;
    auto a = Frame(5, "first"), b = Frame(9, "second"), c = Frame(24, std::string(40, 'x'));
    std::vector<uint8_t> merged(a);
    merged.insert(merged.end(), b.begin(), b.end());
    // Three bytes do not even complete the length field, so the rest is merely Partial. With ten
    // bytes the id 24 can be read and the state becomes PartialImage.
    merged.insert(merged.end(), c.begin(), c.begin() + 3);
    Feed(buffer, merged);
    EXPECT_EQ(buffer.Drain(routed), FrameReceiveBuffer::Held::Partial);
    ASSERT_EQ(routed.frames.size(), 2u);
    Feed(buffer, {c.begin() + 3, c.begin() + 10});
    EXPECT_EQ(buffer.Drain(routed), FrameReceiveBuffer::Held::PartialImage);
    Feed(buffer, {c.begin() + 10, c.end()});
    EXPECT_EQ(buffer.Drain(routed), FrameReceiveBuffer::Held::Nothing);
    ASSERT_EQ(routed.frames.size(), 3u);
    EXPECT_EQ(routed.frames[2], std::make_pair(24, c.size()));
}

TEST(NetFrame, LengthsNoFrameCanHaveDropEverythingHeld) {
    // 8 is one below the smallest frame, and the last two values are negative when read as signed.
    for (uint32_t length : {0u, 8u, 16385u, 0x80000000u, 0xFFFFFFFFu}) {
        FrameReceiveBuffer buffer;
        Routed routed;
        std::vector<uint8_t> bytes(12, 0);
        platform::PutLE32(bytes.data(), length);
        Feed(buffer, bytes);
        EXPECT_EQ(buffer.Drain(routed), FrameReceiveBuffer::Held::Dropped) << length;
        EXPECT_EQ(buffer.fill(), 0u);
        Feed(buffer, Frame(14, "OK"));
        buffer.Drain(routed);
        EXPECT_EQ(routed.frames.size(), 1u) << "the next good frame still routes";
    }
}

TEST(NetFrame, BulkBufferTakesHeldBytesAndHandsTheRestBackAtItsEnd) {
    FrameReceiveBuffer buffer;
    auto image = Frame(24, std::string(20000, 'p'));
    auto end = Frame(18, "");
    auto after = Frame(14, "OK");
    Feed(buffer, {image.begin(), image.begin() + 100});
    std::vector<uint8_t> bulk(30000);
    // The image frame is 20,009 bytes long, a length the ordinary buffer would drop, so the bulk
    // buffer must be in place before the first drain. The 100 bytes already held move along with
    // it.
    buffer.UseBulk(bulk.data(), bulk.size());
    EXPECT_TRUE(buffer.in_bulk());
    EXPECT_EQ(buffer.fill(), 100u);
    std::vector<uint8_t> rest(image.begin() + 100, image.end());
    rest.insert(rest.end(), end.begin(), end.end());
    rest.insert(rest.end(), after.begin(), after.end());
    Feed(buffer, rest);
    std::vector<int32_t> ids;
    buffer.Drain([&](const uint8_t* f, std::size_t) {
        ids.push_back(static_cast<int32_t>(platform::GetLE32(f + 4)));
        // Id 18 ends bulk mode while a further frame is still behind it; that frame must route in
        // the same drain.
        return ids.back() == 18 ? FrameReceiveBuffer::After::EndBulk
                                : FrameReceiveBuffer::After::Next;
    });
    EXPECT_EQ(ids, (std::vector<int32_t>{24, 18, 14}));
    EXPECT_FALSE(buffer.in_bulk());
}

// The number goes into the first payload byte, so the payload needs at least one.
std::vector<uint8_t> Numbered(int n, std::size_t payload) {
    std::string p(payload, 'a');
    p[0] = static_cast<char>(n);
    return Frame(5, p);
}

TEST(ChannelRing, FullRingDropsItsOldestAndKeepsTheNewest) {
    ChannelRing ring;
    EXPECT_TRUE(ring.Empty());
    const std::size_t payload = 250;  // frames of 259 bytes; 31 fit in 8,192
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(ring.Push(Numbered(i, payload).data(), payload + 9));
    std::vector<int> got;
    uint8_t out[300];
    int n;
    while ((n = ring.Pop(out, sizeof out)) > 0) {
        EXPECT_EQ(n, int(payload + 1));
        EXPECT_EQ(out[payload], 0) << "the sum byte is replaced by a NUL";
        got.push_back(out[0]);
    }
    // 31 frames take 8,029 bytes and 32 would take 8,288, so 40 pushes lose numbers 0 to 8.
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got.front(), 9);
    EXPECT_EQ(got.back(), 39);
    EXPECT_TRUE(ring.Empty());
}

TEST(ChannelRing, FramesWrapAroundTheEndAndOversizedOnesAreRefused) {
    ChannelRing ring;
    uint8_t out[300];
    // The frames add up to 21,900 bytes, which carries the positions past the end of the ring more
    // than once.
    for (int i = 0; i < 200; ++i) {
        auto f = Numbered(i, 1 + i % 200);
        ASSERT_TRUE(ring.Push(f.data(), f.size()));
        ASSERT_EQ(ring.Pop(out, sizeof out), int(f.size() - 8));
        ASSERT_EQ(out[0], uint8_t(i));
    }
    auto big = Numbered(1, 264 - 9);
    EXPECT_FALSE(ring.Push(big.data(), big.size()));
    auto f = Numbered(2, 100);
    ring.Push(f.data(), f.size());
    // The pop needs 101 bytes: 100 of payload and the NUL.
    EXPECT_EQ(ring.Pop(out, 50), -1) << "too small a buffer leaves the reply queued";
    EXPECT_EQ(ring.Pop(out, sizeof out), 101);
}

}  // namespace
}  // namespace total_station
