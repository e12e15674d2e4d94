// The image view's mouse tools, the measuring window's messages, the view's commands and
// its printing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/geometry/point_name.h"
#include "dialogs/point_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/input.h"
#include "views/image/histogram_dlg.h"
#include "views/image/image_doc.h"
#include "views/image/image_texts.h"
#include "views/image/image_view.h"
#include "views/image/image_view_host.h"
#include "workspace/paths.h"

namespace {

using image_doc_text::Text;
using platform::Point;

// Returns a reference to the function's static pointer, so SetImageViewHost can assign through it
// and ImageViewHost reads the same slot. Being local, the pointer is initialised at the first
// call, whatever the order of static initialisation elsewhere.
CImageViewHost*& InstalledHost() {
    static CImageViewHost* host = nullptr;
    return host;
}

// Pick radius in pixels of the zoomed picture, not of the image itself: at zoom 4 it reaches 25
// image pixels, at zoom 0.5 it reaches 200.
constexpr int kSelectTolerance = 100;
constexpr int kMinPickTolerance = 5;
constexpr unsigned kHitClient = 1;
constexpr unsigned kVkEscape = 27;

bool ToolIs(int mode) {
    return ModelHost().GetToolMode() == mode;
}

CImageMeasureWindow* MeasureWindow() {
    return ImageViewHost().GetMeasureWindow();
}

// A frame without a measuring window counts as one whose window is hidden. Callers that get true
// may therefore use MeasureWindow() without testing it for null.
bool MeasureWindowVisible() {
    CImageMeasureWindow* w = MeasureWindow();
    return w != nullptr && w->IsVisible();
}

// The control-point photographs of an imaging station lie in this folder of the model.
bool HasGcpImageFolder(const CMensuraDoc& model) {
    // The folder name is appended without a separator, so m_modelFolder has to end in one. A plain
    // file of that name does not count, because is_directory is tested too.
    platform::FileStatus status;
    return platform::File::GetStatus(model.m_modelFolder + "GCP_Image", status) &&
           status.is_directory;
}

}  // namespace

CImageViewHost& ImageViewHost() {
    // The fallback keeps a zoom tool but has no windows, so the code here must be ready for null
    // from GetMeasureWindow and GetControlPointWindow. A tool chosen in the fallback does not
    // carry over to a host installed later.
    static CImageViewHost fallback;
    return InstalledHost() != nullptr ? *InstalledHost() : fallback;
}

void SetImageViewHost(CImageViewHost* host) {
    // Only the pointer is kept. The installed host has to outlive its use here, or be replaced by
    // another host or nullptr before it is destroyed.
    InstalledHost() = host;
}

// ---------------------------------------------------------------- mouse

bool CImageView::CanMeasureManually() const {
    // An image without a model answers false, so the commands enabled by this test stay grey until
    // a model is attached.
    const CImageDoc* doc = GetDocument();
    return doc != nullptr && doc->m_pModelDoc != nullptr &&
           doc->m_pModelDoc->m_orientationMethod != kInstrumentOrientation;
}

bool CImageView::HasMeasurements() const {
    const CImageDoc* doc = GetDocument();
    return doc != nullptr && (doc->GetImagePointCount() > 0 || doc->GetFiducialMarkCount() > 0);
}

// The first matching case takes the click, in this order: closing click after a context menu, pan,
// zoom, square area, select, and last measuring. Without a document, model or picture the click
// goes to the base class.
void CImageView::OnLButtonDown(unsigned flags, Point point) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_pModelDoc == nullptr || !HasImage()) {
        ScrollView::OnLButtonDown(flags, point);
        return;
    }
    // Remembered even when the click is used up below. OnRemeasureHere and OnRenameHere look for
    // their point at this place, since a menu command brings no position with it.
    m_ptLastClick = point;
    // ShowContextMenu set this flag. The next left click only clears it, so that dismissing the
    // menu does not also measure, select or zoom.
    if (doc->m_bMenuShown) {
        doc->m_bMenuShown = 0;
        return;
    }
    // The zoom and pan tools act only in the document's last view. In a split frame, a click in
    // the first view goes on to the cases below even while one of these tools is on.
    const bool last = GetImageView(-1) == this;
    const int zoomTool = ImageViewHost().GetZoomTool();
    if (zoomTool == kZoomToolPan && last)
        return;
    if (zoomTool == kZoomToolZoom && last) {
        ZoomInAt();
        return;
    }
    if (ToolIs(kToolSquareArea)) {
        SelectAreaCorner(point);
        return;
    }
    if (ToolIs(kToolSelect)) {
        // PickPoint expects logical coordinates, so the scroll position is added to the client
        // point: a click at (120, 80) with the view scrolled to (400, 300) is looked up at (520,
        // 380).
        const Point scroll = GetScrollPosition();
        int kind = 0, index = -1;
        if (PickPoint(Point{point.x + scroll.x, point.y + scroll.y}, kind, index,
                      kSelectTolerance)) {
            // A click toggles the point under it and leaves the other selections alone, so several
            // points can be gathered one after another.
            CXYZ* p = kind == 1 ? doc->GetImagePoint(index) : doc->GetFiducialMark(index);
            if (p != nullptr)
                p->selected = p->selected == 0 ? 1 : 0;
        }
        FollowInZoomView(point);
        doc->UpdateAllViews(nullptr);
        return;
    }
    // Measuring depends on the window being visible, not on the tool mode. MeasureAt itself turns
    // away clicks in any view but the last; a click in the first view still moves the zoom view
    // through FollowInZoomView.
    if (MeasureWindowVisible())
        MeasureAt(point);
    FollowInZoomView(point);
    Invalidate(false);
}

