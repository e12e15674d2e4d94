/*
 * Works out what the model view draws, as plain values: layer attributes, vertex strips, colours,
 * grid lines, legend texts and image outlines. The functions keep no state between calls and issue
 * no drawing calls; results go back by value or through reference arguments. Point values become
 * ramp entries from 0 to 767, which RampColor turns into colours, and the legend steps run through
 * the same ramp so that bar and points agree. Image outlines start from the photo coordinates of
 * the pixel corners, which are rotated into the model and given texture coordinates in the same
 * corner order.
 */
#include "views/gl/model_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "exchange/dxf/palette.h"
#include "model/data/model_data.h"
#include "orientation/camera/image.h"
#include "orientation/rot/rotation.h"
#include "views/geometry/axis_grid.h"
#include "views/gl/view_math.h"

namespace {

// Indices into the settings' colour and font tables.
constexpr int kColorSelectedModel = 8;
constexpr int kDrawFontPointName = 1, kDrawFontPointNameModel = 4, kDrawFontCoordinateModel = 5;

}  // namespace

// Tells whether a layer may be drawn and with which attributes. On false, info is left untouched,
// so the caller must test the result first. The edit lock matters only when the caller asks for
// refusal.
bool GetLayerDrawInfo(const CModelData& doc, const std::string& layer, int station, bool refuse,
                      bool editLocked, CLayerDrawInfo& info) {
    if (refuse && editLocked)
        return false;
    if (!doc.IsLayerShown(layer, station))
        return false;
    // A layer that is shown but not in the table still returns true, with the default attributes
    // and no table entry. The first layer of that name wins, and info.layer points into
    // doc.m_layers, so it must not outlive a change to that vector.
    info = CLayerDrawInfo();
    for (size_t i = 0; i < doc.m_layers.size(); ++i) {
        const CLayer& l = doc.m_layers[i];
        if (l.name != layer)
            continue;
        info.layer = &l;
        info.index = int(i);
        info.color = GetPaletteColor(unsigned(l.colour));
        info.width = l.width;
        break;
    }
    return true;
}

double RoundMarker(double v) {
    return std::round(v);
}

// Two segments as x, y pairs, the horizontal one first. The far ends go one unit further: x 10, y
// 20 and s 3 give 13 to 6 across and 23 to 16 along y.
CCrossMarker CrossMarker(double x, double y, double s) {
    return {{x + s, y, x - s - 1.0, y, x, y + s, x, y - s - 1.0}};
}

// Splits the vertex indices into runs that can each be drawn as one line. With areaClip, flags 1,
// 1, 0, 1 give the strips {0, 1} and {3}; without it the flags are ignored and one strip holds all
// the vertices.
std::vector<std::vector<int>> PolylineStrips(const std::vector<int>& flags, bool closed,
                                             bool areaClip) {
    std::vector<std::vector<int>> strips;
    const int n = int(flags.size());
    if (n == 0)
        return strips;
    strips.emplace_back();
    for (int i = 0; i < n; ++i) {
        if (areaClip && flags[size_t(i)] != 1) {
            // Several clipped vertices in a row open just one new strip, because an empty one is
            // reused.
            if (!strips.back().empty())
                strips.emplace_back();
            continue;
        }
        strips.back().push_back(i);
    }
    // Closing repeats index 0 at the end of the last strip. Under clipping this needs more than
    // two vertices and nonzero flags at both ends, or the closing side would join a clipped
    // vertex.
    if (closed && (!areaClip || (flags.front() != 0 && n > 2 && flags.back() != 0)))
        strips.back().push_back(0);
    // A clipped last vertex leaves an empty strip behind, which is dropped here.
    if (strips.back().empty())
        strips.pop_back();
    return strips;
}

// With a limit of 300000, 1000000 triangles give step 3, 200000 give 1 because they exceed half
// the limit, and 100000 give 0. The limit is raised to at least 1 to avoid dividing by zero.
int TinPreviewStep(std::int64_t shownTriangles, int maxMovingTriangles) {
    maxMovingTriangles = std::max(1, maxMovingTriangles);
    const std::int64_t b = shownTriangles / maxMovingTriangles;
    if (b > 0)
        return int(std::min<std::int64_t>(b, INT32_MAX));
    return shownTriangles > maxMovingTriangles / 2 ? 1 : 0;
}

