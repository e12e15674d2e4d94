// A camera's interior orientation and its camera file (.cmr): a text file of one value a
// line, each number followed by a comment that readers ignore.
#pragma once

#include <string>
#include <vector>

#include "calib/core/distortion.h"
#include "calib/core/geometry.h"

namespace lensfit {

class CCamera {
public:
    CCamera() { Reset(); }

    // Empty name, coordinate mode 0, all values 0, distortion model 0, no fiducial marks.
    void Reset();

    // Reads a camera file: the core's own layout (marks and radial samples) and the shorter
    // file of the calibration result (no sample table) alike. The name becomes the file
    // title. False when the file cannot be opened or ends (or holds a line without the
    // expected number) before everything it announces was read; the record then holds
    // what was read after the reset. A refused open (access denied, locked) shows message
    // 2037 with the path.
    bool Read(const std::string& path);

    // Writes the camera file (CR LF line ends), replacing an existing one, and makes the
    // name the file title. False for an empty path or a file that cannot be created
    // (message 2037 when access is denied or the file is locked) or written.
    bool Write(const std::string& path);

    // The camera file of a calibration result as text: twelve lines of focal length,
    // principal point, the model number, the count 4 with four coefficients, pixel size and
    // no fiducial marks. The coefficient lines read k1..k4 for model 1 and k1, k2, p1, p2
    // otherwise (or always, with `decentringLabels`); the four are written for any model,
    // so that a reader never takes the pixel-size lines for coefficients.
    std::string FormatResultFile(int model, bool decentringLabels = false) const;

    std::string name;
    // 1: images are measured against fiducial marks; 0: in pixels about the principal point.
    int coordinateMode = 0;
    double focalLength = 0.0;  // mm
    CXYZ principalPoint;       // x, y in mm
    CXYZ resolution;           // x, y: pixel size in mm per pixel
    CDistortion distortion;
    // The number of coefficient lines the file read announced (its own count line).
    int coefficientCount = 0;
    std::vector<CXYZ> fiducialMarks;   // name and calibrated x, y in mm
    std::vector<std::string> strings;  // carried with the record, not part of the file
};

}  // namespace lensfit
