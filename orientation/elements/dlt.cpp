/*
 * Fits the mapping from ground to photo coordinates by linear least squares and reads the camera's
 * position and attitude out of the result. SetPoints pairs the two point lists; Solve3D and
 * Solve2D each clear the old solution, fit, derive the camera and end with the residuals, by which
 * Solve chooses between them. SolveWithDistortion starts from Solve3D and refits until the
 * standard error settles. The solvers write the same members, so a later solution replaces an
 * earlier one, and the size of parameters tells GroundToImage which formula applies.
 */
#include "orientation/elements/dlt.h"

#include <cfloat>
#include <cmath>

#include "lsq/least_squares.h"
#include "orientation/elements/element_messages.h"

namespace {

bool AllFinite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// Enters one observation row: coefficients in column order, the constant last.
void AddRow(CLeastSq& solver, std::initializer_list<double> coefficients, double constant) {
    // After the loop col equals the number of coefficients, which is the column of the constant,
    // so the list must hold exactly one value per unknown of the solver.
    int col = 0;
    for (double c : coefficients)
        solver.SetCoef(col++, c);
    solver.SetCoef(col, constant);
}

}  // namespace

void CDlt::Reset() {
    groundPoints.clear();
    imagePoints.clear();
    givenPrincipalDistance = 0.0;
    ResetSolution();
    maxIterations = 60;
    relativeChangeLimit = 1e-6;
    sigmaLimit = 1e-12;
    methodText.clear();
}

// The iteration limits and the method text stay as well, so solvers can run one after another
// under the same settings.
void CDlt::ResetSolution() {
    parameters.clear();
    residuals.clear();
    principalPoint.Clear();
    principalDistance = 0.0;
    principalDistanceX = 0.0;
    principalDistanceY = 0.0;
    projectionCentre.Clear();
    angles = CWPK();
    rotation.SetIdentity();
    distortion.Reset();
    rms = CXYZ();
}

// The point arrays are public and are read in pairs by index, so their sizes are compared before
// each use. The minimum follows from two rows per point: 11 unknowns need 6 points (12 rows), 8
// unknowns need 4.
bool CDlt::EqualCounts(size_t minimum) const {
    return groundPoints.size() == imagePoints.size() && groundPoints.size() >= minimum;
}

double CDlt::RmsLength() const {
    return std::sqrt(rms.x * rms.x + rms.y * rms.y);
}

// The old pairs are dropped first, even if the call then fails; with 1 to 3 pairs the new ones
// stay stored, but the principal distance keeps its former value. Ground points that share a name
// are each paired with the same image point.
bool CDlt::SetPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& image,
                     double principal) {
    groundPoints.clear();
    imagePoints.clear();
    groundPoints.reserve(ground.size());
    imagePoints.reserve(ground.size());
    for (const CXYZ& g : ground) {
        for (const CXYZ& p : image) {
            if (p.name == g.name) {
                groundPoints.push_back(g);
                imagePoints.push_back(p);
                break;
            }
        }
    }
    const size_t n = groundPoints.size();
    if (n == 0) {
        methodText =
            platform::LoadString(elements_text::kTiePointsNotMeasured, elements_text::kTexts);
        return false;
    }
    if (n < 4) {
        methodText =
            platform::LoadString(elements_text::kPointsInsufficient, elements_text::kTexts);
        return false;
    }
    givenPrincipalDistance = principal;
    return true;
}

// On failure only the parameters are emptied. Members derived before the failing step keep their
// values, so the parameter count is what tells whether a solution exists.
bool CDlt::Solve3D() {
    ResetSolution();
    if (!EqualCounts(6))
        return false;
    const int n = static_cast<int>(groundPoints.size());
    CLeastSq solver(2 * n, 11);
    for (int i = 0; i < n; ++i) {
        const CXYZ& g = groundPoints[i];
        const double x = imagePoints[i].x, y = imagePoints[i].y;
        // The fraction for x is multiplied by its denominator and sorted by unknowns, which makes
        // it linear, so no start values are needed. With X = 2 and x = 3 the column of L9 gets -6.
        AddRow(solver, {g.x, g.y, g.z, 1, 0, 0, 0, 0, -x * g.x, -x * g.y, -x * g.z}, x);
        AddRow(solver, {0, 0, 0, 0, g.x, g.y, g.z, 1, -y * g.x, -y * g.y, -y * g.z}, y);
    }
    if (!solver.SolveWithTiming())
        return false;
    parameters.resize(11);
    for (int j = 0; j < 11; ++j)
        parameters[j] = solver.GetSolution(j);
    // The order matters: the distances need the principal point, and the rotation needs the point,
    // the distances and the projection centre.
    if (!ComputePrincipalPoint() || !ComputePrincipalDistance() || !ComputeProjectionCentre() ||
        !ComputeRotation()) {
        parameters.clear();
        return false;
    }
    ComputeResiduals();
    return true;
}

