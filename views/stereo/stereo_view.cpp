/*
 * Shows one image of a stereo pair and measures ground points with a mark in each image. The two
 * views share their state through the document: the zoom, both cursor positions, the parallax
 * between them and the display flags. A mouse move in the left view sets the left mark, derives
 * the right one from the parallax, a constraint or correlation, draws both and intersects them to
 * a ground point for the status bar. Wheel and arrow keys change the parallax itself. Zooming
 * erases the marks first, then resizes, scrolls and recomputes the right view's pixel offset
 * before redrawing.
 */
#include "views/stereo/stereo_view.h"

#include <QCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/geometry/tolerance.h"
#include "dialogs/display_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "orientation/state/orientation.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/frame.h"
#include "platform/ui/input.h"
#include "platform/ui/splitter.h"
#include "stereo/stereo_doc.h"
#include "views/image/image_texts.h"
#include "views/image/image_view.h"
#include "views/image/image_view_host.h"
#include "views/stereo/stereo_view_texts.h"

namespace {

using platform::Point;
using platform::Rect;
using stereo_view_text::Text;

// The largest signed 32-bit value; image sizes and logical coordinates have to stay below it, as
// they are turned into int by Trunc.
constexpr double kScrollLimit = 2147483647.0;

// Cuts toward zero: 2.7 gives 2 and -2.7 gives -2. A value outside the range of int has no defined
// result, so PixelToLogical and UpdateScrollSizes test the range first.
int Trunc(double v) {
    return static_cast<int>(v);
}

// Fills the printf places of a translated text in order: numbers for the numeric ones,
// texts for "%s"; the language file may move words but keeps the places' order.
std::string FillPlaces(const std::string& text,
                       const std::vector<std::variant<double, std::string>>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A doubled percent sign stands for one and uses up no value.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() &&
               std::string("0123456789.-+ #l").find(text[end]) != std::string::npos)
            ++end;
        // A percent sign with no conversion letter before the end of the text is copied as it
        // stands.
        if (end >= text.size()) {
            out += text.substr(i);
            break;
        }
        std::string spec = text.substr(i, end - i + 1);
        // The length modifier goes, so "%.4lf" becomes "%.4f", which prints a double the same way.
        spec.erase(std::remove(spec.begin(), spec.end(), 'l'), spec.end());
        // A place without a value left prints nothing, and surplus values are ignored. A number in
        // a "%s" place is written with "%g"; a text is appended as it is and never passes through
        // the formatter. So "%.2lf [%s]" with 0.5 and "m" gives "0.50 [m]".
        if (next < values.size()) {
            const auto& v = values[next++];
            if (const double* d = std::get_if<double>(&v))
                out += spec.back() == 's' ? platform::Format("%g", *d)
                                          : platform::Format(spec.c_str(), *d);
            else
                out += std::get<std::string>(v);
        }
        i = end;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- readout helpers

std::string FormatStereoReadout(const CXYZ& ground, double distance, const std::string& unit,
                                bool yFirst) {
    // Only the printed order changes: ground (10, 20) reads 20, 10 with yFirst set, while z and
    // the distance stay the same.
    const double a = yFirst ? ground.y : ground.x;
    const double b = yFirst ? ground.x : ground.y;
    return platform::Format("XYZ=( %.4lf, %.4lf, %.4lf )[%s]  SD=%.4lf[%s]", a, b, ground.z,
                            unit.c_str(), distance, unit.c_str());
}

std::string FormatStereoAccuracy(double dXY, double dZ, const std::string& unit) {
    return FillPlaces(Text(stereo_view_text::kReadoutAccuracy), {dXY, unit, dZ, unit});
}

void StereoAccuracy(const CXYZ& pixelSize, double yParallaxSd, double focal, double base,
                    double distance, double& dXY, double& dZ) {
    // The larger of the pixel diagonal and the y-parallax deviation is the error in the image,
    // enlarged by distance over focal length. Pixels of 0.003 by 0.004 give 0.005; at distance 100
    // and focal length 50 dXY is 0.01, and a base of 20 makes dZ 0.05. A zero focal length gives
    // zero for both results, a zero base for dZ alone.
    const double s = std::max(std::hypot(pixelSize.x, pixelSize.y), yParallaxSd);
    dXY = focal != 0.0 ? s * distance / focal : 0.0;
    dZ = base != 0.0 ? dXY * distance / base : 0.0;
}

// The factors double from 1 to 8 for commands 1 to 4; a number outside that range also gives 8.
double FixedStereoZoom(int command) {
    switch (command) {
        case 1:
            return 1.0;
        case 2:
            return 2.0;
        case 3:
            return 4.0;
        default:
            return 8.0;
    }
}

// ---------------------------------------------------------------- construction

CStereoView::Settings& CStereoView::GetSettings() {
    // One object for the whole program, so a change of mark colour or row order holds for both
    // sides and for other stereo documents too.
    static Settings settings;
    return settings;
}

namespace {

// Returning a reference to the static pointer lets SetHost and GetHost share one slot. It is null
// until SetHost is called, and callers test for that.
CStereoView::Host*& StereoHostSlot() {
    static CStereoView::Host* host = nullptr;
    return host;
}

void ShowStereoStatusPane(int pane, const std::string& text) {
    if (CStereoView::Host* host = StereoHostSlot())
        host->ShowStatusPane(pane, text);
}

}  // namespace

void CStereoView::SetHost(Host* host) {
    StereoHostSlot() = host;
}

CStereoView::Host* CStereoView::GetHost() {
    return StereoHostSlot();
}

CStereoView::CStereoView() {
    set_background(platform::Rgb(0, 0, 0));
    BindCommands();
    BindMeasureCommands();
}

CStereoView::~CStereoView() {
    // The document may outlive the view, so it must not keep a pointer to it. Only a pointer that
    // still names this view is cleared; the frame's OnClose may have cleared it already.
    if (CStereoDoc* doc = GetDocument()) {
        if (doc->m_pLeftView == this)
            doc->m_pLeftView = nullptr;
        if (doc->m_pRightView == this)
            doc->m_pRightView = nullptr;
    }
}

CStereoDoc* CStereoView::GetDocument() const {
    return dynamic_cast<CStereoDoc*>(platform::View::GetDocument());
}

CMensuraDoc* CStereoView::GetModel() const {
    const CStereoDoc* doc = GetDocument();
    return doc ? doc->m_pModelDoc : nullptr;
}

// Counts the stereo views only, in the order of the document's list, skipping views of other
// kinds. A negative index gives the last one and an index past the end gives null; OnInitialUpdate
// relies on index 0 being the left view.
CStereoView* CStereoView::GetSiblingView(int index) const {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return nullptr;
    std::vector<CStereoView*> views;
    for (platform::View* v : doc->GetViews())
        if (auto* sv = dynamic_cast<CStereoView*>(v))
            views.push_back(sv);
    if (views.empty())
        return nullptr;
    if (index < 0)
        return views.back();
    return index < static_cast<int>(views.size()) ? views[static_cast<size_t>(index)] : nullptr;
}

bool CStereoView::HasImage() const {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return false;
    // Only level 0 of this side's pyramid is tested, the level from which the scroll sizes are
    // computed.
    const CImagePyramid& p = m_nSide == 0 ? doc->m_leftPyramid : doc->m_rightPyramid;
    return !p.empty() && p[0].GetHeader() != nullptr && !p[0].IsEmpty();
}

bool CStereoView::Ready() const {
    const CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return false;
    // The casts are checked here, so ApplyZoom and FullDisplay can use static_cast on the same two
    // pointers once this has returned true.
    const auto* left = dynamic_cast<const CStereoView*>(doc->m_pLeftView);
    const auto* right = dynamic_cast<const CStereoView*>(doc->m_pRightView);
    return left && right && left->HasImage() && right->HasImage();
}

// ---------------------------------------------------------------- coordinates

bool CStereoView::ClientToPixel(Point client, CXYZ& pixel) const {
    const CStereoDoc* doc = GetDocument();
    // The zoom is a divisor below, so a document whose zoom is not set yet is refused.
    if (!doc || doc->m_zoom.x == 0.0 || doc->m_zoom.y == 0.0)
        return false;
    const Point s = GetDeviceScrollPosition();
    // The scroll position is added before the division: client x 100 at scroll 50 and zoom 4 is
    // image x 37.5.
    pixel.x = RoundTo((client.x + s.x) / doc->m_zoom.x, 2);
    pixel.y = RoundTo((client.y + s.y) / doc->m_zoom.y, 2);
    return true;
}

bool CStereoView::PixelToClient(const CXYZ& pixel, Point& client) const {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return false;
    const Point s = GetDeviceScrollPosition();
    // The inverse of ClientToPixel, with 0.5 added so that the cut rounds a positive result to the
    // nearest pixel. Image x 37.5 at zoom 4 and scroll 50 gives 100.5, hence client x 100.
    client.x = Trunc(doc->m_zoom.x * pixel.x - s.x + 0.5);
    client.y = Trunc(doc->m_zoom.y * pixel.y - s.y + 0.5);
    return true;
}

bool CStereoView::LogicalToPixel(Point logical, CXYZ& pixel) const {
    const CStereoDoc* doc = GetDocument();
    if (!doc || doc->m_zoom.x == 0.0 || doc->m_zoom.y == 0.0)
        return false;
    // Logical coordinates already count from the image's corner, so no scroll position enters, and
    // unlike ClientToPixel the result is not rounded.
    pixel.x = logical.x / doc->m_zoom.x;
    pixel.y = logical.y / doc->m_zoom.y;
    return true;
}

bool CStereoView::PixelToLogical(const CXYZ& pixel, Point& logical) const {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return false;
    const double x = doc->m_zoom.x * pixel.x + 0.5, y = doc->m_zoom.y * pixel.y + 0.5;
    // Written as a negated condition so that a NaN, for which each comparison is false, is refused
    // together with values too large for int.
    if (!(x > -2147483648.0 && x < kScrollLimit && y > -2147483648.0 && y < kScrollLimit))
        return false;
    logical = {Trunc(x), Trunc(y)};
    return true;
}

Point CStereoView::ClientToLogical(Point client) const {
    const Point s = GetDeviceScrollPosition();
    return {client.x + s.x, client.y + s.y};
}

Point CStereoView::LogicalToClient(Point logical) const {
    const Point s = GetDeviceScrollPosition();
    return {logical.x - s.x, logical.y - s.y};
}

bool CStereoView::PixelToNormal(const CXYZ& pixel, CXYZ& normal) const {
    const CStereoDoc* doc = GetDocument();
    return doc && doc->PixelToNormal(m_nSide, pixel, normal);
}

bool CStereoView::NormalToPixel(const CXYZ& normal, CXYZ& pixel) const {
    const CStereoDoc* doc = GetDocument();
    // Without a positive resolution on both axes this side has no scale between normalised
    // coordinates and pixels, and the conversion is refused.
    if (!doc || !(doc->m_resolution[m_nSide].x > 0.0) || !(doc->m_resolution[m_nSide].y > 0.0))
        return false;
    return doc->NormalToPixel(m_nSide, normal, pixel);
}

bool CStereoView::GroundToNormal(const CXYZ& ground, CXYZ& normal) const {
    const CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pOrientation)
        return false;
    CXYZ internal = ground;
    // The orientation works in units a thousand times smaller, counted from its own origin: ground
    // x 12.5 with origin x 12000 becomes 500. ConstrainToVertical applies the reverse to get back
    // to ground units.
    internal.x = ground.x * 1000.0 - doc->m_pOrientation->origin.x;
    internal.y = ground.y * 1000.0 - doc->m_pOrientation->origin.y;
    internal.z = ground.z * 1000.0 - doc->m_pOrientation->origin.z;
    CXYZ photo;
    const int image = m_nSide == 0 ? doc->m_nLeftImage : doc->m_nRightImage;
    // Two steps: the point is projected into the photo of this side, and the photo point is then
    // carried into the normalised image of the same side. Failure of either step fails the whole
    // conversion.
    return doc->m_pOrientation->ProjectToImage(image, internal, photo) &&
           doc->m_relOri.PhotoToNormal(m_nSide, photo, normal);
}

