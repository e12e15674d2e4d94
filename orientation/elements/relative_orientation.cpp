/*
 * Recovers how two overlapping photos were turned against each other, from points named in both,
 * and builds a model with a base of length 1 along x. SetStereoPair pairs the points; Run tries
 * several starting angles, and for each one Adjust, or RemoveBadPoints in its place, solves for
 * five angles by repeated least squares. Both finish through ComputeModelPoints, which intersects
 * the rays and sets sigma0, the figure by which Run picks the winner. The angles are the primary
 * state: the rotation matrices derive from them and have to be rebuilt after a change.
 */
#include "orientation/elements/relative_orientation.h"

#include <cfloat>
#include <cmath>

#include "lsq/least_squares.h"
#include "platform/base/time_stamp.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// Largest normalised residual that noise alone reaches (about one point in a thousand).
constexpr double kBlunderLimit = 3.29;

// Elementary rotation about axis 0 (x), 1 (y) or 2 (z), or its derivative by the angle.
CRot Elementary(int axis, double angle, bool derivative) {
    const double c = std::cos(angle), s = std::sin(angle);
    CRot r;
    if (!derivative) {
        if (axis == 0)
            r.SetRotX(angle);
        else if (axis == 1)
            r.SetRotY(angle);
        else
            r.SetRotZ(angle);
        return r;
    }
    r = CRot();
    // The 1 on the rotation axis is a constant with derivative 0, so the identity's diagonal is
    // cleared before the four varying elements are set.
    r.r11 = r.r22 = r.r33 = 0.0;
    if (axis == 0) {
        r.r22 = -s, r.r23 = -c, r.r32 = c, r.r33 = -s;
    } else if (axis == 1) {
        r.r11 = -s, r.r13 = c, r.r31 = -c, r.r33 = -s;
    } else {
        r.r11 = -s, r.r12 = -c, r.r21 = c, r.r22 = -s;
    }
    return r;
}

}  // namespace

// Settings return to their defaults along with the data, so limits and excludePoints have to be
// set after SetStereoPair, which calls this. The default sigmaLimit is the largest double, in
// effect no limit.
void CRelOri::Reset() {
    for (int k = 0; k < 2; ++k) {
        imageNames[k].clear();
        focalLengths[k] = 0.0;
        photoPoints[k].clear();
        angles[k] = CWPK();
        rotations[k].SetIdentity();
        normalRotations[k].SetIdentity();
    }
    iterationLimit = 30.0;
    sigmaFloor = 1e-12;
    relativeChangeLimit = 0.001;
    sigmaLimit = 1.7976931348623157e308;
    excludePoints = 0;
    modelPoints.clear();
    yParallaxes.clear();
    sigma0 = -1.0;
    largestYParallax = 0.0;
    result = 0;
    projectionCentres[0] = CXYZ(0.0, 0.0, 0.0);
    projectionCentres[1] = CXYZ(1.0, 0.0, 0.0);
    chainLevel = 0;
    modelScale = 1.0;
    chainRotation.SetIdentity();
    chainRotationTransposed.SetIdentity();
    chainShift.Clear();
    rotationModel = kRotZYX;
    normalPrincipalDistance = 0.0;
    timeStamp = platform::Time64();
}

// Sets new starting angles in radians and drops the results; point pairs and limits stay, which
// lets Run call it before each trial.
void CRelOri::SetRotationModel(int model, const CWPK& angles0, const CWPK& angles1) {
    rotationModel = model;
    angles[0] = angles0;
    angles[1] = angles1;
    for (int k = 0; k < 2; ++k) {
        rotations[k].FromAngles(model, angles[k]);
        normalRotations[k].SetIdentity();
    }
    modelPoints.clear();
    yParallaxes.clear();
    sigma0 = -1.0;
    largestYParallax = 0.0;
    result = 0;
    timeStamp = platform::Time64();
}

bool CRelOri::SetStereoPair(const CStereoPairPoints& pair) {
    Reset();
    imageNames[0] = pair.imageName0;
    imageNames[1] = pair.imageName1;
    focalLengths[0] = pair.focalLength0;
    focalLengths[1] = pair.focalLength1;
    normalPrincipalDistance =
        pair.focalLength1 < pair.focalLength0 ? pair.focalLength1 : pair.focalLength0;
    return MatchPoints(pair.photo0, pair.photo1) > 5;
}

