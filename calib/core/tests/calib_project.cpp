// A synthetic calibration project: cameras of known pose round a flat target sheet and the
// image points they see, for the bundle and calculation tests.
#include "calib/core/tests/calib_project.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace lensfit::testing {

namespace {

// Projects a flat grid of targets through a camera whose values are known, so that a computed
// result can be compared with the truth. MakeProject collects the camera, poses and targets and
// calls ShootImage once per pose; LoadProject then hands the images and targets to an orientation
// data set with the camera its caller chooses. Lengths are millimetres until LoadProject converts
// the targets to metres. The noise generator is seeded from the arguments, so a repeated call
// gives the same points.
constexpr double kPixel = 0.006;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

CXYZ Normalized(const CXYZ& v) {
    return v / v.Length();
}

// The pose of a camera at `centre` looking at `target`, rolled by `roll` about its axis.
Pose LookAt(const CXYZ& centre, const CXYZ& target, double roll) {
    const CXYZ z = Normalized(centre - target);  // the camera looks along its -z
    const CXYZ up(0.0, 1.0, 0.0);
    // The view direction must not be parallel to Y: the cross product would vanish and leave
    // nothing to normalise.
    const CXYZ x0 = Normalized(up.Cross(z));
    const CXYZ y0 = z.Cross(x0);
    const CXYZ x = x0 * std::cos(roll) + y0 * std::sin(roll);
    const CXYZ y = y0 * std::cos(roll) - x0 * std::sin(roll);
    CRot r;
    // The rows are the camera axes in sheet coordinates. ShootImage relies on this: a rotated
    // point in front of the camera has negative z.
    r.r = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    CWPK angles;
    r.ToAngles(4, angles);
    return Pose{centre, angles};
}

}  // namespace

CCamera TrueCamera(int model) {
    CCamera c;
    c.name = "CameraInit";
    c.focalLength = 16.0;
    // The sensor centre is (12, 9) mm from the corner, so the true point is (12.07, 8.95).
    c.principalPoint = CXYZ(kWidth * kPixel / 2 + 0.07, kHeight * kPixel / 2 - 0.05, 0.0);
    c.resolution = CXYZ(kPixel, kPixel, 0.0);
    c.distortion.SetModel(model);
    if (model == kDistRadial4) {
        c.distortion.k = {-6e-5, 1.5e-7, -2e-10, 1e-13};
    } else if (model == kDistRadial2Decentring) {
        c.distortion.k = {-6e-5, 1.5e-7, 2e-5, -1.5e-5};
    }
    return c;
}

CCamera StartCamera(int model) {
    CCamera c;
    c.name = "CameraInit";
    // 0.4 mm longer than in TrueCamera, so an adjustment started here has something to correct.
    c.focalLength = 16.4;
    c.principalPoint = CXYZ(kWidth * kPixel / 2, kHeight * kPixel / 2, 0.0);
    c.resolution = CXYZ(kPixel, kPixel, 0.0);
    c.distortion.SetModel(model);
    return c;
}

std::vector<CXYZ> SheetTargets() {
    std::vector<CXYZ> targets;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            char name[8];
            std::snprintf(name, sizeof name, "P%03d", i * 10 + j);
            // i steps Y and j steps X: i = 3, j = 7 gives P037 at (75, -45).
            targets.emplace_back(name, -135.0 + 30.0 * j, -135.0 + 30.0 * i, 0.0);
        }
    return targets;
}

std::vector<Pose> SheetPoses(int count) {
    const double d = kPi / 180.0;
    const std::vector<Pose> all = {
        LookAt(CXYZ(0, 0, 290), CXYZ(0, 0, 0), 0.0),
        LookAt(CXYZ(150, 20, 240), CXYZ(40, -30, 0), 90 * d),
        LookAt(CXYZ(-160, -10, 230), CXYZ(-40, 30, 0), -90 * d),
        LookAt(CXYZ(10, 170, 230), CXYZ(30, 40, 0), 180 * d),
        LookAt(CXYZ(-20, -160, 240), CXYZ(-30, -40, 0), 30 * d),
        LookAt(CXYZ(130, 130, 220), CXYZ(20, 20, 0), -45 * d),
        LookAt(CXYZ(-120, 140, 230), CXYZ(-20, 10, 0), 135 * d),
    };
    // count must lie between 0 and 7, since the range is not checked against the list.
    return std::vector<Pose>(all.begin(), all.begin() + count);
}

