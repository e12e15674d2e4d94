// Relative orientation of one image pair from the photo coordinates of points measured in both,
// by iterative least squares on the coplanarity condition, and the model and normal-case
// (epipolar) projections of the oriented pair.
//
// Image 0 is the left image, image 1 the right one. A photo point (x, y) in mm gives the photo
// vector (x, y, -f). R0, R1 turn photo vectors into the model system, whose origin is the
// projection centre of image 0 and whose x axis is the base, of length 1; N0, N1 (their
// transposes once oriented) turn model vectors back. Normal-case images share the principal
// distance c = min(f0, f1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"

// What a pair is set up from.
struct CStereoPairPoints {
    std::string imageName0;
    std::string imageName1;
    double focalLength0 = 0.0;
    double focalLength1 = 0.0;
    std::vector<CXYZ> photo0;
    std::vector<CXYZ> photo1;
};

class CRelOri {
public:
    // The excluded weight of a point: the smallest normalised double.
    static constexpr double kExcludedWeight = 2.2250738585072014e-308;

    CRelOri() { Reset(); }

    // Every field to its reset value; time stamp now.
    void Reset();
    // Rotation model (3, 4 or 5) and start angles; R0, R1 from them, N0, N1 identity, the
    // model computation cleared, result 0.
    void SetRotationModel(int model, const CWPK& angles0, const CWPK& angles1);
    // Reset, names and focal lengths, c = min(f0, f1) and the name-matched photo points; true
    // when more than 5 pairs were matched.
    bool SetStereoPair(const CStereoPairPoints& pair);
    // Every combination of a point of the first and a point of the second array of equal
    // name, in order; returns the number of pairs.
    int MatchPoints(const std::vector<CXYZ>& photo0, const std::vector<CXYZ>& photo1);

    // Start-value search over 32 trials (rotation models 3 and 4, start kappas 0, 90, -90, 180
    // degrees of each image) and the final adjustment; stores and returns the result. A
    // successful run leaves rotation model 4.
    bool Run();
    // One adjustment from the current angles (or RemoveBadPoints with the exclude flag); false
    // with fewer than 6 pairs, which leave no redundancy to judge the result by. True
    // when it converged within the iteration limit, the attitudes are plausible (|omega1|,
    // |phi0|, |phi1| <= pi/2), every point intersects in front within 100 base lengths and the
    // y-parallax standard error is below the sigma limit.
    bool Adjust();
    // The adjustment that excludes the least reliable point pass by pass.
    bool RemoveBadPoints();
    // Model points, y-parallaxes, the largest y-parallax and sigma0 of all matched points.
    bool ComputeModelPoints();
    // Rows 2 and 3 (six values) of the derivatives of the rotation by omega, phi and kappa;
    // false for a model other than 3, 4 or 5.
    static bool GetPartials(int model, const CWPK& angles, double dOmega[6], double dPhi[6],
                            double dKappa[6]);

    // Normal-case image point of photo point p of image k; false when the ray points away.
    bool PhotoToNormal(int k, const CXYZ& p, CXYZ& out) const;
    // Photo point of image k of a normal-case point; false when the ray is parallel to the
    // photo plane.
    bool NormalToPhoto(int k, const CXYZ& q, CXYZ& out) const;
    // Model point and y-parallax of two normal-case points; false when the x-parallax is 0.
    bool ParallaxToModel(const CXYZ& left, const CXYZ& right, CXYZ& model, double& yParallax) const;
    // Normal-case images of a model point; false when the point is not in front (z >= 0).
    bool ModelToNormal(const CXYZ& model, CXYZ& left, CXYZ& right) const;
    bool ModelToPhotoPair(const CXYZ& model, CXYZ& photo0, CXYZ& photo1) const;
    // Model point (named like p0) and y-parallax of a photo point pair.
    bool IntersectPhotoPair(const CXYZ& p0, const CXYZ& p1, CXYZ& model, double& yParallax) const;

    std::string imageNames[2];
    double focalLengths[2] = {0.0, 0.0};
    std::vector<CXYZ> photoPoints[2];
    double iterationLimit = 30.0;
    double sigmaFloor = 1e-12;
    double relativeChangeLimit = 0.001;
    double sigmaLimit = 1.7976931348623157e308;
    int excludePoints = 0;
    CWPK angles[2];
    CRot rotations[2];        // photo vector -> model system
    CRot normalRotations[2];  // model system -> photo vector
    std::vector<CXYZ> modelPoints;
    std::vector<double> yParallaxes;
    double sigma0 = -1.0;
    double largestYParallax = 0.0;
    int result = 0;
    CXYZ projectionCentres[2];
    int chainLevel = 0;
    double modelScale = 1.0;
    CRot chainRotation;
    CRot chainRotationTransposed;
    CXYZ chainShift;
    int rotationModel = kRotZYX;
    double normalPrincipalDistance = 0.0;
    std::int64_t timeStamp = 0;

private:
    // The coplanarity rows of the current angles into the solver, weighted when given.
    void EnterRows(class CLeastSq& solver, const std::vector<double>* weights) const;
    void ApplyCorrections(const class CLeastSq& solver);
    void FinishAngles();
    bool AnglesPlausible() const;
};
