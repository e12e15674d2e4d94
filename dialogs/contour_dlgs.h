// The settings of contour-line creation: the contour range, the minor and major intervals
// with their colours and layers, spline smoothing and vertex thinning; and the reference
// plane the contours are cut parallel to when the 3D view is inclined.
#pragma once

#include <string>

#include "dialogs/color_controls.h"
#include "platform/ui/dialog.h"

class CSetContourDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 104;
    static constexpr int kIdTinZMax = 1036, kIdTinZMin = 1037;
    static constexpr int kIdContourZMax = 1014, kIdContourZMin = 1016;
    static constexpr int kIdMinorInterval = 1020, kIdMinorColor = 1033, kIdMinorLayer = 1066;
    static constexpr int kIdMajorInterval = 1019, kIdMajorColor = 1031, kIdMajorLayer = 1067;
    static constexpr int kIdSpline = 1024, kIdThinning = 1302, kIdMinInterval = 1182;
    // The labels that show the length unit.
    static constexpr int kUnitLabels[] = {1778, 1779, 1780, 1781, 1782};
    static constexpr double kMaxValue = 9999999.9999;
    static constexpr double kMinStep = 1e-10;
    // The major interval and the minimum vertex distance follow the minor interval.
    static constexpr double kMajorPerMinor = 5.0, kMinIntervalPerMinor = 0.5;

    explicit CSetContourDlg(QWidget* parent = nullptr);

    std::string m_strTinZMax;
    std::string m_strTinZMin;
    double m_dContourZMax = 0.0;
    double m_dContourZMin = 0.0;
    double m_dMinorInterval = 0.0;
    int m_nMinorColor = -1;
    std::string m_strMinorLayer;
    double m_dMajorInterval = 0.0;
    int m_nMajorColor = -1;
    std::string m_strMajorLayer;
    int m_bSpline = 0;
    int m_bThinning = 0;
    double m_dMinInterval = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnChangeMinorInterval();
    void OnVertexThinning();

    CColorCombo minorColor_, majorColor_;
};

class CSetContourDirectionDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 281;
    static constexpr int kIdXYPlane = 1375, kIdScreen = 1079;

    explicit CSetContourDirectionDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nReferencePlane = 0;  // 0 the X-Y plane, 1 the screen

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
