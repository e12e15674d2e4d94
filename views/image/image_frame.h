// The child frame of an image document: a dynamic splitter of at most two rows and two
// columns whose panes are all views of the same document. When split, the first pane is
// the overview (fitted to the window) and the second the zoom view.
#pragma once

#include "platform/ui/frame.h"
#include "platform/ui/splitter.h"

class CImageFrame : public platform::MdiChildFrame {
public:
    CImageFrame();

    bool OnCreateClient(platform::CreateContext& context) override;
    platform::SplitterWnd* GetSplitter() const { return splitter_; }

private:
    platform::SplitterWnd* splitter_ = nullptr;
};