bool CStereoView::GroundToPixel(const CXYZ& ground, CXYZ& pixel) const {
    CXYZ normal;
    return GroundToNormal(ground, normal) && NormalToPixel(normal, pixel);
}

bool CStereoView::GroundToLogical(const CXYZ& ground, Point& logical) const {
    CXYZ pixel;
    if (!GroundToPixel(ground, pixel) || !PixelToLogical(pixel, logical))
        return false;
    const CStereoDoc* doc = GetDocument();
    if (doc->m_bStereoscopic) {
        // Drawings start on the row of a row pair that shows the left image.
        const int screenY = logical.y - GetDeviceScrollPosition().y;
        // With the switch at 0, screen row 7 gives r = 1 and moves up to row 6; with the switch at
        // 1 it gives 0 and stays. The parity is taken on the screen row, not the logical one, so
        // it depends on the current scroll position.
        const int r = (screenY + GetSettings().reverseRightLeft) % 2;
        logical.y -= r;
    }
    return true;
}

// ---------------------------------------------------------------- zoom and scrolling

double CStereoView::ZoomInStep(double zoom) {
    return NextZoomIn(zoom);
}

double CStereoView::ZoomOutStep(double zoom) {
    return NextZoomOut(zoom);
}

bool CStereoView::ApplyZoom(double zoom, bool centre) {
    if (!Ready())
        return false;
    CStereoDoc* doc = GetDocument();
    for (const CImagePyramid* p : {&doc->m_leftPyramid, &doc->m_rightPyramid}) {
        // Both images are tested before anything is changed, so a refused zoom leaves the document
        // and the views as they were.
        if (!(p->front().Width() * zoom < kScrollLimit) ||
            !(p->front().Height() * zoom < kScrollLimit)) {
            platform::ShowMessage(platform::LoadString(image_doc_text::kMagnificationTooLarge,
                                                       image_doc_text::kTexts));
            return false;
        }
    }
    doc->m_zoom.x = doc->m_zoom.y = zoom;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    // The marks go while the views still stand where they were drawn; after the resize or scroll
    // below, the picture under them would have moved.
    left->EraseMarks();
    left->UpdateScrollSizes();
    right->UpdateScrollSizes();
    // The zoom commands only centre the views on the marks. The fixed factors take the other
    // branch, which centres them too but also puts the mouse back on the left mark.
    if (centre) {
        left->CenterOn(doc->m_cursor[0]);
        right->CenterOn(doc->m_cursor[1]);
    } else {
        left->ScrollToMarks();
    }
    // Needs the new zoom, since the offset is counted in zoomed pixels.
    right->ComputePixelOffset();
    RedrawBoth();
    ShowScale();
    return true;
}

