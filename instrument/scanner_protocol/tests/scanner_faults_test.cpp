#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "instrument/scanner_protocol/tests/scanner_rig.h"

namespace scanner_test {
namespace {

using scanner_sim::ReplyValue;
using std::chrono::milliseconds;

class FaultLink : public OverBothLinks {};

// The connection still answers in step.
void ExpectInStep(SCN_HANDLE h) {
    int32_t t = 0;
    EXPECT_EQ(SCN_GetTemperature(h, &t), 0);
    EXPECT_EQ(t, ReplyValue(43, 0));
}

TEST_P(FaultLink, PeerClosingMidReplyIsAReceiveError) {
    {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        rig.sim.faults().cut_command = 10;
        rig.sim.faults().cut_bytes = 6;  // the status word and half of the first angle
        int32_t a = 0, b = 0;
        EXPECT_EQ(SCN_GetAngles(rig.h, &a, &b), SCN_ERR_RECV);
        EXPECT_EQ(a, 0);
    }
    {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        rig.sim.faults().cut_command = 61;
        rig.sim.faults().cut_bytes = 8 + 700;  // status, count, then part of the first line
        // An unplugged USB device may lose the start's reply as well.
        int r = SCN_ScanStart(rig.h, 0, 0, 1, 1, 2, 1000);
        if (r == 0) {
            std::vector<uint8_t> line(1000 * SCN_POINT_BYTES);
            uint8_t trailer[SCN_TRAILER_BYTES];
            r = SCN_ScanGetLine(rig.h, line.data(), trailer);
            EXPECT_EQ(rig.h->scan_open, 1);  // left as it was; the caller closes the handle
        }
        EXPECT_EQ(r, SCN_ERR_RECV);
    }
    {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        rig.sim.SetFile("/f", std::vector<uint8_t>(2000, 7));
        rig.sim.faults().cut_command = 29;
        rig.sim.faults().cut_bytes = 4 * 4 + 1000;
        uint8_t* data = nullptr;
        int32_t n = 0;
        EXPECT_EQ(SCN_GetFile(rig.h, "/f", &data, &n), SCN_ERR_RECV);
        EXPECT_EQ(data, nullptr);
    }
}

TEST_P(FaultLink, LateAnswerEndsWithTheTimeOut) {
    Rig rig(GetParam(), {}, milliseconds(100));
    ASSERT_TRUE(rig.h);
    if (GetParam() == Link::Tcp) {
        ASSERT_EQ(SCN_SetAPITimeout(rig.h, 1), 0);  // one 100 ms second
    }
    rig.sim.faults().silent_command = 43;
    int32_t t = 0;
    EXPECT_EQ(SCN_GetTemperature(rig.h, &t), SCN_ERR_RECV);
}

TEST_P(FaultLink, AnnouncedLengthsBeyondTheBufferAreRefused) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    auto& f = rig.sim.faults();

