// Small modal dialogs that set up how the views draw: the grid of the map view and of the
// cross section, their drawing scales, the direction of an elevation view through two named
// points and the rotation step of the keys and tool buttons. Each only edits members; the
// view or document fills them, runs the dialog and applies the result.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "platform/ui/dialog.h"

class CSetGridDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 228;
    static constexpr int kIdInterval = 1290, kIdValueInterval = 1007, kIdAuto = 1279,
                         kIdUnit = 1758;
    static constexpr double kMinInterval = 0.001, kMaxInterval = 9999999.9999;
    static constexpr int kMaxValueInterval = 1000;

    explicit CSetGridDlg(QWidget* parent = nullptr);
    void SetValues(double interval, int valueInterval, int automatic);
    void GetValues(double& interval, int& valueInterval, int& automatic) const;

    double m_dInterval = 0.0;
    int m_nValueInterval = 0;
    int m_bAuto = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void EnableInterval();
};

// The device view's sphere guide: the step in degrees between its circles, every how
// many-th point carries a label, and the automatic step. The fourth value (the guide's
// radius) passes through unchanged.
class CSetGridDlg3 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 505;
    static constexpr int kIdInterval = 1290, kIdValueInterval = 1007, kIdAuto = 1279;
    static constexpr double kMinInterval = 1.0, kMaxInterval = 90.0;
    static constexpr int kMaxValueInterval = 360;

    explicit CSetGridDlg3(QWidget* parent = nullptr);
    void SetValues(double interval, int valueInterval, int automatic, double extra);
    void GetValues(double& interval, int& valueInterval, int& automatic, double& extra) const;

    double m_dInterval = 10.0;
    int m_nValueInterval = 1;
    int m_bAuto = 0;
    double m_dExtra = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void EnableInterval();
};

// The cross section's grid: an interval and a value interval for each axis; "Automatic
// Setting" (the default) leaves both intervals to the view.
class CSetGridDlg2 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 229;
    static constexpr int kIdIntervalH = 1286, kIdIntervalV = 1283, kIdValueIntervalH = 1291,
                         kIdValueIntervalV = 1008, kIdAuto = 1279, kIdUnitH = 1759, kIdUnitV = 1760;
    static constexpr double kMinInterval = 0.001, kMaxInterval = 9999999.9999;
    static constexpr int kMaxValueInterval = 1000000;

    explicit CSetGridDlg2(QWidget* parent = nullptr);
    void SetValues(double intervalH, double intervalV, int valueIntervalH, int valueIntervalV,
                   int automatic);
    void GetValues(double& intervalH, double& intervalV, int& valueIntervalH, int& valueIntervalV,
                   int& automatic) const;

    double m_dIntervalH = 0.0, m_dIntervalV = 0.0;
    int m_nValueIntervalH = 0, m_nValueIntervalV = 0;
    int m_bAuto = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void EnableIntervals();
};

// The scale as a magnification A ("x A", mode 0) or a denominator ("1/A", mode 1); the
// dialog keeps the two texts reciprocal and enables OK only while both are above 0.
class CSetRatioDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 208;
    static constexpr int kIdModeFactor = 1235, kIdModeDenominator = 1237, kIdFactor = 1236,
                         kIdDenominator = 1234;
    static constexpr int kMaxText = 100;

    explicit CSetRatioDlg(QWidget* parent = nullptr);

    int m_nMode = 1;
    std::string m_strMagnification;
    std::string m_strDenominator;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void Synchronise();
    void EnableByMode();
    bool syncing_ = false;
};

// The cross section's two scales, each as a magnification or a denominator as in
// CSetRatioDlg; "Equalize scale of axes." makes the vertical texts follow the horizontal ones.
class CSetRatioDlg2 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 230;
    static constexpr int kIdModeFactor = 1285, kIdModeDenominator = 1289, kIdFactorH = 1287,
                         kIdFactorV = 1288, kIdDenominatorH = 1281, kIdDenominatorV = 1282,
                         kIdEqualize = 1280;
    static constexpr int kMaxText = 100;

    explicit CSetRatioDlg2(QWidget* parent = nullptr);
    // Magnifications h and v: the edits "%lf" of them, the combos "%lf" of their reciprocals
    // ("%lf" of 0 for a value at or below 0).
    void SetValues(double h, double v, int equalize);
    // The numbers of the two magnification edits, and the switch.
    void GetValues(double& h, double& v, int& equalize) const;

    int m_nMode = 1;
    std::string m_strMagnificationH, m_strMagnificationV;
    std::string m_strDenominatorH, m_strDenominatorV;
    int m_bEqualize = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void Synchronise();
    void EnableByMode();
    bool syncing_ = false;
};

class CSetVPlaneDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 278;
    static constexpr int kIdLeft = 1372, kIdRight = 1304, kIdKappa = 1373;
    static constexpr unsigned kIdsNoPointName = 10298,  // "Point name is not specified."
        kIdsSamePoint = 10299;                          // "Same point is specified."

    explicit CSetVPlaneDlg(QWidget* parent = nullptr);
    // Keeps the points that have a name, in order.
    void SetPoints(const std::vector<CXYZ>& points);
    // The indices of the last points with the names and layers of left and right.
    void SelectPoints(const CXYZ& left, const CXYZ& right);
    void GetPoints(CXYZ& left, CXYZ& right) const;
    double GetKappa() const { return m_dKappa; }
    // kappa = -atan2(yR - yL, xR - xL) of the chosen points, radians; false without two.
    bool ComputeKappa();

    std::vector<CXYZ> m_arPoints;
    int m_nLeft = -1, m_nRight = -1;
    std::string m_strKappa = "0";
    double m_dKappa = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void OnSelectionChanged();
    bool filling_ = false;
};

// "Rotation Interval": the degrees one key press or tool button turns the views.
class CSetRotKeyDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 192;
    static constexpr int kIdStep = 1214;
    explicit CSetRotKeyDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dStep = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
