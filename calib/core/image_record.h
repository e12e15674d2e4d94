// One photograph of an orientation: its camera copy, measured points and fiducial marks,
// the photo coordinates derived from them (interior orientation) and its exterior
// orientation, with the image point file (.swc) that holds its measurements.
//
// Frames: pixel coordinates have x the column to the right and y the row downward; photo
// coordinates are millimetres with x to the right and y upward from the principal point.
// In coordinate mode 0 the principal point is given in the pixel frame scaled to mm (y
// downward); in mode 1 in the frame of the calibrated fiducial marks (y upward).
#pragma once

#include <string>
#include <vector>

#include "calib/core/camera.h"
#include "calib/core/geometry.h"
#include "calib/core/plane_transform.h"

namespace lensfit {

class CImage {
public:
    CImage() { Reset(); }

    // Empty names and lists, camera reset, pixel size 1 x 1 mm, size 0, state and mark 0,
    // no fiducial transform, exterior orientation cleared (rotation the identity).
    void Reset();

    // Pixel width and height in mm; false (unchanged) unless both are positive.
    bool SetPixelSize(double px, double py);
    // Pixel size from dots per inch; false (unchanged) unless both are positive.
    bool SetResolutionDpi(double dx, double dy);
    // 0 <= x < width and 0 <= y < height.
    bool IsInside(const CXYZ& point) const;

    // Pixel point to photo point; out is a copy of in with x and y converted, the
    // distortion correction added when asked. False for a pixel size not above 0, an
    // unknown coordinate mode, or in mode 1 a missing or failing fiducial transform.
    bool PixelToPhoto(const CXYZ& in, CXYZ& out, bool correctDistortion) const;
    // Photo point to pixel point, removing the distortion first when asked (false when
    // its inversion misses the tolerance). Other failures as PixelToPhoto, except that an
    // unknown coordinate mode leaves the coordinates as they are and succeeds.
    bool PhotoToPixel(const CXYZ& in, CXYZ& out, bool applyDistortion, double tolerance) const;

    // Fits the fiducial transform of the kind (1 affine, at least 3 marks paired by name
    // with the camera's; 2 similarity, at least 2) from the measured marks scaled to mm
    // onto the calibrated ones. Mode 0 needs none: kind 0 and true.
    bool FitFiducialTransform(int kind);

    // photoPoints from imagePoints (mode 1 fits the affine transform, else the similarity,
    // first). A failed conversion empties photoPoints; a failed fit leaves them alone.
    bool ComputePhotoPoints(bool correctDistortion);
    // imagePoints back from photoPoints, the same way round.
    bool ComputePixelPoints(bool applyDistortion, double tolerance);

    // Reads an image point file: image file line, size, the points (only those whose
    // status field reads 0 are kept; keptCount receives their number) and an optional
    // fiducial-mark section. False, with the record unchanged, when the file cannot be
    // opened (message 2097 with the path when access is denied or the file is locked);
    // false, keeping what was read, when a line is missing or holds nothing to read.
    bool ReadPointFile(const std::string& path, int& keptCount);
    // Writes the point file (CR LF line ends): points as name, x, y and status 0, so that
    // ReadPointFile keeps them, then the fiducial marks. False for an empty path or a file
    // that cannot be created (message 2097 as the reader) or written.
    bool WritePointFile(const std::string& path) const;

    std::string name;      // the image file's name without folder and extension
    std::string fileName;  // the image file path as given
    int width = 0;         // pixels
    int height = 0;
    CXYZ pixelSize;  // x, y: pixel width and height in mm
    CCamera camera;
    int state = 0;  // 0 not oriented, 1 oriented by a start method, 2 adjusted or read
    int mark = 0;
    std::vector<CXYZ> fiducialMarks;  // measured, pixels
    std::vector<CXYZ> imagePoints;    // measured, pixels
    std::vector<CXYZ> photoPoints;    // mm, parallel to imagePoints
    CXYZ projectionCentre;
    CWPK angles;
    CRot rot;
    int fiducialKind = 0;  // 0 none, 1 affine, 2 similarity
    CAffine2D affine;
    CRigid2D similarity;
};

}  // namespace lensfit
