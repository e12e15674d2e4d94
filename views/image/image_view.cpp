/*
 * Shows one image document in scrollable panes and draws its picture, measured points and marks
 * over it. Image view 0 is the overview, which starts out fitted to its window, and view 1 is the
 * zoomed pane whose visible part the overview outlines with a frame. Painting goes through
 * OnPrepareDC, which settles m_dZoom and the scroll sizes, and then OnDraw, which relies on both.
 * The panes share state through the document: picture levels, the pending measurement, the
 * selected area and the search frame's corners. Zoom commands read the image point to keep before
 * they change the zoom, then scroll back to it.
 */
#include "views/image/image_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geometry/tolerance.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/frame.h"
#include "views/image/image_doc.h"
#include "views/image/image_frame.h"
#include "views/image/image_texts.h"
#include "views/image/image_view_host.h"
#include "workspace/paths.h"

namespace {

using platform::DC;
using platform::Point;
using platform::Rect;

// The largest 32-bit signed integer: zoomed picture sizes are stored as int, so SetZoom refuses a
// width or height that reaches it.
constexpr double kScrollLimit = 2147483647.0;

// The list is created on first use and holds plain pointers that it does not own. The constructor
// adds a view and the destructor takes it out, so no entry outlives its view.
std::vector<CImageView*>& AllViews() {
    static std::vector<CImageView*> views;
    return views;
}

int Trunc(double v) {
    return static_cast<int>(v);
}

// The one "%g" place of a zoom read-out.
std::string FillZoom(const std::string& text, double zoom) {
    // The place is replaced by search instead of using the text as a format string, so other
    // percent signs stay as they are and a text without %g comes back unchanged. "ZOOM:%g" with
    // 0.25 becomes "ZOOM:0.25".
    std::string out = text;
    const size_t at = out.find("%g");
    if (at != std::string::npos)
        out.replace(at, 2, platform::Format("%g", zoom));
    return out;
}

// Font heights are kept in points; the context converts them into its own units.
platform::Font FontForContext(const DC& dc, platform::Font font) {
    // A point is 1/72 inch, so 9 points at 96 dpi give -9 * 96 / 72 = -12. The negative sign asks
    // for a character height, not a cell height, and abs makes the result the same for either sign
    // of the stored height.
    const int dpi = std::max(1, dc.GetDeviceCaps(platform::LOGPIXELSY));
    font.height = -std::abs(font.height) * dpi / 72;
    return font;
}

}  // namespace

// Steps through powers of two from 1/64 to 128 and returns the first one strictly above the
// current zoom. A fitted zoom of 0.3 goes to 0.5, 1 goes to 2, and from 128 upwards the result
// stays 128.
double NextZoomIn(double zoom) {
    for (int k = -6; k <= 7; ++k) {
        const double z = std::ldexp(1.0, k);
        if (z > zoom)
            return z;
    }
    return 128.0;
}

double NextZoomOut(double zoom) {
    for (int k = 6; k >= -7; --k) {
        const double z = std::ldexp(1.0, k);
        if (z < zoom)
            return z;
    }
    return 1.0 / 128.0;
}

// Draws just the source pixels under the window, so the cost depends on the window and not on the
// picture. The target position is computed back from the whole source pixel, not from the scroll
// position, which keeps pixels in place while scrolling. With zoom 2, scroll 101 and a 400 wide
// window, source column 50 is drawn at 100, and 202 columns cover 404 units.
void DrawVisiblePart(DC& dc, const CDibEx& picture, int w, int h, double z, Point scroll,
                     const Rect& client) {
    if (z < 1e-10 || w < 1 || h < 1)
        return;
    const int sx = std::clamp(Trunc(scroll.x / z), 0, w - 1);
    const int sy = std::clamp(Trunc(scroll.y / z), 0, h - 1);
    // The extra source pixels make up for fractions lost at both ends by truncation; without them
    // a strip at the right or bottom edge could stay unpainted. The min below stops the part at
    // the picture's border.
    const int margin = z < 1.0 ? 4 : 2;
    const int sw = std::min(Trunc(client.right / z) + margin, w - sx);
    const int sh = std::min(Trunc(client.bottom / z) + margin, h - sy);
    picture.DrawPart(&dc, Trunc(sx * z), Trunc(sy * z), Trunc(sw * z), Trunc(sh * z), sx, sy, sw,
                     sh);
}

