/*
 * Finds the scale, rotation and shift that carry model points onto ground control points of the
 * same name. The point lists must be filled before an Orient method is called; each of these
 * clears the old result, estimates a new one, computes residuals and sets oriented only on
 * success. Similarity and levelling solutions move transformedPoints step by step and fold each
 * step into the stored parameters. The rigid solutions estimate the parameters directly and map
 * the model points at the end. The multi-start variants try a grid of angles and run the best one
 * again.
 */
#include "orientation/elements/absolute_orientation.h"

#include <cfloat>
#include <cmath>

#include "core/geometry/angles.h"
#include "lsq/least_squares.h"
#include "orientation/camera/transform_2d.h"

namespace {

CRot Type4(double omega, double phi, double kappa) {
    CRot r;
    r.FromAngles(kRotXYZ, CWPK(omega, phi, kappa));
    return r;
}

}  // namespace

// Gives 1 for equal strings, the reverse of strcmp, so the result can be used directly as a
// condition.
int CompareStringsEqual(const std::string& a, const std::string& b) {
    return a == b ? 1 : 0;
}

CAbsOri& CAbsOri::operator=(const CAbsOri& other) {
    if (this == &other)
        return *this;
    // The start angles belong to the receiving object and survive the assignment, as the start
    // values of CRigid2D do.
    const CWPK ownStart = startAngles;
    controlPoints = other.controlPoints;
    modelPoints = other.modelPoints;
    transformedPoints = other.transformedPoints;
    scale = other.scale;
    shift = other.shift;
    angles = other.angles;
    rotation = other.rotation;
    inverseRotation = other.inverseRotation;
    residuals = other.residuals;
    residualRms = other.residualRms;
    oriented = other.oriented;
    maxIterations = other.maxIterations;
    tolerance = other.tolerance;
    relativeTolerance = other.relativeTolerance;
    lastScaleStep = other.lastScaleStep;
    for (int i = 0; i < 3; ++i)
        lastLevelStep[i] = other.lastLevelStep[i];
    startAngles = ownStart;
    return *this;
}

// Goes further than Init: the point lists are emptied and the iteration limits return to their
// defaults. The start angles are left alone.
void CAbsOri::Reset() {
    controlPoints.clear();
    modelPoints.clear();
    transformedPoints.clear();
    residuals.clear();
    scale = 1.0;
    shift.Clear();
    angles = CWPK();
    rotation.SetIdentity();
    inverseRotation.SetIdentity();
    residualRms = CXYZ(-1.0, -1.0, -1.0);
    maxIterations = 20;
    tolerance = 1e-6;
    relativeTolerance = 1e-6;
    oriented = 0;
    lastScaleStep = 1.0;
    lastLevelStep[0] = lastLevelStep[1] = lastLevelStep[2] = 0.0;
}

int CAbsOri::MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& model) {
    // All model points are kept, also those without control, so that they are transformed too. The
    // control list holds matched points only, hence an index in one list does not fit the other
    // and pairs must be looked up through NamePairs.
    modelPoints = model;
    controlPoints.clear();
    for (const CXYZ& m : modelPoints) {
        for (const CXYZ& g : ground) {
            if (CompareStringsEqual(g.name, m.name)) {
                controlPoints.push_back(g);
                break;
            }
        }
    }
    return static_cast<int>(controlPoints.size());
}

int CAbsOri::ModelToGround(const CXYZ& in, CXYZ& out) const {
    double x, y, z;
    rotation.Transform(in.x, in.y, in.z, x, y, z);
    // Copies the whole point first so that the name goes along, then replaces the coordinates. The
    // rotated values are already in locals, so in and out may be the same point.
    out = in;
    out.Set(scale * x + shift.x, scale * y + shift.y, scale * z + shift.z);
    return 1;
}

int CAbsOri::RotateModelRotation(const CRot& in, CRot& out) const {
    // Only the rotation takes part, since scale and shift do not change an orientation.
    rotation.Multiply(in, out);
    return 1;
}