// Counterpart of the left button: it zooms out where the left one zooms in, leaves the square area
// tool, and otherwise opens the context menu. The click position is stored first, because the
// menu's commands need it.
void CImageView::OnRButtonDown(unsigned flags, Point point) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_pModelDoc == nullptr || !HasImage()) {
        ScrollView::OnRButtonDown(flags, point);
        return;
    }
    m_ptLastClick = point;
    if (ImageViewHost().GetZoomTool() == kZoomToolZoom && GetImageView(-1) == this) {
        ZoomOutAt();
        return;
    }
    // Cancels the area tool, including an area whose first corner is already set. The rectangle of
    // an earlier finished selection in m_rcSelect is not touched.
    if (ToolIs(kToolSquareArea)) {
        ModelHost().SetToolMode(0);
        doc->m_bSelecting = 0;
        Invalidate(false);
        return;
    }
    ShowContextMenu(kContextMenu, 0, point);
}

// Starts tie-point matching with the detection options of the measuring window and gives that
// window the focus back. The base class gets the click in every case.
void CImageView::OnMButtonDown(unsigned flags, Point point) {
    CImageDoc* doc = GetDocument();
    if (doc != nullptr && doc->m_pModelDoc != nullptr && HasImage() && MeasureWindowVisible()) {
        CImageMeasureWindow* w = MeasureWindow();
        doc->MatchTiePoint(w->m_bCenterDetection, w->m_bCornerDetection);
        w->FocusInput();
    }
    ScrollView::OnMButtonDown(flags, point);
}

void CImageView::OnLButtonUp(unsigned flags, Point point) {
    // With the pan tool on in the last view, releasing the button repaints the whole window with
    // its background; the release is not passed to the base class.
    if (HasImage() && GetDocument()->m_pModelDoc != nullptr &&
        ImageViewHost().GetZoomTool() == kZoomToolPan && GetImageView(-1) == this) {
        Invalidate(true);
        return;
    }
    ScrollView::OnLButtonUp(flags, point);
}

void CImageView::OnMouseMove(unsigned /*flags*/, Point /*point*/) {}

bool CImageView::OnSetCursor(unsigned hitTest) {
    const int tool = ImageViewHost().GetZoomTool();
    // The tool cursor is set only over the client area, so scroll bars and borders keep the one
    // the base class chooses. Unlike the clicks, this does not depend on which view of the
    // document it is.
    if (hitTest == kHitClient && (tool == kZoomToolZoom || tool == kZoomToolPan)) {
        setCursor(tool == kZoomToolZoom ? Qt::CursorShape::CrossCursor
                                        : Qt::CursorShape::OpenHandCursor);
        return true;
    }
    return ScrollView::OnSetCursor(hitTest);
}

// Escape ends measuring in the open image documents, not just in this one, and is not passed to
// the base class. It works without a model too.
void CImageView::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    CImageDoc* doc = GetDocument();
    if (doc != nullptr && key == kVkEscape) {
        ResetAllImageViews();
        doc->UpdateAllViews(nullptr);
        return;
    }
    ScrollView::OnKeyUp(key, repeat, flags);
}

// Searches the displayed layers for the point nearest to q and writes its layer and position in
// the list to kind and index. On a miss they stay 0 and -1. The index is valid only until that
// list changes.
bool CImageView::PickPoint(Point q, int& kind, int& index, int tolerance) const {
    kind = 0;
    index = -1;
    const CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_pModelDoc == nullptr)
        return false;
    // Small tolerances are raised to 5, so points stay pickable at low zoom. Distances are
    // compared squared: a tolerance of 3 gives t = 5 and limit = 25, so a point 3 by 4 pixels away
    // is still hit (25), while one 4 by 4 away is not (32).
    const double t = std::max(tolerance, kMinPickTolerance);
    const double limit = t * t;
    double best = std::numeric_limits<double>::max();
    auto scan = [&](const std::vector<CXYZ>& list, int k) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Point p = ImageToLogical(list[i].x, list[i].y);
            const double dx = p.x - q.x, dy = p.y - q.y;
            const double d = dx * dx + dy * dy;
            // The strict comparison keeps the first of several equally near points. As image
            // points are scanned before fiducial marks, an image point wins a tie between the two.
            if (d <= limit && d < best) {
                best = d;
                kind = k;
                index = int(i);
            }
        }
    };
    // Switch 1 shows the image points and switch 2 the fiducial marks. A hidden layer is not
    // searched, so the user cannot hit a point that is not drawn.
    if (doc->m_pModelDoc->m_imageDisplaySwitches[1])
        scan(doc->m_image.imagePoints, 1);
    if (doc->m_pModelDoc->m_imageDisplaySwitches[2])
        scan(doc->m_image.fiducialMarks, 2);
    return index >= 0 && kind != 0;
}

