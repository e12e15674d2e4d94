// How the map view paints: the scene into the back buffer, the copy to the window, and the
// selection, tool and axis marks over the copy.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/geometry/layer.h"
#include "core/geometry/line_helpers.h"
#include "exchange/dxf/palette.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/rot/rotation.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "views/gdi3d/map_view.h"

namespace {

// Indices into the settings' font and colour tables.
constexpr int kColorSelectedObjects = 2, kColorGridLines = 5;

constexpr platform::ColorRef kWhite = platform::Rgb(255, 255, 255);
constexpr platform::ColorRef kBlack = platform::Rgb(0, 0, 0);
constexpr platform::ColorRef kRed = platform::Rgb(255, 0, 0);

// The wait cursor over a scene draw.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to an object's lifetime restores the cursor on every way out of the scope.
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would run the destructor a second time and pop a cursor it never pushed.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// ---- marker primitives

void C3DView::DrawBoxMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int d) {
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, 2, color));
    dc.MoveTo(x - d, y + d);
    dc.LineTo(x + d, y + d);
    dc.LineTo(x + d, y - d);
    dc.LineTo(x - d, y - d);
    dc.LineTo(x - d, y + d);
    dc.SelectObject(old);
}

// n is the full width of the cross. With n = 20, h is 10 and the horizontal arm runs from x - 10
// to x + 11. The extra unit is there because GDI's LineTo leaves out its end point.
void C3DView::DrawCrossMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int n) {
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, color));
    const int h = n / 2;
    dc.MoveTo(x - h, y);
    dc.LineTo(x + h + 1, y);
    dc.MoveTo(x, y - h);
    dc.LineTo(x, y + h + 1);
    dc.SelectObject(old);
}

// Same extent as DrawBoxMarker for an equal d, but filled. Pen and brush share one colour, so no
// separate border shows.
void C3DView::DrawFilledBoxMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int d) {
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, color));
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeSolid(color));
    dc.Rectangle(x - d, y + d, x + d, y - d);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

// Draws a square of n device pixels, so unlike the box and cross markers its size does not follow
// the logical mapping. The centre x, y is still given in logical units. Any n of 1 or less,
// including the 0 that thin lines produce, becomes a single pixel.
void C3DView::DrawDotMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int n) {
    if (n <= 1) {
        dc.SetPixel(x, y, color);
        return;
    }
    // The conversion must happen before the switch to MM_TEXT below, while the caller's mapping is
    // still in force.
    platform::Point d = dc.LPtoDP(platform::Point{x, y});
    const platform::Point vp = dc.GetViewportOrg();
    // MM_TEXT adds the viewport origin back when drawing, so it is taken out here. Half of n is
    // removed as well to centre the square: with device x 100, origin 0 and n = 8 it spans 96 to
    // 104.
    d.x -= vp.x + n / 2;
    d.y -= vp.y + n / 2;
    const int oldMode = dc.SetMapMode(platform::MM_TEXT);
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, color));
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeSolid(color));
    dc.Rectangle(d.x, d.y, d.x + n, d.y + n);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.SetMapMode(oldMode);
}

// ---- painting

void C3DView::EnsureBackBuffer() {
    // At least the client area and never smaller than the screen, so ordinary resizes need
    // no new buffer.
    const platform::Rect client = GetClientRect();
    // An empty client area would give a zero-sized bitmap, so each side is at least 1.
    int w = std::max(1, client.Width()), h = std::max(1, client.Height());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        w = std::max(w, screen->size().width());
        h = std::max(h, screen->size().height());
    }
    // Only the client size is compared, not the screen size. A 1920 by 1080 buffer therefore
    // serves a 1600 by 900 window and every smaller one without being rebuilt.
    if (m_memDC && m_memBitmap.width() >= client.Width() && m_memBitmap.height() >= client.Height())
        return;
    // The context has the address of m_memBitmap selected into it, so it is dropped before the
    // bitmap is replaced and a new one is attached afterwards.
    m_memDC.reset();
    m_memBitmap = platform::Bitmap(w, h, background());
    m_memDC = std::make_unique<platform::DC>();
    m_memDC->SelectObject(&m_memBitmap);
    // The new bitmap holds nothing but background, so the scene has to be drawn again before it is
    // copied to the window.
    m_bRedrawBitmap = 1;
}

