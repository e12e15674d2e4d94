/*
 * Simulates a USB device in memory, with a device side that test code drives and a host side
 * reached through the ordinary device interface. Host writes land in a byte queue that the device
 * side reads; device replies are cut into packets that host reads collect. One mutex guards both
 * queues and the settings, and one condition variable wakes waiting readers on either side.
 * Handles opened from the bus share the simulated device, so they see the same queues and the same
 * disconnection.
 */
#include "platform/usb/sim_usb_device.h"

#include <algorithm>
#include <cstring>

#include "platform/usb/bulk_transfer.h"

namespace platform::usb {

bool SimUsbFunction::DeviceRead(uint8_t* data, std::size_t size) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return disconnected_ || from_host_.size() >= size; });
    // Bytes already queued win over a disconnection: the read fails only when too few are there,
    // and then takes none of them.
    if (from_host_.size() < size)
        return false;
    std::copy_n(from_host_.begin(), size, data);
    from_host_.erase(from_host_.begin(), from_host_.begin() + static_cast<std::ptrdiff_t>(size));
    return true;
}

bool SimUsbFunction::DeviceReadable() {
    std::lock_guard lock(mu_);
    return !from_host_.empty();
}

void SimUsbFunction::DeviceSend(const uint8_t* data, std::size_t size) {
    std::lock_guard lock(mu_);
    // Sending 600 bytes queues packets of 512 and 88. Sending 1024 queues two full packets with no
    // empty one after them, and sending 0 queues a single empty packet, which is why the test
    // comes last.
    do {
        std::size_t n = std::min(size, kPacketSize);
        packets_.emplace_back(data, data + n);
        data += n;
        size -= n;
        if (n < kPacketSize)
            break;
    } while (size > 0);
    cv_.notify_all();
}

void SimUsbFunction::Disconnect() {
    std::lock_guard lock(mu_);
    disconnected_ = true;
    cv_.notify_all();
}

void SimUsbFunction::SetWriteLimit(std::size_t bytes) {
    std::lock_guard lock(mu_);
    write_limit_ = bytes;
}

void SimUsbFunction::SetStalledWrites(bool on) {
    std::lock_guard lock(mu_);
    stalled_writes_ = on;
}

void SimUsbFunction::SetSafetyWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(mu_);
    safety_wait_ = wait;
}

std::vector<SimUsbFunction::Request> SimUsbFunction::requests() {
    std::lock_guard lock(mu_);
    return requests_;
}

void SimUsbFunction::ClearRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
}

Transfer SimUsbFunction::HostTransfer(uint8_t endpoint, uint8_t* data, std::size_t size,
                                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // Logged before any check, so refused requests appear in the record too.
    requests_.push_back({endpoint, size});
    if (std::find(info_.bulk_endpoints.begin(), info_.bulk_endpoints.end(), endpoint) ==
        info_.bulk_endpoints.end())
        return {TransferStatus::Failed, 0};
    if (disconnected_)
        return {TransferStatus::Disconnected, 0};

    // Bit 0x80 of an endpoint address marks the direction to the host; without it this is a write.
    if ((endpoint & 0x80) == 0) {
        if (stalled_writes_)
            return {TransferStatus::Ok, 0};
        // A limit of 0 means none. With a limit of 100, a 250-byte write accepts 100 bytes and
        // still reports Ok, leaving the caller to send the rest.
        std::size_t n = write_limit_ ? std::min(size, write_limit_) : size;
        from_host_.insert(from_host_.end(), data, data + n);
        cv_.notify_all();
        return {TransferStatus::Ok, n};
    }

    // A time-out of 0 means no limit on a real device; here the safety wait bounds it. The
    // deadline is fixed once for the whole request, so arriving packets do not extend it.
    auto wait = timeout.count() > 0 ? timeout : safety_wait_;
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::size_t got = 0;
    for (;;) {
        if (!cv_.wait_until(lock, deadline, [&] { return disconnected_ || !packets_.empty(); }))
            return {TransferStatus::TimedOut, got};
        // Disconnection is tested before the queue, so packets still waiting are not delivered.
        if (disconnected_)
            return {TransferStatus::Disconnected, got};
        std::vector<uint8_t> packet = std::move(packets_.front());
        packets_.pop_front();
        // A packet is never split between requests. One that does not fit ends the read with
        // Overflow, and it has already left the queue, so its bytes are lost.
        if (packet.size() > size - got)
            return {TransferStatus::Overflow, got};
        if (!packet.empty())
            std::memcpy(data + got, packet.data(), packet.size());
        got += packet.size();
        // A short packet ends the transfer, as on a real bus, and so does a full buffer. A
        // 1024-byte read of packets 512 and 88 returns 600 bytes with Ok.
        if (packet.size() < kPacketSize || got == size)
            return {TransferStatus::Ok, got};
    }
}

namespace {

class SimUsbHandle : public UsbDevice {
public:
    explicit SimUsbHandle(std::shared_ptr<SimUsbFunction> f) : f_(std::move(f)) {}
    DeviceInfo info() const override { return f_->info(); }
    void SetTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }
    Transfer BulkTransfer(uint8_t endpoint, uint8_t* data, std::size_t size) override {
        return f_->HostTransfer(endpoint, data, size, timeout_);
    }

private:
    std::shared_ptr<SimUsbFunction> f_;
    std::chrono::milliseconds timeout_{0};
};

}  // namespace

DeviceInfo SimUsbBus::Describe(int index) {
    // Unlike the libusb bus, which answers a bad index with an empty result, at() throws.
    return functions_.at(index)->info();
}

std::unique_ptr<UsbDevice> SimUsbBus::Open(int index) {
    return std::make_unique<SimUsbHandle>(functions_.at(index));
}

}  // namespace platform::usb
