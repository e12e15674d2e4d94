/*
 * Draws a camera's distortion plot and writes its values beside it, in units of 0.1 mm with y
 * growing upward, so positions down the page are negative. DrawDistortionPage runs the frame, the
 * ideal grid, the distorted grid and the texts in that order, and the size found by the frame step
 * places both grids. The distorted grid raises the page's maxima and the texts print them, so the
 * texts must follow it. A bad camera value costs part of the plot, but the texts are still
 * written.
 */
#include "calib/distortion/distortion_page.h"

#include "calib/app/bundle_app.h"
#include "calib/core/text_io.h"
#include "calib/distortion/plot_drawing.h"
#include "platform/base/prompt.h"

namespace lensfit {

namespace {

constexpr platform::ColorRef kHeading = 0xA00000;  // dark blue
constexpr platform::ColorRef kBody = 0x000000;

std::string Text(unsigned id) {
    return platform::LoadString(id, page_text::kTexts);
}

// The file name with its extension, whichever separator the path uses.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The id is stored before the message goes up, so a repaint that arrives while it is showing
// returns at once.
void ShowOnce(unsigned id, const std::string& text, unsigned& shown) {
    if (shown == id)
        return;
    shown = id;
    platform::ShowMessage(text);
}

}  // namespace

// The x positions follow the plot's edges: left 80 and side 800 put right at 880, the orientation
// heading at 1040 and the coefficients at 1020. The y positions are fixed, whatever the plot's
// bottom.
std::vector<PageTextLine> DistortionPageTexts(const LensDistortionPage& page, int left, int side) {
    namespace t = page_text;
    const DistortionCamera& c = page.camera;
    const int right = left + side;
    // Passes a single double, so the text of the id, translated or not, must hold exactly one
    // floating-point conversion.
    auto fill = [](unsigned id, double v) { return FormatText(Text(id).c_str(), v); };
    return {
        {left + 60, -10, kHeading, Text(t::kTitle)},
        {left, -60, kBody,
         platform::FillMessage(Text(t::kCameraFileName), FileNameOf(page.cameraFile))},
        {left, -110, kBody, fill(t::kDisplayScale, page.displayScale)},
        {right + 160, -10, kHeading, Text(t::kInteriorOrientation)},
        {right + 100, -60, kBody, fill(t::kFocalLength, c.focalLength)},
        {right + 100, -110, kBody, fill(t::kPrincipalX, c.principalX)},
        {right + 100, -160, kBody, fill(t::kPrincipalY, c.principalY)},
        {right + 100, -230, kBody, Text(t::kDistortionParameters)},
        {right + 140, -280, kBody, fill(t::kK1, c.k1)},
        {right + 140, -330, kBody, fill(t::kK2, c.k2)},
        {right + 140, -380, kBody, fill(t::kP1, c.p1)},
        {right + 140, -430, kBody, fill(t::kP2, c.p2)},
        {right + 100, -530, kBody, fill(t::kPixelSizeX, c.pixelSizeX)},
        {right + 100, -580, kBody, fill(t::kPixelSizeY, c.pixelSizeY)},
        {right + 100, -670, kHeading, fill(t::kMaxPixels, page.maxima.pixels)},
        {right + 50, -920, kBody, Text(t::kBlackLine)},
        {right + 50, -970, kBody, Text(t::kRedLine)},
    };
}

void DrawDistortionPage(platform::DC& dc, LensDistortionPage& page, int bottom,
                        unsigned& shownMessage, PlotSize* sizeOut) {
    dc.SetMapMode(platform::MM_LOMETRIC);
    const PlotPlace place{kPageLeft, bottom, kPageSide};
    const PlotLook look = PagePlotLook();
    PlotSize size;
    bool fault = false;
    if (!DrawPlotFrame(dc, page.camera, place, look, size)) {
        ShowOnce(kMsgBadPrincipalPoint, DistortionText(kMsgBadPrincipalPoint), shownMessage);
        fault = true;
    } else {
        if (page.showIdealGrid == 1)
            DrawIdealGrid(dc, place, size, look);
        // Called even when the dots are switched off, because the sampling behind it also raises
        // the maxima.
        if (DrawDistortedGrid(dc, page.camera, page.displayScale, place, size, look, page.maxima,
                              page.showDistortedGrid == 1) == SampleStatus::BadPixelSize) {
            ShowOnce(kMsgBadPixelSize, DistortionText(kMsgBadPixelSize), shownMessage);
            fault = true;
        }
    }
    // Only a drawing without a fault clears the id, so a fault that goes away and comes back is
    // reported again.
    if (!fault)
        shownMessage = 0;
    if (sizeOut)
        *sizeOut = size;
    // The texts come last, over the grid.
    DrawDistortionTexts(dc, page);
}

void DrawDistortionTexts(platform::DC& dc, const LensDistortionPage& page) {
    platform::Font font;
    font.face = "Arial";
    // A negative height sets the character height, not the cell height: 35 units are 3.5 mm.
    font.height = -35;
    font.weight = 400;
    font.char_set = 128;           // Shift-JIS
    font.pitch_and_family = 0x22;  // proportional, Swiss
    const platform::Font previous = dc.SelectObject(font);
    const platform::ColorRef previousColour = dc.SetTextColor(kBody);
    const int previousMode = dc.SetBkMode(platform::TRANSPARENT);
    for (const PageTextLine& line : DistortionPageTexts(page)) {
        dc.SetTextColor(line.colour);
        dc.TextOut(line.x, line.y, line.text);
    }
    dc.SetBkMode(previousMode);
    dc.SetTextColor(previousColour);
    dc.SelectObject(previous);
}

}  // namespace lensfit
