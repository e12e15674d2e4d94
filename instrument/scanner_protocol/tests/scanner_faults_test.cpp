// The scanner protocol under a misbehaving peer, over TCP and USB: replies cut short, late or
// trickled, lengths beyond the buffers, bad packed chunks, bad local input, outputs left untouched
// on failure and bounded time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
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

// After a reply that came too late or broke off, its words may still arrive: nothing more is
// asked on that handle, and every later operation fails at once instead of waiting again.
TEST_P(FaultLink, AfterALostReplyEveryOperationFailsAtOnce) {
    Rig rig(GetParam(), {}, milliseconds(100));
    ASSERT_TRUE(rig.h);
    if (GetParam() == Link::Tcp) {
        ASSERT_EQ(SCN_SetAPITimeout(rig.h, 1), 0);  // one 100 ms second
    }
    rig.sim.faults().trickle_command = 43;
    rig.sim.faults().trickle_delay = milliseconds(150);
    int32_t t = 0;
    EXPECT_EQ(SCN_GetTemperature(rig.h, &t), SCN_ERR_RECV);
    rig.sim.ClearRequests();
    const auto start = std::chrono::steady_clock::now();
    int32_t a = 0, b = 0;
    EXPECT_EQ(SCN_GetAngles(rig.h, &a, &b), SCN_ERR_RECV);
    EXPECT_EQ(SCN_SetAngles(rig.h, 1, 2), SCN_ERR_RECV);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(100));
    EXPECT_EQ(a, 0);
    for (const auto& r : rig.sim.requests())
        EXPECT_EQ(r.command, 43);  // only the slow answer's own request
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

TEST_P(FaultLink, FailedOperationsLeaveTheirOutputsUntouched) {
    {
        Rig rig(GetParam());  // refused: no words of a matrix ever came
        ASSERT_TRUE(rig.h);
        rig.sim.faults().refuse_command = 55;
        double m[9];
        std::fill(std::begin(m), std::end(m), 42.0);
        EXPECT_EQ(SCN_GetRotationMatrix(rig.h, m), -514);
        for (double v : m)
            EXPECT_EQ(v, 42.0);
        ExpectInStep(rig.h);
    }
    // Each reply cut off part-way, after its status and a few bytes of what it carries.
    struct Case {
        const char* name;
        int32_t command;
        std::size_t cut_bytes;
        std::function<int(SCN_HANDLE, uint8_t*)> call;  // fills at most 4096 bytes
    } cases[] = {
        {"GetRanges", 38, 4 + 8,
         [](SCN_HANDLE h, uint8_t* out) {
             return SCN_GetRanges(h, 5, reinterpret_cast<int32_t*>(out));
         }},
        {"GetRawSamples", 6, 4 + 8,
         [](SCN_HANDLE h, uint8_t* out) {
             return SCN_GetRawSamples(h, 2, reinterpret_cast<int32_t*>(out));
         }},
        {"GetKinematics", 62, 4 + 50,
         [](SCN_HANDLE h, uint8_t* out) { return SCN_GetKinematics(h, out); }},
        {"CameraGetData", 34, 4 + 100,
         [](SCN_HANDLE h, uint8_t* out) { return SCN_CameraGetData(h, 1000, out); }},
        {"ReadLog", 58, 12 + 3,
         [](SCN_HANDLE h, uint8_t* out) {
             int32_t n = -7;
             int r = SCN_ReadLog(h, 1024, reinterpret_cast<char*>(out), &n);
             EXPECT_EQ(n, -7);
             return r;
         }},
        {"GetStatus", 49, 8,
         [](SCN_HANDLE h, uint8_t* out) {
             auto* w = reinterpret_cast<int32_t*>(out);
             return SCN_GetStatus(h, w, w + 1, w + 2, w + 3, w + 4);
         }},
    };
    for (const auto& c : cases) {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        rig.sim.SetCameraImage(std::vector<uint8_t>(1000, 9));
        rig.sim.faults().cut_command = c.command;
        rig.sim.faults().cut_bytes = c.cut_bytes;
        std::vector<uint8_t> out(4096, 0xAB);
        EXPECT_EQ(c.call(rig.h, out.data()), SCN_ERR_RECV) << c.name;
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), 4096) << c.name;
    }
    {
        scanner_sim::Settings raw;  // kind 1: points come as raw blocks
        raw.hardware_kind = 1;
        Rig rig(GetParam(), raw);  // a scan line cut off part-way
        ASSERT_TRUE(rig.h);
        rig.sim.faults().cut_command = 44;
        rig.sim.faults().cut_bytes = 8 + 300;
        std::vector<uint8_t> line(100 * SCN_POINT_BYTES, 0xAB);
        uint8_t trailer[SCN_TRAILER_BYTES];
        std::memset(trailer, 0xAB, sizeof trailer);
        // An unplugged USB device may lose the start's reply as well.
        int r = SCN_ScanStart(rig.h, 0, 0, 1, 1, 2, 100);
        if (r == 0)
            r = SCN_ScanGetLine(rig.h, line.data(), trailer);
        EXPECT_EQ(r, SCN_ERR_RECV);
        EXPECT_EQ(std::count(line.begin(), line.end(), 0xAB), std::ptrdiff_t(line.size()));
        EXPECT_EQ(trailer[0], 0xAB);
    }
}