// One settings object serves all image views, so a change made through it shows in each of them at
// its next paint. The heights set here are in points and pass through FontForContext before use.
CImageView::DrawSettings& CImageView::Settings() {
    static DrawSettings settings = [] {
        DrawSettings s;
        s.pointNameFont.height = 9;
        s.printTitleFont.height = 12;
        return s;
    }();
    return settings;
}

void CImageView::ResetAllImageViews() {
    // A copy: ending a tool may close windows.
    const std::vector<CImageDoc*> docs = CImageDoc::OpenImageDocs();
    for (CImageDoc* doc : docs)
        for (platform::View* v : doc->GetViews())
            if (auto* view = dynamic_cast<CImageView*>(v)) {
                // Only the first image view of a document is reset. The loop is left directly
                // after the call, so the view list is not walked further once the call may have
                // changed it.
                view->ResetMeasuring();
                break;
            }
}

CImageView::CImageView() {
    AllViews().push_back(this);
    BindCommands();
}

CImageView::~CImageView() {
    auto& views = AllViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

CImageDoc* CImageView::GetDocument() const {
    return dynamic_cast<CImageDoc*>(platform::View::GetDocument());
}

// Counts image views only, so other kinds of view in the document do not shift the numbers. A
// negative n asks for the last image view, and a number past the end gives null.
CImageView* CImageView::GetImageView(int n) const {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return nullptr;
    if (n < 0)
        return doc->GetLastImageView();
    int i = 0;
    for (platform::View* v : doc->GetViews())
        if (auto* view = dynamic_cast<CImageView*>(v)) {
            if (i == n)
                return view;
            ++i;
        }
    return nullptr;
}

// The search ends because GetImageView returns null past the last image view. A view without a
// document, or not yet in the document's list, gets -1.
int CImageView::GetViewIndex() const {
    for (int i = 0;; ++i) {
        CImageView* v = GetImageView(i);
        if (v == nullptr)
            return -1;
        if (v == this)
            return i;
    }
}

// ---- coordinates and zoom

CXYZ CImageView::ClientToImage(Point client) const {
    const Point scroll = GetScrollPosition();
    double x = (client.x + scroll.x) / m_dZoom;
    double y = (client.y + scroll.y) / m_dZoom;
    // Below zoom 1 a screen pixel covers more than one image pixel, so the result is cut to whole
    // pixels. At 0.4 a content position of 151 is 377.5 and becomes 377, while at zoom 4 a
    // position of 150 keeps its fraction as 37.5.
    if (m_dZoom < 1.0) {
        x = std::trunc(x);
        y = std::trunc(y);
    }
    CXYZ p;
    p.x = RoundTo(x, 2);
    p.y = RoundTo(y, 2);
    return p;
}

// Gives window coordinates, with the scroll position taken off. Adding 0.5 before the cut rounds
// to the nearest pixel for positions inside the window.
Point CImageView::ImageToClient(double x, double y) const {
    const Point scroll = GetScrollPosition();
    return Point{Trunc(x * m_dZoom - scroll.x + 0.5), Trunc(y * m_dZoom - scroll.y + 0.5)};
}

// Leaves the scroll position out, because the drawing context already carries that offset after
// OnPrepareDC. Subtracting it here as well would shift the marks away from the picture.
Point CImageView::ImageToLogical(double x, double y) const {
    return Point{Trunc(x * m_dZoom + 0.5), Trunc(y * m_dZoom + 0.5)};
}

// Either accepts the factor and sets zoom and scroll sizes together, or returns false and leaves
// both untouched. Callers depend on that to keep the old zoom after a refusal.
bool CImageView::SetZoom(double factor) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return false;
    const double w = doc->m_image.width * factor, h = doc->m_image.height * factor;
    // Written as "not less than" so that a NaN size is refused too; a plain >= test would let it
    // through to the integer conversion.
    if (!(w < kScrollLimit) || !(h < kScrollLimit))
        return false;
    m_dZoom = factor;
    const platform::Size total{Trunc(w), Trunc(h)};
    // Setting the same sizes again would only invalidate the view while it paints.
    if (!(GetTotalSize() == total) || GetMapMode() != platform::MM_TEXT)
        SetScrollSizes(platform::MM_TEXT, total);
    return true;
}

