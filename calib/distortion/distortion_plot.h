// The distortion plot of a camera file: the ideal 8 x 8 grid over the image area and the
// same grid as the lens images it, the distortion enlarged by a display scale, with the
// largest distortion met on the grid. Window-free, so that the lens-distortion dialog, its
// print page and the zoom-lens dialog draw the same plot at their own place and size.
// Plot coordinates are logical units (0.1 mm, y up) from the plot's lower-left corner.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/base/strings.h"

namespace lensfit {

inline constexpr unsigned kMsgDistCannotOpen = 2042;     // "[%s] Cannot open file."
inline constexpr unsigned kMsgDistPrintQuestion = 2070;  // "Do you wish to print ..."
inline constexpr unsigned kMsgBadPrincipalPoint = 2082;
inline constexpr unsigned kMsgBadPixelSize = 2083;
inline constexpr unsigned kMsgNoCameraFile = 2093;
inline constexpr unsigned kMsgCannotDrawDistortion = 2094;
inline constexpr unsigned kMsgCameraFileReadFailed = 2095;
inline constexpr unsigned kMsgCameraFileIncorrect = 2096;

inline constexpr platform::StringEntry kDistortionTexts[] = {
    {kMsgDistCannotOpen, "[%s] Cannot open file."},
    {kMsgDistPrintQuestion, "Do you wish to print lens distortion?"},
    {kMsgBadPrincipalPoint, "Error: Principal point is incorrect."},
    {kMsgBadPixelSize, "Error: Pixel size is incorrect."},
    {kMsgNoCameraFile, "No camera file exists."},
    {kMsgCannotDrawDistortion, "Cannot draw distortion."},
    {kMsgCameraFileReadFailed, "[%s] Failed to read file."},
    {kMsgCameraFileIncorrect,
     "[%s] Failed to read file.\nInformation of camera file is incorrect."},
};

// The translated text of the number.
std::string DistortionText(unsigned id);

// The interior orientation the plot shows: mm, pixel sizes in µm, the coefficients of the
// radial-tangential formula (K1, K2 radial; P1, P2 tangential).
struct DistortionCamera {
    double focalLength = 0.0;
    double principalX = 0.0;
    double principalY = 0.0;
    double pixelSizeX = 0.0;  // µm
    double pixelSizeY = 0.0;  // µm
    double k1 = 0.0, k2 = 0.0, p1 = 0.0, p2 = 0.0;
    // sqrt(Xr² + Yr²) [µm]: the unit of the maximum in pixels.
    double PixelDiagonal() const;
};

enum class CameraFileStatus {
    Ok,
    CannotOpen,  // missing, or refused
    ReadFailed,  // a line missing or without its number
    WrongCount,  // the coefficient count is not 4
};

// Reads a camera file (.cmr) into `camera`: the four coefficients are taken as K1, K2, P1,
// P2 whatever its model line says. `camera` is changed only when the status is Ok.
CameraFileStatus ReadDistortionCamera(const std::string& path, DistortionCamera& camera);
// True when the file exists and can be opened for reading.
bool CameraFileReadable(const std::string& path);

// The largest distortion met so far: µm, in pixel diagonals, and in percent of the
// half-diagonal of the image area.
struct DistortionMaxima {
    double micrometres = 0.0;
    double pixels = 0.0;
    double percent = 0.0;
};

struct PlotPoint {
    double x = 0.0, y = 0.0;
};

// The distortion at image point (x, y) [mm, image area from (0, 0) to (2 Xp, 2 Yp)]: the
// corrected point and the point displayed with the distortion enlarged `scale` times. A
// distortion larger than the maximum raises it (pixels over the pixel diagonal, divided
// once more by `pixelDivisor`: the print page takes 1.4142136, the dialogs 1).
inline constexpr double kDialogPixelDivisor = 1.0;
inline constexpr double kPagePixelDivisor = 1.4142136;
void DistortPoint(const DistortionCamera& camera, double scale, double x, double y,
                  PlotPoint& corrected, PlotPoint& displayed, DistortionMaxima& maxima,
                  double pixelDivisor = kDialogPixelDivisor);

// Width and height of the plot of a `side` long square: the longer side of the image
// area gets the full length. False (0 x 0) when Xp or Yp is 0 (or below 0, or not finite:
// no image area either).
struct PlotSize {
    int w = 0, h = 0;
    bool operator==(const PlotSize&) const = default;
};
bool PlotSizeOf(const DistortionCamera& camera, int side, PlotSize& size);

struct PlotPixel {
    int x = 0, y = 0;
    bool operator==(const PlotPixel&) const = default;
};
// The principal-point marker's centre (one unit right of the plot's middle).
PlotPixel MarkerCentre(const PlotSize& size);

// The nine positions of the ideal grid's lines along a side of `length`: 0, the seven
// inner eighths rounded, `length`.
std::array<int, 9> GridLinePositions(int length);

enum class SampleStatus { Ok, BadPrincipalPoint, BadPixelSize };

// Samples nine rows of w + 1 and nine columns of h + 1 points of the distorted grid,
// raises the maxima and sets the percentage; appends each displayed point, rounded half
// away from zero, to `pixels` when given. A direction whose plot length is 0 is skipped;
// a point far off any window (1e9 units) is not appended (its distortion still counts).
SampleStatus SampleDistortedGrid(const DistortionCamera& camera, double scale, const PlotSize& size,
                                 DistortionMaxima& maxima, std::vector<PlotPixel>* pixels = nullptr,
                                 double pixelDivisor = kDialogPixelDivisor);

// The values the lens-distortion dialog leaves behind for the lens-distortion print page
// of the project view (and of image calibration): the page draws the plot of these.
struct LensDistortionPage {
    int model = 0;  // 1: the radial-tangential formula; 0 while nothing was handed over
    std::string cameraFile;
    DistortionCamera camera;
    double displayScale = 4.0;
    DistortionMaxima maxima;
    int showIdealGrid = 1;
    int showDistortedGrid = 1;
    double pixelDiagonal = 0.0;
};

}  // namespace lensfit
