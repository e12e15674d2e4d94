// The calibration project document: its project folder. The project's data, archive and
// commands join it with the project issue.
#pragma once

#include <string>

#include "platform/ui/document.h"

namespace lensfit {

class CBundleDoc : public platform::Document {
public:
    std::string m_strProjectFolder;  // with a trailing '/'
};

}  // namespace lensfit
