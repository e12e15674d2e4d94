// The model view driven by mouse, wheel and keys: drags that rotate, pan and zoom, the wheel,
// the stepped zoom of the Zoom tool, the start of the inertial rotation, Focus to Object, the
// standard views, the elevation view through two points, the grid set-up, the cursor and the
// keys. Which clicks go to navigation and which to the area and point tools is decided here.
#include <algorithm>
#include <cmath>

#include <QWindow>

#include "app/settings.h"
#include "dialogs/display_dlgs.h"
#include "dialogs/view_setup_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/input.h"
#include "views/gl/gl_view.h"

namespace {

// The menu ids of three commands that BindInteractionCommands binds; the quoted text beside each
// is its caption in the menu.
constexpr unsigned kIdElevationView = 33115;  // "Elevation View - Two Points Specified(&E)..."
constexpr unsigned kIdGridSetup = 33033;      // "Grid Setup(&G)..."
constexpr unsigned kIdPointSize = 33614;      // "Point Size(&S)..."
// Turns the radians of the elevation dialog into the degrees that m_viewAngles holds: a kappa of
// pi/2 becomes 90.
constexpr double kDegreesPerRadian = 180.0 / M_PI;

constexpr unsigned kIdsCannotRotate = 10011;
constexpr unsigned kIdsOrthoHidden = 10380;

// Built-in texts handed to LoadString together with the id; CanChangeView shows both. An id added
// above needs its entry here as well.
constexpr platform::StringEntry kNavigationTexts[] = {
    {kIdsCannotRotate, "Cannot rotate in this mode."},
    {kIdsOrthoHidden,
     "Ortho-image will be hidden.\n\nTo display it again, select the [Displayed "
     "Items] from the [View] menu."},
};

}  // namespace

// The tool switches (zoomTool, focusToObject, the snap settings) live in the host and not in the
// view. The reference is not const although the method is, so a write through it changes the
// host's state at once.
CGLInteraction& CGLView::UI() const {
    return GetHost().Interaction();
}

void CGLView::SetToolMode(int mode) {
    GetHost().SetToolMode(mode);
}