// The smaller of the two ratios lets the whole picture fit: 4000 x 3000 in an 800 x 500 window
// gives min(0.2, 0.1667) = 0.1667. Without a document or a usable picture size the result is 0.
double CImageView::GetFitZoom() const {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_image.width < 1 || doc->m_image.height < 1)
        return 0.0;
    const Rect client = GetClientRect();
    return std::min(double(client.right) / doc->m_image.width,
                    double(client.bottom) / doc->m_image.height);
}

// Scrolls so that the image point lies in the middle of the window: at zoom 2, x = 500 and a 400
// wide window the target is 1000 - 200 = 800. A direction in which the whole content fits goes to
// 0 instead. Call it after SetZoom, since it uses the new zoom and total size.
void CImageView::CenterOn(double x, double y) {
    const Rect client = GetClientRect();
    const platform::Size total = GetTotalSize();
    int tx = Trunc(m_dZoom * x) - client.right / 2;
    int ty = Trunc(m_dZoom * y) - client.bottom / 2;
    if (total.cx <= client.right)
        tx = 0;
    if (total.cy <= client.bottom)
        ty = 0;
    ScrollToPosition(Point{tx, ty});
}

void CImageView::RedrawOverviewFrame() {
    CImageDoc* doc = GetDocument();
    CImageView* overview = GetImageView(0);
    if (doc == nullptr || !doc->m_bShowSearchFrame || overview == nullptr || overview == this)
        return;
    platform::ClientDC dc(overview);
    // The context belongs to another view, so that view has to prepare it; otherwise the frame
    // would be drawn without the overview's scroll offset and zoom.
    overview->OnPrepareDC(dc, nullptr);
    overview->DrawSearchFrame(dc, true);
}

void CImageView::ZoomInAt() {
    // Fit mode has to end first, or the next OnPrepareDC would put the fitted zoom back.
    m_bFitToWindow = 0;
    // The clicked point is converted while the old zoom and scroll position still hold; after
    // SetZoom the same window position would mean another image point.
    const CXYZ p = ClientToImage(m_ptLastClick);
    if (!SetZoom(NextZoomIn(m_dZoom))) {
        platform::ShowMessage(image_doc_text::Text(image_doc_text::kMagnificationTooLarge));
        return;
    }
    CenterOn(p.x, p.y);
    // Only the zoomed pane is outlined in the overview, so a zoom change in another pane leaves
    // the frame where it is.
    if (GetViewIndex() == 1)
        RedrawOverviewFrame();
    Invalidate(true);
}

void CImageView::ZoomOutAt() {
    m_bFitToWindow = 0;
    const CXYZ p = ClientToImage(m_ptLastClick);
    if (!SetZoom(NextZoomOut(m_dZoom))) {
        platform::ShowMessage(image_doc_text::Text(image_doc_text::kMagnificationTooLarge));
        return;
    }
    CenterOn(p.x, p.y);
    if (GetViewIndex() == 1)
        RedrawOverviewFrame();
    Invalidate(true);
}

// Works like the click zooms but keeps the image point at the middle of the window. Asking for the
// current factor returns early and so leaves fit mode as it was.
void CImageView::SetZoomKeepCentre(double factor) {
    if (GetDocument() == nullptr || factor == m_dZoom)
        return;
    m_bFitToWindow = 0;
    const Rect client = GetClientRect();
    const CXYZ p =
        ClientToImage(Point{(client.left + client.right) / 2, (client.top + client.bottom) / 2});
    if (!SetZoom(factor)) {
        platform::ShowMessage(image_doc_text::Text(image_doc_text::kMagnificationTooLarge));
        return;
    }
    CenterOn(p.x, p.y);
    RedrawOverviewFrame();
}

// A true result also guarantees a document and a level 0, which OnScroll, OnActivateView and
// OnDraw use without checking again.
bool CImageView::HasImage() const {
    CImageDoc* doc = GetDocument();
    return doc != nullptr && !doc->m_pyramid.empty() && doc->m_pyramid[0].GetHeader() != nullptr;
}

void CImageView::ArrangeSideBySide() {
    Arrange(true);
}

void CImageView::ArrangeStacked() {
    Arrange(false);
}

