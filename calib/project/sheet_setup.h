// The calibration sheet sizes with their control-point geometry, the 165 control points of
// the sheet, and the pixel size derived from a sensor size. No windows.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "calib/core/serial_points.h"

namespace lensfit {

struct SheetSize {
    const char* name;  // the two characters stored in the project
    unsigned textId;   // the combo text's string number
    double dx;         // column spacing [m]
    double dy;         // row spacing [m]
    double r;          // x offset of the side marks [m]
    double q;          // y offset of the side marks [m]
    double scale;      // the sheet's long side / 841 mm
};

// The eight sheets in the order the sheet dialog offers them.
std::span<const SheetSize> SheetSizes();
// The sheet of that name (exact, case-sensitive); null when unknown.
const SheetSize* FindSheetSize(const std::string& name);
// The sheet whose name the combo text begins with; null when none.
const SheetSize* SheetFromComboText(const std::string& text);

inline constexpr int kControlPointCount = 165;

// The sheet's control points, all z = 0, grid position (j, i) at (j dx, -i dy): the five
// standard marks 1-5; per mark k the side marks -(10+k) right, -(20+k) left, -(30+k) up and
// -(40+k) down; then the grid targets 101-240 row by row, leaving out the marks and the
// positions next to them.
std::vector<CPoint3D> MakeSheetControlPoints(const SheetSize& sheet);

// The pixel-size modes of the set-up.
namespace pixel_mode {
constexpr int kEntered = 0;
constexpr int kSensorMm = 1;
constexpr int kSensorInch = 2;
constexpr int kAutomatic = 3;
}  // namespace pixel_mode

struct PixelSizeInput {
    int mode = pixel_mode::kAutomatic;
    double inputXr = 0.0;  // entered pixel size [µm]
    double inputYr = 0.0;
    double sensorX = 0.0;  // sensor size [mm]
    double sensorY = 0.0;
    double inchA = 0.0;  // sensor A / B inch
    double inchB = 0.0;
    int width = 0;  // image size in pixels
    int height = 0;
};

// The pixel size in µm (xr, yr) for modes 0-2, rounded half up to 0.1 µm in modes 1 and 2.
// 0 on success, else the number of the message that says why not: 2059 without an image
// size in modes 1 and 2, 2060 for any other mode. The outputs are unchanged on failure.
unsigned CalculatePixelSize(const PixelSizeInput& in, double& xr, double& yr);
// The factor from the sensor's inch size h = A / B to its diagonal in mm.
double InchDiagonalFactor(double h);

}  // namespace lensfit
