// The project window's frame: 7/8 of the screen wide and 2/3 high at the top left, titled
// after its project, and making its project the current one when it gets the focus.
#pragma once

#include "platform/ui/frame.h"

namespace lensfit {

class CChildFrame : public platform::MdiChildFrame {
public:
    CChildFrame();

    // The window's place and size before it is first shown.
    void PreCreateWindow();
    void ActivateFrame(Show show = kShowNormal) override;
    // "Lensfit Suite Project[ title ]" over a project view; otherwise the framework's.
    void OnUpdateFrameTitle(bool addToTitle) override;
    // The project of the active document becomes the application's current project.
    void OnSetFocus();

private:
    bool placed_ = false;
};

}  // namespace lensfit