void CStereoView::ZoomIn() {
    // x stands for both axes here, as ApplyZoom sets them equal.
    if (const CStereoDoc* doc = GetDocument())
        ApplyZoom(ZoomInStep(doc->m_zoom.x), true);
}

void CStereoView::ZoomOut() {
    if (const CStereoDoc* doc = GetDocument())
        ApplyZoom(ZoomOutStep(doc->m_zoom.x), true);
}

void CStereoView::CenterOn(const CXYZ& pixel) {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    const QSize client = ClientSize();
    const platform::Size total = GetTotalSize();
    // An axis on which the whole image fits the window is scrolled to 0. Otherwise image x 300 at
    // zoom 2 in a window 400 wide scrolls to 600 - 200 = 400, which puts the point in the middle.
    const int x =
        total.cx > client.width() ? Trunc(doc->m_zoom.x * pixel.x) - client.width() / 2 : 0;
    const int y =
        total.cy > client.height() ? Trunc(doc->m_zoom.y * pixel.y) - client.height() / 2 : 0;
    ScrollToPosition({x, y});
}

// Moves the system's own pointer, so that the next mouse move starts from the mark instead of
// making it jump.
void CStereoView::MoveMouseTo(const CXYZ& pixel) {
    Point client;
    if (!PixelToClient(pixel, client))
        return;
    const Point screen = platform::ClientToScreen(this, client);
    QCursor::setPos(screen.x, screen.y);
}

void CStereoView::UpdateScrollSizes() {
    const CStereoDoc* doc = GetDocument();
    if (!doc || doc->m_leftPyramid.empty() || doc->m_rightPyramid.empty() ||
        doc->m_leftPyramid[0].IsEmpty() || doc->m_rightPyramid[0].IsEmpty())
        return;
    // Each side uses the size of its own image, so the two scroll ranges may differ.
    const CDibEx& image = m_nSide == 0 ? doc->m_leftPyramid[0] : doc->m_rightPyramid[0];
    const double w = image.Width() * doc->m_zoom.x, h = image.Height() * doc->m_zoom.y;
    if (!(w < kScrollLimit) || !(h < kScrollLimit))
        return;
    const platform::Size total{Trunc(w), Trunc(h)};
    // OnPrepareDC calls this for each drawing, so the sizes are set again only when the total or
    // the mapping mode has changed.
    if (!(GetTotalSize() == total) || GetMapMode() != platform::MM_TEXT)
        SetScrollSizes(platform::MM_TEXT, total);
}

void CStereoView::ShowScale() {
    const CStereoDoc* doc = GetDocument();
    const platform::MdiChildFrame* frame = GetParentFrame();
    // Only the active view of the frame writes to the status bar, so the other view cannot
    // overwrite its text.
    if (!doc || !GetHost() || !frame || frame->GetActiveView() != this)
        return;
    ShowStereoStatusPane(2, FillPlaces(Text(stereo_view_text::kScale), {doc->m_zoom.x}));
}

void CStereoView::ScrollToMarks() {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    left->EraseMarks();
    left->CenterOn(doc->m_cursor[0]);
    right->CenterOn(doc->m_cursor[1]);
    // Comes after the scrolling, because PixelToClient turns the mark into a screen place by the
    // current scroll position.
    left->MoveMouseTo(doc->m_cursor[0]);
    right->ComputePixelOffset();
    RedrawBoth();
}

void CStereoView::FullDisplay() {
    CStereoDoc* doc = GetDocument();
    if (!Ready())
        return;
    // The order matters: the document chooses the zoom, the scroll sizes follow from it, and
    // InitParallax then scrolls the right view within those sizes.
    doc->ComputeInitialZoom();
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    left->UpdateScrollSizes();
    right->UpdateScrollSizes();
    InitParallax();
    doc->UpdateAllViews(nullptr);
}

namespace {

// Column 0 of the view's splitter over both columns (`joined`) or half of them.
void JoinStereoColumns(QWidget* view, bool joined) {
    platform::SplitterWnd* splitter = nullptr;
    // Goes up through the parents to the nearest splitter; without one of exactly two columns
    // nothing is changed.
    for (QWidget* w = view->parentWidget(); w && !splitter; w = w->parentWidget())
        splitter = dynamic_cast<platform::SplitterWnd*>(w);
    if (!splitter || splitter->GetColumnCount() != 2)
        return;
    int c0 = 0, m0 = 0, c1 = 0, m1 = 0;
    splitter->GetColumnInfo(0, c0, m0);
    splitter->GetColumnInfo(1, c1, m1);
    // The sum is what gets divided, so the result does not depend on how the columns were split
    // before: 300 and 501 give column 0 801 pixels joined, or 400 for the half.
    const int sum = c0 + c1;
    splitter->SetColumnInfo(0, joined ? sum : sum / 2, 0);
    splitter->RecalcLayout();
}

// What the set-up dialog's switch changes: the views' setting, saved by the program at
// once, and the document's views.
class StereoSetupTarget final : public CSet3DDispDlg::Target {
public:
    explicit StereoSetupTarget(CStereoDoc& doc) : doc_(doc) {}
    int DisplayOddEven() const override { return CStereoView::GetSettings().reverseRightLeft; }
    void SetDisplayOddEven(int on) override {
        // The setting takes effect even without a host; it is then just not saved.
        CStereoView::GetSettings().reverseRightLeft = on;
        if (CStereoView::Host* host = CStereoView::GetHost())
            host->SaveDisplayOddEven(on);
    }
    void UpdateAllViews() override { doc_.UpdateAllViews(nullptr); }

private:
    // Borrowed: the target lives on the stack of OnStereoscopicSetup while the dialog is open.
    CStereoDoc& doc_;
};

}  // namespace

void CStereoView::ToggleStereoscopic() {
    CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->m_bStereoscopic = !doc->m_bStereoscopic;
    // The columns change before ScrollToMarks, since centring uses the width the left view has by
    // then. EraseMarks in there follows the new mode; OnUpdate erases both kinds of mark, so the
    // old mode's mark goes as well.
    JoinStereoColumns(this, doc->m_bStereoscopic != 0);
    ScrollToMarks();
    doc->UpdateAllViews(nullptr);
}

void CStereoView::OnStereoscopicSetup() {
    CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    // The flag is up only while the modal dialog is open, and the views are updated after each
    // change of it so that they can draw accordingly.
    doc->m_bAdjust3D = 1;
    JoinStereoColumns(this, true);
    doc->UpdateAllViews(nullptr);
    StereoSetupTarget target(*doc);
    CSet3DDispDlg dlg(target, ModelHost().GetDialogParent());
    dlg.SetDocument(&target);
    dlg.DoModal();
    doc->m_bAdjust3D = 0;
    // The columns were joined for the dialog; they stay joined if the pair is shown
    // stereoscopically anyway.
    if (!doc->m_bStereoscopic)
        JoinStereoColumns(this, false);
    doc->UpdateAllViews(nullptr);
}