void CAbsOri::Init() {
    scale = 1.0;
    shift.Clear();
    angles = CWPK();
    rotation.SetIdentity();
    inverseRotation.SetIdentity();
    residuals.clear();
    residualRms = CXYZ(-1.0, -1.0, -1.0);
    // A neutral scale step matters for OrientLevel, which runs no planar step: Converged then
    // finds the scale part fulfilled and judges the level step alone.
    lastScaleStep = 1.0;
    lastLevelStep[0] = lastLevelStep[1] = lastLevelStep[2] = 0.0;
    // With identity rotation, scale 1 and no shift the transformed points equal the model points.
    // Each later step keeps the two in agreement, and the list stays parallel to modelPoints.
    transformedPoints = modelPoints;
    oriented = 0;
}

// Returns control index and model index for every equal name. A name occurring twice in both lists
// yields four pairs, so the number of pairs can exceed the number of control points.
std::vector<std::pair<size_t, size_t>> CAbsOri::NamePairs() const {
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        for (size_t j = 0; j < modelPoints.size(); ++j) {
            if (CompareStringsEqual(controlPoints[i].name, modelPoints[j].name))
                pairs.emplace_back(i, j);
        }
    }
    return pairs;
}

// Levels the transformed points by a small tilt about x and y and a height shift, using the
// heights of the pairs only. A failed solution leaves all parameters unchanged.
bool CAbsOri::LevelStep() {
    const auto pairs = NamePairs();
    if (pairs.empty())
        return false;
    CLeastSq solver(static_cast<int>(pairs.size()), 3);
    for (const auto& [i, j] : pairs) {
        const CXYZ& g = controlPoints[i];
        const CXYZ& t = transformedPoints[j];
        // Linearised height change of a tilted point: -x * phi + y * omega + dz. A point at (10,
        // 0, 5) with ground height 4.9 gives the row -10, 0, 1 with observed value -0.1, which phi
        // = 0.01 alone would satisfy.
        solver.SetCoef(0, -t.x);
        solver.SetCoef(1, t.y);
        solver.SetCoef(2, 1.0);
        solver.SetCoef(3, g.z - t.z);
    }
    if (!solver.SolveWithTiming())
        return false;
    const double phiTilt = solver.GetSolution(0);
    const double omegaTilt = solver.GetSolution(1);
    const double dz = solver.GetSolution(2);
    // One test on the sum is enough, because a NaN or an infinity in any term makes the sum
    // non-finite.
    if (!std::isfinite(phiTilt + omegaTilt + dz))
        return false;
    // The tilts come from a linear approximation but are applied as a true rotation, so the shape
    // of the model is not distorted; the remaining error is left to the next round.
    const CRot s = Type4(omegaTilt, phiTilt, 0.0);
    for (CXYZ& t : transformedPoints) {
        s.RotateVector(t, t);
        t.z += dz;
    }
    // The step acts on points that already contain the shift, so the old shift must be turned as
    // well before dz is added. Otherwise the stored parameters would no longer reproduce
    // transformedPoints.
    s.RotateVector(shift, shift);
    shift.z += dz;
    rotation.PreMultiply(s);
    angles = CWPK();
    rotation.ToAngles(kRotXYZ, angles);
    lastLevelStep[0] = omegaTilt;
    lastLevelStep[1] = phiTilt;
    lastLevelStep[2] = dz;
    return true;
}

bool CAbsOri::PlanarSimilarityStep() {
    CRigid2D planar;
    // Pairs the current transformed points, not the original model, so the fit yields only the
    // change still needed. Heights play no part in it.
    planar.MatchPoints(controlPoints, transformedPoints);
    if (!planar.FitSimilarity())
        return false;
    const double a = planar.coef[0], b = planar.coef[1];
    // Length of (a, b), the scale of this step. Zero would collapse the model and make the
    // divisions below undefined.
    const double e = std::sqrt(a * a + b * b);
    if (e == 0.0 || !std::isfinite(e))
        return false;
    scale *= e;
    for (CXYZ& t : transformedPoints) {
        // Apply changes x and y only, so the height is scaled separately to keep the scale equal
        // along all three axes.
        planar.Apply(t, t, true);
        t.z *= e;
    }
    planar.Apply(shift, shift, true);
    shift.z *= e;
    CRot turn;
    // Dividing by e takes the scale out and leaves cosine and sine. With a = 0 and b = 2, e is 2
    // and the turn is r12 = -1, r21 = 1, a quarter turn about z.
    turn.r11 = a / e, turn.r12 = -b / e;
    turn.r21 = b / e, turn.r22 = a / e;
    rotation.PreMultiply(turn);
    lastScaleStep = e;
    return true;
}

