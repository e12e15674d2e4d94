// The camera view's matrices put a model point where the photograph's camera sees it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "orientation/state/single_image.h"
#include "views/gl/gl_view_camera.h"

namespace {

struct CameraCase {
    const char* name;
    double focalMm;
    CXYZ0 centre;      // metres
    CWPK angles;       // radians
    double x0, y0;     // photo x, y of the copy's top-left pixel, metres
    double sx, sy;     // metres per pixel
    CDRect imageRect;  // the copy's placement in the window
    double imageZoom;
};

// Window pixels (from the top-left) of a point through an OpenGL frustum matrix and a
// column-major model transform, as the pipeline computes them.
bool ThroughGL(const GLProjection& p, const std::array<double, 16>& m, const CXYZ0& rel, int w,
               int h, double& wx, double& wy) {
    const double ex = m[0] * rel.x + m[4] * rel.y + m[8] * rel.z + m[12];
    const double ey = m[1] * rel.x + m[5] * rel.y + m[9] * rel.z + m[13];
    const double ez = m[2] * rel.x + m[6] * rel.y + m[10] * rel.z + m[14];
    const double n = p.nearPlane, f = p.farPlane;
    const double cx =
        2.0 * n / (p.right - p.left) * ex + (p.right + p.left) / (p.right - p.left) * ez;
    const double cy =
        2.0 * n / (p.top - p.bottom) * ey + (p.top + p.bottom) / (p.top - p.bottom) * ez;
    const double cz = -(f + n) / (f - n) * ez - 2.0 * f * n / (f - n);
    const double cw = -ez;
    if (cw <= 0.0 || std::abs(cz / cw) > 1.0)
        return false;
    wx = (cx / cw + 1.0) / 2.0 * w;
    wy = (1.0 - cy / cw) / 2.0 * h;
    return true;
}

TEST(CameraView, PointsLandWhereTheCameraSeesThem) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    const CameraCase cases[] = {
        // Looking straight down, principal point off the centre of the copy.
        {"nadir",
         35.0,
         {100.0, 200.0, 50.0},
         {0.0, 0.0, 0.0},
         -0.0121,
         0.0083,
         1e-5,
         1e-5,
         CDRect().Set(0.0, 0.0, 2400.0, 1600.0),
         0.5},
        // Oblique, as a hand-held photograph of a facade, zoomed in and panned.
        {"oblique",
         24.0,
         {10.0, -30.0, 1.6},
         {80.0 * kDeg, 12.0 * kDeg, -25.0 * kDeg},
         -0.0173,
         0.0118,
         6e-6,
         6e-6,
         CDRect().Set(-150.0, 40.0, 5616.0 * 1.25 - 150.0, 3744.0 * 1.25 + 40.0),
         1.25},
        // Unequal pixel sides and a copy shown small in the corner.
        {"tele",
         210.0,
         {-5.0, 4.0, 2.0},
         {-95.0 * kDeg, -3.0 * kDeg, 170.0 * kDeg},
         -0.004,
         0.0055,
         8e-6,
         9e-6,
         CDRect().Set(30.0, 20.0, 1030.0, 1020.0),
         0.2},
    };
    const int w = 800, h = 600;
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSingleImage image;
        image.origin = CXYZ(c.x0, c.y0, 0.0);
        image.pixelSize = CXYZ(c.sx, c.sy, 0.0);
        image.record.camera.focalLength = c.focalMm;
        image.record.center = CXYZ(c.centre.x, c.centre.y, c.centre.z);
        image.record.angles = c.angles;
        image.record.rotation.FromAngles(kRotXYZ, c.angles);
        const GLProjection p = CameraViewProjection(image, w, h, c.imageRect, c.imageZoom);
        const std::array<double, 16> m = CameraViewModelView(image);
        // Points in front of the camera: along its axis at a few distances, off to the sides.
        CRot r;
        r.FromAngles(kRotXYZ, c.angles);
        int seen = 0;
        for (double depth : {3.0, 20.0, 150.0})
            for (double u : {-0.3, 0.0, 0.25})
                for (double v : {-0.2, 0.0, 0.35}) {
                    // Camera frame (u, v, -1) * depth back into the ground frame: R^T q.
                    const double q[3] = {u * depth, v * depth, -depth};
                    const double g[3] = {r.r11 * q[0] + r.r21 * q[1] + r.r31 * q[2],
                                         r.r12 * q[0] + r.r22 * q[1] + r.r32 * q[2],
                                         r.r13 * q[0] + r.r23 * q[1] + r.r33 * q[2]};
                    const CXYZ0 rel(g[0], g[1], g[2]);
                    CXYZ photo;
                    const CXYZ groundMm(1000.0 * (c.centre.x + g[0]), 1000.0 * (c.centre.y + g[1]),
                                        1000.0 * (c.centre.z + g[2]));
                    ASSERT_TRUE(image.record.GroundToPhoto(groundMm, photo));
                    // Photo mm to the copy's pixel, then to the window.
                    const double col = (photo.x / 1000.0 - c.x0) / c.sx;
                    const double row = (c.y0 - photo.y / 1000.0) / c.sy;
                    const double ex = col * c.imageZoom + c.imageRect.left;
                    const double ey = row * c.imageZoom + c.imageRect.top;
                    double wx = 0.0, wy = 0.0;
                    ASSERT_TRUE(ThroughGL(p, m, rel, w, h, wx, wy))
                        << depth << " " << u << " " << v;
                    EXPECT_NEAR(wx, ex, 1e-6) << depth << " " << u << " " << v;
                    EXPECT_NEAR(wy, ey, 1e-6) << depth << " " << u << " " << v;
                    ++seen;
                }
        EXPECT_EQ(seen, 27);
    }
}

}  // namespace