void CImageView::SelectAreaCorner(Point client) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_pModelDoc == nullptr)
        return;
    // The first click sets both corners to the same place and raises m_bSelecting; the second
    // click finds the flag set and completes the area.
    if (!doc->m_bSelecting) {
        m_ptAreaStart = m_ptAreaEnd = client;
        doc->m_bSelecting = 1;
        return;
    }
    m_ptAreaEnd = client;
    // The corners may be clicked in any order, so x and y are sorted separately. Clicks at (300,
    // 200) and then (100, 250) become start (100, 200) and end (300, 250).
    if (m_ptAreaEnd.x < m_ptAreaStart.x)
        std::swap(m_ptAreaStart.x, m_ptAreaEnd.x);
    if (m_ptAreaEnd.y < m_ptAreaStart.y)
        std::swap(m_ptAreaStart.y, m_ptAreaEnd.y);
    doc->m_bSelecting = 0;
    const CXYZ a = ClientToImage(m_ptAreaStart);
    const CXYZ b = ClientToImage(m_ptAreaEnd);
    const int w = doc->m_pyramid[0].Width(), h = doc->m_pyramid[0].Height();
    platform::Rect& r = doc->m_rcSelect;
    // The corners are cut to whole pixels and held to the full-size picture, whose last column is
    // w - 1. With w = 4000, a left edge of -12.7 becomes 0 and a right edge of 4105.3 becomes
    // 3999.
    r.left = std::max(static_cast<int>(a.x), 0);
    r.top = std::max(static_cast<int>(a.y), 0);
    r.right = std::min(static_cast<int>(b.x), w - 1);
    r.bottom = std::min(static_cast<int>(b.y), h - 1);
    if (doc->m_pModelDoc->m_imageDisplaySwitches[1])
        doc->SelectImagePointsInRect(r);
    if (doc->m_pModelDoc->m_imageDisplaySwitches[2])
        doc->SelectFiducialMarksInRect(r);
    doc->UpdateAllViews(nullptr);
}

// Centres the second view on the place clicked in the first and redraws the search frame there.
// Returns false when called on another view, when there is no second view, or when a zoom is
// practically zero.
bool CImageView::FollowInZoomView(Point client) {
    CImageView* zoomView = GetImageView(1);
    // The second view must show the picture strictly larger than this one; at equal or smaller
    // zoom there is nothing to follow. Written as a negated comparison, the test also refuses a
    // zoom that is not a number.
    if (GetViewIndex() != 0 || zoomView == nullptr || m_dZoom < 1e-10 ||
        zoomView->m_dZoom < 1e-10 || !(m_dZoom < zoomView->m_dZoom))
        return false;
    const CXYZ p = ClientToImage(client);
    zoomView->CenterOn(p.x, p.y);
    platform::ClientDC dc(this);
    // A DC made outside OnDraw has to be prepared by hand; otherwise the frame would be drawn
    // without the view's scroll offset.
    OnPrepareDC(dc, nullptr);
    DrawSearchFrame(dc, true);
    return true;
}

// While new points are being added, a click on an existing point takes over its name instead of
// measuring, which lets the same name be measured in another image. While a point is being
// remeasured (name box 0) this is skipped, so a click near a neighbour still measures.
bool CImageView::PickNameForDialog(Point client) {
    CImageDoc* doc = GetDocument();
    CImageMeasureWindow* w = MeasureWindow();
    if (doc == nullptr || w == nullptr || !w->m_bNameBox)
        return false;
    const Point scroll = GetScrollPosition();
    int kind = 0, index = -1;
    bool found = false;
    // The pick radius is 15 image pixels scaled by the zoom: 30 at zoom 2, and 3 at zoom 0.2,
    // which PickPoint raises to 5. A hit counts only if its kind fits the window's mode: image
    // points in mode 0, fiducial marks in mode 1.
    if (PickPoint(Point{client.x + scroll.x, client.y + scroll.y}, kind, index,
                  static_cast<int>(30 * m_dZoom * 0.5)) &&
        ((kind == 1 && w->m_nMode == 0) || (kind == 2 && w->m_nMode == 1))) {
        const CXYZ* p = kind == 1 ? doc->GetImagePoint(index) : doc->GetFiducialMark(index);
        w->m_strPointName = p->name;
        w->UpdateDataKeepName(true);
        w->ShowPointCoordinates();
        w->FocusInput();
        found = true;
    }
    // Runs whether or not a point was hit, so an unsaved position is dropped before MeasureAt sets
    // the new one.
    doc->m_bPending = 0;
    doc->UpdateAllViews(nullptr);
    return found;
}

bool CImageView::MeasureAt(Point client) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || GetImageView(-1) != this)
        return false;
    // Comes before the zoom test, so a name can be picked at any zoom, while a new position can be
    // measured only where one image pixel covers at least one screen pixel.
    if (PickNameForDialog(client))
        return true;
    if (m_dZoom < 1.0) {
        platform::ShowMessage(Text(image_doc_text::kMeasureEnlarged));
        return false;
    }
    CXYZ p = ClientToImage(client);
    CImageMeasureWindow* w = MeasureWindow();
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    // With the control point window open, the point shown there gives the name. The clicked
    // position goes to the measuring window at once, so it is already visible there while the
    // matching below runs, and is written again with the result.
    if (doc->m_pModelDoc != nullptr && gcp != nullptr && gcp->IsVisible()) {
        gcp->SaveControls();
        const std::string name = gcp->GetCurrentPointName();
        if (!name.empty() && w != nullptr) {
            w->m_strPointName = name;
            w->m_dImageX = p.x;
            w->m_dImageY = p.y;
            w->UpdateDataKeepName(true);
            if (gcp->IsControlPointMatching()) {
                platform::WaitCursor wait;
                CXYZ start = p;
                start.name = name;
                CXYZ found;
                const bool ok = doc->MatchControlPointImages(1, 0, 1, 1, start, found);
                p.x = found.x;
                p.y = found.y;
                if (!ok)
                    platform::ShowMessage(Text(image_doc_text::kControlPointMatchingError));
            }
            w->m_dImageX = p.x;
            w->m_dImageY = p.y;
            w->UpdateDataKeepName(true);
        }
    }
    // Detection refines p in tie-point mode only. When both options are set, centre detection wins
    // and the corner is not tried. If detection fails, the user is told and p stays as it was.
    if (w != nullptr && w->m_nMode == 0) {
        CXYZ refined;
        if (w->m_bCenterDetection) {
            platform::WaitCursor wait;
            if (doc->CentreTarget(p, refined)) {
                p.x = refined.x;
                p.y = refined.y;
            } else {
                platform::ShowMessage(Text(image_doc_text::kCannotDetectCentre));
            }
        } else if (w->m_bCornerDetection) {
            if (doc->DetectCorner(p, refined)) {
                p.x = refined.x;
                p.y = refined.y;
            } else {
                platform::ShowMessage(Text(image_doc_text::kCannotDetectCorner));
            }
        }
    }
    // SetPending comes before the model's reference point is set, because that point is read from
    // m_ptPending. The reference names this image as the one measured in.
    doc->SetPending(p.x, p.y);
    if (CMensuraDoc* model = doc->m_pModelDoc) {
        model->m_referenceImageName = SplitPath(doc->GetPathName(), 1);
        model->m_referencePoint = doc->m_ptPending;
        if (w != nullptr) {
            // The names offered follow the mode: the camera's fiducial marks in mode 1, otherwise
            // the model's points on the control point layer.
            if (w->m_nMode == 1) {
                std::vector<CXYZ> marks;
                doc->GetCameraFiducialMarks(marks);
                w->FillPointNamesAll(marks);
            } else {
                w->FillPointNames(model->m_points, model->m_controlPointLayer);
            }
        }
    }
    if (w != nullptr) {
        w->m_dImageX = p.x;
        w->m_dImageY = p.y;
        w->UpdateDataKeepName(true);
        // From here on the measuring window reports to this view, so Store and Calculate reach the
        // document that was measured in last.
        w->SetView(this);
        if (!w->IsVisible())
            w->Show();
        w->FocusInput();
        w->EnableNameBox(w->m_bNameBox);
    }
    return true;
}