bool CAbsOri::Converged() const {
    // Tests the size of the last steps, not the residuals. One tolerance serves the scale, the
    // tilts in radians and the height shift in ground units; planar turn and planar shift are not
    // tested.
    return std::fabs(lastScaleStep - 1.0) < tolerance && std::fabs(lastLevelStep[0]) < tolerance &&
           std::fabs(lastLevelStep[1]) < tolerance && std::fabs(lastLevelStep[2]) < tolerance;
}

// Runs the planar step before the level step in each round, because the level equations compare
// heights and need the model in ground scale and position. Residuals are left to the caller.
bool CAbsOri::AlternateSimilarity() {
    Init();
    // The bound is inclusive, so maxIterations = 20 allows 21 rounds.
    for (int step = 0; step <= maxIterations; ++step) {
        if (!PlanarSimilarityStep() || !LevelStep())
            return false;
        if (Converged()) {
            inverseRotation = rotation;
            // The inverse of a rotation is its transpose; the scale is not part of it.
            inverseRotation.Transpose();
            return true;
        }
    }
    return false;
}

void CAbsOri::RecomputeTransformed() {
    transformedPoints.resize(modelPoints.size());
    for (size_t i = 0; i < modelPoints.size(); ++i)
        ModelToGround(modelPoints[i], transformedPoints[i]);
}

double CAbsOri::RmsLength() const {
    // Combines the three axis values into one score for comparing runs: (3, 4, 0) gives 5.
    return residualRms.Length();
}

int CAbsOri::OrientLevel() {
    oriented = 0;
    if (controlPoints.size() < 3)
        return 0;
    // Scale stays 1 and no planar fit is made, so the model must already be in ground scale and
    // planar position.
    Init();
    bool done = false;
    for (int step = 0; step <= maxIterations && !done; ++step) {
        if (!LevelStep())
            return 0;
        done = Converged();
    }
    if (!done)
        return 0;
    inverseRotation = rotation;
    inverseRotation.Transpose();
    ComputeResiduals();
    oriented = 1;
    return 1;
}

int CAbsOri::OrientSimilarityMultiStart() {
    oriented = 0;
    if (controlPoints.size() < 3)
        return 0;
    const std::vector<CXYZ> saved = controlPoints;
    const double table[7] = {0, 30, -30, 60, -60, 90, -90};
    // Turns the control points instead of the model, because the level step is linearised and
    // suits small tilts. It starts from the saved points each time, so tilts do not add up over
    // the 49 trials.
    auto tiltControl = [&](const CRot& t) {
        for (size_t i = 0; i < saved.size(); ++i)
            t.RotateVector(saved[i], controlPoints[i]);
    };
    double best = DBL_MAX;
    int bestO = -1, bestP = -1;
    for (int o = 0; o < 7; ++o) {
        for (int p = 0; p < 7; ++p) {
            tiltControl(Type4(table[o] * kPi / 180, table[p] * kPi / 180, 0.0));
            if (AlternateSimilarity()) {
                ComputeResiduals();
                // Turning the control points does not change the lengths of residual vectors, so
                // scores from different tilts are comparable. On a tie the earlier trial wins.
                if (RmsLength() < best) {
                    best = RmsLength();
                    bestO = o, bestP = p;
                }
            }
        }
    }
    auto fail = [&] {
        // The trials have overwritten the control points, so every failing exit after them must
        // put the originals back.
        controlPoints = saved;
        return 0;
    };
    if (bestO < 0)
        return fail();
    const CWPK start(table[bestO] * kPi / 180, table[bestP] * kPi / 180, 0.0);
    const CRot t = Type4(start.omega, start.phi, start.kappa);
    tiltControl(t);
    // Later trials have replaced the best result, so it is computed again with its own tilt.
    if (!AlternateSimilarity())
        return fail();
    CRot u = t;
    // The solution maps the model onto tilted control points. Turning it back by the inverse tilt
    // must reach the transformed points, the shift and the rotation alike; the scale is
    // unaffected.
    u.Transpose();
    controlPoints = saved;
    for (CXYZ& p : transformedPoints)
        u.RotateVector(p, p);
    u.RotateVector(shift, shift);
    rotation.PreMultiply(u);
    inverseRotation = rotation;
    inverseRotation.Transpose();
    angles = start;
    rotation.ToAngles(kRotXYZ, angles);
    // Needed again because the residuals of the trials refer to tilted control points.
    ComputeResiduals();
    oriented = 1;
    return 1;
}