// L9 to L11 are a multiple of the third rotation row, and L1 to L3 mix that row, weighted by x0,
// with the first row, weighted by the principal distance. The rows are perpendicular, so the
// product with L9 to L11 divided by their squared length leaves x0 alone; y0 follows likewise from
// L5 to L7.
bool CDlt::ComputePrincipalPoint() {
    if (parameters.size() != 11)
        return false;
    const std::vector<double>& L = parameters;
    const double l = L[8] * L[8] + L[9] * L[9] + L[10] * L[10];
    if (l == 0.0)
        return false;
    principalPoint.x = (L[0] * L[8] + L[1] * L[9] + L[2] * L[10]) / l;
    principalPoint.y = (L[4] * L[8] + L[5] * L[9] + L[6] * L[10]) / l;
    principalPoint.z = 0.0;
    return AllFinite({principalPoint.x, principalPoint.y});
}

// Reads the principal point, so ComputePrincipalPoint must have run on the same parameters. The
// scaled squared length of L1 to L3 is x0 squared plus cx squared: a quotient of 25 with x0 = 3
// leaves 16, so cx = 4.
bool CDlt::ComputePrincipalDistance() {
    if (parameters.size() != 11)
        return false;
    const std::vector<double>& L = parameters;
    const double l = L[8] * L[8] + L[9] * L[9] + L[10] * L[10];
    if (l == 0.0)
        return false;
    const double x0 = principalPoint.x, y0 = principalPoint.y;
    const double qx = (L[0] * L[0] + L[1] * L[1] + L[2] * L[2]) / l - x0 * x0;
    const double qy = (L[4] * L[4] + L[5] * L[5] + L[6] * L[6]) / l - y0 * y0;
    // A non-positive radicand has no principal distance: a solution of noise, not of a camera.
    if (!(qx > 0.0) || !(qy > 0.0) || !AllFinite({qx, qy}))
        return false;
    principalDistanceX = std::sqrt(qx);
    principalDistanceY = std::sqrt(qy);
    principalDistance = (principalDistanceX + principalDistanceY) / 2.0;
    return true;
}

// At the projection centre both numerators and the denominator vanish together. That gives three
// equations for three unknowns; the constant 1 of the denominator moves to the right side as -1.
bool CDlt::ComputeProjectionCentre() {
    if (parameters.size() != 11)
        return false;
    const std::vector<double>& L = parameters;
    CLeastSq solver(3, 3);
    AddRow(solver, {L[0], L[1], L[2]}, -L[3]);
    AddRow(solver, {L[4], L[5], L[6]}, -L[7]);
    AddRow(solver, {L[8], L[9], L[10]}, -1.0);
    if (!solver.SolveWithTiming())
        return false;
    projectionCentre.Set(solver.GetSolution(0), solver.GetSolution(1), solver.GetSolution(2));
    return AllFinite({projectionCentre.x, projectionCentre.y, projectionCentre.z});
}