void CImageView::ShowContextMenu(unsigned menuId, int subMenu, Point client) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return;
    if (const platform::MenuItem* popup = platform::GetSubMenu(menuId, subMenu)) {
        const Point screen = platform::ClientToScreen(this, client);
        platform::TrackPopupMenu(*popup, platform::TPM_LEFTALIGN | platform::TPM_LEFTBUTTON, screen,
                                 this);
    }
    // Tells OnLButtonDown to use up the next left click. The fixed zoom commands and
    // ResetMeasuring clear the flag as well.
    doc->m_bMenuShown = 1;
}

// ---------------------------------------------------------------- measuring state

void CImageView::ResetMeasuring() {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return;
    // Clears shared state as well as this view's: the zoom tool and tool mode belong to the hosts
    // and the selection to the document, so other views are affected too. Nothing is redrawn for
    // the document here; callers update the views afterwards.
    if (doc->m_pModelDoc != nullptr)
        doc->m_pModelDoc->EndCurrentTool();
    ImageViewHost().SetZoomTool(0);
    ModelHost().SetToolMode(0);
    m_ptAreaStart = m_ptAreaEnd = {};
    doc->m_bSelecting = 0;
    doc->m_bMenuShown = 0;
    doc->m_bPending = 0;
    doc->ClearSelection();
    // The position is moved off the picture as well as being marked as not pending, so no old
    // coordinates remain behind the cleared flag.
    doc->m_ptPending.x = doc->m_ptPending.y = -1.0;
    if (doc->m_pHistogramDlg != nullptr && doc->m_pHistogramDlg->IsWindowVisible())
        doc->m_pHistogramDlg->ShowWindow(false);
    // The windows are hidden only while visible, so a repeated reset does nothing to windows that
    // have already closed.
    if (MeasureWindowVisible())
        MeasureWindow()->Hide();
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    if (gcp != nullptr && gcp->IsVisible())
        gcp->Hide();
}

platform::LResult CImageView::OnStoreMeasuredPoint() {
    CImageDoc* doc = GetDocument();
    CImageMeasureWindow* w = MeasureWindow();
    if (doc == nullptr || w == nullptr)
        return 0;
    // Names are stored without surrounding blanks, and a name made only of blanks counts as
    // missing. The trimmed text goes back to the control, so the window shows what will be stored.
    w->m_strPointName = platform::Trim(w->m_strPointName);
    w->UpdateDataKeepName(true);
    if (w->m_strPointName.empty()) {
        platform::ShowMessage(Text(image_doc_text::kPointNameMissing));
        w->UpdateDataKeepName(true);
        w->FocusInput();
        return 0;
    }
    const std::string name = w->m_strPointName;
    // The name box state decides what storing means: set, the pending positions are added as new
    // points; clear, they go to the existing point of that name.
    if (w->m_bNameBox) {
        CMensuraDoc* model = doc->m_pModelDoc;
        // A marked point shown in the model can become a control point under the same name. Yes
        // adds it, No only takes the mark away, and Cancel stores nothing and keeps both the mark
        // and the pending positions.
        if (model != nullptr && model->m_markedPoint.shown) {
            const platform::PromptAnswer answer = platform::ShowMessage(
                platform::FillMessage(Text(image_doc_text::kAddNewControlPoint), name), {},
                platform::PromptButtons::YesNoCancel, platform::PromptIcon::Question);
            if (answer == platform::PromptAnswer::Cancel)
                return 0;
            if (answer == platform::PromptAnswer::Yes) {
                CXYZ point = model->m_markedPoint;
                point.layer = model->m_controlPointLayer;
                point.name = name;
                // If the model refuses the point, storing stops before the mark is cleared, so the
                // user can change the name and store again.
                if (!model->AddPointUnique(point))
                    return 0;
            }
            model->m_markedPoint.shown = 0;
            model->RefreshAllViews(nullptr, 0, nullptr);
        }
        // The window moves on to the next name only when at least one position was added;
        // otherwise the name stays for another try.
        if (doc->AddPendingPoints(name, w->m_nMode) > 0) {
            w->m_strPointName = IncrementName(name);
            w->UpdateDataKeepName(true);
            w->ShowPointCoordinates();
        }
    } else {
        doc->StorePendingPoints(name, w->m_nMode);
    }
    doc->UpdateModelImageViews();
    return 0;
}

