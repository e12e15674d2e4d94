// A model space: one set of measured 3D points in its own coordinate system (a scanner station,
// a measured model) with the 3D similarity that carries it into the common system of a
// registration: ground = s R (p - C) + T, R of axis order 4.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"

class CMdlSpace {
public:
    // Degrees of freedom of the transformation.
    static constexpr int kSimilarity = 1;       // scale, omega, phi, kappa, translation
    static constexpr int kRigid = 2;            // scale held at 1
    static constexpr int kLevelSimilarity = 3;  // omega and phi held at 0
    static constexpr int kLevelRigid = 4;       // level and scale 1

    CMdlSpace() { Reset(); }

    // Name emptied (the path stays), kind 2, points, weights and residuals emptied, scale 1,
    // identity rotations, zero angles, translation, centre and station points, not oriented.
    void Reset();

    // Copies the (point, weight) pairs whose point has a name; returns their count, or 0
    // (nothing changed) when the arrays differ in length.
    int SetPoints(const std::vector<CXYZ>& points, const std::vector<CXYZ>& weights);

    // s R (p - C) + T, the attributes of the input kept; false when not oriented.
    bool ModelToGround(const CXYZ& model, CXYZ& ground) const;
    // The inverse, R' (P - T) / s + C; false when not oriented or s is 0.
    bool GroundToModel(const CXYZ& ground, CXYZ& model) const;

    int reserved = 0;
    // How the transformation is found: 0 given, 1 occupation and backsight, 2 tie points.
    int constraint = 0;
    int kind = kRigid;
    std::string path;
    std::string name;
    CXYZ stationPoint;
    CXYZ backsightPoint;
    CXYZ instrumentOffset;        // z carries the instrument height
    double backsightAngle = 0.0;  // degrees
    std::vector<CXYZ> points;
    std::vector<CXYZ> weights;  // per point the weights of x, y and z
    std::vector<CXYZ> residuals;
    CXYZ residualRms;
    CXYZ residualMax;
    double scale = 1.0;
    CRot rotation;         // model -> common system
    CRot inverseRotation;  // its transpose
    CWPK angles;           // of the rotation, axis order 4
    CXYZ translation;
    int oriented = 0;  // 0 not oriented, 1 transformation set, 2 set by the model adjustment
    CXYZ centre;       // model coordinates of the model's own origin of rotation
};
