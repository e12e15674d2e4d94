// The network link to a simulated total station on a manual clock: the handshake and the
// scrambled password, replies too short or with another id, channels and their rings, keep-alive,
// stalled and silent peers, picture frames ahead of a reply.
#include "instrument/total_station/net_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "instrument/total_station/tests/link_rig.h"

namespace station_test {
namespace {

using station_sim::Bytes;
using station_sim::Chunks;
using station_sim::Frame;
using station_sim::Ok;
using station_sim::Received;

// Drives the link through its public calls against a simulated station and checks both the results
// and the frames the station received. A test can replace the station's answers with a handler:
// returning nullopt leaves the usual answer in place, and returning empty Chunks keeps the station
// silent. Reply time-outs run on the manual clock, so a request made directly on the test thread
// has to end without one. Where a time-out may be needed, the call goes through Drive or
// DriveQuiet, which move the clock while it waits.
TEST(NetLink, NullHandlesDoNothing) {
    EXPECT_EQ(NetLink_IsConnected(nullptr), 0);
    EXPECT_EQ(NetLink_Close(nullptr), 0);
    EXPECT_EQ(NetLink_Request(nullptr, 14, nullptr, 0), 0);
    EXPECT_EQ(NetLink_OpenChannel(nullptr, 0), nullptr);
    EXPECT_EQ(NetLink_SendPassword(nullptr, "x"), 0);
    EXPECT_EQ(NetLink_Duplicate(nullptr), nullptr);
}

TEST(NetLink, HandshakeOpensWithoutPassword) {
    Rig rig;
    ASSERT_NE(rig.link, nullptr);
    // The rig starts this at -1, so 0 shows that the connect call wrote it.
    EXPECT_EQ(rig.password_needed, 0);
    EXPECT_EQ(NetLink_IsConnected(rig.link), 1);
    // The time-out tests further down count in units of these 4000 ms.
    EXPECT_EQ(NetLink_GetReplyTimeout(rig.link), 4000);
    auto frames = rig.sim.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].id, 0);
    EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()), "LRCW");
}

TEST(NetLink, HandshakeWithoutAnAnswerFailsAfterThreeAttempts) {
    // Built without connecting, so that the handler is in place before the first handshake frame
    // arrives.
    Rig rig({}, false);
    rig.sim.SetHandler([](const Received& r) -> std::optional<Chunks> {
        return r.id == 0 ? Chunks{Frame(0, std::string("LRXX"))} : std::optional<Chunks>();
    });
    int needed = -1;
    NetLink* link = NetLink_Connect("127.0.0.1", &needed);
    EXPECT_EQ(link, nullptr);
    // Nothing moves the clock here, so the wrong answer itself must end an attempt and start the
    // next one.
    EXPECT_EQ(rig.sim.Count(0), 3u);
    SetNetLinkSettings(TestSettings(rig.clock, 1));  // nothing listens on port 1
    EXPECT_EQ(NetLink_Connect("127.0.0.1", &needed), nullptr);
    // The .invalid top-level domain is reserved and does not resolve, so this covers a failed name
    // lookup.
    EXPECT_EQ(NetLink_Connect("no.such.host.invalid", &needed), nullptr);
}

// The constant given here is the station's side of the scramble; the link takes its own from the
// settings, and the two must match for a password to be accepted.
station_sim::Config WithPassword(uint8_t constant) {
    station_sim::Config c;
    c.password = "Geheim-42";
    c.password_constant = constant;
    return c;
}