// Brings the splitter to two panes in the wanted direction. If it already has them, the first pane
// gets half of the joint size, so 300 and 500 become 400 each. Otherwise the extra row and column
// are removed, pane 0 stays, and it is split anew at half its size.
void CImageView::Arrange(bool sideBySide) {
    CImageView* overview = GetImageView(0);
    if (overview == nullptr)
        return;
    auto* frame = dynamic_cast<CImageFrame*>(overview->GetParentFrame());
    platform::SplitterWnd* splitter = frame ? frame->GetSplitter() : nullptr;
    if (splitter == nullptr)
        return;
    const int rows = splitter->GetRowCount(), cols = splitter->GetColumnCount();
    int size0 = 0, min0 = 0, size1 = 0, min1 = 0;
    // Already in this arrangement: only even the two panes out.
    if (sideBySide && rows == 1 && cols == 2) {
        splitter->GetColumnInfo(0, size0, min0);
        splitter->GetColumnInfo(1, size1, min1);
        splitter->SetColumnInfo(0, (size0 + size1) / 2, min0);
        splitter->RecalcLayout();
        return;
    }
    if (!sideBySide && cols == 1 && rows == 2) {
        splitter->GetRowInfo(0, size0, min0);
        splitter->GetRowInfo(1, size1, min1);
        splitter->SetRowInfo(0, (size0 + size1) / 2, min0);
        splitter->RecalcLayout();
        return;
    }
    // This command may have been run from the pane that is removed here. From this point the code
    // works through the local overview and splitter pointers and touches no members of its own.
    if (sideBySide) {
        if (rows > 1)
            splitter->DeleteRow(1);
        if (cols > 1)
            splitter->DeleteColumn(1);
    } else {
        if (cols > 1)
            splitter->DeleteColumn(1);
        if (rows > 1)
            splitter->DeleteRow(1);
    }
    // Set before the split so that the overview fits the picture to its new, smaller pane at its
    // next paint.
    overview->m_bFitToWindow = 1;
    if (sideBySide) {
        splitter->GetColumnInfo(0, size0, min0);
        splitter->SplitColumn(size0 / 2);
    } else {
        splitter->GetRowInfo(0, size0, min0);
        splitter->SplitRow(size0 / 2);
    }
}

// Both read-outs come from the panes' own zooms, whichever view is asked; a pane that does not
// exist shows 0.
void CImageView::GetZoomTexts(std::string& full, std::string& zoom) const {
    const CImageView* v0 = GetImageView(0);
    const CImageView* v1 = GetImageView(1);
    full = FillZoom(image_doc_text::Text(image_doc_text::kFullZoom), v0 ? v0->m_dZoom : 0.0);
    zoom = FillZoom(image_doc_text::Text(image_doc_text::kZoomZoom), v1 ? v1->m_dZoom : 0.0);
}

void CImageView::UpdateZoomPanes() {
    platform::MdiChildFrame* frame = GetParentFrame();
    // Several panes paint in the same frame, and only the active one may write to the shared
    // read-out.
    if (frame == nullptr || frame->GetActiveView() != this)
        return;
    std::string full, zoom;
    GetZoomTexts(full, zoom);
    ImageViewHost().ShowZoomPanes(full, zoom);
}

// ---- framework overrides

void CImageView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    // A provisional size that gives the scroll view valid values before the first paint;
    // OnPrepareDC replaces it with the zoomed picture size through SetZoom.
    SetScrollSizes(platform::MM_TEXT, {100, 100});
    m_dZoom = 1.0;
    // Only the first image view starts fitted; later panes start at zoom 1.
    m_bFitToWindow = GetViewIndex() == 0 ? 1 : 0;
}

void CImageView::OnPrepareDC(DC& dc, platform::PrintInfo* info) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return;
    // A missing size is replaced in the document itself, so the divisions for the fit and page
    // zooms below never get a zero.
    if (doc->m_image.width <= 0)
        doc->m_image.width = 1024;
    if (doc->m_image.height <= 0)
        doc->m_image.height = 1024;
    // For a printer the zoom fits the picture to the page, less the height of the title line: 12
    // points at 600 dpi take 100 units. The screen zoom is saved first because m_dZoom is reused,
    // and the base class is not called, so no scroll offset reaches the page.
    if (dc.IsPrinting()) {
        m_dSavedZoom = m_dZoom;
        const int width = dc.GetDeviceCaps(platform::HORZRES);
        int height = dc.GetDeviceCaps(platform::VERTRES);
        const platform::Font title = FontForContext(dc, Settings().printTitleFont);
        height -= std::abs(title.height);
        if (height < 0)
            height = width;
        m_dZoom =
            std::min(double(width) / doc->m_image.width, double(height) / doc->m_image.height);
        return;
    }
    // While this flag is set m_dZoom may hold the page zoom, so a screen context must neither
    // replace it nor resize the scroll area from it.
    if (m_bPrinting)
        return;
    const double wanted = m_bFitToWindow ? GetFitZoom() : m_dZoom;
    // If the wanted zoom is refused the fitted one is tried, and 1 is the last resort. This has to
    // come before the base class call, which sets the context up from the scroll sizes.
    if (!SetZoom(wanted) && !SetZoom(GetFitZoom()))
        m_dZoom = 1.0;
    ScrollView::OnPrepareDC(dc, info);
}

