/*
 * Fits plane mappings from measured to reference points by least squares and reports how well they
 * agree. Callers fill the pair lists, usually through MatchPoints, then call a fit, which builds
 * two equations per pair, stores the coefficients and computes the residuals through the forward
 * mapping. The affine class solves forward and inverse sets separately, while the rigid class
 * keeps one set and inverts it by formula. The similarity fit is linear and needs no start values;
 * the rigid fit iterates from stored ones.
 */
#include "orientation/camera/transform_2d.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "lsq/least_squares.h"

namespace {

// Enters one observation row: coefficients, then the observed value.
void AddRow(CLeastSq& lsq, std::initializer_list<double> coefficients, double observed) {
    int col = 0;
    for (double c : coefficients)
        lsq.SetCoef(col++, c);
    lsq.SetCoef(col, observed);
}

}  // namespace

int CPointPairs2D::MatchPoints(const std::vector<CXYZ>& reference,
                               const std::vector<CXYZ>& measured) {
    refPoints.clear();
    measPoints.clear();
    for (const CXYZ& r : reference) {
        for (const CXYZ& m : measured) {
            if (m.name == r.name) {
                refPoints.push_back(r);
                measPoints.push_back(m);
                // Stops at the first partner, so each reference point enters at most one pair. Two
                // reference points of the same name are both paired with the same measured point.
                break;
            }
        }
    }
    return static_cast<int>(refPoints.size());
}

void CPointPairs2D::ResetPairs() {
    refPoints.clear();
    measPoints.clear();
    residuals.clear();
    rms = CXYZ(-1.0, -1.0, 0.0);
    maxResidual = CXYZ();
}

template <class Forward>
bool CPointPairs2D::ComputeResidualsWith(Forward forward) {
    const size_t n = refPoints.size();
    if (n == 0 || measPoints.size() != n)
        return false;
    residuals.assign(n, CXYZ());
    rms = CXYZ(0.0, 0.0, 0.0);
    maxResidual = CXYZ();
    double sumX = 0.0, sumY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Works on a copy, because the mapping overwrites its argument and the measured points
        // must stay as they are for the next fit.
        CXYZ p = measPoints[i];
        forward(p);
        CXYZ& r = residuals[i];
        r.Set(p.x - refPoints[i].x, p.y - refPoints[i].y, 0.0);
        r.name = refPoints[i].name;
        sumX += r.x * r.x;
        sumY += r.y * r.y;
        // Magnitudes are compared but the signed value is kept: residuals 0.2, -0.5 and 0.5 give
        // -0.5, the first of the two equal ones.
        if (std::fabs(r.x) > std::fabs(maxResidual.x))
            maxResidual.x = r.x;
        if (std::fabs(r.y) > std::fabs(maxResidual.y))
            maxResidual.y = r.y;
    }
    // Divides by the number of pairs, not by the redundancy of the fit: x residuals 3 and 4 give
    // sqrt(25 / 2), about 3.54.
    rms.x = std::sqrt(sumX / static_cast<double>(n));
    rms.y = std::sqrt(sumY / static_cast<double>(n));
    return true;
}

// ---- affine ---------------------------------------------------------------------------

void CAffine2D::Reset() {
    forwardCoef.clear();
    inverseCoef.clear();
    ResetPairs();
}

bool CAffine2D::Fit() {
    const size_t n = refPoints.size();
    // Three pairs give six equations for six unknowns, an exact fit without redundancy; residuals
    // tell something about the quality only from four pairs on.
    if (measPoints.size() != n || n < 3)
        return false;
    const int rows = static_cast<int>(2 * n);
    CLeastSq fwd(rows, 6);
    CLeastSq inv(rows, 6);
    for (size_t i = 0; i < n; ++i) {
        const double x = measPoints[i].x, y = measPoints[i].y;
        const double X = refPoints[i].x, Y = refPoints[i].y;
        // The unknowns are ordered c0, c1, c2, c3, c4, c5, so the shifts stand in the last two
        // columns. Apply reads the solution by the same indices.
        AddRow(fwd, {x, y, 0, 0, 1, 0}, X);
        AddRow(fwd, {0, 0, x, y, 0, 1}, Y);
        // The same pairs with the roles swapped. Both sets minimise their own errors, so with
        // redundant pairs mapping forward and back need not return exactly to the start.
        AddRow(inv, {X, Y, 0, 0, 1, 0}, x);
        AddRow(inv, {0, 0, X, Y, 0, 1}, y);
    }
    if (!fwd.SolveWithTiming())
        return false;
    forwardCoef.resize(6);
    for (int i = 0; i < 6; ++i)
        forwardCoef[i] = fwd.GetSolution(i);
    if (!inv.SolveWithTiming())
        return false;
    inverseCoef.resize(6);
    for (int i = 0; i < 6; ++i)
        inverseCoef[i] = inv.GetSolution(i);
    ComputeResiduals();
    return true;
}

bool CAffine2D::Apply(const CXYZ& in, CXYZ& out, bool forward) const {
    const std::vector<double>& c = forward ? forwardCoef : inverseCoef;
    if (c.size() != 6)
        return false;
    // Both inputs are read before the output is written, which lets the residual computation pass
    // one point as in and out. Only x and y are written.
    const double x = in.x, y = in.y;
    out.x = c[0] * x + c[1] * y + c[4];
    out.y = c[2] * x + c[3] * y + c[5];
    return true;
}

