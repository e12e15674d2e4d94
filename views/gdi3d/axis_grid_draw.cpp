// The device-context side of CAxisGrid (views/geometry/axis_grid.h): label measuring and the
// drawing of plane grids in the map and section views.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/ui/device_context.h"
#include "views/geometry/axis_grid.h"

// Measures the labels of a prepared grid and draws its lines and labels into a device context.
// Measuring yields the largest label size, which a caller can use to reserve room around the grid.
// Drawing first stores the given scale and offsets in the grid, then draws the lines of the
// visible faces, and last adds labels along the bottom face. Both methods put the previous font
// back before they return.
platform::Size CAxisGrid::MeasureLabels(platform::Size& size, platform::DC& dc,
                                        const platform::Font& font) const {
    size = platform::Size{0, 0};
    const platform::Font old = dc.SelectObject(font);
    for (const auto& lines : m_lines)
        for (const CPolyline& line : lines)
            for (const CVertex& v : line.vertices) {
                if (v.name.empty())
                    continue;
                const platform::Size extent = dc.GetTextExtent(v.name);
                // Width and height are maximised separately, so labels of 40x12 and 30x14 give
                // 40x14. The absolute values keep the comparison valid if the context reports a
                // negative extent.
                size.cx = std::max(size.cx, std::abs(extent.cx));
                size.cy = std::max(size.cy, std::abs(extent.cy));
            }
    dc.SelectObject(old);
    return size;
}

void CAxisGrid::Draw(platform::DC& dc, const platform::Font& font, unsigned textColor,
                     unsigned lineColor, double kx, double ky, int ox, int oy) {
    // The scale and offsets must be stored before the first ToLogical call; they also remain in
    // the grid after drawing.
    m_scale.x = kx;
    m_scale.y = ky;
    m_offsetX = ox;
    m_offsetY = oy;
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_SOLID, 0, lineColor));
    const platform::Font oldFont = dc.SelectObject(font);
    const platform::ColorRef oldText = dc.SetTextColor(textColor);

    bool bottomDrawn = false;
    for (size_t face = 0; face < m_lines.size(); ++face) {
        const auto& lines = m_lines[face];
        // Faces turned towards the viewer of a rotated box run clockwise and stay undrawn.
        if (lines.empty() || lines[0].GetOrientation() >= 0)
            continue;
        if (face == kBottom)
            bottomDrawn = true;
        for (size_t i = 1; i < lines.size(); ++i) {
            const auto& vs = lines[i].vertices;
            if (vs.empty())
                continue;
            const CGridPoint p = ToLogical(vs[0].x, vs[0].y);
            dc.MoveTo(p.x, p.y);
            for (size_t k = 1; k < vs.size(); ++k) {
                const CGridPoint q = ToLogical(vs[k].x, vs[k].y);
                dc.LineTo(q.x, q.y);
            }
        }
    }
    // Labels come after the lines of all faces, so no grid line is drawn over a text.
    if (bottomDrawn) {
        const auto& lines = m_lines[kBottom];
        for (size_t i = 1; i < lines.size(); ++i) {
            const auto& vs = lines[i].vertices;
            // Choosing a label end needs exactly two ends, so other lines stay unlabelled.
            if (vs.size() != 2)
                continue;
            const CGridPoint a = ToLogical(vs[0].x, vs[0].y), b = ToLogical(vs[1].x, vs[1].y);
            const CGridPoint l = PickLabelEnd(a, b);
            // If both ends fall on the same logical point, this is true and the name of the first
            // vertex is used.
            const bool labelAtA = l == a;
            const std::string& text = vs[labelAtA ? 0 : 1].name;
            if (text.empty())
                continue;
            const Anchor anchor = LabelAnchor(l, labelAtA ? b : a, m_nLabelGap);
            dc.SetTextAlign(anchor.align);
            dc.TextOut(anchor.at.x, anchor.at.y, text);
        }
    }
    // The alignment is set to left and top whatever it was before, unlike the font, pen and text
    // colour, which get their old values back.
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    dc.SetTextColor(oldText);
}
