// The map view's state, rotation, extent, layout, zoom, scrolling and status panes.
#include "views/gdi3d/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/geometry/layer.h"
#include "exchange/dxf/palette.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/rot/rotation.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"

namespace {

// Turns the document's data into a rotated, scaled and scrollable map. RebuildViewData copies and
// rotates the data and finds its extent; the grid is built on that extent, and SetZoom derives
// scale, origin and scroll size from both. OnPrepareDC runs these steps in that order when a
// context is prepared. Other methods mostly raise flags for it: m_bRebuildData for stale copies,
// m_bFitPending for a new fit, m_bRedrawBitmap for a stale picture. Application-wide services come
// from a replaceable host.
constexpr platform::StringEntry kTexts[] = {
    {C3DView::kIdsMagnificationTooLarge, "Magnification is too large."},
    {C3DView::kIdsNoPrinterInfo, "Cannot get the printer information."},
    {C3DView::kIdsOrthoTooLarge,
     "The display magnification of an ortho-image is too large. \nPlease lower magnification "
     "or hide the ortho-image."},
    {C3DView::kIdsPrintScale, "SCALE 1:%g"},
    {C3DView::kIdsOrthoPreviewTooLarge,
     "The display magnification of preview of ortho-image is too large. \nPlease lower "
     "magnification or end preview mode."},
    {C3DView::kIdsAnglePane, "ANGLE %.3lf, %.3lf, %.3lf"},
    {C3DView::kIdsScalePane, "SCALE 1/%g"},
};

// Indices into the settings' font table.

C3DView::Host*& InstalledMapHost() {
    // Shared by all map views and not owned here, so an installed host must stay alive until
    // SetHost replaces it.
    static C3DView::Host* host = nullptr;
    return host;
}

}  // namespace

std::string C3DView::LoadText(unsigned id) {
    return platform::LoadString(id, kTexts);
}

bool CMapImage::HasPixels() const {
    return dib != nullptr && dib->Width() > 0 && dib->Height() > 0;
}

void C3DView::SetHost(Host* host) {
    InstalledMapHost() = host;
}

// Falls back to a default Host when none is installed, so callers can use the reference without a
// test.
C3DView::Host& C3DView::GetHost() {
    static Host fallback;
    Host* host = InstalledMapHost();
    return host ? *host : fallback;
}

int C3DView::Host::ToolMode() const {
    return ModelHost().GetToolMode();
}

int C3DView::Host::SelectFilter(const C3DView& view) const {
    const CMensuraDoc* doc = view.GetDocument();
    return doc ? doc->GetSelectionFilter() : 0;
}

void C3DView::Host::ElevationPoint(C3DView& view, const CXYZ& p) {
    if (CMensuraDoc* doc = view.GetDocument())
        doc->OnElevationTextPicked(p);
}

// Commands and messages are routed to the view's methods here. The print message and the
// print-with-setup command end in the same method, as do the preview message and the preview
// command.
C3DView::C3DView() {
    set_background(platform::Rgb(255, 255, 255));
    OnCommand(kIdFullDisplay, [this] { OnFullDisplay(); });
    OnCommand(kIdFilePrint, [this] { OnFilePrintCmd(); });
    OnCommand(kIdFilePrintDirect, [this] { OnFilePrintDirect(); });
    OnCommand(kIdPrintWithSetup, [this] { OnPrintWithSetup(); });
    OnCommand(kIdFilePrintPreview, [this] { OnFilePrintPreviewCmd(); });
    OnMessage(kMsgInvalidateData, [this](platform::WParam, platform::LParam) {
        OnInvalidateDataMsg();
        return platform::LResult(0);
    });
    OnMessage(kMsgPrint, [this](platform::WParam, platform::LParam) {
        OnPrintWithSetup();
        return platform::LResult(0);
    });
    OnMessage(kMsgPrintPreview, [this](platform::WParam, platform::LParam) {
        OnFilePrintPreviewCmd();
        return platform::LResult(0);
    });
    BindToolCommands();
}