bool CDlt::ComputeRotation() {
    if (parameters.size() != 11 || groundPoints.empty())
        return false;
    if (!(principalDistanceX > 0.0) || !(principalDistanceY > 0.0))
        return false;
    const std::vector<double>& L = parameters;
    const double l = L[8] * L[8] + L[9] * L[9] + L[10] * L[10];
    if (l == 0.0)
        return false;
    const double x0 = principalPoint.x, y0 = principalPoint.y;
    // The factor e scales L9 to L11 to unit length. Rows one and two then follow by taking out the
    // share of the principal point and dividing by the principal distance. The sign of e is not
    // fixed by the parameters, hence a function that can run twice.
    auto build = [&](double e) {
        rotation.r31 = e * L[8];
        rotation.r32 = e * L[9];
        rotation.r33 = e * L[10];
        rotation.r11 = -(e * L[0] - rotation.r31 * x0) / principalDistanceX;
        rotation.r12 = -(e * L[1] - rotation.r32 * x0) / principalDistanceX;
        rotation.r13 = -(e * L[2] - rotation.r33 * x0) / principalDistanceX;
        rotation.r21 = -(e * L[4] - rotation.r31 * y0) / principalDistanceY;
        rotation.r22 = -(e * L[5] - rotation.r32 * y0) / principalDistanceY;
        rotation.r23 = -(e * L[6] - rotation.r33 * y0) / principalDistanceY;
    };
    build(-1.0 / std::sqrt(l));
    CXYZ0 mean;
    for (const CXYZ& g : groundPoints)
        mean += g;
    mean /= static_cast<double>(groundPoints.size());
    double u, v, w;
    // The mean control point is taken into the camera system to read its depth w. Rebuilding with
    // the other sign negates all nine elements, so w = 5 would become -5.
    rotation.Transform(mean.x - projectionCentre.x, mean.y - projectionCentre.y,
                       mean.z - projectionCentre.z, u, v, w);
    // The camera looks along its negative z axis: the control points must lie in front. (A test
    // against -c would depend on the ground unit and flip a correct matrix.)
    if (w >= 0.0)
        build(1.0 / std::sqrt(l));
    angles = CWPK();
    return rotation.ToAngles(kRotXYZ, angles) != 0;
}

// Heights do not enter this fit; they matter only in the decomposition, through their mean. With
// exactly 4 points there are 8 rows for 8 unknowns and no redundancy.
bool CDlt::Solve2D() {
    ResetSolution();
    if (!EqualCounts(4))
        return false;
    const int n = static_cast<int>(groundPoints.size());
    CLeastSq solver(2 * n, 8);
    for (int i = 0; i < n; ++i) {
        const CXYZ& g = groundPoints[i];
        const double x = imagePoints[i].x, y = imagePoints[i].y;
        AddRow(solver, {g.x, g.y, 1, 0, 0, 0, -x * g.x, -x * g.y}, x);
        AddRow(solver, {0, 0, 0, g.x, g.y, 1, -y * g.x, -y * g.y}, y);
    }
    if (!solver.SolveWithTiming())
        return false;
    parameters.resize(8);
    for (int j = 0; j < 8; ++j)
        parameters[j] = solver.GetSolution(j);
    // Eight parameters do not yield the camera constants here, so the given distance serves both
    // axes. It must be set before the decomposition, which reads principalDistance.
    principalDistance = principalDistanceX = principalDistanceY = givenPrincipalDistance;
    principalPoint.Clear();
    if (!DecomposePlaneProjective()) {
        parameters.clear();
        return false;
    }
    ComputeResiduals();
    return true;
}

