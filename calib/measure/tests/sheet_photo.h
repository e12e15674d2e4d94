// A generated photograph of the A1 calibration sheet: its targets and standard marks as
// dark discs and its side marks as triangle marks, placed through a known projective
// transform, blurred and with noise; the true pixel position of every control point.
// Every disc is a circle about its projected centre, with its exact area in each pixel
// (pixel x covers [x, x + 1), as the measurement counts), so the truth is the centre of
// the disc as drawn and carries no error of the drawing.
#pragma once

#include <map>
#include <vector>

#include "calib/core/serial_points.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_data.h"

namespace lensfit::testing {

// The 165 control points of an A1 sheet in their order: marks 1-5, the side marks, the
// targets 101-240 (metres, y negative downward on the sheet).
std::vector<CPoint3D> A1ControlPoints();

struct SheetPhotoSpec {
    int width = 1400;
    int height = 1000;
    double pixelsPerMetre = 1600.0;  // scale at the sheet's origin
    double originX = 140.0;          // pixel position of sheet point (0, 0)
    double originY = 120.0;
    double perspectiveX = 0.06;  // h31, h32 of the transform (per metre)
    double perspectiveY = -0.05;
    double rotation = 0.02;      // radians
    double discRadius = 11.0;    // pixels
    double sideMarkSize = 12.0;  // pixels, side of the triangle mark's square
    double blurSigma = 1.0;      // pixels
    double noiseSigma = 2.0;     // grey values
    int background = 215;        // the paper
    int surround = 70;           // beyond the paper's edge (0.03 m around the outer targets)
    int ink = 35;
    unsigned seed = 47;
};

struct SheetPhoto {
    CDibEx image;                                    // 8-bit grey
    std::map<int, std::pair<double, double>> truth;  // control point -> pixel x, y
};

SheetPhoto MakeSheetPhoto(const SheetPhotoSpec& spec);

// A project of the sheet's control points.
class SheetProject : public CMeasureProject {
public:
    SheetProject() : points_(A1ControlPoints()) {}
    const std::vector<CPoint3D>& GetControlPoints() const override { return points_; }
    int GetImageCount() const override { return 1; }
    void SetResultState(int state) override { result = state; }
    int result = 0;

private:
    std::vector<CPoint3D> points_;
};

}  // namespace lensfit::testing
