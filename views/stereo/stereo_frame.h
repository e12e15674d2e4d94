// The child frame of a stereo document: a static splitter of one row and two columns with
// the left epipolar image's view in column 0 and the right one's in column 1. Its title
// names the pair; its columns share the width equally, or column 0 takes it all while the
// document shows the pair stereoscopically.
#pragma once

#include "platform/ui/frame.h"
#include "platform/ui/splitter.h"

class CStereoFrame : public platform::MdiChildFrame {
public:
    // Size types of OnSize.
    static constexpr unsigned kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2;

    CStereoFrame();

    // Always maximised, whatever the caller asks.
    void ActivateFrame(Show show = kShowNormal) override;
    bool OnCreateClient(platform::CreateContext& context) override;
    // "Stereo ( left - right )" for a stereo document; another document keeps the title.
    void OnUpdateFrameTitle(bool addToTitle) override;
    void OnSize(unsigned type, int cx, int cy);
    // The document outlives its frame: it forgets the views that go with the frame.
    void OnClose() override;
    platform::SplitterWnd* GetSplitter() const { return splitter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::SplitterWnd* splitter_ = nullptr;
};