// Keeps the two windows on the same point. The sender is the address of the window where the name
// changed, and only the other one is updated, and only if it is visible.
platform::LResult CImageView::OnPointNameChanged(platform::LParam sender) {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_pModelDoc == nullptr)
        return 0;
    CImageMeasureWindow* w = MeasureWindow();
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    if (w != nullptr && sender == reinterpret_cast<platform::LParam>(w)) {
        if (gcp != nullptr && gcp->IsVisible())
            gcp->ShowControlPoint(gcp->FindControlPoint(w->m_strPointName));
    } else if (gcp != nullptr && sender == reinterpret_cast<platform::LParam>(gcp)) {
        if (w != nullptr && w->IsVisible()) {
            w->m_strPointName = gcp->GetCurrentPointName();
            w->UpdateDataKeepName(true);
            w->ShowPointCoordinates();
            w->FocusInput();
        }
    }
    return 0;
}

// ---------------------------------------------------------------- commands

void CImageView::BindCommands() {
    using platform::CmdUI;
    // The break stops after the first image view of each document: an arrangement applies to the
    // frame holding all its views, so one call per document is enough.
    auto eachFirstView = [](void (CImageView::*arrange)()) {
        for (CImageDoc* d : CImageDoc::OpenImageDocs())
            for (platform::View* v : d->GetViews())
                if (auto* view = dynamic_cast<CImageView*>(v)) {
                    (view->*arrange)();
                    break;
                }
    };
    // The helper is captured by value, because it is a local of BindCommands and is gone by the
    // time the command runs.
    OnCommand(kIdSplitSideBySide, [=] { eachFirstView(&CImageView::ArrangeSideBySide); });
    OnCommand(kIdSplitStacked, [=] { eachFirstView(&CImageView::ArrangeStacked); });
    OnUpdateCommand(kIdFullDisplay, [](CmdUI& ui) { ui.Enable(false); });
    OnCommand(kIdSelectNone, [this] {
        if (CImageDoc* doc = GetDocument()) {
            doc->ClearSelection();
            doc->UpdateAllViews(nullptr);
        }
    });
    OnUpdateCommand(kIdSelectNone, [this](CmdUI& ui) {
        const CImageDoc* doc = GetDocument();
        bool any = false;
        if (doc != nullptr) {
            for (const CXYZ& p : doc->m_image.imagePoints)
                any = any || p.selected == 1;
            any = any || !doc->m_rcSelect.IsEmpty();
        }
        ui.Enable(any);
    });
    OnCommand(kIdSelectAll, [this] {
        CImageDoc* doc = GetDocument();
        if (doc == nullptr)
            return;
        // Only layers that are displayed get selected, so a following Delete cannot remove points
        // the user does not see.
        if (doc->m_pModelDoc != nullptr && doc->m_pModelDoc->m_imageDisplaySwitches[1])
            doc->SelectAllImagePoints();
        if (doc->m_pModelDoc != nullptr && doc->m_pModelDoc->m_imageDisplaySwitches[2])
            doc->SelectAllFiducialMarks();
        doc->UpdateAllViews(nullptr);
    });
    OnCommand(kIdZoomTool, [] {
        CImageViewHost& host = ImageViewHost();
        host.SetZoomTool(host.GetZoomTool() == kZoomToolZoom ? 0 : kZoomToolZoom);
    });
    OnUpdateCommand(kIdZoomTool, [](CmdUI& ui) {
        ui.SetCheck(ImageViewHost().GetZoomTool() == kZoomToolZoom ? 1 : 0);
    });
    OnCommand(kIdSelectSquareArea, [] { ModelHost().SetToolMode(kToolSquareArea); });
    OnUpdateCommand(kIdSelectSquareArea,
                    [](CmdUI& ui) { ui.SetCheck(ToolIs(kToolSquareArea) ? 1 : 0); });
    OnCommand(kIdFilePrint, [this] {
        ResetAllImageViews();
        platform::PrintWithDialog(*this, this);
    });
    OnCommand(kIdFilePrintPreview, [this] {
        ResetAllImageViews();
        platform::PrintPreview(*this, this);
    });
    OnCommand(kIdFilePrintDirect, [this] { platform::PrintToDefaultPrinter(*this); });

    // Shared by both remeasure commands. The check mark needs a visible window with the name box
    // off, which is the state PrepareRemeasure sets up; a window open for new points leaves it
    // unchecked.
    auto updateRemeasure = [this](CmdUI& ui) {
        ui.Enable(HasMeasurements() && CanMeasureManually());
        CImageMeasureWindow* w = MeasureWindow();
        ui.SetCheck(w != nullptr && w->IsVisible() && !w->m_bNameBox ? 1 : 0);
    };
    OnCommand(kIdRemeasureHere, [this] { OnRemeasureHere(); });
    OnUpdateCommand(kIdRemeasureHere, updateRemeasure);
    OnCommand(kIdMeasureTiePoint, [this] {
        CImageDoc* doc = GetDocument();
        if (doc == nullptr || doc->m_pModelDoc == nullptr)
            return;
        // The command is a switch: chosen again while its tool is on, it ends measuring instead of
        // starting it anew.
        if (ToolIs(kToolTiePoints)) {
            ResetAllImageViews();
            doc->m_pModelDoc->RefreshAllViews(nullptr, 0, nullptr);
            return;
        }
        doc->m_pModelDoc->RefreshAllViews(nullptr, 0, nullptr);
        doc->BeginTiePointMeasuring();
    });
    OnUpdateCommand(kIdMeasureTiePoint, [this](CmdUI& ui) {
        const CImageDoc* doc = GetDocument();
        const bool model = doc != nullptr && doc->m_pModelDoc != nullptr;
        ui.SetCheck(model && ToolIs(kToolTiePoints) ? 1 : 0);
        ui.Enable(CanMeasureManually());
    });
    OnCommand(kIdMeasureFiducialMark, [this] {
        CImageDoc* doc = GetDocument();
        if (doc == nullptr || doc->m_pModelDoc == nullptr)
            return;
        if (ToolIs(kToolFiducialMarks)) {
            ResetAllImageViews();
            return;
        }
        doc->BeginFiducialMarkMeasuring();
    });
    OnUpdateCommand(kIdMeasureFiducialMark, [this](CmdUI& ui) {
        const CImageDoc* doc = GetDocument();
        const bool model = doc != nullptr && doc->m_pModelDoc != nullptr;
        ui.SetCheck(model && ToolIs(kToolFiducialMarks) ? 1 : 0);
        CCamera camera;
        // CanMeasureManually has to stand first: it is false for a missing document, so doc is not
        // used when null. Beyond that, the camera must be found and must define fiducial marks.
        ui.Enable(CanMeasureManually() && doc->GetCamera(camera) && !camera.fiducialMarks.empty());
    });
    OnCommand(kIdPanTool, [] {
        CImageViewHost& host = ImageViewHost();
        host.SetZoomTool(host.GetZoomTool() == kZoomToolPan ? 0 : kZoomToolPan);
    });
    OnUpdateCommand(kIdPanTool, [](CmdUI& ui) {
        ui.SetCheck(ImageViewHost().GetZoomTool() == kZoomToolPan ? 1 : 0);
    });
    OnCommand(kIdRemeasure, [this] { OnRemeasure(); });
    OnUpdateCommand(kIdRemeasure, updateRemeasure);
    OnCommand(kIdSelectTool, [this] {
        CImageDoc* doc = GetDocument();
        if (doc == nullptr)
            return;
        ModelHost().SetToolMode(ToolIs(kToolSelect) ? 0 : kToolSelect);
        doc->UpdateAllViews(nullptr);
    });
    OnUpdateCommand(kIdSelectTool, [](CmdUI& ui) { ui.SetCheck(ToolIs(kToolSelect) ? 1 : 0); });
    auto updateRename = [this](CmdUI& ui) { ui.Enable(HasMeasurements() && CanMeasureManually()); };
    OnCommand(kIdRenameHere, [this] { OnRenameHere(); });
    OnUpdateCommand(kIdRenameHere, updateRename);
    OnCommand(kIdDelete, [this] { OnDeleteSelected(); });
    OnUpdateCommand(kIdDelete, [this](CmdUI& ui) {
        int n = 0;
        if (const CImageDoc* doc = GetDocument()) {
            for (const CXYZ& p : doc->m_image.imagePoints)
                n += p.selected == 1 ? 1 : 0;
            for (const CXYZ& p : doc->m_image.fiducialMarks)
                n += p.selected == 1 ? 1 : 0;
        }
        ui.Enable(n > 0);
    });
    // The fixed factors: "x3" and "x4" are four and eight times.
    const std::pair<unsigned, double> factors[] = {
        {kIdZoom1, 1.0}, {kIdZoom2, 2.0}, {kIdZoom4, 4.0}, {kIdZoom8, 8.0}};
    // The factor is copied into a capture of its own, since a structured binding cannot be
    // captured directly before C++20. The zoom goes to the last view, so in a split frame the
    // first view keeps its scale.
    for (const auto& [id, factor] : factors)
        OnCommand(id, [this, factor = factor] {
            CImageDoc* doc = GetDocument();
            if (doc == nullptr)
                return;
            doc->m_bMenuShown = 0;
            if (CImageView* last = GetImageView(-1))
                last->SetZoomKeepCentre(factor);
        });
    // Only ends measuring and tells the user to right-click a point; the renaming itself is done
    // by OnRenameHere from the context menu.
    OnCommand(kIdRename, [this] {
        if (GetDocument() == nullptr)
            return;
        ResetAllImageViews();
        if (HasMeasurements())
            platform::ShowMessage(Text(image_doc_text::kRightClickRename), {},
                                  platform::PromptButtons::Ok, platform::PromptIcon::Information);
    });
    OnUpdateCommand(kIdRename, updateRename);
    // Used by two commands, and the same action as the middle mouse button. Matching needs the
    // visible measuring window, because the detection options are read from it.
    auto matchTiePoints = [this] {
        CImageDoc* doc = GetDocument();
        CImageMeasureWindow* w = MeasureWindow();
        if (doc == nullptr || w == nullptr || !w->IsVisible())
            return;
        doc->MatchTiePoint(w->m_bCenterDetection, w->m_bCornerDetection);
        w->FocusInput();
    };
    OnCommand(kIdCorrelationMode, matchTiePoints);
    OnUpdateCommand(kIdCorrelationMode, [this](CmdUI& ui) {
        ui.SetCheck(0);
        ui.Enable(CanMeasureManually());
    });
    OnCommand(kIdTiePointMatching, [this, matchTiePoints] {
        const CImageDoc* doc = GetDocument();
        if (doc != nullptr && doc->m_pModelDoc != nullptr && HasImage())
            matchTiePoints();
    });
    OnUpdateCommand(kIdMatchingSetup, [this](CmdUI& ui) {
        const CImageDoc* doc = GetDocument();
        ui.Enable(doc != nullptr && doc->m_pModelDoc != nullptr && HasImage());
    });
    OnUpdateCommand(kIdSelectPolygonalArea, [](CmdUI& ui) { ui.Enable(false); });

    OnMessage(kMsgStorePoint,
              [this](platform::WParam, platform::LParam) { return OnStoreMeasuredPoint(); });
    OnMessage(kMsgCalculate,
              [this](platform::WParam, platform::LParam) { return OnCalculateRequest(); });
    OnMessage(kMsgMeasureClosed,
              [this](platform::WParam, platform::LParam) { return OnMeasureDlgClosed(); });
    OnMessage(kMsgPointNameChanged, [this](platform::WParam, platform::LParam sender) {
        return OnPointNameChanged(sender);
    });
}

