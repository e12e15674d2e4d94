// The model view's own display switches and the update rules of its view-mode commands:
// shading, lighting, back faces and hidden lines, the TIN rendering, the model screen. The
// view handles them before its document does while it is active.
#include <GL/gl.h>

#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

void CGLView::BindDisplayCommands() {
    const auto toggle = [this](int& flag) {
        return [this, &flag] {
            flag = flag ? 0 : 1;
            Repaint();
        };
    };
    OnCommand(kIdTextureShading, toggle(m_bTextureShading));
    OnUpdateCommand(kIdTextureShading,
                    [this](platform::CmdUI& ui) { ui.SetCheck(m_bTextureShading ? 1 : 0); });
    OnCommand(kIdSmoothShading, toggle(m_bSmoothShading));
    OnUpdateCommand(kIdSmoothShading, [this](platform::CmdUI& ui) {
        ui.Enable(!IsCameraView());
        ui.SetCheck(m_bSmoothShading ? 1 : 0);
    });
    OnUpdateCommand(kIdRotationAxis,
                    [this](platform::CmdUI& ui) { ui.SetCheck(m_nRotationAxis == 1 ? 1 : 0); });
    OnCommand(kIdLighting, [this] {
        // Two ways only, whatever value was held.
        m_nLightMode = (m_nLightMode + 1) % 2 == 0 ? 0 : 1;
        Repaint();
    });
    OnUpdateCommand(kIdLighting,
                    [this](platform::CmdUI& ui) { ui.SetCheck(m_nLightMode == 0 ? 1 : 0); });
    OnCommand(kIdHideBackFaces, [this] {
        m_bHideBackFaces = m_bHideBackFaces ? 0 : 1;
        if (IsGLReady()) {
            MakeCurrent();
            if (m_bHideBackFaces)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            ReleaseCurrent();
        }
        Repaint();
    });
    OnUpdateCommand(kIdHideBackFaces,
                    [this](platform::CmdUI& ui) { ui.SetCheck(m_bHideBackFaces ? 1 : 0); });
    OnCommand(kIdHiddenLineRemoval, toggle(m_bHiddenLineRemoval));
    OnUpdateCommand(kIdHiddenLineRemoval,
                    [this](platform::CmdUI& ui) { ui.SetCheck(m_bHiddenLineRemoval ? 1 : 0); });
    OnCommand(kIdTinRendering, [this] {
        if (CMensuraDoc* doc = GetDocument()) {
            doc->m_tinRendering = doc->m_tinRendering ? 0 : 1;
            Repaint();
        }
    });
    OnUpdateCommand(kIdTinRendering, [this](platform::CmdUI& ui) {
        const CMensuraDoc* doc = GetDocument();
        ui.SetCheck(doc && doc->m_tinRendering ? 1 : 0);
    });
    // The model view is the model screen.
    OnCommand(kIdModelScreenButton, [] {});
    OnUpdateCommand(kIdModelScreenButton, [](platform::CmdUI& ui) { ui.SetCheck(1); });

    // The projections only from the model views.
    for (unsigned id : {kIdProjectionCycle, kIdPerspective, kIdParallel, kIdMap2D})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) {
            ui.Enable(m_viewMode != kDeviceView && !IsCameraView());
        });
    OnUpdateCommand(kIdDeviceView, [this](platform::CmdUI& ui) {
        ui.Enable(GetDocument() != nullptr);
        ui.SetCheck(m_viewMode == kDeviceView ? 1 : 0);
    });
    OnCommand(kIdPreviewOrtho, [this] { OnPreviewOrtho(); });
    // As the ortho image's Create: a TIN and photographs; never while the scanner scans.
    OnUpdateCommand(kIdPreviewOrtho, [this](platform::CmdUI& ui) {
        const CMensuraDoc* doc = GetDocument();
        ui.Enable(doc && !doc->m_tins.empty() && doc->m_imageList.GetCount() > 0 &&
                  !GetHost().IsScanning());
        ui.SetCheck(ToolMode() == CMensuraDoc::kPreviewOrthoToolMode ? 1 : 0);
    });
    OnUpdateCommand(kIdCameraView, [this](platform::CmdUI& ui) {
        const CMensuraDoc* doc = GetDocument();
        ui.Enable(doc && doc->m_imageList.GetCount() > 0);
        ui.SetCheck(IsCameraView() ? 1 : 0);
    });
}

void CGLView::OnPreviewOrtho() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->OnPreviewOrthoImage();
    Invalidate(false);
}
