/*
 * Splits transfers of any length into requests and stops at the first status other than Ok. The
 * public calls build a request object, with or without a deadline, and hand it to one shared write
 * loop or read routine, so both variants cut the data alike. A separate search walks the bus and
 * opens the first device that has the wanted vendor, product and both bulk endpoints. The
 * transfers return a status alone, so a caller cannot tell how many bytes moved before a failure.
 */
#include "platform/usb/bulk_transfer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace platform::usb {

namespace {

// Every request of one transfer goes through here, so that a deadline, when there is
// one, bounds each request by the time left.
class Requests {
public:
    Requests(UsbDevice& device, std::optional<Deadline> deadline)
        : device_(device), deadline_(deadline) {}
    Transfer operator()(uint8_t endpoint, uint8_t* data, std::size_t size) {
        if (deadline_) {
            // Rounding up keeps the last fraction usable: with 0.3 ms left the request still gets
            // 1 ms. Once nothing is left no request is sent, because a time-out of 0 would mean
            // waiting without limit.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {TransferStatus::TimedOut, 0};
            device_.SetTimeout(left);
        }
        return device_.BulkTransfer(endpoint, data, size);
    }

private:
    UsbDevice& device_;
    std::optional<Deadline> deadline_;
};

// One request that must deliver at least `need` bytes into `data`.
TransferStatus ReadAtLeast(Requests& request, uint8_t endpoint, uint8_t* data, std::size_t size,
                           std::size_t need) {
    Transfer t = request(endpoint, data, size);
    if (t.status != TransferStatus::Ok)
        return t.status;
    // A request can end Ok after a short packet, so the byte count has to be checked as well as
    // the status.
    return t.transferred >= need ? TransferStatus::Ok : TransferStatus::Failed;
}

TransferStatus ReadThroughPacket(Requests& request, uint8_t endpoint, uint8_t* data,
                                 std::size_t part) {
    // The request always has room for a full packet, even when the caller's buffer has less.
    // `part` must be at most 512, or the copy below would run past this array; received bytes
    // beyond `part` are dropped.
    uint8_t packet[kPacketSize];
    TransferStatus s = ReadAtLeast(request, endpoint, packet, kPacketSize, part);
    if (s != TransferStatus::Ok)
        return s;
    std::memcpy(data, packet, part);
    if (part == kPacketSize - 1) {
        Transfer z = request(endpoint, packet, 0);
        if (z.status != TransferStatus::Ok)
            return z.status;
    }
    return TransferStatus::Ok;
}

TransferStatus Write(Requests& request, uint8_t endpoint, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t chunk = std::min(size, kMaxBulkRequest);
        std::size_t done = 0;
        while (done < chunk) {
            Transfer t = request(endpoint, const_cast<uint8_t*>(data) + done, chunk - done);
            if (t.status != TransferStatus::Ok)
                return t.status;
            if (t.transferred == 0)
                return TransferStatus::Failed;
            // The clamp keeps `done` from passing `chunk`, so the subtraction in the next request
            // cannot wrap around.
            done += std::min(t.transferred, chunk - done);
        }
        data += chunk;
        size -= chunk;
    }
    return TransferStatus::Ok;
}

TransferStatus Read(Requests& request, uint8_t endpoint, uint8_t* data, std::size_t size) {
    // The comparison is strict: exactly 61440 bytes leave the loop untouched and go out as one
    // even request, while 61441 leaves 1 byte for the packet path.
    while (size > kMaxBulkRequest) {
        TransferStatus s = ReadAtLeast(request, endpoint, data, kMaxBulkRequest, kMaxBulkRequest);
        if (s != TransferStatus::Ok)
            return s;
        data += kMaxBulkRequest;
        size -= kMaxBulkRequest;
    }
    if (size == 0)
        return TransferStatus::Ok;
    if (size <= kPacketSize)
        return ReadThroughPacket(request, endpoint, data, size);
    if (size % 2 == 0)
        return ReadAtLeast(request, endpoint, data, size, size);
    // The size is odd here, so the rest is 1 to 511 bytes and never 0. For 1001 bytes this reads
    // 512 and then 489 through a packet; for 1023 the rest is 511, which also brings the
    // zero-length read.
    std::size_t whole = size / kPacketSize * kPacketSize;
    TransferStatus s = ReadAtLeast(request, endpoint, data, whole, whole);
    if (s != TransferStatus::Ok)
        return s;
    return ReadThroughPacket(request, endpoint, data + whole, size - whole);
}

// Without a bound the device waits without limit, whatever an earlier deadline left set.
Requests Bounded(UsbDevice& device, Deadline deadline) {
    if (deadline == Deadline::max()) {
        device.SetTimeout(std::chrono::milliseconds(0));
        return Requests(device, std::nullopt);
    }
    return Requests(device, deadline);
}

}  // namespace

TransferStatus WriteBulk(UsbDevice& device, uint8_t endpoint, const uint8_t* data,
                         std::size_t size) {
    // The device's time-out is left alone, so one set earlier still applies to each request; the
    // overload with Deadline::max() clears it.
    Requests r(device, std::nullopt);
    return Write(r, endpoint, data, size);
}

TransferStatus ReadBulk(UsbDevice& device, uint8_t endpoint, uint8_t* data, std::size_t size) {
    Requests r(device, std::nullopt);
    return Read(r, endpoint, data, size);
}

TransferStatus WriteBulk(UsbDevice& device, uint8_t endpoint, const uint8_t* data, std::size_t size,
                         Deadline deadline) {
    Requests r = Bounded(device, deadline);
    return Write(r, endpoint, data, size);
}

TransferStatus ReadBulk(UsbDevice& device, uint8_t endpoint, uint8_t* data, std::size_t size,
                        Deadline deadline) {
    Requests r = Bounded(device, deadline);
    return Read(r, endpoint, data, size);
}

MatchResult OpenFirstMatching(UsbBus& bus, const DeviceMatch& match) {
    MatchResult r;
    // Counting comes first because the bus may rebuild its list then, and the indexes below refer
    // to that list.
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
        // A matching device that will not open does not end the search; a later one may. With none
        // opened, the result still carries the number of devices seen.
        if (r.device)
            return r;
    }
    return r;
}

}  // namespace platform::usb
