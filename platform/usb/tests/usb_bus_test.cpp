// USB enumeration on a simulated bus: the first device with the ids and both endpoints is opened,
// none fits, and the system bus enumerates without the scanner.
#include <gtest/gtest.h>

#include "platform/usb/sim_usb_device.h"
#include "platform/usb/usb_device.h"

namespace platform::usb {
namespace {

const DeviceMatch kScanner{0x11D0, 0x0001, 0x86, 0x02};

TEST(UsbEnumeration, FirstDeviceWithIdsAndBothEndpointsIsOpened) {
    SimUsbBus bus;
    bus.Add(std::make_shared<SimUsbFunction>(DeviceInfo{0x1234, 0x0001, {0x86, 0x02}}));
    bus.Add(std::make_shared<SimUsbFunction>(DeviceInfo{0x11D0, 0x0002, {0x86, 0x02}}));
    bus.Add(std::make_shared<SimUsbFunction>(DeviceInfo{0x11D0, 0x0001, {0x86}}));
    bus.Add(std::make_shared<SimUsbFunction>(DeviceInfo{0x11D0, 0x0001, {0x81, 0x86, 0x02}}));
    bus.Add(std::make_shared<SimUsbFunction>(DeviceInfo{0x11D0, 0x0001, {0x86, 0x02}}));
    MatchResult m = OpenFirstMatching(bus, kScanner);
    ASSERT_TRUE(m.device);
    EXPECT_EQ(m.devices_seen, 5);
    EXPECT_EQ(m.device->info().bulk_endpoints.size(), 3u);  // the fourth device
}

TEST(UsbEnumeration, NoFittingDeviceGivesNothing) {
    SimUsbBus empty;
    MatchResult m = OpenFirstMatching(empty, kScanner);
    EXPECT_FALSE(m.device);
    EXPECT_EQ(m.devices_seen, 0);

    SimUsbBus other;
    other.Add(std::make_shared<SimUsbFunction>(DeviceInfo{0x1234, 0x5678, {0x81, 0x01}}));
    m = OpenFirstMatching(other, kScanner);
    EXPECT_FALSE(m.device);
    EXPECT_EQ(m.devices_seen, 1);
}

TEST(UsbEnumeration, SystemBusEnumeratesWithoutTheScanner) {
    // Runs on machines without USB access too: the bus is then empty.
    auto bus = OpenSystemBus();
    ASSERT_TRUE(bus);
    int n = bus->DeviceCount();
    EXPECT_GE(n, 0);
    for (int i = 0; i < n; ++i)
        bus->Describe(i);
    EXPECT_EQ(bus->Describe(-1).vendor, 0);
    EXPECT_FALSE(bus->Open(n));
}

}  // namespace
}  // namespace platform::usb