// Binds each command to a handler that acts and, for nearly all of them, a second one that
// refreshes the check mark or the enabled state. The handlers capture this, so they must not be
// called once the view is gone. Some update handlers test the same conditions as their commands,
// so change both together.
void CGLView::BindInteractionCommands() {
    struct Standard {
        unsigned id;
        double x, y, z;
    };
    // Angles in degrees about x, y and z, in the order of m_viewAngles. With -90, 0, 0 the model's
    // Z points up the window and the viewer looks along +Y; a third angle of -90 then puts the
    // viewer on the +X side, 90 on the -X side and 180 on the +Y side.
    static constexpr Standard kViews[] = {
        {kIdTopView, 0, 0, 0},     {kIdFrontView, -90, 0, 0},  {kIdRightView, -90, 0, -90},
        {kIdLeftView, -90, 0, 90}, {kIdBackView, -90, 0, 180}, {kIdBottomView, 180, 0, 0},
    };
    for (const Standard& v : kViews) {
        OnCommand(v.id, [this, v] { SetStandardView(v.x, v.y, v.z); });
        OnUpdateCommand(v.id, [this](platform::CmdUI& ui) {
            ui.Enable(m_viewMode != kDeviceView && !IsCameraView());
        });
    }
    OnCommand(kIdElevationView, [this] {
        CMensuraDoc* doc = GetDocument();
        if (!doc || m_viewMode == kDeviceView || IsCameraView())
            return;
        // The dialog starts with the two points used last time. They are written back to the
        // document after OK alone, so a cancelled dialog changes neither the remembered points nor
        // the view.
        CSetVPlaneDlg dlg(ModelHost().GetDialogParent());
        dlg.SetPoints(doc->m_points);
        dlg.SelectPoints(doc->m_elevationViewPoints[0], doc->m_elevationViewPoints[1]);
        if (dlg.DoModal() != platform::kIdOk)
            return;
        dlg.GetPoints(doc->m_elevationViewPoints[0], doc->m_elevationViewPoints[1]);
        // Kept before SetViewMode can change the mode, because the choice of redraw at the end
        // depends on the mode the command started in.
        const bool wasMap = m_viewMode == kMap2D;
        // The first angle of -90 tips the view to a horizontal line of sight, and the dialog's
        // kappa turns it about the vertical. Inertia is stopped next, as a rotation still running
        // would carry the view away from this direction.
        m_viewAngles = {-90.0, 0.0, dlg.GetKappa() * kDegreesPerRadian};
        m_bInertia = 0;
        m_bFitPending = 1;
        if (!wasMap)
            SetViewMode(kMap2D);
        m_bRebuild = 1;
        if (wasMap)
            doc->UpdateAllViews(nullptr);
        else
            Repaint();
    });
    OnUpdateCommand(kIdElevationView, [this](platform::CmdUI& ui) {
        ui.Enable(m_viewMode != kDeviceView && !IsCameraView());
    });
    // The device view sets up its sphere guide, the other modes their plane or box grid;
    // the camera view has no grid.
    OnCommand(kIdGridSetup, [this] {
        if (!GetDocument() || IsCameraView())
            return;
        // The two dialogs edit different fields but share m_bAutoGridStep, so switching the
        // automatic step in one mode also switches it in the other. Values are read back after OK
        // only, and the rebuild and the new fit below then serve both branches.
        if (m_viewMode == kDeviceView) {
            CSetGridDlg3 dlg(ModelHost().GetDialogParent());
            dlg.SetValues(m_sphereStep, m_sphereLabelEvery, m_bAutoGridStep, m_sphereRadius);
            if (dlg.DoModal() != platform::kIdOk)
                return;
            dlg.GetValues(m_sphereStep, m_sphereLabelEvery, m_bAutoGridStep, m_sphereRadius);
        } else {
            CSetGridDlg dlg(ModelHost().GetDialogParent());
            dlg.SetValues(m_gridStep, m_gridDivisions, m_bAutoGridStep);
            if (dlg.DoModal() != platform::kIdOk)
                return;
            dlg.GetValues(m_gridStep, m_gridDivisions, m_bAutoGridStep);
        }
        m_bRebuild = 1;
        m_bFitPending = 1;
        Repaint();
    });
    OnUpdateCommand(kIdGridSetup,
                    [this](platform::CmdUI& ui) { ui.Enable(GetDocument() && !IsCameraView()); });
    OnCommand(kIdPointSize, [this] {
        const AppSettings* s = GetHost().Settings();
        CPtSizeDlg dlg(ModelHost().GetDialogParent());
        // Without settings the dialog keeps the sizes it was constructed with. The settings
        // pointer is const, so the new sizes go back through the host's StorePointSizes.
        if (s) {
            dlg.m_nSize = s->ptSizeOfPtCld;
            dlg.m_nPreviewSize = s->ptSizeOfPtCldPreview;
            dlg.m_nSelectedSize = s->ptSizeOfPtCldSelected;
        }
        if (dlg.DoModal() != platform::kIdOk)
            return;
        GetHost().StorePointSizes(dlg.m_nSize, dlg.m_nPreviewSize, dlg.m_nSelectedSize);
        Repaint();
    });
    OnUpdateCommand(kIdPointSize, [](platform::CmdUI& ui) { ui.Enable(true); });
    // The value 3 of zoomTool means panning, 1 the stepped zoom and 2 the zoom area. One integer
    // holds all three, so choosing one tool drops the other, and choosing the active tool again
    // returns to 0.
    OnCommand(kIdPan, [this] {
        UI().zoomTool = UI().zoomTool == 3 ? 0 : 3;
        Repaint();
    });
    // This update handler also changes state: while an area tool is active it resets zoomTool to
    // 0, which ends the stepped zoom and the zoom area as well as panning. Removing it as mere
    // display code would let a zoom tool stay on beside an area tool.
    OnUpdateCommand(kIdPan, [this](platform::CmdUI& ui) {
        if (IsAreaToolActive()) {
            UI().zoomTool = 0;
            ui.Enable(false);
        }
        ui.SetCheck(UI().zoomTool == 3 ? 1 : 0);
    });
    OnCommand(kIdZoomTool, [this] { ToggleZoomTool(1); });
    OnUpdateCommand(kIdZoomTool,
                    [this](platform::CmdUI& ui) { ui.SetCheck(UI().zoomTool == 1 ? 1 : 0); });
    OnCommand(kIdZoomArea, [this] { ToggleZoomTool(2); });
    OnUpdateCommand(kIdZoomArea,
                    [this](platform::CmdUI& ui) { ui.SetCheck(UI().zoomTool == 2 ? 1 : 0); });
    // Arms a single click. OnLButtonDown clears the switch after the next focusing click, whether
    // or not that click hit something; choosing the command again before then disarms it.
    OnCommand(kIdFocusToObject, [this] { UI().focusToObject = UI().focusToObject ? 0 : 1; });
    OnUpdateCommand(kIdFocusToObject, [this](platform::CmdUI& ui) {
        ui.SetCheck(UI().focusToObject ? 1 : 0);
        ui.Enable(m_viewMode != kDeviceView);
    });
    OnCommand(kIdClipOnOff, [this] { OnClipOnOff(); });
    OnUpdateCommand(kIdClipOnOff, [this](platform::CmdUI& ui) {
        ui.SetCheck(GetDocument() && GetDocument()->m_areaClipState != 0 ? 1 : 0);
    });
    // The state m_areaClipState is 0 for no area clip, 1 for the square and 2 for the polygon, and
    // the On/Off command shows its check for each value but 0. The volume clip below has its own
    // field, m_clipVolumeMode, so both kinds can be set at the same time.
    OnCommand(kIdClipSquare, [this] { OnClipArea(1); });
    OnUpdateCommand(kIdClipSquare, [this](platform::CmdUI& ui) {
        ui.SetCheck(GetDocument() && GetDocument()->m_areaClipState == 1 ? 1 : 0);
    });
    OnCommand(kIdClipPolygon, [this] { OnClipArea(2); });
    OnUpdateCommand(kIdClipPolygon, [this](platform::CmdUI& ui) {
        ui.SetCheck(GetDocument() && GetDocument()->m_areaClipState == 2 ? 1 : 0);
    });
    OnCommand(kIdClipAreaClear, [this] { OnClipAreaClear(); });
    OnCommand(kIdClip3DArea, [this] { OnClipVolume(1); });
    OnUpdateCommand(kIdClip3DArea, [this](platform::CmdUI& ui) {
        ui.SetCheck(GetDocument() && GetDocument()->m_clipVolumeMode == 1 ? 1 : 0);
    });
    OnCommand(kIdClipSlice, [this] { OnClipVolume(2); });
    OnUpdateCommand(kIdClipSlice, [this](platform::CmdUI& ui) {
        ui.SetCheck(GetDocument() && GetDocument()->m_clipVolumeMode == 2 ? 1 : 0);
    });
    OnMessage(kMsgClipChanged, [this](platform::WParam, platform::LParam) {
        if (GetDocument()) {
            TakeClipWindowVolume();
            UpdateClipPlanes();
            Repaint();
        }
        return platform::LResult(0);
    });
}

