// Small helpers of the point-cloud code: angle arithmetic in degrees for resampling from a
// station, and the lower median of a list of numbers. The direction, polar and text-line
// helpers are static members of CPtCldEx (pointcloud/cloud.h).
#pragma once

#include <vector>

// The angle brought into (-180, 180].
double NormalizeAngle180(double a);
// NormalizeAngle180(b - a): the signed turn from a to b.
double AngleDifference180(double a, double b);
// Sorts the values in place (ascending) and returns element (n - 1) / 2, the lower median.
// Raises platform::InvalidArgumentException for an empty list.
double MedianOfValues(std::vector<double>& values);
