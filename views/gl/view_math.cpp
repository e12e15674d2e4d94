/*
 * Holds the arithmetic of the model view: projections, data extents, zoom, rotation, display steps
 * and clip planes. The functions keep no state between calls; they work on their arguments and
 * answer by value or through references. A raw extent goes through FinishDataExtent first,
 * ComputeFitScale turns the resulting box into pixels per model unit, and ComputeProjection uses
 * box and scale to place the eye and the far plane. Outside the camera image case its distances
 * are therefore in pixels.
 */
#include "views/gl/view_math.h"
#include "core/geometry/angles.h"

#include <algorithm>
#include <cmath>

namespace {

double Diagonal(const CXYZ0& min, const CXYZ0& max) {
    const double dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

double HalfDiagonalPixels(const CXYZ0& min, const CXYZ0& max, double fitScale) {
    return Diagonal(min, max) / 2.0 * fitScale;
}

// Height and zoom must not be zero, as both are divided by. The eye lies on the negative z side,
// and far planes are measured from it.
GLProjection ComputeProjection(const GLProjectionInput& in) {
    GLProjection p;
    const double w = in.width, h = in.height;
    const double d = HalfDiagonalPixels(in.extentMin, in.extentMax, in.fitScale);
    p.aspect = w / h;
    p.nearPlane = in.nearPlane;
    if (in.mode == kDeviceView) {
        p.eyeZ = -1000.0;
        const CXYZ0 middle((in.extentMin.x + in.extentMax.x) / 2.0,
                           (in.extentMin.y + in.extentMax.y) / 2.0,
                           (in.extentMin.z + in.extentMax.z) / 2.0);
        const double c = Diagonal(in.origin, middle) * in.fitScale;
        // Eye distance, plus the way from the origin to the middle of the data, plus a whole
        // diagonal, so the box stays in front of the far plane even when the origin lies outside
        // it.
        p.farPlane = c + 2.0 * d + 1000.0;
        p.kind = GLProjection::Perspective;
        // The eye stays put and zooming narrows the angle: 60 degrees at zoom 1, 30 at zoom 2.
        // ClampZoom's lower limit of 0.5 keeps it at 120 or less.
        p.fovy = 60.0 / in.zoom;
    } else if (in.mode == kCameraView && in.cameraImage) {
        p.kind = GLProjection::Frustum;
        p.setsEye = false;
        // Dividing by the image zoom turns window pixels into image pixels, and the pixel size
        // turns those into camera units. A window 800 wide at zoom 2 thus spans 400 image pixels.
        p.left = in.orthoX0 - in.imageRect.left / in.imageZoom * in.pixelX;
        p.right = p.left + in.pixelX * w / in.imageZoom;
        p.top = in.imageRect.top / in.imageZoom * in.pixelY + in.orthoY0;
        p.bottom = p.top - in.pixelY * h / in.imageZoom;
        // A frustum's edges are given at its near plane, so that plane has to sit at the range the
        // edges were measured for.
        p.nearPlane = in.range;
        p.farPlane = 5000.0;
    } else if (in.mode == kPerspective || in.mode == kCameraView) {
        // The distance at which the window's height fills 30 degrees, making one unit at the
        // origin one pixel; 600 pixels give about 1119.6.
        const double D = (h / 2.0) / std::tan(15.0 * kPi / 180.0);
        // Zooming moves the eye. With D = 1119.6 and d = 300, zoom 1 gives -1119.6 and zoom 2
        // about -409.8; very large zooms approach +d, the far side of the data.
        p.eyeZ = -(D + (D + d) / in.zoom - (D + d));
        p.farPlane = 4.0 * d - p.eyeZ;
        p.kind = GLProjection::Perspective;
        p.fovy = 30.0;
    } else {
        p.eyeZ = -1000.0;
        p.farPlane = 4.0 * d + 1000.0;
        p.kind = GLProjection::Ortho;
        // Zoom shrinks the visible window about its centre: 800 pixels at zoom 2 show -200 to 200.
        p.left = -w / (2.0 * in.zoom);
        p.right = w / (2.0 * in.zoom);
        p.bottom = -h / (2.0 * in.zoom);
        p.top = h / (2.0 * in.zoom);
    }
    return p;
}

double ComputeFitScale(int width, int height, const CXYZ0& min, const CXYZ0& max) {
    const double diagonal = Diagonal(min, max);
    const int size = std::min(width, height);
    // Written as a negation so that a diagonal that is not a number also ends at 1.
    if (!(diagonal > 0.0) || size <= 0)
        return 1.0;
    return size / diagonal;
}

// True means an extent with size in both x and y. In the other cases the box is still made usable,
// but false tells the caller that it was adjusted.
bool FinishDataExtent(CXYZ0& min, CXYZ0& max) {
    if (min.x > max.x || min.y > max.y || min.z > max.z) {
        min = CXYZ0(-99.999999, -99.999999, 0.0);
        max = CXYZ0(99.999999, 99.999999, 0.0);
        return false;
    }
    const bool flatX = max.x - min.x <= 1e-8;
    const bool flatY = max.y - min.y <= 1e-8;
    if (flatX && flatY) {
        // The maximum is set from the minimum before that moves: a single point at x = 5 gives -95
        // to 105.
        max.x = min.x + 100.0;
        max.y = min.y + 100.0;
        min.x -= 100.0;
        min.y -= 100.0;
        return false;
    }
    if (flatX) {
        min.x -= 1e-8;
        max.x += 1e-8;
        return false;
    }
    if (flatY) {
        min.y -= 1e-8;
        max.y += 1e-8;
        return false;
    }
    return true;
}

double WrapAngle(double degrees) {
    // fmod keeps the sign of the angle: 365 becomes 5 and -365 becomes -5.
    return std::fmod(degrees, 360.0);
}

void InertiaStep(std::array<double, 3>& angles, float dx, float dy, int rotationAxis) {
    double& horizontal = rotationAxis == 1 ? angles[2] : angles[1];
    if (dx > 0.1f)
        horizontal += 0.1;
    else if (dx < -0.1f)
        horizontal -= 0.1;
    if (dy > 0.1f)
        angles[0] += 0.1;
    else if (dy < -0.1f)
        angles[0] -= 0.1;
    for (double& a : angles)
        a = std::fmod(a, 360.0);
}

int ChooseDisplayStep(std::uint64_t points, int menuStep) {
    // A step below 1 would divide by zero or never grow by doubling.
    int step = std::max(menuStep, 1);
    // The points drawn fall with the square of the step: 10 million give 2.5 million at step 2 and
    // 625,000 at step 4, where it stops.
    while (step < 64 && points / std::uint64_t(step) / std::uint64_t(step) >= 1000000u)
        step *= 2;
    return std::min(step, 64);
}

int AutoDisplayStep(std::uint64_t points, int maxMovingPoints, int menuStep) {
    const std::uint64_t limit = std::uint64_t(std::max(maxMovingPoints, 1));
    int b = 1;
    // Reaching the limit already counts as too many. With a limit of 200,000, one million points
    // leave 250,000 at step 2, so the answer is 4.
    if (points >= limit) {
        b = 2;
        // An int step: beyond 2^30 no point count of 64 bits needs another doubling.
        while (b < (1 << 30) && points / std::uint64_t(b) / std::uint64_t(b) >= limit)
            b *= 2;
    }
    return std::max(b, menuStep);
}

int FirstRefinementStep(int frameStep, int menuStep) {
    if (frameStep == menuStep)
        return menuStep;
    // Halves the step, but any step from 33 up goes straight to 32.
    return frameStep < 33 ? frameStep / 2 : 32;
}

int TextureSide(int side, int limit) {
    int t = 2;
    // Finds the power of two above the side, not equal to it: 255 gives 256, but 256 gives 512. A
    // limit of 0 or less means none.
    while (t <= side && t < (1 << 30))
        t *= 2;
    return limit > 0 ? std::min(t, limit) : t;
}

double FitImageZoom(int clientWidth, int clientHeight, int imageWidth, int imageHeight) {
    const double cw = clientWidth > 0 ? clientWidth : 1;
    const double ch = clientHeight > 0 ? clientHeight : 1;
    const double iw = imageWidth > 0 ? imageWidth : 1;
    const double ih = imageHeight > 0 ? imageHeight : 1;
    // The smaller ratio lets the whole image fit; sizes of zero or less were counted as 1 above,
    // so nothing divides by zero.
    return std::max(std::min(cw / iw, ch / ih), 1e-6);
}

bool ZoomImageRect(CDRect& rect, double& imageZoom, double factor, bool reset, int imageWidth,
                   int imageHeight, double cx, double cy) {
    const double z = imageZoom * factor;
    if (z > 20.0)
        return false;
    if (reset)
        rect.SetEmpty();
    const double zw = z * imageWidth, zh = z * imageHeight;
    if (zw < 10.0 || zh < 10.0)
        return false;
    if (rect.IsNull()) {
        rect.Set(0.0, 0.0, zw, zh);
    } else {
        const double k = zw / (rect.right - rect.left);
        // Keeps the point (cx, cy) fixed: its distance to the edge grows by k. With left 0, cx 100
        // and k 2 the new left is -100.
        const double left = (k - 1.0) * (rect.left - cx) + rect.left;
        const double top = (k - 1.0) * (rect.top - cy) + rect.top;
        rect.Set(left, top, left + zw, top + zh);
    }
    imageZoom = z;
    return true;
}

void ClampZoom(double& zoom, int viewMode) {
    const double lo = viewMode == kDeviceView ? 0.5 : 1e-12;
    const double hi = viewMode == kDeviceView ? 60000.0 : 1e12;
    // A zoom that is not a number comes back as the fitted view.
    if (!(zoom == zoom))
        zoom = 1.0;
    // clamp would pass a value that is not a number straight through, so that check has to come
    // first.
    zoom = std::clamp(zoom, lo, hi);
}

double ShownScale(double zoom, double fitScale) {
    // Rounds to six decimals, so a scale a hair under 2 is shown as 2.
    return std::floor(zoom * fitScale * 1e6 + 0.5) / 1e6;
}

double ZoomInScale(double s) {
    // Gives the next power of two strictly above: 1.5 gives 2 and 2 gives 4. Below 1 it finds the
    // power at or under s and doubles it, so 0.3 gives 0.5.
    if (s >= 1.0) {
        for (int i = 0; i < 32767; ++i)
            if (std::ldexp(1.0, i) > s)
                return std::ldexp(1.0, i);
        return s;
    }
    for (int i = 0; i < 32767; ++i)
        if (s >= std::ldexp(1.0, -i))
            return 2.0 * std::ldexp(1.0, -i);
    return s;
}

double ZoomOutScale(double s) {
    // The counterpart downwards: 3 and 4 both give 2, 1 gives 0.5 and 0.3 gives 0.25.
    if (s > 1.0) {
        for (int i = 0; i < 32767; ++i)
            if (std::ldexp(1.0, i) >= s)
                return std::ldexp(1.0, i) / 2.0;
        return s;
    }
    for (int i = 0; i < 32767; ++i)
        if (std::ldexp(1.0, -i) < s)
            return std::ldexp(1.0, -i);
    return s;
}

GLDragKind DragKindOf(bool left, bool right, bool middle, int viewMode) {
    if (middle)
        return kDragZoom;
    if (!left && !right)
        return kDragNone;
    if (viewMode == kDeviceView)
        return kDragRotate;
    if (viewMode == kCameraView || viewMode == kMap2D)
        return kDragPan;
    return left ? kDragPan : kDragRotate;
}

void RotateByDrag(std::array<double, 3>& angles, int dx, int dy, double zoom, int viewMode,
                  int rotationAxis) {
    double& horizontal = rotationAxis == 1 ? angles[2] : angles[1];
    if (viewMode == kDeviceView) {
        // Dividing by the zoom makes the same drag turn less when zoomed in: 20 pixels at zoom 10
        // are 2 degrees. Other modes turn one degree per pixel.
        angles[0] += dy / zoom;
        horizontal += dx / zoom;
        angles[0] = std::clamp(angles[0], -180.0, 1e-6);
    } else {
        angles[0] += dy;
        horizontal += dx;
    }
    for (double& a : angles)
        a = std::fmod(a, 360.0);
}

bool StartsInertia(float dx, float dy, int viewMode) {
    if (viewMode == kMap2D || viewMode == kDeviceView || viewMode == kCameraView)
        return false;
    // Exactly 2 does not start it; this is stricter than the 0.1 that InertiaStep needs to keep
    // turning.
    return std::fabs(dx) > 2.0f || std::fabs(dy) > 2.0f;
}

void ComputeClipPlanes(int mode, int axis, CXYZ0& min, CXYZ0& max, const CXYZ0& origin,
                       std::array<std::array<double, 4>, 6>& planes) {
    // Skipped axes keep all-zero planes, whose inequality 0 >= 0 holds for every point.
    planes = {};
    if (mode != 1 && mode != 2)
        return;
    double* lo[3] = {&min.x, &min.y, &min.z};
    double* hi[3] = {&max.x, &max.y, &max.z};
    const double o[3] = {origin.x, origin.y, origin.z};
    for (int k = 0; k < 3; ++k) {
        // Mode 2 keeps the single axis given; an axis outside 0 to 2 falls back to all three.
        if (mode == 2 && axis >= 0 && axis <= 2 && axis != k)
            continue;
        // Widens a box too thin to show anything, in the caller's own min and max: 5 to 5 becomes
        // 4.9999 to 5.0001.
        if (std::fabs(*hi[k] - *lo[k]) <= 0.0001) {
            *lo[k] -= 0.0001;
            *hi[k] += 0.0001;
        }
        std::array<double, 4>& a = planes[size_t(2 * k)];
        std::array<double, 4>& b = planes[size_t(2 * k + 1)];
        a[size_t(k)] = 1.0;
        // Planes are relative to the origin and keep the side where the sum is not negative: a
        // lower bound of 10 with origin 4 gives x - 6 >= 0.
        a[3] = -(*lo[k] - o[k]);
        b[size_t(k)] = -1.0;
        b[3] = *hi[k] - o[k];
    }
}
