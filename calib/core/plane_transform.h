// Plane transformations fitted between two point lists paired by name: measured (source)
// points map onto reference (target) points. Only x and y take part.
#pragma once

#include <vector>

#include "calib/core/geometry.h"

namespace lensfit {

// Four-parameter similarity: x' = a x - b y + c, y' = b x + a y + d
// (scale sqrt(a^2 + b^2), rotation atan2(b, a)).
class CRigid2D {
public:
    CRigid2D() { Reset(); }

    // Empties the pairs, coefficients and residuals; rms (-1, -1), maxResidual cleared.
    void Reset();

    // Pairs every reference point with the first measured point of the same name
    // (case-sensitive); unpaired reference points are skipped. Returns the pair count.
    int MatchPoints(const std::vector<CXYZ>& reference, const std::vector<CXYZ>& measured);

    // Least-squares fit over at least two pairs, then the residuals. False (coefficients
    // unchanged) for too few pairs or a singular system.
    bool Fit();

    // Forward (non-zero) maps measured to reference, otherwise back. Writes only x and y of
    // out; in and out may be the same point. False without coefficients, or going back
    // when a and b are both 0.
    bool Apply(const CXYZ& in, CXYZ& out, int forward) const;

    // Residuals (forward image of each measured point minus its reference point, carrying
    // the reference name), their rms and the largest component of each axis (sign kept).
    bool ComputeResiduals();

    std::vector<CXYZ> refPoints;
    std::vector<CXYZ> srcPoints;
    std::vector<double> coef;  // a, b, c, d; valid with exactly four entries
    std::vector<CXYZ> residuals;
    CXYZ rms;
    CXYZ maxResidual;
};

// Six-parameter affine transformation: x' = k0 x + k1 y + k4, y' = k2 x + k3 y + k5. The
// inverse x = m0 x' + m1 y' + m4, y = m2 x' + m3 y' + m5 is fitted separately from the same
// pairs, so forward then back returns a point only up to the fits' residuals.
class CAffine2D {
public:
    CAffine2D() { Reset(); }

    void Reset();
    int MatchPoints(const std::vector<CXYZ>& reference, const std::vector<CXYZ>& measured);

    // Fits the forward and then the inverse coefficients over at least three pairs, then the
    // residuals. A failed forward fit leaves both sets unchanged; a failed inverse fit keeps
    // the new forward set and the old inverse set. False on either failure.
    bool Fit();

    // As CRigid2D::Apply, with six coefficients in coef (forward) or invCoef (back).
    bool Apply(const CXYZ& in, CXYZ& out, int forward) const;
    bool ComputeResiduals();

    std::vector<CXYZ> refPoints;
    std::vector<CXYZ> srcPoints;
    std::vector<double> coef;     // k0 .. k5
    std::vector<double> invCoef;  // m0 .. m5
    std::vector<CXYZ> residuals;
    CXYZ rms;
    CXYZ maxResidual;
};

}  // namespace lensfit
