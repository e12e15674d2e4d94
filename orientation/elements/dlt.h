// Orientation of one image by the direct linear transformation (DLT) from ground control points
// and their measured photo coordinates.
//
// Ground points in model units, image points in photo coordinates (mm, x right, y up, origin at
// the principal point of the photo system). Three models, told apart by the parameter count
// alone:
//   11 parameters, the 3D DLT:  x = (L1 X + L2 Y + L3 Z + L4) / (L9 X + L10 Y + L11 Z + 1),
//                               y = (L5 X + L6 Y + L7 Z + L8) / (L9 X + L10 Y + L11 Z + 1);
//    8 parameters, the plane projective "2D DLT" of a level control plane:
//                               x = (L1 X + L2 Y + L3) / (L7 X + L8 Y + 1),
//                               y = (L4 X + L5 Y + L6) / (L7 X + L8 Y + 1);
//    0 parameters: no solution, every projection fails.
// The exterior orientation derived from a solution follows the collinearity convention of the
// image records: (U, V, W) = R (P - X0), x = -c U / W, y = -c V / W, R of axis order 4.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/camera/distortion.h"
#include "orientation/rot/rotation.h"

class CDlt {
public:
    CDlt() { Reset(); }

    // Empties the point arrays, parameters and residuals and clears the solution; limits to
    // their defaults (60 iterations, relative change 1e-6, standard error 1e-12).
    void Reset();
    // Clears the solution only: the point arrays and the given principal distance stay.
    void ResetSolution();

    // Pairs each ground point, in order, with the first image point of the same name (exact,
    // case-sensitive). With 4 or more pairs stores the principal distance and returns true;
    // otherwise the method text says why (no pairs: 10239, 1 to 3: 10240) and false.
    bool SetPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& image,
                   double principalDistance);

    // The linear 3D DLT with principal point, principal distances, projection centre and
    // rotation derived from it; needs 6 pairs and ground points that are not coplanar. False
    // (parameters empty) on too few points, a singular system or a failed derivation.
    bool Solve3D();
    // The plane projective solution, decomposed into an exterior orientation with the given
    // principal distance (principal point 0, 0); needs 4 pairs. The control points are taken as
    // lying on the plane of their mean height. False (parameters empty) on failure.
    bool Solve2D();
    // The 3D DLT adjusted together with a distortion model of type 1, 2 or 3 (15, 15 or 16
    // unknowns); needs 8 pairs. Fewer pairs or another type: false, the distortion untouched.
    // No convergence within the iteration limit: false, distortion reset.
    bool SolveWithDistortion(int type);
    // Solves the 3D and the 2D DLT and keeps the one of smaller RMS length (3D on a tie); the
    // method text names the kept solution ("3D DLT", "2D DLT (Z=const)", "2D DLT (pts<6)") or
    // the reason of a failure.
    bool Solve();

    // Image coordinates of a ground point, named like it. With `applyDistortion` the
    // distortion of an 11-parameter solution is added (its inversion to the tolerance, mm).
    // False without a solution, for a point on the vanishing plane (denominator 0) or when the
    // distortion cannot be inverted.
    bool GroundToImage(const CXYZ& ground, CXYZ& image, bool applyDistortion,
                       double tolerance) const;

    // The steps of the solutions, open to callers; each true on success.
    // x0, y0 of an 11-parameter solution; false when L9 = L10 = L11 = 0.
    bool ComputePrincipalPoint();
    // cx, cy and their mean c; false when a square root would be of a non-positive value.
    bool ComputePrincipalDistance();
    bool ComputeProjectionCentre();
    // Rotation and its angles; the sign is chosen so that the control points lie in front.
    bool ComputeRotation();
    // Exterior orientation from the plane projective solution and the principal distance;
    // finite for every attitude, level images included. False when the image-to-plane
    // transformation cannot be solved or is degenerate.
    bool DecomposePlaneProjective();
    // Residuals (computed minus measured) and their RMS; a point that cannot be projected gets
    // a cleared residual with mark -1. False without a solution or when no point projects.
    bool ComputeResiduals();

    std::vector<CXYZ> groundPoints;
    std::vector<CXYZ> imagePoints;
    std::vector<double> parameters;       // L1 .. Ln, n = 0, 8 or 11
    double givenPrincipalDistance = 0.0;  // of the image's camera, used by the 2D solution
    double principalDistance = 0.0;       // (cx + cy) / 2, or the given one (2D)
    double principalDistanceX = 0.0;
    double principalDistanceY = 0.0;
    CXYZ principalPoint;
    CDistortion distortion;  // type 0 unless a distortion solution ran
    CXYZ projectionCentre;
    CWPK angles;
    CRot rotation;  // axis order 4
    std::vector<CXYZ> residuals;
    CXYZ rms;  // x, y: RMS of the residuals; z: 0
    int maxIterations = 60;
    double relativeChangeLimit = 1e-6;
    double sigmaLimit = 1e-12;
    std::string methodText;

private:
    bool EqualCounts(size_t minimum) const;
    double RmsLength() const;
};