    f.file_length = 33554433;
    uint8_t* data = nullptr;
    int32_t n = 0;
    rig.sim.SetFile("/big", {1, 2, 3});
    EXPECT_EQ(SCN_GetFile(rig.h, "/big", &data, &n), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(rig.sim.requests().back().words, (std::vector<int32_t>{5, -1}));
    f.file_length.reset();
    ExpectInStep(rig.h);

    char text[1024];
    int32_t length = 0;
    f.log_length = 5000;
    EXPECT_EQ(SCN_ReadLog(rig.h, 1024, text, &length), SCN_ERR_MEMORY);
    EXPECT_EQ(length, 1024);
    EXPECT_EQ(std::string(text, 11), "scanner log");
    EXPECT_EQ(text[1023], 'x');
    ExpectInStep(rig.h);
    f.log_length.reset();
    f.log_block = 0;  // no block size: the log comes as one block
    EXPECT_EQ(SCN_ReadLog(rig.h, 1024, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "scanner log");
    f.log_block.reset();
    ExpectInStep(rig.h);

    f.sample_count = 299;
    std::vector<int32_t> samples(300, 0);
    EXPECT_EQ(SCN_GetRawSamples(rig.h, 100, samples.data()), SCN_ERR_SAMPLE_COUNT);
    EXPECT_EQ(samples[0], 0);
    f.sample_count.reset();
    ExpectInStep(rig.h);

    f.kinematics_length = 100;
    uint8_t rec[104] = {};
    EXPECT_EQ(SCN_GetKinematics(rig.h, rec), -1);
    EXPECT_EQ(rig.sim.requests().back().words, std::vector<int32_t>{-1});
    ExpectInStep(rig.h);

    rig.sim.SetFile("/usr/local/cfg/camcal.bin", std::vector<uint8_t>(127, 5));
    uint8_t calib[128];
    std::memset(calib, 0xAB, sizeof calib);
    EXPECT_EQ(SCN_GetCamCalib(rig.h, calib), -1);
    EXPECT_EQ(calib[0], 0xAB);
    ExpectInStep(rig.h);

    f.image_size = 40000000;
    int32_t size = 0;
    uint8_t* image = nullptr;
    EXPECT_EQ(SCN_GetCameraImage(rig.h, &size, &image), SCN_ERR_MEMORY);
    EXPECT_EQ(image, nullptr);
}

TEST_P(FaultLink, RangeCountEchoThatDiffersIsRefused) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().range_echo = 7;
    int32_t ranges[8] = {};
    EXPECT_EQ(SCN_GetRanges(rig.h, 5, ranges), SCN_ERR_RANGE_COUNT);
    EXPECT_EQ(ranges[0], 0);
}

TEST_P(FaultLink, PackedChunkBeyondTheUnpackingBufferOrCutShortIsRefused) {
    for (bool oversize : {true, false}) {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        if (oversize)
            rig.sim.faults().chunk_bytes = SCN_UNPACK_BUFFER_BYTES + 1;
        else
            rig.sim.faults().chunk_short = true;
        ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 2, 300), 0);
        std::vector<uint8_t> line(300 * SCN_POINT_BYTES + 1, 0xCD);
        uint8_t trailer[SCN_TRAILER_BYTES];
        EXPECT_EQ(SCN_ScanGetLine(rig.h, line.data(), trailer), SCN_ERR_RECV) << oversize;
        EXPECT_EQ(line.back(), 0xCD);
    }
}

TEST_P(FaultLink, BadLocalInputSendsNothing) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    EXPECT_EQ(SCN_UpgradeFirmware(rig.h, 6, "/nonexistent"), SCN_ERR_COMPONENT);
    EXPECT_EQ(SCN_UpgradeFirmware(rig.h, 2, "/nonexistent/firmware.bin"), -2);
    EXPECT_EQ(SCN_GetFile(rig.h, "/f", nullptr, nullptr), SCN_ERR_NULL);
    EXPECT_EQ(SCN_SetFireFreq(rig.h, 0), SCN_ERR_NULL);
    EXPECT_EQ(SCN_GetRanges(rig.h, -1, nullptr), SCN_ERR_NULL);
    EXPECT_TRUE(rig.sim.raw_input().empty());
}

INSTANTIATE_TEST_SUITE_P(Scanner, FaultLink, ::testing::Values(Link::Tcp, Link::Usb),
                         [](const auto& i) { return LinkName(i.param); });

TEST(ScannerUsbFaults, WriteThatMovesNothingFailsInsteadOfLooping) {
    Rig rig(Link::Usb);
    ASSERT_TRUE(rig.h);
    rig.usb->function()->SetStalledWrites(true);
    EXPECT_EQ(SCN_SetAngles(rig.h, 1, 2), SCN_ERR_SEND);
    EXPECT_EQ(rig.usb->function()->requests().size(), 1u);
}

TEST(ScannerUsbFaults, UnpluggedDeviceFailsBothWays) {
    Rig rig(Link::Usb);
    ASSERT_TRUE(rig.h);
    rig.usb->function()->Disconnect();
    EXPECT_EQ(SCN_SendInt(rig.h, 1), SCN_ERR_SEND);
    int32_t v = 0;
    EXPECT_EQ(SCN_RecvInt(rig.h, &v), SCN_ERR_RECV);
}

}  // namespace
}  // namespace scanner_test
