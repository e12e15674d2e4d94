/*
 * Fits a similarity or an affine transformation in the plane between two point lists and measures
 * how well it fits. MatchPoints must run first, as Fit works on the pairs it stores. Fit builds
 * two equations per pair, one for x and one for y, solves them, and then computes the residuals by
 * sending the measured points through Apply. Both classes share the pairing, solving and residual
 * helpers and differ in their equations and in how they map back.
 */
#include "calib/core/plane_transform.h"

#include <cmath>

#include "calib/core/orientation_support.h"
#include "lsq/least_squares.h"

namespace lensfit {

namespace {

int Match(const std::vector<CXYZ>& reference, const std::vector<CXYZ>& measured,
          std::vector<CXYZ>& refPoints, std::vector<CXYZ>& srcPoints) {
    refPoints.clear();
    srcPoints.clear();
    for (const CXYZ& ref : reference) {
        for (const CXYZ& m : measured) {
            if (m.name == ref.name) {
                refPoints.push_back(ref);
                srcPoints.push_back(m);
                break;
            }
        }
    }
    return static_cast<int>(refPoints.size());
}

// An rms cannot be negative, so -1 marks one that has not been computed yet.
CXYZ ResetRms() {
    CXYZ rms;
    rms.x = -1.0;
    rms.y = -1.0;
    return rms;
}

bool Solve(CLeastSq& lsq, int unknowns, std::vector<double>& out) {
    if (!lsq.SolveWithTiming())
        return false;
    out.resize(static_cast<size_t>(unknowns));
    for (int i = 0; i < unknowns; ++i)
        out[static_cast<size_t>(i)] = lsq.GetSolution(i);
    return true;
}

// Residuals of the forward transformation; shared by both records.
template <typename Transform>
bool Residuals(const Transform& t, const std::vector<CXYZ>& refPoints,
               const std::vector<CXYZ>& srcPoints, std::vector<CXYZ>& residuals, CXYZ& rms,
               CXYZ& maxResidual) {
    const size_t n = srcPoints.size();
    if (n == 0 || n != refPoints.size())
        return false;
    residuals.assign(n, CXYZ());
    rms.Clear();
    maxResidual.Clear();
    double sumX = 0.0;
    double sumY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        CXYZ mapped;
        if (!t.Apply(srcPoints[i], mapped, 1))
            return false;
        CXYZ& v = residuals[i];
        v.name = refPoints[i].name;
        v.x = mapped.x - refPoints[i].x;
        v.y = mapped.y - refPoints[i].y;
        sumX += v.x * v.x;
        sumY += v.y * v.y;
        // Comparing magnitudes but storing the signed value keeps the direction of the error; on a
        // tie the earlier point stays. Residuals 0.02, -0.05 and 0.05 leave -0.05.
        if (std::fabs(maxResidual.x) < std::fabs(v.x))
            maxResidual.x = v.x;
        if (std::fabs(maxResidual.y) < std::fabs(v.y))
            maxResidual.y = v.y;
    }
    // Divides by the number of points, not by the redundancy, so a fit over the minimum number of
    // pairs gives about 0.
    rms.x = std::sqrt(sumX / static_cast<double>(n));
    rms.y = std::sqrt(sumY / static_cast<double>(n));
    return true;
}

}  // namespace

// ---- CRigid2D

void CRigid2D::Reset() {
    refPoints.clear();
    srcPoints.clear();
    coef.clear();
    residuals.clear();
    rms = ResetRms();
    maxResidual.Clear();
}

int CRigid2D::MatchPoints(const std::vector<CXYZ>& reference, const std::vector<CXYZ>& measured) {
    return Match(reference, measured, refPoints, srcPoints);
}