// Entry i of both photo arrays is the same named point. Every match counts, so a name used twice
// in both photos gives four entries, and unnamed points match each other.
int CRelOri::MatchPoints(const std::vector<CXYZ>& photo0, const std::vector<CXYZ>& photo1) {
    // The inputs may be this record's own arrays.
    const std::vector<CXYZ> first = photo0, second = photo1;
    photoPoints[0].clear();
    photoPoints[1].clear();
    modelPoints.clear();
    yParallaxes.clear();
    for (const CXYZ& a : first) {
        for (const CXYZ& b : second) {
            if (a.name == b.name) {
                photoPoints[0].push_back(a);
                photoPoints[1].push_back(b);
            }
        }
    }
    return static_cast<int>(photoPoints[0].size());
}

// Each angle sits in just one factor, so the derivative of the product is the product with that
// factor replaced by its derivative. Rows 2 and 3 are enough, as the base lies along x and the
// condition uses only y and z.
bool CRelOri::GetPartials(int model, const CWPK& a, double dOmega[6], double dPhi[6],
                          double dKappa[6]) {
    // Factor axes from left to right, and which angle each factor takes.
    int axes[3];
    if (model == kRotZYX)
        axes[0] = 2, axes[1] = 1, axes[2] = 0;
    else if (model == kRotXYZ)
        axes[0] = 0, axes[1] = 1, axes[2] = 2;
    else if (model == kRotZXY)
        axes[0] = 2, axes[1] = 0, axes[2] = 1;
    else
        return false;
    const double angleOf[3] = {a.omega, a.phi, a.kappa};
    double* out[3] = {dOmega, dPhi, dKappa};
    for (int by = 0; by < 3; ++by) {
        CRot product;
        for (int f = 0; f < 3; ++f) {
            const CRot factor = Elementary(axes[f], angleOf[axes[f]], axes[f] == by);
            product.Multiply(factor, product);
        }
        const double values[6] = {product.r21, product.r22, product.r23,
                                  product.r31, product.r32, product.r33};
        for (int j = 0; j < 6; ++j)
            out[by][j] = values[j];
    }
    return true;
}

// One row per pair for the condition that both rays and the base lie in a plane: f = y0 z1 - z0 y1
// = 0 for the rotated rays. omega of image 0 is no unknown, since turning both photos together
// about the base does not disturb the condition. The rotation model has to be checked beforehand,
// as the result of GetPartials is not looked at.
void CRelOri::EnterRows(CLeastSq& solver, const std::vector<double>* weights) const {
    double p0[3][6], p1[3][6];
    GetPartials(rotationModel, angles[0], p0[0], p0[1], p0[2]);
    GetPartials(rotationModel, angles[1], p1[0], p1[1], p1[2]);
    const size_t n = photoPoints[0].size();
    for (size_t i = 0; i < n; ++i) {
        const CXYZ& a = photoPoints[0][i];
        const CXYZ& b = photoPoints[1][i];
        const double g0[3] = {a.x, a.y, -focalLengths[0]};
        const double g1[3] = {b.x, b.y, -focalLengths[1]};
        double r0x, r0y, r0z, r1x, r1y, r1z;
        rotations[0].Transform(g0[0], g0[1], g0[2], r0x, r0y, r0z);
        rotations[1].Transform(g1[0], g1[1], g1[2], r1x, r1y, r1z);
        auto dy = [](const double* p, const double* g) {
            return p[0] * g[0] + p[1] * g[1] + p[2] * g[2];
        };
        auto dz = [](const double* p, const double* g) {
            return p[3] * g[0] + p[4] * g[1] + p[5] * g[2];
        };
        // phi0, kappa0 of image 0; omega1, phi1, kappa1 of image 1.
        solver.SetCoef(0, dy(p0[1], g0) * r1z - dz(p0[1], g0) * r1y);
        solver.SetCoef(1, dy(p0[2], g0) * r1z - dz(p0[2], g0) * r1y);
        for (int j = 0; j < 3; ++j)
            solver.SetCoef(2 + j, r0y * dz(p1[j], g1) - r0z * dy(p1[j], g1));
        // The right-hand side is -f. Rays with y0 = 2, y1 = 3 and both z = -100 give f = -200 +
        // 300 = 100, so -100 is entered.
        solver.SetCoef(5, r1y * r0z - r1z * r0y);
        if (weights)
            solver.SetWeight((*weights)[i]);
    }
}

