// The drawing of the pair: each view composes its epipolar image with the model's TINs,
// points and polylines off screen, copies it to the screen and draws the tool's overlays on
// top; in stereoscopic display the left view interlaces both sides row by row.
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geometry/layer.h"
#include "core/tin/tin.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/frame.h"
#include "stereo/stereo_doc.h"
#include "views/image/image_view.h"
#include "views/stereo/stereo_view.h"

namespace {

using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::Point;
using platform::Rect;

// Half the length of a cross arm and half the side of a selection box, in screen pixels. Both are
// independent of the zoom, so the symbols keep their size when the image is enlarged.
constexpr int kCrossArm = 10;
constexpr int kBoxHalf = 4;

// Cuts toward zero instead of rounding: a width of 1001 at zoom 0.5 gives 500. The clip rectangle,
// the stretched pyramid level and the level choice all go through here, so that they agree on the
// displayed size to the pixel.
int TruncToPixel(double v) {
    return static_cast<int>(v);
}

// Whole multiples of 72 dpi, at least 1: 96 dpi gives 1, 144 dpi gives 2. The integer division is
// deliberate for line widths and dots; the font height in DrawPoints scales by the exact ratio
// instead.
int DpiFactor(const DC& dc) {
    return std::max(1, dc.GetDeviceCaps(platform::LOGPIXELSY) / 72);
}

// The smoothed curve stands in for the control vertices only when smoothing is on and has produced
// vertices; otherwise the polyline itself is returned, so it stays visible. The result is a
// reference into `line` or its smoothed copy and must not outlive either.
const CPolyline& DrawnVertices(const CPolyline& line) {
    if (line.GetSmoothKind() != CPolyline::kSmoothNone && line.GetSmoothed() &&
        line.GetSmoothed()->GetCount() > 0)
        return *line.GetSmoothed();
    return line;
}

}  // namespace

// ---------------------------------------------------------------- sizes