bool CRigid2D::Fit() {
    const size_t n = srcPoints.size();
    if (n != refPoints.size() || n < 2)
        return false;
    // Each pair gives two equations in a, b, c and d, so two pairs just determine them. (0, 0) to
    // (10, 5) and (1, 0) to (10, 6) give a = 0, b = 1, c = 10, d = 5: a quarter turn at scale 1.
    CLeastSq lsq(static_cast<int>(2 * n), 4);
    for (size_t i = 0; i < n; ++i) {
        const CXYZ& s = srcPoints[i];
        const CXYZ& r = refPoints[i];
        AddRow(lsq, {s.x, -s.y, 1.0, 0.0, r.x});
        AddRow(lsq, {s.y, s.x, 0.0, 1.0, r.y});
    }
    std::vector<double> solved;
    if (!Solve(lsq, 4, solved))
        return false;
    coef = solved;
    ComputeResiduals();
    return true;
}

bool CRigid2D::Apply(const CXYZ& in, CXYZ& out, int forward) const {
    if (coef.size() != 4)
        return false;
    const double a = coef[0], b = coef[1], c = coef[2], d = coef[3];
    // Copies, because in and out may be one object and writing out.x would otherwise spoil the
    // line for out.y.
    const double x = in.x;
    const double y = in.y;
    if (forward) {
        out.x = a * x - b * y + c;
        out.y = b * x + a * y + d;
        return true;
    }
    // The inverse of a rotation with scale is its transpose divided by a * a + b * b; with a = 0,
    // b = 1, c = 10, d = 5 the point (10, 6) goes back to (1, 0).
    const double det = a * a + b * b;
    if (det == 0.0)
        return false;
    out.x = (a * (x - c) + b * (y - d)) / det;
    out.y = (a * (y - d) - b * (x - c)) / det;
    return true;
}

bool CRigid2D::ComputeResiduals() {
    if (coef.size() != 4)
        return false;
    return Residuals(*this, refPoints, srcPoints, residuals, rms, maxResidual);
}

// ---- CAffine2D

void CAffine2D::Reset() {
    refPoints.clear();
    srcPoints.clear();
    coef.clear();
    invCoef.clear();
    residuals.clear();
    rms = ResetRms();
    maxResidual.Clear();
}

int CAffine2D::MatchPoints(const std::vector<CXYZ>& reference, const std::vector<CXYZ>& measured) {
    return Match(reference, measured, refPoints, srcPoints);
}

bool CAffine2D::Fit() {
    const size_t n = srcPoints.size();
    if (n != refPoints.size() || n < 3)
        return false;
    const int rows = static_cast<int>(2 * n);
    CLeastSq forward(rows, 6);
    CLeastSq inverse(rows, 6);
    for (size_t i = 0; i < n; ++i) {
        const CXYZ& s = srcPoints[i];
        const CXYZ& r = refPoints[i];
        AddRow(forward, {s.x, s.y, 0.0, 0.0, 1.0, 0.0, r.x});
        AddRow(forward, {0.0, 0.0, s.x, s.y, 0.0, 1.0, r.y});
        // The inverse system swaps the roles of the two lists, so its errors are minimised in
        // measured coordinates rather than reference ones.
        AddRow(inverse, {r.x, r.y, 0.0, 0.0, 1.0, 0.0, s.x});
        AddRow(inverse, {0.0, 0.0, r.x, r.y, 0.0, 1.0, s.y});
    }
    std::vector<double> solved;
    if (!Solve(forward, 6, solved))
        return false;
    coef = solved;
    if (!Solve(inverse, 6, solved))
        return false;
    invCoef = solved;
    ComputeResiduals();
    return true;
}

bool CAffine2D::Apply(const CXYZ& in, CXYZ& out, int forward) const {
    const std::vector<double>& k = forward ? coef : invCoef;
    if (k.size() != 6)
        return false;
    const double x = in.x;
    const double y = in.y;
    out.x = k[0] * x + k[1] * y + k[4];
    out.y = k[2] * x + k[3] * y + k[5];
    return true;
}

bool CAffine2D::ComputeResiduals() {
    if (coef.size() != 6 || invCoef.size() != 6)
        return false;
    return Residuals(*this, refPoints, srcPoints, residuals, rms, maxResidual);
}

}  // namespace lensfit
