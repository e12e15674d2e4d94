// Draws the distortion plot of a camera onto a device context in MM_LOMETRIC: the frame
// with the principal-point marker, the ideal grid, and the distorted grid as dots. The
// lens-distortion dialog, its print page and the zoom-lens dialog all draw through these;
// they differ only in where the plot sits, its colours, the size of marker and dots and
// how a raised maximum is put into pixels.
#pragma once

#include "calib/distortion/distortion_plot.h"
#include "platform/ui/device_context.h"

namespace lensfit {

// Where the plot sits: its lower-left corner and the length of its longer side.
struct PlotPlace {
    int x0 = 0, y0 = 0, side = 0;
};

struct PlotLook {
    platform::ColorRef marker = 0xFFFF00;
    int markerHalf = 9;  // half the marker's side
    int gridPen = platform::WHITE_PEN;
    platform::ColorRef dot = 0x0000FF;
    int dotHalf = 0;  // 0: one pixel per sample; else a filled square of 2·half + 1
    double pixelDivisor = kDialogPixelDivisor;
    // The plot's ground, filled first when set: white lines stand out on a dark ground,
    // not on a dialog's light grey one.
    bool fillGround = false;
    platform::ColorRef ground = 0x404040;
};

// The dialogs' look: a cyan 18 x 18 marker, white lines, red pixels, on dark grey.
PlotLook DialogPlotLook();
// The printed page's: a green 22 x 22 marker, black lines, red 5 x 5 dots, and the raised
// pixel maximum divided by 1.4142136 as well.
PlotLook PagePlotLook();

// The frame step: the plot's size and the marker. False, nothing drawn, when the camera
// has no image area (principal point 0).
bool DrawPlotFrame(platform::DC& dc, const DistortionCamera& camera, const PlotPlace& place,
                   const PlotLook& look, PlotSize& size);
// The 8 x 8 cells of the ideal grid, each line five units thick.
void DrawIdealGrid(platform::DC& dc, const PlotPlace& place, const PlotSize& size,
                   const PlotLook& look);
// Samples the distorted grid (raising `maxima`) and, when `show`, draws its dots.
SampleStatus DrawDistortedGrid(platform::DC& dc, const DistortionCamera& camera, double scale,
                               const PlotPlace& place, const PlotSize& size, const PlotLook& look,
                               DistortionMaxima& maxima, bool show);

}  // namespace lensfit
