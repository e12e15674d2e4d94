/*
 * Finds the position and attitude of one photo in nested stages: Run turns the ground points into
 * trial attitudes, StartFromDlt supplies start values, Adjust refines them and ComputeResiduals
 * scores the trial. The stages hand their results on through centre, angles and rotation, so
 * Project and ComputeResiduals work with whatever the last stage left there. angles and rotation
 * describe the same attitude and must be changed together. Run overwrites groundPoints while it
 * searches and puts the given points back before it ends.
 */
#include "orientation/elements/resection.h"

#include <cfloat>
#include <cmath>

#include "lsq/least_squares.h"
#include "orientation/elements/dlt.h"

void CSinOri::Reset() {
    principalDistance = 1.0;
    groundPoints.clear();
    photoPoints.clear();
    maxIterations = 20;
    convergence = 1e-6;
    sigmaLimit = 1e-12;
    angleType = kRotXYZ;
    ClearResults();
}

void CSinOri::ClearResults() {
    centre.Clear();
    angles = CWPK();
    rotation.SetIdentity();
    residuals.clear();
    // -1 marks an RMS that has not been computed, since a root of squares cannot be negative.
    residualRms = CXYZ(-1.0, -1.0, 0.0);
    state = 0;
}

int CSinOri::MatchPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo) {
    groundPoints.clear();
    photoPoints.clear();
    // Both arrays grow together, so index i means the same point in each. Ground points of equal
    // name all pair with the same first photo point.
    for (const CXYZ& g : ground) {
        for (const CXYZ& p : photo) {
            if (p.name == g.name) {
                groundPoints.push_back(g);
                photoPoints.push_back(p);
                break;
            }
        }
    }
    return static_cast<int>(groundPoints.size());
}

bool CSinOri::Init(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& photo,
                   double principal) {
    // The negated comparison also rejects a NaN principal distance. The matched points stay stored
    // even when this check fails.
    if (MatchPoints(ground, photo) < 3 || !(principal > 0.0))
        return false;
    principalDistance = principal;
    return true;
}

bool CSinOri::Project(const CXYZ& ground, CXYZ& out) const {
    double u, v, w;
    rotation.Transform(ground.x - centre.x, ground.y - centre.y, ground.z - centre.z, u, v, w);
    if (w == 0.0)
        return false;
    out = ground;
    // With c = 50, u = 1 and w = -10, x becomes -50 * 1 / -10 = 5. The copy above carries the name
    // over; only the coordinates are replaced.
    out.Set(-principalDistance * u / w, -principalDistance * v / w, 0.0);
    return true;
}

bool CSinOri::RotationDerivatives(int type, const CWPK& a, CRot& dOmega, CRot& dPhi, CRot& dKappa) {
    if (type == kRotXYZ) {
        ::RotationDerivatives(a, dOmega, dPhi, dKappa);
        return true;
    }
    if (type != kRotZYX)
        return false;
    const double cO = std::cos(a.omega), sO = std::sin(a.omega);
    const double cP = std::cos(a.phi), sP = std::sin(a.phi);
    const double cK = std::cos(a.kappa), sK = std::sin(a.kappa);
    // Element-wise derivatives of Rz(kappa) Ry(phi) Rx(omega). The first column of that product
    // does not contain omega and its third row does not contain kappa, hence the zeros. At zero
    // angles dOmega has only r23 = -1 and r32 = 1.
    dOmega.r11 = 0.0, dOmega.r21 = 0.0, dOmega.r31 = 0.0;
    dOmega.r12 = cK * sP * cO + sK * sO, dOmega.r13 = -cK * sP * sO + sK * cO;
    dOmega.r22 = sK * sP * cO - cK * sO, dOmega.r23 = -sK * sP * sO - cK * cO;
    dOmega.r32 = cP * cO, dOmega.r33 = -cP * sO;

    dPhi.r11 = -cK * sP, dPhi.r12 = cK * cP * sO, dPhi.r13 = cK * cP * cO;
    dPhi.r21 = -sK * sP, dPhi.r22 = sK * cP * sO, dPhi.r23 = sK * cP * cO;
    dPhi.r31 = -cP, dPhi.r32 = -sP * sO, dPhi.r33 = -sP * cO;

    dKappa.r11 = -sK * cP, dKappa.r12 = -sK * sP * sO - cK * cO;
    dKappa.r13 = -sK * sP * cO + cK * sO;
    dKappa.r21 = cK * cP, dKappa.r22 = cK * sP * sO - sK * cO, dKappa.r23 = cK * sP * cO + sK * sO;
    dKappa.r31 = 0.0, dKappa.r32 = 0.0, dKappa.r33 = 0.0;
    return true;
}