// Pressing the button of the active tool gives 0, any other replaces it: with 1 active, tool 1
// leads to 0 and tool 2 leads to 2.
void CGLView::ToggleZoomTool(int tool) {
    UI().zoomTool = UI().zoomTool == tool ? 0 : tool;
    Repaint();
}

// True while the mouse belongs to drawing an area, be it one of the tools 2, 3 and 17 or an area
// clip in state 1 or 2. The wheel, drag navigation, the right-button zoom and the start of inertia
// all hold back then, so a new area tool that needs the mouse must be added here.
bool CGLView::IsAreaToolActive() const {
    const int tool = ToolMode();
    const CMensuraDoc* doc = GetDocument();
    const int clip = doc ? doc->m_areaClipState : 0;
    return tool == 2 || tool == 3 || tool == 17 || clip == 1 || clip == 2;
}

// The leading :: reaches the free function, which takes the mode's limits from m_viewMode. Without
// it the name would resolve to this member, which has no second parameter.
void CGLView::ClampZoom(double& zoom) const {
    ::ClampZoom(zoom, m_viewMode);
}

// The step is taken on the scale the user sees, and dividing by the fit scale turns the result
// back into m_zoom. A fit scale of zero or less cannot serve as divisor, so the call then leaves
// the zoom alone.
void CGLView::ZoomInStep() {
    if (m_fitScale <= 0.0)
        return;
    m_zoom = ZoomInScale(ShownScale(m_zoom, m_fitScale)) / m_fitScale;
    ClampZoom(m_zoom);
    Repaint();
}