size_t CStereoView::ChoosePyramidLevel(const std::vector<int>& widths, double zoom) {
    if (widths.empty())
        return 0;
    // With widths 4000, 2000, 1000 and zoom 0.3 the displayed width is 1200; the distances are
    // 2800, 800 and 200, so level 2 is taken.
    const int shown = TruncToPixel(widths[0] * zoom);
    size_t best = 0;
    int bestDistance = std::abs(widths[0] - shown);
    for (size_t i = 1; i < widths.size(); ++i) {
        const int d = std::abs(widths[i] - shown);
        // The "or equal" decides ties for the later level: at zoom 0.375 the same widths give
        // 1500, 500 away from both 2000 and 1000, and level 2 wins.
        if (d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int CStereoView::LayerPenWidth(int lineWidth, int dpiFactor, int minLineWidth) {
    // The halving is done in integers before scaling: width 5 at factor 2 gives 2 * 2 = 4, and
    // width 1 gives 0, which the minimum then raises.
    return std::max((lineWidth / 2) * dpiFactor, minLineWidth);
}

int CStereoView::InterlacedLayer(int screenY, int reverse) {
    // Tested against 0 and not against 1, because in C++ the remainder of a negative odd number is
    // -1, and screen rows can be negative on a monitor placed above the primary one.
    return (screenY + reverse) % 2 != 0 ? 1 : 0;
}

CStereoView::LayerPen CStereoView::PenOfLayer(DC& dc, const std::string& name) const {
    LayerPen out;
    const CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    // A layer name the model does not know leaves this default-constructed layer in place, so line
    // type and width still have values. The colour is asked for separately and falls back to
    // black.
    CLayer layer;
    if (model)
        if (const CLayer* found = model->FindLayer(name))
            layer = *found;
    unsigned colour = 0;
    if (!model || !model->GetLayerDrawInfo(name, 0, false, &colour, nullptr))
        colour = platform::Rgb(0, 0, 0);
    out.colour = colour;
    const int k = DpiFactor(dc);
    const int minWidth = doc ? doc->m_nMinLineWidth : 1;
    out.pen = Pen(CLayer::LineTypeCode(layer.lineType), LayerPenWidth(layer.width, k, minWidth),
                  out.colour);
    // Same scaling as the pen but without the minimum, so it can be 0 for thin layers; DrawDot
    // applies the minimum width itself.
    out.dotSize = (layer.width / 2) * k;
    return out;
}

// ---------------------------------------------------------------- the screen

void CStereoView::OnDraw(DC& dc) {
    CStereoDoc* doc = GetDocument();
    if (!doc || doc->m_leftPyramid.empty() || doc->m_leftPyramid[0].IsEmpty())
        return;
    if (!GetModel() || doc->m_bPanning || doc->m_bOpening || !doc->m_pLeftView ||
        !doc->m_pRightView)
        return;
    ShowScale();
    // Only the left view interlaces. The right view goes on painting its own picture through the
    // other branch even while stereoscopic display is on.
    const bool stereoscopic = m_nSide == 0 && (doc->m_bStereoscopic || doc->m_bAdjust3D);
    if (stereoscopic) {
        DrawInterlaced(dc);
    } else {
        DC* off = nullptr;
        PrepareOffscreen(off);
        if (m_bRedraw || !off)
            ComposeOffscreen(*off);
        // Both DCs have their origin at the scroll position, so the same scrolled coordinates name
        // the source and the target of the copy.
        const Point s = GetDeviceScrollPosition();
        const Rect client = GetClientRect();
        dc.BitBlt(s.x, s.y, client.Width(), client.Height(), offscreenDc_.get(), s.x, s.y,
                  platform::SRCCOPY);
        // The overlays go on the screen DC and not into the offscreen picture, so a changed
        // selection or polyline in progress can be repainted without composing image and model
        // again.
        DrawToolOverlays(dc);
    }
    m_bErase = 0;
    // The marks go back over the new picture once painting has ended.
    if (!marksPending_ && m_nSide == 0 && doc->m_cursor[0].x >= 0.0) {
        // The flag merges several paints into one queued DrawMarks. The zero timer runs from the
        // event loop, after this paint has returned, and having the view as its context object
        // drops the call if the view is destroyed first.
        marksPending_ = true;
        QTimer::singleShot(0, this, [this] {
            marksPending_ = false;
            DrawMarks();
        });
    }
}

void CStereoView::PrepareOffscreen(DC*& dc) {
    const Rect client = GetClientRect();
    // At least one pixel each way, so that a collapsed pane still gets a valid bitmap for the DC
    // to hold.
    const int w = std::max(1, client.Width()), h = std::max(1, client.Height());
    const Point s = GetDeviceScrollPosition();
    // The picture covers just the client block at one scroll position, so any scrolling makes it
    // stale, not only resizing. DrawInterlaced relies on this test to have its own pictures
    // replaced later.
    if (!offscreenDc_ || offscreen_.width() != w || offscreen_.height() != h ||
        !(offscreenOrigin_ == s)) {
        // A new size or scroll position: the picture must be composed again.
        offscreenDc_.reset();
        // Replaced only after the old DC is gone, since that DC still had the previous bitmap
        // selected. The new DC is then created and given the new bitmap.
        offscreen_ = platform::Bitmap(w, h, platform::Rgb(0, 0, 0));
        offscreenDc_ = std::make_unique<DC>();
        offscreenDc_->SelectObject(&offscreen_);
        offscreenOrigin_ = s;
        m_bRedraw = 1;
    }
    // Repeated on each call, even when the bitmap is kept, so that the caller gets a DC whose
    // origin matches the current scroll position.
    OnPrepareDC(*offscreenDc_);
    dc = offscreenDc_.get();
}

// Draws what belongs to the active tool into whichever DC it is given: the screen in side-by-side
// display, each side's offscreen picture in interlaced display. The range tests depend on the tool
// numbers being consecutive, 1 to 3 for selecting and 8 to 10 for polylines; a new number in
// between would change which overlays appear.
void CStereoView::DrawToolOverlays(DC& dc) {
    CMensuraDoc* model = GetModel();
    if (!model)
        return;
    const int tool = ToolMode();
    if (tool >= kToolSelect && tool <= kToolSelectPolygon) {
        DrawSelectedTins(dc);
        DrawSelectedTriangles(dc);
        DrawSelectedTinVertices(dc);
        DrawSelectedPolylines(dc);
        DrawSelectedVertices(dc);
        DrawSelectedPoints(dc);
        DrawAreaPolygon(dc);
    } else if (tool == kToolPointPlot && model->m_markedPoint.shown == 1) {
        DrawPlottedPoint(dc);
    } else if (tool >= kToolPolyline && tool <= kToolVerticalPolyline) {
        if (const CPolyline* line = CurrentPolyline())
            DrawCurrentPolyline(dc, *line);
        DrawSelectedPolylines(dc);
    } else {
        // Painting under another tool withdraws the plotted point's mark, so it does not reappear
        // when the point tool is chosen again.
        model->m_markedPoint.shown = 0;
    }
}

// ---------------------------------------------------------------- composition

void CStereoView::ComposeOffscreen(DC& dc) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !GetModel() || doc->m_bPanning || doc->m_leftPyramid.empty() ||
        doc->m_rightPyramid.empty() || !HasImage())
        return;
    // The whole bitmap black, placed at the DC's viewport origin.
    const Point o = dc.DPtoLP(Point{0, 0});
    dc.FillSolidRect(Rect{o.x, o.y, o.x + offscreen_.width(), o.y + offscreen_.height()},
                     platform::Rgb(0, 0, 0));
    const CDibEx& image = m_nSide == 0 ? doc->m_leftPyramid[0] : doc->m_rightPyramid[0];
    const int saved = dc.SaveDC();
    // Keeps model lines that run past the image edge off the black surround. The clip lasts until
    // RestoreDC, which must follow on the same path or it would also cut off what is drawn into
    // this DC afterwards.
    dc.IntersectClipRect(Rect{0, 0, TruncToPixel(image.Width() * doc->m_zoom.x),
                              TruncToPixel(image.Height() * doc->m_zoom.y)});
    DrawImage(dc);
    if (doc->m_bShowTins)
        DrawTins(dc);
    if (doc->m_bShowPoints)
        DrawPoints(dc);
    if (doc->m_bShowPolylines)
        DrawPolylines(dc);
    dc.RestoreDC(saved);
    m_bRedraw = 0;
}

void CStereoView::DrawImage(DC& dc) {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    const CImagePyramid& pyramid = m_nSide == 0 ? doc->m_leftPyramid : doc->m_rightPyramid;
    if (pyramid.empty() || pyramid[0].IsEmpty())
        return;
    const double zx = doc->m_zoom.x, zy = doc->m_zoom.y;
    // Written as a negated comparison so that a NaN zoom is refused along with zero and negative
    // ones.
    if (!(zx > 1e-10) || !(zy > 1e-10))
        return;
    const int w0 = pyramid[0].Width(), h0 = pyramid[0].Height();
    if (zx < 1.0) {
        std::vector<int> widths;
        for (const CDibEx& level : pyramid)
            widths.push_back(level.IsEmpty() ? 0 : level.Width());
        const CDibEx& level = pyramid[ChoosePyramidLevel(widths, zx)];
        // The whole level is stretched to the size that the full image has at this zoom, so
        // positions match the model data whichever level was picked. Below zoom 1 the target stays
        // smaller than the image.
        level.DrawPart(&dc, 0, 0, TruncToPixel(w0 * zx), TruncToPixel(h0 * zy), 0, 0, level.Width(),
                       level.Height());
        return;
    }
    // From zoom 1 upward the full-resolution image is used, and just the part in the window is
    // drawn, as the complete enlarged image could be far larger than the screen.
    DrawVisiblePart(dc, pyramid[0], w0, h0, zx, GetDeviceScrollPosition(), GetClientRect());
}

// ---------------------------------------------------------------- model data

void CStereoView::DrawDot(DC& dc, int x, int y, ColorRef colour, int size) {
    const CStereoDoc* doc = GetDocument();
    size = std::max(size, doc ? doc->m_nMinLineWidth : 1);
    if (size <= 1) {
        dc.SetPixel(x, y, colour);
        return;
    }
    const Pen oldPen = dc.SelectObject(Pen(platform::PS_SOLID, 1, colour));
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeSolid(colour));
    // The square is centred as well as integers allow: size 3 at x = 10 covers columns 9 to 11,
    // size 4 covers 8 to 11, the extra column going to the left.
    const int a = x - size / 2, b = y - size / 2;
    dc.FillSolidRect(Rect{a, b, a + size, b + size}, colour);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CStereoView::DrawBox(DC& dc, int x, int y, ColorRef colour, int d) {
    const Pen old = dc.SelectObject(Pen(platform::PS_SOLID, 1, colour));
    dc.MoveTo(x - d, y - d);
    dc.LineTo(x + d, y - d);
    dc.LineTo(x + d, y + d);
    dc.LineTo(x - d, y + d);
    dc.LineTo(x - d, y - d);
    dc.SelectObject(old);
}

void CStereoView::DrawTins(DC& dc) {
    CMensuraDoc* model = GetModel();
    if (!model)
        return;
    // TINs are asked for with station 0, whereas points and polylines pass their own station to
    // the visibility test. Only the layer's colour is used; the wire takes the minimum line width.
    for (const auto& tin : model->m_tins)
        if (model->IsLayerShown(tin->layer, 0))
            DrawTinWire(dc, *tin, PenOfLayer(dc, tin->layer).colour);
}

void CStereoView::DrawTinWire(DC& dc, const CTin& tin, ColorRef colour) {
    const CStereoDoc* doc = GetDocument();
    const Pen old =
        dc.SelectObject(Pen(platform::PS_SOLID, doc ? doc->m_nMinLineWidth : 1, colour));
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        const CTriInfo& tri = tin.triangles[t];
        // A negative mark takes a triangle out of the drawing; a positive one means selected and
        // is handled by DrawSelectedTriangles.
        if (tri.mark < 0)
            continue;
        Point p[3];
        bool ok = true;
        // Stops at the first corner that is missing or cannot be placed. The triangle is then left
        // out whole, since a partial one would show edges that do not exist.
        for (int k = 0; k < 3 && ok; ++k) {
            const CXYZTin* c = tin.GetTriangleCorner(t, k);
            ok = c && Place(*c, p[k]);
        }
        if (!ok)
            continue;
        dc.MoveTo(p[0].x, p[0].y);
        dc.LineTo(p[1].x, p[1].y);
        dc.LineTo(p[2].x, p[2].y);
        dc.LineTo(p[0].x, p[0].y);
    }
    dc.SelectObject(old);
}

