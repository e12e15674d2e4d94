// The laser scanner's modeless control sheet "VSR Control": it owns the scanner control for
// the whole program, shows the scanner's tilt, batteries and temperatures every status
// period with the battery warnings, and carries the scan area page (3D scans, angle scans in
// pre-scan mode and photographing runs over the region) and the target scan page.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "instrument/scanner/scan_comm.h"
#include "instrument/ui/laser_scan_page.h"
#include "platform/ui/dialog.h"

class CMensuraDoc;
class CModelessMessageBox;
class CScanCtrlPage2;
class CScanCtrlSheet;
class QTabWidget;
class QTimer;

// "Scan": the scan name, the region's two corners, the densities and the distance; Scan,
// Image, Pause and Stop; the run's progress.
// A scan's progress on a page: the bar at `done` of `total`, and the percent label, written
// again only when the percent changes (`lastPercent` holds the one shown).
void ShowScanProgress(platform::Dialog& page, int barId, int percentId, int total, int done,
                      int& lastPercent);

class CScanCtrlPage1 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 461;
    static constexpr int kIdScanName = 1882, kIdUpperLeftH = 1877, kIdUpperLeftV = 1878,
                         kIdLowerRightH = 1879, kIdLowerRightV = 1880, kIdDensityH = 1968,
                         kIdDensityV = 1970, kIdUnit = 1883, kIdUnitV = 1884, kIdDistance = 1969,
                         kIdBackFace = 2073, kIdAngleScanMode = 2064, kIdProgress = 1881,
                         kIdScan = 1868, kIdImage = 1869, kIdPause = 1870, kIdStop = 1871,
                         kIdProbe = 1886, kIdPlot = 1978, kIdAim = 1979, kIdReadUpperLeft = 2077,
                         kIdReadLowerRight = 2078, kIdPercent = 1971, kIdRemaining = 1973,
                         kIdMeasured = 1975, kIdScanSize = 1976, kIdTotalPoints = 1977;

    explicit CScanCtrlPage1(CScanCtrlSheet& sheet);
    ~CScanCtrlPage1() override;

    // Scan: the entries checked, the job run, the model saved; 1 when the worker ended well.
    int OnScan();
    // Image: a photographing run over the region into the model's images.
    int OnImage();
    void UpdateControls();
    void ResetScanStatus();
    // The progress of line `done` of `total` (on the user-interface thread).
    void OnScanProgress(int total, int done);

    CScanAreaPageCore m_core;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void ProposeScanName();
    void OnUnitChange();
    // Pause and Stop only raise the scanner's requests; the worker answers them.
    void OnPause();
    void OnStop();
    // Plot: the next two clicks in the model view set the corners; Aim: the next one turns
    // the scanner there.
    void OnPlot();
    void OnAim();
    // Read: the scanner's current direction into a corner.
    void OnReadUpperLeft();
    void OnReadLowerRight();
    void OnRead(bool upperLeft);
    void OnProbe();
    // The callbacks the workers run (user value: the sheet).
    static int Scan3DCallback(void* user, int32_t event, int32_t total, int32_t done);
    static int PhotoCallback(void* user, int32_t event, int32_t total, int32_t done);

    CScanCtrlSheet& sheet_;
    QTimer* timer_ = nullptr;
    int64_t startMs_ = 0;
    int lastPercent_ = -1;
};

class CScanCtrlSheet : public QDialog, public ScanCommHost {
public:
    static constexpr int kPageScan = 0, kPageTarget = 1;
    static constexpr int kIdTiltX = 2069, kIdTiltY = 2070, kIdBatteryInt = 2071,
                         kIdBatteryExt = 2072, kIdTemperature0 = 2107;

    explicit CScanCtrlSheet(QWidget* parent = nullptr);
    ~CScanCtrlSheet() override;

    void SetDocument(CMensuraDoc* doc) { doc_ = doc; }
    CMensuraDoc* GetDocument() const { return doc_; }
    CScanComm& comm() { return comm_; }
    CScanCtrlPage1& scanPage() { return *page1_; }
    CScanCtrlPage2& targetPage() { return *page2_; }
    // The target scan page brought to the front.
    void ShowTargetPage();
    // The first tab's label ("Scan", or "Prescan" in pre-scan mode).
    void SetScanTabLabel(const char* label);
    QTabWidget* tabs() const { return tabs_; }

    // Connects the scanner (method 0 network at `address`, 1 USB) for `doc`: 1 connected.
    int Connect(int method, const std::string& address, CMensuraDoc* doc);
    // Shows the sheet with its pages built, page 1's status reset.
    void ShowSheet();
    // Disconnected and hidden; refused (false) while a scan runs.
    bool DestroySheet();
    // Image `index` of the model photographed again at its stored angles, in its place;
    // false (10447 first for an image of another station) when no photograph was taken.
    bool Rephotograph(int index);
    bool HasWindow() const { return shown_; }
    bool IsScanning() const { return comm_.m_bScanning || comm_.m_nWorker; }

    void StartStatusTimer();
    void StopStatusTimer();
    void SetStatusPeriod(int ms) { period_ = ms; }
    // One status tick (timer 1).
    void OnStatusTick();

    // ScanCommHost
    void PumpMessages() override;
    void SleepMs(int ms) override;
    int64_t TickMs() override;
    void ScanEnded(CPtCldSet& set) override;

    // One-shot requests the model view's next click consumes.
    int m_bSetAngleWithPlotting = 0;
    int m_bRegionPlotting = 0;
    int m_bUpperLeftCorner = 1;
    int m_bAimRequest = 0;
    int m_bTargetPlotting = 0;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowBox(const std::string& text);
    void HideBox();

    CMensuraDoc* doc_ = nullptr;
    CScanComm comm_{this};
    QTabWidget* tabs_ = nullptr;
    std::unique_ptr<CScanCtrlPage1> page1_;
    std::unique_ptr<CScanCtrlPage2> page2_;
    std::unique_ptr<CModelessMessageBox> box_;
    QTimer* statusTimer_ = nullptr;
    int period_ = 1000;
    bool shown_ = false;
    bool built_ = false;
};