// The indices follow the columns of EnterRows. The matrices are rebuilt at once because the next
// rows are linearised at the new angles.
void CRelOri::ApplyCorrections(const CLeastSq& solver) {
    angles[0].phi += solver.GetSolution(0);
    angles[0].kappa += solver.GetSolution(1);
    angles[1].omega += solver.GetSolution(2);
    angles[1].phi += solver.GetSolution(3);
    angles[1].kappa += solver.GetSolution(4);
    rotations[0].FromAngles(rotationModel, angles[0]);
    rotations[1].FromAngles(rotationModel, angles[1]);
}

void CRelOri::FinishAngles() {
    for (int k = 0; k < 2; ++k) {
        angles[k].NormalizeAngles();
        rotations[k].FromAngles(rotationModel, angles[k]);
        normalRotations[k] = rotations[k];
        normalRotations[k].Transpose();
    }
}

// Kappa is not bounded, because photos may be turned about their viewing axis; omega of image 0 is
// not adjusted and needs no test.
bool CRelOri::AnglesPlausible() const {
    return std::fabs(angles[1].omega) <= kHalfPi && std::fabs(angles[0].phi) <= kHalfPi &&
           std::fabs(angles[1].phi) <= kHalfPi;
}

bool CRelOri::Adjust() {
    if (excludePoints)
        return RemoveBadPoints();
    if (rotationModel != kRotZYX && rotationModel != kRotXYZ && rotationModel != kRotZXY)
        return false;
    rotations[0].FromAngles(rotationModel, angles[0]);
    rotations[1].FromAngles(rotationModel, angles[1]);
    // Five pairs fix the five angles without redundancy: sigma0 would claim a perfect fit.
    const size_t n = photoPoints[0].size();
    if (photoPoints[1].size() != n || n < 6)
        return false;
    CLeastSq solver(static_cast<int>(n), 5);
    double previous = DBL_MAX;
    double extra = 0.0;
    for (;;) {
        solver.Rewind();
        EnterRows(solver, nullptr);
        if (!solver.SolveWithTiming())
            return false;
        ApplyCorrections(solver);
        const double s = solver.GetSigma0();
        if (!std::isfinite(s))
            return false;
        // DBL_MAX makes the first relative change 1, so a second solution follows unless the floor
        // is met. Later, going from 0.0100 to 0.010005 is a change of 0.0005 and stops. A positive
        // floor also keeps the divisor above zero.
        if (s < sigmaFloor || std::fabs(s - previous) / previous < relativeChangeLimit)
            break;
        extra += 1.0;
        if (extra > iterationLimit)
            return false;
        previous = s;
    }
    FinishAngles();
    if (!AnglesPlausible())
        return false;
    // The sigma0 compared is the one ComputeModelPoints has just set from the y parallaxes, not
    // the solver's value s.
    return ComputeModelPoints() && sigma0 < sigmaLimit;
}