// Turns the model about the vertical only, so two control points are enough; tilts in the model
// remain. The height shift is found separately as a mean difference.
int CAbsOri::OrientPlanarSimilarity() {
    Init();
    oriented = 0;
    if (controlPoints.size() < 2 || !PlanarSimilarityStep())
        return 0;
    angles = CWPK();
    rotation.ToAngles(kRotXYZ, angles);
    inverseRotation = rotation;
    inverseRotation.Transpose();
    const auto pairs = NamePairs();
    if (pairs.empty())
        return 0;
    double gz = 0.0, tz = 0.0;
    for (const auto& [i, j] : pairs) {
        gz += controlPoints[i].z;
        tz += transformedPoints[j].z;
    }
    // Adds the mean height difference: ground heights 100 and 102 against transformed 10 and 14
    // give (202 - 24) / 2 = 89.
    shift.z += (gz - tz) / static_cast<double>(pairs.size());
    // The height shift changed after the planar step had moved the points, so they are mapped anew
    // before the residuals are taken.
    RecomputeTransformed();
    ComputeResiduals();
    oriented = 1;
    return 1;
}

int CAbsOri::OrientPlanarRigid() {
    Init();
    oriented = 0;
    if (controlPoints.size() < 2)
        return 0;
    CRigid2D planar;
    // The fit starts from the model points themselves, so its coefficients are the complete planar
    // result and can be assigned rather than accumulated.
    planar.MatchPoints(controlPoints, modelPoints);
    if (!planar.FitRigidMultiStart())
        return 0;
    const double a = planar.coef[0], b = planar.coef[1];
    scale = 1.0;
    shift.Set(planar.coef[2], planar.coef[3], 0.0);
    rotation.SetIdentity();
    rotation.r11 = a, rotation.r12 = -b;
    rotation.r21 = b, rotation.r22 = a;
    angles = CWPK();
    rotation.ToAngles(kRotXYZ, angles);
    inverseRotation = rotation;
    inverseRotation.Transpose();
    const auto pairs = NamePairs();
    if (pairs.empty())
        return 0;
    double gz = 0.0, mz = 0.0;
    for (const auto& [i, j] : pairs) {
        gz += controlPoints[i].z;
        // Untransformed heights can be used here, because a turn about z with scale 1 leaves them
        // unchanged.
        mz += modelPoints[j].z;
    }
    shift.z = (gz - mz) / static_cast<double>(pairs.size());
    RecomputeTransformed();
    ComputeResiduals();
    oriented = 1;
    return 1;
}

