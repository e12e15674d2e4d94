// Absolute orientation: the 3D transformation ground = scale R model + shift that carries model
// points onto the control points of the same names, in six variants: a levelling (tilts and
// height), a planar rigid motion or similarity with a height shift, a 3D rigid motion from one
// or 64 start rotations, and a 3D similarity found by alternating planar similarity and
// levelling steps from 49 start tilts. R is of axis order 4. Units are the caller's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"

// 1 when the two names are equal (case-sensitive, whole string), else 0.
int CompareStringsEqual(const std::string& a, const std::string& b);

class CAbsOri {
public:
    CAbsOri() { Reset(); }
    // Copies everything but the start angles, which stay the record's own.
    CAbsOri(const CAbsOri& other) : CAbsOri() { *this = other; }
    CAbsOri& operator=(const CAbsOri& other);

    // Empty lists, identity transformation, RMS (-1, -1, -1), 20 iterations, tolerances 1e-6,
    // not oriented. The start angles stay.
    void Reset();

    // All model points; for each, in order, the first ground point of its name becomes a
    // control point. Returns the number of control points.
    int MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& model);

    // A copy of the input with x, y, z replaced by scale R (x, y, z) + shift; returns 1.
    int ModelToGround(const CXYZ& in, CXYZ& out) const;
    // out = R in; returns 1.
    int RotateModelRotation(const CRot& in, CRot& out) const;

    // The entry operations; 1 on success (oriented 1), 0 on failure. Control points needed:
    // 3 for the levelling and the 3D fits, 2 for the planar ones.
    int OrientLevel();
    int OrientPlanarRigid();
    int OrientPlanarSimilarity();
    int OrientRigid3D();
    int OrientRigid3DMultiStart();
    int OrientSimilarityMultiStart();

    // One residual (transformed minus control point, named like the control point) per name
    // pair of a control and a transformed point, and their RMS; returns their number (0: RMS
    // stays 0). Duplicate model names give one residual per pair, so the list may hold more
    // entries than there are control points.
    int ComputeResiduals();

    std::vector<CXYZ> controlPoints;
    std::vector<CXYZ> modelPoints;
    std::vector<CXYZ> transformedPoints;
    double scale = 1.0;
    CXYZ shift;
    CWPK angles;
    CRot rotation;
    CRot inverseRotation;
    std::vector<CXYZ> residuals;
    CXYZ residualRms{-1.0, -1.0, -1.0};
    int oriented = 0;
    int maxIterations = 20;
    double tolerance = 1e-6;
    double relativeTolerance = 1e-6;
    double lastScaleStep = 1.0;
    double lastLevelStep[3] = {0.0, 0.0, 0.0};  // omega tilt, phi tilt, height shift
    CWPK startAngles;

private:
    void Init();
    // (control index, model index) of every equal-name combination, control points outer.
    std::vector<std::pair<size_t, size_t>> NamePairs() const;
    bool LevelStep();
    bool PlanarSimilarityStep();
    bool Converged() const;
    // Alternating planar similarity and levelling steps from a fresh start.
    bool AlternateSimilarity();
    void RecomputeTransformed();
    double RmsLength() const;
};
