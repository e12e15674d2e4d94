/*
 * Hosts the image views in a splitter and rearranges them whenever the frame is resized. The Qt
 * resize event is translated into a size type and passed to OnSize, which lets the active view do
 * the arranging.
 */
#include "views/image/image_frame.h"

#include <QResizeEvent>

#include "platform/base/strings.h"
#include "views/image/image_doc.h"
#include "views/image/image_texts.h"
#include "views/image/image_view.h"
#include "workspace/paths.h"

CImageFrame::CImageFrame() = default;

bool CImageFrame::OnCreateClient(platform::CreateContext& context) {
    splitter_ = new platform::SplitterWnd(this);
    if (!splitter_->Create(this, 2, 2, platform::Size{10, 10}, context))
        return false;
    setWidget(splitter_);
    SetActiveView(splitter_->GetView(0, 0));
    return true;
}

void CImageFrame::OnSize(unsigned type, int cx, int cy) {
    // Resize events may come before OnCreateClient has made the splitter, and minimizing must not
    // disturb the layout.
    if ((type != kSizeRestored && type != kSizeMaximized) || splitter_ == nullptr || cx <= 0 ||
        cy <= 0)
        return;
    auto* view = dynamic_cast<CImageView*>(GetActiveView());
    if (view == nullptr)
        return;
    // A square frame counts as wide: 600 x 600 is arranged side by side.
    if (cx >= cy)
        view->ArrangeSideBySide();
    else
        view->ArrangeStacked();
}

void CImageFrame::resizeEvent(QResizeEvent* event) {
    MdiChildFrame::resizeEvent(event);
    const unsigned type = isMinimized()   ? kSizeMinimized
                          : isMaximized() ? kSizeMaximized
                                          : kSizeRestored;
    OnSize(type, event->size().width(), event->size().height());
}

void CImageFrame::OnUpdateFrameTitle(bool /*addToTitle*/) {
    // For any other document the title is left alone.
    auto* doc = dynamic_cast<CImageDoc*>(GetActiveDocument());
    if (doc == nullptr)
        return;
    setWindowTitle(QString::fromStdString(platform::FillMessage(
        image_doc_text::Text(image_doc_text::kImageFrameTitle), SplitPath(doc->GetPathName(), 1))));
}
