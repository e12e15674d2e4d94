// The model view's camera arithmetic, without a window: the projection of each view
// mode, the fit of the view to the data, the extent of an empty or flat model, the
// angle wrap of the rotation commands, the inertial rotation step, the display step of
// large point clouds and the zoom of the camera image. CGLView applies the results to
// OpenGL.
#pragma once

#include <array>
#include <cstdint>

#include "core/geometry/xyz.h"
#include "orientation/rot/double_rect.h"

// View modes of the model view.
enum GLViewMode { kMap2D = 0, kPerspective = 1, kParallel = 2, kDeviceView = 3, kCameraView = 4 };

struct GLProjection {
    enum Kind { Perspective, Ortho, Frustum };
    Kind kind = Perspective;
    double fovy = 30.0;  // degrees (perspective)
    double aspect = 1.0;
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;  // ortho and frustum
    double nearPlane = 1.0;
    double farPlane = 5000.0;
    // The eye distance along z (negative) and whether this mode sets it; the camera view
    // keeps the eye distance and far plane it had.
    double eyeZ = 0.0;
    bool setsEye = true;
};

// What the projection of a frame depends on.
struct GLProjectionInput {
    int mode = kPerspective;
    int width = 1, height = 1;
    CXYZ0 extentMin, extentMax, origin;
    double fitScale = 1.0;
    double zoom = 1.0;
    double nearPlane = 1.0;
    // Camera view with a valid single image: its ortho origin, ortho pixel size and range,
    // the image's placement in the window and its zoom.
    bool cameraImage = false;
    double orthoX0 = 0.0, orthoY0 = 0.0, pixelX = 1.0, pixelY = 1.0, range = 1.0;
    CDRect imageRect;
    double imageZoom = 1.0;
};

// Half the diagonal of the extent, in pixels at the fit scale.
double HalfDiagonalPixels(const CXYZ0& min, const CXYZ0& max, double fitScale);
GLProjection ComputeProjection(const GLProjectionInput& in);

// Pixels per model unit that fit the box into the window: min(w, h) / diagonal; a zero
// diagonal or window size gives 1.
double ComputeFitScale(int width, int height, const CXYZ0& min, const CXYZ0& max);

// Ends an extent search: nothing found (min above max) becomes the 200 x 200 box about
// the origin; a flat x and y range becomes 200 x 200 about its corner; a single flat one
// is widened by 1e-8 on both sides. True only for an extent that was usable as found.
bool FinishDataExtent(CXYZ0& min, CXYZ0& max);

// An angle after a rotation command: fmod by 360, keeping the sign.
double WrapAngle(double degrees);

// One tick of the inertial rotation at 0.1 degree a tick, by the sign of the last drag
// step; `angles` are omega, phi, kappa in degrees. `rotationAxis` 1 turns kappa with a
// horizontal drag, 0 phi.
void InertiaStep(std::array<double, 3>& angles, float dx, float dy, int rotationAxis);

// The display step of the first display: the menu step doubled while
// points / step / step is 1,000,000 or more, up to 64.
int ChooseDisplayStep(std::uint64_t points, int menuStep);

// The automatic display step of a full frame of `points` shown points: 1 below the limit of
// points drawn while moving, otherwise the smallest power of two b >= 2 with
// points / b / b below it (integer divisions); never below the menu step.
int AutoDisplayStep(std::uint64_t points, int maxMovingPoints, int menuStep);
// The display step of the first refinement pass after a frame drawn at `frameStep`: half of
// it up to 32, else 32; the frame step itself (nothing to refine) when it is the menu step.
int FirstRefinementStep(int frameStep, int menuStep);

// One side of a texture for a sample of `side` pixels: the smallest power of two strictly
// greater than it, at least 2, at most `limit` (when positive).
int TextureSide(int side, int limit);

// Window pixels per image pixel that fit the camera image into the client area (a size of
// 0 or less counts as 1), at least 1e-6.
double FitImageZoom(int clientWidth, int clientHeight, int imageWidth, int imageHeight);

// Zooms the camera image by `factor` about the centre (cx, cy) of the client area; with
// `reset` the placement starts again at the window's corner. False when the zoom would pass
// 20 (nothing changes) or make the image smaller than 10 pixels either way (the zoom stays;
// a reset placement is emptied all the same).
bool ZoomImageRect(CDRect& rect, double& imageZoom, double factor, bool reset, int imageWidth,
                   int imageHeight, double cx, double cy);

// ---- navigation by mouse and wheel

// Holds the zoom inside the limits of the view mode: 0.5 to 60,000 in the device view,
// 1e-12 to 1e12 in every other mode.
void ClampZoom(double& zoom, int viewMode);

// The scale the user sees, zoom x fit scale rounded to six decimals.
double ShownScale(double zoom, double fitScale);
// The stepped zoom: the next power of two above (in) or below (out) the shown scale.
double ZoomInScale(double shown);
double ZoomOutScale(double shown);

// What a drag does with the buttons held in a view mode.
enum GLDragKind { kDragNone = 0, kDragRotate = 1, kDragPan = 2, kDragZoom = 3 };
GLDragKind DragKindOf(bool left, bool right, bool middle, int viewMode);

// One drag step (dx, dy in window pixels) of the rotation: in the device view scaled by the
// zoom with the tilt held within [-180, 1e-6] degrees; elsewhere one degree a pixel. The
// angles are then wrapped (sign kept). `rotationAxis` 1 turns kappa horizontally, 0 phi.
void RotateByDrag(std::array<double, 3>& angles, int dx, int dy, double zoom, int viewMode,
                  int rotationAxis);

// Whether the right button's release after a last drag step (dx, dy) sets the model
// turning on: a step of more than 2 pixels either way, in perspective or parallel view.
bool StartsInertia(float dx, float dy, int viewMode);

// The six clip planes (a, b, c, d; kept where a x + b y + c z + d >= 0 about `origin`) of a
// clip volume: mode 1 the box on all axes, mode 2 the slice along `axis` (0 x, 1 y, 2 z,
// other all three). An axis whose ends lie within 0.0001 is widened by 0.0001 each way
// (`min` and `max` return the widened box). Planes of axes that do not apply are zero.
void ComputeClipPlanes(int mode, int axis, CXYZ0& min, CXYZ0& max, const CXYZ0& origin,
                       std::array<std::array<double, 4>, 6>& planes);
