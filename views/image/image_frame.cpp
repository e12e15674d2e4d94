#include "views/image/image_frame.h"

CImageFrame::CImageFrame() = default;

bool CImageFrame::OnCreateClient(platform::CreateContext& context) {
    splitter_ = new platform::SplitterWnd(this);
    if (!splitter_->Create(this, 2, 2, platform::Size{10, 10}, context))
        return false;
    setWidget(splitter_);
    SetActiveView(splitter_->GetView(0, 0));
    return true;
}
