// The dialog in which the user marks the scans of a laser-scanner station to import: one
// row per scan folder with a check box and an icon for the scan's kind. It changes nothing
// but the check states.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// The row text of a scan folder: the last component of the path without what follows its
// last dot, after one trailing separator is dropped ("D:\site\Scan001\" gives "Scan001").
std::string ScanRowName(const std::string& path);

class CVSRImportStationDlg : public platform::Dialog {
public:
    static constexpr unsigned kTemplate = 595;
    static constexpr unsigned kRowImages = 457;  // bitmap of the row icons
    static constexpr int kScanList = 2086, kStationName = 1877;

    explicit CVSRImportStationDlg(QWidget* parent = nullptr);

    // Copies the station and its scans in before the dialog is shown; the three arrays are
    // parallel (entry i of each describes scan i). checkStates: 1 to import, 0 not;
    // kinds: 1, 2 or other.
    void SetData(const std::string& stationName, const std::vector<std::string>& scanPaths,
                 const std::vector<int>& scanKinds, const std::vector<int>& checkStates);
    // Copies the three arrays out after the dialog closed.
    void GetData(std::vector<std::string>& scanPaths, std::vector<int>& scanKinds,
                 std::vector<int>& checkStates) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void FillRows();

    platform::ListCtrl m_listScans;
    platform::ImageList m_imageList;
    std::vector<std::string> m_scanPaths;
    std::vector<int> m_checkStates;
    std::vector<int> m_scanKinds;
    std::string m_strStationName;
};