// Printing draws the scene straight to the printer context and returns early, without the back
// buffer or any overlay. On screen the scene comes from the buffer, and the marks go over the
// copy. A change that affects only marks therefore needs a repaint but no scene redraw, while a
// change to the scene itself must set m_bRedrawBitmap.
void C3DView::OnDraw(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Stored ahead of the suppress test, so the document knows its view even while drawing is held
    // off.
    doc->m_p3DView = this;
    if (m_bSuppressDraw)
        return;
    UpdateAngleStatusPane();
    UpdateScaleStatusPane();
    // Title and scale are drawn before the clip region is set, so a print area does not cut them
    // off.
    if (dc.IsPrinting()) {
        DrawPrintTitle(dc);
        DrawPrintScale(dc);
        const bool area = IsPrintAreaActive();
        if (area) {
            std::vector<platform::Point> pts;
            for (const CVertex& v : m_toolPolyline.vertices) {
                const platform::Point p = ModelToView(v.x, v.y);
                // Clip regions are in device units in GDI, hence the second conversion from
                // logical to device points.
                pts.push_back(dc.LPtoDP(p));
            }
            const platform::Region region = platform::Region::FromPolygon(pts, platform::ALTERNATE);
            dc.SelectClipRgn(&region);
        }
        DrawContent(dc);
        if (area)
            dc.SelectClipRgn(nullptr);
        return;
    }
    WaitCursor wait;
    // Must come before the flag is tested, because creating a buffer sets m_bRedrawBitmap.
    EnsureBackBuffer();
    if (m_bRedrawBitmap)
        RedrawBackBuffer();
    const platform::Rect client = GetClientRect();
    const platform::Point scroll = GetDeviceScrollPosition();
    // Both contexts go to MM_TEXT so that the scroll offset and client size count as pixels on
    // each side of the copy. The old modes come back straight afterwards, because the overlays
    // below draw in logical units.
    const int oldWindow = dc.SetMapMode(platform::MM_TEXT);
    const int oldMem = m_memDC->SetMapMode(platform::MM_TEXT);
    dc.BitBlt(scroll.x, scroll.y, client.Width(), client.Height(), m_memDC.get(), scroll.x,
              scroll.y, platform::SRCCOPY);
    dc.SetMapMode(oldWindow);
    m_memDC->SetMapMode(oldMem);

    // Each tool shows only the marks it works with. The tool polyline and rubber figure that
    // follow are drawn for every tool.
    switch (ToolMode()) {
        case kToolSelect1:
        case kToolSelect2:
        case kToolSelect3:
            DrawSelectedTins(dc);
            DrawMarkedTriangles(dc);
            DrawSelectedTinVertices(dc);
            DrawSelectedPolylines(dc);
            DrawSelectedVertices(dc);
            DrawSelectedPoints(dc);
            DrawSelectedElevationTexts(dc);
            break;
        case kToolMoveVertex:
            DrawSelectedPolylines(dc);
            DrawSelectedVertices(dc);
            break;
        case kToolTriangleDelete:
            DrawMarkedTriangles(dc);
            break;
        case kToolElevationText:
        case kToolPointPlot:
            DrawMarkedPoint(dc);
            break;
        case kToolDistance:
            DrawMeasureLine(dc);
            break;
        default:
            break;
    }
    DrawToolPolyline(dc);
    DrawRubberFigure(dc);
    if (doc->m_showAxes && ZoomTool() != kZoomToolPan)
        DrawAxisIndicator(dc);
}

void C3DView::RedrawBackBuffer() {
    EnsureBackBuffer();
    platform::DC& dc = *m_memDC;
    // The memory context gets the same preparation as a window context, so ModelToView results
    // land at matching places in the buffer and on screen.
    OnPrepareDC(dc, nullptr);
    const platform::Point scroll = GetDeviceScrollPosition();
    // The fill is measured in pixels: starting at the scroll position and spanning the bitmap's
    // own size, it clears the whole buffer and not just the client area.
    const int old = dc.SetMapMode(platform::MM_TEXT);
    dc.FillSolidRect(platform::Rect{scroll.x, scroll.y, scroll.x + m_memBitmap.width(),
                                    scroll.y + m_memBitmap.height()},
                     background());
    dc.SetMapMode(old);
    DrawContent(dc);
    // Cleared only once the content is drawn; until then the buffer does not count as current.
    m_bRedrawBitmap = 0;
}

