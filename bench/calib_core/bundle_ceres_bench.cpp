// Lensfit's self-calibrating bundle adjustment against Ceres on the same problem: the
// calibration's sheet project (7 images of 100 targets, 0.3 pixels of noise, radial k1, k2 and
// decentring p1, p2), from the same start (resections, points seeded from control). Ours is
// timed as the calculation runs it, COrientation::RunBundle(2) with everything it does
// (set-up, passes, the points' accuracy and the write-back). Ceres gets the same residuals (the
// observed photo point minus the computed one, per pixel size; the control points per their
// standard deviation), the camera's four conditions held exactly (no shear, one focal length,
// the distortion centre at the principal point: seven free camera parameters, from which the
// residuals form the eleven), the bundle's stopping rule (a change of the standard deviation of
// unit weight of at most 1 %, as a change of the cost of at most 1 - 0.99^2; at most 200
// iterations), one thread, dense and sparse Schur. Ceres does no covariance, so it is a floor
// for our work. One iteration is one round of the three in a rotated order; the counters are
// medians of every thread's CPU time and of the wall time, the ratio of ours to the faster
// Ceres solver in CPU time, each side's own peak memory, its passes and the final 1/2 vPv of
// each (as Ceres reports its cost, evaluated by the same functions for both), and the threads
// the process ended with.
#include <benchmark/benchmark.h>
#include <ceres/ceres.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "bench/bundle_vs_ceres.h"
#include "calib/core/bundle_adjust.h"
#include "calib/core/tests/calib_project.h"

namespace {

using lensfit::CBundleAdjust;
using lensfit::COrientation;
using lensfit::CXYZ;

// The image observation of the bundle (mode 2): q = R (P - C), the shear, both focal lengths
// and the distortion of the observed point about the distortion centre.
struct ImageResidual {
    double x, y, sx, sy;
    template <typename T>
    bool operator()(const T* pose, const T* c, const T* point, T* r) const {
        using std::cos;
        using std::sin;
        const T co = cos(pose[3]), so = sin(pose[3]);
        const T cp = cos(pose[4]), sp = sin(pose[4]);
        const T ck = cos(pose[5]), sk = sin(pose[5]);
        const T R[9] = {cp * ck,
                        -cp * sk,
                        sp,
                        co * sk + so * sp * ck,
                        co * ck - so * sp * sk,
                        -so * cp,
                        so * sk - co * sp * ck,
                        so * ck + co * sp * sk,
                        co * cp};
        const T D[3] = {point[0] - pose[0], point[1] - pose[1], point[2] - pose[2]};
        T q[3];
        for (int i = 0; i < 3; ++i)
            q[i] = R[3 * i] * D[0] + R[3 * i + 1] * D[1] + R[3 * i + 2] * D[2];
        const T Xs = q[0] - c[4] * q[1];
        const T xb = x - c[5];
        const T yb = y - c[6];
        const T r2 = xb * xb + yb * yb;
        const T K = r2 * (c[7] + r2 * c[8]);
        const T dx = xb * K + c[9] * (r2 + 2.0 * xb * xb) + 2.0 * c[10] * xb * yb - c[0];
        const T dy = yb * K + 2.0 * c[9] * xb * yb + c[10] * (r2 + 2.0 * yb * yb) - c[1];
        r[0] = (x - (-c[2] * Xs / q[2] - dx)) / sx;
        r[1] = (y - (-c[3] * q[1] / q[2] - dy)) / sy;
        return true;
    }
};

// The eleven camera parameters from the seven left free by the conditions: principal point,
// one focal length, k1, k2, p1, p2.
constexpr int kFreeCameraParams = 7;

template <typename T>
void FullCamera(const T* k, T* c) {
    c[0] = k[0];
    c[1] = k[1];
    c[2] = c[3] = k[2];
    c[4] = T(0.0);
    c[5] = k[0];
    c[6] = k[1];
    for (int i = 0; i < 4; ++i)
        c[7 + i] = k[3 + i];
}

struct HeldImageResidual {
    ImageResidual f;
    template <typename T>
    bool operator()(const T* pose, const T* k, const T* point, T* r) const {
        T c[CBundleAdjust::kCameraParams];
        FullCamera(k, c);
        return f(pose, c, point, r);
    }
};

struct ControlResidual {
    double p[3], s[3];
    template <typename T>
    bool operator()(const T* point, T* r) const {
        for (int k = 0; k < 3; ++k)
            r[k] = (point[k] - p[k]) / s[k];
        return true;
    }
};

// No shear, one focal length, the distortion centre at the principal point: the bundle's four
// condition rows, weight 1e8 in the scaled columns; counted in the cost of ours, zero for
// Ceres, which holds them exactly.
struct CameraConditions {
    double g[CBundleAdjust::kCameraParams];
    template <typename T>
    bool operator()(const T* c, T* r) const {
        r[0] = 1e4 * c[4] / g[4];
        r[1] = 1e4 * (c[2] - c[3]) / g[2];
        r[2] = 1e4 * (c[0] - c[5]) / g[0];
        r[3] = 1e4 * (c[1] - c[6]) / g[1];
        return true;
    }
};

// The unknowns in Ceres' blocks, the residuals of the problem, and 1/2 vPv at any values.
struct Problem {
    std::vector<std::array<double, 6>> poses;
    std::array<double, CBundleAdjust::kCameraParams> camera{};
    std::array<double, kFreeCameraParams> freeCamera{};
    std::vector<std::array<double, 3>> points;
    struct Observation {
        int image, point;
        ImageResidual f;
    };
    std::vector<Observation> observations;
    std::vector<std::pair<int, ControlResidual>> controls;
    CameraConditions conditions{};

