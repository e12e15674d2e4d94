/*
 * Carries the connection choices from a profile into the dialog's state and from there into the
 * record handed to the connection. Open copies the settings in, lists the stations and then lets
 * OnSelchangeDevice decide which controls are shown and enabled. OnOK reads the selections back,
 * fills the record and the settings alike and makes the chosen station current. The settings reach
 * a profile only through CDeviceSettings::Write, a separate call.
 */
#include "instrument/ui/device_connect.h"

#include "exchange/station/station.h"
#include "platform/base/profile.h"

namespace {

// Lets the program's own profile pass as a CDeviceProfile, so that one Read and one Write serve
// both kinds. The pointer is borrowed and must outlive the adapter.
class ProfileFile : public CDeviceProfile {
public:
    explicit ProfileFile(platform::Profile* profile) : profile_(profile) {}
    int GetInt(const char* section, const char* key, int fallback) const override {
        return profile_->GetInt(section, key, fallback);
    }
    std::string GetString(const char* section, const char* key) const override {
        return profile_->GetString(section, key, "");
    }
    void WriteInt(const char* section, const char* key, int value) override {
        profile_->WriteInt(section, key, value);
    }
    void WriteString(const char* section, const char* key, const std::string& value) override {
        profile_->WriteString(section, key, value);
    }

private:
    platform::Profile* profile_;
};

}  // namespace

void CDeviceSettings::Read(const platform::Profile& profile) {
    Read(ProfileFile(const_cast<platform::Profile*>(&profile)));
}

void CDeviceSettings::Write(platform::Profile& profile) const {
    ProfileFile file(&profile);
    Write(file);
}

void CDeviceSettings::Read(const CDeviceProfile& profile) {
    deviceId = profile.GetInt(kSection, "DeviceID", 0);
    serialNo = profile.GetInt(kSection, "SerialNo", 0);
    ipAddress = profile.GetString(kSection, "IPAddress");
    networkName = profile.GetString(kSection, "NetworkName");
    connectMethod = profile.GetInt(kSection, "ConnectMethod", 0);
    enableLogFile = profile.GetInt(kSection, "EnableLogFile", 0);
}

void CDeviceSettings::Write(CDeviceProfile& profile) const {
    profile.WriteInt(kSection, "DeviceID", deviceId);
    profile.WriteInt(kSection, "SerialNo", serialNo);
    profile.WriteString(kSection, "IPAddress", ipAddress);
    profile.WriteString(kSection, "NetworkName", networkName);
    profile.WriteInt(kSection, "ConnectMethod", connectMethod);
}

void CDeviceConnectState::Open(const CDeviceSettings& settings, CStationList& stations,
                               bool isStationModel) {
    // The device id doubles as the index into kinds. With two kinds, 0 and 1 are kept, while 2 or
    // -1 becomes -1, and OnSelchangeDevice then leaves the shown controls as they were.
    kindSelection = settings.deviceId >= 0 && settings.deviceId < static_cast<int>(kinds.size())
                        ? settings.deviceId
                        : -1;
    serialNo = settings.serialNo;
    networkName = settings.networkName;
    method = settings.connectMethod;
    addresses.clear();
    addressSelection = -1;
    addressText = settings.ipAddress;
    if (!settings.ipAddress.empty()) {
        addresses.push_back(settings.ipAddress);
        addressSelection = 0;
    }
    FillStationCombo(stations);
    newEnabled = !isStationModel;
    // Must follow FillStationCombo, which disables Connect when there are no stations; for a
    // scanner this call enables it again.
    OnSelchangeDevice();
}

void CDeviceConnectState::FillStationCombo(CStationList& stations) {
    stationNames.clear();
    const CStation* current = stations.GetCurrentStation();
    int position = -1;
    // Ids without a station are skipped, so a combo position is not an id: with only ids 1 and 3
    // in use, id 3 sits at position 1.
    for (int id = 1; id < static_cast<int>(stations.idMap.size()); ++id) {
        const CStation* s = stations.GetStation(id);
        if (!s)
            continue;
        if (current && position < 0 && s->name == current->name)
            position = static_cast<int>(stationNames.size());
        stationNames.push_back(s->name);
    }
    stationSelection = stationNames.empty() ? -1 : (position >= 0 ? position : 0);
    stationComboEnabled = !stationNames.empty();
    connectEnabled = !stationNames.empty();
}

void CDeviceConnectState::OnSelchangeDevice() {
    if (kindSelection == kKindScanner) {
        methodShown = true;
        stationShown = false;
        connectEnabled = true;
    } else if (kindSelection == kKindRT) {
        methodShown = false;
        stationShown = true;
        connectEnabled = !stationNames.empty();
        // Set before the test below, so that changing from a scanner on USB (method 1) to RT turns
        // the address and search controls back on.
        method = 0;
    }
    searchEnabled = addressEnabled = method != 1;
}

void CDeviceConnectState::OnSearchResult(const std::vector<std::string>& found) {
    if (found.empty())
        return;
    addresses = found;
    addressSelection = 0;
    addressText = found.front();
}

DeviceConnectRecord CDeviceConnectState::OnOK(CDeviceSettings& settings, CStationList& stations) {
    DeviceConnectRecord record;
    record.deviceId = kindSelection;
    // A valid selection wins over the text, so typed text counts only while addressSelection is -1
    // or out of range.
    record.address = addressSelection >= 0 && addressSelection < static_cast<int>(addresses.size())
                         ? addresses[static_cast<std::size_t>(addressSelection)]
                         : addressText;
    record.serialNo = serialNo;
    record.networkName = networkName;
    record.method = method;
    settings.deviceId = record.deviceId;
    settings.serialNo = record.serialNo;
    settings.ipAddress = record.address;
    settings.networkName = record.networkName;
    settings.connectMethod = method;
    // The entry at p is the station at list position p + 1: the default station 0 is never
    // offered, and no choice leaves the default station current.
    const CStation* chosen =
        stationSelection >= 0 ? stations.GetStationAt(stationSelection + 1) : nullptr;
    // Turns the pointer back into an id by comparing addresses. idMap holds the index in stations
    // for each id, negative where there is none: with idMap {0, -1, 1} and chosen pointing at
    // stations[1], id becomes 2.
    int id = 0;
    if (chosen)
        for (std::size_t i = 0; i < stations.idMap.size(); ++i)
            if (stations.idMap[i] >= 0 &&
                &stations.stations[static_cast<std::size_t>(stations.idMap[i])] == chosen)
                id = static_cast<int>(i);
    stations.SetCurrent(id);
    return record;
}
