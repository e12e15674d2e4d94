// The map view's commands that are not mouse tools: the view directions, the angle, grid,
// scale and displayed-items dialogs, Select All and Delete, the messages of the document
// and the tool windows, and the routines that print the map from the model view.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "dialogs/display_dlgs.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/param_dlgs.h"
#include "dialogs/view_setup_dlgs.h"
#include "model/doc/displayed_items.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "views/gdi3d/map_view.h"
#include "views/geometry/map_tools.h"

namespace {

constexpr platform::StringEntry kCommandTexts[] = {
    {C3DView::kIdsScaleRange, "Please input the numbers from 0.000001 to 1000000."},
};

// Only the scale range text lives in this file's table. Any other id goes to the view's LoadText,
// so both refusals of ApplyScaleEntry can be looked up here.
std::string CommandText(unsigned id) {
    if (id == C3DView::kIdsScaleRange)
        return platform::LoadString(id, kCommandTexts);
    return C3DView::LoadText(id);
}

// Six decimals are kept, so a zoom of 1/500 reads "0.002000" and 1/30000 reads "0.000033".
// InputScale parses these texts back, so digits beyond the sixth do not survive the dialog.
std::string FormatLf(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", v);
    return text;
}

constexpr double kRadiansToDegrees = 180.0 / M_PI;

}  // namespace

void C3DView::BindToolCommands() {
    // The first argument indexes m_viewAngles (0 omega, 1 phi, 2 kappa). The second is only a
    // direction; the size of the step comes from the document.
    OnCommand(kIdKappaMinus, [this] { RotateBy(2, -1.0); });
    OnCommand(kIdKappaPlus, [this] { RotateBy(2, 1.0); });
    OnCommand(kIdOmegaMinus, [this] { RotateBy(0, -1.0); });
    OnCommand(kIdOmegaPlus, [this] { RotateBy(0, 1.0); });
    OnCommand(kIdPhiMinus, [this] { RotateBy(1, -1.0); });
    OnCommand(kIdPhiPlus, [this] { RotateBy(1, 1.0); });
    // Same angles as the ground plan below, but without the fit, so a reset keeps the current
    // zoom.
    OnCommand(kIdResetAngles, [this] { SetViewAngles(0, 0, 0, false); });
    OnCommand(kIdGroundPlan, [this] { SetViewAngles(0, 0, 0, true); });
    // An omega of -90 tips the plan into an elevation; the two side views add a quarter turn of
    // kappa to it.
    OnCommand(kIdFrontView, [this] { SetViewAngles(-90, 0, 0, true); });
    OnCommand(kIdRightSideView, [this] { SetViewAngles(-90, 0, -90, true); });
    OnCommand(kIdLeftSideView, [this] { SetViewAngles(-90, 0, 90, true); });
    OnCommand(kIdAngles, [this] { OnAngles(); });
    OnCommand(kIdElevationView, [this] { OnElevationView(); });
    OnCommand(kIdGridSetup, [this] { OnGridSetup(); });
    OnCommand(kIdMagnification, [this] { InputScale(); });
    OnCommand(kIdDisplayedItems, [this] { OnDisplayedItems(); });
    OnCommand(kIdSelectAll, [this] { OnSelectAll(); });
    OnUpdateCommand(kIdSelectAll, [this](platform::CmdUI& ui) { OnUpdateSelectAll(ui); });
    OnCommand(kIdDelete, [this] { DeleteSelection(); });
    OnUpdateCommand(kIdDelete, [this](platform::CmdUI& ui) { OnUpdateDelete(ui); });
    // The zoom tools switch on, or off when they are on already.
    for (const auto& [id, tool] :
         {std::pair{kIdZoom, kZoomToolZoom}, std::pair{kIdZoomArea, kZoomToolArea},
          std::pair{kIdPan, kZoomToolPan}}) {
        // The init capture copies the structured binding, which a lambda cannot capture by name
        // before C++20. With pan (3) on, its command sets 0; with zoom (1) on, it sets 3.
        OnCommand(id, [this, tool = tool] {
            SetZoomTool(ZoomTool() == tool ? 0 : tool);
            m_bRectDrag = 0;
            if (tool == kZoomToolPan)
                if (CMensuraDoc* doc = GetDocument())
                    doc->RefreshAllViews(nullptr, 0, nullptr);
        });
        OnUpdateCommand(id, [this, tool = tool](platform::CmdUI& ui) {
            ui.SetCheck(ZoomTool() == tool ? 1 : 0);
        });
    }
    // Always enabled while the map is in the command route.
    for (unsigned id :
         {kIdFullDisplay, kIdGroundPlan, kIdFrontView, kIdRightSideView, kIdLeftSideView, kIdAngles,
          kIdElevationView, kIdGridSetup, kIdMagnification, kIdDisplayedItems, kIdPrintWithSetup,
          kIdFilePrint, kIdFilePrintPreview})
        OnUpdateCommand(id, [](platform::CmdUI&) {});
    // Adapts a plain function to the message signature: both parameters are dropped and the answer
    // is 0. The function is moved into the handler because it must outlive this call.
    const auto message = [this](unsigned id, std::function<void()> f) {
        OnMessage(id, [f = std::move(f)](platform::WParam, platform::LParam) {
            f();
            return platform::LResult(0);
        });
    };
    message(kMsgPointPicked, [this] {
        if (CMensuraDoc* doc = GetDocument())
            doc->OnViewPointPicked();
    });
    message(kMsgEndTool, [this] {
        if (CMensuraDoc* doc = GetDocument()) {
            doc->EndCurrentTool();
            Invalidate(true);
        }
    });
    message(kMsgSnapDialog, [this] {
        if (CMensuraDoc* doc = GetDocument())
            doc->OnSnapSetting();
    });
    message(kMsgRemoveRubber, [this] {
        DrawPolylineRubberBand();
        DrawRubberLine();
    });
    message(kMsgCopyAngles, [this] { CopyGLViewAngles(); });
}