void CGLView::ZoomOutStep() {
    if (m_fitScale <= 0.0)
        return;
    m_zoom = ZoomOutScale(ShownScale(m_zoom, m_fitScale)) / m_fitScale;
    ClampZoom(m_zoom);
    Repaint();
}

void CGLView::GetViewAngles(std::vector<double>& angles) const {
    angles.assign(m_viewAngles.begin(), m_viewAngles.end());
}

// Asks whether the view angles may change and, in the 2D map, also prepares for the change: it can
// show messages, hide the ortho images and end tools. Call it only when the change follows
// directly. The device and camera views refuse; the other modes besides the map agree without
// touching anything.
bool CGLView::CanChangeView() {
    if (m_viewMode == kDeviceView || IsCameraView())
        return false;
    if (m_viewMode != kMap2D)
        return true;
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    // Tool 19 refuses with a message before anything has been altered, so the tool and the display
    // stay as they were.
    if (ToolMode() == 19) {
        platform::ShowMessage(platform::LoadString(kIdsCannotRotate, kNavigationTexts));
        return false;
    }
    // The ortho images give way to the TINs, so the map is not left without a surface. Cancel
    // returns before any field is written; the switches below change after consent or when no
    // ortho image was shown.
    if (doc->m_showOrthoImages) {
        if (platform::ShowMessage(platform::LoadString(kIdsOrthoHidden, kNavigationTexts), {},
                                  platform::PromptButtons::OkCancel) ==
            platform::PromptAnswer::Cancel)
            return false;
        doc->m_showTins = 1;
    }
    doc->m_showOrthoImages = 0;
    UI().zoomTool = 0;
    if (ToolMode() == 12)
        SetToolMode(0);
    return true;
}

// The document is tested before CanChangeView, because that call may put a question to the user
// and change the display. In the map the contents must be rebuilt for the new direction, with the
// extent flag cleared; the other modes need just the fit and a repaint.
void CGLView::SetStandardView(double x, double y, double z) {
    if (!GetDocument() || !CanChangeView())
        return;
    const bool map = m_viewMode == kMap2D;
    m_viewAngles = {x, y, z};
    m_bInertia = 0;
    m_bFitPending = 1;
    if (map) {
        m_bRebuild = 1;
        m_bRebuildExtent = 0;
    }
    Repaint();
}

// ---- mouse

