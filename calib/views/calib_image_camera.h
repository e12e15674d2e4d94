// The camera file as image calibration reads it: line by line, each line's leading value.
#pragma once

#include <string>

namespace lensfit {

// The camera of a camera file as image calibration reads it, line by line.
struct CalibImageCamera {
    double focalLength = 0.0;                   // mm
    double principalX = 0.0, principalY = 0.0;  // mm
    int model = 2;
    double k[4] = {0.0, 0.0, 0.0, 0.0};
    double resolutionX = 0.0, resolutionY = 0.0;  // mm per pixel
};

enum class CameraReadStatus {
    Ok,
    CannotOpen,   // 2042
    MissingLine,  // 2095
    WrongCount,   // 2096
    BlankLine,    // no message
};

// Reads the camera file into `camera`: f, Xp, Yp, the model, the parameter count (which
// must be 4), four coefficients, the two resolutions and the fiducial count. A line whose
// start is no number leaves its value as it was; values read before a failure stay.
CameraReadStatus ReadCalibImageCamera(const std::string& path, CalibImageCamera& camera);

}  // namespace lensfit