bool CImageView::OnScroll(unsigned code, unsigned pos, bool doScroll) {
    const bool scrolled = ScrollView::OnScroll(code, pos, doScroll);
    if (HasImage()) {
        // The pending measurement is dropped even if the position did not change, so its cross
        // hair is not drawn again at the next paint.
        GetDocument()->m_bPending = 0;
        if (scrolled && GetViewIndex() > 0)
            RedrawOverviewFrame();
    }
    return scrolled;
}

void CImageView::OnActivateView(bool activate, platform::View* activated,
                                platform::View* deactivated) {
    ScrollView::OnActivateView(activate, activated, deactivated);
    if (!activate)
        return;
    if (HasImage()) {
        platform::ClientDC dc(this);
        GetDocument()->m_pyramid[0].UsePalette(&dc, false);
    }
    UpdateZoomPanes();
    // A view made active before its document has its file names no image yet.
    if (CImageDoc* doc = GetDocument(); doc && !doc->GetPathName().empty())
        ImageViewHost().OnImageViewActivated(SplitPath(doc->GetPathName(), 1));
}

// ---- drawing

void CImageView::OnDraw(DC& dc) {
    if (!HasImage())
        return;
    CImageDoc* doc = GetDocument();
    if (!dc.IsPrinting()) {
        const platform::Size total = GetTotalSize();
        // Marks and labels that reach past the picture's border are cut off there.
        dc.IntersectClipRect(Rect{0, 0, total.cx, total.cy});
    }
    UpdateZoomPanes();
    DrawImage(dc);
    if (const CMensuraDoc* model = doc->m_pModelDoc) {
        if (model->m_imageDisplaySwitches[1])
            DrawImagePoints(dc);
        if (model->m_imageDisplaySwitches[2])
            DrawFiducialMarks(dc);
    }
    // The selected area, search frame and cross hair are aids for the screen and are kept off the
    // printed page.
    if (m_bPrinting)
        return;
    DrawSelectedArea(dc);
    DrawSearchFrame(dc, false);
    // Only the last image view shows the cross hair, so with two panes it appears in the zoomed
    // one and not in the overview.
    if (GetImageView(-1) == this && doc->m_bPending)
        DrawCrossHair(dc);
}

// Goes from the last level towards level 0 and takes the first one larger than the window in
// either direction, so the picture is shrunk and not enlarged. With levels 4000, 2000, 1000 and
// 500 wide and an 800 wide window, level 2 is chosen if the heights fit. If none is larger, level
// 0 is used.
int CImageView::ChooseFitLevel() const {
    const CImageDoc* doc = GetDocument();
    const Rect client = GetClientRect();
    for (int i = int(doc->m_pyramid.size()) - 1; i >= 0; --i) {
        const CDibEx& level = doc->m_pyramid[size_t(i)];
        if (level.Width() > client.right || level.Height() > client.bottom)
            return i;
    }
    return 0;
}