void CStereoView::SetMinLineWidth(int width) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    // Kept in the document, so that both views draw with the same width.
    doc->m_nMinLineWidth = width;
    RedrawBoth();
}

void CStereoView::RedrawBoth() {
    CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    for (platform::View* v : {doc->m_pLeftView, doc->m_pRightView})
        if (auto* sv = dynamic_cast<CStereoView*>(v))
            sv->m_bRedraw = 1;
    // No sender is named, so the view that asked for the redraw is updated too.
    doc->UpdateAllViews(nullptr);
}

void CStereoView::ComputePixelOffset() {
    const CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    // With the marks at x 120 and 95 and zoom 2 the offset is -50. It is stored in the view it is
    // called on; callers use the right view, where InitParallax and DrawStereoMark read it.
    m_nPixelOffset = Trunc((doc->m_cursor[1].x - doc->m_cursor[0].x) * doc->m_zoom.x);
}

// ---------------------------------------------------------------- marks and parallax

int CStereoView::ToolMode() const {
    return ModelHost().GetToolMode();
}

const CPolyline* CStereoView::CurrentPolyline() const {
    const CMensuraDoc* model = GetModel();
    if (!model || !model->IsCurrentPolylineValid())
        return nullptr;
    // Points into the model's own list, so the pointer must not be kept across a call that adds or
    // removes polylines.
    return &model->m_polylines[static_cast<size_t>(model->m_currentItemIndex)];
}

// Screen pixels per wheel notch or key press: 10 with Control, 5 with Shift, otherwise 1. Control
// is tested first and wins when both are held.
int CStereoView::ParallaxStep(unsigned flags) {
    if (flags & platform::MK_CONTROL)
        return 10;
    if (flags & platform::MK_SHIFT)
        return 5;
    return 1;
}

bool CStereoView::SetMarksFromMouse(Point client) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return false;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    CXYZ leftPixel, leftNormal, rightPixel;
    // The point is read as a client position of the left view, whichever view is called.
    if (!left->ClientToPixel(client, leftPixel))
        return false;
    doc->m_cursor[0].x = leftPixel.x;
    doc->m_cursor[0].y = leftPixel.y;
    if (left->PixelToNormal(leftPixel, leftNormal)) {
        // The right mark keeps the y of the left one in normalised coordinates and is shifted in x
        // by the parallax: left x 12.0 with parallax 3.5 gives right x 8.5. If a conversion fails
        // the right mark stays where it was, and the function still returns true.
        CXYZ rightNormal = leftNormal;
        rightNormal.x = leftNormal.x - doc->m_parallax;
        if (right->NormalToPixel(rightNormal, rightPixel)) {
            doc->m_cursor[1].x = rightPixel.x;
            doc->m_cursor[1].y = rightPixel.y;
        }
    }
    return true;
}

bool CStereoView::ConstrainToHeight() {
    CStereoDoc* doc = GetDocument();
    const CPolyline* line = CurrentPolyline();
    if (!doc || !line || !doc->m_pOrientation || !doc->m_pLeftView || !doc->m_pRightView)
        return false;
    // The height alone decides where the right mark goes, so correlation is switched off.
    doc->m_bCorrelation = 0;
    // The last vertex sets the height for the rest of the line. Before the first vertex the height
    // already in m_horzRef is used, which is why MouseMoveMeasure then asks for
    // m_bHorzElevationSet.
    if (line->GetCount() > 0) {
        doc->m_horzRef.z = line->GetVertex(line->GetCount() - 1)->z;
        doc->m_bHorzElevationSet = 1;
    }
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    // In the orientation's units, as in GroundToNormal: height 101.5 over an origin of 100000
    // gives 1500.
    const double h = doc->m_horzRef.z * 1000.0 - doc->m_pOrientation->origin.z;
    CXYZ normal, photo, internal, rightPhoto, rightNormal, rightPixel;
    // The left mark's ray is cut with the plane at height h, and the point found is projected into
    // the right image. If a step fails, the right mark and the parallax are left as
    // SetMarksFromMouse had them.
    if (!left->PixelToNormal(doc->m_cursor[0], normal) ||
        !doc->m_relOri.NormalToPhoto(0, normal, photo) ||
        !doc->m_pOrientation->ImageToGround(doc->m_nLeftImage, photo, h, internal) ||
        !doc->m_pOrientation->ProjectToImage(doc->m_nRightImage, internal, rightPhoto) ||
        !doc->m_relOri.PhotoToNormal(1, rightPhoto, rightNormal) ||
        !right->NormalToPixel(rightNormal, rightPixel))
        return false;
    doc->m_cursor[1].x = rightPixel.x;
    doc->m_cursor[1].y = rightPixel.y;
    // Stored so that later moves, once the constraint is gone, carry on from the parallax of this
    // height.
    doc->m_parallax = normal.x - rightNormal.x;
    return true;
}

bool CStereoView::ConstrainToVertical() {
    CStereoDoc* doc = GetDocument();
    const CPolyline* line = CurrentPolyline();
    if (!doc || !line || line->GetCount() == 0 || !doc->m_pOrientation || !doc->m_pLeftView ||
        !doc->m_pRightView)
        return false;
    doc->m_bCorrelation = 0;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    // The last vertex fixes x and y; only the height is still to be found.
    const CVertex& v = *line->GetVertex(line->GetCount() - 1);
    const COrientation& ori = *doc->m_pOrientation;
    CXYZ internal = v;
    internal.x = v.x * 1000.0 - ori.origin.x;
    internal.y = v.y * 1000.0 - ori.origin.y;
    internal.z = v.z * 1000.0 - ori.origin.z;
    CXYZ normal, photo;
    if (!left->PixelToNormal(doc->m_cursor[0], normal) ||
        !doc->m_relOri.NormalToPhoto(0, normal, photo))
        return false;
    // The image of the vertical through the vertex is a line in the left photo; the mark
    // goes to the height whose image is the foot of the perpendicular from the mouse.
    CXYZ a, b;
    CXYZ raised = internal;
    // One unit above the vertex gives the direction of the vertical's image and the unit of t: a
    // is at t = 0, b at t = 1.
    raised.z += 1.0;
    if (!ori.ProjectToImage(doc->m_nLeftImage, internal, a) ||
        !ori.ProjectToImage(doc->m_nLeftImage, raised, b))
        return false;
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // Looking straight along the vertical, a and b fall together, and the mouse position says
    // nothing about the height.
    if (!(len2 > 0.0))
        return false;
    // The foot of the perpendicular in units of the step from a to b. With a = (0, 0), b = (0.5,
    // 0) and the mouse at (2, 1) it is 2 * 0.5 / 0.25 = 4.
    const double target = ((photo.x - a.x) * dx + (photo.y - a.y) * dy) / len2;
    // Along the line the image moves projectively with the height: t(u) = p u / (q u + 1)
    // for a rise u above the vertex, with t(0) = 0 and t(1) = 1; a third sample below the
    // vertex fixes q, and the height of the foot follows in closed form.
    auto along = [&](double z, double& t) {
        CXYZ p = internal, q;
        p.z = z;
        if (!ori.ProjectToImage(doc->m_nLeftImage, p, q))
            return false;
        // Measures an image point along the line on the same scale as target, so the two can be
        // compared directly.
        t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
        return true;
    };
    double below = 0.0;
    if (!along(internal.z - 1.0, below) || below == 1.0)
        return false;
    // From t(1) = 1 follows p = q + 1, and t(-1) = below then gives q. A value of -0.5 gives q =
    // -1/3 and p = 2/3; a value of -1 gives q = 0, where image and height move in proportion.
    const double q = (1.0 + below) / (below - 1.0), pslope = q + 1.0;
    const double denominator = pslope - target * q;
    // The target is then the vanishing point of the vertical, which no finite height reaches.
    if (denominator == 0.0)
        return false;
    // Solves t(u) = target for the rise u. With q = -1/3, p = 2/3 and target 4 the denominator is
    // 2 and the rise 2, and t(2) = (4/3) / (1/3) is indeed 4.
    double z1 = internal.z + target / denominator, t1 = 0.0;
    if (!std::isfinite(z1) || !along(z1, t1))
        return false;
    // No height images there (beyond the vanishing point of the vertical): nothing placed.
    if (!(std::abs(t1 - target) <= 1e-6 * std::max(1.0, std::abs(target))))
        return false;
    CXYZ ground = v;
    // Back to ground units: 1500 over an origin of 100000 gives 101.5.
    ground.z = (z1 + ori.origin.z) / 1000.0;
    CXYZ leftNormal, rightNormal, leftPixel, rightPixel;
    // Both marks are computed from the ground point, so the left one also leaves the mouse and
    // goes onto the vertical. The document is written only after all four conversions have
    // succeeded.
    if (!left->GroundToNormal(ground, leftNormal) || !right->GroundToNormal(ground, rightNormal) ||
        !left->NormalToPixel(leftNormal, leftPixel) ||
        !right->NormalToPixel(rightNormal, rightPixel))
        return false;
    doc->m_cursor[0].x = leftPixel.x;
    doc->m_cursor[0].y = leftPixel.y;
    doc->m_cursor[1].x = rightPixel.x;
    doc->m_cursor[1].y = rightPixel.y;
    doc->m_parallax = leftNormal.x - rightNormal.x;
    return true;
}

