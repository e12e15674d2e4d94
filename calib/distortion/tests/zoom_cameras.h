// Camera files of a synthetic zoom lens: each parameter a known cubic in the focal
// length, written with every digit the fit can use.
#pragma once

#include <string>

#include "calib/core/text_io.h"
#include "calib/distortion/zoom_fit.h"

namespace lensfit::zoom_test {

// Per parameter, the cubic a + b·t + c·t² + d·t³ in t = f / 10 (so that the four
// coefficients are of one size).
struct Cubic {
    double a, b, c, d;
    double operator()(double f) const {
        const double t = f / 10.0;
        return a + t * (b + t * (c + t * d));
    }
};

inline const Cubic kTruth[kZoomParameters] = {
    {2.0e-3, -6.0e-4, 8.0e-5, -3.0e-6},  // K1
    {-4.0e-5, 1.5e-5, -2.0e-6, 1.0e-7},  // K2
    {1.0e-5, 3.0e-6, -5.0e-7, 2.0e-8},   // P1
    {-2.0e-5, 1.0e-6, 4.0e-7, -3.0e-8},  // P2
    {3.10, 0.02, -0.004, 0.0002},        // Xp
    {2.30, -0.015, 0.003, -0.0001},      // Yp
};

inline const double kFocalLengths[] = {10.0, 18.0, 32.0, 50.0};

inline DistortionCamera CameraAt(double f) {
    DistortionCamera c;
    c.focalLength = f;
    for (int p = 0; p < kZoomParameters; ++p)
        SetZoomParameter(c, ZoomParameter(p), kTruth[p](f));
    c.pixelSizeX = c.pixelSizeY = 3.45;
    return c;
}

// A camera file as the calibration writes it, but with every digit the fit can use.
inline std::string CameraFileText(const DistortionCamera& c, int count = 4) {
    return FormatText(
        "%.15lf // Focal Length\n%.15lf // Xp\n%.15lf // Yp\n2 // Distortion Model\n"
        "%d // Number of Distortion Parameters\n%.15le // k1\n%.15le // k2\n%.15le // p1\n"
        "%.15le // p2\n%.15lf // X Resolution\n%.15lf // Y Resolution\n"
        "0 // Number of Fiducial Marks\n",
        c.focalLength, c.principalX, c.principalY, count, c.k1, c.k2, c.p1, c.p2,
        c.pixelSizeX / 1000.0, c.pixelSizeY / 1000.0);
}

}  // namespace lensfit::zoom_test