// ---- view directions

bool C3DView::PrepareViewChange() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    // Callers run this before they store new angles and stop when it returns false, which happens
    // only without a document and before anything has changed.
    SetZoomTool(0);
    if (ToolMode() == kToolOrthoPreview)
        doc->EndCurrentTool();
    // A tool polygon of three or more vertices also serves as the print area, so changing the
    // direction of view drops that area too.
    m_toolPolyline.RemoveAll();
    m_toolPolyline.SetOpen();
    // The view's copies are rotated by the view angles, so they are stale once the caller sets new
    // ones. This only raises the flag; the caller still has to mark the back buffer and ask for a
    // paint.
    m_bRebuildData = 1;
    return true;
}

void C3DView::NormalizeAngle(double& angle) {
    angle = NormalizeMapAngle(angle);
}

void C3DView::RotateBy(int axis, double sign) {
    if (!PrepareViewChange())
        return;
    // With an interval of 5 and a sign of -1, an angle of 30 becomes 25. No fit is requested, so
    // the zoom stays as it is.
    m_viewAngles[size_t(axis)] += sign * GetDocument()->m_rotationInterval;
    // All three angles are folded, not just the turned one, because OnAngles may have left typed
    // values outside the usual range.
    for (double& a : m_viewAngles)
        NormalizeAngle(a);
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::SetViewAngles(double omega, double phi, double kappa, bool fit) {
    if (!PrepareViewChange())
        return;
    m_viewAngles = {omega, phi, kappa};
    // Without fit the flag is left alone rather than cleared, so a fit that is already pending
    // still takes place.
    if (fit)
        m_bFitPending = 1;
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::OnAngles() {
    if (!GetDocument())
        return;
    CSetAngleDlg dlg(ModelHost().GetDialogParent());
    dlg.m_dOmega = m_viewAngles[0];
    dlg.m_dPhi = m_viewAngles[1];
    dlg.m_dKappa = m_viewAngles[2];
    // PrepareViewChange runs only after OK, so cancelling keeps the zoom tool and the tool
    // polygon.
    if (dlg.DoModal() != platform::kIdOk || !PrepareViewChange())
        return;
    // Taken as typed: the next rotation folds them.
    m_viewAngles = {dlg.m_dOmega, dlg.m_dPhi, dlg.m_dKappa};
    m_bFitPending = 1;
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::OnElevationView() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CSetVPlaneDlg dlg(ModelHost().GetDialogParent());
    dlg.SetPoints(doc->m_points);
    dlg.SelectPoints(doc->m_elevationViewPoints[0], doc->m_elevationViewPoints[1]);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // The chosen pair is kept in the document, so the next opening of the dialog starts with the
    // same two points.
    dlg.GetPoints(doc->m_elevationViewPoints[0], doc->m_elevationViewPoints[1]);
    if (!PrepareViewChange())
        return;
    // The dialog gives kappa in radians, the view keeps degrees. A kappa of pi/2 becomes 90, which
    // gives the angles of the left side view.
    m_viewAngles = {-90.0, 0.0, dlg.GetKappa() * kRadiansToDegrees};
    for (double& a : m_viewAngles)
        NormalizeAngle(a);
    m_bFitPending = 1;
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::OnGridSetup() {
    if (!GetDocument())
        return;
    CSetGridDlg dlg(ModelHost().GetDialogParent());
    dlg.SetValues(m_dGridStep, m_nGridLabelEvery, m_bGridAuto);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    dlg.GetValues(m_dGridStep, m_nGridLabelEvery, m_bGridAuto);
    // The layout reserves bands for the grid labels, so a changed grid needs a new fit. The
    // rotated data copies stay valid and are not flagged.
    m_bFitPending = 1;
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

// ---- scale

unsigned C3DView::ApplyScaleEntry(double denominator, double factor) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return kIdsMagnificationTooLarge;
    // Both entries must pass, though the zoom is taken from the denominator alone. The test has to
    // come before the division below.
    if (!IsScaleEntryInRange(denominator) || !IsScaleEntryInRange(factor))
        return kIdsScaleRange;
    // A denominator of 500 asks for a zoom of 0.002. Clamping is off, so a zoom that cannot be
    // laid out is refused instead of being reduced silently.
    if (!SetZoom(1.0 / denominator, false, false))
        return kIdsMagnificationTooLarge;
    // InputScale offers this remembered zoom the next time, in preference to the view's own.
    doc->m_dPrintZoom = m_dZoom;
    m_bRebuildData = 1;
    m_bRedrawBitmap = 1;
    Invalidate(true);
    return 0;
}

bool C3DView::InputScale() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    // A print zoom at or near zero counts as not set. With 0 there and a view zoom of 0.01, the
    // dialog opens with "0.010000" and "100.000000".
    const double a = doc->m_dPrintZoom > 1e-12 ? doc->m_dPrintZoom : m_dZoom;
    CSetRatioDlg dlg(ModelHost().GetDialogParent());
    dlg.m_strMagnification = FormatLf(a);
    dlg.m_strDenominator = FormatLf(a != 0.0 ? 1.0 / a : 0.0);
    // The same dialog object is shown again after each refusal, until an entry is taken or the
    // user cancels.
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        // Text that is not a number gives 0 here, without an error of its own, and is left to the
        // range test of ApplyScaleEntry.
        const double d = std::strtod(dlg.m_strDenominator.c_str(), nullptr);
        const double f = std::strtod(dlg.m_strMagnification.c_str(), nullptr);
        const unsigned refused = ApplyScaleEntry(d, f);
        if (refused == 0)
            return true;
        platform::ShowMessage(CommandText(refused));
    }
}

// ---- displayed items, Select All, Delete

void C3DView::OnDisplayedItems() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The tool ends before the dialog opens, so it stays ended even when the user cancels.
    doc->EndCurrentTool();
    CSetDisp3DViewDlg dlg(ModelHost().GetDialogParent());
    dlg.m_nViewKind = CSetDisp3DViewDlg::kGdi3D;
    FillDisplayedItems(*doc, dlg, false);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    TakeDisplayedItems(*doc, dlg, false);
    // While the ortho image is switched on, each OK turns the map to the image's own angles, even
    // if it was on before. An image without pixels leaves the direction alone.
    if (dlg.m_bOrtho)
        if (const CMapImage* ortho = GetHost().OrthoImage(*doc); ortho && ortho->HasPixels())
            m_viewAngles = ortho->angles;
    m_bRedrawBitmap = 1;
    if (dlg.m_bCameras)
        doc->InvalidateGLViewData();
    doc->Invalidate3DViewData();
    doc->UpdateAllViews(nullptr, 0, nullptr);
}