CXYZ0 RebuildViewOrigin(int viewMode, bool cameraView, bool fitPending, const CXYZ0& origin,
                        const CXYZ0& min, const CXYZ0& max, const CXYZ0& stationOrigin) {
    if (viewMode == kDeviceView)
        return stationOrigin;
    if (cameraView)
        return origin;
    // The upper bound counts as outside, so an extent that is flat along one axis leads to a new
    // origin each time. One axis outside is enough to move all three coordinates to the centre.
    auto outside = [](double v, double lo, double hi) { return v < lo || v >= hi; };
    if (fitPending || outside(origin.x, min.x, max.x) || outside(origin.y, min.y, max.y) ||
        outside(origin.z, min.z, max.z))
        return CXYZ0((min.x + max.x) / 2.0, (min.y + max.y) / 2.0, (min.z + max.z) / 2.0);
    return origin;
}

// Runs from red over yellow and cyan to blue in three bands of 256 entries. Entry 300 lies in the
// second band with k = 44, which gives red 211, green 255, blue 44. COLORREF holds red in the
// lowest byte.
COLORREF RampColor(int entry) {
    entry = std::clamp(entry, 0, 767);
    const unsigned k = unsigned(entry % 256);
    unsigned r = 0, g = 0, b = 0;
    switch (entry / 256) {
        case 0:
            r = 255, g = k;
            break;
        case 1:
            r = 255 - k, g = 255, b = k;
            break;
        default:
            g = 255 - k, b = 255;
            break;
    }
    return r | (g << 8) | (b << 16);
}

namespace {

// int(768 t) clamped to the ramp; a NaN (no span) gives its middle.
int RampIndex(double t) {
    if (!(t == t))
        return 384;
    // The limits are tested on the double, since converting a value beyond the range of int is
    // undefined.
    const double v = 768.0 * t;
    if (v <= 0.0)
        return 0;
    if (v >= 767.0)
        return 767;
    return int(v);
}

}  // namespace

// The ramp is reversed here: the maximum gives entry 0, red, and the minimum 767, blue. A value a
// quarter of the way up gives 768 - 192 = 576. The inner clamp keeps the conversion to int in
// range, the outer one keeps the entry on the ramp.
int IntensityRampEntry(float intensity, float minimum, float maximum) {
    if (!(maximum > minimum))
        return 384;
    const double v = 768.0 * (double(intensity) - minimum) / (double(maximum) - minimum);
    return std::clamp(768 - int(std::clamp(v, -1.0, 1e6)), 0, 767);
}

// Reversed like the intensity, but it takes the span instead of the maximum: z 12.5 with minimum
// 10 and range 10 gives 576. A range that is not positive gives the middle entry.
int ElevationRampEntry(double z, double minimum, double range) {
    if (!(range > 0.0))
        return 384;
    const double v = 768.0 * (z - minimum) / range;
    return std::clamp(768 - int(std::clamp(v, -1.0, 1e6)), 0, 767);
}

// Not reversed, unlike intensity and elevation: the nearest points get entry 0, red, and the
// farthest 767, blue.
int DistanceRampEntry(double distance, double minimum, double range) {
    if (!(range > 0.0))
        return 384;
    return RampIndex((distance - minimum) / range);
}

// Grey rises with intensity, and the middle of the span gives 127. Without a valid span the result
// is 128.
int IntensityGrey(float intensity, float minimum, float maximum) {
    if (!(maximum > minimum))
        return 128;
    const double v = 255.0 * (double(intensity) - minimum) / (double(maximum) - minimum);
    return std::clamp(int(std::clamp(v, -1.0, 1e6)), 0, 255);
}

COLORREF SelectedObjectsColor(const AppSettings* s) {
    return s ? s->colors[kColorSelectedModel] : 0x0000FF;
}

COLORREF PointNameColor(const AppSettings* s, bool map2D) {
    if (!s)
        return map2D ? 0x000000 : 0x00FF00;
    return s->fontColors[map2D ? kDrawFontPointName : kDrawFontPointNameModel];
}

COLORREF CoordinateValueColor(const AppSettings* s) {
    return s ? s->fontColors[kDrawFontCoordinateModel] : 0x000000;
}

namespace {
constexpr int kColorGridLinesModel = 6;
constexpr int kDrawFontGridText = 0, kDrawFontGridTextModel = 3, kDrawFontColorBarModel = 6;
}  // namespace

COLORREF GridLinesColor(const AppSettings* s) {
    return s ? s->colors[kColorGridLinesModel] : 0x808040;
}

COLORREF GridTextColor(const AppSettings* s, bool map2D) {
    if (!s)
        return map2D ? 0xFF0000 : 0x800000;
    return s->fontColors[map2D ? kDrawFontGridText : kDrawFontGridTextModel];
}