int CAbsOri::OrientRigid3D() {
    oriented = 0;
    if (controlPoints.size() < 3)
        return 0;
    Init();
    // Must follow Init, which clears the angles. The shift starts at zero.
    angles = startAngles;
    rotation.FromAngles(kRotXYZ, angles);
    const auto pairs = NamePairs();
    if (pairs.empty())
        return 0;
    // Three equations per pair for six unknowns: corrections to omega, phi and kappa, then to the
    // three shifts.
    CLeastSq solver(static_cast<int>(3 * pairs.size()), 6);
    double previous = 1.7976931348623157e308;
    for (int iteration = 0;; ++iteration) {
        solver.Rewind();
        CRot dO, dP, dK;
        RotationDerivatives(angles, dO, dP, dK);
        for (const auto& [i, j] : pairs) {
            const CXYZ& g = controlPoints[i];
            const CXYZ& m = modelPoints[j];
            double d[3][3], r[3];
            // Row k of d holds the derivative of the rotated point with respect to angle k, so the
            // equation of one axis reads down a column, d[k][axis].
            dO.Transform(m.x, m.y, m.z, d[0][0], d[0][1], d[0][2]);
            dP.Transform(m.x, m.y, m.z, d[1][0], d[1][1], d[1][2]);
            dK.Transform(m.x, m.y, m.z, d[2][0], d[2][1], d[2][2]);
            rotation.Transform(m.x, m.y, m.z, r[0], r[1], r[2]);
            const double gc[3] = {g.x, g.y, g.z};
            const double tc[3] = {shift.x, shift.y, shift.z};
            for (int axis = 0; axis < 3; ++axis) {
                for (int k = 0; k < 3; ++k)
                    solver.SetCoef(k, d[k][axis]);
                for (int k = 0; k < 3; ++k)
                    solver.SetCoef(3 + k, k == axis ? 1.0 : 0.0);
                // Ground coordinate minus the one computed from the current rotation and shift;
                // the solution is thus added to the parameters.
                solver.SetCoef(6, gc[axis] - r[axis] - tc[axis]);
            }
        }
        if (!solver.SolveWithTiming())
            return 0;
        scale = 1.0;
        angles.omega += solver.GetSolution(0);
        angles.phi += solver.GetSolution(1);
        angles.kappa += solver.GetSolution(2);
        angles.NormalizeAngles();
        shift.x += solver.GetSolution(3);
        shift.y += solver.GetSolution(4);
        shift.z += solver.GetSolution(5);
        rotation.FromAngles(kRotXYZ, angles);
        inverseRotation = rotation;
        inverseRotation.Transpose();
        const double q = solver.GetSigma0();
        if (!std::isfinite(q))
            return 0;
        // The first round compares with the largest double and gets a relative change of 1, so
        // with the default limits only the absolute test can stop it.
        if (q < tolerance || std::fabs(q - previous) / previous < relativeTolerance)
            break;
        previous = q;
        // Checked after the convergence test, so the last permitted round can still succeed; a
        // limit of 20 permits 21 rounds.
        if (iteration + 1 > maxIterations)
            return 0;
    }
    // The iteration works on modelPoints and leaves transformedPoints as Init set them, so they
    // must be mapped before residuals are computed.
    RecomputeTransformed();
    ComputeResiduals();
    angles = CWPK();
    rotation.ToAngles(kRotXYZ, angles);
    ComputeResiduals();
    oriented = 1;
    return 1;
}

// Tries 64 combinations of quarter and half turns, since the iteration may settle in a wrong
// solution when it starts far from the right one. The start angles are overwritten and hold the
// winner afterwards.
int CAbsOri::OrientRigid3DMultiStart() {
    const double table[4] = {0, 90, -90, 180};
    double best = DBL_MAX;
    CWPK winner;
    bool found = false;
    for (double o : table) {
        for (double p : table) {
            for (double k : table) {
                startAngles = CWPK(o * kPi / 180, p * kPi / 180, k * kPi / 180);
                // The score is read only after a successful run, because a failed one leaves no
                // residuals of its own.
                if (OrientRigid3D() && RmsLength() < best) {
                    best = RmsLength();
                    winner = startAngles;
                    found = true;
                }
            }
        }
    }
    if (!found) {
        oriented = 0;
        return 0;
    }
    startAngles = winner;
    return OrientRigid3D();
}

// Relies on transformedPoints being current and parallel to modelPoints. Returns the number of
// pairs, which is also the divisor of the RMS values.
int CAbsOri::ComputeResiduals() {
    residuals.clear();
    residuals.reserve(controlPoints.size());
    residualRms = CXYZ(0.0, 0.0, 0.0);
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (const auto& [i, j] : NamePairs()) {
        const CXYZ& g = controlPoints[i];
        const CXYZ& t = transformedPoints[j];
        // Copying the control point gives the residual its name; the coordinates are then replaced
        // by transformed minus ground.
        CXYZ r = g;
        r.Set(t.x - g.x, t.y - g.y, t.z - g.z);
        sx += r.x * r.x;
        sy += r.y * r.y;
        sz += r.z * r.z;
        residuals.push_back(r);
    }
    const size_t k = residuals.size();
    if (k == 0)
        return 0;
    residualRms = CXYZ(std::sqrt(sx / k), std::sqrt(sy / k), std::sqrt(sz / k));
    return static_cast<int>(k);
}
