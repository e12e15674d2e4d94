// The project window's view. The image list it shows joins it with the list view issue.
#pragma once

#include "platform/ui/view.h"

namespace lensfit {

class CBundlePrjView : public platform::View {};

}  // namespace lensfit
