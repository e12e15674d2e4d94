// The windows of the imaging station's connection: the device connection dialog, the New
// Station dialog, the password dialog and the modeless control sheet with its four pages.
// Each calls the windowless classes beside it (device_connect.h, station_sheet.h) and the
// model document for what it decides.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "instrument/ui/device_connect.h"
#include "instrument/ui/station_sheet.h"
#include "platform/ui/dialog.h"

class CMensuraDoc;
class QTabWidget;

// The program's profile (its values held in memory by the application object).
class CAppDeviceProfile : public CDeviceProfile {
public:
    int GetInt(const char* section, const char* key, int fallback) const override;
    std::string GetString(const char* section, const char* key) const override;
    void WriteInt(const char* section, const char* key, int value) override;
    void WriteString(const char* section, const char* key, const std::string& value) override;
};

// "Device Connection": the kind, the address (typed, remembered or found), the station.
class CDeviceConnectDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 509;
    static constexpr int kIdKind = 2001, kIdWlan = 2065, kIdUsb = 2066, kIdMethodLabel = 2112,
                         kIdAddress = 1983, kIdSearch = 2000, kIdStationLabel = 2113,
                         kIdStation = 33766, kIdNew = 2048;
    // How long a search listens for instruments.
    static constexpr int kSearchMs = 2000;

    CDeviceConnectDlg(CMensuraDoc& doc, CDeviceProfile& profile, QWidget* parent = nullptr);
    // The link whose network the search asks; none disables nothing but finds nothing.
    void SetSearchLink(CTSLink* link) { link_ = link; }
    const DeviceConnectRecord& record() const { return record_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ReadControls();
    void ShowState();
    void ShowAddresses();
    void ShowStations();
    void OnKindOrMethodChanged();
    void OnSearch();
    void OnNewStation();

    CMensuraDoc& doc_;
    CDeviceProfile& profile_;
    CTSLink* link_ = nullptr;
    CDeviceSettings settings_;
    CDeviceConnectState state_;
    DeviceConnectRecord record_;
};

// "New Station": name, occupied and backsight points, instrument height.
class CNewStationDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 460;
    static constexpr int kIdName = 1853, kIdOccupied = 2040, kIdOccupiedNew = 2038,
                         kIdBacksight = 1862, kIdBacksightNew = 2039, kIdHeight = 1877,
                         kIdUnit = 2059;

    explicit CNewStationDlg(CMensuraDoc& doc, QWidget* parent = nullptr);
    const std::string& station_name() const { return name_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CMensuraDoc& doc_;
    std::string name_;
};

// "RT Password Input Dialog": the password typed, masked; wiped with the dialog.
class C4400RXCtrlPswd : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 559;
    static constexpr int kIdPassword = 1877;

    explicit C4400RXCtrlPswd(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    ~C4400RXCtrlPswd() override;
    std::string m_strPassword;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class C4400RXCtrlSheet;

// A page of the control sheet on its own template.
class C4400RXCtrlPageN : public platform::Dialog {
public:
    C4400RXCtrlPageN(unsigned templateId, C4400RXCtrlSheet& sheet);
    CMensuraDoc* GetDocument() const;

protected:
    bool OnInitDialog() override;
    C4400RXCtrlSheet& sheet_;
};

// "OCC/BS": the station the instrument stands at, and Az Set.
class C4400RXCtrlPageOCC : public C4400RXCtrlPageN {
public:
    static constexpr unsigned kIdd = 529;
    static constexpr int kIdStation = 2054, kIdOccupied = 1854, kIdBacksight = 1855,
                         kIdHeight = 1856, kIdUnit = 1758, kIdAzSet = 1;
    explicit C4400RXCtrlPageOCC(C4400RXCtrlSheet& sheet);
    // The station's boxes from the document's current station.
    void ShowStation();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}
};

// "Measurement": a single point measured with the prism and distance modes chosen, stored
// in the model under the name typed, its coordinates shown.
class C4400RXCtrlPagePM : public C4400RXCtrlPageN {
public:
    static constexpr unsigned kIdd = 539;
    static constexpr int kIdMeasure = 1, kIdName = 1880, kIdTargetHeight = 2007,
                         kIdPrismMode = 2006, kIdEdmMode = 2101, kIdX = 1877, kIdY = 1878,
                         kIdZ = 1879, kIdSlope = 1881, kIdUnit = 2042;
    static constexpr unsigned kIdsMeasure = 17279, kIdsCancel = 17390;
    explicit C4400RXCtrlPagePM(C4400RXCtrlSheet& sheet);
    // Measure: 1 a point stored, 0 none.
    int OnMeasure();

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnMeasure(); }
    void OnCancel() override {}

private:
    void OnPrismModeChange();
    void OnEdmModeChange();
    void EnableInputs(bool on);
    void ShowResult(const CXYZ& point, double slope);
};

// The modeless sheet: the connection, the four pages in tab order, closing.
class C4400RXCtrlSheet : public QDialog, public C4400RXCtrlSheetCore, private CStationSheetHost {
public:
    static constexpr unsigned kIdsCaption = 17478;  // "RT Control"
    static constexpr unsigned kIddMeasurement = 539, kIddGridScan = 530, kIddFeatureScan = 569;
    static constexpr int kPageOcc = 0, kPageMeasurement = 1, kPageGridScan = 2,
                         kPageFeatureScan = 3;

    explicit C4400RXCtrlSheet(QWidget* parent = nullptr);
    ~C4400RXCtrlSheet() override;

    void SetDocument(CMensuraDoc* doc) { doc_ = doc; }
    CMensuraDoc* GetDocument() const { return doc_; }
    // Connects to the instrument at `address` for `doc`: 1 connected and set up, 0 not.
    int Connect(const DeviceConnectRecord& record, CMensuraDoc* doc);
    // Shows the sheet with its pages built (the occupation page showing the station).
    void ShowSheet();
    // Hides the sheet after its instrument was disconnected.
    void DestroySheet();
    bool HasWindow() const { return shown_; }
    QTabWidget* tabs() const { return tabs_; }
    int GetActiveIndex() const;
    bool SetActivePage(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // CStationSheetHost
    int GetLengthUnit() const override;
    bool AskPassword(std::string& password) override;
    int GetDocumentVerticalType() const override;
    void SetDocumentVerticalType(int type) override;
    int GetAppVerticalType() const override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int GetCurrentStation() const override;

    CMensuraDoc* doc_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::unique_ptr<C4400RXCtrlPageOCC> occ_;
    std::unique_ptr<C4400RXCtrlPagePM> measurement_;
    std::unique_ptr<C4400RXCtrlPageN> gridScan_, featureScan_;
    // Lives across the attempts of one connection, so the box shows what was typed.
    std::unique_ptr<C4400RXCtrlPswd> password_;
    bool shown_ = false;
    bool built_ = false;
};
