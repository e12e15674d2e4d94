// Picture streams from the simulated total station: the clamped picture size, decoded pictures in
// order, raw blocks, a picture with a wrong sum dropped and a silent instrument asked again.
#include "instrument/total_station/net_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "instrument/total_station/tests/link_rig.h"

namespace station_test {
namespace {

using station_sim::Bytes;
using station_sim::Chunks;
using station_sim::Received;

// The tests open a stream over a Rig's link to the simulated station, read it with
// NetLink_ReadStream and compare the result with what the sim was given. Region places a w by h
// area at (100, 50), and Picture makes pixels that survive encoding. Where a test expects a
// picture, the sim's picture or handler is set before the stream opens, because the sim answers
// the opening request with whatever it then holds.
NetLinkStreamDesc Region(int w, int h, double scale = 1.0) {
    NetLinkStreamDesc d;
    d.passed0 = 0x01020304;
    d.x0 = 100;
    d.y0 = 50;
    d.x1 = 100 + w;
    d.y1 = 50 + h;
    d.scale = scale;
    return d;
}

// The value changes every seven pixels, so a picture has both runs of zero deltas and real
// changes. With seed 1, pixels 0 to 6 are 1 and pixels 7 to 13 are 38. The mask clears bit 11,
// which EncodeTB01 drops as well; with that bit set a decoded picture could not equal its source.
std::vector<uint16_t> Picture(int w, int h, int seed) {
    std::vector<uint16_t> p(std::size_t(w) * h);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint16_t>(((i / 7) * 37 + seed) & 0xF7FF);
    return p;
}

TEST(NetLinkStream, PictureSizeIsClampedAndNegativesCountAsHuge) {
    // 1000 x 900 at 1.5 would be 1500 x 1350 and is held to 1280 x 1024. 333 at 0.3 is 99.9 and is
    // cut to 99, not rounded. A NaN scale ends at both limits.
    struct Case {
        NetLinkStreamDesc d;
        uint32_t w, h;
    } cases[] = {{Region(640, 480), 640, 480},         {Region(640, 480, 0.5), 320, 240},
                 {Region(1000, 900, 1.5), 1280, 1024}, {Region(-10, 20), 1280, 20},
                 {Region(333, 333, 0.3), 99, 99},      {Region(10, 10, std::nan("")), 1280, 1024}};
    for (const auto& c : cases) {
        uint32_t w = 0, h = 0;
        NetLink_StreamPictureSize(c.d, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(NetLinkStream, DecodedPicturesReachTheReaderOneAfterAnother) {
    Rig rig;
    const int w = 40, h = 30;
    auto first = Picture(w, h, 1);
    rig.sim.SetPicture(station_sim::EncodeTB01(first));
    NetLinkStream* stream = NetLink_OpenStream(rig.link, Region(w, h));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(NetLink_OpenStream(rig.link, Region(w, h)), nullptr) << "one stream per link";
    ASSERT_EQ(NetLink_StreamPictureBytes(stream), std::size_t(w * h * 2));
    std::vector<uint16_t> got(w * h);
    // One byte short of a whole picture: 2399 of 2400.
    EXPECT_EQ(NetLink_ReadStream(stream, got.data(), got.size() * 2 - 1, 4000), 0) << "too small";
    ASSERT_EQ(NetLink_ReadStream(stream, got.data(), got.size() * 2, 4000), 1);
    EXPECT_EQ(got, first);
    auto second = Picture(w, h, 2);
    rig.sim.SetPicture(station_sim::EncodeTB01(second));
    // The thread asked for the next picture only after the first was taken; a reader
    // may still see the first picture's successor built from the old block once.
    for (int i = 0; i < 3 && got != second; ++i)
        ASSERT_EQ(NetLink_ReadStream(stream, got.data(), got.size() * 2, 4000), 1);
    EXPECT_EQ(got, second);
    EXPECT_GE(rig.sim.Count(22), 1u);
    // Frame 0 was sent by the link before the stream was opened, so the opening request is at
    // index 1.
    auto open = rig.sim.Frames()[1];
    ASSERT_EQ(open.id, 20);
    EXPECT_EQ(open.payload.size(), 32u);
    EXPECT_EQ(Drive(*rig.clock, [&] { return NetLink_CloseStream(stream); }), 1);
    // The sim records frames on its own thread, so the closing request 21 is awaited instead of
    // counted at once.
    EXPECT_TRUE(rig.sim.AwaitCount(21, 1));
    EXPECT_EQ(NetLink_Request14(rig.link), 1) << "the link receives normally again";
}

TEST(NetLinkStream, RawBlocksPassThroughUnchanged) {
    Rig rig;
    Bytes block{'R', 'A', 'W', '!', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    rig.sim.SetPicture(block);
    NetLinkStream* stream = NetLink_OpenRawStream(rig.link, Region(8, 8));
    ASSERT_NE(stream, nullptr);
    Bytes got(8 * 8 * 2 + 1024);
    ASSERT_EQ(NetLink_ReadStream(stream, got.data(), got.size(), 4000), 1);
    // The read returns 1 and no length, so just the 13 bytes that were sent are compared.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + block.size()), block);
    auto open = rig.sim.Frames()[1];
    ASSERT_EQ(open.id, 44);
    // The raw request has the 32 descriptor bytes and eight more, the first of which is 90.
    ASSERT_EQ(open.payload.size(), 40u);
    EXPECT_EQ(open.payload[32], 90);
    EXPECT_EQ(open.payload[0], 0x04) << "passed through";
    Drive(*rig.clock, [&] { return NetLink_CloseStream(stream); });
}

TEST(NetLinkStream, APictureWithAWrongSumIsDroppedAndTheNextAskedFor) {
    Rig rig;
    const int w = 16, h = 4;
    auto good = Picture(w, h, 5);
    rig.sim.SetPicture(station_sim::EncodeTB01(good));
    // The handler replaces just the answer to request 20. For other requests it returns nullopt,
    // so the station's own Answer sends the good picture on request 22.
    rig.sim.SetHandler([&](const Received& r) -> std::optional<Chunks> {
        if (r.id != 20)
            return std::nullopt;
        Bytes payload{0, 0, 0, 0};
        auto block = station_sim::EncodeTB01(Picture(w, h, 9));
        payload.insert(payload.end(), block.begin(), block.end());
        Bytes bad = station_sim::Frame(24, payload);
        // The last byte is the frame's sum, and an XOR with a nonzero value is certain to change
        // it. The length stays right, so the frames after it can still be found.
        bad.back() ^= 0x5A;
        return Chunks{station_sim::Ok(20), bad};
    });
    NetLinkStream* stream = NetLink_OpenStream(rig.link, Region(w, h));
    ASSERT_NE(stream, nullptr);
    std::vector<uint16_t> got(w * h);
    // The first successful read must already give the good picture; the one made with seed 9 must
    // not reach the reader.
    ASSERT_EQ(NetLink_ReadStream(stream, got.data(), got.size() * 2, 4000), 1);
    EXPECT_EQ(got, good);
    Drive(*rig.clock, [&] { return NetLink_CloseStream(stream); });
}

TEST(NetLinkStream, ASilentInstrumentIsAskedAgainAfterTheWait) {
    Rig rig;
    NetLinkStream* stream = NetLink_OpenStream(rig.link, Region(4, 4));
    ASSERT_NE(stream, nullptr);
    // The keep-alive and the stream thread wait.
    ASSERT_TRUE(rig.clock->AwaitWaiters(2, std::chrono::seconds(5)));
    EXPECT_EQ(rig.sim.Count(22), 0u);
    // Both threads must be waiting before the clock moves, or a wait begun afterwards would count
    // from the later time. No picture was set, so request 20 got a bare acknowledgement.
    rig.clock->Advance(6500);
    EXPECT_TRUE(rig.sim.AwaitCount(22, 1));
    // Link close ends the stream too.
}

}  // namespace
}  // namespace station_test
