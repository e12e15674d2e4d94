// Scans streamed from the simulated scanner over TCP and USB: packed points decoded exactly, a
// hundred thousand points complete and in order, repeated lines, pause, resume and stop, and
// scan-state errors that send nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "instrument/scanner_protocol/tests/scanner_rig.h"

namespace scanner_test {
namespace {

// Runs whole scans against the simulated scanner and checks what the host library hands back, line
// by line. A Rig opens the connection, faults set on the simulator choose where the stream waits,
// repeats or fails, and SCN_ScanStart begins the stream. ExpectLines then pulls lines and compares
// them with ScanPoint, the same function the simulator sends from, so both sides must agree on
// every field. Other tests feed fixed bytes straight to the decoder without a connection. Faults
// have to be set before the scan starts, because the simulator may stream ahead of the reader.
class ScanLink : public OverBothLinks {};

using scanner_sim::ScanPoint;

// A decoded point is five 4-byte integers in the host's byte order, so field k of a point lies 4 *
// k bytes into it. The memcpy avoids reading an int32_t through a byte pointer.
int32_t Field(const std::vector<uint8_t>& line, int point, int k) {
    int32_t v;
    std::memcpy(&v, line.data() + point * SCN_POINT_BYTES + 4 * k, 4);
    return v;
}

// The trailer is eight 4-byte words and the status is the sixth of them, hence offset 5 * 4 = 20.
int32_t LineStatus(const uint8_t* trailer) {
    int32_t v;
    std::memcpy(&v, trailer + 20, 4);
    return v;
}

// Reads lines [first, last) and checks every point against the simulated scan.
void ExpectLines(SCN_HANDLE h, int first, int last, int per_line) {
    // The buffer is reused for each line, and per_line must equal the count given to
    // SCN_ScanStart, since the library writes a full line into it.
    std::vector<uint8_t> line(static_cast<std::size_t>(per_line) * SCN_POINT_BYTES);
    uint8_t trailer[SCN_TRAILER_BYTES];
    for (int l = first; l < last; ++l) {
        // A fatal assertion returns from this helper only, so the calling test carries on after a
        // mismatch.
        ASSERT_EQ(SCN_ScanGetLine(h, line.data(), trailer), 0) << "line " << l;
        for (int i = 0; i < per_line; ++i) {
            auto p = ScanPoint(l, i);
            for (int k = 0; k < 5; ++k)
                ASSERT_EQ(Field(line, i, k), p.v[k]) << "line " << l << " point " << i;
        }
    }
}

// The first size byte 0xFF gives widths 4, 4, 4, 2, 2, all absolute: 00 01 86 A0 is 100000 and FF
// FF FF FB is -5. The second size byte 0x00 gives five 1-byte differences: 01 makes 100001, FF
// makes -6 and FE makes 300 - 2 = 298.
TEST(ScannerPackedPoints, WorkedChunkDecodesExactly) {
    const uint8_t chunk[] = {0xFF, 0x00, 0x01, 0x86, 0xA0, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00,
                             0x10, 0x01, 0x2C, 0x00, 0xFF, 0x00, 0x01, 0xFF, 0x00, 0xFE, 0x00};
    // One size byte plus 16 field bytes, then one size byte plus 5, makes 17 + 6 = 23.
    static_assert(sizeof chunk == 23);
    int32_t out[11];
    // The eleventh element is a guard: two points fill ten values, and a decoder that writes
    // further would change it.
    out[10] = 12345;
    ASSERT_EQ(ScnDecodePackedPoints(chunk, sizeof chunk, out, 2), 0);
    const int32_t want[10] = {100000, -5, 16, 300, 255, 100001, -6, 16, 298, 255};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
    EXPECT_EQ(out[10], 12345);
    // The same chunk cut short by one byte, or asked for a third point, is refused.
    EXPECT_EQ(ScnDecodePackedPoints(chunk, sizeof chunk - 1, out, 2), SCN_ERR_RECV);
    // Both refusals come from a mismatch between the bytes given and the points asked for; the
    // decoder must use the chunk up exactly.
    EXPECT_EQ(ScnDecodePackedPoints(chunk, sizeof chunk, out, 3), SCN_ERR_RECV);
}

// A single point is decoded from a previous point of zero, so each difference comes out as the
// value itself.
TEST(ScannerPackedPoints, FieldWidthsAndSignExtension) {
    struct Case {
        std::vector<uint8_t> chunk;
        int32_t want[5];
    } cases[] = {
        // 2-byte and 3-byte differences to zero, negative ones sign-extended.
        {{0x64, 0x80, 0x00, 0x80, 0x00, 0x00, 0x7F, 0xFF, 0x80, 0x7F},
         {-32768, -8388608, 32767, -128, 127}},
        // Absolute 2-byte intensities with the top bit set read as negative.
        {{0x03, 0x01, 0x02, 0x03, 0x80, 0x00, 0x7F, 0xFF}, {1, 2, 3, -32768, 32767}},
    };
    for (const auto& c : cases) {
        int32_t out[5];
        ASSERT_EQ(ScnDecodePackedPoints(c.chunk.data(), static_cast<int>(c.chunk.size()), out, 1),
                  0);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(out[k], c.want[k]) << k;
    }
}

// The kind and revision together pick the line format: revision 2 sends a raw line in one block,
// otherwise kind 1 sends raw chunks and kind 2 packed ones.
struct ScanCase {
    Link link;
    int kind, revision;
};

class FullScan : public ::testing::TestWithParam<ScanCase> {};

// Covers 100 lines of 1000 points, which is four chunks of 250 per line wherever the format uses
// chunks.
TEST_P(FullScan, HundredThousandPointsArriveCompleteAndInOrder) {
    scanner_sim::Settings s;
    s.hardware_kind = GetParam().kind;
    s.software_revision = GetParam().revision;
    Rig rig(GetParam().link, s);
    ASSERT_TRUE(rig.h);
    ASSERT_EQ(SCN_ScanStart(rig.h, -100, 200, 300, -400, 100, 1000), 0);
    EXPECT_EQ(rig.h->scan_total, 100000);
    EXPECT_EQ(rig.h->scan_kind, GetParam().kind);
    ExpectLines(rig.h, 0, 100, 1000);
    // Reading the last line must close the scan by itself, so the next read is refused instead of
    // waiting for data that will not come.
    EXPECT_EQ(rig.h->scan_open, 0);
    EXPECT_EQ(rig.h->scan_remaining, 0);
    std::vector<uint8_t> line(1000 * SCN_POINT_BYTES);
    uint8_t trailer[SCN_TRAILER_BYTES];
    EXPECT_EQ(SCN_ScanGetLine(rig.h, line.data(), trailer), SCN_ERR_NO_SCAN);
    // The simulator records a request only once its whole stream is sent, and requests() waits for
    // that.
    auto req = rig.sim.requests();
    ASSERT_FALSE(req.empty());
    EXPECT_EQ(req.back().command, GetParam().kind == 1 ? 44 : 61);
    EXPECT_EQ(req.back().words, (std::vector<int32_t>{-100, 200, 300, -400, 100, 1000}));
}

INSTANTIATE_TEST_SUITE_P(Scanner, FullScan,
                         ::testing::Values(ScanCase{Link::Tcp, 1, 5}, ScanCase{Link::Tcp, 2, 5},
                                           ScanCase{Link::Tcp, 2, 2}, ScanCase{Link::Usb, 1, 5},
                                           ScanCase{Link::Usb, 2, 5}, ScanCase{Link::Usb, 2, 2}),
                         [](const auto& i) {
                             // The suffix must be unique and alphanumeric for googletest, for
                             // example TcpKind1Rev5.
                             return LinkName(i.param.link) + "Kind" + std::to_string(i.param.kind) +
                                    "Rev" + std::to_string(i.param.revision);
                         });

// A raw point takes 20 bytes, so a full chunk of 250 is one 5000-byte read. With 260 points the
// remaining 10 need only 200 bytes, yet are read as a 512-byte packet, and so is the 32-byte
// trailer.
TEST(ScannerScanUsb, KindOneLinesMoveAsWholeBlocks) {
    struct Case {
        int per_line;
        std::vector<std::size_t> reads;
    } cases[] = {{1000, {5000, 5000, 5000, 5000, 512}}, {260, {5000, 512, 512}}};
    for (const auto& c : cases) {
        scanner_sim::Settings s;
        s.hardware_kind = 1;
        Rig rig(Link::Usb, s);
        ASSERT_TRUE(rig.h);
        ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 2, c.per_line), 0);
        // Clearing after the start leaves only the reads that belong to the line.
        rig.usb->function()->ClearRequests();
        ExpectLines(rig.h, 0, 1, c.per_line);
        std::vector<platform::usb::SimUsbFunction::Request> want;
        for (auto n : c.reads)
            want.push_back({0x86, n});
        EXPECT_EQ(rig.usb->function()->requests(), want) << c.per_line;
    }
}

