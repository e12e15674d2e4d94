/*
 * Holds the table of calibration sheets and does the geometry and pixel size arithmetic behind the
 * set-up dialogs. A combo text is cut to its two-character name and looked up, and the sheet found
 * supplies the spacings from which the control points are laid out. The pixel size comes
 * separately, from the sensor's diagonal divided by the image's diagonal in pixels.
 */
#include "calib/project/sheet_setup.h"

#include <cmath>
#include <cstring>

#include "calib/project/project_texts.h"

namespace lensfit {

namespace {

// The scale is the long side over 841 mm: A3 gives 420 / 841, about 0.4994.
constexpr SheetSize kSheets[] = {
    {"A0", 2146, 0.0706896551724138, 0.06662730471380471, 0.06278904665314403, 0.059686960472783386,
     1.4137931034482758},
    {"A1", 2147, 0.05, 0.047059, 0.04441176470588236, 0.04215702083333333, 1.0},
    {"A3", 2148, 0.02497027348394768, 0.0235295, 0.022179478212212354, 0.021078510416666665,
     0.4994054696789536},
    {"A4", 2149, 0.01765755053507729, 0.0166370202020202, 0.015684059592921594,
     0.014903997264309762, 0.35315101070154575},
    {"B5", 2193, 0.015279429250891798, 0.014418750841750842, 0.013571728334615656,
     0.012916797629068461, 0.3055885850178359},
    {"B6", 2194, 0.010820451843043994, 0.010219883838383837, 0.00961110722529202,
     0.009155312605218855, 0.2164090368608799},
    {"B7", 2195, 0.007669441141498217, 0.007209375420875421, 0.0068122683080366515,
     0.006458398814534231, 0.15338882282996433},
    // Letter prints with the A4 scale.
    {"LT", 2186, 0.01796, 0.0169, 0.0159, 0.0148, 0.35315101070154575},
};

// Grid positions (column, row) of the five standard marks.
constexpr int kMarks[5][2] = {{3, 3}, {11, 3}, {3, 7}, {11, 7}, {7, 5}};

// True for a mark's own position and its four direct neighbours, five grid positions per mark.
bool NextToMark(int j, int i) {
    for (const auto& m : kMarks)
        if (std::abs(j - m[0]) + std::abs(i - m[1]) <= 1)
            return true;
    return false;
}

}  // namespace

std::span<const SheetSize> SheetSizes() {
    return kSheets;
}

const SheetSize* FindSheetSize(const std::string& name) {
    for (const SheetSize& s : kSheets)
        if (name == s.name)
            return &s;
    return nullptr;
}

const SheetSize* SheetFromComboText(const std::string& text) {
    // "B7 whatever" finds B7; "a1" finds nothing because case counts, and a text under two
    // characters is never cut.
    return text.size() >= 2 ? FindSheetSize(text.substr(0, 2)) : nullptr;
}

std::vector<CPoint3D> MakeSheetControlPoints(const SheetSize& sheet) {
    std::vector<CPoint3D> out;
    out.reserve(kControlPointCount);
    for (int k = 0; k < 5; ++k)
        out.emplace_back(k + 1, kMarks[k][0] * sheet.dx, -kMarks[k][1] * sheet.dy, 0.0);
    for (int k = 0; k < 5; ++k) {
        // Copied out of the vector because the emplace_back calls below add to that same vector.
        const double x = out[k].x, y = out[k].y;
        const int n = k + 1;
        out.emplace_back(-(10 + n), x + sheet.r, y, 0.0);
        out.emplace_back(-(20 + n), x - sheet.r, y, 0.0);
        out.emplace_back(-(30 + n), x, y + sheet.q, 0.0);
        out.emplace_back(-(40 + n), x, y - sheet.q, 0.0);
    }
    // The grid has 11 x 15 = 165 positions; 5 x 5 = 25 fall to the marks and their neighbours, so
    // 140 targets get 101 to 240.
    int number = 101;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 14; ++j)
            if (!NextToMark(j, i))
                out.emplace_back(number++, j * sheet.dx, -i * sheet.dy, 0.0);
    return out;
}

// The bounds leave room for rounding: 1/2 inch falls between 0.49 and 0.51 and gives 16.0, so 8
// mm, while 1/1.8 is about 0.556 and takes 16.5.
double InchDiagonalFactor(double h) {
    if (h >= 0.999)
        return 16.0;
    if (h >= 0.51)
        return 16.5;
    if (h >= 0.49)
        return 16.0;
    if (h >= 0.35)
        return 17.82;
    return 18.0;
}

unsigned CalculatePixelSize(const PixelSizeInput& in, double& xr, double& yr) {
    constexpr unsigned kNoImageSize = project_text::kInvalidPixelSize;
    constexpr unsigned kNoMode = project_text::kCannotCalculatePixelSize;
    auto rounded = [](double diagonalMm, double pixels) {
        // A diagonal of 8 mm over 2000 pixels gives 40 tenths of a µm, so 4.0.
        return std::floor(diagonalMm / pixels * 10000.0 + 0.5) / 10.0;
    };
    // The casts make the products double, so large image sizes cannot overflow int.
    const double d = std::sqrt(double(in.width) * in.width + double(in.height) * in.height);
    switch (in.mode) {
        case pixel_mode::kEntered:
            xr = in.inputXr;
            yr = in.inputYr;
            return 0;
        case pixel_mode::kSensorMm:
            if (in.width == 0 || in.height == 0)
                return kNoImageSize;
            xr = yr = rounded(std::sqrt(in.sensorX * in.sensorX + in.sensorY * in.sensorY), d);
            return 0;
        case pixel_mode::kSensorInch: {
            if (in.width == 0 || in.height == 0)
                return kNoImageSize;
            const double h = in.inchA / in.inchB;
            xr = yr = rounded(h * InchDiagonalFactor(h), d);
            return 0;
        }
        default:
            return kNoMode;
    }
}

}  // namespace lensfit
