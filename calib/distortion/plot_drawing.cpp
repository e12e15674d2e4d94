/*
 * Paints the distortion plot on a device context in three steps that share a place, a size and a
 * look. DrawPlotFrame comes first: it works out the size the two grid steps need, and its ground
 * would cover anything drawn earlier. The grids add the place's origin to plot coordinates, and
 * the look decides colours, pen, dot size and pixel divisor, so the dialog and the printed page
 * run the same code.
 */
#include "calib/distortion/plot_drawing.h"

#include <algorithm>
#include <vector>

namespace lensfit {

PlotLook DialogPlotLook() {
    PlotLook look;
    look.fillGround = true;
    return look;
}

PlotLook PagePlotLook() {
    PlotLook look;
    look.marker = 0x00C800;
    look.markerHalf = 11;
    look.gridPen = platform::BLACK_PEN;
    look.dotHalf = 2;
    look.pixelDivisor = kPagePixelDivisor;
    return look;
}

namespace {

// A filled square around (x, y); y grows upward, so the top is the larger value.
void FillSquare(platform::DC& dc, int x, int y, int half, platform::ColorRef colour) {
    dc.FillSolidRect(platform::Rect{x - half, y + half, x + half, y - half}, colour);
}

}  // namespace

// When this returns false, size is 0 x 0 and nothing has been painted. The ground is filled before
// the marker, which it would otherwise hide.
bool DrawPlotFrame(platform::DC& dc, const DistortionCamera& camera, const PlotPlace& place,
                   const PlotLook& look, PlotSize& size) {
    if (!PlotSizeOf(camera, place.side, size))
        return false;
    if (look.fillGround) {
        // The outer lines are five units thick, two of them outside the rectangle.
        dc.FillSolidRect(platform::Rect{place.x0 - 3, place.y0 + size.h + 3, place.x0 + size.w + 3,
                                        place.y0 - 3},
                         look.ground);
    }
    const PlotPixel c = MarkerCentre(size);
    FillSquare(dc, place.x0 + c.x, place.y0 + c.y, look.markerHalf, look.marker);
    return true;
}

void DrawIdealGrid(platform::DC& dc, const PlotPlace& place, const PlotSize& size,
                   const PlotLook& look) {
    // Kept so that the caller's pen can be put back after the last line.
    const platform::Pen previous = dc.pen();
    dc.SelectStockObject(look.gridPen);
    const std::array<int, 9> xs = GridLinePositions(size.w);
    const std::array<int, 9> ys = GridLinePositions(size.h);
    const int left = place.x0, right = place.x0 + size.w;
    const int bottom = place.y0, top = place.y0 + size.h;
    // Each line five units thick: drawn at -2 .. +2 across its direction.
    for (int shift = -2; shift <= 2; ++shift) {
        for (int x : xs) {
            dc.MoveTo(left + x + shift, bottom);
            dc.LineTo(left + x + shift, top);
        }
        for (int y : ys) {
            dc.MoveTo(left, bottom + y + shift);
            dc.LineTo(right, bottom + y + shift);
        }
    }
    dc.SelectObject(previous);
}

SampleStatus DrawDistortedGrid(platform::DC& dc, const DistortionCamera& camera, double scale,
                               const PlotPlace& place, const PlotSize& size, const PlotLook& look,
                               DistortionMaxima& maxima, bool show) {
    std::vector<PlotPixel> pixels;
    // Room for 9 * (w + 1) + 9 * (h + 1) points: 12015 for 800 x 533. Negative sizes count as 0,
    // so they cannot become a huge size_t.
    if (show)
        pixels.reserve(size_t(9 * (std::max(size.w, 0) + std::max(size.h, 0) + 2)));
    // Without show the null pointer still lets the maxima rise, but no points are collected. After
    // a failed status the list is empty too, so the loop draws nothing.
    const SampleStatus status = SampleDistortedGrid(camera, scale, size, maxima,
                                                    show ? &pixels : nullptr, look.pixelDivisor);
    for (const PlotPixel& p : pixels) {
        if (look.dotHalf > 0)
            FillSquare(dc, place.x0 + p.x, place.y0 + p.y, look.dotHalf, look.dot);
        else
            dc.SetPixel(place.x0 + p.x, place.y0 + p.y, look.dot);
    }
    return status;
}

}  // namespace lensfit
