// The target scan's helpers that need no scanner: the ellipse outline and its residuals,
// the segmentation of a target cloud's threshold image, and the checks of a result that
// the target page and the model's batch scan share.
#pragma once

#include <string>
#include <vector>

#include "instrument/scanner/scan_comm.h"

// The ellipse as a closed polyline of 360 vertices, one per degree of its parameter.
void MakeEllipsePolyline(const CScanComm::Ellipse& ellipse, CPolyline& polyline);
// The same from the five parameters (a, b, rotation, cx, cy); false with fewer than five.
bool EllipseToPolyline(const std::vector<double>& params, CPolyline& polyline);
// Radial residuals of the points against the ellipse (a, b, rotation, cx, cy): the distance
// from the centre minus the ellipse's at the point's direction. Fewer than five parameters
// raise std::invalid_argument; false without points.
bool EllipseFitResiduals(const std::vector<double>& params, const std::vector<CXYZ0>& points,
                         std::vector<double>& residuals, double& rms, double& maximum);

// The region of the cloud's threshold image (eroded and labelled) whose box centre lies
// nearest to the direction (degrees, V an elevation), widened by one cell, in degrees.
// Without any region the whole image widened; more than 155 regions leave all four 0.
// False when the cloud gives no image.
bool SegmentTarget(CPtCldEx& cloud, const CXYZ0& station, double h, double v, double level,
                   double& hFrom, double& hTo, double& vFrom, double& vTo);

// Target Center Detection on a grid cloud: the ellipses fitted at the nine levels, their
// outlines (radians, (H, V)), and the steadiest window of three consecutive levels.
struct TargetCentreDetection {
    CScanComm::Ellipse ellipses[9];
    CPolyline outlines[9];
    bool outlineValid[9] = {};
    int fitted = 0;       // levels with an ellipse
    int best = -1;        // middle level of the steadiest window; -1 without a window
    double spread = 0.0;  // its largest centre deviation, degrees
    double h = 0.0, v = 0.0, radius = 0.0;  // its mean centre and larger semi-axis, degrees
};
// False when no level gave an ellipse (then `best` stays -1).
bool DetectTargetCentre(CPtCldEx& cloud, const CXYZ0& station, TargetCentreDetection& out);

// Where the intensity image's pixels lie: column x at H = hMin + x dH, row y (from the top)
// at V = vMin + y dV, radians seen from the origin.
struct IntensityImageGrid {
    int width = 0, height = 0;
    double hMin = 0, vMin = 0, dH = 0, dV = 0;
};
// The grid cloud's intensities as an 8-bit grey image, one column per scan line and one row
// per point of a line, stretched between the cloud's intensity extremes; an empty cell takes
// the value before it on its line. Written as a BMP to `bmpPath` when that is not empty
// (a failed write only loses the picture). False for a cloud that is not a grid or gives no
// image.
bool MakeIntensityImage(CPtCldEx& cloud, CDib& image, IntensityImageGrid& grid,
                        const std::string& bmpPath);
// The moment centre (bright target, unit weights, threshold half way) of the intensity
// image, in pixels (x column, y row; a pixel's centre half a pixel in), and its direction
// (radians, V an elevation). False when the image or the centre is not found.
bool FindMomentCentre(CPtCldEx& cloud, const std::string& bmpPath, double& x, double& y, double& h,
                      double& v);

// The warnings a result gets, each ending with a line break, in the order angle, distance,
// size; empty when the result is within every limit (the limits are exceeded only when
// strictly above).
std::string TargetResultWarnings(const TARGET_SCAN_RESULT& result, bool checkSize,
                                 double targetSize, double tolerance);
// A target name names files in the model folder: it must not lead out of it (no folder
// separators, not "." or "..").
bool IsSafeTargetName(const std::string& name);

inline constexpr const char* kAcceptResultQuestion = "\nDo you accept this result?";