// Solves and, while sigmaLimit is not met, excludes one point and solves again from the start
// angles. Excluded points stay in the arrays under kExcludedWeight, so row i remains pair i. Under
// the default limit, a first pass that settles on a plausible model is accepted with nothing
// dropped.
bool CRelOri::RemoveBadPoints() {
    if (rotationModel != kRotZYX && rotationModel != kRotXYZ)
        return false;
    rotations[0].FromAngles(rotationModel, angles[0]);
    rotations[1].FromAngles(rotationModel, angles[1]);
    // Five pairs fix the five angles without redundancy: sigma0 would claim a perfect fit.
    const size_t n = photoPoints[0].size();
    if (photoPoints[1].size() != n || n < 6)
        return false;
    std::vector<double> weights(n, 1.0);
    const CWPK start[2] = {angles[0], angles[1]};
    double previousSigma = DBL_MAX;
    double previousVariance = DBL_MAX;
    for (size_t pass = 0; pass < n; ++pass) {
        for (int k = 0; k < 2; ++k) {
            angles[k] = start[k];
            rotations[k].FromAngles(rotationModel, angles[k]);
        }
        double extra = 0.0;
        CLeastSq solver(static_cast<int>(n), 5);
        for (int iteration = 0;; ++iteration) {
            solver.Rewind();
            EnterRows(solver, &weights);
            if (!solver.SolveWithTiming()) {
                if (iteration == 0)
                    return false;
                break;
            }
            ApplyCorrections(solver);
            const double s = std::sqrt(solver.GetVarianceFactor());
            if (!std::isfinite(s))
                return false;
            if (s < sigmaFloor ||
                std::fabs(s - previousSigma) / previousSigma < relativeChangeLimit) {
                FinishAngles();
                if (!AnglesPlausible() || !ComputeModelPoints())
                    break;
                // sigma0 covers excluded points as well, so the limit is tested on the kept ones:
                // 8 kept with a sum of 0.0003 give sqrt(0.0003 / 3) = 0.01.
                double sum = 0.0;
                int kept = 0;
                for (size_t i = 0; i < n; ++i) {
                    if (weights[i] != kExcludedWeight) {
                        sum += yParallaxes[i] * yParallaxes[i];
                        ++kept;
                    }
                }
                if (kept > 5 && std::sqrt(sum / (kept - 5)) <= sigmaLimit)
                    return true;
                break;
            }
            extra += 1.0;
            if (extra > iterationLimit)
                break;
            previousSigma = s;
        }
        const double v = solver.GetVarianceFactor();
        // Settled without meeting the limit (a pass that met it has returned): dropping
        // more points would not help.
        if (std::fabs(v - previousVariance) / previousVariance < relativeChangeLimit)
            return false;
        // Gives up when an exclusion made the variance grow more than tenfold. In the first pass
        // the bound overflows to infinity and cannot be exceeded.
        if (std::fabs(v) > 10.0 * std::fabs(previousVariance))
            return false;
        previousVariance = v;
        // Drop the point that misfits most for its geometry: the largest residual divided by
        // its own standard deviation, sqrt(v / p - variance of the adjusted observation).
        int worst = -1;
        double worstResidual = -1.0;
        for (size_t i = 0; i < n; ++i) {
            if (weights[i] == kExcludedWeight)
                continue;
            const int row = static_cast<int>(i);
            const double spread = v / weights[i] - solver.GetObsVariance(row);
            if (!(spread > 0.0))
                continue;  // a point the others cannot check
            // With v = 0.04, weight 1 and an observation variance of 0.0175, the spread is 0.0225
            // and its root 0.15. A largest residual of 0.6 scores 4.0 and is dropped; one of 0.45
            // scores 3.0 and ends the search.
            const double normalised = std::fabs(solver.GetResidual(row)) / std::sqrt(spread);
            if (normalised > worstResidual) {
                worstResidual = normalised;
                worst = row;
            }
        }
        // Only a significant misfit is a blunder (data snooping); below that the points agree
        // with each other and dropping more would only shrink the check.
        if (worst < 0 || worstResidual < kBlunderLimit)
            return false;
        weights[worst] = kExcludedWeight;
    }
    return false;
}

// Divides by n - 5, the pairs beyond those that fix the five angles. On failure sigma0 keeps its
// old value, so it may be read only after true.
bool CRelOri::ComputeModelPoints() {
    const size_t n = photoPoints[0].size();
    if (photoPoints[1].size() != n)
        return false;
    modelPoints.assign(n, CXYZ());
    yParallaxes.assign(n, 0.0);
    largestYParallax = 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double py;
        if (!IntersectPhotoPair(photoPoints[0][i], photoPoints[1][i], modelPoints[i], py))
            return false;
        const CXYZ& p = modelPoints[i];
        // The photos look along -z, so a point in front has negative z; the negated test also
        // refuses NaN. Points beyond 100 base lengths are refused because their rays are nearly
        // parallel: distance 150 gives 0.0067, below 0.01.
        if (!(p.z < 0.0) || 1.0 / p.Length() < 0.01)
            return false;
        yParallaxes[i] = py;
        if (std::fabs(py) > std::fabs(largestYParallax))
            largestYParallax = py;
        sum += py * py;
    }
    sigma0 = n > 5 ? std::sqrt(sum / static_cast<double>(n - 5)) : 0.0;
    return true;
}

