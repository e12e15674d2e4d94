// What the model view decides about drawing the model's data before any OpenGL call: the
// layer a point, polyline or TIN is drawn with (colour, width, line type), the screen-sized
// marker crosses, the strips a polyline breaks into under area clipping, the point preview
// step of large TINs and the view origin a rebuild of the display data keeps or recentres.
// CGLView draws with the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/geometry/xyz.h"

class CLayer;
class CModelData;

// How an item on a layer is drawn: the layer's palette colour (0x00BBGGRR), its width value
// and the layer itself (null for a name no layer has: black, width 1, solid).
struct CLayerDrawInfo {
    COLORREF color = 0;
    int width = 1;
    int index = -1;
    const CLayer* layer = nullptr;
};

// The layer test of every drawn item: false when the layer is hidden, or when `refuse` is
// set while the view is edit-locked (`editLocked`). Fills the drawing attributes otherwise.
bool GetLayerDrawInfo(const CModelData& doc, const std::string& layer, int station, bool refuse,
                      bool editLocked, CLayerDrawInfo& info);

// A marker coordinate rounded to a whole pixel, half away from zero.
double RoundMarker(double v);

// The two segments of a cross marker of half size s at (x, y): (x+s, y)-(x-s-1, y) and
// (x, y+s)-(x, y-s-1), as x0, y0, x1, y1, x2, y2, x3, y3.
struct CCrossMarker {
    double v[8];
};
CCrossMarker CrossMarker(double x, double y, double s);

// The vertex indices of the line strips of a polyline of `flags.size()` vertices, `flags`
// holding each vertex's area-clip flag. Without area clipping one strip of all vertices (the
// first again at the end when closed). With it a vertex whose flag is not 1 is left out and
// ends the strip; a closed polyline repeats its first vertex at the end of the last strip
// only when the first and the last vertex are flagged and it has more than 2 vertices.
std::vector<std::vector<int>> PolylineStrips(const std::vector<int>& flags, bool closed,
                                             bool areaClip);

// The point preview step of `shownTriangles` triangles against the limit of triangles drawn
// while moving: the quotient when it is positive; else 1 above half the limit, 0 (drawn in
// full) up to it.
int TinPreviewStep(std::int64_t shownTriangles, int maxMovingTriangles);

// The view origin after a rebuild of the display data: the station origin in the device
// view; in the camera view the origin kept; otherwise the middle of the extent when a fit is
// pending or the origin lies outside the extent (below its minimum or at or above its
// maximum in any coordinate), else the origin kept.
CXYZ0 RebuildViewOrigin(int viewMode, bool cameraView, bool fitPending, const CXYZ0& origin,
                        const CXYZ0& extentMin, const CXYZ0& extentMax, const CXYZ0& stationOrigin);

// The colour ramp of the point-cloud colour modes, 768 entries: 0-255 red to yellow, 256-511
// yellow to cyan, 512-767 cyan to blue (0x00BBGGRR). An entry outside is clamped.
COLORREF RampColor(int entry);
// The ramp entries of the colour modes: by intensity 768 - int(768 (I - min) / (max - min)),
// by elevation 768 - int(768 (z - zmin) / range), by distance int(768 (d - dmin) / range),
// each clamped to 0-767; so high and near is red, low and far blue. An empty range (no span)
// gives the middle of the ramp.
int IntensityRampEntry(float intensity, float minimum, float maximum);
int ElevationRampEntry(double z, double minimum, double range);
int DistanceRampEntry(double distance, double minimum, double range);
// The grey level of an intensity: int(255 (I - min) / (max - min)), 0-255; 128 for an empty
// range.
int IntensityGrey(float intensity, float minimum, float maximum);