void CGLView::OnMouseMove(unsigned flags, platform::Point point) {
    if (!GetDocument())
        return;
    (flags & platform::MK_CONTROL) ? m_mouse.SetCtrl() : m_mouse.ClearCtrl();
    (flags & platform::MK_SHIFT) ? m_mouse.SetShift() : m_mouse.ClearShift();
    // With no button held and no vertex taken yet (state 0), the vertex tool follows the hovering
    // mouse. As soon as a button is down the move goes to the branches below, so the view can
    // still be dragged.
    if (ToolMode() == kMoveVertexTool && GetDocument()->m_moveVertexState == 0 &&
        !(flags & (platform::MK_LBUTTON | platform::MK_RBUTTON | platform::MK_MBUTTON))) {
        SetEditVertex(point);
    } else if (IsAreaToolActive() || m_bToolClick) {
        // Only the rubber rectangle follows a held left button.
        if ((flags & platform::MK_LBUTTON) && m_rubberPolygon.GetCount() >= 1 &&
            (AreaTool() == 2 || AreaTool() == 11)) {
            // Copied by value, since RemoveAll destroys the vertex the pointer refers to. The
            // rectangle is then rebuilt from its fixed corner: a press at (10, 20) and a move to
            // (50, 60) give (10, 20), (10, 60), (50, 60), (50, 20).
            const CVertex first = *m_rubberPolygon.GetVertex(0);
            m_rubberPolygon.RemoveAll();
            m_rubberPolygon.AddVertex(first);
            m_rubberPolygon.AddVertex(CVertex(first.x, point.y, 0.0));
            m_rubberPolygon.AddVertex(CVertex(point.x, point.y, 0.0));
            m_rubberPolygon.AddVertex(CVertex(point.x, first.y, 0.0));
            m_rubberPolygon.SetClosed();
            Repaint();
        }
    } else {
        DragNavigate(flags, point);
    }
    // Stored after the branches, because DragNavigate measures its movement from the previous
    // point. It is stored for the area tools too, so a later drag does not start with a jump.
    m_mouse.SetLastPoint(point.x, point.y);
}

void CGLView::DragNavigate(unsigned flags, platform::Point point) {
    const GLDragKind kind =
        DragKindOf((flags & platform::MK_LBUTTON) != 0, (flags & platform::MK_RBUTTON) != 0,
                   (flags & platform::MK_MBUTTON) != 0, m_viewMode);
    if (kind == kDragNone)
        return;
    // A negative last coordinate counts as no position: the movement stays 0 and the view does not
    // leap on the first event.
    int dx = 0, dy = 0;
    if (m_mouse.lastX >= 0 && m_mouse.lastY >= 0) {
        dx = point.x - m_mouse.lastX;
        dy = point.y - m_mouse.lastY;
    }
    // The latest movement is kept for OnRButtonUp, which decides from it whether the rotation runs
    // on. Zoom and pan store the vertical part with its sign turned, so that upward is positive.
    m_inertiaDx = float(dx);
    m_inertiaDy = float(dy);
    switch (kind) {
        case kDragZoom:
            if (IsCameraView()) {
                ZoomImageRect(m_imageRect, m_imageZoom, 1.0 + 0.05 * -dy, false, 0, 0,
                              m_viewport[2] / 2.0, m_viewport[3] / 2.0);
            } else {
                // Each pixel multiplies the zoom by 1.01, upward enlarging: 10 pixels up give
                // about 1.105, 10 down about 0.905. Being a power, the way back undoes the way
                // there, unless the clamp has cut in between.
                m_zoom *= std::pow(1.01, -dy);
                ClampZoom(m_zoom);
            }
            m_inertiaDy = float(-dy);
            break;
        case kDragPan:
            if (IsCameraView()) {
                m_imageRect.left += dx;
                m_imageRect.right += dx;
                m_imageRect.top += dy;
                m_imageRect.bottom += dy;
            } else {
                // Dividing by the zoom keeps the model under the cursor at every scale: 30 pixels
                // at zoom 2 shift the eye offset by 15. The y sign turns because window y grows
                // downward.
                m_eyeOffset.x += dx / m_zoom;
                m_eyeOffset.y += -dy / m_zoom;
            }
            m_inertiaDy = float(-dy);
            break;
        case kDragRotate:
            RotateByDrag(m_viewAngles, dx, dy, m_zoom, m_viewMode, m_nRotationAxis);
            if (m_viewMode == kMap2D) {
                m_bRebuild = 1;
                m_bRebuildExtent = 0;
            }
            break;
        default:
            break;
    }
    // The rubber polygon is held in window points, so after panning or zooming the map it would
    // lie over different ground. It is dropped instead.
    if (m_viewMode == kMap2D && kind != kDragRotate)
        m_rubberPolygon.RemoveAll();
    Repaint();
}

