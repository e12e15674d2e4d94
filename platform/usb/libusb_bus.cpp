// The system's USB bus through libusb-1.0.
#include <libusb-1.0/libusb.h>

#include <limits>

#include "platform/usb/usb_device.h"

namespace platform::usb {

namespace {

// Errors without a case of their own, such as a stalled endpoint, all become Failed.
TransferStatus FromLibusb(int rc) {
    switch (rc) {
        case LIBUSB_SUCCESS:
            return TransferStatus::Ok;
        case LIBUSB_ERROR_TIMEOUT:
            return TransferStatus::TimedOut;
        case LIBUSB_ERROR_OVERFLOW:
            return TransferStatus::Overflow;
        case LIBUSB_ERROR_NO_DEVICE:
            return TransferStatus::Disconnected;
        default:
            return TransferStatus::Failed;
    }
}

// The bulk endpoints of the device's active (or first) configuration, and the
// interfaces that hold them.
DeviceInfo DescribeDevice(libusb_device* dev, std::vector<int>* interfaces) {
    DeviceInfo info;
    libusb_device_descriptor d{};
    // Failures return what is known so far: nothing at all here, or the vendor and product without
    // endpoints below, which is too little for a match that needs bulk endpoints.
    if (libusb_get_device_descriptor(dev, &d) != 0)
        return info;
    info.vendor = d.idVendor;
    info.product = d.idProduct;
    libusb_config_descriptor* config = nullptr;
    // An unconfigured device has no active configuration, so the one at index 0 is described
    // instead.
    if (libusb_get_active_config_descriptor(dev, &config) != 0 &&
        libusb_get_config_descriptor(dev, 0, &config) != 0)
        return info;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting < 1)
            continue;
        // Only the first alternate setting is examined; bulk endpoints found solely in other
        // settings are not listed.
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        bool used = false;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK) {
                info.bulk_endpoints.push_back(ep.bEndpointAddress);
                used = true;
            }
        }
        // The flag adds an interface once, even when it holds both an in and an out endpoint, so
        // that it is claimed once.
        if (used && interfaces)
            interfaces->push_back(alt.bInterfaceNumber);
    }
    libusb_free_config_descriptor(config);
    return info;
}

// Owns an open handle and the interfaces claimed on it. The destructor must release the interfaces
// before it closes the handle, since releasing needs the handle open.
class LibusbDevice : public UsbDevice {
public:
    LibusbDevice(libusb_device_handle* h, DeviceInfo info, std::vector<int> interfaces)
        : h_(h), info_(std::move(info)), interfaces_(std::move(interfaces)) {}
    ~LibusbDevice() override {
        for (int i : interfaces_)
            libusb_release_interface(h_, i);
        libusb_close(h_);
    }
    DeviceInfo info() const override { return info_; }
    void SetTimeout(std::chrono::milliseconds timeout) override {
        auto ms = timeout.count();
        timeout_ms_ = ms <= 0 ? 0u
                              : static_cast<unsigned>(
                                    std::min<long long>(ms, std::numeric_limits<unsigned>::max()));
    }
    Transfer BulkTransfer(uint8_t endpoint, uint8_t* data, std::size_t size) override {
        int moved = 0;
        // libusb takes the length as an int, so a larger size is cut to the int maximum and the
        // caller sees a short transfer.
        int len = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
        int rc = libusb_bulk_transfer(h_, endpoint, data, len, &moved, timeout_ms_);
        // The byte count is passed on with a failure too, since a timed-out transfer may already
        // have moved some data.
        return {FromLibusb(rc), static_cast<std::size_t>(moved < 0 ? 0 : moved)};
    }

private:
    libusb_device_handle* h_;
    DeviceInfo info_;
    std::vector<int> interfaces_;
    unsigned timeout_ms_ = 0;  // libusb: 0 waits without limit
};

// Holds the libusb context and the latest device list. An index is valid only for the list made by
// the last DeviceCount call, which frees the previous one; before the first call every index is
// out of range.
class LibusbBus : public UsbBus {
public:
    LibusbBus() {
        // A null context marks failed initialisation and must be tested before use, because libusb
        // reads null as its default context.
        if (libusb_init(&ctx_) != 0)
            ctx_ = nullptr;
    }
    ~LibusbBus() override {
        // The list belongs to the context, so it is freed before the context goes.
        FreeList();
        if (ctx_)
            libusb_exit(ctx_);
    }

    int DeviceCount() override {
        FreeList();
        if (!ctx_)
            return 0;
        ssize_t n = libusb_get_device_list(ctx_, &list_);
        if (n < 0) {
            list_ = nullptr;
            return 0;
        }
        count_ = static_cast<int>(n);
        return count_;
    }

    DeviceInfo Describe(int index) override {
        if (index < 0 || index >= count_)
            return {};
        return DescribeDevice(list_[index], nullptr);
    }

    std::unique_ptr<UsbDevice> Open(int index) override {
        if (index < 0 || index >= count_)
            return nullptr;
        std::vector<int> interfaces;
        DeviceInfo info = DescribeDevice(list_[index], &interfaces);
        libusb_device_handle* h = nullptr;
        if (libusb_open(list_[index], &h) != 0)
            return nullptr;
        // This must precede the claims: libusb then detaches a kernel driver when an interface is
        // claimed and reattaches it on release. The result is ignored, and a driver still in the
        // way shows up as a failed claim.
        libusb_set_auto_detach_kernel_driver(h, 1);
        std::vector<int> claimed;
        for (int i : interfaces) {
            // Claiming is all or nothing. If the second of two interfaces fails, the first is
            // released and the handle closed, as no device object exists yet to do it.
            if (libusb_claim_interface(h, i) != 0) {
                for (int c : claimed)
                    libusb_release_interface(h, c);
                libusb_close(h);
                return nullptr;
            }
            claimed.push_back(i);
        }
        return std::make_unique<LibusbDevice>(h, std::move(info), std::move(claimed));
    }

private:
    void FreeList() {
        // The 1 drops the list's reference to each device. An open handle keeps its own reference,
        // so opened devices outlive the list.
        if (list_)
            libusb_free_device_list(list_, 1);
        list_ = nullptr;
        count_ = 0;
    }

    libusb_context* ctx_ = nullptr;
    libusb_device** list_ = nullptr;
    int count_ = 0;
};

}  // namespace

std::unique_ptr<UsbBus> OpenSystemBus() {
    return std::make_unique<LibusbBus>();
}

}  // namespace platform::usb
