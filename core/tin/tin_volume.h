// Volumes of a TIN above and below a reference plane. Each triangle's vertical prism
// between the surface and the plane is a closed polyhedron; its volume comes from the
// divergence theorem, and a triangle the plane cuts is split into the pieces on either
// side. Coordinates and volumes are in the model's ground unit.
#pragma once

#include "core/geometry/xyz.h"

// The reference plane a x + b y + c z = d. Points are projected onto it along z, so the
// volume code needs c != 0.
struct CRefPlane {
    double a = 0.0;
    double b = 0.0;
    double c = 1.0;
    double d = 0.0;
};

// 1, -1 or 0 as a x + b y + c z - d is positive, negative or zero.
int PlaneSide(const CRefPlane& plane, double x, double y, double z);
// (d - a x - b y) / c.
double PlaneHeight(const CRefPlane& plane, double x, double y);
// Where the line from A to B meets the plane. All three coordinates are DBL_MAX when the
// line is nearly parallel to it (0 < |n.(B - A)| < 1e-4), and the result is A when exactly
// parallel.
CXYZ0 PlaneIntersect(const CRefPlane& plane, const CXYZ0& A, const CXYZ0& B);

// One face's share of six times the volume of a closed, consistently oriented solid: with
// q the mean of the face's points, the sum over its edges (last to first included) of
// q . (P_a x P_b). face lists point indices ended by -1; -1 for 40 or more indices.
double PolyhedronFaceTerm(const CXYZ0* points, const int* face);