// Returns false when the wheel is left to others, true when it is used up, also for a delta of 0.
// Just the sign of delta counts, so 120 and 240 both give one factor of 1.1. The pointer's
// position is ignored: the camera image zooms about the middle of the viewport.
bool CGLView::OnMouseWheel(unsigned, int delta, platform::Point) {
    if (!GetDocument() || IsAreaToolActive())
        return false;
    if (delta == 0)
        return true;
    if (IsCameraView()) {
        ZoomImageRect(m_imageRect, m_imageZoom, delta > 0 ? 1.1 : 1.0 / 1.1, false, 0, 0,
                      m_viewport[2] / 2.0, m_viewport[3] / 2.0);
    } else {
        m_zoom = delta > 0 ? m_zoom * 1.1 : m_zoom / 1.1;
        ClampZoom(m_zoom);
    }
    Repaint();
    return true;
}

// The press point becomes the last point, so the first move of the drag measures from here and not
// from an older position.
void CGLView::OnMButtonDown(unsigned, platform::Point point) {
    if (!GetDocument())
        return;
    setFocus(Qt::MouseFocusReason);
    m_mouse.SetMiddleDown();
    m_mouse.SetLastPoint(point.x, point.y);
}

void CGLView::OnMButtonUp(unsigned, platform::Point) {
    if (!GetDocument())
        return;
    m_mouse.ClearMiddleDown();
    if (IsCameraView())
        Repaint();
}

void CGLView::OnRButtonDown(unsigned flags, platform::Point point) {
    if (!GetDocument())
        return;
    setFocus(Qt::MouseFocusReason);
    m_mouse.SetRightDown();
    m_mouse.SetLastPoint(point.x, point.y);
    (flags & platform::MK_CONTROL) ? m_mouse.SetCtrl() : m_mouse.ClearCtrl();
    (flags & platform::MK_SHIFT) ? m_mouse.SetShift() : m_mouse.ClearShift();
    // A new press stops a rotation still running and clears the old movement. Without this a plain
    // right click would find the last drag's values in OnRButtonUp and could start the rotation
    // again.
    m_inertiaDx = m_inertiaDy = 0.0f;
    m_bInertia = 0;
    // With the Zoom tool the right button zooms out where the left one zooms in: factor 0.5
    // against 2.0 in the camera view, a scale step in the others. The return keeps the same press
    // from also ending a tool below.
    if (UI().zoomTool == 1 && !IsAreaToolActive()) {
        if (IsCameraView()) {
            ZoomImageRect(m_imageRect, m_imageZoom, 0.5, false, 0, 0, m_viewport[2] / 2.0,
                          m_viewport[3] / 2.0);
            Repaint();
        } else {
            if (m_viewMode == kMap2D)
                m_rubberPolygon.RemoveAll();
            ZoomOutStep();
        }
        return;
    }
    if (ToolMode() == kTinCutTool) {
        EndTinCut();
        return;
    }
    // The area tools end or finish on the right button.
    switch (AreaTool()) {
        // Tool 2 is abandoned with its rectangle and replaced by tool 1, whereas tools 3 and 12
        // take the right button as the end of their polygon.
        case 2:
            m_rubberPolygon.RemoveAll();
            SetToolMode(1);
            Repaint();
            break;
        case 3:
        case 12:
            RubberFinishPolygon();
            break;
        default:
            break;
    }
}

void CGLView::OnRButtonUp(unsigned, platform::Point point) {
    if (!GetDocument())
        return;
    m_mouse.ClearRightDown();
    m_mouse.SetLastPoint(point.x, point.y);
    // The decision rests on the movement of the last mouse event, not on the whole drag. If no
    // rotation starts, the movement is zeroed so that it cannot serve later.
    if (StartsInertia(m_inertiaDx, m_inertiaDy, m_viewMode) && !IsAreaToolActive()) {
        m_bInertia = 1;
    } else {
        m_inertiaDx = m_inertiaDy = 0.0f;
        m_bInertia = 0;
    }
}