// The order here is the stacking order, as later items cover earlier ones: images lie at the
// bottom, then faces, grid, edges, polylines, points and texts. It serves both the back buffer and
// the printer, so nothing in it may assume a screen context.
void C3DView::DrawContent(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // During the preview tool the preview takes the place of the ortho image, whatever
    // m_showOrthoImages says.
    if (ToolMode() == kToolOrthoPreview)
        DrawOrthoPreview(dc);
    else if (doc->m_showOrthoImages)
        DrawOrthoImage(dc);
    if (doc->m_tinRendering)
        DrawTinFaces(dc);
    if (doc->m_showGrid)
        DrawGrid(dc);
    // Shaded faces and wireframe exclude each other; with rendering on, the edges are not drawn.
    if (doc->m_showTins && !doc->m_tinRendering)
        DrawTinEdges(dc);
    if (doc->m_showPolylines)
        DrawPolylines(dc);
    if (doc->m_showPoints)
        DrawPoints(dc);
    if (doc->m_showElevationTexts)
        DrawElevationTexts(dc);
}

void C3DView::DrawGrid(platform::DC& dc) {
    const platform::Font font = SettingsFont(dc, kFontGridText);
    m_axisGrid.Draw(dc, font, FontColor(kFontGridText), SettingsColor(kColorGridLines), m_dScale,
                    m_dScale, m_nOriginX, m_nOriginY);
}

// Keeps a failing image draw from raising a message on every repaint. The first failure disarms
// the warning and records the scale; a later success at a smaller scale arms it again. If drawing
// failed at scale 4.0, a success at 4.0 changes nothing, but one at 3.5 re-arms it. The armed flag
// is common to both image kinds, while each caller passes its own failScale. Printing neither
// shows nor re-arms the warning.
void C3DView::ImageDrawResult(bool ok, double& failScale, unsigned message) {
    if (!ok) {
        if (m_bImageWarningArmed && !m_bPrinting) {
            // Disarmed before the message opens, since the view may be painted again while it is
            // up. The showing flag likewise stops such a repaint from re-arming the warning.
            m_bImageWarningArmed = 0;
            m_bImageWarningShowing = 1;
            failScale = m_dScale;
            platform::ShowMessage(LoadText(message));
            m_bImageWarningShowing = 0;
        }
        return;
    }
    if (!m_bImageWarningShowing && !m_bImageWarningArmed && !m_bPrinting &&
        m_dScale + 1e-6 < failScale)
        m_bImageWarningArmed = 1;
}

// Draws just the part of the image that falls in the visible window, which keeps the stretched
// area small at high zoom.
void C3DView::DrawOrthoImage(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    const CMapImage* image = doc ? GetHost().OrthoImage(*doc) : nullptr;
    if (!image || !image->HasPixels())
        return;
    platform::Rect visible;
    if (dc.IsPrinting()) {
        visible = dc.GetClipBox();
    } else {
        // The context's viewport origin already holds the scroll position.
        visible = dc.DPtoLP(GetClientRect());
    }
    // The clip box is normalised (top < bottom); with y up the top edge is the larger y.
    const int top = std::max(visible.top, visible.bottom);
    const int bottom = std::min(visible.top, visible.bottom);
    // The window is widened by one logical unit on each side, so rounding in the conversion does
    // not leave an uncovered strip at the edges.
    const CXYZ a = ViewToModel(visible.left - 1, top + 1);
    const CXYZ b = ViewToModel(visible.right + 1, bottom - 1);
    const COrthoPart part = ComputeOrthoPart(image->placement, a.x, a.y, b.x, b.y);
    // A window wholly beyond the image's right or bottom edge shows none of it.
    if (part.col0 >= part.col1 || part.row0 >= part.row1)
        return;
    const platform::Point p = ModelToView(part.left, part.top);
    const platform::Point q = ModelToView(part.right, part.bottom);
    // With y up, the top edge has the larger y, so the height is p.y - q.y: 500 and 200 give 300.
    // Width and height both reach DrawPart as positive values.
    const bool ok = image->dib->DrawPart(&dc, p.x, p.y, q.x - p.x, p.y - q.y, part.col0, part.row0,
                                         part.col1 - part.col0, part.row1 - part.row0);
    ImageDrawResult(ok, m_dOrthoFailScale, kIdsOrthoTooLarge);
}

