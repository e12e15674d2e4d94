// The measuring windows of the model: the polyline measuring window shown while a
// polyline is drawn, the two distance windows (by point name, modal; by mouse, a tool
// window of the main frame), the polyline length result and the move-vertex settings.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "dialogs/distance_report.h"
#include "dialogs/option_dlgs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

// What the distance and tie-point windows ask of the program: the coordinate system, the
// save dialog of New File, the messages and the report's clock. FrameworkMeasureUi answers
// with the settings and the framework; tests answer with a fake.
class CMeasureUi {
public:
    virtual ~CMeasureUi() = default;
    // Whether the surveying coordinate system is in force (X and Y exchanged).
    virtual bool Surveying() = 0;
    // Proposed name, filter, initial folder, ask before overwriting; nullopt on cancel.
    virtual std::optional<std::string> AskPath(const std::string& name, const std::string& filter,
                                               const std::string& folder, bool askOverwrite) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual std::tm Now() = 0;
};
CMeasureUi& FrameworkMeasureUi();

// The polyline measuring window: the position last picked and the buttons that finish,
// turn or end the polyline, each sent to the view that draws it.
class CMeasurePolylineDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 288;
    static constexpr int kIdX = 1395, kIdY = 1396, kIdZ = 1397, kIdOpen = 1400, kIdClose = 1401,
                         kIdReverse = 1403, kIdSnap = 1428;
    // Messages sent to the target view.
    static constexpr unsigned kMsgOpen = 0x40D, kMsgClose = 0x40E, kMsgReverse = 0x40F,
                              kMsgExit = 0x410, kMsgSnap = 0x411;

    explicit CMeasurePolylineDlg(QWidget* parent = nullptr);

    void SetTargetView(platform::MessageWindow* view) { m_pTargetView = view; }
    platform::MessageWindow* GetTargetView() const { return m_pTargetView; }
    // The picked position shown with "%.4lf"; x and y exchanged when `swapXY`.
    void ShowPosition(const CXYZ0& p, bool swapXY);
    // Open from 2 vertices and Reverse from 2, Close from 3.
    void EnableButtonsForCount(int vertices);
    // The coordinate system changed: the X and Y texts exchange places.
    void SwapXYTexts();
    void FocusSnap();

    std::string m_strX, m_strY, m_strZ;

    void OnOpen();
    void OnClosePolyline();
    void OnReverse();
    void OnSnap();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    void Send(unsigned message);
    platform::MessageWindow* m_pTargetView = nullptr;
};

// The distance between two named points of the model, chosen in two lists.
class CMeasureDistanceDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 177;
    static constexpr int kIdDX = 1146, kIdDY = 1147, kIdDZ = 1148, kIdHorizontal = 1149,
                         kIdSlope = 1150, kIdPoint1 = 1372, kIdPoint2 = 1304, kIdReport = 1877,
                         kIdNewFile = 2060, kIdExport = 2059, kIdFirstUnit = 1770,
                         kIdLastUnit = 1774;

    explicit CMeasureDistanceDlg(QWidget* parent = nullptr, CMeasureUi& ui = FrameworkMeasureUi());

    std::vector<CXYZ> m_points;
    std::string m_strDX, m_strHorizontal, m_strSlope, m_strDY, m_strDZ;
    int m_nPoint1 = -1, m_nPoint2 = -1;
    std::string m_strFolder;  // the model folder, no trailing '/'
    std::string m_strReport;

    void OnSelChangePoint();
    void UpdateDistance();
    void ProposeReportName();
    void OnNewFile();
    void OnExport();
    // The chosen points, each only when its index is valid.
    void GetChosenPoints(CXYZ& point1, CXYZ& point2) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    CMeasureUi& ui_;
};

// The distance between the two points last picked in the views, with their coordinates.
class CMeasureDistanceDlg2 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 219;
    static constexpr int kIdDX = 1146, kIdDY = 1147, kIdDZ = 1148, kIdHorizontal = 1149,
                         kIdSlope = 1150, kIdX1 = 1260, kIdX2 = 1262, kIdY1 = 1261, kIdY2 = 1254,
                         kIdZ1 = 1271, kIdZ2 = 1187, kIdReport = 1877, kIdNewFile = 2060,
                         kIdExport = 2059, kIdSnap = 1428;
    static constexpr int kUnitLabels[] = {1759, 1760, 1761, 1770, 1771, 1772, 1773, 1774};

    explicit CMeasureDistanceDlg2(QWidget* parent = nullptr, CMeasureUi& ui = FrameworkMeasureUi());

    // The document it works for: ending its tool when closed and showing its snap window.
    void SetOwnerActions(std::function<void()> endTool, std::function<void()> showSnap) {
        endTool_ = std::move(endTool);
        showSnap_ = std::move(showSnap);
    }
    void SetFolder(const std::string& folder) { m_strFolder = folder; }

    void AddPoint(const CXYZ& point);
    void Reset();
    void UpdateDisplay();
    void UpdateDistance();
    void ClearResults();
    void ProposeReportName();
    void SetUnitLabels();
    void OnNewFile();
    void OnExport();
    void OnSnap();
    int GetPointCount() const { return m_nCount; }

    CXYZ m_point1, m_point2;
    int m_nCount = 0;
    std::string m_strDX, m_strHorizontal, m_strSlope, m_strDY, m_strDZ;
    double m_dX1 = 0, m_dX2 = 0, m_dY1 = 0, m_dY2 = 0, m_dZ1 = 0, m_dZ2 = 0;
    std::string m_strReport;
    std::string m_strFolder;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Refresh();
    CMeasureUi& ui_;
    std::function<void()> endTool_, showSnap_;
};