void CImageView::DrawImage(DC& dc) {
    CImageDoc* doc = GetDocument();
    const int w = doc->m_image.width, h = doc->m_image.height;
    const double z = m_dZoom;
    const CDibEx& picture = doc->m_pyramid[0];
    if (dc.IsPrinting()) {
        if (picture.IsEmpty())
            return;
        picture.UsePalette(&dc, false);
        picture.DrawPart(&dc, 0, 0, Trunc(w * z), Trunc(h * z), 0, 0, 0, 0);
        const platform::Font font = FontForContext(dc, Settings().printTitleFont);
        const platform::Font oldFont = dc.SelectObject(font);
        const platform::ColorRef oldColor = dc.SetTextColor(Settings().printTitleColor);
        dc.TextOut(0, Trunc(h * z) + 5, SplitPath(doc->m_image.fileName, 1));
        dc.SetTextColor(oldColor);
        dc.SelectObject(oldFont);
        return;
    }
    // With no pixels to show, a white rectangle of the picture's zoomed size stands in, so marks
    // still have a background.
    if (picture.IsEmpty()) {
        const platform::Brush old =
            dc.SelectObject(platform::Brush::MakeSolid(platform::Rgb(255, 255, 255)));
        dc.Rectangle(0, 0, Trunc(w * z) - 1, Trunc(h * z) - 1);
        dc.SelectObject(old);
        return;
    }
    // A fitted view shows the whole picture, so a reduced level is scaled to the full target size;
    // otherwise only the visible part of level 0 is drawn.
    if (m_bFitToWindow) {
        const CDibEx& level = doc->m_pyramid[size_t(ChooseFitLevel())];
        if (!level.IsEmpty())
            level.DrawPart(&dc, 0, 0, Trunc(w * z), Trunc(h * z), 0, 0, 0, 0);
        return;
    }
    DrawVisiblePart(dc, picture, w, h, z, GetScrollPosition(), GetClientRect());
}

void CImageView::DrawLabel(DC& dc, Point p, int offset, const std::string& name) {
    dc.TextOut(p.x + offset, p.y + offset, name);
}

void CImageView::DrawImagePoints(DC& dc) {
    CImageDoc* doc = GetDocument();
    const CMensuraDoc* model = doc->m_pModelDoc;
    const DrawSettings& set = Settings();
    const platform::Font oldFont = dc.SelectObject(FontForContext(dc, set.pointNameFont));
    const platform::ColorRef oldText = dc.SetTextColor(set.pointNameColor);
    // DrawCircle uses Ellipse, which fills with the current brush; the hollow one keeps the
    // picture visible inside the ring.
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeHollow());
    const double s = CImageDoc::kMarkSize * m_dZoom;
    // The label moves out with the growing mark but stays within 20 units of the point.
    const int o = Trunc(std::min(s / 2, 20.0));
    for (const CXYZ& pt : doc->m_image.imagePoints) {
        const Point p = ImageToLogical(pt.x, pt.y);
        DrawCross(dc, p, s, set.imageCoordinates);
        if (doc->IsControlPoint(pt.name))
            DrawCircle(dc, p, 2 * s, platform::Rgb(255, 0, 255));
        const int others = doc->CountPointInOtherImages(pt.name);
        // The label's background tells in how many other images the point was measured: white for
        // none, green for one, yellow for two or more. It is put back after each point so that it
        // does not carry over.
        const platform::ColorRef back = others == 0   ? platform::Rgb(255, 255, 255)
                                        : others == 1 ? platform::Rgb(0, 255, 0)
                                                      : platform::Rgb(255, 255, 0);
        const platform::ColorRef oldBack = dc.SetBkColor(back);
        if (model != nullptr && model->m_imageDisplaySwitches[0])
            DrawLabel(dc, p, o, pt.name);
        if (pt.selected)
            DrawSelectionSquare(dc, p, 4, set.selectedObjects);
        dc.SetBkColor(oldBack);
    }
    dc.SelectObject(oldBrush);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

// Follows the same course as DrawImagePoints, but with diagonal crosses that set these marks apart
// from measured points, and without the control point ring or the coloured label background.
void CImageView::DrawFiducialMarks(DC& dc) {
    CImageDoc* doc = GetDocument();
    const CMensuraDoc* model = doc->m_pModelDoc;
    const DrawSettings& set = Settings();
    const platform::Font oldFont = dc.SelectObject(FontForContext(dc, set.pointNameFont));
    const platform::ColorRef oldText = dc.SetTextColor(set.pointNameColor);
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeHollow());
    const double s = CImageDoc::kMarkSize * m_dZoom;
    const int o = Trunc(std::min(s / 2, 20.0));
    for (const CXYZ& mark : doc->m_image.fiducialMarks) {
        const Point p = ImageToLogical(mark.x, mark.y);
        DrawDiagonalCross(dc, p, s, set.fiducialMarks);
        if (mark.selected)
            DrawSelectionSquare(dc, p, 4, set.selectedObjects);
        // Fiducial labels follow the 3D views' point-name switch.
        if (model != nullptr && model->m_showPointNames)
            DrawLabel(dc, p, o, mark.name);
    }
    dc.SelectObject(oldBrush);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