bool CStereoView::MouseMoveMeasure(Point client) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !SetMarksFromMouse(client))
        return false;
    const int tool = ToolMode();
    const CPolyline* line = CurrentPolyline();
    const bool hasVertices = line && line->GetCount() > 0;
    bool result = true;
    // The constraints come before correlation. The first vertex of a vertical line is placed
    // freely, as there is no vertex yet to stand over; a horizontal line is also bound before its
    // first vertex once an elevation has been set.
    if (tool == kToolHorizontalPolyline && (hasVertices || doc->m_bHorzElevationSet)) {
        result = ConstrainToHeight();
    } else if (tool == kToolVerticalPolyline && hasVertices) {
        result = ConstrainToVertical();
    } else if (doc->m_bCorrelation) {
        result = CorrelateMark();
    }
    // On failure the marks on the screen and the read-out stay as they are, though the document's
    // cursors have already followed the mouse.
    if (!result)
        return false;
    DrawMarks();
    CXYZ ground;
    // The model point changes only when the two rays give a ground point; otherwise the last one
    // is kept and the read-out shows asterisks.
    if (doc->PixelPairToGround(doc->m_cursor[0], doc->m_cursor[1], ground)) {
        doc->m_ptModel = ground;
        ShowCoordinates(ground);
    } else {
        ShowNoCoordinates();
    }
    return true;
}

void CStereoView::ShiftParallax(int step) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    const int tool = ToolMode();
    const CPolyline* line = CurrentPolyline();
    // Once the line has a vertex its constraint fixes the parallax, so a manual shift is ignored.
    if ((tool == kToolHorizontalPolyline || tool == kToolVerticalPolyline) && line &&
        line->GetCount() > 0)
        return;
    // Shifting the parallax changes the height, so an elevation already set for the horizontal
    // line is given up only with the user's consent.
    if (tool == kToolHorizontalPolyline && doc->m_bHorzElevationSet &&
        platform::ShowMessage(Text(stereo_view_text::kElevationWillChange), {},
                              platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return;
    doc->m_bHorzElevationSet = 0;
    doc->m_bCorrelation = 0;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    CXYZ leftPixel, rightPixel, leftNormal, rightNormal;
    // Starts from the marks as last drawn, not from the mouse, and moves only the right one. The
    // step counts screen pixels, so at zoom 4 a step of 1 is a quarter of an image pixel.
    if (!left->ClientToPixel(left->m_ptLastMark, leftPixel) ||
        !right->ClientToPixel({right->m_ptLastMark.x + step, right->m_ptLastMark.y}, rightPixel) ||
        !left->PixelToNormal(leftPixel, leftNormal) ||
        !right->PixelToNormal(rightPixel, rightNormal))
        return;
    // The parallax is taken from the marks after the shift, so SetMarksFromMouse keeps the new
    // depth at the next mouse move.
    doc->m_parallax = leftNormal.x - rightNormal.x;
    doc->m_cursor[0].x = leftPixel.x;
    doc->m_cursor[0].y = leftPixel.y;
    doc->m_cursor[1].x = rightPixel.x;
    doc->m_cursor[1].y = rightPixel.y;
    DrawMarks();
    CXYZ ground;
    if (doc->PixelPairToGround(doc->m_cursor[0], doc->m_cursor[1], ground)) {
        doc->m_ptModel = ground;
        // Also kept as the reference height that ConstrainToHeight reads while the line has no
        // vertex.
        doc->m_horzRef.z = ground.z;
        left->ShowCoordinates(ground);
    } else {
        left->ShowNoCoordinates();
    }
}

void CStereoView::InitParallax() {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    left->EraseMarks();
    // Has to precede the right mark, which is derived below from the parallax it leaves in the
    // document.
    doc->ComputeInitialParallax();
    CXYZ leftNormal, rightPixel;
    if (left->PixelToNormal(doc->m_cursor[0], leftNormal)) {
        CXYZ rightNormal = leftNormal;
        rightNormal.x = leftNormal.x - doc->m_parallax;
        if (right->NormalToPixel(rightNormal, rightPixel)) {
            doc->m_cursor[1].x = rightPixel.x;
            doc->m_cursor[1].y = rightPixel.y;
        }
    }
    // Comes after the right cursor is set and before the scroll that uses it.
    right->ComputePixelOffset();
    const Point s = left->GetDeviceScrollPosition();
    // Scrolls the right view so that both marks stand at the same place in their windows. Marks at
    // x 120 and 95 with zoom 2 give offset -50; with the left view at 200 the right one goes to
    // 150, and 240 - 200 equals 190 - 150.
    right->ScrollToPosition({s.x + right->m_nPixelOffset, s.y});
    DrawMarks();
    CXYZ ground;
    if (doc->PixelPairToGround(doc->m_cursor[0], doc->m_cursor[1], ground)) {
        doc->m_ptModel = ground;
        doc->m_horzRef.z = ground.z;
        left->ShowCoordinates(ground);
    } else {
        left->ShowNoCoordinates();
    }
    RedrawBoth();
}

void CStereoView::DrawMarks() {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    Point lp, rp;
    left->PixelToClient(doc->m_cursor[0], lp);
    right->PixelToClient(doc->m_cursor[1], rp);
    // In the stereoscopic display both marks are composed in the left view; side by side each view
    // draws its own. The old marks are erased first in both cases.
    if (doc->m_bStereoscopic) {
        left->EraseStereoMark();
        left->DrawStereoMark(lp, rp);
    } else {
        EraseMarks();
        left->DrawMark(lp);
        right->DrawMark(rp);
    }
}

void CStereoView::DrawMark(Point client) {
    // A view without any width has nowhere to draw, and its last mark position is left unchanged
    // as well.
    if (!isVisible() || width() <= 0)
        return;
    m_markCursor.Draw(client, GetSettings().markColour);
    m_ptLastMark = client;
}

void CStereoView::EraseMark() {
    m_markCursor.Erase();
    if (m_bRubberBand) {
        platform::ClientDC dc(this);
        // Drawing the same line a second time with XOR brings back the pixels that were under it,
        // so the band is removed without a repaint. That holds only with the pen it was drawn
        // with.
        const int old = dc.SetROP2(platform::R2_XORPEN);
        const platform::Pen pen =
            dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, platform::Rgb(255, 255, 255)));
        dc.MoveTo(m_rubberBand[0], m_rubberBand[1]);
        dc.LineTo(m_rubberBand[2], m_rubberBand[3]);
        // The old pen and drawing mode go back into the DC before it is released.
        dc.SelectObject(pen);
        dc.SetROP2(old);
        m_bRubberBand = 0;
    }
}