// The image-to-plane transformation X = (a1 x + a2 y + a3) / (a7 x + a8 y + 1), Y likewise
// with a4 .. a6, of a camera R, X0 over the plane Z = Zm gives
//   a7 = -tan(phi) / (c cos(omega)),  a8 = tan(omega) / c,
//   a3 = X0 + H m13 / m33,  a6 = Y0 + H m23 / m33   (H = Zm - Z0, M = R transposed),
// and, with B = (a1 - a3 a7, a2 - a3 a8; a4 - a6 a7, a5 - a6 a8),
//   B^-1 = s A Rz(kappa),  A = (cos phi, 0; sin omega sin phi, cos omega),  s = -m33 c / H,
// the top-left block of R, since B is a multiple of the Schur complement of m33 in M. Kappa
// and the height follow from A^-1 B^-1 without dividing by sin(omega) or tan(omega), so a level
// image (omega = 0 or phi = 0) decomposes like any other.
bool CDlt::DecomposePlaneProjective() {
    if (!EqualCounts(4))
        return false;
    const int n = static_cast<int>(groundPoints.size());
    const double c = principalDistance;
    double zm = 0.0;
    for (const CXYZ& g : groundPoints)
        zm += g.z;
    zm /= n;

    // A second fit with the roles exchanged, from image to plane, because the formulas above are
    // stated for that direction. The stored parameters are neither read nor changed.
    CLeastSq solver(2 * n, 8);
    for (int i = 0; i < n; ++i) {
        const double X = groundPoints[i].x, Y = groundPoints[i].y;
        const double x = imagePoints[i].x, y = imagePoints[i].y;
        AddRow(solver, {x, y, 1, 0, 0, 0, -X * x, -X * y}, X);
        AddRow(solver, {0, 0, 0, x, y, 1, -Y * x, -Y * y}, Y);
    }
    if (!solver.SolveWithTiming())
        return false;
    double a[8];
    for (int j = 0; j < 8; ++j)
        a[j] = solver.GetSolution(j);

    // Omega comes first because the formula for phi contains its cosine. Both angles come from
    // atan and so lie between -90 and 90 degrees, which keeps the cosines used as divisors below
    // positive.
    const double omega = std::atan(a[7] * c);
    const double phi = std::atan(-a[6] * c * std::cos(omega));
    const double co = std::cos(omega), so = std::sin(omega);
    const double cp = std::cos(phi), sp = std::sin(phi);

    const double b11 = a[0] - a[2] * a[6], b12 = a[1] - a[2] * a[7];
    const double b21 = a[3] - a[5] * a[6], b22 = a[4] - a[5] * a[7];
    // A zero determinant means the transformation collapses the plane to a line or a point, and
    // there is no inverse to decompose.
    const double det = b11 * b22 - b12 * b21;
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double g11 = b22 / det, g12 = -b12 / det, g21 = -b21 / det, g22 = b11 / det;
    // W = A^-1 G = s Rz(kappa).
    const double w11 = g11 / cp, w12 = g12 / cp;
    // A is lower triangular, so W is found by forward substitution: its first row must be ready
    // before the second can use it.
    const double w21 = (g21 - so * sp * w11) / co, w22 = (g22 - so * sp * w12) / co;
    // Sum and difference use all four elements, which evens out small deviations from a pure
    // rotation. For W = (3, -4; 4, 3) they are 6 and 8, giving kappa of about 53.13 degrees and s
    // = 10 / 2 = 5.
    const double kappa = std::atan2(w21 - w12, w11 + w22);
    const double s = std::hypot(w11 + w22, w21 - w12) / 2.0;
    if (!(s > 0.0) || !std::isfinite(s))
        return false;

    const double m33 = co * cp;
    // With a positive c the height difference is negative and the camera ends up above the plane:
    // m33 = 1, c = 100 and s = 0.1 give h = -1000, and a mean height of 50 gives Z0 = 1050.
    const double h = -m33 * c / s;  // Zm - Z0
    const double sk = std::sin(kappa), ck = std::cos(kappa);
    const double m13 = so * sk - co * sp * ck;
    const double m23 = so * ck + co * sp * sk;
    const double x0 = a[2] - h * m13 / m33;
    const double y0 = a[5] - h * m23 / m33;
    const double z0 = zm - h;
    if (!AllFinite({omega, phi, kappa, x0, y0, z0}))
        return false;

    projectionCentre.Set(x0, y0, z0);
    angles.Set(omega, phi, kappa);
    rotation.FromAngles(kRotXYZ, angles);
    return true;
}