TEST_P(ScanLink, RepeatedLineIsReadAgainInvisibly) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().repeat_line = 2;
    ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 5, 300), 0);
    ExpectLines(rig.h, 0, 3, 300);
    EXPECT_EQ(rig.h->scan_remaining, 600);
    ExpectLines(rig.h, 3, 5, 300);
    EXPECT_EQ(rig.h->scan_open, 0);
}

TEST_P(ScanLink, NegativeLineStatusIsReturned) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().error_line = 1;
    rig.sim.faults().error_status = -3;
    ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 3, 10), 0);
    ExpectLines(rig.h, 0, 1, 10);
    std::vector<uint8_t> line(10 * SCN_POINT_BYTES);
    uint8_t trailer[SCN_TRAILER_BYTES];
    EXPECT_EQ(SCN_ScanGetLine(rig.h, line.data(), trailer), -3);
    EXPECT_EQ(LineStatus(trailer), -3);
    ExpectLines(rig.h, 2, 3, 10);
}

TEST_P(ScanLink, PauseAndResumeContinueWhereTheScanStopped) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().gate_line = 4;
    ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 10, 300), 0);
    ExpectLines(rig.h, 0, 4, 300);
    ASSERT_EQ(SCN_ScanPause(rig.h), 0);
    std::vector<uint8_t> line(300 * SCN_POINT_BYTES);
    uint8_t trailer[SCN_TRAILER_BYTES];
    // The closing line has status 1 and carries no scan data; reading it is what closes the scan
    // and leaves it ready to resume.
    EXPECT_EQ(SCN_ScanGetLine(rig.h, line.data(), trailer), 1);
    EXPECT_EQ(rig.h->scan_open, 0);
    EXPECT_EQ(rig.h->scan_pause_pending, 1);
    EXPECT_EQ(rig.sim.stream_words(), std::vector<int32_t>{2});
    ASSERT_EQ(SCN_ScanResume(rig.h), 0);
    EXPECT_EQ(rig.h->scan_remaining, 6 * 300);
    ExpectLines(rig.h, 4, 10, 300);
    EXPECT_EQ(SCN_ScanGetLine(rig.h, line.data(), trailer), SCN_ERR_NO_SCAN);
    EXPECT_EQ(SCN_ScanResume(rig.h), SCN_ERR_NO_PAUSE);
    EXPECT_EQ(rig.sim.requests().back().command, 64);
}

