// The windowless rules of the map view's tools: the zoom tool's ladder of scales, the
// folding of view angles, the range of a typed scale, the pick radius test and the
// division of a polyline at a vertex or after a side. The view (C3DView in views/gdi3d)
// measures positions and calls these.
#pragma once

#include <vector>

#include "core/geometry/polyline.h"

// Pick radius of snapping, hit testing and the polyline tools: 50 logical units (5 mm),
// and the control-point radius of the tie-point tool: 100 units (10 mm).
inline constexpr double kMapPickRadius = 50.0;
inline constexpr double kMapControlPointRadius = 100.0;
// True when (dx, dy) lies within `radius`, the circle itself included.
bool IsWithinPickRadius(double dx, double dy, double radius);

// The next scale of the zoom tool. Below 1 the ladder runs 1, 1/2, 1/2.5, 1/5, 1/10, 1/20,
// ...; from 1 up it runs through the powers of two. Zooming in from z gives the step above
// it (1 from 1/2 on), zooming out the first step strictly below it.
double MapZoomInStep(double zoom);
double MapZoomOutStep(double zoom);

// Folds an angle in degrees into -180 .. 180 by whole turns; 180 and -180 stay as they are.
double NormalizeMapAngle(double angle);

// The typed scale's bounds: a denominator or factor outside 0.000001 .. 1000000 is refused.
inline constexpr double kMapMinScaleEntry = 0.000001, kMapMaxScaleEntry = 1000000.0;
bool IsScaleEntryInRange(double value);

// Divides polyline `index` of `polylines` at vertex v (atSide false) or after the side
// that starts at v (atSide true), as the divide tool does:
// - closed at a vertex: opens into v, v+1, ..., n-1, 0, ..., v (v at both ends);
// - closed after a side: opens into v+1, ..., n-1, 0, ..., v;
// - open: the tail (from v at a vertex, from v+1 after a side) is appended as a new
//   polyline when it has two vertices or more, and the divided polyline keeps 0 .. v, or
//   is removed when v is 0.
// Polylines left with two vertices or fewer lose their smoothing. Nothing changes for an
// index or vertex out of range or a polyline of fewer than two vertices; false then.
bool DividePolylineAt(std::vector<CPolyline>& polylines, int index, int v, bool atSide);
