/*
 * Fits the A0 calibration chart to a chosen sheet and keeps the drawing that is printed.
 * SheetChart::Merge takes entities over from a DXF reader, MovesOntoSheet pairs the chart's
 * control points with the sheet's by number, and MoveMarks applies those moves to the merged
 * entities. Coordinates stay in unreduced chart millimetres throughout; the sheet scale is applied
 * only when SheetToLogical maps them onto the page.
 */
#include "calib/sheet/chart.h"

#include <algorithm>
#include <cmath>

namespace lensfit {

namespace {

struct SheetScale {
    const char* name;
    double scale;
};

// Each factor is a ratio of long sides, for example 841 / 1189 for A1. The order matters:
// SheetScaleOf takes its fallback from index 3.
constexpr SheetScale kScales[] = {
    {"A0", 1.0},
    {"A1", 0.7073170731707317},
    {"A3", 0.35323801513877207},
    {"A4", 0.24978973927670312},
    {"B5", 0.216148023549201},
    {"B6", 0.15306980656013458},
    {"B7", 0.10849453322119428},
    {"LT", 0.23465096719932715},
};

// The cast truncates toward zero, so half a unit is first added in the direction of the sign:
// -99.92 becomes -100.42 and then -100.
int RoundHalfAway(double v) {
    return int(v > 0.0 ? v + 0.5 : v - 0.5);
}

}  // namespace

bool SheetScaleOf(const std::string& sheetName, double& scale) {
    for (const SheetScale& s : kScales) {
        if (sheetName == s.name) {
            scale = s.scale;
            return true;
        }
    }
    scale = kScales[3].scale;
    return false;
}

SheetExtent SheetScrollSize(double scale) {
    return {int(8000.0 * scale), int(12000.0 * scale)};
}

// The factor 10 turns millimetres into tenths. Chart (0, 0) at the A4 scale gives 450 * 0.24979 =
// 112.4, so x is 112, and -400 * 0.24979 = -99.9, so y is -100.
LogicalPoint SheetToLogical(double x, double y, double scale) {
    return {RoundHalfAway((y + 45.0) * 10.0 * scale), RoundHalfAway((-40.0 - x) * 10.0 * scale)};
}

int SheetChart::FindLayer(const std::string& name) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == name)
            return int(i);
    return -1;
}

void SheetChart::Merge(CDxfIO& dxf, bool replace) {
    if (replace) {
        layers.clear();
        points.clear();
        polylines.clear();
    }
    for (const CLayer& layer : dxf.layers) {
        if (const int i = FindLayer(layer.name); i >= 0)
            layers[size_t(i)] = layer;
        else
            layers.push_back(layer);
    }
    // Called before each entity is stored, so that every merged entity's layer name can be found
    // in `layers`.
    auto ensureLayer = [&](const std::string& name) {
        if (FindLayer(name) < 0) {
            CLayer layer;
            layer.name = name;
            layers.push_back(layer);
        }
    };
    for (const CXYZ& point : dxf.points) {
        ensureLayer(point.layer);
        points.push_back(point);
    }
    for (CPolyline& polyline : dxf.polylines) {
        ensureLayer(polyline.layer);
        if (polyline.GetSmoothKind() != 0) {
            // Runs from the back because RemoveVertex shifts the later vertices down; going
            // forward would skip the one after each removal.
            for (int i = polyline.GetCount() - 1; i >= 0; --i)
                if (!IsFlag16(*polyline.GetVertex(i)))
                    polyline.RemoveVertex(i);
        }
        polylines.push_back(std::move(polyline));
    }
    // The polylines were moved from, so the reader is emptied rather than left holding hollow
    // entries.
    dxf.Clear();
}

// Each entity is tested once, at its original position, so a move cannot carry it into the reach
// of a second one. It is shifted by the move's difference, which keeps its offset from the mark.
void SheetChart::MoveMarks(const std::vector<ChartMove>& moves, double radius) {
    if (moves.empty())
        return;
    auto nearest = [&](double x, double y) -> const ChartMove* {
        const ChartMove* best = nullptr;
        double bestDistance = radius;
        for (const ChartMove& m : moves) {
            const double d = std::hypot(x - m.fromX, y - m.fromY);
            // A distance equal to `radius` still counts, and of two equally near moves the later
            // one wins.
            if (d <= bestDistance) {
                bestDistance = d;
                best = &m;
            }
        }
        return best;
    };
    for (CXYZ& point : points)
        if (const ChartMove* m = nearest(point.x, point.y)) {
            point.x += m->toX - m->fromX;
            point.y += m->toY - m->fromY;
        }
    for (CPolyline& polyline : polylines) {
        if (polyline.vertices.empty())
            continue;
        double minX = polyline.vertices.front().x, maxX = minX;
        double minY = polyline.vertices.front().y, maxY = minY;
        for (const CVertex& v : polyline.vertices) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        if (const ChartMove* m = nearest((minX + maxX) / 2, (minY + maxY) / 2))
            for (CVertex& v : polyline.vertices) {
                v.x += m->toX - m->fromX;
                v.y += m->toY - m->fromY;
            }
    }
}

std::vector<ChartMove> MovesOntoSheet(const std::vector<CPoint3D>& chartSheet,
                                      double chartRowSpacing, const std::vector<CPoint3D>& sheet,
                                      double sheetRowSpacing, double scale) {
    std::vector<ChartMove> moves;
    // Written as a negation so that NaN is refused along with zero and negative scales, before the
    // divisions below.
    if (!(scale > 0.0))
        return moves;
    // Dividing the target by `scale` cancels the reduction made at printing. For A1 mark 1 at
    // (0.15, -0.141177) with rows of 0.047059 m, y is (-141.177 + 470.59) / 0.70732 = 465.7 chart
    // mm, which prints as 329.4 mm.
    const double shift = kChartRowShift * chartRowSpacing * 1000.0;
    const double sheetShift = kChartRowShift * sheetRowSpacing * 1000.0;
    for (const CPoint3D& from : chartSheet)
        for (const CPoint3D& to : sheet)
            if (to.number == from.number) {
                // In chart millimetres the printed sheet is the chart reduced by `scale`.
                moves.push_back({from.x * 1000.0, from.y * 1000.0 + shift, to.x * 1000.0 / scale,
                                 (to.y * 1000.0 + sheetShift) / scale});
                break;
            }
    return moves;
}

}  // namespace lensfit
