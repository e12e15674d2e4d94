// "Target Scan", the second page of the laser scanner's control sheet: one survey target
// searched from an initial direction, scanned and fitted, the result checked against its
// limits and kept as a named point on layer "TARGET", its outline left with the cloud.
#pragma once

#include <cstdint>

#include "instrument/ui/target_scan_commands.h"
#include "platform/ui/dialog.h"

class CScanCtrlSheet;
class QTimer;

class CScanCtrlPage2 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 468;
    static constexpr int kIdTargetName = 1877, kIdAzimuth = 1878, kIdElevation = 1879,
                         kIdSearchSize = 1686, kIdInitialInterval = 1664, kIdCheckTargetSize = 2063,
                         kIdTargetSize = 1880, kIdTolerance = 1881, kIdBackFace = 2073,
                         kIdAdjustZoom = 2064, kIdAdjustAttenuator = 2085, kIdMedianFilter = 1690,
                         kIdScanMargin = 2111, kIdProgress = 1882, kIdPercent = 1971,
                         kIdTargetScan = 1868, kIdRead = 2083, kIdPlot = 2084, kIdPause = 1870,
                         kIdStop = 1871;

    explicit CScanCtrlPage2(CScanCtrlSheet& sheet);
    ~CScanCtrlPage2() override;

    // The values a new sheet or a new connection starts from.
    void InitTargetPage();
    // Target Scan: 1 when a target was measured and accepted.
    int OnTargetScan();
    void OnRead();
    // Plot: the model view's next click gives the initial direction. Pause and Stop as on
    // the scan area page.
    void OnPlot();
    void OnPause();
    void OnStop();
    void UpdateControls();
    void OnScanProgress(int total, int done);
    TargetScanSettings Settings() const { return settings_; }
    // The settings into the page's fields and controls.
    void ShowSettings(const TargetScanSettings& settings);
    // The pre-scans' progress (user value: the sheet).
    static int TargetScanCallback(void* user, int32_t event, int32_t total, int32_t done);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    CScanCtrlSheet& sheet_;
    TargetScanSettings settings_;
    QTimer* timer_ = nullptr;
    int lastPercent_ = -1;
};