void C3DView::DrawOrthoPreview(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    const CMapImage* image = doc ? GetHost().OrthoPreview(*doc) : nullptr;
    if (!image || !image->HasPixels())
        return;
    // Unlike DrawOrthoImage, this places the whole image from its top left corner, without working
    // out the visible part.
    const platform::Point p = ModelToView(image->xmin, image->ymax);
    const platform::Size s = ScaleToView(image->xmax - image->xmin, image->ymax - image->ymin);
    const bool ok = image->dib->DrawStretchedRows(&dc, p.x, p.y, s.cx, s.cy);
    ImageDrawResult(ok, m_dPreviewFailScale, kIdsOrthoPreviewTooLarge);
}

// Painter's algorithm: faces are shaded and projected, ordered by depth, then filled one over
// another, so no depth buffer is needed. The points in m_tins go to ModelToView without a
// rotation, whereas document coordinates are turned by ViewRotation first.
void C3DView::DrawTinFaces(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    std::vector<platform::ColorRef> colors;
    colors.reserve(doc->m_layers.size());
    for (const CLayer& l : doc->m_layers) {
        const platform::ColorRef c = GetPaletteColor(unsigned(l.colour));
        // Black layers are shaded as white. The table runs parallel to m_layers, so index l means
        // the same layer in both.
        colors.push_back(c == kBlack ? kWhite : c);
    }
    // Everything a face needs is worked out in one pass in storage order (shade and
    // projected corners), so the painter's order only walks this compact list.
    std::vector<FaceFill>& faces = faces_;
    std::vector<double>& depths = faceDepths_;
    faces.clear();
    depths.clear();
    // A unit vector at 45 degrees in the x-z plane, about (-0.707, 0, 0.707).
    const CXYZ0 light(-std::cos(std::numbers::pi / 4), 0.0, std::sin(std::numbers::pi / 4));
    for (const auto& tinPtr : m_tins) {
        const CTin& tin = *tinPtr;
        if (!doc->IsLayerShown(tin.layer, 0))
            continue;
        // A TIN on a layer that does not exist draws like a black layer.
        platform::ColorRef color = kWhite;
        for (size_t l = 0; l < doc->m_layers.size(); ++l)
            if (doc->m_layers[l].name == tin.layer) {
                color = colors[l];
                break;
            }
        const int n = tin.triangles.GetSize();
        const int points = tin.points.GetSize();
        for (int i = 0; i < n; ++i) {
            const CTriInfo& tri = tin.triangles.At(i);
            const int c0 = tri.corner[0], c1 = tri.corner[1], c2 = tri.corner[2];
            // Triangles with a corner index outside the point list are skipped, which keeps the At
            // calls below within range.
            if (c0 < 0 || c1 < 0 || c2 < 0 || c0 >= points || c1 >= points || c2 >= points)
                continue;
            const CXYZTin &a = tin.points.At(c0), &b = tin.points.At(c1), &c = tin.points.At(c2);
            const double o = ShadeFactor(a, b, c, light);
            faces.push_back(
                FaceFill{{ModelToView(a.x, a.y), ModelToView(b.x, b.y), ModelToView(c.x, c.y)},
                         ShadeColor(color, ShadeIntensity(o))});
            // The sum of the three heights stands in for their mean: dividing every value by 3
            // would not change the order. Faces and depths are pushed together, so their indices
            // must stay in step.
            depths.push_back(a.z + b.z + c.z);
        }
    }
    // Laid out in drawing order in one tight pass, so the drawing reads memory in order.
    OrderByDepth(depths, faceOrder_);
    std::vector<FaceFill>& sorted = sortedFaces_;
    sorted.resize(faces.size());
    for (size_t i = 0; i < faceOrder_.size(); ++i)
        sorted[i] = faces[size_t(faceOrder_[i])];

    // A null pen leaves the faces without outlines, so only the fill colours show.
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_NULL, 0, 0));
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeSolid(kWhite));
    std::vector<platform::Point> corners(3);
    for (const FaceFill& f : sorted) {
        dc.SelectObject(platform::Brush::MakeSolid(f.color));
        corners[0] = f.corner[0];
        corners[1] = f.corner[1];
        corners[2] = f.corner[2];
        dc.Polygon(corners);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void C3DView::DrawTinWireframe(platform::DC& dc, const CTin& tin, platform::ColorRef color) {
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, 0, color));
    // Triangles are taken from heightList, not by running through the triangle array. Those with a
    // negative mark are left out.
    for (int t : tin.heightList) {
        if (!tin.IsValidTriangle(t) || tin.triangles.At(t).mark < 0)
            continue;
        double x0, y0, z0, x1, y1, z1, x2, y2, z2;
        if (!tin.GetTriangleCorners(t, x0, y0, z0, x1, y1, z1, x2, y2, z2))
            continue;
        const platform::Point a = ModelToView(x0, y0), b = ModelToView(x1, y1),
                              c = ModelToView(x2, y2);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        dc.LineTo(c.x, c.y);
        dc.LineTo(a.x, a.y);
    }
    dc.SelectObject(old);
}

