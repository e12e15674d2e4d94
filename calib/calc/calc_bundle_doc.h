// The project document as the project template makes it: the document with the commands
// of the calculation bound (710 and the tool button 1003, 707), which live above the
// project library.
#pragma once

#include "calib/project/bundle_doc.h"

namespace lensfit {

class CCalcBundleDoc : public CBundleDoc {
public:
    CCalcBundleDoc();
};

}  // namespace lensfit
