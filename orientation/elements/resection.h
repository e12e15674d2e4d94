// Single-photo resection: the exterior orientation of one image from ground points of known
// coordinates and their photo coordinates, by least squares on the collinearity equations
//   (U, V, W) = R (P - X0),  x = -c U / W,  y = -c V / W,
// with photo coordinates in mm already reduced to the principal point and free of distortion.
// Start values come from the plane projective DLT of the points turned into 512 coarse
// attitudes; the attitude of smallest residuals wins.
#pragma once

#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"

class CSinOri {
public:
    CSinOri() { Reset(); }

    // Every member to its reset value: c = 1, no points, no solution, 20 iterations, relative
    // change 1e-6, sigma limit 1e-12, angle type 4.
    void Reset();
    // Clears the solution (centre, angles, rotation, residuals, RMS (-1, -1, 0), state 0);
    // points, principal distance and settings stay.
    void ClearResults();

    // Pairs each ground point, in order, with the first photo point of the same name (exact,
    // case-sensitive); returns the number of pairs.
    int MatchPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo);
    // MatchPoints, then stores the principal distance; false with fewer than 3 pairs or a
    // principal distance <= 0.
    bool Init(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo, double principal);

    // Photo coordinates of a ground point under the current orientation: a copy of the point
    // with x, y replaced and z = 0. False (output untouched) for a point in the camera's
    // principal plane (W = 0), which has no image.
    bool Project(const CXYZ& ground, CXYZ& out) const;

    // Derivatives of the rotation of type 3 or 4 by omega, phi and kappa; false for other types.
    static bool RotationDerivatives(int type, const CWPK& angles, CRot& dOmega, CRot& dPhi,
                                    CRot& dKappa);

    // Gauss-Newton adjustment of X0, Y0, Z0, omega, phi, kappa from the current values; true
    // once sigma0 <= sigmaLimit or changes by at most `convergence` relatively; false with
    // fewer than 3 pairs, on a singular system, a point in the principal plane or after
    // maxIterations passes without convergence.
    bool Adjust();
    // Residuals (projected minus measured, named like the photo point) and their RMS in x and
    // y; false without pairs or when a point cannot be projected.
    bool ComputeResiduals();
    // Start values from the plane projective DLT of the current points.
    bool StartFromDlt();
    // The attitude search and the final solution in the frame of the given ground points;
    // state 1 on success. False with fewer than 4 pairs or when no attitude adjusts.
    bool Run();

    double principalDistance = 1.0;
    std::vector<CXYZ> groundPoints;
    std::vector<CXYZ> photoPoints;
    CXYZ centre;
    CWPK angles;
    CRot rotation;
    std::vector<CXYZ> residuals;
    CXYZ residualRms{-1.0, -1.0, 0.0};
    int state = 0;
    int maxIterations = 20;
    double convergence = 1e-6;
    double sigmaLimit = 1e-12;
    int angleType = kRotXYZ;
};