void CStereoView::DrawPoints(DC& dc) {
    const CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    if (!doc || !model || model->m_points.empty())
        return;
    const Settings& set = GetSettings();
    platform::Font font = set.pointNameFont;
    // Points to pixels, multiplied before dividing to keep precision: 9 points at 96 dpi give -9 *
    // 96 / 72 = -12. As in GDI, a negative height means character height and not line height.
    // `font` is a copy, so the shared settings stay in points.
    font.height = -std::abs(font.height) * std::max(1, dc.GetDeviceCaps(platform::LOGPIXELSY)) / 72;
    const platform::Font oldFont = dc.SelectObject(font);
    const ColorRef oldText = dc.SetTextColor(set.pointNameColour);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    for (const CXYZ& p : model->m_points) {
        Point q;
        if (!model->IsLayerShown(p.layer, p.station) || !Place(p, q))
            continue;
        const LayerPen lp = PenOfLayer(dc, p.layer);
        // A named point gets a cross one pixel wide, with its name at the lower right when names
        // are on; an unnamed one gets a dot sized by its layer.
        if (!p.name.empty()) {
            const Pen old = dc.SelectObject(Pen(platform::PS_SOLID, 1, lp.colour));
            dc.MoveTo(q.x - kCrossArm, q.y);
            dc.LineTo(q.x + kCrossArm, q.y);
            dc.MoveTo(q.x, q.y - kCrossArm);
            dc.LineTo(q.x, q.y + kCrossArm);
            dc.SelectObject(old);
            if (doc->m_bShowPointNames)
                dc.TextOut(q.x + kCrossArm, q.y + kCrossArm, p.name);
        } else {
            DrawDot(dc, q.x, q.y, lp.colour, lp.dotSize);
        }
    }
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

void CStereoView::DrawPolylines(DC& dc) {
    CMensuraDoc* model = GetModel();
    if (!model || model->m_polylines.empty())
        return;
    const int tool = ToolMode();
    const bool drawing = tool >= kToolPolyline && tool <= kToolVerticalPolyline;
    const CPolyline* current = CurrentPolyline();
    for (const CPolyline& raw : model->m_polylines) {
        // The polyline being drawn is left to DrawToolOverlays, which repaints it without a new
        // composition. The comparison is by address, so CurrentPolyline must point into
        // m_polylines and not at a copy.
        if (drawing && &raw == current)
            continue;
        const CPolyline& line = DrawnVertices(raw);
        const int n = line.GetCount();
        // Layer, station and the closed flag are read from `raw`; `line` may be the smoothed curve
        // and supplies vertices only.
        if (n == 0 || !model->IsLayerShown(raw.layer, raw.station))
            continue;
        const LayerPen lp = PenOfLayer(dc, raw.layer);
        if (n == 1) {
            Point q;
            if (Place(line.vertices[0], q))
                DrawDot(dc, q.x, q.y, lp.colour, lp.dotSize);
            continue;
        }
        const Pen old = dc.SelectObject(lp.pen);
        bool run = false;
        Point first{}, last{};
        bool firstPlaced = false, lastPlaced = false;
        // Joins neighbouring vertices that could both be placed. Of five vertices with number 2
        // unplaceable, the loop draws 0-1 and 3-4 and leaves the gap open.
        for (int k = 0; k < n; ++k) {
            Point q;
            const bool placed = Place(line.vertices[size_t(k)], q);
            if (k == 0) {
                firstPlaced = placed;
                first = q;
            }
            if (k == n - 1) {
                lastPlaced = placed;
                last = q;
            }
            if (!placed) {
                run = false;  // the line breaks here
                continue;
            }
            if (run)
                dc.LineTo(q.x, q.y);
            else
                dc.MoveTo(q.x, q.y);
            run = true;
        }
        // The closing side needs the true first and last vertices. If either could not be placed,
        // joining the nearest placed ones would draw a side the polyline does not have. The move
        // to `last` makes the side independent of where the loop left the pen.
        if (raw.IsClosed() && firstPlaced && lastPlaced) {
            dc.MoveTo(last.x, last.y);
            dc.LineTo(first.x, first.y);
        }
        dc.SelectObject(old);
    }
}

// Draws the polyline in progress from its control vertices. Unlike DrawPolylines it bridges a
// vertex that cannot be placed: with vertex 1 of 0, 1, 2 missing, 0 is joined directly to 2.
void CStereoView::DrawCurrentPolyline(DC& dc, const CPolyline& p) {
    CMensuraDoc* model = GetModel();
    if (!model || !model->IsLayerShown(p.layer, p.station))
        return;
    const int n = p.GetCount();
    const LayerPen lp = PenOfLayer(dc, p.layer);
    if (n == 1) {
        Point q;
        if (Place(p.vertices[0], q))
            DrawDot(dc, q.x, q.y, lp.colour, lp.dotSize);
        return;
    }
    if (n < 2)
        return;
    // A smoothed polyline shows its control polygon.
    const Pen pen = p.GetSmoothKind() != CPolyline::kSmoothNone
                        ? Pen(platform::PS_DOT, 1, platform::Rgb(0, 0, 0))
                        : lp.pen;
    const Pen old = dc.SelectObject(pen);
    bool started = false, firstPlaced = false;
    Point first{};
    for (int k = 0; k < n; ++k) {
        Point q;
        if (!Place(p.vertices[size_t(k)], q))
            continue;
        if (!started) {
            dc.MoveTo(q.x, q.y);
            started = true;
            // Only vertex 0 itself may serve as the closing target. When the line starts at a
            // later vertex, firstPlaced stays false and the ring is left open.
            if (k == 0) {
                firstPlaced = true;
                first = q;
            }
        } else {
            dc.LineTo(q.x, q.y);
        }
    }
    if (p.IsClosed() && firstPlaced)
        dc.LineTo(first.x, first.y);
    dc.SelectObject(old);
}

// ---------------------------------------------------------------- selection overlays

void CStereoView::DrawSelectedPoints(DC& dc) {
    const CMensuraDoc* model = GetModel();
    if (!model)
        return;
    for (const CXYZ& p : model->m_points) {
        Point q;
        if (p.selected && Place(p, q))
            DrawBox(dc, q.x, q.y, GetSettings().selectionColour, kBoxHalf);
    }
}

void CStereoView::DrawSelectedPolylines(DC& dc) {
    const CMensuraDoc* model = GetModel();
    if (!model)
        return;
    for (const CPolyline& raw : model->m_polylines) {
        if (!raw.selected)
            continue;
        // Boxes follow the vertices that are actually drawn, so a smoothed polyline is marked
        // along its curve.
        for (const CVertex& v : DrawnVertices(raw).vertices) {
            Point q;
            if (Place(v, q))
                DrawBox(dc, q.x, q.y, GetSettings().selectionColour, kBoxHalf);
        }
    }
}

void CStereoView::DrawSelectedVertices(DC& dc) {
    const CMensuraDoc* model = GetModel();
    if (!model)
        return;
    for (const CPolyline& line : model->m_polylines)
        for (const CVertex& v : line.vertices) {
            Point q;
            if (v.selected && Place(v, q))
                DrawBox(dc, q.x, q.y, GetSettings().selectionColour, kBoxHalf);
        }
}

void CStereoView::DrawSelectedTinVertices(DC& dc) {
    const CMensuraDoc* model = GetModel();
    if (!model)
        return;
    for (const auto& tin : model->m_tins) {
        if (!model->IsLayerShown(tin->layer, 0))
            continue;
        for (int v = 0; v < tin->points.GetSize(); ++v) {
            Point q;
            // The cheap flag is tested first, so that the use check and the conversion run just
            // for selected vertices. A vertex for which IsVertexUsed is false gets no box.
            if (tin->points[v].selected && tin->IsVertexUsed(v) && Place(tin->points[v], q))
                DrawBox(dc, q.x, q.y, GetSettings().selectionColour, kBoxHalf);
        }
    }
}

namespace {

// A triangle filled with the red back-diagonal hatch and outlined in red.
template <typename Placer>
void HatchTriangle(DC& dc, const CTin& tin, int t, Placer place) {
    std::vector<Point> corners(3);
    for (int k = 0; k < 3; ++k) {
        const CXYZTin* c = tin.GetTriangleCorner(t, k);
        if (!c || !place(*c, corners[size_t(k)]))
            return;
    }
    const ColorRef red = platform::Rgb(255, 0, 0);
    const Pen oldPen = dc.SelectObject(Pen(platform::PS_SOLID, 0, red));
    const platform::Brush oldBrush =
        dc.SelectObject(platform::Brush::MakeHatch(platform::HS_BDIAGONAL, red));
    // Keeps the image visible between the hatch lines; an opaque background would fill the gaps
    // with the background colour.
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    dc.Polygon(corners);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

}  // namespace

void CStereoView::DrawSelectedTins(DC& dc) {
    const CMensuraDoc* model = GetModel();
    if (!model)
        return;
    // Here the flag of the TIN selects all its triangles at once; DrawSelectedTriangles goes by
    // the mark of each triangle.
    const auto place = [this](const CXYZ0& g, Point& q) { return Place(g, q); };
    for (const auto& tin : model->m_tins)
        if (tin->selected)
            for (int t = 0; t < tin->triangles.GetSize(); ++t)
                HatchTriangle(dc, *tin, t, place);
}

void CStereoView::DrawSelectedTriangles(DC& dc) {
    const CMensuraDoc* model = GetModel();
    if (!model)
        return;
    const auto place = [this](const CXYZ0& g, Point& q) { return Place(g, q); };
    for (const auto& tin : model->m_tins)
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            if (tin->triangles[t].mark > 0)
                HatchTriangle(dc, *tin, t, place);
}

void CStereoView::DrawPlottedPoint(DC& dc) {
    const CMensuraDoc* model = GetModel();
    Point q;
    if (!model || model->m_markedPoint.shown != 1 || !Place(model->m_markedPoint, q))
        return;
    const Pen old = dc.SelectObject(Pen(platform::PS_SOLID, 1, GetSettings().selectionColour));
    dc.MoveTo(q.x - kCrossArm, q.y);
    dc.LineTo(q.x + kCrossArm, q.y);
    dc.MoveTo(q.x, q.y - kCrossArm);
    dc.LineTo(q.x, q.y + kCrossArm);
    dc.SelectObject(old);
}

void CStereoView::DrawAreaPolygon(DC& dc) {
    if (m_areaPolygon.GetCount() < 2)
        return;
    // The vertices are stored as epipolar pixels and converted at each paint, so the outline stays
    // on the same image detail through zooming and scrolling. Vertices that cannot be converted
    // are dropped, hence the second count below.
    std::vector<Point> points;
    for (const CVertex& v : m_areaPolygon.vertices) {
        Point q;
        if (PixelToLogical(v, q))
            points.push_back(q);
    }
    if (points.size() < 2)
        return;
    // The polyline call does not close by itself, so the first point is repeated. Until the area
    // is closed, it is shown as an open line.
    if (m_areaPolygon.IsClosed())
        points.push_back(points.front());
    const Pen old = dc.SelectObject(Pen(platform::PS_DOT, 1, platform::Rgb(0, 0, 0)));
    dc.Polyline(points);
    dc.SelectObject(old);
}

// ---------------------------------------------------------------- stereoscopic display

void CStereoView::DrawInterlaced(DC& dc) {
    CStereoDoc* doc = GetDocument();
    if (!doc || m_nSide != 0)
        return;
    auto* left = dynamic_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = dynamic_cast<CStereoView*>(doc->m_pRightView);
    if (!left || !right || !left->HasImage() || !right->HasImage())
        return;
    const Rect client = GetClientRect();
    const int w = client.Width(), h = client.Height();
    if (w <= 0 || h <= 0)
        return;
    QImage layer[2] = {QImage(w, h, QImage::Format_RGB32), QImage(w, h, QImage::Format_RGB32)};
    const Point leftScroll = GetDeviceScrollPosition();
    if (doc->m_bAdjust3D) {
        // The set-up shows the left rows red and the right rows green.
        layer[0].fill(QColor(255, 0, 0));
        layer[1].fill(QColor(0, 255, 0));
    } else {
        layer[0].fill(Qt::black);
        layer[1].fill(Qt::black);
        // The right image is composed with its origin moved by the marks' pixel offset, so
        // that the right mark lands on the left mark's screen column.
        const Point origin[2] = {leftScroll, {leftScroll.x + right->m_nPixelOffset, leftScroll.y}};
        // Only the area that both images and both outlines cover is shown.
        QRegion common(0, 0, w, h);
        for (int s = 0; s < 2; ++s) {
            CStereoView* v = s == 0 ? left : right;
            const CDibEx& image = s == 0 ? doc->m_leftPyramid[0] : doc->m_rightPyramid[0];
            const auto toClient = [&](const CXYZ& pixel, QPoint& out) {
                Point logical;
                if (!v->PixelToLogical(pixel, logical))
                    return false;
                out = QPoint(logical.x - origin[s].x, logical.y - origin[s].y);
                return true;
            };
            QPolygon box;
            for (const CXYZ& c :
                 {CXYZ(0, 0, 0), CXYZ(image.Width(), 0, 0), CXYZ(image.Width(), image.Height(), 0),
                  CXYZ(0, image.Height(), 0)}) {
                QPoint q;
                if (toClient(c, q))
                    box << q;
            }
            // Finished for both sides before anything is painted, since each layer is clipped by
            // the other side's limits too. If no corner converts, the region becomes empty and the
            // picture stays black.
            common = common.intersected(QRegion(box));
            if (doc->m_outline[s].GetCount() > 2) {
                QPolygon outline;
                for (const CVertex& n : doc->m_outline[s].vertices) {
                    CXYZ pixel;
                    QPoint q;
                    if (v->NormalToPixel(n, pixel) && toClient(pixel, q))
                        outline << q;
                }
                // An outline needs three converted vertices to enclose an area; with fewer it is
                // ignored instead of emptying the region.
                if (outline.size() > 2)
                    common = common.intersected(QRegion(outline));
            }
        }
        for (int s = 0; s < 2; ++s) {
            CStereoView* v = s == 0 ? left : right;
            // The side's picture at the layer's origin, composed off screen; the DC lets go
            // of the old bitmap first.
            v->offscreenDc_.reset();
            v->offscreen_ = platform::Bitmap(w, h, platform::Rgb(0, 0, 0));
            v->offscreenDc_ = std::make_unique<DC>();
            v->offscreenDc_->SelectObject(&v->offscreen_);
            v->offscreenDc_->SetViewportOrg(-origin[s].x, -origin[s].y);
            // Marks the picture as belonging to no ordinary scroll position, so that
            // PrepareOffscreen rebuilds it with the view's own origin before the next side-by-side
            // paint.
            v->offscreenOrigin_ = Point{-1, -1};
            v->ComposeOffscreen(*v->offscreenDc_);
            // The overlays must be part of the side's picture here, because anything put on the
            // screen afterwards would not be split between the two eyes' rows.
            v->DrawToolOverlays(*v->offscreenDc_);
            QImage& target = layer[s];
            QPainter painter(&target);
            painter.setClipRegion(common);
            painter.drawImage(0, 0, v->offscreen_.image());
        }
    }
    // Row by row: r = (screen row + reverse) mod 2 picks the layer, whose row y - r is
    // shown, so each pair of screen rows shows one image row to both eyes.
    QImage composed(w, h, QImage::Format_RGB32);
    composed.fill(Qt::black);
    // The layer depends on the row of the screen and not of the window, so moving the window by
    // one row swaps the layers and calls for a new picture.
    const int screenTop = mapToGlobal(QPoint(0, 0)).y();
    const int reverse = GetSettings().reverseRightLeft;
    for (int y = 0; y < h; ++y) {
        const int r = InterlacedLayer(screenTop + y, reverse);
        // With screenTop 100 and reverse 0, rows 0 and 1 show image row 0 of left and right, rows
        // 2 and 3 image row 2. With screenTop 101, row 0 would need image row -1 and stays black.
        if (y - r < 0)
            continue;
        // Four bytes per pixel hold because the layers and `composed` share the 32-bit format and
        // the width w; changing one format means changing this copy.
        std::memcpy(composed.scanLine(y), layer[r].constScanLine(y - r),
                    static_cast<size_t>(w) * 4);
    }
    interlaced_ = platform::Bitmap(composed);
    // The target starts at the scroll position because `dc` works in scrolled coordinates, while
    // the picture's own origin is the client corner.
    dc.DrawImage(Rect{leftScroll.x, leftScroll.y, leftScroll.x + w, leftScroll.y + h}, composed);
    m_bRedraw = 0;
    right->m_bRedraw = 0;
}