void C3DView::OnSelectAll() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // This is one of the three modes in which OnUpdateDelete enables Delete, so the selection can
    // be deleted right away.
    SetToolMode(kToolSelect1);
    doc->SelectAll();
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible()) {
        list->SyncSelection();
        list->FocusList();
    }
    RebuildViewData();
    Invalidate(true);
}

void C3DView::OnUpdateSelectAll(platform::CmdUI& ui) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Mode 1 is enough on its own, even with a zoom tool on. In any other mode the zoom tool must
    // be off and the document's tool idle: panning while measuring a distance disables the
    // command.
    ui.Enable((ZoomTool() == 0 && doc->IsToolIdle()) || ToolMode() == kToolSelect1);
}

void C3DView::DeleteSelection() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Deleting works from the selection, so the selection may be cleared only afterwards. The
    // point list is refilled last, from the reduced data.
    doc->DeleteSelected();
    doc->ClearSelection();
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible())
        list->FillList();
    m_bRebuildData = 1;
    m_bRedrawBitmap = 1;
    // All views are refreshed, not just this one, since the others show the same objects.
    doc->RefreshAllViews(nullptr, 0, nullptr);
}

void C3DView::OnUpdateDelete(platform::CmdUI& ui) {
    const int tool = ToolMode();
    ui.Enable(tool == kToolSelect1 || tool == kToolSelect2 || tool == kToolSelect3);
}

