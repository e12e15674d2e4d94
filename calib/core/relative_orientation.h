// Relative orientation of two images that see the same pass points: the five rotation
// elements that make every pair of rays coplanar with the base, the pass points' model
// coordinates (first centre at the origin, base of length 1 along X) and the remaining
// y-parallaxes. Photo coordinates and focal lengths in mm, angles in radians.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "calib/core/geometry.h"

namespace lensfit {

class CRelOri {
public:
    CRelOri() { Reset(); }

    // Every member to its empty value.
    void Reset();

    // Stores the rotation type and both angle triples and builds the rotations from them;
    // clears the previous result.
    void SetRotationModel(int type, const CWPK& left, const CWPK& right);
    // Pairs every point of a with every point of b of equal name (a name twice in b gives
    // two pairs). Returns the pair count.
    int MatchPassPoints(const std::vector<CXYZ>& a, const std::vector<CXYZ>& b);
    // Loads a pair; needs six matched pass points, else shows a message and returns false
    // (the matched points stay).
    bool SetStereoPair(const std::string& left, const std::string& right, double leftF,
                       double rightF, const std::vector<CXYZ>& leftList,
                       const std::vector<CXYZ>& rightList);

    // Coplanarity adjustment of phi1, kappa1, omega2, phi2, kappa2 (omega1 keeps its
    // value), then the model points.
    bool Adjust();
    // Adjusts from zero angles; a successful type other than 4 is converted to type 4.
    int RunFromZero(int type);
    // Tries first and second image kappa of 0, 90, -90 and 180 degrees (type 3, then 4),
    // keeps the smallest y-parallax standard deviation and leaves type-4 angles.
    int FindStartAngles();
    int FindStartAnglesForType(int type);
    // Model points and y-parallaxes of all pass points, and their standard deviation.
    bool ComputeModelPoints();

    // Writes the relative-orientation report (system code page, CR LF).
    bool WriteReport(const std::string& path) const;

    // Rows 2 and 3 of the derivatives of the type-3 or type-4 rotation matrix by omega,
    // phi and kappa, six values each (row 2 then row 3); false for any other type.
    static bool GetPartials(int type, double omega, double phi, double kappa,
                            std::array<double, 6>& dOmega, std::array<double, 6>& dPhi,
                            std::array<double, 6>& dKappa);

    // Photo point of image i (0 left, 1 right) to the normal-case image plane and back.
    bool PhotoToNormal(int i, const CXYZ& photo, CXYZ& normal) const;
    bool NormalToPhoto(int i, const CXYZ& normal, CXYZ& photo) const;
    // Intersection of two normal-case points: the model point and the y-parallax (set in
    // every case). False for an x-parallax of 0.
    bool ParallaxToModel(const CXYZ& left, const CXYZ& right, CXYZ& model, double& yParallax) const;
    bool ModelToNormal(const CXYZ& model, CXYZ& left, CXYZ& right) const;
    bool ModelToPhotoPair(const CXYZ& model, CXYZ& left, CXYZ& right) const;
    bool IntersectPhotoPair(const CXYZ& left, const CXYZ& right, CXYZ& model,
                            double& yParallax) const;

    std::string leftName;
    std::string rightName;
    double leftFocal = 0.0;
    double rightFocal = 0.0;
    std::vector<CXYZ> leftPoints;
    std::vector<CXYZ> rightPoints;
    double iterationLimit = 20.0;
    double residualFloor = 1e-12;
    double changeLimit = 0.001;
    double sdLimit = 1.7976931348623157e308;
    CWPK leftAngles;
    CWPK rightAngles;
    CRot leftRot;
    CRot rightRot;
    CRot leftRotT;
    CRot rightRotT;
    std::vector<CXYZ> modelPoints;
    std::vector<double> yParallaxes;
    double yParallaxSd = -1.0;
    double maxYParallax = 0.0;
    int computed = 0;
    CXYZ leftCentre;
    CXYZ rightCentre;
    int stripLevel = 0;
    double stripScale = 1.0;
    CRot stripRot;
    CRot stripRotInv;
    CXYZ stripShift;
    int rotationType = 3;
    double normalDistance = 0.0;

private:
    int Search(const int* types, int typeCount);
    void ConvertToType4();
};

}  // namespace lensfit