void CStereoView::EraseMarks() {
    CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    // Only the mark of the current display mode is erased here; OnUpdate and OnScrollBy erase both
    // kinds.
    if (doc->m_bStereoscopic) {
        if (auto* left = dynamic_cast<CStereoView*>(doc->m_pLeftView))
            left->EraseStereoMark();
        return;
    }
    for (platform::View* v : {doc->m_pLeftView, doc->m_pRightView})
        if (auto* sv = dynamic_cast<CStereoView*>(v))
            sv->EraseMark();
}

void CStereoView::DrawStereoMark(Point left, Point right) {
    CStereoDoc* doc = GetDocument();
    // Only the left view composes the stereoscopic mark; a call on the right view does nothing.
    if (!doc || m_nSide != 0 || !HasImage())
        return;
    auto* rightView = dynamic_cast<CStereoView*>(doc->m_pRightView);
    if (!rightView)
        return;
    m_stereoCursor.Draw(GetDeviceScrollPosition(), rightView->GetDeviceScrollPosition(),
                        {rightView->m_nPixelOffset, 0}, left, right, GetSettings().markColour,
                        GetSettings().reverseRightLeft);
    // Both views remember their own mark, since ShiftParallax reads the position from each of
    // them.
    m_ptLastMark = left;
    rightView->m_ptLastMark = right;
}

void CStereoView::EraseStereoMark() {
    m_stereoCursor.Erase();
}

void CStereoView::ShowCoordinates(const CXYZ& ground) {
    const CStereoDoc* doc = GetDocument();
    const platform::MdiChildFrame* frame = GetParentFrame();
    // In a frame only the active view writes the read-out; a view without a frame may always
    // write.
    if (!doc || !doc->m_pOrientation || (frame && frame->GetActiveView() != this))
        return;
    const Settings& set = GetSettings();
    double distance = 0.0;
    CImage leftImage, rightImage;
    // If one of the images is not found, the distance is shown as 0 and the accuracy pane keeps
    // its earlier text.
    if (doc->m_pOrientation->GetImage(doc->m_nLeftImage, leftImage) &&
        doc->m_pOrientation->GetImage(doc->m_nRightImage, rightImage)) {
        const COrientation& ori = *doc->m_pOrientation;
        // The origin cancels out in a difference, so dividing by 1000 is enough for the base. The
        // camera centre below is compared with a ground point and needs the origin added first.
        const double base = std::sqrt(std::pow(leftImage.center.x - rightImage.center.x, 2) +
                                      std::pow(leftImage.center.y - rightImage.center.y, 2) +
                                      std::pow(leftImage.center.z - rightImage.center.z, 2)) /
                            1000.0;
        const double kx = (leftImage.center.x + ori.origin.x) / 1000.0;
        const double ky = (leftImage.center.y + ori.origin.y) / 1000.0;
        const double kz = (leftImage.center.z + ori.origin.z) / 1000.0;
        distance = std::sqrt(std::pow(ground.x - kx, 2) + std::pow(ground.y - ky, 2) +
                             std::pow(ground.z - kz, 2));
        double dXY = 0.0, dZ = 0.0;
        // A negative sigma0 counts as zero, which leaves the pixel size to decide the accuracy.
        StereoAccuracy(leftImage.pixelSize, std::max(0.0, doc->m_relOri.sigma0),
                       leftImage.camera.focalLength, base, distance, dXY, dZ);
        lastAccuracy_ = FormatStereoAccuracy(dXY, dZ, set.unitText);
        ShowStereoStatusPane(1, lastAccuracy_);
    }
    lastReadout_ = FormatStereoReadout(ground, distance, set.unitText, set.axisOrder != 0);
    ShowStereoStatusPane(0, lastReadout_);
}

void CStereoView::ShowNoCoordinates() {
    const CStereoDoc* doc = GetDocument();
    const platform::MdiChildFrame* frame = GetParentFrame();
    if (!doc || !doc->m_pOrientation || (frame && frame->GetActiveView() != this))
        return;
    // Only the coordinate pane changes; the accuracy of the last valid point stays in its own
    // pane.
    lastReadout_ = "XYZ( ****, ****, **** )";
    ShowStereoStatusPane(0, lastReadout_);
}

// ---------------------------------------------------------------- framework

void CStereoView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    SetScrollSizes(platform::MM_TEXT, {100, 100});
    m_markCursor.Attach(this);
    m_stereoCursor.Attach(this);
    CStereoDoc* doc = GetDocument();
    if (!doc)
        return;
    // The first stereo view in the document's list becomes the left one, and any later one the
    // right. All conversions by side depend on this number.
    if (GetSiblingView(0) == this) {
        doc->m_pLeftView = this;
        m_nSide = 0;
    } else {
        doc->m_pRightView = this;
        m_nSide = 1;
    }
}

void CStereoView::OnUpdate(platform::View*, platform::LParam hint, void*) {
    // The picture is composed and drawn again: the marks' saved strips would be stale.
    m_bRedraw = 1;
    m_markCursor.Erase();
    m_stereoCursor.Erase();
    // Has to come before ScrollToMarks, whose centring looks at the total size.
    UpdateScrollSizes();
    // The left view scrolls both.
    if (hint == CStereoDoc::kHintScrollToMarks && m_nSide == 0)
        ScrollToMarks();
    Invalidate(true);
}

void CStereoView::OnActivateView(bool activate, platform::View* activated,
                                 platform::View* deactivated) {
    if (activate) {
        CStereoDoc* doc = GetDocument();
        // Both views are flagged, not only the one activated.
        for (int i = 0; i < 2; ++i)
            if (CStereoView* v = GetSiblingView(i))
                v->m_bErase = 1;
        // Makes the model behind this pair the current document of the program.
        if (doc && doc->m_pModelDoc)
            ModelHost().SetCurrentDocument(doc->m_pModelDoc);
    }
    ScrollView::OnActivateView(activate, activated, deactivated);
}

