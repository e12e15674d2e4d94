/*
 * Recovers where a camera stood and how it was turned from ground points paired by index with
 * photo points. The normal path takes start values from a planar DLT, refines them in Adjust and
 * then projects the ground points back to get residuals. The search path repeats this on tilted
 * copies of the ground points and turns the best result back. The methods pass data through the
 * members, so rot must stay the matrix of angles under angleType: Adjust projects with rot but
 * differentiates with angles.
 */
#include "calib/core/resection.h"

#include <cfloat>
#include <cmath>

#include "calib/core/dlt.h"
#include "calib/core/orientation_support.h"
#include "calib/core/plane_transform.h"
#include "lsq/least_squares.h"

namespace lensfit {

namespace {

// The element-wise derivative of the matrix for one axis. The axis row and column are zero because
// they are constant in the rotation itself, so the result is not a rotation.
CRot RotXDerivative(double omega) {
    const double c = std::cos(omega), s = std::sin(omega);
    CRot d;
    d.r = {0, 0, 0, 0, -s, -c, 0, c, -s};
    return d;
}

CRot RotYDerivative(double phi) {
    const double c = std::cos(phi), s = std::sin(phi);
    CRot d;
    d.r = {-s, 0, c, 0, 0, 0, -c, 0, -s};
    return d;
}

CRot RotZDerivative(double kappa) {
    const double c = std::cos(kappa), s = std::sin(kappa);
    CRot d;
    d.r = {-s, -c, 0, c, -s, 0, 0, 0, 0};
    return d;
}

CRot Product(const CRot& a, const CRot& b, const CRot& c) {
    CRot ab;
    a.Multiply(b, ab);
    CRot abc;
    ab.Multiply(c, abc);
    return abc;
}

void ApplyToAll(const CRot& t, const std::vector<CXYZ>& in, std::vector<CXYZ>& out) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        t.RotatePoint(in[i], out[i]);
}

// The start tilts of the search, in degrees.
constexpr double kOmegaStarts[] = {0.0, 45.0, -45.0, 90.0, -90.0};
// A full turn in phi is needed to reach views from behind. The order matters on ties, since a
// later start must be strictly better to win.
constexpr double kPhiStarts[] = {0.0, 45.0, -45.0, 90.0, -90.0, 135.0, -135.0, 180.0};

}  // namespace

void CSinOri::Reset() {
    principalDistance = 1.0;
    groundPoints.clear();
    imagePoints.clear();
    ResetSolution();
    maxIterations = 20;
    tolerance = 1e-6;
    sigmaLimit = 1e-12;
    angleType = 4;
}

void CSinOri::ResetSolution() {
    projectionCentre.Clear();
    angles = CWPK();
    rot.SetIdentity();
    residuals.clear();
    rms.Clear();
    // A root mean square cannot be negative, so -1 marks values not computed yet.
    rms.x = -1.0;
    rms.y = -1.0;
    solved = 0;
}

int CSinOri::MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo) {
    return PairFirstByName(ground, photo, groundPoints, imagePoints);
}

bool CSinOri::SetPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo, double c) {
    // The pairs are already stored when this fails, while principalDistance keeps its former
    // value. Written as a negation, the test also rejects a NaN distance.
    if (MatchPointsByName(ground, photo) < 3 || !(c > 0.0))
        return false;
    principalDistance = c;
    return true;
}

bool CSinOri::Run() {
    ResetSolution();
    // A plane projective transformation has eight unknowns and a point gives two equations, hence
    // four points.
    if (groundPoints.size() < 4 || groundPoints.size() != imagePoints.size())
        return false;
    if (!StartValuesByDlt() || !Adjust())
        return false;
    solved = 1;
    ComputeResiduals();
    return true;
}