// Stop must read up to the closing line. The temperature query afterwards would take leftover
// stream bytes as its reply if it did not, and 43 * 1000 - 500 = 42500 shows it did.
TEST_P(ScanLink, StopEndsTheStreamAndLeavesTheConnectionInStep) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().gate_line = 3;
    ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 10, 250), 0);
    ExpectLines(rig.h, 0, 3, 250);
    EXPECT_EQ(SCN_ScanStop(rig.h), 0);
    EXPECT_EQ(rig.sim.stream_words(), std::vector<int32_t>{1});
    EXPECT_EQ(rig.h->scan_open, 0);
    EXPECT_EQ(SCN_ScanStop(rig.h), 0);  // nothing left to stop
    int32_t t = 0;
    EXPECT_EQ(SCN_GetTemperature(rig.h, &t), 0);
    EXPECT_EQ(t, scanner_sim::ReplyValue(43, 0));
}

// With two of four lines left the library sends no word. The simulator may have finished streaming
// by then and would read a late word as a new command.
TEST_P(ScanLink, NearTheEndPauseAndStopSendNothing) {
    {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 4, 100), 0);
        ExpectLines(rig.h, 0, 2, 100);
        EXPECT_EQ(SCN_ScanPause(rig.h), 0);
        // The pause is only noted on the host side, and the remaining lines are still delivered as
        // usual.
        EXPECT_EQ(rig.h->scan_pause_pending, 1);
        ExpectLines(rig.h, 2, 4, 100);
        EXPECT_TRUE(rig.sim.stream_words().empty());
    }
    {
        Rig rig(GetParam());
        ASSERT_TRUE(rig.h);
        ASSERT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 4, 100), 0);
        ExpectLines(rig.h, 0, 2, 100);
        EXPECT_EQ(SCN_ScanStop(rig.h), 0);  // drains the last two lines
        EXPECT_EQ(rig.h->scan_open, 0);
        EXPECT_TRUE(rig.sim.stream_words().empty());
        int32_t t = 0;
        EXPECT_EQ(SCN_GetTemperature(rig.h, &t), 0);
    }
}

// The rig clears the requests made by the open, so empty lists here prove that each call was
// settled on the host. The null check comes before the check for an open scan.
TEST_P(ScanLink, ScanStateErrorsSendNothing) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    uint8_t line[SCN_POINT_BYTES], trailer[SCN_TRAILER_BYTES];
    EXPECT_EQ(SCN_ScanStop(rig.h), 0);
    EXPECT_EQ(SCN_ScanPause(rig.h), SCN_ERR_NO_SCAN);
    EXPECT_EQ(SCN_ScanResume(rig.h), SCN_ERR_NO_PAUSE);
    EXPECT_EQ(SCN_ScanGetLine(rig.h, line, trailer), SCN_ERR_NO_SCAN);
    EXPECT_EQ(SCN_ScanGetLine(rig.h, nullptr, trailer), SCN_ERR_NULL);
    EXPECT_TRUE(rig.sim.requests().empty());
    EXPECT_TRUE(rig.sim.raw_input().empty());
}

// 100 lines of 1000 points need 5 * 100000 = 500000 words, so 499999 is one short. The simulator
// sends no lines after a wrong count, which lets the following small scan start in step.
TEST_P(ScanLink, StartWithWrongWordCountOpensNoScan) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.h);
    rig.sim.faults().scan_count = 499999;
    EXPECT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 100, 1000), SCN_ERR_WORD_COUNT);
    EXPECT_EQ(rig.h->scan_open, 0);
    rig.sim.faults().scan_count.reset();
    EXPECT_EQ(SCN_ScanStart(rig.h, 0, 0, 1, 1, 1, 3), 0);
    ExpectLines(rig.h, 0, 1, 3);
}

INSTANTIATE_TEST_SUITE_P(ScannerScan, ScanLink, ::testing::Values(Link::Tcp, Link::Usb),
                         [](const auto& i) { return LinkName(i.param); });

}  // namespace
}  // namespace scanner_test
