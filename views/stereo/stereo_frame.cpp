/*
 * Builds a window whose splitter holds the two views of an image pair, and keeps the pane widths
 * in step with the window and the display mode. OnCreateClient makes the splitter and its views;
 * ActivateFrame and resizeEvent then pass the client size on to OnSize, which sets the columns.
 * Title and column widths both depend on the active document, and stay as they are when it is not
 * a stereo document.
 */
#include "views/stereo/stereo_frame.h"

#include <QResizeEvent>

#include "stereo/stereo_doc.h"
#include "views/stereo/stereo_view_texts.h"

CStereoFrame::CStereoFrame() = default;

void CStereoFrame::ActivateFrame(Show /*show*/) {
    MdiChildFrame::ActivateFrame(kShowMaximized);
    // The columns follow the maximised size at once, not only at the next resize.
    const QRect client = contentsRect();
    OnSize(kSizeMaximized, client.width(), client.height());
}

bool CStereoFrame::OnCreateClient(platform::CreateContext& context) {
    splitter_ = new platform::SplitterWnd(this);
    if (!splitter_->CreateStatic(this, 1, 2)) {
        delete splitter_;
        splitter_ = nullptr;
        return false;
    }
    const QSize client = size();
    const platform::Size pane{client.width() / 2, client.height()};
    platform::View* left = splitter_->CreateView(0, 0, context, pane);
    // The left view has to come first: in their OnInitialUpdate the views give the left side to
    // the first stereo view in the document's list.
    platform::View* right = left ? splitter_->CreateView(0, 1, context, pane) : nullptr;
    if (!left || !right)
        return false;
    setWidget(splitter_);
    splitter_->RecalcLayout();
    SetActiveView(left);
    return true;
}

void CStereoFrame::OnUpdateFrameTitle(bool /*addToTitle*/) {
    auto* doc = dynamic_cast<CStereoDoc*>(GetActiveDocument());
    if (!doc)
        return;
    const std::string names = doc->m_relOri.imageNames[0] + " - " + doc->m_relOri.imageNames[1];
    setWindowTitle(QString::fromStdString(
        platform::FillMessage(stereo_view_text::Text(stereo_view_text::kStereoFrameTitle), names)));
}

void CStereoFrame::OnSize(unsigned type, int cx, int /*cy*/) {
    auto* doc = dynamic_cast<CStereoDoc*>(GetActiveDocument());
    if (!doc || !splitter_ || !isVisible() || type == kSizeMinimized || cx <= 0 ||
        splitter_->GetColumnCount() != 2)
        return;
    // A client 801 pixels wide gives column 0 400 pixels side by side, and all 801 in the
    // stereoscopic display.
    splitter_->SetColumnInfo(0, doc->m_bStereoscopic ? cx : cx / 2, 0);
    splitter_->RecalcLayout();
}

void CStereoFrame::resizeEvent(QResizeEvent* event) {
    MdiChildFrame::resizeEvent(event);
    const unsigned type = isMinimized()   ? kSizeMinimized
                          : isMaximized() ? kSizeMaximized
                                          : kSizeRestored;
    // The splitter fills the client part, inside the frame's border and title bar.
    const QRect client = contentsRect();
    OnSize(type, client.width(), client.height());
}

void CStereoFrame::OnClose() {
    if (auto* doc = dynamic_cast<CStereoDoc*>(GetActiveDocument())) {
        doc->m_pLeftView = nullptr;
        doc->m_pRightView = nullptr;
    }
    MdiChildFrame::OnClose();
}