// A frame destroyed lets the document go before the view is deleted: the document's
// pointer to its map view is cleared then, not left to a destructor that no longer knows it.
void C3DView::OnRemoveFromDocument(platform::Document& document) {
    // The pointer is cleared only if it still names this view; another view of the same document
    // may have taken it over in OnActivateView.
    if (auto* doc = dynamic_cast<CMensuraDoc*>(&document); doc && doc->m_p3DView == this)
        doc->m_p3DView = nullptr;
}

C3DView::~C3DView() {
    // The frame clean-up below runs only while a map document is still attached.
    if (CMensuraDoc* doc = GetDocument()) {
        if (doc->m_p3DView == this)
            doc->m_p3DView = nullptr;
        EnableFrameControls();
        HideModelFrames(0, 1);
    }
    // The context lets go of the bitmap before the bitmap goes.
    m_memDC.reset();
    m_points.clear();
    m_polylines.clear();
    m_elevationTexts.clear();
}

// Gives null both without a document and for a document of another type, which is why the callers
// test the result.
CMensuraDoc* C3DView::GetDocument() const {
    return dynamic_cast<CMensuraDoc*>(platform::View::GetDocument());
}

// ---- framework

void C3DView::OnInitialUpdate() {
    // A placeholder size; the first successful SetZoom replaces it with the size of the real
    // layout.
    SetScrollSizes(platform::MM_LOMETRIC, platform::Size{100, 100});
    EnsureBackBuffer();
    if (CMensuraDoc* doc = GetDocument()) {
        doc->m_p3DView = this;
        // The view starts in the orientation of an ortho-image that has pixels. The angles must be
        // in place before the rebuild requested below, because the rotation is made from them.
        if (const CMapImage* ortho = GetHost().OrthoImage(*doc); ortho && ortho->HasPixels())
            m_viewAngles = ortho->angles;
        m_bRebuildData = 1;
        m_bFitPending = 1;
    }
    platform::ScrollView::OnInitialUpdate();
}

void C3DView::OnUpdate(platform::View* sender, platform::LParam hint, void* object) {
    // Marks the picture as stale but not the rotated copies; changed document data needs
    // m_bRebuildData as well.
    m_bRedrawBitmap = 1;
    platform::ScrollView::OnUpdate(sender, hint, object);
}

void C3DView::OnActivateView(bool activate, platform::View* activated,
                             platform::View* deactivated) {
    platform::ScrollView::OnActivateView(activate, activated, deactivated);
    CMensuraDoc* doc = GetDocument();
    if (!activate || !doc)
        return;
    // With several views on one document, the one activated last is the document's map view.
    doc->m_p3DView = this;
    GetHost().SetCurrentDocument(doc);
}

void C3DView::OnInvalidateDataMsg() {
    // The next paint rebuilds; the message alone does not repaint.
    m_bRebuildData = 1;
}

