// The scan pages' common part without windows: the scan area in instrument angles with its
// five kinds and the checks of the entered angles, the outline the views draw, the area
// record the two pages hand each other, the texts of the progress labels, the remaining-time
// estimate and the choice of the arc of a vertical line.
#pragma once

#include <array>
#include <string>

#include "core/geometry/polyline.h"
#include "instrument/ui/station_sheet.h"

// Area kinds: the index in the radio group.
inline constexpr int kAreaRectangle = 0, kAreaPolygon = 1, kAreaAllAround = 2, kAreaOneLine = 3,
                     kAreaFullFov = 4;

// The area part of a scan page: the corners in the model's vertical convention, the kind,
// the two modes, the Set flags and the scan name, editing the sheet's one outline (H and
// elevation angles; the rectangle flag is the outline's scanArea member).
class C4400RXCtrlPageScanCore {
public:
    explicit C4400RXCtrlPageScanCore(CPolyline* area = nullptr) : m_pArea(area) {}

    // True when the model keeps zenith angles (its corner boxes show them).
    bool m_bZenithModel = true;

    // A kind radio: both corners cleared, the outline emptied and the corners zeroed.
    void SetAreaKind(int kind);
    // The Set buttons: false (with 10429) when the corner's elevation is outside -50..+90
    // (the 1 Line kind takes any); the outline is rebuilt once both corners are set.
    bool SetUpperLeft();
    bool SetLowerRight();
    // Polygon vertices from the Upper Left boxes; false (with 10429) for an elevation out of
    // range.
    bool AddVertex();
    void BackVertex();
    void CloseArea();
    void ClearArea();
    // The outline of the corners (kinds other than Polygon with both corners set); the
    // number of vertices it has afterwards.
    int RebuildAreaOutline();
    // The text of the vertex label: "Vertex No.%d" with the vertex count + 1.
    std::string VertexLabel() const;

    // The page losing activation stores its area, the page gaining it takes it over.
    void SaveTo(CSavedScanArea& saved) const;
    void LoadFrom(const CSavedScanArea& saved);

    double ElevationOf(double v) const;

    double m_dUpperLeftH = 0.0, m_dUpperLeftV = 0.0;
    double m_dLowerRightH = 0.0, m_dLowerRightV = 0.0;
    int m_nAreaKind = kAreaRectangle;
    int m_nEdmMode = 0;
    int m_nNpMode = 0;
    int m_bUpperLeftSet = 0, m_bLowerRightSet = 0;
    int m_bAreaChanged = 0;
    std::string m_strScanName = "SCAN001";
    std::string m_strVertexLabel;
    CPolyline* m_pArea = nullptr;
};

// The percentage of step i of the maximum: i * 100 / max (0 for a maximum that is not
// positive), taken modulo 100 unless it is exactly 100.
int ProgressPercent(int i, int max);
std::string PercentText(int i, int max);
std::string TotalPointsText(int total, int nH, int nV);
std::string ScanRangeText(double dH, double dV);
// Hours, minutes and seconds; all 0 for 0 or a negative count.
std::array<int, 3> SecondsToHMS(int seconds);
std::string RemainingTimeText(int seconds);

// The remaining time of a run of P points: from the strategy's estimate for the first ten
// points, then from a ring of the last ten point times.
class CRemainingTime {
public:
    explicit CRemainingTime(int plannedPoints) : planned_(plannedPoints) {}
    // After point k (counted from 0) took `seconds` (at least 1); `estimate` is the
    // strategy's estimate in force. The time to show.
    int AfterPoint(int k, int seconds, int estimate);

private:
    int planned_;
    std::array<int, 10> ring_{};
};

// The two arcs of the vertical circle between two zenith angles, offered in the arc box:
// the labels of its buttons "1" and "2" (a single blank when the second arc cannot be
// scanned).
std::array<std::string, 2> OneLineArcLabels(double v1, double v2, int verticalFlag);
// Lays the four vertices of a 1 Line outline along the chosen arc (choice 1 or -1) through
// its thirds, stored as elevations, and reopens the outline; false (outline unchanged) when
// the arc needs no split. An outline of fewer than four vertices raises
// std::invalid_argument.
bool SplitOneLineArc(CPolyline& outline, double v1, double v2, int choice, int verticalFlag);
