// Single-photo resection: the exterior orientation of one image from control points paired
// by name with its photo points and a known principal distance, started from a planar DLT
// and refined by least squares on the collinearity equations.
#pragma once

#include <vector>

#include "calib/core/geometry.h"

namespace lensfit {

class CSinOri {
public:
    CSinOri() { Reset(); }

    void Reset();
    // Clears the exterior orientation, residuals, rms (-1, -1, 0) and the solved flag.
    void ResetSolution();

    // Pairs each ground point with the first photo point of equal name; false with fewer
    // than three pairs or a principal distance that is not positive.
    bool SetPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo,
                   double principalDistance);
    int MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo);

    // Planar DLT start, then the adjustment; needs four pairs.
    bool Run();
    // Run from 40 tilted copies of the control points, keeping the best; finds images whose
    // points lie behind the camera of the untilted start.
    bool RunWithStartRotations();

    // out = the ground point with x, y from the collinearity equations and z = 0.
    bool GroundToPhoto(const CXYZ& ground, CXYZ& out) const;
    bool ComputeResiduals();

    // dR/domega, dR/dphi, dR/dkappa of the rotation of type 3 or 4; false for other types.
    static bool RotationDerivatives(int type, const CWPK& angles, CRot& dOmega, CRot& dPhi,
                                    CRot& dKappa);

    bool StartValuesByDlt();
    // Start for a photograph looking straight down: kappa and the height from a plane
    // similarity, zero tilts.
    bool StartValuesVertical();
    // Gauss-Newton passes on X0, Y0, Z0, omega, phi, kappa; at least three pairs.
    bool Adjust();

    double principalDistance = 1.0;
    std::vector<CXYZ> groundPoints;
    std::vector<CXYZ> imagePoints;
    CXYZ projectionCentre;
    CWPK angles;
    CRot rot;
    std::vector<CXYZ> residuals;
    CXYZ rms;
    int solved = 0;
    int maxIterations = 20;
    double tolerance = 1e-6;
    double sigmaLimit = 1e-12;
    int angleType = 4;
};

}  // namespace lensfit