void CStereoView::OnPrepareDC(platform::DC& dc, platform::PrintInfo* info) {
    // The base class works with the scroll sizes, so these are brought up to date with image and
    // zoom first.
    UpdateScrollSizes();
    ScrollView::OnPrepareDC(dc, info);
}

bool CStereoView::OnScroll(unsigned code, unsigned pos, bool doScroll) {
    // The low byte holds the horizontal code and the next byte the vertical one.
    const unsigned h = code & 0xFF, v = (code >> 8) & 0xFF;
    // Dragging a thumb does not scroll until it is let go; then the view goes to the
    // thumb's 32-bit position.
    const auto map = [](unsigned c) -> unsigned {
        if (c == platform::SB_NONE)
            return c;
        if (c > platform::SB_ENDSCROLL || c == platform::SB_THUMBTRACK)
            return platform::SB_NONE;
        return c == platform::SB_THUMBPOSITION ? unsigned(platform::SB_THUMBTRACK) : c;
    };
    const unsigned mapped = platform::MakeScrollCode(map(h), map(v));
    // With nothing to do on either axis, as during a thumb drag, the marks are left on the screen.
    if (mapped == platform::MakeScrollCode(platform::SB_NONE, platform::SB_NONE))
        return false;
    // With doScroll false nothing is going to move, so the marks may stay.
    if (doScroll) {
        EraseMarks();
        m_bRedraw = 1;
    }
    return ScrollView::OnScroll(mapped, pos, doScroll);
}

bool CStereoView::OnScrollBy(platform::Size device, bool doScroll) {
    // The marks are erased before the picture moves under them; both kinds go, whatever the
    // display mode.
    if (doScroll) {
        m_markCursor.Erase();
        m_stereoCursor.Erase();
        m_bRedraw = 1;
    }
    return ScrollView::OnScrollBy(device, doScroll);
}

void CStereoView::PanBy(Point point) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    // Last minus current, so the image follows the mouse: a drag from x 100 to 110 scrolls by -10.
    const int dx = doc->m_ptPanLast[0] - point.x, dy = doc->m_ptPanLast[1] - point.y;
    auto* left = static_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = static_cast<CStereoView*>(doc->m_pRightView);
    // Dragging in the left image moves both by the same amount and keeps them aligned. Dragging in
    // the right one shifts it sideways only, its vertical position being tied to the left view.
    if (doc->m_nPanSide == 0) {
        left->OnScrollBy({dx, dy});
        right->OnScrollBy({dx, dy});
    } else {
        const Point s = right->GetDeviceScrollPosition();
        right->ScrollToPosition({s.x + dx, left->GetDeviceScrollPosition().y});
    }
    doc->m_ptPanLast[0] = point.x;
    doc->m_ptPanLast[1] = point.y;
}

void CStereoView::OnLButtonDown(unsigned flags, Point point) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !HasImage() || !GetModel())
        return ScrollView::OnLButtonDown(flags, point);
    const int tool = ImageViewHost().GetZoomTool();
    // The zoom and pan tools come before selecting and measuring, so a click with one of them
    // never places a vertex.
    if (tool == kViewToolZoom) {
        ZoomIn();
        return;
    }
    if (tool == kViewToolPan) {
        // The side is recorded because only the view where the drag began pans in OnMouseMove.
        doc->m_nPanSide = m_nSide;
        doc->m_ptPanLast[0] = point.x;
        doc->m_ptPanLast[1] = point.y;
        doc->m_bPanning = 1;
        // Keeps the mouse messages coming when the drag leaves the window, including the button
        // release that ends it.
        SetCapture();
        return;
    }
    if (doc->m_pLeftView && doc->m_pRightView) {
        switch (ToolMode()) {
            case kToolSelect:
                SelectAt(point);
                break;
            case kToolSelectSquare:
                if (TrackRectangle(point))
                    SelectInRectangle();
                break;
            case kToolSelectPolygon:
                AddAreaVertex(point);
                break;
            default:
                // The mark follows the mouse in the left view only, so a click in the right view
                // measures nothing.
                if (m_nSide != 0)
                    break;
                if (doc->m_bCreateBox) {
                    // Create Box waits for the ground elevation under the mark.
                    CXYZ ground;
                    // Cleared before the point is computed, so one click ends the request even
                    // when no ground point is found.
                    doc->m_bCreateBox = 0;
                    if (doc->PixelPairToGround(doc->m_cursor[0], doc->m_cursor[1], ground))
                        doc->OnHeightPicked(ground.z);
                    else
                        platform::ShowMessage(Text(stereo_view_text::kCannotCalculate));
                } else {
                    MeasureAtMark();
                }
                doc->UpdateAllViews(nullptr);
                break;
        }
    }
    ScrollView::OnLButtonDown(flags, point);
}

void CStereoView::OnLButtonUp(unsigned flags, Point point) {
    CStereoDoc* doc = GetDocument();
    if (doc && ImageViewHost().GetZoomTool() == kViewToolPan && doc->m_bPanning) {
        doc->m_bPanning = 0;
        // The capture may have been lost during the drag, so it is tested before the release.
        if (HasCapture())
            ReleaseCapture();
        RedrawBoth();
        return;
    }
    ScrollView::OnLButtonUp(flags, point);
}

void CStereoView::OnRButtonDown(unsigned flags, Point point) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !HasImage() || !GetModel())
        return ScrollView::OnRButtonDown(flags, point);
    const int tool = ImageViewHost().GetZoomTool();
    if (tool == kViewToolZoom) {
        ZoomOut();
        return;
    }
    if (tool == kViewToolPan) {
        // Tool 0 means neither zoom nor pan; the right button thus leaves the pan tool altogether.
        ImageViewHost().SetZoomTool(0);
        doc->m_bPanning = 0;
        doc->UpdateAllViews(nullptr);
        return;
    }
    const int edit = ToolMode();
    if (edit == kToolSelectPolygon) {
        SelectInPolygon();
        return;
    }
    // Relies on the polyline tools being numbered in one run from kToolPolyline to
    // kToolVerticalPolyline.
    if (edit >= kToolPolyline && edit <= kToolVerticalPolyline) {
        doc->RemoveLastVertex();
        doc->UpdateAllViews(nullptr);
        return;
    }
    ScrollView::OnRButtonDown(flags, point);
}

