// The labelled coordinate grid of the map view, the section view and the OpenGL model view:
// lines at 1, 2 or 5 times a power of ten over an extent, each carrying its coordinate as
// the names of its two vertices. A grid is one plane (z = constant: plans, sections, the
// screen plane of a rotated view) or a box of six faces around a 3D extent.
//
// The grid itself is plain data built here. `Draw` and `MeasureLabels` work on a device
// context and are defined with the drawing code in views/gdi3d (sw_views_gdi3d), so this
// library stays free of the window layer; the OpenGL view draws the same data with its
// own primitives and places labels with `TextAlignFor` and `OffsetByAlign`.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

class CRot;

namespace platform {
class DC;
struct Font;
struct Size;
}  // namespace platform

// The line interval for about n intervals over [min, max]: the candidate among f, 1/f, 2f,
// 2/f, 5f, 5/f (f = 10^i, i = 0..12, tried in this order) nearest to (max - min) / n, the
// earlier one on a tie; 0 when n < 1.
double NiceTickStep(double min, double max, int n);

// Label modes of a grid drawn in the screen plane of a view rotated by `rotation`: 0 when a
// model axis runs along the screen axis (labels show its coordinate), 1 when one runs
// against it (labels show the negated view coordinate, which is the model coordinate), 2
// when the view is oblique to every axis (labels show distances from the first line).
void ClassifyViewAxes(const CRot& rotation, int& xMode, int& yMode);

// A point in logical units of the drawing.
struct CGridPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CGridPoint&) const = default;
};

class CAxisGrid {
public:
    // Faces of a box grid; a plane grid fills kBottom only.
    enum Face { kBottom = 0, kFront = 1, kRight = 2, kBack = 3, kLeft = 4, kTop = 5 };
    // Label formats per axis.
    enum LabelFormat { kInteger = 0, kThreeDecimals = 1, kExponent = 2 };
    // Text-alignment flags, with the values the device context takes.
    static constexpr unsigned kAlignLeft = 0, kAlignRight = 2, kAlignCenter = 6;
    static constexpr unsigned kAlignTop = 0, kAlignBottom = 8, kAlignBaseline = 24;

    CAxisGrid() { Reset(); }

    void Reset();

    // Builders: each starts with Reset and returns 1. kind 1 ties the x and y steps (both
    // take the larger); for a box kind 2 ties all three. nx, ny, nz: every n-th line of an
    // axis is labelled, none when n <= 0. Modes as ClassifyViewAxes gives them.
    int BuildPlaneAuto(const CXYZ& min, const CXYZ& max, int kind, int nx, int ny);
    int BuildViewGridAuto(const CXYZ& min, const CXYZ& max, int kind, int nx, int ny, int xMode,
                          int yMode);
    int BuildViewGridStep(const CXYZ& min, const CXYZ& max, const CXYZ& step, int nx, int ny,
                          int xMode, int yMode);
    int BuildBoxAuto(const CXYZ& min, const CXYZ& max, int kind, int nx, int ny, int nz);
    int BuildBoxStep(const CXYZ& min, const CXYZ& max, const CXYZ& step, int nx, int ny, int nz);

    // Steps of the builders.
    void SnapStart();
    void ComputeLineCounts();
    void ChooseLabelFormats();
    void BuildPlaneXY();
    void BuildViewPlane();
    void BuildFaceFront();
    void BuildFaceRight();
    void BuildFaceBack();
    void BuildFaceLeft();
    void BuildFaceTop();

    // Every vertex of every line (frames included) replaced by rotation x vertex.
    void Rotate(const CRot& rotation);
    // Minimum and maximum over every vertex of the six arrays; false, both 0, when none.
    bool GetExtent(CXYZ& min, CXYZ& max) const;

    // The largest width and height of the label texts in `font` (height in logical units);
    // the context's font is restored. Defined in sw_views_gdi3d.
    platform::Size MeasureLabels(platform::Size& size, platform::DC& dc,
                                 const platform::Font& font) const;
    // Draws the faces whose frame runs counter-clockwise in plan, scaled by kx, ky and
    // shifted by ox, oy (logical units), and the labels of face 0. Defined in sw_views_gdi3d.
    void Draw(platform::DC& dc, const platform::Font& font, unsigned textColor, unsigned lineColor,
              double kx, double ky, int ox, int oy);

    // ((int)(m_scale.x x) - m_offsetX, (int)(m_scale.y y) - m_offsetY), truncated.
    CGridPoint ToLogical(double x, double y) const;
    // The end that carries the label: a when a.y < b.y, or when a.y == b.y and b.x >= a.x;
    // otherwise b. With y up: the lower end of a vertical line, the left end of a
    // horizontal one.
    static CGridPoint PickLabelEnd(CGridPoint a, CGridPoint b);
    // Text point and alignment of the label at end l of a line whose other end is o, d
    // logical units away from the end.
    struct Anchor {
        CGridPoint at;
        unsigned align = 0;
    };
    static Anchor LabelAnchor(CGridPoint l, CGridPoint o, int d);
    // Alignment of a label at pixel point p0 of a line that runs on to p1 (y down).
    static unsigned TextAlignFor(double x0, double y0, double x1, double y1);
    // Moves a label point d pixels away from its line end by its alignment.
    static void OffsetByAlign(unsigned align, double d, double& x, double& y);

    // Label text of the k-th line of an axis (0 x, 1 y, 2 z) at `value`; empty when that
    // line is not labelled.
    std::string LabelText(int axis, int k, double value) const;

    CXYZ m_start;
    CXYZ m_step;
    CXYZ m_min, m_max;
    CXYZ m_first, m_last;
    std::array<int, 3> m_labelEvery{};
    std::array<int, 3> m_labelFormat{};
    CXYZ m_scale;
    int m_offsetX = 0, m_offsetY = 0;
    int m_nLabelGap = 10;
    std::array<std::vector<CPolyline>, 6> m_lines;
    int m_bBox = 0;
    int m_nXLabelMode = 0, m_nYLabelMode = 0;
    std::array<int, 3> m_lineCount{};
    std::array<std::array<int, 2>, 6> m_firstIndex{};

private:
    void BuildAuto(const CXYZ& min, const CXYZ& max, const CXYZ* step, int kind, bool box);
    void FinishSteps();
    void BuildBox();
    std::string ViewLabelText(int axis, int mode, int k, double value) const;
};