TEST(NetLink, PasswordChallengeIsAnsweredScrambled) {
    const uint8_t k = NetLinkSettings{}.password_constant;
    Rig rig(WithPassword(k));
    ASSERT_NE(rig.link, nullptr);
    EXPECT_EQ(rig.password_needed, 1);
    EXPECT_EQ(NetLink_IsConnected(rig.link), 1);
    // A refused password leaves the link usable, so the correct one can follow on the same
    // connection.
    EXPECT_EQ(NetLink_SendPassword(rig.link, "wrong"), 0);
    ASSERT_EQ(NetLink_SendPassword(rig.link, "Geheim-42"), 1);
    // On the wire: each byte raised by (challenge 0 xor challenge 1) + the constant.
    const Received sent = rig.sim.Frames().back();
    ASSERT_EQ(sent.id, 2);
    const std::string clear = "Geheim-42";
    ASSERT_EQ(sent.payload.size(), clear.size());
    // 0x3C xor 0xA5 is 0x99. With a constant of 0x11, as in the next test, 0xAA would be added,
    // turning 0x47 into 0xF1; sums beyond 255 wrap.
    const uint8_t add = static_cast<uint8_t>((0x3C ^ 0xA5) + k);
    for (std::size_t i = 0; i < clear.size(); ++i)
        EXPECT_EQ(sent.payload[i], static_cast<uint8_t>(clear[i] + add));
    // The kept password opens a second connection.
    NetLink* second = NetLink_Duplicate(rig.link);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rig.sim.Connections(), 2u);
    EXPECT_EQ(rig.sim.Count(2), 3u) << "one refused try, one accepted, one copy";
    EXPECT_EQ(NetLink_Request14(second), 1);
    // The rig closes just its own link, so the copy has to be closed here.
    Drive(*rig.clock, [&] { return NetLink_Close(second); });
}

TEST(NetLink, TheScrambleConstantIsTheSettingsOne) {
    Rig rig(WithPassword(0x11));
    ASSERT_NE(rig.link, nullptr);
    EXPECT_EQ(NetLink_SendPassword(rig.link, "Geheim-42"), 0) << "default constant differs";
    NetLink_Close(rig.link);
    auto s = TestSettings(rig.clock, rig.sim.port());
    s.password_constant = 0x11;
    SetNetLinkSettings(s);
    int needed = 0;
    // The new constant takes effect with a new connection made after the settings change. Storing
    // the result in the rig also replaces the closed handle, which the rig's destructor would
    // otherwise close again.
    rig.link = NetLink_Connect("127.0.0.1", &needed);
    ASSERT_NE(rig.link, nullptr);
    EXPECT_EQ(NetLink_SendPassword(rig.link, "Geheim-42"), 1);
}

TEST(NetLink, DuplicateWithoutAnAcceptedPasswordFails) {
    Rig rig(WithPassword(NetLinkSettings{}.password_constant));
    ASSERT_NE(rig.link, nullptr);
    // The copy has to log in by itself, and no accepted password has been kept that it could use.
    EXPECT_EQ(NetLink_Duplicate(rig.link), nullptr);
}

TEST(NetLink, RepliesTooShortForTheirDataFailTheRequest) {
    Rig rig;
    rig.sim.SetHandler([](const Received& r) -> std::optional<Chunks> {
        switch (r.id) {
            case 14:
                return Chunks{Frame(14, Bytes{})};  // 9 bytes, no status
            case 13:
                // Six data bytes cover a 16-bit and a 32-bit value, and nothing is left for what
                // follows.
                return Chunks{Ok(13, Bytes{0, 0, 1, 2, 3, 4})};  // B missing
            case 26:
                // Three 32-bit values need 12 bytes; this is one short.
                return Chunks{Ok(26, Bytes(11, 1))};
            case 41:
                // The switch state is a 16-bit value, so one byte is half of it.
                return Chunks{Ok(41, Bytes{1})};
            case 29:
                // The request below asks for four bytes and gets three.
                return Chunks{Ok(29, Bytes(3, 7))};
            case 16:
                // Long enough for a status, but the status is not OK.
                return Chunks{Frame(16, std::string("NG"))};
            default:
                return std::nullopt;
        }
    });
    EXPECT_EQ(NetLink_Request14(rig.link), 0);
    EXPECT_EQ(rig.sim.Count(14), 3u) << "three attempts";
    int32_t a = 0, b = 0, v[3];
    char text[8];
    uint16_t state;
    uint8_t data[4], block[16] = {};
    EXPECT_EQ(NetLink_Query13(rig.link, &a, &b, text), 0);
    EXPECT_EQ(NetLink_ReadInfo26(rig.link, v), 0);
    EXPECT_EQ(NetLink_GetSwitch(rig.link, &state), 0);
    EXPECT_EQ(NetLink_ReadParameter(rig.link, 5, 4, data), 0);
    EXPECT_EQ(NetLink_Request16(rig.link, block), 0);
    // A malformed reply fails its own request and does not take the connection down.
    EXPECT_EQ(NetLink_IsConnected(rig.link), 1);
}