void CGLView::OnLButtonDown(unsigned flags, platform::Point point) {
    if (!GetDocument())
        return;
    setFocus(Qt::MouseFocusReason);
    m_mouse.SetLeftDown();
    (flags & platform::MK_CONTROL) ? m_mouse.SetCtrl() : m_mouse.ClearCtrl();
    (flags & platform::MK_SHIFT) ? m_mouse.SetShift() : m_mouse.ClearShift();
    m_mouse.SetLastPoint(point.x, point.y);
    m_mouse.SetDownPoint(point.x, point.y);
    m_inertiaDx = m_inertiaDy = 0.0f;
    m_bInertia = 0;
    // The first match takes the press: focusing, then an area tool, then the zoom tools, and last
    // the tool's own click. Ctrl focuses in each mode but the device view, where Ctrl-clicks turn
    // the instrument. The result of FocusToObjectAt is not looked at, so a miss disarms the
    // command too.
    if (m_viewMode != kDeviceView && (UI().focusToObject || m_mouse.ctrlDown)) {
        FocusToObjectAt(point);
        UI().focusToObject = 0;
        return;
    }
    if (AreaTool() != 0) {
        RubberPress(point);
        return;
    }
    if (UI().zoomTool == 1) {
        if (IsCameraView()) {
            ZoomImageRect(m_imageRect, m_imageZoom, 2.0, false, 0, 0, m_viewport[2] / 2.0,
                          m_viewport[3] / 2.0);
            Repaint();
        } else {
            if (m_viewMode == kMap2D)
                m_rubberPolygon.RemoveAll();
            ZoomInStep();
        }
        return;
    }
    // The press is used up here so that it does not place a point with the current tool; whatever
    // follows comes from the mouse moves and the release.
    if (UI().zoomTool == 2 || UI().zoomTool == 3)
        return;
    DispatchToolClick(flags, point);
}

void CGLView::OnLButtonUp(unsigned, platform::Point point) {
    if (!GetDocument())
        return;
    m_mouse.leftDown = 0;
    if (AreaTool() == 2 || AreaTool() == 11)
        RubberRelease(point);
    m_bToolClick = 0;
    m_mouse.SetLastPoint(point.x, point.y);
}

// Forgets the held buttons when the pointer leaves, so that a release happening elsewhere does not
// leave one marked as down.
void CGLView::OnMouseLeave() {
    m_mouse.Reset();
    m_bToolClick = 0;
}

void CGLView::OnKillFocus() {
    m_bInertia = 0;
    m_bRefining = 0;
}

void CGLView::OnKeyDown(unsigned key, unsigned, unsigned) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    switch (key) {
        case platform::VK_BACK:
            RemoveLastPolylineVertex();
            break;
        // The arrow keys turn the model while the view has the focus, as the rotation
        // buttons do; the frame's other windows keep them.
        case platform::VK_DOWN:
            OnCmdMsg(kIdOmegaPlus, nullptr);
            break;
        case platform::VK_UP:
            OnCmdMsg(kIdOmegaMinus, nullptr);
            break;
        case platform::VK_LEFT:
            OnCmdMsg(kIdKappaPlus, nullptr);
            break;
        case platform::VK_RIGHT:
            OnCmdMsg(kIdKappaMinus, nullptr);
            break;
        // The rubber polygon and the inertia belong to the view and are cleared here; the document
        // then ends its tool. The view's own cloud selection is cleared after that, and one
        // repaint shows the whole result.
        case platform::VK_ESCAPE:
            m_rubberPolygon.RemoveAll();
            m_bInertia = 0;
            doc->EndCurrentTool();
            // Ending the tool clears the selection, also of the clouds this view holds.
            if (m_pCloudSet && m_pCloudSet->GetSelectedCount() > 0)
                m_pCloudSet->SelectBlock(-1, 0xFFFFFFFFu, false);
            Repaint();
            break;
        default:
            // The key's distance from '1' is the index into the table: '4' gives 3 and so
            // kIdStep8. The range test keeps the index within the six entries.
            if (key >= '1' && key <= '6') {
                static constexpr unsigned kSteps[] = {kIdStep1, kIdStep2,  kIdStep4,
                                                      kIdStep8, kIdStep16, kIdStep32};
                OnPointCloudResolution(kSteps[key - '1']);
            }
            break;
    }
}

