// The image measurement document of one photograph, its frame and its view. The image,
// its points and the measuring join them with the measurement issue.
#pragma once

#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace lensfit {

class CAuto2DDoc : public platform::Document {};

class CAuto2DFrame : public platform::MdiChildFrame {};

class CAuto2DView : public platform::View {};

}  // namespace lensfit