void CStereoView::OnMButtonDown(unsigned flags, Point point) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !HasImage() || !GetModel())
        return ScrollView::OnMButtonDown(flags, point);
    const int tool = ToolMode();
    const CPolyline* line = CurrentPolyline();
    // As in ShiftParallax, a started horizontal or vertical line fixes the height, which leaves
    // correlation nothing to decide.
    if ((tool == kToolHorizontalPolyline || tool == kToolVerticalPolyline) && line &&
        line->GetCount() > 0)
        return;
    if (tool == kToolHorizontalPolyline && doc->m_bHorzElevationSet &&
        platform::ShowMessage(Text(stereo_view_text::kElevationWillChange), {},
                              platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return;
    doc->m_bHorzElevationSet = 0;
    doc->m_bCorrelation = !doc->m_bCorrelation;
    // Switched on: the mark is correlated at once, without a mouse move.
    if (doc->m_bCorrelation && m_nSide == 0)
        MouseMoveMeasure(point);
}

void CStereoView::OnMouseMove(unsigned flags, Point point) {
    CStereoDoc* doc = GetDocument();
    if (!doc || !HasImage() || !GetModel())
        return ScrollView::OnMouseMove(flags, point);
    // Shift and Control are masked out, so they do not disturb a pan; a second mouse button does.
    const unsigned buttons =
        flags & (platform::MK_LBUTTON | platform::MK_RBUTTON | platform::MK_MBUTTON);
    if (ImageViewHost().GetZoomTool() == kViewToolPan && doc->m_bPanning &&
        buttons == platform::MK_LBUTTON && doc->m_nPanSide == m_nSide) {
        PanBy(point);
    } else if (m_nSide == 0) {
        // Runs with the zoom tool as well, so the mark follows the mouse in the left view unless a
        // pan is under way.
        MouseMoveMeasure(point);
    }
    ScrollView::OnMouseMove(flags, point);
}

bool CStereoView::OnMouseWheel(unsigned flags, int delta, Point) {
    if (m_nSide != 0 || !HasImage() || !GetModel())
        return true;
    const int magnitude = ParallaxStep(flags);
    // Only the low 16 bits of the delta count, taken as signed. A positive turn moves the right
    // mark to the left, which raises the parallax; a negative or zero one moves it to the right.
    ShiftParallax(static_cast<int16_t>(delta) <= 0 ? magnitude : -magnitude);
    return true;
}

void CStereoView::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (HasImage() && GetModel()) {
        unsigned state = 0;
        // A negative state means that the key is down. The two keys are turned into mouse flags so
        // that ParallaxStep serves the wheel and the keyboard alike.
        if (platform::GetKeyState(platform::VK_CONTROL) < 0)
            state |= platform::MK_CONTROL;
        if (platform::GetKeyState(platform::VK_SHIFT) < 0)
            state |= platform::MK_SHIFT;
        const int step = ParallaxStep(state);
        // The left view does the shift whichever view has the focus.
        CStereoView* left = GetSiblingView(0);
        switch (key) {
            case platform::VK_LEFT:
            case platform::VK_UP:
                if (left)
                    left->ShiftParallax(-step);
                break;
            case platform::VK_RIGHT:
            case platform::VK_DOWN:
                if (left)
                    left->ShiftParallax(step);
                break;
            case platform::VK_ESCAPE:
                if (CMensuraDoc* model = GetModel())
                    model->EndCurrentTool();
                if (CStereoDoc* doc = GetDocument())
                    doc->UpdateAllViews(nullptr);
                break;
            default:
                break;
        }
    }
    // The base class gets the key too, including those handled above.
    ScrollView::OnKeyDown(key, repeat, flags);
}

bool CStereoView::OnSetCursor(unsigned hitTest) {
    if (!HasImage())
        return ScrollView::OnSetCursor(hitTest);
    // Takes the focus as soon as the mouse is over the view, so the arrow keys work without a
    // click.
    setFocus();
    const int tool = ImageViewHost().GetZoomTool();
    if (tool == kViewToolZoom) {
        platform::SetCursor(platform::LoadCursor(319));
        return true;
    }
    if (tool == kViewToolPan) {
        platform::SetCursor(platform::LoadCursor(323));
        return true;
    }
    if (m_nSide == 0) {
        const CStereoDoc* doc = GetDocument();
        // The correlation cursor is used side by side only; in the stereoscopic display the
        // pointer stays hidden.
        if (doc && doc->m_bCorrelation && !doc->m_bStereoscopic) {
            platform::SetCursor(platform::LoadCursor(CorrelationCursor()));
            return true;
        }
        // Only the mark shows where the mouse is.
        platform::SetCursor(platform::Cursor(Qt::BlankCursor));
        return true;
    }
    return ScrollView::OnSetCursor(hitTest);
}

void CStereoView::BindCommands() {
    const auto both = [this] { return Ready(); };
    OnCommand(kIdZoomTool, [] {
        // Choosing the active tool again switches it off; choosing it while panning replaces the
        // pan tool, as both share one setting.
        ImageViewHost().SetZoomTool(ImageViewHost().GetZoomTool() == kViewToolZoom ? 0
                                                                                   : kViewToolZoom);
    });
    OnUpdateCommand(kIdZoomTool, [](platform::CmdUI& ui) {
        ui.SetCheck(ImageViewHost().GetZoomTool() == kViewToolZoom ? 1 : 0);
    });
    OnCommand(kIdPanTool, [] {
        ImageViewHost().SetZoomTool(ImageViewHost().GetZoomTool() == kViewToolPan ? 0
                                                                                  : kViewToolPan);
    });
    OnUpdateCommand(kIdPanTool, [](platform::CmdUI& ui) {
        ui.SetCheck(ImageViewHost().GetZoomTool() == kViewToolPan ? 1 : 0);
    });
    const std::pair<unsigned, int> fixed[] = {
        {kIdZoom1, 1}, {kIdZoom2, 2}, {kIdZoom3, 3}, {kIdZoom4, 4}};
    for (auto [id, n] : fixed) {
        // The init capture copies n, because a structured binding cannot be captured directly
        // before C++20.
        OnCommand(id, [this, n = n] {
            const CStereoDoc* doc = GetDocument();
            // The factor already in use is left alone, so neither the views nor the mouse move.
            if (doc && doc->m_zoom.x != FixedStereoZoom(n))
                ApplyZoom(FixedStereoZoom(n), false);
        });
        OnUpdateCommand(id, [both](platform::CmdUI& ui) { ui.Enable(both()); });
    }
    OnCommand(kIdFullDisplay, [this] { FullDisplay(); });
    OnCommand(kIdInitParallax, [this] {
        // Called on the first stereo view, whichever of the two received the command.
        if (CStereoView* left = GetSiblingView(0))
            left->InitParallax();
    });
    OnCommand(kIdScrollToMarks, [this] { ScrollToMarks(); });
    OnCommand(kIdScrollToCursor, [] {
        platform::ShowMessage(Text(stereo_view_text::kPlaceCursor), {}, platform::PromptButtons::Ok,
                              platform::PromptIcon::Information);
    });
    OnCommand(kIdStereoscopic, [this] { ToggleStereoscopic(); });
    OnUpdateCommand(kIdStereoscopic, [this](platform::CmdUI& ui) {
        const CStereoDoc* doc = GetDocument();
        ui.SetCheck(doc && doc->m_bStereoscopic ? 1 : 0);
    });
    OnCommand(kIdStereoscopicSetup, [this] { OnStereoscopicSetup(); });
    OnUpdateCommand(kIdStereoscopicSetup, [this](platform::CmdUI& ui) {
        const CStereoDoc* doc = GetDocument();
        ui.SetCheck(doc && doc->m_bAdjust3D ? 1 : 0);
    });
    OnCommand(kIdLineWidth1, [this] { SetMinLineWidth(1); });
    OnCommand(kIdLineWidth2, [this] { SetMinLineWidth(2); });
    for (auto [id, w] : {std::pair<unsigned, int>{kIdLineWidth1, 1}, {kIdLineWidth2, 2}})
        OnUpdateCommand(id, [this, w = w](platform::CmdUI& ui) {
            const CStereoDoc* doc = GetDocument();
            ui.SetCheck(doc && doc->m_nMinLineWidth == w ? 1 : 0);
        });
}