COLORREF ColorBarTextColor(const AppSettings* s) {
    return s ? s->fontColors[kDrawFontColorBarModel] : 0xFFFFFF;
}

// More elements make the cells more transparent. A coarse preview step thins them further unless
// inertia is on: 1000 elements at step 4 give 0.8 / 8 = 0.1.
float VolumeCellAlpha(std::size_t elements, bool inertia, int previewStep) {
    float a = elements <= 1000 ? 0.8f : elements <= 10000 ? 0.6f : 0.4f;
    if (!inertia && previewStep > 1)
        a /= float(previewStep + 4);
    return a;
}

CScreenGrid ScreenGridLines(double minX, double minY, double maxX, double maxY) {
    CScreenGrid g;
    const double wx = std::fabs(maxX - minX), wy = std::fabs(maxY - minY);
    // The longer side sets one step for both directions, so the grid cells are square.
    g.step = wx > wy ? NiceTickStep(minX, maxX, 7) : NiceTickStep(minY, maxY, 7);
    g.left = minX;
    g.top = minY;
    if (!(g.step > 0.0) || !std::isfinite(wx) || !std::isfinite(wy)) {
        g.right = minX;
        g.bottom = minY;
        return g;
    }
    // A window is a few thousand pixels; a degenerate step cannot run away.
    const int n = int(std::min(wx / g.step, 10000.0)), m = int(std::min(wy / g.step, 10000.0));
    // The counts are cut down to whole steps, so the last line stays within the window: a width of
    // 950 with step 200 has n = 4, five lines, and right at minX + 800.
    g.right = minX + n * g.step;
    g.bottom = minY + m * g.step;
    for (int k = 0; k <= n; ++k)
        g.xs.push_back(minX + k * g.step);
    for (int k = 0; k <= m; ++k)
        g.ys.push_back(minY + k * g.step);
    return g;
}

// The first value text belongs to the high end and the second to the low end, as in
// ColorLegendStep. For other modes it returns false and leaves out unchanged.
bool ColorLegendTexts(int colorMode, double elevationMin, double colorRange,
                      CColorLegendTexts& out) {
    auto fixed4 = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", v);
        return std::string(buf);
    };
    switch (colorMode) {
        case 1:
        case 2:
            out = {kIdsLegendIntensity, "100 %", "0 %"};
            return true;
        case 3:
            out = {kIdsLegendElevation, fixed4(elevationMin + colorRange), fixed4(elevationMin)};
            return true;
        case 4:
            out = {kIdsLegendDistance, fixed4(colorRange), "0.0"};
            return true;
        default:
            return false;
    }
}

// Step 0 is the high end of the bar in each mode. Distance therefore runs the ramp backwards,
// since its largest values are blue; halfway c is 384, giving entry 383 there and grey 127 in mode
// 1.
COLORREF ColorLegendStep(int colorMode, int i) {
    const int c = int(double(i) / kColorLegendSteps * 768.0);
    switch (colorMode) {
        case 1: {
            const auto g = unsigned(std::clamp(int((1.0 - c / 768.0) * 255.0), 0, 255));
            return g | (g << 8) | (g << 16);
        }
        case 4:
            return RampColor(767 - c);
        default:
            return RampColor(c);
    }
}

bool CanBePanorama(double principalDistance) {
    return principalDistance < 200.0;
}

bool PanoramaInReach(const CXYZ0& position, const CXYZ0& origin, double metresPerUnit) {
    const double dx = position.x - origin.x, dy = position.y - origin.y, dz = position.z - origin.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) * metresPerUnit <= 1.0;
}

void OrthoImageFrame(const CWPK& anglesDeg, double xmin, double xmax, double ymin, double ymax,
                     const CXYZ0& origin, const CXYZ0& extentMin, const CXYZ0& extentMax,
                     CPolyline& frame) {
    CRot r, rt;
    r.FromAnglesDeg(anglesDeg);
    rt.FromAnglesDegTransposed(anglesDeg);
    double tx = 0.0, ty = 0.0, tz = 0.0;
    r.Transform(origin.x, origin.y, origin.z, tx, ty, tz);
    const double dx = extentMax.x - extentMin.x, dy = extentMax.y - extentMin.y,
                 dz = extentMax.z - extentMin.z;
    // The image plane lies half the extent's diagonal below the origin's depth in the rotated
    // frame. With depth 100 and an extent of 30 by 40 by 0, d is 100 - 25 = 75.
    const double d = tz - std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0;
    const double corners[4][4] = {{xmin, ymin, 0.0, 0.0},
                                  {xmax, ymin, 1.0, 0.0},
                                  {xmax, ymax, 1.0, 1.0},
                                  {xmin, ymax, 0.0, 1.0}};
    frame.RemoveAll();
    for (const auto& c : corners) {
        CVertex v;
        double x = 0.0, y = 0.0, z = 0.0;
        // The corners are given in the rotated frame, and the transposed rotation, its inverse,
        // takes them back to model coordinates.
        rt.Transform(c[0], c[1], d, x, y, z);
        v.Set(x, y, z);
        v.u = float(c[2]);
        v.v = float(c[3]);
        frame.AddVertex(v);
    }
    frame.SetClosed();
}