void C3DView::OnFullDisplay() {
    // Drops the scroll range of the old zoom; the next OnPrepareDC computes the fit and sets the
    // real size.
    SetScrollSizes(platform::MM_LOMETRIC, platform::Size{100, 100});
    m_bFitPending = 1;
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::OnPrepareDC(platform::DC& dc, platform::PrintInfo* info) {
    platform::ScrollView::OnPrepareDC(dc, info);
    if (!GetDocument())
        return;
    dc.SetMapMode(platform::MM_LOMETRIC);
    // The rebuild comes before the grid, which spans the extent found there, and the grid comes
    // before the zoom, whose layout uses the grid's extent and label sizes.
    if (m_bRebuildData)
        RebuildViewData();
    if (GetDocument()->m_showGrid) {
        BuildGrid(m_axisGrid);
        // The step and label spacing the grid settled on are kept, so that a later build with a
        // fixed step continues from them.
        m_dGridStep = m_axisGrid.m_step.x;
        m_nGridLabelEvery = m_axisGrid.m_labelEvery[0];
    }
    if (dc.IsPrinting() && info)
        PreparePrintPage(dc, *info);
    // During printing the zoom, origin and scroll size are not recomputed from here on.
    if (m_bPrinting)
        return;
    const bool title = dc.IsPrinting();
    double zoom = m_dZoom;
    if (m_bFitPending) {
        // Cleared first so that the fit happens once; later calls keep the zoom found here.
        m_bFitPending = 0;
        zoom = ComputeFitZoom(title);
    }
    SetZoom(zoom, title, true);
}

bool C3DView::OnScroll(unsigned code, unsigned pos, bool doScroll) {
    if (!doScroll)
        return platform::ScrollView::OnScroll(code, pos, false);
    // One code carries both directions, horizontal in the low byte and vertical in the next:
    // 0x0102 splits into h = 2 and v = 1. SB_NONE in a byte means no movement that way.
    const unsigned h = code & 0xFF, v = code >> 8 & 0xFF;
    bool scrolled = false;
    if (h != platform::SB_NONE) {
        OnHScroll(h, pos);
        scrolled = true;
    }
    if (v != platform::SB_NONE) {
        OnVScroll(v, pos);
        scrolled = true;
    }
    return scrolled;
}

bool C3DView::OnScrollBy(platform::Size device, bool doScroll) {
    const bool moved = platform::ScrollView::OnScrollBy(device, doScroll);
    if (moved && doScroll)
        m_bRedrawBitmap = 1;
    return moved;
}

namespace {

// What the framework is given for a scroll code; SB_NONE: the code is ignored.
unsigned FrameworkScrollCode(unsigned code, bool& invalidateAxes) {
    invalidateAxes = false;
    switch (code) {
        case platform::SB_LINEUP:
        case platform::SB_LINEDOWN:
        case platform::SB_PAGEUP:
        case platform::SB_PAGEDOWN:
            invalidateAxes = true;
            return code;
        case platform::SB_THUMBPOSITION:
            invalidateAxes = true;
            // Releasing the thumb is passed on as a tracking code, while real tracking codes are
            // ignored below. The view therefore moves when the thumb is let go and not while it is
            // dragged.
            return platform::SB_THUMBTRACK;
        case platform::SB_TOP:
        case platform::SB_BOTTOM:
        case platform::SB_ENDSCROLL:
            return code;
        default:  // the thumb being dragged and unknown codes
            return platform::SB_NONE;
    }
}

}  // namespace

void C3DView::OnHScroll(unsigned code, unsigned pos) {
    CMensuraDoc* doc = GetDocument();
    // The picture is marked stale even if the code turns out to be ignored.
    if (doc)
        m_bRedrawBitmap = 1;
    bool axes = false;
    const unsigned framework = FrameworkScrollCode(code, axes);
    if (framework == platform::SB_NONE)
        return;
    if (axes && doc && doc->m_showAxes) {
        // The axes' square sits in the lower right corner of the window and does not move with the
        // map, so it has to be repainted when the content scrolls under it.
        const platform::Rect c = GetClientRect();
        // Converts tenths of a millimetre to pixels, with 254 tenths to the inch: at 96 dpi a
        // square of 254 would be 96 pixels wide. The lower bound keeps at least one pixel.
        const int side = std::max(1, kAxisSquare * platform::kScreenDpi / 254);
        const platform::Rect square{c.right - side, c.bottom - side, c.right, c.bottom};
        InvalidateRect(&square, true);
    }
    // Calls the base class directly, since the view's own OnScroll would lead back here. SB_NONE
    // leaves the vertical position alone.
    platform::ScrollView::OnScroll(platform::MakeScrollCode(framework, platform::SB_NONE), pos);
}

// The vertical counterpart of OnHScroll; it differs in passing its code in the vertical half.
void C3DView::OnVScroll(unsigned code, unsigned pos) {
    CMensuraDoc* doc = GetDocument();
    if (doc)
        m_bRedrawBitmap = 1;
    bool axes = false;
    const unsigned framework = FrameworkScrollCode(code, axes);
    if (framework == platform::SB_NONE)
        return;
    if (axes && doc && doc->m_showAxes) {
        const platform::Rect c = GetClientRect();
        const int side = std::max(1, kAxisSquare * platform::kScreenDpi / 254);
        const platform::Rect square{c.right - side, c.bottom - side, c.right, c.bottom};
        InvalidateRect(&square, true);
    }
    platform::ScrollView::OnScroll(platform::MakeScrollCode(platform::SB_NONE, framework), pos);
}

// ---- coordinates

platform::Point C3DView::ModelToView(double x, double y) const {
    // Scales, rounds and then shifts by the layout origin: with scale 10 and origin 23, x = 12.34
    // gives int(123.9) - 23 = 100.
    return platform::Point{int(x * m_dScale + 0.5) - m_nOriginX,
                           int(y * m_dScale + 0.5) - m_nOriginY};
}

// For lengths, so the origin is left out.
platform::Size C3DView::ScaleToView(double dx, double dy) const {
    return platform::Size{int(dx * m_dScale + 0.5), int(dy * m_dScale + 0.5)};
}

CXYZ C3DView::ViewToModel(int lx, int ly) const {
    // Without a scale there is nothing to divide by, and a default point is returned.
    if (m_dScale == 0.0)
        return CXYZ();
    // Reverses ModelToView up to its rounding: 100 with origin 23 and scale 10 gives 12.3. A place
    // on the map has no depth, so z is 0.
    return CXYZ((lx + m_nOriginX) / m_dScale, (ly + m_nOriginY) / m_dScale, 0.0);
}

// This context has no device behind it and serves for unit conversion at screen resolution. It
// knows nothing of scrolling, so callers have to account for the scroll position themselves.
std::unique_ptr<platform::DC> C3DView::MakeClientDC() const {
    auto dc = std::make_unique<platform::DC>(nullptr, platform::kScreenDpi);
    dc->SetMapMode(platform::MM_LOMETRIC);
    return dc;
}

platform::Point C3DView::ClientToLogical(int px, int py) const {
    const platform::Point scroll = GetDeviceScrollPosition();
    // The scroll position is in device units and must be added before the conversion;
    // LogicalToClient subtracts it after its own.
    return MakeClientDC()->DPtoLP(platform::Point{px + scroll.x, py + scroll.y});
}

platform::Point C3DView::LogicalToClient(int lx, int ly) const {
    const platform::Point scroll = GetDeviceScrollPosition();
    const platform::Point d = MakeClientDC()->LPtoDP(platform::Point{lx, ly});
    return platform::Point{d.x - scroll.x, d.y - scroll.y};
}

CRot C3DView::ViewRotation() const {
    CRot r;
    r.FromAnglesDeg(CWPK(m_viewAngles[0], m_viewAngles[1], m_viewAngles[2]));
    return r;
}

// ---- data and layout

void C3DView::RebuildViewData() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->BeginWaitCursor();
    const CRot r = ViewRotation();
    // Points keep their index, so m_points[i] is the rotated form of the document's point i.
    m_points.resize(doc->m_points.size());
    for (size_t i = 0; i < doc->m_points.size(); ++i)
        r.RotateVector(doc->m_points[i], m_points[i]);
    const int steps = doc->GetSettings().polylineSmoothingSteps;
    m_polylines.clear();
    m_polylines.reserve(doc->m_polylines.size());
    for (const CPolyline& source : doc->m_polylines) {
        // Rotation and smoothing work on a copy, leaving the document's own vertices as they were.
        CPolyline line(source);
        for (CVertex& v : line.vertices) {
            double x, y, z;
            r.Transform(v.x, v.y, v.z, x, y, z);
            v.Set(x, y, z);
        }
        if (line.smoothKind == CPolyline::kSmoothBSpline)
            line.SmoothBSpline(steps);
        else if (line.smoothKind == CPolyline::kSmoothCatmullRom)
            line.SmoothCatmullRom(steps);
        m_polylines.push_back(std::move(line));
    }
    m_elevationTexts.resize(doc->m_elevationTexts.size());
    for (size_t i = 0; i < doc->m_elevationTexts.size(); ++i)
        r.RotateVector(doc->m_elevationTexts[i], m_elevationTexts[i]);
    m_tins.clear();
    for (const auto& source : doc->m_tins) {
        // Empty slots are dropped, so an index into m_tins need not match the document's list.
        if (!source)
            continue;
        auto tin = std::make_unique<CTin>();
        *tin = *source;
        for (int i = 0; i < tin->points.GetSize(); ++i) {
            CXYZTin& p = tin->points.At(i);
            double x, y, z;
            r.Transform(p.x, p.y, p.z, x, y, z);
            p.Set(x, y, z);
        }
        // These three steps depend on the coordinates and must follow the rotation; done earlier,
        // they would describe the unrotated surface.
        tin->SortTrianglesByHeight();
        tin->CollectBorder();
        tin->ComputeExtent();
        m_tins.push_back(std::move(tin));
    }
    // Must come after all copies are rebuilt, because it reads them and not the document's data.
    ComputeExtent(m_extMin, m_extMax);
    m_bRebuildData = 0;
    m_bRedrawBitmap = 1;
    doc->EndWaitCursor();
}

