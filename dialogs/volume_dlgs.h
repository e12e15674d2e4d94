// The dialogs of the volume commands: the reference of "Upper/Lower Volume" (a level
// plane, a plane through three named points or another TIN), the grid interval, and the
// two modeless result windows (TIN against TIN, TIN against a plane) with the volume
// report they export.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "dialogs/color_controls.h"
#include "dialogs/report_file.h"
#include "platform/ui/dialog.h"

// "Volume Calculation Setting": the selected TIN's range and the reference of the volume.
class CVolumeCalcDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 403;
    static constexpr int kIdXMin = 1111, kIdXMax = 1112, kIdYMin = 1113, kIdYMax = 1114,
                         kIdZMin = 1273, kIdZMax = 1274;
    static constexpr int kIdLevelPlane = 1715, kIdThreePoints = 1716, kIdReferenceTin = 2125;
    static constexpr int kIdLevelHeight = 1304;
    static constexpr int kIdPoint[3] = {1721, 1373, 1374};
    static constexpr int kIdPointX[3] = {1260, 1262, 1637};
    static constexpr int kIdPointY[3] = {1261, 1254, 1711};
    static constexpr int kIdPointZ[3] = {1271, 1187, 1714};
    static constexpr int kIdTinList = 1726;
    static constexpr int kIdUnitLabels[7] = {1791, 1792, 1796, 1797, 1759, 1760, 1761};
    static constexpr unsigned kIdsPointsIncorrect = 10326;  // "Selection of points is incorrect"
    static constexpr unsigned kIdsSamePoint = 10299;        // "Same point is specified."
    static constexpr unsigned kIdsTinsIncorrect = 10327;    // "Selection of TINs is incorrect"

    explicit CVolumeCalcDlg(QWidget* parent = nullptr);

    // The file names of the model's TINs in their order (not owned).
    void SetTinArray(const std::vector<std::string>* tinNames) { m_pTins = tinNames; }
    void SetTinRange(const CXYZ0& lower, const CXYZ0& upper);
    // The points with a name, in order.
    void SetPointList(const std::vector<CXYZ>& points);
    // Each index: the last listed point of the same name and layer; unmatched ones stay.
    void SetPlanePoints(const CXYZ& p1, const CXYZ& p2, const CXYZ& p3);
    void SetReferenceTinName(const std::string& name) { m_strReferenceTinName = name; }
    // Each valid index copies its point; the others leave the argument as it is.
    void GetPlanePoints(CXYZ& p1, CXYZ& p2, CXYZ& p3) const;
    // "" unless a TIN is chosen.
    void GetReferenceTinName(std::string& name) const;

    int m_nReferenceKind = 0;  // 0 level plane, 1 three points, 2 reference TIN
    double m_dLevelHeight = 0.0;
    int m_nReferenceTin = -1;
    std::array<int, 3> m_nPoint{-1, -1, -1};

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void UpdateControlStates();
    void OnSelChangePoint();

    const std::vector<std::string>* m_pTins = nullptr;
    std::string m_strReferenceTinName;
    CXYZ0 m_rangeLower, m_rangeUpper;
    std::vector<CXYZ> m_points;
    // X max, X min, Y max, Y min, Z max, Z min.
    std::array<std::string, 6> m_strRange;
    // X of points 1-3, Y of points 1-3, Z of points 1-3.
    std::array<std::string, 9> m_strCoordinates;
};

// "Grid Interval": the interval text, unchecked.
class CSetVolumeResolutionDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 616;
    static constexpr int kIdInterval = 1877, kIdUnit = 1758;
    explicit CSetVolumeResolutionDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // The interval stays text; the caller reads the number and refuses what it cannot use.
    std::string m_strInterval = "1.0";
    void SetInterval(const std::string& interval) { m_strInterval = interval; }
    const std::string& GetInterval() const { return m_strInterval; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// What the volume report holds; the texts as the result windows show them.
struct CVolumeReport {
    std::string upper, lower, total;
    // TIN against TIN: the grid interval and both TINs. TIN against a plane: the interval
    // ("---" without a grid), the reference plane text and the TIN.
    bool tinAgainstTin = false;
    std::string interval;
    std::string reference;  // the reference TIN, or the plane text
    std::string object;
    std::array<std::string, 3> clip{"---", "---", "---"};
};
// The report text with its time line; `unit` the length unit name.
std::string VolumeReportText(const CVolumeReport& report, const std::string& unit,
                             const std::tm& local);

// The parts both result windows share: the three volumes, the clip texts, the coloured
// labels, the unit labels and the report.
class CVolumeResultDlg : public platform::Dialog {
public:
    static constexpr int kIdUpper = 1705, kIdLower = 1706, kIdTotal = 1707;
    static constexpr int kIdUnitLabels[3] = {1798, 1799, 1800};
    static constexpr int kIdReferencePlane = 2064, kIdObjectPlane = 2085;
    static constexpr int kIdUpperLabel = 2126, kIdLowerLabel = 2127, kIdExport = 2128;

    void SetVolumes(const std::string& upper, const std::string& lower, const std::string& total);
    void SetClipTexts(const std::string& first, const std::string& second,
                      const std::string& third);
    // Handler of Export: writes the report under the next free numbered name.
    void SaveReport();

    std::string m_strUpper, m_strLower, m_strTotal;
    std::array<std::string, 3> m_strClip{"---", "---", "---"};
    int m_bClosed = 0;
    int m_bReferencePlane = 0;
    // The folder the report is offered in (no trailing '/').
    std::string m_strReportFolder = "VOLUME_REPORT001";
    // The report's clock and its save dialog and messages (tests replace them; null: the
    // framework's).
    std::function<std::tm()> clock;
    ReportExportUi* exportUi = nullptr;
    // Called when the window shows or hides, or its reference plane box changes (the
    // model view redraws the result).
    std::function<void()> onChange;

protected:
    CVolumeResultDlg(unsigned idd, QWidget* parent);
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;
    virtual CVolumeReport Report() const = 0;

    CStaticEx m_upperLabel, m_lowerLabel;
};

// "Volume" of a TIN against a reference TIN.
class CVolumeDlg3 : public CVolumeResultDlg {
public:
    static constexpr unsigned kIdd = 613;
    explicit CVolumeDlg3(QWidget* parent = nullptr);
    void SetGridAndTins(const std::string& interval, const std::string& reference,
                        const std::string& object);
    std::string m_strInterval, m_strReferenceTin, m_strObjectTin;
    int m_bObjectPlane = 1;
    void OnReferencePlane();
    void OnObjectPlane();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    CVolumeReport Report() const override;
};

// "Volume" of a TIN against a plane.
class CVolumeDlg4 : public CVolumeResultDlg {
public:
    static constexpr unsigned kIdd = 614;
    explicit CVolumeDlg4(QWidget* parent = nullptr);
    void SetGridPlaneAndTin(const std::string& interval, const std::string& plane,
                            const std::string& tin);
    std::string m_strInterval = "---", m_strPlane, m_strObjectTin;

protected:
    bool OnInitDialog() override;
    CVolumeReport Report() const override;
};
