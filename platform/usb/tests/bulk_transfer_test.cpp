// USB bulk transfers against a simulated device: the packet rules of reads, short, missing or late
// data, deadlines over the whole transfer, and writes that are chunked and resumed.
#include "platform/usb/bulk_transfer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/usb/sim_usb_device.h"

namespace platform::usb {
namespace {

using Request = SimUsbFunction::Request;
constexpr uint8_t kIn = 0x86, kOut = 0x02;

struct Rig {
    std::shared_ptr<SimUsbFunction> f =
        std::make_shared<SimUsbFunction>(DeviceInfo{0x11D0, 0x0001, {kIn, kOut}});
    SimUsbBus bus;
    std::unique_ptr<UsbDevice> dev;
    Rig() {
        bus.Add(f);
        dev = bus.Open(0);
        f->SetSafetyWait(std::chrono::milliseconds(2000));
    }
};

std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), 1);
    return v;
}

TEST(UsbBulkRead, RequestsFollowThePacketRules) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> requests;
    } cases[] = {
        {4, {512}},
        {511, {512, 0}},
        {512, {512}},
        {1000, {1000}},
        {1001, {512, 512}},
        {1535, {1024, 512, 0}},
        {61441, {61440, 512}},
        {130000, {61440, 61440, 7120}},
        {0, {}},
    };
    for (const auto& c : cases) {
        Rig r;
        auto sent = Pattern(c.size);
        // The device sends the block as one transfer and, after a final packet of 511
        // bytes, the zero-length packet the host reads to close it.
        r.f->DeviceSend(sent.data(), sent.size());
        if (c.size % 512 == 511)
            r.f->DeviceSend(nullptr, 0);
        std::vector<uint8_t> got(c.size + 1, 0xEE);
        ASSERT_EQ(ReadBulk(*r.dev, kIn, got.data(), c.size), TransferStatus::Ok) << c.size;
        std::vector<Request> want;
        for (auto n : c.requests)
            want.push_back({kIn, n});
        EXPECT_EQ(r.f->requests(), want) << c.size;
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin())) << c.size;
        EXPECT_EQ(got[c.size], 0xEE) << "wrote past the end, size " << c.size;
    }
}

TEST(UsbBulkRead, ShortMissingOrLateDataFails) {
    {
        Rig r;  // the device ends its transfer after 100 of 1000 bytes
        auto sent = Pattern(100);
        r.f->DeviceSend(sent.data(), sent.size());
        std::vector<uint8_t> got(1000);
        EXPECT_EQ(ReadBulk(*r.dev, kIn, got.data(), got.size()), TransferStatus::Failed);
    }
    {
        Rig r;  // nothing comes within the endpoint time-out
        r.dev->SetTimeout(std::chrono::milliseconds(5));
        uint8_t word[4];
        EXPECT_EQ(ReadBulk(*r.dev, kIn, word, 4), TransferStatus::TimedOut);
    }
    {
        Rig r;  // unplugged mid-block
        auto sent = Pattern(512);
        r.f->DeviceSend(sent.data(), sent.size());
        r.f->Disconnect();
        std::vector<uint8_t> got(1000);
        EXPECT_EQ(ReadBulk(*r.dev, kIn, got.data(), got.size()), TransferStatus::Disconnected);
    }
    {
        Rig r;  // a packet larger than the request can take
        auto sent = Pattern(1024);
        r.f->DeviceSend(sent.data(), sent.size());
        std::vector<uint8_t> got(600);
        EXPECT_EQ(ReadBulk(*r.dev, kIn, got.data(), got.size()), TransferStatus::Overflow);
    }
}

TEST(UsbBulkRead, DeadlineBoundsTheWholeTransfer) {
    using std::chrono::milliseconds;
    {
        Rig r;  // the first request is answered, the second never: the rest of the time is
                // all the second one gets
        auto sent = Pattern(512);
        r.f->DeviceSend(sent.data(), sent.size());
        std::vector<uint8_t> got(1001);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadBulk(*r.dev, kIn, got.data(), got.size(), start + milliseconds(30)),
                  TransferStatus::TimedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
        EXPECT_EQ(r.f->requests().size(), 2u);
    }
    {
        Rig r;  // a deadline already past sends no request at all
        uint8_t word[4] = {1, 2, 3, 4};
        EXPECT_EQ(WriteBulk(*r.dev, kOut, word, 4, std::chrono::steady_clock::now()),
                  TransferStatus::TimedOut);
        EXPECT_TRUE(r.f->requests().empty());
    }
}

TEST(UsbBulkWrite, ChunksAndResumesShortWrites) {
    struct Case {
        std::size_t size, limit;
        std::vector<std::size_t> requests;
    } cases[] = {
        {130000, 0, {61440, 61440, 7120}},
        {4, 0, {4}},
        {2500, 1000, {2500, 1500, 500}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        Rig r;
        r.f->SetWriteLimit(c.limit);
        auto sent = Pattern(c.size);
        ASSERT_EQ(WriteBulk(*r.dev, kOut, sent.data(), sent.size()), TransferStatus::Ok);
        std::vector<Request> want;
        for (auto n : c.requests)
            want.push_back({kOut, n});
        EXPECT_EQ(r.f->requests(), want) << c.size;
        std::vector<uint8_t> arrived(c.size);
        ASSERT_TRUE(r.f->DeviceRead(arrived.data(), arrived.size()));
        EXPECT_EQ(arrived, sent);
    }
}

TEST(UsbBulkWrite, WriteThatMovesNothingFailsOnce) {
    Rig r;
    r.f->SetStalledWrites(true);
    auto sent = Pattern(100);
    EXPECT_EQ(WriteBulk(*r.dev, kOut, sent.data(), sent.size()), TransferStatus::Failed);
    EXPECT_EQ(r.f->requests().size(), 1u);
    r.f->SetStalledWrites(false);
    r.f->Disconnect();
    EXPECT_EQ(WriteBulk(*r.dev, kOut, sent.data(), sent.size()), TransferStatus::Disconnected);
}

}  // namespace
}  // namespace platform::usb
