// Zoom-lens calibration without windows: camera files of one zoom lens at several focal
// lengths, each of K1, K2, P1, P2, Xp and Yp fitted as a polynomial in the focal length by
// least squares, the camera at a chosen focal length fo, and its camera file.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "calib/distortion/distortion_plot.h"
#include "platform/base/strings.h"

namespace lensfit {

namespace zoom_text {
inline constexpr unsigned kCannotOpen = 2042;  // "[%s] Cannot open file."
inline constexpr unsigned kCalculationError = 2100;
inline constexpr unsigned kAlreadyListed = 2200;  // "[%s]": the file title
inline constexpr unsigned kOverwrite = 2201;      // "[%s]": the target path
inline constexpr unsigned kTooFewCameras = 2203;
inline constexpr unsigned kDegreeTooHigh = 2204;
inline constexpr unsigned kPixelSizesDiffer = 2205;
inline constexpr unsigned kBadFocalRange = 2206;
inline constexpr unsigned kBadParameterRange = 2207;
inline constexpr unsigned kBadFocalLength = 2209;
inline constexpr unsigned kSelectCameraFile = 2210;
inline constexpr unsigned kDeleteCameraFile = 2211;  // "[ %s ]": the file title
inline constexpr unsigned kNotCalculated = 2213;
inline constexpr unsigned kTreeRoot = 2214;
inline constexpr unsigned kFocalRange = 2215;
inline constexpr unsigned kGraphTitle = 2216;
inline constexpr unsigned kK1Graph = 2217;
inline constexpr unsigned kK2Graph = 2218;
inline constexpr unsigned kP1Graph = 2219;
inline constexpr unsigned kP2Graph = 2220;
inline constexpr unsigned kXpGraph = 2221;
inline constexpr unsigned kYpGraph = 2222;

inline constexpr platform::StringEntry kTexts[] = {
    {kCannotOpen, "[%s] Cannot open file."},
    {kCalculationError, "Calculation Error."},
    {kAlreadyListed, "Specified camera file already exists. [%s]"},
    {kOverwrite, "Do you wish to overwrite the file? [%s]"},
    {kTooFewCameras, "Please register 4 or more camera files."},
    {kDegreeTooHigh,
     "Too high degrees of function for the number of cameras.\nPlease decrease degrees of "
     "function."},
    {kPixelSizesDiffer, "Pixel sizes of camera files are different."},
    {kBadFocalRange, "Maximum or minimum values of focal length are incorrect."},
    {kBadParameterRange, "Maximum or minimum values of camera parameters are incorrect."},
    {kBadFocalLength, "Focal length is incorrect. Please set a value."},
    {kSelectCameraFile, "Please select camera file(.cmr)."},
    {kDeleteCameraFile, "Do you wish to delete the camera file? [ %s ]"},
    {kNotCalculated, "Camera parameters are not calculated."},
    {kTreeRoot, "Camera Files(.cmr)"},
    {kFocalRange, "Range of Focal Length:    Min %6.3lfmm - Max %6.3lfmm"},
    {kGraphTitle, "Variation of Camera Parameters with changing Focal Length"},
    {kK1Graph, "[ K1-f ]Graph    Max %3.2le - Min %3.2le"},
    {kK2Graph, "[ K2-f ]Graph    Max %3.2le - Min %3.2le"},
    {kP1Graph, "[ P1-f ]Graph    Max %3.2le - Min %3.2le"},
    {kP2Graph, "[ P2-f ]Graph    Max %3.2le - Min %3.2le"},
    {kXpGraph, "[ Xp-f ]Graph    Max %5.3lf - Min %5.3lf"},
    {kYpGraph, "[ Yp-f ]Graph    Max %5.3lf - Min %5.3lf"},
};

inline std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}
}  // namespace zoom_text

// The fitted parameters, in the order they are fitted.
enum ZoomParameter { kZoomK1, kZoomK2, kZoomP1, kZoomP2, kZoomXp, kZoomYp, kZoomParameters };

// The parameter's value in a camera.
double ZoomParameterOf(const DistortionCamera& camera, ZoomParameter p);
void SetZoomParameter(DistortionCamera& camera, ZoomParameter p, double value);

// The degree a degree text asks for: "1(Straight Line)" 1, "Max Degree" one less than the
// number of cameras, otherwise the decimal number the text starts with (0 without one).
int ZoomDegreeOf(const std::string& text, int cameras);

// The samples of a parameter's range over the focal range: 601, the graph's width + 1.
inline constexpr int kZoomRangeSteps = 600;

struct ZoomSeries {
    std::vector<DistortionCamera> cameras;  // as read, in the order of the list
    int degree = 0;
    double fmin = 0.0, fmax = 0.0;
    // Per parameter, coefficient j belongs to f^(degree - j).
    std::array<std::vector<double>, kZoomParameters> coefficients;
    std::array<double, kZoomParameters> maximum{}, minimum{};

    // Sum of c_j f^(d - j), the powers by repeated multiplication.
    double Value(ZoomParameter p, double f) const;
};

enum class ZoomStatus {
    Ok,
    TooFewCameras,      // 2203
    DegreeTooHigh,      // 2204
    ReadFailed,         // the reader has shown its message
    PixelSizesDiffer,   // 2205
    BadFocalRange,      // 2206
    BadParameterRange,  // 2207
    Unsolvable,         // 2100, shown by the equation system
};

// The message of a status; 0 for Ok and for a failure already reported.
unsigned ZoomStatusMessage(ZoomStatus status);

// Empties the series and gives it `count` cameras (their values all zero).
void SetSeriesSize(ZoomSeries& series, int count);

// Reads the `count` cameras of the list through `read` (false: that file failed) and checks
// them: at least 4, a degree the fit can use (1 to one less than the cameras, and within
// the equation system), equal pixel sizes, a focal range of positive, unequal focal
// lengths. The degree is checked before any file is read.
ZoomStatus LoadZoomSeries(int count, int degree,
                          const std::function<bool(int index, DistortionCamera& camera)>& read,
                          ZoomSeries& series);

// Fits one parameter over the series and finds its range over [fmin, fmax].
ZoomStatus FitZoomParameter(ZoomSeries& series, ZoomParameter p);

// The camera at fo from the fitted series: f = fo, the six parameters from the fits (0
// when fo is 0), the pixel sizes of the first camera.
DistortionCamera ZoomCameraAt(const ZoomSeries& series, double fo);

// Fits all six in order and forms the camera at fo: f = fo, the six parameters from the
// fits (0 when fo is 0), the pixel sizes of the first camera. The first failure ends it.
ZoomStatus CalculateZoom(ZoomSeries& series, double fo, DistortionCamera& atFo);

// The camera file of a camera: twelve lines, model 2, four coefficients, pixel sizes in mm.
std::string FormatZoomCameraFile(const DistortionCamera& camera);

}  // namespace lensfit