    // Start values and residuals as the bundle lays them out over the orientation.
    explicit Problem(COrientation& o) {
        CBundleAdjust layout;
        layout.Setup(&o, 2, 1);
        layout.InitUnknowns();
        for (int a = 0; a < layout.ImageCount(); ++a) {
            const CXYZ& c = layout.projectionCentres[size_t(a)];
            const lensfit::CWPK& w = layout.angles[size_t(a)];
            poses.push_back({c.x, c.y, c.z, w.omega, w.phi, w.kappa});
        }
        for (int i = 0; i < CBundleAdjust::kCameraParams; ++i) {
            camera[size_t(i)] = layout.cameraParams[size_t(i)];
            conditions.g[i] = layout.columnScales[size_t(i)];
        }
        freeCamera = {camera[0], camera[1], camera[2], camera[7], camera[8], camera[9], camera[10]};
        for (int b = 0; b < layout.PointCount(); ++b) {
            const CXYZ& p = layout.objectPoints[size_t(b)];
            points.push_back({p.x, p.y, p.z});
            const int n = layout.pointList[size_t(b)];
            const CXYZ& s = o.pointSigma[size_t(n)];
            CXYZ control;
            if (s.x >= 1e-12 && s.y >= 1e-12 && s.z >= 1e-12 && o.GetPoint(n, control))
                controls.push_back(
                    {b, ControlResidual{{control.x, control.y, control.z}, {s.x, s.y, s.z}}});
        }
        for (int a = 0; a < layout.ImageCount(); ++a) {
            const int image = layout.imageList[size_t(a)];
            const lensfit::CImage& im = o.images[size_t(image)];
            for (int b = 0; b < layout.PointCount(); ++b) {
                const int k = o.GetObservation(layout.pointList[size_t(b)], image);
                CXYZ obs;
                if (k >= 0 && o.GetPhotoPointFromPixel(image, k, obs))
                    observations.push_back(
                        {a, b, ImageResidual{obs.x, obs.y, im.pixelSize.x, im.pixelSize.y}});
            }
        }
    }

    // Values of a finished bundle (its own unknowns).
    void Take(const CBundleAdjust& b) {
        for (int a = 0; a < b.ImageCount(); ++a) {
            const CXYZ& c = b.projectionCentres[size_t(a)];
            const lensfit::CWPK& w = b.angles[size_t(a)];
            poses[size_t(a)] = {c.x, c.y, c.z, w.omega, w.phi, w.kappa};
        }
        for (int i = 0; i < CBundleAdjust::kCameraParams; ++i)
            camera[size_t(i)] = b.cameraParams[size_t(i)];
        for (int k = 0; k < b.PointCount(); ++k) {
            const CXYZ& p = b.objectPoints[size_t(k)];
            points[size_t(k)] = {p.x, p.y, p.z};
        }
    }

