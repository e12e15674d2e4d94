// Removes a camera file's lens distortion from a photograph: for every pixel of the new
// image the point of the distorted photograph it came from, and the photograph's value
// there, interpolated between its four neighbours. No windows: the measurement document
// shows the progress and takes the result.
#pragma once

#include <functional>
#include <string>

#include "calib/image/dib.h"

namespace lensfit {

// The camera of a camera file as the correction takes it: image coordinates of pixel
// column j and row i are x = j·px - x0, y = y0 - i·py (mm, y up); the four coefficients
// of distortion model 1 (K1..K4) or 2 (K1, K2, P1, P2).
struct CalibrationCamera {
    double x0 = 0.0, px = 0.0, y0 = 0.0, py = 0.0;
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    int model = 2;
};

enum class CalibratedImageStatus {
    Ok,
    BadModel,          // neither 1 nor 2
    BadPixelSize,      // px or py not above 0
    UnsupportedImage,  // neither 8-bit grey nor 24-bit colour
    Cancelled,         // `row` answered false; `out` is not to be used
};

// Where the pixels of row `row` of the new image, `width` of them, take their values from
// in the photograph: columns `sx` and rows `sy` (pixel j at j itself), NaN where the
// correction finds no point. `camera` must have model 1 or 2.
void CalibratedSourceRow(const CalibrationCamera& camera, int width, int row, double* sx,
                         double* sy);

// The distortion-free copy of `photo` into `out` (same size and kind). `row` is told each
// row before it is made and may cancel. A pixel whose source lies outside the photograph,
// or whose correction cannot be found, is black.
CalibratedImageStatus MakeCalibratedImage(const CDib& photo, const CalibrationCamera& camera,
                                          CDib& out, const std::function<bool(int row)>& row = {});

}  // namespace lensfit