TEST(NetLink, AReplyWithAnotherIdIsIgnoredAndTheRequestRetried) {
    Rig rig;
    int seen = 0;
    rig.sim.SetHandler([&](const Received& r) -> std::optional<Chunks> {
        // The counter moves only for id 14, because the id is tested first. The first request
        // therefore gets the wrong id, and the second falls through to the usual answer.
        if (r.id == 14 && seen++ == 0)
            return Chunks{Ok(15)};
        return std::nullopt;
    });
    // Called without a driver: the reply with the other id must end the first attempt at once,
    // because a wait for the time-out would not finish on a clock that stands still.
    EXPECT_EQ(NetLink_Request14(rig.link), 1);
    EXPECT_EQ(rig.sim.Count(14), 2u);
}

TEST(NetLink, PictureFramesBeforeTheReplyDoNotEndTheWait) {
    Rig rig;
    rig.sim.SetHandler([](const Received& r) -> std::optional<Chunks> {
        return r.id == 14 ? std::optional<Chunks>(Chunks{}) : std::nullopt;
    });
    // The clock stands still: only the reply can end the wait.
    auto request = std::async(std::launch::async, [&] { return NetLink_Request14(rig.link); });
    // The picture frames must arrive while the request is already waiting, otherwise they would
    // prove nothing.
    ASSERT_TRUE(rig.sim.AwaitCount(14, 1));
    rig.sim.Send(Frame(kMsgImage, std::string("picture")));
    rig.sim.Send(Frame(kMsgBulkEnd, std::string("bulk")));
    // Real time for the receiver to route both frames, and for a wait that they wrongly ended to
    // show up as a second request.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.sim.Send(Ok(14));
    ASSERT_EQ(request.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(request.get(), 1);
    EXPECT_EQ(rig.sim.Count(14), 1u) << "a picture frame was taken for an empty reply";
}

TEST(NetLink, SplitAndMergedFramesAreRoutedOnceEach) {
    Rig rig;
    // A reply cut into single bytes, another merged with a channel frame.
    rig.sim.SetHandler([](const Received& r) -> std::optional<Chunks> {
        if (r.id == 37) {
            // The data bytes are in little-endian order and come back as 0x1234.
            Bytes f = Ok(37, Bytes{0x34, 0x12});
            Chunks out;
            for (uint8_t c : f)
                out.push_back(Bytes{c});
            return out;
        }
        if (r.id == 38) {
            // The length of 7 takes in the terminating NUL, which the channel text carries on the
            // wire.
            Bytes both = Frame(5, std::string("merged", 7));
            Bytes ok = Ok(38);
            both.insert(both.end(), ok.begin(), ok.end());
            return Chunks{both};
        }
        return std::nullopt;
    });
    // The channel has to be open before the merged frame comes, so that its text has a ring to go
    // into.
    NetLinkChannel* channel = NetLink_OpenChannel(rig.link, 0);
    ASSERT_NE(channel, nullptr);
    uint16_t value = 0;
    EXPECT_EQ(NetLink_Request37(rig.link, 1, &value), 1);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(NetLink_Request38(rig.link, 1, 2), 1);
    Bytes two = Frame(5, std::string("one", 4));
    Bytes second = Frame(5, std::string("two", 4));
    two.insert(two.end(), second.begin(), second.end());
    // The cut after five bytes falls inside the id field: the length is known, but not yet whose
    // frame it is.
    rig.sim.Send(Bytes(two.begin(), two.begin() + 5));
    rig.sim.Send(Bytes(two.begin() + 5, two.end()));
    char buffer[257];
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(NetLink_ReadChannel(channel, buffer, sizeof buffer, 4000), 1);
        got.emplace_back(buffer);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"merged", "one", "two"}));
    // A time-out of 0 returns at once when nothing is queued, so this shows that no frame was
    // routed twice.
    EXPECT_EQ(NetLink_ReadChannel(channel, buffer, sizeof buffer, 0), 0) << "each once";
}