// Picks the cursor in nearly the same order of precedence in which OnLButtonDown hands out the
// press, so the shape announces what a click will do. A held button overrides the tool's own shape
// in the first two cases. The result 0 means that the view asks for no special cursor.
unsigned CGLView::CursorResource() const {
    const bool middle = m_mouse.middleDown != 0, right = m_mouse.rightDown != 0,
               left = m_mouse.leftDown != 0;
    if (UI().focusToObject || m_mouse.ctrlDown)
        return middle ? kCursorMiddle : right ? kCursorDrag : kCursorFocus;
    if (UI().zoomTool == 1)
        return middle ? kCursorMiddle : (left || right) ? kCursorDrag : kCursorZoom;
    if (IsAreaToolActive()) {
        const CMensuraDoc* doc = GetDocument();
        if (ToolMode() == 17)
            return kCursorCutLine;
        if (ToolMode() == 0 && doc && (doc->m_areaClipState == 1 || doc->m_areaClipState == 2))
            return kCursorClipArea;
        return 0;
    }
    if (middle)
        return kCursorMiddle;
    if (left || right)
        return kCursorDrag;
    return UI().zoomTool == 3 ? kCursorPan : 0;
}

bool CGLView::OnSetCursor(unsigned hitTest) {
    if (hitTest != 1 || !GetDocument())
        return false;
    const unsigned id = CursorResource();
    // No special cursor: the surface gives up the one set earlier, and false leaves the choice to
    // the caller. Without the unset the last tool's cursor would stay on the surface.
    if (id == 0) {
        if (surface())
            surface()->unsetCursor();
        return false;
    }
    platform::Cursor c = platform::LoadCursor(id);
    if (c.resource_id() == 0) {
        // A program without the cursor pictures shows the nearest standard shapes.
        Qt::CursorShape shape = Qt::ArrowCursor;
        switch (id) {
            case kCursorFocus:
                shape = Qt::PointingHandCursor;
                break;
            case kCursorMiddle:
                shape = Qt::SizeVerCursor;
                break;
            case kCursorDrag:
                shape = Qt::ClosedHandCursor;
                break;
            case kCursorPan:
                shape = Qt::OpenHandCursor;
                break;
            default:
                shape = Qt::CrossCursor;
                break;
        }
        c = platform::Cursor(shape);
    }
    // The native surface shows the cursor over the view; the widget keeps it for the rest.
    setCursor(c.qt());
    if (surface())
        surface()->setCursor(c.qt());
    platform::SetCursor(c);
    return true;
}

// ---- Focus to Object

bool CGLView::FocusToObjectAt(platform::Point point) {
    // The camera image has no model point to aim at, so the image itself is shifted until the
    // clicked spot is central: in an 800 by 600 viewport a click at (200, 150) moves it by (200,
    // 150).
    if (IsCameraView()) {
        const double dx = m_viewport[2] / 2.0 - point.x, dy = m_viewport[3] / 2.0 - point.y;
        m_imageRect.left += dx;
        m_imageRect.right += dx;
        m_imageRect.top += dy;
        m_imageRect.bottom += dy;
        Repaint();
        return true;
    }
    CXYZ hit;
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    bool found = false;
    // The order is a ranking: points, cloud points, polyline vertices, polyline sides, then the
    // TIN surface. The first kind with a hit wins, even if a later kind has something closer to
    // the cursor.
    for (int kind : {1, 5, 2, 3, 0})
        if (SnapToObject(point, kind, type, object, part, f1, f2, hit)) {
            found = true;
            break;
        }
    if (!found)
        return false;
    // The hit becomes the origin of the view's coordinates, and the zeroed eye offset brings it to
    // the middle. Window positions are computed relative to m_origin, so the planes of an active
    // clip volume are renewed after the move.
    m_origin.Set(hit.x, hit.y, hit.z);
    m_eyeOffset.x = m_eyeOffset.y = 0.0;
    if (GetDocument()->m_clipVolumeMode != 0)
        UpdateClipPlanes();
    Repaint();
    return true;
}