void CImageView::DrawSelectedArea(DC& dc) {
    CImageDoc* doc = GetDocument();
    if (!doc->m_bShowSelectedArea || doc->m_rcSelect.IsEmpty())
        return;
    // The area is kept in image pixels, so both corners are converted at each paint and the
    // outline follows the zoom.
    const Point a = ImageToLogical(doc->m_rcSelect.left, doc->m_rcSelect.top);
    const Point b = ImageToLogical(doc->m_rcSelect.right, doc->m_rcSelect.bottom);
    DrawRect(dc, Rect{a.x, a.y, b.x, b.y}, platform::Rgb(0, 0, 0), platform::PS_DOT, 1);
}

// Takes the corners of the zoomed pane's window, turns them into image coordinates and draws them
// at the overview's scale. A 400 wide pane at zoom 2 scrolled to 200 shows columns 100 to 300,
// which an overview at 0.25 outlines from 25 to 75. The corners are also stored in the document.
void CImageView::DrawSearchFrame(DC& dc, bool invalidate) {
    CImageDoc* doc = GetDocument();
    CImageView* zoomView = GetImageView(1);
    if (doc == nullptr || !doc->m_bShowSearchFrame || GetViewIndex() != 0 || zoomView == nullptr)
        return;
    const Rect client = zoomView->GetClientRect();
    CXYZ a = zoomView->ClientToImage(Point{client.left, client.top});
    CXYZ b = zoomView->ClientToImage(Point{client.right, client.bottom});
    const double maxX = doc->m_image.width - 1, maxY = doc->m_image.height - 1;
    for (CXYZ* p : {&a, &b}) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow.
        p->x = std::clamp(p->x, 0.0, std::max(0.0, maxX));
        p->y = std::clamp(p->y, 0.0, std::max(0.0, maxY));
    }
    doc->m_ptSearch[0].x = a.x;
    doc->m_ptSearch[0].y = a.y;
    doc->m_ptSearch[1].x = b.x;
    doc->m_ptSearch[1].y = b.y;
    const Point la = ImageToLogical(a.x, a.y), lb = ImageToLogical(b.x, b.y);
    const Rect frame{la.x, la.y, lb.x, lb.y};
    // The old frame has to be painted over, so the area joins the last and the new frame, widened
    // for the pen of width 2. OnDraw passes false here, since invalidating during a paint would
    // call for another one.
    if (invalidate) {
        Rect area = frame;
        if (!m_rcFrame.IsEmpty()) {
            area.left = std::min(area.left, m_rcFrame.left);
            area.top = std::min(area.top, m_rcFrame.top);
            area.right = std::max(area.right, m_rcFrame.right);
            area.bottom = std::max(area.bottom, m_rcFrame.bottom);
        }
        area.left -= 1;
        area.top -= 1;
        area.right += 2;
        area.bottom += 2;
        // InvalidateRect expects window coordinates, while the frame was computed in the scrolled
        // logical ones.
        const Rect device = dc.LPtoDP(area);
        InvalidateRect(&device, false);
    }
    DrawRect(dc, frame, CImageDoc::kSearchFrameColor, platform::PS_SOLID, 2);
    m_rcFrame = frame;
}

