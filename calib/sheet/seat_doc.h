// The calibration sheet print mode: its document, frame and view. Closing the sheet
// window ends the mode. The chart and its printing join them with the sheet issue.
#pragma once

#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace lensfit {

class CSeatDoc : public platform::Document {
public:
    void OnCloseDocument() override;
};

class CSeatFrame : public platform::MdiChildFrame {};

class CSeatView : public platform::View {};

}  // namespace lensfit
