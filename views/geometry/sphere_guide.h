// The direction sphere of the device view: circles of equal vertical angle (parallels) and
// of equal azimuth (meridians) around the instrument station, labelled in degrees, and the
// angle helpers that turn a direction into a point on a sphere, a point back into a
// direction, and an outline of horizontal and vertical angles into a line on the sphere.
//
// Directions are (azimuth, elevation) in degrees: azimuth from +Y towards +X, elevation from
// the horizontal plane upwards.
#pragma once

#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

class CSphereGuide {
public:
    CSphereGuide() { Reset(); }

    // Centre 0, radius 10, both steps 10 degrees, label intervals 1, no lines.
    void Reset();

    // Both steps 10 degrees.
    void BuildAuto(const CXYZ& centre, double radius, int azimuthLabelEvery,
                   int elevationLabelEvery, int verticalType);
    void BuildFixed(const CXYZ& centre, double radius, int elevationStep, int azimuthStep,
                    int azimuthLabelEvery, int elevationLabelEvery, int verticalType);
    // Rebuilds both arrays. verticalType: 0 labels zenith angles, 1 vertical angles from
    // the horizon. A step that is not positive leaves its lines out.
    void Build(double elevationStep, double azimuthStep, int verticalType);

    CXYZ m_centre;
    double m_radius = 10.0;
    double m_elevationStep = 10.0;
    double m_azimuthStep = 10.0;
    int m_azimuthLabelEvery = 1;    // every n-th point of the horizon circle; 0: none
    int m_elevationLabelEvery = 1;  // every n-th point of the labelled meridian; 0: none
    std::vector<CPolyline> m_meridians;
    std::vector<CPolyline> m_parallels;
};

// The point at (elevation, azimuth) in degrees on the sphere of the radius around centre.
void SpherePoint(CXYZ0& point, double elevation, double azimuth, double radius,
                 const CXYZ0& centre);

// Elevation and azimuth in degrees of point seen from centre, both folded into [0, 360).
void DirectionOf(const CXYZ0& point, const CXYZ0& centre, double& elevation, double& azimuth);

// The outline (x azimuth, y elevation, degrees) with points inserted so that no step along
// it exceeds `step` degrees; azimuths go the short way round, except along the second and
// fourth sides of an outline marked as a scan area (the long way forwards, then backwards).
// Returns whether the outline is closed; `out` is closed then as well.
bool DensifyAngleOutline(const CPolyline& outline, CPolyline& out, double step);

// The densified outline laid onto the sphere of the radius around centre.
bool OutlineToSphere(const CPolyline& outline, const CXYZ0& centre, double radius, CPolyline& out,
                     double step);

// Radius of the guide seen from centre: the distance to the middle of the data extent plus
// half its diagonal, so the sphere encloses the data, but at most 0.9 x the far plane and at
// least 4.
double SphereGuideRadius(const CXYZ0& centre, const CXYZ0& extentMin, const CXYZ0& extentMax,
                         double farPlane);
