// The device connection dialog without its window: the kinds offered, the address typed,
// remembered or found by the network search, the station the instrument stands at, which
// controls are shown and enabled, and the profile section "DEVICE" that remembers the
// choice for the next time.
#pragma once

#include <string>
#include <vector>

class CStationList;
namespace platform {
class Profile;
}

// What the dialog hands to the connection of an imaging station.
struct DeviceConnectRecord {
    std::string address;
    std::string networkName;
    int serialNo = 0;
    int deviceId = 0;
    int method = 0;  // the laser scanner's: 0 network, 1 USB
};

// Where the section is kept: the program's own profile (which holds its values in memory)
// or a profile file.
class CDeviceProfile {
public:
    virtual ~CDeviceProfile() = default;
    virtual int GetInt(const char* section, const char* key, int fallback) const = 0;
    virtual std::string GetString(const char* section, const char* key) const = 0;
    virtual void WriteInt(const char* section, const char* key, int value) = 0;
    virtual void WriteString(const char* section, const char* key, const std::string& value) = 0;
};

// The profile section "DEVICE".
struct CDeviceSettings {
    static constexpr const char* kSection = "DEVICE";
    int deviceId = 0;
    int serialNo = 0;
    std::string ipAddress;
    std::string networkName;
    int connectMethod = 0;  // 0 WLAN, 1 USB
    int enableLogFile = 0;  // read by the connection; toggled by its own command
    void Read(const platform::Profile& profile);
    void Read(const CDeviceProfile& profile);
    // Writes what Connect writes (the log switch has its own command).
    void Write(platform::Profile& profile) const;
    void Write(CDeviceProfile& profile) const;
};

class CDeviceConnectState {
public:
    static constexpr int kKindRT = 0, kKindScanner = 1;
    // The kinds the combo offers, in the order of their device ids.
    std::vector<std::string> kinds{"RT", "VSR2000/VSR2500"};

    // Opening: the kinds, the remembered values, the stations of the model (the station
    // model's own dialog cannot make a new station).
    void Open(const CDeviceSettings& settings, CStationList& stations, bool isStationModel);
    void FillStationCombo(CStationList& stations);
    // The kind or the method changed (after the controls were read).
    void OnSelchangeDevice();
    // The addresses a search found, in the order found; an empty result changes nothing.
    void OnSearchResult(const std::vector<std::string>& addresses);
    // Connect: the address (the selected entry, else what was typed), the profile written,
    // the chosen station made current. The record handed to the connection.
    DeviceConnectRecord OnOK(CDeviceSettings& settings, CStationList& stations);

    int kindSelection = -1;  // -1: none
    int method = 0;
    std::vector<std::string> addresses;
    int addressSelection = -1;
    std::string addressText;
    std::vector<std::string> stationNames;
    int stationSelection = -1;
    bool connectEnabled = false, newEnabled = true, searchEnabled = true, addressEnabled = true,
         stationComboEnabled = false, methodShown = false, stationShown = true;
    int serialNo = 0;
    std::string networkName;
};
