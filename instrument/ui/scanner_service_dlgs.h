// The laser scanner's setting, measurement and log dialogs. The setting dialogs only hold
// values (the service commands read and write the scanner); the measurement dialogs run
// their checks through the windowless `scan_checks` and draw its charts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instrument/scanner/scan_checks.h"
#include "platform/ui/dialog.h"

// Declares the dialogs through which an operator changes the laser scanner's settings and runs its
// checks. A setting dialog is filled through its public members or setter before DoModal,
// DoDataExchange is where values and controls meet, and the caller reads them back after OK; none
// of these dialogs is given a scanner. The intensity monitor and the two check dialogs instead
// borrow a CScanComm through SetScanner, which has to be called before DoModal. CScanComm is only
// named here because pointers to it are all the header needs.
class CScanComm;

class CLSDistOffsetDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 600;
    // Control ids are unique only within one dialog: 1878 is the offset here, the register value
    // in CLSSetCamRegisterDlg and the vertical angle in CScnSetAngle. Use the constant of the
    // dialog at hand.
    static constexpr int kIdOffset = 1878;
    explicit CLSDistOffsetDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dOffset = 0.0;  // metres

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CLsFireFreqDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 603;
    static constexpr int kIdFrequency = 1877;
    explicit CLsFireFreqDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // Same type as the value EditFireFrequency passes in and takes back, so nothing is converted
    // or narrowed on the way.
    uint32_t m_nFrequency = 0;  // hertz

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CLSLaserStateDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 601;
    static constexpr int kIdOff = 2093, kIdOn = 2094;
    explicit CLSLaserStateDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // Zero means off here, while zero means enable in CLsSetRecalDlg and CLsSetTiltCorrDlg, so an
    // index from one of them must not be reused for the other.
    int m_nState = 0;  // 0 Off, 1 On

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Edits a list of camera registers kept as text. The dialog works on its own copy, so additions
// and deletions reach the caller only if it fetches the list after OK; after Cancel the caller's
// list is as it was.
class CLSSetCamRegisterDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 584;
    static constexpr int kIdAddress = 1877, kIdValue = 1878, kIdList = 1900, kIdAdd = 2059,
                         kIdDelete = 2060, kIdDeleteAll = 1867;
    explicit CLSSetCamRegisterDlg(QWidget* parent = nullptr);
    void SetRegisters(const std::vector<std::string>& registers) { registers_ = registers; }
    // The reference points into the dialog and dies with it, so a caller that needs the list
    // longer has to copy it, as EditCameraRegisters does.
    const std::vector<std::string>& GetRegisters() const { return registers_; }
    // EditCameraRegisters neither presets these two nor reads them back; only the register list
    // leaves the dialog.
    int m_nAddress = 0, m_nValue = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    std::vector<std::string> registers_;
};

class CLSSetCrosshairDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 591;
    static constexpr int kIdX = 1040, kIdY = 1041;
    explicit CLSSetCrosshairDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nX = 0, m_nY = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The scanner set dialogs of the Angle, Distance and Range entries: they hold the values
