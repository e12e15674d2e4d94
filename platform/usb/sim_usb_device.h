// An in-process USB bus with simulated devices, for tests. The host side is an
// ordinary UsbDevice; the device side is driven by a simulated instrument, usually on
// a thread of its own. Transfers follow bulk semantics: the device queues transfers,
// cut into 512-byte packets; a read request ends on a short packet or when full, and a
// packet larger than what the request has left is an overflow.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/usb/usb_device.h"

namespace platform::usb {

class SimUsbFunction {
public:
    explicit SimUsbFunction(DeviceInfo info) : info_(std::move(info)) {}

    const DeviceInfo& info() const { return info_; }

    // Device side.
    // Blocks until `size` bytes written by the host are there; false once disconnected.
    bool DeviceRead(uint8_t* data, std::size_t size);
    // True when host bytes are waiting.
    bool DeviceReadable();
    // Queues one transfer to the host: full packets, then a short one; an empty transfer
    // is one zero-length packet.
    void DeviceSend(const uint8_t* data, std::size_t size);
    // Ends every pending and later transfer with Disconnected.
    void Disconnect();

    // Fault knobs of the host side.
    // Host writes report this many bytes at most per request (0: all of it).
    void SetWriteLimit(std::size_t bytes);
    // Host writes report success with 0 bytes moved.
    void SetStalledWrites(bool on);
    // How long a host transfer without time-out waits before it fails, so a broken test
    // ends instead of hanging.
    void SetSafetyWait(std::chrono::milliseconds wait);

    // Every host request, in order: endpoint and requested length.
    struct Request {
        uint8_t endpoint;
        std::size_t length;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests();
    void ClearRequests();

    // Host side, used by the bus's device handle.
    Transfer HostTransfer(uint8_t endpoint, uint8_t* data, std::size_t size,
                          std::chrono::milliseconds timeout);

private:
    DeviceInfo info_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<uint8_t> from_host_;
    std::deque<std::vector<uint8_t>> packets_;
    std::vector<Request> requests_;
    bool disconnected_ = false;
    bool stalled_writes_ = false;
    std::size_t write_limit_ = 0;
    std::chrono::milliseconds safety_wait_{10000};
};

class SimUsbBus : public UsbBus {
public:
    void Add(std::shared_ptr<SimUsbFunction> function) {
        functions_.push_back(std::move(function));
    }

    int DeviceCount() override { return static_cast<int>(functions_.size()); }
    DeviceInfo Describe(int index) override;
    std::unique_ptr<UsbDevice> Open(int index) override;

private:
    std::vector<std::shared_ptr<SimUsbFunction>> functions_;
};

}  // namespace platform::usb
