// The child frame of an image document: a dynamic splitter of at most two rows and two
// columns whose panes are all views of the same document. When split, the first pane is
// the overview (fitted to the window) and the second the zoom view.
#pragma once

#include "platform/ui/frame.h"
#include "platform/ui/splitter.h"

class CImageFrame : public platform::MdiChildFrame {
public:
    // Size types of OnSize.
    static constexpr unsigned kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2;

    CImageFrame();

    bool OnCreateClient(platform::CreateContext& context) override;
    platform::SplitterWnd* GetSplitter() const { return splitter_; }
    // A wide frame shows the overview beside the zoom view, a tall one above it.
    void OnSize(unsigned type, int cx, int cy);
    // "Image ( title )" for an image document.
    void OnUpdateFrameTitle(bool addToTitle) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::SplitterWnd* splitter_ = nullptr;
};
