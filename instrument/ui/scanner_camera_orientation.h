// The calibration of the laser scanner's camera mounting and the kinematic tests, over the
// open model: a 3 x 3 mosaic photographed on each face ("FRONT001", "BACK001") with control
// points on layer "GCP" where the camera sees every laser-measured target (layer "TARGET")
// through the mirror, and the scanner's kinematic record beside each mosaic as a ".kin"
// file; control points made from a built-in kinematic record ("Virtual GCP Test"); and a
// grid of directions the scanner turns into points ("Dozoru Check Test").
#pragma once

#include <functional>
#include <string>

#include "instrument/scanner/cam_calib.h"

class CDib;
class CMensuraDoc;
class CScanComm;

namespace scanner_orientation {

inline constexpr unsigned kIdCameraOrientationCapture = 34005, kIdCameraOrientationSetParam = 34006,
                          kIdVirtualGcpTest = 34002, kIdDozoruCheckTest = 34003;

// The model's scanner camera view, whose live picture the capture stops while it
// photographs. The default is a model without that view.
class LiveCamera {
public:
    virtual ~LiveCamera() = default;
    virtual bool HasView() const { return false; }
    virtual void Stop() const {}
    virtual void Start() const {}
};

// Copies cell (row j, column k) of a 3 x 3 mosaic from `cell` into `mosaic` (both 24-bit and
// of one size): columns k W/3 .. (k + 1) W/3 - 1 and rows j H/3 .. (j + 1) H/3 - 1, the last
// column and row of the picture excepted. False when it could not.
bool PasteMosaicCell(CDib& mosaic, const CDib& cell, int j, int k);

// One face's mosaic (the face is the scanner's back-face flag). 1 when the mosaic was
// stored, 0 when the capture ended early (its message shown) or the model has no point.
int CaptureOrientationMosaic(CMensuraDoc& doc, CScanComm& scanner, const LiveCamera& live);
// Both faces, the front first, then the camera turned to (0, 0) on the front face.
void RunCameraOrientationCapture(CMensuraDoc& doc, CScanComm& scanner, const LiveCamera& live);

// The built-in record of the virtual control points.
ScanKinematics VirtualGcpKinematics();
// Control points "P01".. on "GCP" from nine head positions, and "P01".. on "GCP_OLD" from
// nine plain rotations, for every point of "TARGET". 0 without model points.
int RunVirtualGcpTest(CMensuraDoc& doc);
// The scanner's points for a grid of directions on layer "DOZORU_CHECK_PT", named by the
// count of successes. The number of points added.
int RunDozoruCheckTest(CMensuraDoc& doc, CScanComm& scanner);

}  // namespace scanner_orientation
