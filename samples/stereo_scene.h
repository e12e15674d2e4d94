// A stereo pair photographed through a lens of known focal length, K1 and K2: measured
// targets (their image-coordinate files, with measurement noise) and a field of small
// corner marks that only the images show, rendered into 8-bit grey pictures of both
// cameras. The auto-focus tests, the benchmark and the stereo sample project run on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calib/calc/auto_focus.h"
#include "calib/core/geometry.h"
#include "calib/core/swc_file.h"

namespace lensfit::sample {

// A camera's position and its rotation (type 4 angles), object to camera frame.
struct StereoPose {
    CXYZ centre;
    CWPK angles;
};

struct StereoScene {
    int width = 3000;
    int height = 2000;
    double pixel = 0.012;  // mm
    double f = 24.35;
    double k1 = 5.0e-7;
    double k2 = -5.0e-10;
    int targets = 24;             // measured in both images, numbered from 1
    int marks = 180;              // rendered only, for the densification to find
    double noise = 0.05;          // pixels, of the measured targets
    double targetRelief = 400.0;  // mm
    double markRelief = 60.0;
    std::vector<StereoPose> poses{{CXYZ(-700.0, 0.0, 2000.0), CWPK(0.02, 0.3, 0.01)},
                                  {CXYZ(720.0, 40.0, 1950.0), CWPK(-0.03, -0.29, -0.02)}};

    // Pixel size and the image centre as principal point.
    autofocus::Interior Interior() const;
    // The pixel position of an object point in image 0 or 1 (false outside the image or
    // behind the camera): the point whose corrected image coordinates are the ideal ones.
    bool PixelOf(int image, const CXYZ& point, double& column, double& row) const;
    std::vector<CXYZ> Targets() const;
    std::vector<CXYZ> Marks() const;
    // The measured targets of one image, with the noise.
    SwcContents Measured(int image) const;
    // The picture of one image: a dark ground, every target and mark a bright corner.
    std::vector<uint8_t> Render(int image) const;
};

// The pair as a Lensfit project "Pair" in `folder` (made when missing): the two pictures
// (L.bmp, R.bmp) with their measured targets (.swc) and measurement files (.aut), the image
// list, the project file with the initial focal length 25 mm and no pixel size set yet,
// the camera file of an earlier calibration (Pair.cmr: 24 mm, no distortion) and the true
// lens as "truth.txt" (one value a line: f, K1, K2, principal point x and y, all mm). False
// when a file could not be written.
bool WriteStereoProject(const std::string& folder, const StereoScene& scene = {});

}  // namespace lensfit::sample
