// Feeds arbitrary scanner replies to the command library over the USB transport, through a
// device that answers each bulk read with the next transfer of the input: byte 0 sets the
// hardware kind and software revision the handle believes in, bytes 1 to 8 choose the
// operations and their sizes, and the rest is the device's transfers, each a two-byte length
// (little-endian) and its bytes (words little-endian, as on USB). A transfer longer than the
// read asked for overflows it, as the bus reports; past the last one every read times out.
// Every operation must end with a status, never touch memory it does not own, and leave the
// outputs of a failed operation as they were.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "instrument/scanner_protocol/fuzz/scanner_operations.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "platform/usb/usb_device.h"

namespace {

class ReplayDevice final : public platform::usb::UsbDevice {
public:
    ReplayDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    platform::usb::DeviceInfo info() const override { return {0x11D0, 0x0001, {0x86, 0x02}}; }
    void SetTimeout(std::chrono::milliseconds) override {}
    platform::usb::Transfer BulkTransfer(uint8_t endpoint, uint8_t* data,
                                         std::size_t size) override {
        using platform::usb::TransferStatus;
        if (!(endpoint & 0x80))
            return {TransferStatus::Ok, size};
        if (at_ + 2 > size_)
            return {TransferStatus::TimedOut, 0};
        const size_t length = std::min<size_t>(size_ - at_ - 2, data_[at_] | data_[at_ + 1] << 8);
        const uint8_t* bytes = data_ + at_ + 2;
        at_ += 2 + length;
        const size_t n = std::min(length, size);
        if (n > 0)
            std::memcpy(data, bytes, n);
        return {length > size ? TransferStatus::Overflow : TransferStatus::Ok, n};
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using scanner_fuzz::kOps;
    // The transport prints every failed transfer on standard output, millions of lines in a
    // run; the fuzzer's own report goes to standard error.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size < 1 + kOps || size > scanner_fuzz::kMaxFuzzLength + 1 + kOps)
        return 0;
    auto* h = new ScnConnection;
    h->transport = SCN_TRANSPORT_USB;
    h->usb_device = std::make_unique<ReplayDevice>(data + 1 + kOps, size - 1 - kOps);
    h->hardware_kind = data[0] & 3;  // 0 makes the library ask
    h->software_revision = (data[0] >> 2) & 7;
    for (size_t i = 0; i < kOps; ++i)
        scanner_fuzz::RunOperation(h, data[1 + i]);
    SCN_Close(h);
    return 0;
}