void C3DView::AddDataExtent(CMapExtent& e) const {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Data that is switched off, or lies on a hidden layer, does not count. Showing or hiding
    // things can therefore change the extent and with it the fit.
    if (doc->m_showElevationTexts)
        for (const CXYZ& p : m_elevationTexts)
            e.Add(p.x, p.y, p.z);
    if (doc->m_showPoints)
        for (const CXYZ& p : m_points)
            if (doc->IsLayerShown(p.layer, p.station))
                e.Add(p.x, p.y, p.z);
    if (doc->m_showPolylines)
        for (const CPolyline& line : m_polylines)
            if (doc->IsLayerShown(line.layer, line.station))
                for (const CVertex& v : line.vertices)
                    e.Add(v.x, v.y, v.z);
    if (doc->m_showTins || doc->m_tinRendering)
        for (const auto& tin : m_tins) {
            double x0, x1, y0, y1, z0, z1;
            if (doc->IsLayerShown(tin->layer, 0) && tin->GetExtent(x0, x1, y0, y1, z0, z1)) {
                // Two opposite corners are enough to take in the whole box.
                e.Add(x0, y0, z0);
                e.Add(x1, y1, z1);
            }
        }
}

namespace {

int FinishExtent(CMapExtent& e, bool haveDocument, CXYZ& min, CXYZ& max) {
    const int ok = e.Finish();
    min = CXYZ(e.min.x, e.min.y, e.min.z);
    max = CXYZ(e.max.x, e.max.y, e.max.z);
    // The corners are filled in either way, but without a document the result is 0 and they must
    // not be relied on.
    return haveDocument ? ok : 0;
}

}  // namespace

