// The calibration chart as the sheet print mode holds it: the chart's layers, points and
// polylines merged from a DXF drawing, the reduction of the A0 chart to the chosen sheet,
// and the mapping of chart millimetres onto the page (logical units of MM_LOMETRIC).
#pragma once

#include <string>
#include <vector>

#include "calib/core/serial_points.h"
#include "calib/sheet/drawing.h"
#include "calib/sheet/dxf_io.h"

namespace lensfit {

// The long side of the sheet over the A0 chart's 1189 mm: A0 1.0 ... LT 279/1189. False
// (and the A4 factor) for a name that is none of A0, A1, A3, A4, B5, B6, B7, LT.
bool SheetScaleOf(const std::string& sheetName, double& scale);

// The page's scroll size for a sheet scale: 800 mm by 1200 mm at A0, truncated.
struct SheetExtent {
    int cx = 0, cy = 0;
    bool operator==(const SheetExtent&) const = default;
};
SheetExtent SheetScrollSize(double scale);

struct LogicalPoint {
    int x = 0, y = 0;
    bool operator==(const LogicalPoint&) const = default;
};
// Chart (x, y) mm onto the page: its y runs right and its x down, (-40, -45) at the page
// origin; values rounded half away from zero (0 rounds down).
LogicalPoint SheetToLogical(double x, double y, double scale);

// The chart's y is its control Y moved on by this many rows, so that its grid lies below and
// right of the page origin.
inline constexpr int kChartRowShift = 10;

// A mark of the chart moved from where the chart draws it to where the sheet needs it
// (chart millimetres).
struct ChartMove {
    double fromX = 0.0, fromY = 0.0;
    double toX = 0.0, toY = 0.0;
};

struct SheetChart {
    std::vector<CLayer> layers;
    std::vector<CXYZ> points;
    std::vector<CPolyline> polylines;

    // The index of the first layer named exactly `name`; -1 when none.
    int FindLayer(const std::string& name) const;
    // Takes over what `dxf` read (emptied first with `replace`): a layer of a name already
    // held replaces it, others are appended; an entity's unknown layer is added with the
    // defaults; a smoothed polyline keeps only its frame control points.
    void Merge(CDxfIO& dxf, bool replace);
    // Moves every point and polyline whose centre (of its vertices' extent) lies within
    // `radius` of a move's `from` by that move, the nearest one; the rest stays.
    void MoveMarks(const std::vector<ChartMove>& moves, double radius);
};

// The moves that put the marks of the A0 chart (`chartSheet`, its control points in metres)
// where the printed sheet's control points (`sheet`, metres) are, once the chart is printed
// at `scale`: every sheet size is printed from the control points its calculation uses, not
// as a reduction of the A0 chart, whose spacings the other sizes do not share exactly.
// The row spacings (metres) are those of the chart's sheet and of the printed one: each is
// shifted by kChartRowShift of its own rows, so that a sheet of longer rows stays on the page.
std::vector<ChartMove> MovesOntoSheet(const std::vector<CPoint3D>& chartSheet,
                                      double chartRowSpacing, const std::vector<CPoint3D>& sheet,
                                      double sheetRowSpacing, double scale);

}  // namespace lensfit
