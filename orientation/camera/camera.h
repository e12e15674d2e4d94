// A camera's interior orientation and its camera file (.cmr): a text file of one value a
// line, each number followed by a comment that readers ignore, so files of SceneWeaver and
// of Lensfit read alike. Lengths in mm, pixel sizes in mm per pixel.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/camera/distortion.h"

class CCamera {
public:
    // A reset camera.
    CCamera() { Reset(); }

    // Empty name, fiducial flag 0, focal length, principal point and resolution 0, distortion
    // reset, no fiducial marks, empty string list.
    void Reset();

    // 1 when focal length, principal point x, y and resolution x, y differ by at most
    // DBL_EPSILON, the distortion types are equal and, unless the type is 0, so are the
    // first four coefficients (same tolerance). Name, marks, string list, coefficients 5-10
    // and the radial table are not compared.
    bool IsEqual(const CCamera& other) const;

    // Reads a camera file; the name becomes the file title of the path. False when the file
    // cannot be opened (message 10030 with the path when access is denied or the file is
    // locked), when a line is missing, blank or does not start with the number it should,
    // when a count is negative or when anything but blank lines follows the last section.
    // On failure the record is left as it was. More than ten parameter lines are read and
    // checked, the first ten kept.
    bool Read(const std::string& path);

    // Writes the camera file (CR LF line ends), replacing an existing one, and makes the
    // name the file title of the path. False for an empty path (record untouched) and for a
    // file that cannot be created (10030 when access is denied or it is locked) or written.
    bool Write(const std::string& path);

    std::string name;
    // 1 when the camera file listed fiducial marks; an image of this camera then measures in
    // fiducial-mark coordinates, otherwise in pixels.
    int fiducialFlag = 0;
    double focalLength = 0.0;  // mm
    CXYZ principalPoint;       // x, y in mm; z stays 0
    CXYZ resolution;           // x, y pixel size in mm per pixel; z stays 0
    CDistortion distortion;
    std::vector<CXYZ> fiducialMarks;   // point name = mark name, calibrated x, y in mm
    std::vector<std::string> strings;  // names of the images of this camera; not in the file
};
