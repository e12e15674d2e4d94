// The device connection choices: the profile round trip, stations and controls, and search
// results.
#include "instrument/ui/device_connect.h"

#include <gtest/gtest.h>

#include "exchange/station/station.h"
#include "platform/base/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a list in the order of the names given; the tests rely on that order when they compare
// combo indices with names.
CStationList Stations(std::initializer_list<const char*> names) {
    CStationList list;
    for (const char* n : names) {
        CStation s;
        s.name = n;
        s.type = 1;
        list.Add(s, -1);
    }
    return list;
}

// Follows the settings from an empty profile through one confirmed dialog and back from disk, in
// three stages that each build on the one before.
TEST(DeviceConnect, TheProfileRoundTrip) {
    testsupport::TempDir dir;
    platform::Profile profile = platform::Profile::AtPath(dir.File("Scene Weaver.ini"));
    CDeviceSettings fresh;
    fresh.Read(profile);
    EXPECT_EQ(fresh.deviceId, 0);
    EXPECT_EQ(fresh.ipAddress, "");
    // The dialog does not edit these three values. They show that OnOK passes stored values on to
    // the record and that Write does not lose them.
    profile.WriteInt("DEVICE", "SerialNo", 4711);
    profile.WriteString("DEVICE", "NetworkName", "RT-North");
    profile.WriteInt("DEVICE", "EnableLogFile", 1);

    CStationList stations = Stations({"Station01", "Station02"});
    CDeviceSettings settings;
    settings.Read(profile);
    CDeviceConnectState dlg;
    dlg.Open(settings, stations, false);
    EXPECT_EQ(dlg.kindSelection, 0);
    EXPECT_TRUE(dlg.addresses.empty());
    dlg.addressText = "192.168.7.20";  // typed, not in the list
    // Index 0 in the combo; OnOK turns it into the current station, checked below as "Station01".
    dlg.stationSelection = 0;
    const DeviceConnectRecord record = dlg.OnOK(settings, stations);
    settings.Write(profile);
    EXPECT_EQ(record.address, "192.168.7.20");
    EXPECT_EQ(record.deviceId, 0);
    EXPECT_EQ(record.serialNo, 4711);
    EXPECT_EQ(record.networkName, "RT-North");
    EXPECT_EQ(stations.GetCurrentStation()->name, "Station01");

    // The next opening remembers the address; the values it does not change stay.
    platform::Profile again = platform::Profile::AtPath(dir.File("Scene Weaver.ini"));
    // Read through a second Profile object on the same path, so the values come from what was
    // stored and not from the first object.
    CDeviceSettings back;
    back.Read(again);
    EXPECT_EQ(back.ipAddress, "192.168.7.20");
    EXPECT_EQ(back.serialNo, 4711);
    EXPECT_EQ(back.networkName, "RT-North");
    EXPECT_EQ(back.enableLogFile, 1);
    CDeviceConnectState next;
    next.Open(back, stations, false);
    EXPECT_EQ(next.addresses, (std::vector<std::string>{"192.168.7.20"}));
    EXPECT_EQ(next.addressSelection, 0);
    EXPECT_EQ(next.stationSelection, 0) << "the current station is selected";
}

TEST(DeviceConnect, StationsAndControls) {
    CDeviceSettings settings;
    CStationList none;
    CDeviceConnectState empty;
    empty.Open(settings, none, false);
    EXPECT_FALSE(empty.connectEnabled) << "no station: Connect waits for New";
    EXPECT_FALSE(empty.stationComboEnabled);

    CStationList stations = Stations({"A", "B", "C"});
    // Stations count from 1 here and combo entries from 0, so station 2 is "B" at index 1. Number
    // 0 is left for the default station.
    stations.SetCurrent(2);
    CDeviceConnectState dlg;
    dlg.Open(settings, stations, true);
    EXPECT_EQ(dlg.stationNames, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(dlg.stationSelection, 1);
    EXPECT_TRUE(dlg.connectEnabled);
    EXPECT_FALSE(dlg.newEnabled) << "a station model makes no stations";
    EXPECT_FALSE(dlg.methodShown);
    EXPECT_TRUE(dlg.stationShown);
    dlg.stationSelection = 2;
    dlg.OnOK(settings, stations);
    EXPECT_EQ(stations.GetCurrentStation()->name, "C");
    dlg.stationSelection = -1;
    dlg.OnOK(settings, stations);
    EXPECT_EQ(stations.currentId, 0) << "no choice: the default station";

    // USB disables the search and the address; WLAN enables them again.
    dlg.kindSelection = CDeviceConnectState::kKindScanner;
    dlg.method = 1;
    // The enabled and shown flags are worked out from the kind and the method in this call, so
    // both fields must be set before it and the flags read after it.
    dlg.OnSelchangeDevice();
    EXPECT_FALSE(dlg.searchEnabled);
    EXPECT_FALSE(dlg.addressEnabled);
    EXPECT_TRUE(dlg.methodShown);
    EXPECT_FALSE(dlg.stationShown);
    dlg.method = 0;
    dlg.OnSelchangeDevice();
    EXPECT_TRUE(dlg.searchEnabled);
    EXPECT_TRUE(dlg.addressEnabled);
}

// The stored device id doubles as the index in the list of kinds: id 1 selects the second entry,
// and OnOK hands the same number back.
TEST(DeviceConnect, TheScannerIsOfferedSecondAndHandsOverItsMethod) {
    CDeviceSettings settings;
    settings.deviceId = 1;
    settings.connectMethod = 1;
    CStationList stations = Stations({"A"});
    CDeviceConnectState dlg;
    EXPECT_EQ(dlg.kinds, (std::vector<std::string>{"RT", "VSR2000/VSR2500"}));
    dlg.Open(settings, stations, false);
    EXPECT_EQ(dlg.kindSelection, CDeviceConnectState::kKindScanner);
    const DeviceConnectRecord record = dlg.OnOK(settings, stations);
    EXPECT_EQ(record.deviceId, 1);
    EXPECT_EQ(record.method, 1);
    // With two kinds the valid ids are 0 and 1. Id 2 gives selection -1, and OnOK passes that -1
    // on as the device id instead of falling back to the first kind.
    settings.deviceId = 2;
    dlg.Open(settings, stations, false);
    EXPECT_EQ(dlg.kindSelection, -1) << "a stored kind beyond the list selects none";
    EXPECT_EQ(dlg.OnOK(settings, stations).deviceId, -1);
}

TEST(DeviceConnect, SearchResults) {
    CDeviceSettings settings;
    settings.ipAddress = "10.0.0.9";
    CStationList stations = Stations({"A"});
    CDeviceConnectState dlg;
    dlg.Open(settings, stations, false);
    // An empty result must not wipe the remembered address, which may still be reachable.
    dlg.OnSearchResult({});
    EXPECT_EQ(dlg.addresses, (std::vector<std::string>{"10.0.0.9"})) << "nothing found: unchanged";
    dlg.OnSearchResult({"127.0.0.2", "127.0.0.3"});
    EXPECT_EQ(dlg.addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    // The test selects nothing itself, so this also shows that the first address found becomes the
    // selected one.
    EXPECT_EQ(dlg.OnOK(settings, stations).address, "127.0.0.2");
}

}  // namespace
