/*
 * Paints the tiles of a list in index order, going back to front within a tile: picture, frame,
 * marker dot, label band, order number, so later parts cover earlier ones. The list is both input
 * and output: it supplies layout, selection and labels, and it takes the scale, mapping mode and
 * label height before the loop, because the label height is read back for the font and the band.
 * Context settings change freely between SaveDC and RestoreDC.
 */
#include "image/draw/dib_list_draw.h"

#include <cstdlib>
#include <string>

#include "image/raster/dib_list.h"
#include "platform/ui/device_context.h"

namespace {

// Cuts after the last slash or backslash, whichever comes later; a name without either is returned
// whole, and a path ending in one gives an empty label.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

platform::ColorRef MarkerColor(int marker) {
    if (marker == 1)
        return platform::Rgb(0, 255, 0);
    if (marker == 2)
        return platform::Rgb(255, 255, 0);
    return platform::Rgb(255, 0, 0);
}

}  // namespace

int PointsToLogical(const platform::DC& dc, int points) {
    // Multiplies before dividing, so only the final cast truncates: 96 pixels per inch and 8
    // points give 10.67, hence 10.
    const int device = static_cast<int>(dc.GetDeviceCaps(platform::LOGPIXELSY) * points / 72.0);
    return dc.DPtoLP(platform::Size{0, device}).cy;
}

void DrawDibList(platform::DC& dc, CDibList& list, double scale) {
    using platform::Rect;
    list.SetDrawState(scale, dc.GetMapMode());
    list.SetLabelHeight(PointsToLogical(dc, list.GetFontSize()));
    const platform::Pen selectedPen(platform::PS_SOLID, 3, platform::Rgb(255, 0, 0));
    const platform::Pen plainPen(platform::PS_SOLID, 0, platform::Rgb(0, 0, 0));
    platform::Font font;
    font.height = -list.GetLabelHeight();
    font.weight = 400;
    font.char_set = 128;
    font.pitch_and_family = 0x20;  // Swiss
    font.face = "Arial";

    const int saved = dc.SaveDC();
    dc.SelectStockObject(platform::NULL_BRUSH);
    dc.SelectObject(font);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.SetTextColor(platform::Rgb(0, 0, 0));
    const platform::ColorRef background = platform::Rgb(255, 255, 255);
    const int gap = list.GetLabelGap();
    const int label = std::abs(list.GetLabelHeight());
    const bool textMode = dc.GetMapMode() == CDibList::kTextMode;

    for (int i = 0; i < list.GetCount(); ++i) {
        const CDibList::TileRect t = list.GetTileRect(i);
        const int left = static_cast<int>(t.left * scale), top = static_cast<int>(t.top * scale);
        const int right = static_cast<int>(t.right * scale);
        const int bottom = static_cast<int>(t.bottom * scale);
        // A tile without a picture still gets its frame and label.
        if (const CDibEx* tile = list.GetTile(i))
            tile->Draw(&dc, left, top, right - left, bottom - top);

        // A marker leaves its solid brush selected; without this reset the next frame would be
        // filled over its picture.
        dc.SelectStockObject(platform::NULL_BRUSH);
        dc.SelectObject(list.IsSelected(i) ? selectedPen : plainPen);
        dc.Rectangle(left, top, right, bottom);

        if (const int marker = list.GetTileFlag(i); marker > 0) {
            const platform::ColorRef c = MarkerColor(marker);
            dc.SelectObject(platform::Pen(platform::PS_SOLID, 0, c));
            dc.SelectObject(platform::Brush::MakeSolid(c));
            dc.Ellipse(right - 12, top + 2, right - 2, top + 12);
        }

        // The label band under the tile, in the direction the mapping mode runs.
        Rect band = textMode ? Rect{left + gap, bottom + 1, right - gap, bottom + label + 2}
                             : Rect{left + gap, top - label, right - gap, top};
        band.Normalize();
        dc.FillSolidRect(band, background);
        dc.DrawText(FileNameOf(list.GetLabel(i)), band,
                    platform::DT_LEFT | platform::DT_SINGLELINE);

        // Positions count from 0 but show from 1; a negative one draws no number.
        if (const int order = list.FindInSelectionOrder(i); order >= 0) {
            dc.SetBkMode(platform::OPAQUE);
            dc.SetBkColor(background);
            dc.TextOut(left + 2, top + 2, std::to_string(order + 1));
            dc.SetBkMode(platform::TRANSPARENT);
        }
    }
    dc.RestoreDC(saved);
}