// Each pass linearises at the current values, solves for six corrections and adds them. The
// derivatives come from angles but the projection from rotation, so both must agree on entry. A
// failed run leaves centre, angles and rotation at the last values reached; they are not rolled
// back.
bool CSinOri::Adjust() {
    const int n = static_cast<int>(groundPoints.size());
    if (n < 3 || photoPoints.size() != groundPoints.size())
        return false;
    CLeastSq solver(2 * n, 6);
    const double c = principalDistance;
    double previous = DBL_MAX;
    for (int iteration = 0;;) {
        solver.Rewind();
        CRot dO, dP, dK;
        if (!RotationDerivatives(angleType, angles, dO, dP, dK))
            return false;
        const CRot& r = rotation;
        for (int i = 0; i < n; ++i) {
            const CXYZ& g = groundPoints[i];
            const double dx = g.x - centre.x, dy = g.y - centre.y, dz = g.z - centre.z;
            double u, v, w;
            r.Transform(dx, dy, dz, u, v, w);
            if (w == 0.0)
                return false;
            double ut[3], vt[3], wt[3];
            dO.Transform(dx, dy, dz, ut[0], vt[0], wt[0]);
            dP.Transform(dx, dy, dz, ut[1], vt[1], wt[1]);
            dK.Transform(dx, dy, dz, ut[2], vt[2], wt[2]);
            const double w2 = w * w;
            const double r1[3] = {r.r11, r.r12, r.r13};
            const double r2[3] = {r.r21, r.r22, r.r23};
            const double r3[3] = {r.r31, r.r32, r.r33};
            // Quotient rule on x = -c u / w. Moving the centre by dX0 changes u by -r1 and w by
            // -r3, which turns the sign positive here, while the angle columns below keep the
            // minus.
            for (int k = 0; k < 3; ++k)
                solver.SetCoef(k, c * (r1[k] * w - u * r3[k]) / w2);
            for (int k = 0; k < 3; ++k)
                solver.SetCoef(3 + k, -c * (ut[k] * w - u * wt[k]) / w2);
            // Column 6 is the right-hand side, measured minus computed: x - (-c u / w) = x + c u /
            // w.
            solver.SetCoef(6, c * u / w + photoPoints[i].x);
            for (int k = 0; k < 3; ++k)
                solver.SetCoef(k, c * (r2[k] * w - v * r3[k]) / w2);
            for (int k = 0; k < 3; ++k)
                solver.SetCoef(3 + k, -c * (vt[k] * w - v * wt[k]) / w2);
            solver.SetCoef(6, c * v / w + photoPoints[i].y);
        }
        if (!solver.SolveWithTiming())
            return false;
        centre.x += solver.GetSolution(0);
        centre.y += solver.GetSolution(1);
        centre.z += solver.GetSolution(2);
        angles.omega += solver.GetSolution(3);
        angles.phi += solver.GetSolution(4);
        angles.kappa += solver.GetSolution(5);
        angles.NormalizeAngles();
        // Rebuilt from the summed angles instead of being updated by a small rotation, so it stays
        // orthogonal and matches the next pass's derivatives.
        rotation.FromAngles(angleType, angles);
        const double sigma0 = solver.GetSigma0();
        if (!std::isfinite(sigma0))
            return false;
        // The absolute test comes first, so a perfect fit ends here and a sigma0 of 0 never
        // becomes the divisor of a later pass. In the first pass previous is DBL_MAX and the
        // relative change is about 1, so only the absolute test can normally succeed. A step from
        // 0.01 to 0.010000005 is a change of 5e-7 and ends the loop at the default 1e-6.
        if (sigma0 <= sigmaLimit || std::fabs(sigma0 - previous) / previous <= convergence)
            return true;
        previous = sigma0;
        if (++iteration >= maxIterations)
            return false;
    }
}