// The type and the point count are checked before Solve3D runs, because that call resets the
// distortion even when it fails later.
bool CDlt::SolveWithDistortion(int type) {
    if (type < 1 || type > 3 || !EqualCounts(8)) {
        parameters.clear();
        return false;
    }
    if (!Solve3D())
        return false;
    // Must follow Solve3D, which resets the distortion. The coefficients start at zero, so the 3D
    // solution is the starting point.
    distortion.SetType(type);
    distortion.coef.fill(0.0);
    const int nDist = distortion.GetCoefCount();
    const int nUnk = 11 + nDist;
    const int n = static_cast<int>(groundPoints.size());
    // With this start the relative change of the first pass is 1, so with the default limits that
    // pass can end the loop only through the absolute limit.
    double previous = DBL_MAX;
    for (int iteration = 0;; ++iteration) {
        CLeastSq solver(2 * n, nUnk);
        const std::vector<double>& L = parameters;
        for (int i = 0; i < n; ++i) {
            const double X = groundPoints[i].x, Y = groundPoints[i].y, Z = groundPoints[i].z;
            const double x = imagePoints[i].x, y = imagePoints[i].y;
            // The denominator comes from the parameters of the previous pass. Dividing each row by
            // it turns the multiplied-out equation back into a difference in photo units, which is
            // what the distortion terms are measured in.
            const double d = L[8] * X + L[9] * Y + L[10] * Z + 1.0;
            // Distortion is expressed about the principal point, which moves with each pass; that
            // is why it is recomputed inside the loop.
            const double dx = x - principalPoint.x, dy = y - principalPoint.y;
            const double r2 = dx * dx + dy * dy, r4 = r2 * r2, r6 = r4 * r2, r8 = r4 * r4;
            double xd[5] = {}, yd[5] = {};
            // The distortion terms are a correction added to the measured point to match the
            // undistorted projection, so they are negative on the left side. For dx = 3 and dy =
            // 4, r2 is 25 and the first column gets -75 in the x row and -100 in the y row. Type 1
            // has four radial terms, type 2 two radial and two tangential, type 3 three radial and
            // two tangential.
            switch (type) {
                case 1:
                    xd[0] = -r2 * dx, xd[1] = -r4 * dx, xd[2] = -r6 * dx, xd[3] = -r8 * dx;
                    yd[0] = -r2 * dy, yd[1] = -r4 * dy, yd[2] = -r6 * dy, yd[3] = -r8 * dy;
                    break;
                case 2:
                    xd[0] = -r2 * dx, xd[1] = -r4 * dx;
                    xd[2] = -(2 * dx * dx + r2), xd[3] = -2 * dx * dy;
                    yd[0] = -r2 * dy, yd[1] = -r4 * dy;
                    yd[2] = -2 * dx * dy, yd[3] = -(2 * dy * dy + r2);
                    break;
                default:
                    xd[0] = -r2 * dx, xd[1] = -r4 * dx, xd[2] = -r6 * dx;
                    xd[3] = -(2 * dx * dx + r2), xd[4] = -2 * dx * dy;
                    yd[0] = -r2 * dy, yd[1] = -r4 * dy, yd[2] = -r6 * dy;
                    yd[3] = -2 * dx * dy, yd[4] = -(2 * dy * dy + r2);
                    break;
            }
            const double xRow[11] = {X / d, Y / d, Z / d,      1 / d,      0,         0,
                                     0,     0,     -x * X / d, -x * Y / d, -x * Z / d};
            const double yRow[11] = {0,     0,     0,          0,          X / d,     Y / d,
                                     Z / d, 1 / d, -y * X / d, -y * Y / d, -y * Z / d};
            for (int j = 0; j < 11; ++j)
                solver.SetCoef(j, xRow[j]);
            for (int j = 0; j < nDist; ++j)
                solver.SetCoef(11 + j, xd[j]);
            // No row number is passed to the solver, so the x row is entered whole, with its
            // constant last, before the y row begins.
            solver.SetCoef(nUnk, x / d);
            for (int j = 0; j < 11; ++j)
                solver.SetCoef(j, yRow[j]);
            for (int j = 0; j < nDist; ++j)
                solver.SetCoef(11 + j, yd[j]);
            solver.SetCoef(nUnk, y / d);
        }
        if (!solver.SolveWithTiming()) {
            parameters.clear();
            return false;
        }
        for (int j = 0; j < 11; ++j)
            parameters[j] = solver.GetSolution(j);
        for (int j = 0; j < nDist; ++j)
            distortion.coef[j] = solver.GetSolution(11 + j);
        if (!ComputePrincipalPoint()) {
            parameters.clear();
            return false;
        }
        const double s = solver.GetSigma0();
        // The absolute limit is tested first: a standard error of 0 stops here and never becomes
        // the divisor of a later pass. A change from 0.01 to 0.010000005 is 5e-7 of the old value
        // and counts as settled by default.
        if (s <= sigmaLimit || std::fabs(s - previous) / previous <= relativeChangeLimit)
            break;
        previous = s;
        // Reached only without convergence, so a last permitted pass that settles still succeeds.
        if (iteration + 1 >= maxIterations) {
            parameters.clear();
            distortion.Reset();
            return false;
        }
    }
    if (!ComputePrincipalPoint() || !ComputePrincipalDistance() || !ComputeProjectionCentre() ||
        !ComputeRotation()) {
        parameters.clear();
        return false;
    }
    ComputeResiduals();
    return true;
}

