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

// The warnings a result gets, each ending with a line break, in the order angle, distance,
// size; empty when the result is within every limit (the limits are exceeded only when
// strictly above).
std::string TargetResultWarnings(const TARGET_SCAN_RESULT& result, bool checkSize,
                                 double targetSize, double tolerance);
// A target name names files in the model folder: it must not lead out of it (no folder
// separators, not "." or "..").
bool IsSafeTargetName(const std::string& name);

inline constexpr const char* kAcceptResultQuestion = "\nDo you accept this result?";
