// A generated calibration project: a planar target sheet of 10 x 10 targets photographed
// from several convergent, rolled positions by a camera of known interior orientation and
// lens distortion. The pixel points are made through the image record's own model (the
// collinearity equations, then the distortion removed and the pixel frame applied), so an
// adjustment that holds the same model must recover the camera exactly from exact points.
#pragma once

#include <array>
#include <vector>

#include "calib/core/camera.h"
#include "calib/core/image_record.h"
#include "calib/core/orientation.h"
#include "calib/core/tests/orientation_fixture.h"

namespace lensfit::testing {

// Pixel size 0.006 mm, 4000 x 3000 pixels, principal distance 16 mm, principal point a
// little off the sensor centre.
CCamera TrueCamera(int distortionModel);
// The start camera of a calibration: the nominal values (sensor centre, 16.4 mm, no
// distortion) with the same distortion model number.
CCamera StartCamera(int distortionModel);

// 100 targets "P000" .. "P099", 30 mm apart, on the plane Z = 0 (millimetres).
std::vector<CXYZ> SheetTargets();

// Seven poses (rotation type 4) looking at the sheet from about 260 mm.
std::vector<Pose> SheetPoses(int count);

// The image of the sheet from a pose through a camera: pixel points inside the image, each
// displaced by Gaussian noise of noisePixels (seeded, so runs repeat).
CImage ShootImage(const CCamera& camera, const Pose& pose, const std::vector<CXYZ>& targets,
                  int index, double noisePixels = 0.0, unsigned seed = 1);

struct SheetProject {
    CCamera truth;
    std::vector<Pose> poses;
    std::vector<CXYZ> targets;
    std::vector<CImage> images;  // measured with the true camera
};

SheetProject MakeProject(int distortionModel, int imageCount, double noisePixels = 0.0);

// Loads the project into a data set as the calibration document does: reset, the camera
// "CameraInit", every image, the targets as control points (metres, scaled by 1000) with the
// standard deviation sd (mm), UpdateAll.
void LoadProject(const SheetProject& project, const CCamera& camera, COrientation& o,
                 double sd = 0.01);

// Largest difference of the distortion corrections of two cameras over the sensor (mm), or
// over the given fraction of it about its centre.
double MaxCorrectionDifference(const CCamera& a, const CCamera& b, double extent = 1.0);

}  // namespace lensfit::testing