namespace {

// The photo coordinates of the four pixel corners (0, h), (w, h), (w, 0), (0, 0).
bool PhotoCorners(const CImage& image, std::array<CXYZ, 4>& photo) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0)
        return false;
    const double px[4][2] = {
        {0.0, double(h)}, {double(w), double(h)}, {double(w), 0.0}, {0.0, 0.0}};
    for (int k = 0; k < 4; ++k) {
        CXYZ in;
        in.Set(px[k][0], px[k][1], 0.0);
        // One corner that cannot be converted fails the whole call, and photo may then be partly
        // filled.
        if (!image.PixelToPhoto(in, photo[size_t(k)], true))
            return false;
    }
    return true;
}

// The corners must come in the order PhotoCorners gives them, because the texture coordinates are
// assigned by position.
void SetOutline(CPolyline& outline, const std::array<CXYZ0, 4>& corners) {
    static constexpr float kUV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    outline.RemoveAll();
    for (int k = 0; k < 4; ++k) {
        CVertex v;
        v.Set(corners[size_t(k)].x, corners[size_t(k)].y, corners[size_t(k)].z);
        v.u = kUV[k][0];
        v.v = kUV[k][1];
        outline.AddVertex(v);
    }
}

}  // namespace

bool CameraFrameOutline(const CImage& image, double fitScale, CPolyline& outline,
                        CXYZ0& direction) {
    std::array<CXYZ, 4> photo;
    if (!PhotoCorners(image, photo))
        return false;
    const double width = (photo[1].x - photo[0].x) * fitScale;
    if (!(std::fabs(width) > 0.0) || !std::isfinite(width))
        return false;
    // Scales the frame so that its width times fitScale is 50, whatever the photo size: a photo
    // width of 36 at fit scale 2 gives a frame 25 model units wide.
    const double e = 50.0 / width;
    CRot rt;
    rt.CopyFrom(image.rotation);
    rt.Transpose();
    std::array<CXYZ0, 4> corners;
    for (size_t k = 0; k < 4; ++k) {
        double x = 0.0, y = 0.0, z = 0.0;
        // With z at 0 the frame lies in the plane through the projection centre, which is added
        // after the rotation.
        rt.Transform(e * photo[k].x, e * photo[k].y, 0.0, x, y, z);
        corners[k] = CXYZ0(x + image.center.x, y + image.center.y, z + image.center.z);
    }
    SetOutline(outline, corners);
    double dx = 0.0, dy = 0.0, dz = 0.0;
    rt.Transform(0.0, 0.0, -1.0, dx, dy, dz);
    direction = CXYZ0(dx, dy, dz);
    return true;
}

bool PanoramaOutline(const CImage& image, CPolyline& outline, CXYZ0& direction) {
    std::array<CXYZ, 4> photo;
    if (!PhotoCorners(image, photo))
        return false;
    CRot rt;
    rt.CopyFrom(image.rotation);
    rt.Transpose();
    const double c = image.camera.focalLength;
    std::array<CXYZ0, 4> corners;
    for (size_t k = 0; k < 4; ++k) {
        double x = 0.0, y = 0.0, z = 0.0;
        // The corners sit at the focal length in front of the camera and stay relative to its
        // centre. Unlike in CameraFrameOutline, neither the centre nor a scale is applied.
        rt.Transform(photo[k].x, photo[k].y, -c, x, y, z);
        corners[k] = CXYZ0(x, y, z);
    }
    SetOutline(outline, corners);
    double dx = 0.0, dy = 0.0, dz = 0.0;
    // The direction returned here is the camera's negative x axis in the model, where
    // CameraFrameOutline returns the negative z axis.
    rt.Transform(-1.0, 0.0, 0.0, dx, dy, dz);
    direction = CXYZ0(dx, dy, dz);
    return true;
}