CImage ShootImage(const CCamera& camera, const Pose& pose, const std::vector<CXYZ>& targets,
                  int index, double noise, unsigned seed) {
    CImage image;
    char name[16];
    std::snprintf(name, sizeof name, "IMG%02d", index);
    image.name = name;
    image.fileName = std::string(name) + ".jpg";
    image.camera = camera;
    image.pixelSize = camera.resolution;
    image.width = kWidth;
    image.height = kHeight;
    // Adding the index gives each image of a project its own noise: seed 1 and image 3 start from
    // 7922.
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(index));
    // The distribution needs a positive deviation; the 1.0 used for zero noise is never drawn
    // from.
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    const CRot r = pose.Rotation();
    for (const CXYZ& p : targets) {
        const CXYZ q = r.MultiplyPoint(p - pose.centre);
        if (q.z >= 0.0)
            continue;
        // From the first pose P005 at (15, -135) has q.z = -290 and lands at about (0.83, -7.45)
        // mm.
        const CXYZ ideal(p.name, -camera.focalLength * q.x / q.z, -camera.focalLength * q.y / q.z,
                         0.0);
        // The measured point m with m + correction(m) = ideal, to the last bit: the fixed
        // point converges at the small slope of the correction.
        CXYZ measured = ideal;
        for (int k = 0; k < 100; ++k) {
            double dx, dy;
            camera.distortion.Compute(measured.x, measured.y, dx, dy);
            measured.x = ideal.x - dx;
            measured.y = ideal.y - dy;
        }
        CXYZ pixel;
        if (!image.PhotoToPixel(measured, pixel, false, 0.0))
            continue;
        // Noise comes before the inside test, so a point near the edge can be pushed out and
        // dropped.
        if (noise > 0.0) {
            pixel.x += gauss(random);
            pixel.y += gauss(random);
        }
        if (image.IsInside(pixel))
            image.imagePoints.push_back(pixel);
    }
    return image;
}

SheetProject MakeProject(int model, int imageCount, double noise) {
    SheetProject p;
    p.truth = TrueCamera(model);
    p.poses = SheetPoses(imageCount);
    p.targets = SheetTargets();
    for (int i = 0; i < imageCount; ++i)
        p.images.push_back(
            ShootImage(p.truth, p.poses[static_cast<size_t>(i)], p.targets, i, noise));
    return p;
}

void LoadProject(const SheetProject& project, const CCamera& camera, COrientation& o, double sd) {
    o.Reset();
    o.name = "Sheet";
    o.AddCamera(camera);
    for (const CImage& im : project.images)
        o.AddImage(0, im);
    // A copy is scaled, which leaves the project's own targets in millimetres.
    std::vector<CXYZ> metres = project.targets;
    for (CXYZ& t : metres)
        t /= 1000.0;
    o.SetControlPoints(metres, CXYZ(sd / 1000.0, sd / 1000.0, sd / 1000.0), 1000.0);
    o.UpdateAll();
}

double MaxCorrectionDifference(const CCamera& a, const CCamera& b, double extent) {
    double worst = 0.0;
    for (int i = -10; i <= 10; ++i)
        for (int j = -10; j <= 10; ++j) {
            // 12 and 9 mm are half the sensor's sides; extent 0.5 samples out to (6, 4.5). Only
            // the distortion is compared, not the focal length or principal point.
            const double x = extent * 12.0 * i / 10.0;
            const double y = extent * 9.0 * j / 10.0;
            double ax, ay, bx, by;
            a.distortion.Compute(x, y, ax, ay);
            b.distortion.Compute(x, y, bx, by);
            worst = std::max(worst, std::hypot(ax - bx, ay - by));
        }
    return worst;
}

}  // namespace lensfit::testing