bool CSinOri::RunWithStartRotations() {
    if (groundPoints.size() < 4 || groundPoints.size() != imagePoints.size())
        return false;
    const std::vector<CXYZ> original = groundPoints;
    auto tilt = [&](double omegaDeg, double phiDeg) {
        CRot t;
        t.FromAngles(angleType, CWPK(omegaDeg * kDegToRad, phiDeg * kDegToRad, 0.0));
        return t;
    };
    // Tilts the untouched original each time, so that tilts do not add up from one attempt to the
    // next.
    auto attempt = [&](const CRot& t) {
        ApplyToAll(t, original, groundPoints);
        ResetSolution();
        return StartValuesByDlt() && Adjust();
    };

    double best = DBL_MAX;
    double bestOmega = 0.0;
    double bestPhi = 0.0;
    bool found = false;
    for (double omega : kOmegaStarts) {
        for (double phi : kPhiStarts) {
            if (!attempt(tilt(omega, phi)))
                continue;
            ComputeResiduals();
            const double d = rms.Length();
            // A NaN fails this comparison and so cannot become the best.
            if (d < best) {
                best = d;
                bestOmega = omega;
                bestPhi = phi;
                found = true;
            }
        }
    }
    const CRot t = tilt(bestOmega, bestPhi);
    // Only the two tilt angles were kept and later attempts overwrote the solution, so the best
    // one is computed again.
    if (!found || !attempt(t)) {
        groundPoints = original;
        return false;
    }
    // Back from the tilted copy: P' = R (T G - C) = (R T) (G - T' C).
    groundPoints = original;
    CRot tt = t;
    tt.Transpose();
    // For a rotation the transpose is the inverse, which takes the centre back to the original
    // ground frame.
    projectionCentre = tt.MultiplyPoint(projectionCentre);
    rot *= t;
    // The angles from Adjust belong to the tilted copy and must be derived again from the combined
    // matrix.
    angles = CWPK();
    rot.ToAngles(angleType, angles);
    ComputeResiduals();
    solved = 1;
    return true;
}

bool CSinOri::GroundToPhoto(const CXYZ& ground, CXYZ& out) const {
    const CXYZ p = rot.MultiplyPoint(ground - projectionCentre);
    out = ground;
    // Points in front of the camera have negative p.z, hence the minus sign: c = 50 and p = (2, 1,
    // -100) give x = 1 and y = 0.5.
    out.x = -principalDistance * p.x / p.z;
    out.y = -principalDistance * p.y / p.z;
    out.z = 0.0;
    return true;
}

bool CSinOri::ComputeResiduals() {
    const size_t n = groundPoints.size();
    if (n == 0 || n != imagePoints.size())
        return false;
    residuals.assign(n, CXYZ());
    double sumX = 0.0;
    double sumY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        CXYZ projected;
        GroundToPhoto(groundPoints[i], projected);
        CXYZ& v = residuals[i];
        v.name = imagePoints[i].name;
        // Computed minus measured, the opposite sign to the right side used in Adjust.
        v.x = projected.x - imagePoints[i].x;
        v.y = projected.y - imagePoints[i].y;
        sumX += v.x * v.x;
        sumY += v.y * v.y;
    }
    rms.Clear();
    rms.x = std::sqrt(sumX / static_cast<double>(n));
    rms.y = std::sqrt(sumY / static_cast<double>(n));
    return true;
}

// Applies the product rule: an angle occurs in just one factor, so that factor is replaced by its
// derivative. The factor order, Rz Ry Rx for type 3 and Rx Ry Rz for type 4, must agree with the
// one that builds rot.
bool CSinOri::RotationDerivatives(int type, const CWPK& a, CRot& dOmega, CRot& dPhi, CRot& dKappa) {
    CRot rx, ry, rz;
    rx.SetRotX(a.omega);
    ry.SetRotY(a.phi);
    rz.SetRotZ(a.kappa);
    const CRot dx = RotXDerivative(a.omega);
    const CRot dy = RotYDerivative(a.phi);
    const CRot dz = RotZDerivative(a.kappa);
    if (type == 3) {
        dOmega = Product(rz, ry, dx);
        dPhi = Product(rz, dy, rx);
        dKappa = Product(dz, ry, rx);
        return true;
    }
    if (type == 4) {
        dOmega = Product(dx, ry, rz);
        dPhi = Product(rx, dy, rz);
        dKappa = Product(rx, ry, dz);
        return true;
    }
    return false;
}

bool CSinOri::StartValuesByDlt() {
    CDlt dlt;
    if (!dlt.SetPoints(groundPoints, imagePoints, principalDistance) || !dlt.SolvePlanar())
        return false;
    projectionCentre = dlt.projectionCentre;
    rot = dlt.rot;
    angles = CWPK();
    rot.ToAngles(angleType, angles);
    return true;
}

