// The main frame's two volume result windows, created hidden with the frame, and what the
// volume commands ask of the model view.
#include "app/main_frame.h"
#include "app/model_windows.h"
#include "dialogs/volume_dlgs.h"
#include "views/gl/gl_view.h"

namespace {

// Gives null when there is no frame, the slot is empty or its window is of another type, so
// callers must check.
template <class T>
T* VolumeWindow(ToolWindow slot) {
    CMainFrame* frame = GetMainFrame();
    return frame ? dynamic_cast<T*>(frame->GetToolWindow(slot)) : nullptr;
}

// The first OpenGL view in the document's view list stands for the model view; null if there is
// none.
CGLView* ModelView(CMensuraDoc& doc) {
    for (platform::View* view : doc.GetViews())
        if (auto* gl = dynamic_cast<CGLView*>(view))
            return gl;
    return nullptr;
}

template <class T>
QWidget* MakeWindow(CMainFrame& frame) {
    auto* window = new T(&frame);
    // A window that could not be created is deleted here, and the caller gets null rather than a
    // half-built window.
    if (!window->Create(&frame)) {
        delete window;
        return nullptr;
    }
    return window;
}

}  // namespace

void ModelWindowHost::RegisterVolumeWindows() {
    CMainFrame::RegisterToolWindow(ToolWindow::Volume3, MakeWindow<CVolumeDlg3>);
    CMainFrame::RegisterToolWindow(ToolWindow::Volume4, MakeWindow<CVolumeDlg4>);
}

CVolumeDlg3* ModelWindowHost::GetVolumeDlg3() {
    return VolumeWindow<CVolumeDlg3>(ToolWindow::Volume3);
}

CVolumeDlg4* ModelWindowHost::GetVolumeDlg4() {
    return VolumeWindow<CVolumeDlg4>(ToolWindow::Volume4);
}

bool ModelWindowHost::GetModelViewExtent(CMensuraDoc& doc, CXYZ0& lower, CXYZ0& upper) {
    CGLView* view = ModelView(doc);
    // A minimum above the maximum marks an extent that holds nothing, for example 1 and -1.
    // `lower` and `upper` then stay untouched; equal values pass.
    if (!view || view->m_clipExtentMin.x > view->m_clipExtentMax.x)
        return false;
    lower = CXYZ0(view->m_clipExtentMin.x, view->m_clipExtentMin.y, view->m_clipExtentMin.z);
    upper = CXYZ0(view->m_clipExtentMax.x, view->m_clipExtentMax.y, view->m_clipExtentMax.z);
    return true;
}

void ModelWindowHost::PrepareModelViewForVolume(CMensuraDoc& doc, bool hideBackSide) {
    // The flag is only set here: passing false leaves it as it is and does not show back faces
    // again.
    if (CGLView* view = ModelView(doc); view && hideBackSide)
        view->m_bHideBackFaces = 1;
}
