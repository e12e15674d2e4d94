/*
 * Decides what closing, activating, titling and focusing a child frame does to its document and to
 * the main frame. CQXChildWnd::OnClose settles whether the document goes with the frame, while
 * CMensuraFrame adds the hide flag and keeps the main frame informed of title and current model.
 * FrameKindOf and IsModelDocument accept null and answer Other and false.
 */
#include "app/child_frames.h"

#include "app/main_frame.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/document.h"
#include "platform/ui/text.h"
#include "views/image/image_frame.h"
#include "workspace/paths.h"

namespace {
constexpr unsigned kIdsModelFrameTitle = 16000;  // "Model ( %s )"
}  // namespace

ChildFrameKind FrameKindOf(const platform::MdiChildFrame* frame) {
    // The image frame lives below the application and cannot derive from its child frame.
    if (dynamic_cast<const CImageFrame*>(frame) != nullptr)
        return ChildFrameKind::Image;
    auto* own = dynamic_cast<const CQXChildWnd*>(frame);
    return own ? own->GetFrameKind() : ChildFrameKind::Other;
}

bool IsModelDocument(const platform::Document* document) {
    return document && document->GetDocTemplate() &&
           document->GetDocTemplate()->resource_id() == doc_template::kModel;
}

void CQXChildWnd::OnClose() {
    platform::Document* doc = GetActiveDocument();
    // Pane views have no child frame; movie views never hold the document open.
    bool otherFrame = false, otherHoldingFrame = false;
    // Sorts the document's other frames into two findings: whether any exists, and whether one of
    // them holds the document open. Views in this same frame do not count.
    if (doc)
        for (platform::View* v : doc->GetViews()) {
            platform::MdiChildFrame* other = v->GetParentFrame();
            if (!other || other == this)
                continue;
            otherFrame = true;
            if (!dynamic_cast<NonHoldingView*>(v))
                otherHoldingFrame = true;
        }
    // The document's own test asks to save when no other frame shows it at all.
    if (doc && !doc->CanCloseFrame(this))
        return;
    if (!doc || !doc->auto_delete()) {
        DestroyWindow();
        return;
    }
    // Another holding frame remains, so only this window goes and the document lives on.
    if (otherHoldingFrame) {
        doc->PreCloseFrame(this);
        DestroyWindow();
        return;
    }
    // Only movie frames are left. They kept CanCloseFrame from asking, yet the document is about
    // to close, so the question to save is put here; a refusal keeps everything open.
    if (otherFrame && !doc->SaveModified())
        return;
    doc->OnCloseDocument();
}

CMensuraFrame::CMensuraFrame() {
    OnMessage(0x464, [](platform::WParam, platform::LParam) { return 0; });
}

void CMensuraFrame::ActivateFrame(Show) {
    // The requested mode is ignored: m_nHide alone decides, and any value but 0 hides.
    MdiChildFrame::ActivateFrame(m_nHide == 0 ? kShowMaximized : kHide);
}

void CMensuraFrame::SetHidden(int flag) {
    // Stored first, because ActivateFrame reads it.
    m_nHide = flag;
    ActivateFrame();
}

void CMensuraFrame::OnUpdateFrameTitle(bool) {
    platform::Document* doc = GetActiveDocument();
    if (IsModelDocument(doc))
        setWindowTitle(platform::ToQt(
            platform::FillMessage(platform::LoadTranslatedString(kIdsModelFrameTitle),
                                  SplitPath(doc->GetPathName(), 1))));
    else
        setWindowTitle(QString());
    if (CMainFrame* main = GetMainFrame())
        main->OnUpdateFrameTitle(true);
}

void CMensuraFrame::OnSetFocus() {
    platform::Document* doc = GetActiveDocument();
    // A frame without a model leaves the current model as it was.
    if (!IsModelDocument(doc))
        return;
    if (CMainFrame* main = GetMainFrame())
        main->SetCurrentDocument(doc, 0);
}
