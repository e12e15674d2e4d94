/*
 * Solves the projection from ground points to image points as a direct linear transformation and
 * derives the camera's orientation from it. The size of params selects the form throughout: 11 for
 * the spatial transformation, 8 for the planar one, empty for no solution. SetPoints or the point
 * lists must be filled first; then a solver fits params, derives principal point, distance, centre
 * and rotation, and ends with ComputeResiduals. Solve chooses between the linear and planar fits,
 * while SolveConstrained and SolveWithDistortion start from such a fit and iterate. Each fit
 * overwrites the same result members.
 */
#include "calib/core/dlt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "calib/core/orientation_support.h"
#include "lsq/least_squares.h"

namespace lensfit {

namespace {

// Stops on a small enough sum or on a small relative change: 2.0 after 2.000001 changes by 5e-7,
// within a tolerance of 1e-6. Callers start previous at DBL_MAX, which makes the first relative
// change about 1, so with that tolerance a first pass can end the loop through sigmaLimit alone.
bool Converged(double sigma, double previous, double sigmaLimit, double tolerance) {
    return sigma <= sigmaLimit || std::fabs(sigma - previous) / previous <= tolerance;
}

}  // namespace

void CDlt::Reset() {
    groundPoints.clear();
    imagePoints.clear();
    focalLength = 0.0;
    maxIterations = 60;
    tolerance = 1e-6;
    sigmaLimit = 1e-12;
    ResetSolution();
}

// Clears what a solve produces but keeps its input: the points, the focal length and the iteration
// limits. The distortion is reset too, so a model must be set after any call that comes through
// here.
void CDlt::ResetSolution() {
    params.clear();
    principalPoint.Clear();
    principalDistance = 0.0;
    principalDistanceX = 0.0;
    principalDistanceY = 0.0;
    projectionCentre.Clear();
    angles = CWPK();
    rot.SetIdentity();
    distortion.Reset();
    residuals.clear();
    rms.Clear();
    name.clear();
}

int CDlt::MatchPointsByName(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& image) {
    return PairFirstByName(ground, image, groundPoints, imagePoints);
}

bool CDlt::SetPoints(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& image,
                     double focal) {
    // Pairing writes to the point lists before the count is checked, so a refusal still affects
    // them, while focalLength keeps its former value.
    if (MatchPointsByName(ground, image) < 4)
        return false;
    focalLength = focal;
    return true;
}

// Emptying params is what marks the solution as unusable: GroundToImage and the Compute methods
// refuse that size. Other members may still hold partial results.
bool CDlt::Fail() {
    params.clear();
    return false;
}

// The order matters: the distances use the principal point, and the rotation uses the principal
// point, the distances and the projection centre.
bool CDlt::DeriveAll() {
    return ComputePrincipalPoint() && ComputePrincipalDistance() && ComputeProjectionCentre() &&
           ComputeRotation();
}

// Tries both fits and keeps the one with the smaller rms; on a tie the linear one wins. The planar
// attempt overwrites the linear result, so a linear winner has to be solved again. With four or
// five points SolveLinear refuses and the planar fit decides alone.
bool CDlt::Solve() {
    if (groundPoints.size() < 4)
        return false;
    const bool linear = SolveLinear();
    const double linearRms = linear ? rms.Length() : DBL_MAX;
    const bool planar = SolvePlanar();
    if (planar && (!linear || rms.Length() < linearRms))
        return SolvePlanar();
    if (linear)
        return SolveLinear();
    return false;
}

// Needs six points: each gives two rows, so six give 12 rows for the 11 unknowns, where five would
// give 10.
bool CDlt::SolveLinear() {
    ResetSolution();
    const size_t n = groundPoints.size();
    if (n < 6 || n != imagePoints.size())
        return false;
    CLeastSq lsq(11);
    for (size_t i = 0; i < n; ++i) {
        const CXYZ& g = groundPoints[i];
        const double x = imagePoints[i].x;
        const double y = imagePoints[i].y;
        // The projection x = (L0 X + L1 Y + L2 Z + L3) / (L8 X + L9 Y + L10 Z + 1) is multiplied
        // by its denominator, which makes it linear in L. The last entry is the right-hand side.
        AddRow(lsq, {g.x, g.y, g.z, 1, 0, 0, 0, 0, -x * g.x, -x * g.y, -x * g.z, x});
        AddRow(lsq, {0, 0, 0, 0, g.x, g.y, g.z, 1, -y * g.x, -y * g.y, -y * g.z, y});
    }
    if (!lsq.SolveWithTiming())
        return Fail();
    params.resize(11);
    for (int i = 0; i < 11; ++i)
        params[static_cast<size_t>(i)] = lsq.GetSolution(i);
    // A projection that fails for a control point leaves no usable rms either.
    if (!DeriveAll() || !ComputeResiduals())
        return Fail();
    return true;
}

// Leaves ground z out of the fit, which suits points in one level plane and brings the unknowns
// down to 8, so four points suffice. Eight parameters cannot yield the camera constants here, so
// the given focal length and a principal point at the origin are used.
bool CDlt::SolvePlanar() {
    ResetSolution();
    const size_t n = groundPoints.size();
    if (n < 4 || n != imagePoints.size())
        return false;
    CLeastSq lsq(8);
    for (size_t i = 0; i < n; ++i) {
        const CXYZ& g = groundPoints[i];
        const double x = imagePoints[i].x;
        const double y = imagePoints[i].y;
        AddRow(lsq, {g.x, g.y, 1, 0, 0, 0, -x * g.x, -x * g.y, x});
        AddRow(lsq, {0, 0, 0, g.x, g.y, 1, -y * g.x, -y * g.y, y});
    }
    if (!lsq.SolveWithTiming())
        return Fail();
    params.resize(8);
    for (int i = 0; i < 8; ++i)
        params[static_cast<size_t>(i)] = lsq.GetSolution(i);
    // Must be set before OrientFromPlaneProjective, which reads principalDistance.
    principalDistance = focalLength;
    principalDistanceX = focalLength;
    principalDistanceY = focalLength;
    principalPoint.x = 0.0;
    principalPoint.y = 0.0;
    if (!OrientFromPlaneProjective() || !ComputeResiduals())
        return Fail();
    return true;
}

// L0 to L2 are a mix of the first and third rotation rows, and L8 to L10 are the scaled third row.
// Those rows are perpendicular, so the dot product isolates the offset. With L8 to L10 = (0, 0,
// -0.01) and L2 = -0.005, d is 0.0001 and x is 0.5. A zero d means there is no perspective to
// derive it from.
bool CDlt::ComputePrincipalPoint() {
    if (params.size() != 11)
        return false;
    const std::vector<double>& L = params;
    const double d = L[8] * L[8] + L[9] * L[9] + L[10] * L[10];
    if (d == 0.0)
        return false;
    principalPoint.x = (L[0] * L[8] + L[1] * L[9] + L[2] * L[10]) / d;
    principalPoint.y = (L[4] * L[8] + L[5] * L[9] + L[6] * L[10]) / d;
    return true;
}

bool CDlt::ComputePrincipalDistance() {
    if (params.size() != 11)
        return false;
    const std::vector<double>& L = params;
    const double d = L[8] * L[8] + L[9] * L[9] + L[10] * L[10];
    if (d == 0.0)
        return false;
    const double x0 = principalPoint.x;
    const double y0 = principalPoint.y;
    // The squared length of the row over d is the squared offset plus the squared distance, so the
    // offset is taken off: 2500.25 with x0 = 0.5 leaves 2500, a distance of 50.
    // ComputePrincipalPoint must therefore have run on the same params.
    principalDistanceX = std::sqrt((L[0] * L[0] + L[1] * L[1] + L[2] * L[2]) / d - x0 * x0);
    principalDistanceY = std::sqrt((L[4] * L[4] + L[5] * L[5] + L[6] * L[6]) / d - y0 * y0);
    principalDistance = (principalDistanceX + principalDistanceY) / 2.0;
    return true;
}

// The projection centre is the one point where both numerators and the denominator vanish, which
// gives three equations in X, Y and Z.
bool CDlt::ComputeProjectionCentre() {
    if (params.size() != 11)
        return false;
    const std::vector<double>& L = params;
    CLeastSq lsq(3);
    AddRow(lsq, {L[0], L[1], L[2], -L[3]});
    AddRow(lsq, {L[4], L[5], L[6], -L[7]});
    AddRow(lsq, {L[8], L[9], L[10], -1.0});
    if (!lsq.SolveWithTiming())
        return false;
    projectionCentre.x = lsq.GetSolution(0);
    projectionCentre.y = lsq.GetSolution(1);
    projectionCentre.z = lsq.GetSolution(2);
    return true;
}

bool CDlt::ComputeRotation() {
    if (params.size() != 11 || groundPoints.empty())
        return false;
    const std::vector<double>& L = params;
    const double d = L[8] * L[8] + L[9] * L[9] + L[10] * L[10];
    if (d == 0.0)
        return false;
    const double x0 = principalPoint.x;
    const double y0 = principalPoint.y;
    const double cx = principalDistanceX;
    const double cy = principalDistanceY;
    // Undoes the scale e and the principal point offset to recover the rotation rows from the
    // parameters.
    auto rows = [&](double e) {
        CRot r;
        for (int j = 0; j < 3; ++j) {
            const double r3 = e * L[static_cast<size_t>(8 + j)];
            r.at(2, j) = r3;
            r.at(0, j) = -(e * L[static_cast<size_t>(j)] - x0 * r3) / cx;
            r.at(1, j) = -(e * L[static_cast<size_t>(4 + j)] - y0 * r3) / cy;
        }
        return r;
    };
    // d is a squared length and loses the sign of the scale, so one sign is tried first and tested
    // below.
    rot = rows(-1.0 / std::sqrt(d));
    // The control points must lie in front of the camera (negative camera z).
    CXYZ centroid;
    for (const CXYZ& g : groundPoints)
        centroid += g;
    centroid /= static_cast<double>(groundPoints.size());
    // Reversing e negates the whole matrix. If the centroid comes out at camera z = 800 with a
    // distance of 50, 800 > -50 holds and the other sign puts it at -800. The test uses the
    // centroid, not each point.
    if (rot.MultiplyPoint(centroid - projectionCentre).z > -principalDistance)
        rot = rows(1.0 / std::sqrt(d));
    angles = CWPK();
    return rot.ToAngles(4, angles);
}

// Fits the opposite direction to SolvePlanar, from image to ground, and reads the tilt, heading
// and scale from those eight coefficients. It takes nothing from params, but principalDistance
// must be set. Ground z enters through its mean, the height of the assumed plane.
bool CDlt::OrientFromPlaneProjective() {
    const size_t n = groundPoints.size();
    if (n < 4 || n != imagePoints.size())
        return false;
    const double c = principalDistance;
    double zm = 0.0;
    CLeastSq lsq(8);
    for (size_t i = 0; i < n; ++i) {
        const CXYZ& g = groundPoints[i];
        const double x = imagePoints[i].x;
        const double y = imagePoints[i].y;
        zm += g.z;
        AddRow(lsq, {x, y, 1, 0, 0, 0, -g.x * x, -g.x * y, g.x});
        AddRow(lsq, {0, 0, 0, x, y, 1, -g.y * x, -g.y * y, g.y});
    }
    zm /= static_cast<double>(n);
    if (!lsq.SolveWithTiming())
        return false;
    double a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = lsq.GetSolution(i);

    // The denominator terms a[6] and a[7] carry the tilt: when both are 0 the view is vertical and
    // omega and phi are 0. Phi needs the cosine of omega, so omega comes first.
    const double omega = std::atan(a[7] * c);
    const double phi = std::atan(-c * a[6] * std::cos(omega));
    double kappa;
    double s;
    if (std::fabs(omega) <= 1e-12) {
        // The general terms divide by sin(omega) and tan(omega); at omega = 0 the
        // transformation's second column gives kappa and the scale directly.
        kappa = std::fabs(phi) <= 1e-12 ? std::atan2(-a[3], a[0]) : std::atan2(a[1], a[4]);
        s = std::cos(phi) * std::sqrt(a[1] * a[1] + a[4] * a[4]);
    } else {
        // With phi = 0, k is 0 and d is 1, so f and g reduce to a[0] and a[3] and the scale is the
        // length of that first column.
        const double f = a[1] * std::tan(phi) / std::sin(omega) + a[0];
        const double g = a[4] * std::tan(phi) / std::sin(omega) + a[3];
        const double k = std::tan(phi) / (std::cos(phi) * std::tan(omega));
        const double d = std::tan(phi) * std::tan(phi) + 1.0;
        if (std::fabs(phi) <= 1e-12)
            kappa = std::atan2(-a[3], a[0]);
        else
            kappa = std::atan2(-(d * g - k * f), g * k + d * f);
        s = std::sqrt((g * g + f * f) / (k * k + d * d));
    }
    // The scale times the distance gives the height above the mean plane: for a vertical view with
    // s = 20 and c = 50 the centre lies 1000 above zm.
    const double z0 = s * c * std::cos(omega) + zm;
    const double h = zm - z0;
    // a[2] and a[5] are the ground position of the image origin; the rest shifts it to the foot of
    // the projection centre. The shift is zero when omega and phi are 0.
    projectionCentre.x = a[2] - h * (std::sin(kappa) * std::tan(omega) / std::cos(phi) -
                                     std::cos(kappa) * std::tan(phi));
    projectionCentre.y = a[5] - h * (std::tan(omega) * std::cos(kappa) / std::cos(phi) +
                                     std::sin(kappa) * std::tan(phi));
    projectionCentre.z = z0;
    angles.Set(omega, phi, kappa);
    rot.FromAngles(4, angles);
    return true;
}

// Returns false for a zero denominator, an unsolved params or a distortion search that misses tol;
// out is written at the end, so it stays untouched then. The 8-parameter form ignores
// applyDistortion.
bool CDlt::GroundToImage(const CXYZ& ground, CXYZ& out, bool applyDistortion, double tol) const {
    const std::vector<double>& L = params;
    double x;
    double y;
    if (L.size() == 8) {
        const double n = L[6] * ground.x + L[7] * ground.y + 1.0;
        if (n == 0.0)
            return false;
        x = (L[0] * ground.x + L[1] * ground.y + L[2]) / n;
        y = (L[3] * ground.x + L[4] * ground.y + L[5]) / n;
    } else if (L.size() == 11) {
        const double n = L[8] * ground.x + L[9] * ground.y + L[10] * ground.z + 1.0;
        if (n == 0.0)
            return false;
        x = (L[0] * ground.x + L[1] * ground.y + L[2] * ground.z + L[3]) / n;
        y = (L[4] * ground.x + L[5] * ground.y + L[6] * ground.z + L[7]) / n;
        if (applyDistortion) {
            double dx;
            double dy;
            // The transformation gives the corrected position, while the image holds measured
            // ones. Undistort works about the principal point and returns measured minus
            // corrected, which is added back.
            if (!distortion.Undistort(x - principalPoint.x, y - principalPoint.y, tol, dx, dy))
                return false;
            x += dx;
            y += dy;
        }
    } else {
        return false;
    }
    out.name = ground.name;
    out.x = x;
    out.y = y;
    return true;
}

// Residuals are computed minus measured. The mean divides by the number of points, not by the
// redundancy: x residuals 0.003 and -0.004 give about 0.00354. The rms is set after all points
// have projected, so a failure midway gives no new one.
bool CDlt::ComputeResiduals() {
    const size_t n = groundPoints.size();
    if ((params.size() != 8 && params.size() != 11) || n == 0 || n != imagePoints.size())
        return false;
    residuals.assign(n, CXYZ());
    double sumX = 0.0;
    double sumY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        CXYZ projected;
        if (!GroundToImage(groundPoints[i], projected, true, 1e-12))
            return false;
        CXYZ& v = residuals[i];
        v.name = imagePoints[i].name;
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

// Refines a planar start by repeated linearisation, with rows that pull the parameters towards a
// true rotation and the current principal distance. These are extra rows of the least squares
// system, so they are approached rather than met exactly. Six points give 12 + 5 = 17 rows for 11
// unknowns.
bool CDlt::SolveConstrained() {
    ResetSolution();
    const size_t n = groundPoints.size();
    if (n < 6 || n != imagePoints.size())
        return false;
    if (!SolvePlanar())
        return false;
    const std::vector<double> p = params;
    // Spreads the 8 planar parameters over the 11-parameter layout, with zeros for the Z terms L2,
    // L6 and L10, so the first pass projects exactly as the planar fit does.
    params = {p[0], p[1], 0.0, p[2], p[3], p[4], 0.0, p[5], p[6], p[7], 0.0};
    std::vector<double>& L = params;

    CLeastSq lsq(11);
    double previous = DBL_MAX;
    for (int pass = 0;;) {
        lsq.Rewind();
        for (size_t i = 0; i < n; ++i) {
            const CXYZ& g = groundPoints[i];
            const double N = L[8] * g.x + L[9] * g.y + L[10] * g.z + 1.0;
            const double nx = L[0] * g.x + L[1] * g.y + L[2] * g.z + L[3];
            const double ny = L[4] * g.x + L[5] * g.y + L[6] * g.z + L[7];
            const double n2 = N * N;
            // The derivatives of nx / N by the 11 parameters, followed by computed minus measured.
            AddRow(lsq, {g.x / N, g.y / N, g.z / N, 1 / N, 0, 0, 0, 0, -nx * g.x / n2,
                         -nx * g.y / n2, -nx * g.z / n2, nx / N - imagePoints[i].x});
            AddRow(lsq, {0, 0, 0, 0, g.x / N, g.y / N, g.z / N, 1 / N, -ny * g.x / n2,
                         -ny * g.y / n2, -ny * g.z / n2, ny / N - imagePoints[i].y});
        }
        // Conditions of an orthonormal rotation with the principal point at the origin.
        // They carry their current value with the sign of the observation rows (computed
        // minus wanted), so that subtracting the solution moves both towards zero.
        const double q = rot.at(2, 0) * projectionCentre.x + rot.at(2, 1) * projectionCentre.y +
                         rot.at(2, 2) * projectionCentre.z;
        // Taken from the rotation, centre and distance of the previous pass, or of the planar fit
        // on the first one. This is why DeriveAll has to run after each update.
        const double c = principalDistance;
        const double q2 = q * q;
        AddRow(lsq, {0, 0, 0, 0, 0, 0, 0, 0, 2 * L[8], 2 * L[9], 2 * L[10],
                     L[8] * L[8] + L[9] * L[9] + L[10] * L[10] - 1.0 / q2});
        AddRow(lsq, {L[8], L[9], L[10], 0, 0, 0, 0, 0, L[0], L[1], L[2],
                     L[0] * L[8] + L[1] * L[9] + L[2] * L[10]});
        AddRow(lsq, {0, 0, 0, 0, L[8], L[9], L[10], 0, L[4], L[5], L[6],
                     L[4] * L[8] + L[5] * L[9] + L[6] * L[10]});
        AddRow(lsq, {2 * L[0], 2 * L[1], 2 * L[2], 0, 0, 0, 0, 0, 0, 0, 0,
                     L[0] * L[0] + L[1] * L[1] + L[2] * L[2] - c * c / q2});
        AddRow(lsq, {0, 0, 0, 0, 2 * L[4], 2 * L[5], 2 * L[6], 0, 0, 0, 0,
                     L[4] * L[4] + L[5] * L[5] + L[6] * L[6] - c * c / q2});
        if (!lsq.SolveWithTiming())
            return Fail();
        // The solution is a correction here, not the new parameters. L refers to params, so
        // DeriveAll sees the update at once.
        for (int i = 0; i < 11; ++i)
            L[static_cast<size_t>(i)] -= lsq.GetSolution(i);
        if (!DeriveAll())
            return Fail();
        const double sigma = lsq.GetResidualSquareSum();
        if (Converged(sigma, previous, sigmaLimit, tolerance)) {
            if (!DeriveAll() || !ComputeResiduals())
                return Fail();
            return true;
        }
        previous = sigma;
        // Counted after the solve, so a limit of 60 allows 60 solves, and the last one may still
        // converge.
        if (++pass >= maxIterations) {
            distortion.Reset();
            return Fail();
        }
    }
}

// Eight points give 16 rows, enough for the 16 unknowns of model 3 (11 + 5) and the 15 of models 1
// and 2. Too few points return before Solve, leaving an earlier solution in place.
bool CDlt::SolveWithDistortion(int model) {
    const size_t n = groundPoints.size();
    if (n < 8 || n != imagePoints.size())
        return false;
    if (!Solve())
        return false;
    if (params.size() == 8) {
        const std::vector<double> p = params;
        params = {p[0], p[1], 0.0, p[2], p[3], p[4], 0.0, p[5], p[6], p[7], 0.0};
    }
    // Set after Solve, because its ResetSolution would put the model back to 0.
    distortion.SetModel(model);
    distortion.k.fill(0.0);
    const int terms = distortion.GetCount();
    const int unknowns = 11 + terms;
    std::vector<double>& L = params;

    CLeastSq lsq(unknowns);
    double previous = DBL_MAX;
    std::vector<double> rowX(static_cast<size_t>(unknowns + 1));
    std::vector<double> rowY(static_cast<size_t>(unknowns + 1));
    for (int pass = 0;;) {
        lsq.Rewind();
        for (size_t i = 0; i < n; ++i) {
            const CXYZ& g = groundPoints[i];
            const double x = imagePoints[i].x;
            const double y = imagePoints[i].y;
            // Distortion is taken about the principal point of the previous pass. That point and N
            // are held fixed within a pass, which keeps the equations linear in the unknowns.
            const double xb = x - principalPoint.x;
            const double yb = y - principalPoint.y;
            const double r2 = xb * xb + yb * yb;
            const double N = L[8] * g.x + L[9] * g.y + L[10] * g.z + 1.0;
            // Dividing the row by the current N turns its misclosure into an image distance;
            // without it, points would be weighted by their denominators.
            const double fx[] = {g.x / N, g.y / N, g.z / N,      1 / N,        0,           0,
                                 0,       0,       -x * g.x / N, -x * g.y / N, -x * g.z / N};
            const double fy[] = {
                0,           0, 0, 0, g.x / N, g.y / N, g.z / N, 1 / N, -y * g.x / N, -y * g.y / N,
                -y * g.z / N};
            std::copy(std::begin(fx), std::end(fx), rowX.begin());
            std::copy(std::begin(fy), std::end(fy), rowY.begin());
            double* dx = rowX.data() + 11;
            double* dy = rowY.data() + 11;
            const double r4 = r2 * r2;
            if (model == 1) {
                const double powers[] = {r2, r4, r4 * r2, r4 * r4};
                for (int t = 0; t < 4; ++t) {
                    // Negative because the correction is added to the measured side, x + dx = nx /
                    // N, and is moved across to join the unknowns.
                    dx[t] = -xb * powers[t];
                    dy[t] = -yb * powers[t];
                }
            } else {
                const int radial = model == 2 ? 2 : 3;
                const double powers[] = {r2, r4, r4 * r2};
                for (int t = 0; t < radial; ++t) {
                    dx[t] = -xb * powers[t];
                    dy[t] = -yb * powers[t];
                }
                // The decentring terms follow the radial ones, at k[2] and k[3] for model 2 and at
                // k[3] and k[4] for model 3. The order must match CDistortion::Compute, which
                // reads the results.
                dx[radial] = -(2 * xb * xb + r2);
                dx[radial + 1] = -2 * xb * yb;
                dy[radial] = -2 * xb * yb;
                dy[radial + 1] = -(2 * yb * yb + r2);
            }
            rowX[static_cast<size_t>(unknowns)] = x / N;
            rowY[static_cast<size_t>(unknowns)] = y / N;
            for (int col = 0; col <= unknowns; ++col)
                lsq.SetCoef(col, rowX[static_cast<size_t>(col)]);
            for (int col = 0; col <= unknowns; ++col)
                lsq.SetCoef(col, rowY[static_cast<size_t>(col)]);
        }
        if (!lsq.SolveWithTiming())
            return Fail();
        // Unlike in SolveConstrained, the solution holds the parameters themselves and replaces
        // the old ones.
        for (int i = 0; i < 11; ++i)
            L[static_cast<size_t>(i)] = lsq.GetSolution(i);
        for (int t = 0; t < terms; ++t)
            distortion.k[static_cast<size_t>(t)] = lsq.GetSolution(11 + t);
        // Needed in each pass for the next distortion terms; the distances, centre and rotation
        // can wait until the loop has converged.
        if (!ComputePrincipalPoint())
            return Fail();
        const double sigma = lsq.GetResidualSquareSum();
        if (Converged(sigma, previous, sigmaLimit, tolerance)) {
            if (!DeriveAll() || !ComputeResiduals())
                return Fail();
            return true;
        }
        previous = sigma;
        if (++pass >= maxIterations) {
            distortion.Reset();
            return Fail();
        }
    }
}

}  // namespace lensfit