void C3DView::CopyGLViewAngles() {
    CMensuraDoc* doc = GetDocument();
    std::array<double, 3> angles{};
    if (!doc || !PrepareViewChange() || !GetHost().ModelViewAngles(*doc, angles))
        return;
    // Reached only when the host supplied angles; otherwise the map keeps its direction. No fit is
    // requested, so the zoom stays too.
    m_viewAngles = angles;
    for (double& a : m_viewAngles)
        NormalizeAngle(a);
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

void C3DView::ClearToolPolyline() {
    m_toolPolyline.RemoveAll();
    m_toolPolyline.SetOpen();
}

// ---- printing from the model view

bool C3DView::ChoosePrintArea() {
    // With fewer than three vertices there is no area to offer, so the question is skipped and
    // m_bWholeDrawing keeps its value.
    if (m_toolPolyline.GetCount() > 2) {
        CSelectPrintAreaDlg dlg(ModelHost().GetDialogParent());
        dlg.m_nChoice = 1;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        // Choice 0 prints the whole drawing; the preselected 1 clears the flag, which makes
        // IsPrintAreaActive true for this polygon.
        m_bWholeDrawing = dlg.m_nChoice == 0 ? 1 : 0;
    }
    return InputScale();
}

void C3DView::SetPrintArea(const CPolyline& polygon) {
    // Only the vertices are copied, and the turning to counter-clockwise acts on that copy, so the
    // caller's polygon stays unchanged.
    m_toolPolyline.vertices = polygon.vertices;
    m_toolPolyline.MakeCounterClockwise();
}

void C3DView::EndPrintRun() {
    if (!m_bCloseAfterPrint)
        return;
    // Cleared before the close, so a repeated call does nothing. The host closes this view as
    // well, so no member should be used after that call.
    m_bCloseAfterPrint = 0;
    CMensuraDoc* doc = GetDocument();
    if (doc)
        GetHost().CloseMapViews(doc);
}

// Whatever the parameter's name suggests, a nonzero show is passed on as the host's hide argument:
// nonzero hides the frames, 0 brings them back. Nothing happens unless m_bHideModelFrames was set.
void C3DView::HideModelFrames(int show, int all) {
    if (!m_bHideModelFrames)
        return;
    GetHost().HideModelFrames(GetDocument(), show != 0, all != 0);
    // Bringing the frames back ends the run: further calls do nothing until SetHideModelFrames
    // sets the flag again.
    if (!show)
        m_bHideModelFrames = 0;
}

// Needs a matching EnableFrameControls once printing is over, because the lock is on the main
// frame and not on this view.
void C3DView::DisableFrameControls() {
    GetHost().EnableFrameControls(false);
}

void C3DView::EnableFrameControls() {
    GetHost().EnableFrameControls(true);
}