bool CDlt::Solve() {
    const size_t n = groundPoints.size();
    if (n == 0) {
        methodText =
            platform::LoadString(elements_text::kTiePointsNotMeasured, elements_text::kTexts);
        return false;
    }
    if (n < 4) {
        methodText =
            platform::LoadString(elements_text::kPointsInsufficient, elements_text::kTexts);
        return false;
    }
    double best = DBL_MAX;
    int choice = 0;
    if (Solve3D() && RmsLength() < best) {
        best = RmsLength();
        choice = 3;
    }
    // Solve2D overwrites the members of the 3D solution even if it loses; only the RMS kept in
    // best survives for the comparison.
    if (Solve2D() && RmsLength() < best)
        choice = 2;
    if (choice == 0)
        return false;
    // The members now hold the result of the 2D attempt, so the chosen model is solved once more
    // to bring its solution back.
    const bool solved = choice == 3 ? Solve3D() : Solve2D();
    if (!solved) {
        methodText =
            platform::LoadString(elements_text::kOrientationIncomplete, elements_text::kTexts);
        return false;
    }
    // Below 6 points only the 2D model can have been solved, so the count alone decides this text.
    if (n < 6)
        methodText = platform::LoadString(elements_text::kDlt2DFewPoints, elements_text::kTexts);
    else if (parameters.size() == 8)
        methodText = platform::LoadString(elements_text::kDlt2DPlane, elements_text::kTexts);
    else
        methodText = platform::LoadString(elements_text::kDlt3D, elements_text::kTexts);
    return true;
}

bool CDlt::GroundToImage(const CXYZ& ground, CXYZ& image, bool applyDistortion,
                         double tolerance) const {
    const std::vector<double>& L = parameters;
    const double X = ground.x, Y = ground.y, Z = ground.z;
    double x, y;
    if (L.size() == 8) {
        const double d = L[6] * X + L[7] * Y + 1.0;
        if (d == 0.0)
            return false;
        x = (L[0] * X + L[1] * Y + L[2]) / d;
        y = (L[3] * X + L[4] * Y + L[5]) / d;
    } else if (L.size() == 11) {
        const double d = L[8] * X + L[9] * Y + L[10] * Z + 1.0;
        if (d == 0.0)
            return false;
        x = (L[0] * X + L[1] * Y + L[2] * Z + L[3]) / d;
        y = (L[4] * X + L[5] * Y + L[6] * Z + L[7]) / d;
        if (applyDistortion) {
            double ox, oy;
            // The inversion takes the undistorted offset from the principal point and yields the
            // correction to add, because the model itself is defined on measured positions.
            if (!distortion.Invert(x - principalPoint.x, y - principalPoint.y, tolerance, ox, oy))
                return false;
            x += ox;
            y += oy;
        }
    } else {
        return false;
    }
    // Copying the ground point first carries its name over. On the failing paths above, the output
    // is left as it was.
    image = ground;
    image.Set(x, y, 0.0);
    return true;
}

bool CDlt::ComputeResiduals() {
    if ((parameters.size() != 8 && parameters.size() != 11) || !EqualCounts(1))
        return false;
    const size_t n = groundPoints.size();
    residuals.assign(n, CXYZ());
    rms = CXYZ();
    double sx = 0.0, sy = 0.0;
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        CXYZ q;
        // The distortion is included so that the residuals compare with the measured, distorted
        // positions; for 8 parameters the flag has no effect.
        if (GroundToImage(groundPoints[i], q, true, 1e-12)) {
            CXYZ r = q;
            r.Set(q.x - imagePoints[i].x, q.y - imagePoints[i].y, 0.0);
            r.name = imagePoints[i].name;
            sx += r.x * r.x;
            sy += r.y * r.y;
            ++count;
            residuals[i] = r;
        } else {
            residuals[i].name = groundPoints[i].name;
            residuals[i].mark = -1;
        }
    }
    if (count == 0)
        return false;
    // The mean runs over the projected points only: x residuals of 3 and 4 with a third point
    // failing give sqrt(25 / 2), about 3.54.
    rms.Set(std::sqrt(sx / count), std::sqrt(sy / count), 0.0);
    return true;
}