bool CSinOri::ComputeResiduals() {
    const size_t n = groundPoints.size();
    if (n == 0 || photoPoints.size() != n)
        return false;
    // When a point cannot be projected, the residuals before it are already filled in but
    // residualRms keeps its former value.
    residuals.assign(n, CXYZ());
    double sx = 0.0, sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        CXYZ q;
        if (!Project(groundPoints[i], q))
            return false;
        q.Set(q.x - photoPoints[i].x, q.y - photoPoints[i].y, 0.0);
        q.name = photoPoints[i].name;
        sx += q.x * q.x;
        sy += q.y * q.y;
        residuals[i] = q;
    }
    residualRms = CXYZ(std::sqrt(sx / n), std::sqrt(sy / n), 0.0);
    return true;
}

bool CSinOri::StartFromDlt() {
    CDlt dlt;
    if (!dlt.SetPoints(groundPoints, photoPoints, principalDistance) || !dlt.Solve2D())
        return false;
    centre = dlt.projectionCentre;
    rotation = dlt.rotation;
    angles = CWPK();
    // Adjust iterates on the angles, so the rotation found by the DLT is also expressed in the
    // current angle type.
    rotation.ToAngles(angleType, angles);
    return true;
}

bool CSinOri::Run() {
    const size_t n = groundPoints.size();
    if (n < 4 || photoPoints.size() != n)
        return false;
    // Each trial turns these untouched coordinates, so rounding does not build up over the 512
    // trials.
    const std::vector<CXYZ> given = groundPoints;
    const double kPi = 3.141592653589793;
    // Steps of 45 degrees; -180 is left out because it is the same turn as 180.
    const double table[8] = {0, 45, -45, 90, -90, 135, -135, 180};
    auto turnPoints = [&](const CRot& r0) {
        for (size_t i = 0; i < n; ++i)
            r0.RotateVector(given[i], groundPoints[i]);
    };

    double best = DBL_MAX;
    int bestA = -1, bestB = -1, bestK = -1;
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            for (int k = 0; k < 8; ++k) {
                CRot r0;
                r0.FromAngles(angleType, CWPK(table[a] * kPi / 180, table[b] * kPi / 180,
                                              table[k] * kPi / 180));
                turnPoints(r0);
                ClearResults();
                if (StartFromDlt() && Adjust() && ComputeResiduals()) {
                    const double e = std::hypot(residualRms.x, residualRms.y);
                    // The strict comparison keeps the first of equally good trials and never
                    // accepts a NaN.
                    if (e < best) {
                        best = e;
                        bestA = a, bestB = b, bestK = k;
                    }
                }
            }
        }
    }
    auto fail = [&] {
        groundPoints = given;
        ClearResults();
        return false;
    };
    if (bestA < 0)
        return fail();

    CRot r0;
    r0.FromAngles(kRotXYZ, CWPK(table[bestA] * kPi / 180, table[bestB] * kPi / 180,
                                table[bestK] * kPi / 180));
    turnPoints(r0);
    // The members now hold the outcome of the last trial, not the best one, so the best attitude
    // is solved again from its start values.
    ClearResults();
    if (!StartFromDlt() || !Adjust())
        return fail();

    groundPoints = given;
    // The solution satisfies R'(r0 P - X') = R' r0 (P - r0^T X'). In the given frame the centre is
    // therefore r0^T X' and the rotation R' r0. Both calls write their result onto their own
    // input.
    CRot back = r0;
    back.Transpose();
    back.RotateVector(centre, centre);
    rotation.Multiply(r0, rotation);
    angles = CWPK();
    rotation.ToAngles(angleType, angles);
    // Needs the given ground points and the solution turned back, as the two must be in the same
    // frame.
    if (!ComputeResiduals())
        return fail();
    state = 1;
    return true;
}