bool CSinOri::StartValuesVertical() {
    const size_t n = groundPoints.size();
    if (n < 3)
        return false;
    CXYZ centroid;
    for (const CXYZ& g : groundPoints)
        centroid += g;
    centroid /= static_cast<double>(n);
    std::vector<CXYZ> reduced = groundPoints;
    for (CXYZ& g : reduced)
        g -= centroid;
    CRigid2D similarity;
    similarity.MatchPoints(reduced, imagePoints);
    if (!similarity.Fit())
        return false;
    // The coefficients map photo to ground, so h is ground units per photo unit. With c = 150 and
    // h = 10 the camera starts 1500 above the centroid.
    const double a = similarity.coef[0];
    const double b = similarity.coef[1];
    const double h = std::sqrt(a * a + b * b);
    angles = CWPK();
    projectionCentre.Clear();
    if (h > 0.001) {
        angles.kappa = -std::atan2(b / h, a / h);
        // The photo's origin maps onto the nadir point of a vertical photograph.
        projectionCentre.x = centroid.x + similarity.coef[2];
        projectionCentre.y = centroid.y + similarity.coef[3];
        projectionCentre.z = principalDistance * h + centroid.z;
    }
    rot.FromAngles(angleType, angles);
    return true;
}

bool CSinOri::Adjust() {
    const size_t n = groundPoints.size();
    if (n < 3 || n != imagePoints.size())
        return false;
    const double c = principalDistance;
    CLeastSq lsq(static_cast<int>(2 * n), 6);
    // Three pairs leave no redundancy: the solved system fits exactly and its residual value
    // is always 0, so there the misclosure at the current estimate judges convergence.
    const bool redundant = 2 * n > 6;
    // Makes the relative change about 1 in the first pass, so only sigmaLimit can end it there.
    double previous = DBL_MAX;
    for (int pass = 0;;) {
        lsq.Rewind();
        double misclosure = 0.0;
        CRot d[3];
        if (!RotationDerivatives(angleType, angles, d[0], d[1], d[2]))
            return false;
        for (size_t i = 0; i < n; ++i) {
            const CXYZ dv = groundPoints[i] - projectionCentre;
            const CXYZ p = rot.MultiplyPoint(dv);
            const double z2 = p.z * p.z;
            const CXYZ dp[3] = {d[0].MultiplyPoint(dv), d[1].MultiplyPoint(dv),
                                d[2].MultiplyPoint(dv)};
            for (int axis = 0; axis < 2; ++axis) {
                const double num = axis == 0 ? p.x : p.y;
                // Quotient rule for the centre, where p changes by minus column j of rot.
                // Unrotated, with p = (0, 0, -100) and c = 50, the x coefficient for X0 is -0.5.
                for (int j = 0; j < 3; ++j)
                    lsq.SetCoef(j, -c * (rot.at(2, j) * num - rot.at(axis, j) * p.z) / z2);
                for (int k = 0; k < 3; ++k) {
                    const double dnum = axis == 0 ? dp[k].x : dp[k].y;
                    lsq.SetCoef(3 + k, -c * (dnum * p.z - dp[k].z * num) / z2);
                }
                const double observed = axis == 0 ? imagePoints[i].x : imagePoints[i].y;
                // Observed minus computed; the plus sign comes from the minus in the collinearity
                // equation.
                const double l = observed + c * num / p.z;
                lsq.SetCoef(6, l);
                misclosure += l * l;
            }
        }
        if (!lsq.SolveWithTiming())
            return false;
        projectionCentre.x += lsq.GetSolution(0);
        projectionCentre.y += lsq.GetSolution(1);
        projectionCentre.z += lsq.GetSolution(2);
        angles.omega += lsq.GetSolution(3);
        angles.phi += lsq.GetSolution(4);
        angles.kappa += lsq.GetSolution(5);
        angles.NormalizeAngles();
        // The next pass needs rot and the derivatives at the same angles.
        rot.FromAngles(angleType, angles);
        const double sigma = redundant ? lsq.GetResidualSquareSum()
                                       : std::sqrt(misclosure / static_cast<double>(2 * n));
        // Stops on a tiny sigma or a tiny relative change, for example 0.5 to 0.4999999. The
        // division is sound because a sigma of 0 has already returned under a limit of 0 or more.
        if (sigma <= sigmaLimit || std::fabs(sigma - previous) / previous <= tolerance)
            return true;
        previous = sigma;
        if (++pass >= maxIterations)
            return false;
    }
}

}  // namespace lensfit
