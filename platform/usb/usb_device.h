// USB devices as instruments see them: a bus to enumerate, devices identified by
// vendor and product, and bulk transfers on endpoint addresses (bit 7 set: device to
// host). Two buses implement it: libusb for real hardware, and the simulated bus of
// sim_usb_device.h for tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::usb {

enum class TransferStatus {
    Ok,
    TimedOut,      // the endpoint time-out expired
    Overflow,      // the device sent more than the request could take
    Disconnected,  // the device is gone
    Failed,        // any other failure
};

struct Transfer {
    TransferStatus status = TransferStatus::Failed;
    std::size_t transferred = 0;  // bytes moved, also on failure
};

struct DeviceInfo {
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::vector<uint8_t> bulk_endpoints;  // addresses of the bulk endpoints
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual DeviceInfo info() const = 0;
    // Time-out of later transfers on every endpoint; zero means none.
    virtual void SetTimeout(std::chrono::milliseconds timeout) = 0;
    // One bulk request: writes `size` bytes to an OUT endpoint, or reads at most `size`
    // bytes from an IN endpoint (ending early on a short packet). A request of 0 bytes
    // on an IN endpoint takes one zero-length packet.
    virtual Transfer BulkTransfer(uint8_t endpoint, uint8_t* data, std::size_t size) = 0;
};

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // Devices present now; indexes below it are valid until the next call.
    virtual int DeviceCount() = 0;
    virtual DeviceInfo Describe(int index) = 0;
    // Opens a device for transfers on its bulk endpoints; null when it cannot be opened.
    virtual std::unique_ptr<UsbDevice> Open(int index) = 0;
};

struct DeviceMatch {
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint8_t bulk_in = 0;
    uint8_t bulk_out = 0;
};

struct MatchResult {
    std::unique_ptr<UsbDevice> device;  // null when no device fits or opens
    int devices_seen = 0;               // devices on the bus, fitting or not
};

// Opens the first device, in bus order, with the vendor, product and both bulk endpoints.
MatchResult OpenFirstMatching(UsbBus& bus, const DeviceMatch& match);

// The system's bus through libusb; a bus without devices when libusb cannot start.
std::unique_ptr<UsbBus> OpenSystemBus();

}  // namespace platform::usb