// The extent and lengths of one polyline, with the length report.
class CPolylineLengthDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 220;
    static constexpr int kIdXMin = 1111, kIdXMax = 1112, kIdYMin = 1113, kIdYMax = 1114,
                         kIdZMin = 1273, kIdZMax = 1274, kIdDX = 1146, kIdDY = 1147, kIdDZ = 1148,
                         kIdProjected = 1149, kIdTotal = 1150, kIdExport = 2059;
    static constexpr int kUnitLabels[] = {1759, 1760, 1761, 1770, 1771, 1772, 1773, 1774};

    explicit CPolylineLengthDlg(QWidget* parent = nullptr);

    double m_dXMax = 0, m_dXMin = 0, m_dYMax = 0, m_dYMin = 0, m_dZMax = 0, m_dZMin = 0;
    std::string m_strDX, m_strProjected, m_strTotal, m_strDY, m_strDZ;
    std::string m_strFolder;
    int m_nPolylineIndex = 0;
    std::function<std::tm()> clock;
    void OnExport();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// How a moved vertex takes its new position: 0 keeps its depth, 1 follows the snap.
class CMoveVertexSetDlg : public CRadioChoiceDlg {
public:
    static constexpr unsigned kIdd = 546;
    static constexpr int kIdFixDepth = 1427, kIdApplySnap = 1079;
    explicit CMoveVertexSetDlg(QWidget* parent = nullptr)
        : CRadioChoiceDlg(kIdd, kIdFixDepth, 0, parent) {}
};

// The elevation-text input window: the height of the position picked in a view, which
// the user may change before it is entered.
class CMeasureHeightDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 211;
    static constexpr int kIdValue = 1239, kIdInput = 1240, kIdSnap = 1428, kIdUnit = 1758;
    static constexpr unsigned kMsgInput = 0x403, kMsgSnap = 0x411;
    static constexpr unsigned kIdsNoPlace = 10302;  // "The place is not specified."
    static constexpr platform::WParam kInputParam = 1042;

    explicit CMeasureHeightDlg(QWidget* parent = nullptr);

    void SetOwnerView(platform::MessageWindow* view, std::function<void()> endTool = {}) {
        m_pOwnerView = view;
        endTool_ = std::move(endTool);
    }
    void SetPoint(const CXYZ& p);
    void Reset();
    void SetUnitLabel();
    void FocusSnap();
    const CXYZ& GetPoint() const { return m_point; }
    bool HasPoint() const { return m_bPicked; }

    double m_dValue = 0.0;

    void OnInput();
    void OnSnap();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override { OnInput(); }
    void OnCancel() override;

private:
    platform::MessageWindow* m_pOwnerView = nullptr;
    CXYZ m_point;
    bool m_bPicked = false;
    std::function<void()> endTool_;
};

// The tie-point and fiducial-mark measuring window of the image views: the image
// position measured, the name of the point and its known coordinates.
class CMeasureDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 152;
    static constexpr int kIdImageX = 1040, kIdImageY = 1041, kIdName = 1303, kIdX = 1324,
                         kIdY = 1321, kIdZ = 1320, kIdCorner = 1656, kIdCenter = 1700,
                         kIdMeasure = 1042, kIdCalculate = 1369, kIdGroup = 1357;
    static constexpr int kUnitLabels[] = {1759, 1760, 1761};
    static constexpr int kMaxName = 64;
    static constexpr unsigned kMsgMeasure = 0x401, kMsgCalculate = 0x402, kMsgClosed = 0x409,
                              kMsgPointChosen = 0x416;
    static constexpr const char* kNoValue = "********";

    explicit CMeasureDlg(QWidget* parent = nullptr, CMeasureUi& ui = FrameworkMeasureUi());

    void SetOwner(platform::MessageWindow* owner) { m_pOwner = owner; }
    // Tie-point mode: the named points of `layer`; fiducial mode: every named point.
    void FillPointNames(const std::vector<CXYZ>& points, const std::string& layer);
    void FillPointNamesAll(const std::vector<CXYZ>& points);
    void SetUnitLabels(int fiducial);
    void EnableNameBox(int nameMode);
    void FocusInput();
    bool UpdateDataKeepName(bool save);
    void ShowName();
    void UpdateTitles();
    // The coordinates of the first offered point called `name`; "********" without one.
    void ShowPointCoordinates(const std::string& name);

    int m_nFiducial = 0;
    std::vector<CXYZ> m_points;
    int m_nNameMode = 1;
    double m_dImageX = 0.0, m_dImageY = 0.0;
    std::string m_strName;
    std::string m_strX = kNoValue, m_strY = kNoValue, m_strZ = kNoValue;
    int m_nCorner = 0, m_nCenter = 0;

    void OnMeasure();
    void OnCalculate();
    void OnCornerDetection();
    void OnCenterDetection();
    void OnSelChangeName();
    void OnEditChangeName();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override { OnMeasure(); }
    void OnCancel() override;
    void showEvent(QShowEvent* e) override;

private:
    void FillCombo();
    void Post(unsigned message, platform::WParam w = 0, platform::LParam l = 0);
    platform::MessageWindow* m_pOwner = nullptr;
    CMeasureUi& ui_;
};

// The polyline length report's text.
std::string PolylineLengthReportText(const CPolylineLengthDlg& d, const std::string& unit,
                                     const std::tm& local);
