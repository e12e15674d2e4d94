// The orientation record of one photograph of a model: file, size, a copy of its camera, the
// points measured on it, its fiducial-mark transformation and its exterior orientation, with
// the conversions between its three coordinate systems:
//   pixel  column, row from the top-left pixel, rows downwards;
//   photo  mm, x right, y up, origin at the principal point;
//   ground the model's 3D frame; the conversions take it in mm (metres x 1000).
// The record also owns its exterior-orientation file (".ext") and image point file (".swc").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/transform_2d.h"
#include "orientation/rot/rotation.h"

class CImage {
public:
    // Kinds of fiducial-mark transformation.
    static constexpr int kNoTransform = 0;
    static constexpr int kAffineTransform = 1;
    static constexpr int kSimilarityTransform = 2;

    // A reset record.
    CImage() { Reset(); }

    // Empty names, camera reset, pixel size and point scale (1, 1), size 0, no points,
    // oriented and state 0, no transformation, projection centre and angles 0, rotation
    // identity, time stamp now.
    void Reset();

    // Pixel to photo coordinates; out becomes a copy of in with x and y replaced. Pixel mode
    // (camera fiducial flag 0): x = x px - x0, y = y0 - y py. Fiducial mode: pixels scaled to
    // mm (x px, -y py), the fitted transformation applied, the principal point subtracted.
    // With `distortion` the camera's correction is added. False for a pixel size <= 0 or,
    // in fiducial mode, without a fitted transformation.
    bool PixelToPhoto(const CXYZ& in, CXYZ& out, bool distortion) const;
    // The exact inverse; with `distortion` the measured position is searched to `tolerance`
    // mm, and failing that the conversion fails.
    bool PhotoToPixel(const CXYZ& in, CXYZ& out, bool distortion, double tolerance) const;
    // Photo coordinates (mm, no distortion) of a ground point given in mm; out is a copy of
    // the point with z = 0. Rebuilds the rotation from the angles afterwards.
    bool GroundToPhoto(const CXYZ& ground, CXYZ& out);

    // Fits the transformation of the given kind from the measured marks (scaled to mm) to
    // the camera's calibrated marks. Pixel mode needs none: kind 0 and true. False, kind 0,
    // with too few pairs (3 affine, 2 similarity), a failed fit or another kind.
    bool FitFiducialTransform(int kind);
    // Photo points of all image points (affine fit first in fiducial mode, else the
    // similarity). On a failure the photo points are emptied and false returned.
    bool ComputePhotoPoints(bool distortion);

    // Exterior-orientation file: the tag line and X0, Y0, Z0 (metres), omega, phi, kappa
    // (degrees), one "%.6lf" a line.
    bool WriteExtFile(const std::string& path) const;
    // Reads it and rebuilds the rotation; the oriented flag is not changed. A file without
    // any line shows 10028, a wrong tag 10344 (both with the path); a missing, blank or
    // non-numeric value line, or more non-blank lines, fail silently. On failure the record
    // is left as it was.
    bool ReadExtFile(const std::string& path);

    // Image point file: file name, width and height, the points, the measured marks. With
    // width and height both 0 the size is first taken from the image file, which must lie
    // beside the point file.
    bool WritePointFile(const std::string& path);
    // Reads SceneWeaver's and Lensfit's point files into a reset record (a Lensfit point line
    // "number, x, y, flag" becomes a point named by its number). False when the file cannot
    // be opened (10030 when refused), a line is missing, blank or malformed, a count is
    // negative or anything but blank lines follows; on failure the record is left as it was.
    bool ReadPointFile(const std::string& path);

    std::string name;      // the file title of the image
    std::string fileName;  // the image file as named in the point file
    int width = 0;         // pixels
    int height = 0;
    CXYZ pixelSize;  // x, y in mm per pixel
    // The image's camera; its fiducial flag is the coordinate mode (0 pixel, 1 fiducial).
    CCamera camera;
    int oriented = 0;  // 0 not oriented, 1 by a calculation, 2 read from a file
    int state = 0;
    std::vector<CXYZ> fiducialMarks;  // measured marks, pixels, named by mark
    std::vector<CXYZ> imagePoints;    // measured points, pixels
    std::vector<CXYZ> photoPoints;    // the image points in photo coordinates, mm
    CXYZ pointScale;                  // measuring precision of the points in pixels, x and y
    CXYZ center;                      // projection centre X0, Y0, Z0 in metres
    CWPK angles;                      // omega, phi, kappa in radians
    CRot rotation;                    // order-4 matrix of the angles: ground into camera frame
    int transformKind = kNoTransform;
    CAffine2D affine;
    CRigid2D similarity;
    int64_t timeStamp = 0;  // seconds since 1970

private:
    bool FiducialMode() const { return camera.fiducialFlag == 1; }
};