void C3DView::DrawTinEdges(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    for (const auto& tin : m_tins)
        if (doc->IsLayerShown(tin->layer, 0))
            DrawTinWireframe(dc, *tin, LayerColor(tin->layer, nullptr, nullptr));
}

namespace {

// Whole device pixels per point of 1/72 inch, rounded down: 96 dpi gives 1 and 600 dpi gives 8. It
// makes dots grow with the resolution of a printer.
int DotFactor(const platform::DC& dc) {
    return int(dc.GetDeviceCaps(platform::LOGPIXELSY) / 72.0);
}

// Expects points already in view units and uses whatever pen is selected. An empty list draws
// nothing, and a closed figure gets one more segment back to its first point.
void LineThrough(platform::DC& dc, const std::vector<platform::Point>& pts, bool closed) {
    if (pts.empty())
        return;
    dc.MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        dc.LineTo(pts[i].x, pts[i].y);
    if (closed)
        dc.LineTo(pts[0].x, pts[0].y);
}

}  // namespace

void C3DView::DrawPolylines(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const int f = DotFactor(dc);
    std::vector<platform::Point> pts;
    for (const CPolyline& line : m_polylines) {
        if (line.vertices.empty() || !doc->IsLayerShown(line.layer, line.station))
            continue;
        int width = 1, style = 0;
        const platform::ColorRef color = LayerColor(line.layer, &width, &style);
        // A single vertex has no segment to draw, so it appears as a dot. A width of 5 at 600 dpi
        // gives (5 / 2) * 8 = 16 pixels; a width of 1 gives 0, which DrawDotMarker turns into one
        // pixel.
        if (line.vertices.size() == 1) {
            const platform::Point p = ModelToView(line.vertices[0].x, line.vertices[0].y);
            DrawDotMarker(dc, p.x, p.y, color, (width / 2) * f);
            continue;
        }
        pts.clear();
        for (const CVertex& v : line.vertices)
            pts.push_back(ModelToView(v.x, v.y));
        const platform::Pen old = dc.SelectObject(platform::Pen(style, width, color));
        LineThrough(dc, pts, line.IsClosed());
        dc.SelectObject(old);
    }
}