// Colours of the settings the drawing uses, with their defaults without settings:
// "SelectedObjects(ModelScreen)" red, "FontPointName" black, "FontPointName(ModelScreen)"
// green, "FontCoordinateValue(ModelScreen)" black.
COLORREF SelectedObjectsColor(const AppSettings* s);
COLORREF PointNameColor(const AppSettings* s, bool map2D);
COLORREF CoordinateValueColor(const AppSettings* s);

// ---- reference graphics, volume elements and photographs in space

// Colours of the grids and the colour bar, with their defaults without settings:
// "GridLines(ModelScreen)" 0x808040, "FontGridText" blue, "FontGridText(ModelScreen)"
// 0x800000, "FontColorBarText(ModelScreen)" white.
COLORREF GridLinesColor(const AppSettings* s);
COLORREF GridTextColor(const AppSettings* s, bool map2D);
COLORREF ColorBarTextColor(const AppSettings* s);

// The opacity of the volume cells or prisms: 0.8 for up to 1000 elements, 0.6 up to 10000,
// 0.4 above; while the TINs show their point preview (a step above 1) without inertial
// rotation it is divided once by (step + 4), so the elements do not hide the preview.
float VolumeCellAlpha(std::size_t elements, bool inertia, int previewStep);

// The screen grid of a creation plane over a window rectangle (y down) from (minX, minY)
// to (maxX, maxY): a step of about a seventh of the longer side, whole steps from the
// minimum corner, the x of each vertical line and the y of each horizontal one.
struct CScreenGrid {
    double step = 0.0;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    std::vector<double> xs, ys;
};
CScreenGrid ScreenGridLines(double minX, double minY, double maxX, double maxY);

// The colour bar of the point-cloud colour modes 1 to 4: the title's string number, the
// texts at its top and bottom; false for a mode without a bar.
struct CColorLegendTexts {
    unsigned title = 0;
    std::string upper, lower;
};
bool ColorLegendTexts(int colorMode, double elevationMin, double colorRange,
                      CColorLegendTexts& out);
// The colour of step i (0 at the top, 79 at the bottom) of the 80 steps of the bar.
COLORREF ColorLegendStep(int colorMode, int i);
inline constexpr int kColorLegendSteps = 80;
inline constexpr unsigned kIdsLegendElevation = 16017, kIdsLegendDistance = 16018,
                          kIdsLegendIntensity = 16019;

// Whether an image of this principal distance can be laid onto the sphere guide: below 200
// (longer lenses would make a patch too small to read).
bool CanBePanorama(double principalDistance);
// Whether a panorama taken at `position` is drawn from the view origin: within a metre,
// the distance in model units times `metresPerUnit`.
bool PanoramaInReach(const CXYZ0& position, const CXYZ0& origin, double metresPerUnit);

class CImage;
class CPolyline;
struct CWPK;

// The frame polygon that places an ortho image in the model: its extent in its own plane,
// turned back by the transposed rotation of its reference angles (degrees), on the plane
// half the data's diagonal behind the view origin; texture coordinates (0, 0), (1, 0),
// (1, 1), (0, 1); closed.
void OrthoImageFrame(const CWPK& anglesDeg, double xmin, double xmax, double ymin, double ymax,
                     const CXYZ0& origin, const CXYZ0& extentMin, const CXYZ0& extentMax,
                     CPolyline& frame);

// The photograph of an oriented image as a rectangle in the model: its four pixel corners
// (0, h), (w, h), (w, 0), (0, 0) in photo coordinates, scaled so the frame is 50 pixels wide
// at `fitScale` pixels per model unit, turned into the model and placed at the projection
// centre; `direction` the viewing direction. False for an image without size or corners
// that do not convert.
bool CameraFrameOutline(const CImage& image, double fitScale, CPolyline& outline, CXYZ0& direction);
// The patch of a station image on the sphere guide: the photo corners at the principal
// distance, turned into the station's frame; `direction` the rotated (-1, 0, 0).
bool PanoramaOutline(const CImage& image, CPolyline& outline, CXYZ0& direction);