    double Cost() const {
        double sum = 0.0, r[4];
        for (const Observation& ob : observations) {
            ob.f(poses[size_t(ob.image)].data(), camera.data(), points[size_t(ob.point)].data(), r);
            sum += r[0] * r[0] + r[1] * r[1];
        }
        for (const auto& [b, f] : controls) {
            f(points[size_t(b)].data(), r);
            sum += r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        }
        conditions(camera.data(), r);
        for (double v : r)
            sum += v * v;
        return 0.5 * sum;
    }

    // Ceres from the start values; the steps it solved for on convergence, -1 otherwise.
    int Solve(bool denseSchur) {
        ceres::Problem problem;
        for (const Observation& ob : observations)
            problem.AddResidualBlock(
                new ceres::AutoDiffCostFunction<HeldImageResidual, 2, 6, kFreeCameraParams, 3>(
                    new HeldImageResidual{ob.f}),
                nullptr, poses[size_t(ob.image)].data(), freeCamera.data(),
                points[size_t(ob.point)].data());
        for (const auto& [b, f] : controls)
            problem.AddResidualBlock(
                new ceres::AutoDiffCostFunction<ControlResidual, 3, 3>(new ControlResidual(f)),
                nullptr, points[size_t(b)].data());
        ceres::Solver::Options options;
        options.linear_solver_type = denseSchur ? ceres::DENSE_SCHUR : ceres::SPARSE_SCHUR;
        options.num_threads = 1;
        options.max_num_iterations = 200;
        options.function_tolerance = 1.0 - 0.99 * 0.99;
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        FullCamera(freeCamera.data(), camera.data());
        return summary.termination_type == ceres::CONVERGENCE
                   ? summary.num_successful_steps + summary.num_unsuccessful_steps
                   : -1;
    }
};

const COrientation& Start() {
    static const COrientation start = [] {
        using namespace lensfit;
        const testing::SheetProject project = testing::MakeProject(kDistRadial2Decentring, 7, 0.3);
        COrientation o;
        testing::LoadProject(project, testing::StartCamera(kDistRadial2Decentring), o);
        o.InitSingleOrientations();
        o.SeedPointsFromControl();
        return o;
    }();
    return start;
}

using Side = benchmeasure::BundleSide;

// Ours once outside the clocks, as RunBundle runs it, for its passes and its cost: the
// adjustment is deterministic, so the timed rounds end in the same values.
bool OurOutcome(Side& side) {
    COrientation o = Start();
    Problem p(o);
    o.SeedPointsFromControl();
    CBundleAdjust bundle;
    if (!bundle.Setup(&o, 2, 1) || !bundle.Run())
        return false;
    side.passes = bundle.passes;
    p.Take(bundle);
    side.cost = p.Cost();
    return true;
}

// One side on a fresh copy of the start (copied, and Ceres' problem laid out, before the clocks
// start; Ceres' own problem building is timed, as the bundle's set-up is).
bool RunSide(int which, Side& side) {
    COrientation o = Start();
    Problem p(o);
    const benchmeasure::PeakGrowth growth(side.cpuMs.empty());
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = benchmeasure::ProcessCpuSeconds();
    bool ok = true;
    if (which == 0) {
        ok = o.RunBundle(2);
    } else {
        side.passes = p.Solve(which == 1);
        ok = side.passes > 0;
    }
    side.cpuMs.push_back(1e3 * (benchmeasure::ProcessCpuSeconds() - cpu0));
    side.wallMs.push_back(1e3 * benchmeasure::Seconds(std::chrono::steady_clock::now() - wall0));
    side.peakMiB = std::max(side.peakMiB, growth.MiB());
    if (which != 0)
        side.cost = p.Cost();
    return ok;
}

void CalibrationBundleVsCeres(benchmark::State& st) {
    Side sides[3];  // ours, Ceres dense Schur, Ceres sparse Schur
    if (!OurOutcome(sides[0])) {
        st.SkipWithError("the bundle adjustment failed");
        return;
    }
    std::vector<double> ratios;
    int round = 0;
    for (auto _ : st) {
        for (int k = 0; k < 3; ++k) {
            const int which = (k + round) % 3;
            if (!RunSide(which, sides[which])) {
                st.SkipWithError("a bundle adjustment failed");
                return;
            }
        }
        ++round;
        ratios.push_back(benchmeasure::LastRoundRatio(sides));
    }
    benchmeasure::BundleVsCeresCounters(st, sides, ratios);
}
BENCHMARK(CalibrationBundleVsCeres)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchmeasure::SingleThreadedMain(argc, argv);
}