bool CAffine2D::ComputeResiduals() {
    // Asks for both sets although only the forward one is used, so Fit can call this only after
    // the inverse is stored.
    if (forwardCoef.size() != 6 || inverseCoef.size() != 6)
        return false;
    return ComputeResidualsWith([this](CXYZ& p) { Apply(p, p, true); });
}

// ---- similarity and rigid motion -----------------------------------------------------

CRigid2D& CRigid2D::operator=(const CRigid2D& other) {
    if (this != &other) {
        refPoints = other.refPoints;
        measPoints = other.measPoints;
        residuals = other.residuals;
        rms = other.rms;
        maxResidual = other.maxResidual;
        coef = other.coef;
    }
    return *this;
}

void CRigid2D::Reset() {
    coef.clear();
    ResetPairs();
    startRotation = 0.0;
    startShiftX = 0.0;
    startShiftY = 0.0;
}

bool CRigid2D::FitSimilarity() {
    const size_t n = refPoints.size();
    if (measPoints.size() != n || n < 2)
        return false;
    CLeastSq lsq(static_cast<int>(2 * n), 4);
    for (size_t i = 0; i < n; ++i) {
        const double x = measPoints[i].x, y = measPoints[i].y;
        // With a and b as unknowns instead of scale and angle the equations are linear. Measured
        // (0,0), (1,0) against reference (0,0), (0,2) give a = 0, b = 2 and no shift: a quarter
        // turn with scale 2.
        AddRow(lsq, {x, -y, 1, 0}, refPoints[i].x);
        AddRow(lsq, {y, x, 0, 1}, refPoints[i].y);
    }
    if (!lsq.SolveWithTiming())
        return false;
    coef.resize(4);
    for (int i = 0; i < 4; ++i)
        coef[i] = lsq.GetSolution(i);
    ComputeResiduals();
    return true;
}

bool CRigid2D::FitRigid() {
    const size_t n = refPoints.size();
    if (measPoints.size() != n || n < 2)
        return false;
    double theta = startRotation, tx = startShiftX, ty = startShiftY;
    CLeastSq lsq(static_cast<int>(2 * n), 3);
    double previous = DBL_MAX;
    for (int iteration = 0; iteration < 20; ++iteration) {
        // One solver serves all iterations, so it is rewound before the rows of the next one are
        // entered.
        lsq.Rewind();
        const double s = std::sin(theta), c = std::cos(theta);
        for (size_t i = 0; i < n; ++i) {
            const double x = measPoints[i].x, y = measPoints[i].y;
            // The first coefficient is the derivative of the mapped x with respect to the angle;
            // the observed value is the reference minus the point mapped with the current
            // estimate. The solution is therefore a correction to add, not the new value.
            AddRow(lsq, {-s * x - c * y, 1, 0}, refPoints[i].x - (c * x - s * y + tx));
            AddRow(lsq, {c * x - s * y, 0, 1}, refPoints[i].y - (s * x + c * y + ty));
        }
        if (!lsq.SolveWithTiming())
            return false;
        theta += lsq.GetSolution(0);
        tx += lsq.GetSolution(1);
        ty += lsq.GetSolution(2);
        // Stored in every round, so coefficients and residuals of the last round remain even when
        // the loop ends without convergence.
        coef = {std::cos(theta), std::sin(theta), tx, ty};
        ComputeResiduals();
        const double q = lsq.GetSigma0();
        // In the first round previous is DBL_MAX and the relative change comes out as 1, so only
        // the absolute test can end it. Later previous is at least 1e-6, since a smaller value
        // would have returned, and the division is defined.
        if (q < 1e-6 || std::fabs(q - previous) / previous < 1e-6)
            return true;
        previous = q;
    }
    return false;
}

bool CRigid2D::FitRigidMultiStart() {
    const double starts[] = {0.0, 90.0, -90.0, 180.0};
    bool found = false;
    double bestScore = 0.0, bestStart = 0.0;
    for (double degrees : starts) {
        // Only the rotation varies; the start shifts are the caller's in each run. The caller's
        // own start rotation is overwritten.
        startRotation = degrees * std::numbers::pi / 180.0;
        if (!FitRigid())
            continue;
        const double score = std::sqrt(rms.x * rms.x + rms.y * rms.y);
        if (!found || score < bestScore) {
            found = true;
            bestScore = score;
            bestStart = startRotation;
        }
    }
    if (!found)
        return false;
    startRotation = bestStart;
    // The record holds the result of the last start tried, not of the best, so the winner is
    // computed again.
    return FitRigid();
}

bool CRigid2D::Apply(const CXYZ& in, CXYZ& out, bool forward) const {
    if (coef.size() != 4)
        return false;
    const double a = coef[0], b = coef[1], tx = coef[2], ty = coef[3];
    const double x = in.x, y = in.y;
    if (forward) {
        out.x = a * x - b * y + tx;
        out.y = a * y + b * x + ty;
        return true;
    }
    // This is the squared scale, which turns the transposed matrix into the inverse. With a = 0, b
    // = 2 and no shift, (1, 0) maps to (0, 2); back, d = 4 and x = 2 * 2 / 4 = 1, y = 0.
    const double d = a * a + b * b;
    if (d == 0.0)
        return false;
    out.x = (a * (x - tx) + b * (y - ty)) / d;
    out.y = (a * (y - ty) - b * (x - tx)) / d;
    return true;
}

bool CRigid2D::ComputeResiduals() {
    if (coef.size() != 4)
        return false;
    return ComputeResidualsWith([this](CXYZ& p) { Apply(p, p, true); });
}