// The extent of the drawn data alone; ComputeExtent also takes in the ortho-image.
int C3DView::ComputeDataExtent(CXYZ& min, CXYZ& max) {
    CMapExtent e;
    AddDataExtent(e);
    return FinishExtent(e, GetDocument() != nullptr, min, max);
}

int C3DView::ComputeExtent(CXYZ& min, CXYZ& max) {
    CMapExtent e;
    AddDataExtent(e);
    if (CMensuraDoc* doc = GetDocument()) {
        Host& host = GetHost();
        const bool preview = ToolMode() == kToolOrthoPreview;
        const CMapImage* image = nullptr;
        // In preview mode only the preview image is considered; if there is none, the document's
        // ortho-image does not step in.
        if (preview)
            image = host.OrthoPreview(*doc);
        else if (doc->m_showOrthoImages)
            image = host.OrthoImage(*doc);
        if (image && image->HasPixels()) {
            if (preview) {
                e.AddXY(image->xmin, image->ymin);
                e.AddXY(image->xmax, image->ymax);
            } else {
                const COrthoPlacement& p = image->placement;
                e.AddXY(p.x0, p.y0);
                // The far corner comes from the pixel step times the pixel count. With y0 = 500, a
                // step of -0.5 and 200 rows it lies at 400.
                e.AddXY(p.x0 + p.pixelX * p.width, p.y0 + p.pixelY * p.height);
            }
        }
    }
    return FinishExtent(e, GetDocument() != nullptr, min, max);
}