// Tries 2 * 4 * 4 = 32 starts, because the linearised solution needs a start near the answer and
// photos may be turned by quarter turns. If no trial succeeds, the angles left are those of the
// last one and result is 0.
bool CRelOri::Run() {
    const double kPi = 3.141592653589793;
    const double kappas[4] = {0.0, 90.0 * kPi / 180, -90.0 * kPi / 180, 180.0 * kPi / 180};
    double best = DBL_MAX;
    int bestModel = 0;
    CWPK bestStart[2];
    for (int model : {kRotZYX, kRotXYZ}) {
        for (double ti : kappas) {
            for (double tj : kappas) {
                SetRotationModel(model, CWPK(0, 0, ti), CWPK(0, 0, tj));
                if (Adjust() && sigma0 < best) {
                    best = sigma0;
                    bestModel = model;
                    bestStart[0] = CWPK(0, 0, ti);
                    bestStart[1] = CWPK(0, 0, tj);
                }
            }
        }
    }
    if (bestModel == 0)
        return false;
    // Later trials have overwritten the best solution, so it is computed again from its start.
    SetRotationModel(bestModel, bestStart[0], bestStart[1]);
    result = Adjust() ? 1 : 0;
    timeStamp = platform::Time64();
    if (result && rotationModel == kRotZYX) {
        // Only the angles are re-expressed; the matrices stay, so a successful run ends with
        // kRotXYZ whichever model won.
        rotationModel = kRotXYZ;
        for (int k = 0; k < 2; ++k) {
            angles[k] = CWPK();
            rotations[k].ToAngles(kRotXYZ, angles[k]);
        }
    }
    return result == 1;
}

bool CRelOri::PhotoToNormal(int k, const CXYZ& p, CXYZ& out) const {
    if (k < 0 || k > 1)
        return false;
    CXYZ g = p;
    g.z = -focalLengths[k];
    CXYZ r;
    rotations[k].RotateVector(g, r);
    if (r.z >= 0.0)
        return false;
    // Stretches the ray to the plane z = -normalPrincipalDistance: with 100, (10, 0, -200) is
    // scaled by 0.5 to (5, 0, -100). The test above keeps out a zero divisor and rays that point
    // away from the plane.
    const double scale = -normalPrincipalDistance / r.z;
    out = r;
    out.Set(r.x * scale, r.y * scale, -normalPrincipalDistance);
    return true;
}

// Reverses PhotoToNormal through the transposed matrices, which are identity until FinishAngles
// has set them.
bool CRelOri::NormalToPhoto(int k, const CXYZ& q, CXYZ& out) const {
    if (k < 0 || k > 1)
        return false;
    double x, y, z;
    normalRotations[k].Transform(q.x, q.y, -normalPrincipalDistance, x, y, z);
    if (z == 0.0)
        return false;
    const double scale = -focalLengths[k] / z;
    out = q;
    out.Set(x * scale, y * scale, -focalLengths[k]);
    return true;
}

// Left (30, 12), right (10, 14) and distance 100 give px = 20, the model point (1.5, 0.65, -5),
// its y the mean of 0.6 and 0.7, and yParallax 2. A negative px passes and yields a positive z,
// which ComputeModelPoints refuses.
bool CRelOri::ParallaxToModel(const CXYZ& left, const CXYZ& right, CXYZ& model,
                              double& yParallax) const {
    const double px = left.x - right.x;
    if (px == 0.0)
        return false;
    yParallax = right.y - left.y;
    model = CXYZ();
    model.name = left.name;
    model.Set(left.x / px, (left.y / px + right.y / px) / 2.0, -normalPrincipalDistance / px);
    return true;
}

// For (1.5, 0.65, -5) and distance 100, a is -20, left (30, 13) and right (10, 13): both get one
// y, so a parallax does not come back. left must not be the same object as model, which is read
// again for right.
bool CRelOri::ModelToNormal(const CXYZ& model, CXYZ& left, CXYZ& right) const {
    if (model.z >= 0.0)
        return false;
    const double a = normalPrincipalDistance / model.z;
    left = model;
    left.Set(-a * model.x, -a * model.y, -normalPrincipalDistance);
    right = model;
    right.Set(a + (-a * model.x), -a * model.y, -normalPrincipalDistance);
    return true;
}

bool CRelOri::ModelToPhotoPair(const CXYZ& model, CXYZ& photo0, CXYZ& photo1) const {
    CXYZ left, right;
    return ModelToNormal(model, left, right) && NormalToPhoto(0, left, photo0) &&
           NormalToPhoto(1, right, photo1);
}

// The way back from ModelToPhotoPair. yParallax is in units of the normal images, the model point
// in base lengths.
bool CRelOri::IntersectPhotoPair(const CXYZ& p0, const CXYZ& p1, CXYZ& model,
                                 double& yParallax) const {
    CXYZ left, right;
    if (!PhotoToNormal(0, p0, left) || !PhotoToNormal(1, p1, right))
        return false;
    if (!ParallaxToModel(left, right, model, yParallax))
        return false;
    model.name = p0.name;
    return true;
}
