// Plane transformations fitted by least squares between point pairs matched by name: the
// six-parameter affine transformation and the similarity / rigid motion. The image record
// fits them from the fiducial marks measured in an image (pixels scaled to mm) to the
// camera's calibrated marks (mm); any consistent unit works.
#pragma once

#include <vector>

#include "core/geometry/xyz.h"

// The matched point pairs and the residuals of a fit, shared by both transformations.
class CPointPairs2D {
public:
    // Pairs each reference point, in order, with the first measured point of the same name
    // (case-sensitive, whole string); points without a partner are left out. Returns the
    // number of pairs.
    int MatchPoints(const std::vector<CXYZ>& reference, const std::vector<CXYZ>& measured);

    std::vector<CXYZ> refPoints;   // target side of each pair
    std::vector<CXYZ> measPoints;  // source side, same order and length after matching
    // Forward image of each measured point minus its reference point, named as the
    // reference point.
    std::vector<CXYZ> residuals;
    CXYZ rms{-1.0, -1.0, 0.0};  // root-mean-square residual in x and y; -1 before a fit
    CXYZ maxResidual;           // residual x and y of largest magnitude, with their signs

protected:
    void ResetPairs();
    // Residuals, RMS and largest residual of the pairs under a forward mapping; false
    // unless the lists hold the same non-zero number of pairs.
    template <class Forward>
    bool ComputeResidualsWith(Forward forward);
};

// X = c0 x + c1 y + c4, Y = c2 x + c3 y + c5 from measured to reference; the inverse set has
// the same form and is fitted separately.
class CAffine2D : public CPointPairs2D {
public:
    CAffine2D() { Reset(); }

    // Empties the coefficient and point lists; RMS (-1, -1); largest residual cleared.
    void Reset();
    // Fits both coefficient sets; false with fewer than 3 pairs, lists of unequal length or
    // a singular system (the forward set stays when only the inverse fit fails).
    bool Fit();
    // Forward (forward true) or inverse mapping of the input's x and y into the output's x
    // and y; in and out may be the same point. False when that set is not fitted.
    bool Apply(const CXYZ& in, CXYZ& out, bool forward) const;
    bool ComputeResiduals();

    std::vector<double> forwardCoef;  // c0 .. c5
    std::vector<double> inverseCoef;  // d0 .. d5
};

// X = a x - b y + tx, Y = b x + a y + ty. A similarity fit leaves a = s cos t, b = s sin t
// with a free scale s; a rigid fit a = cos t, b = sin t.
class CRigid2D : public CPointPairs2D {
public:
    CRigid2D() { Reset(); }
    // Copies what operator= copies; the start values are those of a reset record.
    CRigid2D(const CRigid2D& other) : CRigid2D() { *this = other; }
    // Copies coefficients, pairs and residuals; the start values are not copied.
    CRigid2D& operator=(const CRigid2D& other);

    void Reset();
    // Linear four-parameter fit; false with fewer than 2 pairs or a singular system.
    bool FitSimilarity();
    // Gauss-Newton iteration of rotation and shifts from the start values; true when the
    // solver's sigma0 falls below 1e-6 or changes by less than 1e-6 relatively, false after
    // 20 iterations without, with fewer than 2 pairs or on a singular system.
    bool FitRigid();
    // FitRigid from start rotations 0, 90, -90 and 180 degrees; the run of smallest RMS
    // length wins (the earliest on a tie) and is run again so the record holds it.
    bool FitRigidMultiStart();
    // Forward or inverse mapping of x and y; false when the coefficients are not fitted or,
    // inverse, when a^2 + b^2 = 0.
    bool Apply(const CXYZ& in, CXYZ& out, bool forward) const;
    bool ComputeResiduals();

    std::vector<double> coef;    // a, b, tx, ty
    double startRotation = 0.0;  // radians
    double startShiftX = 0.0;
    double startShiftY = 0.0;
};
