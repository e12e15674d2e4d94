// An independent bundle adjustment with Ceres over the same collinearity, the reference the
// orientation state's results are compared with.
#include "orientation/state/tests/ceres_bundle.h"

#include <ceres/ceres.h>

#include <cmath>

namespace statetest {

namespace {

// Photo coordinates of a point in the collinearity of axis order 4 (omega-phi-kappa).
struct ImageCost {
    // Measured photo coordinates, the principal distance and the reciprocals of the two a-priori
    // precisions, so each residual comes out in units of its own precision.
    double x, y, f, wx, wy;
    template <typename T>
    bool operator()(const T* pose, const T* point, T* r) const {
        using std::cos;
        using std::sin;
        const T cO = cos(pose[3]), sO = sin(pose[3]);
        const T cP = cos(pose[4]), sP = sin(pose[4]);
        const T cK = cos(pose[5]), sK = sin(pose[5]);
        const T dx = point[0] - pose[0], dy = point[1] - pose[1], dz = point[2] - pose[2];
        // U, V and W are the point relative to the projection centre, turned into the camera
        // frame. With all three angles zero they are simply dx, dy and dz.
        const T U = cP * cK * dx - cP * sK * dy + sP * dz;
        const T V = (cO * sK + sO * sP * cK) * dx + (cO * cK - sO * sP * sK) * dy - sO * cP * dz;
        const T W = (sO * sK - cO * sP * cK) * dx + (sO * cK + cO * sP * sK) * dy + cO * cP * dz;
        // The computed coordinate is -f * U / W, so the residual is measured minus computed. With
        // f = 50, U = 1 and W = -10 the computed x is 5, and a measured 5 gives zero.
        r[0] = (x + f * U / W) * wx;
        r[1] = (y + f * V / W) * wy;
        return true;
    }
};

// Ties a point to its given coordinates, each axis divided by its own standard deviation.
struct ControlCost {
    double g[3], w[3];
    template <typename T>
    bool operator()(const T* point, T* r) const {
        for (int k = 0; k < 3; ++k)
            r[k] = (point[k] - g[k]) * w[k];
        return true;
    }
};

}  // namespace

CeresBundleResult CeresBundle(COrientation& s, int maxIterations,
                              const CeresBundleSettings& settings) {
    const int nImages = static_cast<int>(s.images.size());
    const int nPoints = static_cast<int>(s.points.size());
    // Ceres keeps the addresses of these blocks, so both vectors get their full size here and must
    // not be resized before the solve is over.
    std::vector<std::array<double, 6>> poses(nImages);
    std::vector<std::array<double, 3>> pts(nPoints);
    ceres::Problem problem;
    for (int i = 0; i < nImages; ++i) {
        const CImage& im = s.images[i];
        poses[i] = {im.center.x,     im.center.y,   im.center.z,
                    im.angles.omega, im.angles.phi, im.angles.kappa};
    }
    for (int j = 0; j < nPoints; ++j) {
        const CXYZ& p = s.points[j];
        pts[j] = {p.x, p.y, p.z};
        if (p.mark <= 0)
            continue;
        int seen = 0;
        for (int i = 0; i < nImages; ++i)
            seen += s.images[i].oriented > 0 && s.GetObservation(j, i) >= 0;
        const CXYZ& sd = s.pointPrecisions[j];
        const bool control = s.GetPointRow(j) >= 0;
        // A tie point needs two rays, since one gives two equations for three unknowns. A control
        // point brings three equations of its own, so one ray is enough.
        if (seen < (control ? 1 : 2))
            continue;
        for (int i = 0; i < nImages; ++i) {
            const CImage& im = s.images[i];
            const int m = s.GetObservation(j, i);
            if (im.oriented <= 0 || m < 0)
                continue;
            const CXYZ& photo = im.photoPoints[m];
            // The problem takes ownership of the cost function, and that of its functor. The sizes
            // are 2 residuals, 6 pose and 3 point parameters.
            auto* cost = new ceres::AutoDiffCostFunction<ImageCost, 2, 6, 3>(new ImageCost{
                photo.x, photo.y, im.camera.focalLength, 1 / (im.pixelSize.x * im.pointScale.x),
                1 / (im.pixelSize.y * im.pointScale.y)});
            problem.AddResidualBlock(cost, nullptr, poses[i].data(), pts[j].data());
        }
        // Keeps the reciprocals finite: a precision near zero on any axis leaves the point without
        // control equations. The target is the point's start position, so these residuals begin at
        // zero.
        if (sd.x >= 1e-12 && sd.y >= 1e-12 && sd.z >= 1e-12) {
            auto* cost = new ceres::AutoDiffCostFunction<ControlCost, 3, 3>(
                new ControlCost{{p.x, p.y, p.z}, {1 / sd.x, 1 / sd.y, 1 / sd.z}});
            problem.AddResidualBlock(cost, nullptr, pts[j].data());
        }
    }
    ceres::Solver::Options options;
    options.linear_solver_type = settings.denseSchur ? ceres::DENSE_SCHUR : ceres::SPARSE_SCHUR;
    options.max_num_iterations = maxIterations;
    options.num_threads = 1;
    if (!settings.defaultTolerances) {
        options.function_tolerance = 1e-10;
        options.gradient_tolerance = 1e-14;
        options.parameter_tolerance = 1e-12;
    }
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    CeresBundleResult result;
    // Stopping at the iteration limit is not convergence, yet the values reached are still written
    // back below.
    result.converged = summary.termination_type == ceres::CONVERGENCE;
    result.iterations = static_cast<int>(summary.iterations.size());
    result.finalCost = summary.final_cost;
    for (int i = 0; i < nImages; ++i) {
        CImage& im = s.images[i];
        if (im.oriented <= 0)
            continue;
        im.center.Set(poses[i][0], poses[i][1], poses[i][2]);
        im.angles = CWPK(poses[i][3], poses[i][4], poses[i][5]);
        // The matrix is rebuilt from the new angles so that the two stay in step.
        im.rotation.FromAngles(4, im.angles);
    }
    // Points left out of the problem had their block filled too, so they get their old coordinates
    // back.
    for (int j = 0; j < nPoints; ++j)
        s.points[j].Set(pts[j][0], pts[j][1], pts[j][2]);
    return result;
}

}  // namespace statetest