// Draws one given polyline onto any context. Its layer has to exist, but whether that layer is
// shown is not checked here, unlike in DrawPolylines.
void C3DView::DrawPolyline(platform::DC& dc, const CPolyline& polyline) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !doc->FindLayer(polyline.layer) || polyline.vertices.empty())
        return;
    int width = 1, style = 0;
    const platform::ColorRef color = LayerColor(polyline.layer, &width, &style);
    if (polyline.vertices.size() == 1) {
        const platform::Point p = ModelToView(polyline.vertices[0].x, polyline.vertices[0].y);
        DrawDotMarker(dc, p.x, p.y, color, (width / 2) * DotFactor(dc));
        return;
    }
    std::vector<platform::Point> pts;
    for (const CVertex& v : polyline.vertices)
        pts.push_back(ModelToView(v.x, v.y));
    // A smoothed polyline gets a thin dotted black line in place of its layer's style, joining its
    // vertices with straight segments.
    const platform::Pen pen = polyline.smoothKind != CPolyline::kSmoothNone
                                  ? platform::Pen(platform::PS_DOT, 1, kBlack)
                                  : platform::Pen(style, width, color);
    const platform::Pen old = dc.SelectObject(pen);
    LineThrough(dc, pts, polyline.IsClosed());
    dc.SelectObject(old);
}