TEST(NetLink, CommandStringsTravelOnTheirChannelAndRepliesQueue) {
    Rig rig;
    NetLinkChannel* zero = NetLink_OpenChannel(rig.link, 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(NetLink_OpenChannel(rig.link, 0), nullptr) << "a second channel of one mode";
    EXPECT_EQ(NetLink_OpenChannel(rig.link, 2), nullptr);
    // Both refusals are decided locally; the station saw one open request for mode 0.
    EXPECT_EQ(rig.sim.Count(3), 1u);
    NetLinkChannel* one = NetLink_OpenChannel(rig.link, 1);
    ASSERT_NE(one, nullptr);
    char buffer[257];
    ASSERT_EQ(NetLink_SendCommandString(zero, "GET/M/WI11"), 1);
    ASSERT_EQ(NetLink_ReadChannel(zero, buffer, sizeof buffer, 4000), 1);
    EXPECT_STREQ(buffer, "R:GET/M/WI11") << "the first channel still works";
    ASSERT_EQ(NetLink_SendCommandString(one, "PUT"), 1);
    ASSERT_EQ(NetLink_ReadChannel(one, buffer, sizeof buffer, 4000), 1);
    EXPECT_STREQ(buffer, "R:PUT");
    EXPECT_EQ(rig.sim.Count(6), 1u);
    EXPECT_EQ(rig.sim.Count(10), 1u);
    EXPECT_EQ(NetLink_CloseChannel(one), 1);
    // Closing tells the station and frees the slot, which the next open relies on.
    EXPECT_EQ(rig.sim.Count(8), 1u);
    NetLinkChannel* again = NetLink_OpenChannel(rig.link, 1);
    EXPECT_NE(again, nullptr) << "a closed slot opens again";
}

TEST(NetLink, AFullChannelRingDropsItsOldestReplies) {
    Rig rig;
    NetLinkChannel* channel = NetLink_OpenChannel(rig.link, 0);
    ASSERT_NE(channel, nullptr);
    for (int i = 0; i < 40; ++i) {
        // 249 characters and the NUL make a frame of 259 bytes, of which 31 fit in the ring. The
        // first character tells the replies apart.
        std::string text(249, 'r');
        text[0] = static_cast<char>('A' + i);
        rig.sim.Send(Frame(5, text + std::string(1, '\0')));
    }
    rig.sim.Send(Frame(5, std::string(300, 'z')));  // too long to queue
    // The reply travels behind the channel frames on the same ordered stream, so once it is in,
    // they have been routed too.
    ASSERT_EQ(NetLink_Request14(rig.link), 1);      // all sent before are routed now
    char buffer[257];
    std::string firsts;
    while (NetLink_ReadChannel(channel, buffer, sizeof buffer, 0) == 1)
        firsts.push_back(buffer[0]);
    // The overlong frame is refused without pushing out a queued one, so 31 replies remain: the 40
    // sent less the nine oldest.
    ASSERT_EQ(firsts.size(), 31u);
    EXPECT_EQ(firsts.front(), 'A' + 9);
    EXPECT_EQ(firsts.back(), 'A' + 39);
}

TEST(NetLink, TextDisplayLimits) {
    Rig rig;
    // 8175 characters of two bytes are 16,350 bytes, and a two-byte NUL brings the payload to
    // 16,352. One more character is refused.
    EXPECT_EQ(NetLink_SetText(rig.link, 1, std::u16string(8175, u'\u00e9')), 1);
    auto sent = rig.sim.Frames().back();
    EXPECT_EQ(sent.id, 39);
    EXPECT_EQ(sent.payload.size(), 16352u) << "16,350 bytes and the NUL";
    // The low byte of U+00E9 comes first.
    EXPECT_EQ(sent.payload[0], 0xE9);
    EXPECT_EQ(sent.payload[16351], 0);
    // The difference in the frame count shows that the refusal happens before anything is sent:
    // just the request that follows is added.
    const std::size_t before = rig.sim.Frames().size();
    EXPECT_EQ(NetLink_SetText(rig.link, 1, std::u16string(8176, u'x')), 0);
    EXPECT_EQ(NetLink_Request14(rig.link), 1);
    EXPECT_EQ(rig.sim.Frames().size(), before + 1) << "the long text was not sent";
    // An empty text and a zero second argument both lead to id 40 rather than to a text frame with
    // id 39.
    EXPECT_EQ(NetLink_SetText(rig.link, 1, u""), 1);
    EXPECT_EQ(NetLink_SetText(rig.link, 0, u"ignored"), 1);
    EXPECT_EQ(rig.sim.Count(40), 2u);
}

TEST(NetLink, DataRequestsPassTheInstrumentsValuesThrough) {
    Rig rig;
    int32_t a = 0, b = 0, v[3] = {};
    char text[8];
    ASSERT_EQ(NetLink_Query13(rig.link, &a, &b, text), 1);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(b, -45);
    // The buffer of 8 holds these and the NUL.
    EXPECT_STREQ(text, "RT4400X") << "the first 7 characters";
    ASSERT_EQ(NetLink_ReadInfo26(rig.link, v), 1);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[2], -9);
    uint8_t block[32], result[56];
    for (int i = 0; i < 32; ++i)
        block[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(NetLink_Request19(rig.link, block, result), 1);
    // The simulated station returns this byte inverted, which shows that the block reached it and
    // that the result is its answer, not a local copy.
    EXPECT_EQ(result[5], 5 ^ 0xFF);
    EXPECT_EQ(result[40], 40);
    uint8_t param[5];
    ASSERT_EQ(NetLink_ReadParameter(rig.link, 0x20, 5, param), 1);
    // The simulated bytes count up from the parameter's number, so the fifth one is 0x20 + 4.
    EXPECT_EQ(param[4], 0x24);
    uint16_t value = 0;
    ASSERT_EQ(NetLink_Request37(rig.link, 9, &value), 1);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(NetLink_CheckConnection(rig.link), 1);
    // The level switches the instrument on first when it is off.
    ASSERT_EQ(NetLink_SetLevel(rig.link, 3), 1);
    auto frames = rig.sim.Frames();
    ASSERT_GE(frames.size(), 3u);
    // The order is what matters: ask for the switch state, switch on, then set the level. Both
    // payloads are 16-bit values with the low byte first.
    EXPECT_EQ(frames[frames.size() - 3].id, 41);
    EXPECT_EQ(frames[frames.size() - 2].id, 27);
    EXPECT_EQ(frames[frames.size() - 2].payload, (Bytes{1, 0}));
    EXPECT_EQ(frames.back().id, 43);
    EXPECT_EQ(frames.back().payload, (Bytes{3, 0}));
    // The second call finds the instrument on, so the count of id 27 stays at one.
    ASSERT_EQ(NetLink_SetLevel(rig.link, 4), 1);
    EXPECT_EQ(rig.sim.Count(27), 1u) << "already on";
}

TEST(NetLink, KeepAliveFollowsSeventyFiveSecondsOfSilence) {
    Rig rig;
    // The keep-alive thread must be waiting before the clock jumps; otherwise its 75 s would be
    // counted from the later time and the limits below would not hold.
    ASSERT_TRUE(rig.clock->AwaitWaiters(1, std::chrono::seconds(5)));
    rig.clock->Advance(74999);
    ASSERT_EQ(NetLink_Request14(rig.link), 1);  // restarts the wait
    ASSERT_TRUE(rig.clock->AwaitWaiters(1, std::chrono::seconds(5)));
    // Almost 150 s have now passed in total, but the request in between restarted the count, so
    // the silence is still one millisecond short.
    rig.clock->Advance(74999);
    ASSERT_EQ(NetLink_Request14(rig.link), 1);
    EXPECT_EQ(rig.sim.Count(11), 0u) << "a link that sends every 75 s never needs it";
    ASSERT_TRUE(rig.clock->AwaitWaiters(1, std::chrono::seconds(5)));
    rig.clock->Advance(75000);
    // The frame is sent from another thread, so the test waits for it to arrive instead of reading
    // the count at once.
    EXPECT_TRUE(rig.sim.AwaitCount(11, 1));
    EXPECT_EQ(NetLink_IsConnected(rig.link), 1);
}

TEST(NetLink, LiesAboutLengthsAreDroppedAndTheLinkGoesOn) {
    Rig rig;
    // 0 and 5 are below the nine bytes of an empty frame, 20,000 is too long for the ordinary
    // buffer, and the last is the largest positive signed value.
    for (uint32_t length : {0u, 5u, 20000u, 0x7FFFFFFFu}) {
        // Eight filler bytes follow the false length. They must go with it, or they would be read
        // as the start of the next frame.
        Bytes lie(12, 0x41);
        for (int i = 0; i < 4; ++i)
            lie[i] = static_cast<uint8_t>(length >> (8 * i));
        rig.sim.Send(lie);
        // Driven: should the lie and the reply arrive apart, the wait in between runs on the
        // manual clock, which only the driver moves.
        EXPECT_EQ(Drive(
                      *rig.clock, [&] { return NetLink_Request14(rig.link); }, 100, 1),
                  1)
            << length;
    }
}

TEST(NetLink, AStalledReplyFailsWithinItsTimeOut) {
    // Not connected by the rig, whose constructor installs its own settings: the slow ones must be
    // in force when the link is made.
    Rig rig({}, false);
    // A receiver that looks for silence only every 10 s of real time: the stalled start of
    // a frame must go when its waiter gives up, not when the receiver gets round to it.
    NetLinkSettings slow = TestSettings(rig.clock, rig.sim.port());
    slow.poll_slice = std::chrono::milliseconds(10000);
    SetNetLinkSettings(slow);
    rig.link = NetLink_Connect("127.0.0.1", &rig.password_needed);
    ASSERT_NE(rig.link, nullptr);
    rig.sim.SetHandler([](const Received& r) -> std::optional<Chunks> {
        // The length promises 40 bytes and six arrive, ending inside the id field.
        if (r.id == 14)
            return Chunks{Bytes{40, 0, 0, 0, 14, 0}};  // the rest never comes
        return std::nullopt;
    });
    // The clock waits for each stalled start to be taken in, and the reply after it.
    const int64_t start = rig.clock->NowMs();
    // The last argument leaves the standing wait of the keep-alive out of the count; otherwise the
    // clock would run on while the request is not waiting at all.
    EXPECT_EQ(rig.DriveQuiet([&] { return NetLink_Request14(rig.link); }, 100, 1), 0);
    const int64_t spent = rig.clock->NowMs() - start;
    EXPECT_GE(spent, 3 * 4000);
    // Three attempts of 4000 ms, with room for one clock step of 100 ms on each.
    EXPECT_LE(spent, 3 * 4000 + 300);
    // An empty handler brings back the station's usual answers.
    rig.sim.SetHandler({});
    const int64_t again = rig.clock->NowMs();
    // If the six bytes were still held, the new reply would be taken for part of the missing 34
    // and the request would time out.
    EXPECT_EQ(rig.DriveQuiet([&] { return NetLink_Request14(rig.link); }, 100, 1), 1)
        << "the stalled frame was dropped";
    // The first reply is taken, not swallowed by what was left of the stalled one.
    EXPECT_LT(rig.clock->NowMs() - again, 4000);
}

TEST(NetLink, CloseReturnsPromptlyWhenThePeerFellSilent) {
    Rig rig;
    ASSERT_NE(NetLink_OpenChannel(rig.link, 0), nullptr);
    ASSERT_NE(NetLink_OpenChannel(rig.link, 1), nullptr);
    // Silenced after both channels are open, so that closing the link has two channels to close
    // and gets no answer for either.
    rig.sim.SetHandler([](const Received&) { return std::optional<Chunks>(Chunks{}); });
    rig.clock->Advance(10001);
    const int64_t start = rig.clock->NowMs();
    EXPECT_EQ(Drive(
                  *rig.clock, [&] { return NetLink_Close(rig.link); }, 100, 1),
              1);
    // The handle is gone after the close; clearing it keeps the rig's destructor from closing it a
    // second time.
    rig.link = nullptr;
    // Waiting 2000 ms for both channels would take 4000, so the bound shows that the second close
    // is not waited for. The extra 200 allow for two clock steps.
    EXPECT_LE(rig.clock->NowMs() - start, 2000 + 200)
        << "one failed channel close, then the socket is closed";
    // With a silent peer, the link closes its socket without sending a frame with id 1.
    EXPECT_EQ(rig.sim.Count(1), 0u);
}

TEST(NetLink, APeerThatClosesLeavesAFailingButOpenHandle) {
    // Held by pointer so that the station can be destroyed while the link lives on.
    auto rig = std::make_unique<Rig>();
    NetLink* link = rig->link;
    // Takes the link away from the rig, whose destructor would otherwise close it.
    rig->link = nullptr;
    // A shared copy keeps the clock alive after the rig is gone, as the drive below still needs
    // it.
    auto clock = rig->clock;
    rig.reset();  // the station goes away
    EXPECT_EQ(Drive(*clock, [&] { return NetLink_Request14(link); }), 0);
    EXPECT_EQ(NetLink_IsConnected(link), 0);
    // Losing the peer does not free the handle; the caller still has to close it. No one moves the
    // clock for this call, so it must finish without a timed wait.
    EXPECT_EQ(NetLink_Close(link), 1);
}

}  // namespace
}  // namespace station_test
