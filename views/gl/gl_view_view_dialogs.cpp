// The model view's dialogs that set what it shows and from where: the typed view angles,
// the typed display scale, the displayed items with their layers, and how many points and
// triangles are drawn while the view moves.
#include "dialogs/display_dlgs.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/param_dlgs.h"
#include "model/doc/displayed_items.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"
#include "views/gl/view_math.h"

// The four commands stay enabled even without a document, so a handler that needs one has to test
// for it itself.
void CGLView::BindViewDialogCommands() {
    OnCommand(kIdAngles, [this] { OnAngles(); });
    OnCommand(kIdInputScale, [this] { OnInputScale(); });
    OnCommand(kIdDisplayedItems, [this] { OnDisplayedItems(); });
    OnCommand(kIdPreviewSettings, [this] { OnPreviewSettings(); });
    for (unsigned id : {kIdAngles, kIdInputScale, kIdDisplayedItems, kIdPreviewSettings})
        OnUpdateCommand(id, [](platform::CmdUI& ui) { ui.Enable(true); });
}

void CGLView::OnAngles() {
    CSetAngleDlg dlg(ModelHost().GetDialogParent());
    dlg.m_dOmega = m_viewAngles[0];
    dlg.m_dPhi = m_viewAngles[1];
    dlg.m_dKappa = m_viewAngles[2];
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_viewAngles = {dlg.m_dOmega, dlg.m_dPhi, dlg.m_dKappa};
    m_bInertia = 0;
    UpdateGuides(false);
    // The 2D map needs its data rebuilt for the new angles, but not its extent. UpdateAllViews
    // takes the place of the Repaint below, which the map reaches only when there is no document.
    if (m_viewMode == kMap2D) {
        m_bRebuild = 1;
        m_bRebuildExtent = 0;
        if (CMensuraDoc* doc = GetDocument()) {
            doc->UpdateAllViews(nullptr);
            return;
        }
    }
    Repaint();
}

void CGLView::OnInputScale() {
    CDispScaleDlg dlg(ModelHost().GetDialogParent());
    dlg.m_dScale = ShownScale(m_zoom, m_fitScale);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // The typed scale is turned back into a zoom relative to the fit scale: 5 typed at a fit scale
    // of 2 gives a zoom of 2.5, which ClampZoom may still change. With a fit scale of zero or less
    // the division is skipped and the zoom stays as it was.
    if (m_fitScale > 0.0) {
        m_zoom = dlg.m_dScale / m_fitScale;
        ClampZoom(m_zoom);
    }
    Repaint();
}

void CGLView::OnDisplayedItems() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The running tool ends before the dialog opens, so it stays ended even if the user cancels.
    doc->EndCurrentTool();
    CSetDisp3DViewDlg dlg(ModelHost().GetDialogParent());
    dlg.m_nViewKind = CSetDisp3DViewDlg::kOpenGL;
    FillDisplayedItems(*doc, dlg, true);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    TakeDisplayedItems(*doc, dlg, true);
    // This extra invalidation is made only when cameras or panorama are switched on in the dialog;
    // the 3D view data is invalidated after each OK.
    if (dlg.m_bCameras || dlg.m_bPanorama)
        doc->InvalidateGLViewData();
    doc->Invalidate3DViewData();
    doc->UpdateAllViews(nullptr);
}

void CGLView::OnPreviewSettings() {
    CSetDispLargeDataDlg dlg(ModelHost().GetDialogParent());
    dlg.SetPointLimit(m_maxMovingPoints);
    dlg.SetTriangleLimit(m_maxMovingTriangles);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_maxMovingPoints = dlg.GetPointLimit();
    m_maxMovingTriangles = dlg.GetTriangleLimit();
    Repaint();
}