void C3DView::DrawPoints(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const int f = DotFactor(dc);
    const platform::Font oldFont = dc.SelectObject(SettingsFont(dc, kFontPointName));
    const platform::ColorRef oldText = dc.SetTextColor(FontColor(kFontPointName));
    for (const CXYZ& pt : m_points) {
        if (!doc->IsLayerShown(pt.layer, pt.station))
            continue;
        int width = 1;
        const platform::ColorRef color = LayerColor(pt.layer, &width, nullptr);
        const platform::Point p = ModelToView(pt.x, pt.y);
        // Points without a name are dots sized by the layer's line width. Named ones get a cross
        // of fixed size, with the name as an optional label.
        if (pt.name.empty()) {
            DrawDotMarker(dc, p.x, p.y, color, (width / 2) * f);
            continue;
        }
        DrawCrossMarker(dc, p.x, p.y, color, 20);
        if (doc->m_showPointNames)
            dc.TextOut(p.x + 10, p.y + 10, pt.name);
    }
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

void C3DView::DrawElevationTexts(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::Font oldFont = dc.SelectObject(SettingsFont(dc, kFontCoordinateValue));
    const platform::ColorRef oldText = dc.SetTextColor(FontColor(kFontCoordinateValue));
    const int oldBk = dc.SetBkMode(platform::TRANSPARENT);
    // The two lists are matched by index: the view's entry gives the position and the document's
    // entry the printed height. Both must keep the same order, and the loop stops at the end of
    // the shorter one.
    for (size_t i = 0; i < m_elevationTexts.size() && i < doc->m_elevationTexts.size(); ++i) {
        const platform::Point p = ModelToView(m_elevationTexts[i].x, m_elevationTexts[i].y);
        DrawCrossMarker(dc, p.x, p.y, kBlack, 10);
        dc.TextOut(p.x + 5, p.y - 5, platform::Format("%.4lf", doc->m_elevationTexts[i].z));
    }
    dc.SetBkMode(oldBk);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

// ---- selection and tool overlays

void C3DView::DrawSelectedTins(platform::DC& dc) {
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_SOLID, 0, kRed));
    const platform::Brush oldBrush =
        dc.SelectObject(platform::Brush::MakeHatch(platform::HS_BDIAGONAL, kRed));
    // With a transparent background the scene stays visible between the hatch lines.
    const int oldBk = dc.SetBkMode(platform::TRANSPARENT);
    std::vector<platform::Point> corners(3);
    for (const auto& tin : m_tins) {
        if (!tin->selected)
            continue;
        for (int t = 0; t < tin->triangles.GetSize(); ++t) {
            double x0, y0, z0, x1, y1, z1, x2, y2, z2;
            if (!tin->GetTriangleCorners(t, x0, y0, z0, x1, y1, z1, x2, y2, z2))
                continue;
            corners = {ModelToView(x0, y0), ModelToView(x1, y1), ModelToView(x2, y2)};
            dc.Polygon(corners);
        }
    }
    dc.SetBkMode(oldBk);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

// Works per triangle and ignores whether the TIN itself is selected: a mark of exactly 1 gets the
// hatch.
void C3DView::DrawMarkedTriangles(platform::DC& dc) {
    const platform::Pen oldPen = dc.SelectObject(platform::Pen(platform::PS_SOLID, 0, kRed));
    const platform::Brush oldBrush =
        dc.SelectObject(platform::Brush::MakeHatch(platform::HS_BDIAGONAL, kRed));
    const int oldBk = dc.SetBkMode(platform::TRANSPARENT);
    std::vector<platform::Point> corners(3);
    for (const auto& tin : m_tins)
        for (int t = 0; t < tin->triangles.GetSize(); ++t) {
            if (tin->triangles.At(t).mark != 1)
                continue;
            double x0, y0, z0, x1, y1, z1, x2, y2, z2;
            if (!tin->GetTriangleCorners(t, x0, y0, z0, x1, y1, z1, x2, y2, z2))
                continue;
            corners = {ModelToView(x0, y0), ModelToView(x1, y1), ModelToView(x2, y2)};
            dc.Polygon(corners);
        }
    dc.SetBkMode(oldBk);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void C3DView::DrawSelectedTinVertices(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::ColorRef color = SettingsColor(kColorSelectedObjects);
    for (const auto& tin : m_tins) {
        if (!doc->IsLayerShown(tin->layer, 0))
            continue;
        for (int i = 0; i < tin->points.GetSize(); ++i) {
            const CXYZTin& v = tin->points.At(i);
            // Vertices with a negative mark get no box, even if their selected flag is still set.
            if (v.mark < 0 || !v.selected)
                continue;
            const platform::Point p = ModelToView(v.x, v.y);
            DrawBoxMarker(dc, p.x, p.y, color, 10);
        }
    }
}

// Plain lines come from the view's own list and go straight to ModelToView. Smoothed lines come
// from the document's list, so their vertices are rotated first and joined by a dotted line
// beneath the boxes.
void C3DView::DrawSelectedPolylines(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::ColorRef color = SettingsColor(kColorSelectedObjects);
    for (const CPolyline& line : m_polylines) {
        if (!line.selected || line.smoothKind != CPolyline::kSmoothNone)
            continue;
        for (const CVertex& v : line.vertices) {
            const platform::Point p = ModelToView(v.x, v.y);
            DrawBoxMarker(dc, p.x, p.y, color, 10);
        }
    }
    const CRot r = ViewRotation();
    std::vector<platform::Point> pts;
    for (size_t i = 0; i < doc->m_polylines.size(); ++i) {
        const CPolyline& line = doc->m_polylines[i];
        if (!line.selected || line.smoothKind == CPolyline::kSmoothNone)
            continue;
        pts.clear();
        for (const CVertex& v : line.vertices) {
            const CXYZ q = r.MultiplyPoint(v);
            pts.push_back(ModelToView(q.x, q.y));
        }
        const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_DOT, 1, kBlack));
        LineThrough(dc, pts, line.IsClosed());
        dc.SelectObject(old);
        for (const platform::Point& p : pts)
            DrawBoxMarker(dc, p.x, p.y, color, 10);
    }
    // The vertex the Move Vertex tool holds.
    if (ToolMode() == kToolMoveVertex && doc->m_currentItemKind == 2 &&
        doc->m_currentItemIndex >= 0 && size_t(doc->m_currentItemIndex) < doc->m_polylines.size()) {
        const CPolyline& line = doc->m_polylines[size_t(doc->m_currentItemIndex)];
        // The index is raised to 0 for the lookup, so GetVertex is never passed a negative one.
        // The second condition then rejects that case: with index -1, vertex 0 is fetched but not
        // drawn.
        if (const CVertex* v = line.GetVertex(std::max(0, doc->m_currentVertexIndex));
            v && doc->m_currentVertexIndex >= 0) {
            const CXYZ q = r.MultiplyPoint(*v);
            const platform::Point p = ModelToView(q.x, q.y);
            DrawFilledBoxMarker(dc, p.x, p.y, color, 10);
        }
    }
}