void CImageView::DrawCrossHair(DC& dc) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || !doc->m_bPending)
        return;
    // ImageToClient takes the scroll offset off and DPtoLP brings it back in the context's own
    // terms, so the point and the window's edges below share one coordinate system.
    const Point c = dc.DPtoLP(ImageToClient(doc->m_ptPending.x, doc->m_ptPending.y));
    const Rect r = dc.DPtoLP(GetClientRect());
    const platform::Pen old =
        dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, Settings().measuringMark));
    dc.MoveTo(r.left, c.y);
    dc.LineTo(r.right, c.y);
    dc.MoveTo(c.x, r.top);
    dc.LineTo(c.x, r.bottom);
    const auto tick = [](int d) { return d % 100 == 0 ? 4 : 2; };
    // Ruler ticks every 20 pixels: left and up to the content's origin, right and down
    // to the client's edges.
    for (int d = 0; d <= std::abs(c.x); d += 20) {
        dc.MoveTo(c.x - d, c.y - tick(d));
        dc.LineTo(c.x - d, c.y + tick(d) + 1);
    }
    for (int d = 0; c.x + d <= r.right; d += 20) {
        dc.MoveTo(c.x + d, c.y - tick(d));
        dc.LineTo(c.x + d, c.y + tick(d) + 1);
    }
    for (int d = 0; d <= std::abs(c.y); d += 20) {
        dc.MoveTo(c.x - tick(d), c.y - d);
        dc.LineTo(c.x + tick(d) + 1, c.y - d);
    }
    for (int d = 0; c.y + d <= r.bottom; d += 20) {
        dc.MoveTo(c.x - tick(d), c.y + d);
        dc.LineTo(c.x + tick(d) + 1, c.y + d);
    }
    dc.SelectObject(old);
}

// The size is a diameter in image pixels, so the circle grows with the zoom: 30 pixels around x =
// 100 at zoom 2 run from 170 to 230. The caller must make sure that there is a document.
void CImageView::DrawCentringCircle(DC& dc) {
    CImageDoc* doc = GetDocument();
    const double d = doc->m_nCentringSize;
    const CXYZ& q = doc->m_ptPending;
    const Point a = ImageToLogical(q.x - d / 2, q.y - d / 2);
    const Point b = ImageToLogical(q.x + d / 2, q.y + d / 2);
    const platform::Pen oldPen =
        dc.SelectObject(platform::Pen(platform::PS_DOT, 1, platform::Rgb(0, 0, 0)));
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeHollow());
    dc.Ellipse(a.x, a.y, b.x, b.y);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// ---- primitives

void CImageView::DrawCross(DC& dc, Point p, double s, platform::ColorRef c) const {
    // The arm is half of s but at least 5 units, so a mark remains visible at small zooms: s = 30
    // gives 15, s = 4 gives 5.
    const int a = Trunc(std::max(s / 2, 5.0));
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, PenWidth(), c));
    dc.MoveTo(p.x - a, p.y);
    dc.LineTo(p.x + a, p.y);
    dc.MoveTo(p.x, p.y - a);
    dc.LineTo(p.x, p.y + a);
    dc.SelectObject(old);
}

void CImageView::DrawDiagonalCross(DC& dc, Point p, double s, platform::ColorRef c) const {
    const int a = Trunc(std::max(s / 2, 5.0));
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, PenWidth(), c));
    dc.MoveTo(p.x - a, p.y - a);
    dc.LineTo(p.x + a, p.y + a);
    dc.MoveTo(p.x - a, p.y + a);
    dc.LineTo(p.x + a, p.y - a);
    dc.SelectObject(old);
}

// Here s is the diameter, with a radius of at least 5. The inside is filled with whatever brush is
// selected, so the caller selects a hollow one first.
void CImageView::DrawCircle(DC& dc, Point p, double s, platform::ColorRef c) const {
    const int r = Trunc(std::max(s / 2, 5.0));
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, PenWidth(), c));
    dc.Ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
    dc.SelectObject(old);
}

// Unlike in the crosses, s is half the side and has no lower limit; callers pass a fixed 4, so the
// square keeps its size at each zoom. Repeating the first corner closes the outline.
void CImageView::DrawSelectionSquare(DC& dc, Point p, double s, platform::ColorRef c) const {
    const int h = Trunc(s);
    const platform::Pen old = dc.SelectObject(platform::Pen(platform::PS_SOLID, PenWidth(), c));
    dc.Polyline({{p.x - h, p.y + h},
                 {p.x + h, p.y + h},
                 {p.x + h, p.y - h},
                 {p.x - h, p.y - h},
                 {p.x - h, p.y + h}});
    dc.SelectObject(old);
}

// Drawn as a closed line and not as a rectangle shape, so the inside stays untouched whatever
// brush the context holds.
void CImageView::DrawRect(DC& dc, const Rect& r, platform::ColorRef c, int style, int width) {
    const platform::Pen old = dc.SelectObject(platform::Pen(style, width, c));
    dc.Polyline({{r.left, r.top},
                 {r.right, r.top},
                 {r.right, r.bottom},
                 {r.left, r.bottom},
                 {r.left, r.top}});
    dc.SelectObject(old);
}