TEST_P(FaultLink, FileTransferEndingWithAStatusKeepsNoBuffer) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().file_status = -3;
    rig.sim.SetFile("/f", std::vector<uint8_t>(600, 7));
    uint8_t* data = nullptr;
    int32_t n = -1;
    EXPECT_EQ(SCN_GetFile(rig.h, "/f", &data, &n), -3);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(n, -1);

    // The calibration records free what the transfer brought (the leak checker of the
    // sanitizer build sees it otherwise) and leave the caller's record as it was.
    rig.sim.SetFile("/usr/local/cfg/camcal.bin", std::vector<uint8_t>(128, 5));
    rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", std::vector<uint8_t>(272, 5));
    uint8_t record[272];
    std::memset(record, 0xAB, sizeof record);
    EXPECT_EQ(SCN_GetCamCalib(rig.h, record), -3);
    EXPECT_EQ(SCN_GetCamCalibEx(rig.h, record), -3);
    EXPECT_EQ(std::count(std::begin(record), std::end(record), 0xAB), 272);
    rig.sim.faults().file_status = 0;
    EXPECT_EQ(SCN_GetCamCalib(rig.h, record), 0);
    EXPECT_EQ(record[0], 5);
}

TEST_P(FaultLink, OpenEndsWhenTheVersionRequestIsNeverAnswered) {
    scanner_sim::SimScanner sim;
    sim.faults().silent_command = 1;
    std::unique_ptr<scanner_sim::TcpScannerServer> tcp;
    std::unique_ptr<scanner_sim::UsbScannerDevice> usb;
    ScnTransportSettings t;
    t.second = milliseconds(100);
    if (GetParam() == Link::Tcp) {
        tcp = std::make_unique<scanner_sim::TcpScannerServer>(sim);
        t.tcp_port = tcp->port();
    } else {
        usb = std::make_unique<scanner_sim::UsbScannerDevice>(sim);
        t.usb_bus = [&] { return usb->MakeBus(); };
    }
    SetScannerTransportSettings(t);
    auto start = std::chrono::steady_clock::now();
    SCN_HANDLE h = GetParam() == Link::Tcp ? SCN_Open("127.0.0.1", 0, 3) : SCN_Open(nullptr, 0, 1);
    // Three (or one) 100 ms seconds for the version request, then the open goes on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
    ASSERT_TRUE(h);  // a version request that fails does not fail the open
    EXPECT_EQ(h->hardware_kind, 0);
    SCN_Close(h);
    SetScannerTransportSettings({});
}

TEST_P(FaultLink, TrickledReplyEndsAtTheOperationTimeOut) {
    // Every byte (TCP) or word (USB) comes well within the time-out, the whole reply
    // of ten words does not: 40 bytes 25 ms apart, or ten words 60 ms apart.
    const bool tcp = GetParam() == Link::Tcp;
    Rig rig(GetParam(), {}, milliseconds(100));
    ASSERT_TRUE(rig.h);
    if (tcp) {
        ASSERT_EQ(SCN_SetAPITimeout(rig.h, 1), 0);  // one 100 ms second
    }
    rig.sim.faults().trickle_command = 55;
    rig.sim.faults().trickle_delay = milliseconds(tcp ? 25 : 60);
    double m[9] = {};
    EXPECT_EQ(SCN_GetRotationMatrix(rig.h, m), SCN_ERR_RECV);
    // It gave up at its time-out while the reply was still coming, not at the reply's end
    // (about 1 s and 0.6 s after the request): measured against what the scanner sent
    // rather than the clock, which a loaded machine stretches for both sides alike.
    EXPECT_LT(rig.sim.trickled(), tcp ? 40 : 10);
    EXPECT_EQ(m[0], 0.0);
}

TEST(ScannerTimeOuts, UsbOperationsAreBoundedByDefault) {
    EXPECT_GT(ScnTransportSettings{}.usb_timeout.count(), 0);
    Rig rig(Link::Usb, {}, ScnTransportSettings{}.usb_timeout);
    ASSERT_TRUE(rig.h);
    EXPECT_EQ(rig.h->operation_timeout, ScnTransportSettings{}.usb_timeout);
}

TEST(ScannerTimeOuts, ApiTimeOutNeedsAnOpenTcpHandle) {
    EXPECT_EQ(SCN_SetAPITimeout(nullptr, 5), SCN_ERR_NULL);
    ScnConnection closed;  // transport kind 0
    EXPECT_EQ(SCN_SetAPITimeout(&closed, 5), SCN_ERR_NOT_OPEN);
    Rig rig(Link::Usb);
    ASSERT_TRUE(rig.h);
    auto before = rig.h->operation_timeout;
    EXPECT_EQ(SCN_SetAPITimeout(rig.h, 5), SCN_ERR_UNSUPPORTED);
    EXPECT_EQ(rig.h->operation_timeout, before);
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
