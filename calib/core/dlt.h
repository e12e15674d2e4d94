// Direct linear transformation: one image oriented from control points paired by name with
// its photo points, by the 11-parameter DLT (points in space) or the 8-parameter plane
// projective transformation (points near a plane, known focal length).
#pragma once

#include <string>
#include <vector>

#include "calib/core/distortion.h"
#include "calib/core/geometry.h"

namespace lensfit {

// 11 parameters: x = (L1 X + L2 Y + L3 Z + L4) / N, y = (L5 X + L6 Y + L7 Z + L8) / N,
//                N = L9 X + L10 Y + L11 Z + 1.
// 8 parameters:  x = (L1 X + L2 Y + L3) / N, y = (L4 X + L5 Y + L6) / N, N = L7 X + L8 Y + 1.
class CDlt {
public:
    CDlt() { Reset(); }

    void Reset();
    // Clears the solution; keeps the point lists, the focal length and the settings.
    void ResetSolution();

    // Pairs each ground point with the first photo point of equal name; true with at least
    // four pairs, storing the focal length.
    bool SetPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& image,
                   double focalLength);
    int MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& image);

    // Runs the 11- and the 8-parameter solutions and keeps the one with the smaller |rms|
    // (a tie keeps the 11-parameter one).
    bool Solve();
    // 11 parameters from at least six pairs, then principal point, principal distance,
    // projection centre and rotation.
    bool SolveLinear();
    // 8 parameters from at least four pairs; the exterior orientation follows from the
    // plane projective transformation with the focal length as principal distance.
    bool SolvePlanar();
    // Iterative 11-parameter DLT with five conditions that make the rotation orthonormal.
    bool SolveConstrained();
    // Iterative 11-parameter DLTs with lens distortion of model 1, 2 or 3.
    bool SolveDistortionModel1() { return SolveWithDistortion(1); }
    bool SolveDistortionModel2() { return SolveWithDistortion(2); }
    bool SolveDistortionModel3() { return SolveWithDistortion(3); }

    // Projects a ground point into the image; out takes the name and x, y, its other
    // fields stay. With 11 parameters and applyDistortion the distortion is added through
    // its iterative inverse. False for a zero denominator or without a solution.
    bool GroundToImage(const CXYZ& ground, CXYZ& out, bool applyDistortion, double tolerance) const;
    // Projected minus measured per pair, named as the photo point, and their rms.
    bool ComputeResiduals();

    // Derivations from exactly 11 parameters.
    bool ComputePrincipalPoint();
    bool ComputePrincipalDistance();
    bool ComputeProjectionCentre();
    bool ComputeRotation();
    // Exterior orientation from a plane projective fit of photo onto ground points.
    bool OrientFromPlaneProjective();

    std::vector<CXYZ> groundPoints;
    std::vector<CXYZ> imagePoints;
    std::vector<double> params;
    double focalLength = 0.0;
    double principalDistance = 0.0;
    double principalDistanceX = 0.0;
    double principalDistanceY = 0.0;
    CXYZ principalPoint;
    CDistortion distortion;
    CXYZ projectionCentre;
    CWPK angles;
    CRot rot;
    std::vector<CXYZ> residuals;
    CXYZ rms;
    int maxIterations = 60;
    double tolerance = 1e-6;
    double sigmaLimit = 1e-12;
    std::string name;

private:
    bool SolveWithDistortion(int model);
    // Principal point, principal distance, projection centre and rotation in that order.
    bool DeriveAll();
    bool Fail();
};

}  // namespace lensfit
