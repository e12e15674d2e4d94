// Absolute orientation: carries model points (of a relative model or a strip) onto ground
// points of the same names, ground = scale * rot * model + shift.
#pragma once

#include <vector>

#include "calib/core/geometry.h"

namespace lensfit {

class CAbsOri {
public:
    CAbsOri() { Reset(); }

    void Reset();

    // modelPoints := the model list; groundPoints := for each model point the first ground
    // point of equal name. Returns the number of ground points found.
    int MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& model);

    bool ModelToGround(const CXYZ& in, CXYZ& out) const;
    // Fails when the scale is 0.
    bool GroundToModel(const CXYZ& in, CXYZ& out) const;
    // out = rot * r, and out = invRot * r.
    void RotateModelRotation(const CRot& r, CRot& out) const;
    void RotateGroundRotation(const CRot& r, CRot& out) const;

    // Levelling only: two tilts and a height shift, iterated (three ground namesakes).
    bool SolveLevelling();
    // Plane similarity and levelling, iterated (three ground namesakes).
    bool SolveSimilarity();
    // 3D affine fit split into a scale and a (not orthonormalised) rotation (four pairs).
    bool SolveAffine3D();
    // The similarity from 25 tilted copies of the ground points, keeping the best; finds
    // models whose vertical axis lies far from the ground's.
    bool SolveWithStartRotations();

    // Work minus ground point per name pair, named as the ground point; returns the count.
    int ComputeResiduals();

    void ResetTransform();
    bool LevelStep();
    bool PlaneSimilarityStep();
    bool IterateLevelling() { return Iterate(false); }
    bool IterateSimilarity() { return Iterate(true); }

    std::vector<CXYZ> groundPoints;
    std::vector<CXYZ> modelPoints;
    std::vector<CXYZ> workPoints;
    double scale = 1.0;
    CXYZ shift;
    CWPK angles;
    CRot rot;
    CRot invRot;
    std::vector<CXYZ> residuals;
    CXYZ rms;
    int solved = 0;
    int maxIterations = 20;
    double tolerance = 1e-6;
    double lastScaleChange = 1.0;
    double lastOmega = 0.0;
    double lastPhi = 0.0;
    double lastHeightShift = 0.0;

private:
    bool Iterate(bool withSimilarity);
};

}  // namespace lensfit
