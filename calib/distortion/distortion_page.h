// The lens-distortion print page: the distortion plot of the camera the lens-distortion
// dialog left behind (black ideal grid, red dots, green principal point) with the camera's
// values as text beside it. The project view and the image-calibration view draw it while
// the application's print flag is 1, on the screen, in the preview and on paper; they
// differ only in how low the plot sits.
#pragma once

#include <string>

#include "calib/distortion/distortion_plot.h"
#include "platform/base/strings.h"
#include "platform/ui/device_context.h"

namespace lensfit {

namespace page_text {
inline constexpr unsigned kCannotCreateFont = 2080;
inline constexpr unsigned kTitle = 2125;
inline constexpr unsigned kCameraFileName = 2126;  // "%s"
inline constexpr unsigned kDisplayScale = 2127;
inline constexpr unsigned kInteriorOrientation = 2128;
inline constexpr unsigned kFocalLength = 2129;
inline constexpr unsigned kPrincipalX = 2130;
inline constexpr unsigned kPrincipalY = 2131;
inline constexpr unsigned kDistortionParameters = 2132;
inline constexpr unsigned kK1 = 2133;
inline constexpr unsigned kK2 = 2134;
inline constexpr unsigned kP1 = 2135;
inline constexpr unsigned kP2 = 2136;
inline constexpr unsigned kPixelSizeX = 2137;
inline constexpr unsigned kPixelSizeY = 2138;
inline constexpr unsigned kMaxPixels = 2139;
inline constexpr unsigned kBlackLine = 2140;
inline constexpr unsigned kRedLine = 2141;

inline constexpr platform::StringEntry kTexts[] = {
    {kCannotCreateFont, "Error: Cannot create font."},
    {kTitle, "[ Lens Distortion Curve ]"},
    {kCameraFileName, "Camera File Name: %s"},
    {kDisplayScale, "Display Scale ( Lens Distortion ): %4.1lf"},
    {kInteriorOrientation, "Interior Orientation Parameters"},
    {kFocalLength, "Focal Length f: %10.6lf [mm]"},
    {kPrincipalX, "Principal Point Xp: %10.6lf [mm]"},
    {kPrincipalY, "Principal Point Yp: %10.6lf [mm]"},
    {kDistortionParameters, "Lens Distortion Parameters"},
    {kK1, "Radial Distortion K1: %15.6le"},
    {kK2, "Radial Distortion K2: %15.6le"},
    {kP1, "Tangential Distortion P1: %15.6le"},
    {kP2, "Tangential Distortion P2: %15.6le"},
    {kPixelSizeX, "Pixel Size Xr: %10.1lf [um]"},
    {kPixelSizeY, "Pixel Size Yr: %10.1lf [um]"},
    {kMaxPixels, "Max of Before Correction: %7.3lf [Pixel]"},
    {kBlackLine, "Black Line: Ideal Value"},
    {kRedLine, "Red Line: Before Correction"},
};
}  // namespace page_text

// The plot's lower-left corner and side on the two pages (logical units of MM_LOMETRIC).
inline constexpr int kPageLeft = 80;
inline constexpr int kPageSide = 800;
inline constexpr int kProjectPageBottom = -900;
inline constexpr int kCalibImagePageBottom = -1150;

// One line of the page's text: where it is written, in which colour, what it says.
struct PageTextLine {
    int x = 0, y = 0;
    platform::ColorRef colour = 0;
    std::string text;
};

// The page's texts, translated and filled with the page's values, in writing order.
std::vector<PageTextLine> DistortionPageTexts(const LensDistortionPage& page, int left = kPageLeft,
                                              int side = kPageSide);

// Draws the page at (left, bottom) with side kPageSide: frame and marker, ideal grid, dots,
// texts. The page's maxima are raised where its own samples find more. `shownMessage`
// keeps a fault's message from being shown again at every repaint while it lasts (0: none
// shown); the grid's size is left in `size`.
void DrawDistortionPage(platform::DC& dc, LensDistortionPage& page, int bottom,
                        unsigned& shownMessage, PlotSize* size = nullptr);
// The page's texts in Arial, each in its colour, over what is drawn already.
void DrawDistortionTexts(platform::DC& dc, const LensDistortionPage& page);

}  // namespace lensfit