int C3DView::PointsToLogical(const platform::DC& dc, int points) {
    // A point is 1/72 inch, so 12 points at 96 dpi are 16 pixels, which are then converted to
    // logical units. The sign is dropped because stored font heights may be negative.
    const int h = int(dc.GetDeviceCaps(platform::LOGPIXELSY) * std::abs(points) / 72.0);
    return dc.DPtoLP(platform::Size{0, h}).cy;
}

platform::Font C3DView::SettingsFont(const platform::DC& dc, int index) const {
    LogFont stored;
    if (const AppSettings* s = GetHost().Settings())
        stored = s->fonts[index];
    else
        stored.lfFaceName = "Arial";
    platform::Font f = platform::Font::FromRecord(stored);
    // The stored height is taken as points. A negative height asks for the character height and
    // not the cell height, following the GDI convention.
    f.height = -PointsToLogical(dc, stored.lfHeight);
    return f;
}

platform::ColorRef C3DView::FontColor(int index) const {
    // Used without settings. Values follow the COLORREF order, with blue in the high byte, so
    // 0xFF0000 is blue. The index is not checked and must stay within 0 to 8.
    static const COLORREF kDefaults[9] = {0xFF0000, 0x000000, 0x000000, 0x800000, 0x00FF00,
                                          0x000000, 0x000000, 0x000000, 0x000000};
    const AppSettings* s = GetHost().Settings();
    return s ? s->fontColors[index] : kDefaults[index];
}

platform::ColorRef C3DView::SettingsColor(int index) const {
    // "SelectedObjects" red and "GridLines" grey without settings.
    const AppSettings* s = GetHost().Settings();
    if (s)
        return s->colors[index];
    return index == 2 ? 0x0000FF : 0xC0C0C0;
}

CMapFrameBands C3DView::LayoutBands(platform::DC& dc, bool withTitle) {
    CMapFrameBands b;
    b.marginX = m_nMarginX;
    b.marginY = m_nMarginY;
    CMensuraDoc* doc = GetDocument();
    const platform::Font font = SettingsFont(dc, kFontGridText);
    CXYZ min = m_extMin, max = m_extMax;
    if (doc && doc->m_showGrid) {
        // With a grid the layout frames the grid's extent in place of the data's, so its outer
        // lines fit too.
        m_axisGrid.GetExtent(min, max);
        platform::Size label;
        m_axisGrid.MeasureLabels(label, dc, font);
        const int g = m_axisGrid.m_nLabelGap;
        // Room for two labels with their gaps: a widest label of 60 and a gap of 10 give 140.
        b.labelBandX = 2 * (label.cx + g);
        b.labelBandY = 2 * (label.cy + g);
    }
    b.min = min;
    b.max = max;
    // The font height is negative as SettingsFont sets it, hence the absolute value.
    b.titleBand = withTitle ? 2 * std::abs(font.height) : 0;
    return b;
}

int C3DView::ComputeLayout(double& zoom, platform::Point& origin, platform::Size& size,
                           bool withTitle, bool mayClamp) {
    // On failure the result is 0 and the three output arguments keep their values. On success zoom
    // may differ from the value passed in, so callers must go on with the returned one.
    if (!GetDocument())
        return 0;
    auto dc = MakeClientDC();
    const CMapFrameBands bands = LayoutBands(*dc, withTitle);
    CMapLayout layout;
    if (!ComputeMapLayout(bands, zoom, mayClamp, layout))
        return 0;
    zoom = layout.zoom;
    origin = platform::Point{layout.originX, layout.originY};
    size = platform::Size{layout.cx, layout.cy};
    return 1;
}

double C3DView::ComputeFitZoom(bool withTitle) {
    if (!GetDocument())
        return 1.0;
    auto dc = MakeClientDC();
    platform::Rect client = dc->DPtoLP(GetClientRect());
    // The y axis points up in this mapping mode, so the converted rectangle has its top above its
    // bottom in value; normalising makes the height positive.
    client.Normalize();
    return ComputeMapFitZoom(LayoutBands(*dc, withTitle), client.Width(), client.Height());
}