// Looks at the flag on each vertex, so single vertices are marked whether or not their polyline is
// selected. Document coordinates are used, hence the rotation.
void C3DView::DrawSelectedVertices(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::ColorRef color = SettingsColor(kColorSelectedObjects);
    const CRot r = ViewRotation();
    for (const CPolyline& line : doc->m_polylines)
        for (const CVertex& v : line.vertices) {
            if (!v.selected)
                continue;
            const CXYZ q = r.MultiplyPoint(v);
            const platform::Point p = ModelToView(q.x, q.y);
            DrawBoxMarker(dc, p.x, p.y, color, 10);
        }
}

void C3DView::DrawSelectedPoints(platform::DC& dc) {
    const platform::ColorRef color = SettingsColor(kColorSelectedObjects);
    for (const CXYZ& pt : m_points)
        if (pt.selected) {
            const platform::Point p = ModelToView(pt.x, pt.y);
            DrawBoxMarker(dc, p.x, p.y, color, 10);
        }
}

void C3DView::DrawSelectedElevationTexts(platform::DC& dc) {
    const platform::ColorRef color = SettingsColor(kColorSelectedObjects);
    for (const CXYZ& pt : m_elevationTexts)
        if (pt.selected) {
            const platform::Point p = ModelToView(pt.x, pt.y);
            DrawBoxMarker(dc, p.x, p.y, color, 10);
        }
}

// One vertex makes no line, so drawing starts at two. The same polyline supplies the clip area
// when a print area is active.
void C3DView::DrawToolPolyline(platform::DC& dc) {
    if (m_toolPolyline.GetCount() < 2)
        return;
    std::vector<platform::Point> pts;
    for (const CVertex& v : m_toolPolyline.vertices)
        pts.push_back(ModelToView(v.x, v.y));
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_DOT, 1, kBlack));
    LineThrough(dc, pts, m_toolPolyline.IsClosed());
    dc.SelectObject(old);
}

// Drawn over the window copy and not into the back buffer, so it keeps its place in the corner of
// the client area when the view scrolls.
void C3DView::DrawAxisIndicator(platform::DC& dc) {
    const AppSettings* s = GetHost().Settings();
    // A coordinate system other than 0 swaps the X and Y labels only; the axes are drawn the same
    // way. Without settings the labels are not swapped.
    const bool swapped = s && s->coordinateSystem != 0;
    const char* labels[3] = {swapped ? "Y" : "X", swapped ? "X" : "Y", "Z"};
    // The client rectangle in logical units (the viewport origin holds the scroll position).
    const platform::Rect logical = dc.DPtoLP(GetClientRect());
    const int right = std::max(logical.left, logical.right);
    const int bottom = std::min(logical.top, logical.bottom);
    // The origin sits 200 units in from the right and bottom edges. As the axes are 150 long, at
    // least 50 units remain for the label in any rotation.
    const platform::Point o{right - 200, bottom + 200};
    const CRot r = ViewRotation();
    platform::Font font;
    // A negative height asks GDI for the character height rather than the cell height.
    font.height = -30;
    font.weight = 400;
    font.char_set = 128;
    font.pitch_and_family = 0x20;  // swiss
    font.face = "Arial";
    const platform::Font oldFont = dc.SelectObject(font);
    const platform::ColorRef oldText = dc.SetTextColor(kBlack);
    const int oldBk = dc.SetBkMode(platform::TRANSPARENT);
    const double axes[3][3] = {{150, 0, 0}, {0, 150, 0}, {0, 0, 150}};
    for (int i = 0; i < 3; ++i) {
        double x, y, z;
        r.Transform(axes[i][0], axes[i][1], axes[i][2], x, y, z);
        // The sign of the rotated z picks the colour: green for zero or above, grey below. Without
        // rotation, X ends at (o.x + 150, o.y) and Z falls on the origin itself, with all three
        // axes green.
        const platform::ColorRef color =
            z >= 0 ? platform::Rgb(0, 255, 0) : platform::Rgb(128, 128, 128);
        const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, color));
        const platform::Point end{o.x + int(x), o.y + int(y)};
        dc.MoveTo(o.x, o.y);
        dc.LineTo(end.x, end.y);
        dc.SelectObject(old);
        dc.TextOut(end.x, end.y, labels[i]);
    }
    dc.SetBkMode(oldBk);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
    dc.SelectStockObject(platform::BLACK_PEN);
}
