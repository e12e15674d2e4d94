// The command strings as the simulated instrument receives them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/net/udp.h"

#include "instrument/geometry/instrument_camera.h"
#include "instrument/total_station/tests/ts_rig.h"
#include "orientation/camera/camera.h"

namespace {

using station_test::MeasureRig;

TEST(TSLinkCommands, ExactBytes) {
    MeasureRig rig;
    CTSLink& link = rig.measure->link();
    ASSERT_EQ(rig.Run([&] { return link.Stop(); }), 1);
    const auto wire = rig.instrument.Wire();
    ASSERT_EQ(wire.size(), 1u);
    // The three digits are the exclusive or of the command's characters, in decimal: 0x54 ^ 0x33 ^
    // 0x30 = 0x57 = 87, written 087. The byte 0x03 ends the command.
    EXPECT_EQ(wire[0], (station_sim::Bytes{'T', '3', '0', '0', '8', '7', 0x03}));

    rig.instrument.ClearCommands();
    // The results of the calls are dropped here. A refused call shows by its text being absent
    // from the expected list, which also fixes the order of arrival.
    rig.Run([&] {
        link.SetHorizontalAngle(123.5);
        link.SetHorizontalAngle(-0.25);
        link.SetEdmMode(4);
        link.SetVerticalConvention(1);
        link.SetVerticalConvention(0);
        link.SetPrismMode(2);
        // The horizontal angle is the first argument but the second field sent, so 2.45 goes out
        // before -1.3. Four decimals are sent without the point: 2.45 becomes +0024500.
        link.TurnRelative(-1.3, 2.45);
        // The link does not convert degrees: 45.3015 goes out digit for digit as 0453015. Packing
        // into degrees, minutes and seconds is done by the measurement object before it calls the
        // link.
        link.TurnAbsolute(45.3015, 90.0);
        link.Jog(-5, 120);
        link.SendT31();
        link.SendT34();
        link.SendT40();
        link.MeasureDistance();
        link.SendC11();
        link.SendC31();
        link.SendC32();
        link.SetC4B(1);
        link.SetC4B(0);
        link.SendC66();
        link.SetZC3(1);
        link.SetZC3(2);  // refused
        // The two middle numbers are padded with blanks to four places each, and the first
        // argument comes last in the command.
        link.SetZC4(7, 12, 345, 1);
        link.SetZC4(7, 12, 345, 3);  // refused
        link.SetZD2(0);
        link.SetZD3(42);
        link.SetZD6(5);
        link.SetZD6(6);  // refused
        link.SendN078();
        link.SendStreamMode(1);
        link.SendStreamMode(2);  // refused
        return 0;
    });
    const std::vector<std::string> expected = {"ZB1+1235000d",
                                               "ZB1-0002500d",
                                               "ZB24",
                                               "ZB61",
                                               "ZB60",
                                               "ZBA2",
                                               "T10+0024500-0013000d",
                                               "T1a09000000453015d",
                                               "T1C-005+120",
                                               "T31",
                                               "T34",
                                               "T40",
                                               "C50",
                                               "C11",
                                               "C31",
                                               "C32",
                                               "C4B15",
                                               "C4B05",
                                               "C66",
                                               "ZC31",
                                               "ZC4  12 345g7",
                                               "ZD20",
                                               "ZD30042",
                                               "ZD65",
                                               "N078",
                                               "ZMR1"};
    EXPECT_EQ(rig.instrument.Commands(), expected);
}

TEST(TSLinkCommands, LongTextAndNoConnectionSendNothing) {
    MeasureRig rig;
    CTSLink& link = rig.measure->link();
    // The limit is 250 characters of command text. The single command counted afterwards is the
    // 250-character one, so the longer text was refused whole and not cut.
    EXPECT_EQ(rig.Run([&] { return link.SendCommand(std::string(251, 'A')); }), 0);
    EXPECT_EQ(rig.Run([&] { return link.SendCommand(std::string(250, 'A')); }), 1);
    EXPECT_EQ(rig.instrument.Commands().size(), 1u);
    rig.Run([&] { return link.Disconnect(); });
    EXPECT_EQ(link.IsConnected(), 0);
    // Without a connection the calls report 0 or an empty reply, and the count below still holds
    // only the command sent before the disconnect.
    EXPECT_EQ(link.Stop(), 0);
    EXPECT_EQ(link.SetText("x"), 0);
    EXPECT_TRUE(link.ReadReply(0).empty());
    EXPECT_EQ(rig.instrument.Commands().size(), 1u);
}

TEST(TSLinkCommands, RepliesComeBackOnTheChannel) {
    MeasureRig rig;
    CTSLink& link = rig.measure->link();
    rig.instrument.Update([](auto& s) {
        s.zenith = 85.2;
        s.horizontal = 123.5;
    });
    _RECEIVE_ITEM item;
    const bool parsed = rig.Run([&] {
        link.SendC32();
        return link.ParseReply40(link.ReadReply(500), &item);
    });
    // Has to come before the angles are looked at, because `item` is filled by the parser and
    // means nothing if the parsing failed.
    ASSERT_TRUE(parsed);
    EXPECT_NEAR(item.verticalAngle, 85.2, 1e-12);
    EXPECT_NEAR(item.horizontalAngle, 123.5, 1e-12);
}

TEST(TSLinkSettings, UnitsSetTheirBits) {
    MeasureRig rig;
    CTSLink& link = rig.measure->link();
    std::vector<uint16_t> written;
    uint16_t word = 0;
    // Plays the station's settings word: 37 reads it and 38 writes it, low byte first, at bytes 2
    // and 3 of the payload. Frames that return nullopt, the write among them, still get the
    // station's own answer.
    rig.sim.SetHandler([&](const station_sim::Received& r) -> std::optional<station_sim::Chunks> {
        if (r.id == 37) {
            station_sim::Bytes d{uint8_t(word), uint8_t(word >> 8)};
            return station_sim::Chunks{station_sim::Ok(37, d)};
        }
        if (r.id == 38 && r.payload.size() >= 4) {
            word = uint16_t(r.payload[2] | r.payload[3] << 8);
            written.push_back(word);
        }
        return std::nullopt;
    });
    word = 0x0700;  // bits 8, 9, 10
    // The change is a read followed by a write, so bits that belong to other settings must
    // survive: 0x0700 loses 0x0100 and 0x0400, keeps 0x0200 and gains 0x0800, which gives 0x0A00.
    ASSERT_EQ(rig.Run([&] { return link.SetUnits(1, 3); }), 1);
    EXPECT_EQ(link.angle_unit(), 1);
    EXPECT_EQ(link.distance_index(), 1);
    EXPECT_EQ(word, 0x0A00);  // bit 9 kept, bits 8 and 10 cleared, bit 11 set
    // Starts from the 0x0A00 left by the first call. Bit 11 has to go when bit 12 comes, and bits
    // 8 and 9 are set with bit 10 clear, hence 0x0300 under the mask.
    ASSERT_EQ(rig.Run([&] { return link.SetUnits(2, 2); }), 1);
    EXPECT_EQ(word & (1 << 11), 0);
    EXPECT_NE(word & (1 << 12), 0);
    EXPECT_EQ(word & 0x0700, 0x0300);
    EXPECT_EQ(rig.Run([&] { return link.SetUnits(3, 0); }), 0);
    EXPECT_EQ(rig.Run([&] { return link.SetUnits(0, 1); }), 0);
    // The two refused calls wrote nothing, so the word is still the one from the second accepted
    // call when the angle flag is read.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(rig.Run([&] { return link.ReadAngleFlag(); }), 1);
    // The handler refers to locals that are destroyed before the rig, since they were declared
    // after it. It must be taken out while they still exist.
    rig.sim.SetHandler({});
}

TEST(TSLinkParameters, StopAtTheFirstRefusal) {
    MeasureRig rig;
    CTSLink& link = rig.measure->link();
    // A parameter travels as the eight bytes of a double, copied as they lie in memory.
    auto value = [](double v) {
        station_sim::Bytes d(8);
        std::memcpy(d.data(), &v, 8);
        return d;
    };
    rig.sim.SetHandler([&](const station_sim::Received& r) -> std::optional<station_sim::Chunks> {
        if (r.id != 29 || r.payload.size() < 4)
            return std::nullopt;
        // The parameter's number is in the first two payload bytes, low byte first. 80 fills the
        // focal length and 81 the x of the principal point; the next one asked for is refused with
        // NG.
        const int parameter = r.payload[0] | r.payload[1] << 8;
        if (parameter == 80)
            return station_sim::Chunks{station_sim::Ok(29, value(12.5))};
        if (parameter == 81)
            return station_sim::Chunks{station_sim::Ok(29, value(3.25))};
        return station_sim::Chunks{station_sim::Frame(29, std::string("NG"))};
    });
    CCamera camera;
    camera.principalPoint.y = 7.0;
    camera.resolution.x = 0.01;
    // The two values read before the refusal stay in the camera although the call returns 0. The
    // 7.0 and 0.01 set above show that the fields after it are not touched.
    EXPECT_EQ(rig.Run([&] { return link.ReadParameters(camera); }), 0);
    EXPECT_EQ(camera.name, "RT");
    EXPECT_EQ(camera.focalLength, 12.5);
    EXPECT_EQ(camera.principalPoint.x, 3.25);
    EXPECT_EQ(camera.principalPoint.y, 7.0);
    EXPECT_EQ(camera.resolution.x, 0.01);
    rig.sim.SetHandler({});

    CInstrumentCamera instrument;
    EXPECT_EQ(link.SetDefaultCameraParams(instrument), 1);
    EXPECT_EQ(instrument.width1, 640);
    EXPECT_EQ(instrument.height2, 512);
    EXPECT_EQ(instrument.camera.principalPoint.y, 2.8672);
}

TEST(TSLinkDiscovery, EnumerateDevices) {
    auto clock = std::make_shared<total_station::ManualLinkClock>();
    station_sim::SimDiscoveryResponder station("127.0.0.1", "RT-4400 East",
                                               [clock] { return clock->NowMs(); });
    // A port for the replies, found free by binding to it once.
    uint16_t replyPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe lives in its own block so that its
        // socket is closed before the link binds the same number.
        platform::net::UdpSocket probe;
        ASSERT_TRUE(probe.Open() && probe.Bind("127.0.0.1", 0));
        replyPort = probe.port();
    }
    auto s = station_test::TestSettings(clock, 0);
    // Requests go to the responder's port, while its answers come back on the separate discovery
    // port, so both sides have to be told about `replyPort`.
    s.broadcast_port = station.port();
    s.discovery_port = replyPort;
    SetNetLinkSettings(s);
    station.SetReplyPort(replyPort);
    std::vector<std::string> names, addresses;
    EXPECT_EQ(station_test::Drive(
                  *clock, [&] { return CTSLink::EnumerateDevices(2000, &names, &addresses); }, 20),
              1);
    EXPECT_EQ(names, std::vector<std::string>{"RT-4400 East"});
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
    // The settings are not tied to an object and would stay in force for later tests, so the
    // defaults are put back.
    SetNetLinkSettings({});
}

}  // namespace
