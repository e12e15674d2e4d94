// The choices of the point-cloud export: which clouds or points go out and every how
// many-th point.
#pragma once

#include "platform/ui/dialog.h"

class CExportPtCldDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 476;
    // The radio group, in the order of m_nSelection.
    static constexpr int kIdAllClouds = 1644, kIdShownClouds = 1953, kIdSelectedPoints = 1954,
                         kIdClippedPoints = 1955;
    static constexpr int kIdDecimation = 1966;

    explicit CExportPtCldDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // 0 all clouds, 1 the displayed clouds, 2 the selected points, 3 the clipped points.
    int m_nSelection = 0;
    // Which of the last three choices can be made.
    int m_bShownOffered = 1, m_bSelectedOffered = 1, m_bClippedOffered = 1;
    // The index chosen in the decimation list.
    int m_nDecimation = 0;

    // Index 0 to 4 give 1, 2, 4, 8 and 16; any other 32.
    int GetDecimation() const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
