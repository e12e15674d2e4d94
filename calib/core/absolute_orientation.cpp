/*
 * Finds the scale, rotation and shift between two point lists by repeated small steps, by one
 * linear affine fit, or by repeated steps from several tilted starts. The point lists must be
 * filled before a solve. The iterative solvers move workPoints, a copy of the model, and fold each
 * movement into scale, rot and shift as well, so that workPoints stay the transformed model.
 * Residuals are then taken between workPoints and the ground points, and solved becomes 1 as the
 * last act of a successful solve. A failed solve can leave a partial transform behind, so solved
 * or the return value has to be checked before the transform is used.
 */
#include "calib/core/absolute_orientation.h"

#include <cfloat>
#include <cmath>

#include "calib/core/orientation_support.h"
#include "calib/core/plane_transform.h"
#include "lsq/least_squares.h"

namespace lensfit {

namespace {

// The start tilts of the search, in degrees.
constexpr double kStarts[] = {0.0, 45.0, -45.0, 90.0, -90.0};

CRot Tilt(double omegaDeg, double phiDeg) {
    CRot t;
    t.FromAngles(4, CWPK(omegaDeg * kDegToRad, phiDeg * kDegToRad, 0.0));
    return t;
}

double Determinant(const CRot& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

}  // namespace

// The lists are emptied before ResetTransform, which copies modelPoints into workPoints.
void CAbsOri::Reset() {
    groundPoints.clear();
    modelPoints.clear();
    maxIterations = 20;
    tolerance = 1e-6;
    ResetTransform();
}

// Keeps the points and the iteration limits, so a solver can call it to start afresh on the same
// data.
void CAbsOri::ResetTransform() {
    scale = 1.0;
    shift.Clear();
    angles = CWPK();
    rot.SetIdentity();
    invRot.SetIdentity();
    residuals.clear();
    rms.Clear();
    // Negative values mark the rms as not computed, since a real one is at least 0.
    rms.x = rms.y = rms.z = -1.0;
    // The levelling-only iteration never sets this value, so it must start at 1 for the scale test
    // in Iterate to pass.
    lastScaleChange = 1.0;
    lastOmega = 0.0;
    lastPhi = 0.0;
    lastHeightShift = 0.0;
    workPoints = modelPoints;
    solved = 0;
}

int CAbsOri::MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& model) {
    modelPoints = model;
    // This list is discarded. modelPoints keeps also the points without a ground namesake;
    // LevelStep and ComputeResiduals pass over them by comparing names.
    std::vector<CXYZ> paired;
    return PairFirstByName(model, ground, paired, groundPoints);
}

bool CAbsOri::ModelToGround(const CXYZ& in, CXYZ& out) const {
    // The result is complete before out is written, so in and out may be the same object. Copying
    // in first carries the name along.
    CXYZ p = rot.MultiplyPoint(in) * scale + shift;
    out = in;
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    return true;
}

bool CAbsOri::GroundToModel(const CXYZ& in, CXYZ& out) const {
    if (scale == 0.0)
        return false;
    const CXYZ p = invRot.MultiplyPoint(in - shift);
    out = in;
    out.x = p.x / scale;
    out.y = p.y / scale;
    out.z = p.z / scale;
    return true;
}

void CAbsOri::RotateModelRotation(const CRot& r, CRot& out) const {
    rot.Multiply(r, out);
}

void CAbsOri::RotateGroundRotation(const CRot& r, CRot& out) const {
    invRot.Multiply(r, out);
}

// Solves -phi * x + omega * y + dz = ground z - work z, the height change under small tilts, by
// least squares. The solution is then applied as a full rotation, so large tilts leave an error
// that the next pass has to remove.
bool CAbsOri::LevelStep() {
    CLeastSq lsq(3);
    for (const CXYZ& g : groundPoints) {
        for (const CXYZ& w : workPoints) {
            if (w.name == g.name)
                AddRow(lsq, {-w.x, w.y, 1.0, g.z - w.z});
        }
    }
    if (lsq.GetCurrentRow() < 0 || !lsq.SolveWithTiming())
        return false;
    const double phi = lsq.GetSolution(0);
    const double omega = lsq.GetSolution(1);
    const double dz = lsq.GetSolution(2);
    CRot t;
    t.FromAngles(4, CWPK(omega, phi, 0.0));
    for (CXYZ& w : workPoints) {
        t.RotatePoint(w, w);
        w.z += dz;
    }
    // shift is where the model origin lands, so it takes the same rotation and height change as
    // the points.
    t.RotatePoint(shift, shift);
    shift.z += dz;
    rot.PreMultiply(t);
    angles = CWPK();
    rot.ToAngles(4, angles);
    lastOmega = omega;
    lastPhi = phi;
    lastHeightShift = dz;
    return true;
}

// Fits a plane similarity in x and y and extends it to space: the heights get the same factor e,
// which keeps the scale uniform. With a = 0 and b = 2, e is 2 and the rotation is a quarter turn
// about z.
bool CAbsOri::PlaneSimilarityStep() {
    CRigid2D similarity;
    similarity.MatchPoints(groundPoints, workPoints);
    if (!similarity.Fit())
        return false;
    const double a = similarity.coef[0];
    const double b = similarity.coef[1];
    const double e = std::sqrt(a * a + b * b);
    // A zero factor would collapse the model and make the division below fail.
    if (e == 0.0)
        return false;
    scale *= e;
    for (CXYZ& w : workPoints) {
        similarity.Apply(w, w, 1);
        w.z *= e;
    }
    similarity.Apply(shift, shift, 1);
    shift.z *= e;
    CRot s;
    s.r = {a / e, -b / e, 0.0, b / e, a / e, 0.0, 0.0, 0.0, 1.0};
    rot.PreMultiply(s);
    lastScaleChange = e;
    return true;
}

// Alternates the plane and height steps, because each disturbs what the other has fitted. One
// tolerance serves the scale ratio, the tilts in radians and the height shift in ground units.
// With maxIterations = 20, up to 21 passes run before it gives up.
bool CAbsOri::Iterate(bool withSimilarity) {
    ResetTransform();
    for (int pass = 0;;) {
        if (withSimilarity && !PlaneSimilarityStep())
            return false;
        if (!LevelStep())
            return false;
        if (std::fabs(lastScaleChange - 1.0) < tolerance && std::fabs(lastOmega) < tolerance &&
            std::fabs(lastPhi) < tolerance && std::fabs(lastHeightShift) < tolerance) {
            // invRot is refreshed on convergence and not during the passes.
            invRot = rot;
            invRot.Transpose();
            return true;
        }
        if (++pass > maxIterations)
            return false;
    }
}

bool CAbsOri::SolveLevelling() {
    solved = 0;
    if (groundPoints.size() < 3)
        return false;
    workPoints = modelPoints;
    if (!IterateLevelling())
        return false;
    ComputeResiduals();
    solved = 1;
    return true;
}

bool CAbsOri::SolveSimilarity() {
    solved = 0;
    if (groundPoints.size() < 3)
        return false;
    if (!IterateSimilarity())
        return false;
    ComputeResiduals();
    solved = 1;
    return true;
}

bool CAbsOri::SolveAffine3D() {
    ResetTransform();
    CLeastSq lsq[3] = {CLeastSq(4), CLeastSq(4), CLeastSq(4)};
    int pairs = 0;
    for (const CXYZ& w : workPoints) {
        for (const CXYZ& g : groundPoints) {
            if (g.name != w.name)
                continue;
            AddRow(lsq[0], {w.x, w.y, w.z, 1.0, g.x});
            AddRow(lsq[1], {w.x, w.y, w.z, 1.0, g.y});
            AddRow(lsq[2], {w.x, w.y, w.z, 1.0, g.z});
            ++pairs;
            // A model point is used with its first ground namesake, so duplicates do not add
            // weight.
            break;
        }
    }
    // Each coordinate has four unknowns, three matrix elements and a shift, so fewer than four
    // pairs cannot determine them.
    if (pairs < 4)
        return false;
    CRot m;
    CXYZ t;
    for (int i = 0; i < 3; ++i) {
        if (!lsq[i].SolveWithTiming())
            return false;
        for (int j = 0; j < 3; ++j)
            m.at(i, j) = lsq[i].GetSolution(j);
    }
    t.x = lsq[0].GetSolution(3);
    t.y = lsq[1].GetSolution(3);
    t.z = lsq[2].GetSolution(3);
    // A mirror image has no rotation; a singular fit has no scale.
    const double det = Determinant(m);
    // Written as a negation so that a NaN determinant is refused too.
    if (!(det > 0.0))
        return false;
    // A uniform scale s multiplies the determinant by s cubed: a determinant of 8 gives scale 2.
    scale = std::cbrt(det);
    for (double& v : m.r)
        v /= scale;
    rot = m;
    shift = t;
    invRot = rot;
    invRot.Transpose();
    angles = CWPK();
    rot.ToAngles(4, angles);
    // The linear fit did not move workPoints, and ComputeResiduals reads them.
    for (size_t i = 0; i < modelPoints.size(); ++i)
        ModelToGround(modelPoints[i], workPoints[i]);
    ComputeResiduals();
    solved = 1;
    return true;
}

// Overwrites groundPoints with tilted copies during the search and restores them on both ways out
// after it.
bool CAbsOri::SolveWithStartRotations() {
    solved = 0;
    if (groundPoints.size() < 3)
        return false;
    const std::vector<CXYZ> original = groundPoints;
    auto tilted = [&](const CRot& t) {
        for (size_t i = 0; i < original.size(); ++i)
            t.RotatePoint(original[i], groundPoints[i]);
    };

    double best = DBL_MAX;
    double bestOmega = 0.0;
    double bestPhi = 0.0;
    bool found = false;
    for (double omega : kStarts) {
        for (double phi : kStarts) {
            tilted(Tilt(omega, phi));
            if (!IterateSimilarity())
                continue;
            ComputeResiduals();
            // Tilting the ground rotates the residual vectors without changing their length, so
            // this total is comparable between starts.
            const double d = rms.Length();
            if (d < best) {
                best = d;
                bestOmega = omega;
                bestPhi = phi;
                found = true;
            }
        }
    }
    const CRot t = Tilt(bestOmega, bestPhi);
    if (found)
        tilted(t);
    // Later starts have overwritten the best transform, so it is computed once more from its own
    // tilt.
    if (!found || !IterateSimilarity()) {
        groundPoints = original;
        return false;
    }
    // Back from the tilted ground: T G = s R m + u gives G = s (T' R) m + T' u.
    CRot tt = t;
    tt.Transpose();
    groundPoints = original;
    for (CXYZ& w : workPoints)
        tt.RotatePoint(w, w);
    tt.RotatePoint(shift, shift);
    rot.PreMultiply(tt);
    invRot = rot;
    invRot.Transpose();
    angles = CWPK(bestOmega * kDegToRad, bestPhi * kDegToRad, 0.0);
    rot.ToAngles(4, angles);
    ComputeResiduals();
    solved = 1;
    return true;
}

// Each pair of equal names counts, so a repeated name contributes several residuals. The rms
// divides by the number of pairs, not by the redundancy; without pairs it stays cleared.
int CAbsOri::ComputeResiduals() {
    residuals.clear();
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (const CXYZ& g : groundPoints) {
        for (const CXYZ& w : workPoints) {
            if (w.name != g.name)
                continue;
            CXYZ v;
            v.name = g.name;
            v.x = w.x - g.x;
            v.y = w.y - g.y;
            v.z = w.z - g.z;
            sx += v.x * v.x;
            sy += v.y * v.y;
            sz += v.z * v.z;
            residuals.push_back(v);
        }
    }
    rms.Clear();
    const size_t k = residuals.size();
    if (k == 0)
        return 0;
    rms.x = std::sqrt(sx / static_cast<double>(k));
    rms.y = std::sqrt(sy / static_cast<double>(k));
    rms.z = std::sqrt(sz / static_cast<double>(k));
    return static_cast<int>(k);
}

}  // namespace lensfit