// their commands preset from the scanner and send on OK, checking nothing themselves.
class CScnSetAngle : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 511;
    static constexpr int kIdHorizontal = 1877, kIdVertical = 1878;
    explicit CScnSetAngle(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dH = 0.0, m_dV = 0.0;  // degrees

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CScnSetZoom : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 512;
    // Only the first radio's id is named; m_nZoom counts from it, so 0 to 4 stand for Pos:0 to
    // Pos:4 and 5 stands for BLOCK.
    static constexpr int kIdPosition0 = 1959;  // six radios: Pos:0 .. Pos:4, BLOCK
    explicit CScnSetZoom(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // EditZoom takes a negative value after OK to mean that no radio was chosen.
    int m_nZoom = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CScnSetAttenDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 538;
    static constexpr int kIdAttenuator = 1877;
    explicit CScnSetAttenDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nAttenuator = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CLsSetRecalDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 593;
    static constexpr int kIdEnable = 2081, kIdDisable = 2082;
    explicit CLsSetRecalDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nIndex = 0;  // 0 Enable, 1 Disable

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CLSSetServoVelDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 599;
    static constexpr int kIdAzimuth = 1877, kIdElevation = 1878;
    explicit CLSSetServoVelDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // Both axes go back together on OK, so an axis the user leaves alone returns its preset value.
    uint32_t m_nAzimuth = 0, m_nElevation = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CLsSetTiltCorrDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 596;
    static constexpr int kIdEnable = 2087, kIdDisable = 2088;
    explicit CLsSetTiltCorrDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nIndex = 0;  // 0 Enable, 1 Disable

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CRangeMeasDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 587;
    static constexpr int kIdCount = 1877, kIdSave = 2064, kIdMedian = 1690;
    explicit CRangeMeasDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // The two flags are ints that carry saveToFile and medianFilter of a RangeMeasurement; zero is
    // off.
    int m_nCount = 0, m_bSave = 0, m_bMedian = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CAdjustAttenDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 588;
    static constexpr int kIdMeasurements = 2067, kIdInitial = 1877, kIdMinimum = 1878,
                         kIdMaximum = 1879;
    explicit CAdjustAttenDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // The limits are return intensities, not attenuator settings: EditAttenuatorAdjustment copies
    // them to minimumIntensity and maximumIntensity, while m_nInitial is the attenuator value to
    // start from.
    int m_nMeasurements = 0, m_nInitial = 0, m_nMinimum = 0, m_nMaximum = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Watches the return intensity every 100 ms while the hold-off time is tuned.
class CLsIntMonitorDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 589;
    static constexpr int kIdIntensity = 1877, kIdHoldoff = 1879, kIdBar = 2075, kIdApply = 2076;
    explicit CLsIntMonitorDlg(QWidget* parent = nullptr);
    ~CLsIntMonitorDlg() override;
    // Keeps the pointer without owning it, so the scanner must stay alive for as long as the
    // dialog runs. Until this is called the pointer is null.
    void SetScanner(CScanComm* scanner) { scanner_ = scanner; }
    int m_nHoldoff = 0;  // nanoseconds
    int m_nIntensity = 0;
    static constexpr unsigned kTimerPoll = 1;
    // One poll of timer 1 (tests call it directly).
    void OnTimer(unsigned id) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void done(int result) override;

private:
    void OnApply();
    void SendHoldoff(int value);
    CScanComm* scanner_ = nullptr;
    bool polling_ = false;
};

// The attenuator-intensity check with its zoomable chart.
class CLsAttenIntensityCheckDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 604;
    static constexpr int kIdMeasure = 2059, kIdChart = 2098, kIdZoom1 = 2101;
    explicit CLsAttenIntensityCheckDlg(QWidget* parent = nullptr);
    // Borrows the scanner and copies the folder name, so only the scanner has to outlive the
    // dialog.
    void SetScanner(CScanComm* scanner, const std::string& folder) {
        scanner_ = scanner;
        folder_ = folder;
    }
    std::vector<int> m_intensities;
    int m_nZoom = 0;
    // Hands out the dialog's own view rather than a copy, so a change made through it stays in the
    // dialog.
    scan_checks::CAttenChartView& chart() { return chart_; }
    scan_checks::ChartRect ChartRect() const;
    void OnMeasure();
    void OnPaint(platform::DC& dc) override;
    // Draws the chart into `rect` of `dc` (the dialog's painting and its tests).
    static void DrawChart(platform::DC& dc, const scan_checks::ChartRect& rect,
                          const scan_checks::CAttenChartView& view,
                          const std::vector<int>& intensities);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    void OnZoom();
    CScanComm* scanner_ = nullptr;
    std::string folder_;
    scan_checks::CAttenChartView chart_;
};

// The intensity-range check with its two charts.
class CLsRngChkDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 602;
    static constexpr int kIdMeasure = 2059, kIdRangeChart = 2098, kIdDeviationChart = 2099;
    explicit CLsRngChkDlg(QWidget* parent = nullptr);
    // Follows the same rule as in CLsAttenIntensityCheckDlg: the scanner is borrowed, the folder
    // name is copied, and both are set before the dialog is run.
    void SetScanner(CScanComm* scanner, const std::string& folder) {
        scanner_ = scanner;
        folder_ = folder;
    }
    scan_checks::RangeCheckResult m_result;
    void OnMeasure();
    void OnPaint(platform::DC& dc) override;
    // Static, like DrawDeviationChart: the target, the rectangle and the result all come in as
    // parameters, so a chart can be drawn from any RangeCheckResult without a dialog or a scanner.
    static void DrawRangeChart(platform::DC& dc, const scan_checks::ChartRect& rect,
                               const scan_checks::RangeCheckResult& result);
    static void DrawDeviationChart(platform::DC& dc, const scan_checks::ChartRect& rect,
                                   const scan_checks::RangeCheckResult& result);

private:
    CScanComm* scanner_ = nullptr;
    std::string folder_;
};
