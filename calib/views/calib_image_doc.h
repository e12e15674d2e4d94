// Image calibration mode: the list document of the photographs to correct, its frame and
// view. Closing the list ends the mode.
#pragma once

#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace lensfit {

class CCalibImageDoc : public platform::Document {
public:
    void OnCloseDocument() override;
};

class CCalibImageFrame : public platform::MdiChildFrame {};

class CCalibImageView : public platform::View {};

}  // namespace lensfit