int C3DView::SetZoom(double zoom, bool withTitle, bool mayClamp) {
    platform::Point origin;
    platform::Size size;
    // A failed layout leaves the old zoom, scale and origin together, so they still agree with
    // each other.
    if (!ComputeLayout(zoom, origin, size, withTitle, mayClamp))
        return 0;
    m_dZoom = zoom;
    // Logical units are tenths of a millimetre, 10000 to the metre. A zoom of 0.002 (1:500) gives
    // 20 units, or 2 mm, per metre of model.
    m_dScale = m_dZoom * 10000.0;
    // OnPrepareDC comes through here each time it sets the zoom, so the scroll sizes are touched
    // only when they really change.
    if (!(GetTotalSize() == size) || GetMapMode() != platform::MM_LOMETRIC)
        SetScrollSizes(platform::MM_LOMETRIC, size);
    m_nOriginX = origin.x;
    m_nOriginY = origin.y;
    return 1;
}

void C3DView::BuildGrid(CAxisGrid& grid) {
    int xMode = 0, yMode = 0;
    // The rotation decides how the grid treats the two view axes, so the grid has to be built
    // again after a change of angles.
    ClassifyViewAxes(ViewRotation(), xMode, yMode);
    if (m_bGridAuto)
        grid.BuildViewGridAuto(m_extMin, m_extMax, 1, m_nGridLabelEvery, m_nGridLabelEvery, xMode,
                               yMode);
    else
        grid.BuildViewGridStep(m_extMin, m_extMax, CXYZ(m_dGridStep, m_dGridStep, m_dGridStep),
                               m_nGridLabelEvery, m_nGridLabelEvery, xMode, yMode);
}

void C3DView::RecomputeLayout() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Does at once what OnPrepareDC does on demand, without waiting for m_bRebuildData and without
    // room for a title.
    RebuildViewData();
    if (doc->m_showGrid) {
        BuildGrid(m_axisGrid);
        m_dGridStep = m_axisGrid.m_step.x;
        m_nGridLabelEvery = m_axisGrid.m_labelEvery[0];
    }
    if (m_bFitPending) {
        m_bFitPending = 0;
        SetZoom(ComputeFitZoom(false), false, true);
    } else {
        SetZoom(m_dZoom, false, true);
    }
}

void C3DView::SaveViewCorner() {
    const platform::Point corner = MakeClientDC()->DPtoLP(GetDeviceScrollPosition());
    // Call this before the zoom changes, since the conversion uses the current scale and origin.
    // The field holds the upper left corner here, whereas CenterOnSavedPoint reads it as the
    // middle of the window.
    m_savedCenter = ViewToModel(corner.x, corner.y);
    m_bKeepCenter = 1;
}

