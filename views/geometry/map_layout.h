// The windowless arithmetic of the map view (C3DView in views/gdi3d): the extent of the
// shown data with its fallbacks for empty and flat data, the layout of the scroll area in
// 0.1 mm logical units (margins, label bands, title band, the 32767-unit limit), the zoom
// that fits a window, the tiling of the drawing over printed pages, the part of an ortho
// image a window shows, and the grey level of a shaded TIN face. The view measures fonts
// and windows and passes the numbers in; nothing here needs a device.
#pragma once

#include <vector>

#include "core/geometry/xyz.h"

// Largest logical size of the scroll area on either side (the device's 16-bit limit).
inline constexpr int kMapMaxLogical = 32767;
// Half side of the extent around a single point, and the half side of the extent of no data.
inline constexpr double kMapPointHalfSide = 100.0;
inline constexpr double kMapEmptyHalfSide = 99.999999;
// A side at most this long is degenerate, and a flat side is widened by it on each end.
inline constexpr double kMapFlatSide = 1e-8;

// An extent being gathered: starts empty (min at +DBL_MAX, max at -DBL_MAX).
struct CMapExtent {
    CXYZ0 min, max;
    CMapExtent();
    void Add(double x, double y, double z);
    // Images widen the plan only.
    void AddXY(double x, double y);
    // The fallbacks: no z met gives z 0; any coordinate never met gives the extent
    // +-99.999999 in x and y (result 0); both sides degenerate give 200 x 200 around the
    // minimum (0); one degenerate side is widened by 1e-8 on each end (0); otherwise 1.
    int Finish();
};

// What the layout needs besides the zoom, all in logical units: the extent (the grid's
// when the grid is shown), the label bands across (a) and down (b), the title band (t) and
// the margins.
struct CMapFrameBands {
    CXYZ0 min, max;
    int labelBandX = 0;  // 2 (label width + gap) with the grid, else 0
    int labelBandY = 0;  // 2 (label height + gap) with the grid, else 0
    int titleBand = 0;   // 2 |title font height| with the title, else 0
    int marginX = 50, marginY = 50;
};

struct CMapLayout {
    double zoom = 0.0;  // possibly lowered by the clamp
    int originX = 0, originY = 0;
    int cx = 0, cy = 0;
};

// The size and origin of the scroll area at `zoom` (logical units per model unit / 10000).
// A side above 32767 fails (0, `out` untouched) without `mayClamp`; with it the larger side
// becomes exactly 32767 and the zoom drops to fit it. 1 on success.
int ComputeMapLayout(const CMapFrameBands& bands, double zoom, bool mayClamp, CMapLayout& out);
// The zoom that shows the extent in a client area of that logical size; 1e-6 when the
// extent or the area leaves nothing positive.
double ComputeMapFitZoom(const CMapFrameBands& bands, int clientWidth, int clientHeight);

// The pages of a drawing c x r logical units on pages of W x H: nx = c / W + 1 columns and
// ny = r / H + 1 rows (each at least 1), numbered row by row.
struct CMapPageTiling {
    int nx = 1, ny = 1;
    int Count() const { return nx * ny; }
    // Page p (from 0): column p mod nx, row p / nx.
    int Column(int p) const { return p % nx; }
    int Row(int p) const { return p / nx; }
};
CMapPageTiling TileMapPages(int c, int r, int pageWidth, int pageHeight);

// An ortho image placed in the view plane: w x h pixels of px x py model units, left edge
// x0, bottom edge y0, row 0 at the top.
struct COrthoPlacement {
    int width = 0, height = 0;
    double pixelX = 1.0, pixelY = 1.0;
    double x0 = 0.0, y0 = 0.0;
};
// The part of the image that a visible rectangle shows (its corners as view-plane points,
// top-left a and bottom-right b, already widened by one logical unit): columns col0..col1
// and rows row0..row1 with one pixel to spare on each side, and that part's corners in the
// view plane. The part may start beyond the image when the window lies wholly past it.
struct COrthoPart {
    int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};
COrthoPart ComputeOrthoPart(const COrthoPlacement& image, double ax, double ay, double bx,
                            double by);

// The painter's order of faces by depth: indices 0..n-1 ascending by value, equal values in
// index order (a stable radix sort, so a million faces sort in a few passes over memory).
std::vector<int> OrderByDepth(const std::vector<double>& depths);
// The same into `order`, with work buffers kept between calls.
void OrderByDepth(const std::vector<double>& depths, std::vector<int>& order);

// The grey level of a face whose shading cosine against the light is o: 102 edge-on, 240
// facing the light, limited to 0..255.
int ShadeIntensity(double o);
// A layer colour (0x00BBGGRR) darkened to grey level t.
unsigned ShadeColor(unsigned color, int t);