platform::LResult CImageView::OnCalculateRequest() {
    if (CImageDoc* doc = GetDocument())
        doc->CalculateOrientation();
    return 0;
}

// The pending positions are dropped first and the views redrawn last, so the images no longer show
// marks of a measurement that was closed without storing.
platform::LResult CImageView::OnMeasureDlgClosed() {
    if (CImageDoc* doc = GetDocument()) {
        doc->ClearPendingPoints();
        ResetAllImageViews();
        doc->UpdateModelImageViews();
    }
    return 0;
}

void CImageView::OnDeleteSelected() {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return;
    int n = 0;
    for (const CXYZ& p : doc->m_image.imagePoints)
        n += p.selected != 0 ? 1 : 0;
    for (const CXYZ& p : doc->m_image.fiducialMarks)
        n += p.selected != 0 ? 1 : 0;
    // Nothing is changed until the user confirms: an empty selection ends with a message, and any
    // answer but Ok leaves the points and the undo copies as they are.
    if (n == 0) {
        platform::ShowMessage(Text(image_doc_text::kNoPointSelected));
        return;
    }
    if (platform::ShowMessage(Text(image_doc_text::kSelectedWillBeDeleted), {},
                              platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return;
    // The undo copies are renewed before the deletion, since afterwards the points to bring back
    // would be gone from the lists.
    doc->DeleteUndoCopies();
    doc->CoordinateUndoCopy(1);
    doc->DeleteSelectedImagePoints();
    doc->DeleteSelectedFiducialMarks();
    doc->SetModifiedFlag(true);
    doc->UpdateModelImageViews();
    doc->ClearSelection();
    ModelHost().SetToolMode(0);
}

// Called after PrepareRemeasure has shown the measuring window, because the photographs are placed
// below it. Does nothing when the frame has no such window or the model has no GCP_Image folder.
void CImageView::ShowControlPointImages() {
    CImageDoc* doc = GetDocument();
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    if (doc == nullptr || doc->m_pModelDoc == nullptr || gcp == nullptr ||
        !HasGcpImageFolder(*doc->m_pModelDoc))
        return;
    gcp->EnableControlPointMatching(1);
    doc->m_pModelDoc->ImportGcpImages();
    gcp->SetView(GetImageView(0));
    gcp->PlaceUnderMeasureWindow();
    // The point being remeasured keeps its name.
    gcp->EnablePointNames(false);
}

void CImageView::PrepareRemeasure(int fiducial) {
    CImageDoc* doc = GetDocument();
    CImageMeasureWindow* w = MeasureWindow();
    if (doc == nullptr || w == nullptr)
        return;
    // With the name box off, the next store goes through StorePendingPoints and moves the existing
    // point instead of adding one. The mode is set before the names are filled in, as both depend
    // on fiducial.
    w->EnableNameBox(0);
    w->SetUnitLabels(fiducial);
    if (fiducial) {
        std::vector<CXYZ> marks;
        doc->GetCameraFiducialMarks(marks);
        w->FillPointNamesAll(marks);
    } else if (doc->m_pModelDoc != nullptr) {
        w->FillPointNames(doc->m_pModelDoc->m_points, doc->m_pModelDoc->m_controlPointLayer);
    }
    w->Show();
}

void CImageView::OnRemeasureHere() {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr || doc->m_pModelDoc == nullptr)
        return;
    // The reset has to come first: it clears the selection, the pending position and the windows
    // that the steps below set up. It leaves m_ptLastClick alone, so the right-clicked place is
    // still known.
    ResetAllImageViews();
    doc->UpdateAllViews(nullptr);
    const Point scroll = GetScrollPosition();
    int kind = 0, index = -1;
    if (!PickPoint(Point{m_ptLastClick.x + scroll.x, m_ptLastClick.y + scroll.y}, kind, index,
                   kSelectTolerance)) {
        platform::ShowMessage(Text(image_doc_text::kRightClickRemeasure));
        return;
    }
    CXYZ* record = kind == 2 ? doc->GetFiducialMark(index) : doc->GetImagePoint(index);
    if (record == nullptr)
        return;
    record->selected = 1;
    // The old position becomes the pending one, so measuring starts from where the point lies now.
    doc->SetPending(record->x, record->y);
    doc->m_pModelDoc->m_referenceImageName = SplitPath(doc->GetPathName(), 1);
    doc->m_pModelDoc->m_referencePoint = *record;
    // The window and the zoom view are filled from a copy, so they do not depend on the pointer
    // into the document's list staying valid during the calls in between.
    const CXYZ shown = *record;
    PrepareRemeasure(kind == 2 ? 1 : 0);
    if (CImageMeasureWindow* w = MeasureWindow()) {
        w->m_strPointName = shown.name;
        w->m_dImageX = shown.x;
        w->m_dImageY = shown.y;
        w->UpdateDataKeepName(true);
        w->ShowPointCoordinates();
        ShowControlPointImages();
        w->FocusInput();
    }
    if (GetViewIndex() == 0)
        if (CImageView* zoomView = GetImageView(1))
            zoomView->CenterOn(shown.x, shown.y);
    doc->UpdateModelImageViews();
}

void CImageView::OnRemeasure() {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return;
    ResetAllImageViews();
    if (!HasMeasurements())
        return;
    platform::ShowMessage(Text(image_doc_text::kRightClickRemeasure), {},
                          platform::PromptButtons::Ok, platform::PromptIcon::Information);
    // No point is chosen yet, so the window opens in tie-point mode with an empty name and zero
    // coordinates. The message before it tells the user to pick the point with a right click.
    PrepareRemeasure(0);
    if (CImageMeasureWindow* w = MeasureWindow()) {
        w->m_strPointName.clear();
        w->m_dImageX = w->m_dImageY = 0.0;
        w->UpdateDataKeepName(true);
        w->ShowPointCoordinates();
        ShowControlPointImages();
        w->FocusInput();
    }
    doc->UpdateAllViews(nullptr);
}

namespace {

// The change-point dialog for a measurement: only the name can change.
class CImagePointChangeDlg : public CChangePointDlg {
public:
    using CChangePointDlg::CChangePointDlg;

protected:
    bool OnInitDialog() override {
        // The base class sets up its controls first; disabling them afterwards makes sure nothing
        // in its set-up switches them on again.
        CChangePointDlg::OnInitDialog();
        for (int id : {kIdX, kIdY, kIdZ, kIdTin})
            EnableDlgItem(id, false);
        return true;
    }
};

}  // namespace

void CImageView::OnRenameHere() {
    CImageDoc* doc = GetDocument();
    if (doc == nullptr)
        return;
    ResetAllImageViews();
    const Point scroll = GetScrollPosition();
    int kind = 0, index = -1;
    if (!PickPoint(Point{m_ptLastClick.x + scroll.x, m_ptLastClick.y + scroll.y}, kind, index,
                   kSelectTolerance)) {
        platform::ShowMessage(Text(image_doc_text::kRightClickRename));
        return;
    }
    // The selection is reduced to the one point being renamed, so it stands out in the views
    // behind the dialog.
    doc->DeselectImagePoints();
    doc->DeselectFiducialMarks();
    CXYZ* record = kind == 1   ? doc->GetImagePoint(index)
                   : kind == 2 ? doc->GetFiducialMark(index)
                               : nullptr;
    if (record == nullptr)
        return;
    record->selected = 1;
    if (GetViewIndex() == 0)
        if (CImageView* zoomView = GetImageView(1))
            zoomView->CenterOn(record->x, record->y);
    doc->UpdateAllViews(nullptr);

    CImagePointChangeDlg dlg(this);
    dlg.m_strCategory = Text(kind == 2 ? image_doc_text::kFiducialMarksCategory
                                       : image_doc_text::kTiePointCategory);
    dlg.m_strIndex = std::to_string(index);
    dlg.m_strName = record->name;
    dlg.m_dX = record->x;
    dlg.m_dY = record->y;
    // An empty name or a refused replacement opens the dialog again with the user's text still in
    // it. The loop ends with a successful change or when the user leaves without Ok.
    while (dlg.DoModal() == platform::kIdOk) {
        dlg.m_strName = platform::Trim(dlg.m_strName);
        if (dlg.m_strName.empty()) {
            platform::ShowMessage(Text(image_doc_text::kPointNameMissing));
            continue;
        }
        // Done on each attempt: the old copies go before a new one is made, so repeated tries
        // leave one copy, taken before the change.
        doc->DeleteUndoCopies();
        doc->CoordinateUndoCopy(1);
        // Starts from the stored record, so the fields the dialog does not show keep their values;
        // only the name and the coordinates are taken from the dialog.
        CXYZ renamed = kind == 2 ? *doc->GetFiducialMark(index) : *doc->GetImagePoint(index);
        renamed.name = dlg.m_strName;
        renamed.x = dlg.m_dX;
        renamed.y = dlg.m_dY;
        const bool ok = kind == 2 ? doc->ReplaceFiducialMark(index, renamed)
                                  : doc->ReplaceImagePoint(index, renamed);
        if (!ok)
            continue;
        doc->SetModifiedFlag(true);
        doc->UpdateModelImageViews();
        break;
    }
}

// ---------------------------------------------------------------- printing

bool CImageView::OnPreparePrinting(platform::PrintInfo& info) {
    // The picture is printed on a single page. The limit is set before the base class prepares the
    // job, and the preview page count after it, so that the value given here stands.
    info.SetMaxPage(1);
    const bool ok = ScrollView::OnPreparePrinting(info);
    info.num_preview_pages = 1;
    // Set only when the job goes ahead. Until OnEndPrinting clears it, PenWidth gives 2 instead of
    // 1, so a cancelled print must not leave it set.
    if (ok)
        m_bPrinting = 1;
    return ok;
}

void CImageView::OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) {
    // The zoom and the printing flag are put back before the repaint is requested, so the window
    // is drawn again at its screen zoom and with thin pens.
    m_dZoom = m_dSavedZoom;
    m_bPrinting = 0;
    Invalidate(true);
    ScrollView::OnEndPrinting(dc, info);
}
