// "Target Detection": the settings of the laser scanner's target scans that the batch scan
// and the peepsight check ask for. It only exchanges its values: the caller presets the
// members, runs the dialog and reads them after OK.
#pragma once

#include "platform/ui/dialog.h"

class CTargetDetectDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 585;
    static constexpr int kIdSearchWidth = 1877, kIdCheckTargetSize = 2063, kIdTargetSize = 1878,
                         kIdTolerance = 1879, kIdInitialInterval = 1664, kIdBackFace = 2073,
                         kIdAdjustZoom = 2064, kIdAdjustAttenuator = 2085, kIdMedianFilter = 1690;

    explicit CTargetDetectDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    double m_dSearchWidth = 0.0;  // degrees
    int m_bCheckTargetSize = 0;
    double m_dTargetSize = 0.0;       // metres
    double m_dTolerance = 0.0;        // metres
    double m_dInitialInterval = 0.0;  // degrees
    int m_bBackFace = 0;
    int m_bAdjustZoom = 0;
    int m_bAdjustAttenuator = 0;
    int m_bMedianFilter = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
