#include "platform/usb/bulk_transfer.h"

#include <algorithm>
#include <cstring>

namespace platform::usb {

namespace {

// One request that must deliver at least `need` bytes into `data`.
TransferStatus ReadAtLeast(UsbDevice& device, uint8_t endpoint, uint8_t* data, std::size_t size,
                           std::size_t need) {
    Transfer t = device.BulkTransfer(endpoint, data, size);
    if (t.status != TransferStatus::Ok)
        return t.status;
    return t.transferred >= need ? TransferStatus::Ok : TransferStatus::Failed;
}

TransferStatus ReadThroughPacket(UsbDevice& device, uint8_t endpoint, uint8_t* data,
                                 std::size_t part) {
    uint8_t packet[kPacketSize];
    TransferStatus s = ReadAtLeast(device, endpoint, packet, kPacketSize, part);
    if (s != TransferStatus::Ok)
        return s;
    std::memcpy(data, packet, part);
    if (part == kPacketSize - 1) {
        Transfer z = device.BulkTransfer(endpoint, packet, 0);
        if (z.status != TransferStatus::Ok)
            return z.status;
    }
    return TransferStatus::Ok;
}

}  // namespace

TransferStatus WriteBulk(UsbDevice& device, uint8_t endpoint, const uint8_t* data,
                         std::size_t size) {
    while (size > 0) {
        std::size_t chunk = std::min(size, kMaxBulkRequest);
        std::size_t done = 0;
        while (done < chunk) {
            Transfer t =
                device.BulkTransfer(endpoint, const_cast<uint8_t*>(data) + done, chunk - done);
            if (t.status != TransferStatus::Ok)
                return t.status;
            if (t.transferred == 0)
                return TransferStatus::Failed;
            done += std::min(t.transferred, chunk - done);
        }
        data += chunk;
        size -= chunk;
    }
    return TransferStatus::Ok;
}

TransferStatus ReadBulk(UsbDevice& device, uint8_t endpoint, uint8_t* data, std::size_t size) {
    while (size > kMaxBulkRequest) {
        TransferStatus s = ReadAtLeast(device, endpoint, data, kMaxBulkRequest, kMaxBulkRequest);
        if (s != TransferStatus::Ok)
            return s;
        data += kMaxBulkRequest;
        size -= kMaxBulkRequest;
    }
    if (size == 0)
        return TransferStatus::Ok;
    if (size <= kPacketSize)
        return ReadThroughPacket(device, endpoint, data, size);
    if (size % 2 == 0)
        return ReadAtLeast(device, endpoint, data, size, size);
    std::size_t whole = size / kPacketSize * kPacketSize;
    TransferStatus s = ReadAtLeast(device, endpoint, data, whole, whole);
    if (s != TransferStatus::Ok)
        return s;
    return ReadThroughPacket(device, endpoint, data + whole, size - whole);
}

MatchResult OpenFirstMatching(UsbBus& bus, const DeviceMatch& match) {
    MatchResult r;
    r.devices_seen = bus.DeviceCount();
    for (int i = 0; i < r.devices_seen; ++i) {
        DeviceInfo d = bus.Describe(i);
        auto has = [&](uint8_t ep) {
            return std::find(d.bulk_endpoints.begin(), d.bulk_endpoints.end(), ep) !=
                   d.bulk_endpoints.end();
        };
        if (d.vendor != match.vendor || d.product != match.product || !has(match.bulk_in) ||
            !has(match.bulk_out))
            continue;
        r.device = bus.Open(i);
        if (r.device)
            return r;
    }
    return r;
}

}  // namespace platform::usb