void C3DView::RestoreViewCorner() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (doc->m_showGrid) {
        BuildGrid(m_axisGrid);
        m_dGridStep = m_axisGrid.m_step.x;
        m_nGridLabelEvery = m_axisGrid.m_labelEvery[0];
    }
    SetZoom(m_dZoom, false, true);
    if (m_bKeepCenter) {
        // The saved point is used once; a later call without a new save leaves the scroll position
        // alone.
        m_bKeepCenter = 0;
        platform::Rect client = MakeClientDC()->DPtoLP(GetClientRect());
        client.Normalize();
        const platform::Point p = ModelToView(m_savedCenter.x, m_savedCenter.y);
        const platform::Size total = GetTotalSize();
        // A direction in which the whole map fits the window goes to 0. Vertical positions run
        // downwards from 0 into negative values, which is why y is capped at 0.
        const int x = p.x >= 0 && client.Width() < total.cx ? p.x : 0;
        const int y = client.Height() >= total.cy ? 0 : std::min(p.y, 0);
        // Updates are held back during the scroll because the whole view is invalidated right
        // after it.
        setUpdatesEnabled(false);
        ScrollToPosition(platform::Point{x, y});
        setUpdatesEnabled(true);
    }
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::CenterOnSavedPoint() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (doc->m_showGrid) {
        BuildGrid(m_axisGrid);
        m_dGridStep = m_axisGrid.m_step.x;
        m_nGridLabelEvery = m_axisGrid.m_labelEvery[0];
    }
    SetZoom(m_dZoom, false, true);
    if (m_bKeepCenter) {
        m_bKeepCenter = 0;
        platform::Rect client = MakeClientDC()->DPtoLP(GetClientRect());
        client.Normalize();
        const platform::Point p = ModelToView(m_savedCenter.x, m_savedCenter.y);
        const platform::Size total = GetTotalSize();
        // Moves from the wanted middle to the upper left corner. For a point at (900, -900) in a
        // 400 by 300 window that is (700, -750); y grows upwards, so half the height is added.
        int x = p.x - client.Width() / 2;
        int y = p.y + client.Height() / 2;
        if (!(x >= 0 && client.Width() < total.cx))
            x = 0;
        if (!(y <= 0 && client.Height() < total.cy))
            y = 0;
        setUpdatesEnabled(false);
        ScrollToPosition(platform::Point{x, y});
        setUpdatesEnabled(true);
    }
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::InvalidateIfOutside(const CXYZ& point) {
    CXYZ min, max;
    // Having no extent at all counts as outside, so the first data also triggers a redraw.
    bool outside = !ComputeExtent(min, max);
    if (!outside && GetDocument() && GetDocument()->m_showGrid)
        m_axisGrid.GetExtent(min, max);
    // The comparison is strict: a point exactly on the border counts as outside and causes a
    // redraw.
    if (!outside)
        outside = !(point.x > min.x && point.x < max.x && point.y > min.y && point.y < max.y);
    if (outside) {
        m_bRedrawBitmap = 1;
        Invalidate(true);
    }
}

// ---- status panes

std::string C3DView::FormatAnglePane(const std::array<double, 3>& angles) {
    return platform::FillNumbers(LoadText(kIdsAnglePane), {angles[0], angles[1], angles[2]});
}

std::string C3DView::FormatScalePane(double zoom) {
    // Shows the denominator of the scale, so a zoom of 0.002 reads "SCALE 1/500". A zoom of 0
    // shows 0 and avoids the division.
    return platform::FillNumbers(LoadText(kIdsScalePane), {zoom != 0.0 ? 1.0 / zoom : 0.0});
}

namespace {

platform::MdiFrame* FrameShowing(const platform::View* view) {
    auto* app = platform::Application::Get();
    platform::MdiFrame* frame = app ? app->main_window() : nullptr;
    platform::MdiChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    // The panes belong to the main frame and are shared by its windows. A view that is not the
    // active one in the active child gets null, so it cannot overwrite the values of the view in
    // front.
    if (!child || child != view->GetParentFrame() || child->GetActiveView() != view)
        return nullptr;
    return frame;
}

}  // namespace

void C3DView::UpdateAngleStatusPane() {
    if (platform::MdiFrame* frame = FrameShowing(this))
        frame->SetPaneText(1, FormatAnglePane(m_viewAngles));
}

void C3DView::UpdateScaleStatusPane() {
    if (platform::MdiFrame* frame = FrameShowing(this))
        frame->SetPaneText(2, FormatScalePane(m_dZoom));
}

platform::ColorRef C3DView::LayerColor(const std::string& layer, int* width, int* lineType) const {
    CMensuraDoc* doc = GetDocument();
    // The defaults are written first, so width 1 and line type 0 also hold without a document or
    // for an unknown layer; the colour is then 0, black. Either pointer may be null.
    if (width)
        *width = 1;
    if (lineType)
        *lineType = 0;
    if (!doc)
        return 0;
    // The first layer with the name decides if several share it.
    for (const CLayer& l : doc->m_layers)
        if (l.name == layer) {
            if (width)
                *width = l.width;
            if (lineType)
                *lineType = CLayer::LineTypeCode(l.lineType);
            return GetPaletteColor(unsigned(l.colour));
        }
    return 0;
}
