// The model view's camera arithmetic as tables: projections of the view modes with the
// eye distance at each zoom, the fit, the extent of empty and flat models, the angle
// wrap, the inertial step, the display step of large clouds and the camera-image zoom.
#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <cstdint>

#include "views/gl/view_math.h"

namespace {

const double kD600 = 300.0 / std::tan(15.0 * 3.14159265358979323846 / 180.0);

TEST(GLViewMath, PerspectiveEyeStandsDFromTheOriginAtZoomOneAndMovesWithZoom) {
    struct Case {
        double zoom;
        CXYZ0 max;        // extent from the origin; fit scale 2
        double distance;  // expected eye distance from the origin
    } cases[] = {
        {1.0, CXYZ0(0, 0, 0), kD600},        // d = 0: exactly D
        {2.0, CXYZ0(0, 0, 0), kD600 / 2.0},  // (D + 0) / 2 - 0
        {1.0, CXYZ0(3, 4, 0), kD600},        // d = 5 cancels at zoom 1
        {2.0, CXYZ0(3, 4, 0), (kD600 + 5.0) / 2.0 - 5.0},
        {0.5, CXYZ0(3, 4, 0), (kD600 + 5.0) * 2.0 - 5.0},
    };
    for (const Case& c : cases) {
        GLProjectionInput in;
        in.mode = kPerspective;
        in.width = 800;
        in.height = 600;
        in.extentMax = c.max;
        in.fitScale = 2.0;
        in.zoom = c.zoom;
        const GLProjection p = ComputeProjection(in);
        const double d = HalfDiagonalPixels(in.extentMin, in.extentMax, 2.0);
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(p.kind, GLProjection::Perspective);
        EXPECT_NEAR(-p.eyeZ, c.distance, 1e-9);
        EXPECT_NEAR(p.farPlane, 4.0 * d - p.eyeZ, 1e-9);
        EXPECT_DOUBLE_EQ(p.fovy, 30.0);
        EXPECT_DOUBLE_EQ(p.aspect, 800.0 / 600.0);
    }
}

TEST(GLViewMath, EachModeHasItsProjection) {
    GLProjectionInput in;
    in.width = 400;
    in.height = 200;
    in.extentMin = CXYZ0(-3, -4, 0);
    in.extentMax = CXYZ0(3, 4, 0);  // diagonal 10, d = 5 at fit scale 1
    in.zoom = 2.0;
    in.origin = CXYZ0(0, 0, 0);

    for (int mode : {kMap2D, kParallel}) {
        in.mode = mode;
        const GLProjection p = ComputeProjection(in);
        EXPECT_EQ(p.kind, GLProjection::Ortho);
        EXPECT_DOUBLE_EQ(p.eyeZ, -1000.0);
        EXPECT_DOUBLE_EQ(p.farPlane, 4.0 * 5.0 + 1000.0);
        EXPECT_DOUBLE_EQ(p.left, -100.0);
        EXPECT_DOUBLE_EQ(p.right, 100.0);
        EXPECT_DOUBLE_EQ(p.bottom, -50.0);
        EXPECT_DOUBLE_EQ(p.top, 50.0);
    }

    in.mode = kDeviceView;
    in.origin = CXYZ0(0, 0, 12);  // the station 12 units from the middle of the data
    GLProjection device = ComputeProjection(in);
    EXPECT_EQ(device.kind, GLProjection::Perspective);
    EXPECT_DOUBLE_EQ(device.fovy, 30.0);  // 60 / zoom
    EXPECT_DOUBLE_EQ(device.eyeZ, -1000.0);
    EXPECT_DOUBLE_EQ(device.farPlane, 12.0 + 10.0 + 1000.0);

    // The camera view without an image projects as the perspective view.
    in.mode = kCameraView;
    in.origin = CXYZ0();
    const GLProjection camera = ComputeProjection(in);
    in.mode = kPerspective;
    const GLProjection perspective = ComputeProjection(in);
    EXPECT_DOUBLE_EQ(camera.eyeZ, perspective.eyeZ);
    EXPECT_DOUBLE_EQ(camera.fovy, 30.0);

    // With its image: the image's frustum, and the eye is left alone.
    in.mode = kCameraView;
    in.cameraImage = true;
    in.orthoX0 = -0.01;
    in.orthoY0 = 0.008;
    in.pixelX = in.pixelY = 1e-5;
    in.range = 0.02;
    in.imageRect.Set(-100, -50, 700, 550);
    in.imageZoom = 0.5;
    const GLProjection frustum = ComputeProjection(in);
    EXPECT_EQ(frustum.kind, GLProjection::Frustum);
    EXPECT_FALSE(frustum.setsEye);
    EXPECT_DOUBLE_EQ(frustum.left, -0.01 + 100 / 0.5 * 1e-5);
    EXPECT_DOUBLE_EQ(frustum.right, frustum.left + 1e-5 * 400 / 0.5);
    EXPECT_DOUBLE_EQ(frustum.top, -50 / 0.5 * 1e-5 + 0.008);
    EXPECT_DOUBLE_EQ(frustum.bottom, frustum.top - 1e-5 * 200 / 0.5);
    EXPECT_DOUBLE_EQ(frustum.nearPlane, 0.02);
    EXPECT_DOUBLE_EQ(frustum.farPlane, 5000.0);
}

TEST(GLViewMath, EmptyAndFlatModelsGetUsableBoxes) {
    struct Case {
        CXYZ0 min, max;
        bool usable;
        CXYZ0 wantMin, wantMax;
    } cases[] = {
        // Nothing found: the 200 x 200 box around the origin.
        {CXYZ0(1e300, 1e300, 1e300), CXYZ0(-1e300, -1e300, -1e300), false,
         CXYZ0(-99.999999, -99.999999, 0), CXYZ0(99.999999, 99.999999, 0)},
        // One point: 200 x 200 around it.
        {CXYZ0(5, 6, 7), CXYZ0(5, 6, 7), false, CXYZ0(-95, -94, 7), CXYZ0(105, 106, 7)},
        // A line along y: x widened by 1e-8.
        {CXYZ0(5, 0, 0), CXYZ0(5, 10, 0), false, CXYZ0(5 - 1e-8, 0, 0), CXYZ0(5 + 1e-8, 10, 0)},
        {CXYZ0(0, 2, 0), CXYZ0(10, 2, 1), false, CXYZ0(0, 2 - 1e-8, 0), CXYZ0(10, 2 + 1e-8, 1)},
        {CXYZ0(0, 0, 0), CXYZ0(10, 10, 0), true, CXYZ0(0, 0, 0), CXYZ0(10, 10, 0)},
    };
    for (const Case& c : cases) {
        CXYZ0 min = c.min, max = c.max;
        EXPECT_EQ(FinishDataExtent(min, max), c.usable);
        EXPECT_DOUBLE_EQ(min.x, c.wantMin.x);
        EXPECT_DOUBLE_EQ(min.y, c.wantMin.y);
        EXPECT_DOUBLE_EQ(min.z, c.wantMin.z);
        EXPECT_DOUBLE_EQ(max.x, c.wantMax.x);
        EXPECT_DOUBLE_EQ(max.y, c.wantMax.y);
        EXPECT_DOUBLE_EQ(max.z, c.wantMax.z);
    }
}

TEST(GLViewMath, FitScaleIsTheSmallerWindowSideOverTheDiagonal) {
    // The empty model's box fits into 600 pixels.
    CXYZ0 min(1e300, 1e300, 1e300), max(-1e300, -1e300, -1e300);
    FinishDataExtent(min, max);
    EXPECT_DOUBLE_EQ(ComputeFitScale(800, 600, min, max), 600.0 / (199.999998 * std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(ComputeFitScale(300, 900, CXYZ0(0, 0, 0), CXYZ0(3, 4, 0)), 60.0);
    EXPECT_DOUBLE_EQ(ComputeFitScale(800, 600, CXYZ0(1, 1, 1), CXYZ0(1, 1, 1)), 1.0);
    EXPECT_DOUBLE_EQ(ComputeFitScale(0, 600, CXYZ0(0, 0, 0), CXYZ0(3, 4, 0)), 1.0);
}

TEST(GLViewMath, AnglesWrapKeepingTheirSign) {
    const struct {
        double in, out;
    } cases[] = {
        {355.0 + 10.0, 5.0}, {5.0 - 10.0, -5.0}, {720.0, 0.0}, {-370.0, -10.0}, {359.9, 359.9}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(WrapAngle(c.in), c.out) << c.in;
}

TEST(GLViewMath, InertiaTurnsByTheSignOfTheLastDragStep) {
    struct Case {
        float dx, dy;
        int axis;
        std::array<double, 3> want;
    } cases[] = {
        {0.1f, 0.1f, 1, {0.0, 0.0, 0.0}},  // exactly 0.1 pixel changes nothing
        {0.2f, 0.0f, 1, {0.0, 0.0, 0.1}},  // kappa with the Z axis fixed
        {0.2f, 0.0f, 0, {0.0, 0.1, 0.0}},  // phi otherwise
        {-7.0f, -3.0f, 1, {-0.1, 0.0, -0.1}}, {0.0f, 40.0f, 0, {0.1, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        std::array<double, 3> angles{0.0, 0.0, 0.0};
        InertiaStep(angles, c.dx, c.dy, c.axis);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(angles[i], c.want[i], 1e-12) << c.dx << " " << c.dy << " axis " << c.axis;
    }
    std::array<double, 3> angles{0.0, 0.0, 359.95};
    InertiaStep(angles, 1.0f, 0.0f, 1);
    EXPECT_NEAR(angles[2], 0.05, 1e-9);
}

TEST(GLViewMath, LargeCloudsStartWithACoarserDisplayStep) {
    const struct {
        std::uint64_t points;
        int menuStep, want;
    } cases[] = {
        {5000000, 1, 4},  // /2/2 = 1,250,000 is too many, /4/4 = 312,500 is not
        {70000000, 1, 16}, {999999, 1, 1},
        {1000000, 1, 2},   {5000000, 2, 4},
        {5000000, 8, 8},   {4096000000001ull, 1, 64},  // more than 64 would take: stops at 64
        {~0ull, 1, 64},    {0, 64, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDisplayStep(c.points, c.menuStep), c.want) << c.points;
}

TEST(GLViewMath, FramesDrawAtTheAutomaticStepAndRefineByHalves) {
    // The passes a frame and the timer draw: the frame's step, then the first refinement
    // step and halves of it down to the menu step.
    auto passes = [](std::uint64_t points, int menuStep) {
        const int b = AutoDisplayStep(points, 200000, menuStep);
        std::vector<int> steps{b};
        for (int s = FirstRefinementStep(b, menuStep); s != b && s >= menuStep; s /= 2) {
            steps.push_back(s);
            if (s == menuStep)
                break;
        }
        return steps;
    };
    const struct {
        std::uint64_t points;
        int menuStep;
        std::vector<int> want;
    } cases[] = {
        {150000, 1, {1}},  // drawn whole in the frame, nothing to refine
        {199999, 1, {1}},
        {200000, 1, {2, 1}},
        {1000000, 1, {4, 2, 1}},  // /2/2 = 250,000 is too many, /4/4 = 62,500 is not
        {1000000, 8, {8}},        // the menu step is coarser: no refinement
        {1000000, 2, {4, 2}},
        {10000000000ull, 1, {256, 32, 16, 8, 4, 2, 1}},  // above 32 the first pass is at 32
        {0, 1, {1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passes(c.points, c.menuStep), c.want) << c.points << " at " << c.menuStep;
    // The step is not capped at 64.
    EXPECT_EQ(AutoDisplayStep(~0ull, 200000, 1), 1 << 24);
    EXPECT_EQ(AutoDisplayStep(1, 0, 1), 2);  // a limit below 1 counts as 1
}

TEST(GLViewMath, TextureSidesArePowersOfTwoAboveTheSample) {
    const struct {
        int side, limit, want;
    } cases[] = {
        {256, 0, 512}, {255, 0, 256}, {100, 0, 128},      {1, 0, 2},
        {0, 0, 2},     {2, 0, 4},     {5000, 4096, 4096},  // limited to half the GL maximum
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureSide(c.side, c.limit), c.want) << c.side;
}

TEST(GLViewMath, CameraImageFitsTheWindow) {
    EXPECT_DOUBLE_EQ(FitImageZoom(800, 600, 1600, 1000), 0.5);
    EXPECT_DOUBLE_EQ(FitImageZoom(800, 600, 0, 0), 600.0);  // sizes of 0 count as 1
    EXPECT_DOUBLE_EQ(FitImageZoom(1, 1, 100000000, 100000000), 1e-6);
}

TEST(GLViewMath, CameraImageZoomRefusesBeyond20AndBelow10Pixels) {
    struct Case {
        double zoom, factor;
        bool reset;
        int w, h;
        CDRect rect;
        bool accepted;
        double wantZoom;
        CDRect want;
    };
    CDRect empty;
    CDRect square;
    square.Set(0, 0, 100, 100);
    CDRect zoomed;
    zoomed.Set(-50, -50, 150, 150);  // doubled about the centre (50, 50)
    CDRect fresh;
    fresh.Set(0, 0, 200, 200);
    const Case cases[] = {
        {10.0, 2.5, false, 100, 100, square, false, 10.0, square},  // 25 > 20
        {10.0, 2.0, false, 100, 100, empty, true, 20.0,
         [] {
             CDRect r;
             r.Set(0, 0, 2000, 2000);
             return r;
         }()},                                                     // exactly 20 is allowed
        {1.0, 1.0, false, 100, 5, square, false, 1.0, square},     // 5 pixels high
        {1.0, 0.05, false, 100, 100, square, false, 1.0, square},  // 5 pixels wide
        {1.0, 1.0, false, 100, 100, empty, true, 1.0, square},  // an empty placement starts at 0, 0
        {1.0, 2.0, false, 100, 100, square, true, 2.0, zoomed},
        {1.0, 2.0, true, 100, 100, square, true, 2.0, fresh},  // reset: at the corner again
    };
    for (const Case& c : cases) {
        CDRect rect = c.rect;
        double zoom = c.zoom;
        EXPECT_EQ(ZoomImageRect(rect, zoom, c.factor, c.reset, c.w, c.h, 50.0, 50.0), c.accepted)
            << c.zoom << " x " << c.factor;
        EXPECT_DOUBLE_EQ(zoom, c.wantZoom);
        EXPECT_DOUBLE_EQ(rect.left, c.want.left);
        EXPECT_DOUBLE_EQ(rect.top, c.want.top);
        EXPECT_DOUBLE_EQ(rect.right, c.want.right);
        EXPECT_DOUBLE_EQ(rect.bottom, c.want.bottom);
    }
}

}  // namespace

namespace {

// ---- navigation arithmetic

TEST(GLViewNavigationMath, ZoomIsHeldInsideTheLimitsOfItsMode) {
    struct Case {
        int mode;
        double zoom, want;
    } cases[] = {
        {kPerspective, 1e12 * 1.1, 1e12},
        {kPerspective, 1e-13, 1e-12},
        {kParallel, 3.0, 3.0},
        {kMap2D, 2e12, 1e12},
        {kDeviceView, 0.4, 0.5},
        {kDeviceView, 70000, 60000},
        {kDeviceView, 0.5, 0.5},
        {kDeviceView, 60000, 60000},
        // A zoom that became no number starts again from the fitted view.
        {kPerspective, std::nan(""), 1.0},
    };
    for (const Case& c : cases) {
        double z = c.zoom;
        ClampZoom(z, c.mode);
        EXPECT_DOUBLE_EQ(z, c.want) << "mode " << c.mode << " zoom " << c.zoom;
    }
}

TEST(GLViewNavigationMath, SteppedZoomGoesToTheNextPowerOfTwo) {
    struct Case {
        double shown, in, out;
    } cases[] = {
        {1.0, 2.0, 0.5},  {0.5, 1.0, 0.25}, {3.0, 4.0, 2.0},    {4.0, 8.0, 2.0},
        {0.3, 0.5, 0.25}, {2.0, 4.0, 1.0},  {0.25, 0.5, 0.125}, {1000.0, 1024.0, 512.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomInScale(c.shown), c.in) << c.shown;
        EXPECT_DOUBLE_EQ(ZoomOutScale(c.shown), c.out) << c.shown;
    }
    // The shown scale is rounded to six decimals first: 0.9999996 is shown as 1.
    EXPECT_DOUBLE_EQ(ShownScale(0.4999998, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(ZoomInScale(ShownScale(0.4999998, 2.0)), 2.0);
}

TEST(GLViewNavigationMath, DragKindByButtonsAndMode) {
    struct Case {
        bool l, r, m;
        int mode;
        GLDragKind want;
    } cases[] = {
        {true, false, false, kPerspective, kDragPan},
        {false, true, false, kPerspective, kDragRotate},
        {true, true, false, kParallel, kDragPan},
        {true, false, true, kPerspective, kDragZoom},
        {false, true, false, kMap2D, kDragPan},
        {false, true, false, kCameraView, kDragPan},
        {true, false, false, kDeviceView, kDragRotate},
        {false, false, true, kDeviceView, kDragZoom},
        {false, false, false, kPerspective, kDragNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragKindOf(c.l, c.r, c.m, c.mode), c.want)
            << c.l << c.r << c.m << " mode " << c.mode;
}

TEST(GLViewNavigationMath, RotationDragsAndTheDeviceViewTilt) {
    std::array<double, 3> a{10.0, 0.0, 350.0};
    RotateByDrag(a, 20, -5, 4.0, kPerspective, 1);
    // One degree a pixel whatever the zoom; kappa past 360 wraps.
    EXPECT_DOUBLE_EQ(a[0], 5.0);
    EXPECT_DOUBLE_EQ(a[1], 0.0);
    EXPECT_DOUBLE_EQ(a[2], 10.0);
    RotateByDrag(a, 3, 0, 1.0, kParallel, 0);
    EXPECT_DOUBLE_EQ(a[1], 3.0);
    // The device view: scaled by the zoom, the tilt held in [-180, 1e-6].
    std::array<double, 3> d{-90.0, 0.0, 0.0};
    RotateByDrag(d, 10, 40, 2.0, kDeviceView, 1);
    EXPECT_DOUBLE_EQ(d[0], -70.0);
    EXPECT_DOUBLE_EQ(d[2], 5.0);
    for (int i = 0; i < 50; ++i)
        RotateByDrag(d, 0, 300, 1.0, kDeviceView, 1);
    EXPECT_DOUBLE_EQ(d[0], 1e-6);
    for (int i = 0; i < 50; ++i)
        RotateByDrag(d, 0, -300, 1.0, kDeviceView, 1);
    EXPECT_DOUBLE_EQ(d[0], -180.0);
}

TEST(GLViewNavigationMath, InertiaStartsOnlyAfterAStepOfMoreThanTwoPixels) {
    struct Case {
        float dx, dy;
        int mode;
        bool want;
    } cases[] = {
        {3, 0, kPerspective, true},   {0, -3, kParallel, true}, {2, 2, kPerspective, false},
        {-2, 0, kPerspective, false}, {5, 5, kMap2D, false},    {5, 5, kDeviceView, false},
        {5, 5, kCameraView, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartsInertia(c.dx, c.dy, c.mode), c.want)
            << c.dx << "," << c.dy << " " << c.mode;
}

TEST(GLViewNavigationMath, ClipPlanesOfTheBoxAndTheSlice) {
    std::array<std::array<double, 4>, 6> planes{};
    // A Z slice of no thickness becomes 0.0002 thick; only the Z planes apply.
    CXYZ0 min(0, 0, 5), max(10, 10, 5);
    ComputeClipPlanes(2, 2, min, max, CXYZ0(1, 1, 1), planes);
    EXPECT_NEAR(max.z - min.z, 0.0002, 1e-12);
    EXPECT_DOUBLE_EQ(min.x, 0.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(planes[size_t(k)], (std::array<double, 4>{0, 0, 0, 0})) << k;
    EXPECT_DOUBLE_EQ(planes[4][2], 1.0);
    EXPECT_DOUBLE_EQ(planes[4][3], -(5.0 - 0.0001 - 1.0));
    EXPECT_DOUBLE_EQ(planes[5][2], -1.0);
    EXPECT_DOUBLE_EQ(planes[5][3], 5.0 + 0.0001 - 1.0);
    // The box: all six, each keeping its side about the origin.
    CXYZ0 bmin(-1, 2, 3), bmax(4, 5, 6);
    ComputeClipPlanes(1, 0, bmin, bmax, CXYZ0(0, 0, 0), planes);
    const double inside[3] = {1.0, 3.0, 4.0}, outside[3] = {4.5, 3.0, 4.0};
    auto keeps = [&](const double* p) {
        for (const auto& e : planes)
            if (e[0] * p[0] + e[1] * p[1] + e[2] * p[2] + e[3] < 0.0)
                return false;
        return true;
    };
    EXPECT_TRUE(keeps(inside));
    EXPECT_FALSE(keeps(outside));
    // No clip volume: nothing.
    ComputeClipPlanes(0, 0, bmin, bmax, CXYZ0(0, 0, 0), planes);
    EXPECT_EQ(planes[0], (std::array<double, 4>{0, 0, 0, 0}));
}

}  // namespace
